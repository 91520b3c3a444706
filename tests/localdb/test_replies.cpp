// Quick-reply groups with their phrases and the automatic replies on the real
// UserData.db, read back with the sqlcipher shell.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LocalDbTestSupport.h"
#include "localdb/FastReply.h"

using LocalDAL::CFastReply;

namespace {

// Only id and text are set. The index is left alone, since the stored order comes from the
// position in the list.
CReplyTextRecord Text(int id, const std::wstring& text) {
  CReplyTextRecord record;
  record.id = id;
  record.text = text;
  return record;
}

// Takes the phrases by value so that they can be moved into the record. The braces fill id, name
// and phrases in that order.
CFastReplyGroupRecord Group(int id, const std::wstring& name, std::vector<CReplyTextRecord> phrases) {
  return {id, name, std::move(phrases)};
}

// "id:text" of each entry, with its index when `indexed`.
std::wstring Describe(const std::vector<CReplyTextRecord>& list, bool indexed = false) {
  // Every entry is followed by a space, so the expected strings end in one too, and an empty list
  // gives an empty string.
  std::wstring out;
  for (const CReplyTextRecord& r : list) {
    if (indexed) out += std::to_wstring(r.index) + L"@";
    out += std::to_wstring(r.id) + L":" + r.text + L" ";
  }
  return out;
}

// Tests replace the stored replies through CFastReply and look at the result twice: with SQL for
// ids, types and order numbers, and through the class's getters for what a caller receives.
class RepliesTest : public localdbtest::UserDbTest {
 protected:
  // Groups A (id 20, two phrases) and B (id 10, one phrase), in that order.
  static std::vector<CFastReplyGroupRecord> TwoGroups() {
    // The first group has the higher id, so a result sorted by id cannot pass for one in list
    // order. The quotes in the name check that it reaches the table as data.
    return {Group(20, L"售前 'A'", {Text(101, L"您好，在的"), Text(102, L"稍等")}),
            Group(10, L"B", {Text(103, L"谢谢")})};
  }
  // Sorted by phrase id, with the columns id, group, type and order number. The message text is
  // left out.
  std::string Phrases() const {
    return Rows(DB_BASE, "SELECT id, groupID, type, orderid FROM ReplyMessage ORDER BY id;");
  }
};

TEST_F(RepliesTest, GroupsAndPhrasesKeepListOrderWithPhrasesNumberedAcrossGroups) {
  ASSERT_EQ(0, CFastReply::AddFastReplyGroup(TwoGroups()));
  EXPECT_EQ("20|售前 'A'|1\n10|B|2\n", Rows(DB_BASE, "SELECT id, name, orderid FROM FastReplyGroup ORDER BY orderid;"));
  // The order number runs on from one group to the next: 101 and 102 get 1 and 2, and 103 in the
  // second group gets 3 and does not restart at 1. Phrases of this class are stored with type 3.
  EXPECT_EQ("101|20|3|1\n102|20|3|2\n103|10|3|3\n", Phrases());
  EXPECT_EQ("您好，在的\n", Rows(DB_BASE, "SELECT message FROM ReplyMessage WHERE id = 101;"));

  std::vector<CFastReplyGroupRecord> groups;
  ASSERT_EQ(0, CFastReply::GetFastReplyGroup(groups));
  ASSERT_EQ(2u, groups.size());
  EXPECT_EQ(20, groups[0].id);
  EXPECT_EQ(L"售前 'A'", groups[0].name);
  EXPECT_EQ(10, groups[1].id);
  // Reading groups fills in id and name only. The phrases have to be fetched group by group with
  // GetFastReplyMessage.
  EXPECT_TRUE(groups[0].phrases.empty());

  // The entry already in the list shows that the read appends and does not clear.
  std::vector<CReplyTextRecord> phrases{Text(1, L"kept")};
  ASSERT_EQ(0, CFastReply::GetFastReplyMessage(20, phrases));
  EXPECT_EQ(L"1:kept 101:您好，在的 102:稍等 ", Describe(phrases));
  phrases.clear();
  ASSERT_EQ(0, CFastReply::GetFastReplyMessage(10, phrases));
  EXPECT_EQ(L"103:谢谢 ", Describe(phrases));
}

TEST_F(RepliesTest, ReplacementLeavesPhrasesOfOtherTypesAloneAndHidden) {
  ASSERT_EQ(0, CFastReply::AddFastReplyGroup(TwoGroups()));
  // This row shares group 10 but has type 1. With order number 0 it would come first if the read
  // did not filter by type.
  ASSERT_EQ("", Rows(DB_BASE, "INSERT INTO ReplyMessage (id, message, groupID, type, orderid) "
                              "VALUES (500, 'other kind', 10, 1, 0);"));
  // The new list replaces everything of type 3: group 20 and phrases 101 to 103 disappear, and
  // numbering restarts at 1 for phrase 104.
  ASSERT_EQ(0, CFastReply::AddFastReplyGroup({Group(10, L"B2", {Text(104, L"new")})}));
  EXPECT_EQ("104|10|3|1\n500|10|1|0\n", Phrases());
  std::vector<CReplyTextRecord> phrases;
  ASSERT_EQ(0, CFastReply::GetFastReplyMessage(10, phrases));
  EXPECT_EQ(L"104:new ", Describe(phrases));

  // An empty list is valid and clears all groups and their type 3 phrases, while row 500 stays.
  ASSERT_EQ(0, CFastReply::AddFastReplyGroup({}));
  EXPECT_EQ("0\n", Rows(DB_BASE, "SELECT COUNT(*) FROM FastReplyGroup;"));
  EXPECT_EQ("500|10|1|0\n", Phrases());
}

TEST_F(RepliesTest, AConflictingListFailsWholeAndKeepsThePreviousReplies) {
  // Each list breaks uniqueness of an id in its own way. Phrase ids must be unique across groups,
  // and also against rows of other types: 500 is not deleted by the replacement, so inserting it
  // again collides.
  struct Case {
    const char* what;
    std::vector<CFastReplyGroupRecord> groups;
  } cases[] = {
      {"group id twice", {Group(1, L"x", {}), Group(1, L"y", {})}},
      {"phrase id twice", {Group(1, L"x", {Text(7, L"a")}), Group(2, L"y", {Text(7, L"b")})}},
      {"phrase id of a kept other kind", {Group(1, L"x", {Text(500, L"a")})}},
  };
  ASSERT_EQ(0, CFastReply::AddFastReplyGroup(TwoGroups()));
  ASSERT_EQ("", Rows(DB_BASE, "INSERT INTO ReplyMessage (id, message, groupID, type, orderid) "
                              "VALUES (500, 'other kind', 10, 1, 0);"));
  // A replacement removes old rows before it fails on a new one, so equality with this snapshot
  // shows that the removal is undone as well.
  const std::string before = Phrases();
  for (const Case& c : cases) {
    EXPECT_EQ(19, CFastReply::AddFastReplyGroup(c.groups)) << c.what;
    EXPECT_EQ(before, Phrases()) << c.what;
    EXPECT_EQ("20\n10\n", Rows(DB_BASE, "SELECT id FROM FastReplyGroup ORDER BY orderid;")) << c.what;
  }
}

TEST_F(RepliesTest, AutomaticRepliesAreReadByIdAndNumberedOnFromTheList) {
  // The ids 7, 3, 5 are out of order on purpose: autoid follows the list, while reading sorts by
  // id.
  ASSERT_EQ(0, CFastReply::AddAutoReply({Text(7, L"seven"), Text(3, L"稍后回复"), Text(5, L"five")}));
  EXPECT_EQ("1|7|seven\n2|3|稍后回复\n3|5|five\n", Rows(DB_BASE, "SELECT autoid, id, content FROM AutoReply;"));

  std::vector<CReplyTextRecord> replies;
  ASSERT_EQ(0, CFastReply::GetAutoReply(replies));
  EXPECT_EQ(L"0@3:稍后回复 1@5:five 2@7:seven ", Describe(replies, true));
  // Cutting the list to two entries keeps ids 3 and 5. The next read appends all three replies,
  // and their index continues from the list size: 2, 3, 4.
  replies.resize(2);
  ASSERT_EQ(0, CFastReply::GetAutoReply(replies));
  EXPECT_EQ(L"0@3:稍后回复 1@5:five 2@3:稍后回复 3@5:five 4@7:seven ", Describe(replies, true));

  ASSERT_EQ(0, CFastReply::AddAutoReply({Text(9, L"only")}));
  replies.clear();
  ASSERT_EQ(0, CFastReply::GetAutoReply(replies));
  EXPECT_EQ(L"0@9:only ", Describe(replies, true));
}

TEST_F(RepliesTest, AFailedAutomaticReplacementKeepsTheOldReplies) {
  ASSERT_EQ(0, CFastReply::AddAutoReply({Text(1, L"old")}));
  // The trigger refuses one text only, so 'fine' is inserted before 'bad' fails. RAISE(ABORT) is
  // reported as a constraint error, 19.
  ASSERT_EQ("", Rows(DB_BASE, "CREATE TRIGGER refuse BEFORE INSERT ON AutoReply WHEN NEW.content = 'bad' "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END;"));
  EXPECT_EQ(19, CFastReply::AddAutoReply({Text(2, L"fine"), Text(3, L"bad")}));
  // Neither the deletion of 'old' nor the insert of 'fine' may survive the failure.
  EXPECT_EQ("1|old\n", Rows(DB_BASE, "SELECT id, content FROM AutoReply;"));
  ASSERT_EQ(0, CFastReply::AddAutoReply({}));
  EXPECT_EQ("0\n", Rows(DB_BASE, "SELECT COUNT(*) FROM AutoReply;"));
}

}  // namespace
