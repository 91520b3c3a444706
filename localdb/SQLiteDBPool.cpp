#include "localdb/SQLiteDBPool.h"

#include <cstdlib>
#include <new>

#include "app/BuildSettings.h"
#include "app/LocalFileManage.h"
#include "localdb/DALCommon.h"
#include "localdb/DALLog.h"
#include "localdb/SQLiteDB.h"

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
  std::string key = LocalDAL::CDBBuilder::getDBKey();
  std::string path = LocalDAL::CDBBuilder::getDBFilePathUtf8(kind);
  retiredPaths_.erase(path);
  userPaths_.insert(path);
  return GetConnection(kind, path, key);
}

void CSQLiteDBPool::FollowUserFolderName() {
  if (UserFolderName == userFolderName_) return;
  // Connections of the former user are closed now when idle, and when given
  // back otherwise.
  for (const std::string& path : userPaths_) CloseIdleConnections(path);
  retiredPaths_.insert(userPaths_.begin(), userPaths_.end());
  userPaths_.clear();
  userFolderName_ = UserFolderName;
}

SQLite::CSQLiteDB* CSQLiteDBPool::GetConnection(EDBType kind, const std::string& path, const std::string& key) {
  auto idle = idle_.find(path);  // the earliest given back of that path
  if (idle != idle_.end()) {
    SQLite::CSQLiteDB* db = idle->second;
    idle_.erase(idle);
    return db;
  }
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
  LocalDAL::LogDebug("SQLiteDBPool", 141, "db pool size: " + std::to_string(idle_.size()));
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
