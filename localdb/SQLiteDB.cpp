/*
 * Wraps the SQLite C interface in a connection, a statement and a cursor class, which report
 * failures by throwing CSQLiteException. CSQLiteDB opens and keys a file; its ExecQuery returns a
 * cursor that owns its statement, while CompileStatement returns a statement that can be bound and
 * run again and lends itself to the one cursor it keeps. The caller deletes what these two methods
 * return, but not a cursor lent by a statement. Either cursor arrives on its first row or at Eof,
 * so Eof is tested before NextRow.
 */
#include "localdb/SQLiteDB.h"

#include <memory>

#include "localdb/CipherKeys.h"
#include "win/file.h"

#define SQLITE_HAS_CODEC
#include <sqlcipher/sqlite3.h>

namespace SQLite {

namespace {

const char* ErrMsg(sqlite3* db) {
  const char* text = db ? sqlite3_errmsg(db) : nullptr;
  return text ? text : "";
}

[[noreturn]] void ThrowWrapper(const char* detail) { throw CSQLiteException(SQLITE_WRAPPER_ERROR, detail); }

// atoi's reading of a column text: blanks, a sign, digits; 0 without digits.
int ParseLeadingInt(const char* text) {
  if (!text) return 0;
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  unsigned long long value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) {
    value = value * 10 + static_cast<unsigned>(*text - '0');
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;  // keep clear of overflow
  }
  // The unsigned arithmetic keeps the low 32 bits: -5 is computed as 0 - 5 = 4294967291 and
  // converts to -5, while the text 4294967295 gives -1.
  return static_cast<int>(negative ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value));
}

// A missing row throws, but a NULL value reads as an empty text and so gives 0.
int ScalarOf(CSQLiteQuery* query) {
  if (query->Eof() || query->NumFields() < 1) ThrowWrapper("Invalid scalar query");
  return ParseLeadingInt(query->GetStringField(0));
}

}  // namespace

// ---------------------------------------------------------------- exception

CSQLiteException::CSQLiteException(int code, const char* detail)
    : code_(code),
      message_(sqlite3_mprintf("SQLite Error: %s[%d] %s", GetCodeName(code), code, detail ? detail : "")) {}

// Each object frees its own message, so a copy needs its own buffer. The message is null when
// sqlite3_mprintf ran out of memory.
CSQLiteException::CSQLiteException(const CSQLiteException& other)
    : code_(other.code_), message_(other.message_ ? sqlite3_mprintf("%s", other.message_) : nullptr) {}

CSQLiteException& CSQLiteException::operator=(const CSQLiteException& other) {
  if (this != &other) {
    char* copy = other.message_ ? sqlite3_mprintf("%s", other.message_) : nullptr;
    sqlite3_free(message_);
    message_ = copy;
    code_ = other.code_;
  }
  return *this;
}

CSQLiteException::~CSQLiteException() { sqlite3_free(message_); }

const char* CSQLiteException::GetCodeName(int code) {
  static const char* const kNames[] = {
      "SQLITE_OK",       "SQLITE_ERROR",     "SQLITE_INTERNAL", "SQLITE_PERM",    "SQLITE_ABORT",
      "SQLITE_BUSY",     "SQLITE_LOCKED",    "SQLITE_NOMEM",    "SQLITE_READONLY", "SQLITE_INTERRUPT",
      "SQLITE_IOERR",    "SQLITE_CORRUPT",   "SQLITE_NOTFOUND", "SQLITE_FULL",    "SQLITE_CANTOPEN",
      "SQLITE_PROTOCOL", "SQLITE_EMPTY",     "SQLITE_SCHEMA",   "SQLITE_TOOBIG",  "SQLITE_CONSTRAINT",
      "SQLITE_MISMATCH", "SQLITE_MISUSE",    "SQLITE_NOLFS",    "SQLITE_AUTH",    "SQLITE_FORMAT",
      "SQLITE_RANGE",    "SQLITE_NOTADB",
  };
  // The index is the result code, so the order of the names must stay. Codes outside 0 to 26 that
  // are not listed below, extended codes included, get UNKNOWN_ERROR.
  if (code >= 0 && code < static_cast<int>(sizeof kNames / sizeof kNames[0])) return kNames[code];
  switch (code) {
    case 100: return "SQLITE_ROW";
    case 101: return "SQLITE_DONE";
    case SQLITE_WRAPPER_ERROR: return "SQLITE_WRAPPER_ERROR";
    default: return "UNKNOWN_ERROR";
  }
}

// ---------------------------------------------------------------- cursor

CSQLiteQuery::CSQLiteQuery(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownsStatement)
    : db_(db), stmt_(stmt), eof_(eof), columns_(stmt ? sqlite3_column_count(stmt) : 0), ownsStatement_(ownsStatement) {}

// An exception leaving a destructor would end the program, so a failing finalize is dropped here;
// only a direct call of Finalize shows it.
CSQLiteQuery::~CSQLiteQuery() {
  try {
    Finalize();
  } catch (...) {
  }
}

void CSQLiteQuery::CheckStatement() {
  if (!stmt_) ThrowWrapper("Null Virtual Machine pointer");
}

void CSQLiteQuery::CheckField(int field) {
  CheckStatement();
  if (field < 0 || field > columns_ - 1) throw CSQLiteException(SQLITE_FIELD_INDEX_ERROR, "Invalid field index requested");
}

bool CSQLiteQuery::Eof() {
  CheckStatement();
  return eof_;
}

int CSQLiteQuery::NumFields() {
  CheckStatement();
  return columns_;
}

void CSQLiteQuery::NextRow() {
  CheckStatement();
  int rc = sqlite3_step(stmt_);
  if (rc == SQLITE_DONE) {
    eof_ = true;
    return;
  }
  if (rc == SQLITE_ROW) return;
  // The statement is released either way; a borrowed one stays for its owner to finalize.
  sqlite3_stmt* stmt = stmt_;
  // Cleared first, so that neither Finalize nor a later read touches the released statement;
  // further calls throw instead. Both SQLite calls below return the error of the failed step.
  stmt_ = nullptr;
  rc = ownsStatement_ ? sqlite3_finalize(stmt) : sqlite3_reset(stmt);
  throw CSQLiteException(rc, ErrMsg(db_));
}

int CSQLiteQuery::FieldDataType(int field) {
  CheckField(field);
  return sqlite3_column_type(stmt_, field);
}

int CSQLiteQuery::GetIntField(int field) {
  CheckField(field);
  if (sqlite3_column_type(stmt_, field) == SQLITE_NULL) return 0;
  return sqlite3_column_int(stmt_, field);
}

const char* CSQLiteQuery::GetStringField(int field) {
  CheckField(field);
  // The type is asked before sqlite3_column_text, because a conversion may change it. The returned
  // pointer lasts only until the next step, reset or finalize.
  if (sqlite3_column_type(stmt_, field) == SQLITE_NULL) return "";
  const unsigned char* text = sqlite3_column_text(stmt_, field);
  return text ? reinterpret_cast<const char*>(text) : "";
}

void CSQLiteQuery::SetEof(bool eof) {
  CheckStatement();
  eof_ = eof;
}

void CSQLiteQuery::Finalize() {
  if (!ownsStatement_ || !stmt_) return;
  int rc = sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  if (rc != SQLITE_OK) throw CSQLiteException(rc, ErrMsg(db_));
}

// ---------------------------------------------------------------- statement

CSQLiteStatement::CSQLiteStatement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}

CSQLiteStatement::~CSQLiteStatement() {
  try {
    Finalize();
  } catch (...) {
  }
}

void CSQLiteStatement::CheckDB() {
  if (!db_) ThrowWrapper("Database not open");
}

void CSQLiteStatement::CheckStatement() {
  if (!stmt_) ThrowWrapper("Null Virtual Machine pointer");
}

void CSQLiteStatement::BindText(int param, const char* value) {
  CheckStatement();
  // SQLITE_TRANSIENT makes SQLite copy the text, so callers may pass a temporary's c_str().
  // Parameters count from 1. Binding fails while a run is unfinished, so after a partly read query
  // Reset comes first.
  int rc = sqlite3_bind_text(stmt_, param, value, -1, SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) throw CSQLiteException(rc, "Error binding string param");
}

void CSQLiteStatement::BindInt(int param, int value) {
  CheckStatement();
  int rc = sqlite3_bind_int(stmt_, param, value);
  if (rc != SQLITE_OK) throw CSQLiteException(rc, "Error binding int param");
}

int CSQLiteStatement::ExecDML() {
  CheckDB();
  CheckStatement();
  if (sqlite3_step(stmt_) == SQLITE_DONE) {
    // Read at once, since the count belongs to the connection and not to this statement. After SQL
    // that is no INSERT, UPDATE or DELETE it still holds an earlier count.
    int changes = sqlite3_changes(db_);
    int rc = sqlite3_reset(stmt_);
    if (rc == SQLITE_OK) return changes;
    throw CSQLiteException(rc, ErrMsg(db_));
  }
  // A statement that gave a row resets to SQLITE_OK: the caller used the wrong call.
  int rc = sqlite3_reset(stmt_);
  throw CSQLiteException(rc, ErrMsg(db_));
}

// A second call does not rewind: after a partial read it steps on to the next row unless Reset was
// called. The cursor object is reused, so a pointer from the first call shows the new position.
CSQLiteQuery* CSQLiteStatement::ExecQuery() {
  CheckDB();
  CheckStatement();
  int rc = sqlite3_step(stmt_);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    rc = sqlite3_reset(stmt_);
    throw CSQLiteException(rc, ErrMsg(db_));
  }
  if (!query_) {
    query_ = new CSQLiteQuery(db_, stmt_, rc == SQLITE_DONE, false);
  } else {
    query_->SetEof(rc == SQLITE_DONE);
  }
  return query_;
}

int CSQLiteStatement::ExecScalar() { return ScalarOf(ExecQuery()); }

int CSQLiteStatement::Reset() {
  if (!stmt_) return 0;
  int rc = sqlite3_reset(stmt_);
  if (rc != SQLITE_OK) throw CSQLiteException(rc, ErrMsg(db_));
  return rc;
}

void CSQLiteStatement::Finalize() {
  // The cursor only borrows stmt_, so deleting it leaves the statement for the finalize below.
  delete query_;
  query_ = nullptr;
  if (!stmt_) return;
  int rc = sqlite3_finalize(stmt_);
  stmt_ = nullptr;
  if (rc != SQLITE_OK) throw CSQLiteException(rc, ErrMsg(db_));
}

// ---------------------------------------------------------------- connection

CSQLiteDB::CSQLiteDB(const std::string& path, int connectionNo) : path_(path), connectionNo_(connectionNo) {}

CSQLiteDB::~CSQLiteDB() { Close(); }

void CSQLiteDB::Open(const std::string& key) { OpenKeyed(key, std::string()); }

// Passes on the salt that source recorded at its own keyed open; if that is empty, this does the
// same as Open.
void CSQLiteDB::OpenLike(const CSQLiteDB& source, const std::string& key) { OpenKeyed(key, source.salt_); }

// Opens the new handle before closing a former one, so a failed open leaves the old connection in
// use. The exclusive create mode leaves an existing file as it is.
void CSQLiteDB::OpenKeyed(const std::string& key, const std::string& newFileSalt) {
  if (sqlite3_threadsafe() == 0) {
    throw CSQLiteException(SQLITE_NOT_THREADSAFE,
                           "it is not safe to use SQLite concurrently from more than one thread.");
  }
  // SQLite would create a missing file readable by everyone the umask lets
  // through; made here it is the user's alone, and its journals follow it.
  if (FILE* created = platform::FOpen(std::string_view(path_), "wbx")) platform::FClose(created);
  sqlite3* handle = nullptr;
  int rc = sqlite3_open(platform::NativePath(path_).c_str(), &handle);
  if (rc != SQLITE_OK) {
    // Built before the close, because the error text belongs to the handle.
    CSQLiteException error(rc, ErrMsg(handle));
    sqlite3_close(handle);  // a failed open still hands out a handle to release
    throw error;
  }
  Close();
  db_ = handle;
  // Comes after Close, which drops the mark of the former connection.
  mark_ = std::make_unique<platform::OpenFileMark>(std::string_view(path_));
  if (!key.empty()) {
    const std::string keyed = CCipherKeys::KeyFor(path_, key, newFileSalt, &salt_);
    // Has to run before anything reads the file. A wrong key is not reported here; it shows as an
    // error in the first statement that reads the database. With an empty key this is skipped and
    // the file is opened as plain SQLite.
    sqlite3_key(db_, keyed.data(), static_cast<int>(keyed.size()));
  }
  sqlite3_busy_timeout(db_, busyTimeoutMs_);
}

// May be called repeatedly. salt_ stays, so OpenLike can still use a closed source.
void CSQLiteDB::Close() {
  if (db_) {
    // A statement still alive keeps the handle until it is finalized, instead
    // of the close failing and the handle leaking.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    mark_.reset();
  }
}

void CSQLiteDB::CheckDB() {
  if (!db_) ThrowWrapper("Database not open");
}

// The caller must finalize the result. Only the first statement in the text is compiled, while
// ExecDML below runs them all and returns the count of the last change, not a sum.
sqlite3_stmt* CSQLiteDB::Compile(const char* sql) {
  CheckDB();
  sqlite3_stmt* stmt = nullptr;
  // The v2 form re-prepares after another connection changed the schema
  // instead of failing the step with SQLITE_SCHEMA.
  int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw CSQLiteException(rc, "");
  }
  return stmt;
}

int CSQLiteDB::ExecDML(const char* sql) {
  CheckDB();
  char* error = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  if (rc == SQLITE_OK) return sqlite3_changes(db_);
  CSQLiteException failure(rc, error ? error : "");
  sqlite3_free(error);
  throw failure;
}

CSQLiteQuery* CSQLiteDB::ExecQuery(const char* sql) {
  sqlite3_stmt* stmt = Compile(sql);
  int rc = sqlite3_step(stmt);
  if (rc == SQLITE_DONE || rc == SQLITE_ROW) return new CSQLiteQuery(db_, stmt, rc == SQLITE_DONE, true);
  rc = sqlite3_finalize(stmt);
  throw CSQLiteException(rc, ErrMsg(db_));
}

int CSQLiteDB::ExecScalar(const char* sql) {
  std::unique_ptr<CSQLiteQuery> query(ExecQuery(sql));
  return ScalarOf(query.get());
}

CSQLiteStatement* CSQLiteDB::CompileStatement(const char* sql) {
  CheckDB();
  return new CSQLiteStatement(db_, Compile(sql));
}

bool CSQLiteDB::IsReadOnly() {
  CheckDB();
  return sqlite3_db_readonly(db_, "main") == 1;
}

bool CSQLiteDB::TableExists(const char* table) {
  // count(*) gives a row even when nothing matches, so a missing table reads as 0 and not as an
  // invalid scalar. Views are not counted.
  CSQLiteStatement stmt(db_, Compile("select count(*) from sqlite_master where type='table' and name=?"));
  stmt.BindText(1, table);
  return stmt.ExecScalar() > 0;
}

void CSQLiteDB::BackupTo(CSQLiteDB& target) {
  CheckDB();
  target.CheckDB();
  // The copy replaces the target's main database. SQLite keeps backup errors on the target handle,
  // which is why the error texts are read from there.
  sqlite3_backup* backup = sqlite3_backup_init(target.db_, "main", db_, "main");
  if (!backup) throw CSQLiteException(sqlite3_errcode(target.db_), ErrMsg(target.db_));
  sqlite3_backup_step(backup, -1);
  int rc = sqlite3_backup_finish(backup);
  if (rc != SQLITE_OK) throw CSQLiteException(rc, ErrMsg(target.db_));
}

long long CSQLiteDB::LastRowId() {
  CheckDB();
  // Belongs to this connection only, and is 0 before its first insert.
  return sqlite3_last_insert_rowid(db_);
}

}  // namespace SQLite
