// Mireth: no window, no retry, exit code 0 whatever happens.
#include "app/StringConvert.h"
#include "crashreport/CrashReporter.h"

int main(int argc, char** argv) {
  // The client passes the whole "path|pin|sid" as one argument, UTF-8.
  std::string commandLine;
  for (int i = 1; i < argc; ++i) commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
  return RunCrashReporter(Utf8ToWide(commandLine));
}
