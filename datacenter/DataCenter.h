// The data centre: the hub between the network layer, the local database and
// the windows. For now it holds what the crash path needs.
#pragma once

class CDataCenter {
 public:
  // Starts the crash reporter Mireth from the executable's folder with the
  // parameters dump path, account and session id joined by "|"
  // ("NoLoginPin" and "NoLoginSid" while nobody is logged in). Returns at
  // once; failures are not reported. Safe inside a signal handler, and it
  // needs no data centre object.
  static void LaunchCrashReporter(const wchar_t* dumpPath);

  // The account and session id of the crash reports, set at login; null or
  // empty texts bring the placeholders back. Longer texts are cut at 255
  // characters.
  static void SetCrashReportAccount(const wchar_t* pin, const wchar_t* sid);
};
