// Second process for the INI tests: writes <count> keys "<prefix><i>" = i
// into one section of one file, one profile write each.
#include <windows.h>
#include "win/utf8.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s file section prefix count\n", argv[0]);
    return 2;
  }
  std::wstring file = platform::Utf8ToWide(argv[1]), section = platform::Utf8ToWide(argv[2]);
  std::wstring prefix = platform::Utf8ToWide(argv[3]);
  int count = std::atoi(argv[4]);
  for (int i = 0; i < count; ++i) {
    std::wstring value = std::to_wstring(i);
    if (!WritePrivateProfileStringW(section.c_str(), (prefix + value).c_str(), value.c_str(), file.c_str())) {
      std::fprintf(stderr, "write %d failed: %u\n", i, static_cast<unsigned>(GetLastError()));
      return 1;
    }
  }
  return 0;
}
