// The colleague organisation of the logged-in waiter in UserData.db: the
// groups of the tree and the colleagues in them. Received users are written
// to two tables with the same columns: OrganizationUser (read by pin) and
// NewOrganizationUser (read for member lists and nicknames).
#pragma once

#include <string>
#include <utility>
#include <vector>

// One organisation group. The data centre's organisation map keeps further
// state of its own beside these stored fields.
struct COrgGroupRecord {
  int id = 0;
  std::wstring GroupName;
  int FatherGroup = 0;
  std::string GroupType;  // UTF-8, stored unchanged
};

// One colleague in one group.
struct COrgUserRecord {
  int id = 0;  // row number, read only
  int GroupID = 0;
  std::wstring pin;
  int state = 0;  // presence; not stored
  int type = 0;
  std::wstring nickname;
  bool bMale = false;
  std::wstring UserImage;
  std::string userType;  // UTF-8 "staff" or "waiter", stored unchanged
};

// Rows made by UpdateUserNickName for a pin not yet placed in any group.
constexpr int ORG_UNPLACED_GROUP = -5;
// At most this many nicknames are preloaded into the nickname cache.
constexpr int NICKNAME_CACHE_LIMIT = 2000;

namespace LocalDAL {

// Each method returns 0, the SQLite code of a failure or DAL_ERROR_EXCEPTION;
// the lookups by key return -1 when no row exists. Lists are appended to.
class COrganization {
 public:
  // Stores a received part of the tree in one transaction. Callers map onto
  // it as follows: a staff notice passes replaceChildren true and parentId -1
  // for the root list, else the id of the first received group (-2 when none
  // came); a waiter notice passes replaceChildren false and parentId -2.
  // Users go to OrganizationUser only; UpdateOrgUser follows with them.
  static int AddOrganization2(std::vector<COrgGroupRecord>& groups, bool replaceChildren, int parentId,
                              std::vector<COrgUserRecord> users);
  // Updates or inserts the users' rows of NewOrganizationUser.
  static int UpdateOrgUser(std::vector<COrgUserRecord> users);
  // Sets nickname and user type of a pin in both user tables; userKind > 0
  // means "waiter". Not transactional: a failure on the second table keeps
  // the first table's change.
  static int UpdateUserNickName(const std::string& pin, const std::string& nickname, int userKind);

  static int GetNickNameByPin(const std::string& pin, std::wstring& nickname);
  static int GetAllNickName(std::vector<std::pair<std::wstring, std::wstring>>& pairs);
  static int GetOrgList(int fatherGroup, std::vector<COrgGroupRecord>& groups);
  static int GetOrgById(int id, COrgGroupRecord& group);
  static int GetOrgUserList(int groupId, std::vector<COrgUserRecord>& users);
  static int GetOrgUserByPin(COrgUserRecord& user, const std::string& pin);
};

}  // namespace LocalDAL
