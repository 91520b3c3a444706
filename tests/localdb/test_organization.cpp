// The organisation tree and the colleagues in it, on the real UserData.db.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "LocalDbTestSupport.h"
#include "localdb/Organization.h"

using LocalDAL::COrganization;

namespace {

// Checks how received groups and colleagues are stored, replaced and looked up. Groups live in
// Organization, and users in two tables: AddOrganization2 writes OrganizationUser and drops the
// received pins from NewOrganizationUser, which UpdateOrgUser then fills. That order matters, and
// the fixture's Receive follows it. The tests look at both user tables with raw SQL, because the
// member list reads from NewOrganizationUser and a stale row in either would otherwise go
// unnoticed.
COrgGroupRecord Group(int id, const std::wstring& name, int father, const std::string& type = "dept") {
  COrgGroupRecord group;
  group.id = id;
  group.GroupName = name;
  group.FatherGroup = father;
  group.GroupType = type;
  return group;
}

COrgUserRecord User(const std::wstring& pin, int groupId, const std::wstring& nickname = L"", bool male = false) {
  COrgUserRecord user;
  user.pin = pin;
  user.GroupID = groupId;
  // Without a nickname the pin supplies one, p0 giving "p0_nick", so tests can predict the stored
  // value.
  user.nickname = nickname.empty() ? pin + L"_nick" : nickname;
  user.type = 1;
  user.UserImage = L"http://img/" + pin;
  user.bMale = male;
  user.userType = "staff";
  return user;
}

class OrganizationTest : public localdbtest::UserDbTest {
 protected:
  // Takes the table name so that the same query can compare both user tables.
  std::string Users(const char* table) const {
    return Rows(DB_BASE, std::string("SELECT pin, GroupID FROM ") + table + " ORDER BY pin, GroupID;");
  }
  // Both user tables filled as the data centre fills them.
  static void Receive(std::vector<COrgGroupRecord> groups, bool replaceChildren, int parentId,
                      const std::vector<COrgUserRecord>& users) {
    // Must come first: it deletes the rows of the received pins from NewOrganizationUser, so
    // running it after UpdateOrgUser would remove what that call had just written.
    ASSERT_EQ(0, COrganization::AddOrganization2(groups, replaceChildren, parentId, users));
    ASSERT_EQ(0, COrganization::UpdateOrgUser(users));
  }
};

TEST_F(OrganizationTest, ReceivedTreeIsStoredAndReadBack) {
  std::vector<COrgGroupRecord> groups{Group(10, L"售后部", -1), Group(11, L"Sales", -1, "shop")};
  ASSERT_EQ(0, COrganization::AddOrganization2(groups, true, -1,
                                               {User(L"alice", 10, L"爱丽丝", true), User(L"bob", 11)}));
  // The users go to OrganizationUser only until UpdateOrgUser follows.
  EXPECT_EQ("alice|10\nbob|11\n", Users("OrganizationUser"));
  EXPECT_EQ("", Users("NewOrganizationUser"));
  ASSERT_EQ(0, COrganization::UpdateOrgUser({User(L"alice", 10, L"爱丽丝", true), User(L"bob", 11)}));
  EXPECT_EQ("10|售后部|-1|dept\n11|Sales|-1|shop\n",
            Rows(DB_BASE, "SELECT id, GroupName, FatherGroup, GroupType FROM Organization ORDER BY id;"));
  EXPECT_EQ("alice|爱丽丝|1|10|http://img/alice|1|staff\n",
            Rows(DB_BASE, "SELECT pin, nickname, type, GroupID, UserImage, bMale, userType FROM NewOrganizationUser "
                          "WHERE pin = 'alice';"));

  std::vector<COrgGroupRecord> children;
  // Returns the groups whose FatherGroup is the given id; -1 is the parent of both groups here.
  ASSERT_EQ(0, COrganization::GetOrgList(-1, children));
  ASSERT_EQ(2u, children.size());
  EXPECT_EQ(L"售后部", children[0].GroupName);
  EXPECT_EQ(-1, children[0].FatherGroup);
  EXPECT_EQ("shop", children[1].GroupType);

  COrgGroupRecord group;
  ASSERT_EQ(0, COrganization::GetOrgById(11, group));
  EXPECT_EQ(11, group.id);
  EXPECT_EQ(L"Sales", group.GroupName);

  std::vector<COrgUserRecord> members{User(L"kept", 1)};  // lists are appended to
  ASSERT_EQ(0, COrganization::GetOrgUserList(10, members));
  ASSERT_EQ(2u, members.size());
  EXPECT_EQ(L"alice", members[1].pin);
  EXPECT_EQ(L"爱丽丝", members[1].nickname);
  EXPECT_TRUE(members[1].bMale);
  EXPECT_EQ(10, members[1].GroupID);
  // User() sets no id, so a positive one was read from the table.
  EXPECT_GT(members[1].id, 0);

  COrgUserRecord user;
  ASSERT_EQ(0, COrganization::GetOrgUserByPin(user, "bob"));
  EXPECT_EQ(11, user.GroupID);
  EXPECT_EQ(L"http://img/bob", user.UserImage);
  EXPECT_EQ("staff", user.userType);
}

TEST_F(OrganizationTest, ReplacingChildrenClearsTheParentsGroupsAndUsers) {
  // Groups 1 and 2 lie under parent 7 and group 3 under 8, with one user placed directly in 7 and
  // one in 8.
  Receive({Group(1, L"a", 7), Group(2, L"b", 7), Group(3, L"other", 8)}, false, -2,
          {User(L"u7", 7), User(L"u8", 8)});
  // Nothing received, yet the direct children and users of 7 go.
  std::vector<COrgGroupRecord> none;
  // With the flag set, the parent id alone decides what is removed, so an empty answer for 7
  // empties it. Parent 8 is not touched.
  ASSERT_EQ(0, COrganization::AddOrganization2(none, true, 7, {}));
  EXPECT_EQ("3\n", Rows(DB_BASE, "SELECT id FROM Organization ORDER BY id;"));
  EXPECT_EQ("u8|8\n", Users("OrganizationUser"));
  EXPECT_EQ("u8|8\n", Users("NewOrganizationUser"));
}

TEST_F(OrganizationTest, ReceivedSiblingsReplaceStoredOnesAndExistingIdsUpdateInPlace) {
  Receive({Group(1, L"old", 5), Group(2, L"gone", 5), Group(9, L"elsewhere", 6)}, false, -2, {});
  // Even without the replace flag, the stored children of a received group's parent are replaced.
  // Under 5, id 1 is renamed, id 2 disappears and id 4 is added, while id 9 under parent 6 stays.
  Receive({Group(1, L"renamed", 5), Group(4, L"new", 5)}, false, -2, {});
  EXPECT_EQ("1|renamed|5\n4|new|5\n9|elsewhere|6\n",
            Rows(DB_BASE, "SELECT id, GroupName, FatherGroup FROM Organization ORDER BY id;"));

  // A stored id under another parent is updated, not duplicated.
  Receive({Group(9, L"moved", 5)}, false, -2, {});
  // Ids 1 and 4 are gone as well, because 9 is now the whole received set of children of 5.
  EXPECT_EQ("9|moved|5\n", Rows(DB_BASE, "SELECT id, GroupName, FatherGroup FROM Organization;"));
}

TEST_F(OrganizationTest, UserMovedToAnotherGroupLeavesNoStaleRow) {
  Receive({}, false, -2, {User(L"carol", 1), User(L"dave", 1)});
  for (const char* table : {"OrganizationUser", "NewOrganizationUser"}) {
    // A pin may have rows in several groups, since the unique key covers pin and group together.
    // This gives carol a second row in each table.
    ASSERT_EQ("", Rows(DB_BASE, std::string("INSERT INTO ") + table + " (pin, GroupID) VALUES ('carol', 9);"));
  }
  std::vector<COrgGroupRecord> none;
  ASSERT_EQ(0, COrganization::AddOrganization2(none, false, -2, {User(L"carol", 2)}));
  // Both old rows of carol, groups 1 and 9, gave way to the received one.
  EXPECT_EQ("carol|2\ndave|1\n", Users("OrganizationUser"));
  // carol is missing here until UpdateOrgUser writes her again; dave was not received and keeps
  // his row.
  EXPECT_EQ("dave|1\n", Users("NewOrganizationUser"));
  ASSERT_EQ(0, COrganization::UpdateOrgUser({User(L"carol", 2, L"Carol")}));
  EXPECT_EQ("carol|2\ndave|1\n", Users("NewOrganizationUser"));
  ASSERT_EQ(0, COrganization::UpdateOrgUser({User(L"dave", 5, L"Dave")}));  // updated in place
  EXPECT_EQ("carol|Carol|2\ndave|Dave|5\n",
            Rows(DB_BASE, "SELECT pin, nickname, GroupID FROM NewOrganizationUser ORDER BY pin;"));
}

TEST_F(OrganizationTest, EmptyInputsWriteNothing) {
  // The count below reads the tables directly, so they must exist even if the calls under test
  // write nothing.
  Create(DB_BASE);
  EXPECT_EQ(0, COrganization::UpdateOrgUser({}));
  // An empty pin counts as success and creates no row.
  EXPECT_EQ(0, COrganization::UpdateUserNickName("", "nobody", 1));
  EXPECT_EQ("0|0\n", Rows(DB_BASE, "SELECT (SELECT COUNT(*) FROM OrganizationUser), "
                                    "(SELECT COUNT(*) FROM NewOrganizationUser);"));
}

TEST_F(OrganizationTest, NicknameOfAnUnplacedPinCreatesARowInEachTable) {
  // The kind chooses the stored user type: 0 and -1 give "staff", 1 gives "waiter". A pin without
  // a group is stored under GroupID -5.
  struct Case {
    const char* pin;
    int userKind;
    const char* userType;
  } cases[] = {{"s0", 0, "staff"}, {"s-1", -1, "staff"}, {"w1", 1, "waiter"}};
  for (const Case& c : cases) ASSERT_EQ(0, COrganization::UpdateUserNickName(c.pin, "昵称", c.userKind)) << c.pin;
  for (const char* table : {"OrganizationUser", "NewOrganizationUser"}) {
    // s-1 sorts before s0 because '-' comes before '0' in the byte order.
    EXPECT_EQ("s-1|昵称|-5|staff\ns0|昵称|-5|staff\nw1|昵称|-5|waiter\n",
              Rows(DB_BASE, std::string("SELECT pin, nickname, GroupID, userType FROM ") + table + " ORDER BY pin;"))
        << table;
  }
  // A known pin is updated in place in both tables.
  ASSERT_EQ(0, COrganization::UpdateUserNickName("w1", "new", 0));
  // UNION ALL keeps both rows although they are equal; UNION would merge them and hide a missing
  // update in one table. Kind 0 also turned the waiter into staff.
  EXPECT_EQ("new|staff\nnew|staff\n",
            Rows(DB_BASE, "SELECT nickname, userType FROM OrganizationUser WHERE pin = 'w1' UNION ALL "
                          "SELECT nickname, userType FROM NewOrganizationUser WHERE pin = 'w1';"));
  std::wstring nickname;
  ASSERT_EQ(0, COrganization::GetNickNameByPin("w1", nickname));
  EXPECT_EQ(L"new", nickname);
}

TEST_F(OrganizationTest, MissingKeysReturnMinusOneAndLeaveOutputsAlone) {
  std::wstring nickname = L"untouched";
  // -1 reports that no row was found. The outputs start with recognisable values to show that they
  // are not cleared on the way.
  EXPECT_EQ(-1, COrganization::GetNickNameByPin("ghost", nickname));
  EXPECT_EQ(L"untouched", nickname);
  COrgGroupRecord group = Group(77, L"untouched", 3);
  EXPECT_EQ(-1, COrganization::GetOrgById(42, group));
  EXPECT_EQ(77, group.id);
  EXPECT_EQ(L"untouched", group.GroupName);
  COrgUserRecord user = User(L"untouched", 3);
  EXPECT_EQ(-1, COrganization::GetOrgUserByPin(user, "ghost"));
  EXPECT_EQ(L"untouched", user.pin);
  EXPECT_EQ(3, user.GroupID);
}

TEST_F(OrganizationTest, MemberListReadsAnyNonZeroSexAsMaleAndStateZero) {
  Create(DB_BASE);
  // Raw SQL stores values that a bool member cannot hold: 2 and NULL. The nickname is left out, so
  // it is NULL as well.
  ASSERT_EQ("", Rows(DB_BASE, "INSERT INTO NewOrganizationUser (pin, GroupID, bMale) VALUES ('m2', 6, 2), "
                              "('m0', 6, 0), ('mnull', 6, NULL);"));
  std::vector<COrgUserRecord> users;
  ASSERT_EQ(0, COrganization::GetOrgUserList(6, users));
  ASSERT_EQ(3u, users.size());
  EXPECT_TRUE(users[0].bMale);
  EXPECT_FALSE(users[1].bMale);
  EXPECT_FALSE(users[2].bMale);
  for (const COrgUserRecord& user : users) {
    EXPECT_EQ(0, user.state);
    EXPECT_EQ(L"", user.nickname);  // NULL reads as empty
  }
}

TEST_F(OrganizationTest, NicknamePreloadIsCapped) {
  std::vector<COrgUserRecord> users;
  // The number of users has to stay above NICKNAME_CACHE_LIMIT, or the cap would not be reached.
  for (int i = 0; i < 2500; ++i) users.push_back(User(L"p" + std::to_wstring(i), i % 7));
  ASSERT_EQ(0, COrganization::UpdateOrgUser(users));
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
  ASSERT_EQ(0, COrganization::GetAllNickName(pairs));
  ASSERT_EQ(static_cast<size_t>(NICKNAME_CACHE_LIMIT), pairs.size());
  // The list begins with the first stored user, so the cap cuts off later ones.
  EXPECT_EQ(std::make_pair(std::wstring(L"p0"), std::wstring(L"p0_nick")), pairs[0]);
}

TEST_F(OrganizationTest, ConflictRollsTheWholeBatchBack) {
  Receive({Group(1, L"kept", 0)}, false, -2, {User(L"old", 1)});
  // The same pin twice in one group breaks the unique key on the second insert.
  std::vector<COrgGroupRecord> groups{Group(1, L"changed", 0), Group(2, L"new", 0)};
  // 19 is SQLITE_CONSTRAINT. The conflict comes from the users, yet the rename of group 1, the new
  // group 2 and the removal of stored rows must be undone too.
  EXPECT_EQ(19, COrganization::AddOrganization2(groups, false, -2, {User(L"x", 1), User(L"x", 1)}));
  // A pin with rows in two groups cannot have both moved to one group.
  ASSERT_EQ("", Rows(DB_BASE, "INSERT INTO NewOrganizationUser (pin, GroupID) VALUES ('z', 1), ('z', 2);"));
  // y is written before z fails. Moving both rows of z to group 3 would give two equal keys, so
  // the update is refused and y must vanish with it.
  EXPECT_EQ(19, COrganization::UpdateOrgUser({User(L"y", 1), User(L"z", 3)}));
  EXPECT_EQ("1|kept\n", Rows(DB_BASE, "SELECT id, GroupName FROM Organization;"));
  EXPECT_EQ("old|1\n", Users("OrganizationUser"));
  // No y, and z still in groups 1 and 2: the failed batch left no trace.
  EXPECT_EQ("old|1\nz|1\nz|2\n", Users("NewOrganizationUser"));
}

}  // namespace
