#include "ToolTip.h"

#include <algorithm>

#include "trostel/PaintManager.h"
#include "PopupLayout.h"

namespace Trostel {
namespace tooltip {

namespace {
constexpr wchar_t kClass[] = L"TrostelToolTip";
// Room around the text, the gap below the cursor and the width at which
// long texts wrap.
constexpr int kPadX = 4, kPadY = 3, kBelowCursor = 20, kMaxTextWidth = 400;
constexpr COLORREF kBack = RGB(0xFF, 0xFF, 0xE1), kFrame = RGB(0x76, 0x76, 0x76), kInk = RGB(0x00, 0x00, 0x00);
constexpr UINT kTextStyle = DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX | DT_EDITCONTROL;

// The owner window's default font (its manager owns the handle).
HFONT OwnerFont(HWND tip) {
  CPaintManagerUI* manager = CPaintManagerUI::FromWindow(GetWindow(tip, GW_OWNER));
  return manager ? manager->GetFontHandle(-1) : nullptr;
}

std::wstring TextOf(HWND tip) {
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(tip)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(tip, &text[0], static_cast<int>(text.size()))));
  return text;
}

LRESULT CALLBACK TipProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps{};
    HDC dc = BeginPaint(hwnd, &ps);
    RECT rc;
    GetClientRect(hwnd, &rc);
    HBRUSH back = CreateSolidBrush(kBack), frame = CreateSolidBrush(kFrame);
    FillRect(dc, &rc, back);
    FrameRect(dc, &rc, frame);
    DeleteObject(back);
    DeleteObject(frame);
    std::wstring text = TextOf(hwnd);
    HGDIOBJ old = nullptr;
    if (HFONT font = OwnerFont(hwnd)) old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kInk);
    RECT inner{rc.left + kPadX, rc.top + kPadY, rc.right - kPadX, rc.bottom - kPadY};
    DrawTextW(dc, text.c_str(), -1, &inner, kTextStyle);
    if (old) SelectObject(dc, old);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool RegisterOnce() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = TipProc;
  wc.lpszClassName = kClass;
  return RegisterClassW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The text's box, wrapped at the widest a tip may be, in the font it is
// drawn with.
SIZE TextSize(HWND tip, LPCTSTR text) {
  HDC dc = GetDC(tip);
  if (!dc) return SIZE{0, 0};
  HGDIOBJ old = nullptr;
  if (HFONT font = OwnerFont(tip)) old = SelectObject(dc, font);
  RECT rc{0, 0, kMaxTextWidth, 0};
  DrawTextW(dc, text, -1, &rc, kTextStyle | DT_CALCRECT);
  if (old) SelectObject(dc, old);
  ReleaseDC(tip, dc);
  return SIZE{std::min<LONG>(rc.right - rc.left, kMaxTextWidth), rc.bottom - rc.top};
}
}  // namespace

HWND Show(HWND owner, HWND window, LPCTSTR text, POINT screenPt, const TFontInfo* font) {
  (void)font;  // drawn in the owner's default font, which this describes
  if (!window || !IsWindow(window)) {
    if (!RegisterOnce()) return nullptr;
    window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClass, L"", WS_POPUP, 0, 0, 0, 0,
                             owner, nullptr, nullptr, nullptr);
    if (!window) return nullptr;
  }
  SIZE textSize = TextSize(window, text);
  int cx = textSize.cx + 2 * kPadX, cy = textSize.cy + 2 * kPadY;
  // Below the cursor, in the work area; above it when there is no room below.
  RECT area = PopupWorkArea(screenPt);
  int x = PlacePopupSpan(screenPt.x, area.right - cx, cx, area.left, area.right);
  int y = PlacePopupSpan(screenPt.y + kBelowCursor, screenPt.y - cy, cy, area.top, area.bottom);
  SetWindowTextW(window, text);
  SetWindowPos(window, HWND_TOPMOST, x, y, cx, cy, SWP_NOACTIVATE);
  InvalidateRect(window, nullptr, FALSE);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  return window;
}

void Hide(HWND window) {
  if (window && IsWindow(window) && IsWindowVisible(window)) ShowWindow(window, SW_HIDE);
}

}  // namespace tooltip
}  // namespace Trostel
