// Order messages on the real UserData.db (paging and list replacement:
// test_notices).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_sysmsg_support.h"

using LocalDAL::CSysMessage;
using LocalDAL::HistoryQuery;
using sysmsgtest::Ids;
using sysmsgtest::Order;
using sysmsgtest::Stats;
using Strings = std::vector<std::string>;

namespace {

// Runs the order calls of CSysMessage against the real OrderMessage table, with raw SQL through
// Rows to check rows or change their flags. Unread orders of all types are counted and listed
// together, and statistics are split by type. Fetching the unread list marks its rows read, so the
// tests check counts and the top order before fetching. Marking, searching and a dropped table are
// covered in the same way.
class OrderTest : public localdbtest::UserDbTest {
 protected:
  std::string Orders(const std::string& columns = "content, type, flag") const {
    return Rows(DB_BASE, "SELECT " + columns + " FROM OrderMessage ORDER BY id;");
  }
};

TEST_F(OrderTest, StoredOrderReadsBackWithEveryField) {
  COrderMessageRecord stored = Order(L"订单已锁定", 2, L"8812345", L"2026-03-01 10:20:30.123");
  ASSERT_EQ(0, CSysMessage::AddOrderMessage(stored));
  // The fraction .123 shows that createtime is kept as the text it came in, not rounded to
  // seconds.
  EXPECT_EQ("m-订单已锁定|v1|8812345|订单已锁定|https://order.example/|handler|2|0|2026-03-01 10:20:30.123\n",
            Orders("msgId, venderid, orderId, content, url, handlePin, type, flag, createtime"));

  COrderMessageRecord top;
  ASSERT_EQ(0, CSysMessage::GetTopOrderMsg(top));
  EXPECT_EQ(1, top.id);
  EXPECT_EQ(L"m-订单已锁定", top.msgId);
  EXPECT_EQ(L"v1", top.venderid);
  EXPECT_EQ(L"8812345", top.orderId);
  EXPECT_EQ(L"订单已锁定", top.content);
  EXPECT_EQ(L"https://order.example/", top.url);
  EXPECT_EQ(L"handler", top.handlePin);
  EXPECT_EQ(2, top.type);
  EXPECT_EQ(L"2026-03-01 10:20:30.123", top.createtime);
  EXPECT_EQ(0, top.flag);
}

TEST_F(OrderTest, UnreadListGroupsStatisticsByType) {
  for (int type : {1, 2, 1, 1}) ASSERT_EQ(0, CSysMessage::AddOrderMessage(Order(L"o", type)));
  ASSERT_EQ(0, CSysMessage::AddOrderMessage(Order(L"read", 3)));
  ASSERT_EQ("", Rows(DB_BASE, "UPDATE OrderMessage SET flag=1 WHERE content='read';"));

  // Types 1 and 2 both count; the order of type 3 is left out because it is read.
  EXPECT_EQ(4, CSysMessage::GetNotReadOrderMsgCount());
  COrderMessageRecord top;
  ASSERT_EQ(0, CSysMessage::GetTopOrderMsg(top));
  // The newest unread order is id 4, as id 5 has already been read.
  EXPECT_EQ(4, top.id);

  std::vector<MsgReadStat> stats;
  std::vector<COrderMessageRecord> records;
  ASSERT_EQ(0, CSysMessage::GetNotReadOrderMsg(stats, records));
  EXPECT_EQ((std::vector<int>{1, 2, 3, 4}), Ids(records));
  // Ids 1, 3 and 4 are of type 1 and id 2 is of type 2, which gives the counts 3 and 1.
  EXPECT_EQ((Strings{"1,1,3,1", "1,2,1,1"}), Stats(stats));
  EXPECT_EQ(0, CSysMessage::GetNotReadOrderMsgCount());

  ASSERT_EQ(0, CSysMessage::GetNotReadOrderMsg(stats, records));
  // The second fetch finds nothing unread and appends nothing, but it does not empty the vectors
  // either.
  EXPECT_EQ(4u, records.size());
  EXPECT_EQ(2u, stats.size());
  COrderMessageRecord untouched = Order(L"caller's");
  // -1 stands for no unread order, and the caller's record is left alone.
  EXPECT_EQ(-1, CSysMessage::GetTopOrderMsg(untouched));
  EXPECT_EQ(L"caller's", untouched.content);
}

TEST_F(OrderTest, MarkingReportsWhatItTurnedRead) {
  for (int type : {1, 2, 2}) ASSERT_EQ(0, CSysMessage::AddOrderMessage(Order(L"o", type)));
  std::vector<MsgReadStat> stats;
  ASSERT_EQ(0, CSysMessage::SetOrderFlag(stats, 3));
  EXPECT_EQ(Strings{"1,2,1,0"}, Stats(stats));
  // Id 3 is already read and id 42 does not exist; both calls succeed without adding a statistics
  // entry.
  for (int id : {3, 42}) ASSERT_EQ(0, CSysMessage::SetOrderFlag(stats, id));
  EXPECT_EQ(1u, stats.size());

  stats.clear();
  ASSERT_EQ(0, CSysMessage::SetOrderFlag(stats, -1));
  // Just ids 1 and 2 were left to mark, so type 2 reports 1 although two rows have that type.
  EXPECT_EQ((Strings{"1,1,1,0", "1,2,1,0"}), Stats(stats));
  EXPECT_EQ("o|1|1\no|2|1\no|2|1\n", Orders());
}

TEST_F(OrderTest, PagedListSearchesContentAndOrderNumber) {
  ASSERT_EQ(0, CSysMessage::AddOrderMessage(Order(L"新订单", 1, L"4411", L"2026-03-01 09:00:00")));
  ASSERT_EQ(0, CSysMessage::AddOrderMessage(Order(L"order locked", 2, L"5522", L"2026-03-02 09:00:00.500")));
  ASSERT_EQ(0, CSysMessage::AddOrderMessage(Order(L"order deleted", 3, L"6633", L"not a date")));
  ASSERT_EQ("", Rows(DB_BASE, "UPDATE OrderMessage SET flag=1 WHERE id=2;"));

  // Each case is keyword, lower bound, upper bound and expected ids. Row 2 at 09:00:00.500 still
  // falls under the upper bound 09:00:00, because fractions are ignored. Row 3 has no valid date,
  // so it shows up only where no bound is set. "ORDER" finds rows 2 and 3 regardless of ASCII
  // case.
  sysmsgtest::ExpectFilterCases(
      {
          {L"", L"", L"", {1, 2, 3}},
          {L"552", L"", L"", {2}},  // found in the order number only
          {L"ORDER", L"", L"", {2, 3}},
          {L"订单", L"", L"", {1}},
          {L"", L"2026-03-02 00:00:00", L"", {2}},
          {L"", L"", L"2026-03-02 09:00:00", {1, 2}},
          {L"none", L"", L"", {}},
      },
      [](HistoryQuery& query, const std::vector<int>&, std::vector<int>& ids) {
        std::vector<COrderMessageRecord> records;
        const int result = CSysMessage::GetAllOrderMessage(query, records);
        for (const COrderMessageRecord& record : records) {
          // Row 2 is stored with flag 1 yet is listed with 0, so callers cannot take the read
          // state from this list; the notice list does return it.
          EXPECT_EQ(0, record.flag);  // read ones too
        }
        ids = Ids(records);
        return result;
      });
}

TEST_F(OrderTest, FailuresBecomeResultCodes) {
  ASSERT_EQ(0, CSysMessage::AddOrderMessage(Order(L"kept")));
  // Makes the statements below fail with SQLITE_ERROR, 1, which several calls return unchanged.
  ASSERT_EQ("", Rows(DB_BASE, "DROP TABLE OrderMessage;"));

  EXPECT_EQ(1, CSysMessage::AddOrderMessage(Order(L"x")));
  EXPECT_EQ(1, CSysMessage::AddOrderMessage(std::vector<COrderMessageRecord>{Order(L"x")}));
  COrderMessageRecord record;
  EXPECT_EQ(1, CSysMessage::GetTopOrderMsg(record));
  // A count cannot use 1 for failure, so this one turns negative.
  EXPECT_EQ(-1, CSysMessage::GetNotReadOrderMsgCount());
  std::vector<MsgReadStat> stats;
  EXPECT_EQ(-1, CSysMessage::SetOrderFlag(stats, 1));
  std::vector<COrderMessageRecord> records{Order(L"caller's")};
  EXPECT_EQ(1, CSysMessage::GetNotReadOrderMsg(stats, records));
  // The failed unread fetch keeps the caller's record, whereas the failed page below empties the
  // vector.
  EXPECT_EQ(1u, records.size());
  HistoryQuery query;
  EXPECT_EQ(1, CSysMessage::GetAllOrderMessage(query, records));
  EXPECT_TRUE(records.empty());
}

}  // namespace
