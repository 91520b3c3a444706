// libFuzzer target: the command lines other programs hand the client
// ("login?param=<account>&<password>", "point?param=<event>") and the updater
// ("url|version|forced"); Mireth's is read by fuzz_defect, as Mireth and the
// client cannot share one program. The first byte picks the program, the
// rest is the line (UTF-8).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <win/utf8.h>

#include "TestSupport.h"
#include "client/Startup.h"
#include "updater/Download.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const testsupport::TempDir folder;
  // A setup event is reported to a host where nobody listens.
  testsupport::WriteFile(folder.file("Vantrel.settings"), "StatisticsHost=127.0.36.3\n");
  setenv("VANTREL_SETTINGS", folder.file("Vantrel.settings").c_str(), 1);
  setenv("VANTREL_DOCUMENTS", folder.path().c_str(), 1);
  setenv("TMPDIR", folder.path().c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
  switch (data[0] % 2) {
    case 0: {
      std::wstring password, account;
      ParseCommandLine(password, line.c_str(), account);
      break;
    }
    default: {
      const CUpdateArgs args = ParseUpdateArgs(platform::Utf8ToWide(line));
      if (args.url.size() + args.version.size() + args.isForce.size() > platform::Utf8ToWide(line).size()) std::abort();
      break;
    }
  }
  return 0;
}
