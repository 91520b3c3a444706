/*
 * Runs a push button from its window procedure: mouse messages set hover_ and pressed_, the
 * setters change colours, icon and check mark, and Paint draws from all of these at the next
 * WM_PAINT. Proc finds the object through the window's user data, stored at WM_NCCREATE. Create
 * sets m_hWnd only after CreateWindowExW returns, so messages sent during creation get the default
 * handling.
 */
#include "ButtonST.h"

#include "CaptureState.h"

namespace {
const wchar_t kButtonClass[] = L"CapvikButton";
}

HWND CButtonST::Create(HWND parent, int id, LPCWSTR caption, int x, int y, int width, int height) {
  RegisterCaptureClass(kButtonClass, Proc, IDC_HAND);
  // The last window may have gone while hovered or pressed, and a new one must not start that way.
  // The check mark is kept.
  hover_ = pressed_ = false;
  m_hWnd = CreateWindowExW(0, kButtonClass, caption, WS_CHILD | WS_VISIBLE, x, y, width, height, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), State().instance, this);
  return m_hWnd;
}

void CButtonST::SetBkColor(COLORREF out, COLORREF in) {
  out_ = out;
  in_ = in;
  Redraw();
}

void CButtonST::SetIcon(HICON icon) {
  icon_ = icon;
  Redraw();
}

void CButtonST::SetCheck(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  Redraw();
}

void CButtonST::Redraw() const {
  // Lets the setters be called before a window exists; the values then show at its first paint.
  if (m_hWnd && IsWindow(m_hWnd)) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CButtonST::Paint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_hWnd, &paint);
  if (!dc) return;
  RECT client;
  GetClientRect(m_hWnd, &client);
  HBRUSH fill = CreateSolidBrush(hover_ || checked_ ? in_ : out_);
  FillRect(dc, &client, fill);
  DeleteObject(fill);
  if (checked_ || pressed_) {
    HBRUSH frame = CreateSolidBrush(RGB(60, 140, 170));
    FrameRect(dc, &client, frame);
    DeleteObject(frame);
  }
  const int shift = pressed_ ? 1 : 0;
  if (icon_) {
    // Stays zero when the icon cannot be queried, which puts the icon's top left corner at the
    // centre.
    ICONINFO info{};
    BITMAP bitmap{};
    if (GetIconInfo(icon_, &info)) {
      GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
      // GetIconInfo makes new bitmaps for the caller, so each paint has to delete both or GDI
      // handles run out.
      DeleteObject(info.hbmColor);
      DeleteObject(info.hbmMask);
    }
    // A 20-pixel icon in a 30-pixel button starts at 5, or at 6 while pressed.
    const int x = (client.right - bitmap.bmWidth) / 2 + shift, y = (client.bottom - bitmap.bmHeight) / 2 + shift;
    DrawIconEx(dc, x, y, icon_, 0, 0, 0, nullptr, DI_NORMAL);
  } else {
    wchar_t caption[64];
    GetWindowTextW(m_hWnd, caption, 64);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(40, 40, 40));
    DrawTextW(dc, caption, -1, &client, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  }
  EndPaint(m_hWnd, &paint);
}

LRESULT CALLBACK CButtonST::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CButtonST*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (message == WM_NCCREATE) {
    self = static_cast<CButtonST*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  if (!self || self->m_hWnd != hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case WM_PAINT:
      self->Paint();
      return 0;
    case WM_MOUSEMOVE:
      if (!self->hover_) {
        self->hover_ = true;
        // Windows sends one WM_MOUSELEAVE per request, so tracking is asked for again each time
        // the mouse enters.
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&track);
        self->Redraw();
      }
      return 0;
    case WM_MOUSELEAVE:
      // Leaving also drops the press: a button released after the mouse has left and come back is
      // no click.
      self->hover_ = self->pressed_ = false;
      self->Redraw();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      self->pressed_ = true;
      self->Redraw();
      return 0;
    case WM_LBUTTONUP: {
      if (!self->pressed_) return 0;
      // The state is settled before the parent hears of the click, and nothing after that call
      // touches the object.
      self->pressed_ = false;
      self->Redraw();
      // The click may end the capture and take this window with it.
      SendMessageW(GetParent(hwnd), WM_COMMAND, MAKEWPARAM(GetWindowLongW(hwnd, GWLP_ID), BN_CLICKED),
                   reinterpret_cast<LPARAM>(hwnd));
      return 0;
    }
    case WM_KEYDOWN:
      // Esc anywhere on a dialog cancels it.
      return SendMessageW(GetParent(hwnd), message, wParam, lParam);
    case WM_NCDESTROY:
      // Cuts the link on both sides, so the object can make another window.
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      self->m_hWnd = nullptr;
      break;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}
