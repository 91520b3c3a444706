// The organisation and user directory: the server's group trees become the
// user and organisation maps and the rows of the organisation tables.
#include "datacenter/DataCenter.h"

#include <deque>

#include "app/StringConvert.h"
#include "app/TraceScope.h"
#include "net/NetLayerInterface.h"

namespace {

// Members of one department are asked again only after this long.
constexpr DWORD kGroupRequestInterval = 300000;

// Members and children start empty and are filled by the caller. The name becomes wide text, while
// the type is copied unchanged.
COrgGroupEntry GroupEntry(const CInit_Data& group, int parentId) {
  COrgGroupEntry entry;
  entry.id = group.groupid;
  entry.GroupName = Utf8ToWide(group.groupname);
  entry.FatherGroup = parentId;
  entry.GroupType = group.groupType;
  return entry;
}

// The status key is separate from the department: in the waiter tree, a user of department 20
// below 10 gets GroupID 20 but a status text under 10. The staff tree passes the same id for both.
COrgUserEntry UserEntry(const CUser& user, int groupId, int statusKey, const std::string& kind) {
  COrgUserEntry entry;
  entry.id = user.id;
  entry.GroupID = groupId;
  entry.pin = Utf8ToWide(user.pin);
  entry.state = user.presence;
  entry.type = user.type;
  entry.nickname = Utf8ToWide(user.nickname);
  entry.sid = Utf8ToWide(user.sid);
  entry.statusTexts[statusKey] = Utf8ToWide(user.status);
  entry.bMale = user.gender;
  entry.userType = kind;
  return entry;
}

}  // namespace

// Works in three phases: the maps change under dataLock while rows and posts are collected, the
// rows are stored without the lock, and the posts go out last. This keeps database calls and
// window messages outside dataLock.
void CDataCenter::FillOrgz(const std::vector<CInit_Data>& groups, bool home, bool root, bool staff) {
  TRACE_SCOPE("CDataCenter::FillOrgz");
  std::vector<COrgGroupRecord> groupRows;
  std::vector<COrgUserRecord> userRows;
  std::vector<OrgPost> posts;
  {
    std::lock_guard<std::mutex> guard(dataLock);
    staffOrganisation = staff;
    // Only a waiter list without the home flag starts from empty maps; home lists and staff
    // answers are merged into what is already there.
    if (!staff && !home) {
      userMap.clear();
      orgMap.clear();
    }
    if (staff) {
      FillStaffOrgz(groups, root, groupRows, userRows, posts);
    } else {
      FillWaiterOrgz(groups, groupRows, userRows, posts);
    }
  }
  if (staff) {
    // A root answer passes -1, an empty non-root answer -2, and any other the id of its first
    // group. An answer for department 7 therefore passes 7.
    const int parentId = root ? -1 : groups.empty() ? -2 : groups.front().groupid;
    LocalDAL::COrganization::AddOrganization2(groupRows, true, parentId, userRows);
  } else {
    LocalDAL::COrganization::AddOrganization2(groupRows, false, -2, userRows);
  }
  LocalDAL::COrganization::UpdateOrgUser(userRows);
  // Told once the rows are stored, so a window reading the tables finds them.
  for (const OrgPost& post : posts) {
    if (post.toMainHandle) {
      PostToMainHandle(WM_DATACENTER_NOTIFY, DCN_OWN_PROFILE, 0);
    } else {
      PostToWindow(WID_MAIN, WM_DATACENTER_NOTIFY, DCN_ORG_CHANGED, post.value);
    }
  }
}

// Walks the tree breadth first, with the caller holding dataLock. The queue points into the
// caller's groups instead of copying subtrees, so they must not change during the walk.
void CDataCenter::FillWaiterOrgz(const std::vector<CInit_Data>& groups, std::vector<COrgGroupRecord>& groupRows,
                                 std::vector<COrgUserRecord>& userRows, std::vector<OrgPost>& posts) {
  const std::string ownPin = WideStringToUtf8(accountPin);
  std::deque<std::pair<const CInit_Data*, int>> queue;
  for (const CInit_Data& group : groups) queue.emplace_back(&group, -1);
  bool told = false;
  while (!queue.empty()) {
    const CInit_Data& group = *queue.front().first;
    const int parentId = queue.front().second;
    queue.pop_front();
    // A non-empty tree yields one change post, an empty one none. With top groups 10 and 20 and 11
    // below 10, the order is 10, 20, 11 and the post is made at 11. Without nested groups, the
    // check at the loop's end makes it at the last top group.
    if (parentId != -1 && !told) {
      posts.push_back({false, -1});
      told = true;
    }
    COrgGroupEntry entry = GroupEntry(group, parentId);
    // Copies only the stored fields; member and child lists exist in the map alone. It must come
    // before the entry is moved into orgMap.
    groupRows.push_back(entry);
    // A nested department's users keep their status under the parent's id.
    const int statusKey = parentId != -1 ? parentId : group.groupid;
    for (const CUser& user : group.users) {
      // A user listed in several departments keeps the record and GroupID of the first and gets
      // one row. Later listings add only their status text, as does a home list naming a user
      // already in the map.
      auto found = userMap.find(user.pin);
      if (found != userMap.end()) {
        found->second.statusTexts[statusKey] = Utf8ToWide(user.status);
      } else {
        // The condition groups as (type not empty or account type 3). An empty type thus becomes
        // "waiter" for the other account types and stays empty for type 3.
        const std::string kind =
            !group.groupType.empty() || accountType == 3 ? group.groupType : std::string("waiter");
        COrgUserEntry record = UserEntry(user, group.groupid, statusKey, kind);
        // The row is copied before the record is moved into the map, which leaves the local one
        // without its texts.
        userRows.push_back(record);
        userMap.emplace(user.pin, std::move(record));
        if (user.pin == ownPin) posts.push_back({true, 0});
      }
      // Done for repeated users too, so each department lists all of its members even though
      // userMap holds one record per pin.
      entry.members.push_back(Utf8ToWide(user.pin));
    }
    for (const CInit_Data& child : group.group) {
      queue.emplace_back(&child, group.groupid);
      entry.children.push_back(child.groupid);
    }
    orgMap[entry.id] = std::move(entry);
    if (parentId == -1 && queue.empty() && !told) {
      posts.push_back({false, -1});
      told = true;
    }
  }
}

void CDataCenter::FillStaffOrgz(const std::vector<CInit_Data>& groups, bool root,
                                std::vector<COrgGroupRecord>& groupRows, std::vector<COrgUserRecord>& userRows,
                                std::vector<OrgPost>& posts) {
  // A root answer brings top-level departments only: users and child groups in it are not read,
  // and an entry already in the map is replaced by one with empty lists.
  if (root) {
    for (const CInit_Data& group : groups) {
      COrgGroupEntry entry = GroupEntry(group, -1);
      groupRows.push_back(entry);
      orgMap[entry.id] = std::move(entry);
    }
    if (!groups.empty()) posts.push_back({false, -1});
    return;
  }
  const std::string ownPin = WideStringToUtf8(accountPin);
  for (const CInit_Data& group : groups) {
    auto listed = orgMap.find(group.groupid);
    // Null when the department is not in the map; its users are then still stored, but no member
    // list is kept. Adding users leaves the pointer valid, since that changes userMap and not
    // orgMap.
    COrgGroupEntry* department = listed == orgMap.end() ? nullptr : &listed->second;
    // The answer is the full member list, so the old one is dropped; otherwise a repeated answer
    // would list everybody twice.
    if (department) department->members.clear();
    for (const CUser& user : group.users) {
      COrgUserEntry record = UserEntry(user, group.groupid, group.groupid, group.groupType);
      userRows.push_back(record);
      auto found = userMap.find(user.pin);
      if (found == userMap.end()) {
        userMap.emplace(user.pin, std::move(record));
        if (user.pin == ownPin) posts.push_back({true, 0});
      } else {
        // The newer answer replaces the whole record, so GroupID and status texts then come from
        // the department read last.
        found->second = std::move(record);
      }
      if (department) department->members.push_back(Utf8ToWide(user.pin));
    }
    if (department) department->children.clear();
    for (const CInit_Data& child : group.group) {
      COrgGroupEntry entry = GroupEntry(child, group.groupid);
      groupRows.push_back(entry);
      // The child starts with empty lists, which an answer for that department itself fills.
      orgMap[entry.id] = std::move(entry);
      // orgMap may have grown: look the department up again.
      auto again = orgMap.find(group.groupid);
      if (again != orgMap.end()) again->second.children.push_back(child.groupid);
    }
    // Once the answer is here the waiting time ends, so the next request for this department goes
    // out at once. The interval holds back only requests still unanswered.
    groupRequestTimes.erase(group.groupid);
    // The post carries the department's id, whereas a root answer posts -1.
    posts.push_back({false, group.groupid});
  }
}

// False means that a recent request is still waiting and nothing was sent. The time is noted under
// the same lock as the check, so two callers cannot both ask.
bool CDataCenter::RequestGroupMembers(int groupId, const std::string& groupType, const std::string& groupName) {
  {
    std::lock_guard<std::mutex> guard(dataLock);
    const DWORD now = GetTickCount();
    auto found = groupRequestTimes.find(groupId);
    // Unsigned difference: correct across the wrap of the tick count.
    if (found != groupRequestTimes.end() && now - found->second < kGroupRequestInterval) return false;
    groupRequestTimes[groupId] = now;
  }
  CNetLayerInterface::Instance().RequestGroupMembers(groupType, groupName, groupId);
  return true;
}

// The result names the source, not success: true for the map, false for the stored tables. With
// cacheOnly it is true even if nothing was found. Rows are appended to what the caller passes in.
bool CDataCenter::GetOrgList(int parentId, std::vector<COrgGroupRecord>& groups, bool cacheOnly) {
  {
    std::lock_guard<std::mutex> guard(dataLock);
    bool any = false;
    for (const auto& entry : orgMap) {
      if (entry.second.FatherGroup != parentId) continue;
      groups.push_back(entry.second);
      any = true;
    }
    if (any || cacheOnly) return true;
  }
  std::vector<COrgGroupRecord> stored;
  LocalDAL::COrganization::GetOrgList(parentId, stored);
  groups.insert(groups.end(), stored.begin(), stored.end());
  std::lock_guard<std::mutex> guard(dataLock);
  // Assigns only the stored fields, so an entry that a listener thread added in the meantime keeps
  // its members and children.
  for (const COrgGroupRecord& group : stored) static_cast<COrgGroupRecord&>(orgMap[group.id]) = group;
  return false;
}

// A department in the map is answered from there even when it has no members. True means that the
// tables were not read, false that they were.
bool CDataCenter::GetOrgUserList(int groupId, std::vector<COrgUserRecord>& users, bool cacheOnly) {
  {
    std::lock_guard<std::mutex> guard(dataLock);
    auto group = orgMap.find(groupId);
    if (group != orgMap.end()) {
      for (const std::wstring& pin : group->second.members) {
        auto user = userMap.find(WideStringToUtf8(pin));
        // Members without a user record are skipped, so the result can be shorter than the member
        // list; the listed order is kept.
        if (user != userMap.end()) users.push_back(user->second);
      }
      return true;
    }
  }
  // -1 is the parent id of top-level departments, not a department with users, so the tables are
  // not asked.
  if (cacheOnly || groupId == -1) return true;
  LocalDAL::COrganization::GetOrgUserList(groupId, users);
  return false;
}

// The map comes first. A row found in the tables goes to the caller only and is not added to the
// map.
bool CDataCenter::GetOrgById(int id, COrgGroupRecord& group) {
  {
    std::lock_guard<std::mutex> guard(dataLock);
    auto found = orgMap.find(id);
    if (found != orgMap.end()) {
      group = found->second;
      return true;
    }
  }
  return LocalDAL::COrganization::GetOrgById(id, group) == 0;
}

bool CDataCenter::FindUserInfo(COrgUserRecord& user, const std::wstring& pin) {
  return FindUserInfoUtf8(user, WideStringToUtf8(pin));
}

// FindDirectoryUser takes dataLock itself and the mutex is not recursive, so a caller must not
// hold it already.
bool CDataCenter::FindUserInfoUtf8(COrgUserRecord& user, const std::string& pin) {
  COrgUserEntry entry;
  if (FindDirectoryUser(entry, pin)) {
    // Copies the stored fields only; the session id and status texts are available through
    // FindDirectoryUser.
    user = entry;
    return true;
  }
  return LocalDAL::COrganization::GetOrgUserByPin(user, pin) == 0;
}

bool CDataCenter::FindDirectoryUser(COrgUserEntry& user, const std::string& pin) {
  std::lock_guard<std::mutex> guard(dataLock);
  auto found = userMap.find(pin);
  if (found == userMap.end()) return false;
  user = found->second;
  return true;
}

// Gives two levels at most: a user of "Team A" below "Sales" gets "Sales—Team A". If the user, the
// department or its parent is not in the maps, as for a top-level department with parent -1, path
// stays unchanged.
void CDataCenter::GetUserDepartmentPath(std::wstring& path, const std::wstring& pin) {
  std::lock_guard<std::mutex> guard(dataLock);
  auto user = userMap.find(WideStringToUtf8(pin));
  if (user == userMap.end()) return;
  auto group = orgMap.find(user->second.GroupID);
  if (group == orgMap.end()) return;
  auto parent = orgMap.find(group->second.FatherGroup);
  if (parent == orgMap.end()) return;
  path = parent->second.GroupName + L"—" + group->second.GroupName;
}

// Case is ignored, the own account is left out and each user lands in one list at most. For "AN",
// "Anna" is a prefix match and "Joanna" another match. An empty text puts everyone else in
// prefixMatches.
void CDataCenter::SearchLocalUsers(const std::string& text, std::vector<COrgUserRecord>& prefixMatches,
                                   std::vector<COrgUserRecord>& otherMatches) {
  const std::string needle = ToLowerString(text);
  std::lock_guard<std::mutex> guard(dataLock);
  const std::string ownPin = ToLowerString(WideStringToUtf8(accountPin));
  for (const auto& entry : userMap) {
    const std::string pin = ToLowerString(entry.first);
    if (pin == ownPin) continue;
    const std::string nickname = ToLowerString(WideStringToUtf8(entry.second.nickname));
    // compare stops at the end of a shorter text, so a pin "a" does not match "an" and needs no
    // length check.
    if (pin.compare(0, needle.size(), needle) == 0 || nickname.compare(0, needle.size(), needle) == 0) {
      prefixMatches.push_back(entry.second);
    } else if (pin.find(needle) != std::string::npos || nickname.find(needle) != std::string::npos) {
      otherMatches.push_back(entry.second);
    }
  }
}

COrgUserRecord CDataCenter::GetOwnUserInfo() {
  std::lock_guard<std::mutex> guard(dataLock);
  // Indexing inserts a missing record, so this getter writes to the map and needs the lock for
  // that too.
  return userMap[WideStringToUtf8(accountPin)];
}

// orgMap keeps its member lists; GetOrgUserList skips those pins the new map does not hold.
void CDataCenter::SetUserMap(const std::map<std::string, COrgUserEntry>& users) {
  std::lock_guard<std::mutex> guard(dataLock);
  userMap = users;
}

// Changes the state in memory only; status texts, session ids and the stored rows stay as they
// are.
void CDataCenter::ResetUserStates() {
  std::lock_guard<std::mutex> guard(dataLock);
  for (auto& entry : userMap) entry.second.state = 0;
}
