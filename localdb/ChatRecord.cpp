/*
 * Reads and writes the chat store: messages with their parts, the recent lists and the unread
 * leave and chat messages. Each public method passes a lambda to CallDataAccess, which supplies
 * the open database and turns the outcome into the result code. Three tables are joined
 * throughout: SidInfo holds sessions, Message points to them by sidID, and MsgInfo holds the parts
 * by msgID. One message may therefore span several rows, and readers rely on the ORDER BY to keep
 * them together. Message.Flag is 0 while unread, and it links the reads, counts and marks.
 */
#include "localdb/ChatRecord.h"

#include <memory>

#include "localdb/ChatStoreRows.h"
#include "app/StringConvert.h"
#include "localdb/WideBind.h"

namespace LocalDAL {

namespace {

using Statement = std::unique_ptr<SQLite::CSQLiteStatement>;

const char kSource[] = "ChatRecord";

DALMethod Method(const char* name, int line) { return {name, kSource, line, line}; }

// ---------------------------------------------------------------- messages

// Messages with all their parts, by the session's sid.
#define SESSION_READ(extraColumns, condition)                                                 \
  "SELECT m.id, m.MsgHaveFlag, m.messageType, datetime(m.stamp), m.Flag, m.font, m.dwSize, " \
  "m.dwColor, p.message, p.messageType, p.MsgEx, p.isAbsolutePath" extraColumns              \
  " FROM SidInfo s JOIN Message m ON m.sidID = s.id JOIN MsgInfo p ON p.msgID = m.id "       \
  "WHERE " condition " ORDER BY m.id, p.id;"

// A sliding 24 hours, not the calendar day: at 10:00 it reaches back to 10:00 yesterday. The
// comparison is between texts, so createTime must be local time in the same form as datetime()
// gives.
#define LAST_DAY "m.createTime > datetime('now', 'localtime', '-1 day')"

// A select and the update that marks its messages read. Each takes one parameter, and both get the
// same key, so they must name sessions by the same column. withPin must be true exactly when the
// select carries the extra pin column.
struct SessionReader {
  const char* select;
  const char* mark;
  bool withPin;
};

// The update spells the day condition out because LAST_DAY uses the alias m, which it does not
// have. The two conditions must stay alike, or messages outside the span that was read would be
// marked.
const SessionReader kToday = {
    SESSION_READ("", "s.sid = ? AND " LAST_DAY),
    "UPDATE Message SET Flag = 1 WHERE Flag = 0 AND createTime > datetime('now', 'localtime', '-1 day') "
    "AND sidID IN (SELECT id FROM SidInfo WHERE sid = ?);",
    false};
// Can share the mark of kToday, as that update touches only rows whose Flag is 0, the same ones
// this select asks for.
const SessionReader kTodayNoRead = {SESSION_READ("", "s.sid = ? AND m.Flag = 0 AND " LAST_DAY), kToday.mark, false};
const SessionReader kAll = {
    SESSION_READ("", "s.sid = ?"),
    "UPDATE Message SET Flag = 1 WHERE Flag = 0 AND sidID IN (SELECT id FROM SidInfo WHERE sid = ?);", false};
// Covers every session of one pin without a time limit. As the key is no session id, the select
// also returns the pin for the record.
const SessionReader kNoReadOfPin = {
    SESSION_READ(", s.pin", "s.pin = ? AND m.Flag = 0"),
    "UPDATE Message SET Flag = 1 WHERE Flag = 0 AND sidID IN (SELECT id FROM SidInfo WHERE pin = ?);", true};

#undef LAST_DAY
#undef SESSION_READ

// The pin follows the four part columns. In these selects the message columns are 0 to 7 and the
// part columns 8 to 11, which puts s.pin at 12; a column added before it moves this index.
void ReadChatHeaderWithPin(SQLite::CSQLiteQuery& row, CChatMsgRecord& record) {
  ReadChatHeader(row, record);
  record.pin = row.GetStringField(kChatFirstPart + 4);
}

// Reads, then marks read; the two are separate statements.
int GetMessageBySID(const DALMethod& method, const SessionReader& reader, const std::string& key,
                    std::vector<CChatMsgRecord>* messages) {
  return CallDataAccess(DB_MESSAGE, method, [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement(reader.select));
    select->BindText(1, key.c_str());
    // Records are filled before the update runs, so they still carry the Flag the messages had
    // before this read.
    FillRecords(select->ExecQuery(), messages, kChatFirstPart,
                reader.withPin ? ReadChatHeaderWithPin : ReadChatHeader);
    // Finishes the select first, so that no open cursor stands on rows the update is about to
    // change.
    select.reset();
    Statement mark(db.CompileStatement(reader.mark));
    mark->BindText(1, key.c_str());
    mark->ExecDML();
  });
}

// ---------------------------------------------------------------- recent lists

// Every recent read returns per part row: sid, RecentStatus, p_id, pin,
// SidInfo id, userLevel, userAddr, message id, part text, part kind,
// display time, stored stamp, count.
#define REFER_HEAD \
  "SELECT s.sid, s.RecentStatus, s.p_id, s.pin, s.id, s.userLevel, s.userAddr, m.id, p.message, p.messageType, "
// Gives two columns, the display text and the raw stamp. In the lists a message of 09:30 today
// shows as 09:30, and one of yesterday as month and day. A stamp of exactly midnight takes the
// older form, since the comparison is strict.
#define DISPLAY_TIME(today, older) \
  "CASE WHEN m.stamp > datetime('now', 'localtime', 'start of day') THEN " today " ELSE " older " END, m.stamp, "

// The latest stored message of each session stands for it; the newest 300
// sessions by that message are listed.
#define RECENT_LIST(kinds, number, where)                                                                 \
  REFER_HEAD DISPLAY_TIME("strftime('%H:%M', m.stamp)", "strftime('%m-%d', m.stamp)") number             \
  " FROM (SELECT g.id FROM (SELECT (SELECT MAX(id) FROM Message WHERE sidID = s.id" kinds ") AS id "   \
  "FROM SidInfo s) g JOIN Message l ON l.id = g.id ORDER BY l.stamp DESC LIMIT 300) last "              \
  "JOIN Message m ON m.id = last.id JOIN SidInfo s ON s.id = m.sidID JOIN MsgInfo p ON p.msgID = m.id " \
  where " ORDER BY m.stamp DESC, m.id DESC, p.id;"

// Here the count is of unread messages of every kind. A session without messages has no MAX(id)
// and falls out at the join.
const char kRecentAll[] =
    RECENT_LIST("", "(SELECT count(1) FROM Message u WHERE u.sidID = m.sidID AND u.Flag = 0)", "");
// Only kinds 0 and 1 can stand for a session here, and the count covers all of them, read or
// unread, unlike the one in kRecentAll.
const char kRecentChat[] =
    RECENT_LIST(" AND messageType IN (0, 1)",
                "(SELECT count(1) FROM Message c WHERE c.sidID = m.sidID AND c.messageType IN (0, 1))", "");
// The status filter is applied after the newest 300 sessions are picked, so it narrows that set
// and does not reach past it. The count column is a constant 0.
const char kRecentMarked[] = RECENT_LIST(" AND messageType IN (0, 1)", "0", "WHERE s.RecentStatus = ?");

// The newest message of the session that has parts, with all of them.
const char kRecentOne[] = REFER_HEAD DISPLAY_TIME("time(m.stamp)", "datetime(m.stamp)")
    "(SELECT count(1) FROM Message WHERE sidID = s.id AND Flag = 0) "
    "FROM SidInfo s JOIN Message m ON m.id = (SELECT m2.id FROM Message m2 WHERE m2.sidID = s.id "
    "AND EXISTS (SELECT 1 FROM MsgInfo WHERE msgID = m2.id) ORDER BY m2.stamp DESC, m2.id DESC LIMIT 1) "
    "JOIN MsgInfo p ON p.msgID = m.id WHERE s.sid = ? ORDER BY p.id;";

#undef RECENT_LIST
#undef DISPLAY_TIME
#undef REFER_HEAD

// The one-line text of an entry is gathered as UTF-8 and converted once, so
// that a character cut between two stored pieces comes back whole.
void AppendPart(std::string& text, int kind, const char* part) {
  // Images and files appear as fixed tags: the text "hi" followed by an image gives "hi[图片]".
  // Other kinds add nothing.
  switch (kind) {
    case ELEMENT_TEXT: text += part; break;
    case ELEMENT_IMAGE: text += "[图片]"; break;
    case ELEMENT_FILE: text += "[文件]"; break;
    default: break;
  }
}

// Column numbers follow REFER_HEAD and DISPLAY_TIME, so a change there must be repeated here. The
// part columns 8 and 9 are left to the callers. A stamp that cannot be parsed leaves LastMsgTime
// at 0 with the valid flag false.
void ReadReferHead(SQLite::CSQLiteQuery& row, RecentReferInfo& entry) {
  entry.sid = SQLiteTextToWide(row.GetStringField(0));
  entry.RecentStatus = row.GetIntField(1);
  entry.p_id = row.GetIntField(2);
  entry.pin = SQLiteTextToWide(row.GetStringField(3));
  entry.id = row.GetIntField(4);
  entry.userLevel = SQLiteTextToWide(row.GetStringField(5));
  entry.userAddr = SQLiteTextToWide(row.GetStringField(6));
  entry.msgid = row.GetIntField(7);
  entry.stamp = SQLiteTextToWide(row.GetStringField(10));
  entry.LastMsgTimeValid = ParseStoredStamp(row.GetStringField(11), entry.LastMsgTime);
  if (!entry.LastMsgTimeValid) entry.LastMsgTime = 0;
  entry.Number = row.GetIntField(12);
}

// Folds part rows into one entry per message, starting a new entry whenever the message id
// changes. Rows with ids 7, 7, 5 give two entries, the first with both parts joined. This works
// only while rows of one message are adjacent.
void FillReferList(SQLite::CSQLiteQuery* row, std::vector<RecentReferInfo>* list) {
  RecentReferInfo entry;
  std::string text;
  bool started = false;
  auto flush = [&] {
    if (!started) return;
    entry.message += SQLiteTextToWide(text);
    if (list) list->push_back(std::move(entry));
  };
  for (; !row->Eof(); row->NextRow()) {
    // started is tested first because a fresh entry's msgid says nothing about whether a row has
    // been read.
    if (!started || row->GetIntField(7) != entry.msgid) {
      flush();
      entry = RecentReferInfo();
      text.clear();
      started = true;
      ReadReferHead(*row, entry);
    }
    AppendPart(text, row->GetIntField(9), row->GetStringField(8));
  }
  // No id change follows the last message, so it has to be stored here; with no rows at all this
  // does nothing.
  flush();
}

// Expects the rows of a single message, so reading the head again for each part yields the same
// values. When there is no row, msgid stays -1 and the other head fields keep what the caller had.
void FillReferInfo(SQLite::CSQLiteQuery* row, RecentReferInfo& entry) {
  entry.msgid = -1;
  std::string text;
  for (; !row->Eof(); row->NextRow()) {
    ReadReferHead(*row, entry);
    AppendPart(text, row->GetIntField(9), row->GetStringField(8));
  }
  // Appends to the text already in the entry, so a caller that reuses one must empty message
  // beforehand.
  entry.message += SQLiteTextToWide(text);
}

// A negative status means that the SQL has no parameter, so nothing is bound. A status of 0 or
// more needs a statement with one placeholder.
int ReadRecentList(const DALMethod& method, const char* sql, int status, std::vector<RecentReferInfo>* list) {
  return CallDataAccess(DB_MESSAGE, method, [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement(sql));
    if (status >= 0) select->BindInt(1, status);
    FillReferList(select->ExecQuery(), list);
  });
}

void LogInvalidStatus(int status) {
  try {
    LogError(kSource, __LINE__, "Invalid Recent Status[" + IntToStr(status) + "]");
  } catch (...) {
    // A log line that cannot be written changes nothing of the answer.
  }
}

// ---------------------------------------------------------------- leave and new messages

#define LEAVE_KINDS "m.messageType IN (1, 3) AND m.Flag = 0"
// Kinds 0 and 2 here and 1 and 3 above do not overlap, so an unread message falls under one of the
// two at most. The recent lists use another set, 0 and 1. Both macros need the table alias m.
#define CHAT_KINDS "m.messageType IN (0, 2) AND m.Flag = 0"

// The parts of the session's newest unread message of the wanted kinds.
#define LAST_MESSAGE(kinds)                                                                       \
  "SELECT p.message, p.messageType, m.stamp FROM Message m JOIN MsgInfo p ON p.msgID = m.id "   \
  "WHERE m.id = (SELECT MAX(m.id) FROM Message m WHERE m.sidID = ? AND " kinds ") ORDER BY p.id;"

const char kLastLeaveMessage[] = LAST_MESSAGE(LEAVE_KINDS);
const char kLastChatMessage[] = LAST_MESSAGE(CHAT_KINDS);

// Newest goes by stamp here, with the id only breaking ties, whereas LAST_MESSAGE takes the
// highest id within the session.
#define NEWEST_UNREAD(kinds)                                                                        \
  "SELECT s.id, s.sid, s.pin, s.userLevel, s.userAddr, m.messageType FROM Message m "               \
  "JOIN SidInfo s ON s.id = m.sidID WHERE " kinds " ORDER BY m.stamp DESC, m.id DESC LIMIT 1;"

const char kNewestLeave[] = NEWEST_UNREAD(LEAVE_KINDS);
const char kNewestChat[] = NEWEST_UNREAD(CHAT_KINDS);

// One entry per pin, from the session of its newest unread leave message.
const char kLeavePins[] =
    "SELECT s.id, s.sid, s.pin, m.messageType, g.n FROM "
    "(SELECT MAX(m.id) AS id, MAX(m.stamp) AS newest, count(1) AS n FROM Message m "
    "JOIN SidInfo s ON s.id = m.sidID WHERE " LEAVE_KINDS " GROUP BY s.pin) g "
    "JOIN Message m ON m.id = g.id JOIN SidInfo s ON s.id = m.sidID ORDER BY g.newest DESC, g.id DESC;";

const char kLeaveCount[] = "SELECT count(1) FROM Message m WHERE " LEAVE_KINDS ";";
const char kLeavePinCount[] =
    "SELECT count(DISTINCT s.pin) FROM Message m JOIN SidInfo s ON s.id = m.sidID WHERE " LEAVE_KINDS ";";

#undef NEWEST_UNREAD
#undef LAST_MESSAGE
#undef CHAT_KINDS
#undef LEAVE_KINDS

// Each entry's text and display time from its session's newest unread
// message of the query's kinds; the time is the stored stamp as it is.
void GetLastMeaage(SQLite::CSQLiteDB& db, const char* sql, RecentReferInfo* first, size_t count) {
  // Compiled once and bound anew for each entry. The id of an entry must be its SidInfo id, not a
  // message id.
  Statement select(db.CompileStatement(sql));
  for (RecentReferInfo* entry = first; entry != first + count; ++entry) {
    // A session with no matching unread message ends up with empty text, while its stamp keeps the
    // earlier value.
    entry->message.clear();
    select->BindInt(1, entry->id);
    std::string text;
    for (SQLite::CSQLiteQuery* row = select->ExecQuery(); !row->Eof(); row->NextRow()) {
      entry->stamp = SQLiteTextToWide(row->GetStringField(2));
      AppendPart(text, row->GetIntField(1), row->GetStringField(0));
    }
    entry->message = SQLiteTextToWide(text);
    // SQLite refuses to bind a statement that has been stepped and not reset, so the next entry's
    // id could not be set without this.
    select->Reset();
  }
}

// Takes two statements of the same kinds: one finds the session, the other reads its text. With no
// unread message, or a null entry, it ends early without an error and leaves the entry untouched,
// so the result code alone does not tell whether something was found.
int GetNewestUnread(const DALMethod& method, const char* newest, const char* last, RecentReferInfo* entry) {
  return CallDataAccess(DB_MESSAGE, method, [&](SQLite::CSQLiteDB& db) {
    Statement select(db.CompileStatement(newest));
    SQLite::CSQLiteQuery* row = select->ExecQuery();  // owned by the statement
    if (row->Eof() || !entry) return;
    entry->id = row->GetIntField(0);
    entry->sid = SQLiteTextToWide(row->GetStringField(1));
    entry->pin = SQLiteTextToWide(row->GetStringField(2));
    entry->userLevel = SQLiteTextToWide(row->GetStringField(3));
    entry->userAddr = SQLiteTextToWide(row->GetStringField(4));
    entry->messageType = row->GetIntField(5);
    // Stands for the one message reported, not for the number of unread ones in the session.
    entry->Number = 1;
    // The row belongs to the statement and goes with it, so every column has to be read before
    // this point.
    select.reset();
    GetLastMeaage(db, last, entry, 1);
  });
}

// Passes the scalar on as the result, so the number itself is the answer here, where the list
// reads return only a code.
int Count(const DALMethod& method, const char* sql) {
  return CallDataAccess(
      DB_MESSAGE, method, [&](SQLite::CSQLiteDB& db) { return db.ExecScalar(sql); }, DALFailure::CountOrFlag);
}

}  // namespace

// ---------------------------------------------------------------- messages

int CChatRecord::AddMessage(const CChatMsgRecord& message) {
  return CallDataAccess(DB_MESSAGE, Method("LocalDAL::CChatRecord::AddMessage", __LINE__),
                        [&](SQLite::CSQLiteDB& db) {
                          // Outside the transaction: the session stays even when the message fails.
                          int sidID = GetSessionId(db, kLocalChatTables, message.sid);
                          // An id below 1 means that the sid is not stored yet; the new session
                          // row then takes its data from this message.
                          if (sidID < 1) sidID = AddSessionRow(db, kLocalChatTables, message);
                          ChatMessageWriter writer(db, kLocalChatTables, PartCut::Utf8Lead);
                          CTransactionGuard guard(&db);
                          // The message is added between Begin and Commit. If Add throws, Commit
                          // is not reached.
                          guard.Begin();
                          writer.Add(sidID, message);
                          guard.Commit();
                        });
}

int CChatRecord::GetTodayMessage(const std::string& sid, std::vector<CChatMsgRecord>* messages) {
  return GetMessageBySID(Method("LocalDAL::CChatRecord::GetTodayMessage", __LINE__), kToday, sid, messages);
}

// The mark goes with this read too, so a second call returns only what has arrived since.
int CChatRecord::GetTodayMessageNoRead(const std::string& sid, std::vector<CChatMsgRecord>* messages) {
  return GetMessageBySID(Method("LocalDAL::CChatRecord::GetTodayMessageNoRead", __LINE__), kTodayNoRead, sid,
                         messages);
}

int CChatRecord::GetAllMessage(const std::string& sid, std::vector<CChatMsgRecord>* messages) {
  return GetMessageBySID(Method("LocalDAL::CChatRecord::GetAllMessage", __LINE__), kAll, sid, messages);
}

// Gathers unread messages from all sessions of the pin, not just the latest, and fills each
// record's pin.
int CChatRecord::GetNoReadMessage(const std::string& pin, std::vector<CChatMsgRecord>* messages) {
  return GetMessageBySID(Method("LocalDAL::CChatRecord::GetNoReadMessage", __LINE__), kNoReadOfPin, pin, messages);
}

int CChatRecord::GetHistoryMsg(const std::string& pin, HistoryQuery& query, std::vector<CChatMsgRecord>* messages) {
  return CallDataAccess(DB_MESSAGE, Method("LocalDAL::CChatRecord::GetHistoryMsg", __LINE__),
                        [&](SQLite::CSQLiteDB& db) { ReadPinPage(db, kLocalChatTables, pin, query, messages); });
}

int CChatRecord::SetWaiterChatMsg(const std::string& sid) {
  return CallDataAccess(
      DB_MESSAGE, Method("LocalDAL::CChatRecord::SetWaiterChatMsg", __LINE__),
      [&](SQLite::CSQLiteDB& db) {
        // Has no day limit and no test of Flag, so rows already read are written again and belong
        // to the rows the update touches.
        Statement update(
            db.CompileStatement("UPDATE Message SET Flag = 1 WHERE sidID IN (SELECT id FROM SidInfo WHERE sid = ?);"));
        update->BindText(1, sid.c_str());
        update->ExecDML();
      },
      DALFailure::CountOrFlag);
}

namespace {

// Deletes parts, messages and sessions of the sessions that `condition`
// (one parameter) selects, in one transaction.
void DeleteSessions(SQLite::CSQLiteDB& db, const std::string& condition, const std::string& key) {
  // The condition is pasted into the SQL text and therefore has to be a fixed string, as both
  // callers pass; the key travels only as a bound value.
  const std::string sessions = "(SELECT id FROM SidInfo WHERE " + condition + ")";
  CTransactionGuard guard(&db);
  guard.Begin();
  // The order matters: parts are found through their messages and messages through their sessions.
  // Deleting the SidInfo rows first would leave the other subqueries empty and the messages
  // behind.
  for (const std::string& sql :
       {"DELETE FROM MsgInfo WHERE msgID IN (SELECT id FROM Message WHERE sidID IN " + sessions + ");",
        "DELETE FROM Message WHERE sidID IN " + sessions + ";", "DELETE FROM SidInfo WHERE " + condition + ";"}) {
    Statement remove(db.CompileStatement(sql.c_str()));
    remove->BindText(1, key.c_str());
    remove->ExecDML();
  }
  guard.Commit();
}

}  // namespace

int CChatRecord::DeleteSidRecord(const std::wstring& sid) {
  return CallDataAccess(DB_MESSAGE, Method("LocalDAL::CChatRecord::DeleteSidRecord", __LINE__),
                        [&](SQLite::CSQLiteDB& db) {
                          // The converted text is copied into the std::string parameter, so the
                          // temporary buffer need not outlast this call.
                          DeleteSessions(db, "sid = ?", WideToSQLiteText(sid.c_str()).get());
                        });
}

int CChatRecord::DeletePinRecord(const std::wstring& pin) {
  return CallDataAccess(DB_MESSAGE, Method("LocalDAL::CChatRecord::DeletePinRecord", __LINE__),
                        [&](SQLite::CSQLiteDB& db) {
                          DeleteSessions(db, "pin = ?", WideToSQLiteText(pin.c_str()).get());
                        });
}

// ---------------------------------------------------------------- recent lists

const char* CChatRecord::RecentListSql(int mode) { return mode == 0 ? kRecentAll : kRecentChat; }

// Mode 0 lists all kinds with unread counts; any other value lists kinds 0 and 1 with total
// counts. The -1 says that neither statement has a parameter.
int CChatRecord::GetALLRecentReferList(int mode, std::vector<RecentReferInfo>* list) {
  return ReadRecentList(Method("LocalDAL::CChatRecord::GetALLRecentReferList", __LINE__), RecentListSql(mode), -1,
                        list);
}

// A negative status is logged and answered with the full chat list, not with an error;
// UpdateRecentReferStatus refuses the same value.
int CChatRecord::GetRecentReferList(std::vector<RecentReferInfo>* list, int status) {
  if (status < 0) {
    LogInvalidStatus(status);
    return GetALLRecentReferList(1, list);
  }
  return ReadRecentList(Method("LocalDAL::CChatRecord::GetRecentReferList", __LINE__), kRecentMarked, status, list);
}

// An unknown sid is no error: the entry comes back with msgid -1. A null entry skips the query.
int CChatRecord::GetRecentWaiterMsg(RecentReferInfo* entry, const std::string& sid) {
  return CallDataAccess(DB_MESSAGE, Method("LocalDAL::CChatRecord::GetRecentWaiterMsg", __LINE__),
                        [&](SQLite::CSQLiteDB& db) {
                          if (!entry) return;
                          Statement select(db.CompileStatement(kRecentOne));
                          select->BindText(1, sid.c_str());
                          FillReferInfo(select->ExecQuery(), *entry);
                        });
}

int CChatRecord::GetHistoryRecentReferList(std::vector<RecentReferInfo>* list, int fromUserType) {
  return CallDataAccess(DB_MESSAGE, Method("LocalDAL::CChatRecord::GetHistoryRecentReferList", __LINE__),
                        [&](SQLite::CSQLiteDB& db) { ReadPinsOfPartyKind(db, kLocalChatTables, fromUserType, list); });
}

// A negative status returns -1 before the store is opened. It must not be saved, because
// GetRecentReferList could never select such a session by its status.
int CChatRecord::UpdateRecentReferStatus(const std::wstring& sid, int status) {
  if (status < 0) {
    LogInvalidStatus(status);
    return -1;
  }
  return CallDataAccess(DB_MESSAGE, Method("LocalDAL::CChatRecord::UpdateRecentReferStatus", __LINE__),
                        [&](SQLite::CSQLiteDB& db) {
                          Statement update(db.CompileStatement("UPDATE SidInfo SET RecentStatus = ? WHERE sid = ?;"));
                          update->BindInt(1, status);
                          BindWide(*update, 2, sid);
                          update->ExecDML();
                        });
}

// ---------------------------------------------------------------- leave and new messages

int CChatRecord::GetNotReadMsgCount() {
  return Count(Method("LocalDAL::CChatRecord::GetNotReadMsgCount", __LINE__), kLeaveCount);
}

// Counts distinct pins in spite of the name: one pin with three unread leave messages in two
// sessions adds 1 here and 3 to GetNotReadMsgCount.
int CChatRecord::GetNotReadSidCount() {
  return Count(Method("LocalDAL::CChatRecord::GetNotReadSidCount", __LINE__), kLeavePinCount);
}

// Works in two passes: the first appends one entry per pin, the second fills in text and display
// time by session id. Entries already in the list stay as they are.
int CChatRecord::GetLeaveMessages(std::vector<RecentReferInfo>* list) {
  return CallDataAccess(DB_MESSAGE, Method("LocalDAL::CChatRecord::GetLeaveMessages", __LINE__),
                        [&](SQLite::CSQLiteDB& db) {
                          if (!list) return;
                          const size_t first = list->size();
                          Statement select(db.CompileStatement(kLeavePins));
                          for (SQLite::CSQLiteQuery* row = select->ExecQuery(); !row->Eof(); row->NextRow()) {
                            RecentReferInfo entry;
                            entry.id = row->GetIntField(0);
                            entry.sid = SQLiteTextToWide(row->GetStringField(1));
                            entry.pin = SQLiteTextToWide(row->GetStringField(2));
                            entry.messageType = row->GetIntField(3);
                            // Counts the pin's unread leave messages over all its sessions,
                            // although the text comes from only one of them.
                            entry.Number = row->GetIntField(4);
                            list->push_back(std::move(entry));
                          }
                          select.reset();
                          // Only the new entries are handed over: with 2 in the list before and 3
                          // found, the pass starts at index 2 and covers 3. When none were found
                          // the count is 0 and the loop does not run.
                          GetLastMeaage(db, kLastLeaveMessage, list->data() + first, list->size() - first);
                        });
}

int CChatRecord::GetLastLeaveMsg(RecentReferInfo* entry) {
  return GetNewestUnread(Method("LocalDAL::CChatRecord::GetLastLeaveMsg", __LINE__), kNewestLeave,
                         kLastLeaveMessage, entry);
}

int CChatRecord::GetLastChatMsg(RecentReferInfo* entry) {
  return GetNewestUnread(Method("LocalDAL::CChatRecord::GetLastChatMsg", __LINE__), kNewestChat, kLastChatMessage,
                         entry);
}

// Marks kinds 1 and 3, the ones the leave queries use, in every session, so both leave counts drop
// to 0. Unread messages of kinds 0 and 2 stay unread. The result code is dropped, so callers do
// not learn of a failure.
void CChatRecord::SetChatMsgFlag() {
  CallDataAccess(DB_MESSAGE, Method("LocalDAL::CChatRecord::SetChatMsgFlag", __LINE__), [](SQLite::CSQLiteDB& db) {
    db.ExecDML("UPDATE Message SET Flag = 1 WHERE messageType IN (1, 3) AND Flag = 0;");
  });
}

}  // namespace LocalDAL
