// The waiter's own contact groups (server groups) in UserData.db, with the
// pins in each. The builder always leaves the default group in place.
#pragma once

#include <string>
#include <vector>

#include "localdb/ChatRecord.h"  // RecentReferInfo

// The group every new UserData.db has; a pin added without a group lands here.
constexpr wchar_t SERVER_GROUP_DEFAULT[] = L"常用联系人";

namespace LocalDAL {

// Each method returns 0, the SQLite code of a failure or DAL_ERROR_EXCEPTION.
// Lists are appended to and keep what was read before a failure.
class CServerGroup {
 public:
  // Every group name in display order.
  static int GetServerGroupList(std::vector<std::wstring>& names);
  // Adds the pin to the named group; no such group stores nothing and is
  // still 0. A pin already in the group gives the constraint code (19).
  static int AddServerGroupUser(const std::wstring& groupName, const std::wstring& pin);
  // Adds the pin to the default group.
  static int AddServerGroupUser(const std::wstring& pin);
  // Removes the pin from every group.
  static int DeleteServerGroupUser(const std::wstring& pin);
  // One new entry per pin of the group, with the pin's remark (empty when it
  // has none) in `name`.
  static int GetServerGroupUserList(const std::wstring& groupName, std::vector<RecentReferInfo>& list);
};

}  // namespace LocalDAL
