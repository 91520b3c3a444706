// Unified system messages and their categories on the real UserData.db
// (paging: test_notices).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_sysmsg_support.h"

using LocalDAL::CSysMessage;
using LocalDAL::HistoryQuery;
using sysmsgtest::Ids;
using sysmsgtest::Stats;
using sysmsgtest::Unified;
using Strings = std::vector<std::string>;

namespace {

// Messages go in through AddSysMessage, while read marks are set and inspected by plain SQL, so a
// test of marking does not rest on the code it checks. The expected ids below count from 1 in
// order of storing.
class UnifiedTest : public localdbtest::UserDbTest {
 protected:
  // ASSERT_EQ in a helper returns from the helper alone: a failed insert ends this loop, but the
  // calling test runs on.
  void Store(const std::vector<CUnifiedSysMsgRecord>& records) {
    for (const CUnifiedSysMsgRecord& record : records) ASSERT_EQ(0, CSysMessage::AddSysMessage(record));
  }
  void MarkRead(int id) const {
    ASSERT_EQ("", Rows(DB_BASE, "UPDATE UnifiedSystemMessage SET flag=1 WHERE id=" + std::to_string(id) + ";"));
  }
  // The inner query sorts by id before the flags are joined, so digit n belongs to id n: "11011"
  // means that id 3 alone is unread.
  std::string Flags() const {
    return Rows(DB_BASE, "SELECT group_concat(flag, '') FROM (SELECT flag FROM UnifiedSystemMessage ORDER BY id);");
  }
};

TEST_F(UnifiedTest, StoredMessageReadsBackWithTheStampCutToSeconds) {
  Store({Unified(3, 30, L"工单已处理", L"请查看", L"2015-03-01 10:20:30.123")});
  EXPECT_EQ("3|类别3|30|子类30|工单已处理|请查看|https://sys.example/|0|2015-03-01 10:20:30.123|e1|7|msg-工单已处理\n",
            Rows(DB_BASE,
                 "SELECT typeid, typedesc, subtypeid, subtypedesc, subject, content, url, flag, createtime, "
                 "expand1, expand2, messageid FROM UnifiedSystemMessage;"));

  CUnifiedSysMsgRecord last;
  ASSERT_EQ(0, CSysMessage::GetLastSysMsg(last));
  EXPECT_EQ(1, last.id);
  EXPECT_EQ(3, last.typeId);
  EXPECT_EQ(L"类别3", last.typedesc);
  EXPECT_EQ(30, last.subtypeid);
  EXPECT_EQ(L"子类30", last.subtypedesc);
  EXPECT_EQ(L"工单已处理", last.subject);
  EXPECT_EQ(L"请查看", last.content);
  EXPECT_EQ(L"https://sys.example/", last.url);
  EXPECT_EQ(L"2015-03-01 10:20:30", last.createtime);
  EXPECT_EQ(0, last.flag);
  EXPECT_EQ(L"msg-工单已处理", last.messageid);
  EXPECT_EQ(L"e1", last.expand1);
  EXPECT_EQ(7, last.expand2);

  // A shorter stamp reads back whole.
  ASSERT_EQ("", Rows(DB_BASE, "UPDATE UnifiedSystemMessage SET createtime='2015-03-01';"));
  ASSERT_EQ(0, CSysMessage::GetLastSysMsg(last));
  EXPECT_EQ(L"2015-03-01", last.createtime);

  // With its one row read, the table has no unread message left. The result is then -1, unlike the
  // 1 of a failed query, and the caller's record is not touched.
  MarkRead(1);
  CUnifiedSysMsgRecord untouched;
  untouched.subject = L"caller's";
  EXPECT_EQ(-1, CSysMessage::GetLastSysMsg(untouched));
  EXPECT_EQ(L"caller's", untouched.subject);
}

TEST_F(UnifiedTest, CategoriesComeFromTheTypeTable) {
  Create(DB_BASE);
  // The builder fills one category for this account type; a second row of a
  // type id still gives one entry.
  ASSERT_EQ("", Rows(DB_BASE,
                     "DELETE FROM SystemMessageType; INSERT INTO SystemMessageType(typedesc, typeid) "
                     "VALUES ('通知消息', 0), ('订单消息', 1), ('价格消息', 2), ('价格消息', 2);"));
  std::vector<SysMsgTypeInfo> types;
  ASSERT_EQ(0, CSysMessage::GetSysMsgTypeInfos(types));
  ASSERT_EQ(3u, types.size());
  EXPECT_EQ(0, types[0].typeId);
  EXPECT_EQ(L"通知消息", types[0].typedesc);
  EXPECT_EQ(1, types[1].typeId);
  EXPECT_EQ(L"订单消息", types[1].typedesc);
  EXPECT_EQ(2, types[2].typeId);
  EXPECT_LT(types[1].id, types[2].id);
}

TEST_F(UnifiedTest, UnreadOfOneTypeAreListedWithStatisticsPerSubtype) {
  Store({Unified(2, 10, L"a"), Unified(2, 11, L"b"), Unified(3, 30, L"other type"), Unified(2, 10, L"c"),
         Unified(2, 20, L"read")});
  MarkRead(5);

  std::vector<CUnifiedSysMsgRecord> records;
  std::vector<MsgReadStat> stats;
  // Listing also marks: ids 1, 2 and 4 are the unread ones of type 2 and turn read in this call.
  // Id 5 was read already, so it is not listed.
  ASSERT_EQ(0, CSysMessage::GetSysMsgs(records, 2, stats));
  EXPECT_EQ((std::vector<int>{1, 2, 4}), Ids(records));
  // Source is the type id and type the subtype. Subtype 10 counts ids 1 and 4; the trailing 1
  // marks them as opened, where SetSysMsgFlag reports 0.
  EXPECT_EQ((Strings{"2,10,2,1", "2,11,1,1"}), Stats(stats));
  EXPECT_EQ("11011\n", Flags());  // the other type id stays unread

  // Nothing of type 2 is unread any more. The call still gives 0 and leaves both vectors as they
  // were.
  ASSERT_EQ(0, CSysMessage::GetSysMsgs(records, 2, stats));
  EXPECT_EQ(3u, records.size());
  EXPECT_EQ(2u, stats.size());
}

TEST_F(UnifiedTest, GroupsCountUnreadPerTypeWithTheNewest) {
  Store({Unified(2, 10, L"old"), Unified(3, 30, L"only"), Unified(2, 11, L"new"), Unified(2, 10, L"read"),
         Unified(4, 33, L"read too")});
  MarkRead(4);
  MarkRead(5);

  // Three messages are unread, ids 1, 2 and 3, yet the result is 2: it counts types with unread
  // messages, not messages.
  EXPECT_EQ(2, CSysMessage::GetNotReadSysMsgCount());
  // An entry the caller brought is filled as well.
  std::vector<SysMsgGroupInfo> groups(1);
  groups[0].typeId = 3;
  // The caller's entry stays first and the groups found follow it in type order, so type 3 appears
  // twice. Type 4 has no unread message and gets no group.
  ASSERT_EQ(0, CSysMessage::GetSysMsgGroup(groups));
  ASSERT_EQ(3u, groups.size());
  EXPECT_EQ(L"only", groups[0].message.subject);
  EXPECT_EQ(2, groups[1].typeId);
  EXPECT_EQ(L"类别2", groups[1].typedesc);
  EXPECT_EQ(2, groups[1].count);
  // The rows share one createtime, and id 3 wins over id 1. Id 4 is later still, but read.
  EXPECT_EQ(L"new", groups[1].message.subject);
  EXPECT_EQ(3, groups[2].typeId);
  EXPECT_EQ(1, groups[2].count);
  EXPECT_EQ(L"only", groups[2].message.subject);
}

TEST_F(UnifiedTest, MarkingReportsWhatItTurnedRead) {
  Store({Unified(2, 10, L"a"), Unified(2, 10, L"b"), Unified(3, 30, L"c"), Unified(2, 11, L"d")});
  std::vector<MsgReadStat> stats;
  ASSERT_EQ(0, CSysMessage::SetSysMsgFlag(stats, 3));
  EXPECT_EQ(Strings{"3,30,1,0"}, Stats(stats));
  // Id 3 is read by now and id 77 does not exist. Both calls succeed without adding a statistic or
  // clearing the earlier one.
  for (int id : {3, 77}) ASSERT_EQ(0, CSysMessage::SetSysMsgFlag(stats, id));
  EXPECT_EQ(1u, stats.size());
  EXPECT_EQ("0010\n", Flags());

  stats.clear();
  // Id -1 marks all that is still unread. Id 3 turned read above, so type 3 is missing from the
  // statistics.
  ASSERT_EQ(0, CSysMessage::SetSysMsgFlag(stats, -1));
  EXPECT_EQ((Strings{"2,10,2,0", "2,11,1,0"}), Stats(stats));
  EXPECT_EQ("1111\n", Flags());
  EXPECT_EQ(0, CSysMessage::GetNotReadSysMsgCount());
}

TEST_F(UnifiedTest, PagedListSelectsSubtypesThenKeywordAndTime) {
  Store({Unified(2, 10, L"price up", L"", L"2026-03-01 10:00:00"),          // 1
         Unified(2, 11, L"notice", L"price down", L"2026-03-02 10:00:00"),  // 2
         Unified(2, 20, L"price", L"", L"2026-03-03 10:00:00"),             // 3
         Unified(3, 31, L"price case", L"", L"2026-03-01 10:00:00"),        // 4
         Unified(5, 99, L"price other", L"", L"2026-03-02 10:00:00.999"),   // 5
         Unified(5, 40, L"misc", L"", L"2026-03-03 10:00:00")});            // 6
  MarkRead(2);

  // An empty keyword or bound does not filter. Bounds are inclusive and compared to the second: id
  // 5, stamped 10:00:00.999, lies in a range that starts and ends at 10:00:00. Id 2 matches
  // "price" through its content. An empty subtype list picks 40 and 99, but not 31.
  sysmsgtest::ExpectFilterCases(
      {
          {L"", L"", L"", {1, 2, 3}, {10, 11, 20}},
          {L"", L"", L"", {5, 6}, {}},  // every subtype without a category of its own
          {L"", L"", L"", {4}, {31}},
          {L"price", L"", L"", {1, 2}, {10, 11}},  // subject or content, and only within the subtypes
          {L"", L"2026-03-02 00:00:00", L"", {2, 3}, {10, 11, 20}},
          {L"price", L"", L"2026-03-02 23:59:59", {1, 2}, {10, 11, 20}},
          {L"price", L"2026-03-02 10:00:00", L"2026-03-02 10:00:00", {5}, {}},
          {L"", L"", L"", {}, {77}},
      },
      [](HistoryQuery& query, const std::vector<int>& subtypes, std::vector<int>& ids) {
        std::vector<CUnifiedSysMsgRecord> records;
        const int result = CSysMessage::GetAllSysMsgByTypes(query, records, subtypes);
        ids = Ids(records);
        return result;
      });
  HistoryQuery query;
  std::vector<CUnifiedSysMsgRecord> records;
  // Id 2 was marked read above; the paged list returns read messages too, with their flag.
  ASSERT_EQ(0, CSysMessage::GetAllSysMsgByTypes(query, records, {11}));
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(1, records[0].flag);
}

TEST_F(UnifiedTest, FailuresBecomeResultCodes) {
  Store({Unified(2, 10, L"kept")});
  ASSERT_EQ("", Rows(DB_BASE, "DROP TABLE UnifiedSystemMessage; DROP TABLE SystemMessageType;"));

  EXPECT_EQ(1, CSysMessage::AddSysMessage(Unified(2, 10, L"x")));
  CUnifiedSysMsgRecord record;
  EXPECT_EQ(1, CSysMessage::GetLastSysMsg(record));
  // The count and the marking report failure as -1, the other calls here as 1.
  EXPECT_EQ(-1, CSysMessage::GetNotReadSysMsgCount());
  std::vector<MsgReadStat> stats;
  EXPECT_EQ(-1, CSysMessage::SetSysMsgFlag(stats, -1));
  std::vector<SysMsgTypeInfo> types;
  EXPECT_EQ(1, CSysMessage::GetSysMsgTypeInfos(types));
  std::vector<SysMsgGroupInfo> groups(1);
  EXPECT_EQ(1, CSysMessage::GetSysMsgGroup(groups));
  EXPECT_EQ(1u, groups.size());
  std::vector<CUnifiedSysMsgRecord> records{Unified(2, 10, L"caller's")};
  EXPECT_EQ(1, CSysMessage::GetSysMsgs(records, 2, stats));
  EXPECT_EQ(1u, records.size());
  HistoryQuery query;
  EXPECT_EQ(1, CSysMessage::GetAllSysMsgByTypes(query, records, {}));
  // GetSysMsgs leaves the caller's list alone on failure, but the paged list empties it.
  EXPECT_TRUE(records.empty());
}

}  // namespace
