#include "crashreport/CrashReporter.h"

#include "app/BuildSettings.h"
#include "app/StringConvert.h"
#include "brixasdk/BrixaSDK.h"
#include "crashreport/DefectClient.h"
#include "model/JsonAdapter.h"
#include "windows.h"

namespace {

constexpr char kCrashMessage[] = "vantrel crash a error!";
constexpr int kLinkBufferSize = 1024;

// Cuts `rest` at its first "|": true and the text before it in `head`.
bool CutAtBar(std::wstring& rest, std::wstring& head) {
  const size_t bar = rest.find(L'|');
  if (bar == std::wstring::npos) return false;
  head = rest.substr(0, bar);
  rest.erase(0, bar + 1);
  return true;
}

void StartStorage() {
  const std::string fileBucket = "zeru_zodu";
  const std::string imageBucket = "rizi_img";
  InitBrixaEx(&BuildSettings::StorageHostName(), &BuildSettings::StorageAccessKey(),
              &BuildSettings::StorageSecretKey(), &fileBucket, &imageBucket, 1);
}

}  // namespace

ECrashCommand ParseCrashCommandLine(const std::wstring& commandLine, CCrashReportArgs& args, std::string& dumpPath) {
  dumpPath.clear();
  std::wstring rest = commandLine, head;
  ECrashCommand command = CRASH_NO_DUMP;
  if (CutAtBar(rest, head)) {
    if (GetFileAttributesW(head.c_str()) == INVALID_FILE_ATTRIBUTES) return CRASH_MISSING_DUMP;
    dumpPath = WideStringToUtf8(head);
    command = CRASH_DUMP;
  }
  if (CutAtBar(rest, head)) args.pin = WideStringToUtf8(head);
  args.sid = WideStringToUtf8(CutAtBar(rest, head) ? head : rest);
  return command;
}

std::string WriteCrashReport(const CCrashReportArgs& args) {
  Json::Value report(Json::objectValue);
  report["developMessage"] = args.developMessage;
  report["errorMessage"] = args.errorMessage;
  report["fileLink"] = args.fileLink;
  report["pin"] = args.pin;
  report["sid"] = args.sid;
  return JsonRule::Write(report);
}

int RunCrashReporter(const std::wstring& commandLine) {
  CCrashReportArgs args;
  std::string dumpPath;
  const ECrashCommand command = ParseCrashCommandLine(commandLine, args, dumpPath);
  if (command == CRASH_MISSING_DUMP) return 0;
  StartStorage();
  if (command != CRASH_DUMP) return 0;
  char link[kLinkBufferSize] = "";
  UploadFileSync(&dumpPath, link, kLinkBufferSize);
  args.fileLink = link;
  if (args.fileLink.empty()) return 0;
  args.errorMessage = args.developMessage = kCrashMessage;
  SaveErrorInforFromClient(DefectServiceEndpoint(), WriteCrashReport(args));
  return 0;
}
