/*
 * Stores, lists and marks as read three kinds of messages in DB_BASE: notices (SystemMessage),
 * order messages (OrderMessage) and unified messages (UnifiedSystemMessage). The database work
 * sits in lambdas passed to CallDataAccess, and shared templates do the inserting, replacing,
 * paging and reading of the newest row. A table's column list and its reader belong together,
 * because fields are read by position. A row is unread while its flag is 0; methods that mark rows
 * collect records and statistics first, since the same condition finds nothing after the UPDATE.
 */
#include "localdb/SysMessage.h"

#include <string>
#include <utility>
#include <variant>

#include "localdb/DALRows.h"
#include "app/StringConvert.h"
#include "localdb/WideBind.h"

namespace LocalDAL {

namespace {

using Row = SQLite::CSQLiteQuery;

const char kSource[] = "SysMessage";

// The caller passes __LINE__, because written in here it would give this line for every method.
// The one number fills both line fields of the DALMethod.
DALMethod Method(const char* name, int line) { return {name, kSource, line, line}; }

std::wstring Text(Row& row, int field) { return SQLiteTextToWide(row.GetStringField(field)); }

// The converted text belongs to a temporary that ends with this statement, so it is copied into
// the returned string.
std::string Utf8(const std::wstring& text) { return WideToSQLiteText(text.c_str()).get(); }

// Compiles SQL put together at run time. The result owns the statement, which CompileStatement
// leaves to its caller to delete.
Statement Prepare(SQLite::CSQLiteDB& db, const std::string& sql) { return Statement(db.CompileStatement(sql.c_str())); }

// "SELECT <columns> FROM <rest>".
std::string Select(const char* columns, const char* rest) { return std::string("SELECT ") + columns + " FROM " + rest; }

// ---------------------------------------------------------------- row readers

const char kNoticeColumns[] =
    "id, noticeid, noticeLogId, outNoticeId, title, summary, url, receiver, type, createtime, flag";

// Field numbers count from 0 in the order of kNoticeColumns; a column added in the middle of that
// list shifts each number after it. Here createtime (9) comes before flag (10), the reverse of
// their order in kInsertNotice.
CSysMessageRecord ReadNotice(Row& row) {
  CSysMessageRecord record;
  record.id = row.GetIntField(0);
  record.noticeid = row.GetIntField(1);
  record.noticeLogId = row.GetIntField(2);
  record.outNoticeId = row.GetIntField(3);
  record.title = Text(row, 4);
  record.summary = Text(row, 5);
  record.url = Text(row, 6);
  record.receiver = Text(row, 7);
  record.type = row.GetIntField(8);
  record.createtime = Text(row, 9);
  record.flag = row.GetIntField(10);
  return record;
}

// The flag column is left out because ReadOrder does not read it and sets 0 instead. A caller
// therefore cannot tell from a record whether the row was already read.
const char kOrderColumns[] = "id, msgId, venderid, orderId, content, url, handlePin, type, createtime";

// Order readers report every message as unread, the paged list included.
COrderMessageRecord ReadOrder(Row& row) {
  COrderMessageRecord record;
  record.id = row.GetIntField(0);
  record.msgId = Text(row, 1);
  record.venderid = Text(row, 2);
  record.orderId = Text(row, 3);
  record.content = Text(row, 4);
  record.url = Text(row, 5);
  record.handlePin = Text(row, 6);
  record.type = row.GetIntField(7);
  record.createtime = Text(row, 8);
  record.flag = 0;
  return record;
}

const char kUnifiedColumns[] =
    "id, typeid, typedesc, subtypeid, subtypedesc, subject, content, url, flag, createtime, expand1, expand2, "
    "messageid";

// Takes thirteen fields, 0 to 12, in the order of kUnifiedColumns. SysMsgTypeInfo and
// SysMsgGroupInfo rows come from other column lists and cannot go through this reader.
CUnifiedSysMsgRecord ReadUnified(Row& row) {
  CUnifiedSysMsgRecord record;
  record.id = row.GetIntField(0);
  record.typeId = row.GetIntField(1);
  record.typedesc = Text(row, 2);
  record.subtypeid = row.GetIntField(3);
  record.subtypedesc = Text(row, 4);
  record.subject = Text(row, 5);
  record.content = Text(row, 6);
  record.url = Text(row, 7);
  record.flag = row.GetIntField(8);
  // A time written as YYYY-MM-DD HH:MM:SS is 10 + 1 + 8 = 19 characters long. Shorter text, the
  // empty one included, passes unchanged, as substr from position 0 is valid for any length.
  record.createtime = Text(row, 9).substr(0, 19);  // without fractions of a second
  record.expand1 = Text(row, 10);
  record.expand2 = row.GetIntField(11);
  record.messageid = Text(row, 12);
  return record;
}

// Reads the newest row of "FROM <where>" into `record`; -1 and the record
// untouched when there is none.
template <class Record, class Read>
int ReadNewest(SQLite::CSQLiteDB& db, const char* columns, const char* where, Record& record, Read read) {
  // Newest means the highest id, not the latest createtime. The argument named where begins with
  // the table name and may go on with a WHERE clause, but must not hold its own ORDER BY or a
  // semicolon, since both are added here.
  Statement select = Prepare(db, Select(columns, where) + " ORDER BY id DESC LIMIT 1;");
  // The cursor belongs to the statement and must not be deleted; the record has to be filled
  // before the statement goes out of scope.
  Row* row = select->ExecQuery();
  if (row->Eof()) return -1;
  record = read(*row);
  return 0;
}

// Unread notices of type 0, the only ones the message box counts.
int CountUnreadNotices(SQLite::CSQLiteDB& db) {
  Statement unread(db.CompileStatement("SELECT count(*) FROM SystemMessage WHERE type=? and flag=0;"));
  unread->BindInt(1, 0);
  return unread->ExecScalar();
}

// ---------------------------------------------------------------- statistics

// Appends one record per row of (count, source, type).
void AppendStats(SQLite::CSQLiteStatement& select, std::vector<MsgReadStat>& stats, int opened) {
  ForEachRow(select, [&](Row& row) {
    // The query must select the count first, then source and type, while MsgReadStat is filled as
    // source, type, count, opened. In this code opened is 1 when the call also hands out the
    // messages it marks and 0 when it only marks them.
    stats.push_back({row.GetIntField(1), row.GetIntField(2), row.GetIntField(0), opened});
  });
}

// Marks one row (id 0 and up) or every row (negative id) of `table` read,
// reporting the rows it turns read grouped by `groupBy`; `statColumns` are
// the source and type of a statistics record.
void MarkRead(SQLite::CSQLiteDB& db, const std::string& table, const std::string& statColumns,
              const std::string& groupBy, int id, std::vector<MsgReadStat>& stats) {
  if (id < 0) {
    // The groups are counted before the UPDATE, which removes the rows from the unread set. For
    // notices with unread rows of type 0, 0 and 2 this appends {-1, 0, 2, 0} and {-1, 2, 1, 0}.
    // Table and column names cannot be bound as parameters, so they are joined into the text;
    // callers pass literals.
    Statement groups =
        Prepare(db, "SELECT count(1), " + statColumns + " FROM " + table + " WHERE flag=0 group by " + groupBy + ";");
    AppendStats(*groups, stats, 0);
    db.ExecDML(("UPDATE " + table + " SET flag=1 WHERE flag=0;").c_str());
    return;
  }
  // The constant 1 stands where the group query has its count, so AppendStats reads both alike. A
  // row that is already read, or an id that does not exist, yields no row: nothing is reported and
  // the UPDATE below changes nothing.
  Statement one = Prepare(db, "SELECT 1, " + statColumns + " FROM " + table + " WHERE id=? and flag=0;");
  one->BindInt(1, id);
  AppendStats(*one, stats, 0);
  Statement update = Prepare(db, "UPDATE " + table + " SET flag=1 WHERE id=? and flag=0;");
  update->BindInt(1, id);
  update->ExecDML();
}

// ---------------------------------------------------------------- paging

// The WHERE clause shared by a count and a page statement, with the values
// bound to its parameters in order.
struct PageFilter {
  // Either empty or starting with a blank and WHERE, so it can be put straight after a table name.
  std::string where;
  // Holds one value per question mark in the clause, in the same order. A condition with a
  // placeholder must add its value at the same time, or later values land on the wrong parameter.
  std::vector<std::variant<int, std::string>> params;

  void And(const std::string& condition) { where += (where.empty() ? " WHERE " : " and ") + condition; }
  // Adds the keyword and time conditions of `query`; the keyword is searched
  // in the two columns of `keywordCondition` ("a like ? OR b like ?").
  void AddQuery(const HistoryQuery& query, const char* keywordCondition) {
    if (!query.keyword.empty()) {
      // The brackets are needed because AND binds tighter than OR. Without them "type=? and
      // summary like ? OR title like ?" would let in titles of every type.
      And(std::string("(") + keywordCondition + ")");
      // The pattern matches the keyword anywhere in the text: abc becomes %abc%. It is added twice
      // because the condition has two placeholders, one per column.
      const std::string pattern = "%" + Utf8(query.keyword) + "%";
      params.emplace_back(pattern);
      params.emplace_back(pattern);
    }
    if (!query.startTime.empty()) {
      // SQLite's datetime() gives YYYY-MM-DD HH:MM:SS, and the comparison is one of text, so the
      // bound time needs the same layout. A createtime it cannot parse becomes NULL and the row
      // drops out once a time limit is set. Both limits are inclusive.
      And("datetime(createtime) >= ?");
      params.emplace_back(Utf8(query.startTime));
    }
    if (!query.endTime.empty()) {
      And("datetime(createtime) <= ?");
      params.emplace_back(Utf8(query.endTime));
    }
  }
  // Returns the number of the next free parameter.
  int Bind(SQLite::CSQLiteStatement& statement) const {
    // SQLite numbers parameters from 1. With a type and a keyword there are three values, bound to
    // 1, 2 and 3, and the result is 4, where ReadPage puts the offset.
    int param = 1;
    for (const auto& value : params) {
      if (const int* number = std::get_if<int>(&value)) {
        statement.BindInt(param++, *number);
      } else {
        statement.BindText(param++, std::get<std::string>(value).c_str());
      }
    }
    return param;
  }
};

// Counts the rows of `table` that pass `filter`, applies the paging rule and
// appends the page's rows, ascending by id, through `read`.
template <class Record, class Read>
void ReadPage(SQLite::CSQLiteDB& db, const char* table, const char* columns, const PageFilter& filter,
              HistoryQuery& query, std::vector<Record>& records, Read read) {
  // The count uses the same clause and values as the page, so the paging rule works with the
  // number of rows that can really be listed.
  Statement count = Prepare(db, Select("count(*)", table) + filter.where + ";");
  filter.Bind(*count);
  int offset = 0;
  // When the rule returns false the method ends without adding records, which is not an error. The
  // rule takes query by reference, so the page size is read only after it has run.
  if (!ApplyPagingRule(count->ExecScalar(), query, offset)) return;
  // The two-value form of LIMIT takes the offset first: "limit 20, 10" skips twenty rows and
  // returns up to ten. Sorting by id gives the pages a fixed order, without which rows could
  // repeat or go missing between them.
  Statement page = Prepare(db, Select(columns, table) + filter.where + " order by id limit ?, ?;");
  const int next = filter.Bind(*page);
  page->BindInt(next, offset);
  page->BindInt(next + 1, query.pageSize);
  ForEachRow(*page, [&](Row& row) { records.push_back(read(row)); });
}

// A paged read empties the caller's list when it fails.
template <class Record>
int ClearOnFailure(int result, std::vector<Record>& records) {
  // The database call is an argument and has finished by now. Clearing also removes entries the
  // caller had in the list before the call.
  if (result != 0) records.clear();
  return result;
}

// ---------------------------------------------------------------- inserts

const char kInsertNotice[] =
    "INSERT INTO SystemMessage (noticeid, noticeLogId, outNoticeId, title, summary, url, receiver, type, flag, "
    "createtime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?);";

// Parameters count from 1 and follow kInsertNotice, with flag at 9 and createtime at 10. The row
// id is not bound: SQLite assigns it, and record.id is ignored.
void BindNotice(SQLite::CSQLiteStatement& insert, const CSysMessageRecord& record) {
  insert.BindInt(1, record.noticeid);
  insert.BindInt(2, record.noticeLogId);
  insert.BindInt(3, record.outNoticeId);
  BindWide(insert, 4, record.title);
  BindWide(insert, 5, record.summary);
  BindWide(insert, 6, record.url);
  BindWide(insert, 7, record.receiver);
  insert.BindInt(8, record.type);
  insert.BindInt(9, record.flag);
  BindWide(insert, 10, record.createtime);
}

const char kInsertOrder[] =
    "INSERT INTO OrderMessage (msgId, venderid, orderId, content, url, handlePin, type, flag, createtime) "
    "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?);";

// The order is that of kInsertOrder. Unlike ReadOrder, this keeps the record's own flag, so a
// message can be stored as already read.
void BindOrder(SQLite::CSQLiteStatement& insert, const COrderMessageRecord& record) {
  BindWide(insert, 1, record.msgId);
  BindWide(insert, 2, record.venderid);
  BindWide(insert, 3, record.orderId);
  BindWide(insert, 4, record.content);
  BindWide(insert, 5, record.url);
  BindWide(insert, 6, record.handlePin);
  insert.BindInt(7, record.type);
  insert.BindInt(8, record.flag);
  BindWide(insert, 9, record.createtime);
}

template <class Record, class Bind>
int AddOne(const DALMethod& method, const char* insertSql, const Record& record, Bind bind) {
  // The binder has to fill each placeholder of insertSql, because SQLite treats an unbound
  // parameter as NULL. ExecDML then runs the insert once.
  return CallDataAccess(DB_BASE, method, [&](SQLite::CSQLiteDB& db) {
    Statement insert(db.CompileStatement(insertSql));
    bind(*insert, record);
    insert->ExecDML();
  });
}

// Replaces every row of `table` by the records; an empty list changes nothing,
// so a synchronisation that delivered nothing keeps what is stored.
template <class Record, class Bind>
int ReplaceAll(const DALMethod& method, const char* table, const char* insertSql, const std::vector<Record>& records,
               Bind bind) {
  if (records.empty()) {
    // This path returns without reaching CallDataAccess, so it opens the trace scope for the
    // method itself.
    CTraceScope trace(method.sourceFile, method.traceLine, method.name);
    return 0;
  }
  return CallDataAccess(DB_BASE, method, [&](SQLite::CSQLiteDB& db) {
    // ReplaceRows does the delete and the inserts in one transaction, so a failing record leaves
    // the former rows in place. The temporary string of the DELETE lives until the call returns,
    // which keeps its c_str() valid.
    ReplaceRows(db, ("DELETE FROM " + std::string(table) + ";").c_str(), insertSql, records, bind);
  });
}

}  // namespace

// ================================================================= notices

int CSysMessage::AddMessage(const CSysMessageRecord& record) {
  // Adds one notice to those stored, whereas the overload for a list replaces the whole table.
  return AddOne(Method("LocalDAL::CSysMessage::AddMessage", __LINE__), kInsertNotice, record, BindNotice);
}

// Deletes notices of every type, read or unread, before storing the list. To add several and keep
// the old ones, call the other overload for each.
int CSysMessage::AddMessage(const std::vector<CSysMessageRecord>& records) {
  return ReplaceAll(Method("LocalDAL::CSysMessage::AddMessage", __LINE__), "SystemMessage", kInsertNotice, records,
                    BindNotice);
}

int CSysMessage::GetAllMessage(HistoryQuery& query, std::vector<CSysMessageRecord>& records) {
  return ClearOnFailure(CallDataAccess(DB_BASE, Method("LocalDAL::CSysMessage::GetAllMessage", __LINE__),
                                       [&](SQLite::CSQLiteDB& db) {
                                         PageFilter filter;
                                         // The type condition goes in first, so its 0 is parameter
                                         // 1. With the keyword abc and no times the clause reads "
                                         // WHERE type=? and (summary like ? OR title like ?)" with
                                         // the values 0, %abc% and %abc%.
                                         filter.And("type=?");
                                         filter.params.emplace_back(0);
                                         filter.AddQuery(query, "summary like ? OR title like ?");
                                         ReadPage(db, "SystemMessage", kNoticeColumns, filter, query, records,
                                                  ReadNotice);
                                       }),
                        records);
}

int CSysMessage::GetTopMessage(CSysMessageRecord& record) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CSysMessage::GetTopMessage", __LINE__), [&](SQLite::CSQLiteDB& db) {
    // Takes unread notices of any type, while GetSysMessage looks at type 0 alone. Without an
    // unread notice the lambda returns -1 and the record stays as it was.
    return ReadNewest(db, kNoticeColumns, "SystemMessage WHERE flag=0", record, ReadNotice);
  });
}

int CSysMessage::GetSysMessage(int& count, CSysMessageRecord& record) {
  // Set before the database is touched, so the caller has a defined count even when the call
  // fails.
  count = 0;
  return CallDataAccess(
      DB_BASE, Method("LocalDAL::CSysMessage::GetSysMessage", __LINE__),
      [&](SQLite::CSQLiteDB& db) {
        count = CountUnreadNotices(db);
        // The -1 for no row is dropped on purpose: a count of 0 already tells the caller that the
        // record was not filled.
        ReadNewest(db, kNoticeColumns, "SystemMessage WHERE type=0 and flag=0", record, ReadNotice);
      },
      DALFailure::CountOrFlag);
}

int CSysMessage::GetNotReadMsgByType(std::vector<MsgReadStat>& stats, std::vector<CSysMessageRecord>& records) {
  return CallDataAccess(
      DB_BASE, Method("LocalDAL::CSysMessage::GetNotReadMsgByType", __LINE__), [&](SQLite::CSQLiteDB& db) {
        Statement unread = Prepare(db, Select(kNoticeColumns, "SystemMessage WHERE type=0 and flag=0 ORDER BY id;"));
        // Counts the rows of this call only; records may hold earlier entries, so its size would
        // not do.
        int listed = 0;
        ForEachRow(*unread, [&](Row& row) {
          records.push_back(ReadNotice(row));
          ++listed;
        });
        // One entry covers the whole call, as just type 0 is read: four unread notices give {-1,
        // 0, 4, 1}. With none, no entry is added.
        if (listed > 0) stats.push_back({-1, 0, listed, 1});
        // The type condition matches the SELECT, so unread notices of other types, which were not
        // handed out, stay unread. An exception before this line leaves the rows unread as well.
        db.ExecDML("UPDATE SystemMessage SET flag=1 WHERE flag=0 and type=0;");
      });
}

int CSysMessage::GetNotReadCount() {
  return CallDataAccess(
      DB_BASE, Method("LocalDAL::CSysMessage::GetNotReadCount", __LINE__),
      [&](SQLite::CSQLiteDB& db) { return CountUnreadNotices(db); }, DALFailure::CountOrFlag);
}

int CSysMessage::SetNoticeFlag(std::vector<MsgReadStat>& stats, int noticeId) {
  // noticeId is compared with the column id, the value ReadNotice puts in record.id, and not with
  // the column noticeid. A negative value marks notices of every type, with one statistics entry
  // for each type that had unread rows.
  return CallDataAccess(
      DB_BASE, Method("LocalDAL::CSysMessage::SetNoticeFlag", __LINE__),
      [&](SQLite::CSQLiteDB& db) { MarkRead(db, "SystemMessage", "-1, type", "type", noticeId, stats); },
      DALFailure::CountOrFlag);
}

// ================================================================= order messages

int CSysMessage::AddOrderMessage(const COrderMessageRecord& record) {
  return AddOne(Method("LocalDAL::CSysMessage::AddOrderMessage", __LINE__), kInsertOrder, record, BindOrder);
}

// Replaces all stored order messages. An empty list leaves them alone, so this call cannot be used
// to clear the table.
int CSysMessage::AddOrderMessage(const std::vector<COrderMessageRecord>& records) {
  return ReplaceAll(Method("LocalDAL::CSysMessage::AddOrderMessage", __LINE__), "OrderMessage", kInsertOrder, records,
                    BindOrder);
}

int CSysMessage::GetTopOrderMsg(COrderMessageRecord& record) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CSysMessage::GetTopOrderMsg", __LINE__), [&](SQLite::CSQLiteDB& db) {
    return ReadNewest(db, kOrderColumns, "OrderMessage WHERE flag=0", record, ReadOrder);
  });
}

int CSysMessage::GetNotReadOrderMsg(std::vector<MsgReadStat>& stats, std::vector<COrderMessageRecord>& records) {
  return CallDataAccess(
      DB_BASE, Method("LocalDAL::CSysMessage::GetNotReadOrderMsg", __LINE__), [&](SQLite::CSQLiteDB& db) {
        Statement unread = Prepare(db, Select(kOrderColumns, "OrderMessage WHERE flag=0 ORDER BY id;"));
        ForEachRow(*unread, [&](Row& row) { records.push_back(ReadOrder(row)); });
        // Has to run before the UPDATE below, which empties the set it counts. The constant 1 is
        // the source: two unread messages of type 3 give {1, 3, 2, 1}.
        Statement groups(db.CompileStatement("SELECT count(1), 1, type FROM OrderMessage WHERE flag=0 group by type;"));
        AppendStats(*groups, stats, 1);
        db.ExecDML("UPDATE OrderMessage SET flag=1 WHERE flag=0;");
      });
}

int CSysMessage::GetNotReadOrderMsgCount() {
  return CallDataAccess(
      DB_BASE, Method("LocalDAL::CSysMessage::GetNotReadOrderMsgCount", __LINE__),
      [&](SQLite::CSQLiteDB& db) { return db.ExecScalar("SELECT count(*) FROM OrderMessage WHERE flag=0;"); },
      DALFailure::CountOrFlag);
}

int CSysMessage::GetAllOrderMessage(HistoryQuery& query, std::vector<COrderMessageRecord>& records) {
  return ClearOnFailure(CallDataAccess(DB_BASE, Method("LocalDAL::CSysMessage::GetAllOrderMessage", __LINE__),
                                       [&](SQLite::CSQLiteDB& db) {
                                         PageFilter filter;
                                         // There is no fixed condition here, so an empty query
                                         // leaves the clause empty and pages through the whole
                                         // table.
                                         filter.AddQuery(query, "content like ? OR orderId like ?");
                                         ReadPage(db, "OrderMessage", kOrderColumns, filter, query, records, ReadOrder);
                                       }),
                        records);
}

int CSysMessage::SetOrderFlag(std::vector<MsgReadStat>& stats, int orderMessageId) {
  // A negative id marks all order messages. The entries carry source 1, as in GetNotReadOrderMsg,
  // but opened 0.
  return CallDataAccess(
      DB_BASE, Method("LocalDAL::CSysMessage::SetOrderFlag", __LINE__),
      [&](SQLite::CSQLiteDB& db) { MarkRead(db, "OrderMessage", "1, type", "type", orderMessageId, stats); },
      DALFailure::CountOrFlag);
}

// ================================================================= unified system messages

int CSysMessage::GetSysMsgTypeInfos(std::vector<SysMsgTypeInfo>& types) {
  return CallDataAccess(
      DB_BASE, Method("LocalDAL::CSysMessage::GetSysMsgTypeInfos", __LINE__), [&](SQLite::CSQLiteDB& db) {
        Statement select(
            db.CompileStatement("SELECT id, typedesc, typeid FROM SystemMessageType Group By typeid order by id asc;"));
        // The grouping yields one row per typeid, even if several rows share it. The query selects
        // id, typedesc, typeid, so fields 1 and 2 are taken in swapped order to fill id, type and
        // description.
        ForEachRow(*select, [&](Row& row) { types.push_back({row.GetIntField(0), row.GetIntField(2), Text(row, 1)}); });
      });
}

int CSysMessage::AddSysMessage(const CUnifiedSysMsgRecord& record) {
  // The parameter order is the column order of this INSERT, which has flag (8) and createtime (9)
  // next to each other as kUnifiedColumns does, but starts without id. Each number here is thus
  // one above the field number in ReadUnified less its leading id, for instance url: parameter 7,
  // field 7.
  return AddOne(Method("LocalDAL::CSysMessage::AddSysMessage", __LINE__),
                "INSERT INTO UnifiedSystemMessage (typeid, typedesc, subtypeid, subtypedesc, subject, content, url, "
                "flag, createtime, expand1, expand2, messageid) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?);",
                record, [](SQLite::CSQLiteStatement& insert, const CUnifiedSysMsgRecord& r) {
                  insert.BindInt(1, r.typeId);
                  BindWide(insert, 2, r.typedesc);
                  insert.BindInt(3, r.subtypeid);
                  BindWide(insert, 4, r.subtypedesc);
                  BindWide(insert, 5, r.subject);
                  BindWide(insert, 6, r.content);
                  BindWide(insert, 7, r.url);
                  insert.BindInt(8, r.flag);
                  BindWide(insert, 9, r.createtime);
                  BindWide(insert, 10, r.expand1);
                  insert.BindInt(11, r.expand2);
                  BindWide(insert, 12, r.messageid);
                });
}

int CSysMessage::GetLastSysMsg(CUnifiedSysMsgRecord& record) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CSysMessage::GetLastSysMsg", __LINE__), [&](SQLite::CSQLiteDB& db) {
    return ReadNewest(db, kUnifiedColumns, "UnifiedSystemMessage WHERE flag=0", record, ReadUnified);
  });
}

int CSysMessage::GetSysMsgs(std::vector<CUnifiedSysMsgRecord>& records, int typeId, std::vector<MsgReadStat>& stats) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CSysMessage::GetSysMsgs", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement unread =
        Prepare(db, Select(kUnifiedColumns, "UnifiedSystemMessage WHERE typeid=? and flag=? ORDER BY id;"));
    unread->BindInt(1, typeId);
    unread->BindInt(2, 0);
    ForEachRow(*unread, [&](Row& row) { records.push_back(ReadUnified(row)); });
    // Counts per subtype within the one type, before the rows are marked. For type 5 with unread
    // subtypes 10, 10 and 11 the entries are {5, 10, 2, 1} and {5, 11, 1, 1}.
    Statement groups(db.CompileStatement(
        "SELECT  count(1), typeid ,subtypeid FROM UnifiedSystemMessage WHERE flag=0 and typeid=? group by subtypeid;"));
    groups->BindInt(1, typeId);
    AppendStats(*groups, stats, 1);
    // Limited to the type that was listed, so unread messages of other types keep their flag.
    Statement mark(db.CompileStatement("UPDATE UnifiedSystemMessage SET flag=1 WHERE flag=0 and typeid=?;"));
    mark->BindInt(1, typeId);
    mark->ExecDML();
  });
}

int CSysMessage::GetSysMsgGroup(std::vector<SysMsgGroupInfo>& groups) {
  return CallDataAccess(DB_BASE, Method("LocalDAL::CSysMessage::GetSysMsgGroup", __LINE__), [&](SQLite::CSQLiteDB& db) {
    Statement counts(db.CompileStatement(
        "SELECT count(typeid), typeid, typedesc FROM UnifiedSystemMessage WHERE flag=0 group by typeid;"));
    ForEachRow(*counts, [&](Row& row) {
      SysMsgGroupInfo group;
      group.count = row.GetIntField(0);
      group.typeId = row.GetIntField(1);
      group.typedesc = Text(row, 2);
      groups.push_back(std::move(group));
    });
    // Compiled once and run for each group with another typeid. Nothing is marked read here, so a
    // repeated call finds the same groups.
    Statement newest = Prepare(
        db, Select(kUnifiedColumns, "UnifiedSystemMessage WHERE typeid=? and flag=0") + " ORDER BY id DESC LIMIT 1;");
    // Goes over the whole list, entries the caller had in it before the call included; their
    // message is read anew as well.
    for (SysMsgGroupInfo& group : groups) {
      newest->BindInt(1, group.typeId);
      Row* row = newest->ExecQuery();
      if (!row->Eof()) group.message = ReadUnified(*row);
      // The query stops at its first row, and SQLite refuses new bindings on a statement that is
      // still in the middle of a run. Resetting it lets the next round bind its typeid.
      newest->Reset();
    }
  });
}

int CSysMessage::SetSysMsgFlag(std::vector<MsgReadStat>& stats, int messageId) {
  return CallDataAccess(
      DB_BASE, Method("LocalDAL::CSysMessage::SetSysMsgFlag", __LINE__),
      [&](SQLite::CSQLiteDB& db) {
        // Grouped by subtype, unlike the two older tables, so marking everything reports one entry
        // per subtype with unread rows.
        MarkRead(db, "UnifiedSystemMessage", "typeid ,subtypeid", "subtypeid", messageId, stats);
      },
      DALFailure::CountOrFlag);
}

int CSysMessage::GetAllSysMsgByTypes(HistoryQuery& query, std::vector<CUnifiedSysMsgRecord>& records,
                                     std::vector<int> subtypeIds) {
  return ClearOnFailure(CallDataAccess(DB_BASE, Method("LocalDAL::CSysMessage::GetAllSysMsgByTypes", __LINE__),
                                       [&](SQLite::CSQLiteDB& db) {
                                         // The subtypes of the message manager's own categories; an
                                         // empty list selects everything else.
                                         const bool exclude = subtypeIds.empty();
                                         // subtypeIds is this method's own copy, so filling it
                                         // does not change the caller's list.
                                         if (exclude) subtypeIds = {10, 11, 20, 30, 31, 32, 33, 34, 35, 36};
                                         std::string subtypes;
                                         for (int id : subtypeIds) {
                                           // Exclusion needs AND: joined by OR, the conditions
                                           // would let every subtype pass, since 10 differs from
                                           // 11 and 11 from 10. The list {10, 20} gives
                                           // "subtypeid=10 OR subtypeid=20".
                                           if (!subtypes.empty()) subtypes += exclude ? " AND " : " OR ";
                                           subtypes += (exclude ? "subtypeid!=" : "subtypeid=") + IntToStr(id);
                                         }
                                         PageFilter filter;
                                         // The brackets keep the OR chain together, so the keyword
                                         // and time conditions added next apply to each subtype.
                                         filter.And("(" + subtypes + ")");
                                         filter.AddQuery(query, "content like ? OR subject like ?");
                                         ReadPage(db, "UnifiedSystemMessage", kUnifiedColumns, filter, query, records,
                                                  ReadUnified);
                                       }),
                        records);
}

int CSysMessage::GetNotReadSysMsgCount() {
  return CallDataAccess(
      DB_BASE, Method("LocalDAL::CSysMessage::GetNotReadSysMsgCount", __LINE__),
      [&](SQLite::CSQLiteDB& db) {
        // Counts the types that have unread messages, not the messages: five unread ones spread
        // over two typeids give 2. This equals the number of groups GetSysMsgGroup would add.
        return db.ExecScalar(
            "SELECT count(*) FROM (select typeid from UnifiedSystemMessage WHERE flag=0 group by typeid) a;");
      },
      DALFailure::CountOrFlag);
}

}  // namespace LocalDAL
