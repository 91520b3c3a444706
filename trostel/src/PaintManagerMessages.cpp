// Window messages into control events.
#include <algorithm>

#include "trostel/PaintManager.h"
#include "ToolTip.h"
#include "WindowGlue.h"

namespace Trostel {

namespace {
// GetKeyState returns a negative value while a key is down, because the high bit carries that
// state; the low toggle bit is ignored.
WORD KeyState() {
  WORD state = 0;
  if (GetKeyState(VK_CONTROL) < 0) state |= MK_CONTROL;
  if (GetKeyState(VK_SHIFT) < 0) state |= MK_SHIFT;
  if (GetKeyState(VK_LBUTTON) < 0) state |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) state |= MK_RBUTTON;
  return state;
}

// The coordinates are signed: a captured mouse left of the client area gives a negative x, which
// LOWORD would turn into a large positive one.
POINT PointOf(LPARAM lParam) { return POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)}; }
}  // namespace

void CPaintManagerUI::MessageLoop() {
  MSG msg{};
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    ::TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Needs a non-null control and a point in client coordinates. The handler runs before this returns
// and may change focus, hover or the control tree, so callers look their state up again
// afterwards.
void CPaintManagerUI::MouseEvent(int type, CControlUI* control, POINT pt, WPARAM wParam, LPARAM lParam) {
  TEventUI event;
  event.Type = type;
  event.pSender = control;
  event.ptMouse = pt;
  event.wParam = wParam;
  event.lParam = lParam;
  event.wKeyState = KeyState();
  event.dwTimestamp = glue::Now();
  control->Event(event);
}

// Stores the client point in pt and m_ptLastMousePos even when nothing is hit. A control that
// belongs to another manager counts as no hit.
CControlUI* CPaintManagerUI::HitControl(LPARAM lParam, bool screen, POINT& pt) {
  pt = PointOf(lParam);
  if (screen) ScreenToClient(m_hWndPaint, &pt);
  m_ptLastMousePos = pt;
  CControlUI* control = FindControl(pt);
  return control && control->GetManager() == this ? control : nullptr;
}

// Reads m_pFocus without a check; OnKeyMessage returns early when there is no focus.
void CPaintManagerUI::KeyEvent(int type, WPARAM wParam, LPARAM lParam) {
  TEventUI event;
  event.Type = type;
  event.pSender = m_pFocus;
  event.chKey = static_cast<TCHAR>(wParam);
  event.wParam = wParam;
  event.lParam = lParam;
  event.wKeyState = KeyState();
  event.dwTimestamp = glue::Now();
  m_pFocus->Event(event);
}

CDuiString CPaintManagerUI::GetToolTipText() const {
  if (!m_hwndToolTip || !IsWindow(m_hwndToolTip) || !IsWindowVisible(m_hwndToolTip)) return CDuiString();
  wchar_t text[1024] = {};
  GetWindowTextW(m_hwndToolTip, text, 1024);
  return CDuiString(text);
}

void CPaintManagerUI::HideToolTip() {
  tooltip::Hide(m_hwndToolTip);
  m_pToolTipOwner = nullptr;
}

void CPaintManagerUI::ArmHover() {
  // Restarts the delay: the mouse must rest on one control for the whole time.
  m_bHoverPending = glue::StartTimer(m_hWndPaint, kHoverTimerId, kHoverTime);
}

void CPaintManagerUI::DisarmHover() {
  if (m_bHoverPending) glue::StopTimer(m_hWndPaint, kHoverTimerId);
  m_bHoverPending = false;
}

// Finds the control afresh from the point, so a hover that comes late goes to whatever is there
// now.
void CPaintManagerUI::OnMouseHover(POINT pt) {
  CControlUI* control = FindControl(pt);
  if (!control || control->GetManager() != this) return;
  MouseEvent(UIEVENT_MOUSEHOVER, control, pt, 0, MAKELPARAM(pt.x, pt.y));
  // The hover handler may have removed the control.
  if (FindControl(pt) != control) return;
  CDuiString text = control->GetToolTip();
  if (text.IsEmpty()) {
    HideToolTip();
    return;
  }
  POINT screen = pt;
  ClientToScreen(m_hWndPaint, &screen);
  // Show gets the current tooltip window, which may be null, and the handle it returns replaces it
  // for the next call.
  m_hwndToolTip = tooltip::Show(m_hWndPaint, m_hwndToolTip, text, screen, GetDefaultFontInfo());
  m_pToolTipOwner = control;
}

bool CPaintManagerUI::PreMessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // Walks a copy, so a filter may add or remove filters while it handles the message without
  // breaking the loop. The first filter that reports the message handled ends it.
  std::vector<IMessageFilterUI*> filters = m_preFilters;
  for (auto* filter : filters) {
    bool handled = false;
    LRESULT result = filter->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = result;
      return true;
    }
  }
  return false;
}

bool CPaintManagerUI::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  if (!m_hWndPaint) return false;
  // Counts nested dispatches, since a handler can send further messages to the same window. The
  // destructor runs on every return path; when the outermost call ends with controls waiting in
  // m_delayedCleanup, it posts one WMU_DEFERRED. The flag is set only if the post succeeds, so
  // after a failure the next message tries again.
  struct Depth {
    CPaintManagerUI* pm;
    explicit Depth(CPaintManagerUI* p) : pm(p) { ++pm->m_iDispatchDepth; }
    ~Depth() {
      if (--pm->m_iDispatchDepth == 0 && !pm->m_delayedCleanup.empty() && !pm->m_bDeferredPosted &&
          glue::Post(pm->m_hWndPaint, WMU_DEFERRED, 0, 0))
        pm->m_bDeferredPosted = true;
    }
  } depth(this);

  // A filter that takes the message also suppresses the tooltip handling below, not just the event
  // for the control.
  if (FilterMessage(uMsg, wParam, lParam, lRes)) return true;
  switch (uMsg) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_MOUSEWHEEL:
    case WM_KEYDOWN:
      DisarmHover();
      HideToolTip();
      break;
    default:
      break;
  }

  switch (uMsg) {
    case WM_SETCURSOR:
      return OnSetCursorMessage(wParam, lParam, lRes);
    case WM_ERASEBKGND:
      // Painting covers the whole area: erasing first would only flicker.
      lRes = 1;
      return true;
    case WM_MOUSEHOVER:
    case WM_MOUSELEAVE:
    case WM_MOUSEMOVE:
      return OnPointerMessage(uMsg, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
    case WM_MOUSEWHEEL:
      return OnButtonMessage(uMsg, wParam, lParam);
    case WM_CHAR:
    case WM_IME_CHAR:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
      return OnKeyMessage(uMsg, wParam, lParam);
    default:
      return OnWindowMessage(uMsg, wParam);
  }
}

// Controls that shape the cursor (edits, links, a splitter's strip) choose
// it in the client area, the one holding the mouse first; the arrow goes
// first so no shape sticks from another control.
bool CPaintManagerUI::OnSetCursorMessage(WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  if (LOWORD(lParam) != HTCLIENT) return false;
  POINT pt;
  GetCursorPos(&pt);
  ScreenToClient(m_hWndPaint, &pt);
  // A pressed control keeps its say over the cursor even when the pointer has left it. From there
  // the search climbs the parents until one has UIFLAG_SETCURSOR.
  CControlUI* control = m_pEventClick ? m_pEventClick : FindControl(pt);
  while (control && !(control->GetControlFlags() & UIFLAG_SETCURSOR)) control = control->GetParent();
  if (!control || control->GetManager() != this) return false;
  ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  MouseEvent(UIEVENT_SETCURSOR, control, pt, wParam, lParam);
  lRes = TRUE;
  return true;
}

bool CPaintManagerUI::FilterMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lRes) {
  // Key messages go to the pre-filters first (default keys of windows).
  if (uMsg == WM_KEYDOWN || uMsg == WM_KEYUP || uMsg == WM_SYSKEYDOWN || uMsg == WM_CHAR) {
    if (PreMessageHandler(uMsg, wParam, lParam, lRes)) return true;
  }
  std::vector<IMessageFilterUI*> filters = m_filters;
  for (auto* filter : filters) {
    bool handled = false;
    LRESULT result = filter->MessageHandler(uMsg, wParam, lParam, handled);
    if (handled) {
      lRes = result;
      return true;
    }
  }
  return false;
}

bool CPaintManagerUI::OnWindowMessage(UINT uMsg, WPARAM wParam) {
  switch (uMsg) {
    case WMU_DEFERRED:
      // Takes this message's own count off for the cleanup: dispatched on its own, the depth goes
      // from 1 to 0, back to 1, and to 0 again in the Depth destructor. Without the increment that
      // destructor would end at -1.
      --m_iDispatchDepth;
      ProcessDeferred();
      ++m_iDispatchDepth;
      return true;
    case WM_PAINT:
      OnPaint();
      return true;
    case WM_SHOWWINDOW:
      if (wParam) Invalidate();
      return false;
    case WM_SIZE:
      if (m_pFocus) {
        TEventUI event;
        event.Type = UIEVENT_WINDOWSIZE;
        event.pSender = m_pFocus;
        event.dwTimestamp = glue::Now();
        m_pFocus->Event(event);
      }
      ApplyWindowShape();
      NeedUpdate();
      return false;
    case WM_TIMER:
      if (wParam == kHoverTimerId) {
        // Stopping the timer first makes the hover fire once per arming. The message is then sent
        // with the last known mouse position, and only if a control is still hot.
        DisarmHover();
        if (m_pEventHover) SendMessageW(m_hWndPaint, WM_MOUSEHOVER, 0, MAKELPARAM(m_ptLastMousePos.x, m_ptLastMousePos.y));
        return true;
      }
      if (wParam == kAnimationTimerId) {
        OnAnimationTimer();
        return true;
      }
      DispatchTimer(static_cast<UINT>(wParam));
      return true;
    case WM_CLOSE:
      // The window is going: no control keeps focus, hover or capture.
      SetFocus(nullptr);
      if (m_pEventHover) MouseEvent(UIEVENT_MOUSELEAVE, m_pEventHover, m_ptLastMousePos, 0, 0);
      m_pEventHover = m_pEventClick = nullptr;
      if (GetCapture() == m_hWndPaint) ReleaseCapture();
      DisarmHover();
      HideToolTip();
      return false;
    case WM_DESTROY:
      RemoveAllTimers();
      DisarmHover();
      if (m_hwndToolTip && IsWindow(m_hwndToolTip)) DestroyWindow(m_hwndToolTip);
      m_hwndToolTip = nullptr;
      m_pToolTipOwner = nullptr;
      return false;
    default:
      return false;
  }
}

// The control under the pointer becomes the hot one.
void CPaintManagerUI::HoverOver(CControlUI* control, POINT pt, WPARAM wParam, LPARAM lParam) {
  // Moving within the hot control changes nothing and does not restart the delay, which runs from
  // the moment the control was entered.
  if (control == m_pEventHover) return;
  HideToolTip();
  if (m_pEventHover) MouseEvent(UIEVENT_MOUSELEAVE, m_pEventHover, pt, wParam, lParam);
  m_pEventHover = control;
  if (control) MouseEvent(UIEVENT_MOUSEENTER, control, pt, wParam, lParam);
  // Tests the member, not the parameter, because the enter handler may have changed the hot
  // control.
  if (m_pEventHover) ArmHover(); else DisarmHover();
}

bool CPaintManagerUI::OnPointerMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_MOUSEHOVER) {
    OnMouseHover(PointOf(lParam));
    return true;
  }
  if (uMsg == WM_MOUSELEAVE) {
    // Leave tracking ends once it has reported, so the flag is cleared and the next mouse move
    // asks for it again.
    m_bMouseTracking = false;
    DisarmHover();
    HideToolTip();
    if (m_pEventHover) {
      CControlUI* left = m_pEventHover;
      // Cleared before the event, so the handler already sees that no control is hot.
      m_pEventHover = nullptr;
      MouseEvent(UIEVENT_MOUSELEAVE, left, m_ptLastMousePos, wParam, lParam);
    }
    return false;
  }
  POINT pt = PointOf(lParam);
  m_ptLastMousePos = pt;
  if (!m_bMouseTracking && m_hWndPaint) {
    // The window hears when the pointer leaves it, and its hot control cools.
    TRACKMOUSEEVENT track{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWndPaint, HOVER_DEFAULT};
    m_bMouseTracking = TrackMouseEvent(&track) != FALSE;
  }
  CControlUI* control = FindControl(pt);
  if (control && control->GetManager() != this) return false;
  HoverOver(control, pt, wParam, lParam);
  // While a button is held, the pressed control gets the moves wherever the pointer is, which
  // keeps drags going outside its area. Hover still follows the real pointer.
  if (m_pEventClick) {
    MouseEvent(UIEVENT_MOUSEMOVE, m_pEventClick, pt, wParam, lParam);
  } else if (control) {
    MouseEvent(UIEVENT_MOUSEMOVE, control, pt, wParam, lParam);
  }
  return false;
}

bool CPaintManagerUI::OnButtonMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  POINT pt;
  // Handled before the hit test: the release belongs to the pressed control, even if the pointer
  // is now over another one or none. The member is cleared before the event, so a handler that
  // starts a new press is not undone.
  if (uMsg == WM_LBUTTONUP) {
    m_ptLastMousePos = pt = PointOf(lParam);
    if (!m_pEventClick) return false;
    ReleaseCapture();
    CControlUI* control = m_pEventClick;
    m_pEventClick = nullptr;
    MouseEvent(UIEVENT_BUTTONUP, control, pt, wParam, lParam);
    return false;
  }
  // The context menu and the wheel come with screen coordinates.
  const bool screen = uMsg == WM_CONTEXTMENU || uMsg == WM_MOUSEWHEEL;
  CControlUI* control = HitControl(lParam, screen, pt);
  if (!control) return false;
  switch (uMsg) {
    case WM_LBUTTONDOWN:
      m_pEventClick = control;
      control->SetFocus();
      SetCapture(m_hWndPaint);
      MouseEvent(UIEVENT_BUTTONDOWN, control, pt, wParam, lParam);
      break;
    case WM_LBUTTONDBLCLK:
      SetCapture(m_hWndPaint);
      m_pEventClick = control;
      MouseEvent(UIEVENT_DBLCLICK, control, pt, wParam, lParam);
      break;
    case WM_RBUTTONDOWN:
      control->SetFocus();
      MouseEvent(UIEVENT_RBUTTONDOWN, control, pt, wParam, lParam);
      break;
    case WM_RBUTTONUP:
      MouseEvent(UIEVENT_RBUTTONUP, control, pt, wParam, lParam);
      break;
    case WM_CONTEXTMENU:
      // lParam carries the control itself here; the position is in ptMouse.
      MouseEvent(UIEVENT_CONTEXTMENU, control, pt, wParam, reinterpret_cast<LPARAM>(control));
      break;
    case WM_MOUSEWHEEL: {
      // Only the sign is used: -120 gives 1 and 120 gives 0, and a delta of -240 is still a single
      // event.
      int delta = GET_WHEEL_DELTA_WPARAM(wParam);
      // Line codes: 0 up, 1 down.
      MouseEvent(UIEVENT_SCROLLWHEEL, control, pt, MAKEWPARAM(delta < 0 ? 1 : 0, 0), lParam);
      // The content moved under a pointer that did not: another row is
      // under it now. The handler may have removed the control it scrolled.
      if (m_pEventHover) {
        CControlUI* under = FindControl(pt);
        HoverOver(under && under->GetManager() == this ? under : nullptr, pt, 0, MAKELPARAM(pt.x, pt.y));
      }
      break;
    }
    default:
      break;
  }
  return false;
}

bool CPaintManagerUI::OnKeyMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  if (uMsg == WM_KEYDOWN && wParam == VK_TAB) {
    // Passes true while Shift is up and false while it is down. Tab ends here, so the focused
    // control gets no key-down event for it.
    SetNextTabControl(GetKeyState(VK_SHIFT) >= 0);
    return true;
  }
  if (!m_pFocus) return false;
  if (uMsg == WM_CHAR || uMsg == WM_IME_CHAR) {
    KeyEvent(UIEVENT_CHAR, wParam, lParam);
    // Reports WM_IME_CHAR as handled, since default processing would turn it into WM_CHAR and the
    // character would arrive twice.
    return uMsg == WM_IME_CHAR;
  }
  // Names the control that receives the key for the duration of the event only. The focus may move
  // inside the handler, while this member keeps the original receiver.
  m_pEventKey = m_pFocus;
  KeyEvent(uMsg == WM_KEYUP ? UIEVENT_KEYUP : uMsg == WM_SYSKEYDOWN ? UIEVENT_SYSKEY : UIEVENT_KEYDOWN, wParam, lParam);
  m_pEventKey = nullptr;
  return false;
}

}  // namespace Trostel
