/*
 * Checks the window layer: creation and destruction, stored window data, parents and owners,
 * position, visibility, focus, and the simulated keyboard, screen and sound state. Test windows
 * share a procedure that logs messages in a recorder and first offers them to an optional hook,
 * with which a test captures parameters or changes an answer. Many checks compare the order of the
 * logged messages, so the log is cleared just before the step under test. Some of the state is
 * global to the process and has to be put back afterwards.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <thread>

#include "test_windows_support.h"

namespace {

using windowtest::MakeWindow;
using windowtest::Recorder;

using Messages = std::vector<UINT>;

class WindowTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Destroying a window takes its children and owned windows with it, and tests destroy some
    // themselves, so each handle is checked first.
    for (HWND hwnd : {owned_, child_, window_}) {
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
    platform::ResetSystemMetrics();
  }
  // Windows are destroyed in TearDown, while the recorder still exists. A hook left installed also
  // runs then, when the test's locals are gone, so it must not touch them for messages sent during
  // destruction.
  Recorder recorder_;
  HWND window_ = nullptr, child_ = nullptr, owned_ = nullptr;
};

TEST_F(WindowTest, CreationSendsNcCreateCreateSizeAndMoveWithTheCreateStruct) {
  std::vector<CREATESTRUCTW> creates;
  recorder_.hook = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
    // Copied because the structure is valid only while the message is being handled.
    if (message == WM_NCCREATE || message == WM_CREATE) creates.push_back(*reinterpret_cast<CREATESTRUCTW*>(lParam));
    return false;
  };
  // The rectangle holds edges, not sizes: 206 - 6 gives the height of 200 checked below.
  window_ = MakeWindow(&recorder_, WS_POPUP | WS_VISIBLE, nullptr, WS_EX_TOOLWINDOW, {5, 6, 305, 206});
  ASSERT_NE(window_, nullptr);
  EXPECT_EQ(recorder_.Only({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
            (Messages{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
  ASSERT_EQ(creates.size(), 2u);
  for (const CREATESTRUCTW& create : creates) {
    EXPECT_EQ(create.lpCreateParams, &recorder_);
    EXPECT_EQ(create.x, 5);
    EXPECT_EQ(create.cy, 200);
    EXPECT_EQ(DWORD(create.style), DWORD(WS_POPUP | WS_VISIBLE));
    EXPECT_EQ(create.dwExStyle, DWORD(WS_EX_TOOLWINDOW));
    EXPECT_STREQ(create.lpszName, L"test");
  }
  EXPECT_TRUE(IsWindowVisible(window_));
  wchar_t text[16];
  // The returned length leaves out the terminating zero.
  EXPECT_EQ(GetWindowTextW(window_, text, 16), 4);
  EXPECT_STREQ(text, L"test");
  auto value = reinterpret_cast<uintptr_t>(window_);
  EXPECT_GT(value, 0u);
  EXPECT_LE(value, 0xFFFFFFFFu) << "handles fit in 32 bits";
}

TEST_F(WindowTest, FailingCreationDestroysTheWindow) {
  // WM_NCCREATE refuses with FALSE and WM_CREATE with -1. A window refused at the first step has
  // not seen WM_CREATE, so it gets WM_NCDESTROY without WM_DESTROY.
  struct Case {
    UINT refusedAt;
    LRESULT answer;
    Messages destroyMessages;
  } cases[] = {{WM_NCCREATE, FALSE, {WM_NCDESTROY}}, {WM_CREATE, -1, {WM_DESTROY, WM_NCDESTROY}}};
  for (const Case& c : cases) {
    recorder_.Clear();
    HWND seen = nullptr;
    recorder_.hook = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT* result) {
      // MakeWindow returns null here, so the hook is the only way to learn the handle and check
      // that it is dead.
      seen = hwnd;
      *result = c.answer;
      // True makes the answer set above the result of the refused message; the others are handled
      // as usual.
      return message == c.refusedAt;
    };
    EXPECT_EQ(MakeWindow(&recorder_), nullptr);
    EXPECT_EQ(recorder_.Only({WM_DESTROY, WM_NCDESTROY}), c.destroyMessages);
    EXPECT_FALSE(IsWindow(seen));
  }
}

TEST_F(WindowTest, DestructionReachesOwnedWindowsThenTheWindowThenItsChildren) {
  window_ = MakeWindow(&recorder_, WS_OVERLAPPED);
  child_ = MakeWindow(&recorder_, WS_CHILD, window_);
  owned_ = MakeWindow(&recorder_, WS_POPUP, child_);  // owned by the child's top-level window
  ASSERT_TRUE(window_ && child_ && owned_);
  // A child was named as owner, but ownership moves up to the child's top-level window.
  EXPECT_EQ(GetWindow(owned_, GW_OWNER), window_);
  recorder_.Clear();
  std::vector<std::pair<HWND, UINT>> order;
  recorder_.hook = [&](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT*) {
    if (message == WM_DESTROY || message == WM_NCDESTROY) {
      EXPECT_TRUE(IsWindow(hwnd)) << "still a window while it is told";
      order.emplace_back(hwnd, message);
    }
    return false;
  };
  ASSERT_TRUE(DestroyWindow(window_));
  // The owned popup goes first and completely. The window's own two messages then enclose those of
  // its child, so the child can still reach its parent while it is being destroyed.
  std::vector<std::pair<HWND, UINT>> expected{{owned_, WM_DESTROY},  {owned_, WM_NCDESTROY}, {window_, WM_DESTROY},
                                              {child_, WM_DESTROY},  {child_, WM_NCDESTROY}, {window_, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  for (HWND hwnd : {window_, child_, owned_}) EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_FALSE(DestroyWindow(window_));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  HWND next = MakeWindow(&recorder_);
  EXPECT_GT(reinterpret_cast<uintptr_t>(next), reinterpret_cast<uintptr_t>(owned_)) << "handles are never reused";
  DestroyWindow(next);
}

TEST_F(WindowTest, OnlyTheOwningThreadDestroysAWindow) {
  window_ = MakeWindow(&recorder_);
  // Starts as TRUE so that the FALSE checked below must come from the call.
  BOOL destroyed = TRUE;
  DWORD error = 0;
  std::thread([&] {
    destroyed = DestroyWindow(window_);
    // Read on the same thread because the last error is kept per thread.
    error = GetLastError();
  }).join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(window_));
}

TEST_F(WindowTest, LongsHoldStylesUserDataExtraBytesAndTheProcedure) {
  window_ = MakeWindow(&recorder_, WS_POPUP, nullptr, WS_EX_TOPMOST);
  EXPECT_EQ(DWORD(GetWindowLongW(window_, GWL_STYLE)), DWORD(WS_POPUP));
  EXPECT_EQ(DWORD(GetWindowLongW(window_, GWL_EXSTYLE)), DWORD(WS_EX_TOPMOST));
  // The window creation helper stored the recorder's address here, which is how the shared
  // procedure finds it.
  EXPECT_EQ(GetWindowLongPtrW(window_, GWLP_USERDATA), reinterpret_cast<LONG_PTR>(&recorder_));
  // Writes the second pointer-sized slot of the extra bytes and returns the old value. That is 0,
  // as it would be on failure, so the last error tells the two apart.
  EXPECT_EQ(SetWindowLongPtrW(window_, sizeof(LONG_PTR), 77), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  EXPECT_EQ(GetWindowLongPtrW(window_, sizeof(LONG_PTR)), 77);
  EXPECT_EQ(GetWindowLongPtrW(window_, 2 * sizeof(LONG_PTR)), 0) << "past the extra bytes";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_INDEX));

  // Subclassing: the new procedure sees the message first and passes it on.
  static WNDPROC original;
  // Static like `original`, because a window procedure is a plain function pointer and cannot
  // capture.
  static int subclassCalls;
  subclassCalls = 0;
  original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
      window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(+[](HWND hwnd, UINT message, WPARAM w, LPARAM l) -> LRESULT {
        ++subclassCalls;
        // CallWindowProcW passes the message to the replaced procedure, so the recorder still sees
        // it exactly once.
        return CallWindowProcW(original, hwnd, message, w, l);
      })));
  EXPECT_EQ(original, windowtest::RecordingProc);
  recorder_.Clear();
  SendMessageW(window_, WM_USER + 1, 0, 0);
  EXPECT_EQ(subclassCalls, 1);
  EXPECT_EQ(recorder_.Count(WM_USER + 1), 1u);
  EXPECT_EQ(GetWindowLongPtrW(reinterpret_cast<HWND>(0x5), GWL_STYLE), 0);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowTest, ParentsOwnersAndMessageOnlyWindows) {
  window_ = MakeWindow(&recorder_, WS_OVERLAPPED);
  child_ = MakeWindow(&recorder_, WS_CHILD, window_);
  owned_ = MakeWindow(&recorder_, WS_POPUP, window_);
  HWND ownedOverlapped = MakeWindow(&recorder_, WS_OVERLAPPED, window_);
  HWND messageOnly = MakeWindow(&recorder_, WS_POPUP, HWND_MESSAGE);
  EXPECT_EQ(GetParent(child_), window_);
  EXPECT_EQ(GetParent(owned_), window_) << "a popup's parent is its owner";
  // GetParent reports an owner only for a popup. For an overlapped window the owner has to be
  // asked for with GW_OWNER.
  EXPECT_EQ(GetParent(ownedOverlapped), nullptr);
  EXPECT_EQ(GetWindow(ownedOverlapped, GW_OWNER), window_);
  EXPECT_EQ(GetParent(messageOnly), nullptr);
  EXPECT_TRUE(IsChild(window_, child_));
  EXPECT_FALSE(IsChild(window_, owned_));
  EXPECT_EQ(GetAncestor(child_, GA_ROOT), window_);
  EXPECT_EQ(GetAncestor(window_, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(GetWindow(window_, GW_CHILD), child_);
  EXPECT_EQ(MakeWindow(&recorder_, WS_CHILD, nullptr), nullptr) << "a child needs a parent";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TLW_WITH_WSCHILD));

  // Returns the previous parent. With the child now below the popup, placing the popup below the
  // child would close a circle, so the next SetParent is refused.
  EXPECT_EQ(SetParent(child_, owned_), window_);
  EXPECT_EQ(GetParent(child_), owned_);
  EXPECT_EQ(SetParent(owned_, child_), nullptr) << "no cycles";
  DestroyWindow(ownedOverlapped);
  DestroyWindow(messageOnly);
}

TEST_F(WindowTest, TextGoesThroughTheProcedureOnItsThreadAndIsReadDirectlyFromOthers) {
  window_ = MakeWindow(&recorder_);
  ASSERT_TRUE(SetWindowTextW(window_, L"Kwellan在线客服"));
  EXPECT_EQ(recorder_.Count(WM_SETTEXT), 1u);
  wchar_t buffer[5];
  // Five characters of room hold four letters and the terminating zero.
  EXPECT_EQ(GetWindowTextW(window_, buffer, 5), 4);
  EXPECT_STREQ(buffer, L"Kwel") << "cut at the buffer";
  // Seven Latin letters and four Chinese characters.
  EXPECT_EQ(GetWindowTextLengthW(window_), 11);
  int fromOther = 0;
  // This thread is blocked in the join and handles no messages, so a read that had to go through
  // the window procedure could not finish.
  std::thread([&] {
    wchar_t all[32];
    fromOther = GetWindowTextW(window_, all, 32);
  }).join();
  EXPECT_EQ(fromOther, 11);
  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(window_, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
}

TEST_F(WindowTest, SetWindowPosTellsTheWindowSynchronouslyAndOnlyOfRealChanges) {
  window_ = MakeWindow(&recorder_, WS_POPUP, nullptr, 0, {0, 0, 100, 100});
  child_ = MakeWindow(&recorder_, WS_CHILD | WS_VISIBLE, window_, 0, {10, 20, 40, 60});
  std::vector<LPARAM> moves, sizes;
  recorder_.Clear();
  // Installed after creation, and filtered by handle so that the child's messages are not counted.
  recorder_.hook = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
    if (hwnd == window_ && message == WM_MOVE) moves.push_back(lParam);
    if (hwnd == window_ && message == WM_SIZE) sizes.push_back(lParam);
    return false;
  };
  ASSERT_TRUE(SetWindowPos(window_, nullptr, -50, 30, 200, 150, SWP_NOZORDER | SWP_NOACTIVATE));
  EXPECT_EQ(recorder_.Only({WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}, window_),
            (Messages{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  ASSERT_EQ(moves.size(), 1u);
  // A negative coordinate needs the signed macro; LOWORD would give 65486.
  EXPECT_EQ(GET_X_LPARAM(moves[0]), -50);
  EXPECT_EQ(sizes[0], MAKELPARAM(200, 150));

  // `moves` and `sizes` are running totals that start at 1 from the call above. The third case
  // changes x from -50 to 1 and adds a move; the fourth ignores its position and adds a size for
  // the width of 250.
  struct Case {
    int x, y, cx, cy;
    UINT flags;
    size_t moves, sizes;
  } cases[] = {{-50, 30, 200, 150, 0, 1, 1},  // unchanged
               {0, 0, 10, 10, SWP_NOMOVE | SWP_NOSIZE, 1, 1},
               {1, 30, 0, 0, SWP_NOSIZE, 2, 1},
               {1, 30, 250, 150, SWP_NOMOVE, 2, 2}};
  for (const Case& c : cases) {
    SetWindowPos(window_, nullptr, c.x, c.y, c.cx, c.cy, c.flags | SWP_NOZORDER);
    EXPECT_EQ(moves.size(), c.moves) << c.flags;
    EXPECT_EQ(sizes.size(), c.sizes) << c.flags;
  }
  RECT rect;
  GetWindowRect(window_, &rect);
  EXPECT_EQ(rect.left, 1);
  // Left edge 1 plus width 250.
  EXPECT_EQ(rect.right, 251);
  GetWindowRect(child_, &rect);
  // The parent stands at (1, 30) and the child at (10, 20) inside it, giving (11, 50) on the
  // screen.
  EXPECT_EQ(rect.left, 11) << "a child is placed in its parent's client area";
  EXPECT_EQ(rect.top, 50);
  GetClientRect(child_, &rect);
  // Client coordinates start at 0, so the right edge is the width: 40 - 10.
  EXPECT_EQ(rect.right, 30);
  POINT point{1, 2};
  ClientToScreen(child_, &point);
  // The child's screen origin (11, 50) plus (1, 2) gives (12, 52).
  EXPECT_EQ(point.x, 12);
  EXPECT_EQ(point.y, 52);
  ScreenToClient(child_, &point);
  EXPECT_EQ(point.x, 1);
  ASSERT_TRUE(MoveWindow(window_, 5, 5, 250, 150, TRUE));
  // The position changed from (1, 30) to (5, 5), which is the third move.
  EXPECT_EQ(moves.size(), 3u);
}

TEST_F(WindowTest, MinimiseMaximiseAndRestoreKeepThePlacement) {
  window_ = MakeWindow(&recorder_, WS_OVERLAPPEDWINDOW, nullptr, 0, {100, 100, 400, 300});
  std::vector<WPARAM> sizeKinds;
  recorder_.hook = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
    if (message == WM_SIZE) sizeKinds.push_back(wParam);
    return false;
  };
  EXPECT_FALSE(ShowWindow(window_, SW_SHOW)) << "was hidden";
  // ShowWindow returns whether the window was visible before, not whether the call worked. A
  // minimised window still counts as visible.
  EXPECT_TRUE(ShowWindow(window_, SW_MINIMIZE));
  EXPECT_TRUE(IsIconic(window_));
  ShowWindow(window_, SW_RESTORE);
  EXPECT_FALSE(IsIconic(window_));
  ShowWindow(window_, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(window_));
  RECT rect;
  GetWindowRect(window_, &rect);
  EXPECT_EQ(rect.right - rect.left, GetSystemMetrics(SM_CXSCREEN));
  ShowWindow(window_, SW_RESTORE);
  GetWindowRect(window_, &rect);
  // Restoring brings back the rectangle from before maximising, so it must have been kept apart
  // from the current one.
  EXPECT_EQ(rect.left, 100);
  EXPECT_EQ(rect.bottom, 300);
  EXPECT_EQ(sizeKinds, (std::vector<WPARAM>{SIZE_MINIMIZED, SIZE_RESTORED, SIZE_MAXIMIZED, SIZE_RESTORED}));
  EXPECT_TRUE(ShowWindow(window_, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(window_));
}

TEST_F(WindowTest, AChildIsVisibleOnlyWithItsParent) {
  window_ = MakeWindow(&recorder_, WS_POPUP);
  child_ = MakeWindow(&recorder_, WS_CHILD | WS_VISIBLE, window_);
  // The child has WS_VISIBLE itself, but the answer also depends on its parent.
  EXPECT_FALSE(IsWindowVisible(child_));
  ShowWindow(window_, SW_SHOWNA);
  EXPECT_TRUE(IsWindowVisible(child_));
}

TEST_F(WindowTest, ScreenMetricsDescribeOneScreenUnlessATestSaysOtherwise) {
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1080);
  EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1920);
  EXPECT_EQ(GetSystemMetrics(SM_SERVERR2), 0);
  // Describes a desktop reaching from -1280 to 1920, 3200 wide. The primary screen's size and work
  // area do not follow from it.
  platform::SetSystemMetric(SM_XVIRTUALSCREEN, -1280);
  platform::SetSystemMetric(SM_CXVIRTUALSCREEN, 3200);
  EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), -1280);
  RECT work;
  ASSERT_TRUE(SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0));
  EXPECT_EQ(work.right, 1920);
  // The size field must be filled in before the call, which uses it to recognise the structure.
  MONITORINFO info{sizeof info, {}, {}, 0};
  // The point lies left of the primary screen, yet the one monitor there is gets returned.
  ASSERT_TRUE(GetMonitorInfoW(MonitorFromPoint({-100, 5}, MONITOR_DEFAULTTONEAREST), &info));
  EXPECT_EQ(info.dwFlags, DWORD(MONITORINFOF_PRIMARY));
  platform::ResetSystemMetrics();
  EXPECT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), 0);
}

TEST_F(WindowTest, FocusActivationAndEnabling) {
  window_ = MakeWindow(&recorder_, WS_POPUP);
  child_ = MakeWindow(&recorder_, WS_CHILD | WS_VISIBLE, window_);
  // Created without an owner, despite the member's name, so it can be activated on its own.
  owned_ = MakeWindow(&recorder_, WS_POPUP);
  ShowWindow(window_, SW_SHOW);
  EXPECT_EQ(GetActiveWindow(), window_);
  EXPECT_EQ(GetForegroundWindow(), window_);
  EXPECT_EQ(GetFocus(), window_) << "activation focuses the window";
  recorder_.Clear();
  EXPECT_EQ(SetFocus(child_), window_);
  EXPECT_EQ(recorder_.Only({WM_KILLFOCUS, WM_SETFOCUS}), (Messages{WM_KILLFOCUS, WM_SETFOCUS}));
  EXPECT_EQ(GetFocus(), child_);
  // Starts as a real handle so that the null seen below must come from GetFocus on the other
  // thread.
  HWND focusElsewhere = window_;
  std::thread([&] { focusElsewhere = GetFocus(); }).join();
  EXPECT_EQ(focusElsewhere, nullptr) << "focus belongs to the window's thread";

  recorder_.Clear();
  ASSERT_TRUE(SetForegroundWindow(owned_));
  // One message tells the old window that it loses activation, the other tells the new window that
  // it gains it.
  EXPECT_EQ(recorder_.Only({WM_ACTIVATE}), (Messages{WM_ACTIVATE, WM_ACTIVATE}));
  EXPECT_EQ(GetActiveWindow(), owned_);

  // EnableWindow returns whether the window was disabled before the call, so FALSE is no failure.
  EXPECT_FALSE(EnableWindow(window_, FALSE)) << "was enabled";
  EXPECT_FALSE(IsWindowEnabled(window_));
  EXPECT_TRUE(EnableWindow(window_, TRUE)) << "was disabled";
  EXPECT_EQ(recorder_.Count(WM_ENABLE), 2u);
}

TEST_F(WindowTest, KeyStateHotKeysFlashingAndBeepsAreLayerState) {
  window_ = MakeWindow(&recorder_);
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);
  platform::SetKeyState(VK_CONTROL, true);
  // The top bit marks a key that is held down, which makes the SHORT negative. The lowest bit is
  // the toggle state, so Caps Lock switched on but not pressed reads 1.
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  EXPECT_LT(GetAsyncKeyState(VK_CONTROL), 0);
  platform::SetKeyState(VK_CONTROL, false);
  platform::SetKeyState(VK_CAPITAL, false, true);
  EXPECT_EQ(GetKeyState(VK_CAPITAL), 1);
  platform::SetKeyState(VK_CAPITAL, false);

  ASSERT_TRUE(RegisterHotKey(window_, 4001, MOD_CONTROL | MOD_SHIFT, 'Z'));
  // Hot keys take virtual key codes, and 'Z' + 32 is 122, the code of F11.
  ASSERT_TRUE(RegisterHotKey(window_, 4002, MOD_CONTROL | MOD_SHIFT, 'Z' + 32)) << "another key, not lower case";
  // The order of the modifier flags does not matter, and neither does the window: the combination
  // itself is taken.
  EXPECT_FALSE(RegisterHotKey(nullptr, 9, MOD_SHIFT | MOD_CONTROL, 'Z')) << "taken";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_HOTKEY_ALREADY_REGISTERED));
  ASSERT_TRUE(platform::PressHotKey(MOD_CONTROL | MOD_SHIFT, 'Z'));
  MSG msg;
  ASSERT_TRUE(PeekMessageW(&msg, window_, WM_HOTKEY, WM_HOTKEY, PM_REMOVE));
  EXPECT_EQ(msg.wParam, 4001u);
  EXPECT_EQ(msg.lParam, MAKELPARAM(MOD_CONTROL | MOD_SHIFT, 'Z'));
  EXPECT_TRUE(UnregisterHotKey(window_, 4001));
  EXPECT_FALSE(platform::IsHotKeyRegistered(MOD_CONTROL | MOD_SHIFT, 'Z'));
  // The second hot key was not unregistered, so this shows that destroying the window frees it.
  DestroyWindow(window_);
  EXPECT_FALSE(platform::IsHotKeyRegistered(MOD_CONTROL | MOD_SHIFT, 'Z' + 32)) << "gone with its window";

  window_ = MakeWindow(&recorder_);
  FlashWindow(window_, TRUE);
  FLASHWINFO flash{sizeof flash, window_, FLASHW_ALL | FLASHW_TIMERNOFG, 0, 0};
  FlashWindowEx(&flash);
  // FlashWindow and FlashWindowEx each add one to the count.
  EXPECT_EQ(platform::FlashCount(window_), 2);
  EXPECT_TRUE(platform::IsFlashing(window_));
  SetForegroundWindow(window_);
  EXPECT_FALSE(platform::IsFlashing(window_)) << "stops when it comes to the front";

  // The count covers the whole process, so only the difference is checked.
  int beeps = platform::BeepCount();
  MessageBeep(MB_ICONWARNING);
  EXPECT_EQ(platform::BeepCount(), beeps + 1);
  EXPECT_EQ(platform::LastBeepType(), UINT(MB_ICONWARNING));
  SetCursorPos(-20, 40);
  POINT cursor;
  GetCursorPos(&cursor);
  EXPECT_EQ(cursor.x, -20);
}

TEST_F(WindowTest, ClassesAreRegisteredOnce) {
  // Called for its effect: the test class has to be registered before a second registration can
  // clash with it.
  windowtest::ClassName();
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  info.lpfnWndProc = DefWindowProcW;
  // Differs from the registered name only in case.
  info.lpszClassName = L"vantreltestwindow";
  EXPECT_EQ(RegisterClassExW(&info), 0) << "names compare without case";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CLASS_ALREADY_EXISTS));
  EXPECT_EQ(CreateWindowExW(0, L"NoSuchClass", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_CANNOT_FIND_WND_CLASS));
  window_ = MakeWindow(&recorder_);
  wchar_t name[32];
  // The length without the terminating zero, and the name in the case it was registered with.
  EXPECT_EQ(GetClassNameW(window_, name, 32), 17);
  EXPECT_STREQ(name, L"VantrelTestWindow");
}

}  // namespace
