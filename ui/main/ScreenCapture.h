// The screen capture of Capvik, loaded by its exported name (the program
// runs without the library, logging that it is missing).
#pragma once

#include <windows.h>

// Runs a whole capture on the calling thread; the picture reaches `owner`
// as WM_INSERT_IMAGE. False when the library is not there.
bool RunScreenCapture(HWND owner, LPCWSTR folder);
