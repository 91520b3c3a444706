// Desktop services of our Win32 layer: the clipboard with its global memory
// blocks, and the time of the last user input.
//
// Clipboard: one per process without a display; with one, the desktop's
// CLIPBOARD selection, so copying to and pasting from other programs works.
// Text goes out as UTF-8 and pictures as PNG; while this process owns the
// selection it keeps serving it, whoever copied. As on the platform,
// OpenClipboard fails while another window (or another thread) has it open,
// the handles given to SetClipboardData belong to the clipboard from then on,
// and CF_TEXT (code page 936) and CF_UNICODETEXT, CF_BITMAP and CF_DIB
// (32 bits per pixel) are made from each other on demand. CF_UNICODETEXT
// holds wchar_t text, which is 32-bit here.
#pragma once

#include "win/types.h"

#ifndef ERROR_CLIPBOARD_NOT_OPEN
#define ERROR_CLIPBOARD_NOT_OPEN 1418L
#endif

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8
#define CF_UNICODETEXT 13

#define GMEM_FIXED 0x0000
#define GMEM_MOVEABLE 0x0002
#define GMEM_ZEROINIT 0x0040
#define GHND (GMEM_MOVEABLE | GMEM_ZEROINIT)
#define GPTR (GMEM_FIXED | GMEM_ZEROINIT)

// Global memory: a handle to a block that GlobalLock maps to its bytes. Bad
// handles are refused, never followed.
HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes);
LPVOID WINAPI GlobalLock(HGLOBAL memory);
BOOL WINAPI GlobalUnlock(HGLOBAL memory);
SIZE_T WINAPI GlobalSize(HGLOBAL memory);
HGLOBAL WINAPI GlobalFree(HGLOBAL memory);

BOOL WINAPI OpenClipboard(HWND owner);
BOOL WINAPI CloseClipboard();
BOOL WINAPI EmptyClipboard();
HANDLE WINAPI SetClipboardData(UINT format, HANDLE data);
HANDLE WINAPI GetClipboardData(UINT format);
BOOL WINAPI IsClipboardFormatAvailable(UINT format);
HWND WINAPI GetClipboardOwner();
HWND WINAPI GetOpenClipboardWindow();

// GetLastInputInfo: dwTime is the tick count (GetTickCount) of the last
// keyboard or mouse input of the user, from the X server's screen-saver
// extension with a display.
typedef struct tagLASTINPUTINFO {
  UINT cbSize;
  DWORD dwTime;
} LASTINPUTINFO, *PLASTINPUTINFO;

BOOL WINAPI GetLastInputInfo(PLASTINPUTINFO info);

namespace platform {

// Without a display: the tick count GetLastInputInfo reports from now on
// (starts as the tick count of the first call).
void SetLastInputTick(DWORD tick);

}  // namespace platform
