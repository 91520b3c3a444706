// Second process for the named-mutex tests.
//   platform_helper_mutex hold <name> <release-file>  takes the mutex, says
//       "held", and gives it back once the release file exists
//   platform_helper_mutex try <name>                 reports whether the name
//       existed and what a wait without time-out gives
//   platform_helper_mutex scale                      prints the time scale
#include <windows.h>
#include "win/utf8.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::wstring Wide(const char* text) { return platform::Utf8ToWide(text); }

bool Exists(const char* path) {
  struct stat info;
  return stat(path, &info) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  if (argc == 2 && std::strcmp(argv[1], "scale") == 0) {
    std::printf("scale=%g\n", platform::TimeScale());
    return 0;
  }
  if (argc < 3) return 2;
  std::wstring name = Wide(argv[2]);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!mutex) return 3;
  std::printf("exists=%d\n", GetLastError() == ERROR_ALREADY_EXISTS ? 1 : 0);
  if (std::strcmp(argv[1], "try") == 0) {
    DWORD result = WaitForSingleObject(mutex, 0);
    std::printf("wait=%u\n", result);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0) ReleaseMutex(mutex);
    CloseHandle(mutex);
    return 0;
  }
  if (std::strcmp(argv[1], "hold") == 0 && argc == 4) {
    std::printf("held=%u\n", WaitForSingleObject(mutex, INFINITE));
    for (int i = 0; i < 20000 && !Exists(argv[3]); ++i) Sleep(1);
    ReleaseMutex(mutex);
    CloseHandle(mutex);
    std::printf("released\n");
    return 0;
  }
  return 2;
}
