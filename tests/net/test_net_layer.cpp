// The network interface's own state: the process-wide instance and its line
// queues, the proxy settings and how they reach the connection, and
// replacing a connection while its receive thread waits for the socket
// lock. Shares addresses with the other tests of this layer, on ports of its
// own: 127.0.0.20:6180 (chat-server role) and 127.0.0.18:3128 (a listening
// socket that plays an HTTP proxy).
#include <wininet.h>

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "ChatPeer.h"
#include "app/Cipher.h"
#include "app/HttpClient.h"
#include "app/IniConfig.h"
#include "app/StringConvert.h"
#include "net/LineQueueSet.h"
#include "net/NetLayerInterface.h"
#include "net/NetworkMgmt.h"
#include "tests/app/OwnFolder.h"

using namespace nettest;

namespace {

const std::string kServer = "127.0.0.20";
const std::string kProxy = "127.0.0.18";

TEST(NetLayer, OneInstanceWithItsLineQueues) {
  CNetLayerInterface* seen[2] = {};
  // Two threads ask for the instance at about the same time, so this also covers its first
  // creation. The join comes before the comparison because the other thread writes seen[0].
  std::thread other([&] { seen[0] = &CNetLayerInterface::Instance(); });
  seen[1] = &CNetLayerInterface::Instance();
  other.join();
  EXPECT_EQ(seen[0], seen[1]);
  LineQueueSet& queues = CLineQueue::Instance();
  EXPECT_EQ(seen[0], queues.netLayer);
  EXPECT_NE(nullptr, queues.sendQueue);
  EXPECT_NE(nullptr, queues.recvQueue);
  // Values of an interface nobody has used yet. They hold as long as nothing earlier in this
  // process has logged in or connected through the shared instance.
  EXPECT_EQ(-1, seen[0]->waiterType);
  EXPECT_EQ(nullptr, seen[0]->connection);
}

// Each test gets an interface of its own, so what it sees after loading comes from the settings
// file and not from an earlier test.
class ProxySettings : public ::testing::Test {
 protected:
  static std::wstring Base(const wchar_t* key) {
    wchar_t value[260] = {};
    // Reads the file directly, past the interface. The fallback text makes an absent key
    // distinguishable from one that is present but empty.
    GetPrivateProfileStringW(L"BaseConfig", key, L"<missing>", value, 260, GetCommonConfigIniPath().c_str());
    return value;
  }
  static void SetBase(const wchar_t* key, const wchar_t* value) {
    WritePrivateProfileStringW(L"BaseConfig", key, value, GetCommonConfigIniPath().c_str());
  }
  CNetLayerInterface layer;
};

TEST_F(ProxySettings, DefaultsAreReadAndWrittenBack) {
  if (!owntest::InOwnFolder()) return;
  // Loading also writes: keys that are absent from the file are filled in with their defaults,
  // which the loop below reads back.
  layer.LoadProxySettings();
  const CProxyParam& proxy = layer.proxy;
  EXPECT_FALSE(proxy.enabled);
  // 2 stands for SOCKS5 and 1 for HTTP. The kind is 2 even though no proxy is enabled, so
  // `enabled` has to be looked at first.
  EXPECT_EQ(2, proxy.kind);
  EXPECT_EQ("127.0.0.1", proxy.httpHost);
  EXPECT_EQ(81, proxy.httpPort);
  EXPECT_EQ("xxx", proxy.httpUser);
  EXPECT_EQ("xxx", proxy.httpPassword);
  EXPECT_EQ("1.0", proxy.httpVersion);
  EXPECT_EQ(8888, proxy.socks5Port);
  EXPECT_EQ("xxx", proxy.socks5Password);
  for (auto [key, value] : {std::pair{L"NetHttpProxyEnable", L"false"}, {L"NetHttpProxyPort", L"81"},
                            {L"NetHttpProxyUsername", L"xxx"}, {L"NetHttpProxyVersion", L"1.0"},
                            {L"NetSocks5ProxyHost", L"127.0.0.1"}, {L"NetSocks5ProxyPort", L"8888"},
                            {L"NetSocks5ProxyPassword", L"xxx"}})
    EXPECT_EQ(value, Base(key)) << WideStringToUtf8(key);
  // The placeholder never reaches the web-service clients, nor the HTTP client.
  EXPECT_EQ("", layer.profileSync.proxySettings.httpUser);
  EXPECT_EQ("", layer.loginService.proxySettings.socks5Password);
  EXPECT_FALSE(GetHttpProxySettings().enabled);
}

TEST_F(ProxySettings, HttpWinsOverSocks5AndPasswordsAreDecrypted) {
  if (!owntest::InOwnFolder()) return;
  SaveProxySettings(L"socks.test", L"su", PROXY_SETTING_SOCKS5, L"1080", L"s pass");
  layer.LoadProxySettings();
  EXPECT_TRUE(layer.proxy.enabled);
  EXPECT_EQ(2, layer.proxy.kind);
  EXPECT_EQ("socks.test", layer.proxy.socks5Host);
  EXPECT_EQ(1080, layer.proxy.socks5Port);
  // The password contains a space and must come back from saving and loading exactly as it was
  // given.
  EXPECT_EQ("s pass", layer.proxy.socks5Password);
  EXPECT_FALSE(GetHttpProxySettings().enabled);  // only an HTTP proxy goes there

  SaveProxySettings(L"http.test", L"hu", PROXY_SETTING_HTTP, L"3128", L"h pass");
  // Switches SOCKS5 on in the file as well, so that both kinds are enabled when the settings are
  // loaded and HTTP has to win.
  SetBase(L"NetSocks5ProxyEnable", L"true");
  layer.LoadProxySettings();
  EXPECT_EQ(1, layer.proxy.kind);
  EXPECT_EQ("hu", layer.proxy.httpUser);
  EXPECT_EQ("h pass", layer.proxy.httpPassword);
  EXPECT_EQ("1.1", layer.proxy.httpVersion);
  EXPECT_EQ("h pass", layer.profileSync.proxySettings.httpPassword);
  HttpProxySettings http = GetHttpProxySettings();
  EXPECT_TRUE(http.enabled);
  // The HTTP client takes host and port joined in one string.
  EXPECT_EQ(L"http.test:3128", http.proxy);
  EXPECT_EQ(L"hu", http.userName);
  EXPECT_EQ(L"h pass", http.password);

  // A proxy without credentials leaves none behind in the HTTP client.
  SaveProxySettings(L"open.test", L"", PROXY_SETTING_HTTP, L"8080", L"");
  layer.LoadProxySettings();
  // An empty user name is loaded as the placeholder "xxx". On the way to the HTTP client it
  // becomes empty again, and it also replaces the "hu" and "h pass" set earlier in this test.
  EXPECT_EQ("xxx", layer.proxy.httpUser);
  http = GetHttpProxySettings();
  EXPECT_EQ(L"open.test:8080", http.proxy);
  EXPECT_EQ(L"", http.userName);
  EXPECT_EQ(L"", http.password);
}

// Accepts one connection on the proxy address and returns the request head.
std::string CaptureConnectRequest(CProxyParam settings) {
  SOCKET listener = socket(AF_INET, SOCK_STREAM, 0);
  int yes = 1;
  // The test calls this function twice on the same port; the closed connection of the first call
  // must not block the second bind.
  setsockopt(int(listener), SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(3128);
  inet_pton(AF_INET, kProxy.c_str(), &address.sin_addr);
  // The text ends up in the caller's failure message, which prints the returned head.
  if (bind(int(listener), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) return "bind failed";
  // Listening starts before the session connects, so the connection waits in the backlog until
  // accept is called.
  listen(int(listener), 1);

  settings.enabled = true;
  settings.kind = 1;
  settings.httpHost = kProxy;
  settings.httpPort = 3128;
  // Declared outside the block below because the session keeps a pointer to it and has to be
  // destroyed first.
  Recorder recorder;
  std::string head;
  {
    CNetworkMgmt session(&recorder);
    session.Connection()->SetHostList({"chat.test"});
    CNetLayerInterface::ApplyProxy(settings, *session.Connection());
    CLoginSuccessInfo login;
    // Returns while the connection is still being made. It has to, because the proxy's side is
    // played further down on this same thread.
    session.Connection()->StartConnect(login);
    timeval limit{20, 0};
    SOCKET client = accept(int(listener), nullptr, nullptr);
    // Limits the wait for request bytes to 20 seconds, so an incomplete head ends the loop instead
    // of hanging the test.
    setsockopt(int(client), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
    // Reading one byte at a time stops right after the blank line that ends the head. A closed
    // connection or a timeout ends the loop too and returns what has arrived.
    char c;
    while (head.find("\r\n\r\n") == std::string::npos && recv(client, &c, 1, 0) == 1) head += c;
    const char refused[] = "HTTP/1.0 407 Proxy Authentication Required\r\n\r\n";
    // The terminating zero of the array is not part of the reply.
    send(client, refused, sizeof(refused) - 1, 0);
    // Waits until the session has reported the refusal, so that the socket is not closed under it
    // while it is still reading the reply.
    WaitUntil([&] { return !recorder.Statuses().empty(); });
    closesocket(client);
  }
  closesocket(listener);
  return head;
}

TEST(ProxyUse, ThePlaceholderUserSendsNoCredentials) {
  platform::SetConnectedStateOverride(1);
  CProxyParam settings;
  settings.httpUser = settings.httpPassword = "xxx";
  settings.httpVersion = "1.0";
  std::string head = CaptureConnectRequest(settings);
  // The proxy receives the host by name, so "chat.test" never has to resolve on this machine. The
  // port comes from the connection, as the host list names none.
  EXPECT_EQ(0u, head.find("CONNECT chat.test:6180 HTTP/1.0\r\n")) << head;
  EXPECT_EQ(std::string::npos, head.find("Proxy-Authorization"));

  settings.httpUser = "u";
  settings.httpPassword = "p w";
  settings.httpVersion = "1.1";
  head = CaptureConnectRequest(settings);
  std::string basic;
  // Basic credentials are the Base64 form of user, colon and password; the space in the password
  // is kept.
  EncodeBase64(basic, std::string("u:p w"));
  EXPECT_EQ(0u, head.find("CONNECT chat.test:6180 HTTP/1.1\r\n")) << head;
  EXPECT_NE(std::string::npos, head.find("Proxy-Authorization:Basic " + basic)) << head;
}

// Its receive thread takes the socket lock for every line, as the dispatch
// of an acknowledged message does.
class LockingLayer : public CNetLayerInterface {
 public:
  void PushRecvLine(const std::string&) override {
    // Set before the lock is requested. A test that holds the lock can thus see that the receive
    // thread has arrived and is about to wait.
    entered = true;
    EnterCriticalSection(&socketLock);
    LeaveCriticalSection(&socketLock);
  }
  // Written by the receive thread and read by the test's thread, hence atomic.
  std::atomic<bool> entered{false};
};

// The deadlock this guards against needs two threads: one replaces the connection and waits for
// its receive thread to end while holding the socket lock, and the receive thread waits for that
// same lock in PushRecvLine. The test brings both to that point and then lets go of the lock.
TEST(ReplaceConnection, NeverWaitsForAReceiveThreadUnderTheSocketLock) {
  testsupport::ChildProcess server;
  ASSERT_TRUE(StartChatServer(server, kServer, nullptr));
  platform::SetConnectedStateOverride(1);
  LockingLayer layer;
  auto* session = new CNetworkMgmt(&layer);
  session->Connection()->SetHostList({kServer});
  layer.ReplaceConnection(session);
  CLoginSuccessInfo login;
  login.pin = "waiter001";
  session->Connection()->StartConnect(login);
  ASSERT_TRUE(WaitUntil([&] { return State(kServer)["connections"].asInt() >= 1; })) << JsonRule::Write(State(kServer));
  ASSERT_TRUE(WaitUntil([&] { return layer.entered.load(); }));  // the "auth_result" answer

  // Hold the lock while the next line arrives, then replace the session
  // from a thread that takes the lock while the receive thread waits for it.
  EnterCriticalSection(&layer.socketLock);
  // Cleared before the push. The flag is still set from the first answer, and the wait below would
  // otherwise succeed at once.
  layer.entered = false;
  // The newline inside the data completes the line; the receive side hands over whole lines.
  Control(kServer, R"({"cmd":"push","data":"{\"type\":\"x\"}\n"})");
  ASSERT_TRUE(WaitUntil([&] { return layer.entered.load(); }));
  auto replaced = std::async(std::launch::async, [&] { layer.ReplaceConnection(nullptr); });
  // Gives the replacing thread time to reach the lock, so that both threads are waiting when it is
  // released.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  LeaveCriticalSection(&layer.socketLock);
  if (replaced.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "replacing the connection deadlocked";
    // Returning is no way out: the destructor of a future from std::async waits for its task, so a
    // deadlocked replacement would hang the whole test program. _exit ends it without running
    // destructors.
    _exit(1);
  }
  EnterCriticalSection(&layer.socketLock);
  EXPECT_EQ(nullptr, layer.connection);
  LeaveCriticalSection(&layer.socketLock);
}

}  // namespace
