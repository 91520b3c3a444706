// libFuzzer target: received protocol lines through the notice factory of
// both envelope families, and the old family's notices through the data
// centre's dispatch (which stores customer, colleague and group messages in
// the user's databases). The input is one line a line break.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "TestSupport.h"
#include "app/LocalFileManage.h"
#include "datacenter/DataCenter.h"
#include "model/InteractiveData.h"
#include "model/JsonAdapter.h"
#include "model/NoticeFactory.h"
#include "model/SInteractiveData.h"

namespace {

CDataCenter* center = nullptr;

void OldFamily(const Json::Value& value) {
  CInteractiveData envelope;
  envelope.FromJson(value);
  CNetNotice* notice = LookupNoticeKind(envelope.type, envelope);
  if (!notice || !notice->payload) return;
  const std::unique_ptr<CSubData> payload(notice->payload);
  CNetNotice copy = *notice;
  notice->payload = nullptr;
  center->OnData(copy);
}

void GroupFamily(const Json::Value& value) {
  CSInteractiveData envelope;
  envelope.FromJson(value);
  CGroupNetNotice* notice = LookupGroupNoticeKind(envelope.type, envelope);
  if (notice) {
    delete notice->payload;
    notice->payload = nullptr;
  }
}

void Line(const std::string& line) {
  const bool group = !line.empty() && line[0] == '#';
  Json::Value value;
  if (!JsonRule::Parse(group ? line.substr(1) : line, value)) return;
  try {
    group ? GroupFamily(value) : OldFamily(value);
  } catch (const std::exception&) {
    // A member of the wrong type: the factories' documented refusal.
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Removed at exit (libFuzzer's runs: by build.sh with its TMPDIR).
  static const testsupport::TempDir documents;
  setenv("VANTREL_DOCUMENTS", documents.path().c_str(), 1);
  SetUserFolderName(L"fuzz_waiter");
  BuildTypeKindMap();
  BuildGroupTypeKindMap();
  center = new CDataCenter;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= input.size();) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    Line(input.substr(start, end - start));
    start = end + 1;
  }
  return 0;
}
