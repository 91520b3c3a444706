/*
 * Turns tab-separated text into a map from extension to content type and answers lookups from it.
 * LoadMimeTypes runs while this file's statics are initialised, so later MimeTypeFor calls find
 * the one shared table already filled. Lookups read the table without a lock, so Load must not run
 * beside them.
 */
#include "MimeTypes.h"

#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr size_t kMaxLine = 1023;

// Empty parts are dropped: "a\t\tb" split at tabs gives "a" and "b", and a text of separators
// alone gives nothing.
std::vector<std::string> SplitSkippingRuns(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find(separator, pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) parts.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

// Never destroyed: workers may still upload while the process exits.
CMimeTypes& Table() {
  static CMimeTypes* table = new CMimeTypes();
  return *table;
}

// The table is filled while the library loads, before any export runs.
const bool kLoaded = (LoadMimeTypes(), true);

}  // namespace

void CMimeTypes::Parse(const std::string& bytes) {
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = bytes.find('\n', pos);
    size_t length = (end == std::string::npos ? bytes.size() : end) - pos;
    bool overlong = length > kMaxLine;
    // An overlong line still counts with its first 1023 characters, but it is the last one parsed:
    // the loop ends after it.
    std::string line = bytes.substr(pos, overlong ? kMaxLine : length);
    std::vector<std::string> fields = SplitSkippingRuns(line, '\t');
    if (fields.size() >= 2) {
      for (const std::string& extension : SplitSkippingRuns(fields[1], ' ')) table_.emplace(extension, fields[0]);
    }
    if (overlong || end == std::string::npos) break;
    pos = end + 1;
  }
}

void CMimeTypes::Load(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return;
  Parse(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
}

std::string CMimeTypes::Lookup(const std::string& extension) const {
  auto it = table_.find(extension);
  return it == table_.end() ? "application/octet-stream" : it->second;
}

void LoadMimeTypes() { Table().Load("mime.types"); }

std::string MimeTypeFor(const std::string& extension) {
  (void)kLoaded;
  return Table().Lookup(extension);
}
