#include "app/CrashDump.h"

#include <dbghelp.h>

#include <atomic>
#include <cwchar>

namespace {

constexpr wchar_t kVersion[] = L"4.5.13240";

std::atomic<CrashReporterLauncher> reporterLauncher{nullptr};

// A fixed-size text being built, cut at its capacity like the platform's
// bounded formatting.
template <size_t N>
struct Text {
  wchar_t chars[N] = L"";
  size_t used = 0;
  void Add(wchar_t c) {
    if (used + 1 < N) chars[used++] = c, chars[used] = L'\0';
  }
  void Add(const wchar_t* text) {
    while (*text) Add(*text++);
  }
  void Number(unsigned long value, int width) {
    wchar_t digits[24];
    int n = 0;
    do {
      digits[n++] = static_cast<wchar_t>(L'0' + value % 10);
      value /= 10;
    } while (value);
    for (int pad = n; pad < width; ++pad) Add(L'0');
    while (n) Add(digits[--n]);
  }
};

}  // namespace

void SetCrashReporterLauncher(CrashReporterLauncher launcher) { reporterLauncher.store(launcher); }

LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* exceptionPointers) {
  // The layer's filter-safe calls: nothing here may allocate.
  SYSTEMTIME local = {};
  platform::FilterLocalTime(&local);
  DWORD threadId = platform::FilterThreadId();
  DWORD processId = GetCurrentProcessId();

  Text<MAX_PATH> folder;
  platform::FilterTempPath(folder.chars, MAX_PATH);
  folder.used = wcslen(folder.chars);
  folder.Add(L"Vantrel");
  // The temporary folder is shared: a folder of that name that another user
  // made, or may write to, would hand them the dump or let them plant a file.
  if (!platform::FilterCreateFolder(folder.chars)) return EXCEPTION_EXECUTE_HANDLER;

  // "%s%s\\%s-%04d%02d%02d-%02d%02d%02d-%ld-%ld.dmp", at most 260 characters.
  Text<MAX_PATH> path = folder;
  path.Add(L'\\');
  path.Add(kVersion);
  path.Add(L'-');
  path.Number(local.wYear, 4);
  path.Number(local.wMonth, 2);
  path.Number(local.wDay, 2);
  path.Add(L'-');
  path.Number(local.wHour, 2);
  path.Number(local.wMinute, 2);
  path.Number(local.wSecond, 2);
  path.Add(L'-');
  path.Number(processId, 1);
  path.Add(L'-');
  path.Number(threadId, 1);
  path.Add(L".dmp");

  HANDLE file = platform::CreateDumpFile(path.chars);
  if (file != INVALID_HANDLE_VALUE) {
    MINIDUMP_EXCEPTION_INFORMATION information = {threadId, exceptionPointers, TRUE};
    MiniDumpWriteDump(GetCurrentProcess(), processId, file, MiniDumpWithDataSegs, &information, nullptr, nullptr);
    platform::CloseDumpFile(file);
  }
  if (CrashReporterLauncher launch = reporterLauncher.load()) launch(path.chars);
  return EXCEPTION_EXECUTE_HANDLER;
}
