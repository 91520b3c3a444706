// Discussion groups and their members, on the real DiscussMessage.db.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LocalDbTestSupport.h"
#include "localdb/DiscussGroupInfoDAL.h"

using LocalDAL::CDiscussGroupInfoDAL;

namespace {

// Fills a whole group record; `created` and `owner` are open because tests vary them. An empty
// `created` is passed on as it is, which leaves the date for the store to fill in, as the
// "undated" group shows.
CDiscussGroupRecord Group(const std::string& gid, const std::string& created = "2026-01-02 08:30:00",
                          const std::string& owner = "boss") {
  CDiscussGroupRecord g;
  g.gid = gid;
  g.name = "团队 " + gid;
  g.intro = "intro";
  g.kind = "normal";
  g.owner = owner;
  g.maxnumber = 50;
  g.approvalRule = "none";
  g.notice = "公告";
  g.sercreatetime = created;
  return g;
}

// Builds a member with fixed values apart from its key and nickname. No role is set here; the
// member test expects 0 in that column all the same.
CGroupMemberRecord Member(const std::string& gid, const std::string& pin, const std::string& nickname = "nick") {
  CGroupMemberRecord m;
  m.gid = gid;
  m.pin = pin;
  m.nickname = nickname;
  m.avatar = "a.png";
  m.sex = 1;
  m.kind = 2;
  m.namecard = "名片";
  return m;
}

class DiscussGroupTest : public localdbtest::UserDbTest {
 protected:
  // Runs SQL on the group file and gives the rows as text: columns joined by "|", a newline after
  // each row. Statements that succeed without rows give "", so comparing with "" also checks that
  // set-up SQL worked.
  std::string Sql(const std::string& sql) const { return Rows(DB_DISCUSSGROUP, sql); }
  // A message with one part under `gid`.
  void StoreMessage(const std::string& gid) {
    // Both inserts go in one call because last_insert_rowid() must still refer to the message just
    // added on the same connection. A failed ASSERT here ends this helper but not the calling
    // test.
    ASSERT_EQ("", Sql("INSERT INTO DiscussGroupMessage (gidID, [from]) VALUES ('" + gid + "', 'x'); "
                      "INSERT INTO DiscussGroupMsgInfo (msgID, message, messageType) VALUES (last_insert_rowid(), "
                      "'hi', 0);"));
  }
};

TEST_F(DiscussGroupTest, AddAGroupInsertsThenUpdatesKeepingTheOwner) {
  EXPECT_EQ(0, CDiscussGroupInfoDAL::AddAGroup(Group("g1")));
  CDiscussGroupRecord changed = Group("g1", "2026-02-03 10:00:00", "usurper");
  changed.name = "renamed";
  changed.maxnumber = 99;
  // The return value tells the cases apart: 0 for a new row, 1 when a row with this gid existed
  // and was updated.
  EXPECT_EQ(1, CDiscussGroupInfoDAL::AddAGroup(changed));
  // Name, limit and server time take the new values, while the owner stays "boss" although the
  // second record said "usurper".
  EXPECT_EQ("g1|renamed|boss|99|2026-02-03 10:00:00\n",
            Sql("SELECT gid, name, owner, maxnumber, sercreatetime FROM DiscussGroupInfo;"));

  CDiscussGroupUIRecord group;
  ASSERT_EQ(0, CDiscussGroupInfoDAL::GetGroupMsg("g1", &group));
  EXPECT_EQ("g1", group.gid);
  EXPECT_EQ(L"renamed", group.name);
  EXPECT_EQ(L"公告", group.notice);
  EXPECT_EQ(L"boss", group.owner);
  EXPECT_EQ("normal", group.kind);
  // A date other than today's is cut to month and day, so 2026-02-03 10:00:00 becomes 02-03.
  EXPECT_EQ(L"02-03", group.createTime);
  std::wstring name;
  ASSERT_EQ(0, CDiscussGroupInfoDAL::GetGroupNameByGid("g1", name));
  EXPECT_EQ(L"renamed", name);
}

TEST_F(DiscussGroupTest, MissingGroupLeavesOutputsAsTheyWere) {
  CDiscussGroupUIRecord group;
  group.gid = "kept";
  group.name = L"kept";
  // A gid that isn't stored still returns 0 and the outputs aren't cleared. A caller has to preset
  // them to notice that nothing was found.
  EXPECT_EQ(0, CDiscussGroupInfoDAL::GetGroupMsg("ghost", &group));
  EXPECT_EQ("kept", group.gid);
  EXPECT_EQ(L"kept", group.name);
  std::wstring name = L"kept";
  EXPECT_EQ(0, CDiscussGroupInfoDAL::GetGroupNameByGid("ghost", name));
  EXPECT_EQ(L"kept", name);
}

TEST_F(DiscussGroupTest, AddGroupsReplacesTheListButKeepsMessagesAndMembers) {
  // A null list is accepted and reported as success.
  ASSERT_EQ(0, CDiscussGroupInfoDAL::AddGroups(nullptr));
  ASSERT_EQ(0, CDiscussGroupInfoDAL::AddAGroup(Group("old")));
  StoreMessage("old");
  ASSERT_EQ(0, CDiscussGroupInfoDAL::AddAMember(Member("old", "p")));
  // The dates are deliberately out of order, so the newest-first result below can't come from the
  // order of insertion.
  std::vector<CDiscussGroupRecord> groups{Group("early", "2025-05-06 07:08:09"), Group("undated", ""),
                                          Group("late", "2026-01-01 00:00:00")};
  ASSERT_EQ(0, CDiscussGroupInfoDAL::AddGroups(&groups));
  // The empty date was replaced by the current local time. The pattern fixes today's date and lets
  // each underscore stand for one character of the time, since the exact second can't be known.
  EXPECT_EQ("undated|1\n",
            Sql("SELECT gid, sercreatetime LIKE date('now', 'localtime') || ' __:__:__' FROM DiscussGroupInfo "
                "WHERE gid = 'undated';"));
  // The message, its part and the member of "old" are still there although the group row itself
  // was replaced.
  EXPECT_EQ("1|1|1\n", Sql("SELECT (SELECT COUNT(*) FROM DiscussGroupMessage), (SELECT COUNT(*) FROM "
                           "DiscussGroupMsgInfo), (SELECT COUNT(*) FROM DiscussGroupMember);"));

  // One blank entry is there beforehand, so three groups make four entries and the results start
  // at index 1.
  std::vector<CDiscussGroupUIRecord> read(1);  // appended to
  ASSERT_EQ(0, CDiscussGroupInfoDAL::GetGroups(&read));
  ASSERT_EQ(4u, read.size());
  // Newest first; today's group shows hours and minutes, older ones month and day.
  EXPECT_EQ("undated", read[1].gid);
  EXPECT_EQ(5u, read[1].createTime.size());
  EXPECT_EQ(L':', read[1].createTime[2]);
  EXPECT_EQ("late", read[2].gid);
  EXPECT_EQ(L"01-01", read[2].createTime);
  EXPECT_EQ(L"05-06", read[3].createTime);

  // An empty list is a real replacement, by nothing, and so it clears the group table.
  std::vector<CDiscussGroupRecord> none;
  ASSERT_EQ(0, CDiscussGroupInfoDAL::AddGroups(&none));
  EXPECT_EQ("0\n", Sql("SELECT COUNT(*) FROM DiscussGroupInfo;"));
}

TEST_F(DiscussGroupTest, FailedGroupListKeepsThePreviousRows) {
  ASSERT_EQ(0, CDiscussGroupInfoDAL::AddAGroup(Group("kept")));
  std::vector<CDiscussGroupRecord> groups{Group("dup"), Group("dup")};
  // The second "dup" breaks the uniqueness of gid, and SQLite's constraint code 19 is returned
  // unchanged. The removal of the old rows and the first "dup" are rolled back with it, which
  // leaves "kept" as the single row.
  EXPECT_EQ(19, CDiscussGroupInfoDAL::AddGroups(&groups));
  EXPECT_EQ("kept\n", Sql("SELECT gid FROM DiscussGroupInfo;"));
}

TEST_F(DiscussGroupTest, DeleteAGroupRemovesEverythingOfItOrNothing) {
  // Two groups with the same set of rows, so that deleting one also shows that the other isn't
  // touched.
  for (const char* gid : {"gone", "kept"}) {
    ASSERT_EQ(0, CDiscussGroupInfoDAL::AddAGroup(Group(gid)));
    StoreMessage(gid);
    ASSERT_EQ(0, CDiscussGroupInfoDAL::AddAMember(Member(gid, "p")));
  }
  // Counts in the order groups, messages, message parts, members.
  const std::string counts =
      "SELECT (SELECT COUNT(*) FROM DiscussGroupInfo), (SELECT COUNT(*) FROM DiscussGroupMessage), "
      "(SELECT COUNT(*) FROM DiscussGroupMsgInfo), (SELECT COUNT(*) FROM DiscussGroupMember);";
  ASSERT_EQ(0, CDiscussGroupInfoDAL::DeleteAGroup("gone"));
  EXPECT_EQ("1|1|1|1\n", Sql(counts));
  EXPECT_EQ("kept\n", Sql("SELECT gidID FROM DiscussGroupMessage;"));

  // The last of the four deletes fails: the first three are undone.
  ASSERT_EQ("", Sql("CREATE TRIGGER refuse BEFORE DELETE ON DiscussGroupMember BEGIN "
                    "SELECT RAISE(ABORT, 'refused'); END;"));
  // RAISE(ABORT) surfaces as constraint code 19. Unchanged counts mean that the four deletes share
  // one transaction.
  EXPECT_EQ(19, CDiscussGroupInfoDAL::DeleteAGroup("kept"));
  EXPECT_EQ("1|1|1|1\n", Sql(counts));
}

TEST_F(DiscussGroupTest, AddAMemberKeepsOneRowPerPinAndMakesNoGroup) {
  ASSERT_EQ(0, CDiscussGroupInfoDAL::AddAMember(Member("nogroup", "p1", "first")));
  // The same gid and pin again overwrites the row, here the nickname. Unlike AddAGroup, the result
  // is 0 for an update too.
  ASSERT_EQ(0, CDiscussGroupInfoDAL::AddAMember(Member("nogroup", "p1", "second")));
  ASSERT_EQ(0, CDiscussGroupInfoDAL::AddAMember(Member("nogroup", "p2")));
  EXPECT_EQ("nogroup|p1|second|a.png|1|2|0|名片\nnogroup|p2|nick|a.png|1|2|0|名片\n",
            Sql("SELECT gid, pin, nickname, avatar, sex, kind, role, namecard FROM DiscussGroupMember ORDER BY pin;"));
  // Adding a single member doesn't create the group, in contrast to AddMembers below.
  EXPECT_EQ("0\n", Sql("SELECT COUNT(*) FROM DiscussGroupInfo;"));

  CDiscussGroupInfoDAL::DeleteAMember("nogroup", "p1");
  std::vector<CGroupMemberUIRecord> members;
  ASSERT_EQ(0, CDiscussGroupInfoDAL::GetGroupMembersByGid("nogroup", &members));
  ASSERT_EQ(1u, members.size());
  EXPECT_EQ(L"p2", members[0].pin);
  EXPECT_EQ(L"名片", members[0].namecard);
  EXPECT_EQ(1, members[0].sex);
  EXPECT_EQ(2, members[0].kind);
}

TEST_F(DiscussGroupTest, AddMembersReplacesTheRosterAndCreatesABareGroupRow) {
  std::vector<CGroupMemberRecord> first{Member("team", "a"), Member("team", "b")};
  // With no row for "team" yet, AddMembers makes one that has a NULL name but both time columns
  // filled.
  CDiscussGroupInfoDAL::AddMembers("team", &first);
  EXPECT_EQ("team|1|1|1\n", Sql("SELECT gid, name IS NULL, length(sercreatetime) > 0, length(createTime) > 0 "
                               "FROM DiscussGroupInfo;"));
  // The new roster drops "a" and "b". Both "c" entries are stored, so one row per pin is something
  // AddAMember takes care of, not a rule of the table.
  std::vector<CGroupMemberRecord> second{Member("team", "c"), Member("team", "c", "again")};
  CDiscussGroupInfoDAL::AddMembers("team", &second);
  EXPECT_EQ("c|nick\nc|again\n", Sql("SELECT pin, nickname FROM DiscussGroupMember ORDER BY id;"));
  EXPECT_EQ("1\n", Sql("SELECT COUNT(*) FROM DiscussGroupInfo;"));  // no second bare row

  std::vector<CGroupMemberUIRecord> members;
  ASSERT_EQ(0, CDiscussGroupInfoDAL::GetGroupMembersByGid("team", &members));
  EXPECT_EQ(2u, members.size());
}

}  // namespace
