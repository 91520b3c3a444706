// Vantrel: the arguments form the one command line the program reads
// ("login?param=...", "point?param=...").
#include <string>

#include "app/ProgramArguments.h"
#include "client/Startup.h"

// The automatic-login password follows the "&".
HIDE_ARGUMENTS_AFTER("login?param=", '&');

int main(int argc, char** argv) {
  std::string commandLine = JoinArguments(argc, argv);
  InitProgramGlobals();
  return WinMain(GetModuleHandleW(nullptr), nullptr, &commandLine[0], SW_SHOWNORMAL);
}
