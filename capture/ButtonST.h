// Owner-drawn push buttons of the capture's dialogs: a background colour
// that changes under the mouse, an icon (or the caption) in the middle, and
// a click as WM_COMMAND BN_CLICKED to the parent. The object outlives its
// window; each capture makes the window anew.
#pragma once

#include <windows.h>

#include <string>

#ifndef BN_CLICKED
#define BN_CLICKED 0
#endif

class CButtonST {
 public:
  HWND Create(HWND parent, int id, LPCWSTR caption, int x, int y, int width, int height);
  // Background out of and under the mouse.
  void SetBkColor(COLORREF out, COLORREF in);
  // The icon stays the object's and is shown in every window it makes.
  void SetIcon(HICON icon);
  // A chosen tool shows as pressed.
  void SetCheck(bool checked);
  HWND m_hWnd = nullptr;

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Paint();
  void Redraw() const;

  COLORREF out_ = RGB(245, 237, 235);
  COLORREF in_ = RGB(153, 217, 234);
  HICON icon_ = nullptr;
  bool hover_ = false;
  bool pressed_ = false;
  bool checked_ = false;
};
