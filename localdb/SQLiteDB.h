// The client's object layer over the encrypting SQLite library: one open
// connection, prepared statements, cursors and the one error type of the
// database layer. None of these objects may be used by two threads at once;
// the pool hands each connection to one caller only.
#pragma once

#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace platform {
class OpenFileMark;
}

namespace SQLite {

// SQLite's own result codes, plus the wrapper's.
enum {
  SQLITE_WRAPPER_ERROR = 1000,
  SQLITE_POOL_ERROR = 1001,
  SQLITE_NOT_THREADSAFE = 1002,
  SQLITE_FIELD_INDEX_ERROR = 1005,
};

// Milliseconds a statement waits on a locked file.
constexpr int DB_BUSY_TIMEOUT = 60000;

class CSQLiteException {
 public:
  // The message reads "SQLite Error: <code name>[<code>] <detail>".
  CSQLiteException(int code, const char* detail);
  CSQLiteException(const CSQLiteException& other);
  CSQLiteException& operator=(const CSQLiteException& other);
  virtual ~CSQLiteException();

  int ErrorCode() const { return code_; }
  // Never null for callers; empty when the message could not be made.
  const char* ErrorMessage() const { return message_ ? message_ : ""; }

  static const char* GetCodeName(int code);

 private:
  int code_;
  char* message_;
};

class CSQLiteQuery {
 public:
  // A cursor positioned on the first row (or at its end when `eof`).
  CSQLiteQuery(sqlite3* db, sqlite3_stmt* stmt, bool eof, bool ownsStatement);
  CSQLiteQuery(const CSQLiteQuery&) = delete;
  CSQLiteQuery& operator=(const CSQLiteQuery&) = delete;
  virtual ~CSQLiteQuery();

  bool Eof();
  int NumFields();
  void NextRow();
  int FieldDataType(int field);
  int GetIntField(int field);
  // Valid until the next step or finalize; copy it at once.
  const char* GetStringField(int field);
  void SetEof(bool eof);
  void Finalize();

 private:
  void CheckStatement();
  void CheckField(int field);

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  bool eof_;
  int columns_;
  bool ownsStatement_;
};

class CSQLiteStatement {
 public:
  CSQLiteStatement(sqlite3* db, sqlite3_stmt* stmt);
  CSQLiteStatement(const CSQLiteStatement&) = delete;
  CSQLiteStatement& operator=(const CSQLiteStatement&) = delete;
  virtual ~CSQLiteStatement();

  // Parameters are numbered from 1.
  void BindText(int param, const char* value);
  void BindInt(int param, int value);
  // Runs a statement that returns no row; the statement is reset afterwards
  // and keeps its bindings. Returns the number of changed rows.
  int ExecDML();
  // The statement's own cursor, re-used by every call; never delete it.
  CSQLiteQuery* ExecQuery();
  int ExecScalar();
  int Reset();
  void Finalize();

 private:
  void CheckDB();
  void CheckStatement();

  sqlite3* db_;
  sqlite3_stmt* stmt_;
  CSQLiteQuery* query_ = nullptr;
};

class CSQLiteDB {
 public:
  // `connectionNo` is 0 for a private connection, 1 and up for pooled ones.
  CSQLiteDB(const std::string& path, int connectionNo);
  CSQLiteDB(const CSQLiteDB&) = delete;
  CSQLiteDB& operator=(const CSQLiteDB&) = delete;
  virtual ~CSQLiteDB();

  // The path is the client's UTF-8 path (backslashes allowed); the file is
  // marked open for the file layer while the connection lives, so it cannot
  // be deleted or copied over meanwhile. The key is a pass phrase, turned
  // into the file's key once per process (localdb/CipherKeys.h); an empty
  // one opens the file unencrypted. A wrong key is only noticed by the first
  // statement (SQLITE_NOTADB).
  void Open(const std::string& key);
  // Opens a new file keyed as `source` is, the same pass phrase over the
  // same salt: a copy of it costs no key derivation.
  void OpenLike(const CSQLiteDB& source, const std::string& key);
  void Close();

  // Runs one or more ';'-separated statements; returns the changed rows.
  int ExecDML(const char* sql);
  // The caller deletes the cursor.
  CSQLiteQuery* ExecQuery(const char* sql);
  int ExecScalar(const char* sql);
  // The caller deletes the statement.
  CSQLiteStatement* CompileStatement(const char* sql);
  bool TableExists(const char* table);
  // True when SQLite could open the file for reading only (its mode, a
  // read-only mount): every write will fail.
  bool IsReadOnly();
  // Copies the whole database into `target` through SQLite's backup
  // interface, a consistent copy even while other connections use the file.
  void BackupTo(CSQLiteDB& target);
  long long LastRowId();

  const std::string& Path() const { return path_; }
  int ConnectionNo() const { return connectionNo_; }
  sqlite3* Handle() const { return db_; }

 private:
  void CheckDB();
  void OpenKeyed(const std::string& key, const std::string& newFileSalt);
  sqlite3_stmt* Compile(const char* sql);

  std::string path_;
  int connectionNo_;
  sqlite3* db_ = nullptr;
  std::unique_ptr<platform::OpenFileMark> mark_;
  int busyTimeoutMs_ = DB_BUSY_TIMEOUT;
  std::string salt_;  // of the key, empty when keyed with the pass phrase
};

}  // namespace SQLite
