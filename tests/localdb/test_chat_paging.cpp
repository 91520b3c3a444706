// One table of page requests run against every paged message read: the
// local chat history, the fetched history and the discussion groups.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ChatStoreTestSupport.h"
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
