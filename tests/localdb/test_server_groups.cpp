// The waiter's contact groups and the remarks on contacts, on the real
// UserData.db, read back with the sqlcipher shell.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "LocalDbTestSupport.h"
#include "app/RunLog.h"
#include "localdb/RemarkCustomer.h"
#include "localdb/ServerGroup.h"

using LocalDAL::CRemarkCustomer;
using LocalDAL::CServerGroup;

namespace {

// Changes go through CServerGroup and CRemarkCustomer, and Members and Rows show the stored
// effect. The run log is shared by the whole suite, so a test that checks it must first note where
// its own part begins.
class ServerGroupTest : public localdbtest::UserDbTest {
 protected:
  // The log is opened once for all tests. The folder is static so that it is not removed while
  // later tests still write to the log.
  static void SetUpTestSuite() {
    static testsupport::TempDir logs;
    CRunLog::Instance().Open((logs.path() + "/").c_str());
  }
  // Returns the whole file, including lines of earlier tests.
  static std::string Log() { return testsupport::ReadFile(CRunLog::Instance().GetLogFilePath()); }

  // The join replaces the group id by its name, and a member row whose group does not exist would
  // not appear. Rows come in the order of their ids.
  std::string Members() const {
    return Rows(DB_BASE, "SELECT g.GroupName, u.pin FROM ServerGroupUser u JOIN ServerGroup g ON g.id = u.GroupID "
                         "ORDER BY u.id;");
  }
  static std::vector<std::wstring> Groups() {
    std::vector<std::wstring> names;
    // EXPECT is used because the ASSERT macros of GoogleTest need a function that returns void.
    EXPECT_EQ(0, CServerGroup::GetServerGroupList(names));
    return names;
  }
};

TEST_F(ServerGroupTest, GroupsAreListedInDisplayOrderStartingWithTheDefault) {
  // Nothing was created beforehand, and still the default group is there after the first call.
  EXPECT_EQ(std::vector<std::wstring>{SERVER_GROUP_DEFAULT}, Groups());
  // The group with order 3 is inserted before the one with order 2, so the list can only come out
  // right if it is sorted by that column.
  ASSERT_EQ("", Rows(DB_BASE, "INSERT INTO ServerGroup (GroupName, type, [order]) VALUES ('后来', 0, 3), ('先', 0, 2);"));
  EXPECT_EQ((std::vector<std::wstring>{SERVER_GROUP_DEFAULT, L"先", L"后来"}), Groups());
}

TEST_F(ServerGroupTest, PinsJoinNamedGroupsOnlyAndLeaveAllAtOnce) {
  Create(DB_BASE);
  ASSERT_EQ("", Rows(DB_BASE, "INSERT INTO ServerGroup (GroupName, type, [order]) VALUES ('vip', 0, 2);"));
  // An unknown group is not an error: the call returns 0 and stores nothing.
  EXPECT_EQ(0, CServerGroup::AddServerGroupUser(L"no such group", L"p1"));
  EXPECT_EQ("", Members());

  // The pin holds both kinds of quotes and a whole SQL statement. It must come back unchanged as a
  // member, with the other members still present.
  const std::wstring quoted = L"o'brien\"; DELETE FROM ServerGroupUser; --";
  // Without a group name the pin goes into the default group.
  ASSERT_EQ(0, CServerGroup::AddServerGroupUser(L"p1"));
  ASSERT_EQ(0, CServerGroup::AddServerGroupUser(L"vip", L"p1"));
  ASSERT_EQ(0, CServerGroup::AddServerGroupUser(L"vip", quoted));
  EXPECT_EQ("常用联系人|p1\nvip|p1\nvip|o'brien\"; DELETE FROM ServerGroupUser; --\n", Members());

  // Deleting takes no group: p1 leaves both of its groups, and the other pin stays.
  ASSERT_EQ(0, CServerGroup::DeleteServerGroupUser(L"p1"));
  EXPECT_EQ("vip|o'brien\"; DELETE FROM ServerGroupUser; --\n", Members());
}

TEST_F(ServerGroupTest, APinTwiceInOneGroupIsRefusedWithAnErrorLine) {
  ASSERT_EQ(0, CServerGroup::AddServerGroupUser(L"p1"));
  // Only text written after this point is searched, so a similar line from an earlier test cannot
  // satisfy the checks.
  const size_t offset = Log().size();
  // A pin may be in several groups but only once in each, so the second add fails with 19,
  // SQLITE_CONSTRAINT.
  EXPECT_EQ(19, CServerGroup::AddServerGroupUser(L"p1"));
  const std::string log = Log().substr(offset);
  EXPECT_NE(std::string::npos, log.find("ServerGroup:")) << log;
  EXPECT_NE(std::string::npos, log.find("[19]")) << log;
  EXPECT_EQ("常用联系人|p1\n", Members());
}

TEST_F(ServerGroupTest, MembersComeWithTheirRemarks) {
  Create(DB_BASE);
  ASSERT_EQ("", Rows(DB_BASE, "INSERT INTO ServerGroup (GroupName, type, [order]) VALUES ('vip', 0, 2);"));
  ASSERT_EQ(0, CServerGroup::AddServerGroupUser(L"a"));
  ASSERT_EQ(0, CServerGroup::AddServerGroupUser(L"b"));
  ASSERT_EQ(0, CServerGroup::AddServerGroupUser(L"vip", L"c"));
  ASSERT_EQ(0, CRemarkCustomer::remarkCustomer(L"a", L"老客户"));
  ASSERT_EQ(0, CRemarkCustomer::remarkCustomer(L"c", L"elsewhere"));

  // The entry already in the list must survive, since members are appended.
  std::vector<RecentReferInfo> list(1);
  list[0].pin = L"earlier";
  ASSERT_EQ(0, CServerGroup::GetServerGroupUserList(SERVER_GROUP_DEFAULT, list));
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(L"earlier", list[0].pin);
  std::map<std::wstring, std::wstring> members;  // the database's order is not fixed
  // Starts at 1 to skip the caller's entry. The remark arrives in `name`, while the fields for
  // sid, message id and number stay empty or 0.
  for (size_t i = 1; i < list.size(); ++i) {
    members[list[i].pin] = list[i].name;
    EXPECT_EQ(L"", list[i].sid);
    EXPECT_EQ(0, list[i].msgid);
    EXPECT_EQ(0, list[i].Number);
  }
  // Contact b has no remark but is listed all the same, with an empty name. Contact c is in
  // another group and must not appear.
  EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"a", L"老客户"}, {L"b", L""}}), members);

  list.clear();
  ASSERT_EQ(0, CServerGroup::GetServerGroupUserList(L"no such group", list));
  EXPECT_TRUE(list.empty());
}

TEST_F(ServerGroupTest, RemarksAreSetReplacedAndRemoved) {
  ASSERT_EQ(0, CRemarkCustomer::remarkCustomer(L"p1", L"first"));
  ASSERT_EQ(0, CRemarkCustomer::remarkCustomer(L"p2", L"备注 'x'"));
  ASSERT_EQ(0, CRemarkCustomer::remarkCustomer(L"p1", L"second"));
  EXPECT_EQ("p1|second\np2|备注 'x'\n", Rows(DB_BASE, "SELECT pin, remark FROM CustomerRemark ORDER BY pin;"));

  // An empty remark deletes the stored one. For a pin that never had a remark this is a harmless
  // 0.
  ASSERT_EQ(0, CRemarkCustomer::remarkCustomer(L"p1", L""));
  ASSERT_EQ(0, CRemarkCustomer::remarkCustomer(L"never", L""));
  // An entry already in the map wins over the database: p2 keeps "held" until the map is cleared,
  // and only then does the stored remark come in.
  std::map<std::wstring, std::wstring> remarks{{L"p2", L"held"}};
  ASSERT_EQ(0, CRemarkCustomer::GetAllCustomerRemark(remarks));
  EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"p2", L"held"}}), remarks);
  remarks.clear();
  ASSERT_EQ(0, CRemarkCustomer::GetAllCustomerRemark(remarks));
  EXPECT_EQ((std::map<std::wstring, std::wstring>{{L"p2", L"备注 'x'"}}), remarks);
}

TEST_F(ServerGroupTest, AnEmptyPinTouchesNoDatabase) {
  Create(DB_BASE);
  // With the table gone any statement on it fails. The 0 for an empty pin therefore shows that the
  // call returns before reaching the table, while a real pin gets the error.
  ASSERT_EQ("", Rows(DB_BASE, "DROP TABLE CustomerRemark;"));
  EXPECT_EQ(0, CRemarkCustomer::remarkCustomer(L"", L"x"));
  EXPECT_EQ(1, CRemarkCustomer::remarkCustomer(L"p1", L"x"));  // SQLITE_ERROR: no such table
  std::map<std::wstring, std::wstring> remarks;
  EXPECT_EQ(1, CRemarkCustomer::GetAllCustomerRemark(remarks));
}

}  // namespace
