/*
 * Keeps one row per session id and panel type in UserReferInfoEx, with each method running its SQL
 * inside CallDataAccess and returning that call's result. AddReferInfo counts the rows first and
 * then inserts or updates, which is how the pair stays single here. The createtime it refreshes
 * later decides whether GetReferInfo still serves a day-bound panel.
 */
#include "localdb/UserReferInfo.h"

#include <memory>

#include "app/StringConvert.h"
#include "localdb/DALCommon.h"

namespace LocalDAL {

namespace {

using Statement = std::unique_ptr<SQLite::CSQLiteStatement>;

const char kSource[] = "UserReferInfo";

DALMethod Method(const char* name, int line) { return {name, kSource, line, line}; }

// Fills two neighbouring placeholders, sid at `first` and type right after it, so a query must
// name them in that order; SQLite counts placeholders from 1.
void BindKey(SQLite::CSQLiteStatement& statement, int first, const std::string& sid, int type) {
  statement.BindText(first, sid.c_str());
  statement.BindInt(first + 1, type);
}

}  // namespace

int CUserReferInfo::AddReferInfo(const std::string& sid, const std::string& content, int type) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CUserReferInfo::AddReferInfo", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement count(db.CompileStatement("SELECT COUNT(*) FROM UserReferInfoEx WHERE sid = ? AND type = ?;"));
    BindKey(*count, 1, sid, type);
    if (count->ExecScalar() < 1) {
      // createtime is not named here, so a new row gets whatever default the table declares.
      Statement insert(db.CompileStatement("INSERT INTO UserReferInfoEx (sid, content, type) VALUES (?, ?, ?);"));
      insert->BindText(1, sid.c_str());
      insert->BindText(2, content.c_str());
      insert->BindInt(3, type);
      insert->ExecDML();
      return;
    }
    Statement update(db.CompileStatement(
        "UPDATE UserReferInfoEx SET content = ?, createtime = ? WHERE sid = ? AND type = ?;"));
    update->BindText(1, content.c_str());
    update->BindText(2, GetCurrentTimeStr().c_str());
    BindKey(*update, 3, sid, type);
    update->ExecDML();
  });
}

int CUserReferInfo::GetReferInfo(bool& found, const std::string& sid, int type, std::string& content) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CUserReferInfo::GetReferInfo", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement select(
        db.CompileStatement("SELECT content, createtime FROM UserReferInfoEx WHERE sid = ? AND type = ? LIMIT 1;"));
    BindKey(*select, 1, sid, type);
    SQLite::CSQLiteQuery* row = select->ExecQuery();  // owned by the statement
    if (row->Eof()) return;
    const std::string createtime = row->GetStringField(1);
    const bool timeless = type == 2 || type == 3;
    // The day is looked for anywhere inside createtime, so the time of day does not matter. A
    // stale row ends like a missing one, without an error, so the caller must clear `found`
    // beforehand and test it afterwards.
    if (!timeless && createtime.find(GetTodayString()) == std::string::npos) return;
    content = row->GetStringField(0);
    found = true;
  });
}

int CUserReferInfo::DeleteReferInfo(const std::string& sid) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CUserReferInfo::DeleteReferInfo", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement remove(db.CompileStatement("DELETE FROM UserReferInfoEx WHERE sid = ?;"));
    remove->BindText(1, sid.c_str());
    remove->ExecDML();
  });
}

int CUserReferInfo::DeleteRefer() {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CUserReferInfo::DeleteRefer", __LINE__), [&](SQLite::CSQLiteDB& db) {
    // With 200 sessions or fewer the inner query lists each sid and nothing is deleted. Rows go by
    // session, so all panel types of a dropped sid go together.
    Statement remove(db.CompileStatement(
        "DELETE FROM UserReferInfoEx WHERE sid NOT IN (SELECT sid FROM UserReferInfoEx GROUP BY sid "
        "ORDER BY createtime DESC LIMIT ?);"));
    remove->BindInt(1, RECENT_REFER_KEEP);
    remove->ExecDML();
  });
}

}  // namespace LocalDAL
