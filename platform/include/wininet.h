// The one WinINet call the client makes: whether the machine is online.
#pragma once

#include "windows.h"

#define INTERNET_CONNECTION_MODEM 0x01
#define INTERNET_CONNECTION_LAN 0x02
#define INTERNET_CONNECTION_PROXY 0x04
#define INTERNET_CONNECTION_OFFLINE 0x20
#define INTERNET_CONNECTION_CONFIGURED 0x40

// TRUE with INTERNET_CONNECTION_LAN when an interface other than loopback is
// up with an address. Machines with loopback only (test sandboxes, network
// namespaces) set VANTREL_ASSUME_ONLINE=1 or use the override below.
BOOL InternetGetConnectedState(LPDWORD flags, DWORD reserved);

namespace platform {
// -1 asks the system again; 0 reports offline, 1 online from now on.
void SetConnectedStateOverride(int state);
}  // namespace platform
