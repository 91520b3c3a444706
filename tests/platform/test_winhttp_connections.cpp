// How the WinHTTP layer uses its connections: requests of one session share
// a kept-alive connection, a server that drops a request on such a connection
// is reported as on a connection of its own, and closing a request from
// another thread ends the call waiting on it.
#include <windows.h>
#include <winhttp.h>

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr char kAddr[] = "127.0.0.27";
constexpr wchar_t kHost[] = L"127.0.0.27";
constexpr INTERNET_PORT kPort = 8090;

// A keep-alive HTTP server on its own thread: answers "ok" to every request
// on a connection (to /folded with a folded first header line), except that
// a request for /drop is read and the connection closed without an answer,
// and /odd gets a damaged reply, then the close. Counts the connections it accepted.
class KeepAliveServer {
 public:
  KeepAliveServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(kPort);
    inet_pton(AF_INET, kAddr, &address.sin_addr);
    bound_ = bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 8) == 0;
    if (bound_) thread_ = std::thread([this] { Serve(); });
  }
  ~KeepAliveServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (std::thread& served : served_) served.join();
    close(listener_);
  }
  bool bound() const { return bound_; }
  int accepted() const { return accepted_; }

 private:
  // A thread per connection; every wait is bounded.
  void Serve() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      pollfd wait{listener_, POLLIN, 0};
      if (poll(&wait, 1, 50) <= 0) continue;
      int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) continue;
      ++accepted_;
      served_.emplace_back([this, connection, deadline] {
        ServeConnection(connection, deadline);
        close(connection);
      });
    }
  }

  void ServeConnection(int connection, std::chrono::steady_clock::time_point deadline) {
    std::string pending;
    while (!stop_ && std::chrono::steady_clock::now() < deadline) {
      size_t end = pending.find("\r\n\r\n");
      if (end != std::string::npos) {
        std::string head = pending.substr(0, end);
        pending.erase(0, end + 4);
        if (head.find(" /drop ") != std::string::npos) return;
        if (head.find(" /odd ") != std::string::npos) {
          const char odd[] = "HTTP/nt1.021\n 0etgth:9\xd8\xff\nent-Length:\r\nhength: 9\r\n\r\nhel";
          send(connection, odd, sizeof odd - 1, MSG_NOSIGNAL);
          return;
        }
        // A header block that opens with a folded (continued) line.
        const std::string reply = head.find(" /folded ") != std::string::npos
                                      ? "HTTP/1.1 200 OK\r\n folded\r\nContent-Length: 2\r\n\r\nok"
                                      : "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        if (send(connection, reply.data(), reply.size(), MSG_NOSIGNAL) < 0) return;
        continue;
      }
      pollfd wait{connection, POLLIN, 0};
      if (poll(&wait, 1, 50) <= 0) continue;
      char buffer[4096];
      ssize_t n = recv(connection, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      pending.append(buffer, static_cast<size_t>(n));
    }
  }

  int listener_ = -1;
  bool bound_ = false;
  std::atomic<bool> stop_{false};
  std::atomic<int> accepted_{0};
  std::thread thread_;
  std::vector<std::thread> served_;  // only the accepting thread adds
};

// A GET on the session; returns the body, or "error <code>".
std::string Get(HINTERNET session, const wchar_t* path, INTERNET_PORT port = kPort) {
  HINTERNET connection = WinHttpConnect(session, kHost, port, 0);
  HINTERNET request = WinHttpOpenRequest(connection, L"GET", path, nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
  std::string body;
  if (!WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, nullptr, 0, 0, 0) ||
      !WinHttpReceiveResponse(request, nullptr)) {
    body = "error " + std::to_string(GetLastError());
  } else {
    char buffer[64];
    DWORD read = 0;
    while (WinHttpReadData(request, buffer, sizeof buffer, &read) && read) body.append(buffer, read);
  }
  WinHttpCloseHandle(request);
  WinHttpCloseHandle(connection);
  return body;
}

HINTERNET OpenSession() {
  return WinHttpOpen(L"test", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
}

TEST(WinHttpConnections, ASessionKeepsItsConnectionAndReportsADroppedRequest) {
  KeepAliveServer server;
  ASSERT_TRUE(server.bound());
  HINTERNET session = OpenSession();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Get(session, L"/a"), "ok");
  EXPECT_EQ(server.accepted(), 1);

  // Dropped on the kept connection: an error, not a quiet second try.
  EXPECT_EQ(Get(session, L"/drop"), "error " + std::to_string(ERROR_WINHTTP_CONNECTION_ERROR));
  EXPECT_EQ(Get(session, L"/b"), "ok");

  // Another session has connections of its own.
  HINTERNET other = OpenSession();
  int before = server.accepted();
  EXPECT_EQ(Get(other, L"/c"), "ok");
  EXPECT_EQ(server.accepted(), before + 1);
  WinHttpCloseHandle(other);
  WinHttpCloseHandle(session);
}

// The request before leaves its headers behind in libcurl's state; a reply
// that opens with a folded line (after a status line, or after a line that is
// none) must not reach back to them (a fault of libcurl 7.88 when a transfer
// handle is reused; found by the storage SDK's fuzz target).
TEST(WinHttpConnections, AReplyOpeningWithAFoldedLineAfterAnotherReplyIsSafe) {
  KeepAliveServer server;
  ASSERT_TRUE(server.bound());
  HINTERNET session = OpenSession();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(Get(session, L"/a"), "ok");
    Get(session, L"/folded");  // accepted or refused, never a read of freed memory
    Get(session, L"/odd");
  }
  EXPECT_EQ(Get(session, L"/a"), "ok");
  WinHttpCloseHandle(session);
}

TEST(WinHttpConnections, ClosingARequestEndsTheCallWaitingOnIt) {
  testsupport::TempDir dir;
  testsupport::ChildProcess peer;
  ASSERT_TRUE(testsupport::StartPeer(peer, "http_echo", kAddr, 8091, {"--record", dir.file("r"), "--lifetime", "60"}));
  HINTERNET session = OpenSession();
  HINTERNET connection = WinHttpConnect(session, kHost, 8091, 0);
  HINTERNET request = WinHttpOpenRequest(connection, L"GET", L"/slow/10", nullptr, WINHTTP_NO_REFERER,
                                         WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
  ASSERT_TRUE(WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, nullptr, 0, 0, 0));
  std::thread closer([request] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    WinHttpCloseHandle(request);
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(WinHttpReceiveResponse(request, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_WINHTTP_OPERATION_CANCELLED);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  closer.join();
  WinHttpCloseHandle(connection);
  WinHttpCloseHandle(session);
}

}  // namespace
