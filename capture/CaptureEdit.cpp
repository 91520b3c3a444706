/*
 * A small edit box without an object of its own: the window text is the content and the user data
 * holds the font. Type rewrites the text for each WM_CHAR and notifies the parent, and Paint reads
 * it back and splits it into lines. The caret is always at the end, so typing appends and
 * Backspace removes from there.
 */
#include "CaptureEdit.h"

#include "CaptureState.h"

#include <string>
#include <vector>

namespace {

const wchar_t kEditClass[] = L"CapvikEdit";

std::wstring TextOf(HWND hwnd) {
  // One character more than the length, for the NUL that GetWindowTextW writes; the resize then
  // cuts the text to what was copied.
  std::wstring text(size_t(GetWindowTextLengthW(hwnd)) + 1, L'\0');
  text.resize(size_t(GetWindowTextW(hwnd, text.data(), int(text.size()))));
  return text;
}

void Notify(HWND hwnd, WORD code) {
  SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetWindowLongW(hwnd, GWLP_ID), code),
               reinterpret_cast<LPARAM>(hwnd));
}

void Type(HWND hwnd, wchar_t c) {
  std::wstring text = TextOf(hwnd);
  if (c == L'\b') {
    if (text.empty()) return;
    // A line break is two characters but one Backspace: "ab\r\n" becomes "ab".
    const bool lineEnd = text.size() >= 2 && text.compare(text.size() - 2, 2, L"\r\n") == 0;
    text.resize(text.size() - (lineEnd ? 2 : 1));
  } else if (c == L'\r') {
    // Enter arrives as "\r" alone and is stored as the pair that Paint splits lines at.
    text += L"\r\n";
  } else if (c >= L' ') {
    text += c;
  } else {
    return;
  }
  SetWindowTextW(hwnd, text.c_str());
  // Both notifications are sent after the new text is stored, so a parent that reads it while
  // handling them gets the current text.
  Notify(hwnd, EN_UPDATE);
  InvalidateRect(hwnd, nullptr, FALSE);
  Notify(hwnd, EN_CHANGE);
}

void Paint(HWND hwnd) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(hwnd, &paint);
  if (!dc) return;
  HFONT font = reinterpret_cast<HFONT>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  HGDIOBJ oldFont = font ? SelectObject(dc, font) : nullptr;
  // Asked before any drawing, because the parent may set the text colour on this device context
  // while answering; the caret takes that colour too. The brush is the parent's and is not deleted
  // here.
  auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(GetParent(hwnd), WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(hwnd)));
  RECT client;
  GetClientRect(hwnd, &client);
  FillRect(dc, &client, brush ? brush : static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const int lineHeight = metrics.tmHeight > 0 ? metrics.tmHeight : 16;
  const std::wstring text = TextOf(hwnd);
  int y = 0;
  size_t at = 0;
  SIZE last{0, 0};
  for (;;) {
    size_t end = text.find(L"\r\n", at);
    std::wstring line = text.substr(at, end == std::wstring::npos ? std::wstring::npos : end - at);
    if (!line.empty()) TextOutW(dc, 1, y, line.c_str(), int(line.size()));
    // Measured for an empty line as well, so that after "ab\r\n" the width is 0 and the caret
    // stands at the start of the second line.
    GetTextExtentPoint32W(dc, line.c_str(), int(line.size()), &last);
    if (end == std::wstring::npos) break;
    at = end + 2;
    y += lineHeight;
  }
  if (GetFocus() == hwnd) {
    // The caret, at the end of the text.
    HPEN pen = CreatePen(PS_SOLID, 1, GetTextColor(dc));
    HGDIOBJ oldPen = SelectObject(dc, pen);
    MoveToEx(dc, 1 + last.cx, y + 1, nullptr);
    LineTo(dc, 1 + last.cx, y + lineHeight - 1);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
  }
  if (oldFont) SelectObject(dc, oldFont);
  EndPaint(hwnd, &paint);
}

LRESULT CALLBACK EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CHAR:
      Type(hwnd, wchar_t(wParam));
      return 0;
    case WM_PAINT:
      Paint(hwnd);
      return 0;
    case WM_SETFONT:
      // Only the handle is stored, so the sender must keep the font alive while the box uses it.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, LONG_PTR(wParam));
      if (lParam) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return GetWindowLongPtrW(hwnd, GWLP_USERDATA);
    case WM_KEYDOWN:
      // Esc belongs to the window the box sits on.
      if (wParam == VK_ESCAPE) return SendMessageW(GetParent(hwnd), message, wParam, lParam);
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The caret is drawn only with the focus, so gaining or losing it needs a repaint.
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETTEXT: {
      // The default handling stores the text, which Paint later reads.
      LRESULT result = DefWindowProcW(hwnd, message, wParam, lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return result;
    }
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

}  // namespace

LPCWSTR CaptureEditClass() {
  RegisterCaptureClass(kEditClass, EditProc, IDC_IBEAM);
  return kEditClass;
}
