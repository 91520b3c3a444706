// The few window-system calls the paint manager makes, in one place.
#pragma once

#include <windows.h>

namespace Trostel {
namespace glue {
bool Post(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam);
// WM_PAINT comes when the window's queue is otherwise empty.
bool RequestPaint(HWND hWnd, const RECT* rc);
bool StartTimer(HWND hWnd, UINT id, UINT elapse);
void StopTimer(HWND hWnd, UINT id);
bool ClientSize(HWND hWnd, SIZE* size);
bool IsShown(HWND hWnd);
DWORD Now();
}  // namespace glue
}  // namespace Trostel
