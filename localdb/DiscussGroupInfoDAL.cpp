/*
 * Stores and reads discussion groups, their members and their messages in the DB_DISCUSSGROUP
 * file. Public calls run their SQL as a body handed to CallDataAccess, which supplies the
 * connection and turns the outcome into the result code. A message is one DiscussGroupMessage row
 * plus one DiscussGroupMsgInfo row per part; reads join the two and get one row per part, so
 * column order and sorting must match the readers below. Message rows refer to a group by its gid
 * text, not by the row id. Writes that touch several rows run inside a CTransactionGuard and count
 * only once Commit is reached.
 */
#include "localdb/DiscussGroupInfoDAL.h"

#include <memory>

#include "localdb/ChatStoreRows.h"
#include "localdb/DALCommon.h"
#include "app/StringConvert.h"
#include "model/ChatMsgRecord.h"

namespace LocalDAL {

namespace {

using Statement = std::unique_ptr<SQLite::CSQLiteStatement>;

// Source name that the trace scopes and log lines of this code carry.
const char kSource[] = "DiscussGroupInfo";

// The one line number given fills both line slots of DALMethod, so callers pass __LINE__ once.
DALMethod Method(const char* name, int line) { return {name, kSource, line, line}; }

// The order is a contract with BindGroupHead, which fills the first eight places; the caller binds
// sercreatetime itself as the ninth.
const char kGroupColumns[] = "(gid, name, intro, kind, notice, owner, approvalRule, maxnumber, sercreatetime)";

// gid, name, intro, kind, notice, owner, approvalRule, maxnumber from `first` on.
void BindGroupHead(SQLite::CSQLiteStatement& statement, int first, const CDiscussGroupRecord& g) {
  // SQLite numbers parameters from 1. With first = 1 the seven texts take 1 to 7 and maxnumber
  // takes 8, which leaves 9 for the creation time.
  int param = first;
  for (const std::string* text : {&g.gid, &g.name, &g.intro, &g.kind, &g.notice, &g.owner, &g.approvalRule}) {
    statement.BindText(param++, text->c_str());
  }
  statement.BindInt(param, g.maxnumber);
}

// ReadGroup reads these columns by position, and owner and notice stand elsewhere than in
// kGroupColumns, so the two lists cannot be swapped. The CASE shortens the creation time for
// display: a group made today at 09:15 gives 09:15, one made on the first of May gives 05-01. The
// test is strict, so a stamp of exactly midnight today takes the month-day form.
const char kSelectGroup[] =
    "SELECT gid, name, intro, kind, owner, maxnumber, approvalRule, notice, "
    "CASE WHEN sercreatetime > datetime('now', 'localtime', 'start of day') THEN strftime('%H:%M', sercreatetime) "
    "ELSE strftime('%m-%d', sercreatetime) END FROM DiscussGroupInfo ";

// Decodes one kSelectGroup row; result columns count from 0, unlike bound parameters. Texts meant
// for display become wide strings, while gid, kind and approvalRule stay in the stored encoding.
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

// Same order as the parameters 1 to 8 of BindMember; a column added here needs a binding there and
// another question mark in CompileMemberInsert.
const char kMemberColumns[] = "(gid, pin, nickname, avatar, sex, kind, role, namecard)";

// Fills the fixed places 1 to 8. The insert and the SET list of the update in AddAMember both name
// their columns in this order, so one function serves both; the update's WHERE values follow at 9
// and 10.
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

// The caller owns the statement and may run it for many members, with a Reset after each run.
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

// Takes the gid twice: first for the unread count, then to pick the message. Here the latest
// message is the one with the newest stamp, whereas kRecentList goes by the highest id. All parts
// of that message come back, one row each in id order, so that their texts can be joined.
const char kRecentOne[] = RECENT_COLUMNS
    "(SELECT COUNT(*) FROM DiscussGroupMessage WHERE gidID = ? AND Flag = 0 AND isShare = 0) FROM "
    "(SELECT * FROM DiscussGroupMessage WHERE gidID = ? ORDER BY stamp DESC LIMIT 1) m "
    "JOIN DiscussGroupInfo g ON g.gid = m.gidID "
    "JOIN DiscussGroupMsgInfo p ON p.msgID = m.id ORDER BY p.id;";

#undef RECENT_COLUMNS

// Everything of an entry but its message text.
void ReadRecentHead(SQLite::CSQLiteQuery& row, CRecentGroupRecord& entry) {
  // The positions follow RECENT_COLUMNS: 8 is the shortened time for display, 9 the full stamp,
  // and 10 the unread count that each query adds behind the shared columns.
  entry.gid = row.GetStringField(0);
  entry.name = SQLiteTextToWide(row.GetStringField(1));
  entry.stamp = SQLiteTextToWide(row.GetStringField(8));
  // The full stamp is parsed, since the display form in column 8 has lost either its date or its
  // time. An unreadable stamp gives time 0 together with a false LastMsgTimeValid, so a reused
  // entry does not keep its earlier time.
  entry.LastMsgTimeValid = ParseStoredStamp(row.GetStringField(9), entry.LastMsgTime);
  if (!entry.LastMsgTimeValid) entry.LastMsgTime = 0;
  entry.Number = row.GetIntField(10);
}

// Adds one part to the preview instead of replacing it. A message with the text "see", then a part
// of kind 1, becomes "see[图片]". Kinds other than 0, 1 and 2 add nothing.
void AppendPart(SQLite::CSQLiteQuery& row, CRecentGroupRecord& entry) {
  switch (row.GetIntField(7)) {
    case 0: entry.message += SQLiteTextToWide(row.GetStringField(6)); break;
    case 1: entry.message += L"[图片]"; break;
    case 2: entry.message += L"[文件]"; break;
    default: break;
  }
}

// Every group read selects per part row: message id, from, to, a time,
// Flag, isShare, font, dwSize, dwColor, then the part columns.
#define GROUP_READ(time)                                                                                  \
  "SELECT m.id, m.[from], m.[to], " time ", m.Flag, m.isShare, m.font, m.dwSize, m.dwColor, p.message, " \
  "p.messageType, p.MsgEx, p.isAbsolutePath "
// The inner join repeats the message columns on every part row, so a message with three parts
// yields three rows and one without parts yields none.
#define GROUP_PARTS "FROM DiscussGroupMessage m JOIN DiscussGroupMsgInfo p ON p.msgID = m.id "

// Column list for the paged read, which assembles its own statement. It must keep the order of
// GROUP_READ, because ReadGroupHeader and kGroupFirstPart decode both.
const char kGroupReadColumns[] =
    "m.id, m.[from], m.[to], datetime(m.stamp), m.Flag, m.isShare, m.font, m.dwSize, m.dwColor, p.message, "
    "p.messageType, p.MsgEx, p.isAbsolutePath";
// Columns 0 to 8 describe the message, so its part begins at 9 with p.message. A column added to
// the message side shifts this number.
constexpr int kGroupFirstPart = 9;

// Sorting by message id first keeps the parts of one message next to each other, and p.id then
// puts them in the order they were stored.
const char kNotReadMessages[] =
    GROUP_READ("datetime(m.stamp)") GROUP_PARTS "WHERE m.gidID = ? AND m.isShare = 0 AND m.Flag = 0 ORDER BY m.id, p.id;";
// Newest first. Two files with the same stamp are separated by m.id before p.id is looked at, so
// their part rows do not mix.
const char kSharedFiles[] = GROUP_READ(
    "CASE WHEN m.stamp > datetime('now', 'localtime', 'start of day') THEN strftime('%H:%M', m.stamp) "
    "ELSE strftime('%m-%d', m.stamp) END") GROUP_PARTS
    "WHERE m.gidID = ? AND m.isShare = 1 ORDER BY m.stamp DESC, m.id DESC, p.id;";

#undef GROUP_PARTS
#undef GROUP_READ

// Reads columns 1 to 8, which repeat on each part row of a message. Column 3 is whatever time form
// the query chose: the full stamp for unread and paged reads, the shortened one for shared files.
void ReadGroupHeader(SQLite::CSQLiteQuery& row, CChatMsgRecord& record) {
  record.from = row.GetStringField(1);
  record.to = row.GetStringField(2);
  record.stamp = row.GetStringField(3);
  record.flag = row.GetIntField(4);
  record.isShare = row.GetIntField(5);
  record.fontName = row.GetStringField(6);
  record.fontSize = row.GetIntField(7);
  record.fontColor = row.GetIntField(8);
  record.msgHaveFlag = 4;
}

// Runs a group read and drops what it appended when it fails part way.
template <class Read>
int ReadGroupMessages(const DALMethod& method, std::vector<CChatMsgRecord>* messages, Read&& read) {
  // The size before the read marks where new records start. If the list held 20 records and the
  // read fails after adding 5, everything from index 20 on is dropped and the caller's 20 remain.
  const size_t first = messages ? messages->size() : 0;
  const int result = CallDataAccess(DB_DISCUSSGROUP, method, read);
  if (result != 0) DropRecordsFrom(messages, first);
  return result;
}

// Runs `sql` with the gid bound as its one parameter.
void GetMessageByGID(const DALMethod& method, std::vector<CChatMsgRecord>* messages, const char* sql,
                     const std::string& gid) {
  // The result code is not passed on, so to the callers a failed read looks the same as a group
  // without matching messages.
  ReadGroupMessages(method, messages, [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement(sql));
    select->BindText(1, gid.c_str());
    // The query belongs to the statement, so select has to stay alive until all rows are consumed.
    CDiscussGroupInfoDAL::FillGroupMessage(select->ExecQuery(), messages);
  });
}

}  // namespace

// The message's sid serves as the group's gid. A group not known yet first gets a row with only
// its gid, because the recent reads join DiscussGroupInfo and would leave out messages of a group
// without one.
int CDiscussGroupInfoDAL::AddGroupMessage(const CChatMsgRecord& message) {
  return CallDataAccess(
      DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::AddGroupMessage", __LINE__), [&](SQLite::CSQLiteDB& db) {
        // Outside the transaction: the group row stays even when the message fails.
        if (getGidID(message.sid, db) < 1) AddGidInfo(message.sid, &db);
        Statement insert(db.CompileStatement(
            "INSERT INTO DiscussGroupMessage([gidID], [from], [to], [stamp], [Flag], [isHistory], [isShare], [font], "
            "[dwSize], [dwColor]) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?);"));
        Statement part(db.CompileStatement(
            "insert into DiscussGroupMsgInfo([msgID],[message],[messageType], [MsgEx],[isAbsolutePath] ) "
            "values(?, ?, ?, ?, ?);"));
        // The message row and its part rows belong together: a message left without parts would be
        // invisible to the joined reads, yet still raise the unread count.
        CTransactionGuard guard(&db);
        guard.Begin();
        // The bindings follow the column list: four texts at 1 to 4, the three flags at 5 to 7,
        // the font name at 8, its size at 9 and its colour at 10.
        int param = 1;
        for (const std::string* text : {&message.sid, &message.from, &message.to, &message.stamp}) {
          insert->BindText(param++, text->c_str());
        }
        for (int value : {message.flag, message.isHistory, message.isShare}) insert->BindInt(param++, value);
        insert->BindText(param++, message.fontName.c_str());
        insert->BindInt(param++, message.fontSize);
        insert->BindInt(param, message.fontColor);
        insert->ExecDML();
        // The id must be fetched before the part rows are inserted, since each insert on this
        // connection replaces the last row id.
        const int msgID = static_cast<int>(db.LastRowId());
        if (msgID > 0) addGroupMsgInfo(*part, msgID, message);
        guard.Commit();
      });
}

// The msgID passed in links every part row to its message; the caller keeps the transaction open
// around this call and commits afterwards.
void CDiscussGroupInfoDAL::addGroupMsgInfo(SQLite::CSQLiteStatement& insert, int msgID, const CChatMsgRecord& message) {
  AddElementRows(insert, msgID, message.elements);
}

// Expects rows in the group read layout, with the message in columns 0 to 8 and its part from
// kGroupFirstPart on.
void CDiscussGroupInfoDAL::FillGroupMessage(SQLite::CSQLiteQuery* row, std::vector<CChatMsgRecord>* messages) {
  CTraceScope trace(kSource, __LINE__, "LocalDAL::CDiscussGroupInfoDAL::FillGroupMessage");
  FillRecords(row, messages, kGroupFirstPart, ReadGroupHeader);
}

// Reading does not mark anything as read: the same messages come back until SetGroupFlag is called
// for the group.
void CDiscussGroupInfoDAL::GetNotReadDiscussMsg(const std::string& gid, std::vector<CChatMsgRecord>* messages) {
  GetMessageByGID(Method("LocalDAL::CDiscussGroupInfoDAL::GetNotReadDiscussMsg", __LINE__), messages,
                  kNotReadMessages, gid);
}

void CDiscussGroupInfoDAL::GetAllShareFile(const std::string& gid, std::vector<CChatMsgRecord>* messages) {
  GetMessageByGID(Method("LocalDAL::CDiscussGroupInfoDAL::GetAllShareFile", __LINE__), messages, kSharedFiles, gid);
}

int CDiscussGroupInfoDAL::GetDiscussMsgByPage(std::vector<CChatMsgRecord>* messages, HistoryQuery& query,
                                              const std::string& gid) {
  // The condition holds a single placeholder for the gid. It uses the alias m, as the column list
  // does, so both must fit the statement that ReadMessagePage builds around them.
  const PagedMessageRead read = {"DiscussGroupMessage", "DiscussGroupMsgInfo", "m.gidID = ?",
                                 kGroupReadColumns,     kGroupFirstPart,       ReadGroupHeader};
  return ReadGroupMessages(Method("LocalDAL::CDiscussGroupInfoDAL::GetDiscussMsgByPage", __LINE__), messages,
                           [&](SQLite::CSQLiteDB& db) { ReadMessagePage(db, read, gid, query, messages); });
}

// Appends to entries without clearing it.
void CDiscussGroupInfoDAL::GetRecentGroupList(std::vector<CRecentGroupRecord>* entries) {
  CallDataAccess(DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::GetRecentGroupList", __LINE__),
                 [&](SQLite::CSQLiteDB& db) {
                   // Where a select has MAX(id), SQLite takes the plain stamp column from the row
                   // holding that maximum, so the inner sort and the limit of 300 work on the
                   // stamp of the very message shown. Groups without a DiscussGroupInfo row, and
                   // latest messages without parts, drop out in the joins. A group with nothing
                   // unread has no row in the LEFT JOIN, which IFNULL turns into 0.
                   Statement select(db.CompileStatement(kRecentList));
                   for (SQLite::CSQLiteQuery* row = select->ExecQuery(); !row->Eof(); row->NextRow()) {
                     CRecentGroupRecord entry;
                     ReadRecentHead(*row, entry);
                     // One row stands for one group here, so AppendPart runs once per fresh entry.
                     entry.msgid = -1;
                     AppendPart(*row, entry);
                     if (entries) entries->push_back(std::move(entry));
                   }
                 });
}

// Refreshes one entry of the recent list. If the group has no message to show, only msgid changes;
// the other fields stay as the caller passed them.
void CDiscussGroupInfoDAL::GetRecentGroupInfo(CRecentGroupRecord* entry, const std::string& gid) {
  if (!entry) return;
  CallDataAccess(DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::GetRecentGroupInfo", __LINE__),
                 [&](SQLite::CSQLiteDB& db) {
                   Statement select(db.CompileStatement(kRecentOne));
                   select->BindText(1, gid.c_str());
                   select->BindText(2, gid.c_str());
                   entry->msgid = -1;
                   for (SQLite::CSQLiteQuery* row = select->ExecQuery(); !row->Eof(); row->NextRow()) {
                     // The head is the same on each row of the message and is simply written
                     // again, while the part texts add up behind whatever entry->message already
                     // holds.
                     ReadRecentHead(*row, *entry);
                     AppendPart(*row, *entry);
                   }
                 });
}

// Marks all unread rows of the group, shared files included, although the unread counts leave
// those out. The Flag=0 condition spares rows that are already marked.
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

// Uses the same three conditions as kNotReadMessages, but counts messages rather than part rows,
// and so also includes a message that has no parts.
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

// Gives the row id of the group, or 0 when it is absent. Automatically assigned ids start at 1,
// which is why callers test for less than 1.
int CDiscussGroupInfoDAL::getGidID(const std::string& gid, SQLite::CSQLiteDB& db) {
  Statement select(db.CompileStatement("select ([id]) as maxid from DiscussGroupInfo where [gid] = ?;"));
  select->BindText(1, gid.c_str());
  SQLite::CSQLiteQuery* row = select->ExecQuery();  // owned by the statement
  return row->Eof() ? 0 : row->GetIntField(0);
}

// Inserts the group or updates the row with the same gid. The body yields 0 after an insert and 1
// after an update, so a result of 1 is no failure.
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
                          // The six texts take 1 to 6, maxnumber 7 and sercreatetime 8; the gid is
                          // bound once more at 9 for the WHERE clause. BindGroupHead does not fit
                          // here, because it would also bind the owner.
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

// Replaces the whole group list: groups missing from the argument disappear, and a null or empty
// list leaves the table empty. Messages and members are not touched, so those of a dropped group
// stay stored but no longer show in the recent reads.
int CDiscussGroupInfoDAL::AddGroups(const std::vector<CDiscussGroupRecord>* groups) {
  return CallDataAccess(DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::AddGroups", __LINE__),
                        [&](SQLite::CSQLiteDB& db) {
                          CTransactionGuard guard(&db);
                          guard.Begin();
                          // Deleting inside the transaction keeps the old list in force until the
                          // new one is complete.
                          db.ExecDML("DELETE FROM DiscussGroupInfo;");
                          Statement insert(db.CompileStatement((std::string("INSERT INTO DiscussGroupInfo ") +
                                                                kGroupColumns + " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);")
                                                                   .c_str()));
                          if (groups) {
                            for (const CDiscussGroupRecord& group : *groups) {
                              BindGroupHead(*insert, 1, group);
                              // strftime gives NULL for an empty time, so a group without one is
                              // stamped with the current local time, in the same text form that
                              // the date comparisons in the selects expect.
                              const std::string created =
                                  group.sercreatetime.empty() ? GetCurrentTimeStr() : group.sercreatetime;
                              insert->BindText(9, created.c_str());
                              insert->ExecDML();
                              // SQLite refuses new bindings on a statement that has run and not
                              // been reset, so the next group needs this.
                              insert->Reset();
                            }
                          }
                          guard.Commit();
                        });
}

// Adds a row holding nothing but the gid, on the connection the caller already has open. It
// catches its own exceptions and returns their code, so a failure here does not end the calling
// body: AddGroupMessage and AddMembers ignore the result and go on to store their data. A null db
// gives 0 without any work.
int CDiscussGroupInfoDAL::AddGidInfo(const std::string& gid, SQLite::CSQLiteDB* db) {
  // Kept in a variable so that the trace and a later error line name the same place.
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
                          // The shortened time in the select list has no alias, so sercreatetime
                          // here means the stored column and the sort uses the full stamp.
                          Statement select(
                              db.CompileStatement((std::string(kSelectGroup) + "order by sercreatetime desc;").c_str()));
                          for (SQLite::CSQLiteQuery* row = select->ExecQuery(); !row->Eof(); row->NextRow()) {
                            if (groups) groups->push_back(ReadGroup(*row));
                          }
                        });
}

// A gid that is not found is no failure: group stays unchanged, so the caller cannot tell this
// case from the result alone.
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

// Leaves name as it was when the group is absent, so pass it in with the value wanted for that
// case.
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
                          // The parts must go first: they are found through the message rows, and
                          // once those were deleted the subselect would match nothing and the
                          // parts would stay behind. Each statement takes the gid as its only
                          // parameter.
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

// Inserts the member or overwrites the row with the same gid and pin. Unlike AddMembers it does
// not create a missing group row.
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
                          // The eight values fill the SET list, and gid and pin are bound again at
                          // 9 and 10 to find the row.
                          BindMember(*update, member);
                          update->BindText(9, member.gid.c_str());
                          update->BindText(10, member.pin.c_str());
                          update->ExecDML();
                        });
}

// Replaces the roster of one group; a null or empty list leaves it without members.
void CDiscussGroupInfoDAL::AddMembers(const std::string& gid, const std::vector<CGroupMemberRecord>* members) {
  CallDataAccess(DB_DISCUSSGROUP, Method("LocalDAL::CDiscussGroupInfoDAL::AddMembers", __LINE__),
                 [&](SQLite::CSQLiteDB& db) {
                   // Outside the transaction: the group row stays even when the roster fails.
                   if (getGidID(gid, db) < 1) AddGidInfo(gid, &db);
                   CTransactionGuard guard(&db);
                   guard.Begin();
                   // Clearing first removes members who have left and prevents duplicates, as the
                   // inserts below do not look for existing rows. The transaction keeps the old
                   // roster if one of them fails.
                   Statement remove(db.CompileStatement("DELETE FROM [DiscussGroupMember] WHERE [gid] = ?;"));
                   remove->BindText(1, gid.c_str());
                   remove->ExecDML();
                   Statement insert = CompileMemberInsert(db);
                   if (members) {
                     for (const CGroupMemberRecord& member : *members) {
                       // The row is stored under the record's own gid, not the gid argument. The
                       // two have to agree, or the member lands in another group's roster and the
                       // next replacement here will not remove it.
                       BindMember(*insert, member);
                       insert->ExecDML();
                       insert->Reset();
                     }
                   }
                   guard.Commit();
                 });
}

// Needs both values to match; when no row does, nothing is deleted and no error arises.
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
        // There is no ORDER BY, so callers must not rely on the order of the members.
        Statement select(db.CompileStatement(
            "SELECT gid, pin, nickname, avatar, sex, kind, role, namecard FROM DiscussGroupMember WHERE gid = ?;"));
        select->BindText(1, gid.c_str());
        for (SQLite::CSQLiteQuery* row = select->ExecQuery(); !row->Eof(); row->NextRow()) {
          // A fresh record for each row, since it is moved into the list at the end. Rows are
          // appended to what members already holds, and with a null list they are read and
          // discarded.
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
