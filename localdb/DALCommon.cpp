/*
 * Holds the parts of data access that need no template: ending transactions, converting text
 * between UTF-16, UTF-8 and the ANSI code page, checking files and working out pages. The
 * conversions call the Windows function twice, first for the length and then for the text.
 */
#include "localdb/DALCommon.h"

#include <cstring>
#include <vector>

#include <windows.h>

CTransactionGuard::~CTransactionGuard() {
  if (!db_ || !active_) return;
  try {
    // An exception leaving a destructor would end the process, so a failed rollback is swallowed
    // below.
    db_->ExecDML("ROLLBACK TRANSACTION;");
  } catch (...) {
    // SQLite may already have ended the transaction itself.
  }
}

void CTransactionGuard::Begin() {
  if (!db_) return;
  db_->ExecDML("BEGIN TRANSACTION;");
  // Set only after BEGIN succeeded, so a failed BEGIN triggers no rollback.
  active_ = true;
}

void CTransactionGuard::Commit() {
  if (!db_) return;
  db_->ExecDML("COMMIT TRANSACTION;");
  // A COMMIT that throws skips this line, and the destructor then rolls back.
  active_ = false;
}

std::unique_ptr<char[]> WideToSQLiteText(const wchar_t* text) {
  if (!text) text = L"";
  int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  // A failed conversion still yields a valid empty text, since the buffer is zero-filled.
  if (length < 1) length = 1;
  std::unique_ptr<char[]> utf8(new char[static_cast<size_t>(length) + 1]());
  WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8.get(), length, nullptr, nullptr);
  return utf8;
}

std::wstring SQLiteTextToWide(const std::string& text) {
  if (text.empty()) return std::wstring();
  int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (length <= 0) return std::wstring();
  std::vector<wchar_t> wide(static_cast<size_t>(length) + 1, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
  return std::wstring(wide.data());
}

std::string WideToAnsiText(const wchar_t* text) {
  if (!text) return std::string();
  int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 0) return std::string();
  std::vector<char> ansi(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_ACP, 0, text, -1, ansi.data(), length, nullptr, nullptr);
  ansi.back() = '\0';
  return std::string(ansi.data());
}

namespace {

bool WideFileExists(const std::wstring& path) {
  if (path.empty()) return false;
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return true;
}

}  // namespace

bool IsDBFileExist(int kind) { return WideFileExists(LocalDAL::CDBBuilder::getDBFilePath(kind)); }

bool IsUtf8FileExist(const std::string& path) { return WideFileExists(SQLiteTextToWide(path)); }

bool LocalDAL::ApplyPagingRule(int count, HistoryQuery& query, int& offset) {
  offset = 0;
  if (count <= 0) {
    query.page = 0;
    query.pageCount = 0;
    return false;
  }
  // A page size below 1 puts all rows on one page.
  if (query.pageSize < 1) {
    query.pageSize = count;
    query.page = 1;
  }
  // With 41 rows and 20 per page, 40 / 20 + 1 gives 3 pages; page 3 starts at offset 40.
  query.pageCount = (count - 1) / query.pageSize + 1;  // rounded up, without overflow
  if (query.page < 1 || query.page > query.pageCount) query.page = query.pageCount;
  offset = (query.page - 1) * query.pageSize;
  return true;
}
