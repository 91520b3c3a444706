// System notices on the real UserData.db, and the paging rule that every
// paged list of the notice, order and unified system message stores follows.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "test_sysmsg_support.h"

using LocalDAL::CSysMessage;
using LocalDAL::HistoryQuery;
using sysmsgtest::Ids;
using sysmsgtest::Notice;
using sysmsgtest::Order;
using sysmsgtest::Stats;
using sysmsgtest::Unified;
using Strings = std::vector<std::string>;

namespace {

// Exercises the notice calls of CSysMessage on a real database and then the paging shared by three
// message stores. Records go in through CSysMessage, while raw SQL through Rows inspects what was
// stored or forces states such as read flags, a refusing trigger or a dropped table. Notices of
// type 0 make up the unread count and the lists, whereas the top notice and the marking call take
// other types too. ApplyPagingRule is first checked alone with plain numbers; PagedListTest then
// sends one table of page requests through each store's list call.
class NoticeTest : public localdbtest::UserDbTest {
 protected:
  // Each row comes back as one line with its columns joined by '|'. Sorting by id makes the text
  // follow the order of insertion, so one string comparison covers row count, order and values.
  std::string Notices(const std::string& columns = "title, type, flag") const {
    return Rows(DB_BASE, "SELECT " + columns + " FROM SystemMessage ORDER BY id;");
  }
  void MarkRead(const std::string& title) const {
    // The title is pasted into the SQL text, so it must not contain a single quote. An UPDATE
    // prints nothing, hence the empty string.
    ASSERT_EQ("", Rows(DB_BASE, "UPDATE SystemMessage SET flag=1 WHERE title='" + title + "';"));
  }
};

TEST_F(NoticeTest, StoredNoticeReadsBackWithEveryField) {
  CSysMessageRecord stored = Notice(L"促销通知", 0, L"全场八折");
  stored.createtime = L"";  // kept empty, not replaced by the column default
  ASSERT_EQ(0, CSysMessage::AddMessage(stored));
  // quote() prints '' for an empty text and NULL for a missing value, which a plain column would
  // show alike.
  EXPECT_EQ("100|200|300|促销通知|全场八折|https://notice.example/促销通知|waiter01|0|0|''\n",
            Notices("noticeid, noticeLogId, outNoticeId, title, summary, url, receiver, type, flag, "
                    "quote(createtime)"));

  CSysMessageRecord top;
  ASSERT_EQ(0, CSysMessage::GetTopMessage(top));
  EXPECT_EQ(1, top.id);
  EXPECT_EQ(100, top.noticeid);
  EXPECT_EQ(200, top.noticeLogId);
  EXPECT_EQ(300, top.outNoticeId);
  EXPECT_EQ(L"促销通知", top.title);
  EXPECT_EQ(L"全场八折", top.summary);
  EXPECT_EQ(L"https://notice.example/促销通知", top.url);
  EXPECT_EQ(L"waiter01", top.receiver);
  EXPECT_EQ(L"", top.createtime);
  EXPECT_EQ(0, top.flag);
}

// Both lists the history synchronisation delivers replace what is stored.
TEST_F(NoticeTest, ListsReplaceTheStoredRowsAtomically) {
  // One entry per table, pairing the call that adds a single record with the one that takes a
  // list. Both work on plain texts, so the same steps can run against SystemMessage and
  // OrderMessage.
  struct Family {
    const char* table;
    const char* textColumn;
    std::function<int(const std::wstring&)> addOne;
    std::function<int(const std::vector<std::wstring>&)> addList;
  } families[] = {
      {"SystemMessage", "title", [](const std::wstring& t) { return CSysMessage::AddMessage(Notice(t)); },
       [](const std::vector<std::wstring>& texts) {
         std::vector<CSysMessageRecord> records;
         for (const std::wstring& t : texts) records.push_back(Notice(t));
         return CSysMessage::AddMessage(records);
       }},
      {"OrderMessage", "content", [](const std::wstring& t) { return CSysMessage::AddOrderMessage(Order(t)); },
       [](const std::vector<std::wstring>& texts) {
         std::vector<COrderMessageRecord> records;
         for (const std::wstring& t : texts) records.push_back(Order(t));
         return CSysMessage::AddOrderMessage(records);
       }},
  };
  for (const Family& family : families) {
    SCOPED_TRACE(family.table);
    const std::string table = family.table, column = family.textColumn;
    // Runs the query anew on each call. group_concat joins the texts with commas, so three rows a,
    // b and c give "a,b,c".
    auto stored = [&] { return Rows(DB_BASE, "SELECT group_concat(" + column + ") FROM " + table + ";"); };
    // Single adds append; the list calls below replace.
    for (const wchar_t* text : {L"a", L"b", L"c"}) ASSERT_EQ(0, family.addOne(text));

    // An empty list is a successful no-op and does not clear the table.
    ASSERT_EQ(0, family.addList({}));
    EXPECT_EQ("a,b,c\n", stored());
    ASSERT_EQ(0, family.addList({L"only"}));
    EXPECT_EQ("only\n", stored());
    ASSERT_EQ(0, family.addList({L"x", L"y"}));
    EXPECT_EQ("x,y\n", stored());

    // A record that fails half-way keeps what was stored before.
    ASSERT_EQ("", Rows(DB_BASE, "CREATE TRIGGER refuse" + table + " BEFORE INSERT ON " + table + " WHEN NEW." + column +
                                    " = 'bad' BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
    // 19 is SQLITE_CONSTRAINT, raised by the trigger on the second record. RAISE(ABORT) undoes
    // just the failing INSERT, so getting "x,y" back means the store itself rolled back the
    // removal of the old rows and the insert of "new".
    EXPECT_EQ(19, family.addList({L"new", L"bad"}));
    EXPECT_EQ("x,y\n", stored());
  }
}

TEST_F(NoticeTest, NoticesOfOtherTypesOnlyShowAsTopAndInMarking) {
  ASSERT_EQ(0, CSysMessage::AddMessage(Notice(L"typed", 3)));

  EXPECT_EQ(0, CSysMessage::GetNotReadCount());
  // Starts at an impossible value so that the 0 below proves the count was written, although the
  // record stays as it was.
  int count = -5;
  CSysMessageRecord untouched = Notice(L"caller's");
  ASSERT_EQ(0, CSysMessage::GetSysMessage(count, untouched));
  EXPECT_EQ(0, count);
  EXPECT_EQ(L"caller's", untouched.title);
  std::vector<MsgReadStat> stats;
  std::vector<CSysMessageRecord> records;
  ASSERT_EQ(0, CSysMessage::GetNotReadMsgByType(stats, records));
  EXPECT_TRUE(records.empty());
  EXPECT_TRUE(stats.empty());
  HistoryQuery query;
  ASSERT_EQ(0, CSysMessage::GetAllMessage(query, records));
  EXPECT_TRUE(records.empty());

  CSysMessageRecord top;
  // The top notice is picked among unread rows of any type, unlike the calls above, which pass
  // over type 3.
  ASSERT_EQ(0, CSysMessage::GetTopMessage(top));
  EXPECT_EQ(L"typed", top.title);
  EXPECT_EQ(3, top.type);

  // -1 marks every unread notice and a positive id just that one. With a single stored row both
  // must report the same.
  for (int id : {-1, top.id}) {
    SCOPED_TRACE(id);
    // The first pass has already marked the row; without this reset the second would have nothing
    // to report.
    ASSERT_EQ("", Rows(DB_BASE, "UPDATE SystemMessage SET flag=0;"));
    stats.clear();
    ASSERT_EQ(0, CSysMessage::SetNoticeFlag(stats, id));
    // In these texts the second number is the type and the third is how many rows were turned
    // read. The last is 0 for the marking calls and 1 for the unread lists.
    EXPECT_EQ(Strings{"-1,3,1,0"}, Stats(stats));
    CSysMessageRecord none = Notice(L"caller's");
    // -1 means that no unread notice is left, as opposed to the 1 a failing query gives.
    EXPECT_EQ(-1, CSysMessage::GetTopMessage(none));
    EXPECT_EQ(L"caller's", none.title);
  }
}

TEST_F(NoticeTest, UnreadListReturnsOldestFirstAndMarksThemRead) {
  for (const wchar_t* title : {L"first", L"read", L"second", L"third"}) {
    ASSERT_EQ(0, CSysMessage::AddMessage(Notice(title)));
  }
  ASSERT_EQ(0, CSysMessage::AddMessage(Notice(L"other type", 2)));
  MarkRead("read");

  EXPECT_EQ(3, CSysMessage::GetNotReadCount());
  int count = 0;
  CSysMessageRecord newest;
  // Yields the newest unread notice of type 0: "third" with id 4, not the later "other type" with
  // id 5.
  ASSERT_EQ(0, CSysMessage::GetSysMessage(count, newest));
  EXPECT_EQ(3, count);
  EXPECT_EQ(L"third", newest.title);
  EXPECT_EQ(0, newest.type);

  std::vector<MsgReadStat> stats;
  std::vector<CSysMessageRecord> records;
  ASSERT_EQ(0, CSysMessage::GetNotReadMsgByType(stats, records));
  // Id 2 is missing because it was already read, and id 5 because of its type.
  EXPECT_EQ((std::vector<int>{1, 3, 4}), Ids(records));
  EXPECT_EQ(Strings{"-1,0,3,1"}, Stats(stats));
  // Fetching the list marked the rows it returned; the notice of type 2 stays unread.
  EXPECT_EQ("first|0|1\nread|0|1\nsecond|0|1\nthird|0|1\nother type|2|0\n", Notices());

  // Nothing is unread any more, so nothing is appended, and the entries of the first call stay in
  // both vectors.
  ASSERT_EQ(0, CSysMessage::GetNotReadMsgByType(stats, records));
  EXPECT_EQ(3u, records.size());
  EXPECT_EQ(1u, stats.size());
  EXPECT_EQ(0, CSysMessage::GetNotReadCount());
}

TEST_F(NoticeTest, MarkingReportsWhatItTurnedRead) {
  // Gives ids 1, 3 and 5 type 0, and ids 2 and 4 type 2.
  for (int type : {0, 2, 0, 2, 0}) ASSERT_EQ(0, CSysMessage::AddMessage(Notice(L"n", type)));
  ASSERT_EQ("", Rows(DB_BASE, "UPDATE SystemMessage SET flag=1 WHERE id=5;"));

  std::vector<MsgReadStat> stats;
  ASSERT_EQ(0, CSysMessage::SetNoticeFlag(stats, 2));
  EXPECT_EQ(Strings{"-1,2,1,0"}, Stats(stats));
  // A read or missing notice reports nothing.
  for (int id : {2, 5, 99}) ASSERT_EQ(0, CSysMessage::SetNoticeFlag(stats, id));
  // Results are appended to the vector, so an unchanged size shows that the three calls added no
  // entry.
  EXPECT_EQ(1u, stats.size());

  stats.clear();
  ASSERT_EQ(0, CSysMessage::SetNoticeFlag(stats, -1));
  // Ids 1, 3 and 4 were still unread: two rows of type 0 and one of type 2, reported as one entry
  // per type in ascending order. Id 2 was marked earlier and id 5 by the raw update.
  EXPECT_EQ((Strings{"-1,0,2,0", "-1,2,1,0"}), Stats(stats));
  EXPECT_EQ("1|1|1|1|1\n", Rows(DB_BASE, "SELECT group_concat(flag, '|') FROM SystemMessage;"));
  ASSERT_EQ(0, CSysMessage::SetNoticeFlag(stats, -1));
  EXPECT_EQ(2u, stats.size());
}

TEST_F(NoticeTest, PagedListFiltersByKeywordAndTime) {
  ASSERT_EQ(0, CSysMessage::AddMessage(Notice(L"Price change", 0, L"", L"2026-03-01 08:00:00")));        // 1
  ASSERT_EQ(0, CSysMessage::AddMessage(Notice(L"维护", 0, L"price list", L"2026-03-02 12:30:00.250")));  // 2
  ASSERT_EQ(0, CSysMessage::AddMessage(Notice(L"prize", 0, L"", L"2026-03-03 23:59:59")));               // 3
  ASSERT_EQ(0, CSysMessage::AddMessage(Notice(L"price typed", 4, L"", L"2026-03-02 09:00:00")));         // 4
  ASSERT_EQ(0, CSysMessage::AddMessage(Notice(L"price no date", 0, L"", L"yesterday")));                 // 5
  MarkRead("prize");

  // Each case holds keyword, lower bound, upper bound and the expected ids; both bounds are
  // inclusive and an empty text switches its filter off. Row 4 appears nowhere because its type is
  // not 0. For "price" within 2026-03-02, row 1 is a day too early and row 5 has no usable date,
  // which leaves row 2.
  sysmsgtest::ExpectFilterCases(
      {
          {L"", L"", L"", {1, 2, 3, 5}},
          {L"price", L"", L"", {1, 2, 5}},     // title or summary, ASCII case ignored
          {L"pri_e", L"", L"", {1, 2, 3, 5}},  // "_" and "%" stay wildcards
          {L"e%ch", L"", L"", {1}},
          {L"维护", L"", L"", {2}},
          {L"", L"2026-03-02 00:00:00", L"", {2, 3}},  // a stamp that is no date never matches a bound
          {L"", L"", L"2026-03-02 12:30:00", {1, 2}},  // fractions count as the same second
          {L"", L"2026-03-01 08:00:00", L"2026-03-03 23:59:59", {1, 2, 3}},
          {L"price", L"2026-03-02 00:00:00", L"2026-03-02 23:59:59", {2}},
          {L"missing", L"", L"", {}},
      },
      [](HistoryQuery& query, const std::vector<int>&, std::vector<int>& ids) {
        std::vector<CSysMessageRecord> records;
        const int result = CSysMessage::GetAllMessage(query, records);
        ids = Ids(records);
        return result;
      });
  // The list shows read notices with their flag.
  HistoryQuery query;
  query.keyword = L"prize";
  std::vector<CSysMessageRecord> records;
  ASSERT_EQ(0, CSysMessage::GetAllMessage(query, records));
  ASSERT_EQ(1u, records.size());
  EXPECT_EQ(1, records[0].flag);
  EXPECT_EQ(L"2026-03-03 23:59:59", records[0].createtime);
}

TEST_F(NoticeTest, FailuresBecomeResultCodes) {
  ASSERT_EQ(0, CSysMessage::AddMessage(Notice(L"kept")));
  // With the table gone, each statement on it fails with SQLITE_ERROR, which is 1.
  ASSERT_EQ("", Rows(DB_BASE, "DROP TABLE SystemMessage;"));

  EXPECT_EQ(1, CSysMessage::AddMessage(Notice(L"x")));
  EXPECT_EQ(1, CSysMessage::AddMessage(std::vector<CSysMessageRecord>{Notice(L"x")}));
  CSysMessageRecord record;
  EXPECT_EQ(1, CSysMessage::GetTopMessage(record));
  int count = 7;
  EXPECT_EQ(-1, CSysMessage::GetSysMessage(count, record));
  // The count is reset even though the query failed, so the caller's 7 does not survive.
  EXPECT_EQ(0, count);
  // The return value is itself the count here, so a failure needs a negative number; 1 would read
  // as one unread notice.
  EXPECT_EQ(-1, CSysMessage::GetNotReadCount());
  std::vector<MsgReadStat> stats;
  EXPECT_EQ(-1, CSysMessage::SetNoticeFlag(stats, -1));
  std::vector<CSysMessageRecord> records{Notice(L"caller's")};
  EXPECT_EQ(1, CSysMessage::GetNotReadMsgByType(stats, records));
  EXPECT_EQ(1u, records.size());  // unread lists keep what the caller had
  HistoryQuery query;
  EXPECT_EQ(1, CSysMessage::GetAllMessage(query, records));
  EXPECT_TRUE(records.empty());  // a failed page leaves no stale rows behind
}

// ------------------------------------------------------------ paging rule

TEST(PagingRule, SettlesPageAndOffset) {
  // Pages count from 1, and a page below 1 or past the end becomes the last one. 25 rows of size
  // 10 make 3 pages, so page 4 turns into 3 with offset (3 - 1) * 10 = 20. A size of 0 or less
  // puts all rows on one page, and no rows give page 0.
  struct Case {
    int count, pageSize, page;
    bool rows;
    // The cases near INT_MAX guard the arithmetic. 2147483647 rows of size 2 make 1073741824
    // pages; the last offset, 2147483646, still fits an int, but page times size would not.
    // Rounding up with count + pageSize would likewise overflow for one row of size INT_MAX.
    int wantSize, wantPage, wantPageCount, wantOffset;
  } cases[] = {
      {0, 10, 2, false, 10, 0, 0, 0},
      {25, 10, 1, true, 10, 1, 3, 0},
      {25, 10, 3, true, 10, 3, 3, 20},
      {25, 10, 0, true, 10, 3, 3, 20},
      {25, 10, -4, true, 10, 3, 3, 20},
      {25, 10, 4, true, 10, 3, 3, 20},
      {25, 0, 7, true, 25, 1, 1, 0},
      {25, -3, 0, true, 25, 1, 1, 0},
      {20, 10, 2, true, 10, 2, 2, 10},
      {1, INT_MAX, 1, true, INT_MAX, 1, 1, 0},
      {INT_MAX, 2, INT_MAX, true, 2, INT_MAX / 2 + 1, INT_MAX / 2 + 1, INT_MAX - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " rows, size " << c.pageSize << ", page " << c.page);
    HistoryQuery query;
    query.pageSize = c.pageSize;
    query.page = c.page;
    // No valid offset is negative, so a result that was not written would show up.
    int offset = -1;
    EXPECT_EQ(c.rows, LocalDAL::ApplyPagingRule(c.count, query, offset));
    EXPECT_EQ(c.wantSize, query.pageSize);
    EXPECT_EQ(c.wantPage, query.page);
    EXPECT_EQ(c.wantPageCount, query.pageCount);
    EXPECT_EQ(c.wantOffset, offset);
  }
}

// Every paged list of the stores: 25 matching rows among others that do not
// match, paged by the same table of requests.
class PagedListTest : public NoticeTest {
 protected:
  using Reader = std::function<int(HistoryQuery&, std::vector<int>&)>;

  // Adapts one store to the shared test: the reader reduces its own record type to ids, which is
  // what the cases compare.
  struct PagedList {
    const char* name;
    std::function<void(int)> store;  // stores matching row i (1..25) and a row that does not match
    Reader read;
  };

  static std::vector<PagedList> Lists() {
    return {
        {"notices",
         [](int i) {
           CSysMessage::AddMessage(Notice(L"match " + std::to_wstring(i)));
           // The text matches the keyword too, so only the type filter can keep this row out.
           CSysMessage::AddMessage(Notice(L"match typed", 1));
         },
         [](HistoryQuery& q, std::vector<int>& ids) {
           std::vector<CSysMessageRecord> records;
           int result = CSysMessage::GetAllMessage(q, records);
           ids = Ids(records);
           return result;
         }},
        {"order messages",
         [](int i) {
           CSysMessage::AddOrderMessage(Order(L"match " + std::to_wstring(i)));
           // Here the keyword has to do the excluding, since the order list has no type filter.
           CSysMessage::AddOrderMessage(Order(L"other"));
         },
         [](HistoryQuery& q, std::vector<int>& ids) {
           std::vector<COrderMessageRecord> records;
           int result = CSysMessage::GetAllOrderMessage(q, records);
           ids = Ids(records);
           return result;
         }},
        {"unified system messages",
         [](int i) {
           CSysMessage::AddSysMessage(Unified(2, 10, L"match " + std::to_wstring(i)));
           // Matches the keyword but carries subtype 11, while the reader below asks for 10.
           CSysMessage::AddSysMessage(Unified(2, 11, L"match other subtype"));
         },
         [](HistoryQuery& q, std::vector<int>& ids) {
           std::vector<CUnifiedSysMsgRecord> records;
           int result = CSysMessage::GetAllSysMsgByTypes(q, records, {10});
           ids = Ids(records);
           return result;
         }},
    };
  }
};

TEST_F(PagedListTest, EveryListPagesAlike) {
  struct Case {
    int pageSize, page;
    int wantSize, wantPage, wantPageCount, first, rows;  // rows of the page from the first'th match
  } cases[] = {
      {10, 1, 10, 1, 3, 1, 10},  {10, 2, 10, 2, 3, 11, 10}, {10, 3, 10, 3, 3, 21, 5}, {10, 0, 10, 3, 3, 21, 5},
      {10, -1, 10, 3, 3, 21, 5}, {10, 4, 10, 3, 3, 21, 5},  {0, 9, 25, 1, 1, 1, 25},  {-2, 0, 25, 1, 1, 1, 25},
      {25, 1, 25, 1, 1, 1, 25},  {1, 25, 1, 25, 25, 25, 1}, {7, 4, 7, 4, 4, 22, 4},
  };
  for (const PagedList& list : Lists()) {
    SCOPED_TRACE(list.name);
    // The tables have to exist before the raw deletes can run.
    Create(DB_BASE);
    // Clearing sqlite_sequence makes AUTOINCREMENT start at 1 again, which the odd-id calculation
    // below depends on.
    ASSERT_EQ("", Rows(DB_BASE,
                       "DELETE FROM SystemMessage; DELETE FROM OrderMessage; "
                       "DELETE FROM UnifiedSystemMessage; DELETE FROM sqlite_sequence;"));
    // Call i writes the match with id 2i - 1 and then the other row with id 2i.
    for (int i = 1; i <= 25; ++i) list.store(i);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "size " << c.pageSize << ", page " << c.page);
      HistoryQuery query;
      query.keyword = L"match";
      query.pageSize = c.pageSize;
      query.page = c.page;
      std::vector<int> ids;
      ASSERT_EQ(0, list.read(query, ids));
      EXPECT_EQ(c.wantSize, query.pageSize);
      EXPECT_EQ(c.wantPage, query.page);
      EXPECT_EQ(c.wantPageCount, query.pageCount);
      std::vector<int> want;
      // Size 7, page 4 skips 21 matches and starts at the 22nd, so its four ids are 43, 45, 47 and
      // 49.
      for (int k = 0; k < c.rows; ++k) want.push_back(2 * (c.first + k) - 1);  // matches have odd ids
      EXPECT_EQ(want, ids);
    }
    // Nothing matching: page and page count become 0, the page size stays.
    HistoryQuery none;
    none.keyword = L"no such text";
    none.pageSize = 10;
    none.page = 2;
    // A stale value, so that the 0 expected below proves the call overwrote it.
    none.pageCount = 9;
    std::vector<int> ids;
    ASSERT_EQ(0, list.read(none, ids));
    EXPECT_TRUE(ids.empty());
    EXPECT_EQ(0, none.page);
    EXPECT_EQ(0, none.pageCount);
    EXPECT_EQ(10, none.pageSize);
  }
}

}  // namespace
