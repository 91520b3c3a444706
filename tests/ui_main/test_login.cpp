// The login window without a display: the refusals and their texts, the
// account mutex held by a second process, the remembered account at start,
// the status menu and the network page's CommonConfig.ini. Each test runs in
// its own copy of the program (CommonConfig.ini lives beside it).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "LoginTestSupport.h"
#include "app/StringConvert.h"
#include "localdb/UserLoginInfo.h"
#include "ui/main/UiMessages.h"

using namespace Trostel;
using trostel_test::UiHarness;

namespace {

// The second process of the duplicate-login test.
TEST(LoginMutexHolder, HoldsTheMutexUntilStopped) { logintest::HoldMutexUntilStopped(); }

// Drives a real login window through the harness. A test first checks InCopy, then calls Open, and
// after that reads and operates controls by name through pm. The names must exist in the window,
// as the helpers use what FindControl returns directly.
class LoginWindowTest : public ::testing::Test {
 protected:
  // False means this process is not the copy, so a test must return at once, before it stores
  // accounts or changes settings.
  bool InCopy() {
    if (!logintest::InOwnCopy()) return false;
    // No host of the deployment is ever asked.
    logintest::PointHostsAt("127.0.0.1");
    return true;
  }

  CPaintManagerUI* Open() {
    dialog = logintest::OpenLoginWindow(ui);
    pm = &dialog->GetPaintManager();
    // Positions and visibility are settled once the first layout is done. This is EXPECT and not
    // ASSERT because a fatal assertion can't be used in a function that returns a value.
    EXPECT_TRUE(ui.WaitFor([this] { return pm->IsFirstLayoutDone(); }));
    ui.RunUntilIdle();
    return pm;
  }

  std::wstring Text(LPCTSTR name) {
    // The text is copied into a string inside the lambda, so no pointer into the control's buffer
    // is used after it.
    return ui.Get<std::wstring>([&] { return std::wstring(pm->FindControl(name)->GetText().GetData()); });
  }
  bool Visible(LPCTSTR name) {
    return ui.Get<bool>([&] { return pm->FindControl(name)->IsVisible(); });
  }
  bool Enabled(LPCTSTR name) {
    return ui.Get<bool>([&] { return pm->FindControl(name)->IsEnabled(); });
  }
  bool Selected(LPCTSTR name) {
    // The cast is unchecked, so the name must belong to an option control, such as a tick box.
    return ui.Get<bool>([&] { return static_cast<COptionUI*>(pm->FindControl(name))->IsSelected(); });
  }
  void SetText(LPCTSTR name, const std::wstring& text) {
    // Sets the text without mouse or keyboard input, which also lets a test empty a box in one
    // step.
    ui.Run([&] { pm->FindControl(name)->SetText(text.c_str()); });
  }
  void Enter(LPCTSTR tip, LPCTSTR edit, const std::wstring& text) {
    // The tip stands in for the edit box until it is clicked, so it goes first. On a box that is
    // already filled the tip is hidden and typing starts directly. A failed ASSERT here leaves
    // this helper but not the calling test.
    if (Visible(tip)) {
      ASSERT_TRUE(ui.Click(pm, tip));
    }
    ui.RunUntilIdle();
    ASSERT_TRUE(ui.Type(pm, edit, text));
  }
  // Clicks a control whose handler may open a modal box: the click is posted.
  void ClickLater(LPCTSTR name) {
    ui.Run([&] {
      // Brings the layout up to date first, as a stale rectangle would send the click to the wrong
      // place.
      pm->UpdateLayout();
      RECT pos = pm->FindControl(name)->GetPos();
      // The click goes to the middle of the control, x in the low word and y in the high one: left
      // 100 and right 160 give x = 130.
      LPARAM at = MAKELPARAM((pos.left + pos.right) / 2, (pos.top + pos.bottom) / 2);
      PostMessageW(pm->GetPaintWindow(), WM_LBUTTONDOWN, MK_LBUTTON, at);
      PostMessageW(pm->GetPaintWindow(), WM_LBUTTONUP, 0, at);
    });
  }
  // The message box's text, after answering it; empty when none came.
  std::wstring AnswerBox(DWORD timeoutMs = 5000) {
    CPaintManagerUI* box = ui.WaitForWindow(L"CKwMessageBox", timeoutMs);
    if (!box) return L"";
    ui.RunUntilIdle();
    std::wstring text = ui.Get<std::wstring>([box] {
      return std::wstring(box->FindControl(L"TextUI_Content")->GetText().GetData());
    });
    ui.Click(box, L"btnOne");
    // Lets the handler that opened the box finish, so that the caller sees the controls as they
    // are after the refusal.
    ui.RunUntilIdle();
    return text;
  }
  static std::string CommonConfig() { return testsupport::ReadFile(owntest::OwnFolder() + "CommonConfig.ini"); }
  static bool HasLine(const std::string& ini, const std::string& line) {
    // The line break put in front lets the first line of the file match too. Both ends are
    // compared, so "IsUseSSL=1" does not match "IsUseSSL=10". A last line without a line break is
    // not found.
    return ("\n" + ini).find("\n" + line + "\r\n") != std::string::npos ||
           ("\n" + ini).find("\n" + line + "\n") != std::string::npos;
  }

  UiHarness ui{10.0};
  CDlgLogin* dialog = nullptr;
  CPaintManagerUI* pm = nullptr;
  // Must stay the last member: members are destroyed in reverse order, so the windows are closed
  // while ui and the pointers above still exist.
  trostel_test::WindowsClosedAtScopeEnd closed{ui};
};

TEST(LoginAccountMutex, TheNameUsesTheTrimmedAccountWithAsciiLowerCased) {
  struct Case {
    const wchar_t* typed;
    const wchar_t* name;
  };
  // Spellings of one account must give one name, or the duplicate check would miss them. "
  // WaiTer01\t " is trimmed to "WaiTer01" and lower-cased to "waiter01" before the prefix is
  // added.
  const Case cases[] = {
      {L"waiter01", L"Vantrel_waiter01"},
      {L"  WaiTer01\t ", L"Vantrel_waiter01"},
      {L"店小二ABC", L"Vantrel_店小二abc"},
      {L"Ｗaiter", L"Vantrel_Ｗaiter"},  // full-width letters are no ASCII letters
  };
  for (const Case& c : cases)
    EXPECT_EQ(CDlgLogin::AccountMutexName(CDlgLogin::TrimAccount(c.typed)), c.name) << c.typed;
}

TEST_F(LoginWindowTest, RefusalsShowTheirTextsAndLeaveTheWindowUsable) {
  if (!InCopy()) return;
  struct Case {
    const wchar_t* account;
    const wchar_t* password;
    bool byEnter;
    const wchar_t* text;
  };
  // The account is checked before the password: with both missing, the text asks for the account.
  // Three spaces count as no account, since the check sees the trimmed text.
  const Case cases[] = {
      {L"", L"", false, L"请输入Kwellan账号！"},
      {L"   ", L"secret", true, L"请输入Kwellan账号！"},
      {L"waiter01", L"", false, L"请输入Kwellan账号的密码！"},
      {L"", L"secret", true, L"请输入Kwellan账号！"},
  };
  for (const Case& c : cases) {
    Open();
    if (*c.account) Enter(L"username_tip", L"username", c.account);
    if (*c.password) Enter(L"password_tip", L"password", c.password);
    if (c.byEnter) {
      // Posted for the same reason as the click in ClickLater: the key opens a modal box that this
      // test still has to answer.
      ui.Run([&] { PostMessageW(pm->GetPaintWindow(), WM_KEYDOWN, VK_RETURN, 0); });
    } else {
      ClickLater(L"logoin");
    }
    EXPECT_EQ(AnswerBox(), c.text) << c.account << "/" << c.password;
    for (LPCTSTR name : {L"logoin", L"remember", L"autologin", L"status"}) EXPECT_TRUE(Enabled(name)) << name;
    ui.DestroyAllWindows();
  }
}

TEST_F(LoginWindowTest, DuplicateLoginIsRefusedWhileASecondProcessHoldsTheAccount) {
  if (!InCopy()) return;
  testsupport::ChildProcess holder;
  ASSERT_TRUE(logintest::StartMutexHolder(holder, "test_ui_main", "Vantrel_waiter01"));

  Open();
  // Trimmed and lower-cased, this becomes "waiter01", so the attempt meets the name the other
  // process holds although it is typed differently.
  Enter(L"username_tip", L"username", L"  WAITER01 ");
  Enter(L"password_tip", L"password", L"secret");
  ClickLater(L"logoin");
  EXPECT_EQ(AnswerBox(), L"您已登录了一个相同的账号，不能重复登录。");
  // Trimmed in the box; nothing was asked of the data centre.
  EXPECT_EQ(Text(L"username"), L"WAITER01");
  EXPECT_TRUE(Enabled(L"logoin"));
  EXPECT_TRUE(Enabled(L"username"));
  EXPECT_EQ(dialog->m_accountMutex, nullptr);

  // Another account is not held back.
  holder.Stop();
  HANDLE free = CreateMutexW(nullptr, FALSE, L"Vantrel_waiter01");
  // CreateMutexW returns a usable handle even for a name that exists, so the error code is what
  // tells the two apart, and it has to be read before another call changes it. A handle left over
  // from the refused attempt would show up here as well.
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(free);
}

TEST_F(LoginWindowTest, TheNewestRememberedAccountFillsTheBoxes) {
  if (!InCopy()) return;
  struct Case {
    bool remember;
    bool autoLogin;
    const wchar_t* password;
    bool passwordShown;
    const wchar_t* box;  // the message an automatic login ends with, or null
  };
  // The stored automatic login counts just together with remember. In the last row it is stored as
  // true, yet the box comes up unticked, no login starts and the stored "pw2" is not shown.
  const Case cases[] = {
      {true, false, L"pw2", true, nullptr},
      {false, false, L"", false, nullptr},
      // Automatic login with no stored password stops at the password check.
      {true, true, L"", false, L"请输入Kwellan账号的密码！"},
      // Without the remembered password there is no automatic login.
      {false, true, L"pw2", false, nullptr},
  };
  for (const Case& c : cases) {
    LocalDAL::CUserLoginInfo record;
    record.pin = L"waiter02";
    record.password = c.password;
    record.rememberPwd = c.remember;
    record.autoLogin = c.autoLogin;
    ASSERT_EQ(record.SetUserLoginPwd(), 0);
    // An automatic login starts from the window's first layout, inside
    // which its box is modal.
    Open();
    // The box has to be answered before the checks below, since the login attempt that opened it
    // ends after that.
    if (c.box) {
      EXPECT_EQ(AnswerBox(), c.box);
    }
    EXPECT_TRUE(Visible(L"username"));
    EXPECT_FALSE(Visible(L"username_tip"));
    EXPECT_EQ(Text(L"username"), L"waiter02");
    EXPECT_EQ(Visible(L"password"), c.passwordShown);
    if (c.passwordShown) {
      EXPECT_EQ(Text(L"password"), c.password);
    }
    EXPECT_EQ(Selected(L"remember"), c.remember);
    EXPECT_EQ(Selected(L"autologin"), c.autoLogin && c.remember);
    EXPECT_TRUE(Enabled(L"logoin"));
    ui.DestroyAllWindows();
    // The window is gone, so the pointer into it is dropped until the next Open sets it.
    pm = nullptr;
  }
}

TEST_F(LoginWindowTest, ACommandLineAccountLogsInAtOnceAndAFailureFreesTheWindow) {
  if (!InCopy()) return;
  // This record would log in by itself, so finding "cmdline01" in the box and automatic login
  // unticked shows that the command line takes precedence.
  LocalDAL::CUserLoginInfo remembered;
  remembered.pin = L"remembered01";
  remembered.rememberPwd = true;
  remembered.autoLogin = true;
  remembered.password = L"pw";
  ASSERT_EQ(remembered.SetUserLoginPwd(), 0);
  dialog = logintest::OpenLoginWindow(ui, L"cmdline01", L"cmd pw");
  pm = &dialog->GetPaintManager();
  ASSERT_TRUE(ui.WaitFor([this] { return pm->IsFirstLayoutDone(); }));
  // Nothing answers on 127.0.0.1 here: the attempt fails with the data
  // centre's text, and the account can be tried again at once.
  const std::wstring refused = AnswerBox(60000);
  EXPECT_FALSE(refused.empty());
  EXPECT_EQ(Text(L"username"), L"cmdline01");
  EXPECT_EQ(Text(L"password"), L"cmd pw");
  EXPECT_FALSE(Selected(L"autologin"));
  for (LPCTSTR name : {L"logoin", L"username", L"password", L"remember", L"autologin", L"status"})
    EXPECT_TRUE(Enabled(name)) << name;
  // The failed attempt must give the account back. A mutex kept here would turn the next try into
  // a duplicate login.
  EXPECT_EQ(dialog->m_accountMutex, nullptr);
  HANDLE again = CreateMutexW(nullptr, FALSE, L"Vantrel_cmdline01");
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  CloseHandle(again);
}

TEST_F(LoginWindowTest, AnAccountPickedInTheListFillsItsPasswordAndAllCanBeForgotten) {
  if (!InCopy()) return;
  // The order matters: "newer" is stored last and is therefore the account shown at start, which
  // leaves "older" to be picked.
  for (auto [pin, password, remember] : {std::tuple{L"older", L"pwOld", true}, std::tuple{L"newer", L"", false}}) {
    LocalDAL::CUserLoginInfo record;
    record.pin = pin;
    record.password = password;
    record.rememberPwd = remember;
    ASSERT_EQ(record.SetUserLoginPwd(), 0);
  }
  Open();
  EXPECT_EQ(Text(L"username"), L"newer");
  // Stands in for the account list, which sends its choice as a pointer to the text in lParam.
  ui.Run([this] { SendMessageW(pm->GetPaintWindow(), WM_SEARCH_ITEM_CHOSEN, 0, reinterpret_cast<LPARAM>(L"older")); });
  EXPECT_EQ(Text(L"username"), L"older");
  EXPECT_TRUE(Visible(L"password"));
  EXPECT_EQ(Text(L"password"), L"pwOld");
  EXPECT_TRUE(Selected(L"remember"));
  EXPECT_TRUE(ui.Get<bool>([this] { return pm->GetFocus() == pm->FindControl(L"password"); }));

  // Ticking automatic login ticks remember; clearing remember clears it.
  ASSERT_TRUE(ui.Click(pm, L"remember"));
  EXPECT_FALSE(Selected(L"remember"));
  ASSERT_TRUE(ui.Click(pm, L"autologin"));
  EXPECT_TRUE(Selected(L"remember"));
  ASSERT_TRUE(ui.Click(pm, L"remember"));
  EXPECT_FALSE(Selected(L"autologin"));

  // The request to forget every remembered account.
  ui.Run([this] { SendMessageW(pm->GetPaintWindow(), WM_LOGIN_CLEAR_ACCOUNTS, 0, 0); });
  std::vector<LocalDAL::CUserLoginInfo> left;
  EXPECT_EQ(LocalDAL::CUserLoginInfo().GetUserLoginInfoVec(left), 0);
  EXPECT_TRUE(left.empty());
}

TEST_F(LoginWindowTest, TheStatusMenuSetsTheStatusAndItsPicture) {
  if (!InCopy()) return;
  Open();
  EXPECT_EQ(dialog->m_status, 1);
  // The busy status comes first because the window starts with 1. With Online first, the wait for
  // status 1 would succeed even if the menu did nothing.
  for (auto [item, status, picture] : {std::tuple{L"hungoff", 3, L"status_busy.png"},
                                       std::tuple{L"Online", 1, L"status_online.png"}}) {
    ASSERT_TRUE(ui.Click(pm, L"status"));
    CMenuWnd* menu = ui.WaitForMenu();
    ASSERT_NE(menu, nullptr);
    ASSERT_TRUE(ui.Click(&menu->GetManager(), item));
    ASSERT_TRUE(ui.WaitFor([&] { return dialog->m_status == status; }));
    const std::wstring fore = ui.Get<std::wstring>(
        [this] { return std::wstring(static_cast<CButtonUI*>(pm->FindControl(L"status"))->GetForeImage()); });
    EXPECT_EQ(fore, std::wstring(L"file='") + picture + L"' dest='5,10,20,24'");
  }
}

TEST_F(LoginWindowTest, TheLinksOpenTheirPagesInTheBrowser) {
  if (!InCopy()) return;
  // The pages are settings; a browser of our own records what it was given.
  const std::string own = owntest::OwnFolder();
  // The present settings are read back and kept in front of the two new lines, as WriteFile is
  // given the whole content. Reload then makes the running program see them.
  testsupport::WriteFile(own + "test.settings", testsupport::ReadFile(own + "test.settings") +
                                                    "RegisterPageUrl=https://127.0.0.1/reg?a=1&b=2\n"
                                                    "FindPasswordPageUrl=http://127.0.0.1/find pwd\n");
  BuildSettings::Reload();
  // The script appends its first argument as one line. An address split at the space or cut at the
  // "&" on its way to the browser would therefore show in the file.
  testsupport::WriteFile(own + "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + own + "opened'\n");
  chmod((own + "xdg-open").c_str(), 0755);
  // The folder ends in a slash, which is cut off: "/tmp/x/" becomes "/tmp/x:" before the old path.
  // Standing first, it wins over an installed xdg-open.
  setenv("PATH", (own.substr(0, own.size() - 1) + ":" + getenv("PATH")).c_str(), 1);
  Open();
  ASSERT_TRUE(ui.Click(pm, L"register"));
  ASSERT_TRUE(ui.WaitFor([&] { return !testsupport::ReadFile(own + "opened").empty(); }));
  ASSERT_TRUE(ui.Click(pm, L"findpasswrod"));
  // The file already holds the first address, so the wait looks for a word that occurs in the
  // second one alone.
  ASSERT_TRUE(ui.WaitFor([&] { return testsupport::ReadFile(own + "opened").find("find") != std::string::npos; }));
  EXPECT_EQ(testsupport::ReadFile(own + "opened"), "https://127.0.0.1/reg?a=1&b=2\nhttp://127.0.0.1/find pwd\n");
}

TEST_F(LoginWindowTest, WithoutABrowserALinkSaysSoOnce) {
  if (!InCopy()) return;
  // No xdg-open anywhere on the search path.
  testsupport::TempDir empty;
  setenv("PATH", empty.path().c_str(), 1);
  Open();
  ClickLater(L"register");
  const std::wstring told = AnswerBox();
  EXPECT_NE(told.find(L"浏览器"), std::wstring::npos) << WideStringToUtf8(told);
  // The second failure of the session only goes to the log.
  ClickLater(L"findpasswrod");
  // An empty text means that no box came within the time. The wait is short because it runs to its
  // end when the test passes.
  EXPECT_EQ(AnswerBox(1500), L"");
}

TEST_F(LoginWindowTest, TheNetworkPageWritesCommonConfigWithTheProxyPasswordEncrypted) {
  if (!InCopy()) return;
  Open();
  // The index of the page in view: 0 is the login page, 1 the network page.
  auto page = [this] { return ui.Get<int>([this] { return static_cast<CTabLayoutUI*>(pm->FindControl(L"tabs"))->GetCurSel(); }); };
  ASSERT_TRUE(ui.Click(pm, L"netsetting"));
  EXPECT_EQ(page(), 1);
  // Nothing stored: no TLS, no proxy, the proxy boxes disabled.
  EXPECT_FALSE(Selected(L"securech"));
  EXPECT_FALSE(Selected(L"proxych"));
  for (LPCTSTR name : {L"proxytype", L"proxyip", L"proxyport", L"proxyusername", L"proxypassword"})
    EXPECT_FALSE(Enabled(name)) << name;

  ASSERT_TRUE(ui.Click(pm, L"securech"));
  ASSERT_TRUE(ui.Click(pm, L"proxych"));
  EXPECT_TRUE(Enabled(L"proxyip"));
  // Item 1 is SOCKS5 and item 0 HTTP. Picking a kind also fills in its usual port, checked in the
  // next line.
  ASSERT_TRUE(ui.PickDropDownItem(pm, L"proxytype", 1));
  EXPECT_EQ(Text(L"proxyport"), L"1080");
  ASSERT_TRUE(ui.Type(pm, L"proxyip", L"127.0.0.9"));
  ASSERT_TRUE(ui.Type(pm, L"proxyusername", L"puser"));
  ASSERT_TRUE(ui.Type(pm, L"proxypassword", L"p@ss 密"));
  ClickLater(L"okset");
  ui.RunUntilIdle();
  // A return to the login page marks the end of saving, so the file is read after this and not
  // before.
  ASSERT_TRUE(ui.WaitFor([&] { return page() == 0; }));

  std::string ini = CommonConfig();
  EXPECT_TRUE(HasLine(ini, "IsUseSSL=1")) << ini;
  EXPECT_TRUE(HasLine(ini, "NetSocks5ProxyEnable=true")) << ini;
  EXPECT_TRUE(HasLine(ini, "NetHttpProxyEnable=false")) << ini;
  EXPECT_TRUE(HasLine(ini, "NetSocks5ProxyHost=127.0.0.9")) << ini;
  EXPECT_TRUE(HasLine(ini, "NetSocks5ProxyPort=1080")) << ini;
  EXPECT_TRUE(HasLine(ini, "NetSocks5ProxyUsername=puser")) << ini;
  EXPECT_EQ(ini.find("p@ss"), std::string::npos) << "the proxy password is stored in the clear";
  // The stored password: Base64 of AES-256-CBC under the key setting, zero IV,
  // zero padding; decrypted here by openssl.
  const std::string key = "NetSocks5ProxyPassword=";
  const size_t at = ini.find(key);
  ASSERT_NE(at, std::string::npos);
  // Takes the text from behind the "=" to the end of the line. The key has 23 characters: found at
  // 100 with the line ending at 147, it leaves 147 - 100 - 23 = 24 characters, the Base64 length
  // of one 16-byte block.
  std::string stored = ini.substr(at + key.size(), ini.find_first_of("\r\n", at) - at - key.size());
  std::string keyHex;
  // The bytes are unsigned so that values from 0x80 up print as two digits; a negative char would
  // be widened to eight.
  for (unsigned char c : BuildSettings::StorageKey()) {
    char hex[3];
    snprintf(hex, sizeof hex, "%02x", c);
    keyHex += hex;
  }
  testsupport::WriteFile(owntest::OwnFolder() + "stored.b64", stored + "\n");
  std::string plain;
  // With -nopad openssl leaves the zero padding in place instead of rejecting it as a wrong PKCS#7
  // padding. The 32 hex zeros are the 16-byte IV.
  ASSERT_EQ(testsupport::RunCommand({"openssl", "enc", "-d", "-aes-256-cbc", "-nopad", "-a", "-K", keyHex, "-iv",
                                     std::string(32, '0'), "-in", owntest::OwnFolder() + "stored.b64"},
                                    &plain),
            0);
  // The password is 8 bytes in UTF-8, five ASCII characters and three bytes for the last one, so 8
  // zero bytes follow it in the block. The comparison stops at the first of them.
  EXPECT_EQ(plain.substr(0, plain.find('\0')), WideStringToUtf8(L"p@ss 密"));

  // Read back into the page.
  ASSERT_TRUE(ui.Click(pm, L"netsetting"));
  EXPECT_TRUE(Selected(L"securech"));
  EXPECT_TRUE(Selected(L"proxych"));
  EXPECT_EQ(ui.Get<int>([this] { return static_cast<CComboUI*>(pm->FindControl(L"proxytype"))->GetCurSel(); }), 1);
  EXPECT_EQ(Text(L"proxyip"), L"127.0.0.9");
  EXPECT_EQ(Text(L"proxyport"), L"1080");
  EXPECT_EQ(Text(L"proxypassword"), L"p@ss 密");

  // An empty host or port is refused and the page stays.
  SetText(L"proxyip", L"");
  ClickLater(L"okset");
  EXPECT_EQ(AnswerBox(), L"请输入代理地址！");
  EXPECT_EQ(page(), 1);
  // The host is put back so that the missing port is the sole reason for the second refusal.
  SetText(L"proxyip", L"127.0.0.9");
  SetText(L"proxyport", L"");
  ClickLater(L"okset");
  EXPECT_EQ(AnswerBox(), L"请输入代理端口！");
  EXPECT_EQ(page(), 1);

  // The HTTP proxy switches SOCKS5 off; a missing user is stored as "xxx".
  ASSERT_TRUE(ui.PickDropDownItem(pm, L"proxytype", 0));
  EXPECT_EQ(Text(L"proxyport"), L"8080");
  SetText(L"proxyusername", L"");
  SetText(L"proxypassword", L"");
  ClickLater(L"okset");
  ASSERT_TRUE(ui.WaitFor([&] { return page() == 0; }));
  ini = CommonConfig();
  EXPECT_TRUE(HasLine(ini, "NetHttpProxyEnable=true")) << ini;
  EXPECT_TRUE(HasLine(ini, "NetSocks5ProxyEnable=false")) << ini;
  EXPECT_TRUE(HasLine(ini, "NetHttpProxyPort=8080")) << ini;
  EXPECT_TRUE(HasLine(ini, "NetHttpProxyUsername=xxx")) << ini;
  EXPECT_TRUE(HasLine(ini, "NetHttpProxyPassword=xxx")) << ini;
  // "xxx" shows as empty boxes.
  ASSERT_TRUE(ui.Click(pm, L"netsetting"));
  EXPECT_EQ(Text(L"proxyusername"), L"");
  EXPECT_EQ(Text(L"proxypassword"), L"");

  // No proxy and no TLS: both kinds off, credentials "xxx"; cancel keeps all.
  ASSERT_TRUE(ui.Click(pm, L"securech"));
  ASSERT_TRUE(ui.Click(pm, L"proxych"));
  ASSERT_TRUE(ui.Click(pm, L"okset"));
  EXPECT_EQ(page(), 0);
  ini = CommonConfig();
  EXPECT_TRUE(HasLine(ini, "IsUseSSL=0")) << ini;
  EXPECT_TRUE(HasLine(ini, "NetHttpProxyEnable=false")) << ini;
  EXPECT_TRUE(HasLine(ini, "NetSocks5ProxyEnable=false")) << ini;
  // The encrypted password saved earlier must be gone from the file once the proxy is switched
  // off.
  EXPECT_TRUE(HasLine(ini, "NetSocks5ProxyPassword=xxx")) << ini;
  ASSERT_TRUE(ui.Click(pm, L"netsetting"));
  ASSERT_TRUE(ui.Click(pm, L"securech"));
  ASSERT_TRUE(ui.Click(pm, L"cancel"));
  EXPECT_EQ(page(), 0);
  // TLS was ticked again before cancelling. Comparing the whole file with its content after the
  // last save shows that neither this nor another setting was written.
  EXPECT_EQ(CommonConfig(), ini);
}

}  // namespace
