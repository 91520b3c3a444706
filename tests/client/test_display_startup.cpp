// Vantrel as a person starts it, on a private Xvfb: the login window of a
// normal start and its clean end, a forced installer taken before any
// window, the setup event that ends without one, and the automatic login
// form against the chat roles of tests/peers on 127.0.21.2-127.0.21.5.
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "XvfbEnvironment.h"
#include "tests/client/ClientInstall.h"
#include "tests/support/TestSupport.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

using clienttest::ClientInstall;
using namespace std::chrono_literals;

testsupport::XvfbEnvironment* const theDisplay = testsupport::UseXvfb();

struct ShownWindow {
  unsigned long id = 0;
  int width = 0, height = 0;
  std::string title;
};

// The viewable top-level windows of the process.
std::vector<ShownWindow> WindowsOf(testsupport::XClient& x, pid_t pid) {
  std::vector<ShownWindow> shown;
  Window root = DefaultRootWindow(x.display()), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x.display(), root, &root, &parent, &children, &count)) return shown;
  for (unsigned i = 0; i < count; ++i) {
    const auto pids = x.CardinalProperty(children[i], "_NET_WM_PID");
    if (pids.empty() || pids[0] != static_cast<unsigned long>(pid) || !x.Viewable(children[i])) continue;
    ShownWindow window;
    window.id = children[i];
    int left = 0, top = 0;
    x.Geometry(children[i], &left, &top, &window.width, &window.height);
    window.title = x.Utf8Property(children[i], "_NET_WM_NAME");
    shown.push_back(window);
  }
  if (children) XFree(children);
  return shown;
}

// Polls the process's windows until one passes `wanted`, noting every size
// seen on the way; stops early when the process ends.
bool WaitForWindow(testsupport::XClient& x, testsupport::ChildProcess& child,
                   const std::function<bool(const ShownWindow&)>& wanted, ShownWindow* found,
                   std::vector<std::string>* seen = nullptr, std::chrono::seconds timeout = std::chrono::seconds(
                                                                clienttest::kStartSeconds)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < end && child.Running()) {
    for (const ShownWindow& window : WindowsOf(x, child.pid())) {
      if (seen) seen->push_back(std::to_string(window.width) + "x" + std::to_string(window.height));
      if (wanted(window)) {
        if (found) *found = window;
        return true;
      }
    }
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

bool IsLoginWindow(const ShownWindow& window) {
  return window.width == 350 && window.height == 306 && window.title == "Kwellan在线客服";
}

// What the window manager sends when the window's close box is pressed.
void AskToClose(testsupport::XClient& x, unsigned long window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(x.display(), "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(x.display(), "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(x.display(), window, False, NoEventMask, &event);
  XFlush(x.display());
}

// The login window with its skin (the "logoin" button), not a skeleton.
bool RealLoginWindow() {
  return testsupport::ReadFile(testsupport::SourceDir() + "/skin/login_frame.xml").find("\"logoin\"") !=
         std::string::npos;
}

bool ExitedWithZero(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

class ClientOnDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(theDisplay->ok);
    ASSERT_TRUE(x.ok());
  }
  testsupport::XClient x;
};

TEST_F(ClientOnDisplay, ANormalStartShowsTheLoginWindowAndEndsCleanlyWhenItIsClosed) {
  ClientInstall install("127.0.21.2");
  ASSERT_TRUE(install.ok());
  testsupport::ChildProcess client;
  ASSERT_TRUE(install.Start(client, {}));
  ShownWindow login;
  ASSERT_TRUE(WaitForWindow(x, client, IsLoginWindow, &login)) << install.Output();

  // Before the window: the network settings reached the network layer
  // (their defaults written back) and the run log was opened.
  EXPECT_NE(testsupport::ReadFile(install.file("CommonConfig.ini")).find("NetLayerConfig_port=6180"), std::string::npos);
  EXPECT_NE(install.RunLogText().find("CRITICAL Vantrel:234 Vantrel Start..."), std::string::npos) << install.RunLogText();

  // The login window checked the shared database as it opened (a skeleton
  // login window without its skin does nothing yet).
  if (RealLoginWindow()) {
    bool found = false;
    for (int i = 0; i < 100 && !found; ++i) {
      std::error_code error;
      for (const auto& entry : std::filesystem::recursive_directory_iterator(install.file("docs"), error))
        found = found || entry.path().filename() == "SharingData.db";
      if (!found) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(found);
  }

  AskToClose(x, login.id);
  const int status = client.Wait(30s);
  EXPECT_TRUE(ExitedWithZero(status)) << "status " << status << "\n" << install.Output();
  const std::string log = install.RunLogText();
  const size_t start = log.find("Vantrel Start..."), exit = log.find("CRITICAL Vantrel:258 Vantrel Exit.");
  EXPECT_NE(exit, std::string::npos) << log;
  EXPECT_LT(start, exit);
}

TEST_F(ClientOnDisplay, AForcedInstallerFromAnEarlierRunIsTakenBeforeAnyLoginWindow) {
  ClientInstall install("127.0.21.3");
  ASSERT_TRUE(install.ok());
  // The updater's checked download, in the user's private download folder
  // and recorded with its size and time as the updater records it.
  const std::string cache = install.file("cache");
  const std::string folder = cache + "/vantrel/downloads";
  std::filesystem::create_directories(folder);
  chmod((cache + "/vantrel").c_str(), 0700);
  chmod(folder.c_str(), 0700);
  const std::string installer = folder + "/0123456789abcdef0123456789abcdef.exe";
  const std::string marker = install.file("installer-ran");
  testsupport::WriteFile(installer, "#!/bin/sh\necho started > '" + marker + "'\n");
  chmod(installer.c_str(), 0700);
  struct stat info {};
  ASSERT_EQ(stat(installer.c_str(), &info), 0);
  const long long modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  install.WriteCommonConfig("[UpdateInfo]\nUpdateFile=" + installer + "\nVersion=4.6.0\nIsForce=1\nFileSize=" +
                            std::to_string(info.st_size) + "\nFileTime=" + std::to_string(modified) + "\n");

  testsupport::ChildProcess client;
  ASSERT_TRUE(install.Start(client, {}, {{"XDG_CACHE_HOME", cache}}));
  ShownWindow notice;
  std::vector<std::string> seen;
  ASSERT_TRUE(WaitForWindow(x, client, [](const ShownWindow&) { return true; }, &notice, &seen)) << install.Output();
  EXPECT_FALSE(IsLoginWindow(notice));
  // The log is open while the notice asks.
  EXPECT_NE(install.RunLogText().find("Vantrel Start..."), std::string::npos);

  // The forced notice cannot be declined: its close box installs too.
  int left = 0, top = 0, width = 0, height = 0;
  ASSERT_TRUE(x.Geometry(notice.id, &left, &top, &width, &height));
  x.MoveTo(left + width - 18, top + 10);
  x.Click();
  const auto end = std::chrono::steady_clock::now() + 30s;
  while (client.Running() && std::chrono::steady_clock::now() < end) {
    for (const ShownWindow& window : WindowsOf(x, client.pid()))
      seen.push_back(std::to_string(window.width) + "x" + std::to_string(window.height));
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_TRUE(ExitedWithZero(client.Wait(5s))) << install.Output();
  for (int i = 0; i < 100 && testsupport::ReadFile(marker).empty(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(testsupport::ReadFile(marker), "started\n");
  for (const std::string& size : seen) EXPECT_NE(size, "350x306");
  EXPECT_EQ(install.RunLogText().find("Vantrel Exit."), std::string::npos);
}

TEST_F(ClientOnDisplay, TheInstallEventIsReportedWithoutAnyWindow) {
  const std::string address = "127.0.21.4";
  ClientInstall install(address);
  ASSERT_TRUE(install.ok());
  testsupport::ChildProcess statistics;
  const std::string record = install.file("statistics.jsonl");
  ASSERT_TRUE(testsupport::StartPeer(statistics, "statistics", address, 80, {"--record", record, "--lifetime", "120"}));

  testsupport::ChildProcess client;
  ASSERT_TRUE(install.Start(client, {"point?param=install"}));
  std::vector<std::string> seen;
  EXPECT_FALSE(WaitForWindow(x, client, [](const ShownWindow&) { return true; }, nullptr, &seen));
  EXPECT_TRUE(ExitedWithZero(client.Wait(30s))) << install.Output();
  EXPECT_TRUE(seen.empty());
  EXPECT_NE(testsupport::ReadFile(record).find("\"type\": \"in\""), std::string::npos) << testsupport::ReadFile(record);
  EXPECT_FALSE(install.HasRunLogFolder());
}

TEST_F(ClientOnDisplay, TheAutomaticLoginFormLogsInAndOpensTheMainWindow) {
  if (!RealLoginWindow())
    GTEST_SKIP() << "the login window is still its skeleton (its skin has no \"logoin\" button)";
  const std::string address = "127.0.21.5";
  ClientInstall install(address);
  ASSERT_TRUE(install.ok());
  testsupport::ChildProcess chat, http;
  ASSERT_TRUE(testsupport::StartPeer(chat, "chat_server", address, 6180,
                                     {"--control-port", "6190", "--lifetime", "200", "--account", "waiter01:Secret-1"}));
  ASSERT_TRUE(testsupport::StartPeer(http, "chat_http", address, 80, {"--lifetime", "200", "--hosts", address}));

  const std::string secret = clienttest::EncryptAsTheOtherProgram("Secret-1");
  ASSERT_FALSE(secret.empty());
  testsupport::ChildProcess client;
  ASSERT_TRUE(install.Start(client, {"login?param=waiter01&" + secret}, {{"VANTREL_ASSUME_ONLINE", "1"}}));
  ShownWindow main;
  EXPECT_TRUE(WaitForWindow(x, client, [](const ShownWindow& w) { return w.width == 290 && w.height == 696; }, &main))
      << install.Output();

  std::string state;
  testsupport::RunCommand({testsupport::Python(), "-c",
                           "import json,socket,sys\n"
                           "s=socket.create_connection(('" + address + "',6190),5)\n"
                           "s.sendall(b'{\"cmd\":\"state\",\"lines\":true}\\n')\n"
                           "print(s.makefile().readline())\n"},
                          &state);
  EXPECT_NE(state.find("waiter01"), std::string::npos) << state;
  EXPECT_NE(state.find("login_new"), std::string::npos) << state;
}

}  // namespace
