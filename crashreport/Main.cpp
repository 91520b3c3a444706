// Mireth: no window, no retry, exit code 0 whatever happens.
#include "app/ProgramArguments.h"
#include "app/StringConvert.h"
#include "crashreport/CrashReporter.h"

// The client passes the whole "path|pin|sid" as one argument, UTF-8: the
// account and its session follow the first "|".
HIDE_ARGUMENTS_AFTER("", '|');

int main(int argc, char** argv) { return RunCrashReporter(Utf8ToWide(JoinArguments(argc, argv))); }
