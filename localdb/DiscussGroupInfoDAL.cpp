#include "localdb/DiscussGroupInfoDAL.h"

#include <memory>

#include "localdb/DALCommon.h"
#include "app/StringConvert.h"
#include "localdb/DBUtility.h"

namespace LocalDAL {

namespace {

using Statement = std::unique_ptr<SQLite::CSQLiteStatement>;

const char kSource[] = "DiscussGroupInfo";

DALMethod Method(const char* name, int line) { return {name, kSource, line, line}; }

const char kGroupColumns[] = "(gid, name, intro, kind, notice, owner, approvalRule, maxnumber, sercreatetime)";

// gid, name, intro, kind, notice, owner, approvalRule, maxnumber from `first` on.
void BindGroupHead(SQLite::CSQLiteStatement& statement, int first, const CDiscussGroupRecord& g) {
  int param = first;
  for (const std::string* text : {&g.gid, &g.name, &g.intro, &g.kind, &g.notice, &g.owner, &g.approvalRule}) {
    statement.BindText(param++, text->c_str());
  }
  statement.BindInt(param, g.maxnumber);
}

const char kSelectGroup[] =
    "SELECT gid, name, intro, kind, owner, maxnumber, approvalRule, notice, "
    "CASE WHEN sercreatetime > datetime('now', 'localtime', 'start of day') THEN strftime('%H:%M', sercreatetime) "
    "ELSE strftime('%m-%d', sercreatetime) END FROM DiscussGroupInfo ";

CDiscussGroupUIRecord ReadGroup(SQLite::CSQLiteQuery& row) {
  CDiscussGroupUIRecord g;
  g.gid = row.GetStringField(0);
  g.name = SQLiteTextToWide(row.GetStringField(1));
  g.intro = SQLiteTextToWide(row.GetStringField(2));
  g.kind = row.GetStringField(3);
  g.owner = SQLiteTextToWide(row.GetStringField(4));
  g.maxnumber = row.GetIntField(5);
  g.approvalRule = row.GetStringField(6);
  g.notice = SQLiteTextToWide(row.GetStringField(7));
  g.createTime = SQLiteTextToWide(row.GetStringField(8));
  return g;
}

const char kMemberColumns[] = "(gid, pin, nickname, avatar, sex, kind, role, namecard)";

void BindMember(SQLite::CSQLiteStatement& statement, const CGroupMemberRecord& m) {
  statement.BindText(1, m.gid.c_str());
  statement.BindText(2, m.pin.c_str());
  statement.BindText(3, m.nickname.c_str());
  statement.BindText(4, m.avatar.c_str());
  statement.BindInt(5, m.sex);
  statement.BindInt(6, m.kind);
  statement.BindInt(7, m.role);
  statement.BindText(8, m.namecard.c_str());
}

Statement CompileMemberInsert(SQLite::CSQLiteDB& db) {
  return Statement(db.CompileStatement(
      (std::string("INSERT INTO DiscussGroupMember ") + kMemberColumns + " VALUES (?, ?, ?, ?, ?, ?, ?, ?);").c_str()));
}

// Both recent reads return: gidID, name, intro, notice, group row id, message
// id, part text, part kind, display time, stored stamp, unread count.
#define RECENT_COLUMNS                                                                                   \
  "SELECT m.gidID, g.name, g.intro, g.notice, g.id, m.id, p.message, p.messageType, "                  \
  "CASE WHEN m.stamp > datetime('now', 'localtime', 'start of day') THEN strftime('%H:%M', m.stamp) " \
  "ELSE strftime('%m-%d', m.stamp) END, m.stamp, "

// The latest stored message of each group stands for it, with its first part.
const char kRecentList[] = RECENT_COLUMNS
    "IFNULL(u.unread, 0) FROM "
    "(SELECT MAX(id) AS id, stamp FROM DiscussGroupMessage GROUP BY gidID ORDER BY stamp DESC LIMIT 300) last "
    "JOIN DiscussGroupMessage m ON m.id = last.id "
    "JOIN DiscussGroupInfo g ON g.gid = m.gidID "
    "JOIN DiscussGroupMsgInfo p ON p.id = (SELECT MIN(id) FROM DiscussGroupMsgInfo WHERE msgID = m.id) "
    "LEFT JOIN (SELECT gidID, COUNT(*) AS unread FROM DiscussGroupMessage WHERE Flag = 0 AND isShare = 0 "
    "GROUP BY gidID LIMIT 800) u ON u.gidID = m.gidID "
    "ORDER BY m.stamp DESC;";

const char kRecentOne[] = RECENT_COLUMNS
    "(SELECT COUNT(*) FROM DiscussGroupMessage WHERE gidID = ? AND Flag = 0 AND isShare = 0) FROM "
    "(SELECT * FROM DiscussGroupMessage WHERE gidID = ? ORDER BY stamp DESC LIMIT 1) m "
    "JOIN DiscussGroupInfo g ON g.gid = m.gidID "
    "JOIN DiscussGroupMsgInfo p ON p.msgID = m.id ORDER BY p.id;";

#undef RECENT_COLUMNS

// Everything of an entry but its message text.
void ReadRecentHead(SQLite::CSQLiteQuery& row, CRecentGroupRecord& entry) {
  entry.gid = row.GetStringField(0);
  entry.name = SQLiteTextToWide(row.GetStringField(1));
  entry.stamp = SQLiteTextToWide(row.GetStringField(8));
  entry.LastMsgTime = ParseDateTime(row.GetStringField(9));
  entry.LastMsgTimeValid = entry.LastMsgTime != 0;
  entry.Number = row.GetIntField(10);
}

void AppendPart(SQLite::CSQLiteQuery& row, CRecentGroupRecord& entry) {
  switch (row.GetIntField(7)) {
    case 0: entry.message += SQLiteTextToWide(row.GetStringField(6)); break;
    case 1: entry.message += L"[图片]"; break;
    case 2: entry.message += L"[文件]"; break;
    default: break;
  }
}

}  // namespace

void CDiscussGroupInfoDAL::GetRecentGroupList(std::vector<CRecentGroupRecord>* entries) {
  CallDataAccess(DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::GetRecentGroupList", __LINE__),
                 [&](SQLite::CSQLiteDB& db) {
                   Statement select(db.CompileStatement(kRecentList));
                   for (SQLite::CSQLiteQuery* row = select->ExecQuery(); !row->Eof(); row->NextRow()) {
                     CRecentGroupRecord entry;
                     ReadRecentHead(*row, entry);
                     entry.msgid = -1;
                     AppendPart(*row, entry);
                     if (entries) entries->push_back(std::move(entry));
                   }
                 });
}

void CDiscussGroupInfoDAL::GetRecentGroupInfo(CRecentGroupRecord* entry, const std::string& gid) {
  if (!entry) return;
  CallDataAccess(DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::GetRecentGroupInfo", __LINE__),
                 [&](SQLite::CSQLiteDB& db) {
                   Statement select(db.CompileStatement(kRecentOne));
                   select->BindText(1, gid.c_str());
                   select->BindText(2, gid.c_str());
                   entry->msgid = -1;
                   for (SQLite::CSQLiteQuery* row = select->ExecQuery(); !row->Eof(); row->NextRow()) {
                     ReadRecentHead(*row, *entry);
                     AppendPart(*row, *entry);
                   }
                 });
}

int CDiscussGroupInfoDAL::SetGroupFlag(const std::string& gid) {
  return CallDataAccess(
      DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::SetGroupFlag", __LINE__),
      [&](SQLite::CSQLiteDB& db) {
        Statement update(db.CompileStatement("UPDATE DiscussGroupMessage SET Flag=1 WHERE gidID=? AND Flag=0;"));
        update->BindText(1, gid.c_str());
        update->ExecDML();
      },
      DALFailure::CountOrFlag);
}

int CDiscussGroupInfoDAL::GetGroupMsgNotReadCount(const std::string& gid) {
  return CallDataAccess(
      DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::GetGroupMsgNotReadCount", __LINE__),
      [&](SQLite::CSQLiteDB& db) {
        Statement count(db.CompileStatement(
            "SELECT count(1) FROM DiscussGroupMessage WHERE gidID=? AND Flag=0 AND isShare=0;"));
        count->BindText(1, gid.c_str());
        return count->ExecScalar();
      },
      DALFailure::CountOrFlag);
}

int CDiscussGroupInfoDAL::getGidID(const std::string& gid, SQLite::CSQLiteDB& db) {
  Statement select(db.CompileStatement("select ([id]) as maxid from DiscussGroupInfo where [gid] = ?;"));
  select->BindText(1, gid.c_str());
  SQLite::CSQLiteQuery* row = select->ExecQuery();  // owned by the statement
  return row->Eof() ? 0 : row->GetIntField(0);
}

int CDiscussGroupInfoDAL::AddAGroup(const CDiscussGroupRecord& group) {
  return CallDataAccess(DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::AddAGroup", __LINE__),
                        [&](SQLite::CSQLiteDB& db) {
                          Statement count(db.CompileStatement("SELECT COUNT(*) FROM DiscussGroupInfo WHERE gid = ?;"));
                          count->BindText(1, group.gid.c_str());
                          if (count->ExecScalar() < 1) {
                            Statement insert(db.CompileStatement((std::string("INSERT INTO DiscussGroupInfo ") +
                                                                  kGroupColumns + " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);")
                                                                     .c_str()));
                            BindGroupHead(*insert, 1, group);
                            insert->BindText(9, group.sercreatetime.c_str());
                            insert->ExecDML();
                            return 0;
                          }
                          // The owner stays as first stored.
                          Statement update(db.CompileStatement(
                              "UPDATE DiscussGroupInfo SET gid = ?, name = ?, intro = ?, kind = ?, notice = ?, "
                              "approvalRule = ?, maxnumber = ?, sercreatetime = ? WHERE gid = ?;"));
                          int param = 1;
                          for (const std::string* text : {&group.gid, &group.name, &group.intro, &group.kind,
                                                          &group.notice, &group.approvalRule}) {
                            update->BindText(param++, text->c_str());
                          }
                          update->BindInt(param++, group.maxnumber);
                          update->BindText(param++, group.sercreatetime.c_str());
                          update->BindText(param, group.gid.c_str());
                          update->ExecDML();
                          return 1;
                        });
}

int CDiscussGroupInfoDAL::AddGroups(const std::vector<CDiscussGroupRecord>* groups) {
  return CallDataAccess(DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::AddGroups", __LINE__),
                        [&](SQLite::CSQLiteDB& db) {
                          CTransactionGuard guard(&db);
                          guard.Begin();
                          db.ExecDML("DELETE FROM DiscussGroupInfo;");
                          Statement insert(db.CompileStatement((std::string("INSERT INTO DiscussGroupInfo ") +
                                                                kGroupColumns + " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);")
                                                                   .c_str()));
                          if (groups) {
                            for (const CDiscussGroupRecord& group : *groups) {
                              BindGroupHead(*insert, 1, group);
                              const std::string created =
                                  group.sercreatetime.empty() ? GetCurrentTimeStr() : group.sercreatetime;
                              insert->BindText(9, created.c_str());
                              insert->ExecDML();
                              insert->Reset();
                            }
                          }
                          guard.Commit();
                        });
}

int CDiscussGroupInfoDAL::AddGidInfo(const std::string& gid, SQLite::CSQLiteDB* db) {
  const int line = __LINE__;
  CTraceScope trace(kSource, line, "LocalDAL::CDiscussGroupInfoDAL::AddGidInfo");
  try {
    if (!db) return 0;
    Statement insert(db->CompileStatement("INSERT INTO DiscussGroupInfo([gid]) VALUES(?);"));
    insert->BindText(1, gid.c_str());
    insert->ExecDML();
    return 0;
  } catch (const SQLite::CSQLiteException& e) {
    LogError(kSource, line, e.ErrorMessage());
    return e.ErrorCode();
  } catch (...) {
    return DAL_ERROR_EXCEPTION;
  }
}

int CDiscussGroupInfoDAL::GetGroups(std::vector<CDiscussGroupUIRecord>* groups) {
  return CallDataAccess(DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::GetGroups", __LINE__),
                        [&](SQLite::CSQLiteDB& db) {
                          Statement select(
                              db.CompileStatement((std::string(kSelectGroup) + "order by sercreatetime desc;").c_str()));
                          for (SQLite::CSQLiteQuery* row = select->ExecQuery(); !row->Eof(); row->NextRow()) {
                            if (groups) groups->push_back(ReadGroup(*row));
                          }
                        });
}

int CDiscussGroupInfoDAL::GetGroupMsg(const std::string& gid, CDiscussGroupUIRecord* group) {
  return CallDataAccess(DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::GetGroupMsg", __LINE__),
                        [&](SQLite::CSQLiteDB& db) {
                          Statement select(
                              db.CompileStatement((std::string(kSelectGroup) + "WHERE gid = ? LIMIT 1;").c_str()));
                          select->BindText(1, gid.c_str());
                          SQLite::CSQLiteQuery* row = select->ExecQuery();  // owned by the statement
                          if (!row->Eof() && group) *group = ReadGroup(*row);
                        });
}

int CDiscussGroupInfoDAL::GetGroupNameByGid(const std::string& gid, std::wstring& name) {
  return CallDataAccess(DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::GetGroupNameByGid", __LINE__),
                        [&](SQLite::CSQLiteDB& db) {
                          Statement select(db.CompileStatement("SELECT name FROM DiscussGroupInfo WHERE gid = ? LIMIT 1;"));
                          select->BindText(1, gid.c_str());
                          SQLite::CSQLiteQuery* row = select->ExecQuery();  // owned by the statement
                          if (!row->Eof()) name = SQLiteTextToWide(row->GetStringField(0));
                        });
}

int CDiscussGroupInfoDAL::DeleteAGroup(const std::string& gid) {
  return CallDataAccess(DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::DeleteAGroup", __LINE__),
                        [&](SQLite::CSQLiteDB& db) {
                          CTransactionGuard guard(&db);
                          guard.Begin();
                          for (const char* sql :
                               {"DELETE FROM [DiscussGroupMsgInfo] WHERE  [msgID] IN ( SELECT [id] FROM "
                                "[DiscussGroupMessage] WHERE [gidID] = ?);",
                                "DELETE FROM [DiscussGroupMessage] WHERE [gidID] = ?;",
                                "DELETE FROM [DiscussGroupInfo] WHERE [gid] = ?;",
                                "DELETE FROM [DiscussGroupMember] WHERE [gid] = ?;"}) {
                            Statement remove(db.CompileStatement(sql));
                            remove->BindText(1, gid.c_str());
                            remove->ExecDML();
                          }
                          guard.Commit();
                        });
}

int CDiscussGroupInfoDAL::AddAMember(const CGroupMemberRecord& member) {
  return CallDataAccess(DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::AddAMember", __LINE__),
                        [&](SQLite::CSQLiteDB& db) {
                          Statement count(db.CompileStatement(
                              "SELECT COUNT(*) FROM DiscussGroupMember WHERE gid = ? and pin = ?;"));
                          count->BindText(1, member.gid.c_str());
                          count->BindText(2, member.pin.c_str());
                          if (count->ExecScalar() < 1) {
                            Statement insert = CompileMemberInsert(db);
                            BindMember(*insert, member);
                            insert->ExecDML();
                            return;
                          }
                          Statement update(db.CompileStatement(
                              "UPDATE DiscussGroupMember SET gid = ?, pin = ?, nickname = ?, avatar = ?, sex = ?, "
                              "kind = ?, role = ?, namecard = ? WHERE gid = ? AND pin = ?;"));
                          BindMember(*update, member);
                          update->BindText(9, member.gid.c_str());
                          update->BindText(10, member.pin.c_str());
                          update->ExecDML();
                        });
}

void CDiscussGroupInfoDAL::AddMembers(const std::string& gid, const std::vector<CGroupMemberRecord>* members) {
  CallDataAccess(DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::AddMembers", __LINE__),
                 [&](SQLite::CSQLiteDB& db) {
                   // Outside the transaction: the group row stays even when the roster fails.
                   if (getGidID(gid, db) < 1) AddGidInfo(gid, &db);
                   CTransactionGuard guard(&db);
                   guard.Begin();
                   Statement remove(db.CompileStatement("DELETE FROM [DiscussGroupMember] WHERE [gid] = ?;"));
                   remove->BindText(1, gid.c_str());
                   remove->ExecDML();
                   Statement insert = CompileMemberInsert(db);
                   if (members) {
                     for (const CGroupMemberRecord& member : *members) {
                       BindMember(*insert, member);
                       insert->ExecDML();
                       insert->Reset();
                     }
                   }
                   guard.Commit();
                 });
}

void CDiscussGroupInfoDAL::DeleteAMember(const std::string& gid, const std::string& pin) {
  CallDataAccess(DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::DeleteAMember", __LINE__),
                 [&](SQLite::CSQLiteDB& db) {
                   Statement remove(db.CompileStatement("DELETE FROM DiscussGroupMember WHERE gid = ? AND pin = ?;"));
                   remove->BindText(1, gid.c_str());
                   remove->BindText(2, pin.c_str());
                   remove->ExecDML();
                 });
}

int CDiscussGroupInfoDAL::GetGroupMembersByGid(const std::string& gid, std::vector<CGroupMemberUIRecord>* members) {
  return CallDataAccess(
      DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::GetGroupMembersByGid", __LINE__),
      [&](SQLite::CSQLiteDB& db) {
        Statement select(db.CompileStatement(
            "SELECT gid, pin, nickname, avatar, sex, kind, role, namecard FROM DiscussGroupMember WHERE gid = ?;"));
        select->BindText(1, gid.c_str());
        for (SQLite::CSQLiteQuery* row = select->ExecQuery(); !row->Eof(); row->NextRow()) {
          CGroupMemberUIRecord m;
          m.gid = row->GetStringField(0);
          m.pin = SQLiteTextToWide(row->GetStringField(1));
          m.nickname = SQLiteTextToWide(row->GetStringField(2));
          m.avatar = row->GetStringField(3);
          m.sex = row->GetIntField(4);
          m.kind = row->GetIntField(5);
          m.role = row->GetIntField(6);
          m.namecard = SQLiteTextToWide(row->GetStringField(7));
          if (members) members->push_back(std::move(m));
        }
      });
}

}  // namespace LocalDAL
