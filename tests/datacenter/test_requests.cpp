// The data centre's session requests as the chat-server role on 127.0.0.38
// receives them (each parsed and compared member by member), and the
// reply-settings commit through the SOAP role on 127.0.0.38:80.
#include <gtest/gtest.h>

#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "model/ChatMsgRecord.h"
#include "net/GroupSession.h"
#include "test_send_support.h"
#include "tests/app/OwnFolder.h"

using namespace sendtest;

namespace {

// Both peers run for the whole suite, while every test opens its own connection on the net layer
// singleton. A test hands a step to Sent or SentOne, which runs it and returns the envelopes the
// server received. Reply settings also take a second path, through the SOAP role, which finishes
// after the call has returned; tests wait for it by polling replyCommitRunning. Since the
// singleton outlives the fixture, SetUp puts back pin, session and login state, and TearDown
// detaches listener and connection.
const std::string kServer = "127.0.0.38";
const std::string kPin = "waiter001";
const std::string kSid = "sid-0001";

// Keeps the order of sending, so a comparison with a list of types checks order and number at
// once.
std::vector<std::string> Types(const std::vector<Json::Value>& sent) {
  std::vector<std::string> types;
  for (const Json::Value& envelope : sent) types.push_back(envelope["type"].asString());
  return types;
}

class Requests : public ::testing::Test {
 protected:
  // The peers are held in static pointers because googletest builds a new fixture object for each
  // test, while these must last for all of them.
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    server_ = new testsupport::ChildProcess;
    soap_ = new testsupport::ChildProcess;
    ASSERT_TRUE(nettest::StartChatServer(*server_, kServer, nullptr));
    // Port 80 is below 1024, so on Linux binding it usually needs extra rights. The recorded
    // requests are read back by the commit test.
    ASSERT_TRUE(testsupport::StartPeer(*soap_, "soap_service", kServer, 80,
                                       {"--record", dir_->file("requests.jsonl"), "--lifetime", "300"},
                                       dir_->file("soap.log")));
    // The group session takes its account and session from the group login;
    // without a connection the login's follow-ups go nowhere.
    CNetLayerInterface& layer = CNetLayerInterface::Instance();
    layer.listener = nullptr;
    CAuthResult result;
    result.envTo = kPin;
    result.envAid = kSid;
    // The notice holds only the address of result, which is a local and therefore has to live
    // until OnAuthResult returns.
    CGroupNetNotice notice{SDT_AUTH_RESULT, &result, L"", true};
    CGroupSession::Instance().OnAuthResult(&notice);
  }
  static void TearDownTestSuite() {
    delete soap_;
    delete server_;
    // The folder goes last because the SOAP role keeps its record and log in it.
    delete dir_;
  }

  void SetUp() override {
    CNetLayerInterface& layer = Layer();
    // The singleton now points into this fixture, so TearDown must clear the pointer before the
    // fixture is destroyed.
    layer.listener = &listener_;
    ASSERT_TRUE(Connect(layer, recorder_, kServer));
    layer.SetPin(kPin);
    layer.SetSid(kSid);
    // loggedOut is guarded by its own critical section, separate from the locks of the reply
    // commit and of the data centre.
    EnterCriticalSection(&layer.loggedOutLock);
    layer.loggedOut = false;
    LeaveCriticalSection(&layer.loggedOutLock);
    // Pin and session are kept twice, as UTF-8 in the net layer and as wide text in the data
    // centre; both must name the same account.
    center_.accountPin = Utf8ToWide(kPin);
    center_.sessionId = Utf8ToWide(kSid);
    center_.accountType = 1;
  }
  void TearDown() override {
    // A commit may still be running when its test ends, so it gets up to 40 seconds before
    // listener and connection are taken away. EXPECT lets the detaching happen even after a
    // timeout.
    EXPECT_TRUE(WaitUntil([&] { return !CommitRunning(); }, std::chrono::seconds(40)));
    Layer().listener = nullptr;
    Layer().ReplaceConnection(nullptr);
  }

  static CNetLayerInterface& Layer() { return CNetLayerInterface::Instance(); }
  template <class Step>
  std::vector<Json::Value> Sent(Step step) {
    // The namespace must be written out: the member of the same name hides the free function and
    // would be found instead.
    return sendtest::Sent(Layer(), kServer, step);
  }
  template <class Step>
  Json::Value SentOne(Step step) {
    // With a count other than one the test fails but goes on: the last envelope is shown, and the
    // first, or a null value, is returned. Members looked up in a null value read as empty, so the
    // caller's comparisons fail without a crash.
    std::vector<Json::Value> sent = Sent(step);
    EXPECT_EQ(1u, sent.size()) << (sent.empty() ? "" : JsonRule::Write(sent.back()));
    return sent.empty() ? Json::Value() : sent[0];
  }
  static bool CommitRunning() {
    // The flag is shared with the running commit, so it is read under replyLock.
    std::lock_guard<std::mutex> guard(Layer().replyLock);
    return Layer().replyCommitRunning;
  }

  static testsupport::TempDir* dir_;
  static testsupport::ChildProcess* server_;
  static testsupport::ChildProcess* soap_;
  CDataCenter center_;
  nettest::Recorder recorder_;
  Listener listener_;
};
testsupport::TempDir* Requests::dir_ = nullptr;
testsupport::ChildProcess* Requests::server_ = nullptr;
testsupport::ChildProcess* Requests::soap_ = nullptr;

TEST_F(Requests, QueueNumberOnlyOnceTheSessionIsKnown) {
  // Without a session id the request must answer false and send nothing; the id is put back before
  // the second half.
  Layer().SetSid("");
  EXPECT_TRUE(Sent([&] { EXPECT_FALSE(center_.RequestQueuingNum()); }).empty());
  Layer().SetSid(kSid);
  const Json::Value envelope = SentOne([&] { EXPECT_TRUE(center_.RequestQueuingNum()); });
  EXPECT_EQ("get_queuing_num", envelope["type"].asString());
  EXPECT_EQ(kPin, envelope["from"].asString());
  EXPECT_EQ("server", envelope["to"].asString());
  EXPECT_EQ(kSid, envelope["sid"].asString());
  // 19 is the length of a stamp such as 2026-12-17 08:00:00; the time itself varies from run to
  // run.
  EXPECT_EQ(19u, envelope["datetime"].asString().size());
  // The member must be an empty string; a null or missing one would compare as different.
  EXPECT_EQ(Json::Value(""), envelope["data"]);
}

TEST_F(Requests, WideTextsReachTheServerAsUtf8) {
  struct Case {
    std::function<void()> step;
    const char* type;
    const char* data;
  } cases[] = {
      {[&] { center_.SearchUser(L"Kefu客服"); }, "search", R"("kefu客服")"},
      {[&] { center_.SearchGroup(L"售前组", 12); }, "search_group",
       R"({"groupType":"waiter","groupid":12,"groupname":"售前组"})"},
      {[&] { center_.RequestActiveSessionList(L"cust01", L"cid-9"); }, "active_session_list",
       R"({"cid":"cid-9","pin":"cust01"})"},
      {[&] { center_.RequestWaiterPersonalInfo({"w1", "w2"}); }, "waiter_personal_info",
       R"({"pin":"waiter001","pins":["w1","w2"]})"},
      {[&] { center_.SyncHistoryMsg("cust01", 1, 44); }, "msg_manager_syn_msg", nullptr},
      {[&] { center_.SendChatMessage(L"colleague02", L"", L"你好", 0, 0); }, "send_sts_msg", nullptr},
      {[&] { center_.SendChatMessage(L"cust01", L"sid-77", L"您好", 3, 0); }, "send_web_msg", nullptr},
  };
  // The search text arrives in lower case, Kefu客服 as kefu客服. Of the two chat messages, the one
  // with an empty session goes out as send_sts_msg and the one with sid-77 as send_web_msg. Cases
  // with a null data text check the type only.
  for (const Case& c : cases) {
    const Json::Value envelope = SentOne(c.step);
    EXPECT_EQ(c.type, envelope["type"].asString());
    if (c.data) {
      // Only the start of the written JSON is compared, so a trailing newline does not matter.
      // Members are written in alphabetical order, which is why cid stands before pin although the
      // pin is passed first.
      EXPECT_EQ(c.data, JsonRule::Write(envelope["data"]).substr(0, strlen(c.data))) << c.type;
    }
  }
  // Sent again to look at single members, since the table has no complete text for these two.
  const Json::Value sync = SentOne([&] { center_.SyncHistoryMsg("cust01", 1, 44); });
  EXPECT_EQ("cust01", sync["data"]["toPin"].asString());
  EXPECT_EQ(1, sync["data"]["mType"].asInt());
  const Json::Value web = SentOne([&] { center_.SendChatMessage(L"cust01", L"sid-77", L"您好", 3, 0); });
  EXPECT_EQ("sid-77", web["sid"].asString());
  EXPECT_EQ("cust01", web["to"].asString());
}

TEST_F(Requests, AMessageListGoesOutInPiecesToTheRecordsPeer) {
  CChatMsgRecord record;
  record.pin = "colleague02";
  // The record is marked as owner of its elements, and no DeleteElements call follows here.
  record.ownsElements = true;
  record.elements.push_back(new TextEle());
  record.elements.back()->content = std::string(1500, 'x');
  std::vector<Json::Value> sent = Sent([&] { EXPECT_TRUE(center_.SendChatMessageList(record, L"", 0, 0)); });
  // 1500 characters must be split into at least three envelopes. The peer is passed nowhere in the
  // call and comes from record.pin, so it is checked on every piece.
  ASSERT_GE(sent.size(), 3u);
  for (const Json::Value& envelope : sent) {
    EXPECT_EQ("send_sts_msg", envelope["type"].asString());
    EXPECT_EQ("colleague02", envelope["to"].asString());
  }
  CChatMsgRecord empty;
  // A record without elements is refused and nothing is sent, even though a session is given.
  EXPECT_TRUE(Sent([&] { EXPECT_FALSE(center_.SendChatMessageList(empty, L"sid-1", 0, 0)); }).empty());
}

// The parent department is found in two steps: the own pin leads to GroupID 12 in the user map,
// and department 12 leads to FatherGroup 3 in orgMap. That 3 is what fromOrgId must carry.
TEST_F(Requests, TransferNamesTheOwnParentDepartment) {
  COrgUserEntry own;
  own.pin = Utf8ToWide(kPin);
  own.GroupID = 12;
  center_.SetUserMap({{kPin, own}});
  {
    // The lock ends with this block, before the transfer is requested. A std::mutex cannot be
    // taken twice by one thread, so holding it across a call that locks dataLock would block the
    // test.
    std::lock_guard<std::mutex> guard(center_.dataLock);
    COrgGroupEntry department;
    department.id = 12;
    department.FatherGroup = 3;
    center_.orgMap[12] = department;
  }
  // With no waiter named, the target group's id stands in for the pin: toserverpin is the text
  // "40" while toOrgId is the number 40. With waiter002 named below, that pin is used and the type
  // becomes transfer_user.
  Json::Value toGroup = SentOne([&] { center_.TransferCustomer(L"转售后", 40, L"cust01", L"sid-5", 9, L""); });
  EXPECT_EQ("transfer_to_kwserver", toGroup["type"].asString());  // account type 1
  EXPECT_EQ("sid-5", toGroup["sid"].asString());
  EXPECT_EQ(kPin, toGroup["from"].asString());
  const Json::Value& data = toGroup["data"];
  EXPECT_EQ("cust01", data["webpin"].asString());
  EXPECT_EQ("40", data["toserverpin"].asString());
  EXPECT_EQ(kPin, data["fromServerpin"].asString());
  EXPECT_EQ("转售后", data["reason"].asString());
  EXPECT_EQ(3, data["fromOrgId"].asInt());
  EXPECT_EQ(40, data["toOrgId"].asInt());
  EXPECT_EQ(9, data["pid"].asInt());

  Json::Value toWaiter = SentOne([&] { center_.TransferCustomer(L"", 40, L"cust01", L"sid-5", 9, L"waiter002"); });
  EXPECT_EQ("transfer_user", toWaiter["type"].asString());
  EXPECT_EQ("waiter002", toWaiter["data"]["toserverpin"].asString());
}

TEST_F(Requests, ServiceValuesOnlyForAccountTypesOneAndTwo) {
  const std::vector<std::string> both = {"waiter_max_csu_get", "status_accept_leave_msg_get"};
  struct Case {
    int type;
    bool leader;
    std::vector<std::string> asked;
  } cases[] = {{0, true, {}}, {1, true, both}, {2, false, {both[0]}}, {3, true, {}}};
  // Types 0 and 3 ask for nothing even as leader. Type 1 as leader asks for both values, type 2
  // without the leader flag only for the first. The call answers true in all four cases, so its
  // result does not tell whether anything was sent.
  for (const Case& c : cases) {
    center_.accountType = c.type;
    center_.leader = c.leader;
    EXPECT_EQ(c.asked, Types(Sent([&] { EXPECT_TRUE(center_.RequestServiceSettings()); }))) << c.type;
  }
}

TEST_F(Requests, BlackListChangeIsPendingUntilAnswered) {
  Json::Value add = SentOne([&] { center_.ModifyBlackList(L"cust01", true); });
  EXPECT_EQ("push_into_blacklist", add["type"].asString());
  EXPECT_EQ("cust01", add["data"]["pin"].asString());
  Json::Value remove = SentOne([&] { center_.ModifyBlackList(L"cust01", false); });
  EXPECT_EQ("remove_from_blacklist", remove["type"].asString());
  // Taken only after both requests went out. One addition and one removal of the same pin are
  // pending side by side and do not cancel each other.
  std::lock_guard<std::mutex> guard(center_.dataLock);
  EXPECT_EQ(1, center_.pendingBlackListAdd);
  EXPECT_EQ(1, center_.pendingBlackListRemove);
}

TEST_F(Requests, CachedCardsAndPanelsAnswerWithoutAskingTheServer) {
  CUserCardRecord card;
  // A miss answers false at once and sends the request; the card is not waited for.
  const Json::Value asked = SentOne([&] { EXPECT_FALSE(center_.GetUserInfo(L"colleague02", card)); });
  EXPECT_EQ("iq_personal_info", asked["type"].asString());
  EXPECT_EQ("colleague02", asked["data"]["pin"].asString());
  {
    std::lock_guard<std::mutex> guard(center_.dataLock);
    card.nickname = L"小王";
    // Written straight into the map in place of a server answer. The next call must then answer
    // true from it and send nothing.
    center_.cardMap[L"colleague02"] = card;
  }
  CUserCardRecord cached;
  EXPECT_TRUE(Sent([&] { EXPECT_TRUE(center_.GetUserInfo(L"colleague02", cached)); }).empty());
  EXPECT_EQ(L"小王", cached.nickname);

  std::wstring out;
  // Without session and pin, kind 5 depends on the latest panel text: while there is none, the
  // call answers 0 and asks the server. Once the text is set below, it answers 1 and hands that
  // text out.
  EXPECT_EQ("iq_recommend_product",
            SentOne([&] { EXPECT_EQ(0, center_.GetPluginUserInfo(out, L"", L"", 5)); })["type"].asString());
  {
    std::lock_guard<std::mutex> guard(center_.dataLock);
    center_.latestPanelText = L"[{\"sku\":1}]";
  }
  EXPECT_TRUE(Sent([&] { EXPECT_EQ(1, center_.GetPluginUserInfo(out, L"", L"", 5)); }).empty());
  EXPECT_EQ(L"[{\"sku\":1}]", out);
}

TEST_F(Requests, TeamRequestsGoOutOnTheGroupProtocol) {
  // Only the name comes from the caller; notice, introduction and approval rule are fixed texts
  // filled in by CreateGroup. Team envelopes carry their content in "body", where the session
  // requests use "data".
  Json::Value create = SentOne([&] { center_.CreateGroup(L"周末值班"); });
  EXPECT_EQ("iq_group_set", create["type"].asString());
  EXPECT_EQ("周末值班", create["body"]["name"].asString());
  EXPECT_EQ("discuss group notice!", create["body"]["notice"].asString());
  EXPECT_EQ("discuss group introduction!", create["body"]["intro"].asString());
  EXPECT_EQ("preapproval", create["body"]["approvalRule"].asString());

  Json::Value invite = SentOne([&] {
    center_.InviteMembers("g-1", L"邀请您加入小队", center_.groupSession, {L"colleague02", L"colleague03"}, L"值班");
  });
  EXPECT_EQ("message_group_invite", invite["type"].asString());
  const std::string body = JsonRule::Write(invite["body"]);
  // The parts are searched in the written JSON, so their place in the body is left open. This
  // works for the Chinese texts because they are written as plain UTF-8 and not as escapes.
  for (const char* part : {"colleague02", "colleague03", "邀请您加入小队", "discussion_group", "g-1", "值班"})
    EXPECT_NE(std::string::npos, body.find(part)) << part << " in " << body;

  Json::Value file = SentOne([&] {
    // The argument order differs between the team calls: here the session stands before the team
    // id, in InviteMembers and KickMember after it.
    EXPECT_TRUE(center_.SendGroupFileMsg(center_.groupSession, "g-1", "https://files.test/f", "a.txt"));
  });
  EXPECT_EQ("message_file", file["type"].asString());
  EXPECT_EQ("a.txt", file["body"]["name"].asString());
  EXPECT_EQ("https://files.test/f", file["body"]["url"].asString());

  Json::Value kick = SentOne([&] { center_.KickMember("g-1", center_.groupSession, L"colleague03"); });
  EXPECT_EQ("presence_group_kick", kick["type"].asString());
  EXPECT_NE(std::string::npos, JsonRule::Write(kick).find("colleague03"));
}

// ---- reply settings --------------------------------------------------------------------

TEST_F(Requests, CommitSendsServiceValuesAndSavesTheChangedSectionsThroughTheService) {
  // The address names no port, so plain HTTP goes to port 80, where the SOAP role listens.
  Layer().profileSync.endpoint = "http://" + kServer + "/services/profileSyncService";
  // Emptied so that the last recorded line belongs to a commit of this test.
  testsupport::WriteFile(dir_->file("requests.jsonl"), "");
  CReplySettings settings;
  // Three parts are marked as changed, but they take different ways: the first message and the
  // quick replies become sections of the SOAP request, the limits go out over the chat connection.
  settings.firstMsgChanged = 1;
  settings.firstMsgReply.message = "欢迎";
  settings.fastReplyChanged = 1;
  settings.limitsChanged = 1;
  settings.maxCustomers = 8;
  settings.acceptLeaveMsg = 1;

  struct Case {
    int type;
    bool leader;
    std::vector<std::string> sent;
  } cases[] = {{0, true, {}}, {3, true, {}}, {2, false, {"waiter_max_csu_set"}},
               {1, true, {"waiter_max_csu_set", "status_accept_leave_msg_set"}}};
  // Account type and leader flag decide only what goes over the chat connection: nothing for types
  // 0 and 3, the customer limit for type 2 without the flag, both values for type 1 as leader.
  for (const Case& c : cases) {
    center_.accountType = c.type;
    center_.leader = c.leader;
    // The previous commit has to be over before the next one starts, or the cases would overlap
    // and their results could not be counted one by one.
    ASSERT_TRUE(WaitUntil([&] { return !CommitRunning(); }, std::chrono::seconds(40)));
    const std::vector<Json::Value> sent = Sent([&] { EXPECT_TRUE(center_.CommitSysSetting(settings)); });
    EXPECT_EQ(c.sent, Types(sent)) << c.type;
    if (!sent.empty()) {
      EXPECT_EQ(8, sent[0]["data"].asInt());
    }
  }
  // The record may be read only after the last commit has ended, as its SOAP requests are made in
  // the background.
  ASSERT_TRUE(WaitUntil([&] { return !CommitRunning(); }, std::chrono::seconds(40)));

  const std::string recorded = testsupport::ReadFile(dir_->file("requests.jsonl"));
  // The search starts before the final newline and so finds the one that ends the line before. For
  // "a\nb\n" it starts at index 2, finds index 1, and the last line begins at 2. With a single
  // line nothing is found and the text is taken from 0.
  const size_t last = recorded.rfind('\n', recorded.size() - 2);
  Json::Value request;
  ASSERT_TRUE(JsonRule::Parse(recorded.substr(last == std::string::npos ? 0 : last + 1), request)) << recorded;
  EXPECT_EQ("finishSync", request["operation"].asString());
  Json::Value envelope;
  // arg0 is JSON held as text inside the recorded JSON, so it needs a second parse.
  ASSERT_TRUE(JsonRule::Parse(request["arg0"].asString(), envelope));
  EXPECT_EQ(kPin, envelope["data"]["pin"].asString());
  const Json::Value& sections = envelope["data"]["syncList"];
  ASSERT_EQ(2u, sections.size()) << JsonRule::Write(envelope);
  EXPECT_EQ(RPT_FIRST_MSG, sections[0]["type"].asInt());
  EXPECT_EQ(RPT_QUICK_REPLY_GROUPS, sections[1]["type"].asInt());
  // Four cases give four events, so accounts that sent nothing over the chat connection report a
  // result as well.
  EXPECT_EQ(4u, listener_.Events().size());  // one result per commit
}

}  // namespace
