// Two real Vantrel clients, waiter01 and waiter02, each on a display of its
// own, against the chat peer of tests/peers on 127.0.31.10, which relays
// colleague messages and holds the team "售后小队" of both. Driven through
// their windows with xdotool: a colleague found by search and written to,
// the reply, and a team message. Every message arrives once, in the right
// window: stored once by the receiver (unread while its window waits
// hidden, read once opened) and once by the sender.
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "localdb/DBBuilder.h"
#include "tests/client/ClientInstall.h"
#include "tests/localdb/LocalDbTestSupport.h"
#include "tests/support/TestSupport.h"
#include "tests/support/Xvfb.h"

namespace {

using clienttest::ClientInstall;
using namespace std::chrono_literals;

const std::string kAddress = "127.0.31.10";

// One display per client: two programs on one screen would each centre
// their windows on the same spot.
struct TwoDisplays : ::testing::Environment {
  bool ok = false;
  std::string first, second;
  void SetUp() override {
    static testsupport::XvfbServer a, b;
    if (!testsupport::XvfbServer::Installed()) return;
    ok = a.Start(1024, 768, 24) && b.Start(1024, 768, 24);
    first = a.display();
    second = b.display();
  }
};
TwoDisplays* const displays = static_cast<TwoDisplays*>(::testing::AddGlobalTestEnvironment(new TwoDisplays));

std::string Control(const std::string& command) {
  std::string answer;
  testsupport::RunCommand({testsupport::Python(), "-c",
                           "import socket,sys\n"
                           "s=socket.create_connection(('" + kAddress + "',6190),10)\n"
                           "s.sendall(sys.argv[1].encode('utf-8')+b'\\n')\n"
                           "print(s.makefile(encoding='utf-8').readline())\n",
                           command},
                          &answer);
  return answer;
}

// One client: its installation, process and display.
struct Client {
  std::string account;
  std::string display;
  ClientInstall install{kAddress};
  testsupport::ChildProcess process;

  bool Xdo(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {"/usr/bin/env", "DISPLAY=" + display, "xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testsupport::RunCommand(argv) == 0;
  }
  // Waits for a window of this client titled `title` and saves it as `png`;
  // each click ("X,Y" in the window) is made first.
  // A title "WxH" matches by size instead.
  bool Shot(const std::string& title, const std::string& png, const std::vector<std::string>& clicks = {}) {
    const bool bySize = title.find('x') != std::string::npos && title.find_first_not_of("0123456789x") == std::string::npos;
    std::vector<std::string> argv = {"/usr/bin/env", "DISPLAY=" + display,
                                     "PYTHONPATH=" + testsupport::SourceDir() + "/tests",
                                     testsupport::Python(), "-m", "peers", "screenshot", png, bySize ? "--size" : "--title", title,
                                     "--pid", std::to_string(process.pid()), "--wait",
                                     std::to_string(clienttest::kStartSeconds), "--settle", "1"};
    for (const std::string& click : clicks) {
      argv.push_back("--click");
      argv.push_back(click);
    }
    const bool saved = testsupport::RunCommand(argv) == 0;
    if (const char* folder = std::getenv("VANTREL_SHOTS"); saved && folder) {
      testsupport::WriteFile(std::string(folder) + "/client_" + account + "_" + png.substr(png.rfind('/') + 1),
                             testsupport::ReadFile(png));
    }
    return saved;
  }
  bool Type(const std::string& text) { return Xdo({"type", "--delay", "40", text}); }
  bool Key(const std::string& key) { return Xdo({"key", key}); }
  // Clicks a point of the main window ("Kwellan在线客服"), raised above the
  // chat windows first (there is no window manager to do it).
  bool ClickMain(int x, int y, int repeat = 1) {
    return Xdo({"search", "--onlyvisible", "--name", "Kwellan在线客服", "windowraise", "%1", "mousemove", "--window", "%1",
                std::to_string(x), std::to_string(y), "click", "--repeat", std::to_string(repeat), "--delay", "120",
                "1"});
  }
  std::string Rows(const char* file, const std::string& sql) {
    const std::string database = install.file("docs") + "/Kwellan/Vantrel/" + account + "/DataBase/" + file;
    return localdbtest::Query(database, LocalDAL::CDBBuilder::DeriveKey(std::wstring(account.begin(), account.end())),
                              sql);
  }
  // Waits until `sql` on the store `file` answers `expected`.
  bool WaitRows(const char* file, const std::string& sql, const std::string& expected) {
    const auto end = std::chrono::steady_clock::now() + 40s;
    while (std::chrono::steady_clock::now() < end) {
      if (Rows(file, sql) == expected) return true;
      std::this_thread::sleep_for(250ms);
    }
    return false;
  }
};

std::string Count(const std::string& text, const std::string& extra = "") {
  return "SELECT count(*) FROM Message m JOIN MsgInfo p ON p.msgID = m.id WHERE p.message = '" + text + "'" + extra +
         ";";
}

std::string TeamCount(const std::string& text) {
  return "SELECT count(*) FROM DiscussGroupMessage m JOIN DiscussGroupMsgInfo p ON p.msgID = m.id WHERE p.message = '" +
         text + "';";
}

class ColleagueChat : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(displays->ok);
    a.account = "waiter01";
    a.display = displays->first;
    b.account = "waiter02";
    b.display = displays->second;
    ASSERT_TRUE(a.install.ok() && b.install.ok());
    ASSERT_TRUE(testsupport::StartPeer(chat, "chat_server", kAddress, 6180,
                                       {"--control-port", "6190", "--lifetime", "230", "--account",
                                        "waiter01:Secret-1", "--account", "waiter02:Secret-2"}));
    ASSERT_TRUE(testsupport::StartPeer(http, "chat_http", kAddress, 80, {"--lifetime", "230", "--hosts", kAddress}));
    ASSERT_NE(std::string::npos,
              Control(R"({"cmd":"team","gid":"g-sale","name":"售后小队","members":["waiter01","waiter02"]})")
                  .find("\"ok\": true"));
    for (auto* client : {&a, &b}) {
      const std::string secret =
          clienttest::EncryptAsTheOtherProgram(client == &a ? "Secret-1" : "Secret-2");
      ASSERT_FALSE(secret.empty());
      ASSERT_TRUE(client->install.Start(client->process, {"login?param=" + client->account + "&" + secret},
                                        {{"VANTREL_ASSUME_ONLINE", "1"}, {"DISPLAY", client->display}}));
    }
    for (auto* client : {&a, &b}) {
      ASSERT_TRUE(client->Shot("290x696", client->install.file("main.png"))) << client->install.Output();
    }
  }

  // Finds the colleague with the main window's search and opens the chat.
  void OpenColleague(Client& client, const std::string& colleague) {
    ASSERT_TRUE(client.ClickMain(150, 112));
    ASSERT_TRUE(client.Type(colleague));
    // Enter opens the first hit once the server's answer is shown; until
    // then it does nothing, so it is pressed again.
    const std::string png = client.install.file("chat_" + colleague + ".png");
    for (int attempt = 0; attempt < 20; ++attempt) {
      client.Key("Return");
      if (client.Xdo({"search", "--onlyvisible", "--name", "^" + colleague + "$"})) break;
      std::this_thread::sleep_for(500ms);
    }
    ASSERT_TRUE(client.Shot(colleague, png)) << client.install.Output();
  }
  // Types a line into the open chat window titled `title` and sends it.
  void Say(Client& client, const std::string& title, const std::string& text) {
    // No window manager raises what the program brings forward.
    ASSERT_TRUE(client.Xdo({"search", "--onlyvisible", "--name", "^" + title + "$", "windowraise", "%1"}));
    ASSERT_TRUE(client.Shot(title, client.install.file("typing.png"), {"200,420"}));
    ASSERT_TRUE(client.Type(text));
    ASSERT_TRUE(client.Key("Return"));
  }

  Client a, b;
  testsupport::ChildProcess chat, http;
};

TEST_F(ColleagueChat, MessagesArriveOnceInTheRightWindow) {
  ASSERT_NO_FATAL_FAILURE(OpenColleague(a, "waiter02"));
  ASSERT_NO_FATAL_FAILURE(Say(a, "waiter02", "hello from a"));
  // Stored once by the sender, once (unread, its window waiting hidden) by
  // the receiver.
  EXPECT_TRUE(a.WaitRows("Message.db", Count("hello from a", " AND m.MsgHaveFlag = 1"), "1\n"));
  EXPECT_TRUE(b.WaitRows("Message.db", Count("hello from a", " AND m.Flag = 0"), "1\n")) << b.install.Output();

  // The receiver opens the colleague: the waiting message shows and is read.
  ASSERT_NO_FATAL_FAILURE(OpenColleague(b, "waiter01"));
  EXPECT_TRUE(b.WaitRows("Message.db", Count("hello from a", " AND m.Flag = 1"), "1\n"));
  ASSERT_NO_FATAL_FAILURE(Say(b, "waiter01", "reply from b"));
  EXPECT_TRUE(a.WaitRows("Message.db", Count("reply from b", " AND m.MsgHaveFlag = 0 AND m.Flag = 1"), "1\n"))
      << a.Rows("Message.db",
                "SELECT m.MsgHaveFlag, m.Flag FROM Message m JOIN MsgInfo p ON p.msgID = m.id "
                "WHERE p.message = 'reply from b';");
  EXPECT_TRUE(b.WaitRows("Message.db", Count("reply from b"), "1\n"));
  EXPECT_TRUE(a.Shot("waiter02", a.install.file("conversation_a.png")));
  EXPECT_TRUE(b.Shot("waiter01", b.install.file("conversation_b.png")));

  // The team: opened from the main window's team tab, one message reaches
  // both members once (the sender's own echo is not stored again).
  ASSERT_TRUE(a.ClickMain(268, 112));  // closes the search
  ASSERT_TRUE(a.ClickMain(181, 148));
  ASSERT_TRUE(a.Shot("290x696", a.install.file("teams.png")));
  ASSERT_TRUE(a.ClickMain(145, 190, 2));
  ASSERT_TRUE(a.Shot("售后小队", a.install.file("team_a.png"))) << Control(R"({"cmd":"state","lines":false})");
  ASSERT_NO_FATAL_FAILURE(Say(a, "售后小队", "team hello"));
  EXPECT_TRUE(b.WaitRows("DiscussMessage.db", TeamCount("team hello"), "1\n")) << b.install.Output();
  EXPECT_TRUE(a.WaitRows("DiscussMessage.db", TeamCount("team hello"), "1\n"));
  EXPECT_EQ(a.Rows("DiscussMessage.db", TeamCount("team hello")), "1\n");
  EXPECT_EQ(b.Rows("Message.db", Count("team hello")), "0\n");

  const std::string state = Control(R"({"cmd":"state","lines":false})");
  EXPECT_NE(state.find("\"checks\": []"), std::string::npos) << state;
}

}  // namespace
