#include "ToolTip.h"

#include <algorithm>
#include <string>

namespace Trostel {
namespace tooltip {

namespace {
constexpr wchar_t kClass[] = L"TrostelToolTip";
// Room around the text, and the gap below the cursor.
constexpr int kPadX = 4, kPadY = 3, kBelowCursor = 20;

bool RegisterOnce() {
  WNDCLASSW wc{};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = kClass;
  return RegisterClassW(&wc) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

SIZE TextSize(LPCTSTR text, const TFontInfo* font) {
  ITextMeasurer* measurer = GetTextMeasurer();
  SIZE size{0, 0};
  std::wstring all(text);
  size_t start = 0;
  while (true) {
    size_t end = all.find(L'\n', start);
    std::wstring line = all.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
    size.cx = std::max(size.cx, measurer->MeasureText(font, line.c_str(), static_cast<int>(line.size())).cx);
    size.cy += measurer->LineHeight(font);
    if (end == std::wstring::npos) break;
    start = end + 1;
  }
  return size;
}
}  // namespace

HWND Show(HWND owner, HWND window, LPCTSTR text, POINT screenPt, const TFontInfo* font) {
  if (!window || !IsWindow(window)) {
    if (!RegisterOnce()) return nullptr;
    window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE, kClass, L"", WS_POPUP, 0, 0, 0, 0,
                             owner, nullptr, nullptr, nullptr);
    if (!window) return nullptr;
  }
  SIZE textSize = TextSize(text, font);
  int cx = textSize.cx + 2 * kPadX, cy = textSize.cy + 2 * kPadY;
  int x = screenPt.x, y = screenPt.y + kBelowCursor;
  int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  if (x + cx > screenWidth) x = std::max(0, screenWidth - cx);
  // No room below: above the cursor instead.
  if (y + cy > screenHeight) y = std::max(0, static_cast<int>(screenPt.y - cy));
  SetWindowTextW(window, text);
  SetWindowPos(window, HWND_TOPMOST, x, y, cx, cy, SWP_NOACTIVATE);
  ShowWindow(window, SW_SHOWNOACTIVATE);
  return window;
}

void Hide(HWND window) {
  if (window && IsWindow(window) && IsWindowVisible(window)) ShowWindow(window, SW_HIDE);
}

}  // namespace tooltip
}  // namespace Trostel
