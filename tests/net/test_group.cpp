// The discussion-group session against the chat-server role on 127.0.0.33:
// its requests, read receipts, the authentication answer and failures, the
// relay of group notices and the presence beat. The group session sends
// through the process's network interface, so these tests use that one.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/GroupMessages.h"
#include "model/ProtocolConstTable.h"
#include "net/GroupSession.h"
#include "test_send_support.h"

using namespace sendtest;

namespace {

const std::string kServer = "127.0.0.33";
const std::string kPin = "waiter001";
const std::string kAid = "AID-0001";

// Looked up at each call instead of being copied into a constant like the ones above, so the
// protocol table is not touched while this file's globals are being initialised.
const std::string& Domain() { return GetGroupProtocolConstTable().serverDomain; }

// Hands a received group envelope to the session as the receive worker does.
void Receive(const std::string& type, const std::string& from, const char* body, const std::string& to = kPin) {
  // The fixed aid and the default recipient matter most for "auth_result": they are the session id
  // and pin that the identity test later expects to find. A null `body` leaves the envelope's body
  // as constructed, without parsing anything.
  CSInteractiveData envelope;
  envelope.type = type;
  envelope.from = from;
  envelope.to = to;
  envelope.aid = kAid;
  if (body) envelope.body = Parsed(body);
  CGroupSession& session = CGroupSession::Instance();
  // Dispatch runs on the calling thread. The tests take the listener's events straight after this
  // returns, so they rely on the notice having been handled by then.
  session.Dispatch(LookupGroupNoticeKind(type, envelope), session);
}

// Fixture over two process-wide objects, the network interface and the group session. SetUp gives
// a test a new connection and an empty listener, but the session id, the pin and the interface's
// status carry over from one test to the next. That is why the order of the tests counts and why
// tests that change such state put it back.
class GroupTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Has to come before the first Receive, which looks up a notice's kind by its type.
    BuildGroupTypeKindMap();
    server_ = new testsupport::ChildProcess;
    ASSERT_TRUE(nettest::StartChatServer(*server_, kServer, nullptr));
    // The interface outlives a single test and keeps this pointer, so the listener is a static
    // member and not one of the per-test fixture object.
    Layer().listener = &listener_;
  }
  static void TearDownTestSuite() {
    // Drop the connection while its server still runs, so that ending the server is not seen as a
    // lost connection.
    Layer().ReplaceConnection(nullptr);
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(Connect(Layer(), recorder_, kServer));
    // Throws away whatever connecting reported; the tests count events exactly and must see their
    // own alone.
    listener_.Take();
  }

  static CNetLayerInterface& Layer() { return CNetLayerInterface::Instance(); }
  // What a step sent, read receipts included.
  template <class Step>
  std::vector<Json::Value> Sent(Step step) {
    return sendtest::Sent(Layer(), kServer, step, true);
  }

  static testsupport::ChildProcess* server_;
  static Listener listener_;
  nettest::Recorder recorder_;
  // The same object in all tests: once a test suite has authenticated it, it stays authenticated.
  CGroupSession& session_ = CGroupSession::Instance();
};
testsupport::ChildProcess* GroupTest::server_ = nullptr;
Listener GroupTest::listener_;

// Runs before the authentication below (tests run in the order written).
using GroupBeforeAuthentication = GroupTest;

TEST_F(GroupBeforeAuthentication, RequestsNeedingTheSessionIdStayAndNothingIsRelayed) {
  // Guards the required order. If an authentication had already happened in this process, the
  // checks below would test nothing, so the test stops here.
  ASSERT_EQ("", session_.GetAid());
  // The two incoming notices are inside the step as well, because the receipt for a chat message
  // would show up among the sent envelopes. Without a session id neither a receipt nor an event
  // may result.
  EXPECT_TRUE(Sent([&] {
                session_.RequestGroupList();
                session_.CreateGroup("n", "i", "", "r");
                session_.UpdateGroup("g1", "n");
                session_.KickMember("g1", "m1");
                session_.RequestGroupRoster("g1");
                Receive("message_chat", "colleague", R"({"gid":"g1","mid":5,"content":"x"})");
                Receive("presence", "colleague", R"({"presence":"dnd"})");
              }).empty());
  EXPECT_TRUE(listener_.Events().empty());

  // Messages go out all the same, without a session id.
  const std::vector<Json::Value> sent = Sent([&] { EXPECT_TRUE(session_.SendGroupChatMsg("hi", "g1")); });
  ASSERT_EQ(1u, sent.size());
  // The member is left out altogether, not sent as an empty string.
  EXPECT_FALSE(sent[0].isMember("aid"));
  EXPECT_EQ("message_chat", sent[0]["type"].asString());
}

// Authenticated once for the suite; the login answer is sent while no
// connection exists, so "login_new" fails and no background thread starts.
class Group : public GroupTest {
 protected:
  static void SetUpTestSuite() {
    // A static function of the same name hides the one in the base class, so the base version has
    // to be called by hand, and first, since it starts the server and sets the listener used
    // below.
    GroupTest::SetUpTestSuite();
    Layer().ReplaceConnection(nullptr);
    Receive("auth_result", Domain(), R"({"datatime":"2026-12-17 08:00:00","waiterType":"kw",
                                         "waiterLevel":"non_kw_primary_pin"})");
    // Saved here because SetUp empties the listener before the first test body runs; the events of
    // the login answer would be gone by then.
    authEvents_ = new std::vector<Event>(listener_.Take());
  }
  static void TearDownTestSuite() {
    delete authEvents_;
    GroupTest::TearDownTestSuite();
  }
  static std::vector<Event>* authEvents_;
};
std::vector<Event>* Group::authEvents_ = nullptr;

TEST_F(Group, TheAuthenticationAnswerSetsTheIdentityAndLogsIn) {
  EXPECT_EQ(kAid, session_.GetAid());
  EXPECT_EQ(kPin, session_.GetPin());
  ASSERT_FALSE(authEvents_->empty());
  // The login result has to be the first event. Others may follow it and are not checked.
  const Event& login = authEvents_->front();
  EXPECT_EQ(DT_LOGIN_RESULT, login.kind);
  EXPECT_EQ(1, login.code);
  EXPECT_EQ(kPin, login.pin);
  EXPECT_EQ(kAid, login.sid);
  EXPECT_EQ(3, login.serviceType);  // "kw"
  EXPECT_EQ(1, login.leader);
  // The network interface must hold the same identity as the group session, not just the session
  // itself.
  EXPECT_EQ(kPin, Layer().GetPin());
  EXPECT_EQ(kAid, Layer().GetSid());
}

TEST_F(Group, Requests) {
  // The chat case below shows how these arrive: the size "14" becomes the number 14, the colour
  // 65280 becomes the string "65280", and the font name becomes the string "1".
  Layer().SetChatFont("14", 65280, "黑体");
  struct Case {
    const char* type;
    std::string to;
    const char* body;  // null: no body member
    std::function<void()> step;
  };
  // Creating and renaming share one type, and the rename is the one that carries a "gid". Empty
  // arguments leave traces in neither body: the third argument of CreateGroup and the fifth of
  // InviteMembers add no member, and the empty name between "m1" and "m2" is dropped from
  // "invitee". A kick is addressed to the member, while leaving a group is addressed to the
  // domain.
  const Case cases[] = {
      {"iq_group_get", Domain(), nullptr, [&] { session_.RequestGroupList(); }},
      {"iq_group_set", Domain(), R"({"approvalRule":"preapproval","intro":"i","kind":"discussion_group","name":"n"})",
       [&] { session_.CreateGroup("n", "i", "", "preapproval"); }},
      {"iq_group_set", Domain(), R"({"gid":"g1","kind":"discussion_group","name":"n2"})",
       [&] { session_.UpdateGroup("g1", "n2"); }},
      {"presence_group_kick", "m1", R"({"gid":"g1"})", [&] { session_.KickMember("g1", "m1"); }},
      {"iq_group_roster_get", Domain(), R"({"gid":"g1","ver":0})", [&] { session_.RequestGroupRoster("g1"); }},
      {"message_chat", "g1", R"({"color":"65280","content":"你好","font":"1","fontsize":14,"gid":"g1"})",
       [&] { EXPECT_TRUE(session_.SendGroupChatMsg("你好", "g1")); }},
      {"message_file", Domain(), R"({"desc":"d","gid":"g1","name":"a.txt","size":0,"type":"txt","url":"http://u/a"})",
       [&] { EXPECT_TRUE(session_.SendGroupFileMsg("g1", "a.txt", "http://u/a", "txt", "d")); }},
      {"message_group_invite", Domain(),
       R"({"group":{"gid":"g1","intro":"in","kind":"discussion_group","name":"grp"},"invitation":"join",
           "invitee":["m1","m2"]})",
       [&] { session_.InviteMembers({"m1", "", "m2"}, "join", "g1", "grp", "", "in"); }},
      {"presence_group_out", Domain(), R"({"gid":"g1"})", [&] { session_.ExitGroup("g1"); }},
      {"iq_presence_get", "m3", nullptr, [&] { session_.QueryPresence("m3"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::vector<Json::Value> sent = Sent(c.step);
    // An assertion and not an expectation, since sent[0] is read next and would not exist if the
    // step had sent nothing.
    ASSERT_EQ(1u, sent.size());
    const Json::Value& envelope = sent[0];
    EXPECT_EQ(c.type, envelope["type"].asString());
    EXPECT_EQ(c.to, envelope["to"].asString());
    EXPECT_EQ(kAid, envelope["aid"].asString());
    EXPECT_EQ(kPin, envelope["from"].asString());
    EXPECT_EQ("1.0", envelope["version"].asString());
    // No fixed value can be expected for the id, so it just has to be present.
    EXPECT_FALSE(envelope["id"].asString().empty());
    if (c.body) {
      // Compares whole objects, so an additional member fails the case just as a missing one does.
      EXPECT_EQ(Parsed(c.body), envelope["body"]);
    } else {
      EXPECT_FALSE(envelope.isMember("body"));
    }
  }
}

TEST_F(Group, TeamMessagesAreReceiptedAndRelayed) {
  // The first mid is larger than 4294967295, so it survives just if it is kept in 64 bits from
  // parsing to the receipt. The second message has an empty gid, which its receipt must omit. The
  // third comes from the user's own pin and still gets a receipt.
  const std::vector<Json::Value> sent = Sent([&] {
    Receive("message_chat", "colleague", R"({"gid":"g1","mid":1234567890123,"content":"x"})");
    Receive("message_file", "colleague2", R"({"gid":"","mid":77,"name":"f.txt"})");
    Receive("message_chat", kPin, R"({"gid":"g1","mid":9,"content":"my own echo"})");
  });
  ASSERT_EQ(3u, sent.size());
  const char* expected[][2] = {{"colleague", R"({"gid":"g1","mid":1234567890123})"},
                               {"colleague2", R"({"mid":77})"},
                               {"waiter001", R"({"gid":"g1","mid":9})"}};
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ("message_read_receipt", sent[i]["type"].asString());
    EXPECT_EQ(expected[i][0], sent[i]["to"].asString());
    EXPECT_EQ(kAid, sent[i]["aid"].asString());
    EXPECT_EQ(Parsed(expected[i][1]), sent[i]["body"]);
  }
  // The own echo needs no alert.
  const std::vector<Event> events = listener_.Take();
  ASSERT_EQ(2u, events.size());
  EXPECT_TRUE(events[0].group);
  EXPECT_EQ(SDT_MESSAGE_CHAT, events[0].kind);
  EXPECT_EQ(SDT_MESSAGE_FILE, events[1].kind);
}

TEST_F(Group, PresenceBecomesTheWaiterPresenceNotice) {
  // "off" gives 0 and "dnd" gives 3; the other values tried, the empty one included, give 1.
  const std::pair<const char*, int> cases[] = {{"off", 0}, {"dnd", 3}, {"chat", 1}, {"away", 1}, {"", 1}};
  for (auto [presence, state] : cases) {
    SCOPED_TRACE(presence);
    // The joined string is a temporary that lives until the call has returned, so the pointer into
    // it stays valid for Receive.
    Receive("presence", "colleague", (std::string(R"({"presence":")") + presence + R"("})").c_str());
    const std::vector<Event> events = listener_.Take();
    ASSERT_EQ(1u, events.size());
    // A presence notice goes to the listener's ordinary entry, unlike the group list result
    // further down.
    EXPECT_FALSE(events[0].group);
    EXPECT_EQ(DT_PRESENCE_WAITER_USER_MSG, events[0].kind);
    EXPECT_EQ(L"", events[0].label);
    EXPECT_EQ("colleague", events[0].pin);
    EXPECT_EQ(state, events[0].state);
  }
  // Other notices reach the listener's group entry as they are.
  Receive("iq_group_get_result", Domain(), R"({"groups":[]})");
  const std::vector<Event> events = listener_.Take();
  ASSERT_EQ(1u, events.size());
  EXPECT_TRUE(events[0].group);
  EXPECT_EQ(SDT_IQ_GROUP_GET_RESULT, events[0].kind);

  // Nothing to dispatch: nothing happens.
  session_.Dispatch(nullptr, session_);
  // A notice that is not null but has nothing filled in must be ignored in the same way.
  CGroupNetNotice empty;
  session_.Dispatch(&empty, session_);
  EXPECT_TRUE(listener_.Events().empty());
}

TEST_F(Group, PresenceBeat) {
  // States 0 and 1 are both announced as "chat"; 3 is "dnd", the same pairing as for incoming
  // presence.
  const std::pair<int, const char*> cases[] = {{0, "chat"}, {1, "chat"}, {3, "dnd"}};
  for (auto [status, presence] : cases) {
    SCOPED_TRACE(status);
    Layer().status = status;
    const std::vector<Json::Value> sent = Sent([&] { EXPECT_TRUE(session_.SendPresence()); });
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("presence", sent[0]["type"].asString());
    EXPECT_EQ(Domain(), sent[0]["to"].asString());
    EXPECT_EQ(kAid, sent[0]["aid"].asString());
    Json::Value body = Parsed(R"({"action":"hb","desc":""})");
    body["presence"] = presence;
    EXPECT_EQ(body, sent[0]["body"]);
  }
  // The status belongs to the process-wide interface, so it is put back for the tests that follow.
  Layer().status = 0;
}

// Last: a failure that ends the login closes the connection.
TEST_F(Group, OnlyLoginFailureCodesEndTheLogin) {
  // Removes the connection made by SetUp, so that no live connection can add status events of its
  // own to the exact counts below.
  Layer().ReplaceConnection(nullptr);
  for (int code : {88, 100, 101, 104, 107, 108, 0}) {
    SCOPED_TRACE(code);
    const std::string body = R"({"code":)" + std::to_string(code) + R"(,"msg":"密码错误"})";
    Receive("failure", Domain(), body.c_str());
    const std::vector<Event> events = listener_.Take();
    // 88 stands alone, and 101 to 107 is a closed range. The list tries both ends and the middle
    // (101, 104, 107) and the neighbours just outside (100, 108), so 88, 101, 104 and 107 give one
    // event and 100, 108 and 0 give none.
    const bool ends = code == 88 || (code >= 101 && code <= 107);
    ASSERT_EQ(ends ? 1u : 0u, events.size());
    if (ends) {
      EXPECT_EQ(DT_CONNECT_STATUS, events[0].kind);
      // The server's "msg" is appended to a fixed prefix and a comma.
      EXPECT_EQ(L"登录失败,密码错误", events[0].text);
      EXPECT_EQ(-1, events[0].code);
    }
  }
  // The flag lives in the process-wide interface; left set, it would carry over to whatever runs
  // next in this process.
  Layer().loggingOut = false;
}

}  // namespace
