/*
 * Maps a screen cursor position to the window edge or bottom corner it would drag, by comparing it
 * with the window's rectangle.
 */
#include "ui/replies/ResizeBorders.h"

namespace {

constexpr int kBorder = 5;

}  // namespace

LRESULT ResizeBorderHitAt(const RECT& window, POINT cursor) {
  const bool bottom = cursor.y >= window.bottom - kBorder;
  if (cursor.x >= window.right - kBorder) return bottom ? HTBOTTOMRIGHT : HTRIGHT;
  if (cursor.x < window.left + kBorder) return bottom ? HTBOTTOMLEFT : HTLEFT;
  if (bottom) return HTBOTTOM;
  if (cursor.y < window.top + kBorder) return HTTOP;
  return HTNOWHERE;
}

LRESULT ResizeBorderHit(HWND window, LPARAM cursor) {
  RECT rect{};
  if (!GetWindowRect(window, &rect)) return HTNOWHERE;
  // The signed macros matter on monitors left of or above the primary one, where coordinates are
  // negative.
  return ResizeBorderHitAt(rect, POINT{GET_X_LPARAM(cursor), GET_Y_LPARAM(cursor)});
}
