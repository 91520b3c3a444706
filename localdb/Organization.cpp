/*
 * Reads and writes the organisation groups and their colleagues, each method running a lambda on
 * the DB_BASE connection through CallDataAccess. AddOrganization2 clears old rows and writes the
 * received groups and users in one transaction, after which UpdateOrgUser writes the same users to
 * NewOrganizationUser. The second call matters because AddOrganization2 deletes the users from
 * NewOrganizationUser but inserts them only in OrganizationUser: until it has run, member lists
 * and nickname lookups miss them, while GetOrgUserByPin already finds them. Rows are bound and
 * read by position, so that order must follow the SQL texts.
 */
#include "localdb/Organization.h"

#include <memory>

#include "localdb/DALCommon.h"
#include "localdb/WideBind.h"

namespace LocalDAL {

namespace {

using Statement = std::unique_ptr<SQLite::CSQLiteStatement>;

const char kSource[] = "Organization";

DALMethod Method(const char* name, int line) { return {name, kSource, line, line}; }

// Binds pin, nickname, type, GroupID, UserImage, bMale, userType from 1 on.
void BindUserRow(SQLite::CSQLiteStatement& insert, const COrgUserRecord& user) {
  // This order must match the column list in kInsertUser. The record's id and state are left out:
  // id is only read back from the table, and state has no column in the insert.
  BindWide(insert, 1, user.pin);
  BindWide(insert, 2, user.nickname);
  insert.BindInt(3, user.type);
  insert.BindInt(4, user.GroupID);
  BindWide(insert, 5, user.UserImage);
  insert.BindInt(6, user.bMale ? 1 : 0);
  insert.BindText(7, user.userType.c_str());
}

// Runs a statement whose only placeholder is the key and leaves it ready for the next one, so one
// compiled DELETE serves a whole loop. Deleting no rows is not a failure.
void RunWithKey(SQLite::CSQLiteStatement& statement, int key) {
  statement.BindInt(1, key);
  statement.ExecDML();
  statement.Reset();
}

void RunWithKey(SQLite::CSQLiteStatement& statement, const std::wstring& key) {
  BindWide(statement, 1, key);
  statement.ExecDML();
  statement.Reset();
}

const char kInsertUser[] =
    "(pin, nickname, type, GroupID, UserImage, bMale, userType) VALUES (?, ?, ?, ?, ?, ?, ?);";

// Reads id, pin, nickname, type, UserImage from the first five columns.
void ReadUserHead(SQLite::CSQLiteQuery& row, COrgUserRecord& user) {
  // Both callers select these five columns first. Beyond them the layouts part: column 5 is bMale
  // in GetOrgUserList but GroupID in GetOrgUserByPin, so each reads its own tail.
  user.id = row.GetIntField(0);
  user.pin = SQLiteTextToWide(row.GetStringField(1));
  user.nickname = SQLiteTextToWide(row.GetStringField(2));
  user.type = row.GetIntField(3);
  user.UserImage = SQLiteTextToWide(row.GetStringField(4));
}

}  // namespace

// Deletes first and writes afterwards, so that rows missing from the received set disappear. Only
// one level is cleared: with replaceChildren true and parentId 7, the groups whose FatherGroup is
// 7 and the users whose GroupID is 7 go, while groups below those children stay stored. With
// replaceChildren false, parentId is not used.
int COrganization::AddOrganization2(std::vector<COrgGroupRecord>& groups, bool replaceChildren, int parentId,
                                    std::vector<COrgUserRecord> users) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::COrganization::AddOrganization2", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement updateGroup(db.CompileStatement(
        "UPDATE Organization SET id = ?, GroupName = ?, FatherGroup = ?, GroupType = ? WHERE id = ?;"));
    Statement insertGroup(
        db.CompileStatement("INSERT INTO Organization (id, GroupName, FatherGroup, GroupType) VALUES (?, ?, ?, ?);"));
    Statement insertUser(db.CompileStatement((std::string("INSERT INTO OrganizationUser ") + kInsertUser).c_str()));
    Statement deleteUsersOfGroup(db.CompileStatement("DELETE FROM OrganizationUser WHERE GroupID = ?;"));
    Statement deleteNewUsersOfGroup(db.CompileStatement("DELETE FROM NewOrganizationUser WHERE GroupID = ?;"));
    Statement deleteChildGroups(db.CompileStatement("DELETE FROM Organization WHERE FatherGroup = ?;"));
    Statement deleteUsersOfPin(db.CompileStatement("DELETE FROM OrganizationUser WHERE pin = ?;"));
    Statement deleteNewUsersOfPin(db.CompileStatement("DELETE FROM NewOrganizationUser WHERE pin = ?;"));

    CTransactionGuard guard(&db);
    guard.Begin();
    if (replaceChildren) {
      RunWithKey(*deleteChildGroups, parentId);
      RunWithKey(*deleteUsersOfGroup, parentId);
      RunWithKey(*deleteNewUsersOfGroup, parentId);
    } else {
      // A received set of groups replaces all stored siblings under its parent.
      for (const COrgGroupRecord& group : groups) RunWithKey(*deleteChildGroups, group.FatherGroup);
      // Clears only groups named by a user; a received group without users in the list keeps its
      // stored members. Repeating the delete for users of one group does no harm, because no
      // insert has run yet.
      for (const COrgUserRecord& user : users) {
        RunWithKey(*deleteUsersOfGroup, user.GroupID);
        RunWithKey(*deleteNewUsersOfGroup, user.GroupID);
      }
    }
    // A user who moved to another group leaves no stale row behind.
    for (const COrgUserRecord& user : users) {
      // All pins are cleared before the first insert. A person listed in two groups is thus
      // inserted twice, whereas a delete inside the insert loop would remove the first of the two
      // rows.
      RunWithKey(*deleteUsersOfPin, user.pin);
      RunWithKey(*deleteNewUsersOfPin, user.pin);
    }
    for (const COrgGroupRecord& group : groups) {
      // The update catches a group still stored under a parent that was not cleared above. If
      // group 12 was stored under 3 and now arrives with FatherGroup 7, the delete for 7 misses it
      // and this update moves it.
      updateGroup->BindInt(1, group.id);
      BindWide(*updateGroup, 2, group.GroupName);
      updateGroup->BindInt(3, group.FatherGroup);
      updateGroup->BindText(4, group.GroupType.c_str());
      updateGroup->BindInt(5, group.id);
      int changed = updateGroup->ExecDML();
      updateGroup->Reset();
      // SQLite counts the rows matched by the WHERE clause even if no value differs, so 0 means
      // that no group has this id.
      if (changed > 0) continue;
      insertGroup->BindInt(1, group.id);
      BindWide(*insertGroup, 2, group.GroupName);
      insertGroup->BindInt(3, group.FatherGroup);
      insertGroup->BindText(4, group.GroupType.c_str());
      insertGroup->ExecDML();
      insertGroup->Reset();
    }
    for (const COrgUserRecord& user : users) {
      BindUserRow(*insertUser, user);
      insertUser->ExecDML();
      insertUser->Reset();
    }
    guard.Commit();
  });
}

// A stored row takes only the nickname and GroupID; its type, UserImage, bMale and userType stay
// as they were. After AddOrganization2 has deleted the same pins, the insert writes full rows
// instead. If a pin occurs twice in the list, the second record updates the row of the first, so
// the last GroupID wins.
int COrganization::UpdateOrgUser(std::vector<COrgUserRecord> users) {
  if (users.empty()) return 0;
  return CallDataAccess(DB_BASE, Method("LocalDAL::COrganization::UpdateOrgUser", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement update(
        db.CompileStatement("UPDATE NewOrganizationUser SET pin = ?, nickname = ?, GroupID = ? WHERE pin = ?;"));
    Statement insert(db.CompileStatement((std::string("INSERT INTO NewOrganizationUser ") + kInsertUser).c_str()));
    CTransactionGuard guard(&db);
    guard.Begin();
    for (const COrgUserRecord& user : users) {
      BindWide(*update, 1, user.pin);
      BindWide(*update, 2, user.nickname);
      update->BindInt(3, user.GroupID);
      BindWide(*update, 4, user.pin);
      int changed = update->ExecDML();
      update->Reset();
      if (changed > 0) continue;
      BindUserRow(*insert, user);
      insert->ExecDML();
      insert->Reset();
    }
    guard.Commit();
  });
}

int COrganization::UpdateUserNickName(const std::string& pin, const std::string& nickname, int userKind) {
  if (pin.empty()) return 0;
  const char* userType = userKind > 0 ? "waiter" : "staff";
  return CallDataAccess(DB_BASE, Method("LocalDAL::COrganization::UpdateUserNickName", __LINE__), [&](SQLite::CSQLiteDB& db) {
    // A table name cannot be a bound parameter, so it is joined into the SQL from these two fixed
    // names. Each table is handled alone: a pin may be updated in one and inserted in the other.
    for (const char* table : {"NewOrganizationUser", "OrganizationUser"}) {
      Statement update(db.CompileStatement(
          (std::string("UPDATE ") + table + " SET pin = ?, nickname = ?, userType = ? WHERE pin = ?;").c_str()));
      update->BindText(1, pin.c_str());
      update->BindText(2, nickname.c_str());
      update->BindText(3, userType);
      update->BindText(4, pin.c_str());
      if (update->ExecDML() > 0) continue;
      Statement insert(db.CompileStatement(
          (std::string("INSERT INTO ") + table + " (pin, nickname, GroupID, userType) VALUES (?, ?, ?, ?);").c_str()));
      insert->BindText(1, pin.c_str());
      insert->BindText(2, nickname.c_str());
      // A later UpdateOrgUser puts the real GroupID into the NewOrganizationUser row, and
      // AddOrganization2 deletes such rows by pin before it inserts the placed one.
      insert->BindInt(3, ORG_UNPLACED_GROUP);
      insert->BindText(4, userType);
      insert->ExecDML();
    }
  });
}

int COrganization::GetNickNameByPin(const std::string& pin, std::wstring& nickname) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::COrganization::GetNickNameByPin", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement("SELECT nickname FROM NewOrganizationUser WHERE pin = ? LIMIT 1;"));
    select->BindText(1, pin.c_str());
    SQLite::CSQLiteQuery* row = select->ExecQuery();  // owned by the statement
    // Without a row nickname keeps its old value. A row whose nickname is NULL counts as found and
    // gives an empty text.
    if (row->Eof()) return -1;
    nickname = SQLiteTextToWide(row->GetStringField(0));
    return 0;
  });
}

int COrganization::GetAllNickName(std::vector<std::pair<std::wstring, std::wstring>>& pairs) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::COrganization::GetAllNickName", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement("SELECT pin, nickname FROM NewOrganizationUser LIMIT ?;"));
    // The query has no ORDER BY, so above the limit it is left to SQLite which rows are returned.
    select->BindInt(1, NICKNAME_CACHE_LIMIT);
    for (SQLite::CSQLiteQuery* row = select->ExecQuery(); !row->Eof(); row->NextRow()) {
      pairs.emplace_back(SQLiteTextToWide(row->GetStringField(0)), SQLiteTextToWide(row->GetStringField(1)));
    }
  });
}

int COrganization::GetOrgList(int fatherGroup, std::vector<COrgGroupRecord>& groups) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::COrganization::GetOrgList", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement("SELECT id, GroupName, GroupType FROM Organization WHERE FatherGroup = ?;"));
    select->BindInt(1, fatherGroup);
    for (SQLite::CSQLiteQuery* row = select->ExecQuery(); !row->Eof(); row->NextRow()) {
      COrgGroupRecord group;
      group.id = row->GetIntField(0);
      group.GroupName = SQLiteTextToWide(row->GetStringField(1));
      group.GroupType = row->GetStringField(2);
      // Not selected, since the WHERE clause fixes it. Only direct children are returned, so a
      // caller walks the tree one level per call.
      group.FatherGroup = fatherGroup;
      groups.push_back(std::move(group));
    }
  });
}

int COrganization::GetOrgById(int id, COrgGroupRecord& group) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::COrganization::GetOrgById", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement select(
        db.CompileStatement("SELECT GroupName, FatherGroup, GroupType FROM Organization WHERE id = ? LIMIT 1;"));
    select->BindInt(1, id);
    SQLite::CSQLiteQuery* row = select->ExecQuery();  // owned by the statement
    if (row->Eof()) return -1;
    group.id = id;
    group.GroupName = SQLiteTextToWide(row->GetStringField(0));
    group.FatherGroup = row->GetIntField(1);
    group.GroupType = row->GetStringField(2);
    return 0;
  });
}

int COrganization::GetOrgUserList(int groupId, std::vector<COrgUserRecord>& users) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::COrganization::GetOrgUserList", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement(
        "SELECT id, pin, nickname, type, UserImage, bMale, userType FROM NewOrganizationUser WHERE GroupID = ?;"));
    select->BindInt(1, groupId);
    for (SQLite::CSQLiteQuery* row = select->ExecQuery(); !row->Eof(); row->NextRow()) {
      COrgUserRecord user;
      ReadUserHead(*row, user);
      user.bMale = row->GetIntField(5) != 0;
      user.userType = row->GetStringField(6);
      user.GroupID = groupId;
      user.state = 0;
      users.push_back(std::move(user));
    }
  });
}

// Reads the table that AddOrganization2 fills. For a pin stored in several groups, the query
// returns one of its rows without saying which. user.state is not set here and keeps the caller's
// value.
int COrganization::GetOrgUserByPin(COrgUserRecord& user, const std::string& pin) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::COrganization::GetOrgUserByPin", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement(
        "SELECT id, pin, nickname, type, UserImage, GroupID, bMale, userType FROM OrganizationUser "
        "WHERE pin = ? LIMIT 1;"));
    select->BindText(1, pin.c_str());
    SQLite::CSQLiteQuery* row = select->ExecQuery();  // owned by the statement
    if (row->Eof()) return -1;
    ReadUserHead(*row, user);
    user.GroupID = row->GetIntField(5);
    user.bMale = row->GetIntField(6) != 0;
    user.userType = row->GetStringField(7);
    return 0;
  });
}

}  // namespace LocalDAL
