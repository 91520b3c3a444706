// One table of page requests run against every paged message read: the
// local chat history, the fetched history and the discussion groups.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ChatStoreTestSupport.h"
#include "localdb/DALCommon.h"
#include "localdb/ChatRecord.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "localdb/HistoryChatRecord.h"

using chattest::Msg;
using chattest::Records;

namespace {

// Five messages "m1".."m5", stored out of order; m3 and m4 share a stamp.
const char* const kStamps[] = {"2026-01-05 10:00:00", "2026-01-01 10:00:00", "2026-01-03 10:00:00",
                               "2026-01-03 10:00:00", "2026-01-02 10:00:00"};
const char* const kTexts[] = {"m5", "m1", "m3", "m4", "m2"};

struct Store {
  const char* name;
  std::function<void()> seed;
  std::function<int(LocalDAL::HistoryQuery&, std::vector<CChatMsgRecord>*)> page;
};

std::vector<Store> Stores() {
  return {
      {"local",
       [] {
         for (int i = 0; i < 5; ++i)
           ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Msg(i % 2 ? "a" : "b", kStamps[i],
                                                              {std::string("0:") + kTexts[i]}, 0, 0, "p")));
         ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Msg("c", kStamps[0], {"0:other"}, 0, 0, "q")));
       },
       [](LocalDAL::HistoryQuery& q, std::vector<CChatMsgRecord>* out) {
         return LocalDAL::CChatRecord::GetHistoryMsg("p", q, out);
       }},
      {"fetched",
       [] {
         std::vector<CChatMsgRecord> batch;
         for (int i = 0; i < 5; ++i) batch.push_back(Msg("p", kStamps[i], {std::string("0:") + kTexts[i]}, 0, 0, "p"));
         ASSERT_EQ(0, LocalDAL::CHistoryChatRecord::SyncMessage(batch));
       },
       [](LocalDAL::HistoryQuery& q, std::vector<CChatMsgRecord>* out) {
         return LocalDAL::CHistoryChatRecord::GetHistoryMsg("p", q, out);
       }},
      {"group",
       [] {
         for (int i = 0; i < 5; ++i) {
           CChatMsgRecord r = Msg("p", kStamps[i], {std::string("0:") + kTexts[i]});
           r.from = "x";
           ASSERT_EQ(0, LocalDAL::CDiscussGroupInfoDAL::AddGroupMessage(r));
         }
       },
       [](LocalDAL::HistoryQuery& q, std::vector<CChatMsgRecord>* out) {
         return LocalDAL::CDiscussGroupInfoDAL::GetDiscussMsgByPage(out, q, "p");
       }},
  };
}

struct PageCase {
  int pageSize, page;
  std::wstring keyword;
  int pageOut, pageCount;
  std::string texts;
};

const PageCase kCases[] = {
    {2, 1, L"", 1, 3, "m1 m2"},
    {2, 2, L"", 2, 3, "m3 m4"},
    {2, 3, L"", 3, 3, "m5"},
    {2, 0, L"", 3, 3, "m5"},       // page 0 asks for the newest page
    {2, 9, L"", 3, 3, "m5"},       // beyond the last: the last
    {2, -4, L"", 3, 3, "m5"},
    {0, 7, L"", 1, 1, "m1 m2 m3 m4 m5"},  // no page size: everything as page 1 of 1
    {-1, 2, L"", 1, 1, "m1 m2 m3 m4 m5"},
    {5, 1, L"", 1, 1, "m1 m2 m3 m4 m5"},
    {4, 2, L"", 2, 2, "m5"},
    {1, 2, L"M", 2, 5, "m2"},      // the keyword ignores ASCII case
    {3, 1, L"none", 0, 0, ""},
};

class ChatPagingTest : public localdbtest::UserDbTest {};

TEST_F(ChatPagingTest, EveryPagedReadAppliesTheSameRule) {
  for (const Store& store : Stores()) {
    store.seed();
    for (const PageCase& c : kCases) {
      LocalDAL::HistoryQuery query;
      query.pageSize = c.pageSize;
      query.page = c.page;
      query.keyword = c.keyword;
      Records read;
      ASSERT_EQ(0, store.page(query, &read.v)) << store.name;
      std::string texts;
      for (size_t i = 0; i < read.size(); ++i) texts += (i ? " " : "") + read.Text(i);
      const std::string label = std::string(store.name) + " size " + std::to_string(c.pageSize) + " page " +
                                std::to_string(c.page);
      EXPECT_EQ(c.texts, texts) << label;
      EXPECT_EQ(c.pageOut, query.page) << label;
      EXPECT_EQ(c.pageCount, query.pageCount) << label;
    }
  }
}

}  // namespace

namespace {

// The pin's matches of a keyword, in page order, as the shell finds them on
// the same file with the LIKE rule over each message's text parts: every
// part of each match concatenated, one match a line.
const char kRuleSql[] =
    "SELECT (SELECT group_concat(message, '') FROM (SELECT message FROM MsgInfo WHERE msgID = m.id ORDER BY id)) "
    "FROM Message m WHERE EXISTS (SELECT 1 FROM MsgInfo k WHERE k.msgID = m.id AND k.messageType = 0 AND "
    "k.message LIKE '%KEYWORD%') AND m.sidID IN (SELECT id FROM SidInfo WHERE pin = 'p') TIME "
    "ORDER BY m.stamp, m.id;";

TEST_F(ChatPagingTest, KeywordSearchFindsWhatTheLikeRuleFinds) {
  // 300 bytes end with "货", so "货尾" spans the cut between two stored pieces.
  const std::string longChinese = chattest::Repeat("退", 99) + "货尾巴";
  const std::vector<CChatMsgRecord> seeds = [&] {
    std::vector<CChatMsgRecord> v;
    v.push_back(Msg("a", "2026-01-01 10:00:00", {"0:您好，订单已发货"}, 0, 0, "p"));
    v.push_back(Msg("a", "2026-01-02 10:00:00", {"0:Where is my ORDER?", "1:order.png"}, 0, 0, "p"));
    v.push_back(Msg("b", "2026-01-02 10:00:00", {"0:no match here", "2:/tmp/order.doc|order.doc"}, 0, 0, "p"));
    v.push_back(Msg("b", "2026-01-03 10:00:00", {"0:100% sure_thing", "0:second order part"}, 0, 0, "p"));
    v.push_back(Msg("b", "2026-01-04 10:00:00", {"0:" + longChinese}, 0, 0, "p"));
    v.push_back(Msg("c", "2026-01-05 10:00:00", {"0:order of another customer 已发货"}, 0, 0, "q"));
    v.push_back(Msg("a", "2025-12-31 23:59:59", {"0:ÖRDER with a non-ASCII capital", "0:已发货 again"}, 0, 0, "p"));
    return v;
  }();
  for (const CChatMsgRecord& m : seeds) ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(m));

  const struct {
    std::wstring keyword;
    std::wstring start, end;
    size_t expected;  // matches, so the table cannot pass on nothing found
  } cases[] = {
      {L"order", L"", L"", 2},        // ASCII case ignored; not in picture or file parts
      {L"已发货", L"", L"", 2},
      {L"ÖRDER", L"", L"", 1},        // non-ASCII case is not
      {L"örder", L"", L"", 0},
      {L"%", L"", L"", 6},            // a wildcard, not escaped
      {L"_t", L"", L"", 3},
      {L"货尾", L"", L"", 0},         // spans the cut between two pieces
      {L"退退", L"", L"", 1},
      {L"order", L"2026-01-02 00:00:00", L"2026-01-02 23:59:59", 1},
  };
  for (const auto& c : cases) {
    const std::string keyword(WideToSQLiteText(c.keyword.c_str()).get());
    SCOPED_TRACE(keyword);
    LocalDAL::HistoryQuery query;
    query.keyword = c.keyword;
    query.startTime = c.start;
    query.endTime = c.end;
    Records read;
    ASSERT_EQ(0, LocalDAL::CChatRecord::GetHistoryMsg("p", query, &read.v));
    std::string texts;
    for (size_t i = 0; i < read.size(); ++i) texts += read.Text(i) + "\n";

    std::string sql = kRuleSql;
    sql.replace(sql.find("KEYWORD"), 7, keyword);
    std::string time;
    if (!c.start.empty()) time += "AND datetime(m.stamp) >= '" + std::string(WideToSQLiteText(c.start.c_str()).get()) + "' ";
    if (!c.end.empty()) time += "AND datetime(m.stamp) <= '" + std::string(WideToSQLiteText(c.end.c_str()).get()) + "' ";
    sql.replace(sql.find("TIME"), 4, time);
    EXPECT_EQ(Rows(DB_MESSAGE, sql), texts);
    EXPECT_EQ(c.expected, read.size());
  }
}

}  // namespace
