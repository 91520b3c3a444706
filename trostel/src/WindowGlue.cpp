/*
 * Wraps window calls, turning their results into plain bools.
 */
#include "WindowGlue.h"

namespace Trostel {
namespace glue {

// A null rectangle marks the whole client area; FALSE leaves the background unerased.
bool RequestPaint(HWND hWnd, const RECT* rc) { return InvalidateRect(hWnd, rc, FALSE) != FALSE; }

bool Post(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return PostMessageW(hWnd, msg, wParam, lParam) != FALSE;
}

bool StartTimer(HWND hWnd, UINT id, UINT elapse) { return ::SetTimer(hWnd, id, elapse, nullptr) != 0; }

void StopTimer(HWND hWnd, UINT id) { ::KillTimer(hWnd, id); }

bool ClientSize(HWND hWnd, SIZE* size) {
  RECT rc;
  if (!GetClientRect(hWnd, &rc)) return false;
  *size = {rc.right - rc.left, rc.bottom - rc.top};
  return true;
}

bool IsShown(HWND hWnd) { return IsWindowVisible(hWnd) != FALSE; }

// Wraps to zero after about 49.7 days, so compare times by unsigned difference.
DWORD Now() { return GetTickCount(); }

}  // namespace glue
}  // namespace Trostel
