/*
 * Takes one command line, uploads the crash dump it names and files a defect report that carries
 * the resulting link. RunCrashReporter drives the steps in order: the line is split and its path
 * checked, the storage SDK is started, the upload yields a link, and the link goes into the JSON
 * sent to the defect service. A refused path, a line without a dump or an empty link ends the run
 * early.
 */
#include "crashreport/CrashReporter.h"

#include <cwchar>
#include <cwctype>

#include "app/BuildSettings.h"
#include "app/StringConvert.h"
#include "brixasdk/BrixaSDK.h"
#include "crashreport/DefectClient.h"
#include "model/JsonAdapter.h"
#include "win/file.h"
#include "windows.h"

namespace {

constexpr char kCrashMessage[] = "vantrel crash a error!";
constexpr int kLinkBufferSize = 1024;

// Cuts `rest` at its first "|": true and the text before it in `head`.
bool CutAtBar(std::wstring& rest, std::wstring& head) {
  // Without a bar both strings stay untouched, which lets the parser take what is left as the last
  // field. An empty head, as in "|p|s", still counts as a cut.
  const size_t bar = rest.find(L'|');
  if (bar == std::wstring::npos) return false;
  head = rest.substr(0, bar);
  rest.erase(0, bar + 1);
  return true;
}

// "<version>-<yyyymmdd>-<hhmmss>-<process>-<thread>.dmp", as the client's
// crash filter names its dumps.
bool IsDumpName(const std::wstring& name) {
  const wchar_t* p = name.c_str();
  // Moves p past a run of digits; 0 accepts any length from one up, while digits(8) refuses both
  // seven and nine.
  auto digits = [&p](size_t exactly) {
    size_t n = 0;
    while (iswdigit(p[n])) ++n;
    if (n == 0 || (exactly && n != exactly)) return false;
    p += n;
    return true;
  };
  auto skip = [&p](wchar_t c) { return *p == c ? (++p, true) : false; };
  if (!digits(0)) return false;
  while (skip(L'.'))
    if (!digits(0)) return false;
  // The comparison runs to the end of the text, so "1.2-12345678-123456-7-8.dmp" passes and the
  // same name with ".txt" added does not.
  return skip(L'-') && digits(8) && skip(L'-') && digits(6) && skip(L'-') && digits(0) && skip(L'-') && digits(0) &&
         wcscmp(p, L".dmp") == 0;
}

// Only a dump the client wrote: a regular file of this user with a dump's
// name in the client's private dump folder, so no other path (a secret file,
// a pipe that would hang the upload) ever leaves the machine.
bool IsClientDump(const std::wstring& path) {
  wchar_t temp[MAX_PATH] = L"";
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  // For a buffer that is too small the call returns the size needed, so a result of MAX_PATH or
  // more means temp holds no usable path.
  if (length == 0 || length >= MAX_PATH) return false;
  const size_t slash = path.find_last_of(L"\\/");
  const std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
  return IsDumpName(name) && platform::IsOwnFileInPrivateFolder(path, std::wstring(temp) + L"Vantrel");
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
    if (!IsClientDump(head)) return CRASH_MISSING_DUMP;
    dumpPath = WideStringToUtf8(head);
    command = CRASH_DUMP;
  }
  // After the dump, "p|s" gives pin p and sid s; a lone "s" has no bar, so the pin keeps its value
  // and s becomes the sid. Text after a further bar is dropped.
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
  // Starts empty, so an upload that writes no link is recognised below and no report is sent.
  char link[kLinkBufferSize] = "";
  UploadFileSync(&dumpPath, link, kLinkBufferSize);
  args.fileLink = link;
  if (args.fileLink.empty()) return 0;
  args.errorMessage = args.developMessage = kCrashMessage;
  SaveErrorInforFromClient(DefectServiceEndpoint(), WriteCrashReport(args));
  return 0;
}
