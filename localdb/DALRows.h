// Row loops shared by the data-access classes that read and replace whole
// lists: a cursor walk and the replace-in-one-transaction of a stored list.
#pragma once

#include <memory>
#include <vector>

#include "localdb/DALCommon.h"

namespace LocalDAL {

using Statement = std::unique_ptr<SQLite::CSQLiteStatement>;

// Calls `read(row)` for every row of the statement's query.
template <class Read>
void ForEachRow(SQLite::CSQLiteStatement& statement, Read&& read) {
  for (SQLite::CSQLiteQuery* row = statement.ExecQuery(); !row->Eof(); row->NextRow()) read(*row);
}

// Runs `deleteSql`, then `insertSql` once per record (bound by
// `bind(statement, record)`), all in one transaction: a failure keeps the
// rows as they were.
template <class Record, class Bind>
void ReplaceRows(SQLite::CSQLiteDB& db, const char* deleteSql, const char* insertSql,
                 const std::vector<Record>& records, Bind&& bind) {
  CTransactionGuard transaction(&db);
  transaction.Begin();
  db.ExecDML(deleteSql);
  Statement insert(db.CompileStatement(insertSql));
  for (const Record& record : records) {
    bind(*insert, record);
    insert->ExecDML();  // resets the statement for the next record
  }
  transaction.Commit();
}

}  // namespace LocalDAL
