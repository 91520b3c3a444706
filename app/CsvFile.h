// Comma-separated text tables with double-quoted fields (the quick-reply
// import and export). Lines are narrow text in whatever encoding the caller
// uses; lines of 4,096 bytes or more are not supported.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

class CCsvFile {
 public:
  CCsvFile() = default;
  ~CCsvFile();
  CCsvFile(const CCsvFile&) = delete;
  CCsvFile& operator=(const CCsvFile&) = delete;

  // Reading reads the header row at once; writing replaces the file.
  bool Open(const std::wstring& path, bool forRead);
  // Text mode as the quick-reply files need it: rows end with "\r\n" and one
  // "\r" before a line's "\n" is dropped on reading. Set before Open.
  void SetTextMode(bool text) { textMode_ = text; }
  void Close();
  // False in write mode, at the end of the file, on a read error or an
  // over-long line; the current row is then left as it was.
  bool ReadRow();
  // Index of the first header field equal to `name`, -1 when none or never opened.
  int FindColumn(const char* name) const;
  // The last ReadRow stopped at a line of 4,096 bytes or more.
  bool Overlong() const { return overlong_; }
  // A row written since Open did not reach the file.
  bool WriteFailed() const { return writeFailed_; }
  // Makes the cells the header and the current row and writes them.
  bool WriteRow(const std::vector<std::string>& cells);
  // Writes the current row, every cell quoted, then "\n"; empties its cells.
  void FlushRow();

  // Sets (empties) the current row's cell of a header column; false when not
  // writing or the column is not in the header.
  bool SetField(const char* column, const std::string& value);
  bool ClearField(const char* column);

  const std::vector<std::string>& Header() const { return header_; }
  std::vector<std::string>& Row() { return row_; }
  const std::vector<std::string>& Row() const { return row_; }

  // Splits one line (without its "\n") into fields.
  static void SplitLine(const std::string& line, std::vector<std::string>& fields);

 private:
  enum Mode { kClosed = 0, kReading = 1, kWriting = 2 };
  bool ReadLine(std::vector<std::string>& fields);

  int mode_ = kClosed;
  bool textMode_ = false;
  bool overlong_ = false;
  bool writeFailed_ = false;
  FILE* file_ = nullptr;
  std::vector<std::string> header_;
  std::vector<std::string> row_;
};
