// Recent-session lists, unread counts and leave messages over the local
// chat store.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChatStoreTestSupport.h"
#include "localdb/ChatRecord.h"

using LocalDAL::CChatRecord;
using chattest::Msg;

namespace {

class RecentReferTest : public localdbtest::UserDbTest {
 protected:
  static void SetUpTestSuite() { chattest::OpenRunLog(); }
  void SetUp() override {
    UserDbTest::SetUp();
    Create(DB_MESSAGE);
  }
  std::string Rows(const std::string& sql) const { return UserDbTest::Rows(DB_MESSAGE, sql); }
  // The shell's local time `modifier` from now, as stored stamps are written.
  std::string Now(const std::string& modifier) const {
    std::string text = Rows("SELECT datetime('now', 'localtime', '" + modifier + "');");
    return text.substr(0, text.size() - 1);
  }
  void Add(const CChatMsgRecord& record) { ASSERT_EQ(0, CChatRecord::AddMessage(record)); }
  static std::vector<RecentReferInfo> List(int mode) {
    std::vector<RecentReferInfo> list;
    EXPECT_EQ(0, CChatRecord::GetALLRecentReferList(mode, &list));
    return list;
  }
};

TEST_F(RecentReferTest, ListsShowTheLastMessageItsTimeAndTheModesCount) {
  CChatMsgRecord today = Msg("s1", Now("-1 minute"), {"1:pic.png", "0:你好"}, 0, 0, "alice");
  today.userLevel = "vip";
  Add(Msg("s1", "2026-01-02 08:00:00", {"0:earlier"}, 1, 0, "alice"));
  Add(Msg("s1", "2026-01-02 08:00:00", {"0:left"}, 3, 0, "alice"));  // kind 3: counted by mode 0 only
  Add(today);
  Add(Msg("s2", "2025-12-31 23:59:00.500", {"2:/f|f.txt"}, 0, 1, "bob"));

  std::vector<RecentReferInfo> all = List(0);
  ASSERT_EQ(2u, all.size());
  EXPECT_EQ(L"s1", all[0].sid);
  EXPECT_EQ(L"alice", all[0].pin);
  EXPECT_EQ(L"[图片]你好", all[0].message);
  EXPECT_EQ(std::wstring(today.stamp.begin() + 11, today.stamp.begin() + 16), all[0].stamp);
  EXPECT_EQ(3, all[0].msgid);
  EXPECT_EQ(3, all[0].Number);  // unread
  EXPECT_EQ(L"s2", all[1].sid);
  EXPECT_EQ(L"[文件]", all[1].message);
  EXPECT_EQ(L"12-31", all[1].stamp);
  EXPECT_EQ(0, all[1].Number);
  EXPECT_TRUE(all[1].LastMsgTimeValid);
  EXPECT_EQ(1767225540, all[1].LastMsgTime);  // 2025-12-31 23:59:00 with TZ=UTC

  std::vector<RecentReferInfo> chat = List(1);
  ASSERT_EQ(2u, chat.size());
  EXPECT_EQ(2, chat[0].Number);  // kinds 0 and 1 of s1, read or not
  EXPECT_EQ(1, chat[1].Number);
}

TEST_F(RecentReferTest, OnlyThe300NewestSessionsAreListedWithUndatedStampsInvalid) {
  ASSERT_EQ("", Rows("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 301) "
                     "INSERT INTO SidInfo (id, sid, pin) SELECT i, 's' || i, 'p' || i FROM n;"
                     "INSERT INTO Message (id, sidID, messageType, stamp, Flag) "
                     "SELECT id, id, 0, datetime('2026-01-01', '+' || id || ' minutes'), 0 FROM SidInfo;"
                     "INSERT INTO MsgInfo (msgID, message, messageType) SELECT id, 'm' || id, 0 FROM Message;"
                     "UPDATE Message SET stamp = 'someday' WHERE id = 2;"));
  std::vector<RecentReferInfo> list = List(0);
  ASSERT_EQ(300u, list.size());
  // Stamps compare as text, so "someday" sorts above every date.
  EXPECT_EQ(L"s2", list[0].sid);
  EXPECT_FALSE(list[0].LastMsgTimeValid);
  EXPECT_EQ(L"", list[0].stamp);
  EXPECT_EQ(L"s301", list[1].sid);
  EXPECT_EQ(1, list[1].Number);
  EXPECT_TRUE(list[1].LastMsgTimeValid);
  EXPECT_EQ(L"s3", list[299].sid);
}

TEST_F(RecentReferTest, AMarkFiltersTheChatListAndANegativeOneFallsBack) {
  Add(Msg("s1", "2026-01-02 08:00:00", {"0:a"}));
  Add(Msg("s2", "2026-01-02 09:00:00", {"0:b"}));
  Add(Msg("s3", "2026-01-02 10:00:00", {"0:c"}, 3));  // a kind-3 session is not in the chat list
  EXPECT_EQ(0, CChatRecord::UpdateRecentReferStatus(L"s1", 2));
  EXPECT_EQ(0, CChatRecord::UpdateRecentReferStatus(L"nobody", 2));

  std::vector<RecentReferInfo> marked;
  ASSERT_EQ(0, CChatRecord::GetRecentReferList(&marked, 2));
  ASSERT_EQ(1u, marked.size());
  EXPECT_EQ(L"s1", marked[0].sid);
  EXPECT_EQ(2, marked[0].RecentStatus);
  EXPECT_EQ(0, marked[0].Number);

  const size_t offset = chattest::LogSince(0).size();
  EXPECT_EQ(-1, CChatRecord::UpdateRecentReferStatus(L"s1", -3));
  std::vector<RecentReferInfo> fallback;
  ASSERT_EQ(0, CChatRecord::GetRecentReferList(&fallback, -1));
  ASSERT_EQ(2u, fallback.size());
  EXPECT_EQ(1, fallback[0].Number);
  const std::string log = chattest::LogSince(offset);
  EXPECT_NE(std::string::npos, log.find("Invalid Recent Status[-3]")) << log;
  EXPECT_NE(std::string::npos, log.find("Invalid Recent Status[-1]")) << log;
  EXPECT_EQ("s1|2\ns2|0\ns3|0\n", Rows("SELECT sid, RecentStatus FROM SidInfo;"));
}

TEST_F(RecentReferTest, OneSessionsEntryShowsItsNewestMessageAndUnreadCount) {
  Add(Msg("s1", "2026-01-02 08:00:00", {"0:old"}));
  Add(Msg("s1", "2026-01-03 09:30:15", {"0:newest ", "1:p.png"}, 0, 1));
  Add(Msg("s1", "2026-01-04 09:30:15", {}));  // no parts: not shown
  RecentReferInfo entry;
  ASSERT_EQ(0, CChatRecord::GetRecentWaiterMsg(&entry, "s1"));
  EXPECT_EQ(L"newest [图片]", entry.message);
  EXPECT_EQ(L"2026-01-03 09:30:15", entry.stamp);
  EXPECT_EQ(2, entry.msgid);
  EXPECT_EQ(2, entry.Number);

  const std::string now = Now("-1 second");
  Add(Msg("s2", now, {"0:today"}));
  RecentReferInfo today;
  ASSERT_EQ(0, CChatRecord::GetRecentWaiterMsg(&today, "s2"));
  EXPECT_EQ(std::wstring(now.begin() + 11, now.end()), today.stamp);

  RecentReferInfo none;
  none.message = L"kept";
  ASSERT_EQ(0, CChatRecord::GetRecentWaiterMsg(&none, "nobody"));
  EXPECT_EQ(-1, none.msgid);
  EXPECT_EQ(L"kept", none.message);
}

TEST_F(RecentReferTest, ACharacterCutBetweenPiecesComesBackWhole) {
  const std::string text = std::string(299, 'a') + "\xF0\x9F\x98\x80" + "b";  // the emoji straddles the cut
  Add(Msg("s1", "2026-01-02 08:00:00", {"0:" + text}));
  ASSERT_EQ("2\n", Rows("SELECT count(*) FROM MsgInfo;"));
  std::vector<RecentReferInfo> list = List(0);
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(std::wstring(299, L'a') + L"\U0001F600b", list[0].message);
}

TEST_F(RecentReferTest, PinsOfAPartyKindAreListedOnceWithoutMessage) {
  CChatMsgRecord a = Msg("s1", "2026-01-02 08:00:00", {"0:x"}, 0, 0, "cust");
  CChatMsgRecord b = Msg("s2", "2026-01-02 08:00:00", {"0:x"}, 0, 0, "cust");
  CChatMsgRecord c = Msg("s3", "2026-01-02 08:00:00", {"0:x"}, 0, 0, "colleague");
  c.fromUserType = 2;
  for (const CChatMsgRecord* r : {&a, &b, &c}) Add(*r);
  std::vector<RecentReferInfo> list;
  ASSERT_EQ(0, CChatRecord::GetHistoryRecentReferList(&list, 1));
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(L"cust", list[0].pin);
  EXPECT_EQ(L"s2", list[0].sid);
  EXPECT_EQ(-1, list[0].msgid);
  EXPECT_EQ(L"", list[0].message);
}

TEST_F(RecentReferTest, LeaveMessagesAreCountedListedAndMarked) {
  RecentReferInfo untouched;
  untouched.message = L"as it was";
  EXPECT_EQ(0, CChatRecord::GetNotReadMsgCount());
  EXPECT_EQ(0, CChatRecord::GetNotReadSidCount());
  std::vector<RecentReferInfo> empty;
  EXPECT_EQ(0, CChatRecord::GetLeaveMessages(&empty));
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(0, CChatRecord::GetLastLeaveMsg(&untouched));
  EXPECT_EQ(L"as it was", untouched.message);

  Add(Msg("a1", "2026-01-02 08:00:00", {"0:first"}, 1, 0, "alice"));
  Add(Msg("a2", "2026-01-02 09:00:00", {"0:second ", "2:/x|x.doc"}, 3, 0, "alice"));
  Add(Msg("a2", "2026-01-02 09:30:00", {"0:read"}, 1, 1, "alice"));
  Add(Msg("b1", "2026-01-02 10:00:00", {"0:bob left"}, 1, 0, "bob"));
  Add(Msg("c1", "2026-01-02 11:00:00", {"0:chat"}, 2, 0, "carol"));

  EXPECT_EQ(3, CChatRecord::GetNotReadMsgCount());
  EXPECT_EQ(2, CChatRecord::GetNotReadSidCount());

  std::vector<RecentReferInfo> leaves;
  ASSERT_EQ(0, CChatRecord::GetLeaveMessages(&leaves));
  ASSERT_EQ(2u, leaves.size());
  EXPECT_EQ(L"bob", leaves[0].pin);
  EXPECT_EQ(1, leaves[0].Number);
  EXPECT_EQ(L"alice", leaves[1].pin);
  EXPECT_EQ(L"a2", leaves[1].sid);
  EXPECT_EQ(2, leaves[1].Number);
  EXPECT_EQ(3, leaves[1].messageType);
  EXPECT_EQ(L"second [文件]", leaves[1].message);
  EXPECT_EQ(L"2026-01-02 09:00:00", leaves[1].stamp);

  RecentReferInfo last;
  ASSERT_EQ(0, CChatRecord::GetLastLeaveMsg(&last));
  EXPECT_EQ(L"b1", last.sid);
  EXPECT_EQ(L"bob left", last.message);
  EXPECT_EQ(1, last.Number);
  RecentReferInfo chat;
  ASSERT_EQ(0, CChatRecord::GetLastChatMsg(&chat));
  EXPECT_EQ(L"carol", chat.pin);
  EXPECT_EQ(L"chat", chat.message);
  EXPECT_EQ(2, chat.messageType);

  CChatRecord::SetChatMsgFlag();
  EXPECT_EQ(0, CChatRecord::GetNotReadMsgCount());
  EXPECT_EQ("5\n", Rows("SELECT id FROM Message WHERE Flag = 0;"));  // the chat message stays unread
}

TEST_F(RecentReferTest, FailuresBecomeResultCodes) {
  ASSERT_EQ("", Rows("DROP TABLE MsgInfo;"));
  std::vector<RecentReferInfo> list;
  EXPECT_EQ(1, CChatRecord::GetALLRecentReferList(0, &list));
  RecentReferInfo entry;
  EXPECT_EQ(1, CChatRecord::GetRecentWaiterMsg(&entry, "s1"));
  ASSERT_EQ("", Rows("DROP TABLE Message;"));
  EXPECT_EQ(-1, CChatRecord::GetNotReadMsgCount());
  EXPECT_EQ(-1, CChatRecord::GetNotReadSidCount());
  EXPECT_EQ(1, CChatRecord::GetLeaveMessages(&list));
  EXPECT_TRUE(list.empty());
}

}  // namespace
