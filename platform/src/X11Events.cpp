// X events become the messages a window expects: input goes into the
// thread's queue after posted messages; geometry, state, focus and
// close requests are sent at once, as the platform does.
#include "X11Native.h"

#include "win/utf8.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>

namespace platform::detail {

namespace {

// Puts one input message into the queue of the window's own thread and wakes it. A window that no
// longer exists gets nothing.
void QueueInput(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, POINT screen) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindWindowLocked(hwnd);
  if (!window) return;
  Queue& queue = *window->queue;
  MSG msg{hwnd, message, wParam, lParam, GetTickCount(), screen};
  // Moves not yet read collapse into the latest, as on the platform.
  if (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE) {
    // Only the last entry is compared, so a button or key between two moves keeps both of them.
    // Replacing needs no new wake-up, as the entry being replaced already caused one.
    if (!queue.input.empty() && queue.input.back().message == message && queue.input.back().hwnd == hwnd) {
      queue.input.back() = msg;
      return;
    }
  }
  queue.input.push_back(msg);
  bool key = message >= WM_KEYFIRST && message <= WM_KEYLAST;
  // Whatever is neither a key nor a move counts as QS_MOUSEBUTTON, which includes the wheel
  // messages and WM_MOUSELEAVE.
  queue.newBits |= key ? QS_KEY : (message == WM_MOUSEMOVE || message == WM_NCMOUSEMOVE) ? QS_MOUSEMOVE : QS_MOUSEBUTTON;
  queue.Wake();
}

POINT ScreenOrigin(HWND hwnd) {
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  return origin;
}

WPARAM MouseKeys(unsigned state) {
  WPARAM keys = 0;
  if (state & Button1Mask) keys |= MK_LBUTTON;
  if (state & Button2Mask) keys |= MK_MBUTTON;
  if (state & Button3Mask) keys |= MK_RBUTTON;
  if (state & ShiftMask) keys |= MK_SHIFT;
  if (state & ControlMask) keys |= MK_CONTROL;
  return keys;
}

// The deepest visible, enabled child of `parent` under `point` (parent's
// client coordinates); the parent itself when none.
HWND ChildAtLocked(HWND parent, POINT point) {
  // The caller holds GlobalLock and the recursion relies on it. Children are tried from the end of
  // the list and the first match is followed. A hidden or disabled child is passed over, so the
  // click goes to what lies behind it. Point (30, 40) over a child at (10, 15) continues as (20,
  // 25) inside that child.
  auto window = FindWindowLocked(parent);
  if (!window) return parent;
  for (auto it = window->children.rbegin(); it != window->children.rend(); ++it) {
    auto child = FindWindowLocked(*it);
    if (!child || !(child->style & WS_VISIBLE) || (child->style & WS_DISABLED)) continue;
    const RECT& r = child->rect;
    if (point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom) {
      return ChildAtLocked(child->hwnd, {point.x - r.left, point.y - r.top});
    }
  }
  return parent;
}

struct Target {
  HWND hwnd = nullptr;
  // With a capture this stays HTCLIENT: captured input is not hit-tested.
  int hit = HTCLIENT;
  POINT client{};
};

// Where a pointer event at `screen` over `top` goes: the capture window, or
// the window under the pointer with its hit-test answer.
Target PointerTarget(HWND top, POINT screen, bool hitTest) {
  Target target;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    HWND capture = TheDesktop().capture;
    auto captured = FindWindowLocked(capture);
    // A capture held by another thread does not redirect this thread's events.
    if (captured && captured->tid == CurrentThread().tid) {
      target.hwnd = capture;
    } else {
      auto window = FindWindowLocked(top);
      if (!window) return target;
      target.hwnd = ChildAtLocked(top, {screen.x - window->rect.left, screen.y - window->rect.top});
      // Marks that the window was found by position and its hit code is still open. The question
      // is asked below, after the lock is released, because SendMessageW runs program code that
      // may need the lock.
      target.hit = -1;
    }
  }
  if (target.hit == -1) {
    target.hit = HTCLIENT;
    if (hitTest) {
      // A child answering HTTRANSPARENT passes the question to its parent. The loop ends at the
      // first other answer or at a window that is not a child.
      for (;;) {
        target.hit = int(SendMessageW(target.hwnd, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)));
        HWND parent = (GetWindowLongW(target.hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(target.hwnd) : nullptr;
        if (target.hit != HTTRANSPARENT || !parent) break;
        target.hwnd = parent;
      }
    }
  }
  POINT origin = ScreenOrigin(target.hwnd);
  target.client = {screen.x - origin.x, screen.y - origin.y};
  return target;
}

void TrackLeave(Connection& connection, HWND now) {
  HWND previous = connection.mouseWindow;
  // Recorded before the early return, so that the next call compares with the right window. A null
  // argument means that the pointer has left.
  connection.mouseWindow = now;
  if (!previous || previous == now) return;
  bool post = false;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindWindowLocked(previous);
    if (window && (window->trackFlags & 0x00000002)) {  // TME_LEAVE
      // The request holds for one leave. Clearing the flag under the lock means that the program
      // has to ask again before it gets another WM_MOUSELEAVE.
      window->trackFlags &= ~DWORD(0x00000002);
      post = true;
    }
  }
  if (post) QueueInput(previous, WM_MOUSELEAVE, 0, 0, {});
}

bool Inside(HWND hwnd, POINT screen) {
  RECT rect;
  // The right and bottom edges are outside: a window from 0 to 100 contains 99 but not 100.
  return GetWindowRect(hwnd, &rect) && screen.x >= rect.left && screen.x < rect.right && screen.y >= rect.top &&
         screen.y < rect.bottom;
}

// Whether `top` is the pop-up or a pop-up it owns (a sub-menu), which
// share its grab.
bool PartOfPopup(HWND top, HWND popup) {
  HWND root = RootOf(popup);
  // Climbs the owner chain, so a sub-menu several levels deep still reaches the pop-up that holds
  // the grab.
  for (HWND w = top; w; w = GetWindow(w, GW_OWNER)) {
    if (w == root) return true;
  }
  return false;
}

// A click away from an open pop-up ends it, as losing activation does on
// the platform: the grab goes and the pop-up loses the focus.
void EndPopup(Connection& connection) {
  HWND popup = connection.grabbed;
  NativeGrab(popup, false);
  HWND focus = GetFocus();
  // The focus is taken away only if it lies in the pop-up, so a focus that has already moved
  // elsewhere is kept.
  if (focus && (focus == popup || IsChild(popup, focus))) SetFocus(nullptr);
  if (GetActiveWindow() == popup) Activate(nullptr);
}

// Turns a press or release into one message. It first settles an open pop-up, then splits off the
// wheel, finds the target and decides about a double click, and queues the message last.
void HandleButton(Connection& connection, HWND top, XButtonEvent& e, bool press) {
  POINT screen{e.x_root, e.y_root};
  if (e.button == 1) {
    if (!press) CancelMoveResize(connection);
    connection.moveRequested = 0;
  }
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    SetCursorLocked(screen);
  }
  // With a capture the program decides what a click elsewhere means.
  if (press && connection.grabbed && !GetCapture()) {
    // The grab can report a press on a window that does not lie under the pointer, so belonging to
    // the pop-up is not enough: the point must be inside as well.
    bool onPopup = PartOfPopup(top, connection.grabbed) && Inside(top, screen);
    if (!onPopup) {
      EndPopup(connection);
      // A press on another of our windows closes the pop-up and then goes on as an ordinary click
      // there.
      if (!Inside(top, screen)) return;  // outside every window of ours
    }
  }
  if (e.button >= 4 && e.button <= 7) {
    // X reports one wheel notch as a press and a release of buttons 4 to 7. Counting the press
    // alone gives one message per notch.
    if (!press) return;
    Target target = PointerTarget(top, screen, false);
    // Buttons 4 (up) and 7 (right) give a positive delta, 5 (down) and 6 (left) a negative one.
    short delta = (e.button == 4 || e.button == 7) ? WHEEL_DELTA : -WHEEL_DELTA;
    UINT message = e.button <= 5 ? WM_MOUSEWHEEL : WM_MOUSEHWHEEL;
    QueueInput(target.hwnd, message, MAKEWPARAM(MouseKeys(e.state), WORD(delta)), MAKELPARAM(screen.x, screen.y), screen);
    return;
  }
  // X numbers the middle button 2 and the right one 3, while the messages run left, right, middle.
  // The kind follows the messages, so it can index kFlag and compute the message number.
  int kind = e.button == 1 ? 0 : e.button == 3 ? 1 : e.button == 2 ? 2 : -1;
  if (kind < 0) return;
  static const WPARAM kFlag[] = {MK_LBUTTON, MK_RBUTTON, MK_MBUTTON};
  WPARAM keys = MouseKeys(e.state);
  // The state in an X event is the one before the event. The button itself therefore has to be
  // added on a press and taken out on a release.
  keys = press ? (keys | kFlag[kind]) : (keys & ~kFlag[kind]);
  Target target = PointerTarget(top, screen, true);
  if (!target.hwnd) return;
  bool client = target.hit == HTCLIENT;
  // Each button has three consecutive messages: down, up and double click. For the right button,
  // kind 1, client messages start at 0x201 + 3 = 0x204; its release is 0x205 and its double click
  // 0x206.
  UINT base = client ? WM_LBUTTONDOWN + UINT(kind) * 3 : WM_NCLBUTTONDOWN + UINT(kind) * 3;
  UINT message = press ? base : base + 1;
  if (press) {
    // A second press of the same button close enough in time and place.
    int dx = std::abs(screen.x - connection.lastPressPoint.x), dy = std::abs(screen.y - connection.lastPressPoint.y);
    bool twice = !connection.lastWasDouble && connection.lastButton == e.button &&
                 connection.lastPressWindow == target.hwnd &&
                 e.time - connection.lastPressTime <= 500 && dx <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                 dy <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    // Outside the client area a double click needs no permission; inside it, the window class must
    // have CS_DBLCLKS.
    bool wantsDouble = !client;
    if (client) {
      WNDCLASSEXW info{};
      wchar_t name[256];
      info.cbSize = sizeof info;
      if (GetClassNameW(target.hwnd, name, 256) && GetClassInfoExW(nullptr, name, &info)) {
        wantsDouble = (info.style & CS_DBLCLKS) != 0;
      }
    }
    // Remembering a double click stops the third of three quick presses from counting as another
    // one. If the class does not want double clicks, the press stays a plain one.
    connection.lastWasDouble = twice && wantsDouble;
    if (connection.lastWasDouble) message = base + 2;
    connection.lastButton = e.button;
    connection.lastPressTime = e.time;
    connection.lastPressPoint = screen;
    connection.lastPressWindow = target.hwnd;
    // Without a window manager (or for pop-ups) the click activates here.
    auto native = NativeOf(top);
    // Override-redirect windows are not managed, so no window manager will give them the focus on
    // a click. Only the X focus is requested here; the activation follows in HandleFocus when the
    // server reports FocusIn.
    if (native && GetActiveWindow() != top && !(GetWindowLongW(top, GWL_EXSTYLE) & WS_EX_NOACTIVATE) &&
        (native->overrideRedirect || !WindowManagerRunning(connection.display))) {
      XSetInputFocus(connection.display, native->xid, RevertToParent, CurrentTime);
    }
  }
  // The two families carry different contents: client messages hold the key flags and client
  // coordinates, the others the hit code and screen coordinates.
  if (client) {
    QueueInput(target.hwnd, message, keys, MAKELPARAM(target.client.x, target.client.y), screen);
  } else {
    QueueInput(target.hwnd, message, WPARAM(target.hit), MAKELPARAM(screen.x, screen.y), screen);
  }
}

// Skips to the newest of a run of moves, then sends WM_SETCURSOR at once and queues the move
// itself.
void HandleMotion(Connection& connection, HWND top, XMotionEvent& e) {
  XEvent next;
  // Only the latest place of a run of moves matters; a move after a button
  // or key event stays after it, or a drag would lose its way.
  while (XEventsQueued(connection.display, QueuedAlready) > 0) {
    XPeekEvent(connection.display, &next);
    if (next.type != MotionNotify || next.xmotion.window != e.window) break;
    XNextEvent(connection.display, &next);
    e = next.xmotion;
  }
  POINT screen{e.x_root, e.y_root};
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    SetCursorLocked(screen);
  }
  connection.pointerRoot = e.window;
  Target target = PointerTarget(top, screen, true);
  if (!target.hwnd) return;
  // This comes before the new move is queued, so a leave message for the old window stands ahead
  // of it in the same queue.
  TrackLeave(connection, target.hwnd);
  // During a capture the window is not asked for a cursor, so the shape it chose stays while
  // dragging.
  if (!GetCapture()) SendMessageW(target.hwnd, WM_SETCURSOR, WPARAM(target.hwnd), MAKELPARAM(target.hit, WM_MOUSEMOVE));
  if (target.hit == HTCLIENT) {
    QueueInput(target.hwnd, WM_MOUSEMOVE, MouseKeys(e.state), MAKELPARAM(target.client.x, target.client.y), screen);
  } else {
    QueueInput(target.hwnd, WM_NCMOUSEMOVE, WPARAM(target.hit), MAKELPARAM(screen.x, screen.y), screen);
  }
}

// The platform's scan code of a key, as a PC keyboard sends it.
UINT ScanCode(unsigned keycode, unsigned long keysym, bool* extended) {
  // These keys are recognised by symbol, because they share scan codes with the main block or the
  // keypad and differ only in the extended flag: the left arrow is 0x4B with the flag set. For the
  // other keys the code is computed below, so key code 38 gives 30, or 0x1E. A code out of range
  // gives 0.
  static const std::pair<unsigned long, UINT> kExtended[] = {
      {XK_Up, 0x48}, {XK_Down, 0x50}, {XK_Left, 0x4B}, {XK_Right, 0x4D}, {XK_Home, 0x47},
      {XK_End, 0x4F}, {XK_Prior, 0x49}, {XK_Next, 0x51}, {XK_Insert, 0x52}, {XK_Delete, 0x53},
      {XK_Control_R, 0x1D}, {XK_Alt_R, 0x38}, {XK_KP_Enter, 0x1C}, {XK_KP_Divide, 0x35}, {XK_Super_L, 0x5B},
      {XK_Super_R, 0x5C}, {XK_Menu, 0x5D}};
  for (const auto& [sym, scan] : kExtended) {
    if (sym == keysym) {
      *extended = true;
      return scan;
    }
  }
  *extended = false;
  // evdev key codes are the PC scan codes plus 8 for the main block.
  return keycode >= 8 && keycode - 8 < 0x59 ? keycode - 8 : 0;
}

// Gives the characters of one key press as code points and stores the symbol in keysym. An input
// context may deliver text without a symbol, in which case keysym is left alone, so the caller
// must set it beforehand.
std::u32string KeyText(NativeWindow& native, XKeyEvent& e, KeySym* keysym) {
  char buffer[64];
  std::string utf8;
  if (native.inputContext) {
    Status status;
    int length = Xutf8LookupString(native.inputContext, &e, buffer, sizeof buffer, keysym, &status);
    // On overflow nothing usable is in the buffer, but the return value is the size needed, so the
    // lookup is repeated with exactly that much room.
    if (status == XBufferOverflow) {
      std::string big(size_t(length), '\0');
      length = Xutf8LookupString(native.inputContext, &e, big.data(), length, keysym, &status);
      utf8.assign(big.data(), size_t(std::max(0, length)));
    } else if (status == XLookupChars || status == XLookupBoth) {
      utf8.assign(buffer, size_t(std::max(0, length)));
    }
  } else {
    int length = XLookupString(&e, buffer, sizeof buffer, keysym, nullptr);
    // Latin-1 from XLookupString; symbols beyond it carry their code point.
    if (*keysym >= 0x1000000 && *keysym <= 0x110FFFF) return std::u32string(1, char32_t(*keysym - 0x1000000));
    std::u32string text;
    for (int i = 0; i < length; ++i) text.push_back(char32_t(static_cast<unsigned char>(buffer[i])));
    return text;
  }
  std::wstring wide = platform::Utf8ToWide(utf8);
  // Copied item by item, so this relies on wchar_t holding a whole code point.
  return std::u32string(wide.begin(), wide.end());
}

// Sends one key event to the focus window if that lies within this top-level window, otherwise to
// the window itself. The virtual key comes from the unshifted symbol and the text from the real
// one.
void HandleKey(Connection& connection, HWND top, NativeWindow& native, XKeyEvent& e, bool press) {
  HWND target = top;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    HWND focus = TheDesktop().focus;
    if (focus && RootLocked(focus) == top) target = focus;
    // Lock keys as the server sees them.
    SetKeyDownLocked(0x1000 | VK_CAPITAL, (e.state & LockMask) != 0);
    SetKeyDownLocked(0x1000 | VK_NUMLOCK, (e.state & Mod2Mask) != 0);
  }
  KeySym keysym = 0;
  std::u32string text;
  if (press) text = KeyText(native, e, &keysym);
  POINT screen{e.x_root, e.y_root};
  // Composed text arrives as a press with key code 0. There is no key to report, so only the
  // characters are queued.
  if (press && e.keycode == 0) {
    // Text the input method composed.
    for (char32_t c : text) QueueInput(target, WM_CHAR, WPARAM(c), 1, screen);
    return;
  }
  // Group 0, level 0 is the symbol without modifiers, so "a" and "A" lead to the same virtual key.
  KeySym base = XkbKeycodeToKeysym(connection.display, KeyCode(e.keycode), 0, 0);
  if (!base) {
    // A key mapped a moment ago (programs that type characters the keyboard
    // lacks do that): ask the server rather than the cached map.
    int perKey = 0;
    KeySym* now = XGetKeyboardMapping(connection.display, KeyCode(e.keycode), 1, &perKey);
    if (now && perKey > 0) {
      base = now[0];
      if (press && text.empty()) {
        // The second symbol of a key is the shifted one. Only Latin-1 and symbols that carry a
        // code point become text; function keys and the like lie outside both ranges.
        KeySym shown = (e.state & ShiftMask) && perKey > 1 && now[1] ? now[1] : now[0];
        if (shown >= 0x20 && shown <= 0xFF) text.push_back(char32_t(shown));
        if (shown >= 0x1000000 && shown <= 0x110FFFF) text.push_back(char32_t(shown - 0x1000000));
      }
    }
    if (now) XFree(now);
  }
  UINT key = VirtualKeyFromKeySym(base);
  // If the unshifted symbol names no virtual key, the one actually typed may. It is known for
  // presses only.
  if (!key && keysym) key = VirtualKeyFromKeySym(keysym);
  bool extended;
  UINT scan = ScanCode(e.keycode, base, &extended);
  // The state does not yet include the key being pressed, so Alt itself has to be added by hand.
  // On its release the Mod1 bit is still set.
  bool alt = (e.state & Mod1Mask) != 0 || (key == VK_MENU && press);
  // Whether the key was down already: a held key repeats. GetKeyState
  // follows the messages as they are read, not as they arrive.
  bool wasDown = key && connection.keysDown[key & 0xFF];
  if (key) connection.keysDown[key & 0xFF] = press;
  if (!key && text.empty()) return;
  // Built as the platform lays it out: repeat count 1, scan code from bit 16, extended flag at bit
  // 24, Alt at bit 29. The left arrow, scan code 0x4B and extended, gives 0x014B0001. A repeat
  // adds bit 30 and a release adds bits 30 and 31, making 0xC14B0001.
  LPARAM lParam = LPARAM(1 | (scan << 16) | (extended ? 1u << 24 : 0) | (alt ? 1u << 29 : 0));
  if (press && wasDown) lParam |= LPARAM(1) << 30;
  if (!press) lParam |= LPARAM(3u << 30);
  bool system = alt || key == VK_F10;
  UINT message = press ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
  if (!key) {
    // A symbol no virtual key names (a letter of another layout): its text.
    for (char32_t c : text) QueueInput(target, system ? WM_SYSCHAR : WM_CHAR, WPARAM(c), lParam, screen);
    return;
  }
  QueueInput(target, message, WPARAM(key), lParam, screen);
  // The text is not queued as WM_CHAR here. It is handed over together with a copy of the key
  // message it belongs to.
  if (press && !text.empty()) {
    MSG msg{target, message, WPARAM(key), lParam, 0, screen};
    RememberKeyText(msg, text);
  }
}

void HandleFocus(HWND top, NativeWindow& native, XFocusChangeEvent& e, bool in) {
  // Grabs move the focus only for a while, and moves between a window and its inferiors keep it
  // inside. Treating either as a change would deactivate the window needlessly, for example
  // whenever a menu opens.
  if (e.detail == NotifyPointer || e.detail == NotifyInferior || e.mode == NotifyGrab || e.mode == NotifyUngrab) {
    return;
  }
  if (in) {
    if (native.inputContext) {
      XSetICFocus(native.inputContext);
      ApplyImeSpot(native);
    }
    // If the program activated the window itself, this event is just the echo and nothing is left
    // to do.
    if (GetActiveWindow() != top) {
      ServerChangeScope scope;
      Activate(top);
    }
  } else {
    if (native.inputContext) XUnsetICFocus(native.inputContext);
    if (GetActiveWindow() == top) {
      ServerChangeScope scope;
      Activate(nullptr);
      HWND focus = GetFocus();
      if (focus && (focus == top || IsChild(top, focus))) SetFocus(nullptr);
    }
  }
}

// Tells the layer about a move or resize made on the server's side. A minimised window is left
// alone, so its known rectangle is not overwritten.
void HandleConfigure(Connection& connection, HWND top, NativeWindow& native, XConfigureEvent& e) {
  if (GetWindowLongW(top, GWL_STYLE) & WS_MINIMIZE) return;
  int x = e.x, y = e.y;
  if (!native.overrideRedirect) {
    ::Window child;
    // A window manager may put the window into a frame, and the event's position is then relative
    // to that frame. Asking for the root position of the window's own corner works in both cases.
    XTranslateCoordinates(connection.display, native.xid, DefaultRootWindow(connection.display), 0, 0, &x, &y, &child);
  }
  RECT now{x, y, x + e.width, y + e.height};
  RECT known;
  GetWindowRect(top, &known);
  // A change the program made itself comes back as an event too. Equal rectangles end that echo
  // here.
  if (std::memcmp(&now, &known, sizeof now) != 0) ApplyServerGeometry(top, now);
}

// Reads the window's state from two properties and, if the style bits disagree, sends the matching
// system command. The program then sees the change as if its user had chosen it from the caption.
void HandleState(Connection& connection, HWND top, NativeWindow& native) {
  Display* d = connection.display;
  const Atoms& a = TheAtoms();
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  bool iconic = false, maxVert = false, maxHorz = false;
  if (XGetWindowProperty(d, native.xid, a.wmState, 0, 2, False, a.wmState, &type, &format, &count, &after, &data) ==
          Success &&
      data && count >= 1) {
    iconic = reinterpret_cast<long*>(data)[0] == IconicState;
  }
  if (data) XFree(data);
  // Reset because the second request may fail, and the pointer just freed would be freed again.
  data = nullptr;
  if (XGetWindowProperty(d, native.xid, a.netWmState, 0, 64, False, XA_ATOM, &type, &format, &count, &after, &data) ==
          Success &&
      data) {
    Atom* states = reinterpret_cast<Atom*>(data);
    for (unsigned long i = 0; i < count; ++i) {
      iconic = iconic || states[i] == a.netWmStateHidden;
      maxVert = maxVert || states[i] == a.netWmStateMaximizedVert;
      maxHorz = maxHorz || states[i] == a.netWmStateMaximizedHorz;
    }
  }
  if (data) XFree(data);
  if (!native.mapped) return;
  // Minimised outranks maximised, and one maximised direction alone counts as normal.
  ShowState server = iconic ? ShowState::Minimized : (maxVert && maxHorz) ? ShowState::Maximized : ShowState::Normal;
  if (native.stateExpected) {
    // After a requested change, older states may still arrive; they are ignored until the expected
    // one shows up or the time is over. The signed difference also works when the tick counter
    // wraps: a limit of 0x10 seen at 0xFFFFFFF0 leaves 32 ticks.
    if (server != native.expectedState && int(native.expectedUntil - GetTickCount()) > 0) return;
    native.stateExpected = false;
  }
  DWORD style = DWORD(GetWindowLongW(top, GWL_STYLE));
  WPARAM command = 0;
  if (iconic && !(style & WS_MINIMIZE)) {
    command = SC_MINIMIZE;
  } else if (!iconic && maxVert && maxHorz && !(style & WS_MAXIMIZE)) {
    // The mixed cases follow from the order of these tests: a window that is minimised here but
    // maximised on the server gets SC_MAXIMIZE, not SC_RESTORE.
    command = SC_MAXIMIZE;
  } else if (!iconic && !(maxVert && maxHorz) && (style & (WS_MINIMIZE | WS_MAXIMIZE))) {
    command = SC_RESTORE;
  }
  if (!command) return;
  ServerChangeScope scope;
  SendMessageW(top, WM_SYSCOMMAND, command, 0);
}

void HandleExpose(HWND top, const RECT& rect) {
  bool copy;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindWindowLocked(top);
    if (!window) return;
    // A picture already painted is shown again without asking the program.
    copy = window->backBufferPainted && !window->needsPaint;
    if (!copy) InvalidateLocked(*window, &rect);
  }
  // Done after the lock is released. Otherwise the exposed rectangle has been marked for painting
  // above.
  if (copy) NativeFlush(top, rect);
}

}  // namespace

// Finds our window for an event and passes it to the handler for its type. Events about windows
// not in the connection's map are dropped. DrainDisplay calls this on the owner's thread without
// GlobalLock.
void HandleEvent(Connection& connection, XEvent& event) {
  auto found = connection.windows.find(event.xany.window);
  if (found == connection.windows.end()) return;
  HWND top = found->second;
  // Holding this pointer matters: handlers send messages, and the program may destroy the window
  // while one of them runs.
  auto native = NativeOf(top);
  if (!native) return;
  switch (event.type) {
    case Expose: {
      const XExposeEvent& e = event.xexpose;
      HandleExpose(top, RECT{e.x, e.y, e.x + e.width, e.y + e.height});
      break;
    }
    case ConfigureNotify:
      HandleConfigure(connection, top, *native, event.xconfigure);
      break;
    case PropertyNotify:
      if (event.xproperty.atom == TheAtoms().netWmState || event.xproperty.atom == TheAtoms().wmState) {
        HandleState(connection, top, *native);
      }
      break;
    case ClientMessage: {
      const XClientMessageEvent& e = event.xclient;
      const Atoms& a = TheAtoms();
      if (e.message_type == a.wmProtocols && Atom(e.data.l[0]) == a.wmDeleteWindow) {
        // The window manager's close button, as the platform's caption has it.
        SendMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
      } else if (e.message_type == a.wmProtocols && Atom(e.data.l[0]) == a.netWmPing) {
        // The ping is answered by sending the same message back to the root window. A window
        // manager takes a missing answer as a sign that the program hangs.
        XEvent reply = event;
        reply.xclient.window = DefaultRootWindow(connection.display);
        XSendEvent(connection.display, reply.xclient.window, False, SubstructureNotifyMask | SubstructureRedirectMask,
                   &reply);
        XFlush(connection.display);
      } else {
        HandleDndMessage(connection, top, *native, e);
      }
      break;
    }
    case SelectionNotify:
      HandleDndSelection(connection, top, *native, event.xselection);
      break;
    case FocusIn:
    case FocusOut:
      HandleFocus(top, *native, event.xfocus, event.type == FocusIn);
      break;
    case KeyPress:
    case KeyRelease:
      HandleKey(connection, top, *native, event.xkey, event.type == KeyPress);
      break;
    case ButtonPress:
    case ButtonRelease:
      HandleButton(connection, top, event.xbutton, event.type == ButtonPress);
      break;
    case MotionNotify:
      HandleMotion(connection, top, event.xmotion);
      break;
    case EnterNotify:
      connection.pointerRoot = event.xcrossing.window;
      break;
    case LeaveNotify:
      // Crossings caused by a grab, or by moving into an inferior window, do not mean that the
      // pointer has left.
      if (event.xcrossing.mode == NotifyNormal && event.xcrossing.detail != NotifyInferior) {
        connection.pointerRoot = 0;
        TrackLeave(connection, nullptr);
      }
      break;
    case UnmapNotify:
      // The server ends a pointer grab when its window stops being viewable, so the record must go
      // too. Otherwise the next press would try to close a pop-up that is no longer there.
      if (connection.grabbed == top) connection.grabbed = nullptr;
      break;
  }
}

}  // namespace platform::detail
