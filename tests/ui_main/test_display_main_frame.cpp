// The main window on a real display (a private Xvfb): its size, the header,
// tab bar and tool bar drawn where the skin puts them, the home menu opened
// above its button; the pictures are saved for a look (VANTREL_SHOT_DIR, or
// the test's temporary folder).
#include "MainFrameFixture.h"

#include <filesystem>

#include <win/file.h>

#include "Snapshot.h"
#include "XvfbEnvironment.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace mainframetest;

namespace {

// Runs the main window on a private X server and checks it from both ends: what its controls
// report and what the server shows. The fixture opens the frame, an X client sends pointer and key
// input, and control state is read through ui->Get or ui->Run, which do the work on the window's
// own thread. Input is handled some time after it is sent, so the tests synchronise the client and
// then wait for the effect before checking it. Account data and user configuration are shared by
// the process, so they are set before the window opens. The tests finish by asking the frame to
// exit and waiting for its loop to end.
testsupport::XvfbEnvironment* const theDisplay = testsupport::UseXvfb();

class MainFrameOnDisplay : public MainFrameTest {
 protected:
  // Opens the window at the screen's centre, for real input.
  bool OpenForInput(int accountType = 0) {
    // A false result stops the caller at its ASSERT_TRUE before it touches hwnd or pm.
    if (!testsupport::XvfbServer::Installed() || !theDisplay->ok || !x.ok()) return false;
    m_timeScale = 1.0;
    Prepare();
    CDataCenter::Instance().accountType = accountType;
    // Overwrites the stored position before the window opens, so a value left by an earlier test
    // cannot decide where it lands.
    SetUserConfigString(L"DLG_POSITION", L"MAIN_DLG", L"");
    const bool opened = Open();
    // The data centre is a singleton shared with the other tests, so the account type goes back to
    // 0 whether or not the window opened. It is therefore in force only while the window is being
    // created.
    CDataCenter::Instance().accountType = 0;
    return opened;
  }
  Trostel::CControlUI* Find(LPCTSTR name) {
    return ui->Get<Trostel::CControlUI*>([&] { return pm->FindControl(name); });
  }
  // The centre of a control on the screen.
  POINT ScreenCentre(Trostel::CControlUI* control) {
    return ui->Get<POINT>([&] {
      // Pending layout is applied first, because GetPos would otherwise give the rectangle from
      // before it. The centre is in client coordinates: a control from 10 to 50 has its centre at
      // 30, to which ClientToScreen adds the client area's origin.
      pm->UpdateLayout();
      const RECT rc = control->GetPos();
      POINT p{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
      ClientToScreen(hwnd, &p);
      return p;
    });
  }
  // Only sends the click. The window handles it on another thread, so callers follow with WaitFor
  // on the effect they expect.
  void ClickOn(Trostel::CControlUI* control) {
    const POINT pt = ScreenCentre(control);
    x.MoveTo(pt.x, pt.y);
    x.Click();
    x.Sync();
  }
  bool Hot(Trostel::CControlUI* button) {
    // The cast is unchecked: the control passed in must really be a button.
    return ui->Get<bool>([&] { return static_cast<Trostel::CButtonUI*>(button)->IsHot(); });
  }
  std::wstring Text(Trostel::CControlUI* control) {
    // The text is copied into a std::wstring while still on the UI thread, so the caller's value
    // cannot change with the control.
    return ui->Get<std::wstring>([&] { return std::wstring(control->GetText().GetData()); });
  }
  // Belongs at the end of a test, since the frame and its controls must not be used once the loop
  // has ended.
  void Close() {
    ui->Run([this] { frame->ExitClient(); });
    EXPECT_TRUE(LoopEnded());
  }

  testsupport::XClient x;
};

std::string ShotPath(const testsupport::TempDir& dir, const std::string& name) {
  // With the variable set, the pictures outlive the test; otherwise they land in the temporary
  // folder passed in.
  if (const char* folder = getenv("VANTREL_SHOT_DIR")) {
    std::filesystem::create_directories(folder);
    return std::string(folder) + "/" + name;
  }
  return dir.file(name);
}

TEST_F(MainFrameOnDisplay, ShowsTheWindowAndItsHomeMenu) {
  if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(theDisplay->ok);
  m_timeScale = 1.0;
  Prepare();
  CDataCenter::Instance().SetNickName(L"客服小王", kOwnAccount);
  SetUserConfigString(L"DLG_POSITION", L"MAIN_DLG", L"");
  ASSERT_TRUE(Open());
  testsupport::TempDir dir;
  // Hides the fixture's client of the same name, so this test talks to the server over its own
  // connection.
  testsupport::XClient x;
  ASSERT_TRUE(x.ok());
  const unsigned long window = platform::NativeWindowId(hwnd);

  RECT rc = ui->Get<RECT>([this] {
    RECT r{};
    GetWindowRect(hwnd, &r);
    return r;
  });
  EXPECT_EQ(rc.right - rc.left, 290);
  EXPECT_EQ(rc.bottom - rc.top, 696);
  EXPECT_STREQ(ui->Get<std::wstring>([this] { return std::wstring(pm->FindControl(L"userpin")->GetText()); }).c_str(),
               L"客服小王");

  // The header's blue, the white list area, the tool bar's grey-blue, as the
  // server shows them.
  const unsigned long header = x.Pixel(window, 150, 40);
  // A pixel reads as 0xRRGGBB, so the low byte is blue and bits 16 to 23 are red. 0x2F7FD0 would
  // pass: its blue 0xD0 is above 0xA0 and its red 0x2F is below 0x60.
  EXPECT_GT(header & 0xFF, 0xA0u) << std::hex << header;
  EXPECT_LT((header >> 16) & 0xFF, 0x60u) << std::hex << header;
  EXPECT_EQ(x.Pixel(window, 280, 400), 0xFFFFFFu);
  EXPECT_EQ(x.Pixel(window, 200, 680), 0xEEF3F8u);

  // The unread button is shown once the window runs; the controls lie in
  // their rows without overlapping.
  ui->Run([this] {
    EXPECT_TRUE(pm->FindControl(L"msgbox")->IsVisible());
    const RECT tabs = pm->FindControl(L"opRecent")->GetPos();
    const RECT search = pm->FindControl(L"search_tip")->GetPos();
    const RECT menu = pm->FindControl(L"MainMenu")->GetPos();
    const RECT apps = pm->FindControl(L"application")->GetPos();
    // Right and bottom edges are exclusive, so the tab bar ends at 289, one pixel inside the
    // window, and the menu button at 690. The two comparisons between them allow neighbours to
    // touch but not to overlap.
    EXPECT_EQ(tabs.right, 290 - 1);
    EXPECT_LE(search.bottom, tabs.top);
    EXPECT_LE(apps.bottom, menu.top);
    EXPECT_EQ(menu.bottom, 696 - 1 - 5);
  });

  const std::string shot = ShotPath(dir, "main_frame.png");
  EXPECT_TRUE(ui->Get<bool>([&] { return platform::SaveWindowSnapshot(hwnd, shot); }));

  // The home menu opens above its button and lists its commands.
  ASSERT_TRUE(ui->Click(pm, L"MainMenu"));
  Trostel::CMenuWnd* menu = ui->WaitForMenu();
  ASSERT_NE(menu, nullptr);
  // Lets the menu finish its layout and drawing before its rectangle and picture are taken.
  ui->RunUntilIdle();
  ui->Run([&] {
    RECT menuRect{}, buttonRect{};
    GetWindowRect(menu->GetHWND(), &menuRect);
    const RECT button = pm->FindControl(L"MainMenu")->GetPos();
    POINT corner{button.left, button.top};
    ClientToScreen(hwnd, &corner);
    buttonRect = {corner.x, corner.y, corner.x, corner.y};
    // Both values are screen coordinates. The menu may reach at most two pixels into the button:
    // with the button's top at 700, a menu bottom of 702 passes and 703 fails.
    EXPECT_LE(menuRect.bottom, buttonRect.top + 2);
    for (const wchar_t* item : {L"chpwd", L"chusr", L"quickreply", L"refresh", L"help", L"about", L"quit"})
      EXPECT_NE(menu->FindItem(item), nullptr) << item;
  });
  const std::string menuShot = ShotPath(dir, "home_menu.png");
  EXPECT_TRUE(ui->Get<bool>([&] { return platform::SaveWindowSnapshot(menu->GetHWND(), menuShot); }));
  // The menu is a window with its own paint manager, so the key goes there and not to the frame's
  // pm.
  ui->PressKey(&menu->GetManager(), VK_ESCAPE);

  ui->Run([this] { frame->ExitClient(); });
  EXPECT_TRUE(LoopEnded());
}

TEST_F(MainFrameOnDisplay, AnApplicationButtonKeepsItsIconUnderThePointerAndWhilePressed) {
  ASSERT_TRUE(OpenForInput(1));  // a merchant's waiter: six buttons
  const unsigned long window = platform::NativeWindowId(hwnd);
  auto* button = ui->Get<Trostel::CButtonUI*>([this] {
    auto* apps = static_cast<Trostel::CContainerUI*>(pm->FindControl(L"application")->GetInterface(L"Container"));
    // An empty container gives nullptr, which the assertion below reports before the button is
    // used.
    return apps->GetCount() > 0 ? static_cast<Trostel::CButtonUI*>(apps->GetItemAt(0)) : nullptr;
  });
  ASSERT_NE(button, nullptr);
  const RECT pos = ui->Get<RECT>([&] { return button->GetPos(); });
  const POINT centre{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
  // The icon's darkest pixel across the button, as the server shows it.
  auto darkest = [&] {
    // Starts at white, 765, and looks for the smallest channel sum among 13 by 13 pixels around
    // the centre. 0x336699 counts as 51 + 102 + 153 = 306, so a lower number means a darker pixel.
    unsigned best = 255 * 3;
    for (int dy = -6; dy <= 6; ++dy)
      for (int dx = -6; dx <= 6; ++dx) {
        const unsigned long p = x.Pixel(window, centre.x + dx, centre.y + dy);
        best = std::min<unsigned>(best, unsigned(((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF)));
      }
    return best;
  };
  const unsigned normal = darkest();
  // Without a dark pixel in the normal state the later comparisons would prove nothing, so the sum
  // must be below 600 here.
  ASSERT_LT(normal, 3 * 200u) << "no icon drawn";
  const POINT screen = ScreenCentre(button);
  x.MoveTo(screen.x, screen.y);
  x.Sync();
  // The button must report the hover first, or the next check could pass on the picture from
  // before it.
  ASSERT_TRUE(ui->WaitFor([&] { return Hot(button); }));
  ui->RunUntilIdle();
  // Allows the darkest pixel to brighten by less than 120 in sum, about 40 a channel: from 300 it
  // must stay below 420. A vanished icon would leave only the lighter face. The check polls
  // because the server's picture may lag behind the control's state.
  EXPECT_TRUE(ui->WaitFor([&] { return darkest() < normal + 120; })) << darkest() << " against " << normal;
  testsupport::TempDir dir;
  EXPECT_TRUE(ui->Get<bool>([&] { return platform::SaveWindowSnapshot(hwnd, ShotPath(dir, "application_hot.png")); }));
  x.Press(1);
  x.Sync();
  ASSERT_TRUE(ui->WaitFor([&] { return ui->Get<bool>([&] { return button->IsPushed(); }); }));
  ui->RunUntilIdle();
  EXPECT_TRUE(ui->WaitFor([&] { return darkest() < normal + 120; })) << darkest() << " against " << normal;
  // Released away from the button: no page opens.
  x.MoveTo(screen.x, screen.y - 200);
  x.Release(1);
  x.Sync();
  ui->RunUntilIdle();
  Close();
}

TEST_F(MainFrameOnDisplay, TheFirstPaintShowsTheRealTextsNotTheSkinsPlaceholders) {
  if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(theDisplay->ok);
  Prepare();
  std::wstring tip, badge;
  // Set before Open, which runs it. The texts are copied at that moment, so the checks below do
  // not see what later updates put there.
  m_afterCreate = [&] {
    tip = frame->GetPaintManager().FindControl(L"search_tip")->GetText().GetData();
    badge = frame->GetPaintManager().FindControl(L"msgbox")->GetText().GetData();
  };
  ASSERT_TRUE(Open());
  EXPECT_EQ(tip, L"输入关键字搜索联系人");
  EXPECT_EQ(badge, L"<i MsgBox.png>");
  Close();
}

TEST_F(MainFrameOnDisplay, TheWelcomeTextStaysOneLineAndComesBackAfterAClickElsewhere) {
  ASSERT_TRUE(OpenForInput());
  auto* edit = static_cast<Trostel::CRichEditUI*>(Find(L"reWelcome"));
  Trostel::CControlUI* tip = Find(L"btnWelcomeTip");
  ClickOn(tip);
  // Typing goes to whatever has the focus, so the edit box must have it before the first key is
  // sent.
  ASSERT_TRUE(ui->WaitFor([&] { return ui->Get<bool>([&] { return pm->GetFocus() == edit; }); }));
  const std::u32string typed = U"Welcome to our shop, ask me anything about sizes and delivery";
  ASSERT_TRUE(x.Type(typed));
  x.Sync();
  // Widens one character at a time, which is exact for this plain ASCII text.
  const std::wstring wide(typed.begin(), typed.end());
  ASSERT_TRUE(ui->WaitFor([&] { return Text(edit) == wide; }));
  // Longer than the box: one line that scrolls, never a wrapped, torn one.
  EXPECT_EQ(ui->Get<int>([&] { return edit->GetLineCount(); }), 1);
  testsupport::TempDir dir;
  ui->RunUntilIdle();
  EXPECT_TRUE(ui->Get<bool>([&] { return platform::SaveWindowSnapshot(hwnd, ShotPath(dir, "welcome_typing.png")); }));
  // A click elsewhere: the tip is back with the text, and a click on it
  // puts the text back into the box.
  ClickOn(Find(L"friends"));
  ASSERT_TRUE(ui->WaitFor([&] { return !ui->Get<bool>([&] { return edit->IsVisible(); }); }));
  EXPECT_TRUE(ui->Get<bool>([&] { return tip->IsVisible(); }));
  EXPECT_EQ(Text(tip), wide);
  ClickOn(tip);
  ASSERT_TRUE(ui->WaitFor([&] { return ui->Get<bool>([&] { return edit->IsVisible(); }); }));
  EXPECT_EQ(Text(edit), wide);
  Close();
}

TEST_F(MainFrameOnDisplay, TheMenuButtonCoolsOnceItsMenuClosedWithEscape) {
  ASSERT_TRUE(OpenForInput());
  Trostel::CControlUI* button = Find(L"MainMenu");
  const POINT on = ScreenCentre(button);
  x.MoveTo(on.x, on.y);
  x.Sync();
  // Makes sure the button was lit at all; otherwise the final check would pass without the button
  // ever having cooled.
  ASSERT_TRUE(ui->WaitFor([&] { return Hot(button); }));
  x.Click();
  x.Sync();
  Trostel::CMenuWnd* menu = ui->WaitForMenu();
  ASSERT_NE(menu, nullptr);
  ui->RunUntilIdle();
  // Up into the menu, then Escape.
  const POINT inMenu = ui->Get<POINT>([&] {
    RECT rc{};
    GetWindowRect(menu->GetHWND(), &rc);
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  });
  x.MoveTo(inMenu.x, inMenu.y);
  x.Sync();
  ui->RunUntilIdle();
  // Sent through the server, so it takes the path of a real key press instead of being handed to
  // the menu's manager.
  x.Key(XK_Escape);
  x.Sync();
  ASSERT_TRUE(ui->WaitFor([] { return Trostel::CMenuWnd::OpenMenus().empty(); }));
  ui->RunUntilIdle();
  // The menu's closing and the button's hover state do not change in one step, so this polls until
  // the button has cooled.
  EXPECT_TRUE(ui->WaitFor([&] { return !Hot(button); })) << "the button stays lit after its menu closed";
  Close();
}

TEST_F(MainFrameOnDisplay, AtItsNarrowestTheToolBarHoldsEveryButton) {
  ASSERT_TRUE(OpenForInput(1));  // "联系我们" shown too
  ui->Run([this] {
    const SIZE narrowest = pm->GetMinInfo();
    RECT rc{};
    GetWindowRect(hwnd, &rc);
    SetWindowPos(hwnd, nullptr, rc.left, rc.top, narrowest.cx, rc.bottom - rc.top, SWP_NOZORDER | SWP_NOACTIVATE);
    // The new width is laid out within the same call, so the positions read below belong to the
    // narrowest window.
    pm->UpdateLayout();
    RECT client{};
    GetClientRect(hwnd, &client);
    for (const wchar_t* name : {L"contactus", L"msgbox"}) {
      const RECT pos = pm->FindControl(name)->GetPos();
      // Leaves at least four pixels free at the right: in a client area 280 wide the button may
      // end at 276 at most. The width check then shows that it was not squeezed to fit.
      EXPECT_LE(pos.right, client.right - 4) << name;
      EXPECT_EQ(pos.right - pos.left, pm->FindControl(name)->GetFixedWidth()) << name;
    }
  });
  Close();
}

}  // namespace
