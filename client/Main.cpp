// Vantrel: the arguments form the one command line the program reads
// ("login?param=...", "point?param=...").
#include <string>

#include "client/Startup.h"

int main(int argc, char** argv) {
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  InitProgramGlobals();
  return WinMain(GetModuleHandleW(nullptr), nullptr, &commandLine[0], SW_SHOWNORMAL);
}
