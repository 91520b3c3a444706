// libFuzzer target: files of the user's own folders and beside the programs
// that another local program or a broken disk could have written: the CRM
// case-summary cache, the deployment settings ("Vantrel.settings") and the
// CRM plug-in's settings ("Tolvane.settings"). The first byte picks the
// file, the rest is its content.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <win/file.h>

#include "TestSupport.h"
#include "app/BuildSettings.h"
#include "plugins/crm/CaseSummaryCache.h"
#include "plugins/crm/CrmSettings.h"
#include "plugins/crm/CrmUtil.h"

namespace {
const testsupport::TempDir* folder = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = new testsupport::TempDir;
  setenv("VANTREL_DOCUMENTS", folder->path().c_str(), 1);
  setenv("VANTREL_SETTINGS", folder->file("Vantrel.settings").c_str(), 1);
  setenv("VANTREL_CRM_SETTINGS", folder->file("Tolvane.settings").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string content(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 3) {
    case 0: {
      testsupport::WriteFile(platform::NativePath(GetCaseSummaryFolder() + L"\\" + CaseSummaryFileName()), content);
      CrmCaseSummaryResult result;
      const bool loaded = LoadCaseSummaryCache(CaseSummaryFileName(), result);
      if (loaded != (result.result.success == 1)) std::abort();
      break;
    }
    case 1:
      testsupport::WriteFile(folder->file("Vantrel.settings"), content);
      BuildSettings::Reload();
      if (BuildSettings::ByteCount(BuildSettings::AvatarMaxBytes(), 8388608) == 0) std::abort();
      break;
    default:
      testsupport::WriteFile(folder->file("Tolvane.settings"), content);
      CrmSettings::Reload();
      if (CrmSettings::MaxAnswerBytes() == 0 || CrmSettings::RequestDeadlineMs() == 0) std::abort();
      CrmSettings::ServiceHost();
      CrmSettings::ServicePort();
      CrmSettings::SignToken();
      break;
  }
  return 0;
}
