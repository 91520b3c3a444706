// Skill groups on the real UserData.db.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LocalDbTestSupport.h"
#include "localdb/SkillGroup.h"

using LocalDAL::CSkillGroup;

namespace {

// Sets only the id and the name. The other fields keep the values a new CKwGroup has.
CKwGroup Group(int id, const std::string& name) {
  CKwGroup group;
  group.groupId = id;
  group.groupName = name;
  return group;
}

// Puts the list into one string in its own order, so a single comparison covers ids, names and
// order.
std::string Names(const std::vector<CKwGroup>& groups) {
  std::string names;
  for (const CKwGroup& group : groups) names += std::to_string(group.groupId) + ":" + group.groupName + ";";
  return names;
}

class SkillGroupTest : public localdbtest::UserDbTest {};

TEST_F(SkillGroupTest, ListReplacesTheStoredGroups) {
  ASSERT_EQ(0, CSkillGroup::InitKwGroup({Group(5, "售前组"), Group(7, "after-sales")}));
  // The groups are stored with type 1, in list order.
  EXPECT_EQ("5|售前组|1\n7|after-sales|1\n",
            Rows(DB_BASE, "SELECT groupID, groupName, type FROM SkillGroup ORDER BY id;"));
  // The entry already present shows that reading appends to the caller's list.
  std::vector<CKwGroup> groups{Group(1, "caller's")};
  ASSERT_EQ(0, CSkillGroup::GetKwGroup(groups));
  EXPECT_EQ("1:caller's;5:售前组;7:after-sales;", Names(groups));
  // Status and work time do not come from the table, so they read as -1 and empty.
  EXPECT_EQ(-1, groups[1].status);
  EXPECT_EQ("", groups[1].workTime);

  // The new list replaces the old one completely: group 5 is gone, not merged.
  ASSERT_EQ(0, CSkillGroup::InitKwGroup({Group(7, "after-sales")}));
  groups.clear();
  ASSERT_EQ(0, CSkillGroup::GetKwGroup(groups));
  EXPECT_EQ("7:after-sales;", Names(groups));

  ASSERT_EQ(0, CSkillGroup::InitKwGroup({}));
  groups.clear();
  ASSERT_EQ(0, CSkillGroup::GetKwGroup(groups));
  EXPECT_TRUE(groups.empty());
}

TEST_F(SkillGroupTest, OnlyGroupsOfTheSkillTypeAreTouched) {
  Create(DB_BASE);
  // Group 9 exists here with type 2. InitKwGroup can still store its own group 9, and neither the
  // read nor the clearing touches this row.
  ASSERT_EQ("", Rows(DB_BASE, "INSERT INTO SkillGroup (groupID, groupName, type) VALUES (9, 'other kind', 2);"));
  ASSERT_EQ(0, CSkillGroup::InitKwGroup({Group(9, "skill")}));
  std::vector<CKwGroup> groups;
  ASSERT_EQ(0, CSkillGroup::GetKwGroup(groups));
  EXPECT_EQ("9:skill;", Names(groups));
  ASSERT_EQ(0, CSkillGroup::InitKwGroup({}));
  EXPECT_EQ("9|other kind|2\n", Rows(DB_BASE, "SELECT groupID, groupName, type FROM SkillGroup;"));
}

TEST_F(SkillGroupTest, DuplicateIdFailsAndKeepsThePreviousGroups) {
  ASSERT_EQ(0, CSkillGroup::InitKwGroup({Group(5, "kept")}));
  // Group 6 and the first 5 are accepted before the second 5 fails with 19. Those inserts and the
  // removal of "kept" must all be undone.
  EXPECT_EQ(19, CSkillGroup::InitKwGroup({Group(6, "new"), Group(5, "a"), Group(5, "b")}));
  std::vector<CKwGroup> groups;
  ASSERT_EQ(0, CSkillGroup::GetKwGroup(groups));
  EXPECT_EQ("5:kept;", Names(groups));

  ASSERT_EQ("", Rows(DB_BASE, "DROP TABLE SkillGroup;"));
  EXPECT_EQ(1, CSkillGroup::InitKwGroup({Group(5, "x")}));
  EXPECT_EQ(1, CSkillGroup::GetKwGroup(groups));
  // The failed read leaves the list as it was, with the one entry from the earlier read.
  EXPECT_EQ(1u, groups.size());
}

}  // namespace
