// The data centre: the hub between the network layer, the local database and
// the windows.
#pragma once

#include "datacenter/DataCenterMessages.h"
#include "datacenter/DisGroupManger.h"
#include "datacenter/LocalManager.h"
#include "datacenter/NetRequest.h"

class CDataCenter : public CLocalManager, public CNetRequest, public CDisGroupManger {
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

  // ==== stored notices, reply settings, history sync and discussion groups
  // ==== (owned by "dcparts": declarations of DataCenterStored.cpp and
  // ==== DataCenterGroups.cpp go between these lines) ====
  // ==== end of the "dcparts" block ====
};
