// What tests read back from the recording HTTP peer (tests/peers/http_echo.py).
#pragma once

#include "TestSupport.h"

#include <string>
#include <utility>
#include <vector>

namespace httppeer {

struct Recorded {
  std::string line;
  std::vector<std::pair<std::string, std::string>> headers;
  long long length = 0;
  std::string sha256;
};

// The last request the peer recorded.
inline Recorded LastRequest(const std::string& recordFile) {
  std::string all = testsupport::ReadFile(recordFile);
  // The last two characters, the line feeds that end a record, are cut off, and the search for a
  // separator starts ahead of them. For "A\n\nB\n\n" end is 4, start is 1 and the block is "B".
  // With a single record nothing is found and the block begins at 0.
  size_t end = all.size() >= 2 ? all.size() - 2 : 0;
  size_t start = all.rfind("\n\n", end ? end - 1 : 0);
  std::string block = all.substr(start == std::string::npos ? 0 : start + 2, end - (start == std::string::npos ? 0 : start + 2));
  Recorded r;
  size_t pos = 0;
  bool first = true;
  while (pos < block.size()) {
    size_t eol = block.find('\n', pos);
    if (eol == std::string::npos) eol = block.size();
    std::string line = block.substr(pos, eol - pos);
    pos = eol + 1;
    if (first) {
      r.line = line;
      first = false;
    } else if (line.rfind("body ", 0) == 0) {
      // For "body 12 ab" the blank is at 7, so the length is "12" and the hash "ab".
      size_t blank = line.find(' ', 5);
      r.length = std::stoll(line.substr(5, blank - 5));
      r.sha256 = line.substr(blank + 1);
    } else {
      size_t colon = line.find(": ");
      r.headers.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
  }
  return r;
}

}  // namespace httppeer
