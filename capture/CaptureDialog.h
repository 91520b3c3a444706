// The least of a dialog class the capture's toolbar and colour dialog need:
// a window whose messages go to the object, a light background, and Esc as
// cancel.
#pragma once

#include <windows.h>

class CCaptureDialog {
 public:
  CCaptureDialog() = default;
  CCaptureDialog(const CCaptureDialog&) = delete;
  CCaptureDialog& operator=(const CCaptureDialog&) = delete;
  virtual ~CCaptureDialog() = default;

  // Makes the window (hidden unless `style` says otherwise), then sends it
  // WM_INITDIALOG.
  HWND Create(HWND parent, DWORD style, DWORD exStyle, int x, int y, int width, int height);
  HWND m_hWnd = nullptr;

 protected:
  // Messages before the default handling; true when handled.
  virtual bool OnMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) = 0;
  virtual void OnCancel() {}

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
};

// The background of the capture's dialogs and buttons.
inline COLORREF CaptureDialogBackground() { return RGB(245, 237, 235); }
