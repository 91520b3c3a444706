// Real windows under a private Xvfb: real input through XTest reaches the
// right window as the right messages, and what the layer asks of the server
// (titles, styles, grabs, opacity, pixels) reads back from it.
#include "test_display_support.h"

#include <cairo/cairo.h>
#include <shellapi.h>
#if __has_include(<win/gdi.h>)
#include <X11/extensions/shape.h>
#endif

namespace displaytest {
// Registered during static initialisation, so gtest starts the program's Xvfb before the first
// test and the fixture can check its `ok` flag. False asks for no window manager. gtest owns the
// object; this pointer merely borrows it.
DisplayEnvironment* const theEnvironment = UseDisplay(false);
// Defines what the support header declares and DisplayTest::SetUp calls, so it must stay outside
// the unnamed namespace.
DisplayEnvironment* Environment() { return theEnvironment; }
}  // namespace displaytest

namespace {

using namespace displaytest;
using DisplayWindows = DisplayTest;

// The dragging side of XDND, as a file manager plays it.
class DragSource {
 public:
  // The tiny window is never mapped: it serves as the drag's source id and as owner of the
  // selection the target will ask for. The sync puts the ownership in place before any message
  // goes out. The display is borrowed and must outlive this object.
  DragSource(Display* d, std::string uris) : d_(d), uris_(std::move(uris)) {
    window_ = XCreateSimpleWindow(d_, DefaultRootWindow(d_), 0, 0, 1, 1, 0, 0, 0);
    XSetSelectionOwner(d_, Atom_("XdndSelection"), window_, CurrentTime);
    XSync(d_, False);
  }
  // The server drops the selection's ownership together with the window.
  ~DragSource() { XDestroyWindow(d_, window_); }

  // Sends one XDND client message. The first data slot is the source window, by which the target
  // knows whom to answer; l1 to l4 fill the other four. With NoEventMask the event goes to the
  // client that created the target window, whatever events it selected.
  void Send(unsigned long target, const char* type, long l1, long l2 = 0, long l3 = 0, long l4 = 0) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = target;
    event.xclient.message_type = Atom_(type);
    // Format 32 data is passed to Xlib as an array of long, even where long has 64 bits.
    event.xclient.format = 32;
    long data[5] = {long(window_), l1, l2, l3, l4};
    for (int i = 0; i < 5; ++i) event.xclient.data.l[i] = data[i];
    XSendEvent(d_, target, False, NoEventMask, &event);
    XSync(d_, False);
  }
  void Enter(unsigned long target) {
    // The protocol version, 5, sits in the top byte. The low bit stays clear, meaning that the
    // types are listed in the message itself; text/uri-list comes second, so the target has to
    // look past the first entry.
    Send(target, "XdndEnter", 5L << 24, Atom_("text/plain"), Atom_("text/uri-list"));
  }
  void Position(unsigned long target, int x, int y) {
    // The point is in root coordinates, x in the upper 16 bits and y in the lower: 150, 170
    // becomes 9830570. A negative y would overwrite the x part, so callers pass points on the
    // screen.
    Send(target, "XdndPosition", 0, (long(x) << 16) | y, CurrentTime, Atom_("XdndActionCopy"));
  }
  // Serves the drop's data and reports whether a message of `type` came,
  // with its data.
  bool Poll(const char* type, long* data) {
    // Works through what has arrived without waiting, so callers repeat it inside PumpUntil. It
    // stops at the first matching message and leaves later events queued; other events it meets
    // are discarded, which matters because the connection is shared with the test.
    while (XPending(d_)) {
      XEvent event;
      XNextEvent(d_, &event);
      if (event.type == SelectionRequest) {
        XSelectionRequestEvent& request = event.xselectionrequest;
        // The data has to be in the requestor's property before the SelectionNotify below goes
        // out, since that event tells the requestor to read it. The list is handed over whatever
        // target was asked for.
        XChangeProperty(d_, request.requestor, request.property, request.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uris_.data()), int(uris_.size()));
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.requestor = request.requestor;
        reply.xselection.selection = request.selection;
        reply.xselection.target = request.target;
        // Naming the property reports success; None here would mean refusal.
        reply.xselection.property = request.property;
        reply.xselection.time = request.time;
        XSendEvent(d_, request.requestor, False, NoEventMask, &reply);
        XSync(d_, False);
      } else if (event.type == ClientMessage && event.xclient.message_type == Atom_(type)) {
        // `data` is written only when a match is found, so callers must not read it after a false
        // result.
        for (int i = 0; i < 5; ++i) data[i] = event.xclient.data.l[i];
        return true;
      }
    }
    return false;
  }

 private:
  Atom Atom_(const char* name) { return XInternAtom(d_, name, False); }
  Display* d_;
  std::string uris_;
  Window window_;
};

TEST_F(DisplayWindows, ATopLevelWindowShowsWhereItIsWithItsTitle) {
  HWND hwnd = Shown({100, 120, 400, 320}, WS_POPUP);
  SetWindowTextW(hwnd, L"客服 Chat");
  unsigned long xid = platform::NativeWindowId(hwnd);
  x_.Sync();
  int x, y, width, height;
  ASSERT_TRUE(x_.Geometry(xid, &x, &y, &width, &height));
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 120);
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 200);
  EXPECT_EQ(x_.Utf8Property(xid, "_NET_WM_NAME"), "客服 Chat");

  // Moves and sizes reach the server; hiding unmaps.
  SetWindowPos(hwnd, nullptr, 50, 60, 200, 100, SWP_NOZORDER | SWP_NOACTIVATE);
  // Polled, because the move is carried out on the layer's connection and the test's may be ahead
  // of it. The four variables keep the last reading for the failure message.
  EXPECT_TRUE(PumpUntil([&] {
    return x_.Geometry(xid, &x, &y, &width, &height) &&
           std::vector<int>({x, y, width, height}) == std::vector<int>({50, 60, 200, 100});
  })) << x << "," << y << " " << width << "x" << height;
  ShowWindow(hwnd, SW_HIDE);
  EXPECT_TRUE(PumpUntil([&] { return !x_.Viewable(xid); }));

  // Children and message-only windows have no X window of their own.
  HWND child = CreateWindowExW(0, ClassName(), L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, hwnd, nullptr, nullptr,
                               nullptr);
  HWND messageOnly = CreateWindowExW(0, ClassName(), L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  EXPECT_EQ(platform::NativeWindowId(child), 0u);
  EXPECT_EQ(platform::NativeWindowId(messageOnly), 0u);
  // It is neither in `windows_` nor a child of a window that is, so the fixture would not destroy
  // it; the child above goes with its parent.
  DestroyWindow(messageOnly);
}

TEST_F(DisplayWindows, StylesReachTheWindowManagerAsProperties) {
  HWND owner = Shown({10, 10, 210, 110}, WS_OVERLAPPEDWINDOW);
  // Owned by the first window, a tool window and topmost: the three things checked as properties
  // below. The caption sets it apart from the menu further down.
  HWND tool = Shown({300, 10, 400, 110}, WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, nullptr, owner);
  unsigned long xid = platform::NativeWindowId(tool);
  // For an owned window this property holds the owner's X window id.
  std::vector<unsigned long> transient = x_.CardinalProperty(xid, "WM_TRANSIENT_FOR");
  ASSERT_EQ(transient.size(), 1u);
  EXPECT_EQ(transient[0], platform::NativeWindowId(owner));
  std::vector<std::string> states = x_.AtomProperty(xid, "_NET_WM_STATE");
  auto has = [&](const char* name) { return std::find(states.begin(), states.end(), name) != states.end(); };
  EXPECT_TRUE(has("_NET_WM_STATE_SKIP_TASKBAR"));
  EXPECT_TRUE(has("_NET_WM_STATE_ABOVE"));

  // A menu is override-redirect: the window manager leaves it alone.
  HWND menu = Shown({20, 200, 120, 300}, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  XWindowAttributes attributes;
  ASSERT_TRUE(XGetWindowAttributes(x_.display(), platform::NativeWindowId(menu), &attributes));
  EXPECT_TRUE(attributes.override_redirect);
  ASSERT_TRUE(XGetWindowAttributes(x_.display(), platform::NativeWindowId(owner), &attributes));
  EXPECT_FALSE(attributes.override_redirect);

  // A window that never takes the focus says so; topmost can come later.
  HWND quiet = Shown({500, 10, 600, 110}, WS_POPUP | WS_CAPTION, WS_EX_NOACTIVATE);
  // Xlib allocates the hints, so they are freed with XFree; null means the property is not set and
  // must be ruled out before reading `input`.
  XWMHints* hints = XGetWMHints(x_.display(), platform::NativeWindowId(quiet));
  ASSERT_NE(hints, nullptr);
  EXPECT_FALSE(hints->input);
  XFree(hints);
  // Position and size are left alone, so the call changes just the topmost state. Both the
  // window's extended style and the server's property have to follow.
  SetWindowPos(owner, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_TRUE(GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST);
  // `states` is a copy read earlier from another window, so it has to be fetched again.
  states = x_.AtomProperty(platform::NativeWindowId(owner), "_NET_WM_STATE");
  EXPECT_TRUE(std::find(states.begin(), states.end(), "_NET_WM_STATE_ABOVE") != states.end());
}

TEST_F(DisplayWindows, ClicksReachTheWindowUnderThePointerInClientCoordinates) {
  HWND hwnd = Shown({200, 150, 500, 350});
  HWND child = CreateWindowExW(0, ClassName(), L"", WS_CHILD | WS_VISIBLE, 100, 50, 80, 40, hwnd, nullptr, nullptr,
                               &recorder_);
  recorder_.Clear();
  // The window's corner is at 200, 150, so this is client point 30, 20, the one the press must
  // report.
  x_.MoveTo(230, 170);
  // Each move asks the window under the pointer for its cursor first.
  ASSERT_TRUE(Received(hwnd, WM_MOUSEMOVE));
  auto asked = Got(hwnd, {WM_SETCURSOR});
  ASSERT_FALSE(asked.empty());
  // WM_SETCURSOR carries the hit test in the low word and the message that caused it in the high
  // word.
  EXPECT_EQ(LOWORD(asked[0].lParam), HTCLIENT);
  EXPECT_EQ(HIWORD(asked[0].lParam), WM_MOUSEMOVE);
  HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  ASSERT_NE(hand, nullptr);
  SetCursor(hand);
  EXPECT_EQ(GetCursor(), hand);
  x_.Click(1);
  ASSERT_TRUE(Received(hwnd, WM_LBUTTONUP));
  auto seen = Got(hwnd, {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP});
  // The pointer does not move between press and release, so the last two entries are the press and
  // the release, however many moves came before.
  ASSERT_GE(seen.size(), 3u);
  const auto& down = seen[seen.size() - 2];
  EXPECT_EQ(down.message, UINT(WM_LBUTTONDOWN));
  EXPECT_EQ(GET_X_LPARAM(down.lParam), 30);
  EXPECT_EQ(GET_Y_LPARAM(down.lParam), 20);
  EXPECT_EQ(down.wParam & MK_LBUTTON, WPARAM(MK_LBUTTON));
  // The button flags describe the state after the event: set on the press, already clear on the
  // release.
  EXPECT_EQ(seen.back().wParam & MK_LBUTTON, WPARAM(0));

  // Inside the child: the child gets it, in its own coordinates.
  x_.MoveTo(200 + 100 + 5, 150 + 50 + 7);
  x_.Click(3);
  ASSERT_TRUE(Received(child, WM_RBUTTONUP));
  auto inChild = Got(child, {WM_RBUTTONDOWN});
  ASSERT_EQ(inChild.size(), 1u);
  EXPECT_EQ(GET_X_LPARAM(inChild[0].lParam), 5);
  EXPECT_EQ(GET_Y_LPARAM(inChild[0].lParam), 7);
  EXPECT_TRUE(Got(hwnd, {WM_RBUTTONDOWN}).empty());

  // The wheel: a notch is WHEEL_DELTA, with the point on the screen.
  x_.MoveTo(260, 200);
  // X reports the wheel as buttons: 4 is a notch up, giving +WHEEL_DELTA, and 5 a notch down,
  // giving the negative value.
  x_.Click(4);
  x_.Click(5);
  ASSERT_TRUE(Received(hwnd, WM_MOUSEWHEEL, 2));
  auto wheel = Got(hwnd, {WM_MOUSEWHEEL});
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[0].wParam), WHEEL_DELTA);
  EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(wheel[1].wParam), -WHEEL_DELTA);
  // Unlike the clicks above this stays in screen coordinates; in client coordinates the same point
  // would be 60, 50.
  EXPECT_EQ(GET_X_LPARAM(wheel[0].lParam), 260);
  EXPECT_EQ(GET_Y_LPARAM(wheel[0].lParam), 200);
  POINT cursor;
  ASSERT_TRUE(GetCursorPos(&cursor));
  EXPECT_EQ(cursor.x, 260);
  EXPECT_EQ(cursor.y, 200);
}

TEST_F(DisplayWindows, ASecondClickInTimeIsADoubleClickOnlyForClassesThatAskForIt) {
  HWND plain = Shown({10, 10, 110, 110});
  HWND doubles = Shown({200, 10, 300, 110}, WS_POPUP, 0, DoubleClickClass());
  // Two quick clicks on a class without CS_DBLCLKS must stay two plain presses.
  x_.MoveTo(50, 50);
  x_.Click(1);
  x_.Click(1);
  ASSERT_TRUE(Received(plain, WM_LBUTTONUP, 2));
  EXPECT_EQ(Got(plain, {WM_LBUTTONDOWN}).size(), 2u);
  EXPECT_TRUE(Got(plain, {WM_LBUTTONDBLCLK}).empty());

  x_.MoveTo(250, 50);
  x_.Click(1);
  x_.Click(1);
  x_.Click(1);  // a third click starts over
  ASSERT_TRUE(Received(doubles, WM_LBUTTONUP, 3));
  std::vector<UINT> order;
  for (const auto& s : Got(doubles, {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK})) order.push_back(s.message);
  // The second press is replaced by the double click, not followed by it, hence three entries for
  // three clicks.
  EXPECT_EQ(order, std::vector<UINT>({WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN}));
}

TEST_F(DisplayWindows, ACapturedDragKeepsReportingOutsideTheWindow) {
  HWND hwnd = Shown({100, 100, 200, 200});
  // The hook captures on the press and releases on the button's release. Returning false leaves
  // the messages to their usual handling.
  recorder_.hook = [](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
    if (m == WM_LBUTTONDOWN) SetCapture(h);
    if (m == WM_LBUTTONUP) ReleaseCapture();
    return false;
  };
  x_.MoveTo(150, 150);
  x_.Press(1);
  ASSERT_TRUE(Received(hwnd, WM_LBUTTONDOWN));
  x_.MoveTo(400, 50);
  // Waits for the last reported move, as others may arrive on the way: 400 - 100 gives x = 300,
  // and 50 - 100 gives y = -50.
  ASSERT_TRUE(PumpUntil([&] {
    auto moves = Got(hwnd, {WM_MOUSEMOVE});
    return !moves.empty() && GET_X_LPARAM(moves.back().lParam) == 300;
  }));
  // The coordinate macros keep the sign; taken with HIWORD, -50 would read as 65486.
  EXPECT_EQ(GET_Y_LPARAM(Got(hwnd, {WM_MOUSEMOVE}).back().lParam), -50);
  x_.Release(1);
  ASSERT_TRUE(Received(hwnd, WM_LBUTTONUP));
  EXPECT_EQ(GET_X_LPARAM(Got(hwnd, {WM_LBUTTONUP}).back().lParam), 300);
  // Comes from the ReleaseCapture call in the hook.
  EXPECT_TRUE(Received(hwnd, WM_CAPTURECHANGED));
}

TEST_F(DisplayWindows, LeavingATrackedWindowSendsMouseLeaveOnce) {
  HWND hwnd = Shown({100, 100, 200, 200});
  x_.MoveTo(150, 150);
  // The pointer must be known to be inside before tracking is asked for; a request made with the
  // pointer elsewhere would be answered with WM_MOUSELEAVE at once.
  ASSERT_TRUE(Received(hwnd, WM_MOUSEMOVE));
  TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, HOVER_DEFAULT};
  ASSERT_TRUE(TrackMouseEvent(&track));
  x_.MoveTo(500, 500);
  ASSERT_TRUE(Received(hwnd, WM_MOUSELEAVE));
  // A tracking request is used up by the leave it reports, so going in and out again without a new
  // one must add nothing. The pump gives a surplus message time to show up.
  x_.MoveTo(150, 150);
  x_.MoveTo(600, 600);
  Pump(std::chrono::milliseconds(100));
  EXPECT_EQ(Got(hwnd, {WM_MOUSELEAVE}).size(), 1u);
}

TEST_F(DisplayWindows, KeysArriveAsVirtualKeysAndCharacters) {
  HWND hwnd = Shown({100, 100, 300, 200});
  // Key messages go to the focus window, so typing earlier could lose keys.
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == hwnd; }));
  x_.Key(XK_a);
  x_.Key(XK_a, {XK_Shift_L});
  x_.Key(XK_Return);
  // Four keys go up (A, then A and Shift, then Return), but just three characters result, as Shift
  // makes none.
  ASSERT_TRUE(Received(hwnd, WM_KEYUP, 4));
  ASSERT_TRUE(Received(hwnd, WM_CHAR, 3));
  auto down = Got(hwnd, {WM_KEYDOWN});
  ASSERT_GE(down.size(), 4u);
  EXPECT_EQ(down[0].wParam, WPARAM('A'));
  EXPECT_EQ((down[0].lParam >> 16) & 0xFF, 0x1E);  // the PC scan code of A
  // The low word is the repeat count, 1 for a single stroke.
  EXPECT_EQ(down[0].lParam & 0xFFFF, 1);
  std::vector<WPARAM> chars;
  for (const auto& s : Got(hwnd, {WM_CHAR})) chars.push_back(s.wParam);
  EXPECT_EQ(chars, std::vector<WPARAM>({'a', 'A', '\r'}));
  auto up = Got(hwnd, {WM_KEYUP});
  EXPECT_EQ(up[0].wParam, WPARAM('A'));
  // Bits 30 and 31 are both set on a release: the key was down before, and it is now going up.
  EXPECT_EQ((up[0].lParam >> 30) & 3, 3);
  std::vector<WPARAM> keys;
  for (const auto& s : down) keys.push_back(s.wParam);
  // The virtual key is 'A' with or without Shift; the case appears in WM_CHAR alone.
  EXPECT_EQ(keys, std::vector<WPARAM>({'A', VK_SHIFT, 'A', VK_RETURN}));

  // Held keys show in the key state; Alt makes system keys.
  recorder_.Clear();
  bool shiftSeenDown = false;
  recorder_.hook = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT*) {
    // GetKeyState follows the messages the thread has taken, so it is read inside the handler: by
    // the time the test checks, Shift has been released. A negative value means down.
    if (m == WM_KEYDOWN && w == 'B') shiftSeenDown = GetKeyState(VK_SHIFT) < 0;
    return false;
  };
  x_.Key(XK_b, {XK_Shift_L});
  x_.Key(XK_f, {XK_Alt_L});
  // Both Alt and F are expected to go up as system keys, so two releases mark the end of the
  // stroke.
  ASSERT_TRUE(Received(hwnd, WM_SYSKEYUP, 2));
  EXPECT_TRUE(shiftSeenDown);
  EXPECT_GE(GetKeyState(VK_SHIFT), 0);
  auto system = Got(hwnd, {WM_SYSKEYDOWN});
  ASSERT_EQ(system.size(), 2u);
  EXPECT_EQ(system[0].wParam, WPARAM(VK_MENU));
  EXPECT_EQ(system[1].wParam, WPARAM('F'));
  // Bit 29 says that Alt was held when the key went down.
  EXPECT_NE(system[1].lParam & (1 << 29), 0);
}

TEST_F(DisplayWindows, TypedTextArrivesAsCharactersChineseIncluded) {
  HWND hwnd = Shown({100, 100, 300, 200});
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == hwnd; }));
  ASSERT_TRUE(x_.Type(U"Hé中文"));
  // One WM_CHAR for each of the four characters, the Chinese ones included, in the order typed.
  ASSERT_TRUE(Received(hwnd, WM_CHAR, 4));
  std::wstring typed;
  for (const auto& s : Got(hwnd, {WM_CHAR})) typed.push_back(wchar_t(s.wParam));
  EXPECT_EQ(typed, L"Hé中文");
}

TEST_F(DisplayWindows, TheInputMethodComposesDeadKeysIntoOneCharacter) {
  HWND hwnd = Shown({100, 100, 300, 200});
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == hwnd; }));
  // Where the pre-edit text would go: below the caret.
  ASSERT_TRUE(CreateCaret(hwnd, nullptr, 2, 16));
  EXPECT_TRUE(SetCaretPos(20, 30));
  // The caret's top is at y = 30 and it is 16 high, so the point just below it is y = 46.
  COMPOSITIONFORM form{CFS_POINT, {20, 46}, {}};
  HIMC context = ImmGetContext(hwnd);
  EXPECT_TRUE(ImmSetCompositionWindow(context, &form));
  ImmReleaseContext(hwnd, context);
  DestroyCaret();

  // The dead key alone must yield no character. Comparing the whole string makes a separate accent
  // or a plain e in front of the result fail.
  ASSERT_TRUE(x_.TypeKeySym(XK_dead_acute));
  x_.Key(XK_e);
  ASSERT_TRUE(Received(hwnd, WM_CHAR));
  std::wstring typed;
  for (const auto& s : Got(hwnd, {WM_CHAR})) typed.push_back(wchar_t(s.wParam));
  EXPECT_EQ(typed, L"é");
}

TEST_F(DisplayWindows, ClickingAnotherWindowMovesActivationAndFocus) {
  HWND first = Shown({10, 10, 110, 110});
  HWND second = Shown({200, 10, 300, 110});
  // The window shown last is the active one. This is waited for so that the messages of showing it
  // are over before the record is cleared, and what follows comes from the click.
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == second; }));
  recorder_.Clear();
  x_.MoveTo(50, 50);
  x_.Click(1);
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == first && GetFocus() == first; }));
  auto activated = Got(first, {WM_ACTIVATE});
  ASSERT_FALSE(activated.empty());
  // The low word of wParam tells activation from deactivation; the last message is taken because
  // it gives the state the window ended in.
  EXPECT_NE(LOWORD(activated.back().wParam), WA_INACTIVE);
  auto deactivated = Got(second, {WM_ACTIVATE});
  ASSERT_FALSE(deactivated.empty());
  EXPECT_EQ(LOWORD(deactivated.back().wParam), WA_INACTIVE);
  EXPECT_FALSE(Got(first, {WM_SETFOCUS}).empty());
  EXPECT_FALSE(Got(second, {WM_KILLFOCUS}).empty());
}

TEST_F(DisplayWindows, AnOpenMenuHoldsThePointerUntilAClickElsewhere) {
  HWND main = Shown({10, 10, 410, 410});
  HWND menu = Shown({50, 50, 150, 150}, WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
  // The menu is shown second and has to take the focus, because losing it is the signal checked at
  // the end.
  ASSERT_TRUE(PumpUntil([&] { return GetFocus() == menu; }));
  // The server lets one client at a time grab the pointer, so a failed attempt by the test shows
  // that the layer holds the grab.
  EXPECT_FALSE(x_.PointerGrabbable());
  // A click inside stays with the menu.
  x_.MoveTo(100, 100);
  x_.Click(1);
  ASSERT_TRUE(Received(menu, WM_LBUTTONUP));
  EXPECT_FALSE(x_.PointerGrabbable());
  // A click outside takes the focus away, which closes menus, and frees the pointer.
  x_.MoveTo(300, 300);
  x_.Click(1);
  ASSERT_TRUE(Received(menu, WM_KILLFOCUS));
  // The release travels on the layer's connection, so the pointer may become free slightly after
  // the focus message.
  EXPECT_TRUE(PumpUntil([&] { return x_.PointerGrabbable(); }));
  (void)main;
}

TEST_F(DisplayWindows, LayeredOpacityAndFadingReadBackFromTheServer) {
  HWND hwnd = Shown({100, 100, 200, 200}, WS_POPUP, WS_EX_LAYERED);
  unsigned long xid = platform::NativeWindowId(hwnd);
  ASSERT_TRUE(SetLayeredWindowAttributes(hwnd, 0, 128, LWA_ALPHA));
  x_.Sync();
  // The property is a 32-bit scale: alpha 128 is 0x80, and times 0x01010101 it gives 0x80808080.
  EXPECT_EQ(x_.CardinalProperty(xid, "_NET_WM_WINDOW_OPACITY"), std::vector<unsigned long>({0x80808080ul}));
  BYTE alpha = 0;
  ASSERT_TRUE(GetLayeredWindowAttributes(hwnd, nullptr, &alpha, nullptr));
  EXPECT_EQ(alpha, 128);

  // A fade-out steps the opacity down on the clock, hides, and leaves the
  // window's own opacity as it was.
  std::atomic<unsigned long> lowest{~0ul};
  std::atomic<bool> fading{true};
  // AnimateWindow keeps the test's thread busy until the fade is over, so a second thread has to
  // look at the values in between. It opens its own connection instead of sharing the fixture's
  // between threads.
  std::thread watcher([&] {
    XClient watch;
    while (fading) {
      auto value = watch.CardinalProperty(xid, "_NET_WM_WINDOW_OPACITY");
      if (!value.empty() && value[0] < lowest) lowest = value[0];
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  EXPECT_TRUE(AnimateWindow(hwnd, 300, AW_BLEND | AW_HIDE));
  // The flag must be cleared before the join, or the watcher would never end; the join in turn
  // must come before its result is read.
  fading = false;
  watcher.join();
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_TRUE(PumpUntil([&] { return !x_.Viewable(xid); }));
  // At least one reading fell below the window's own opacity, so the fade really went through
  // lower steps rather than just hiding the window.
  EXPECT_LT(lowest.load(), 0x80808080ul);
  // Restored after hiding, so that showing the window again does not bring it back faded.
  EXPECT_EQ(x_.CardinalProperty(xid, "_NET_WM_WINDOW_OPACITY"), std::vector<unsigned long>({0x80808080ul}));
  EXPECT_FALSE(AnimateWindow(hwnd, 100, AW_BLEND | AW_HIDE));  // already hidden
}

TEST_F(DisplayWindows, AFadeKeepsPaintingAnsweringAndTakingInputForOtherWindows) {
  HWND fading = Shown({40, 40, 240, 240});
  HWND other = Shown({400, 100, 600, 300});
  // Messages handled while AnimateWindow runs, and after it returned.
  std::atomic<bool> animating{false};
  // The hook adds to the lists on the test's thread while the other thread searches them, so both
  // sides take this lock, and each for one short step.
  std::mutex lock;
  std::vector<std::pair<HWND, UINT>> during, after;
  recorder_.hook = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* result) {
    if (m == WM_PAINT || m == WM_APP || m == WM_LBUTTONDOWN) {
      std::lock_guard<std::mutex> guard(lock);
      (animating ? during : after).push_back({h, m});
    }
    // The 7 lets the sender tell this answer from a default result of 0.
    if (m == WM_APP) {
      *result = 7;
      return true;
    }
    return false;
  };
  auto seen = [&](const std::vector<std::pair<HWND, UINT>>& list, HWND h, UINT m) {
    std::lock_guard<std::mutex> guard(lock);
    return std::count(list.begin(), list.end(), std::make_pair(h, m)) > 0;
  };
  // Another thread answers from outside while the fade runs: a sent
  // message, a click on the other window and then one on the fading one.
  std::atomic<bool> clickedFading{false};
  std::thread outside([&] {
    XClient input;
    // Blocks until the windows' thread handles the message. That thread does not run its messages
    // before AnimateWindow does, so an answer during the fade is what lets this thread go on.
    EXPECT_EQ(SendMessageW(other, WM_APP, 0, 0), 7);
    input.MoveTo(500, 200);
    input.Click(1);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The first click must be handled before the pointer moves to the fading window. The limit
    // lets the thread end, and the test fail, when the click never arrives.
    while (!seen(during, other, WM_LBUTTONDOWN) && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    input.MoveTo(140, 140);
    input.Click(1);
    clickedFading = true;
  });
  // As the login window does: the next window shown, then the fade.
  InvalidateRect(other, nullptr, FALSE);
  // Set before the call and cleared straight after it, so that what is handled inside
  // AnimateWindow lands in `during`.
  animating = true;
  const DWORD start = GetTickCount();
  // Two seconds leave room for the message and both clicks to happen while the fade is running.
  EXPECT_TRUE(AnimateWindow(fading, 2000, AW_BLEND | AW_HIDE));
  const DWORD took = GetTickCount() - start;
  animating = false;
  outside.join();
  EXPECT_GE(took, 2000u);
  EXPECT_FALSE(IsWindowVisible(fading));
  EXPECT_TRUE(seen(during, other, WM_PAINT));
  EXPECT_TRUE(seen(during, other, WM_APP));
  EXPECT_TRUE(seen(during, other, WM_LBUTTONDOWN));
  // Input for the fading window waits until the animation has ended.
  EXPECT_TRUE(clickedFading);
  // The click must be held back, not lost: absent during the fade, then delivered once the thread
  // runs its messages again.
  EXPECT_FALSE(seen(during, fading, WM_LBUTTONDOWN));
  EXPECT_TRUE(PumpUntil([&] { return seen(after, fading, WM_LBUTTONDOWN); }));
}

#if __has_include(<win/gdi.h>)
TEST_F(DisplayWindows, AWindowRegionShapesTheWindowOnTheServer) {
  HWND hwnd = Shown({100, 100, 200, 200});
  unsigned long xid = platform::NativeWindowId(hwnd);
  // Reads the window's bounding shape as {x, y, width, height} lists, so that it can be compared
  // directly. Xlib allocates the array, which is freed here.
  auto shape = [&] {
    int count = 0, ordering = 0;
    XRectangle* rects = XShapeGetRectangles(x_.display(), xid, ShapeBounding, &count, &ordering);
    std::vector<std::vector<int>> result;
    for (int i = 0; i < count; ++i) result.push_back({rects[i].x, rects[i].y, rects[i].width, rects[i].height});
    if (rects) XFree(rects);
    return result;
  };
  // The layer's requests travel on its own connection, which the server may
  // serve after the test's query: wait for the shape to arrive.
  const std::vector<std::vector<int>> rect{{10, 10, 50, 30}};
  // The region is given by its edges, the shape by its size: 10 to 60 and 10 to 40 become 50 x 30.
  // After a successful call the system owns the region, so the test does not delete it.
  ASSERT_EQ(SetWindowRgn(hwnd, CreateRectRgn(10, 10, 60, 40), TRUE), 1);
  EXPECT_TRUE(PumpUntil([&] { return shape() == rect; }));

  // Rounded corners: several bands, none wider than the window, the top one
  // narrower than the middle.
  ASSERT_EQ(SetWindowRgn(hwnd, CreateRoundRectRgn(0, 0, 100, 100, 20, 20), TRUE), 1);
  // The shape before this was a single rectangle, so more than two show that the new region has
  // arrived.
  ASSERT_TRUE(PumpUntil([&] { return shape().size() > 2; }));
  auto bands = shape();
  int widest = 0;
  for (const auto& band : bands) widest = std::max(widest, band[2]);
  EXPECT_LE(widest, 100);
  EXPECT_LT(bands.front()[2], widest);

  // A null region takes the shape away altogether, instead of setting one as large as the window.
  ASSERT_EQ(SetWindowRgn(hwnd, nullptr, TRUE), 1);
  EXPECT_TRUE(PumpUntil([&] {
    // Starts as True so that a query which wrote nothing could not pass for an unshaped window.
    Bool bounding = True, clip = False;
    int bx, by, cx, cy;
    unsigned bw, bh, cw, ch;
    XShapeQueryExtents(x_.display(), xid, &bounding, &bx, &by, &bw, &bh, &clip, &cx, &cy, &cw, &ch);
    return !bounding;
  }));
}
#endif

// A WM_PAINT handler that draws with `draw` straight into the back buffer.
std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> PaintWith(std::function<void(cairo_t*)> draw) {
  // `draw` is captured by value because the returned hook runs long after this call has ended. It
  // receives a context that belongs to the hook and must not destroy it.
  return [draw](HWND h, UINT m, WPARAM, LPARAM, LRESULT* result) {
    if (m != WM_PAINT) return false;
    PAINTSTRUCT paint;
    BeginPaint(h, &paint);
    cairo_surface_t* buffer = platform::WindowBackBuffer(h);
    cairo_t* cr = cairo_create(buffer);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(buffer);
    // Drawing has to be finished by now: EndPaint is what brings the buffer to the screen.
    EndPaint(h, &paint);
    *result = 0;
    return true;
  };
}

#if __has_include(<win/gdi.h>)
// A 100 x 100 picture of premultiplied pixels: columns 0-39 clear, 40-59
// red at a quarter alpha, 60-79 red at half alpha, 80-99 opaque red.
struct LayeredPicture {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  LayeredPicture() {
    BITMAPINFO info{};
    // The negative height makes the rows run from the top down, so pixel x, y is simply y * 100 +
    // x.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), 100, -100, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    // The pixel memory belongs to the bitmap and goes away with it.
    bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* pixels = static_cast<uint32_t*>(bits);
    for (int y = 0; y < 100; ++y) {
      for (int x = 0; x < 100; ++x) {
        // Premultiplied means that red is scaled by alpha: at half alpha (0x80) full red is stored
        // as 0x80 too, giving 0x80800000.
        pixels[y * 100 + x] = x < 40 ? 0u : x < 60 ? 0x40400000u : x < 80 ? 0x80800000u : 0xFFFF0000u;
      }
    }
    old = SelectObject(dc, bitmap);
  }
  ~LayeredPicture() {
    // A bitmap cannot be deleted while selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  BOOL ShowIn(HWND hwnd) {
    POINT origin{0, 0};
    // A constant alpha of 255 changes nothing, which leaves the blending to the alpha of the
    // pixels. The null position and size in the call below keep the window where it is.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    return UpdateLayeredWindow(hwnd, nullptr, nullptr, nullptr, dc, &origin, 0, &blend, ULW_ALPHA);
  }
};

// A window's depth and its raw 32-bit pixel, alpha included.
int DepthOf(Display* d, unsigned long xid) {
  XWindowAttributes attributes{};
  // 0 stands for a failed query; no real window that shows pixels has that depth.
  return XGetWindowAttributes(d, xid, &attributes) ? attributes.depth : 0;
}
unsigned long RawPixel(Display* d, unsigned long xid, int x, int y) {
  // The window must be viewable and the point inside it, otherwise the server answers with an
  // error. Callers make sure of that first.
  XImage* image = XGetImage(d, xid, x, y, 1, 1, AllPlanes, ZPixmap);
  // All bits set marks a failed read and matches none of the colours the tests expect.
  if (!image) return ~0ul;
  unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  return pixel;
}

TEST_F(DisplayWindows, ALayeredPictureShowsTheDesktopWhereItIsClearWithoutACompositor) {
  Display* d = x_.display();
  const unsigned long root = DefaultRootWindow(d);
  // Gives the desktop a known colour to recognise behind the window. Setting the background does
  // not repaint what is on the screen; the clear does.
  XSetWindowBackground(d, root, 0x3366CC);
  XClearWindow(d, root);
  XSync(d, False);
  HWND hwnd = Shown({100, 100, 200, 200}, WS_POPUP, WS_EX_LAYERED);
  LayeredPicture picture;
  ASSERT_TRUE(picture.ShowIn(hwnd));
  // Clear and faint pixels let the desktop through; from half alpha up the
  // picture shows in its own colour, not darkened by its alpha.
  EXPECT_TRUE(PumpUntil([&] { return x_.Pixel(root, 190, 150) == 0xFF0000; }));
  EXPECT_EQ(x_.Pixel(root, 170, 150), 0xFF0000ul);
  EXPECT_EQ(x_.Pixel(root, 150, 150), 0x3366CCul);
  EXPECT_EQ(x_.Pixel(root, 110, 150), 0x3366CCul);

  // A click on a clear pixel goes to what is below it.
  x_.MoveTo(110, 150);
  x_.Click();
  // The second click also serves as a marker: events arrive in order, so once it is seen, a press
  // from the first would have been recorded already.
  x_.MoveTo(190, 150);
  x_.Click();
  ASSERT_TRUE(PumpUntil([&] { return !Got(hwnd, {WM_LBUTTONDOWN}).empty(); }));
  auto presses = Got(hwnd, {WM_LBUTTONDOWN});
  EXPECT_EQ(presses.size(), 1u);
  // 190 - 100: the one press came from the opaque column.
  EXPECT_EQ(LOWORD(presses[0].lParam), 90);

  // A round-corner region still cuts the picture's opaque part.
  ASSERT_EQ(SetWindowRgn(hwnd, CreateRectRgn(0, 0, 90, 100), TRUE), 1);
  EXPECT_TRUE(PumpUntil([&] { return x_.Pixel(root, 195, 150) == 0x3366CC; }));
  EXPECT_EQ(x_.Pixel(root, 185, 150), 0xFF0000ul);
  // The display is shared by the program's tests, so the desktop goes back to black.
  XSetWindowBackground(d, root, 0);
  XClearWindow(d, root);
  XSync(d, False);
}

TEST_F(DisplayWindows, WithACompositorALayeredPictureKeepsItsAlphaOnTheServer) {
  Display* d = x_.display();
  // The compositing manager announces itself by owning this selection.
  ::Window compositor = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, XInternAtom(d, "_NET_WM_CM_S0", False), compositor, CurrentTime);
  XSync(d, False);

  // Layered from the start: made for alpha before it is first shown.
  HWND layered = Shown({100, 100, 200, 200}, WS_POPUP, WS_EX_LAYERED);
  unsigned long xid = platform::NativeWindowId(layered);
  // 32 bits leave room for alpha; the default depth is what a plain window gets, as checked below.
  EXPECT_EQ(DepthOf(d, xid), 32);
  LayeredPicture picture;
  ASSERT_TRUE(picture.ShowIn(layered));
  EXPECT_TRUE(PumpUntil([&] { return RawPixel(d, xid, 90, 50) == 0xFFFF0000ul; }));
  EXPECT_EQ(RawPixel(d, xid, 70, 50), 0x80800000ul);  // premultiplied, as compositors blend
  EXPECT_EQ(RawPixel(d, xid, 10, 50), 0ul);

  // Shown plain, then layered: made again on the alpha visual, still shown,
  // still titled.
  HWND later = Shown({300, 100, 400, 200});
  unsigned long before = platform::NativeWindowId(later);
  EXPECT_EQ(DepthOf(d, before), DefaultDepth(d, DefaultScreen(d)));
  // An X window's visual is fixed when it is created, so this change needs a new X window behind
  // the same HWND. An id fetched earlier is then stale and must be asked for again, as `after` is.
  SetWindowLongW(later, GWL_EXSTYLE, GetWindowLongW(later, GWL_EXSTYLE) | WS_EX_LAYERED);
  ASSERT_TRUE(picture.ShowIn(later));
  unsigned long after = platform::NativeWindowId(later);
  EXPECT_NE(after, before);
  EXPECT_EQ(DepthOf(d, after), 32);
  // Viewable is checked first because a pixel cannot be read from a window that is not.
  EXPECT_TRUE(PumpUntil([&] { return x_.Viewable(after) && RawPixel(d, after, 90, 50) == 0xFFFF0000ul; }));
  EXPECT_EQ(x_.Utf8Property(after, "_NET_WM_NAME"), "test");

  // A plain window on the alpha visual stays opaque.
  ASSERT_TRUE(SetLayeredWindowAttributes(later, 0, 255, LWA_ALPHA));
  recorder_.hook = PaintWith([](cairo_t* cr) {
    // SOURCE replaces the pixels, alpha included. With the default operator a fully transparent
    // colour would leave the old content in place.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 50, 0, 50, 100);
    cairo_fill(cr);
  });
  InvalidateRect(later, nullptr, FALSE);
  EXPECT_TRUE(PumpUntil([&] { return RawPixel(d, after, 70, 50) == 0xFF0000FFul; }));
  // Column 10 was painted with alpha 0 and must still reach the server as opaque black; column 70
  // lies in the blue half.
  EXPECT_EQ(RawPixel(d, after, 10, 50), 0xFF000000ul);
  // Destroying the owner gives up the selection, so later tests run without a compositor again.
  XDestroyWindow(d, compositor);
  XSync(d, False);
}
#endif

TEST_F(DisplayWindows, EndPaintShowsWhatWasPaintedAndExposureNeedsNoRepaint) {
  HWND hwnd = Shown({100, 100, 200, 180});
  unsigned long xid = platform::NativeWindowId(hwnd);
  recorder_.hook = PaintWith([](cairo_t* cr) {
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0, 0, 1);
    cairo_rectangle(cr, 10, 10, 20, 20);
    cairo_fill(cr);
  });
  InvalidateRect(hwnd, nullptr, FALSE);
  ASSERT_TRUE(Received(hwnd, WM_PAINT));
  // WM_PAINT is recorded before the picture has reached the server, hence the second wait.
  ASSERT_TRUE(PumpUntil([&] { return x_.Pixel(xid, 50, 50) == 0xFF0000; }));
  EXPECT_EQ(x_.Pixel(xid, 15, 15), 0x0000FFul);

  // Covered and uncovered again: shown from the back buffer, no WM_PAINT.
  recorder_.Clear();
  // Reaches from 90 to 190 on the screen, over both test points, which lie at 150, 150 and 115,
  // 115.
  HWND cover = CreateWindowExW(0, ClassName(), L"", WS_POPUP, 90, 90, 100, 100, nullptr, nullptr, nullptr, nullptr);
  windows_.push_back(cover);
  ShowWindow(cover, SW_SHOWNA);
  // The cover must really be up before it is destroyed, or nothing would be exposed.
  PumpUntil([&] { return x_.Viewable(platform::NativeWindowId(cover)); });
  DestroyWindow(cover);
  Pump(std::chrono::milliseconds(100));
  EXPECT_EQ(x_.Pixel(xid, 50, 50), 0xFF0000ul);
  EXPECT_EQ(x_.Pixel(xid, 15, 15), 0x0000FFul);
  EXPECT_TRUE(Got(hwnd, {WM_PAINT}).empty());
}

TEST_F(DisplayWindows, FilesDroppedFromAnotherProgramArriveAsDropFiles) {
  HWND refuses = Shown({400, 100, 500, 200});
  HWND hwnd = Shown({100, 100, 300, 300});
  DragAcceptFiles(hwnd, TRUE);
  unsigned long target = platform::NativeWindowId(hwnd);
  // Accepting files announces itself through this property, which drag sources look for; the other
  // window never asked and must not have it.
  ASSERT_TRUE(PumpUntil([&] { return !x_.CardinalProperty(target, "XdndAware").empty(); }));
  EXPECT_TRUE(x_.CardinalProperty(platform::NativeWindowId(refuses), "XdndAware").empty());

  std::vector<std::wstring> names;
  POINT at{};
  recorder_.hook = [&](HWND, UINT m, WPARAM w, LPARAM, LRESULT* result) {
    if (m != WM_DROPFILES) return false;
    HDROP drop = reinterpret_cast<HDROP>(w);
    // The index 0xFFFFFFFF asks for the number of files instead of a name.
    UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      // Without a buffer the call returns the length, terminator not counted. The second call
      // passes one more, because the terminator goes into the slot the string keeps after its last
      // character.
      std::wstring name(DragQueryFileW(drop, i, nullptr, 0), L'\0');
      DragQueryFileW(drop, i, name.data(), UINT(name.size() + 1));
      names.push_back(name);
    }
    DragQueryPoint(drop, &at);
    // Frees the drop's memory, so names and point have to be read before it.
    DragFinish(drop);
    *result = 0;
    return true;
  };
  // Five lines, two of them usable: the comment, the http address and the file on another host
  // must be skipped. The escapes decode as UTF-8, so %20 is a space and %E4%B8%AD is one Chinese
  // character.
  DragSource source(x_.display(),
                    "# dragged from a file manager\r\nfile:///tmp/a%20b.png\r\nhttp://example.com/x\r\n"
                    "file://otherhost/tmp/no\r\nfile://localhost/tmp/%E4%B8%AD.txt\r\n");
  long data[5];
  source.Enter(target);
  source.Position(target, 150, 170);
  ASSERT_TRUE(PumpUntil([&] { return source.Poll("XdndStatus", data); }));
  // The low bit of the second slot says whether the target accepts.
  EXPECT_EQ(data[1] & 1, 1);  // accepted
  source.Send(target, "XdndDrop", 0, CurrentTime);
  // Polling does two jobs here: it hands over the file list when the target requests it and
  // watches for the end. Without it the target would wait for its data.
  ASSERT_TRUE(PumpUntil([&] { return source.Poll("XdndFinished", data); }));
  EXPECT_EQ(data[1] & 1, 1);
  ASSERT_TRUE(Received(hwnd, WM_DROPFILES));
  EXPECT_EQ(names, std::vector<std::wstring>({L"/tmp/a b.png", L"/tmp/中.txt"}));
  // The drop point is the last position sent, in client coordinates: 150 - 100 and 170 - 100.
  EXPECT_EQ(at.x, 50);
  EXPECT_EQ(at.y, 70);

  // A window that takes no files refuses the drag.
  unsigned long other = platform::NativeWindowId(refuses);
  source.Enter(other);
  source.Position(other, 450, 150);
  ASSERT_TRUE(PumpUntil([&] { return source.Poll("XdndStatus", data); }));
  // The target still answers the position message, but with the accept bit clear.
  EXPECT_EQ(data[1] & 1, 0);
  source.Send(other, "XdndLeave", 0);
  // Gives a wrongly delivered drop time to arrive before its absence is checked.
  Pump(std::chrono::milliseconds(50));
  EXPECT_TRUE(Got(refuses, {WM_DROPFILES}).empty());
}

TEST_F(DisplayWindows, AWaitingThreadWakesForDisplayInput) {
  // The window's thread sleeps in GetMessageW with nothing posted: the click
  // alone must wake it.
  UiThread ui(&recorder_);
  HWND hwnd = ui.hwnd();
  SetWindowPos(hwnd, nullptr, 300, 300, 100, 100, SWP_NOZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE);
  unsigned long xid = platform::NativeWindowId(hwnd);
  // The window manager may still be placing the window when it shows:
  // click where the server says it is, once it stands still.
  int x = -1, y = -1, width = 0, height = 0;
  // The time of the last change in position. The coordinates start at -1, so the first reading
  // normally counts as a change, and the window must then stay put for over 100 ms.
  auto still = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitUntil([&] {
    int px = x, py = y;
    if (!x_.Viewable(xid) || !x_.Geometry(xid, &x, &y, &width, &height)) return false;
    if (x != px || y != py) still = std::chrono::steady_clock::now();
    return std::chrono::steady_clock::now() - still > std::chrono::milliseconds(100);
  }));
  x_.MoveTo(x + 20, y + 30);
  x_.Click(1);
  ASSERT_TRUE(WaitUntil([&] { return Got(hwnd, {WM_LBUTTONUP}).size() == 1; }));
  auto down = Got(hwnd, {WM_LBUTTONDOWN});
  ASSERT_EQ(down.size(), 1u);
  // The click was placed relative to the corner the server reported, so the client point is 20, 30
  // wherever the window ended up.
  EXPECT_EQ(GET_X_LPARAM(down[0].lParam), 20);
  EXPECT_EQ(GET_Y_LPARAM(down[0].lParam), 30);
}

}  // namespace
