#include "localdb/SQLiteDBPool.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "app/BuildSettings.h"
#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "localdb/DALCommon.h"
#include "localdb/DALLog.h"
#include "localdb/SQLiteDB.h"

namespace {

// Every file keeps its log ahead of the database: a commit appends to the
// log instead of rewriting pages twice, readers in this and other processes
// never wait for a writer, and the file stays one the sqlcipher shell opens.
// Per-user files sync only at checkpoints: a crash of the program loses
// nothing, a power cut at most the last commits, which the server's history
// brings back, and neither can corrupt the file. The shared file is written
// rarely, holds the remembered logins nothing else restores, and is opened
// per call anyway, so every commit there still reaches the disk.
const char* SynchronousFor(EDBType kind) {
  return kind == DB_COMMON ? "PRAGMA synchronous=FULL;" : "PRAGMA synchronous=NORMAL;";
}

// A log left long after a burst (a history sync in one transaction) is cut
// back to this size at the next checkpoint that empties it.
const char kJournalSizeLimit[] = "PRAGMA journal_size_limit=4194304;";

// The message files are searched whole by the message manager, page after
// page: up to 64 MiB of their decrypted pages (a history of some 250,000
// messages) stay cached per connection instead of the library's 2 MiB, so a
// search after the first one decrypts nothing again; a cache smaller than
// the scan keeps nothing of it. Taken only as pages are read.
const char kMessageCacheSize[] = "PRAGMA cache_size=-65536;";

// Converts a file still in the rollback journal on first open; the mode is
// stored in the file. A file that cannot be switched now (busy, or not
// readable with this key) keeps full synchronisation, and a wrong key still
// shows at the caller's first statement.
void SetFileModes(SQLite::CSQLiteDB* db, EDBType kind) {
  try {
    if (kind == DB_MESSAGE || kind == DB_DISCUSSGROUP) db->ExecDML(kMessageCacheSize);
    std::unique_ptr<SQLite::CSQLiteQuery> mode(db->ExecQuery("PRAGMA journal_mode=WAL;"));
    if (mode->Eof() || std::strcmp(mode->GetStringField(0), "wal") != 0) return;
    mode.reset();
    db->ExecDML(SynchronousFor(kind));
    std::unique_ptr<SQLite::CSQLiteQuery> limit(db->ExecQuery(kJournalSizeLimit));
  } catch (const SQLite::CSQLiteException&) {
  }
}

}  // namespace

CSQLiteDBPool::CSQLiteDBPool() { InitializeCriticalSection(&lock_); }

CSQLiteDBPool& CSQLiteDBPool::GetInstance() {
  // Never deleted: threads that outlive the exit handlers may still take the
  // lock; at exit only the idle connections are closed.
  static CSQLiteDBPool* pool = [] {
    CSQLiteDBPool* made = new CSQLiteDBPool();
    std::atexit([] { CSQLiteDBPool::GetInstance().CloseAll(); });
    return made;
  }();
  return *pool;
}

SQLite::CSQLiteDB* CSQLiteDBPool::GetCommonDB() {
  CPoolLock lock;
  return GetConnection(DB_COMMON, LocalDAL::CDBBuilder::getDBFilePathUtf8(DB_COMMON), BuildSettings::CommonDBKey());
}

SQLite::CSQLiteDB* CSQLiteDBPool::GetBaseDB() { return GetUserDB(DB_BASE); }
SQLite::CSQLiteDB* CSQLiteDBPool::GetMessageDB() { return GetUserDB(DB_MESSAGE); }
SQLite::CSQLiteDB* CSQLiteDBPool::GetDiscussGroupDB() { return GetUserDB(DB_DISCUSSGROUP); }
SQLite::CSQLiteDB* CSQLiteDBPool::GetPluginDB() { return GetUserDB(DB_PLUGIN); }

SQLite::CSQLiteDB* CSQLiteDBPool::GetDB(EDBType kind) {
  return kind == DB_COMMON ? GetCommonDB() : GetUserDB(kind);
}

SQLite::CSQLiteDB* CSQLiteDBPool::GetUserDB(EDBType kind) {
  CPoolLock lock;
  FollowUserFolderName();
  // Before login the per-user files would land in the product folder and fix
  // the key of the empty name; nothing may open them then.
  if (userFolderName_.empty()) throw SQLite::CSQLiteException(SQLite::SQLITE_POOL_ERROR, "no user logged in");
  std::string& path = userKindPaths_[kind];
  if (path.empty()) {
    path = LocalDAL::CDBBuilder::getDBFilePathUtf8(kind);
    retiredPaths_.erase(path);
    userPaths_.insert(path);
  }
  // Every data-access call passes here: an idle connection needs no key.
  if (SQLite::CSQLiteDB* db = TakeIdle(path)) return db;
  return GetConnection(kind, path, LocalDAL::CDBBuilder::getDBKey());
}

void CSQLiteDBPool::FollowUserFolderName() {
  if (UserFolderName == userFolderName_) return;
  // Connections of the former user are closed now when idle, and when given
  // back otherwise.
  for (const std::string& path : userPaths_) CloseIdleConnections(path);
  retiredPaths_.insert(userPaths_.begin(), userPaths_.end());
  userPaths_.clear();
  for (std::string& path : userKindPaths_) path.clear();
  userFolderName_ = UserFolderName;
}

SQLite::CSQLiteDB* CSQLiteDBPool::TakeIdle(const std::string& path) {
  auto idle = idle_.find(path);  // the earliest given back of that path
  if (idle == idle_.end()) return nullptr;
  SQLite::CSQLiteDB* db = idle->second;
  idle_.erase(idle);
  return db;
}

SQLite::CSQLiteDB* CSQLiteDBPool::GetConnection(EDBType kind, const std::string& path, const std::string& key) {
  if (SQLite::CSQLiteDB* db = TakeIdle(path)) return db;
  const bool existed = IsDBFileExist(kind);
  SQLite::CSQLiteDB* db = new (std::nothrow) SQLite::CSQLiteDB(path, counter_ + 1);
  if (!db) throw SQLite::CSQLiteException(SQLite::SQLITE_POOL_ERROR, "cannot allocate CSQLiteDB");
  ++counter_;
  try {
    db->Open(key);
  } catch (...) {
    delete db;
    throw;
  }
  SetFileModes(db, kind);
  if (!existed && LocalDAL::CDBBuilder::build(db, kind) != 0) {
    delete db;
    throw SQLite::CSQLiteException(SQLite::SQLITE_POOL_ERROR, "create db file failed");
  }
  return db;
}

void CSQLiteDBPool::ReleaseConnection(SQLite::CSQLiteDB* db) {
  if (!db) return;
  CPoolLock lock;
  auto range = idle_.equal_range(db->Path());
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second->ConnectionNo() == db->ConnectionNo()) return;
  }
  if (retiredPaths_.count(db->Path())) {
    delete db;
  } else {
    idle_.emplace(db->Path(), db);
  }
  if (CRunLog::Instance().Enabled(LOG_DEBUG)) {
    LocalDAL::LogDebug("SQLiteDBPool", 141, "db pool size: " + std::to_string(idle_.size()));
  }
}

void CSQLiteDBPool::CloseConnection(SQLite::CSQLiteDB*& db) {
  if (!db) return;
  CPoolLock lock;
  auto range = idle_.equal_range(db->Path());
  for (auto it = range.first; it != range.second; ++it) {
    if (it->second->ConnectionNo() == db->ConnectionNo()) {
      idle_.erase(it);
      break;
    }
  }
  delete db;
  db = nullptr;
}

void CSQLiteDBPool::GiveBack(EDBType kind, SQLite::CSQLiteDB*& db) {
  if (kind == DB_COMMON) {
    CloseConnection(db);
  } else {
    ReleaseConnection(db);
    db = nullptr;
  }
}

void CSQLiteDBPool::CloseIdleConnections(const std::string& path) {
  CPoolLock lock;
  auto range = idle_.equal_range(path);
  for (auto it = range.first; it != range.second; ++it) delete it->second;
  idle_.erase(range.first, range.second);
}

void CSQLiteDBPool::CloseAll() {
  CPoolLock lock;
  for (auto& entry : idle_) delete entry.second;
  idle_.clear();
}

size_t CSQLiteDBPool::IdleCount() {
  CPoolLock lock;
  return idle_.size();
}
