/*
 * Ties C++ objects to native windows and builds skinned windows on top of that. CWindowWnd passes
 * itself to window creation, WndProc stores the pointer with the window, and later messages reach
 * the object's HandleMessage through it. WindowImplBase offers each message to its own handler,
 * then to HandleCustomMessage, then to the paint manager and last to the default procedure; a
 * handler passes a message on by clearing bHandled. WM_CREATE loads the skin, and the final
 * message deletes a WindowImplBase, so such objects must be made with new.
 */
#include "trostel/WindowWnd.h"

#include <cstring>
#include <string>
#include <vector>

#include "trostel/Label.h"

namespace Trostel {

CWindowWnd::CWindowWnd() = default;

// WM_SETICON does not hand the icon over to the window, so the object has to destroy it.
CWindowWnd::~CWindowWnd() {
  if (m_hIcon) DestroyIcon(m_hIcon);
}

LPCTSTR CWindowWnd::GetSuperClassName() const { return nullptr; }

UINT CWindowWnd::GetClassStyle() const { return 0; }

// Runs before each creation. From the second time on the class already exists, which counts as
// success, and the style of the first registration stays in force.
bool CWindowWnd::RegisterWindowClass() {
  WNDCLASSW wc{};
  wc.style = GetClassStyle();
  wc.lpfnWndProc = CWindowWnd::WndProc;
  wc.lpszClassName = GetWindowClassName();
  if (RegisterClassW(&wc)) return true;
  return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR name, DWORD style, DWORD exStyle, const RECT rc, HMENU menu) {
  return Create(hwndParent, name, style, exStyle, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, menu);
}

HWND CWindowWnd::Create(HWND hwndParent, LPCTSTR name, DWORD style, DWORD exStyle, int x, int y, int cx, int cy,
                        HMENU menu) {
  if (!RegisterWindowClass()) return nullptr;
  // WndProc has already set m_hWnd during WM_NCCREATE, so handlers that run inside this call,
  // OnCreate among them, can use it.
  m_hWnd = CreateWindowExW(exStyle, GetWindowClassName(), name, style, x, y, cx, cy, hwndParent, menu, nullptr, this);
  return m_hWnd;
}

LRESULT CALLBACK CWindowWnd::WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  CWindowWnd* self = nullptr;
  if (uMsg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<LPCREATESTRUCTW>(lParam);
    self = static_cast<CWindowWnd*>(cs->lpCreateParams);
    self->m_hWnd = hWnd;
    SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    // Messages that come before WM_NCCREATE find no pointer here and fall through to the default
    // procedure.
    self = reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (uMsg == WM_NCDESTROY && self) {
      // The order matters: the object handles the message while m_hWnd is still valid, then both
      // links are cut, and OnFinalMessage comes last because it may delete the object. After it
      // only the local result may be used.
      LRESULT result = self->HandleMessage(uMsg, wParam, lParam);
      SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
      self->m_hWnd = nullptr;
      self->OnFinalMessage(hWnd);
      return result;
    }
  }
  if (self) return self->HandleMessage(uMsg, wParam, lParam);
  return DefWindowProcW(hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

void CWindowWnd::OnFinalMessage(HWND) {}

void CWindowWnd::ShowWindow(bool show, bool takeFocus) {
  if (!IsWindow(m_hWnd)) return;
  ::ShowWindow(m_hWnd, show ? (takeFocus ? SW_SHOWNORMAL : SW_SHOWNOACTIVATE) : SW_HIDE);
}

// Runs its own message loop until the window is gone and returns the code given to Close. That
// code travels as the wParam of the posted WM_CLOSE, so Close(5) makes this return 5. A WM_CLOSE
// that is sent instead of posted does not pass through GetMessageW, and the result then stays 0.
// Without a live window the answer is the largest UINT.
UINT CWindowWnd::ShowModal() {
  HWND self = m_hWnd;
  if (!IsWindow(self)) return static_cast<UINT>(-1);
  HWND owner = GetWindow(self, GW_OWNER);
  if (!owner) owner = GetParent(self);
  m_bModal = true;
  ::ShowWindow(self, SW_SHOWNORMAL);
  // The owner takes no input while the dialog is open, which is what makes it modal.
  if (owner) EnableWindow(owner, FALSE);
  // `this` may be deleted by its final message inside the loop: only
  // locals are used once it runs.
  UINT result = 0;
  MSG msg{};
  bool quit = false;
  while (IsWindow(self)) {
    BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // GetMessageW returns 0 for WM_QUIT, which is meant for the whole thread: it is noted here and
    // posted again below.
    if (got == 0) {
      quit = true;
      break;
    }
    if (got < 0) break;
    if (msg.message == WM_CLOSE && msg.hwnd == self) {
      result = static_cast<UINT>(msg.wParam);
      // The owner has to be enabled before the close is dispatched. If it were still disabled when
      // the dialog is destroyed, the system would activate some other window.
      if (owner) EnableWindow(owner, TRUE);
    }
    ::TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (owner) {
    // Repeated for the ways out of the loop that saw no posted WM_CLOSE.
    EnableWindow(owner, TRUE);
    SetFocus(owner);
  }
  // Without this the outer message loop would not learn that the thread should end.
  if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
  return result;
}

// Posted, not sent, so the caller finishes its own work before the window goes, and ShowModal can
// pick the code from the queue.
void CWindowWnd::Close(UINT ret) {
  if (IsWindow(m_hWnd)) ::PostMessageW(m_hWnd, WM_CLOSE, static_cast<WPARAM>(ret), 0);
}

// Centres on the owner when that is visible and not minimised, otherwise on the work area. With an
// owner from 100 to 500 and a window 200 wide, x is (100 + 500 - 200) / 2 = 200.
void CWindowWnd::CenterWindow() {
  if (!IsWindow(m_hWnd)) return;
  RECT rc;
  GetWindowRect(m_hWnd, &rc);
  // The full screen serves as the area if the work area can't be read.
  RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
  HWND owner = GetWindow(m_hWnd, GW_OWNER);
  RECT center = area;
  if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &center);
  int w = rc.right - rc.left, h = rc.bottom - rc.top;
  int x = (center.left + center.right - w) / 2;
  int y = (center.top + center.bottom - h) / 2;
  // Stay on the work area.
  if (x + w > area.right) x = area.right - w;
  if (y + h > area.bottom) y = area.bottom - h;
  // Left and top are corrected last, so a window larger than the work area still shows its top
  // left corner.
  if (x < area.left) x = area.left;
  if (y < area.top) y = area.top;
  SetWindowPos(m_hWnd, nullptr, x, y, -1, -1, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Resources are files of the skin here: the icon of resource 107 is
// "107.ico" (or "107.png") in the skin archive or folder.
void CWindowWnd::SetIcon(UINT res) {
  if (!IsWindow(m_hWnd)) return;
  std::string data;
  wchar_t name[32];
  // The .ico file is tried first. The buffer is cleared after each miss, so an empty buffer below
  // means that neither was found.
  for (LPCTSTR format : {L"%u.ico", L"%u.png"}) {
    swprintf(name, 32, format, res);
    if (CPaintManagerUI::LoadResourceData(name, data)) break;
    data.clear();
  }
  std::vector<platform::ImageFrame> frames;
  if (data.empty() || !platform::DecodeImageFrames(data.data(), data.size(), &frames) || frames.empty()) {
    LogLine(L"%s: no icon for resource %u", GetWindowClassName(), res);
    return;
  }
  // An icon file holds several sizes: the window manager scales the largest.
  const platform::ImageFrame* best = &frames[0];
  for (const auto& frame : frames) {
    // Compares by area. Of equally large frames the first one stays.
    if (frame.width * frame.height > best->width * best->height) best = &frame;
  }
  ICONINFO info{};
  info.fIcon = TRUE;
  info.hbmColor = platform::CreateBitmapFromFrame(*best);
  HICON icon = info.hbmColor ? CreateIconIndirect(&info) : nullptr;
  // CreateIconIndirect copies the bitmap, so this one is released whether or not an icon came of
  // it.
  if (info.hbmColor) DeleteObject(info.hbmColor);
  if (!icon) return;
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
  // The old icon goes only after the window has been given the new one, so the window does not
  // refer to a destroyed handle.
  if (m_hIcon) DestroyIcon(m_hIcon);
  m_hIcon = icon;
}

LRESULT CWindowWnd::SendMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageW(m_hWnd, uMsg, wParam, lParam);
}

LRESULT CWindowWnd::PostMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageW(m_hWnd, uMsg, wParam, lParam);
}

// A cx or cy of -1 stands for the present client width or height.
void CWindowWnd::ResizeClient(int cx, int cy) {
  RECT rc;
  if (!GetClientRect(m_hWnd, &rc)) return;
  if (cx != -1) rc.right = cx;
  if (cy != -1) rc.bottom = cy;
  SetWindowPos(m_hWnd, nullptr, 0, 0, rc.right - rc.left, rc.bottom - rc.top,
               SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
}

LPCTSTR WindowImplBase::GetSuperClassName() const { return nullptr; }

UINT WindowImplBase::GetClassStyle() const { return CS_DBLCLKS; }

LONG WindowImplBase::GetStyle() {
  return static_cast<LONG>(WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX);
}

// Both registrations are taken back while the object still exists. An override has to call this
// last, since nothing of the object may be touched afterwards.
void WindowImplBase::OnFinalMessage(HWND) {
  m_PaintManager.RemovePreMessageFilter(this);
  m_PaintManager.RemoveNotifier(this);
  delete this;
}

// Nonzero marks the key as handled. Escape is swallowed here, while Return goes on.
LRESULT WindowImplBase::HandleDefaultKey(WPARAM wParam) {
  return wParam == VK_ESCAPE ? TRUE : FALSE;
}

LRESULT WindowImplBase::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM, bool& bHandled) {
  if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
    LRESULT result = HandleDefaultKey(wParam);
    bHandled = result != 0;
    return result;
  }
  return 0;
}

void WindowImplBase::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_CLICK) OnClick(msg);
}

void WindowImplBase::OnClick(TNotifyUI& msg) {
  // A message without a sender gets an empty name, which matches no button.
  CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (name == L"closebtn") {
    Close();
  } else if (name == L"minbtn") {
    SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  } else if (name == L"maxbtn") {
    SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  } else if (name == L"restorebtn") {
    SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  }
}

LRESULT WindowImplBase::OnClose(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  // Passed on, so that the default procedure can destroy the window. An override that leaves
  // bHandled set keeps the window open.
  bHandled = FALSE;
  return 0;
}

LRESULT WindowImplBase::OnDestroy(UINT, WPARAM, LPARAM, BOOL& bHandled) {
  bHandled = FALSE;
  return 0;
}

// Not passed on, because the default procedure would draw a standard title bar over the skin. The
// answer for deactivation has to be TRUE, or the system would refuse the change. A minimised
// window is left to the default procedure.
LRESULT WindowImplBase::OnNcActivate(UINT, WPARAM wParam, LPARAM, BOOL& bHandled) {
  if (IsIconic(m_hWnd)) bHandled = FALSE;
  return wParam == 0 ? TRUE : FALSE;
}

// Answering 0 without changing the rectangle makes the whole window client area, so the skin also
// covers the place of the frame.
LRESULT WindowImplBase::OnNcCalcSize(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

LRESULT WindowImplBase::OnNcPaint(UINT, WPARAM, LPARAM, BOOL&) { return 0; }

// Tests the sizing border first, then the caption, and treats the rest as client area. A maximised
// window has no sizing border.
LRESULT WindowImplBase::OnNcHitTest(UINT, WPARAM, LPARAM lParam, BOOL&) {
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  ScreenToClient(m_hWnd, &pt);
  RECT client;
  GetClientRect(m_hWnd, &client);
  if (!IsZoomed(m_hWnd)) {
    RECT box = m_PaintManager.GetSizeBox();
    bool top = pt.y < client.top + box.top, bottom = pt.y >= client.bottom - box.bottom;
    bool left = pt.x < client.left + box.left, right = pt.x >= client.right - box.right;
    if (top) return left ? HTTOPLEFT : right ? HTTOPRIGHT : HTTOP;
    if (bottom) return left ? HTBOTTOMLEFT : right ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
  }
  // Left and right of the caption are distances from the window's edges, top and bottom are
  // positions. With a client 800 wide and a caption of 10, 0, 20, 30 the bar covers x from 10 to
  // 779 and y from 0 to 29.
  RECT caption = m_PaintManager.GetCaptionRect();
  if (pt.x >= client.left + caption.left && pt.x < client.right - caption.right && pt.y >= caption.top &&
      pt.y < caption.bottom) {
    // Controls that take clicks stay clickable inside the caption; labels,
    // pictures and layouts drag the window.
    static const wchar_t* const kTakesClicks[] = {L"Button", L"Edit", L"RichEdit", L"Combo", L"Text",
                                                  L"List", L"ListItem", L"WebBrowser"};
    bool takesClicks = false;
    // Climbs from the control under the pointer to the root, so a label inside a list item counts
    // as clickable too. Controls with the mouse disabled are skipped, but their parents are still
    // asked.
    for (CControlUI* control = m_PaintManager.FindControl(pt); control && !takesClicks;
         control = control->GetParent()) {
      if (!control->IsMouseEnabled()) continue;
      for (auto* kind : kTakesClicks) takesClicks = takesClicks || control->GetInterface(kind) != nullptr;
    }
    if (!takesClicks) return HTCAPTION;
  }
  return HTCLIENT;
}

LRESULT WindowImplBase::OnGetMinMaxInfo(UINT, WPARAM, LPARAM lParam, BOOL& bHandled) {
  auto* info = reinterpret_cast<LPMINMAXINFO>(lParam);
  SIZE minimum = m_PaintManager.GetMinInfo(), maximum = m_PaintManager.GetMaxInfo();
  // Zero or less sets no limit and leaves the system's value.
  if (minimum.cx > 0) info->ptMinTrackSize.x = minimum.cx;
  if (minimum.cy > 0) info->ptMinTrackSize.y = minimum.cy;
  if (maximum.cx > 0) info->ptMaxTrackSize.x = maximum.cx;
  if (maximum.cy > 0) info->ptMaxTrackSize.y = maximum.cy;
  // The limits are already written into the structure; the message goes on to the later stages
  // with them.
  bHandled = FALSE;
  return 0;
}

// Defines handlers that do nothing but pass their message on, as defaults for derived windows to
// override.
#define TROSTEL_PASS_ON(Fn)                                   \
  LRESULT WindowImplBase::Fn(UINT, WPARAM, LPARAM, BOOL& bHandled) { \
    bHandled = FALSE;                                         \
    return 0;                                                 \
  }
TROSTEL_PASS_ON(OnMouseWheel)
TROSTEL_PASS_ON(OnMouseHover)
TROSTEL_PASS_ON(OnSize)
TROSTEL_PASS_ON(OnChar)
TROSTEL_PASS_ON(OnKeyDown)
TROSTEL_PASS_ON(OnKillFocus)
TROSTEL_PASS_ON(OnSetFocus)
TROSTEL_PASS_ON(OnLButtonDown)
TROSTEL_PASS_ON(OnLButtonUp)
TROSTEL_PASS_ON(OnMouseMove)
TROSTEL_PASS_ON(HandleCustomMessage)
#undef TROSTEL_PASS_ON

LRESULT WindowImplBase::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The system uses the low four bits of the command itself, so they are masked off before
  // comparing.
  if ((wParam & 0xFFF0) == SC_CLOSE) {
    bHandled = TRUE;
    SendMessage(WM_CLOSE);
    return 0;
  }
  return DefWindowProcW(m_hWnd, uMsg, wParam, lParam);
}

// The order counts: the paint manager needs the window before it can take filters, the skin's
// folder and archive must be set before the builder reads from them, and InitWindow runs last so
// that derived windows find their controls.
LRESULT WindowImplBase::OnCreate(UINT, WPARAM, LPARAM, BOOL&) {
  LONG style = GetWindowLongW(m_hWnd, GWL_STYLE);
  SetWindowLongW(m_hWnd, GWL_STYLE, (style & ~static_cast<LONG>(WS_CAPTION)) | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
  m_PaintManager.Init(m_hWnd);
  m_PaintManager.AddPreMessageFilter(this);
  CDuiString folder = GetSkinFolder();
  // The resource path is set through static calls, so it is not kept per window.
  if (!folder.IsEmpty()) CPaintManagerUI::SetResourcePath(CPaintManagerUI::GetInstancePath() + folder);
  UILIB_RESOURCETYPE type = GetResourceType();
  if (type == UILIB_ZIP || type == UILIB_ZIPRESOURCE) CPaintManagerUI::SetResourceZip(GetZIPFileName());
  CDialogBuilder builder;
  CControlUI* root = builder.Create(STRINGorID(GetSkinFile()), nullptr, this, &m_PaintManager);
  if (!root) {
    // A window without its skin still works (and closes) as a window.
    LogLine(L"%s: no controls from skin \"%s\"", GetWindowClassName(), GetSkinFile().GetData());
    root = new CVerticalLayoutUI;
  }
  m_PaintManager.AttachDialog(root);
  m_PaintManager.AddNotifier(this);
  SIZE init = m_PaintManager.GetInitSize();
  // The skin's initial size is used only if both sides are given.
  if (init.cx > 0 && init.cy > 0)
    SetWindowPos(m_hWnd, nullptr, 0, 0, init.cx, init.cy, SWP_NOZORDER | SWP_NOMOVE | SWP_NOACTIVATE);
  InitWindow();
  return 0;
}

void WindowImplBase::ShowSizeButtons(WPARAM sizeKind, LPCTSTR maximiseButton) {
  // Minimising leaves the buttons alone.
  if (sizeKind != SIZE_MAXIMIZED && sizeKind != SIZE_RESTORED) return;
  CControlUI* maximise = m_PaintManager.FindControl(maximiseButton);
  CControlUI* restore = m_PaintManager.FindControl(L"restorebtn");
  // If both buttons are hidden, the skin does not offer them, and they stay that way.
  if (!maximise || !restore || (!maximise->IsVisible() && !restore->IsVisible())) return;
  maximise->SetVisible(sizeKind != SIZE_MAXIMIZED);
  restore->SetVisible(sizeKind == SIZE_MAXIMIZED);
}

LRESULT WindowImplBase::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // Starts as TRUE: a handler that does not touch the flag ends the processing with its result.
  BOOL handled = TRUE;
  switch (uMsg) {
    case WM_CREATE: result = OnCreate(uMsg, wParam, lParam, handled); break;
    case WM_CLOSE: result = OnClose(uMsg, wParam, lParam, handled); break;
    case WM_DESTROY: result = OnDestroy(uMsg, wParam, lParam, handled); break;
    case WM_NCACTIVATE: result = OnNcActivate(uMsg, wParam, lParam, handled); break;
    case WM_NCCALCSIZE: result = OnNcCalcSize(uMsg, wParam, lParam, handled); break;
    case WM_NCPAINT: result = OnNcPaint(uMsg, wParam, lParam, handled); break;
    case WM_NCHITTEST: result = OnNcHitTest(uMsg, wParam, lParam, handled); break;
    case WM_GETMINMAXINFO: result = OnGetMinMaxInfo(uMsg, wParam, lParam, handled); break;
    case WM_MOUSEWHEEL: result = OnMouseWheel(uMsg, wParam, lParam, handled); break;
    case WM_SIZE:
      // The window manager maximises and restores when it gets round to
      // it: follow the state the window is in, not the button pressed.
      ShowSizeButtons(wParam);
      result = OnSize(uMsg, wParam, lParam, handled);
      break;
    case WM_CHAR: result = OnChar(uMsg, wParam, lParam, handled); break;
    case WM_SYSCOMMAND: result = OnSysCommand(uMsg, wParam, lParam, handled); break;
    case WM_KEYDOWN: result = OnKeyDown(uMsg, wParam, lParam, handled); break;
    case WM_KILLFOCUS: result = OnKillFocus(uMsg, wParam, lParam, handled); break;
    case WM_SETFOCUS: result = OnSetFocus(uMsg, wParam, lParam, handled); break;
    case WM_LBUTTONUP: result = OnLButtonUp(uMsg, wParam, lParam, handled); break;
    case WM_LBUTTONDOWN: result = OnLButtonDown(uMsg, wParam, lParam, handled); break;
    case WM_MOUSEMOVE: result = OnMouseMove(uMsg, wParam, lParam, handled); break;
    case WM_MOUSEHOVER: result = OnMouseHover(uMsg, wParam, lParam, handled); break;
    default: handled = FALSE; break;
  }
  if (handled) return result;
  // The flag is FALSE on every path that gets here, so an override of HandleCustomMessage sets it
  // only for messages it wants to end.
  result = HandleCustomMessage(uMsg, wParam, lParam, handled);
  if (handled) return result;
  if (m_PaintManager.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

}  // namespace Trostel
