// The time of the user's last input and the lock-screen hook the idle
// detection of the main window relies on. The desktop reports the last input
// itself (the X server's screen-saver extension), so the hook only marks that
// someone is watching; installing it twice is harmless and one removal ends it.
#pragma once

#include <windows.h>

// The tick count (GetTickCount) of the last keyboard or mouse input.
DWORD GetLastInputTick();
bool InitLockScreenHook();
void UninitLockScreenHook();
bool IsLockScreenHookInstalled();
