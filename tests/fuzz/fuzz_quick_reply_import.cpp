// libFuzzer target: the quick-reply import on any file, read as CSV, as XML
// and under a ".txt" name, each result checked against the import's limits.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <win/utf8.h>

#include "TestSupport.h"
#include "ui/replies/ReplyFiles.h"

namespace {

// Whatever a reader returns must be addable as it stands.
void Check(bool ok, const std::vector<CFastReplyGroup>& groups) {
  if (!ok && !groups.empty()) abort();
  for (const CFastReplyGroup& group : groups) {
    const std::wstring name = platform::Utf8ToWide(group.name);
    if (name.empty() || name.size() > 20 || group.ChangeType != RCT_ADDED) abort();
    for (const CFastReplyMessage& phrase : group.msgList) {
      const std::wstring text = platform::Utf8ToWide(phrase.message);
      if (text.empty() || text.size() > 300 || phrase.id != 0) abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const testsupport::TempDir* folder = new testsupport::TempDir;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<CFastReplyGroup> groups;
  std::wstring error;
  for (const char* name : {"replies.csv", "replies.xml", "replies.txt"}) {
    const std::string path = folder->file(name);
    testsupport::WriteFile(path, bytes);
    const std::wstring wide = platform::Utf8ToWide(path);
    const bool ok = IsReplyCsvPath(wide) ? ImportRepliesCsv(wide, groups, error) : ImportRepliesXml(wide, groups, error);
    Check(ok, groups);
  }
  return 0;
}
