// The 5-pixel resize borders of the message manager and the message box,
// which draw their own frames.
#pragma once

#include <windows.h>

// The hit-test code for a cursor (lParam of WM_NCHITTEST, screen) near an
// edge of `window`: right and left edges (with their bottom corners), then
// bottom, then top; HTNOWHERE anywhere else (the base hit test decides).
LRESULT ResizeBorderHit(HWND window, LPARAM cursor);
LRESULT ResizeBorderHitAt(const RECT& window, POINT cursor);
