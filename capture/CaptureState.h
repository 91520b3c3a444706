// The module-wide state of the one capture that can run at a time, and the
// pieces of the capture window that its files share.
#pragma once

#include <windows.h>

#include <string>

#include "Capvik.h"

// Resources of the library: dialogs, icons and cursors (drawn in code here).
#define IDD_CAPTURE_TOOLBAR 101
#define IDC_CAPTURE_PEN_CURSOR 107
#define IDC_CAPTURE_CURSOR 108
#define IDD_CAPTURE_COLOR 109
#define IDI_CAPTURE_CANCEL 110
#define IDI_CAPTURE_ELLIPSE 111
#define IDI_CAPTURE_OK 112
#define IDI_CAPTURE_RECT 113
#define IDI_CAPTURE_SAVE 114
#define IDI_CAPTURE_TEXT 115
#define IDI_CAPTURE_PEN 116
#define IDI_CAPTURE_ARROW 118

constexpr UINT_PTR kPlacementTimer = 100;
constexpr int kOffScreen = -10000;

struct CaptureState {
  HINSTANCE instance = nullptr;
  bool busy = false;
  HWND owner = nullptr;
  LPCWSTR folder = nullptr;  // the caller's, not copied
  bool firstPlacementPending = false;

  HWND window = nullptr;
  HWND textBox = nullptr;
  HWND toolbar = nullptr;

  int left = 0, top = 0, right = 0, bottom = 0;  // the virtual screen

  HBITMAP snapshot = nullptr;
  HBITMAP darkened = nullptr;
  HBITMAP compose = nullptr;
  bool snapshotReady = false;

  // Kept from one capture to the next within the process.
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;

  bool selecting = false;
  bool selectionMade = false;
  bool dragging = false;
  int hitType = -1;
  POINT anchor{};

  bool toolMode = false;
  bool drawing = false;
  int tool = -1;
  COLORREF color = RGB(255, 0, 0);
  POINT start{};
  POINT textOrigin{};
  std::wstring sizeText;
  UINT_PTR timerId = 0;

  HFONT textFont = nullptr;   // the text box's and the committed text's
  HFONT labelFont = nullptr;  // the size label's
  bool textBoxMayGrow = true;
  WNDPROC editProc = nullptr;  // the text box's own procedure
};

CaptureState& State();

// Registers a window class of the library once; false when it cannot be.
bool RegisterCaptureClass(LPCWSTR name, WNDPROC proc, LPCWSTR cursor, UINT style = 0);

int VirtualWidth();
int VirtualHeight();
// The selection with left <= right and top <= bottom (client coordinates).
RECT NormalisedSelection();
// The selection shrunk by 2 pixels on each side.
RECT SelectionInterior();

// Selection, tools and text box (CaptureTools.cpp).
void OnLeftButtonDown(HWND hwnd, POINT point);
void OnMouseMove(HWND hwnd, POINT point);
void OnLeftButtonUp(HWND hwnd, POINT point);
bool OnSetCursor(HWND hwnd);
void OnSetTool(HWND hwnd, int tool);
void DrawDecoration(HDC dc);
void CreateTextBox(HWND hwnd);
void CommitText(HWND hwnd);
void OnTextBoxCommand(HWND hwnd, WORD code);
HBRUSH OnTextBoxColors(HDC dc);
// Copies `rect` of a memory bitmap to the same place of the window.
void CopyToWindow(HWND hwnd, HBITMAP source, const RECT& rect);

// A new bitmap of the selection cut from the snapshot (clamped to the
// virtual screen), or null.
HBITMAP CropSelection(HWND hwnd);
// Writes a bitmap as the image file its path names (PNG, JPEG or BMP).
bool SaveBitmap(HBITMAP bitmap, const std::wstring& path);
// The folder followed by "\Vantrel<local time>.png", or "_1", "_2" ... after
// the time when that file exists; the file is created empty to claim the
// name. Empty when no name could be claimed (no such folder, say).
std::wstring CapturePngPath(LPCWSTR folder);
// Saves a picture under a new CapturePngPath; false (and no file left) when
// there is no picture or it could not be written.
bool SavePicture(HBITMAP picture, LPCWSTR folder, std::wstring& path);
