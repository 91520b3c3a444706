// The send path and the request builders of the network interface against
// the chat-server role on 127.0.0.32 (what it received is parsed and
// compared member by member), and the reply-settings commit against the SOAP
// role on 127.0.0.32:80.
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/IniConfig.h"
#include "app/RunLog.h"
#include "model/ChatMessages.h"
#include "model/NoticeMessages.h"
#include "model/ProtocolConstTable.h"
#include "tests/app/OwnFolder.h"
#include "test_send_support.h"

using namespace sendtest;

namespace {

const std::string kServer = "127.0.0.32";
// Both fixtures put this pin and the session id below straight into the interface, so the tests
// get requests with a known identity without going through a login.
const std::string kPin = "waiter001";
const std::string kSid = "sid-0001";

// One chat-server process serves the whole suite, while each test gets an interface, recorder and
// listener of its own. Anything a test changes on the server therefore outlasts it and has to be
// put back, whereas changes to layer_ end with the test.
class SendPath : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new testsupport::ChildProcess;
    ASSERT_TRUE(nettest::StartChatServer(*server_, kServer, nullptr));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }

  // The listener is attached before connecting, so a notice raised while the link comes up has
  // somewhere to go. If the connection fails, the ASSERT ends SetUp and the test body does not
  // run.
  void SetUp() override {
    layer_.listener = &listener_;
    ASSERT_TRUE(Connect(layer_, recorder_, kServer));
    layer_.SetPin(kPin);
    layer_.SetSid(kSid);
  }

  template <class Step>
  std::vector<Json::Value> Sent(Step step) {
    // The qualification is needed: inside the class a plain Sent would find this member and not
    // the helper in sendtest. The step runs inside the helper, so the envelopes returned can be
    // tied to the calls the step made.
    return sendtest::Sent(layer_, kServer, step);
  }
  // The one envelope a step sent.
  template <class Step>
  Json::Value SentOne(Step step) {
    std::vector<Json::Value> sent = Sent(step);
    // A function that returns a value cannot use ASSERT, so a wrong count is recorded and the test
    // goes on. With nothing sent the caller gets a null value, whose members read as empty
    // strings, and the later comparisons fail without a crash.
    EXPECT_EQ(1u, sent.size());
    return sent.empty() ? Json::Value() : sent[0];
  }
  // Common members of a request from the waiter.
  static void ExpectFromWaiter(const Json::Value& envelope, const std::string& type, const std::string& sid,
                               const std::string& to = "server") {
    EXPECT_EQ(type, envelope["type"].asString());
    EXPECT_EQ(kPin, envelope["from"].asString());
    EXPECT_EQ(to, envelope["to"].asString());
    EXPECT_EQ(sid, envelope["sid"].asString());
    EXPECT_EQ("", envelope["msg_id"].asString());
    // The time depends on the clock, so only its length is compared. The other members are fixed:
    // msg_id is expected to be present as empty text or absent, since both read as "".
    EXPECT_EQ(19u, envelope["datetime"].asString().size()) << JsonRule::Write(envelope["datetime"]);
  }

  static testsupport::ChildProcess* server_;
  // The order of these members matters. They are destroyed from the last to the first, so layer_
  // goes before the listener it points to and the recorder its connection was given.
  nettest::Recorder recorder_;
  Listener listener_;
  CNetLayerInterface layer_;
};
testsupport::ChildProcess* SendPath::server_ = nullptr;

TEST_F(SendPath, SendRequestCodes) {
  // The sid column differs on purpose: codes 23 and 29 go out with an empty session id although
  // the interface has one. Code 9 is listed twice because waiterType picks its type,
  // root_waiter_group for 1 and root_staff_group for 0.
  struct Case {
    int code;
    int waiterType;
    const char* type;
    std::string sid;
    const char* data;
  };
  const Case cases[] = {
      {3, 1, "all_black_list", kSid, "null"},
      {7, 1, "login_out", kSid, "null"},
      {9, 1, "root_waiter_group", kSid, "null"},
      {9, 0, "root_staff_group", kSid, "null"},
      {23, 1, "history_msg", "", "null"},
      {29, 1, "qel_welcome_get", "", "null"},
      {30, 1, "setting_reply_request", kSid, R"({"needAll":true,"pin":"waiter001"})"},
      {32, 1, "status_accept_leave_msg_get", kSid, R"("waiter001")"},
      {33, 1, "waiter_max_csu_get", kSid, R"("waiter001")"},
      {45, 1, "evaluate_request", kSid, "null"},
      {46, 1, "get_queuing_num", kSid, "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    layer_.waiterType = c.waiterType;
    bool result = false;
    const Json::Value sent = SentOne([&] { result = layer_.SendRequest(c.code); });
    EXPECT_TRUE(result);
    ExpectFromWaiter(sent, c.type, c.sid);
    // A row with "null" accepts both an explicit null and an envelope with no data member, because
    // reading a missing member of a const value gives null as well.
    EXPECT_EQ(Parsed(c.data), sent["data"]);
  }
  EXPECT_TRUE(Sent([&] { EXPECT_FALSE(layer_.SendRequest(8)); }).empty());
  EXPECT_TRUE(listener_.Events().empty());
}

TEST_F(SendPath, SuspendAndResumeChangeTheStatusOnlyWhenSent) {
  // Starting from 1, code 35 moves the status to 3 and code 36 brings it back to 1. The later
  // refusals can then be recognised by a status that is still 1.
  layer_.status = 1;
  Json::Value sent = SentOne([&] { EXPECT_TRUE(layer_.SendRequest(35)); });
  ExpectFromWaiter(sent, "supend_msg", kSid);
  EXPECT_EQ(Json::Value(true), sent["data"]);
  EXPECT_EQ(3, layer_.status);
  sent = SentOne([&] { EXPECT_TRUE(layer_.SendRequest(36)); });
  EXPECT_EQ(Json::Value(false), sent["data"]);
  EXPECT_EQ(1, layer_.status);
  // Take also empties the listener, so the check for no events at the end covers just the two
  // requests refused for want of a session id.
  std::vector<Event> events = listener_.Take();
  ASSERT_EQ(2u, events.size());
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(DT_PRESENCE_WAITER_USER_MSG, events[i].kind);
    EXPECT_EQ(L"客服状态！", events[i].label);
    EXPECT_EQ(kPin, events[i].pin);
    EXPECT_EQ(i == 0 ? 3 : 1, events[i].state);
  }

  // Without a session id nothing leaves: no logout before a login.
  layer_.SetSid("");
  EXPECT_TRUE(Sent([&] {
                EXPECT_FALSE(layer_.SendRequest(7));
                EXPECT_FALSE(layer_.SendRequest(35));
              }).empty());
  EXPECT_EQ(1, layer_.status);
  EXPECT_TRUE(listener_.Events().empty());
}

TEST_F(SendPath, NothingLeavesWhileLoggedOutOrBeforeTheServerAnswered) {
  CInteractiveData envelope;
  envelope.type = "search";
  EXPECT_TRUE(Sent([&] {
                layer_.loggedOut = true;
                EXPECT_FALSE(layer_.SendData(envelope));
                EXPECT_FALSE(layer_.SendLine("{}\n"));
                layer_.loggedOut = false;
              }).empty());

  // No connection yet: nothing to send on, and the caller hears so.
  CNetLayerInterface fresh;
  EXPECT_FALSE(fresh.SendData(envelope));
  EXPECT_FALSE(fresh.SendLine("{}\n"));

  // A connection the server has not answered yet.
  Control(kServer, R"({"cmd":"silent","on":true})");
  // Counted before connecting, so the wait below ends when the request of this new connection has
  // reached the server. At that moment the link is up but unanswered, which is the state under
  // test; without the wait the refusals could merely mean that there was no link yet.
  const size_t verified = State(kServer)["verifications"].size();
  // Declared before the interface so that it is destroyed after it: the session handed to that
  // interface keeps a pointer to this recorder.
  nettest::Recorder silent;
  CNetLayerInterface waiting;
  auto* session = new CNetworkMgmt(&silent);
  session->Connection()->SetHostList({kServer});
  waiting.ReplaceConnection(session);
  session->Connection()->StartConnect(CLoginSuccessInfo());
  ASSERT_TRUE(WaitUntil([&] { return State(kServer)["verifications"].size() > verified; }));
  EXPECT_FALSE(waiting.SendData(envelope));
  EXPECT_FALSE(waiting.SendLine("{}\n"));
  // The server is shared by the suite. Left silent, it would not answer the connection that the
  // next test makes in SetUp.
  Control(kServer, R"({"cmd":"silent","on":false})");
}

// The pieces of one customer message, each the "D" of its body.
std::vector<std::string> Pieces(const std::vector<Json::Value>& sent) {
  std::vector<std::string> pieces;
  // The body is JSON carried as text inside the envelope, so it has to be parsed a second time
  // before its "D" can be read.
  for (const Json::Value& envelope : sent) pieces.push_back(Parsed(envelope["data"]["msgtext"].asString())["D"].asString());
  return pieces;
}

TEST_F(SendPath, LongCustomerMessagesAreCutBetweenCharacters) {
  auto repeat = [](const std::string& unit, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += unit;
    return text;
  };
  struct Case {
    const char* name;
    std::string text;
    // Sizes are in bytes, not characters, as the limit of 600 is a byte limit.
    std::vector<size_t> sizes;
  };
  // A piece holds at most 600 bytes and ends between UTF-8 characters. With 598 letters and one
  // three-byte character the total is 601, so the character moves whole to the next piece: 598 and
  // 3. In the four-byte row, 1 + 149 * 4 = 597 bytes fit and one more character would make 601,
  // which leaves 597 and 4. A three-byte character that ends exactly at byte 600 stays, as 200 * 3
  // = 600.
  const Case cases[] = {
      {"600 bytes", repeat("a", 600), {600}},
      {"1200 bytes", repeat("a", 1200), {600, 600}},
      {"1500 bytes", repeat("a", 1500), {600, 600, 300}},
      {"byte 600 inside a character", repeat("a", 598) + "中", {598, 3}},
      {"a character ends at byte 600", repeat("中", 401), {600, 600, 3}},
      {"four-byte characters", "a" + repeat("😀", 150), {597, 4}},
      {"a character just past a piece", repeat("a", 600) + "é", {600, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Json::Value> sent = Sent([&] { EXPECT_TRUE(layer_.SendWebMessage("cust-sid", c.text, "cust", 7, 0)); });
    const std::vector<std::string> pieces = Pieces(sent);
    ASSERT_EQ(c.sizes.size(), pieces.size());
    std::string joined;
    for (size_t i = 0; i < pieces.size(); ++i) {
      EXPECT_EQ(c.sizes[i], pieces[i].size()) << i;
      joined += pieces[i];
    }
    // The sizes alone would not show a byte lost in one place and doubled in another; joining the
    // pieces proves that the text arrives whole and in order.
    EXPECT_EQ(c.text, joined);
  }
}

TEST_F(SendPath, CustomerMessageEnvelopesAndBodies) {
  // The low byte of the colour is red: 0x123456 splits into R 0x56 = 86, G 0x34 = 52 and B 0x12 =
  // 18, sent as decimal text. The font name becomes a code, here "1", and the size gains "pt".
  layer_.SetChatFont("12", 0x123456, "黑体");
  const char* types[] = {"send_web_msg",          "send_web_msg_autoreply",  "send_web_msg_user_offline",
                         "send_web_msg_quickreply", "send_web_msg_firstreply", "evaluate_request"};
  for (int type = 0; type <= 6; ++type) {
    SCOPED_TRACE(type);
    const Json::Value sent = SentOne([&] { EXPECT_TRUE(layer_.SendWebMessage("cust-sid", "你好", "cust", 42, type)); });
    // The table has entries for 0 to 5. The loop goes one further to show that an unknown type
    // falls back to the plain send_web_msg, and the condition keeps index 6 from reading past the
    // table.
    EXPECT_EQ(type <= 5 ? types[type] : "send_web_msg", sent["type"].asString());
    EXPECT_EQ(kPin, sent["from"].asString());
    EXPECT_EQ("cust", sent["to"].asString());
    EXPECT_EQ("cust-sid", sent["sid"].asString());
    EXPECT_EQ(42, sent["data"]["pid"].asInt());
    const std::string msgtext = sent["data"]["msgtext"].asString();
    EXPECT_EQ('\n', msgtext.back());
    EXPECT_EQ(Parsed(R"({"B":"18","D":"你好","F":"1","G":"52","R":"86","S":"12pt"})"), Parsed(msgtext));
  }

  // An evaluation request needs no text; every other message does, and a
  // customer session.
  const Json::Value evaluate = SentOne([&] { EXPECT_TRUE(layer_.SendWebMessage("cust-sid", "", "cust", 0, 5)); });
  EXPECT_EQ("evaluate_request", evaluate["type"].asString());
  EXPECT_EQ("", Parsed(evaluate["data"]["msgtext"].asString())["D"].asString());
  EXPECT_TRUE(Sent([&] {
                EXPECT_FALSE(layer_.SendWebMessage("cust-sid", "", "cust", 0, 0));
                EXPECT_FALSE(layer_.SendWebMessage("", "text", "cust", 0, 0));
              }).empty());
}

TEST_F(SendPath, ChatFontColourSplitAndFontNames) {
  // The font is checked through what it does to a message: each call sends one and returns the
  // parsed body, so every SetChatFont has to come before the body() meant to show it.
  auto body = [&] {
    const Json::Value sent = SentOne([&] { layer_.SendWebMessage("cust-sid", "x", "cust", 0, 0); });
    return Parsed(sent["data"]["msgtext"].asString());
  };
  layer_.SetChatFont("9", 0x0000FF, "幼圆");
  Json::Value font = body();
  EXPECT_EQ("255", font["R"].asString());
  EXPECT_EQ("0", font["G"].asString());
  EXPECT_EQ("0", font["B"].asString());
  EXPECT_EQ("5", font["F"].asString());
  EXPECT_EQ("9pt", font["S"].asString());
  // The calls build on each other. The "5" expected for the unknown name is left from the call
  // before, while size and colour do change; moving this call would change the expected code.
  layer_.SetChatFont("14", 0xFF0000, "Arial");  // unknown: the code stays
  font = body();
  EXPECT_EQ("0", font["R"].asString());
  EXPECT_EQ("255", font["B"].asString());
  EXPECT_EQ("5", font["F"].asString());
  EXPECT_EQ("14pt", font["S"].asString());
  layer_.SetChatFont("14", 0, "宋体");
  EXPECT_EQ("0", body()["F"].asString());
}

TEST_F(SendPath, ColleagueMessage) {
  layer_.SetChatFont("10", 0x000100, "楷体");
  // A message to a colleague goes out with an empty session id although one is set. Its body also
  // differs from a customer's: the text and font sit one level down in "Message", beside the
  // sender's name and type.
  const Json::Value sent = SentOne([&] { EXPECT_TRUE(layer_.SendStsMessage("colleague", "在吗")); });
  ExpectFromWaiter(sent, "send_sts_msg", "", "colleague");
  const Json::Value info = Parsed(sent["data"]["msgtext"].asString());
  EXPECT_EQ(kPin, info["FromUserName"].asString());
  EXPECT_EQ(0, info["FromUserType"].asInt());
  EXPECT_EQ(Parsed(R"({"B":"0","D":"在吗","F":"3","G":"1","R":"0","S":"10pt"})"), info["Message"]);
  EXPECT_TRUE(Sent([&] { EXPECT_FALSE(layer_.SendStsMessage("colleague", "")); }).empty());
}

TEST_F(SendPath, CustomerPanelRequests) {
  struct Case {
    int kind;
    const char* type;
    std::string sid;
    const char* data;
  };
  // Kinds 0 to 2 go out under the customer's session with the bare customer pin as data. Kinds 4
  // and 5 use the waiter's own session, so for kind 4 the customer's session id travels in the
  // data as "cid". Kind 3 is missing here because it is refused below.
  const Case cases[] = {
      {0, "order_msg", "cust-sid", R"("cust")"},
      {1, "rework_msg", "cust-sid", R"("cust")"},
      {2, "browse_msg", "cust-sid", R"("cust")"},
      {4, "iq_personal_info", kSid, R"({"cid":"cust-sid","pin":"cust","waiterType":"vender"})"},
      {5, "iq_recommend_product", kSid, R"("waiter001")"},
  };
  const std::string domain = GetProtocolConstTable().serverDomain;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const Json::Value sent = SentOne([&] { EXPECT_TRUE(layer_.RequestUserInfo("cust-sid", "cust", c.kind, "vender")); });
    ExpectFromWaiter(sent, c.type, c.sid, domain);
    EXPECT_EQ(Parsed(c.data), sent["data"]);
  }
  // The own card: a waiter sends no type, a staff account "staff".
  layer_.waiterType = 1;
  // Asking for the interface's own pin makes it disregard the "vender" passed in and go by
  // waiterType. The absence is tested with isMember because reading a missing member as text would
  // look the same as an empty one.
  Json::Value own = SentOne([&] { layer_.RequestUserInfo("cust-sid", kPin, 4, "vender"); });
  EXPECT_FALSE(own["data"].isMember("waiterType")) << JsonRule::Write(own);
  layer_.waiterType = 0;
  own = SentOne([&] { layer_.RequestUserInfo("cust-sid", kPin, 4, "vender"); });
  EXPECT_EQ("staff", own["data"]["waiterType"].asString());
  EXPECT_TRUE(Sent([&] {
                EXPECT_FALSE(layer_.RequestUserInfo("cust-sid", "cust", 3, ""));
                EXPECT_FALSE(layer_.RequestUserInfo("", "cust", 0, ""));
              }).empty());
}

TEST_F(SendPath, BlackList) {
  // The second argument is accepted as 1 or 2 and refused outside that, as 0 and 3 show below; it
  // does not appear in the data sent. The flag alone picks the envelope type, adding for true and
  // removing for false.
  Json::Value sent = SentOne([&] { EXPECT_TRUE(layer_.SetBlackList("cust", 1, true)); });
  ExpectFromWaiter(sent, "push_into_blacklist", kSid);
  EXPECT_EQ(Parsed(R"({"nickname":"","pin":"cust"})"), sent["data"]);
  sent = SentOne([&] { EXPECT_TRUE(layer_.SetBlackList("cust", 2, false)); });
  EXPECT_EQ("remove_from_blacklist", sent["type"].asString());
  EXPECT_TRUE(Sent([&] {
                EXPECT_FALSE(layer_.SetBlackList("cust", 0, true));
                EXPECT_FALSE(layer_.SetBlackList("cust", 3, true));
                EXPECT_FALSE(layer_.SetBlackList("", 1, true));
              }).empty());
}

TEST_F(SendPath, StatusOfSearchHits) {
  auto waiter = [](const char* name) {
    CSearchWaiter hit;
    hit.userName = name;
    return hit;
  };
  auto staff = [](const char* erp) {
    CSearchStaff hit;
    hit.erp = erp;
    return hit;
  };
  struct Case {
    std::vector<CSearchWaiter> waiters;
    std::vector<CSearchStaff> staffs;
    const char* data;
  };
  // Hits without a name are left out, so w1 and w2 are sent without a gap between them. The two
  // lists differ when nothing remains: no waiters gives an empty array, while a single nameless
  // staff hit leaves "staffs" out altogether.
  const Case cases[] = {
      {{}, {staff("erp1")}, R"({"staffs":["erp1"],"waiters":[]})"},
      {{waiter("w1"), waiter(""), waiter("w2")}, {staff("")}, R"({"waiters":["w1","w2"]})"},
  };
  for (const Case& c : cases) {
    const Json::Value sent = SentOne([&] { EXPECT_TRUE(layer_.RequestStaffAndWaiters(c.waiters, c.staffs)); });
    ExpectFromWaiter(sent, "get_status", kSid);
    EXPECT_EQ(Parsed(c.data), sent["data"]);
  }
  EXPECT_TRUE(Sent([&] { EXPECT_FALSE(layer_.RequestStaffAndWaiters({}, {})); }).empty());
}

TEST_F(SendPath, SettingsOrganisationAndSearchRequests) {
  // The heartbeat row depends on this value: with status 0 the interface is expected to report 3
  // to the server, not 0.
  layer_.status = 0;
  layer_.waiterType = 2;
  CTransferUserInfo transfer;
  transfer.webpin = "cust";
  transfer.toserverpin = "colleague";
  transfer.fromServerpin = "waiter-from";
  transfer.sid = "cust-sid";
  transfer.toOrgId = 77;
  struct Case {
    const char* type;
    const char* data;
    // Each row carries its own call, run later inside SentOne so that the envelope is matched to
    // it. The lambdas capture by reference, so they see layer_ as it is when the loop runs and not
    // when the table is built.
    std::function<void()> step;
  };
  const Case cases[] = {
      {"status_accept_leave_msg_set", "1", [&] { EXPECT_TRUE(layer_.SendSettingValue(32, 1)); }},
      {"waiter_max_csu_set", "0", [&] { EXPECT_TRUE(layer_.SendSettingValue(33, 0)); }},
      {"waiter_personal_info", R"({"pin":"waiter001","pins":["a","b"]})",
       [&] { EXPECT_TRUE(layer_.RequestWaiterPersonalInfo({"a", "b"})); }},
      {"client_heartbeat", R"({"sid":"sid-0001","status":3})", [&] { EXPECT_TRUE(layer_.SendHeartbeatNow()); }},
      {"waiter_group", R"({"groupType":"t","groupid":5,"groupname":"g"})",
       [&] { EXPECT_TRUE(layer_.RequestGroupMembers("t", "g", 5)); }},
      {"search_group", R"({"groupType":"t","groupid":6,"groupname":"h"})",
       [&] { EXPECT_TRUE(layer_.SearchGroup("t", "h", 6)); }},
      {"active_session_list", R"({"cid":"c","pin":"p"})", [&] { EXPECT_TRUE(layer_.RequestActiveSessionList("c", "p")); }},
      {"search", R"("张")", [&] { EXPECT_TRUE(layer_.SearchUser("张")); }},
      {"transfer_request_upgrade", R"({"pin":"客户","sid":"s1"})",
       [&] { layer_.RequestTransferUser(3, L"s1", L"客户"); }},
      {"transfer_request_kw", R"({"pin":"p","sid":"s1"})", [&] { layer_.RequestTransferUser(1, L"s1", L"p"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const Json::Value sent = SentOne(c.step);
    ExpectFromWaiter(sent, c.type, kSid);
    EXPECT_EQ(Parsed(c.data), sent["data"]);
  }
  layer_.waiterType = 0;
  EXPECT_EQ("staff_group", SentOne([&] { layer_.RequestGroupMembers("t", "g", 5); })["type"].asString());

  // Transfers speak for the record's waiter and session.
  const std::string domain = GetProtocolConstTable().serverDomain;
  // Only the first row names std::tuple: the element type is deduced from it and the braces after
  // it convert to that type. For a group the target is the organisation number as text, so
  // toserverpin is "77"; for a person it stays "colleague".
  for (auto [toGroup, target, type] : {std::tuple{true, 1, "transfer_to_kwserver"}, {true, 2, "transfer_to_kwlevel"},
                                       {false, 1, "transfer_user"}}) {
    // A copy for each pass keeps the rows independent, whatever a call does to the record it is
    // given.
    CTransferUserInfo record = transfer;
    const Json::Value sent = SentOne([&] { layer_.RequestTransfer(record, toGroup, target); });
    EXPECT_EQ(type, sent["type"].asString());
    EXPECT_EQ("waiter-from", sent["from"].asString());
    EXPECT_EQ("cust-sid", sent["sid"].asString());
    EXPECT_EQ(domain, sent["to"].asString());
    EXPECT_EQ(toGroup ? "77" : "colleague", sent["data"]["toserverpin"].asString());
    EXPECT_EQ(77, sent["data"]["toOrgId"].asInt());
  }

  // These are the values just outside what is accepted: setting 32 takes 1 but not 2, setting 33
  // takes 0 but not -1, and 34 is no setting that can be sent. An empty pin list and an empty
  // search text are refused too.
  EXPECT_TRUE(Sent([&] {
                EXPECT_FALSE(layer_.SendSettingValue(32, 2));
                EXPECT_FALSE(layer_.SendSettingValue(33, -1));
                EXPECT_FALSE(layer_.SendSettingValue(34, 1));
                EXPECT_FALSE(layer_.RequestWaiterPersonalInfo({}));
                EXPECT_FALSE(layer_.SearchUser(""));
              }).empty());
}

TEST_F(SendPath, BusinessCardOfWaiterAndStaff) {
  auto card = [&] {
    return SentOne([&] { layer_.SetBusinessCard("nick", "name", "acct", "0101", "a@b.c", "http://p/x.png", "138"); });
  };
  // The same seven arguments go out under different member names for the two kinds of account.
  // "acct" is "pin" for a waiter and "erp" for staff, "0101" is "phone" or "landline", and "138"
  // is "mobile" or "tel", so neither layout can stand in for the other.
  layer_.waiterType = 1;
  Json::Value sent = card();
  ExpectFromWaiter(sent, "business_card_set", kSid);
  EXPECT_EQ(Parsed(R"({"email":"a@b.c","imgUrl":"http://p/x.png","mobile":"138","name":"name","nickName":"nick",
                       "phone":"0101","pin":"acct","typeName":"waiter"})"),
            sent["data"]);
  layer_.waiterType = 0;
  EXPECT_EQ(Parsed(R"({"email":"a@b.c","erp":"acct","landline":"0101","name":"name","nickName":"nick",
                       "picture":"http://p/x.png","tel":"138","typeName":"staff"})"),
            card()["data"]);
  // The card leaves even without a session id.
  layer_.SetSid("");
  EXPECT_EQ("", card()["sid"].asString());
}

TEST_F(SendPath, MessageHistoryRequests) {
  for (int kind = 1; kind <= 4; ++kind) {
    SCOPED_TRACE(kind);
    Json::Value sent = SentOne([&] { layer_.RequestMsgManagerSync("peer", kind, DT_MSG_MANAGER_SYC_LIST_MSG); });
    ExpectFromWaiter(sent, "msg_manager_syc_list", kSid);
    Json::Value list;
    list["cType"] = kind;
    list["index"] = 1;
    list["pageSize"] = 200;
    // Whole objects are compared, so an extra member would fail as well. The peer's name is not
    // part of the list request; it appears only in the message request, as toPin.
    EXPECT_EQ(list, sent["data"]);
    sent = SentOne([&] { layer_.RequestMsgManagerSync("peer", kind, DT_MSG_MANAGER_SYN_MSG); });
    ExpectFromWaiter(sent, "msg_manager_syn_msg", kSid);
    Json::Value messages = Parsed(R"({"beginTime":"","endTime":"","toPin":"peer"})");
    messages["mType"] = kind;
    EXPECT_EQ(messages, sent["data"]);
  }
  EXPECT_TRUE(Sent([&] {
                for (int selector : {DT_MSG_MANAGER_SYC_LIST_MSG, DT_MSG_MANAGER_SYN_MSG}) {
                  layer_.RequestMsgManagerSync("peer", 0, selector);
                  layer_.RequestMsgManagerSync("peer", 5, selector);
                }
                layer_.RequestMsgManagerSync("peer", 1, 45);
                // The session id is cleared last. Done earlier, it would be reason enough for the
                // other refusals, and the bad kinds and the bad selector would no longer be
                // tested.
                layer_.SetSid("");
                layer_.RequestMsgManagerSync("peer", 1, DT_MSG_MANAGER_SYC_LIST_MSG);
              }).empty());
}

// ---- network configuration ---------------------------------------------------------

TEST(NetConfig, EndpointsHostListAndStorageDefaults) {
  if (!owntest::InOwnFolder()) return;
  WritePrivateProfileStringW(L"ServerInfo", L"ServerHostList", L"chat-a.test|chat-b.test",
                             GetCommonConfigIniPath().c_str());
  CNetLayerInterface layer;
  Listener listener;
  layer.listener = &listener;
  // A host put in beforehand shows that the configured list replaces the old one: "stale.test"
  // must be gone afterwards, not merely joined by the two new names.
  layer.serverHosts = {"stale.test"};
  const std::string syncEndpoint = layer.profileSync.endpoint;
  layer.ApplyNetConfig("im.test", "/loc", "/in", "/out", "/set");
  EXPECT_EQ("im.test", layer.currentHost);
  EXPECT_EQ("im.test", layer.webServiceConfig.host);
  EXPECT_EQ("http://im.test/loc", layer.webServiceConfig.locateUrl);
  EXPECT_EQ("http://im.test/in", layer.webServiceConfig.loginUrl);
  EXPECT_EQ("http://im.test/out", layer.webServiceConfig.logoutUrl);
  EXPECT_EQ("http://im.test/set", layer.webServiceConfig.settingUrl);
  EXPECT_EQ(syncEndpoint, layer.profileSync.endpoint);  // the login moves it, not the configuration
  EXPECT_EQ((std::vector<std::string>{"chat-a.test", "chat-b.test"}), layer.GetServerHosts());
  const std::vector<Event> events = listener.Events();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ(DT_BRIXA_CONFIG_MSG, events[0].kind);
  EXPECT_EQ(L"brixa配置", events[0].label);
  EXPECT_EQ(CBrixa_Config().brixaHostName, events[0].brixaHost);
}

// ---- reply-settings commit -------------------------------------------------------------

constexpr char kSyncFailed[] = "设置快捷回复语失败,请稍后再试！";

// The commit talks to the SOAP peer on a thread of its own and needs no chat connection, so these
// tests never connect layer_. The peer lives for the whole suite and is steered through files:
// "mode" tells it how to answer, and it records what it received in requests.jsonl.
class ReplyCommit : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    peer_ = new testsupport::ChildProcess;
    ASSERT_TRUE(testsupport::StartPeer(*peer_, "soap_service", kServer, 80,
                                       {"--record", dir_->file("requests.jsonl"), "--control", dir_->file("mode"),
                                        "--lifetime", "300"},
                                       dir_->file("peer.log")));
  }
  static void TearDownTestSuite() {
    delete peer_;
    delete dir_;
  }
  void SetUp() override {
    SetMode("ok");
    // The peer outlives the single test, so its record is emptied here; otherwise the request
    // counts would include those of earlier tests.
    testsupport::WriteFile(dir_->file("requests.jsonl"), "");
    layer_.listener = &listener_;
    layer_.SetPin(kPin);
    layer_.SetSid(kSid);
    layer_.profileSync.endpoint = "http://" + kServer + "/services/profileSyncService";
  }
  void TearDown() override {
    // The commit thread uses the interface until it has cleared the flag.
    EXPECT_TRUE(WaitUntil([&] { return !Running(); }, std::chrono::seconds(40)));
    platform::SetTimeScale(1);
  }

  static void SetMode(const std::string& mode) { testsupport::WriteFile(dir_->file("mode"), mode + "\n"); }
  bool Running() {
    // The commit thread changes the flag while the test reads it, hence the lock around the read.
    std::lock_guard<std::mutex> guard(layer_.replyLock);
    return layer_.replyCommitRunning;
  }
  static bool CommitFirstMessageReply(CNetLayerInterface& layer) {
    // One default reply is the smallest change that makes a commit call the service; a filler that
    // adds nothing ends without a request.
    return layer.StartReplyCommit([](CReplyProfileBuilder& builder) {
      CFirstMsgReply reply;
      builder.AddFirstMsgReply(reply);
    });
  }
  Event WaitForResult() {
    std::vector<Event> events;
    // The assignment inside the condition keeps the snapshot that ended the wait, and the checks
    // below use that one. The event stays in the listener, so a test that waits twice must call
    // Take in between or it gets the old result again.
    EXPECT_TRUE(WaitUntil([&] { return !(events = listener_.Events()).empty(); }, std::chrono::seconds(40)));
    EXPECT_EQ(1u, events.size());
    if (events.empty()) return Event();
    EXPECT_EQ(DT_SETTING_REPLY_SYNC_RESULT, events[0].kind);
    EXPECT_EQ(L"webservice同步快捷回复语结果！", events[0].label);
    return events[0];
  }
  static std::vector<Json::Value> Received() {
    std::vector<Json::Value> requests;
    const std::string text = testsupport::ReadFile(dir_->file("requests.jsonl"));
    size_t start = 0;
    // Only lines closed by a newline are parsed. A record the peer is still writing is left out
    // until it is complete.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      requests.push_back(Parsed(text.substr(start, end - start)));
    return requests;
  }

  Listener listener_;
  CNetLayerInterface layer_;
  static testsupport::TempDir* dir_;
  static testsupport::ChildProcess* peer_;
};
testsupport::TempDir* ReplyCommit::dir_ = nullptr;
testsupport::ChildProcess* ReplyCommit::peer_ = nullptr;

TEST_F(ReplyCommit, SavedThroughTheService) {
  ASSERT_TRUE(CommitFirstMessageReply(layer_));
  const Event result = WaitForResult();
  EXPECT_EQ(0, result.code);
  EXPECT_EQ("保存成功", result.message);
  // Read straight after the notice, without waiting for the running flag, so the request has to be
  // released before the listener hears the result.
  EXPECT_EQ(nullptr, layer_.pendingReplyRequest);

  const std::vector<Json::Value> requests = Received();
  ASSERT_EQ(1u, requests.size());
  // The peer notes what it objects to in a request; an empty array means that it found nothing
  // wrong.
  EXPECT_EQ(Json::Value(Json::arrayValue), requests[0]["errors"]) << JsonRule::Write(requests[0]);
  EXPECT_EQ("finishSync", requests[0]["operation"].asString());
  // The SOAP argument is a whole envelope as text, closed by a newline like a line on the chat
  // link, so it is parsed again before its members are compared.
  const std::string arg0 = requests[0]["arg0"].asString();
  EXPECT_EQ('\n', arg0.back());
  const Json::Value envelope = Parsed(arg0);
  EXPECT_EQ("setting_reply_update", envelope["type"].asString());
  EXPECT_EQ(kPin, envelope["from"].asString());
  EXPECT_EQ("server", envelope["to"].asString());
  EXPECT_EQ(kSid, envelope["sid"].asString());
  EXPECT_EQ(kPin, envelope["data"]["pin"].asString());
  ASSERT_EQ(1u, envelope["data"]["syncList"].size());
  EXPECT_EQ(RPT_FIRST_MSG, envelope["data"]["syncList"][0]["type"].asInt());
}

TEST_F(ReplyCommit, AFaultIsReportedAsFailure) {
  SetMode("fault");
  ASSERT_TRUE(CommitFirstMessageReply(layer_));
  const Event result = WaitForResult();
  EXPECT_EQ(-1, result.code);
  EXPECT_EQ(kSyncFailed, result.message);
}

TEST_F(ReplyCommit, ASecondCommitIsRefusedWhileTheFirstRuns) {
  SetMode("stall");
  platform::SetTimeScale(10);  // the service's 30-s time-out becomes 3 s
  ASSERT_TRUE(CommitFirstMessageReply(layer_));
  bool filled = false;
  // The second call follows at once, so the commit must already count as running when the first
  // call returns. The refusal also comes before the filler is called, which is why filled stays
  // false.
  EXPECT_FALSE(layer_.StartReplyCommit([&](CReplyProfileBuilder&) { filled = true; }));
  EXPECT_FALSE(filled);
  const Event result = WaitForResult();
  EXPECT_EQ(-1, result.code);
  EXPECT_EQ(kSyncFailed, result.message);
  EXPECT_EQ(1u, Received().size());

  // Once it has ended the next one goes.
  SetMode("ok");
  listener_.Take();
  // The result is announced before the running flag is cleared. Without this wait the next commit
  // could still be refused although its predecessor has reported.
  ASSERT_TRUE(WaitUntil([&] { return !Running(); }));
  ASSERT_TRUE(CommitFirstMessageReply(layer_));
  EXPECT_EQ(0, WaitForResult().code);
}

TEST_F(ReplyCommit, NothingChangedCallsNoService) {
  ASSERT_TRUE(layer_.StartReplyCommit([](CReplyProfileBuilder&) {}));
  // An empty commit is accepted, so the return value says nothing about a request. Waiting for the
  // end first gives the two checks below their meaning: a request or a notice would have happened
  // by then.
  ASSERT_TRUE(WaitUntil([&] { return !Running(); }));
  EXPECT_TRUE(Received().empty());
  EXPECT_TRUE(listener_.Events().empty());
}

}  // namespace
