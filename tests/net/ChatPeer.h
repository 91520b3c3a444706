// The chat-server role of tests/peers for the network tests: a test CA made
// with openssl, the role started on one loopback address, its control
// channel, and an observer that records what the connection session reports.
#pragma once


#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include <winsock2.h>

#include "TestSupport.h"
#include "model/JsonAdapter.h"
#include "net/NetDataObserver.h"

namespace nettest {

constexpr int kPlainPort = 6180;
constexpr int kTlsPort = 6280;
constexpr int kControlPort = 6190;

// A CA and a server certificate for `address` (its IP in subjectAltName).
// The client trusts the CA through SSL_CERT_FILE.
struct TestCa {
  std::string caCert, serverCert, serverKey;
  bool Make(const testsupport::TempDir& dir, const std::string& address) {
    caCert = dir.file("ca.pem");
    serverCert = dir.file("server.pem");
    serverKey = dir.file("server.key");
    std::string caKey = dir.file("ca.key"), csr = dir.file("server.csr"), ext = dir.file("ext.cnf");
    testsupport::WriteFile(ext, "subjectAltName=IP:" + address + "\n");
    auto run = [](std::vector<std::string> argv) { return testsupport::RunCommand(argv) == 0; };
    return run({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", caKey, "-out", caCert,
                "-days", "2", "-subj", "/CN=Vantrel Test CA"}) &&
           run({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-keyout", serverKey, "-out", csr, "-subj",
                "/CN=" + address}) &&
           run({"openssl", "x509", "-req", "-in", csr, "-CA", caCert, "-CAkey", caKey, "-CAcreateserial", "-out",
                serverCert, "-days", "2", "-extfile", ext});
  }
};

// Starts the chat-server role on `address` (plain, TLS when a CA is given,
// control port).
inline bool StartChatServer(testsupport::ChildProcess& child, const std::string& address, const TestCa* ca,
                            const std::string& logFile = "") {
  std::vector<std::string> extra = {"--control-port", std::to_string(kControlPort), "--lifetime", "280"};
  if (ca) {
    extra.insert(extra.end(), {"--tls-port", std::to_string(kTlsPort), "--cert", ca->serverCert, "--key",
                               ca->serverKey});
  }
  return testsupport::StartPeer(child, "chat_server", address, kPlainPort, extra, logFile);
}

// One JSON command on the role's control channel; its answer.
inline Json::Value Control(const std::string& address, const std::string& command) {
  Json::Value answer;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(kControlPort);
  inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  timeval limit{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) == 0) {
    std::string line = command + "\n";
    ::send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    std::string text;
    char c;
    while (::recv(fd, &c, 1, 0) == 1 && c != '\n') text += c;
    JsonRule::Parse(text, answer);
  }
  ::close(fd);
  return answer;
}

inline Json::Value State(const std::string& address) { return Control(address, R"({"cmd":"state"})"); }

// Polls `condition` until it holds or `timeout` passes.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Records what a connection session reports to the network interface.
class Recorder : public INetDataObserver {
 public:
  void OnRecvData(const std::string&) override {}
  void NotifyConnectionStatus(bool success, int error, bool reconnect) override {
    std::lock_guard<std::mutex> guard(lock);
    statuses.push_back({success, error, reconnect});
  }
  void OnStatusRefresh() override {}
  void OnDisConnect() override {
    std::function<void()> then;
    {
      std::lock_guard<std::mutex> guard(lock);
      ++disconnects;
      then = onDisconnect;
    }
    if (then) then();
  }
  void PushRecvLine(const std::string& line) override {
    std::lock_guard<std::mutex> guard(lock);
    lines.push_back(line);
  }

  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> guard(lock);
    return lines;
  }
  size_t LineCount() {
    std::lock_guard<std::mutex> guard(lock);
    return lines.size();
  }
  int Disconnects() {
    std::lock_guard<std::mutex> guard(lock);
    return disconnects;
  }
  struct Status {
    bool success;
    int error;
    bool reconnect;
  };
  std::vector<Status> Statuses() {
    std::lock_guard<std::mutex> guard(lock);
    return statuses;
  }

  std::mutex lock;
  std::vector<std::string> lines;
  std::vector<Status> statuses;
  int disconnects = 0;
  std::function<void()> onDisconnect;
};

}  // namespace nettest
