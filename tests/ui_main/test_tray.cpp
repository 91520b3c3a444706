// The main window's tray icon (tip, icon per status, flashing, the tray coming
// back), its menus, the hot keys, docking at the screen edges and the idle
// away status, on the layer's headless desktop with a scaled clock.
#include <gtest/gtest.h>

#include <shellapi.h>

#include <set>

#include "TrayFrame.h"
#include "app/IniConfig.h"
#include "ui/main/IdleInput.h"
#include "ui/main/UiMessages.h"

using namespace Trostel;
using trostel_test::UiHarness;
using traytest::TrayFrame;

namespace {

// Has to equal the id under which the frame adds its icon, because the lookups and simulated
// clicks below find the icon by window and id.
constexpr UINT kTrayId = 100;
constexpr UINT kCtrlShift = MOD_CONTROL | MOD_SHIFT;

// Opens a fresh frame for each case and closes it afterwards. The data centre is a singleton and
// the user settings are stored outside the frame, so a case that changes them has to put back what
// later cases depend on.
class Tray : public ::testing::Test {
 protected:
  void SetUp() override {
    CDataCenter& center = CDataCenter::Instance();
    // The account state is set before the frame opens, so the frame starts as a logged-in, online
    // user of account type 1.
    center.loggedIn = true;
    center.accountType = 1;
    center.ownStatus = 1;
    frame = traytest::OpenFrame(ui);
    // A fatal failure here leaves SetUp before hwnd is read and makes the framework skip the test
    // body; TearDown still runs.
    ASSERT_NE(frame, nullptr);
    hwnd = frame->GetHWND();
  }
  void TearDown() override {
    traytest::CloseFrame(ui);
    CDataCenter::Instance().loggedIn = false;
  }

  platform::TrayIconState Icon() {
    platform::TrayIconState state{};
    // A function that returns a value cannot use ASSERT, so a failed lookup is recorded and the
    // zeroed state is returned.
    EXPECT_TRUE(platform::GetTrayIcon(hwnd, kTrayId, &state));
    return state;
  }
  // The icon a tray status shows, read back after setting it.
  HICON IconOf(int status) {
    ui.Run([&] { frame->SetTrayStatus(status); });
    return Icon().icon;
  }
  RECT WindowRect() {
    return ui.Get<RECT>([&] {
      RECT rc{};
      GetWindowRect(hwnd, &rc);
      return rc;
    });
  }
  // Keeps size and stacking order, then drains the queue so that whatever the frame does in
  // response to the move is finished before a caller checks it.
  void MoveTo(int x, int y) {
    ui.Run([&] { SetWindowPos(hwnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
    ui.RunUntilIdle();
  }

  UiHarness ui{20.0};
  TrayFrame* frame = nullptr;
  HWND hwnd = nullptr;
};

TEST_F(Tray, TipAndIconFollowTheStatus) {
  platform::TrayIconState added = Icon();
  // Until a status has been set the tip has two lines; SetTrayStatus adds the third, checked in
  // the loop below.
  EXPECT_EQ(added.tip, L"用户:waiter.01\nKwellan在线客服");
  EXPECT_EQ(added.callbackMessage, WM_TRAY_NOTIFY);
  ASSERT_NE(added.icon, nullptr);

  struct Case {
    int status;
    const wchar_t* text;
  };
  const Case cases[] = {{0, L"当前状态：离线"}, {1, L"当前状态：在线"}, {2, L"当前状态：离开"}, {3, L"当前状态：挂起"}};
  std::set<HICON> icons;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    icons.insert(IconOf(c.status));
    EXPECT_EQ(Icon().tip, std::wstring(L"用户:waiter.01\nKwellan在线客服\n") + c.text);
    EXPECT_EQ(ui.Get<std::wstring>([&] { return frame->Find(L"status_set")->GetToolTip().str(); }), c.text);
    EXPECT_EQ(ui.Get<int>([&] { return frame->TrayStatus(); }), c.status);
  }
  EXPECT_EQ(icons.size(), 4u);  // one picture per status
  // This also puts the status back to 1 after the loop ended on 3, so the check with 7 can tell an
  // ignored status from a changed one.
  EXPECT_EQ(IconOf(1), added.icon);
  // Unknown statuses change nothing.
  EXPECT_EQ(IconOf(7), added.icon);
}

TEST_F(Tray, ComesBackWithItsStatusWhenTheTrayRestarts) {
  HICON away = IconOf(2);
  platform::RestartTray();
  ui.RunUntilIdle();
  // Exactly one icon: it is added again after the restart, not added twice. The same handle and
  // the full three-line tip show that the status was kept by the frame and not reset.
  ASSERT_EQ(platform::TrayIconCount(), 1u);
  EXPECT_EQ(Icon().icon, away);
  EXPECT_EQ(Icon().tip, L"用户:waiter.01\nKwellan在线客服\n当前状态：离开");
}

TEST_F(Tray, FlashesWhileAChatWindowStaysHidden) {
  HICON online = IconOf(1);
  HICON team = nullptr;
  HWND chat = ui.Get<HWND>([] {
    WNDCLASSEXW kind{};
    kind.cbSize = sizeof kind;
    kind.lpfnWndProc = DefWindowProcW;
    kind.lpszClassName = L"TrayTestChat";
    RegisterClassExW(&kind);
    // Created without WS_VISIBLE, so the window starts hidden. Registering it with the data centre
    // is what lets the frame count it as a hidden chat window.
    HWND made = CreateWindowExW(0, L"TrayTestChat", L"chat", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    CDataCenter::Instance().RegisterChatWindow(made, L"colleague.02");
    return made;
  });
  ASSERT_NE(chat, nullptr);
  ui.Run([&] { frame->StartTrayFlash(true); });
  std::set<HICON> seen;
  // Six readings 300 ms apart are enough to meet both phases of the flash. The two handles must
  // differ from each other, and neither may be the online icon.
  for (int i = 0; i < 6; ++i) {
    ui.AdvanceClock(300);
    seen.insert(Icon().icon);
  }
  EXPECT_TRUE(ui.Get<bool>([&] { return frame->IsTrayFlashing(); }));
  EXPECT_EQ(seen.size(), 2u);  // the team icon and the off phase
  EXPECT_EQ(seen.count(online), 0u);
  team = *seen.begin();
  (void)team;

  // Once nothing is hidden the next tick ends it and shows the status again.
  ui.Run([&] { ShowWindow(chat, SW_SHOW); });
  ui.AdvanceClock(400);
  EXPECT_FALSE(ui.Get<bool>([&] { return frame->IsTrayFlashing(); }));
  EXPECT_EQ(Icon().icon, online);

  // A click while flashing shows the hidden windows and ends it at once.
  ui.Run([&] { ShowWindow(chat, SW_HIDE); });
  ui.Run([&] { frame->StartTrayFlash(false); });
  ASSERT_TRUE(platform::ClickTrayIcon(hwnd, kTrayId, WM_LBUTTONUP));
  ui.RunUntilIdle();
  EXPECT_FALSE(ui.Get<bool>([&] { return frame->IsTrayFlashing(); }));
  EXPECT_TRUE(ui.Get<bool>([&] { return IsWindowVisible(chat) != FALSE; }));
  ui.Run([&] {
    // The registration lives in the singleton, so it is removed before its handle becomes invalid.
    // Windows lets only the creating thread destroy a window, hence the call through ui.Run, like
    // the creation.
    CDataCenter::Instance().UnregisterChatWindow(chat, L"colleague.02");
    DestroyWindow(chat);
  });
}

TEST_F(Tray, LeftClickBringsTheHiddenWindowBack) {
  ui.Run([&] { ShowWindow(hwnd, SW_HIDE); });
  ASSERT_TRUE(platform::ClickTrayIcon(hwnd, kTrayId, WM_LBUTTONUP));
  ui.RunUntilIdle();
  EXPECT_TRUE(ui.Get<bool>([&] { return IsWindowVisible(hwnd) != FALSE; }));

  // A window lost off the screen comes back to the middle of its top.
  MoveTo(5000, 3000);
  ASSERT_TRUE(platform::ClickTrayIcon(hwnd, kTrayId, WM_LBUTTONUP));
  ui.RunUntilIdle();
  RECT rc = WindowRect();
  // The left edge is placed at half the screen width; the window itself is not centred.
  EXPECT_EQ(rc.left, GetSystemMetrics(SM_CXSCREEN) / 2);
  EXPECT_EQ(rc.top, 20);
}

TEST_F(Tray, MenusOfferTheStatusesAndLeaveFollowsTheAccountType) {
  struct Case {
    int accountType;
    bool leaveShown;    // status menu
    bool leaveEnabled;  // tray menu
  };
  // Type 1 may choose leave in both menus. For type 3 the status menu omits the entry, while the
  // tray menu keeps it disabled, so that menu has five entries either way.
  for (const Case& c : {Case{1, true, true}, Case{3, false, false}}) {
    SCOPED_TRACE(c.accountType);
    // Changed while the frame is open, so both menus have to take the account type when they are
    // opened and not when the frame is created.
    CDataCenter::Instance().accountType = c.accountType;

    ASSERT_TRUE(ui.Click(&frame->GetPaintManager(), L"status_set"));
    CMenuWnd* menu = ui.WaitForMenu();
    ASSERT_NE(menu, nullptr);
    std::vector<std::wstring> names = ui.Get<std::vector<std::wstring>>([&] {
      std::vector<std::wstring> shown;
      for (CMenuElementUI* item : menu->GetItems()) shown.push_back(item->GetName().str());
      return shown;
    });
    std::vector<std::wstring> expected = {L"Online", L"hungoff", L"offline"};
    // Leave belongs between hungoff and offline, which is index 2 of the three-entry list.
    if (c.leaveShown) expected.insert(expected.begin() + 2, L"leave");
    EXPECT_EQ(names, expected);
    ui.Run([&] { PostMessageW(menu->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0); });
    ui.RunUntilIdle();

    ASSERT_TRUE(platform::ClickTrayIcon(hwnd, kTrayId, WM_RBUTTONUP));
    menu = ui.WaitForMenu();
    ASSERT_NE(menu, nullptr);
    ui.Run([&] {
      EXPECT_EQ(menu->GetItems().size(), 5u);
      // ASSERT leaves only this lambda when it fails, which is enough to keep the next line from
      // using a null item.
      ASSERT_NE(menu->FindItem(L"leave"), nullptr);
      EXPECT_EQ(menu->FindItem(L"leave")->IsEnabled(), c.leaveEnabled);
      EXPECT_STREQ(menu->FindItem(L"QuickApp")->GetText(), L"退出  ");
    });
    ui.Run([&] { PostMessageW(menu->GetHWND(), WM_KEYDOWN, VK_ESCAPE, 0); });
    ui.RunUntilIdle();
  }
  CDataCenter::Instance().accountType = 1;
}

TEST_F(Tray, LeaveFromTheMenuShowsAwayAndOnlineUndoesIt) {
  ASSERT_TRUE(ui.Click(&frame->GetPaintManager(), L"status_set"));
  CMenuWnd* menu = ui.WaitForMenu();
  ASSERT_NE(menu, nullptr);
  // Posts the choice straight to the frame with the menu element as lParam. The menu is still
  // open, so the element is alive when the queued message is handled.
  ui.Run([&] { PostMessageW(hwnd, WM_MENU_ITEM_CLICK, 0, reinterpret_cast<LPARAM>(menu->FindItem(L"leave"))); });
  ui.RunUntilIdle();
  // Away has two numbers: 4 in the data centre and 2 as the tray status. Comparing one with the
  // other without translating them would go wrong.
  EXPECT_EQ(CDataCenter::Instance().ownStatus, 4);
  EXPECT_EQ(Icon().tip, L"用户:waiter.01\nKwellan在线客服\n当前状态：离开");
  auto image = [&] {
    return ui.Get<std::wstring>([&] {
      return std::wstring(frame->Find(L"status_set")->GetBkImage());
    });
  };
  EXPECT_EQ(image(), L"file='status_out.png' dest='3,3,18,17'");

  ui.Run([&] { frame->SetOnline(); });
  EXPECT_EQ(CDataCenter::Instance().ownStatus, 1);
  EXPECT_EQ(image(), L"file='status_online.png' dest='3,3,18,17'");
  EXPECT_EQ(ui.Get<int>([&] { return frame->TrayStatus(); }), 1);
  // TearDown closes the frame again, so CloseFrame has to accept being called when the frame is
  // already closed.
  traytest::CloseFrame(ui);
}

TEST_F(Tray, OwnStatusUpdatesShowAsThePartsSay) {
  struct Case {
    int status;
    int trayStatus;
    int centreStatus;
    const wchar_t* image;
  };
  // Offline has to stay last: it clears loggedIn, which the check after the loop reads.
  const Case cases[] = {
      {3, 3, 3, L"file='status_busy.png' dest='3,3,18,17'"},
      {1, 1, 1, L"file='status_online.png' dest='3,3,18,17'"},
      {0, 0, 0, L"file='status_offline.png' dest='3,3,17,17'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    ui.Run([&] { frame->SetContactStatus(c.status, true); });
    EXPECT_EQ(ui.Get<int>([&] { return frame->TrayStatus(); }), c.trayStatus);
    EXPECT_EQ(CDataCenter::Instance().ownStatus, c.centreStatus);
    EXPECT_EQ(ui.Get<std::wstring>([&] {
      return std::wstring(frame->Find(L"status_set")->GetBkImage());
    }), c.image);
  }
  EXPECT_FALSE(CDataCenter::Instance().loggedIn);  // offline clears the flag

  // Shown away, a server's "online" keeps away.
  CDataCenter::Instance().loggedIn = true;
  ui.Run([&] {
    frame->SetAway();
    frame->SetContactStatus(1);
  });
  // The plain status 1 must not replace the away set just before it, so both numbers for away
  // remain.
  EXPECT_EQ(ui.Get<int>([&] { return frame->TrayStatus(); }), 2);
  EXPECT_EQ(CDataCenter::Instance().ownStatus, 4);
}

TEST_F(Tray, HotKeysAreRegisteredWithTheKeyAndTheKeyPlus32) {
  // By default only the capture key is on.
  EXPECT_TRUE(platform::IsHotKeyRegistered(kCtrlShift, 'F'));
  // Each hot key is registered twice. For a letter, adding 32 gives its lower-case code: 'F' is 70
  // and 70 + 32 = 102 is 'f'.
  EXPECT_TRUE(platform::IsHotKeyRegistered(kCtrlShift, 'F' + 32));
  EXPECT_FALSE(platform::IsHotKeyRegistered(kCtrlShift, 'A'));
  SetUserConfigInt(L"OpenMainDlg", L"FLAG", 1);
  SetUserConfigInt(L"OpenChatDlg", L"FLAG", 1);
  // Settings take effect when the keys are registered, so writing the flags alone changes nothing.
  ui.Run([&] { frame->RegisterHotKeys(); });
  // A, F and C with Ctrl+Shift; D (ShowRight) is the workbench's.
  for (UINT key : {UINT('A'), UINT('A' + 32), UINT('F'), UINT('F' + 32), UINT('C'), UINT('C' + 32)})
    EXPECT_TRUE(platform::IsHotKeyRegistered(kCtrlShift, key)) << key;
  EXPECT_FALSE(platform::IsHotKeyRegistered(kCtrlShift, 'D'));

  // The settings choose keys and switch them off.
  SetUserConfigInt(L"OpenChatDlg", L"FLAG", 0);
  SetUserConfigInt(L"OpenMainDlg", L"vKEY", 'Q');
  // The old keys go first. Registering alone would leave Ctrl+Shift+A in place after the setting
  // has moved to Q, since a registration lasts until it is removed.
  ui.Run([&] {
    frame->UnregisterHotKeys();
    frame->RegisterHotKeys();
  });
  EXPECT_TRUE(platform::IsHotKeyRegistered(kCtrlShift, 'Q'));
  EXPECT_TRUE(platform::IsHotKeyRegistered(kCtrlShift, 'Q' + 32));
  EXPECT_FALSE(platform::IsHotKeyRegistered(kCtrlShift, 'A'));
  EXPECT_FALSE(platform::IsHotKeyRegistered(kCtrlShift, 'C'));
  EXPECT_TRUE(platform::IsHotKeyRegistered(kCtrlShift, 'F'));

  // The main window's key brings the hidden window back.
  ui.Run([&] { ShowWindow(hwnd, SW_HIDE); });
  // Presses the second of the pair, which has to do the same as the plain letter.
  ASSERT_TRUE(platform::PressHotKey(kCtrlShift, 'Q' + 32));
  ui.RunUntilIdle();
  EXPECT_TRUE(ui.Get<bool>([&] { return IsWindowVisible(hwnd) != FALSE; }));

  // Ids in pairs: 4003 is the capture key itself, 4004 the key + 32.
  ui.Run([&] { EXPECT_TRUE(UnregisterHotKey(hwnd, 4003)); });
  EXPECT_FALSE(platform::IsHotKeyRegistered(kCtrlShift, 'F'));
  EXPECT_TRUE(platform::IsHotKeyRegistered(kCtrlShift, 'F' + 32));

  // The capture key's first id is already gone at this point, and the call must still remove the
  // remaining ones.
  ui.Run([&] { frame->UnregisterHotKeys(); });
  EXPECT_FALSE(platform::IsHotKeyRegistered(kCtrlShift, 'Q'));
  EXPECT_FALSE(platform::IsHotKeyRegistered(kCtrlShift, 'F' + 32));
  // Switches the main window's key off again and returns it to 'A', so that a later frame does not
  // register Q.
  SetUserConfigInt(L"OpenMainDlg", L"FLAG", 0);
  SetUserConfigInt(L"OpenMainDlg", L"vKEY", 'A');
}

TEST_F(Tray, DocksAtTheEdgeItWasMovedTo) {
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  struct Case {
    int x, y, side;
  };
  // Left wins over top: a window near both docks left.
  const Case cases[] = {{3, 300, 2}, {4, 2, 2}, {400, 3, 1}, {width - 292, 300, 4}, {400, 300, 0}, {-50, 300, 2}};
  // The same frame is moved through all the cases, so (400, 300) also shows that a docked window
  // is released when it is moved away.
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    MoveTo(c.x, c.y);
    EXPECT_EQ(ui.Get<int>([&] { return frame->DockSide(); }), c.side);
  }
}

TEST_F(Tray, DockedLeftItSlidesOutWhenTheMouseLeavesAndBackOnHover) {
  MoveTo(0, 300);
  ASSERT_EQ(ui.Get<int>([&] { return frame->DockSide(); }), 2);
  // The mouse passes over the window, then leaves it.
  ui.Run([&] { SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(100, 400)); });
  ui.Run([&] { SetCursorPos(900, 500); });
  // Advances 420 ms for the slide, then waits for the flag, because the position is final only
  // once IsSlidOut reports it.
  ui.AdvanceClock(20 * 16 + 100);
  ASSERT_TRUE(ui.WaitFor([&] { return frame->IsSlidOut(); }));
  RECT rc = WindowRect();
  // The window ends at x = -288 and spans up to x = 2, so the point (0, 400) hit below lies on the
  // strip that is still visible.
  EXPECT_EQ(rc.left, 2 - 290);  // a 2-pixel strip stays for the mouse
  EXPECT_EQ(rc.top, 300);

  ui.Run([&] { SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(0, 400)); });
  ui.AdvanceClock(20 * 16 + 100);
  ASSERT_TRUE(ui.WaitFor([&] { return !frame->IsSlidOut(); }));
  EXPECT_EQ(WindowRect().left, 0);
}

// A window manager that keeps a 70-pixel strip of every window on screen.
WNDPROC theFrameProc = nullptr;
// Stands in front of the frame's own window procedure and limits how far up the window may go. It
// changes the requested position before passing the message on, so the frame sees the limited
// value.
LRESULT CALLBACK KeepAStripOnScreen(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_WINDOWPOSCHANGING) {
    auto* position = reinterpret_cast<WINDOWPOS*>(lParam);
    // With a height of 696 the lowest y allowed is 70 - 696 = -626; a y of 0 is larger and passes
    // unchanged.
    position->y = std::max(position->y, 70 - position->cy);
  }
  return CallWindowProcW(theFrameProc, hwnd, message, wParam, lParam);
}

TEST_F(Tray, DockedAtTheTopItSlidesOutAsFarAsTheWindowManagerLetsItAndBack) {
  ui.Run([&] {
    // The previous procedure is kept because every message is forwarded to it and because it is
    // put back at the end.
    theFrameProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&KeepAStripOnScreen)));
  });
  MoveTo(400, 0);
  ASSERT_EQ(ui.Get<int>([&] { return frame->DockSide(); }), 1);
  ui.Run([&] { SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(500, 300)); });
  ui.Run([&] { SetCursorPos(900, 500); });
  ui.AdvanceClock(16 * 16 + 100);
  ASSERT_TRUE(ui.WaitFor([&] { return frame->IsSlidOut(); }));
  // The slide stops at -626 because of the limit, and it must still count as finished. Waiting for
  // an exact target position would leave IsSlidOut false.
  EXPECT_EQ(WindowRect().top, 70 - 696);

  // The strip brings it back.
  ui.Run([&] { SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(500, 30)); });
  ui.AdvanceClock(16 * 16 + 100);
  ASSERT_TRUE(ui.WaitFor([&] { return !frame->IsSlidOut(); }));
  EXPECT_EQ(WindowRect().top, 0);
  // The frame gets its own procedure back before TearDown closes it.
  ui.Run([&] { SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(theFrameProc)); });
}

TEST_F(Tray, IdleAwayAndBackOnTheClock) {
  SetUserConfigInt(L"MessageSetting", L"LockScreenFlag", 1);
  SetUserConfigInt(L"MessageSetting", L"IdleMinute", 1);
  // Reads the two settings just written; with the flag on, the lock-screen hook is installed by
  // this call.
  ui.Run([&] { frame->ReloadLockSettings(); });
  EXPECT_TRUE(IsLockScreenHookInstalled());
  CDataCenter& center = CDataCenter::Instance();

  // Input now: nothing changes; a minute and a bit without input: away.
  platform::SetLastInputTick(GetTickCount());
  ui.AdvanceClock(1100);
  EXPECT_EQ(center.ownStatus, 1);
  // 61000 ms is just over the one-minute limit of 60000. The clock then advances a little over a
  // second so that the periodic check can run.
  platform::SetLastInputTick(GetTickCount() - 61000);
  ui.AdvanceClock(1100);
  EXPECT_EQ(center.ownStatus, 4);
  EXPECT_EQ(ui.Get<int>([&] { return frame->TrayStatus(); }), 2);

  // Input again: back online, since idleness set the away.
  platform::SetLastInputTick(GetTickCount());
  ui.AdvanceClock(1100);
  EXPECT_EQ(center.ownStatus, 1);
  EXPECT_EQ(ui.Get<int>([&] { return frame->TrayStatus(); }), 1);

  // Busy is never touched.
  ui.Run([&] { frame->SetContactStatus(3); });
  // Twice the limit, yet status 3 must survive both the idle check and the return of input.
  platform::SetLastInputTick(GetTickCount() - 120000);
  ui.AdvanceClock(1100);
  EXPECT_EQ(center.ownStatus, 3);
  platform::SetLastInputTick(GetTickCount());
  ui.AdvanceClock(1100);
  EXPECT_EQ(center.ownStatus, 3);

  // An away the user chose stays when input comes back.
  ui.Run([&] { frame->SetContactStatus(1); });
  // The frame has to remember who set the away. With fresh input, a rule based on status 4 alone
  // would put this user back online.
  ui.Run([&] { frame->SetAway(); });
  platform::SetLastInputTick(GetTickCount());
  ui.AdvanceClock(1100);
  EXPECT_EQ(center.ownStatus, 4);

  SetUserConfigInt(L"MessageSetting", L"LockScreenFlag", 0);
  ui.Run([&] { frame->ReloadLockSettings(); });
  EXPECT_FALSE(IsLockScreenHookInstalled());
}

TEST_F(Tray, IdlenessNeverLogsInAnOfflineUser) {
  CDataCenter& center = CDataCenter::Instance();
  ui.Run([&] { frame->SetContactStatus(0, true); });
  ASSERT_FALSE(center.loggedIn);
  SetUserConfigInt(L"MessageSetting", L"IdleMinute", 1);
  // Calls the check directly, first as idle and then with fresh input. If the first call set away
  // for an offline user, the second would bring the user back online.
  ui.Run([&] {
    frame->ReloadLockSettings();
    platform::SetLastInputTick(GetTickCount() - 61000);
    frame->CheckIdle();
    platform::SetLastInputTick(GetTickCount());
    frame->CheckIdle();
  });
  EXPECT_EQ(center.ownStatus, 0);
  EXPECT_EQ(ui.Get<int>([&] { return frame->TrayStatus(); }), 0);
  EXPECT_FALSE(center.loggedIn);
}

}  // namespace
