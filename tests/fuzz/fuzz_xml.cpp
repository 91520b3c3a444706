// libFuzzer target: the two XML stores read back from the Documents folder,
// the network check's result file (and the statistics built from it) and the
// usage-statistics store (and the upload built from it). The first byte
// picks the store, the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <win/file.h>
#include <win/utf8.h>

#include "TestSupport.h"
#include "app/LocalFileManage.h"
#include "app/UsageStatistics.h"
#include "model/JsonAdapter.h"
#include "net/NetLayerInterface.h"
#include "net/NetStateChecker.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Removed at exit.
  static const testsupport::TempDir documents;
  setenv("VANTREL_DOCUMENTS", documents.path().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string file(reinterpret_cast<const char*>(data) + 1, size - 1);
  Json::Value parsed;
  if (data[0] % 2 == 0) {
    testsupport::WriteFile(platform::NativePath(GetNetStateCheckFolder() + L"\\ServerStateCheckResult.xml"), file);
    CNetCheckResult stored;
    stored.Load();
    CNetStateChecker checker;
    checker.Restore(stored);
    if (checker.Attempts().size() != checker.Hosts().size() || checker.Successes().size() != checker.Hosts().size())
      std::abort();
    if (!JsonRule::Parse(CNetLayerInterface::BuildConnectStats("pin", stored), parsed)) std::abort();
  } else {
    testsupport::WriteFile(platform::NativePath(GetProductSubFolder(L"StatisticalData") + L"\\statisdata.xml"), file);
    const std::string json = CUsageStatistics::ClientJson(CUsageStatistics::GetInstance()->ReadStore());
    if (!json.empty() && !JsonRule::Parse(json, parsed)) std::abort();
  }
  return 0;
}
