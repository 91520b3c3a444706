#include "app/CrashDump.h"

#include "datacenter/DataCenter.h"

#include <dbghelp.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cwchar>

namespace {

constexpr wchar_t kVersion[] = L"4.5.13240";
constexpr char kNativeTempFallback[] = "/tmp/";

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

// The temporary folder in the layer's backslash form, ending with "\\"
// ($TMPDIR, else /tmp); UTF-8 decoded by hand, as nothing may allocate here.
void AddTempFolder(Text<MAX_PATH>& out) {
  const char* folder = getenv("TMPDIR");
  if (!folder || !*folder) folder = kNativeTempFallback;
  const auto* p = reinterpret_cast<const unsigned char*>(folder);
  while (*p) {
    uint32_t c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= 0x3F >> more;
    for (; more && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
    if (more) c = 0xFFFD;
    out.Add(c == '/' ? L'\\' : static_cast<wchar_t>(c));
  }
  if (out.used == 0 || out.chars[out.used - 1] != L'\\') out.Add(L'\\');
}

// The file system's form of a path of ours.
void ToNative(const wchar_t* path, char* out, size_t size) {
  platform::WideToUtf8Fixed(path, out, size);
  platform::NativePathInPlace(out);
}

}  // namespace

LONG WINAPI WriteCrashDump(EXCEPTION_POINTERS* exceptionPointers) {
  // localtime_r only reads the zone loaded when the filter was installed.
  time_t now = time(nullptr);
  struct tm local = {};
  localtime_r(&now, &local);
  // The kernel's id, as GetCurrentThreadId gives it, without touching the
  // layer's thread state from a signal handler.
  DWORD threadId = static_cast<DWORD>(syscall(SYS_gettid));
  DWORD processId = static_cast<DWORD>(getpid());

  Text<MAX_PATH> folder;
  AddTempFolder(folder);
  folder.Add(L"Vantrel");
  char nativeFolder[4 * MAX_PATH];
  ToNative(folder.chars, nativeFolder, sizeof nativeFolder);
  // The temporary folder is shared: a folder of that name that another user
  // made, or may write to, would hand them the dump or let them plant a file.
  if (!platform::MakePrivateFolder(nativeFolder)) return EXCEPTION_EXECUTE_HANDLER;

  // "%s%s\\%s-%04d%02d%02d-%02d%02d%02d-%ld-%ld.dmp", at most 260 characters.
  Text<MAX_PATH> path = folder;
  path.Add(L'\\');
  path.Add(kVersion);
  path.Add(L'-');
  path.Number(local.tm_year + 1900, 4);
  path.Number(local.tm_mon + 1, 2);
  path.Number(local.tm_mday, 2);
  path.Add(L'-');
  path.Number(local.tm_hour, 2);
  path.Number(local.tm_min, 2);
  path.Number(local.tm_sec, 2);
  path.Add(L'-');
  path.Number(processId, 1);
  path.Add(L'-');
  path.Number(threadId, 1);
  path.Add(L".dmp");

  char nativePath[4 * MAX_PATH];
  ToNative(path.chars, nativePath, sizeof nativePath);
  int fd = open(nativePath, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    MINIDUMP_EXCEPTION_INFORMATION information = {threadId, exceptionPointers, TRUE};
    MiniDumpWriteDump(GetCurrentProcess(), processId, platform::DescriptorHandle(fd), MiniDumpWithDataSegs,
                      &information, nullptr, nullptr);
    close(fd);
  }
  CDataCenter::LaunchCrashReporter(path.chars);
  return EXCEPTION_EXECUTE_HANDLER;
}
