// Server notices the data centre keeps: reply settings, notices, orders,
// unified notices and fetched histories, read back through the stores and
// the sqlcipher shell, with the messages recording windows receive.
#include <gtest/gtest.h>

#include <filesystem>

#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "localdb/Configuation.h"
#include "localdb/FastReply.h"
#include "localdb/HistoryChatRecord.h"
#include "localdb/SysMessage.h"
#include "model/NoticeMessages.h"
#include "test_groups_support.h"

using Lines = std::vector<std::string>;

namespace {

// Tests hand server messages straight to the data centre's methods, without a connection, then
// compare the rows left in the databases and the lines the windows received. Take empties the
// record, so an expected list covers what arrived since the previous Take. The account pin set
// here decides which fetched lines count as the user's own. The workbench window exists but is not
// registered at first, which one test relies on.
class StoredTest : public dctest::WindowsTest {
 protected:
  void SetUp() override {
    WindowsTest::SetUp();
    center_.RegisterWindow(WID_MAIN, windows_["main"]);
    center_.RegisterWindow(WID_MSG_MANAGER, windows_["manager"]);
    center_.accountPin = L"waiter01";
  }

  // The index counts positions in the list of two automatic replies, not their ids: 0 is 稍等 with
  // id 11, 1 is 马上回来 with id 12, and other values point outside.
  static CQuickReplyModel Replies(bool welcomeOn, const std::string& welcome, bool autoOn, int index) {
    CQuickReplyModel replies;
    replies.sayHello.enable = welcomeOn;
    replies.sayHello.message = welcome;
    replies.autoReplyProfile.enable = autoOn;
    replies.autoReplyProfile.index = index;
    for (auto [id, text] : {std::pair{11, "稍等"}, {12, "马上回来"}}) {
      CFastReplyMessage item;
      item.id = id;
      item.message = text;
      replies.autoReplyProfile.msgSequence.push_back(item);
    }
    CFastReplyGroup group;
    group.id = 7;
    group.name = "常用";
    for (auto [id, text] : {std::pair{70, "您好"}, {71, "再见"}}) {
      CFastReplyMessage phrase;
      phrase.id = id;
      phrase.message = text;
      group.msgList.push_back(phrase);
    }
    replies.preparedReplyProfile.groupList = {group};
    return replies;
  }
  // The three ids differ, so a mix-up between their columns would show in the stored row.
  static CNoticeMsg Notice(const std::string& title) {
    CNoticeMsg notice;
    notice.noticeId = 5;
    notice.noticeLogId = 6;
    notice.outNoticeId = 7;
    notice.title = title;
    notice.summary = "摘要";
    notice.url = "https://notice.test/1";
    notice.receiver = "waiter01";
    notice.type = 0;
    notice.createdTime = "2026-12-17 08:00:00";
    return notice;
  }
  static COrderMsg Order(const std::string& id) {
    COrderMsg order;
    order.message_id = "m-" + id;
    order.venderid = "v1";
    order.orderId = id;
    order.content = "新订单";
    order.handle_pin = "waiter01";
    order.time = "2026-12-17 09:00:00";
    order.type = 1;
    return order;
  }

  CDataCenter center_;
};

TEST_F(StoredTest, ReplySettingsDisableRepliesWithoutText) {
  struct Case {
    bool welcomeOn;
    const char* welcome;
    bool autoOn;
    int index;
    bool welcomeStored;
    const wchar_t* autoText;
    bool autoStored;
  } cases[] = {
      {true, "欢迎光临", true, 1, true, L"马上回来", true},
      {true, "", true, 0, false, L"稍等", true},
      {false, "欢迎", false, 0, false, L"稍等", false},
      {true, "欢迎", true, 5, true, L"", false},  // index outside the list: kept, reply off
      {true, "欢迎", true, -1, true, L"", false},
  };
  // A reply is stored as on only if it was on and has a text. The empty welcome is therefore
  // stored as off, and so is the automatic reply at index 5 or -1, where no text exists. Switched
  // off at index 0, the automatic reply still returns its text 稍等.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.welcome) + " index " + std::to_string(c.index));
    center_.SaveQuickReplys(Replies(c.welcomeOn, c.welcome, c.autoOn, c.index));
    // Starts as the opposite of the expected value, so a call that leaves it untouched fails the
    // test.
    bool enabled = !c.welcomeStored;
    std::wstring text;
    ASSERT_TRUE(center_.GetWelcomeSetting(enabled, text));
    EXPECT_EQ(c.welcomeStored, enabled);
    EXPECT_EQ(Utf8ToWide(c.welcome), text);
    EXPECT_EQ(Utf8ToWide(c.welcome), center_.GetWelcomeText(enabled));
    EXPECT_EQ(c.welcomeStored, enabled);

    std::vector<CReplyTextRecord> replies;
    // No case uses -7, so an index that was not filled in is noticed.
    int index = -7;
    ASSERT_TRUE(center_.GetAutoReplySetting(replies, enabled, index));
    EXPECT_EQ(c.autoStored, enabled);
    EXPECT_EQ(c.index, index);
    ASSERT_EQ(2u, replies.size());
    EXPECT_EQ(L"马上回来", replies[1].text);
    // Both getters of a single text report the on or off state through their argument, which must
    // agree with the full setting read before.
    EXPECT_EQ(c.autoText, center_.GetAutoReplyText(enabled));
    EXPECT_EQ(c.autoStored, enabled);
  }
  // Replaced, never appended; the outside reader sees the same rows.
  EXPECT_EQ("AutoReplyFlag|0\nAutoReplyIndex|-1\nWelcomeContent|欢迎\nWelcomeFlag|1\n",
            Rows(DB_BASE, "SELECT key, value FROM Configuation ORDER BY key;"));
  // Sorting by the stored sequence shows that the list order survived; the automatic reply's index
  // depends on it.
  EXPECT_EQ("11|稍等\n12|马上回来\n", Rows(DB_BASE, "SELECT id, content FROM AutoReply ORDER BY autoid;"));
  EXPECT_EQ("7|常用|您好\n7|常用|再见\n",
            Rows(DB_BASE, "SELECT g.id, g.name, m.message FROM FastReplyGroup g JOIN ReplyMessage m "
                          "ON m.groupID = g.id ORDER BY m.orderid;"));

  center_.LoadWelcomeSetting();
  // Starts as false so that the true expected below must come from the call.
  bool enabled = false;
  EXPECT_EQ(L"欢迎", center_.GetWelcomeText(enabled));
  EXPECT_TRUE(enabled);
  EXPECT_TRUE(Take().empty());  // the dispatch tells the windows
}

TEST_F(StoredTest, NoticeIsAnnouncedOnlyWhenStoredAndAnOrderAlways) {
  center_.SaveNoticeMsg(Notice("系统维护"));
  center_.SaveOrderMsg(Order("1001"));
  // The ninth column is the flag: a notice that arrives directly is stored with 0, while those
  // from a fetched page are stored with 1.
  EXPECT_EQ("5|6|7|系统维护|摘要|https://notice.test/1|waiter01|0|0|2026-12-17 08:00:00\n",
            Rows(DB_BASE, "SELECT noticeid, noticeLogId, outNoticeId, title, summary, url, receiver, type, flag, "
                          "createtime FROM SystemMessage;"));
  // The empty column is the url, which Order leaves unset.
  EXPECT_EQ("m-1001|v1|1001|新订单||waiter01|1|0|2026-12-17 09:00:00\n",
            Rows(DB_BASE, "SELECT msgId, venderid, orderId, content, url, handlePin, type, flag, createtime "
                          "FROM OrderMessage;"));
  EXPECT_EQ((Lines{"main:notify:15:0", "main:notify:16:0"}), Take());

  // Without the tables both stores must fail. The notice then stays silent, while the order still
  // sends its message 16.
  ASSERT_EQ("", Rows(DB_BASE, "DROP TABLE SystemMessage; DROP TABLE OrderMessage;"));
  center_.SaveNoticeMsg(Notice("丢失"));
  center_.SaveOrderMsg(Order("1002"));
  EXPECT_EQ(Lines{"main:notify:16:0"}, Take());
}

TEST_F(StoredTest, UnifiedNoticeNamesPriceChangesOfSourceTwo) {
  struct Case {
    int source, type;
    const char* subtype;
  } cases[] = {{2, 10, "Kwellan价修改"}, {2, 11, "促销价修改"}, {1, 10, "价格通知"}, {2, 12, "价格通知"}};
  // The subtype gets a name of its own only when source and type both fit: 2 with 10 or 2 with 11.
  // Source 1 with type 10 and source 2 with type 12 fall back to the notice's title.
  for (const Case& c : cases) {
    CUniformNotice notice;
    notice.title = "价格通知";
    notice.content = "内容";
    notice.url = "https://u.test";
    notice.time = "2026-12-17 10:00:00";
    notice.source = c.source;
    notice.type = c.type;
    notice.buzid = "buz-1";
    notice.extend = "42";
    center_.OnUnifiedNotice(notice);
  }
  // The last two columns hold buzid and extend; subject and messageid stay empty.
  EXPECT_EQ("2|价格通知|10|Kwellan价修改|||内容|https://u.test|0|2026-12-17 10:00:00|buz-1|42\n"
            "2|价格通知|11|促销价修改|||内容|https://u.test|0|2026-12-17 10:00:00|buz-1|42\n"
            "1|价格通知|10|价格通知|||内容|https://u.test|0|2026-12-17 10:00:00|buz-1|42\n"
            "2|价格通知|12|价格通知|||内容|https://u.test|0|2026-12-17 10:00:00|buz-1|42\n",
            Rows(DB_BASE, "SELECT typeid, typedesc, subtypeid, subtypedesc, subject, messageid, content, url, flag, "
                          "createtime, expand1, expand2 FROM UnifiedSystemMessage ORDER BY id;"));
  // Source and type make no difference to the windows: four notices give four equal messages.
  EXPECT_EQ(Lines(4, "main:notify:24:0"), Take());
}

TEST_F(StoredTest, SessionListIsStoredOrRefusedWithAText) {
  CMsgManagerList list;
  list.code = 1;
  list.cType = 1;
  list.items = {"cust01", "cust02"};
  center_.OnMsgManagerSessionList(list);
  list.cType = 3;
  list.items = {"colleague02"};
  center_.OnMsgManagerSessionList(list);
  // The list type is translated on storing: cType 1 becomes user type 1, cType 3 becomes 2. The
  // second list is added to the first and does not replace it.
  EXPECT_EQ("cust01|1\ncust02|1\ncolleague02|2\n",
            Rows(DB_MESSAGE, "SELECT pin, FromUserType FROM HistorySidInfo ORDER BY id;"));

  // Code 0 means a refusal. Without a text from the server a fixed one is shown, otherwise the
  // server's own, as in the second call.
  list.code = 0;
  list.items.clear();
  center_.OnMsgManagerSessionList(list);
  list.rawData = "请求被拒绝";
  center_.OnMsgManagerSessionList(list);
  // A stored list is announced with its cType as the last number, 1 and then 3. Refusals are
  // announced as 23 with a pointer to the text, and nothing more is announced for them.
  EXPECT_EQ((Lines{"manager:notify:19:1", "manager:notify:19:3", "manager:notify:23:ptr:操作过于频繁,请稍后再试。",
                   "manager:notify:23:ptr:请求被拒绝"}),
            Take());
}

TEST_F(StoredTest, FetchedCustomerHistoryMarksWhoSentEachLine) {
  CMsgManagerMsg page;
  page.code = 1;
  page.mType = 1;
  page.toPin = "cust01";
  auto line = [](const char* content, const char* created, int waiterSend, const char* waiter) {
    CMsgManagerMsgRecord record;
    record.content = content;
    record.created = created;
    record.waiterSend = waiterSend;
    record.waiter = waiter;
    record.pid = "3";
    return record;
  };
  page.records = {line("", "2026-12-16 09:00:00", 0, ""),  // nothing to show: left out
                  line("在吗", "2026-12-16 09:00:01", 0, ""),
                  line("在的", "2026-12-16 09:00:02", 1, "waiter01"),
                  line("同事回复", "2026-12-16 09:00:03", 1, "waiter09")};
  center_.SaveSyncedHistoryMsg(page);
  // The customer's pin fills both the sid and the pin column of a fetched history.
  EXPECT_EQ("cust01|cust01|1\n", Rows(DB_MESSAGE, "SELECT sid, pin, FromUserType FROM HistorySidInfo;"));
  // The first column tells the sender: 0 for the customer, 1 for the own account, 2 for another
  // waiter. waiter09 differs from the account pin waiter01, so that line gets 2. The line without
  // content has no row.
  EXPECT_EQ("0|0|1|2026-12-16 09:00:01|在吗\n1|0|1|2026-12-16 09:00:02|在的\n2|0|1|2026-12-16 09:00:03|同事回复\n",
            Rows(DB_MESSAGE, "SELECT m.MsgHaveFlag, m.messageType, m.Flag, m.stamp, i.message FROM HistoryMessage m "
                             "JOIN HistoryMsgInfo i ON i.msgID = m.id ORDER BY m.id;"));
  // No workbench registered: only the message manager hears.
  EXPECT_EQ(Lines{"manager:notify:20:1"}, Take());

  center_.RegisterWindow(WID_WORKBENCH, windows_["workbench"]);
  // This keeps the empty line and 在吗, so after the second save exactly one row must be left of the
  // former three.
  page.records.resize(2);
  center_.SaveSyncedHistoryMsg(page);
  EXPECT_EQ("1\n", Rows(DB_MESSAGE, "SELECT count(*) FROM HistoryMessage;"));  // replaced
  // Once registered, the workbench is told of a customer history as well, before the message
  // manager.
  EXPECT_EQ((Lines{"workbench:notify:20:1", "manager:notify:20:1"}), Take());
}

TEST_F(StoredTest, FetchedColleagueNoticeAndOrderPagesReplaceWhatIsStored) {
  CMsgManagerMsg page;
  page.code = 1;
  page.mType = 2;
  page.toPin = "colleague02";
  // Colleague pages carry their lines in transfers and not in records. The sender is compared with
  // the account pin: colleague02 gives 0 in the first column of the stored row, waiter01 gives 1.
  for (auto [sender, content] : {std::pair{"colleague02", "你好"}, {"waiter01", "收到"}}) {
    CTransfer_Msg line;
    line.sender = sender;
    line.content = content;
    line.created = "2026-12-16 10:00:00";
    page.transfers.push_back(line);
  }
  center_.SaveSyncedHistoryMsg(page);
  EXPECT_EQ("colleague02|2\n", Rows(DB_MESSAGE, "SELECT pin, FromUserType FROM HistorySidInfo;"));
  EXPECT_EQ("0|2|1|你好\n1|2|1|收到\n",
            Rows(DB_MESSAGE, "SELECT m.MsgHaveFlag, m.messageType, m.Flag, i.message FROM HistoryMessage m "
                             "JOIN HistoryMsgInfo i ON i.msgID = m.id ORDER BY m.id;"));

  // Stored first so that the fetched page has something to replace; 本地 must be gone afterwards.
  center_.SaveNoticeMsg(Notice("本地"));
  // The page is reused and still holds the colleague lines. mType alone decides which of its lists
  // is stored.
  page.mType = 3;
  page.notices = {Notice("同步一"), Notice("同步二")};
  center_.SaveSyncedHistoryMsg(page);
  EXPECT_EQ("同步一|1\n同步二|1\n", Rows(DB_BASE, "SELECT title, flag FROM SystemMessage ORDER BY id;"));

  center_.SaveOrderMsg(Order("1"));
  page.mType = 4;
  page.orders = {Order("2")};
  center_.SaveSyncedHistoryMsg(page);
  // The order with id 1, saved just before, is replaced by the fetched one, which is stored with
  // flag 1.
  EXPECT_EQ("2|1\n", Rows(DB_BASE, "SELECT orderId, flag FROM OrderMessage;"));

  // A type of 9 stores nothing, yet the message manager is still told, with 9 as the number.
  page.mType = 9;
  center_.SaveSyncedHistoryMsg(page);
  // The page still holds two notices, but code 5 makes it a refusal: the table stays as it was and
  // only the server's text is passed on.
  page.code = 5;
  page.mType = 3;
  page.rawData = "稍后再试";
  center_.SaveSyncedHistoryMsg(page);
  EXPECT_EQ("同步一|1\n同步二|1\n", Rows(DB_BASE, "SELECT title, flag FROM SystemMessage ORDER BY id;"));

  // Posts and sends of one thread may interleave on the way: compare per window.
  const Lines seen = Take();
  EXPECT_EQ((Lines{"manager:notify:20:2", "manager:notify:20:3", "manager:notify:20:4", "manager:notify:20:9",
                   "manager:notify:23:ptr:稍后再试"}),
            dctest::Of("manager", seen));
  // The main window hears of the two directly saved items only; fetched pages of notices and
  // orders are announced to the message manager.
  EXPECT_EQ((Lines{"main:notify:15:0", "main:notify:16:0"}), dctest::Of("main", seen));
}

TEST_F(StoredTest, RecentStatusIsStoredAndLoggedForTypeThreeAccounts) {
  ChatMsgHeader header{"sid-1", "2026-12-17 08:00:00", "cust01", 0, 0, 0, 0, "", ""};
  CChatMsgRecord message = CChatMsgRecord::InitFromHeader(header);
  message.elements.push_back(new TextEle());
  message.elements.back()->content = "hi";
  ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(message));

  // Both account types store the status, but only type 3 writes the log, so the call made with
  // type 1 must not appear in the file below.
  center_.accountType = 1;
  center_.UpdateRecentReferStatus(L"cust01", 2, L"sid-1");
  EXPECT_EQ("2\n", Rows(DB_MESSAGE, "SELECT RecentStatus FROM SidInfo WHERE sid='sid-1';"));
  center_.accountType = 3;
  center_.UpdateRecentReferStatus(L"cust01", 1, L"sid-1");
  EXPECT_EQ("1\n", Rows(DB_MESSAGE, "SELECT RecentStatus FROM SidInfo WHERE sid='sid-1';"));
  // The line begins with "pin:", four characters, so 196 of the 300 letters fit before the cut at
  // 200; flag and session id are lost.
  center_.UpdateRecentReferStatus(std::wstring(300, L'p'), 0, L"sid-1");

  namespace fs = std::filesystem;
  // The user folder is named after the suite and the test, so renaming either one means changing
  // this path too.
  const fs::path folder = fs::path(localdbtest::DocumentsEnvironment::Product()) /
                          "StoredTest_RecentStatusIsStoredAndLoggedForTypeThreeAccounts" / "Temp" / "RunLog";
  std::vector<fs::path> logs;
  for (const auto& entry : fs::directory_iterator(folder)) logs.push_back(entry.path());
  // Both log lines go to one file, and the check must stop here otherwise, as logs[0] is read
  // next.
  ASSERT_EQ(1u, logs.size());
  const std::string name = logs[0].filename().string();
  // A search that starts at position 0 can match only there, so this tests the prefix.
  EXPECT_EQ(0u, name.rfind("Pennar_", 0)) << name;
  EXPECT_EQ(".log", name.substr(name.size() - 4)) << name;
  // Lines are cut at 200 characters.
  EXPECT_EQ("pin:cust01,  flag:1,  sid:sid-1\r\npin:" + std::string(196, 'p') + "\r\n",
            testsupport::ReadFile(logs[0].string()));
}

}  // namespace
