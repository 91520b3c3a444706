// The transports against the chat-server role: directly, with TLS, through
// SOCKS5 (microsocks) and HTTP CONNECT (tinyproxy); line framing; reconnect.
#include <wininet.h>

#include <memory>

#include <gtest/gtest.h>

#include "ChatPeer.h"
#include "app/Cipher.h"
#include "model/ProtocolConstTable.h"
#include "net/NetworkMgmt.h"

using namespace nettest;

namespace {

// Opens real sessions to two chat servers, directly or through SOCKS5 and HTTP proxies, and checks
// both ends: a Recorder holds the lines, statuses and disconnects the client reported, State()
// what the server saw. The child processes start once for the suite, so server counts carry over
// between tests and are compared with a value read beforehand. The time scale and the
// connected-state override hold for the whole process, so a test that changes one has to put it
// back before it ends.
const std::string kServer = "127.0.0.8";
const std::string kWrongNameServer = "127.0.0.9";  // presents the certificate of kServer
const std::string kSocks = "127.0.0.10";
const std::string kHttpProxy = "127.0.0.11";
const std::string kNobody = "127.0.0.12";  // nothing listens here

class TransportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new testsupport::TempDir;
    ca = new TestCa;
    // Comes before the servers, which are started with this CA.
    ASSERT_TRUE(ca->Make(*dir, kServer));
    // OpenSSL reads this variable to find its default trusted certificates; here it names the test
    // CA.
    setenv("SSL_CERT_FILE", ca->caCert.c_str(), 1);
    // Makes the tests independent of the machine's own network state; the tear-down ends the
    // override with -1.
    platform::SetConnectedStateOverride(1);
    server = new testsupport::ChildProcess;
    ASSERT_TRUE(StartChatServer(*server, kServer, ca));
    wrongName = new testsupport::ChildProcess;
    ASSERT_TRUE(StartChatServer(*wrongName, kWrongNameServer, ca));

    socks = new testsupport::ChildProcess;
    ASSERT_TRUE(socks->Start({"microsocks", "-i", kSocks, "-p", "1080"}));
    socksAuth = new testsupport::ChildProcess;
    ASSERT_TRUE(socksAuth->Start({"microsocks", "-i", kSocks, "-p", "1081", "-u", "sockuser", "-P", "sock pass"}));
    httpProxy = new testsupport::ChildProcess;
    // Once a ConnectPort line is present, tinyproxy refuses CONNECT to ports that are not listed,
    // so the ports the tunnels lead to have to be here.
    ASSERT_TRUE(testsupport::StartTinyproxy(*httpProxy, *dir, kHttpProxy, 8888, "proxyuser", "proxypass",
                                            "ConnectPort 6180\nConnectPort 6280\n"));
    // microsocks is launched without any check that it listens yet; without this wait the first
    // SOCKS connection could come too early.
    for (auto [address, port] : {std::pair{kSocks, 1080}, {kSocks, 1081}})
      ASSERT_TRUE(testsupport::WaitForPort(address, port, std::chrono::seconds(10)));
  }
  static void TearDownTestSuite() {
    // Static pointers start as null and deleting null does nothing, so this also works after a
    // set-up that stopped halfway.
    for (testsupport::ChildProcess* child : {server, wrongName, socks, socksAuth, httpProxy}) delete child;
    delete ca;
    delete dir;
    platform::SetConnectedStateOverride(-1);
  }

  // ExpectAuthLine() and the reconnect test repeat these values as literals, so change them
  // together. The password shows up there only as the token EncryptPassword makes from it.
  static CLoginSuccessInfo Login() {
    CLoginSuccessInfo login;
    login.pin = "waiter001";
    login.sid = "SID-7";
    login.password = "pa55word";
    login.state = 1;
    return login;
  }

  // Connects a session to `hosts` and waits for the server's answer line.
  std::unique_ptr<CNetworkMgmt> Connect(const std::vector<std::string>& hosts, ETransportMode mode,
                                        const std::function<void(CNetworkConnection&)>& configure = {}) {
    auto session = std::make_unique<CNetworkMgmt>(&recorder);
    session->SetMode(mode);
    session->Connection()->SetHostList(hosts);
    session->Connection()->SetTls(mode == TRANSPORT_TLS || mode == TRANSPORT_PROXY_TLS, kTlsPort);
    session->Connection()->SetPlainPort(kPlainPort);
    // Runs after the common settings, so it can override them, and before the connect, which needs
    // the proxy in place. An empty function tests false here; calling it would throw.
    if (configure) configure(*session->Connection());
    // Nothing after this waits for an answer: callers use WaitUntil on `recorder` and must keep
    // the returned session alive meanwhile.
    session->Connection()->StartConnect(Login());
    return session;
  }

  static size_t Verifications(const std::string& address) { return State(address)["verifications"].size(); }

  static testsupport::TempDir* dir;
  static TestCa* ca;
  static testsupport::ChildProcess *server, *wrongName, *socks, *socksAuth, *httpProxy;
  // Sessions hold a pointer to it. As a fixture member it outlives the sessions that are locals of
  // the test body; tests with their own Recorder declare it before the session for the same
  // reason.
  Recorder recorder;
};

testsupport::TempDir* TransportTest::dir;
TestCa* TransportTest::ca;
testsupport::ChildProcess *TransportTest::server, *TransportTest::wrongName, *TransportTest::socks,
    *TransportTest::socksAuth, *TransportTest::httpProxy;

// The line the server must see after a login: "#" and the compact, sorted
// JSON of the group "auth" envelope, nothing else.
void ExpectAuthLine(const std::string& line) {
  // An ASSERT here leaves only this function; the calling test goes on with its next statement.
  ASSERT_FALSE(line.empty());
  ASSERT_EQ('#', line[0]);
  Json::Value envelope;
  ASSERT_TRUE(JsonRule::Parse(line.substr(1), envelope)) << line;
  // Parsing and writing again gives the normal form, so extra spaces or unsorted keys in the
  // received line show as a difference. Write ends its text with a newline, which the recorded
  // line lacks.
  EXPECT_EQ("#" + JsonRule::Write(envelope), line + "\n") << "not the compact sorted form";
  const CGroupProtocolConstTable& table = GetGroupProtocolConstTable();
  std::string token;
  EncryptPassword(token, "pa55word");
  Json::Value body;
  body["token"] = token;
  body["clientVersion"] = table.clientVersion;
  body["clientType"] = "pc";
  body["clientKind"] = "waiter";
  body["presence"] = "chat";
  // Compares the whole object, so an unexpected extra member fails too. It relies on
  // EncryptPassword giving the same token for the same password.
  EXPECT_EQ(body, envelope["body"]);
  EXPECT_EQ("waiter001", envelope["from"].asString());
  EXPECT_EQ(table.serverDomain, envelope["to"].asString());
  EXPECT_EQ("auth", envelope["type"].asString());
  EXPECT_EQ(table.clientVersion, envelope["version"].asString());
  EXPECT_FALSE(envelope["id"].asString().empty());
  EXPECT_FALSE(envelope.isMember("aid"));
  // These are body, from, to, type, version and id. The id has no fixed value and is only checked
  // for not being empty.
  EXPECT_EQ(6u, envelope.getMemberNames().size());
}

TEST_F(TransportTest, LogsInDirectlyWithTlsAndThroughEachProxy) {
  // The mode decides on TLS and proxy use, configure supplies the proxy's address and login. An
  // empty configure leaves the connection as Connect() set it up.
  struct Route {
    const char* name;
    ETransportMode mode;
    std::function<void(CNetworkConnection&)> configure;
  };
  const Route routes[] = {
      {"plain", TRANSPORT_PLAIN, {}},
      {"tls", TRANSPORT_TLS, {}},
      {"socks5", TRANSPORT_PROXY, [](CNetworkConnection& c) { c.SetProxy(CNetworkConnection::PROXY_SOCKS5, kSocks, 1080, "xxx", "", false); }},
      {"socks5 with password", TRANSPORT_PROXY_TLS,
       [](CNetworkConnection& c) { c.SetProxy(CNetworkConnection::PROXY_SOCKS5, kSocks, 1081, "sockuser", "sock pass", false); }},
      {"http connect 1.0", TRANSPORT_PROXY,
       [](CNetworkConnection& c) { c.SetProxy(CNetworkConnection::PROXY_HTTP, kHttpProxy, 8888, "proxyuser", "proxypass", false); }},
      {"http connect 1.1 over tls", TRANSPORT_PROXY_TLS,
       [](CNetworkConnection& c) { c.SetProxy(CNetworkConnection::PROXY_HTTP, kHttpProxy, 8888, "proxyuser", "proxypass", true); }},
  };
  for (const Route& route : routes) {
    SCOPED_TRACE(route.name);
    size_t before = Verifications(kServer);
    // The recorder is shared by all routes, so an answer is recognised by growth, not by a fixed
    // count.
    size_t linesBefore = recorder.LineCount();
    auto session = Connect({kServer}, route.mode, route.configure);
    ASSERT_TRUE(WaitUntil([&] { return recorder.LineCount() > linesBefore; })) << "no answer from the server";
    Json::Value verifications = State(kServer)["verifications"];
    // Also guards the next line, which takes the entry at index `before`, the one this route
    // added.
    ASSERT_EQ(before + 1, verifications.size());
    ExpectAuthLine(verifications[Json::ArrayIndex(before)].asString());
    EXPECT_EQ('#', recorder.Lines().back()[0]);
    // A failed attempt on the way would have left a status here.
    EXPECT_TRUE(recorder.Statuses().empty());
  }
}

TEST_F(TransportTest, RefusesProxiesThatDenyTheTunnel) {
  const std::function<void(CNetworkConnection&)> configs[] = {
      [](CNetworkConnection& c) { c.SetProxy(CNetworkConnection::PROXY_HTTP, kHttpProxy, 8888, "proxyuser", "wrong", false); },  // 407
      [](CNetworkConnection& c) { c.SetProxy(CNetworkConnection::PROXY_HTTP, kHttpProxy, 8888, "proxyuser", "", true); },  // no credentials
      [](CNetworkConnection& c) { c.SetProxy(CNetworkConnection::PROXY_SOCKS5, kSocks, 1081, "sockuser", "wrong", false); },
      [](CNetworkConnection& c) { c.SetProxy(CNetworkConnection::PROXY_SOCKS5, kSocks, 1081, "", "", false); },  // server wants a password
      [](CNetworkConnection& c) { c.SetProxy(CNetworkConnection::PROXY_SOCKS5, kNobody, 1080, "", "", false); },
  };
  size_t before = Verifications(kServer);
  for (size_t i = 0; i < std::size(configs); ++i) {
    SCOPED_TRACE(i);
    auto session = Connect({kServer}, TRANSPORT_PROXY, configs[i]);
    // The recorder collects over the whole loop and each refusal must add exactly one status:
    // after the third configuration, i is 2 and the size 3.
    ASSERT_TRUE(WaitUntil([&] { return recorder.Statuses().size() == i + 1; }));
  }
  for (const Recorder::Status& status : recorder.Statuses()) EXPECT_FALSE(status.success);
  // The failures came before the login: no login line got through to the chat server.
  EXPECT_EQ(before, Verifications(kServer));
}

TEST_F(TransportTest, RefusesACertificateForAnotherHost) {
  size_t before = Verifications(kWrongNameServer);
  // The certificate comes from the test CA but is issued for kServer, so the host name is what
  // must make the client refuse it.
  auto session = Connect({kWrongNameServer}, TRANSPORT_TLS);
  ASSERT_TRUE(WaitUntil([&] { return !recorder.Statuses().empty(); }));
  EXPECT_FALSE(recorder.Statuses()[0].success);
  // The login line with the password token must not go out to a host that failed the check.
  EXPECT_EQ(before, Verifications(kWrongNameServer));
  EXPECT_EQ(0u, recorder.LineCount());
}

TEST_F(TransportTest, LinesCutAtEveryByteArriveWholeAndInOrder) {
  for (ETransportMode mode : {TRANSPORT_PLAIN, TRANSPORT_TLS}) {
    SCOPED_TRACE(mode);
    // A fresh recorder for each mode, so that the counts below start at zero again.
    Recorder lines;
    auto session = std::make_unique<CNetworkMgmt>(&lines);
    session->SetMode(mode);
    session->Connection()->SetHostList({kServer});
    session->Connection()->SetTls(mode == TRANSPORT_TLS, kTlsPort);
    session->Connection()->StartConnect(Login());
    ASSERT_TRUE(WaitUntil([&] { return lines.LineCount() == 1; }));

    // UTF-8 cut inside a character, "\r\n", an empty line, a "#" line.
    const std::string data = "{\"a\":1}\n\xE4\xB8\xAD\xE6\x96\x87\r\n\n#{\"b\":[2]}\n";
    // Only "\n" ends a line and is removed: the "\r" stays in the text, and the empty line arrives
    // as an empty string.
    const std::vector<std::string> expected = {"{\"a\":1}", "\xE4\xB8\xAD\xE6\x96\x87\r", "", "#{\"b\":[2]}"};
    std::vector<std::string> all;
    Json::Value push;
    push["cmd"] = "push";
    push["data"] = data;
    // Both pieces are non-empty at each cut. The data has 28 bytes, so this makes 27 pushes; cut
    // 9, for example, falls after the first byte of a three-byte character.
    for (size_t cut = 1; cut < data.size(); ++cut) {
      push["cuts"] = Json::Value(Json::arrayValue);
      push["cuts"].append(Json::UInt(cut));
      ASSERT_TRUE(Control(kServer, JsonRule::Write(push))["ok"].asBool());
      all.insert(all.end(), expected.begin(), expected.end());
    }
    push["cuts"] = Json::Value(Json::arrayValue);  // every byte on its own
    for (size_t cut = 1; cut < data.size(); ++cut) push["cuts"].append(Json::UInt(cut));
    ASSERT_TRUE(Control(kServer, JsonRule::Write(push))["ok"].asBool());
    all.insert(all.end(), expected.begin(), expected.end());

    // 27 single cuts and one push cut at each byte give 28 times 4, or 112 lines; the extra one is
    // the server's answer to the login, removed before the comparison.
    ASSERT_TRUE(WaitUntil([&] { return lines.LineCount() == all.size() + 1; }));
    std::vector<std::string> received = lines.Lines();
    received.erase(received.begin());
    EXPECT_EQ(all, received);
  }
}

TEST_F(TransportTest, AZeroByteDropsOnlyTheLineThatHoldsIt) {
  Recorder lines;
  auto session = std::make_unique<CNetworkMgmt>(&lines);
  session->Connection()->SetHostList({kServer});
  session->Connection()->StartConnect(Login());
  ASSERT_TRUE(WaitUntil([&] { return lines.LineCount() == 1; }));
  Json::Value push;
  push["cmd"] = "push";
  push["pause"] = 0.2;
  // In one read with the next line; then a zero in a line that one read
  // begins and the next ends; then a plain line.
  push["data"] = std::string("ab\0cd\nef\n", 9);
  ASSERT_TRUE(Control(kServer, JsonRule::Write(push))["ok"].asBool());
  push["data"] = std::string("gh\0ij\nkl\n", 9);
  // Cuts after "gh" and the zero, so the newline comes in the second piece: the reader must
  // remember across reads that this line is to be dropped, and forget it again for "kl".
  push["cuts"].append(3);
  ASSERT_TRUE(Control(kServer, JsonRule::Write(push))["ok"].asBool());
  push.removeMember("cuts");
  push["data"] = "mn\n";
  ASSERT_TRUE(Control(kServer, JsonRule::Write(push))["ok"].asBool());
  // The login answer plus "ef", "kl" and "mn"; the two lines with a zero byte are missing from the
  // count.
  ASSERT_TRUE(WaitUntil([&] { return lines.LineCount() == 4; }));
  std::vector<std::string> received = lines.Lines();
  received.erase(received.begin());
  EXPECT_EQ((std::vector<std::string>{"ef", "kl", "mn"}), received);
}

TEST_F(TransportTest, ASilentServerFailsTheVerificationOnce) {
  platform::SetTimeScale(20);
  ASSERT_TRUE(Control(kServer, R"({"cmd":"silent","on":true})")["ok"].asBool());
  size_t before = Verifications(kServer);
  auto session = Connect({kServer}, TRANSPORT_PLAIN);
  // 20 s without an answer, then the next host: there is none.
  ASSERT_TRUE(WaitUntil([&] { return !recorder.Statuses().empty(); }));
  // Real time, not scaled: 200 ms stand for 4 s here, in which a wrongly repeated status would
  // still turn up.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The server is shared, so it is made to answer again before the checks below, one of which
  // could end the test.
  ASSERT_TRUE(Control(kServer, R"({"cmd":"silent","on":false})")["ok"].asBool());
  platform::SetTimeScale(1);
  EXPECT_EQ(before + 1, Verifications(kServer));
  ASSERT_EQ(1u, recorder.Statuses().size());
  EXPECT_FALSE(recorder.Statuses()[0].success);
  // Giving up on the login counts as a failed login, not as a lost connection.
  EXPECT_EQ(0, recorder.Disconnects());
}

TEST_F(TransportTest, ADroppedConnectionReconnectsToTheSameHost) {
  platform::SetTimeScale(20);
  Recorder events;
  auto session = std::make_unique<CNetworkMgmt>(&events);
  CNetworkConnection* connection = session->Connection();
  // The interface's answer to a lost connection: reconnect.
  events.onDisconnect = [connection] { connection->StartReConnect(); };
  // The first host refuses, so the session ends up on the second one; the reconnect has to return
  // there.
  connection->SetHostList({kNobody, kServer});
  size_t before = State(kServer)["connections"].asUInt();
  connection->StartConnect(Login());
  ASSERT_TRUE(WaitUntil([&] { return events.LineCount() == 1; }));

  // The machine goes offline, then the server drops the line: the reconnect
  // waits for the network to come back.
  platform::SetConnectedStateOverride(0);
  ASSERT_TRUE(Control(kServer, R"({"cmd":"drop"})")["ok"].asBool());
  ASSERT_TRUE(WaitUntil([&] { return events.Disconnects() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // two 8-second checks at this scale
  // Still only the connection of the first login: no attempt was made while offline.
  EXPECT_EQ(before + 1, State(kServer)["connections"].asUInt());
  platform::SetConnectedStateOverride(1);

  ASSERT_TRUE(WaitUntil([&] { return State(kServer)["verifications"].size() >= 2 && events.LineCount() == 2; }));
  Json::Value state = State(kServer);
  EXPECT_EQ(before + 2, state["connections"].asUInt());
  Json::Value envelope;
  std::string line = state["verifications"][state["verifications"].size() - 1].asString();
  // Parsed from its first character: unlike the "auth" line, the reconnect line has no leading
  // "#".
  ASSERT_TRUE(JsonRule::Parse(line, envelope)) << line;
  EXPECT_EQ("reconnect", envelope["type"].asString());
  EXPECT_EQ("waiter001", envelope["from"].asString());
  EXPECT_EQ("server", envelope["to"].asString());
  EXPECT_EQ("SID-7", envelope["sid"].asString());
  EXPECT_TRUE(envelope["data"].isNull());
  EXPECT_EQ(kServer, connection->CurrentHost());
  // Neither the dead first host nor the outage was reported as a login result.
  EXPECT_TRUE(events.Statuses().empty());
  // Ends the session while the scale it ran with still applies.
  session.reset();
  platform::SetTimeScale(1);
}

}  // namespace
