/*
 * Reads and edits the contact groups of the per-user file DB_BASE and the pins in them.
 * ServerGroup holds the groups and ServerGroupUser links a pin to a group's id, so the SQL itself
 * turns a group name into its id and callers never handle ids. The statements run in lambdas that
 * get their connection from CallDataAccess.
 */
#include "localdb/ServerGroup.h"

#include <memory>

#include "localdb/DALCommon.h"
#include "localdb/DALRows.h"
#include "localdb/WideBind.h"

namespace LocalDAL {

namespace {

const char kSource[] = "ServerGroup";

DALMethod Method(const char* name, int line) { return {name, kSource, line, line}; }

}  // namespace

int CServerGroup::GetServerGroupList(std::vector<std::wstring>& names) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CServerGroup::GetServerGroupList", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement("SELECT [GroupName] FROM ServerGroup ORDER BY [order] ASC;"));
    ForEachRow(*select, [&](SQLite::CSQLiteQuery& row) { names.push_back(SQLiteTextToWide(row.GetStringField(0))); });
  });
}

int CServerGroup::AddServerGroupUser(const std::wstring& groupName, const std::wstring& pin) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CServerGroup::AddServerGroupUser", __LINE__), [&](SQLite::CSQLiteDB& db) {
    // The SELECT supplies the id of the named group together with the bound pin. An unknown name
    // selects no row, so nothing is inserted and no error arises; LIMIT 1 keeps it to one row
    // should two groups share the name.
    Statement insert(db.CompileStatement(
        "INSERT INTO ServerGroupUser ([GroupID], [pin]) SELECT id, ? FROM [ServerGroup] WHERE [GroupName] = ? LIMIT 1;"));
    BindWide(*insert, 1, pin);
    BindWide(*insert, 2, groupName);
    insert->ExecDML();
  });
}

// Stores nothing itself: the other overload does the insert and gives the result.
int CServerGroup::AddServerGroupUser(const std::wstring& pin) {
  CTraceScope trace(kSource, __LINE__, "LocalDAL::CServerGroup::AddServerGroupUser");
  return AddServerGroupUser(SERVER_GROUP_DEFAULT, pin);
}

int CServerGroup::DeleteServerGroupUser(const std::wstring& pin) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CServerGroup::DeleteServerGroupUser", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement remove(db.CompileStatement("DELETE FROM ServerGroupUser WHERE [pin] = ?;"));
    BindWide(*remove, 1, pin);
    remove->ExecDML();
  });
}

int CServerGroup::GetServerGroupUserList(const std::wstring& groupName, std::vector<RecentReferInfo>& list) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CServerGroup::GetServerGroupUserList", __LINE__), [&](SQLite::CSQLiteDB& db) {
    // The inner SELECT finds the group's pins. The LEFT JOIN keeps a pin without a CustomerRemark
    // row, which an inner join would drop from the list.
    Statement select(db.CompileStatement(
        "SELECT s.pin, c.remark FROM (SELECT [ServerGroupUser].[pin] AS pin FROM [ServerGroupUser], [ServerGroup] "
        "WHERE [ServerGroupUser].[GroupID] = [ServerGroup].[id] AND [ServerGroup].[GroupName] = ?) s "
        "LEFT JOIN CustomerRemark c ON s.pin = c.pin;"));
    BindWide(*select, 1, groupName);
    ForEachRow(*select, [&](SQLite::CSQLiteQuery& row) {
      RecentReferInfo entry;
      entry.pin = SQLiteTextToWide(row.GetStringField(0));
      entry.name = SQLiteTextToWide(row.GetStringField(1));
      list.push_back(std::move(entry));
    });
  });
}

}  // namespace LocalDAL
