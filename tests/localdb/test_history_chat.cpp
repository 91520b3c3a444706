// The fetched chat history: pins of a party kind and, per pin, the
// messages of the last fetch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChatStoreTestSupport.h"
#include "localdb/HistoryChatRecord.h"

using LocalDAL::CHistoryChatRecord;
using chattest::Msg;
using chattest::Records;
using chattest::Repeat;

namespace {

class HistoryChatTest : public localdbtest::UserDbTest {
 protected:
  void SetUp() override {
    UserDbTest::SetUp();
    Create(DB_MESSAGE);
  }
  std::string Rows(const std::string& sql) const { return UserDbTest::Rows(DB_MESSAGE, sql); }
  // The query is taken by reference because the read writes page and pageCount back into it. The
  // check is an EXPECT since an ASSERT can't be used in a function that returns a value.
  static Records Page(const std::string& pin, LocalDAL::HistoryQuery& query) {
    Records read;
    EXPECT_EQ(0, CHistoryChatRecord::GetHistoryMsg(pin, query, &read.v));
    return read;
  }
};

TEST_F(HistoryChatTest, SyncPinAddsMissingPinsAndKeepsExistingRows) {
  ASSERT_EQ(0, CHistoryChatRecord::SyncPin({"alice", "bob"}, 1));
  // "bob" is in both calls and keeps type 1 from the first; "carol" is new and gets type 2. Each
  // new row uses the pin as its sid.
  ASSERT_EQ(0, CHistoryChatRecord::SyncPin({"bob", "carol"}, 2));
  EXPECT_EQ("alice|alice|1|0|0||\nbob|bob|1|0|0||\ncarol|carol|2|0|0||\n",
            Rows("SELECT sid, pin, FromUserType, RecentStatus, p_id, userLevel, userAddr FROM HistorySidInfo;"));
  std::vector<RecentReferInfo> list;
  // Asking for type 1 leaves out "carol".
  ASSERT_EQ(0, CHistoryChatRecord::GetHistoryRecentReferList(&list, 1));
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(L"alice", list[0].pin);
  EXPECT_EQ(L"bob", list[1].sid);
  EXPECT_EQ(-1, list[1].msgid);
}

TEST_F(HistoryChatTest, SyncMessageReplacesThePinsFetchedMessages) {
  // An empty batch succeeds and doesn't even create a pin row.
  EXPECT_EQ(0, CHistoryChatRecord::SyncMessage({}));
  EXPECT_EQ("0\n", Rows("SELECT count(*) FROM HistorySidInfo;"));

  std::vector<CChatMsgRecord> first;
  first.push_back(Msg("alice", "2026-02-01 10:00:00", {"0:old one"}, 0, 1, "alice"));
  first.push_back(Msg("alice", "2026-02-01 10:05:00", {"0:old two"}, 0, 1, "alice"));
  ASSERT_EQ(0, CHistoryChatRecord::SyncMessage(first));
  std::vector<CChatMsgRecord> second;
  second.push_back(Msg("alice", "2026-02-02 10:00:00", {"1:p.png", "0:new"}, 2, 1, "alice"));
  // This record has another session and pin than the first of its batch. It is still stored under
  // "alice", so the batch as a whole belongs to one pin.
  second.push_back(Msg("elsewhere", "2026-02-02 10:01:00", {"0:same session"}, 0, 1, "ignored"));
  ASSERT_EQ(0, CHistoryChatRecord::SyncMessage(second));

  EXPECT_EQ("1|alice|alice\n", Rows("SELECT id, sid, pin FROM HistorySidInfo;"));
  // The pin row keeps id 1 while the messages of the first fetch are gone. The new ones get ids 3
  // and 4 instead of starting again at 1.
  EXPECT_EQ("3|1|2|2026-02-02 10:00:00\n4|1|0|2026-02-02 10:01:00\n",
            Rows("SELECT id, sidID, messageType, stamp FROM HistoryMessage;"));
  EXPECT_EQ("3|p.png|1\n3|new|0\n4|same session|0\n",
            Rows("SELECT msgID, message, messageType FROM HistoryMsgInfo ORDER BY id;"));

  LocalDAL::HistoryQuery query;
  Records read = Page("alice", query);
  ASSERT_EQ(2u, read.size());
  EXPECT_EQ((std::vector<std::string>{"1:p.png", "0:new"}), read.Parts(0));
  EXPECT_EQ(1, query.pageCount);
}

TEST_F(HistoryChatTest, LongTextsAreCutByTheTwoByteRuleAndReadBackWhole) {
  // 2 bytes of ASCII and 150 characters of 3 bytes make 452 bytes. The cut at 300 falls inside a
  // character: 99 whole ones reach byte 299, so the first piece ends with one byte of the next and
  // the second piece has the remaining 152. The text is whole again only when the pieces are
  // joined.
  const std::string mixed = "ab" + Repeat("\xE4\xB8\xAD", 150);
  std::vector<CChatMsgRecord> batch;
  // One byte over the limit, which gives pieces of 300 and 1.
  batch.push_back(Msg("p", "2026-02-01 10:00:00", {"0:" + std::string(301, 'a')}, 0, 0, "p"));
  batch.push_back(Msg("p", "2026-02-01 10:01:00", {"0:" + mixed}, 0, 0, "p"));
  ASSERT_EQ(0, CHistoryChatRecord::SyncMessage(batch));
  EXPECT_EQ("1|300\n1|1\n2|300\n2|152\n", Rows("SELECT msgID, length(CAST(message AS BLOB)) FROM HistoryMsgInfo;"));
  LocalDAL::HistoryQuery query;
  Records read = Page("p", query);
  ASSERT_EQ(2u, read.size());
  EXPECT_EQ(2u, read[1].elements.size());
  EXPECT_EQ(mixed, read.Text(1));
}

TEST_F(HistoryChatTest, APinWithoutFetchedMessagesHasNoPage) {
  ASSERT_EQ(0, CHistoryChatRecord::SyncPin({"alice"}, 1));
  LocalDAL::HistoryQuery query;
  // Page 3 doesn't exist for a pin without messages; the read sets both page and pageCount to 0
  // and still succeeds.
  query.page = 3;
  query.pageSize = 10;
  Records read = Page("alice", query);
  EXPECT_EQ(0u, read.size());
  EXPECT_EQ(0, query.page);
  EXPECT_EQ(0, query.pageCount);
}

TEST_F(HistoryChatTest, AFailedBatchKeepsTheEarlierMessages) {
  std::vector<CChatMsgRecord> first;
  first.push_back(Msg("alice", "2026-02-01 10:00:00", {"0:kept"}, 0, 1, "alice"));
  ASSERT_EQ(0, CHistoryChatRecord::SyncMessage(first));
  ASSERT_EQ("", Rows("CREATE TRIGGER refuse BEFORE INSERT ON HistoryMsgInfo WHEN NEW.message = 'boom' "
                     "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  std::vector<CChatMsgRecord> second;
  second.push_back(Msg("alice", "2026-02-02 10:00:00", {"0:fine"}, 0, 1, "alice"));
  // "fine" is written before "boom" is refused, so the failure comes in the middle of the batch.
  second.push_back(Msg("alice", "2026-02-02 10:01:00", {"0:boom"}, 0, 1, "alice"));
  EXPECT_EQ(19, CHistoryChatRecord::SyncMessage(second));
  // The old message is back under its id 1 with its part, so removing the old fetch and storing
  // the new one are a single transaction.
  EXPECT_EQ("1|kept\n", Rows("SELECT m.id, p.message FROM HistoryMessage m JOIN HistoryMsgInfo p ON p.msgID = m.id;"));

  // Without the pin table, writing and reading pins both return SQLite's general error code 1.
  ASSERT_EQ("", Rows("DROP TABLE HistorySidInfo;"));
  EXPECT_EQ(1, CHistoryChatRecord::SyncPin({"x"}, 1));
  std::vector<RecentReferInfo> list;
  EXPECT_EQ(1, CHistoryChatRecord::GetHistoryRecentReferList(&list, 1));
}

}  // namespace
