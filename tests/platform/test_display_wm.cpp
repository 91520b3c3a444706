// Windows under a real window manager (openbox): what it does to them arrives
// as the platform's messages, and what the program asks reaches it.
#include "test_display_support.h"

namespace displaytest {
// Initialised at namespace scope, so UseDisplay runs during static initialisation, ahead of the
// test bodies. The pointer itself is const, so Environment() hands out the same object throughout
// the run.
DisplayEnvironment* const theEnvironment = UseDisplay(true);
DisplayEnvironment* Environment() { return theEnvironment; }
}  // namespace displaytest

namespace {

using namespace displaytest;
using WindowManager = DisplayTest;

// The ICCCM number for an iconified window. It serves both ways here: as the state asked for in
// WM_CHANGE_STATE and as the first value expected in the WM_STATE property.
constexpr long kIconicState = 3;

// Reads the property from the X server at every call, so it can be polled inside PumpUntil. A
// window with no such property gives an empty list and counts as not having the state.
bool HasState(XClient& x, unsigned long xid, const char* state) {
  auto states = x.AtomProperty(xid, "_NET_WM_STATE");
  return std::find(states.begin(), states.end(), state) != states.end();
}

// A frameless window whose top strip answers as a caption, as skinned
// windows do.
bool CaptionOnTop(HWND h, UINT m, WPARAM, LPARAM l, LRESULT* result) {
  if (m != WM_NCHITTEST) return false;
  POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
  // The hit test carries screen coordinates, and the strip is measured from the window's top. With
  // the window at (200,200), a pointer at (300,210) becomes (100,10), and 10 < 30 makes it
  // caption.
  ScreenToClient(h, &p);
  *result = p.y < 30 ? HTCAPTION : HTCLIENT;
  return true;
}

TEST_F(WindowManager, AFramedWindowSitsWhereItWasPut) {
  HWND hwnd = Shown({100, 120, 500, 420}, WS_OVERLAPPEDWINDOW);
  unsigned long xid = platform::NativeWindowId(hwnd);
  int x, y, width, height;
  // The window manager places and frames the window in its own time, so the X geometry is polled
  // until it settles. Only then is it worth comparing with what GetWindowRect says.
  ASSERT_TRUE(PumpUntil([&] { return x_.Geometry(xid, &x, &y, &width, &height) && x == 100 && y == 120; }))
      << x << "," << y;
  EXPECT_EQ(width, 400);
  EXPECT_EQ(height, 300);
  RECT rect;
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.top, 120);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_EQ(info.rcMonitor.right, 1280);
  EXPECT_EQ(info.rcMonitor.bottom, 800);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
}

// Each request goes to the root window as a task bar or pager would send it, and must come back as
// one WM_SYSCOMMAND. The recorder keeps adding up, so the expected list grows until it is cleared.
TEST_F(WindowManager, MinimiseMaximiseAndRestoreByTheWindowManagerArriveAsCommands) {
  HWND hwnd = Shown({100, 100, 500, 400}, WS_OVERLAPPEDWINDOW);
  unsigned long xid = platform::NativeWindowId(hwnd);
  auto commands = [&] {
    std::vector<WPARAM> seen;
    // Windows keeps the low four bits of a system command for its own use, so they are masked off
    // before comparing with the SC_ constants.
    for (const auto& s : Got(hwnd, {WM_SYSCOMMAND})) seen.push_back(s.wParam & 0xFFF0);
    return seen;
  };

  // What a task bar's minimise does (XIconifyWindow).
  x_.RootMessage(xid, "WM_CHANGE_STATE", kIconicState);
  ASSERT_TRUE(PumpUntil([&] { return IsIconic(hwnd); }));
  EXPECT_EQ(commands(), std::vector<WPARAM>({SC_MINIMIZE}));
  // Showing the window may have recorded sizes already, so only the last one is checked.
  auto sizes = Got(hwnd, {WM_SIZE});
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(sizes.back().wParam, WPARAM(SIZE_MINIMIZED));

  // A task bar click brings it back.
  x_.RootMessage(xid, "_NET_ACTIVE_WINDOW", 2, CurrentTime);
  ASSERT_TRUE(PumpUntil([&] { return !IsIconic(hwnd); }));
  EXPECT_EQ(commands(), std::vector<WPARAM>({SC_MINIMIZE, SC_RESTORE}));

  // The maximise button.
  recorder_.Clear();
  Atom vert = XInternAtom(x_.display(), "_NET_WM_STATE_MAXIMIZED_VERT", False);
  Atom horz = XInternAtom(x_.display(), "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  // The values follow the EWMH layout: 1 adds the states (0 removes them), then come the two
  // properties changed together, and the closing 2 says that a pager or task bar is asking.
  x_.RootMessage(xid, "_NET_WM_STATE", 1, long(vert), long(horz), 2);
  ASSERT_TRUE(PumpUntil([&] { return IsZoomed(hwnd) != FALSE; }));
  EXPECT_EQ(commands(), std::vector<WPARAM>({SC_MAXIMIZE}));
  // The zoomed state and the new size can arrive separately, so the width gets its own wait. The
  // bound of 1000 lies well above the restored 400 and leaves room for a frame within the 1280
  // screen.
  ASSERT_TRUE(PumpUntil([&] {
    RECT rect;
    GetWindowRect(hwnd, &rect);
    return rect.right - rect.left > 1000;
  }));
  sizes = Got(hwnd, {WM_SIZE});
  EXPECT_EQ(sizes.back().wParam, WPARAM(SIZE_MAXIMIZED));

  // And back.
  x_.RootMessage(xid, "_NET_WM_STATE", 0, long(vert), long(horz), 2);
  ASSERT_TRUE(PumpUntil([&] {
    RECT rect;
    GetWindowRect(hwnd, &rect);
    return !IsZoomed(hwnd) && rect.right - rect.left == 400;
  }));
  EXPECT_EQ(commands(), std::vector<WPARAM>({SC_MAXIMIZE, SC_RESTORE}));
}

// The opposite direction: ShowWindow is called here and the outcome is read from the X properties
// the window manager keeps, not from the platform's own idea of the state.
TEST_F(WindowManager, TheProgramsOwnMinimiseAndMaximiseReachTheWindowManager) {
  HWND hwnd = Shown({100, 100, 500, 400}, WS_OVERLAPPEDWINDOW);
  unsigned long xid = platform::NativeWindowId(hwnd);
  ShowWindow(hwnd, SW_MAXIMIZE);
  EXPECT_TRUE(PumpUntil([&] {
    return HasState(x_, xid, "_NET_WM_STATE_MAXIMIZED_VERT") && HasState(x_, xid, "_NET_WM_STATE_MAXIMIZED_HORZ");
  }));
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_TRUE(PumpUntil([&] { return !HasState(x_, xid, "_NET_WM_STATE_MAXIMIZED_VERT"); }));
  ShowWindow(hwnd, SW_MINIMIZE);
  EXPECT_TRUE(PumpUntil([&] {
    // The property may not be there yet, so emptiness is tested before its first value is read.
    auto state = x_.CardinalProperty(xid, "WM_STATE");
    return !state.empty() && long(state[0]) == kIconicState;
  }));
  EXPECT_TRUE(IsIconic(hwnd));
  ShowWindow(hwnd, SW_RESTORE);
  EXPECT_TRUE(PumpUntil([&] { return x_.Viewable(xid); }));
  // Leaves time for late notifications to be handled. Without it the check below that no command
  // arrived could pass merely because it looked too early.
  Pump(std::chrono::milliseconds(100));
  EXPECT_FALSE(IsIconic(hwnd));
  // What the window manager did at the program's request came back as no
  // command: the program already knew.
  EXPECT_TRUE(Got(hwnd, {WM_SYSCOMMAND}).empty());
}

TEST_F(WindowManager, TheCloseButtonSendsCloseAndTheWindowGoes) {
  HWND hwnd = Shown({100, 100, 300, 300}, WS_OVERLAPPEDWINDOW);
  unsigned long xid = platform::NativeWindowId(hwnd);
  x_.RootMessage(xid, "_NET_CLOSE_WINDOW", CurrentTime, 2);
  // Nothing in the test destroys the window. The request has to travel through SC_CLOSE and
  // WM_CLOSE to the default handling, which ends in WM_DESTROY, and the recorded order below shows
  // each stage.
  ASSERT_TRUE(PumpUntil([&] { return !IsWindow(hwnd); }));
  std::vector<UINT> order;
  for (const auto& s : Got(hwnd, {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY})) order.push_back(s.message);
  EXPECT_EQ(order, std::vector<UINT>({WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}));
}

// The pointer goes from (300,210) to (400,260) in ten steps, a shift of (100,50), so a window that
// started at (200,200) must end at (300,250).
TEST_F(WindowManager, DraggingTheCaptionTheProgramReportsMovesTheWindow) {
  HWND hwnd = Shown({200, 200, 500, 400}, WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX);
  recorder_.hook = CaptionOnTop;
  x_.MoveTo(300, 210);
  Pump(std::chrono::milliseconds(50));
  x_.Press(1);
  // The button stays down until the program has seen the caption press. Moving earlier would mix
  // the drag with a press still waiting to be handled.
  ASSERT_TRUE(Received(hwnd, WM_NCLBUTTONDOWN));
  EXPECT_EQ(Got(hwnd, {WM_NCLBUTTONDOWN}).back().wParam, WPARAM(HTCAPTION));
  for (int step = 1; step <= 10; ++step) {
    x_.MoveTo(300 + step * 10, 210 + step * 5);
    Pump(std::chrono::milliseconds(10));
  }
  x_.Release(1);
  ASSERT_TRUE(PumpUntil([&] {
    RECT rect;
    GetWindowRect(hwnd, &rect);
    return rect.left == 300 && rect.top == 250;
  }));
  EXPECT_FALSE(Got(hwnd, {WM_MOVE}).empty());
  // A press on the caption is a non-client press and must not reach the window as a client click
  // too.
  EXPECT_TRUE(Got(hwnd, {WM_LBUTTONDOWN}).empty());
}

// A tap (press and release together, as touchpads and xdotool click) on a
// caption starts no move: the window stays where it is when the pointer goes on.
TEST_F(WindowManager, ACaptionClickLeavesTheWindowWhereItWas) {
  HWND hwnd = Shown({200, 200, 500, 400}, WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX);
  recorder_.hook = CaptionOnTop;
  x_.MoveTo(300, 210);
  Pump(std::chrono::milliseconds(50));
  x_.Click(1);
  ASSERT_TRUE(Received(hwnd, WM_NCLBUTTONDOWN));
  // Gives a wrongly started move time to take hold before the pointer travels, so that the loop
  // below would drag the window and expose it.
  Pump(std::chrono::milliseconds(100));
  for (int step = 1; step <= 10; ++step) {
    x_.MoveTo(300 + step * 10, 210 + step * 5);
    Pump(std::chrono::milliseconds(10));
  }
  Pump(std::chrono::milliseconds(100));
  RECT rect;
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, 200);
  EXPECT_EQ(rect.top, 200);
  // A window manager still in a move would be holding the pointer grab, even if the window had not
  // shifted yet.
  EXPECT_TRUE(x_.PointerGrabbable()) << "the window manager still holds the pointer";
}

TEST_F(WindowManager, DraggingAnEdgeResizesWithinTheWindowsLimits) {
  HWND hwnd = Shown({200, 200, 500, 400}, WS_POPUP | WS_SYSMENU | WS_MINIMIZEBOX);
  // The window is 300 by 200, so the test for 290 and 190 makes its last ten pixels each way the
  // resize corner. The press at (495,395) is (295,195) inside the window and falls in it.
  recorder_.hook = [](HWND h, UINT m, WPARAM, LPARAM l, LRESULT* result) {
    if (m == WM_GETMINMAXINFO) {
      reinterpret_cast<MINMAXINFO*>(l)->ptMinTrackSize = {250, 150};
      *result = 0;
      return true;
    }
    if (m != WM_NCHITTEST) return false;
    POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
    ScreenToClient(h, &p);
    *result = p.x >= 290 && p.y >= 190 ? HTBOTTOMRIGHT : HTCLIENT;
    return true;
  };
  // The limits are read when the window is shown.
  ShowWindow(hwnd, SW_HIDE);
  ShowWindow(hwnd, SW_SHOW);
  unsigned long xid = platform::NativeWindowId(hwnd);
  ASSERT_TRUE(PumpUntil([&] { return x_.Viewable(xid); }));
  x_.MoveTo(495, 395);
  Pump(std::chrono::milliseconds(50));
  x_.Press(1);
  ASSERT_TRUE(Received(hwnd, WM_NCLBUTTONDOWN));
  for (int step = 1; step <= 10; ++step) {
    x_.MoveTo(495 - step * 10, 395 - step * 10);  // shrinking past the limit
    Pump(std::chrono::milliseconds(10));
  }
  x_.Release(1);
  // The pointer ends 100 to the left and 100 up, which asks for 200 by 100. The minimum of 250 by
  // 150 must win in both directions, while the top left corner stays put.
  ASSERT_TRUE(PumpUntil([&] {
    RECT rect;
    GetWindowRect(hwnd, &rect);
    return rect.right - rect.left == 250;
  }));
  RECT rect;
  GetWindowRect(hwnd, &rect);
  EXPECT_EQ(rect.left, 200);
  EXPECT_EQ(rect.bottom - rect.top, 150);  // 100 asked, held at the minimum
  auto sizes = Got(hwnd, {WM_SIZE});
  ASSERT_FALSE(sizes.empty());
  EXPECT_EQ(LOWORD(sizes.back().lParam), 250);
}

TEST_F(WindowManager, AFlashingWindowDemandsAttentionUntilStopped) {
  HWND other = Shown({600, 100, 800, 300}, WS_OVERLAPPEDWINDOW);
  HWND hwnd = Shown({100, 100, 300, 300}, WS_OVERLAPPEDWINDOW);
  SetForegroundWindow(other);
  // The window manager lets a window it still thinks focused go unflagged.
  ASSERT_TRUE(PumpUntil([&] { return GetActiveWindow() == other; }));
  Pump(std::chrono::milliseconds(50));
  unsigned long xid = platform::NativeWindowId(hwnd);
  // FLASHW_TIMER keeps the flashing going until FLASHW_STOP, so the attention state must stay
  // until the second call, which reuses this structure with only the flags changed.
  FLASHWINFO flash{sizeof flash, hwnd, FLASHW_ALL | FLASHW_TIMER, 0, 0};
  FlashWindowEx(&flash);
  EXPECT_TRUE(PumpUntil([&] { return HasState(x_, xid, "_NET_WM_STATE_DEMANDS_ATTENTION"); }));
  flash.dwFlags = FLASHW_STOP;
  FlashWindowEx(&flash);
  EXPECT_TRUE(PumpUntil([&] { return !HasState(x_, xid, "_NET_WM_STATE_DEMANDS_ATTENTION"); }));
}

}  // namespace
