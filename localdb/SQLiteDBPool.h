// The process-wide pool of database connections: every data-access call
// takes a connection that no other thread holds and gives it back afterwards.
// A file that does not exist yet is created with all its tables by the call
// that first needs it.
#pragma once

#include <map>
#include <set>
#include <string>

#include <windows.h>

#include "localdb/DBBuilder.h"

namespace SQLite {
class CSQLiteDB;
}

class CSQLiteDBPool {
 public:
  static CSQLiteDBPool& GetInstance();

  // Each throws SQLite::CSQLiteException when no connection can be had. The
  // per-user files are refused while no user is logged in.
  SQLite::CSQLiteDB* GetCommonDB();
  SQLite::CSQLiteDB* GetBaseDB();
  SQLite::CSQLiteDB* GetMessageDB();
  SQLite::CSQLiteDB* GetDiscussGroupDB();
  SQLite::CSQLiteDB* GetPluginDB();
  SQLite::CSQLiteDB* GetDB(EDBType kind);

  // Null is ignored. A connection already idle is not added twice.
  void ReleaseConnection(SQLite::CSQLiteDB* db);
  // Closes for good and nulls the caller's pointer.
  void CloseConnection(SQLite::CSQLiteDB*& db);
  // The shared file is opened per call; every other kind goes back to the pool.
  void GiveBack(EDBType kind, SQLite::CSQLiteDB*& db);
  // Closes every idle connection (process exit).
  void CloseAll();
  // Closes the idle connections of one file, so that it can be copied,
  // restored or deleted; callers hold the pool lock meanwhile.
  void CloseIdleConnections(const std::string& path);

  // The pool lock, recursive: the key derivation dispatches window messages
  // while it is held, and their handlers may use the database.
  void Lock() { EnterCriticalSection(&lock_); }
  void Unlock() { LeaveCriticalSection(&lock_); }

  // Number of idle connections (for tests and the DEBUG line).
  size_t IdleCount();

 private:
  CSQLiteDBPool();
  ~CSQLiteDBPool() = delete;

  SQLite::CSQLiteDB* GetConnection(EDBType kind, const std::string& path, const std::string& key);
  SQLite::CSQLiteDB* TakeIdle(const std::string& path);
  SQLite::CSQLiteDB* GetUserDB(EDBType kind);
  void FollowUserFolderName();

  CRITICAL_SECTION lock_;
  std::multimap<std::string, SQLite::CSQLiteDB*> idle_;
  int counter_ = 0;
  // Files of a user who is no longer the current one: their connections are
  // closed when they come back.
  std::set<std::string> retiredPaths_;
  std::set<std::string> userPaths_;  // opened for the current user
  std::string userKindPaths_[DB_PLUGIN + 1];  // the current user's, by kind
  std::wstring userFolderName_;
};

// Holds the pool lock for a scope.
class CPoolLock {
 public:
  CPoolLock() { CSQLiteDBPool::GetInstance().Lock(); }
  ~CPoolLock() { CSQLiteDBPool::GetInstance().Unlock(); }
  CPoolLock(const CPoolLock&) = delete;
  CPoolLock& operator=(const CPoolLock&) = delete;
};
