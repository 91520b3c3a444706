// Mireth, the crash reporter: uploads a crash dump the client wrote to the
// object-storage service and files a defect report with its link.
#pragma once

#include <string>

// The report's fields, UTF-8.
struct CCrashReportArgs {
  std::string pin;
  std::string sid;
  std::string errorMessage;
  std::string developMessage;
  std::string fileLink;
};

// What the command line ("dump path|pin|sid") asks for.
enum ECrashCommand {
  CRASH_NO_DUMP = 0,       // no "|": the storage SDK starts, nothing is sent
  CRASH_MISSING_DUMP = 1,  // the dump path names no dump of the client: nothing at all happens
  CRASH_DUMP = 2,          // dumpPath (UTF-8) names a dump in the client's dump folder
};

ECrashCommand ParseCrashCommandLine(const std::wstring& commandLine, CCrashReportArgs& args, std::string& dumpPath);

// The report as one compact JSON line (keys in order, "\n" at the end).
std::string WriteCrashReport(const CCrashReportArgs& args);

// The whole run; the program's exit code, always 0.
int RunCrashReporter(const std::wstring& commandLine);
