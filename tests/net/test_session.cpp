// Whole sessions of the network layer against the chat-server and chat_http
// roles on 127.0.0.28 (127.0.0.31 is the server list's dead entry): login
// through route, version check and server list to "login_new", plain and
// TLS; a wrong password; offered updates; heartbeats and presence; a lost
// link and the reconnect; logout; the server's kick and relogin demand.
// Each test runs in a fresh copy of this program.
#include "test_session_fixture.h"

#include "model/ProtocolConstTable.h"

using namespace sessiontest;

namespace {

class Session : public SessionTest {
 protected:
  static void SetUpTestSuite() {
    sessionAddress = "127.0.0.28";
    spareHost = "127.0.0.31";
    SessionTest::SetUpTestSuite();
  }
};

TEST_F(Session, PlainLoginRunsTheWholeSequenceAndKeepsTheSessionAlive) {
  if (!InCopy()) return;
  const int routes = nettest::CountRequests(address(), "/clientRoute.action");
  const int checks = nettest::CountRequests(address(), "/clientApi/checkVersion.action");
  const int lists = nettest::CountRequests(address(), "/domainList.action");
  ASSERT_NO_FATAL_FAILURE(LogIn(1));

  EXPECT_EQ(routes + 1, nettest::CountRequests(address(), "/clientRoute.action"));
  EXPECT_EQ(checks + 1, nettest::CountRequests(address(), "/clientApi/checkVersion.action"));
  EXPECT_EQ(lists + 1, nettest::CountRequests(address(), "/domainList.action"));
  Seen login;
  ASSERT_TRUE(notices.WaitFor(DT_LOGIN_RESULT, &login));
  EXPECT_EQ(1, login.code);
  EXPECT_EQ(L"登录webservice验证成功！", login.label);
  EXPECT_EQ(kAccount, login.pin);
  const Seen connected = notices.OfKind(DT_CONNECT_STATUS)[0];
  EXPECT_EQ("TCP连接服务器成功！", connected.text);
  EXPECT_EQ(L"TCP连接服务器成功！", connected.label);
  EXPECT_EQ(kAccount, layer().GetPin());
  EXPECT_FALSE(layer().GetSid().empty());
  EXPECT_EQ("http://" + address() + "/services/profileSyncService", layer().profileSync.endpoint);

  // The route's host went first into the connection's list, the server
  // list's entries after it.
  EnterCriticalSection(&layer().socketLock);
  const std::vector<std::string> hosts = layer().connection->Connection()->Hosts();
  const bool tls = layer().connection->Connection()->Tls();
  LeaveCriticalSection(&layer().socketLock);
  EXPECT_EQ((std::vector<std::string>{address(), SpareHost()}), hosts);
  EXPECT_FALSE(tls);

  // The verification was "auth" with the account; "login_new" carries the
  // issued session (the role checks its members).
  Json::Value state = State(address());
  ASSERT_EQ(1u, state["verifications"].size());
  EXPECT_EQ(0u, state["verifications"][0].asString().find("#{"));
  const Json::Value loginNew = ReceivedOfType(address(), "login_new")[0];
  EXPECT_EQ(layer().GetSid(), loginNew["sid"].asString());
  EXPECT_EQ(kVersion, loginNew["data"]["version"].asString());
  EXPECT_EQ(1, loginNew["data"]["state"].asInt());

  // Heartbeats and presence every 30 s of scaled time, the first presence at once.
  ASSERT_TRUE(WaitUntil([&] { return CountReceived(address(), "client_heartbeat") >= 2; },
                        std::chrono::seconds(30)));
  for (const Json::Value& beat : ReceivedOfType(address(), "client_heartbeat")) {
    EXPECT_EQ(1, beat["data"]["status"].asInt());
    EXPECT_EQ(layer().GetSid(), beat["data"]["sid"].asString());
  }
  const std::vector<Json::Value> presences = ReceivedOfType(address(), "presence");
  ASSERT_GE(presences.size(), 2u);
  EXPECT_EQ("hb", presences[0]["body"]["action"].asString());
  EXPECT_EQ("chat", presences[0]["body"]["presence"].asString());

  // Logout says goodbye and raises no offline presence when the socket closes.
  notices.Clear();
  EXPECT_TRUE(layer().LoginOut());
  ASSERT_TRUE(WaitUntil([&] { return CountReceived(address(), "login_out") == 1; }));
  const Json::Value bye = ReceivedOfType(address(), "login_out")[0];
  EXPECT_EQ(kAccount, bye["from"].asString());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(notices.OfKind(DT_PRESENCE_WAITER_USER_MSG).empty());
  ExpectNoChecks();
}

TEST_F(Session, RouteOnTheTlsPortLogsInOverTlsAndReportsTheStateSet) {
  if (!InCopy()) return;
  nettest::Script(address(), "/clientRoute.action", 200, address() + ":6280");
  ASSERT_NO_FATAL_FAILURE(LogIn(3));
  EnterCriticalSection(&layer().socketLock);
  EXPECT_TRUE(layer().connection->Connection()->Tls());
  LeaveCriticalSection(&layer().socketLock);
  Json::Value state = State(address());
  Json::Value auth;
  ASSERT_TRUE(JsonRule::Parse(state["verifications"][0].asString().substr(1), auth));
  EXPECT_EQ("dnd", auth["body"]["presence"].asString());
  ASSERT_TRUE(WaitUntil([&] { return CountReceived(address(), "client_heartbeat") >= 1; },
                        std::chrono::seconds(30)));
  EXPECT_EQ(3, ReceivedOfType(address(), "client_heartbeat")[0]["data"]["status"].asInt());
  EXPECT_EQ("dnd", ReceivedOfType(address(), "presence")[0]["body"]["presence"].asString());
  ExpectNoChecks();
}

TEST_F(Session, WrongPasswordGetsTheServersFailureText) {
  if (!InCopy()) return;
  ASSERT_NO_FATAL_FAILURE(Login(1, "wrong"));
  Seen failed;
  ASSERT_TRUE(notices.WaitFor(DT_CONNECT_STATUS, &failed));
  EXPECT_EQ(-1, failed.code);
  EXPECT_EQ("登录失败,用户名或密码错误", failed.text);
  EXPECT_TRUE(notices.OfKind(DT_LOGIN_RESULT).empty());
  // The client closed the link itself: no offline presence follows.
  ASSERT_TRUE(WaitUntil([&] { return State(address())["verifications"].size() == 1; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(notices.OfKind(DT_PRESENCE_WAITER_USER_MSG).empty());
  EXPECT_EQ(0u, CountReceived(address(), "login_new"));

  // The server's other refusals (88: account frozen) end it the same way.
  notices.Clear();
  Control(address(), R"({"cmd":"auth_failure","code":88,"msg":"账号已冻结"})");
  ASSERT_NO_FATAL_FAILURE(Login(1));
  ASSERT_TRUE(notices.WaitFor(DT_CONNECT_STATUS, &failed));
  EXPECT_EQ("登录失败,账号已冻结", failed.text);
}

// The account of the answer names the user's folder below Documents.
TEST_F(Session, AnAccountThatIsNoFolderNameFailsTheLogin) {
  if (!InCopy()) return;
  Control(address(), R"({"cmd":"auth_as","account":"../../../escaped"})");
  ASSERT_NO_FATAL_FAILURE(Login(1));
  Seen failed;
  ASSERT_TRUE(notices.WaitFor(DT_CONNECT_STATUS, &failed));
  EXPECT_EQ(-1, failed.code);
  EXPECT_EQ("登录失败,服务器返回的账号无法用作本地文件夹名！", failed.text);
  EXPECT_TRUE(notices.OfKind(DT_LOGIN_RESULT).empty());
  EXPECT_EQ("", layer().GetPin());
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(0u, CountReceived(address(), "login_new"));
}

// A link lost in the middle of the login's answer ends the login with a
// notice the login window shows, rather than leaving it waiting.
TEST_F(Session, ALoginAnswerCutShortEndsTheLogin) {
  if (!InCopy()) return;
  Control(address(), R"({"cmd":"auth_cut","bytes":20})");
  ASSERT_NO_FATAL_FAILURE(Login(1));
  Seen failed;
  ASSERT_TRUE(notices.WaitFor(DT_CONNECT_STATUS, &failed, nullptr, std::chrono::seconds(30)));
  EXPECT_EQ(-1, failed.code);
  EXPECT_EQ("登录超时，登录服务器失败，请稍候再试！", failed.text);
  EXPECT_TRUE(notices.OfKind(DT_LOGIN_RESULT).empty());

  // A second attempt logs in.
  notices.Clear();
  ASSERT_NO_FATAL_FAILURE(LogIn());
}

TEST_F(Session, AnOfferedUpdateStopsTheLoginUnlessItIsOnlyAPage) {
  if (!InCopy()) return;
  struct Case {
    int code;
    bool stops;
    int forceUpdate;
  } cases[] = {{404, true, 1}, {403, true, 1}, {402, true, 0}, {401, false, 0}};
  for (const Case& test : cases) {
    SCOPED_TRACE(test.code);
    notices.Clear();
    layer().currentHost = BuildSettings::DefaultChatHost();
    nettest::Script(address(), "/clientApi/checkVersion.action", 200,
                    R"({"code":)" + std::to_string(test.code) +
                        R"(,"url":"http://update.test/Vantrel-4.6.0.exe","info":"","version":"4.6.0"})");
    ASSERT_NO_FATAL_FAILURE(Login());
    if (test.stops) {
      Seen offer;
      ASSERT_TRUE(notices.WaitFor(DT_LOGIN_RESULT, &offer));
      EXPECT_EQ(-2, offer.code);
      EXPECT_EQ(L"版本更新！", offer.label);
      EXPECT_EQ("http://update.test/Vantrel-4.6.0.exe", offer.text);
      EXPECT_EQ(test.forceUpdate, offer.forceUpdate);
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      EXPECT_TRUE(notices.OfKind(DT_CONNECT_STATUS).empty());
    } else {
      Seen connected;
      ASSERT_TRUE(notices.WaitFor(DT_CONNECT_STATUS, &connected));
      EXPECT_EQ(0, connected.code);
    }
  }
  EXPECT_EQ(1u, State(address())["verifications"].size());
}

TEST_F(Session, ALostLinkIsReconnectedAndResumed) {
  if (!InCopy()) return;
  ASSERT_NO_FATAL_FAILURE(LogIn(1));
  const std::string sid = layer().GetSid();
  notices.Clear();
  ASSERT_TRUE(Control(address(), R"({"cmd":"drop"})")["ok"].asBool());

  Seen offline;
  ASSERT_TRUE(notices.WaitFor(DT_PRESENCE_WAITER_USER_MSG, &offline));
  EXPECT_EQ(0, offline.code);
  EXPECT_EQ(kAccount, offline.pin);
  EXPECT_EQ(L"客服状态", offline.label);
  EXPECT_FALSE(layer().SendHeartbeatNow());  // logged out until the server takes us back

  layer().ReConnect();  // what the data centre does when the window asks
  Seen resumed;
  ASSERT_TRUE(notices.WaitFor(DT_AUTH_LOST, &resumed));
  EXPECT_EQ(0, resumed.code);
  EXPECT_EQ("重连服务器成功！", resumed.text);
  ASSERT_TRUE(notices.WaitFor(DT_CHECK_ONLINE_STATUS));
  Json::Value state = State(address());
  ASSERT_EQ(2u, state["verifications"].size());
  Json::Value reconnect;
  ASSERT_TRUE(JsonRule::Parse(state["verifications"][1].asString(), reconnect));
  EXPECT_EQ("reconnect", reconnect["type"].asString());
  EXPECT_EQ(sid, reconnect["sid"].asString());
  EXPECT_EQ(kAccount, reconnect["from"].asString());

  // Online before the loss: re-announced as online.
  ASSERT_TRUE(WaitUntil([&] { return CountReceived(address(), "supend_msg") == 1; }));
  EXPECT_FALSE(ReceivedOfType(address(), "supend_msg")[0]["data"].asBool());
  EXPECT_TRUE(notices.WaitFor(DT_PRESENCE_WAITER_USER_MSG, nullptr, [](const Seen& seen) {
    return seen.code == 1 && seen.label == L"客服状态！";
  }));
  // The session goes on: heartbeats on the new link.
  const size_t beats = CountReceived(address(), "client_heartbeat");
  ASSERT_TRUE(WaitUntil([&] { return CountReceived(address(), "client_heartbeat") > beats; },
                        std::chrono::seconds(30)));
  ExpectNoChecks();
}

TEST_F(Session, ServerKickClosesTheLinkQuietly) {
  if (!InCopy()) return;
  ASSERT_NO_FATAL_FAILURE(LogIn(1));
  notices.Clear();
  Control(address(), R"({"cmd":"server_msg","code":5,"text":"您的账号在别处登录"})");
  Seen kicked;
  ASSERT_TRUE(notices.WaitFor(DT_SERVER_MSG, &kicked));
  EXPECT_EQ(5, kicked.code);
  ASSERT_TRUE(WaitUntil([&] { return State(address())["open"].asInt() == 0; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_TRUE(notices.OfKind(DT_PRESENCE_WAITER_USER_MSG).empty());
  EXPECT_TRUE(layer().loggingOut);
}

TEST_F(Session, ReloginDemandRaisesOnlyTheAuthLoss) {
  if (!InCopy()) return;
  ASSERT_NO_FATAL_FAILURE(LogIn(1));
  notices.Clear();
  Control(address(), R"({"cmd":"server_msg","code":500,"text":"请重新登录"})");
  Seen lost;
  ASSERT_TRUE(notices.WaitFor(DT_AUTH_LOST, &lost));
  EXPECT_EQ(-1, lost.code);
  EXPECT_EQ("登陆认证失效，请重新登录！", lost.text);
  // Another server message afterwards is not read: the receive loop ended.
  Control(address(), R"({"cmd":"server_msg","code":7,"text":"x"})");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_TRUE(notices.OfKind(DT_SERVER_MSG).empty());
  EXPECT_TRUE(notices.OfKind(DT_PRESENCE_WAITER_USER_MSG).empty());
}

}  // namespace
