// libFuzzer target: what Mireth reads from outside. An even first byte: the
// rest is the defect service's whole HTTP answer to the report, given by a
// loopback server. An odd one: the rest is Mireth's command line ("dump|pin|sid",
// UTF-8), parsed.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <win/utf8.h>

#include "ReplyServer.h"
#include "crashreport/CrashReporter.h"
#include "crashreport/DefectClient.h"

namespace {
ReplyServer* server = nullptr;
std::string endpoint;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  server = new ReplyServer;
  if (!server->Start("127.0.0.1", 0)) std::abort();
  endpoint = "http://127.0.0.1:" + std::to_string(server->Port()) + "/services/defectService";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string answer(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2) {
    CCrashReportArgs args;
    std::string dump;
    const ECrashCommand command = ParseCrashCommandLine(platform::Utf8ToWide(answer), args, dump);
    if (command != CRASH_DUMP && !dump.empty()) std::abort();
    return 0;
  }
  server->SetReply(answer);
  // Mireth ignores the outcome (the runtime reads status lines leniently):
  // the call must only end, whatever came back.
  SaveErrorInforFromClient(endpoint, R"({"developMessage":"x","pin":"p","sid":"s"})" "\n");
  return 0;
}
