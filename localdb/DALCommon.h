// What every data-access class shares: the result values, the transaction
// guard, text conversions for binding and reading, file checks, and the one
// pattern of a data-access method (trace, pooled connection, result codes).
#pragma once

#include <memory>
#include <string>
#include <type_traits>

#include "app/TraceScope.h"
#include "localdb/DALLog.h"
#include "localdb/DBBuilder.h"
#include "localdb/SQLiteDB.h"
#include "localdb/SQLiteDBPool.h"

// Result of a data-access method after an exception that is not SQLite's.
#define DAL_ERROR_EXCEPTION 10000

// Rolls back a transaction that was begun and not committed when the scope ends.
class CTransactionGuard {
 public:
  explicit CTransactionGuard(SQLite::CSQLiteDB* db) : db_(db) {}
  CTransactionGuard(const CTransactionGuard&) = delete;
  CTransactionGuard& operator=(const CTransactionGuard&) = delete;
  ~CTransactionGuard();

  void Begin();
  void Commit();

 private:
  SQLite::CSQLiteDB* db_;
  bool active_ = false;
};

// Zero-terminated UTF-8 copy of a wide text, for binding.
std::unique_ptr<char[]> WideToSQLiteText(const wchar_t* text);
std::wstring SQLiteTextToWide(const std::string& text);
// The text in the ANSI code page; empty when it cannot be converted.
std::string WideToAnsiText(const wchar_t* text);
bool IsDBFileExist(int kind);
bool IsUtf8FileExist(const std::string& path);

namespace LocalDAL {

// The page request of every paged local read. Times are "%Y-%m-%d %H:%M:%S"
// texts compared against datetime() of the stored stamp; empty texts do not
// filter.
struct HistoryQuery {
  std::wstring startTime;
  std::wstring endTime;
  std::wstring keyword;
  int pageSize = 0;
  int page = 1;       // 1-based, in and out
  int pageCount = 0;  // out
};

// The one paging rule of the paged readers, applied to the number of
// matching rows. Returns false when nothing matched (page and page count
// become 0); otherwise settles page size, page and page count and gives the
// row offset of the page. A page outside 1..page count becomes the last page.
bool ApplyPagingRule(int count, HistoryQuery& query, int& offset);

// Where a method's trace and ERROR lines point.
struct DALMethod {
  const char* name;        // "LocalDAL::<class>::<method>"
  const char* sourceFile;  // the class name without its leading C
  int traceLine;
  int errorLine;
};

// Count and flag methods report failures as -1 (SQLite) and -2 (other).
enum class DALFailure { Code, CountOrFlag };

// Runs `body(db)` on a connection of `kind` that no other thread holds and
// turns every failure into the method's result. `body` returns the result or
// nothing (success). No exception leaves this call.
template <class Body>
int CallDataAccess(EDBType kind, const DALMethod& method, Body&& body, DALFailure failure = DALFailure::Code) {
  CTraceScope trace(method.sourceFile, method.traceLine, method.name);
  int result = 0;
  SQLite::CSQLiteDB* db = nullptr;
  CSQLiteDBPool& pool = CSQLiteDBPool::GetInstance();
  try {
    db = pool.GetDB(kind);
    if constexpr (std::is_void_v<decltype(body(*db))>) {
      body(*db);
    } else {
      result = body(*db);
    }
  } catch (const SQLite::CSQLiteException& e) {
    LogError(method.sourceFile, method.errorLine, e.ErrorMessage());
    result = failure == DALFailure::Code ? e.ErrorCode() : -1;
  } catch (...) {
    result = failure == DALFailure::Code ? DAL_ERROR_EXCEPTION : -2;
  }
  pool.GiveBack(kind, db);
  return result;
}

}  // namespace LocalDAL
