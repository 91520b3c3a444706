/*
 * Builds a popup of fourteen colour buttons and a preview, and turns a click into a colour change
 * of the capture window. One table drives both halves: WM_INITDIALOG creates a button per row, and
 * a later BN_CLICKED looks its control id up in the same rows.
 */
#include "ColorPicker.h"

#include "CaptureState.h"

namespace {

struct Swatch {
  int id;
  COLORREF color;
  int x, y;
};

constexpr int kPreviewId = 1015;

// A click is matched by id, not by position, so rows may stand in any order, but ids must stay
// unique and differ from kPreviewId.
const Swatch kSwatches[14] = {
    {1001, RGB(0, 255, 0), 48, 3},    {1002, RGB(0, 0, 255), 68, 3},    {1003, RGB(255, 128, 0), 88, 3},
    {1004, RGB(0, 0, 0), 108, 3},     {1005, RGB(128, 0, 255), 128, 3}, {1006, RGB(255, 0, 0), 148, 3},
    {1013, RGB(255, 255, 0), 168, 3}, {1007, RGB(64, 0, 0), 48, 23},    {1008, RGB(128, 64, 0), 68, 23},
    {1009, RGB(0, 64, 0), 88, 23},    {1010, RGB(0, 64, 64), 108, 23},  {1011, RGB(0, 0, 128), 128, 23},
    {1012, RGB(0, 0, 64), 148, 23},   {1014, RGB(64, 0, 64), 168, 23},
};

}  // namespace

HWND CColorPicker::CreatePicker(HWND owner) {
  // Above the capture window, which is topmost too.
  return Create(owner, WS_POPUP, WS_EX_TOPMOST, kOffScreen, kOffScreen, kWidth, kHeight);
}

bool CColorPicker::OnMessage(UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
  if (message == WM_INITDIALOG) {
    for (int i = 0; i < 14; ++i) {
      const Swatch& swatch = kSwatches[i];
      colors_[i].Create(m_hWnd, swatch.id, L"", swatch.x, swatch.y, 18, 18);
      colors_[i].SetBkColor(swatch.color, swatch.color);
    }
    preview_.Create(m_hWnd, kPreviewId, L"", 6, 4, 38, 36);
    preview_.SetBkColor(RGB(255, 0, 0), RGB(255, 0, 0));
    *result = TRUE;
    return true;
  }
  if (message != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return false;
  // A click on the preview (1015) matches no row: no colour changes, yet the message still counts
  // as handled.
  for (const Swatch& swatch : kSwatches) {
    if (swatch.id != LOWORD(wParam)) continue;
    preview_.SetBkColor(swatch.color, swatch.color);
    if (State().window) SendMessageW(State().window, WM_CAPTURE_SET_COLOR, swatch.color, 0);
  }
  *result = 0;
  return true;
}
