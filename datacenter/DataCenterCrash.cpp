// The crash path of the data centre: fixed buffers only, since it runs in
// the signal handler that wrote the dump.
#include "datacenter/DataCenter.h"

#include "app/CrashDump.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cwchar>
#include <string>

namespace {

constexpr size_t kIdentityChars = 256;
constexpr size_t kPathChars = 4096;
constexpr size_t kParameterChars = 2 * kPathChars + 2 * kIdentityChars + 4;

struct Identity {
  wchar_t pin[kIdentityChars];
  wchar_t sid[kIdentityChars];
};

// Two copies: a login writes the one not in use, then flips, so a crash on
// another thread reads a whole copy.
Identity identities[2];
std::atomic<int> currentIdentity{0};

void CopyCut(wchar_t* target, const wchar_t* text, const wchar_t* placeholder) {
  if (!text || !*text) text = placeholder;
  wcsncpy(target, text, kIdentityChars - 1);
  target[kIdentityChars - 1] = L'\0';
}

// Mireth's path, found before any crash: looking it up allocates. Made at
// load time, before any crash filter can run, and it registers the launch
// with the application core's filter.
struct ReporterPath {
  wchar_t path[kPathChars + 16] = L"";
  ReporterPath() {
    std::wstring executable(kPathChars, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, executable.data(), DWORD(executable.size()));
    if (n > 0 && n < executable.size()) {
      executable.resize(n);
      std::wstring program = executable.substr(0, executable.rfind(L'\\') + 1) + L"Mireth.exe";
      if (program.size() < sizeof path / sizeof path[0]) wcscpy(path, program.c_str());
    }
    CopyCut(identities[0].pin, nullptr, L"NoLoginPin");
    CopyCut(identities[0].sid, nullptr, L"NoLoginSid");
    SetCrashReporterLauncher(&CDataCenter::LaunchCrashReporter);
  }
} reporter;

void Append(wchar_t* target, size_t size, const wchar_t* text) {
  size_t used = wcslen(target);
  while (*text && used + 1 < size) target[used++] = *text++;
  target[used] = L'\0';
}

}  // namespace

void CDataCenter::LaunchCrashReporter(const wchar_t* dumpPath) {
  const Identity& identity = identities[currentIdentity.load()];
  wchar_t parameters[kParameterChars] = L"";
  Append(parameters, kParameterChars, dumpPath ? dumpPath : L"");
  Append(parameters, kParameterChars, L"|");
  Append(parameters, kParameterChars, identity.pin);
  Append(parameters, kParameterChars, L"|");
  Append(parameters, kParameterChars, identity.sid);
  ShellExecuteW(nullptr, L"open", reporter.path, parameters, nullptr, SW_SHOWNORMAL);
}

void CDataCenter::SetCrashReportAccount(const wchar_t* pin, const wchar_t* sid) {
  int next = 1 - currentIdentity.load();
  CopyCut(identities[next].pin, pin, L"NoLoginPin");
  CopyCut(identities[next].sid, sid, L"NoLoginSid");
  currentIdentity.store(next);
}
