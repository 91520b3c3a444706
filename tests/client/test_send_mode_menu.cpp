// The send-key menu against a window of its own, as a chat window uses it: the
// current mode ticked, the menu beside the click, and the choice stored in
// SendSetting/SendMode of the user's Config.ini.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "tests/support/Snapshot.h"
#include "tests/support/TestSupport.h"
#include "tests/trostel/harness/SkinWindow.h"
#include "tests/trostel/harness/UiHarness.h"
#include "ui/main/SendModeMenu.h"
#include "win/file.h"

namespace {

using trostel_test::SkinWindow;
using trostel_test::UiHarness;

// Drives the menu through a real owner window. A click on `sendquick` runs ShowSendModeMenu, which
// fills `mode`; the picked item comes back to the owner as WM_MENU_ITEM_CLICK, is passed on as a
// MENUCLICK notification, and ends in ApplySendModeChoice. The tests then compare `mode` with the
// stored setting, so both must change together.
class SendModeMenu : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    documents = new testsupport::TempDir;
    // The last argument replaces a value inherited from the environment, so the suite uses its
    // temporary folder even where the variable is already set.
    setenv("VANTREL_DOCUMENTS", documents->path().c_str(), 1);
    SetUserFolderName(L"sender01");
    Trostel::CPaintManagerUI::SetInstancePath(platform::WindowsPath(testsupport::SourceDir() + "/").c_str());
  }
  static void TearDownTestSuite() {
    delete documents;
    documents = nullptr;
  }

  void SetUp() override {
    ui.Run([&] {
      owner = SkinWindow::Open(
          L"<Window size=\"300,200\"><HorizontalLayout><Control /><Button name=\"sendquick\" width=\"20\" height=\"24\" "
          L"text=\"v\" /></HorizontalLayout></Window>");
      owner->onNotify = [this](Trostel::TNotifyUI& msg) {
        if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender->GetName() == L"sendquick") {
          // Kept in the owner's client coordinates; the position test converts it to screen
          // coordinates before comparing.
          clickPoint = msg.ptMouse;
          ShowSendModeMenu(&mode, msg, owner->GetHWND());
        } else if (msg.sType == DUI_MSGTYPE_MENUCLICK) {
          ApplySendModeChoice(msg.pSender->GetName(), &mode);
        }
      };
      // What a chat window does with the menu's click.
      owner->onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam) {
        // Only the menu's message is claimed here. Its lParam is the picked control, which becomes
        // the sender whose name ApplySendModeChoice reads.
        if (message != WM_MENU_ITEM_CLICK) return false;
        owner->GetPaintManager().SendNotify(reinterpret_cast<Trostel::CControlUI*>(lParam), DUI_MSGTYPE_MENUCLICK,
                                            wParam, lParam);
        return true;
      };
    });
  }

  // Opens the menu from the send button; null when none opens.
  Trostel::CMenuWnd* Open() {
    if (!ui.Click(&owner->GetPaintManager(), L"sendquick")) return nullptr;
    return ui.WaitForMenu();
  }
  bool TickShown(Trostel::CMenuWnd* menu, LPCTSTR name) {
    return ui.Get<bool>([&] { return menu->GetManager().FindControl(name)->IsVisible(); });
  }

  static testsupport::TempDir* documents;
  UiHarness ui;
  // Declared after `ui` so that it is destroyed first, while the harness it refers to still
  // exists.
  trostel_test::WindowsClosedAtScopeEnd closer{ui};
  SkinWindow* owner = nullptr;
  // -1 matches no stored value used here, so a correct `mode` after opening proves that the menu
  // read the setting.
  int mode = -1;
  POINT clickPoint{0, 0};
};
testsupport::TempDir* SendModeMenu::documents = nullptr;

TEST_F(SendModeMenu, TicksTheStoredModeAndStoresTheChoice) {
  struct Step {
    int stored;           // SendMode before the menu opens
    const wchar_t* pick;  // the item chosen
    // A stored 7 is loaded unchanged and ticks Ctrl+Enter, as any nonzero value does; picking
    // Enter then stores 0. The last step picks the item already ticked and must leave 0.
    int expected;         // SendMode afterwards
  } steps[] = {{0, L"menuCtrlEnter", 1}, {1, L"menuEnter", 0}, {7, L"menuEnter", 0}, {0, L"menuEnter", 0}};
  for (const Step& step : steps) {
    SetUserConfigInt(L"SendSetting", L"SendMode", step.stored);
    Trostel::CMenuWnd* menu = Open();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(mode, step.stored);
    EXPECT_EQ(TickShown(menu, L"menuEnterTick"), step.stored == 0) << step.stored;
    EXPECT_EQ(TickShown(menu, L"menuCtrlEnterTick"), step.stored != 0) << step.stored;
    EXPECT_TRUE(ui.Click(&menu->GetManager(), step.pick));
    EXPECT_TRUE(ui.WaitFor([] { return Trostel::CMenuWnd::OpenMenus().empty(); }));
    // A closed menu doesn't prove that the owner has handled the pick, so the remaining messages
    // run before `mode` is read.
    ui.RunUntilIdle();
    EXPECT_EQ(mode, step.expected) << step.pick;
    EXPECT_EQ(GetUserConfigInt(L"SendSetting", L"SendMode", -1), step.expected) << step.pick;
  }
  // What Enter does in the input box then follows the stored mode.
  int read = -1;
  // The last step stored 0, so `read` must go from -1 to 0. The return value is ignored because no
  // key is being pressed.
  IsSendKeyPressed(&read);
  EXPECT_EQ(read, 0);
}

TEST_F(SendModeMenu, OpensBesideTheClickAndEscapeChangesNothing) {
  SetUserConfigInt(L"SendSetting", L"SendMode", 1);
  Trostel::CMenuWnd* menu = Open();
  ASSERT_NE(menu, nullptr);
  const RECT rc = ui.Get<RECT>([&] {
    RECT r{};
    GetWindowRect(menu->GetHWND(), &r);
    return r;
  });
  POINT screen = ui.Get<POINT>([&] {
    POINT p = clickPoint;
    ClientToScreen(owner->GetHWND(), &p);
    return p;
  });
  // A click at screen point (110, 60) must put the menu's top left corner at (120, 60).
  EXPECT_EQ(rc.left, screen.x + 10);
  EXPECT_EQ(rc.top, screen.y);
  EXPECT_EQ(rc.right - rc.left, 400);
  // The tick on "按Ctrl+Enter键发送", the strip of the background beside both.
  ui.RunUntilIdle();
  const std::string png = documents->file("send_mode_menu.png");
  ASSERT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(menu->GetHWND(), png); }));
  EXPECT_TRUE(testsupport::MatchesGolden(png, testsupport::SourceDir() + "/tests/client/goldens/send_mode_menu.png"));
  ui.PressKey(&menu->GetManager(), VK_ESCAPE);
  EXPECT_TRUE(ui.WaitFor([] { return Trostel::CMenuWnd::OpenMenus().empty(); }));
  ui.RunUntilIdle();
  EXPECT_EQ(GetUserConfigInt(L"SendSetting", L"SendMode", -1), 1);
  // Opening loaded 1 into `mode`, and Escape must leave both it and the setting there.
  EXPECT_EQ(mode, 1);
}

TEST(SendModeChoice, OnlyTheTwoItemsChangeTheMode) {
  // Neither item's value (0 or 1), so a write by a rejected name, null included, would show.
  int mode = 5;
  EXPECT_FALSE(ApplySendModeChoice(L"menuOther", &mode));
  EXPECT_FALSE(ApplySendModeChoice(nullptr, &mode));
  EXPECT_EQ(mode, 5);
}

}  // namespace
