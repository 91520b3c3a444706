// Where windows are and how they show: geometry on a headless virtual screen,
// showing, minimising and maximising, enabling, activation and focus, and the
// invalid state that produces WM_PAINT.
#include "X11Internal.h"

#include <algorithm>

using namespace platform::detail;

namespace {

// Entries here win over both the server's screen and the defaults. The map is never destroyed, so
// it can still be read during exit.
std::map<int, int>& MetricOverrides() {
  static auto* overrides = new std::map<int, int>;  // under GlobalLock
  return *overrides;
}

int DefaultMetric(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXFULLSCREEN:
      return 1920;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return 1080;
    case SM_CYFULLSCREEN:
      // The height left under a caption: 1080 - 23 = 1057.
      return 1080 - 23;
    case SM_CYCAPTION:
      return 23;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CMONITORS:
    case SM_MOUSEPRESENT:
      return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return 3;
    case SM_CXFRAME:
    case SM_CYFRAME:
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 17;
    case SM_CXMIN:
    case SM_CXMINTRACK:
      return 136;
    case SM_CYMIN:
    case SM_CYMINTRACK:
      return 39;
  }
  return 0;  // SM_XVIRTUALSCREEN, SM_SERVERR2, SM_MEDIACENTER, ...
}

// Looks in the overrides, then at the server's screen, then in the defaults. An override counts by
// being present, so one of 0 still wins. Call with GlobalLock held.
int MetricLocked(int index) {
  auto& overrides = MetricOverrides();
  auto it = overrides.find(index);
  if (it != overrides.end()) return it->second;
  RECT screen, work;
  if (NativeScreen(&screen, &work)) {
    // One screen: the server's.
    switch (index) {
      case SM_CXSCREEN:
      case SM_CXVIRTUALSCREEN:
      case SM_CXFULLSCREEN:
      case SM_CXMAXIMIZED:
        return screen.right;
      case SM_CYSCREEN:
      case SM_CYVIRTUALSCREEN:
      case SM_CYMAXIMIZED:
        return screen.bottom;
      case SM_CYFULLSCREEN:
        // Takes the default caption height, so overriding SM_CYCAPTION does not change this. A
        // server screen 1440 high gives 1440 - 23 = 1417.
        return screen.bottom - DefaultMetric(SM_CYCAPTION);
    }
  }
  return DefaultMetric(index);
}

// The primary screen.
RECT PrimaryScreenLocked() { return {0, 0, MetricLocked(SM_CXSCREEN), MetricLocked(SM_CYSCREEN)}; }

// The part of the primary screen that panels leave free (all of it headless).
RECT WorkAreaLocked() {
  RECT screen, work;
  // A single override, whatever its metric, turns off the server's work area. The whole primary
  // screen is then used, so the work area cannot disagree with an overridden screen size.
  if (MetricOverrides().empty() && NativeScreen(&screen, &work)) return work;
  return PrimaryScreenLocked();
}

// For callers that must report a bad handle; those that treat a missing window as an ordinary
// answer use FindWindowLocked directly. The shared pointer keeps the object alive while the caller
// holds it.
std::shared_ptr<Window> FindOrFail(HWND hwnd) {
  auto window = FindWindowLocked(hwnd);
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

// The screen position of the window's top-left corner.
POINT OriginLocked(const Window& window) {
  // Each rectangle is relative to its parent, so the offsets add up along the chain: a child at
  // (10, 20) in a top-level window at (100, 50) starts at (110, 70). The walk ends at the first
  // parent handle that finds no window.
  POINT origin{window.rect.left, window.rect.top};
  for (auto parent = FindWindowLocked(window.parent); parent; parent = FindWindowLocked(parent->parent)) {
    origin.x += parent->rect.left;
    origin.y += parent->rect.top;
  }
  return origin;
}

// The only monitor handle given out. It is compared but never dereferenced.
const HMONITOR kPrimaryMonitor = reinterpret_cast<HMONITOR>(uintptr_t(1));

// Moves or sizes a window and tells it, as SetWindowPos does.
void PlaceWindow(HWND hwnd, RECT rect, UINT flags) {
  // Call without GlobalLock, as SetWindowPos takes it and sends messages. SWP_NOZORDER makes the
  // null insertAfter irrelevant.
  SetWindowPos(hwnd, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, flags | SWP_NOZORDER);
}

void MarkInvalidLocked(Window& window) { InvalidateLocked(window, nullptr); }

}  // namespace

namespace platform {

// Changes only what later reads return; windows already placed keep their rectangles.
void SetSystemMetric(int index, int value) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  MetricOverrides()[index] = value;
}

void ResetSystemMetrics() {
  std::lock_guard<std::mutex> guard(GlobalLock());
  MetricOverrides().clear();
}

namespace detail {

// State changes under the lock, but messages go out after it is released, because a window
// procedure may call back into functions that take it. A null root leaves no window active.
void Activate(HWND root) {
  HWND previous;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    Desktop& desktop = TheDesktop();
    // Set before the early return, so activating the window that is already active still makes it
    // the foreground window.
    desktop.foreground = root;
    if (desktop.active == root) return;
    previous = desktop.active;
    desktop.active = root;
    auto window = FindWindowLocked(root);
    // FLASHW_TIMERNOFG contains the FLASHW_TIMER bit, so the whole mask is compared. A window
    // flashing with plain FLASHW_TIMER goes on until it is stopped.
    if (window && (window->flashFlags & FLASHW_TIMERNOFG) == FLASHW_TIMERNOFG) window->flashing = false;
  }
  if (previous) {
    // The window losing activation hears of it before the one gaining it, and each WM_ACTIVATE
    // names the other window in lParam.
    SendIfLocal(previous, WM_NCACTIVATE, FALSE, 0);
    SendIfLocal(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(root));
  }
  if (root) {
    NativeActivate(root);
    SendIfLocal(root, WM_NCACTIVATE, TRUE, 0);
    SendIfLocal(root, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
  }
}

}  // namespace detail
}  // namespace platform

// ---- geometry ---------------------------------------------------------------------

namespace {
// The window's box, on screen or in its own client coordinates.
BOOL WindowBox(HWND hwnd, LPRECT rect, bool onScreen) {
  if (!rect) return FALSE;
  std::lock_guard<std::mutex> guard(GlobalLock());
  // The desktop handle is answered before the lookup, with the primary screen for both the window
  // and the client box.
  if (reinterpret_cast<uintptr_t>(hwnd) == kDesktopHandle) {
    *rect = PrimaryScreenLocked();
    return TRUE;
  }
  auto window = FindOrFail(hwnd);
  if (!window) return FALSE;
  // Windows have no separate frame here, so both boxes have the same size. A top-level window at
  // {100, 50, 300, 200} has that screen box and the client box {0, 0, 200, 150}.
  POINT origin = onScreen ? OriginLocked(*window) : POINT{0, 0};
  *rect = {origin.x, origin.y, origin.x + (window->rect.right - window->rect.left),
           origin.y + (window->rect.bottom - window->rect.top)};
  return TRUE;
}
}  // namespace

BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) { return WindowBox(hwnd, rect, true); }

BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) { return WindowBox(hwnd, rect, false); }

namespace {
// Moves a point by the window's screen origin, `direction` times.
BOOL ShiftByOrigin(HWND hwnd, LPPOINT point, int direction) {
  if (!point) return FALSE;
  std::lock_guard<std::mutex> guard(GlobalLock());
  // The desktop's origin is (0, 0), so the point is already right.
  if (reinterpret_cast<uintptr_t>(hwnd) == kDesktopHandle) return TRUE;
  auto window = FindOrFail(hwnd);
  if (!window) return FALSE;
  POINT origin = OriginLocked(*window);
  // With origin (110, 70), direction 1 turns (5, 5) into (115, 75), and -1 turns it back.
  point->x += direction * origin.x;
  point->y += direction * origin.y;
  return TRUE;
}
}  // namespace

BOOL WINAPI ClientToScreen(HWND hwnd, LPPOINT point) { return ShiftByOrigin(hwnd, point, 1); }

BOOL WINAPI ScreenToClient(HWND hwnd, LPPOINT point) { return ShiftByOrigin(hwnd, point, -1); }

namespace {

// The window's own place and size where the flags keep them; false when
// there is no such window.
bool KeepUnchangedPosition(WINDOWPOS& position) {
  // Runs before WM_WINDOWPOSCHANGING is sent, so that its handler sees the real place and size
  // instead of arguments the flags say to ignore.
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindOrFail(position.hwnd);
  if (!window) return false;
  if (position.flags & SWP_NOMOVE) {
    position.x = window->rect.left;
    position.y = window->rect.top;
  }
  if (position.flags & SWP_NOSIZE) {
    position.cx = window->rect.right - window->rect.left;
    position.cy = window->rect.bottom - window->rect.top;
  }
  return true;
}

// What placing a window asks of the display and of activation afterwards.
struct Placement {
  // Filled in under the lock and acted on by SetWindowPos once it is released. This one is also
  // set when only the stacking order was asked for.
  bool placed = false;
  // Visibility changed in either direction, so hiding reaches the display as well.
  bool shown = false;
  bool activate = false;
};

// Topmost or not, shown or hidden, as the flags ask.
void ApplyLayerAndVisibility(Window& window, HWND insertAfter, UINT flags) {
  if (!(flags & SWP_NOZORDER)) {
    if (insertAfter == HWND_TOPMOST) window.exStyle |= WS_EX_TOPMOST;
    if (insertAfter == HWND_NOTOPMOST) window.exStyle &= ~WS_EX_TOPMOST;
  }
  // Only a window that was hidden needs painting because of this flag; showing a visible one
  // changes nothing.
  if ((flags & SWP_SHOWWINDOW) && !(window.style & WS_VISIBLE)) {
    window.style |= WS_VISIBLE;
    MarkInvalidLocked(window);
  }
  // Comes after showing, so a call with both flags leaves the window hidden.
  if (flags & SWP_HIDEWINDOW) window.style &= ~WS_VISIBLE;
}

// Places the window as `position` says; only real changes are left in its
// flags for WM_MOVE and WM_SIZE (through DefWindowProcW). False when the
// window has gone.
bool ApplyPosition(WINDOWPOS& position, HWND insertAfter, UINT flags, Placement& outcome) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  // Looked up again because the WM_WINDOWPOSCHANGING handler ran without the lock and may have
  // destroyed the window.
  auto window = FindWindowLocked(position.hwnd);
  if (!window) return false;
  const bool wasVisible = (window->style & WS_VISIBLE) != 0;
  // A negative size becomes empty: x = 10 with cx = -5 gives left and right both 10.
  RECT rect{position.x, position.y, position.x + std::max(position.cx, 0), position.y + std::max(position.cy, 0)};
  const bool moved = rect.left != window->rect.left || rect.top != window->rect.top;
  const bool sized = rect.right - rect.left != window->rect.right - window->rect.left ||
                     rect.bottom - rect.top != window->rect.bottom - window->rect.top;
  window->rect = rect;
  // Added to the position's flags, not to the caller's, since the position is what
  // WM_WINDOWPOSCHANGED carries.
  if (!moved) position.flags |= SWP_NOMOVE;
  if (!sized) position.flags |= SWP_NOSIZE;
  ApplyLayerAndVisibility(*window, insertAfter, flags);
  // Follows the visibility change, so a window hidden by this call is not marked and one just
  // shown is judged as visible.
  if ((sized || moved) && IsVisibleLocked(*window) && !(flags & SWP_NOREDRAW)) MarkInvalidLocked(*window);
  outcome.placed = sized || moved || !(flags & SWP_NOZORDER);
  outcome.shown = wasVisible != ((window->style & WS_VISIBLE) != 0);
  // Activation is the default: without SWP_NOACTIVATE, even a plain move activates a visible
  // top-level window.
  outcome.activate = !(flags & (SWP_NOACTIVATE | SWP_HIDEWINDOW)) && !(window->style & WS_CHILD) &&
                     (window->style & WS_VISIBLE) && !window->messageOnly;
  return true;
}

}  // namespace

BOOL WINAPI SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  // The handler of WM_WINDOWPOSCHANGING gets a pointer to this and may change the place and size
  // used below. Stacking and visibility follow the caller's own arguments.
  WINDOWPOS position{hwnd, insertAfter, x, y, cx, cy, flags};
  if (!KeepUnchangedPosition(position)) return FALSE;
  if (!(flags & SWP_NOSENDCHANGING)) {
    SendMessageW(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&position));
  }
  Placement outcome;
  if (!ApplyPosition(position, insertAfter, flags, outcome)) return FALSE;
  if (outcome.placed) NativePlace(hwnd, !(flags & SWP_NOZORDER), insertAfter);
  if (outcome.shown) NativeShow(hwnd);
  if (outcome.activate) Activate(hwnd);
  // Sent even when nothing changed; the flags then carry SWP_NOMOVE and SWP_NOSIZE.
  SendMessageW(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&position));
  return TRUE;
}

// Never activates the window. Without `repaint`, the move does not mark it invalid.
BOOL WINAPI MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height,
                      SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0 : SWP_NOREDRAW));
}

int WINAPI GetSystemMetrics(int index) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  return MetricLocked(index);
}

BOOL WINAPI SystemParametersInfoW(UINT action, UINT, PVOID data, UINT) {
  if (action != SPI_GETWORKAREA || !data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(GlobalLock());
  *static_cast<RECT*>(data) = WorkAreaLocked();
  return TRUE;
}

HMONITOR WINAPI MonitorFromPoint(POINT point, DWORD flags) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  RECT screen = PrimaryScreenLocked();
  // The right and bottom edges are outside: on a screen 1920 wide, x = 1919 is inside and 1920 is
  // not.
  bool inside = point.x >= screen.left && point.x < screen.right && point.y >= screen.top && point.y < screen.bottom;
  return (inside || flags != MONITOR_DEFAULTTONULL) ? kPrimaryMonitor : nullptr;
}

HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD flags) {
  RECT rect;
  if (!GetWindowRect(hwnd, &rect)) return flags == MONITOR_DEFAULTTONULL ? nullptr : kPrimaryMonitor;
  // The centre decides. A window minimised to (-32000, -32000) with size 160 x 28 has its centre
  // at (-31920, -31986), off the screen, so MONITOR_DEFAULTTONULL gives null.
  return MonitorFromPoint({(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}, flags);
}

BOOL WINAPI GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  if (monitor != kPrimaryMonitor || !info || info->cbSize < sizeof(MONITORINFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(GlobalLock());
  info->rcMonitor = PrimaryScreenLocked();
  info->rcWork = WorkAreaLocked();
  info->dwFlags = MONITORINFOF_PRIMARY;
  return TRUE;
}

// ---- showing ------------------------------------------------------------------------

BOOL WINAPI IsWindowVisible(HWND hwnd) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindWindowLocked(hwnd);
  return window && IsVisibleLocked(*window) ? TRUE : FALSE;
}

BOOL WINAPI IsIconic(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE; }

BOOL WINAPI IsZoomed(HWND hwnd) { return (GetWindowLongW(hwnd, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE; }

namespace {

// What a ShowWindow command asks for.
struct ShowCommand {
  // These can overlap: SW_SHOWMINIMIZED sets both activate and minimize, and ShowWindow lets
  // minimize win. SW_SHOW sets only show and activate, so a maximised window stays maximised.
  bool show, activate, minimize, maximize, restore;
  explicit ShowCommand(int command)
      : show(command != SW_HIDE),
        activate(command == SW_SHOWNORMAL || command == SW_SHOWMAXIMIZED || command == SW_SHOW ||
                 command == SW_RESTORE || command == SW_SHOWDEFAULT || command == SW_SHOWMINIMIZED),
        minimize(command == SW_SHOWMINIMIZED || command == SW_MINIMIZE || command == SW_SHOWMINNOACTIVE ||
                 command == SW_FORCEMINIMIZE),
        maximize(command == SW_SHOWMAXIMIZED),
        restore(command == SW_SHOWNORMAL || command == SW_RESTORE || command == SW_SHOWDEFAULT) {}
};

// Minimises, maximises or restores the window's style for the command;
// true with the rectangle the window moves to when it changes state.
bool ChangeSizeStateLocked(Window& window, const ShowCommand& c, RECT* placement) {
  bool iconic = (window.style & WS_MINIMIZE) != 0, zoomed = (window.style & WS_MAXIMIZE) != 0;
  if ((c.minimize && !iconic) || (c.maximize && !zoomed)) {
    // Saved only from the normal state. Minimising a maximised window keeps the rectangle from
    // before it was maximised, rather than the work area.
    if (!iconic && !zoomed) window.restoreRect = window.rect;
    // Both bits are cleared before one is set, so a window is never minimised and maximised at
    // once.
    window.style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    window.style |= c.minimize ? WS_MINIMIZE : WS_MAXIMIZE;
    // Where the platform parks minimised windows.
    *placement = c.minimize ? RECT{-32000, -32000, -32000 + 160, -32000 + 28} : WorkAreaLocked();
    return true;
  }
  // Restoring a window in its normal state is no change: the result is false, `placement` stays
  // untouched and ShowWindow moves nothing.
  if (c.restore && (iconic || zoomed)) {
    window.style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    *placement = window.restoreRect;
    return true;
  }
  return false;
}

// A hidden or minimised window is no longer active, foreground or focused.
void ForgetActivation(HWND hwnd) {
  // Only clears the recorded state; no window is sent a message about it.
  std::lock_guard<std::mutex> guard(GlobalLock());
  Desktop& desktop = TheDesktop();
  if (desktop.active == hwnd) desktop.active = nullptr;
  if (desktop.foreground == hwnd) desktop.foreground = nullptr;
  // The focus may be on a child of the window, which goes out of view with it.
  if (desktop.focus && IsSelfOrDescendantLocked(desktop.focus, hwnd)) desktop.focus = nullptr;
}

}  // namespace

BOOL WINAPI ShowWindow(HWND hwnd, int command) {
  const ShowCommand c(command);
  bool wasVisible;
  bool child;
  RECT placement{};
  bool place = false;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindOrFail(hwnd);
    if (!window) return FALSE;
    wasVisible = (window->style & WS_VISIBLE) != 0;
    child = (window->style & WS_CHILD) != 0;
    place = ChangeSizeStateLocked(*window, c, &placement);
  }
  // Sent only when visibility is about to change, and before the style bit changes, so the handler
  // still finds the old state.
  if (wasVisible != c.show) SendMessageW(hwnd, WM_SHOWWINDOW, c.show, 0);
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    // The handler may have destroyed the window or changed its style, so both are read afresh.
    auto window = FindWindowLocked(hwnd);
    if (!window) return wasVisible;
    if (c.show && !(window->style & WS_VISIBLE)) {
      window->style |= WS_VISIBLE;
      MarkInvalidLocked(*window);
    } else if (!c.show) {
      window->style &= ~WS_VISIBLE;
    }
  }
  NativeShow(hwnd);
  if (place) {
    const ShowState state = c.minimize ? ShowState::Minimized : c.maximize ? ShowState::Maximized : ShowState::Normal;
    // A window manager keeps a maximised window's size: it must leave that
    // state before the window can take its old size back.
    if (state == ShowState::Normal) NativeSetState(hwnd, state);
    // Must run without the lock. SWP_NOACTIVATE leaves activation to the test below, which knows
    // what the command asked for.
    PlaceWindow(hwnd, placement, SWP_NOACTIVATE);
    if (state != ShowState::Normal) NativeSetState(hwnd, state);
  }
  if (c.show && c.activate && !child && !c.minimize) Activate(hwnd);
  if (!c.show || c.minimize) ForgetActivation(hwnd);
  // The result is the earlier visibility, not success: showing a hidden window returns FALSE.
  return wasVisible ? TRUE : FALSE;
}

BOOL WINAPI IsWindowEnabled(HWND hwnd) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindWindowLocked(hwnd);
  return window && !(window->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL WINAPI EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  bool dropFocus = false;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindOrFail(hwnd);
    if (!window) return FALSE;
    wasDisabled = (window->style & WS_DISABLED) != 0;
    // Already in the state asked for: no message is sent. Disabling a disabled window compares
    // true with !FALSE and returns here.
    if (wasDisabled == !enable) return wasDisabled;
    if (enable) {
      window->style &= ~WS_DISABLED;
    } else {
      window->style |= WS_DISABLED;
      HWND focus = TheDesktop().focus;
      // Disabling a window also takes the focus from its descendants, not just from itself.
      dropFocus = focus && IsSelfOrDescendantLocked(focus, hwnd);
    }
  }
  // SetFocus takes the lock itself, so it waits until here. WM_KILLFOCUS therefore arrives before
  // WM_ENABLE.
  if (dropFocus) SetFocus(nullptr);
  SendMessageW(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  return wasDisabled ? TRUE : FALSE;
}

// ---- activation, focus, capture ------------------------------------------------------

HWND WINAPI SetFocus(HWND hwnd) {
  HWND previous;
  if (hwnd) {
    HWND root;
    bool activate;
    {
      std::lock_guard<std::mutex> guard(GlobalLock());
      auto window = FindOrFail(hwnd);
      if (!window) return nullptr;
      root = RootLocked(hwnd);
      activate = TheDesktop().active != root && !window->messageOnly;
    }
    // Comes before the focus is read, because the handlers it runs may move the focus themselves.
    if (activate) Activate(root);
  }
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    Desktop& desktop = TheDesktop();
    previous = desktop.focus;
    if (previous == hwnd) return previous;
    // Recorded before the messages, so a handler that calls GetFocus already sees the new window.
    // Setting the same focus again sends nothing.
    desktop.focus = hwnd;
  }
  if (previous) SendIfLocal(previous, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
  if (hwnd) SendIfLocal(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(previous), 0);
  return previous;
}

namespace {
// The platform keeps focus and activation per thread: report them only to
// the thread that owns the window.
HWND OwnedByCaller(HWND hwnd) {
  // DesktopState has released the lock by the time this takes it, as the argument is evaluated
  // before the call.
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindWindowLocked(hwnd);
  return window && window->tid == CurrentThread().tid ? hwnd : nullptr;
}

// The member pointer picks which handle to read, so focus, activation, foreground and capture
// share one locked read.
HWND DesktopState(HWND Desktop::*state) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  return TheDesktop().*state;
}
}  // namespace

HWND WINAPI GetFocus() { return OwnedByCaller(DesktopState(&Desktop::focus)); }

HWND WINAPI GetActiveWindow() { return OwnedByCaller(DesktopState(&Desktop::active)); }

// Not limited to the caller's thread, unlike the focus and the active window.
HWND WINAPI GetForegroundWindow() { return DesktopState(&Desktop::foreground); }

HWND WINAPI SetActiveWindow(HWND hwnd) {
  // Null when the active window belongs to another thread, so a null result does not prove
  // failure.
  HWND previous = GetActiveWindow();
  if (hwnd && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // A child stands for its top-level window. Null deactivates the current window without choosing
  // another.
  Activate(hwnd ? GetAncestor(hwnd, GA_ROOT) : nullptr);
  return previous;
}

BOOL WINAPI SetForegroundWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  Activate(GetAncestor(hwnd, GA_ROOT));
  return TRUE;
}

BOOL WINAPI BringWindowToTop(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) Activate(hwnd);
  return TRUE;
}

HWND WINAPI SetCapture(HWND hwnd) {
  HWND previous;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    previous = TheDesktop().capture;
    if (!FindWindowLocked(hwnd)) return previous;
    TheDesktop().capture = hwnd;
  }
  // The pointer keeps reporting to the window while it is outside.
  NativeGrab(hwnd, true);
  return previous;
}

BOOL WINAPI ReleaseCapture() {
  HWND previous;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    previous = TheDesktop().capture;
    // Cleared before WM_CAPTURECHANGED goes out, so its handler finds no capture. With no capture
    // held, nothing is sent and the call still succeeds.
    TheDesktop().capture = nullptr;
  }
  if (previous) NativeGrab(previous, false);
  if (previous) SendIfLocal(previous, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

HWND WINAPI GetCapture() { return OwnedByCaller(DesktopState(&Desktop::capture)); }
