// Whole sessions of the process-wide network layer against the chat-server
// and chat_http roles on one loopback address: a listener that records every
// notice in the data centre's place, and a fixture that runs each test in a
// fresh copy of the program (the layer is a singleton, its background threads
// start once per process) while the roles run once for the whole program.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wininet.h>

#include "ChatPeer.h"
#include "HttpPeer.h"
#include "app/BuildSettings.h"
#include "app/StringConvert.h"
#include "net/DataLisener.h"
#include "model/ChatMessages.h"
#include "model/LoginMessages.h"
#include "model/NoticeFactory.h"
#include "model/PanelMessages.h"
#include "net/NetLayerInterface.h"
#include "net/NetworkMgmt.h"
#include "tests/app/OwnFolder.h"

namespace sessiontest {

using nettest::Control;
using nettest::State;
using nettest::WaitUntil;

// What one notice carried, copied during the call.
struct Seen {
  int kind = 0;
  std::wstring label;
  int code = 0;        // CErrData code, CLoginBackInfo code, presence state, server message code
  std::string text;    // CErrData text, CLoginBackInfo info, the customer's words, panel data
  int forceUpdate = 0;
  std::string pin;     // presence account, customer
};

class NoticeLog : public IDataLisener {
 public:
  void OnData(CNetNotice& notice) override {
    std::function<void(const CNetNotice&)> hook;
    {
      std::lock_guard<std::mutex> guard(lock_);
      hook = during_;
    }
    if (hook) hook(notice);
    Seen seen;
    seen.kind = notice.kind;
    seen.label = notice.label;
    if (auto* status = dynamic_cast<CErrData*>(notice.payload)) {
      seen.code = status->code;
      seen.text = WideStringToUtf8(status->text);
    } else if (auto* login = dynamic_cast<CLoginBackInfo*>(notice.payload)) {
      seen.code = login->code;
      seen.text = login->info;
      seen.forceUpdate = login->forceUpdate;
      seen.pin = login->data.pin;
    } else if (auto* presence = dynamic_cast<CWaiter_Presence*>(notice.payload)) {
      seen.code = presence->state;
      seen.pin = presence->pin;
    } else if (auto* chat = dynamic_cast<CChat_Msg*>(notice.payload)) {
      seen.text = chat->json.D;
      seen.pin = chat->envFrom;
    } else if (auto* server = dynamic_cast<CServer_Msg*>(notice.payload)) {
      seen.code = server->code;
    } else if (auto* panel = dynamic_cast<CUserPanelMsg*>(notice.payload)) {
      seen.code = panel->panelKind;
      seen.text = panel->dataText;
    }
    std::lock_guard<std::mutex> guard(lock_);
    seen_.push_back(seen);
  }
  void OnGroupData(CNetNotice&) override {}

  // `hook` runs inside OnData, on the receive worker, while the layer waits
  // for it.
  void SetDuring(std::function<void(const CNetNotice&)> hook) {
    std::lock_guard<std::mutex> guard(lock_);
    during_ = std::move(hook);
  }

  std::vector<Seen> All() {
    std::lock_guard<std::mutex> guard(lock_);
    return seen_;
  }
  std::vector<Seen> OfKind(int kind) {
    std::vector<Seen> found;
    for (const Seen& seen : All())
      if (seen.kind == kind) found.push_back(seen);
    return found;
  }
  // Waits for the first notice of `kind` that `match` accepts.
  bool WaitFor(int kind, Seen* out = nullptr, const std::function<bool(const Seen&)>& match = nullptr,
               std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return WaitUntil(
        [&] {
          for (const Seen& seen : OfKind(kind)) {
            if (match && !match(seen)) continue;
            if (out) *out = seen;
            return true;
          }
          return false;
        },
        timeout);
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    seen_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<Seen> seen_;
  std::function<void(const CNetNotice&)> during_;
};

// The server-family lines of one type the server received (group lines are
// matched on their "type" too, after the "#").
inline std::vector<Json::Value> ReceivedOfType(const std::string& address, const std::string& type) {
  std::vector<Json::Value> found;
  const Json::Value state = State(address);
  for (const Json::Value& line : state["lines"]) {
    std::string text = line.asString();
    if (!text.empty() && text[0] == '#') text.erase(0, 1);
    Json::Value envelope;
    if (JsonRule::Parse(text, envelope) && envelope.isObject() && envelope["type"].asString() == type)
      found.push_back(envelope);
  }
  return found;
}

inline size_t CountReceived(const std::string& address, const std::string& type) {
  return ReceivedOfType(address, type).size();
}

constexpr char kAccount[] = "waiter001";
constexpr char kPassword[] = "s3cret pass";
constexpr char kVersion[] = "4.5.13240";
// Background periods run this many times faster: a heartbeat every 3 s.
constexpr double kTimeScale = 10;

// Chosen by each test file's fixture before its suite starts (a file's own
// loopback address, so files of one program run in parallel): the address
// that carries both roles, and the server list's only entry, where nothing
// listens (the network check probes it, never the session).
inline std::string sessionAddress;
inline std::string spareHost;
inline std::string SessionAddress() { return sessionAddress; }
inline std::string SpareHost() { return spareHost; }

class SessionTest : public ::testing::Test {
 protected:
  static std::string address() { return SessionAddress(); }

  static void SetUpTestSuite() {
    dir = new testsupport::TempDir;
    nettest::PointSettingsAt(*dir, address(), address(), SpareHost());
    // The statistics upload after login goes to the role too, from a store
    // of this run's own.
    testsupport::WriteFile(dir->file("Vantrel.settings"),
                           testsupport::ReadFile(dir->file("Vantrel.settings")) + "StatisticsHost=" + address() + "\n");
    BuildSettings::Reload();
    setenv("VANTREL_DOCUMENTS", dir->path().c_str(), 1);
    // Named mutexes of this run's own: the network check's machine-wide one
    // must not keep the other test programs' checks from running.
    setenv("XDG_RUNTIME_DIR", dir->path().c_str(), 1);
    if (getenv("VANTREL_TEST_COPY")) return;
    ca = new nettest::TestCa;
    ASSERT_TRUE(ca->Make(*dir, address()));
    // Inherited by the copies, which connect with TLS.
    setenv("SSL_CERT_FILE", ca->caCert.c_str(), 1);
    chat = new testsupport::ChildProcess;
    ASSERT_TRUE(testsupport::StartPeer(
        *chat, "chat_server", address(), nettest::kPlainPort,
        {"--control-port", std::to_string(nettest::kControlPort), "--lifetime", "280", "--tls-port",
         std::to_string(nettest::kTlsPort), "--cert", ca->serverCert, "--key", ca->serverKey, "--account",
         std::string(kAccount) + ":" + kPassword}));
    http = new testsupport::ChildProcess;
    ASSERT_TRUE(nettest::StartHttpRole(*http, address(), {"--hosts", SpareHost()}));
  }
  static void TearDownTestSuite() {
    delete http;
    delete chat;
    delete ca;
    delete dir;
    http = chat = nullptr;
    ca = nullptr;
  }

  // False in the original process, which only runs the copy.
  bool InCopy() {
    if (!owntest::InOwnFolder()) return false;
    platform::SetTimeScale(kTimeScale);
    platform::SetConnectedStateOverride(1);
    nettest::Script(address(), "", 0, "");
    Control(address(), R"({"cmd":"reset"})");
    layer().listener = &notices;
    layer().currentHost = BuildSettings::DefaultChatHost();
    return true;
  }

  static CNetLayerInterface& layer() { return CNetLayerInterface::Instance(); }

  void Login(int state = 1, const std::string& password = kPassword) {
    HANDLE thread = reinterpret_cast<HANDLE>(layer().Login(kAccount, password, state, kVersion, true, false));
    ASSERT_NE(nullptr, thread);
    CloseHandle(thread);
  }

  // A full login up to "login_new" at the server.
  void LogIn(int state = 1) {
    Login(state);
    ASSERT_TRUE(notices.WaitFor(DT_CONNECT_STATUS));
    ASSERT_EQ(0, notices.OfKind(DT_CONNECT_STATUS)[0].code) << notices.OfKind(DT_CONNECT_STATUS)[0].text;
    ASSERT_TRUE(WaitUntil([&] { return CountReceived(address(), "login_new") == 1; }))
        << JsonRule::Write(State(address()));
  }

  void ExpectNoChecks() {
    const Json::Value checks = State(address())["checks"];
    EXPECT_EQ(0u, checks.size()) << JsonRule::Write(checks);
  }

  // Outlives the test: the layer keeps calling its listener until exit.
  static NoticeLog& Notices() {
    static NoticeLog* log = new NoticeLog;
    return *log;
  }
  NoticeLog& notices = Notices();

  static inline testsupport::TempDir* dir = nullptr;
  static inline nettest::TestCa* ca = nullptr;
  static inline testsupport::ChildProcess* chat = nullptr;
  static inline testsupport::ChildProcess* http = nullptr;
};

}  // namespace sessiontest
