// The main window's pages and menus: presence from the directory, the home
// menu and its pages, changing the user, the welcome tip, the tab options,
// team conversations and the own profile.
#include "MainFrameFixture.h"

#include <shellapi.h>

#include "app/BuildSettings.h"
#include "app/StringConvert.h"
#include "localdb/DBChecker.h"
#include "localdb/UserLoginInfo.h"
#include "model/ChatMessages.h"
#include "model/ReplyMessages.h"
#include "ui/main/UiMessages.h"

using namespace mainframetest;

namespace {

// Its own entry, so the two halves of the main window's tests run in parallel.
class MainFramePages : public MainFrameTest {};

}  // namespace

namespace {

// Chooses an item of the home menu as the user does.
bool ChooseFromHomeMenu(trostel_test::UiHarness& ui, Trostel::CPaintManagerUI* pm, LPCTSTR item) {
  // The menu is a window with a paint manager of its own, so the item is clicked through that
  // manager and not through `pm`. A failed click or a menu that never shows gives false, which
  // callers turn into a fatal assertion.
  if (!ui.Click(pm, L"MainMenu")) return false;
  Trostel::CMenuWnd* menu = ui.WaitForMenu();
  return menu && ui.Click(&menu->GetManager(), item);
}

TEST_F(MainFramePages, HomeMenuOpensPagesAndTheSettings) {
  if (!InCopy()) return;
  ASSERT_TRUE(Open());
  // An empty `page` marks the item that must start nothing and show the settings instead. "help"
  // and "update" are expected to lead to the same page.
  struct Case {
    const wchar_t* item;
    std::string page;  // empty: none opened
  } cases[] = {
      {L"chpwd", BuildSettings::MainAccountPage()},
      {L"help", BuildSettings::MainHelpPage()},
      {L"update", BuildSettings::MainHelpPage()},
      {L"quickreply", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << platform::WideToUtf8(c.item));
    // Both counters run on through the loop, so each case is measured against its own starting
    // values and not against fixed totals.
    const size_t before = StartedSoFar().size();
    const int settings = ui->Get<int>([this] { return requests().settingsShown; });
    ASSERT_TRUE(ChooseFromHomeMenu(*ui, pm, c.item));
    ui->AdvanceClock(150);
    if (c.page.empty()) {
      EXPECT_EQ(StartedSoFar().size(), before);
      EXPECT_EQ(ui->Get<int>([this] { return requests().settingsShown; }), settings + 1);
    } else {
      // Fatal on purpose: `back()` on the next line needs at least one entry.
      ASSERT_EQ(StartedSoFar().size(), before + 1);
      EXPECT_EQ(platform::WideToUtf8(StartedSoFar().back().file), c.page);
    }
  }
  // The workbench's way to the menu: a control of this window by name.
  Trostel::CControlUI* found = nullptr;
  // The message carries the address of this string in wParam and the address of `found` in lParam.
  // Both are locals of the test, which is sound because SendMessageW returns only after the window
  // has handled the message.
  const std::wstring name = L"MainMenu";
  EXPECT_EQ(ui->Get<LRESULT>([&] {
    return SendMessageW(hwnd, WM_SHOW_MAIN_MENU, reinterpret_cast<WPARAM>(name.c_str()),
                        reinterpret_cast<LPARAM>(&found));
  }), 1);
  EXPECT_EQ(found, ui->Get<Trostel::CControlUI*>([this] { return pm->FindControl(L"MainMenu"); }));
  ui->Run([this] { frame->ExitClient(); });
  EXPECT_TRUE(LoopEnded());
}

// Both accounts are stored with automatic login on. Changing the user must switch it off for the
// newest one alone and keep that one's remembered password, so the login window can still offer
// it; the older entry stays as it was.
TEST_F(MainFramePages, ChangeUserClearsOnlyTheNewestAutoLoginAndStartsAgain) {
  if (!InCopy()) return;
  LocalDAL::CDBChecker::checkCommonDB();
  for (const wchar_t* account : {L"older", L"newest"}) {
    LocalDAL::CUserLoginInfo login;
    login.pin = account;
    login.password = L"pw";
    login.rememberPwd = true;
    login.autoLogin = true;
    ASSERT_EQ(login.SetUserLoginPwd(), 0);
    // Remembered logins are ordered by their time of creation, in seconds.
    if (std::wstring(account) == L"older") std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  }
  ASSERT_TRUE(Open());
  const size_t before = StartedSoFar().size();
  ASSERT_TRUE(ChooseFromHomeMenu(*ui, pm, L"chusr"));
  // Choosing the item ends the loop by itself, so unlike its neighbours this test makes no
  // ExitClient call.
  EXPECT_TRUE(LoopEnded());

  std::vector<LocalDAL::CUserLoginInfo> logins;
  ASSERT_EQ(LocalDAL::CUserLoginInfo().GetUserLoginInfoVec(logins), 0);
  // The entries are indexed below, so a wrong count has to stop the test here. The list is
  // expected newest first, the reverse of the order of storing.
  ASSERT_EQ(logins.size(), 2u);
  EXPECT_EQ(logins[0].pin, L"newest");
  EXPECT_FALSE(logins[0].autoLogin);
  EXPECT_TRUE(logins[0].rememberPwd);
  EXPECT_EQ(logins[0].password, L"pw");
  EXPECT_EQ(logins[1].pin, L"older");
  EXPECT_TRUE(logins[1].autoLogin);

  const std::vector<Started> now = StartedSoFar();
  ASSERT_EQ(now.size(), before + 1);
  const std::wstring& program = now.back().file;
  // Guards the subtraction below: with a name of 3 characters, 3 - 4 would wrap round to a huge
  // unsigned position and `substr` would throw. Being strictly greater also demands something in
  // front of ".exe".
  ASSERT_GT(program.size(), 4u);
  EXPECT_EQ(program.substr(program.size() - 4), L".exe");
}

TEST_F(MainFramePages, WelcomeTipEditsInPlaceAndSettingsReachTheWorkbench) {
  if (!InCopy()) return;
  ASSERT_TRUE(Open());
  // Nothing stored: the placeholder, also as tool tip.
  SendFromWorker(WM_DATACENTER_NOTIFY, DCN_WELCOME_TEXT, 0).join();
  ui->Run([this] {
    Trostel::CControlUI* tip = pm->FindControl(L"btnWelcomeTip");
    EXPECT_STREQ(tip->GetText(), L"编辑欢迎语...");
    EXPECT_STREQ(tip->GetToolTip(), L"编辑欢迎语...");
  });
  // The click swaps the button for the edit field. The field must start empty, since the
  // placeholder is only the button's caption and not a stored text, and it must have the focus so
  // that typing can begin at once.
  ASSERT_TRUE(ui->Click(pm, L"btnWelcomeTip"));
  ui->Run([this] {
    Trostel::CControlUI* edit = pm->FindControl(L"reWelcome");
    EXPECT_FALSE(pm->FindControl(L"btnWelcomeTip")->IsVisible());
    EXPECT_TRUE(edit->IsVisible());
    EXPECT_STREQ(edit->GetText(), L"");
    EXPECT_EQ(pm->GetFocus(), edit);
  });

  // Saved settings: hot keys again, the ShowRight key to the workbench.
  SetUserConfigInt(L"ShowRight", L"vKEY", 'Q');
  // The message has no parameters, so the new key has to be in the user's settings before it is
  // sent.
  ui->Run([this] { SendMessageW(hwnd, WM_SETTINGS_CHANGED, 0, 0); });
  EXPECT_EQ(ui->Get<int>([this] { return requests().showRightKey; }), 'Q');
  ui->Run([this] { frame->ExitClient(); });
  EXPECT_TRUE(LoopEnded());
}

}  // namespace

namespace {

TEST_F(MainFramePages, TabOptionsSwitchPagesAndEscapeKeepsTheWindow) {
  if (!InCopy()) return;
  ASSERT_TRUE(Open());
  // opFriend comes last so that page 0 is reached by a real switch from page 3; as the first case
  // it could pass without any switch if the window already stood there.
  struct Case {
    const wchar_t* option;
    int page;
  } cases[] = {{L"opOrgs", 1}, {L"opGroups", 2}, {L"opRecent", 3}, {L"opFriend", 0}};
  for (const Case& c : cases) {
    ASSERT_TRUE(ui->Click(pm, c.option)) << platform::WideToUtf8(c.option);
    EXPECT_EQ(ui->Get<int>([this] { return static_cast<Trostel::CTabLayoutUI*>(pm->FindControl(L"tabs"))->GetCurSel(); }),
              c.page)
        << platform::WideToUtf8(c.option);
  }
  ui->PressKey(pm, VK_ESCAPE);
  ui->PressKey(pm, VK_RETURN);
  // Gives a close that either key might have set off the time to happen, so that the checks below
  // would notice it.
  ui->RunUntilIdle();
  EXPECT_TRUE(Alive());
  EXPECT_TRUE(ui->Get<bool>([this] { return IsWindowVisible(hwnd) != FALSE; }));
  ui->Run([this] { frame->ExitClient(); });
  EXPECT_TRUE(LoopEnded());
}

}  // namespace

namespace {

TEST_F(MainFramePages, TeamConversationsOpenHiddenForMessagesAndShownForTheUser) {
  if (!InCopy()) return;
  ASSERT_TRUE(Open());
  CDataCenter& center = CDataCenter::Instance();
  // The window receives only a pointer to this local. Joining each worker thread before going on
  // keeps it valid for as long as the message is being handled.
  CDataCenter::GroupChange change{"team-42", L"售后小队"};
  // lParam 0: a message arrived, the window waits hidden.
  SendFromWorker(WM_GROUP_CHANGED, reinterpret_cast<WPARAM>(&change), 0).join();
  HWND team = center.FindChatWindowByKey("team-42");
  ASSERT_NE(team, nullptr);
  EXPECT_FALSE(ui->Get<bool>([team] { return IsWindowVisible(team) != FALSE; }));
  // lParam 1: the user's choice shows the same window.
  SendFromWorker(WM_GROUP_CHANGED, reinterpret_cast<WPARAM>(&change), 1).join();
  EXPECT_TRUE(ui->Get<bool>([team] { return IsWindowVisible(team) != FALSE; }));
  // One entry after two messages shows that the second found the existing window by its key and
  // did not create another.
  EXPECT_EQ(ui->Get<std::vector<std::string>>([this] { return requests().teamsCreated; }),
            std::vector<std::string>{"team-42"});
  ui->Run([this] { frame->ExitClient(); });
  EXPECT_TRUE(LoopEnded());
  // The loop's end alone does not show that the windows are gone, so outstanding work is run off
  // before the handle is tested.
  ui->RunUntilIdle();
  EXPECT_FALSE(ui->Get<bool>([team] { return IsWindow(team) != FALSE; }));
}

}  // namespace

namespace {

TEST_F(MainFramePages, OwnProfileShowsNicknameHeadBySexAndTheStatus) {
  if (!InCopy()) return;
  ASSERT_TRUE(Open());
  CDataCenter& center = CDataCenter::Instance();
  center.SetNickName(L"客服小美", kOwnAccount);
  // The second case changes sex and state together and goes back to state 0, so a head picture or
  // status left over from the first case would be noticed.
  struct Case {
    bool male;
    int state;
    const wchar_t* head;
  } cases[] = {{false, 3, L"head_female.png"}, {true, 0, L"head_male.png"}};
  for (const Case& c : cases) {
    COrgUserEntry own;
    own.pin = kOwnAccount;
    own.bMale = c.male;
    own.state = c.state;
    // The notice carries no data (its lParam is 0), so the directory must hold the entry before
    // the notice is sent. The nickname was set once above and has to survive both replacements of
    // the map.
    center.SetUserMap({{"waiter001", own}});
    SendFromWorker(WM_DATACENTER_NOTIFY, DCN_OWN_PROFILE, 0).join();
    ui->Run([&] {
      EXPECT_STREQ(pm->FindControl(L"userpin")->GetText(), L"客服小美");
      EXPECT_STREQ(pm->FindControl(L"userpin")->GetToolTip(), L"客服小美");
      EXPECT_STREQ(pm->FindControl(L"my_head_logo")->GetBkImage(), c.head);
    });
    // Read directly from the test's thread: the status is atomic, and the join above means the
    // notice has already been handled.
    EXPECT_EQ(CNetLayerInterface::Instance().status.load(), c.state);
  }
  ui->Run([this] { frame->ExitClient(); });
  EXPECT_TRUE(LoopEnded());
}

}  // namespace
