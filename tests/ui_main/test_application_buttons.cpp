// The application buttons per account type and what their clicks open: the
// addresses handed to the desktop's browser (a recording xdg-open on PATH),
// the one-time ticket from the chat service's HTTP role on 127.0.0.62 and
// the assistant program, started signed in or replaced by its web page.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "TrayFrame.h"
#include "app/BuildSettings.h"
#include "app/Cipher.h"
#include "app/StringConvert.h"
#include "tests/net/HttpPeer.h"

using namespace Trostel;
using trostel_test::UiHarness;
using traytest::TrayFrame;

namespace {

// One loopback address serves as each host in the settings and as the HTTP role's own, so requests
// to those hosts reach the role.
const std::string kWeb = "127.0.0.62";

// The suite sets up what the tests share: recording scripts, settings and the HTTP role. Each test
// then starts with the same account and without logs, opens a frame if it needs one, triggers a
// button and compares the recorded command line with the expected address. The account type must
// be set before OpenFrame, because the button row is built while the window is created.
class ApplicationButtons : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const testsupport::TempDir& dir = traytest::Environment();
    // The browser and the assistant program record how they were started.
    bin = dir.file("bin");
    mkdir(bin.c_str(), 0700);
    Script(bin + "/xdg-open", dir.file("browser.log"));
    Script(dir.file("assistant"), dir.file("assistant.log"));
    // The script folder goes in front, so its xdg-open is found before the desktop's, while the
    // shell's other commands stay reachable.
    setenv("PATH", (bin + ":" + getenv("PATH")).c_str(), 1);
    setenv("VANTREL_REGISTRY_HKLM_WRITABLE", "1", 1);
    // The ticket login host is never contacted: its address only reaches the recording browser
    // script.
    testsupport::WriteFile(dir.file("Vantrel.settings"),
                           "ShopWebHost=" + kWeb + "\nSupportWebHost=" + kWeb + "\nTrackerHost=" + kWeb +
                               "\nDefaultChatHost=" + kWeb + "\nTicketLoginUrl=https://passport.test/ticketLogin\n");
    setenv("VANTREL_SETTINGS", dir.file("Vantrel.settings").c_str(), 1);
    // Comes after the file is written and the variable set, so that the reload can see both.
    BuildSettings::Reload();
    role = new testsupport::ChildProcess;
    // The role is stored before this assertion, so TearDownTestSuite deletes it even when the
    // start fails.
    ASSERT_TRUE(nettest::StartHttpRole(*role, kWeb));
  }
  static void TearDownTestSuite() { delete role; }
  static void Script(const std::string& path, const std::string& log) {
    // Only the first argument is recorded, one line per start. Appending keeps earlier starts, so
    // a second start would show as a second line. The log path sits in single quotes and must not
    // contain one.
    testsupport::WriteFile(path, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + log + "'\n");
    chmod(path.c_str(), 0700);
  }

  void SetUp() override {
    CDataCenter& center = CDataCenter::Instance();
    // The space and the non-ASCII letters make encoding visible in the addresses.
    center.accountPin = L"店铺 客服";
    center.sessionId = L"sid-42";
    {
      std::lock_guard<std::mutex> guard(center.dataLock);
      // The password contains the same bar that separates account and password in the assistant's
      // parameter.
      center.accountPassword = L"pa|ss";
    }
    // A log that does not exist yet is fine; the result is ignored.
    remove(Log("browser.log").c_str());
    remove(Log("assistant.log").c_str());
  }
  // Does nothing when the test has closed its window or never opened one, since CloseFrame returns
  // once the loop has ended.
  void TearDown() override { traytest::CloseFrame(ui); }

  static std::string Log(const char* name) { return traytest::Environment().file(name); }
  // The lines a recording program wrote, once `count` are there.
  static std::vector<std::string> Lines(const char* name, size_t count) {
    std::vector<std::string> lines;
    // The scripts run as processes of their own and may write after the click returns, so the log
    // is polled for up to ten seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      lines.clear();
      std::string text = testsupport::ReadFile(Log(name));
      size_t start = 0;
      // Only text ended by a newline counts: "ab\ncd" gives "ab", with the next search starting at
      // 3, and "cd" waits for a later read. A half-written line is thus never returned.
      for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } while (std::chrono::steady_clock::now() < deadline);
    return lines;
  }
  // What the browser was asked to open by `step`.
  template <class Step>
  static std::string Opened(Step step) {
    // An address left by an earlier step would otherwise satisfy the wait below at once.
    remove(Log("browser.log").c_str());
    step();
    std::vector<std::string> lines = Lines("browser.log", 1);
    // Empty means that nothing was opened before the deadline.
    return lines.empty() ? std::string() : lines.back();
  }
  std::string ClickEntry(const wchar_t* name) {
    // Calls the click handler directly on the UI thread, without mouse input, so the button's
    // position does not matter. The frame must be open.
    return Opened([&] { ui.Run([&] { HandleApplicationButtonClick(frame->Find(name)); }); });
  }

  static std::string bin;
  static testsupport::ChildProcess* role;
  UiHarness ui{1.0};
  // Set from OpenFrame and stale after CloseFrame, so a test that reopens the window assigns it
  // again.
  TrayFrame* frame = nullptr;
};
std::string ApplicationButtons::bin;
testsupport::ChildProcess* ApplicationButtons::role = nullptr;

TEST_F(ApplicationButtons, TheRowFollowsTheAccountType) {
  struct Case {
    int type;
    std::vector<std::wstring> names;
  };
  const Case cases[] = {
      {3, {L"appChatRecord", L"appComment", L"appStatistics", L"appHelp"}},
      {1, {L"appShop", L"appChatRecord", L"appStatistics", L"appOrder", L"appAssistant", L"appHelp"}},
      {5, {L"appShop", L"appChatRecord", L"appStatistics", L"appOrder", L"appAssistant", L"appHelp"}},
      {2, {L"appShop"}},
      {0, {}},
      {4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    CDataCenter::Instance().accountType = c.type;
    // A new window for each type, as an open one keeps the row it was created with.
    frame = traytest::OpenFrame(ui);
    ui.Run([&] {
      auto* bar = static_cast<CContainerUI*>(frame->Find(L"application")->GetInterface(L"Container"));
      std::vector<std::wstring> names;
      for (int i = 0; i < bar->GetCount(); ++i) {
        CControlUI* item = bar->GetItemAt(i);
        auto* button = static_cast<CButtonUI*>(item->GetInterface(L"Button"));
        // Children that are not buttons are left out of the names and the size checks.
        if (!button) continue;
        names.push_back(item->GetName().str());
        EXPECT_EQ(item->GetFixedWidth(), 25);
        EXPECT_EQ(item->GetFixedHeight(), 25);
        EXPECT_FALSE(item->GetToolTip().IsEmpty());
        EXPECT_STREQ(button->GetHotImage(), L"file='allbtn_over.png' mask='0xffffffff'");
        EXPECT_STREQ(button->GetPushedImage(), L"file='allbtn_down.png' mask='0xffffffff'");
      }
      // Names were collected in child order, so this checks the order of the buttons as well as
      // their presence.
      EXPECT_EQ(names, c.names);
    });
    traytest::CloseFrame(ui);
  }
}

TEST_F(ApplicationButtons, ChatPagesCarryTheSessionAndTheTwiceEncodedAccount) {
  CDataCenter::Instance().accountType = 1;
  frame = traytest::OpenFrame(ui);
  const std::string pin = DoubleUrlEncode(L"店铺 客服");
  // In a twice encoded text the first percent sign already begins "%25": "%25E5" gives 0 on both
  // sides, while "%E5" gives 0 and npos.
  EXPECT_EQ(pin.find('%'), pin.find("%25"));  // encoded twice

  EXPECT_EQ(ClickEntry(L"appChatRecord"), BuildSettings::Get("AppChatRecordUrl") + "?clientsid=sid-42&clientPin=" + pin);
  EXPECT_EQ(ClickEntry(L"appStatistics"), BuildSettings::Get("AppWaiterStatisticsUrl") + "?clientsid=sid-42&clientPin=" + pin);
  EXPECT_EQ(ClickEntry(L"appHelp"), BuildSettings::Get("AppHelpUrl"));

  // appComment exists only in the row of type 3, and appStatistics leads to another page there, so
  // the window is built again.
  traytest::CloseFrame(ui);
  CDataCenter::Instance().accountType = 3;
  frame = traytest::OpenFrame(ui);
  // The comparison is exact, and this page takes the account before the session, unlike the
  // others.
  EXPECT_EQ(ClickEntry(L"appComment"), BuildSettings::Get("AppCommentUrl") + "?clientPin=" + pin + "&clientsid=sid-42");
  EXPECT_EQ(ClickEntry(L"appStatistics"), BuildSettings::Get("AppStaffStatisticsUrl") + "?clientsid=sid-42&clientPin=" + pin);
}

TEST_F(ApplicationButtons, MerchantPagesAndContactUsGoThroughALoginTicket) {
  CDataCenter::Instance().accountType = 1;
  frame = traytest::OpenFrame(ui);
  const std::string target = BuildSettings::Get("AppShopBackOfficeUrl");
  // The role answers "T-" + the account.
  EXPECT_EQ(ClickEntry(L"appShop"), "https://passport.test/ticketLogin?t=T-店铺 客服&ReturnUrl=" + UrlEncode(target));
  const Json::Value request = nettest::LastRequest(kWeb, "/token/getLoginToken.action");
  // Searches the whole recorded request, so the session id may be in any field.
  EXPECT_NE(request.toStyledString().find("sid-42"), std::string::npos);

  // The "contactus" button asks the same way for the after-sales page.
  ui.Run([&] { frame->Find(L"contactus")->SetVisible(true); });
  // A real click this time, which is why the button was made visible first.
  EXPECT_EQ(Opened([&] { EXPECT_TRUE(ui.Click(&frame->GetPaintManager(), L"contactus")); }), "https://passport.test/ticketLogin?t=T-店铺 客服&ReturnUrl=" +
                          UrlEncode(BuildSettings::Get("AfterSalesUrl") + "?entry=client_pc"));

  // Without a ticket the page opens as it is.
  nettest::Script(kWeb, "/token/getLoginToken.action", 500, "");
  EXPECT_EQ(ClickEntry(L"appOrder"), BuildSettings::Get("AppOrderUrl"));
  nettest::Script(kWeb, "", 0, "");
}

TEST_F(ApplicationButtons, TheAssistantStartsSignedInOrItsPageOpens) {
  // Not installed: its web page.
  EXPECT_EQ(Opened([] { EXPECT_FALSE(RunAssistantProgram()); }), BuildSettings::Get("AssistantGatewayUrl"));

  // Installed: the program, with the account and password encrypted.
  const std::wstring subKey = Utf8ToWide(BuildSettings::Get("AssistantAppPathsKey"));
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey.c_str(), 0, nullptr, 0, KEY_WRITE | KEY_WOW64_64KEY, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // The registered path ends in ".exe" but the script on disk does not, so the start has to find
  // the file without that suffix.
  const std::wstring program = platform::WindowsPath(Log("assistant") + ".exe");
  // A null name writes the key's default value. The size is in bytes and includes the terminating
  // null: 10 characters with a 4-byte wchar_t make 44.
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                 static_cast<DWORD>((program.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  EXPECT_TRUE(RunAssistantProgram());
  std::vector<std::string> started = Lines("assistant.log", 1);
  // Asserted, not just expected, because started[0] is read next.
  ASSERT_EQ(started.size(), 1u);
  const std::string prefix = "login?param=";
  ASSERT_EQ(started[0].compare(0, prefix.size(), prefix), 0) << started[0];
  std::string cipher, plain;
  // What follows the prefix is undone in reverse order: Base64 first, then AES.
  DecodeBase64(cipher, started[0].substr(prefix.size()));
  AesDecrypt(cipher, plain);
  // The bar inside the password is not escaped, so only the first bar separates account from
  // password.
  EXPECT_EQ(plain, WideToAnsiString(L"店铺 客服|pa|ss"));

  // A key that names a missing file counts as not installed.
  remove(Log("assistant").c_str());
  // The key from above is still there; only the script is gone.
  EXPECT_EQ(Opened([] { EXPECT_FALSE(RunAssistantProgram()); }), BuildSettings::Get("AssistantGatewayUrl"));
}

}  // namespace
