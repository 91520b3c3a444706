// Server notices, built from protocol lines as the receive path builds them,
// through the data centre: what reaches the store and which window is told
// what, in order.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "LocalDbTestSupport.h"
#include "RecordingWindows.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "app/UsageStatistics.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "localdb/SkillGroup.h"
#include "localdb/UserReferInfo.h"
#include "model/ChatMessages.h"
#include "model/ChatMsgRecord.h"
#include "model/NoticeMessages.h"
#include "net/NetLayerInterface.h"

using Lines = std::vector<std::string>;

namespace {

// The protocol line of one old-family envelope.
std::string Line(const std::string& type, const std::string& data, const std::string& sid = "s1",
                 const std::string& from = "cust01") {
  // The msg_id is derived from the type, so two lines of one type share it. The data goes in as
  // raw JSON, and sid and sender have defaults because few tests care about them.
  return R"({"msg_id":"m-)" + type + R"(","type":")" + type + R"(","from":")" + from +
         R"(","to":"waiter01","sid":")" + sid + R"(","datetime":"2026-01-02 03:04:05","data":)" + data + "}";
}

class Dispatch : public localdbtest::UserDbTest {
 protected:
  // Creates the windows but registers none. A test registers those it needs, because the missing
  // ones decide where a notice goes or whether it is dropped.
  Dispatch() : windows_({"login", "reconnect", "main", "replies", "workbench", "queue", "transfer", "manager",
                         "chat", "requester"}) {
    // Adds a readable last field to a recorded line. The type behind lParam depends on the
    // notification code in wParam, so a new code needs its own case here before its pointer may be
    // read.
    windows_.SetDescriber([](const RecordingWindows::Entry& e) -> std::string {
      if (e.message != WM_DATACENTER_NOTIFY) return "";
      switch (e.wParam) {
        case DCN_SERVER_MESSAGE:
        case DCN_TIMED_TEXT:
          return reinterpret_cast<const char*>(e.lParam);
        case DCN_CONVERSATION_MESSAGE:
          // The workbench gets customer messages, chat windows colleague ones.
          if (e.window == "workbench") return reinterpret_cast<CChat_Msg*>(e.lParam)->json.D;
          return reinterpret_cast<CMessageInfo*>(e.lParam)->FromUserName;
        case DCN_SHOW_WORKBENCH:
        case DCN_TRANSFER_HISTORY:
          return reinterpret_cast<CChat_Msg*>(e.lParam)->json.D;
        case DCN_CHAT_MESSAGE:
          return reinterpret_cast<CMessageInfo*>(e.lParam)->FromUserName;
        case DCN_CUSTOMER_PRESENCE: {
          auto* presence = reinterpret_cast<CUser_Presence*>(e.lParam);
          // A plus or minus after the pin shows the state, so "sess-1-" is a customer who went
          // offline.
          return presence->pin + (presence->online ? "+" : "-");
        }
        default:
          return "";
      }
    });
  }

  // Takes pairs of window id and window name. It can be called again in the middle of a test,
  // which is how a window opens between two notices.
  void Register(std::initializer_list<std::pair<int, const char*>> ids) {
    for (const auto& id : ids) dc_.RegisterWindow(id.first, windows_[id.second]);
  }
  void Feed(const std::string& line) { ASSERT_TRUE(FeedLine(dc_, line)) << line; }
  // Sends a payload built by hand, for answers that the tests do not write as protocol lines. The
  // payload is passed on to MakeNotice and not used here afterwards.
  void Feed(int kind, CSubData* payload) {
    OwnedNotice notice = MakeNotice(kind, payload);
    dc_.OnData(notice.notice);
  }
  Lines Seen() { return windows_.Take(); }

  CDataCenter dc_;
  RecordingWindows windows_;
};

// Keeps the list's order, so a comparison fails when customers come back in another order.
std::vector<std::string> Pins(const std::vector<CBlackUser>& users) {
  std::vector<std::string> pins;
  for (const CBlackUser& user : users) pins.push_back(user.pin);
  return pins;
}

}  // namespace

TEST_F(Dispatch, LoginAnswersFillTheAccountOrTellTheLoginWindow) {
  Register({{WID_LOGIN, "login"}});
  auto* success = new CLoginBackInfo;
  // Code 1 is the success case and fills the account fields. The negative code and the 3 below
  // leave a text for the login window instead.
  success->code = 1;
  success->data = CWaiterInfo();
  success->data.pin = "Waiter01";
  success->data.sid = "sid-1";
  success->data.serviceType = 2;
  success->data.leader = 1;
  success->data.imgurl = "http://img/x.png";
  Feed(DT_LOGIN_RESULT, success);
  EXPECT_EQ(dc_.accountPin, L"Waiter01");
  EXPECT_EQ(dc_.sessionId, L"sid-1");
  EXPECT_EQ(dc_.accountType, 2);
  EXPECT_TRUE(dc_.leader);
  EXPECT_TRUE(dc_.loggedIn);
  EXPECT_EQ(dc_.headImageUrl, L"http://img/x.png");
  // The user folder takes the pin exactly as the server spelled it, with its capital letter.
  EXPECT_EQ(UserFolderName, L"Waiter01");
  EXPECT_TRUE(Seen().empty());  // the connection notice tells the window

  auto* update = new CLoginBackInfo;
  update->code = -2;
  update->info = "http://host/setup 1.exe";
  update->newVersion = "4.6.1";
  update->forceUpdate = 1;
  Feed(DT_LOGIN_RESULT, update);
  // Address, version and force mark are packed into one text with "|" between them. The space in
  // the address stays as it is.
  EXPECT_EQ(dc_.GetCurrentMessage(), L"http://host/setup 1.exe|4.6.1|1");

  auto* refused = new CLoginBackInfo;
  refused->code = 3;
  refused->info = "密码错误";
  Feed(DT_LOGIN_RESULT, refused);
  EXPECT_EQ(dc_.GetCurrentMessage(), L"密码错误");
  // The successful login adds no line. The refusal passes the server's code 3 on as the last
  // value, and its text has to be fetched with GetCurrentMessage.
  EXPECT_EQ(Seen(), (Lines{"login:notify:1:1", "login:notify:0:3"}));
}

TEST_F(Dispatch, ConnectionAndAuthenticationStatusReachTheirWindows) {
  Register({{WID_LOGIN, "login"}, {WID_RECONNECT, "reconnect"}});
  dc_.accountPin = L"waiter01";
  Feed(DT_CONNECT_STATUS, new CErrData(L"连接失败", -1));
  EXPECT_EQ(dc_.GetCurrentMessage(), L"连接失败");
  Feed(DT_CONNECT_STATUS, new CErrData(L"ignored", 0));
  // Status 0 still tells the window but leaves the text of the last failure in place.
  EXPECT_EQ(dc_.GetCurrentMessage(), L"连接失败");
  EXPECT_EQ(CUsageStatistics::GetInstance()->GetPin(), L"waiter01");

  Feed(DT_AUTH_LOST, new CErrData(L"kept", -1));
  // Of the two codes only -2 replaces the current message. Both reach the reconnect window, with
  // the code as the last value.
  EXPECT_EQ(dc_.GetCurrentMessage(), L"连接失败");
  Feed(DT_AUTH_LOST, new CErrData(L"请重新登录", -2));
  EXPECT_EQ(dc_.GetCurrentMessage(), L"请重新登录");
  EXPECT_EQ(Seen(), (Lines{"login:notify:0:-1", "login:notify:0:0", "reconnect:notify:13:-1",
                           "reconnect:notify:13:-2"}));
}

TEST_F(Dispatch, ServerMessagesGoByTheirCodeRange) {
  Register({{WID_MAIN, "main"}});
  // The values sit at and around the borders of the ranges, and the order is mixed so that the
  // result cannot depend on rising codes.
  for (int code : {5, 99, 150, 400, 250, 300, 0, 401})
    Feed(Line("server_msg", R"({"code":)" + std::to_string(code) + R"(,"msgtext":"c)" + std::to_string(code) + "\"}"));
  // 5, 99 and 250 arrive as 10, while 150 and 400 arrive as 25. Nothing is shown for 300, 0 and
  // 401, so five lines remain of eight notices.
  EXPECT_EQ(Seen(), (Lines{"main:notify:10:ptr:c5", "main:notify:10:ptr:c99", "main:notify:25:ptr:c150",
                           "main:notify:25:ptr:c400", "main:notify:10:ptr:c250"}));
}

TEST_F(Dispatch, BlackListsAreComparedAndSuccessIsShownOnce) {
  Register({{WID_MAIN, "main"}});
  // A full list is compared on another thread, so the lines may come after Feed has returned. The
  // number is how many lines the step must produce before they are taken.
  auto waitForDiff = [&](size_t lines) { ASSERT_TRUE(windows_.WaitFor(lines)); };

  // A nonzero value means that an add is waiting for its success text. The next list shows the
  // text and ends the wait.
  dc_.pendingBlackListAdd = 1;
  Feed(Line("all_black_list", R"([{"pin":"a","nickname":"A"},{"pin":"b"}])"));
  waitForDiff(2);
  EXPECT_EQ(Seen(), (Lines{"main:notify:25:ptr:添加黑名单成功", "main:notify:18:0"}));
  EXPECT_EQ(Pins(dc_.GetBlackList()), (std::vector<std::string>{"a", "b"}));
  // There was no list before, so both customers count as added.
  EXPECT_EQ(Pins(dc_.GetAddedBlackUsers()), (std::vector<std::string>{"a", "b"}));

  // Compared with a and b, this list adds c and removes a, while b is in neither result. No add is
  // pending any more, so the success text is missing.
  Feed(Line("all_black_list", R"([{"pin":"b"},{"pin":"c"}])"));
  waitForDiff(1);
  EXPECT_EQ(Seen(), (Lines{"main:notify:18:0"}));
  EXPECT_EQ(Pins(dc_.GetAddedBlackUsers()), (std::vector<std::string>{"c"}));
  EXPECT_EQ(Pins(dc_.GetRemovedBlackUsers()), (std::vector<std::string>{"a"}));

  // A refused add shows the server's text and ends the wait for success.
  dc_.pendingBlackListAdd = 1;
  Feed(Line("server_msg", R"({"code":191,"msgtext":"已在黑名单"})"));
  Feed(Line("all_black_list", R"([{"pin":"b"},{"pin":"c"}])"));
  waitForDiff(2);
  // The list equals the one before, yet the window is still told to read it. The pending add was
  // ended by the refusal, so no success text follows.
  EXPECT_EQ(Seen(), (Lines{"main:notify:25:ptr:已在黑名单", "main:notify:18:0"}));

  // An empty push answer clears the wait without telling of a change.
  dc_.pendingBlackListAdd = 1;
  Feed(Line("push_into_blacklist", "[]"));
  EXPECT_EQ(Seen(), (Lines{"main:notify:25:ptr:添加黑名单成功"}));
  EXPECT_EQ(dc_.pendingBlackListAdd, 0);
  // d was never on the list, so only c is reported as removed.
  Feed(Line("remove_from_blacklist", R"([{"pin":"c"},{"pin":"d"}])"));
  EXPECT_EQ(Seen(), (Lines{"main:notify:18:0"}));
  EXPECT_EQ(Pins(dc_.GetRemovedBlackUsers()), (std::vector<std::string>{"c"}));
}

// The window learns of the success before it reads the changed lists, for
// a full list (whose comparison runs on a thread of its own) as for an
// answer of one customer. Repeated: a wrong order shows only now and then.
TEST_F(Dispatch, BlackListSuccessAlwaysComesBeforeTheChange) {
  Register({{WID_MAIN, "main"}});
  for (int round = 0; round < 200; ++round) {
    // Even rounds take the full list with its comparison thread, odd rounds the answer of one
    // customer, which gives a hundred rounds of each.
    const bool full = round % 2 == 0;
    dc_.pendingBlackListAdd = 1;
    // The round number makes a new pin, p0, p2 and so on, so the list differs from the one before
    // and there is a change to report.
    Feed(full ? Line("all_black_list", R"([{"pin":"p)" + std::to_string(round) + R"("}])")
              : Line("push_into_blacklist", R"([{"pin":"q"}])"));
    // Both lines must be in before they are taken. A late one would otherwise turn up in the next
    // round and be blamed on it.
    ASSERT_TRUE(windows_.WaitFor(2));
    ASSERT_EQ(Seen(), (Lines{"main:notify:25:ptr:添加黑名单成功", "main:notify:18:0"})) << "round " << round;
  }
}

TEST_F(Dispatch, CustomerMessagesGoToTheWorkbenchOrOpenIt) {
  Register({{WID_MAIN, "main"}});
  // The msgtext is a JSON text inside a JSON string, which is why its quotes are escaped once
  // more.
  const std::string message = Line("send_web_msg", R"({"msgtext":"{\"D\":\"你好\"}"})");
  Feed(message);
  Register({{WID_WORKBENCH, "workbench"}});
  Feed(message);
  // A transfer history is handed over record by record in the order of the array, so two entries
  // make two lines.
  Feed(Line("transfer_old_msg", R"([{"wid":1,"sender":"cust01","content":"one","created":"t1"},)"
                                R"({"wid":2,"sender":"w","content":"two","created":"t2"}])"));
  EXPECT_EQ(Seen(), (Lines{"main:notify:6:ptr:你好", "workbench:notify:4:ptr:你好", "workbench:notify:14:ptr:one",
                           "workbench:notify:14:ptr:two"}));
}

TEST_F(Dispatch, ColleagueMessagesGoToTheirChatWindowWhileItLives) {
  Register({{WID_MAIN, "main"}});
  // The envelope names "x" as the sender, but the window is chosen by the FromUserName inside the
  // message. That name is spelled with a capital and still finds the window registered in small
  // letters.
  const std::string message = Line("send_sts_msg", R"({"msgtext":"{\"FromUserName\":\"Colleague01\",\"Message\":{\"D\":\"hi\"}}"})", "", "x");
  Feed(message);
  dc_.RegisterChatWindow(windows_["chat"], L"colleague01");
  Feed(message);
  // A registered handle that is no longer a window gets nothing.
  dc_.RegisterChatWindow(reinterpret_cast<HWND>(0x7fff1234), L"colleague01");
  Feed(message);
  // The third message leaves no line at all. A dead handle still counts as a registration, so the
  // main window is not asked to step in either.
  EXPECT_EQ(Seen(), (Lines{"main:notify:5:ptr:Colleague01", "chat:notify:4:ptr:Colleague01"}));
}

TEST_F(Dispatch, CustomerPresenceAndPanelsKeepTheSessionsAndTellTheWorkbench) {
  Register({{WID_WORKBENCH, "workbench"}});
  Feed(Line("browse_msg", R"([{"url":"http://p/1","productname":"手机"}])", "sess-1"));
  EXPECT_TRUE(dc_.HasCustomerSession(L"sess-1"));
  bool found = false;
  std::string content;
  // Type 2 matches the number the workbench gets with the session line for this panel. The result
  // 0 means the query ran, and found tells separately whether there was a row.
  ASSERT_EQ(LocalDAL::CUserReferInfo::GetReferInfo(found, "sess-1", 2, content), 0);
  EXPECT_TRUE(found);
  // The stored text is written anew from the parsed data: the keys come out sorted, although the
  // notice had url first, and a newline is added.
  EXPECT_EQ(content, "[{\"productname\":\"手机\",\"url\":\"http://p/1\"}]\n");

  // Recommended products are only remembered, never a session.
  Feed(Line("iq_recommend_product", R"({"items":[1]})", "sess-2"));
  EXPECT_FALSE(dc_.HasCustomerSession(L"sess-2"));
  // The newest panel text is kept even though no session was opened for it.
  EXPECT_EQ(dc_.GetLatestPanelText(), L"{\"items\":[1]}\n");

  // The keys of this notice are session ids and the value is the online state, so false ends the
  // session.
  Feed(Line("presence_web_customer", R"({"sess-1":false})"));
  EXPECT_FALSE(dc_.HasCustomerSession(L"sess-1"));
  // The recommendation is announced to the workbench with 5 although it opens no session. The
  // table below holds just the browse row for the same reason.
  EXPECT_EQ(Seen(), (Lines{"workbench:session:ptr:2", "workbench:session:ptr:5", "workbench:notify:7:ptr:sess-1-"}));
  // The row ends in two newlines, one belonging to the stored content and one added after the row.
  EXPECT_EQ(Rows(DB_BASE, "SELECT sid, type, content FROM UserReferInfoEx;"),
            "sess-1|2|[{\"productname\":\"手机\",\"url\":\"http://p/1\"}]\n\n");
}

TEST_F(Dispatch, PersonalCardsKeepTheFirstCardOfOthersAndAlwaysTheOwnOne) {
  // The own pin has a capital letter here, while the cards below spell it in two other ways, so
  // the comparison has to ignore case.
  dc_.accountPin = L"Waiter01";
  HWND main = windows_["main"];
  dc_.SetMainWindow(main);
  dc_.RegisterChatWindow(windows_["chat"], L"colleague01");
  // The requester is an extra receiver beside the chat window: a card for colleague01 makes a line
  // for both.
  dc_.SetCardRequester(windows_["requester"], L"colleague01");
  // Makes a new record on each call, because a payload is handed over with its notice and cannot
  // be fed twice.
  auto card = [](const std::string& pin, const std::string& nickname, int sex) {
    auto* record = new CKwUserMsg;
    record->pin = pin;
    record->nickname = nickname;
    record->sex = sex;
    record->uaddr = "北京";
    return record;
  };
  Feed(DT_KW_USER_MSG, card("colleague01", "first", 1));
  Feed(DT_KW_USER_MSG, card("colleague01", "second", 0));
  Feed(DT_KW_USER_MSG, card("waiter01", "me", 1));
  Feed(DT_KW_USER_MSG, card("WAITER01", "me again", 0));
  Feed(DT_KW_USER_MSG, card("", "nobody", 0));
  CUserCardRecord other;
  ASSERT_TRUE(dc_.GetCard(L"colleague01", other));
  // The second card does not replace the first in memory, so the nickname and sex of the first one
  // stay. Sex 1 reads as 女 and 0 as 男.
  EXPECT_EQ(other.nickname, L"first");
  EXPECT_EQ(other.sexText, L"女");
  EXPECT_EQ(other.address, L"北京");
  // The own card follows the opposite rule: the last one received wins.
  EXPECT_EQ(dc_.GetOwnCard().nickname, L"me again");
  EXPECT_EQ(dc_.GetOwnCard().sexText, L"男");
  // The own card is kept apart, so the lookup for other people's cards does not find it.
  EXPECT_FALSE(dc_.GetCard(L"waiter01", other));
  windows_.Drain();
  // The two colleague cards make two lines each and the two own cards one each. The card without a
  // pin is dropped and adds nothing.
  EXPECT_EQ(Seen(), (Lines{"chat:chat:1:1", "requester:card:1:ptr", "chat:chat:1:1", "requester:card:1:ptr",
                           "main:notify:35:0", "main:notify:35:0"}));
  std::wstring nickname;
  EXPECT_EQ(LocalDAL::COrganization::GetNickNameByPin("colleague01", nickname), 0);
  // The table takes the newest nickname while the card in memory keeps the first, so the two
  // sources can differ.
  EXPECT_EQ(nickname, L"second");
}

TEST_F(Dispatch, ServiceValuesAndWelcomeSettingsAreKept) {
  // Five is the limit in force until the server sends one.
  EXPECT_EQ(dc_.GetReceptionLimit(), 5);
  // The server sends these numbers as JSON strings, so "12" has to be converted before it is kept.
  Feed(Line("waiter_max_csu_get", R"("12")"));
  Feed(Line("status_accept_leave_msg_get", R"("1")"));
  Feed(Line("qel_welcome_get", R"({"resultCode":1,"pin":"waiter01","welcome":{"enable":true,"profile":[]}})"));
  EXPECT_EQ(dc_.GetReceptionLimit(), 12);
  EXPECT_EQ(dc_.GetAcceptLeaveMessage(), 1);
  EXPECT_EQ(dc_.GetWelcomeSettings().pin, "waiter01");
}

TEST_F(Dispatch, SkillGroupsAreStoredAndTheirStatesPackedForTheTransferDialog) {
  const std::string groups =
      Line("transfer_to_kw", R"([{"groupId":3,"groupName":"售前","status":1},{"groupId":70000,"groupName":"售后","status":2}])");
  Feed(groups);
  // Without a transfer dialog no window is told, but the groups are stored, so a dialog opened
  // later can read them.
  EXPECT_TRUE(Seen().empty());
  std::vector<CKwGroup> stored;
  ASSERT_EQ(LocalDAL::CSkillGroup::GetKwGroup(stored), 0);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].groupName, "售后");

  Register({{WID_TRANSFER, "transfer"}});
  Feed(groups);
  // (status << 16) | (group id & 0xFFFF): 70000 keeps only its low 16 bits.
  EXPECT_EQ(Seen(), (Lines{"transfer:notify:8:0", "transfer:notify:9:" + std::to_string(1 << 16 | 3),
                           "transfer:notify:9:" + std::to_string(2 << 16 | (70000 & 0xFFFF))}));
  // The same groups were fed twice, but there is one row for each id. The table keeps the full
  // 70000, unlike the packed value.
  EXPECT_EQ(Rows(DB_BASE, "SELECT groupID, groupName FROM SkillGroup ORDER BY groupID;"), "3|售前\n70000|售后\n");
}

TEST_F(Dispatch, QueuesSearchesAndReconnectChecksReachTheirWindows) {
  Feed(Line("get_queuing_num", R"([{"groupId":"1","queuingNum":3},{"groupId":"2","queuingNum":4}])"));
  // The first count is dropped and not kept for later: registering the queue view below does not
  // bring it back.
  EXPECT_TRUE(Seen().empty());  // no queue view registered
  Register({{WID_QUEUE_VIEW, "queue"}, {WID_WORKBENCH, "workbench"}, {WID_MAIN, "main"}});
  dc_.SetMainWindow(windows_["main"]);
  Feed(Line("get_queuing_num", R"([{"groupId":"1","queuingNum":3},{"groupId":"2","queuingNum":4}])"));
  windows_.Drain();  // posted: let it arrive before the sent ones below
  Feed(Line("waiter_personal_info", R"({"code":1,"infos":[{"pin":"w","avatar":"a"}]})"));
  Feed(Line("search", R"({"code":1,"waiters":[],"staffs":[]})"));
  Feed(Line("get_status", R"({"waiters":{},"staffs":{}})"));
  Feed(Line("search_group", R"([{"groupid":1,"groupname":"g"}])"));
  // This answer is built by hand as a plain text value. It goes to the workbench, while the search
  // answers before it go to the main window.
  auto* check = new CSimpleData;
  check->value = "1";
  Feed(DT_CHECK_ONLINE_STATUS, check);
  // The queue view gets one sum over the groups, 3 + 4 = 7, and not a line for each group.
  EXPECT_EQ(Seen(), (Lines{"queue:notify:22:7", "main:notify:21:ptr", "main:search:1:ptr", "main:search-status:1:ptr",
                           "main:search-group:1:ptr", "workbench:notify:38:0"}));
}

TEST_F(Dispatch, StoredNoticesReachTheStoreAndTheMainWindow) {
  Register({{WID_MAIN, "main"}});
  Feed(Line("single_notice", R"({"noticeId":9,"title":"停电通知","createdTime":"2026-01-02 03:04:05"})"));
  Feed(Line("vender_order_msg", R"({"message_id":"o1","orderId":"100","content":"已付款","time":"2026-01-02 03:04:05"})"));
  // The notices carry no pointer, so the window learns only that something new is there and has to
  // read it from the store.
  EXPECT_EQ(Seen(), (Lines{"main:notify:15:0", "main:notify:16:0"}));
  // A new notice is stored with flag 0.
  EXPECT_EQ(Rows(DB_BASE, "SELECT noticeid, title, flag FROM SystemMessage;"), "9|停电通知|0\n");
}

namespace {

// A customer message is stored before anyone is told of it (and so before
// the network layer acknowledges it), as the line of its sender's kind, and
// reaches the workbench marked stored, also when no workbench is open yet.
TEST_F(Dispatch, CustomerMessagesAreStoredBeforeTheyAreHandedOn) {
  // Replaces the fixture's describer, so that the line also tells whether the message was already
  // marked as stored when the window handled it.
  windows_.SetDescriber([](const RecordingWindows::Entry& e) -> std::string {
    if (e.message != WM_DATACENTER_NOTIFY) return "";
    if (e.wParam != DCN_CONVERSATION_MESSAGE && e.wParam != DCN_SHOW_WORKBENCH) return "";
    auto* message = reinterpret_cast<CChat_Msg*>(e.lParam);
    return message->json.D + (message->stored ? " stored" : " not stored");
  });
  Register({{WID_MAIN, "main"}});
  // The command is the input flag. The other two are what the stored line must hold: kind in
  // msgHaveFlag and leaveMark in messageType.
  struct Case {
    const char* text;
    int command, kind, leaveMark;
  } cases[] = {
      {"普通", 0, 0, 0},           {"留言", MF_LEAVE_MSG, 0, 1},   {"转入", MF_TRANSFER_IN, 3, 0},
      {"抖动", MF_SHAKE, 3, 0},     {"客服说", MF_HISTORY, 2, 0}, {"推荐", MF_REFERRED, 0, 0},
  };
  for (const Case& test : cases) {
    // The workbench opens at the third case. The first two messages therefore go to the main
    // window and the other four to the workbench, as the final list shows.
    if (test.command == MF_TRANSFER_IN) Register({{WID_WORKBENCH, "workbench"}});
    auto* message = new CChat_Msg;
    // A session id of its own for each case lets the query below find exactly one line, whatever
    // the earlier cases stored.
    message->envSid = std::string("sid-") + test.text;
    message->envFrom = "buyer9";
    message->envDatetime = "2026-01-02 03:04:05";
    message->json.D = test.text;
    message->json.flags = test.command;
    message->pid = 77;
    Feed(DT_SEND_WEB_MSG, message);
    std::vector<CChatMsgRecord> stored;
    // The store is read straight after Feed with no waiting, so the line has to be written before
    // OnData returns.
    ASSERT_EQ(LocalDAL::CChatRecord::GetAllMessage(std::string("sid-") + test.text, &stored), 0);
    ASSERT_EQ(stored.size(), 1u) << test.text;
    // Transfer-in and shake are stored as 3 and history as 2, the others as 0. A leave message
    // keeps kind 0 and is marked through messageType instead.
    EXPECT_EQ(stored[0].msgHaveFlag, test.kind) << test.text;
    EXPECT_EQ(stored[0].messageType, test.leaveMark) << test.text;
    ASSERT_FALSE(stored[0].elements.empty()) << test.text;
    EXPECT_EQ(stored[0].elements[0]->content, test.text);
    // The elements are held by pointer and released by hand, so this has to come after the last
    // look at them and once in every round.
    DeleteElements(stored[0]);
  }
  EXPECT_EQ(Seen(), (Lines{"main:notify:6:ptr:普通 stored", "main:notify:6:ptr:留言 stored",
                           "workbench:notify:4:ptr:转入 stored", "workbench:notify:4:ptr:抖动 stored",
                           "workbench:notify:4:ptr:客服说 stored", "workbench:notify:4:ptr:推荐 stored"}));
}

}  // namespace
