// Capvik, the screen-capture library: the two exports the client calls and
// the messages they send it.
#pragma once

#include <windows.h>

#define CAPVIK_EXPORT __attribute__((visibility("default")))

// Results sent to the owner window; lParam points to a wide text valid only
// during the call.
#define WM_INSERT_IMAGE 0x8066  // wParam 0, lParam the path of the saved PNG
#define WM_INSERT_TEXT 0x806A   // wParam 1, lParam the clipboard text

// Messages of the capture window ("CaptureScreen").
#define WM_CAPTURE_SET_TOOL 0x401       // lParam the tool (ECaptureTool)
#define WM_CAPTURE_GET_SELECTION 0x402  // wParam points to a RECT to fill
#define WM_CAPTURE_SET_COLOR 0x403      // wParam the COLORREF
#define WM_CAPTURE_SAVE_AS 0x404        // wParam the wide path

enum ECaptureTool { kToolRectangle = 0, kToolEllipse = 1, kToolArrow = 2, kToolText = 3, kToolFreeHand = 4 };

// Runs a whole capture on the calling thread and returns when it is finished
// or cancelled; a call while one runs returns at once. The client imports it
// by its C++ name.
CAPVIK_EXPORT void Capvik(HWND owner, LPCWSTR folder);

// Hands the clipboard to the owner: a picture as a PNG file in `folder`
// (WM_INSERT_IMAGE), then text (WM_INSERT_TEXT). 0 when the clipboard cannot
// be opened, else the result of closing it.
extern "C" CAPVIK_EXPORT BOOL GetClipBoardData(HWND owner, LPCWSTR folder);
