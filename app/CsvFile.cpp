/*
 * Reads and writes comma-separated tables row by row through a C file handle. In read mode Open
 * takes the first line as the header and ReadRow replaces the current row. In write mode WriteRow
 * sets the header, and after it SetField fills cells by column name and FlushRow writes them out.
 * Over-long lines and failed writes are kept in flags until the next Open.
 */
#include "app/CsvFile.h"

#include <cstring>

#include "win/file.h"

namespace {
constexpr size_t kLineBuffer = 4096;
}

CCsvFile::~CCsvFile() { Close(); }

// The flags, header and row stay, so WriteFailed can still be asked after closing.
void CCsvFile::Close() {
  if (file_) platform::FClose(file_);
  file_ = nullptr;
  mode_ = kClosed;
}

bool CCsvFile::Open(const std::wstring& path, bool forRead) {
  Close();
  overlong_ = writeFailed_ = false;
  if (forRead) {
    file_ = platform::FOpen(std::wstring_view(path), "rb");
    if (!file_) return false;
    // The result is not looked at: an empty file opens, and its first ReadRow returns false.
    ReadLine(header_);
    mode_ = kReading;
    return true;
  }
  mode_ = kWriting;
  file_ = platform::FOpen(std::wstring_view(path), "wb");
  return file_ != nullptr;
}

bool CCsvFile::ReadLine(std::vector<std::string>& fields) {
  char buffer[kLineBuffer] = {};
  if (!file_ || !fgets(buffer, sizeof(buffer), file_)) return false;
  size_t length = strlen(buffer);
  if (length > 0 && buffer[length - 1] == '\n') {
    buffer[--length] = '\0';
    if (textMode_ && length > 0 && buffer[length - 1] == '\r') buffer[--length] = '\0';
  } else if (!feof(file_)) {
    // No line break and not the end of the file: fgets ran out of buffer in the middle of a line.
    overlong_ = true;
    return false;  // over-long line
  }
  // A last line without a line break still counts.
  SplitLine(std::string(buffer, length), fields);
  return true;
}

void CCsvFile::SplitLine(const std::string& line, std::vector<std::string>& fields) {
  fields.clear();
  std::string field;
  bool quoted = false;
  // Inside quotes a comma is text and a doubled quote stands for one: "a,""b""",c gives the fields
  // a,"b" and c.
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"' && !quoted) {
      quoted = true;
    } else if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      field.push_back('"');
      ++i;
    } else if (c == '"') {
      quoted = false;
    } else if (c == ',' && !quoted) {
      fields.push_back(field);
      field.clear();
    } else {
      field.push_back(c);
    }
  }
  // The next line skips an empty last field, so a closing comma puts one blank there: "a," gives
  // "a" and " ".
  if (!line.empty() && line.back() == ',') field = " ";
  if (!field.empty()) fields.push_back(field);
}

bool CCsvFile::ReadRow() {
  if (mode_ != kReading) return false;
  std::vector<std::string> fields;
  if (!ReadLine(fields)) return false;
  // Swapping only after success keeps the old row when a read fails.
  row_.swap(fields);
  return true;
}

int CCsvFile::FindColumn(const char* name) const {
  if (!name) return -1;
  for (size_t i = 0; i < header_.size(); ++i)
    if (header_[i] == name) return static_cast<int>(i);
  return -1;
}

bool CCsvFile::WriteRow(const std::vector<std::string>& cells) {
  header_ = cells;
  row_ = cells;
  // Empties the cells of row_, while header_ keeps its own copy of the names for FindColumn. A
  // failed write shows in WriteFailed, not in the return value.
  FlushRow();
  return true;
}

void CCsvFile::FlushRow() {
  if (mode_ != kWriting || !file_) return;
  std::string line;
  for (size_t i = 0; i < row_.size(); ++i) {
    line.push_back('"');
    for (char c : row_[i]) {
      // Doubles each inner quote, which SplitLine undoes.
      if (c == '"') line.push_back('"');
      line.push_back(c);
    }
    line.push_back('"');
    if (i + 1 < row_.size()) line.push_back(',');
    // The cell is emptied but not removed, so the next row keeps its width.
    row_[i].clear();
  }
  if (textMode_) line.push_back('\r');
  line.push_back('\n');
  // Flushing after each row brings a write error to light here rather than at closing.
  if (fwrite(line.data(), 1, line.size(), file_) != line.size() || fflush(file_) != 0) writeFailed_ = true;
}

bool CCsvFile::SetField(const char* column, const std::string& value) {
  const int index = FindColumn(column);
  if (mode_ != kWriting || index < 0) return false;
  if (row_.size() < header_.size()) row_.resize(header_.size());
  row_[static_cast<size_t>(index)] = value;
  return true;
}

bool CCsvFile::ClearField(const char* column) { return SetField(column, std::string()); }
