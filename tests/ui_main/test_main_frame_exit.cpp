// The exit from the main window against the chat-server and chat_http roles
// on 127.0.0.83: a real login through the data centre, the home menu's
// "quit", the question answered, then "login_out" at the server, the window's
// loop ended and the program ending cleanly (its copy's exit status).
#include "MainFrameFixture.h"

#include <wininet.h>

#include "app/BuildSettings.h"
#include "tests/net/ChatPeer.h"
#include "tests/net/HttpPeer.h"
#include "ui/main/UiMessages.h"

using namespace mainframetest;

namespace {

constexpr char kAddress[] = "127.0.0.83";
constexpr char kSpare[] = "127.0.0.84";  // the server list's dead entry
constexpr char kPassword[] = "s3cret pass";

size_t CountReceived(const std::string& type) {
  size_t count = 0;
  const Json::Value state = nettest::State(kAddress);
  for (const Json::Value& line : state["lines"]) {
    std::string text = line.asString();
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    Json::Value envelope;
    if (JsonRule::Parse(text, envelope) && envelope.isObject() && envelope["type"].asString() == type) ++count;
  }
  return count;
}

class MainFrameExit : public MainFrameTest {
 protected:
  static void SetUpTestSuite() {
    if (getenv("VANTREL_TEST_COPY")) return;
    chat = new testsupport::ChildProcess;
    http = new testsupport::ChildProcess;
    ASSERT_TRUE(testsupport::StartPeer(*chat, "chat_server", kAddress, nettest::kPlainPort,
                                       {"--control-port", std::to_string(nettest::kControlPort), "--lifetime", "120",
                                        "--account", std::string("waiter001:") + kPassword}));
    ASSERT_TRUE(nettest::StartHttpRole(*http, kAddress, {"--hosts", kSpare}));
  }
  static void TearDownTestSuite() {
    delete http;
    delete chat;
    http = chat = nullptr;
  }
  static inline testsupport::ChildProcess* chat = nullptr;
  static inline testsupport::ChildProcess* http = nullptr;
};

TEST_F(MainFrameExit, QuitWithConfirmationSaysGoodbyeAndEndsTheLoop) {
  if (!owntest::InOwnFolder()) return;
  // Before the network layer reads them.
  testsupport::TempDir settings;
  nettest::PointSettingsAt(settings, kAddress, kAddress, kSpare);
  Prepare();
  platform::SetConnectedStateOverride(1);
  CDataCenter& center = CDataCenter::Instance();
  CNetLayerInterface::Instance().listener = &center;
  CNetLayerInterface::Instance().currentHost = BuildSettings::DefaultChatHost();
  center.closing = false;

  // The login window's part: log in and wait for the answer.
  std::atomic<int> loginResult{-100};
  ui->Run([&] {
    auto* login = trostel_test::SkinWindow::Open(L"<Window size=\"350,306\"><VerticalLayout/></Window>", nullptr,
                                                 false, L"LOGIN WINDOW");
    login->onMessage = [&](UINT message, WPARAM wParam, LPARAM lParam) {
      if (message == WM_DATACENTER_NOTIFY && wParam == DCN_SERVER_TEXT) loginResult = static_cast<int>(lParam);
      return false;
    };
    center.Login(L"4.5.13240", login->GetHWND(), kOwnAccount, platform::Utf8ToWide(kPassword), true, 1);
  });
  ASSERT_TRUE(nettest::WaitUntil([&] { return loginResult.load() != -100; }, std::chrono::seconds(30)));
  ASSERT_EQ(loginResult.load(), 0) << platform::WideToUtf8(center.GetCurrentMessage()) << JsonRule::Write(nettest::State(kAddress)) << JsonRule::Write(nettest::Requests(kAddress));
  ASSERT_TRUE(nettest::WaitUntil([] { return CountReceived("login_new") == 1; }));

  SetUserConfigInt(L"SysSetting", L"ExitConfirm", 1);
  ASSERT_TRUE(Open());
  EXPECT_EQ(center.FindWindowById(WID_MAIN), hwnd);
  EXPECT_EQ(center.FindWindowById(WID_MAIN_REPLIES), hwnd);

  // Home menu, "quit", OK.
  ASSERT_TRUE(ui->Click(pm, L"MainMenu"));
  Trostel::CMenuWnd* menu = ui->WaitForMenu();
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(ui->Click(&menu->GetManager(), L"quit"));
  EXPECT_EQ(BoxText(), L"确定要退出Kwellan客服平台吗？");
  ASSERT_TRUE(ui->AnswerModal(L"CKwMessageBox", L"btnOne"));

  EXPECT_TRUE(LoopEnded());
  EXPECT_TRUE(nettest::WaitUntil([] { return CountReceived("login_out") == 1; }));
  ui->RunUntilIdle();
  EXPECT_FALSE(Alive());
  EXPECT_TRUE(center.IsClosing());
  EXPECT_FALSE(center.loggedIn.load());
  // Only once, although the sequence logs out twice.
  EXPECT_EQ(CountReceived("login_out"), 1u);
}

}  // namespace
