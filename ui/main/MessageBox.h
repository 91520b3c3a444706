// The program-wide modal message box of the login and main window.
#pragma once

#include "windows.h"

// Modal on the calling (UI) thread. type 0: an OK button only; 1: OK and
// Cancel. timeoutMs -1: no automatic close. Returns the button pressed, 1
// for OK.
int ShowMessageBox(HWND owner, LPCWSTR text, int type, int timeoutMs = -1, LPCWSTR extraText = nullptr);
