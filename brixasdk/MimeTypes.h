// Content types by file extension, read once from "mime.types" in the
// process's current directory when the library is loaded.
#pragma once

#include <map>
#include <string>

class CMimeTypes {
 public:
  // Fills the table from the bytes of a mime.types file: lines of at most
  // 1023 characters ("\r" kept), tab-separated type and space-separated
  // extensions; the first line naming an extension wins.
  void Parse(const std::string& bytes);
  // Reads the file; a missing file leaves the table empty.
  void Load(const std::string& path);
  // Exact, case-sensitive lookup; "application/octet-stream" when unknown.
  std::string Lookup(const std::string& extension) const;

 private:
  std::map<std::string, std::string> table_;
};

void LoadMimeTypes();
std::string MimeTypeFor(const std::string& extension);
