// The login window on a real display (a private Xvfb with openbox), driven by
// real input through XTest, against the chat-server and chat_http roles of
// tests/peers on 127.0.0.81:
// the refusals show their texts and leave the window usable; a login with an
// account typed with blanks and capitals reaches the server, opens the main
// window, closes the login window and is remembered in SharingData.db.
//
// Runs in a fresh copy of the program: the network layer is a process-wide
// singleton, and CommonConfig.ini lives beside the executable.
// VANTREL_LOGIN_SHOTS names a folder for the screenshots of the window.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "LoginTestSupport.h"
#include "Xvfb.h"
#include "app/IniConfig.h"
#include "app/StringConvert.h"
#include "localdb/UserLoginInfo.h"
#include "model/JsonAdapter.h"
#include "net/NetLayerInterface.h"
#include "tests/net/ChatPeer.h"
#include "tests/net/HttpPeer.h"
#include "ui/main/LoginUserListWnd.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

using namespace Trostel;

namespace {

constexpr char kAddress[] = "127.0.0.81";
constexpr char kAccount[] = "Waiter001";
constexpr char kPassword[] = "s3cret pass";

// The servers outlive the windows: they stop after the program's threads
// have closed their connections. Only the copy starts them.
struct DisplayEnvironment : ::testing::Environment {
  bool ok = false;
  void SetUp() override {
    static testsupport::XvfbServer server;
    static testsupport::ChildProcess manager;
    static testsupport::TempDir managerDir;
    if (!getenv("VANTREL_TEST_COPY") || getenv("VANTREL_LOGIN_MUTEX_HOLDER")) return;
    if (!testsupport::XvfbServer::Installed()) return;
    ok = server.Start(1024, 768, 24) && testsupport::StartWindowManager(manager, managerDir);
  }
};
DisplayEnvironment* const theDisplay =
    static_cast<DisplayEnvironment*>(::testing::AddGlobalTestEnvironment(new DisplayEnvironment));

// The second process of the duplicate-login step.
TEST(LoginMutexHolder, HoldsTheMutexUntilStopped) { logintest::HoldMutexUntilStopped(); }

class LoginOnDisplay : public ::testing::Test {
 protected:
  // The screen's pixels of a window as a PNG.
  bool Shot(HWND window, const std::string& name) {
    const char* folder = getenv("VANTREL_LOGIN_SHOTS");
    const std::string path = (folder ? std::string(folder) : owntest::OwnFolder()) + "/" + name;
    RECT rc = ui.Get<RECT>([&] {
      RECT r{};
      GetWindowRect(window, &r);
      return r;
    });
    XImage* image = XGetImage(x.display(), DefaultRootWindow(x.display()), rc.left, rc.top, rc.right - rc.left,
                              rc.bottom - rc.top, AllPlanes, ZPixmap);
    if (!image) return false;
    platform::ImageFrame picture;
    picture.width = rc.right - rc.left;
    picture.height = rc.bottom - rc.top;
    for (int y = 0; y < picture.height; ++y)
      for (int x0 = 0; x0 < picture.width; ++x0)
        picture.pixels.push_back(0xFF000000u | (XGetPixel(image, x0, y) & 0xFFFFFF));
    XDestroyImage(image);
    return platform::SaveImageFile(platform::Utf8ToWide(path), picture);
  }
  void ClickAt(HWND window, POINT client) {
    POINT screen = ui.Get<POINT>([&] {
      POINT pt = client;
      ClientToScreen(window, &pt);
      return pt;
    });
    x.MoveTo(screen.x, screen.y);
    x.Click();
    x.Sync();
  }
  // Clicks the middle of a control with the real pointer.
  void Click(CPaintManagerUI* manager, LPCTSTR name) {
    RECT pos = ui.Get<RECT>([&] {
      manager->UpdateLayout();
      return manager->FindControl(name)->GetPos();
    });
    ClickAt(manager->GetPaintWindow(), POINT{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2});
  }
  // The message box's text, after pressing its button; empty when none came.
  std::wstring AnswerBox() {
    CPaintManagerUI* box = ui.WaitForWindow(L"CKwMessageBox", 20000);
    if (!box) return L"";
    // On a loaded machine the click could reach the server before the box is
    // there to take it, and land on the window beneath.
    const HWND boxWindow = ui.Get<HWND>([box] { return box->GetPaintWindow(); });
    const unsigned long xid = ui.Get<unsigned long>([&] { return platform::NativeWindowId(boxWindow); });
    EXPECT_TRUE(ui.WaitFor([&] { return x.Viewable(xid); }, 10000));
    ui.AdvanceClock(100);
    std::wstring text =
        ui.Get<std::wstring>([box] { return std::wstring(box->FindControl(L"TextUI_Content")->GetText().GetData()); });
    Click(box, L"btnOne");
    EXPECT_TRUE(ui.WaitFor([&] { return !BoxShown(); })) << "the box stays after its button was clicked";
    ui.RunUntilIdle();
    return text;
  }
  // Called on the UI thread.
  static bool BoxShown() {
    for (CPaintManagerUI* manager : CPaintManagerUI::GetWindowManagers()) {
      wchar_t name[64] = {};
      HWND window = manager->GetPaintWindow();
      if (IsWindowVisible(window) && GetClassNameW(window, name, 64) > 0 && wcscmp(name, L"CKwMessageBox") == 0)
        return true;
    }
    return false;
  }
  std::wstring Text(LPCTSTR name) {
    return ui.Get<std::wstring>([&] { return std::wstring(pm->FindControl(name)->GetText().GetData()); });
  }
  bool Enabled(LPCTSTR name) {
    return ui.Get<bool>([&] { return pm->FindControl(name)->IsEnabled(); });
  }
  bool Focused(LPCTSTR name) {
    return ui.Get<bool>([&] { return pm->GetFocus() == pm->FindControl(name); });
  }
  // Opens the login window and waits until the server shows it laid out.
  HWND OpenOnScreen() {
    dialog = logintest::OpenLoginWindow(ui);
    pm = &dialog->GetPaintManager();
    const HWND login = dialog->GetHWND();
    const unsigned long xid = ui.Get<unsigned long>([&] { return platform::NativeWindowId(login); });
    EXPECT_TRUE(ui.WaitFor([&] { return x.Viewable(xid) && pm->IsFirstLayoutDone(); }, 10000));
    ui.AdvanceClock(300);
    return login;
  }
  // Clicks a placeholder (or its box) and types with the keyboard.
  void TypeInto(LPCTSTR tip, LPCTSTR edit, const std::u32string& text) {
    const bool tipShown = ui.Get<bool>([&] { return pm->FindControl(tip)->IsVisible(); });
    Click(pm, tipShown ? tip : edit);
    ASSERT_TRUE(ui.WaitFor([&] { return Focused(edit); }));
    ASSERT_TRUE(x.Type(text));
    x.Sync();
  }

  trostel_test::UiHarness ui{1.0};
  testsupport::XClient x;
  CDlgLogin* dialog = nullptr;
  CPaintManagerUI* pm = nullptr;
  trostel_test::WindowsClosedAtScopeEnd closed{ui};
};

TEST_F(LoginOnDisplay, RefusalsThenALoginThatOpensTheMainWindowAndIsRemembered) {
  if (!logintest::InOwnCopy()) return;
  ASSERT_TRUE(theDisplay->ok) << "no Xvfb or openbox";
  ASSERT_TRUE(x.ok());
  logintest::PointHostsAt(kAddress);

  testsupport::ChildProcess chat, http;
  ASSERT_TRUE(testsupport::StartPeer(chat, "chat_server", kAddress, nettest::kPlainPort,
                                     {"--control-port", std::to_string(nettest::kControlPort), "--lifetime", "200",
                                      "--account", std::string(kAccount) + ":" + kPassword}));
  ASSERT_TRUE(nettest::StartHttpRole(http, kAddress, {"--hosts", kAddress}));
  // What the start-up does before the login window: the network layer learns
  // its chat host from CommonConfig.ini.
  std::string host, locate, loginPath, logout, setting;
  int port = 0;
  ReadNetLayerConfig(host, port, locate, loginPath, logout, setting);
  CNetLayerInterface::Instance().ApplyNetConfig(host, locate, loginPath, logout, setting);

  const HWND login = OpenOnScreen();
  EXPECT_TRUE(Shot(login, "login_window.png"));

  // Nothing typed.
  Click(pm, L"logoin");
  EXPECT_EQ(AnswerBox(), L"请输入Kwellan账号！");
  EXPECT_TRUE(Enabled(L"logoin"));

  // An account with blanks and capitals, no password.
  TypeInto(L"username_tip", L"username", U"  Waiter001 ");
  ASSERT_TRUE(ui.WaitFor([&] { return Text(L"username") == L"  Waiter001 "; }));
  Click(pm, L"logoin");
  EXPECT_EQ(AnswerBox(), L"请输入Kwellan账号的密码！");

  // The same account (in other letter case) logged in by a second process.
  testsupport::ChildProcess holder;
  ASSERT_TRUE(logintest::StartMutexHolder(holder, "test_ui_main_display_login", "Vantrel_waiter001"));
  TypeInto(L"password_tip", L"password", U"wrong pass");
  Click(pm, L"logoin");
  EXPECT_EQ(AnswerBox(), L"您已登录了一个相同的账号，不能重复登录。");
  EXPECT_EQ(Text(L"username"), L"Waiter001");
  holder.Stop();

  // A failure code from the server: its text, and the window usable again.
  Click(pm, L"logoin");
  const std::wstring refused = AnswerBox();
  EXPECT_NE(refused.find(L"密码"), std::wstring::npos) << WideStringToUtf8(refused);
  for (LPCTSTR name : {L"logoin", L"username", L"password", L"remember", L"autologin", L"status"})
    EXPECT_TRUE(Enabled(name)) << name;
  EXPECT_EQ(dialog->m_accountMutex, nullptr);

  // The right password, remembered, and a newer client on offer: the updater
  // is started with the offer and the login goes on without the check; the
  // server sees the account's login.
  nettest::Script(kAddress, "/clientApi/checkVersion.action", 200,
                  R"({"code":402,"url":"http://127.0.0.81/setup.exe","version":"4.6.0"})");
  const std::string updaterSaw = owntest::OwnFolder() + "updater.args";
  testsupport::WriteFile(owntest::OwnFolder() + "updater", "#!/bin/sh\nprintf '%s' \"$1\" > '" + updaterSaw + "'\n");
  chmod((owntest::OwnFolder() + "updater").c_str(), 0755);
  const int checksBefore = nettest::CountRequests(kAddress, "/clientApi/checkVersion.action");
  ui.Run([&] { pm->FindControl(L"password")->SetText(L""); });
  TypeInto(L"password_tip", L"password", U"s3cret pass");
  Click(pm, L"remember");
  ASSERT_TRUE(ui.WaitFor([&] { return ui.Get<bool>([&] { return static_cast<COptionUI*>(pm->FindControl(L"remember"))->IsSelected(); }); }));
  ui.AdvanceClock(200);
  EXPECT_TRUE(Shot(login, "login_filled.png"));
  x.Key(XK_Return);
  x.Sync();

  CPaintManagerUI* main = ui.WaitForWindow(L"KWGuiWindow", 30000);
  ASSERT_NE(main, nullptr) << JsonRule::Write(nettest::State(kAddress));
  const Json::Value state = nettest::State(kAddress);
  // The first line of a connection is its verification: the group "auth".
  bool auth = false, loginNew = false;
  Json::Value lines = state["lines"];
  for (const Json::Value& line : state["verifications"]) lines.append(line);
  for (const Json::Value& line : lines) {
    std::string text = line.asString();
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    Json::Value envelope;
    if (!JsonRule::Parse(text, envelope) || !envelope.isObject()) continue;
    auth = auth || (envelope["type"].asString() == "auth" && envelope["from"].asString() == kAccount);
    loginNew = loginNew || (envelope["type"].asString() == "login_new" && envelope["from"].asString() == kAccount);
  }
  EXPECT_TRUE(auth) << JsonRule::Write(state["verifications"]);
  EXPECT_TRUE(loginNew) << JsonRule::Write(state["lines"]);
  const SIZE mainSize = ui.Get<SIZE>([&] {
    RECT rc{};
    GetWindowRect(main->GetPaintWindow(), &rc);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
  });
  EXPECT_EQ(mainSize.cx, 290);
  EXPECT_EQ(mainSize.cy, 696);
  EXPECT_TRUE(ui.WaitFor([&] { return !testsupport::ReadFile(updaterSaw).empty(); }, 10000));
  EXPECT_EQ(testsupport::ReadFile(updaterSaw), "http://127.0.0.81/setup.exe|4.6.0|0");
  EXPECT_EQ(nettest::CountRequests(kAddress, "/clientApi/checkVersion.action"), checksBefore + 1);
  // The login window faded out and closed.
  EXPECT_TRUE(ui.WaitFor([&] { return !ui.Get<bool>([&] { return IsWindow(login) != FALSE; }); }, 10000));

  std::vector<LocalDAL::CUserLoginInfo> remembered;
  ASSERT_EQ(LocalDAL::CUserLoginInfo().GetUserLoginInfoVec(remembered), 0);
  ASSERT_EQ(remembered.size(), 1u);
  EXPECT_EQ(remembered[0].pin, L"Waiter001");
  EXPECT_EQ(remembered[0].password, L"s3cret pass");
  EXPECT_TRUE(remembered[0].rememberPwd);
  EXPECT_FALSE(remembered[0].autoLogin);
  // The account stays taken for the life of the process.
  HANDLE again = CreateMutexW(nullptr, FALSE, L"Vantrel_waiter001");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(again);
}

TEST_F(LoginOnDisplay, TheDropDownTheStatusMenuAndTheNetworkPageOnScreen) {
  if (!logintest::InOwnCopy()) return;
  ASSERT_TRUE(theDisplay->ok) << "no Xvfb or openbox";
  ASSERT_TRUE(x.ok());
  logintest::PointHostsAt(kAddress);
  for (const wchar_t* pin : {L"colleague.li", L"shop_waiter02", L"Waiter001"}) {
    LocalDAL::CUserLoginInfo record;
    record.pin = pin;
    record.password = L"pw";
    record.rememberPwd = pin[0] == L'W';
    ASSERT_EQ(record.SetUserLoginPwd(), 0);
  }
  const HWND login = OpenOnScreen();
  EXPECT_EQ(Text(L"username"), L"Waiter001");

  // A click into the account box opens the list of the three accounts.
  Click(pm, L"username");
  const HWND list = ui.Get<HWND>([&] { return dialog->m_userList->GetHWND(); });
  ASSERT_TRUE(ui.WaitFor([&] { return ui.Get<bool>([&] { return IsWindowVisible(list) != FALSE; }); }));
  ui.AdvanceClock(300);
  const RECT box = ui.Get<RECT>([&] { return pm->FindControl(L"username")->GetPos(); });
  const RECT placed = ui.Get<RECT>([&] {
    RECT rc{}, window{};
    GetWindowRect(list, &rc);
    GetWindowRect(login, &window);
    return RECT{rc.left - window.left, rc.top - window.top, rc.right - window.left, rc.bottom - window.top};
  });
  EXPECT_EQ(placed.left, box.left - 8);
  EXPECT_EQ(placed.top, box.bottom - 7);
  EXPECT_EQ(placed.right - placed.left, 188);
  EXPECT_EQ(placed.bottom - placed.top, 35 + 3 * 22);
  EXPECT_TRUE(Shot(login, "login_dropdown.png"));

  // Moving the login window takes the list along.
  auto offset = [&] {
    return ui.Get<POINT>([&] {
      RECT rc{}, window{};
      GetWindowRect(list, &rc);
      GetWindowRect(login, &window);
      return POINT{rc.left - window.left, rc.top - window.top};
    });
  };
  auto where = [&] {
    return ui.Get<RECT>([&] {
      RECT rc{};
      GetWindowRect(login, &rc);
      return rc;
    });
  };
  const POINT before = offset();
  const RECT from = where();
  ui.Run([&] { SetWindowPos(login, nullptr, from.left + 40, from.top + 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE); });
  ui.AdvanceClock(300);
  EXPECT_EQ(where().left, from.left + 40);
  const POINT after = offset();
  EXPECT_EQ(after.x, before.x);
  EXPECT_EQ(after.y, before.y);

  // A click on the second account chooses it; its password was not kept.
  const RECT row = ui.Get<RECT>([&] {
    dialog->m_userList->GetManager().UpdateLayout();
    return dialog->m_userList->GetList()->GetItemAt(1)->GetPos();
  });
  // The pointer over it first: the highlight and the delete button move there.
  const POINT overRow = ui.Get<POINT>([&] {
    POINT pt{row.left + 40, (row.top + row.bottom) / 2};
    ClientToScreen(list, &pt);
    return pt;
  });
  x.MoveTo(overRow.x, overRow.y);
  x.Sync();
  ASSERT_TRUE(ui.WaitFor([&] { return ui.Get<int>([&] { return dialog->m_userList->CurrentRow(); }) == 1; }));
  ui.AdvanceClock(100);
  EXPECT_TRUE(Shot(login, "login_dropdown_hover.png"));
  ClickAt(list, POINT{row.left + 40, (row.top + row.bottom) / 2});
  ASSERT_TRUE(ui.WaitFor([&] { return Text(L"username") == L"shop_waiter02"; }));
  EXPECT_EQ(Text(L"password"), L"");
  EXPECT_FALSE(ui.Get<bool>([&] { return IsWindowVisible(list) != FALSE; }));

  // The status menu opens above the login button, inside the window.
  Click(pm, L"status");
  CMenuWnd* menu = ui.WaitForMenu();
  ASSERT_NE(menu, nullptr);
  ui.AdvanceClock(300);
  EXPECT_TRUE(Shot(login, "login_status_menu.png"));
  Click(&menu->GetManager(), L"hungoff");
  ASSERT_TRUE(ui.WaitFor([&] { return dialog->m_status == 3; }));

  // The network page with the proxy boxes enabled.
  ASSERT_TRUE(ui.WaitFor([&] { return CMenuWnd::OpenMenus().empty(); }));
  Click(pm, L"netsetting");
  ASSERT_TRUE(ui.WaitFor(
      [&] { return ui.Get<int>([&] { return static_cast<CTabLayoutUI*>(pm->FindControl(L"tabs"))->GetCurSel(); }) == 1; }));
  ui.AdvanceClock(100);
  Click(pm, L"proxych");
  ASSERT_TRUE(ui.WaitFor([&] { return Enabled(L"proxyip"); }));
  ui.AdvanceClock(300);
  EXPECT_TRUE(Shot(login, "login_network.png"));

  // The proxy types drop down under their box; the row under the pointer
  // lights up.
  Click(pm, L"proxytype");
  ASSERT_TRUE(ui.WaitFor([&] { return !CComboWnd::OpenLists().empty(); }));
  CComboWnd* drop = CComboWnd::OpenLists().front();
  auto* socks = ui.Get<CListLabelElementUI*>([&] {
    drop->GetManager().UpdateLayout();
    return static_cast<CListLabelElementUI*>(drop->GetOwner()->GetItemAt(1));
  });
  const POINT onSocks = ui.Get<POINT>([&] {
    RECT pos = socks->GetPos();
    POINT pt{(pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2};
    ClientToScreen(drop->GetHWND(), &pt);
    return pt;
  });
  x.MoveTo(onSocks.x, onSocks.y);
  x.Sync();
  EXPECT_TRUE(ui.WaitFor([&] { return ui.Get<bool>([&] { return socks->IsHot(); }); }));
  ui.AdvanceClock(100);
  EXPECT_TRUE(Shot(login, "login_proxy_types.png"));
  x.Key(XK_Escape);
  x.Sync();
  EXPECT_TRUE(ui.WaitFor([&] { return CComboWnd::OpenLists().empty(); }));
}

TEST_F(LoginOnDisplay, TabFromTheAccountBoxTakesTheTypedPassword) {
  if (!logintest::InOwnCopy()) return;
  ASSERT_TRUE(theDisplay->ok) << "no Xvfb or openbox";
  ASSERT_TRUE(x.ok());
  logintest::PointHostsAt(kAddress);
  OpenOnScreen();
  TypeInto(L"username_tip", L"username", U"Waiter001");
  ASSERT_TRUE(ui.WaitFor([&] { return Text(L"username") == L"Waiter001"; }));
  // Tab, then the password straight away: nothing typed may be lost.
  x.Key(XK_Tab);
  ASSERT_TRUE(x.Type(U"pw9"));
  x.Sync();
  EXPECT_TRUE(ui.WaitFor([&] { return Text(L"password") == L"pw9"; })) << WideStringToUtf8(Text(L"password"));
  EXPECT_TRUE(Focused(L"password")) << WideStringToUtf8(ui.Get<std::wstring>([&] { return pm->GetFocus() ? std::wstring(pm->GetFocus()->GetName().GetData()) : L"(none)"; }));
  // Shift+Tab goes back to the account box.
  x.Key(XK_Tab, {XK_Shift_L});
  x.Sync();
  EXPECT_TRUE(ui.WaitFor([&] { return Focused(L"username"); }));
}

}  // namespace
