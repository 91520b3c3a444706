// Customers reaching the real Vantrel on a private Xvfb, through the chat
// peer of tests/peers on 127.0.21.6: the first customer brings up the
// workbench, and a hundred messages from twenty customers are each
// acknowledged once and stored once, in their own sessions; an answer with
// a pasted picture, an emoticon from the strip and a screenshot, made with
// real input, reaches the storage role first and the chat role with links.
#include <chrono>
#include <cstdlib>
#include <map>
// GCC 12 reports std::function's members as maybe uninitialized where
// <regex> builds its automaton (GCC bug 105562, a false positive).
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "XvfbEnvironment.h"
#include "localdb/DBBuilder.h"
#include "tests/client/ClientInstall.h"
#include "tests/localdb/LocalDbTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using clienttest::ClientInstall;
using namespace std::chrono_literals;

testsupport::XvfbEnvironment* const theDisplay = testsupport::UseXvfb();

const std::string kAddress = "127.0.21.6";
const std::string kStorage = "127.0.21.7";

// One command to the chat peer's control port; its one-line answer.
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

// Waits up to the start time for a window of the client matching `match`
// ("--title" or "--size" and its value), saving it as `png` when found.
bool ShotOfWindow(testsupport::ChildProcess& client, const std::vector<std::string>& match, const std::string& png) {
  std::vector<std::string> argv = {"/usr/bin/env", "PYTHONPATH=" + testsupport::SourceDir() + "/tests",
                                   testsupport::Python(), "-m", "peers", "screenshot", png};
  argv.insert(argv.end(), match.begin(), match.end());
  for (const char* extra : {"--pid", "", "--wait", "", "--settle", "1"}) argv.push_back(extra);
  argv[argv.size() - 5] = std::to_string(client.pid());
  argv[argv.size() - 3] = std::to_string(clienttest::kStartSeconds);
  return testsupport::RunCommand(argv) == 0;
}

// Pictures go with the installation's folder unless VANTREL_SHOTS names a
// folder to keep them in.
void KeepShot(const std::string& png) {
  const char* folder = std::getenv("VANTREL_SHOTS");
  if (!folder) return;
  const std::string name = png.substr(png.find_last_of('/') + 1);
  testsupport::WriteFile(std::string(folder) + "/client_" + name, testsupport::ReadFile(png));
}

// The number of confirmations per message id, parsed from the peer's state.
std::map<std::string, int> Confirmations(const std::string& state) {
  std::map<std::string, int> counts;
  const size_t at = state.find("\"confirms\": {");
  if (at == std::string::npos) return counts;
  const std::string body = state.substr(at, state.find('}', at) - at);
  static const std::regex entry("\"([^\"]+)\": (\\d+)");
  for (std::sregex_iterator it(body.begin(), body.end(), entry), end; it != end; ++it) {
    counts[(*it)[1]] = std::stoi((*it)[2]);
  }
  return counts;
}

// One control request to the storage peer; its answer.
std::string StorageControl(const std::string& body) {
  std::string answer;
  testsupport::RunCommand({testsupport::Python(), "-c",
                           "import sys,urllib.request\n"
                           "r=urllib.request.urlopen(urllib.request.Request('http://" + kStorage +
                               "/_control',data=sys.argv[1].encode(),method='POST'),timeout=10)\n"
                           "print(r.read().decode())\n",
                           body},
                          &answer);
  return answer;
}

// Rows of the client's message store that match `where`.
std::string StoredCount(ClientInstall& install, const std::string& where) {
  const std::string database = install.file("docs") + "/Kwellan/Vantrel/waiter01/DataBase/Message.db";
  return localdbtest::Query(database, LocalDAL::CDBBuilder::DeriveKey(L"waiter01"),
                            "SELECT count(*) FROM Message m JOIN MsgInfo p ON p.msgID = m.id WHERE " + where + ";");
}

bool WaitForStored(ClientInstall& install, const std::string& where, const std::string& count) {
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end) {
    if (StoredCount(install, where) == count + "\n") return true;
    std::this_thread::sleep_for(200ms);
  }
  return false;
}

class WorkbenchClient : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(theDisplay->ok);
    ASSERT_TRUE(install.ok());
  }
  // The chat peers, then the client logged in automatically as waiter01
  // with its main window shown.
  void StartLoggedIn() {
    ASSERT_TRUE(testsupport::StartPeer(chat, "chat_server", kAddress, 6180,
                                       {"--control-port", "6190", "--lifetime", "220", "--account", "waiter01:Secret-1"}));
    ASSERT_TRUE(testsupport::StartPeer(http, "chat_http", kAddress, 80, {"--lifetime", "220", "--hosts", kAddress}));
    const std::string secret = clienttest::EncryptAsTheOtherProgram("Secret-1");
    ASSERT_FALSE(secret.empty());
    ASSERT_TRUE(install.Start(client, {"login?param=waiter01&" + secret}, {{"VANTREL_ASSUME_ONLINE", "1"}}));
    ASSERT_TRUE(ShotOfWindow(client, {"--size", "290x696"}, install.file("main.png"))) << install.Output();
  }

  ClientInstall install{kAddress};
  testsupport::ChildProcess chat, http, client;
};

TEST_F(WorkbenchClient, CustomersBringUpTheWorkbenchAndEachMessageIsStoredOnce) {
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());

  EXPECT_NE(std::string::npos, Control(R"({"cmd":"customer","from":"buyer00","text":"您好，这件有货吗？","msg_id":"first"})")
                                   .find("\"ok\": true"));
  const std::string shot = install.file("workbench_first.png");
  ASSERT_TRUE(ShotOfWindow(client, {"--title", "Kwellan客服工作台"}, shot)) << install.Output();
  KeepShot(shot);

  for (int c = 0; c < 20; ++c) {
    char from[24];
    snprintf(from, sizeof from, "buyer%02d", c);
    const std::string command = std::string(R"({"cmd":"customer","from":")") + from +
                                R"(","text":"第{n}条消息","count":5,"msg_id":")" + from + "\"}";
    ASSERT_NE(std::string::npos, Control(command).find("\"ok\": true")) << command;
  }
  std::map<std::string, int> confirms;
  const auto end = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < end) {
    confirms = Confirmations(Control(R"({"cmd":"state","lines":false})"));
    int total = 0;
    for (const auto& entry : confirms) total += entry.second;
    if (total >= 101) break;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ(101u, confirms.size());
  for (const auto& entry : confirms) EXPECT_EQ(1, entry.second) << entry.first;

  // Stored once each, one session per customer.
  const std::string database = install.file("docs") + "/Kwellan/Vantrel/waiter01/DataBase/Message.db";
  const std::string key = LocalDAL::CDBBuilder::DeriveKey(L"waiter01");
  std::string rows;
  const auto stored = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < stored) {
    rows = localdbtest::Query(database, key, "SELECT count(*) FROM Message;");
    if (rows.rfind("101", 0) == 0) break;
    std::this_thread::sleep_for(200ms);
  }
  EXPECT_EQ("101\n", rows);
  EXPECT_EQ("20\n", localdbtest::Query(database, key, "SELECT count(DISTINCT sidID) FROM Message;"));
  const std::string last = install.file("workbench_100.png");
  EXPECT_TRUE(ShotOfWindow(client, {"--title", "Kwellan客服工作台"}, last));
  KeepShot(last);
}

TEST_F(WorkbenchClient, PicturesAppearWhenDownloadedAndAFailedDownloadLeavesTheMessageStored) {
  install.AddSetting("StorageHostName", "http://" + kStorage);
  testsupport::ChildProcess storage;
  ASSERT_TRUE(testsupport::StartPeer(storage, "storage", kStorage, 80, {"--lifetime", "220"}));
  const std::string picture = testsupport::SourceDir() + "/skin/about_logo.png";
  ASSERT_NE(std::string::npos,
            StorageControl(R"({"op":"put","key":"rizi_img/customer1.png","file":")" + picture + "\"}").find("ok"));
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());

  const std::string link = "http://" + kStorage + "/outLinkServicePoint/rizi_img/customer1.png";
  Control(R"({"cmd":"customer","from":"buyer_pic","text":"看这张图：","pictures":[")" + link + "\"]}");
  ASSERT_TRUE(WaitForStored(install, "p.message LIKE '%看这张图%'", "1")) << install.Output();
  const std::string shot = install.file("workbench_picture.png");
  ASSERT_TRUE(ShotOfWindow(client, {"--title", "Kwellan客服工作台"}, shot));
  KeepShot(shot);

  // The storage refuses the next download: the message is stored all the
  // same, and the window goes on taking messages.
  StorageControl(R"({"op":"rule","kind":"download","action":"status","status":404,"times":-1})");
  const std::string missing = "http://" + kStorage + "/outLinkServicePoint/rizi_img/gone.png";
  Control(R"({"cmd":"customer","from":"buyer_pic","text":"这张打不开","pictures":[")" + missing + "\"]}");
  Control(R"({"cmd":"customer","from":"buyer_pic","text":"还在吗"})");
  EXPECT_TRUE(WaitForStored(install, "p.message LIKE '%这张打不开%'", "1"));
  EXPECT_TRUE(WaitForStored(install, "p.message LIKE '%还在吗%'", "1"));
  EXPECT_TRUE(client.Running());
  const std::string after = install.file("workbench_picture_failed.png");
  EXPECT_TRUE(ShotOfWindow(client, {"--title", "Kwellan客服工作台"}, after));
  KeepShot(after);
}

// The screen position of the client's window titled `title`.
bool WindowOrigin(const std::string& title, int* x, int* y) {
  std::string out;
  if (testsupport::RunCommand({"xdotool", "search", "--name", title, "getwindowgeometry", "--shell"}, &out) != 0)
    return false;
  const size_t at = out.find("X="), down = out.find("Y=");
  if (at == std::string::npos || down == std::string::npos) return false;
  *x = std::stoi(out.substr(at + 2));
  *y = std::stoi(out.substr(down + 2));
  return true;
}

void ClickAt(int x, int y) {
  testsupport::RunCommand({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

TEST_F(WorkbenchClient, AnAnswerWithAPastedPictureAnEmoticonAndAScreenshotGoesOutWithTheirLinks) {
  install.AddSetting("StorageHostName", "http://" + kStorage);
  install.AddSetting("StorageAccessKey", "upload-key");
  install.AddSetting("StorageSecretKey", "upload-secret");
  testsupport::ChildProcess storage;
  ASSERT_TRUE(testsupport::StartPeer(storage, "storage", kStorage, 80,
                                     {"--lifetime", "220", "--key", "upload-key:upload-secret"}));
  ASSERT_NO_FATAL_FAILURE(StartLoggedIn());
  Control(R"({"cmd":"customer","from":"buyer_paste","text":"有实物图吗？"})");
  ASSERT_TRUE(WaitForStored(install, "p.message LIKE '%实物图%'", "1")) << install.Output();
  ASSERT_TRUE(ShotOfWindow(client, {"--title", "Kwellan客服工作台"}, install.file("before.png")));
  int left = 0, top = 0;
  ASSERT_TRUE(WindowOrigin("Kwellan客服工作台", &left, &top));

  // The picture on the clipboard as another program puts it there.
  const std::string picture = testsupport::SourceDir() + "/skin/about_logo.png";
  // (xclip serves it in the foreground, until the test stops it.)
  testsupport::ChildProcess clipboard;
  ASSERT_TRUE(clipboard.Start({"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", picture}, {},
                              install.file("xclip.out")));
  std::this_thread::sleep_for(300ms);
  ClickAt(left + 463, top + 585);  // the input box
  testsupport::RunCommand({"xdotool", "key", "ctrl+v"});
  ClickAt(left + 263 + 13, top + 467 + 13);  // the strip's first emoticon
  // A screenshot: the capture button, a dragged selection, a double click.
  ClickAt(left + 379, top + 512);
  std::this_thread::sleep_for(1500ms);
  testsupport::RunCommand({"xdotool", "mousemove", "100", "100", "mousedown", "1", "mousemove", "200", "160",
                           "mousemove", "300", "220", "mouseup", "1"});
  std::this_thread::sleep_for(300ms);
  testsupport::RunCommand({"xdotool", "mousemove", "200", "160", "click", "--repeat", "2", "--delay", "80", "1"});
  std::this_thread::sleep_for(1000ms);
  ClickAt(left + 700, top + 620);  // back into the input box, after what it holds
  testsupport::RunCommand({"xdotool", "type", "--delay", "30", "see this"});
  const std::string composed = install.file("workbench_pasted.png");
  ASSERT_TRUE(ShotOfWindow(client, {"--title", "Kwellan客服工作台"}, composed));
  KeepShot(composed);
  testsupport::RunCommand({"xdotool", "key", "Return"});

  std::string sent;
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (std::chrono::steady_clock::now() < end) {
    const std::string state = Control(R"({"cmd":"state"})");
    if (state.find("send_web_msg") != std::string::npos) {
      sent = state;
      break;
    }
    std::this_thread::sleep_for(200ms);
  }
  std::string log;
  testsupport::RunCommand({testsupport::Python(), "-c",
                           "import urllib.request\nprint(urllib.request.urlopen('http://" + kStorage +
                               "/_log',timeout=10).read().decode())\n"},
                          &log);
  ASSERT_FALSE(sent.empty()) << install.Output() << log << Control(R"({"cmd":"state"})");
  // One answer: both pictures' public links, the emoticon's code, the text.
  const size_t first = sent.find("outLinkServicePoint");
  EXPECT_NE(std::string::npos, first) << sent;
  EXPECT_NE(std::string::npos, sent.find("outLinkServicePoint", first + 1)) << sent;
  EXPECT_NE(std::string::npos, sent.find("#E-得意")) << sent;
  EXPECT_NE(std::string::npos, sent.find("see this")) << sent;
  EXPECT_NE(std::string::npos, log.find("\"upload\"")) << log;
}

}  // namespace
