// The receive dispatch of a live session against the chat-server role on
// 127.0.0.29 (127.0.0.31 is the server list's dead entry): customer messages
// de-duplicated and acknowledged, the seen-id pruning, bad input from the
// server, the server's host switch; and what the trace log may show of a
// received line. Each session test runs in a fresh copy of this program.
#include "test_session_fixture.h"

#include <algorithm>
#include <atomic>

#include "app/RunLog.h"

using namespace sessiontest;

namespace {

class Receive : public SessionTest {
 protected:
  static void SetUpTestSuite() {
    sessionAddress = "127.0.0.29";
    spareHost = "127.0.0.31";
    SessionTest::SetUpTestSuite();
  }

  void Push(const std::string& command) { ASSERT_TRUE(Control(address(), command)["ok"].asBool()) << command; }
  size_t Delivered(const std::string& text) {
    size_t count = 0;
    for (const Seen& seen : notices.OfKind(DT_SEND_WEB_MSG)) count += seen.text == text;
    return count;
  }
  std::string DumpNotices() {
    std::string out;
    for (const Seen& seen : notices.All()) out += std::to_string(seen.kind) + ":" + std::to_string(seen.code) + " ";
    Json::Value state = State(address());
    state.removeMember("lines");
    return out + JsonRule::Write(state);
  }
  int Confirmations(const std::string& id) { return State(address())["confirms"][id].asInt(); }
};

TEST_F(Receive, ACustomerMessageIsDeliveredAndAcknowledgedOnce) {
  if (!InCopy()) return;
  ASSERT_NO_FATAL_FAILURE(LogIn());
  const std::string message =
      R"({"cmd":"customer","msg_id":"m-1","text":"有货吗？","from":"buyer7","chatinfo":{"pid":5,"pin":"buyer7","wname":"保温杯"}})";
  Push(message);
  Push(message);
  Push(R"({"cmd":"customer","msg_id":"m-2","text":"在吗"})");
  ASSERT_TRUE(WaitUntil([&] { return Delivered("在吗") == 1; }));
  EXPECT_EQ(1u, Delivered("有货吗？"));
  EXPECT_EQ("buyer7", notices.OfKind(DT_SEND_WEB_MSG)[0].pin);
  ASSERT_TRUE(WaitUntil([&] { return Confirmations("m-2") == 1; }));
  EXPECT_EQ(1, Confirmations("m-1"));
  const Json::Value confirm = ReceivedOfType(address(), "confirm_msg")[0];
  EXPECT_EQ(kAccount, confirm["from"].asString());

  // The consulted product comes first, as a notice of its own, and only for
  // the message that names a customer in its panel.
  const std::vector<Seen> all = notices.All();
  std::vector<int> kinds;
  for (const Seen& seen : all)
    if (seen.kind == DT_ORDER_MSG || seen.kind == DT_SEND_WEB_MSG) kinds.push_back(seen.kind);
  EXPECT_EQ((std::vector<int>{DT_ORDER_MSG, DT_SEND_WEB_MSG, DT_SEND_WEB_MSG}), kinds);
  const Seen order = notices.OfKind(DT_ORDER_MSG)[0];
  EXPECT_EQ(3, order.code);
  EXPECT_NE(std::string::npos, order.text.find("\"wname\":\"保温杯\"")) << order.text;
  ExpectNoChecks();
}

TEST_F(Receive, MessagesWithoutAnIdAreNeverTakenForRepeats) {
  if (!InCopy()) return;
  ASSERT_NO_FATAL_FAILURE(LogIn());
  Push(R"({"cmd":"customer","msg_id":null,"text":"第一条"})");
  Push(R"({"cmd":"customer","msg_id":null,"text":"第二条"})");
  ASSERT_TRUE(WaitUntil([&] { return Delivered("第二条") == 1; }));
  EXPECT_EQ(1u, Delivered("第一条"));
  ASSERT_TRUE(WaitUntil([&] { return Confirmations("") == 2; }));
  ExpectNoChecks();
}

TEST_F(Receive, SeenIdsAreForgottenOnceMoreThanAHundredPiledUp) {
  if (!InCopy()) return;
  ASSERT_NO_FATAL_FAILURE(LogIn());
  Push(R"({"cmd":"customer","msg_id":"p","count":101,"text":"批量"})");
  ASSERT_TRUE(WaitUntil([&] { return Delivered("批量") == 101; }));
  // The pruning pass runs every 5 s of scaled time.
  ASSERT_TRUE(WaitUntil([&] {
    EnterCriticalSection(&layer().seenIdLock);
    const bool empty = layer().seenMsgIds.empty();
    LeaveCriticalSection(&layer().seenIdLock);
    return empty;
  }));
  Push(R"({"cmd":"customer","msg_id":"p-0","text":"批量"})");
  ASSERT_TRUE(WaitUntil([&] { return Delivered("批量") == 102; }));
  ASSERT_TRUE(WaitUntil([&] { return Confirmations("p-0") == 2; }));
}

TEST_F(Receive, OwnPresenceSetsTheStatusAndIsReportedAtOnce) {
  if (!InCopy()) return;
  ASSERT_NO_FATAL_FAILURE(LogIn(1));
  notices.Clear();
  const size_t beats = CountReceived(address(), "client_heartbeat");
  Json::Value push;
  push["cmd"] = "push";
  push["data"] = R"({"type":"presence_waiter_user","msg_id":"","data":{"colleague9":"1|0:在线"}})" "\n"
                 R"({"type":"presence_waiter_user","msg_id":"","data":{"waiter001":"3|0:忙碌"}})" "\n";
  ASSERT_TRUE(Control(address(), JsonRule::Write(push))["ok"].asBool());
  ASSERT_TRUE(WaitUntil([&] { return notices.OfKind(DT_PRESENCE_WAITER_USER_MSG).size() == 2; }));
  EXPECT_EQ(3, layer().status);
  // The new state goes to the server with a heartbeat of its own.
  ASSERT_TRUE(WaitUntil([&] { return CountReceived(address(), "client_heartbeat") > beats; }));
  EXPECT_EQ(3, ReceivedOfType(address(), "client_heartbeat")[beats]["data"]["status"].asInt());

  // While logging out no presence is delivered, own or a colleague's.
  layer().loggingOut = true;
  ASSERT_TRUE(Control(address(), JsonRule::Write(push))["ok"].asBool());
  Push(R"({"cmd":"customer","msg_id":"last","text":"最后"})");
  ASSERT_TRUE(WaitUntil([&] { return Delivered("最后") == 1; }));
  EXPECT_EQ(2u, notices.OfKind(DT_PRESENCE_WAITER_USER_MSG).size());
}

TEST_F(Receive, BadInputFromTheServerIsDroppedAndTheSessionGoesOn) {
  if (!InCopy()) return;
  CRunLog::Instance().Open(owntest::OwnFolder().c_str());
  ASSERT_NO_FATAL_FAILURE(LogIn());
  const std::string sid = layer().GetSid();
  notices.Clear();
  Json::Value push;
  push["cmd"] = "push";
  for (const std::string& bad : {
           std::string("not json at all"),
           std::string("#{\"type\":"),
           std::string("{\"type\":\"no_such_type\",\"data\":{}}"),
           std::string("[1,2,3]"),
           // A member of the wrong type: the id is a number.
           std::string("{\"type\":\"server_msg\",\"msg_id\":12,\"data\":{\"code\":7}}"),
           std::string(4 * 1024 * 1024, 'x'),
       }) {
    push["data"] = bad + "\n";
    ASSERT_TRUE(Control(address(), JsonRule::Write(push))["ok"].asBool());
  }
  Push(R"({"cmd":"customer","msg_id":"after","text":"还在吗"})");
  ASSERT_TRUE(WaitUntil([&] { return Delivered("还在吗") == 1; })) << DumpNotices();
  EXPECT_TRUE(notices.OfKind(DT_SERVER_MSG).empty());
  EXPECT_TRUE(notices.OfKind(DT_PRESENCE_WAITER_USER_MSG).empty());
  EXPECT_EQ(sid, layer().GetSid());
  EXPECT_EQ(1, State(address())["open"].asInt());
  // A type this client does not know is no fault of ours: one line per such
  // message must not fill the run log, which keeps only errors.
  const std::string logged = testsupport::ReadFile(CRunLog::Instance().GetLogFilePath());
  EXPECT_NE(std::string::npos, logged.find("unreadable line dropped")) << logged;
  EXPECT_EQ(std::string::npos, logged.find("no_such_type")) << logged;
}

// A server that sends a zero byte spoils only that line; one that sends a
// message without its data object gets its acknowledgement, and the waiter
// sees no empty message.
TEST_F(Receive, AZeroByteOrAStringAsDataCostsNoOtherMessage) {
  if (!InCopy()) return;
  ASSERT_NO_FATAL_FAILURE(LogIn());
  notices.Clear();
  Push(R"({"cmd":"customer","msg_id":"z-1","text":"零字节之后","zero_line":true})");
  ASSERT_TRUE(WaitUntil([&] { return Delivered("零字节之后") == 1; })) << DumpNotices();
  ASSERT_TRUE(WaitUntil([&] { return Confirmations("z-1") == 1; }));

  Push(R"({"cmd":"customer","msg_id":"s-1","data_string":"不是对象"})");
  ASSERT_TRUE(WaitUntil([&] { return Confirmations("s-1") == 1; })) << DumpNotices();
  Push(R"({"cmd":"customer","msg_id":"s-2","text":"之后"})");
  ASSERT_TRUE(WaitUntil([&] { return Delivered("之后") == 1; })) << DumpNotices();
  EXPECT_EQ(2u, notices.OfKind(DT_SEND_WEB_MSG).size()) << DumpNotices();
  ExpectNoChecks();
}

TEST_F(Receive, ASwitchToAnotherHostDropsTheLinkForTheReconnect) {
  if (!InCopy()) return;
  ASSERT_NO_FATAL_FAILURE(LogIn());
  notices.Clear();
  Push(R"({"cmd":"switch_host","domain":""})");
  Push(R"({"cmd":"customer","msg_id":"s-1","text":"切换前"})");
  ASSERT_TRUE(WaitUntil([&] { return Delivered("切换前") == 1; }));
  EXPECT_EQ(1, State(address())["open"].asInt());

  Push(R"({"cmd":"switch_host","domain":"chat2.test"})");
  Seen offline;
  ASSERT_TRUE(notices.WaitFor(DT_PRESENCE_WAITER_USER_MSG, &offline));
  EXPECT_EQ(0, offline.code);
  EnterCriticalSection(&layer().socketLock);
  const std::vector<std::string> hosts = layer().connection->Connection()->Hosts();
  LeaveCriticalSection(&layer().socketLock);
  EXPECT_EQ((std::vector<std::string>{address(), "chat2.test", SpareHost()}), hosts);
  EXPECT_TRUE(notices.OfKind(DT_SWITCH_HOST_MSG).empty());
}

TEST(ReceivedLineInTheLog, ShowsNoSecretsAndNoMessageText) {
  struct Case {
    const char* line;
    const char* shown;
  } cases[] = {
      {R"({"data":{"msgtext":"{\"D\":\"我的地址是…\"}","pid":1},"sid":"S1","type":"send_web_msg"})",
       R"({"data":{"msgtext":"***","pid":1},"sid":"***","type":"send_web_msg"})"},
      {R"(  #{"aid":"A9","body":{"token":"9F0A","presence":"chat"},"type":"auth"})",
       R"(#{"aid":"***","body":{"presence":"chat","token":"***"},"type":"auth"})"},
      // JSON carried as text is masked inside too.
      {R"({"data":"{\"digest\":\"D\",\"password\":\"p\",\"content\":\"hi\",\"n\":2}","type":"x"})",
       R"({"data":"{\"content\":\"***\",\"digest\":\"***\",\"n\":2,\"password\":\"***\"}","type":"x"})"},
      {"password=hunter2 not json", "(unreadable, 25 bytes)"},
  };
  for (const Case& test : cases) EXPECT_EQ(test.shown, CNetLayerInterface::MaskReceivedLine(test.line));
}

}  // namespace

namespace {

// The listener keeps the message before the server hears it arrived: while
// it is busy with the message no acknowledgement has gone out.
TEST_F(Receive, TheAcknowledgementFollowsTheListener) {
  if (!InCopy()) return;
  ASSERT_NO_FATAL_FAILURE(LogIn());
  std::atomic<int> acknowledgedDuring{-1};
  notices.SetDuring([&](const CNetNotice& notice) {
    auto* chat = dynamic_cast<CChat_Msg*>(notice.payload);
    if (notice.kind != DT_SEND_WEB_MSG || !chat || chat->json.D != "先存后认") return;
    // Long enough for an acknowledgement sent before this call to arrive.
    int most = 0;
    for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
         std::chrono::steady_clock::now() < end;)
      most = std::max(most, Confirmations("k-1"));
    acknowledgedDuring = most;
  });
  Push(R"({"cmd":"customer","msg_id":"k-1","text":"先存后认"})");
  ASSERT_TRUE(WaitUntil([&] { return acknowledgedDuring.load() >= 0 && Confirmations("k-1") == 1; }));
  notices.SetDuring(nullptr);
  EXPECT_EQ(acknowledgedDuring.load(), 0);
  ExpectNoChecks();
}

}  // namespace
