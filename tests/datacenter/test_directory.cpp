// The organisation and user directory: organisation notices into the maps
// and the organisation tables, the lookups with their fall-back to the
// tables, the member-request throttle and the local search.
#include <gtest/gtest.h>

#include "LocalDbTestSupport.h"
#include "RecordingWindows.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "localdb/Organization.h"

using Lines = std::vector<std::string>;

namespace {

// The data is pasted in as raw JSON and the type is not escaped, so callers must pass a complete
// JSON value, such as "[]" for an empty list.
std::string Line(const std::string& type, const std::string& data) {
  return R"({"msg_id":"o","type":")" + type + R"(","from":"","to":"waiter01","sid":"","datetime":"","data":)" + data +
         "}";
}

// Two top-level departments, filled breadth first; "east" has a
// sub-department whose user Bob is also listed in "west", where the own
// account sits too.
const char kWaiterTree[] = R"([
  {"groupid":1,"groupname":"east","groupType":"","users":[{"id":11,"pin":"alice","nickname":"Alice","presence":1,"status":"忙"}],
   "group":[{"groupid":3,"groupname":"east-1","users":[{"id":13,"pin":"Bob","nickname":"Bobby","status":"离开"},
                                                       {"id":16,"pin":"dave","nickname":"Dave"}]}]},
  {"groupid":2,"groupname":"west","users":[{"id":12,"pin":"bob","nickname":"bob-west","status":"在线"},
                                             {"id":14,"pin":"waiter01","nickname":"me"},
                                             {"id":15,"pin":"Bob","nickname":"again","status":"其它"}]}
])";

class Directory : public localdbtest::UserDbTest {
 protected:
  // The main window is made known both by its id and through SetMainWindow. The own pin matters to
  // the tests as well: it decides on the 35 notice and is left out of the local search.
  Directory() : windows_({"main"}) {
    dc_.RegisterWindow(WID_MAIN, windows_["main"]);
    dc_.SetMainWindow(windows_["main"]);
    dc_.accountPin = L"waiter01";
    dc_.accountType = 1;
  }
  // A failed ASSERT leaves only this function, so the calling test goes on. The line is printed to
  // show which notice was not accepted.
  void Feed(const std::string& line) { ASSERT_TRUE(FeedLine(dc_, line)) << line; }
  // Taking the lines also removes them, so a bare call to Seen() discards what earlier steps
  // caused.
  Lines Seen() { return windows_.Take(); }
  // A missing pin is recorded as a failure and an entry without data is returned, so calling this
  // without using the result is already a check.
  COrgUserEntry User(const std::string& pin) {
    COrgUserEntry user;
    EXPECT_TRUE(dc_.FindDirectoryUser(user, pin)) << pin;
    return user;
  }

  CDataCenter dc_;
  RecordingWindows windows_;
};

// Keeps the order of the list, so the comparisons also check how the data centre sorts its
// answers.
std::vector<std::wstring> PinsOf(const std::vector<COrgUserRecord>& users) {
  std::vector<std::wstring> pins;
  for (const COrgUserRecord& user : users) pins.push_back(user.pin);
  return pins;
}

}  // namespace

TEST_F(Directory, AWaiterTreeFillsTheMapsAndTablesAndIsAnnouncedOnce) {
  Feed(Line("user_group", kWaiterTree));
  // The 35 line appears because the list holds the own pin waiter01; lists without it bring just
  // the 3 line. The value -1 names no single department, while staff members arrive with their
  // department's id.
  EXPECT_EQ(Seen(), (Lines{"main:notify:35:0", "main:notify:3:-1"}));

  // Bob keeps the record of the first department that listed him (west,
  // before the nested east-1); in east-1 his status goes under the parent's id.
  COrgUserEntry bob = User("Bob");
  EXPECT_EQ(bob.nickname, L"again");
  EXPECT_EQ(bob.GroupID, 2);
  // West gives no groupType, so the type falls back to "waiter" for this kind of notice.
  EXPECT_EQ(bob.userType, "waiter");
  EXPECT_EQ(bob.statusTexts, (std::map<int, std::wstring>{{1, L"离开"}, {2, L"其它"}}));
  // Directory pins are case-sensitive: "bob" and "Bob" are two users, and the statuses of one do
  // not mix with those of the other.
  EXPECT_EQ(User("bob").statusTexts, (std::map<int, std::wstring>{{2, L"在线"}}));
  EXPECT_EQ(User("alice").state, 1);

  std::vector<COrgUserRecord> members;
  EXPECT_TRUE(dc_.GetOrgUserList(2, members, false));
  EXPECT_EQ(PinsOf(members), (std::vector<std::wstring>{L"bob", L"waiter01", L"Bob"}));
  std::vector<COrgGroupRecord> children;
  EXPECT_TRUE(dc_.GetOrgList(1, children, false));
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].GroupName, L"east-1");

  // The marker text shows that the call leaves its output alone when there is no parent. Callers
  // cannot count on it being cleared.
  std::wstring path = L"unchanged";
  dc_.GetUserDepartmentPath(path, L"alice");  // top-level department: no parent
  EXPECT_EQ(path, L"unchanged");
  dc_.GetUserDepartmentPath(path, L"dave");
  // Dave sits in department 3, whose parent is 1, so the path joins "east" and "east-1", parent
  // first.
  EXPECT_EQ(path, L"east—east-1");

  EXPECT_EQ(Rows(DB_BASE, "SELECT id, GroupName, FatherGroup FROM Organization ORDER BY id;"),
            "1|east|-1\n2|west|-1\n3|east-1|1\n");
  // There is one row for each pin. Bob was listed in 2 and 3 but is kept under 2, the same
  // department as in the map. Capitals sort before small letters, so he comes first.
  EXPECT_EQ(Rows(DB_BASE, "SELECT pin, GroupID FROM NewOrganizationUser ORDER BY pin;"),
            "Bob|2\nalice|1\nbob|2\ndave|3\nwaiter01|2\n");
}

TEST_F(Directory, AnEmptyWaiterListStillEmptiesTheMapsButAHomeListAdds) {
  Feed(Line("user_group", kWaiterTree));
  Seen();
  // An empty list is still a full answer: the old users must go, although no window is told of it.
  Feed(Line("user_group", "[]"));
  EXPECT_TRUE(Seen().empty());
  COrgUserEntry none;
  EXPECT_FALSE(dc_.FindDirectoryUser(none, "alice"));

  Feed(Line("user_group", R"([{"groupid":1,"groupname":"east","users":[{"id":11,"pin":"alice"}]}])"));
  // The home list is added to what is there. Its groupType is passed on to carol as her user type,
  // unlike the default used for a department without one.
  Feed(Line("user_group_homewaiter", R"([{"groupid":9,"groupname":"home","groupType":"staff","users":[{"id":19,"pin":"carol"}]}])"));
  EXPECT_EQ(Seen(), (Lines{"main:notify:3:-1", "main:notify:3:-1"}));
  EXPECT_EQ(User("carol").userType, "staff");
  // Alice came with the list before, so finding her shows that the home list removed nobody.
  User("alice");
}

TEST_F(Directory, StaffMembersReplaceTheDepartmentsMembersAndItsChildren) {
  dc_.accountType = 0;
  // A root notice brings departments only: the user inside it is skipped, and the members come
  // with a later staff_group notice.
  Feed(Line("root_staff_group", R"([{"groupid":100,"groupname":"ops","groupType":"staff","users":[{"pin":"ignored"}]}])"));
  EXPECT_EQ(Seen(), (Lines{"main:notify:3:-1"}));
  EXPECT_TRUE(dc_.staffOrganisation);
  COrgUserEntry none;
  EXPECT_FALSE(dc_.FindDirectoryUser(none, "ignored"));

  const std::string members = Line("staff_group", R"([{"groupid":100,"groupname":"ops","groupType":"staff",
      "users":[{"id":1,"pin":"s1","nickname":"one","status":"x"},{"id":2,"pin":"waiter01"}],
      "group":[{"groupid":101,"groupname":"ops-a"}]}])");
  Feed(members);
  // The own pin is among the members, hence the 35 line. The second line carries 100, the
  // department whose members were replaced.
  EXPECT_EQ(Seen(), (Lines{"main:notify:35:0", "main:notify:3:100"}));
  Feed(members);  // the second answer replaces, never doubles
  Seen();
  std::vector<COrgUserRecord> users;
  EXPECT_TRUE(dc_.GetOrgUserList(100, users, true));
  EXPECT_EQ(PinsOf(users), (std::vector<std::wstring>{L"s1", L"waiter01"}));
  EXPECT_EQ(User("s1").userType, "staff");
  std::vector<COrgGroupRecord> children;
  EXPECT_TRUE(dc_.GetOrgList(100, children, true));
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children[0].id, 101);
  // Department 101 arrived without a groupType, so its column stays empty and is not filled from
  // its parent.
  EXPECT_EQ(Rows(DB_BASE, "SELECT id, FatherGroup, GroupType FROM Organization ORDER BY id;"),
            "100|-1|staff\n101|100|\n");

  // A waiter notice afterwards clears the flag again.
  Feed(Line("user_group", "[]"));
  // The empty waiter list announces nothing, yet its kind alone switches the organisation back.
  EXPECT_FALSE(dc_.staffOrganisation);
}

TEST_F(Directory, MemberRequestsAreThrottledUntilTheMembersArrive) {
  EXPECT_TRUE(dc_.RequestGroupMembers(100, "staff", "ops"));
  // The throttle is kept per department id: 100 is refused the second time, while the first
  // request for 101 goes through.
  EXPECT_FALSE(dc_.RequestGroupMembers(100, "staff", "ops"));
  EXPECT_TRUE(dc_.RequestGroupMembers(101, "staff", "ops-a"));
  // An answer without members counts as an answer too. It frees 100 for a new request but leaves
  // 101 waiting.
  Feed(Line("staff_group", R"([{"groupid":100,"groupname":"ops","users":[]}])"));
  EXPECT_TRUE(dc_.RequestGroupMembers(100, "staff", "ops"));
  EXPECT_FALSE(dc_.RequestGroupMembers(101, "staff", "ops-a"));
  // A request time from before the tick counter wrapped still throttles.
  {
    // groupRequestTimes is shared data under dataLock. The inner scope releases the lock before
    // the requests below, since a std::mutex cannot be taken twice by one thread.
    std::lock_guard<std::mutex> guard(dc_.dataLock);
    // The limit lies between 299 and 301 seconds. Unsigned subtraction keeps the age right across
    // a wrap: at tick 1000 the stored time is 4294669296, and 1000 minus that is again 299000.
    dc_.groupRequestTimes[102] = GetTickCount() - 299000;
    dc_.groupRequestTimes[103] = GetTickCount() - 301000;
  }
  EXPECT_FALSE(dc_.RequestGroupMembers(102, "staff", "x"));
  EXPECT_TRUE(dc_.RequestGroupMembers(103, "staff", "y"));
}

TEST_F(Directory, LookupsFallBackToTheTablesWithoutFillingTheUserMap) {
  Feed(Line("user_group", kWaiterTree));
  CDataCenter fresh;  // a second run: empty maps, the same tables
  fresh.accountPin = L"waiter01";
  COrgUserRecord user;
  // The answer comes from the tables. The directory lookup below still fails for alice, so the
  // fall-back did not put her into the map.
  ASSERT_TRUE(fresh.FindUserInfo(user, L"alice"));
  EXPECT_EQ(user.nickname, L"Alice");
  COrgUserEntry entry;
  EXPECT_FALSE(fresh.FindDirectoryUser(entry, "alice"));
  EXPECT_FALSE(fresh.FindUserInfoUtf8(user, "nobody"));

  std::vector<COrgGroupRecord> top;
  EXPECT_TRUE(fresh.GetOrgList(-1, top, true));
  EXPECT_TRUE(top.empty());
  // False does not mean an empty result here: the two departments were read from the tables. The
  // same question then returns true, because this call filled the department map.
  EXPECT_FALSE(fresh.GetOrgList(-1, top, false));
  EXPECT_EQ(top.size(), 2u);
  // Cleared so that the second count measures the next answer alone.
  top.clear();
  EXPECT_TRUE(fresh.GetOrgList(-1, top, false));  // now from the map
  EXPECT_EQ(top.size(), 2u);

  COrgGroupRecord group;
  EXPECT_TRUE(fresh.GetOrgById(3, group));
  EXPECT_EQ(group.FatherGroup, 1);
  EXPECT_FALSE(fresh.GetOrgById(99, group));

  std::vector<COrgUserRecord> users;
  // No user belongs to -1 itself, so the answer is true with an empty list.
  EXPECT_TRUE(fresh.GetOrgUserList(-1, users, false));
  EXPECT_TRUE(users.empty());
}

TEST_F(Directory, LocalSearchPrefersPrefixesAndSkipsTheOwnAccount) {
  Feed(Line("user_group", kWaiterTree));
  std::vector<COrgUserRecord> prefix, other;
  dc_.SearchLocalUsers("B", prefix, other);
  // The search ignores case, so "B" finds both spellings, and a match at the start goes to the
  // first list alone.
  EXPECT_EQ(PinsOf(prefix), (std::vector<std::wstring>{L"Bob", L"bob"}));
  EXPECT_TRUE(other.empty());
  prefix.clear();
  dc_.SearchLocalUsers("e", prefix, other);
  EXPECT_TRUE(prefix.empty());
  // Nicknames count as well as pins: bob matches through "bob-west", while Bob, called "again",
  // has no "e" in either. The own account would match twice and is still left out.
  EXPECT_EQ(PinsOf(other), (std::vector<std::wstring>{L"alice", L"bob", L"dave"}));  // never waiter01 ("me")
  dc_.ResetUserStates();
  EXPECT_EQ(User("alice").state, 0);
}
