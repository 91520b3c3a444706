#include "localdb/DBChecker.h"

#include <ctime>
#include <memory>
#include <vector>

#include <windows.h>

#include "app/BuildSettings.h"
#include "app/LocalFileManage.h"
#include "app/TraceScope.h"
#include "localdb/CipherKeys.h"
#include "localdb/DALCommon.h"
#include "localdb/DALLog.h"
#include "localdb/DBBuilder.h"
#include "localdb/SQLiteDB.h"
#include "localdb/SQLiteDBPool.h"
#include "localdb/UserLoginInfo.h"

namespace LocalDAL {

namespace {

const char kSource[] = "DBChecker";

std::string Utf8(const std::wstring& text) { return std::string(WideToSQLiteText(text.c_str()).get()); }

std::string UserKey() {
  CPoolLock lock;
  return CDBBuilder::getDBKey();
}

// A version read that failed only says the file is unusable when SQLite
// found it damaged, not a database (or not keyed so), or without its
// version table. Busy, locked or I/O failures leave the file alone.
bool IsUnusableFile(int code) { return code == 1 || code == 11 || code == 26; }

// Closes the pool's idle connections of the file; the caller holds the pool
// lock, so no new one opens while the file is replaced.
void ReleaseFile(const std::wstring& path) { CSQLiteDBPool::GetInstance().CloseIdleConnections(Utf8(path)); }

// Deletes a file whose version says it must go. A file still open in this
// process stays as it is.
void DeleteDBFile(const std::wstring& path) {
  CPoolLock lock;
  ReleaseFile(path);
  // A write-ahead log left behind would be replayed onto the next file of
  // that name.
  if (DeleteFileW(path.c_str())) {
    DeleteFileW((path + L"-wal").c_str());
    DeleteFileW((path + L"-shm").c_str());
  }
}

// Keeps a damaged file beside its place as name + ".bad" + time instead of
// destroying it. False when it could not be moved (it is still in use).
bool SetAside(const std::wstring& path) {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  wchar_t stamp[32];
  swprintf(stamp, sizeof stamp / sizeof stamp[0], L"%04d%02d%02d%02d%02d%02d", now.wYear, now.wMonth, now.wDay,
           now.wHour, now.wMinute, now.wSecond);
  const std::wstring aside = path + L".bad" + stamp;
  CPoolLock lock;
  ReleaseFile(path);
  if (MoveFileW(path.c_str(), aside.c_str())) {
    // Its log goes with it, or the new file would inherit it.
    MoveFileW((path + L"-wal").c_str(), (aside + L"-wal").c_str());
    DeleteFileW((path + L"-shm").c_str());
    LogError(kSource, __LINE__, "damaged db file[" + Utf8(path) + "] moved aside to[" + Utf8(aside) + "]");
    return true;
  }
  LogError(kSource, __LINE__,
           "damaged db file[" + Utf8(path) + "] could not be moved aside, error no[" + std::to_string(GetLastError()) + "]");
  return false;
}

// Every later write to a file SQLite could only open for reading fails, far
// from here: said at the check, with the file.
void ReportReadOnly(SQLite::CSQLiteDB& db, const std::wstring& path) {
  if (db.IsReadOnly()) LogError(kSource, __LINE__, "db file is read-only, writes will fail:[" + Utf8(path) + "]");
}

// One of the two message files that keep a backup.
struct BackedUpFile {
  EDBType kind;
  const wchar_t* fileName;
  int version;
  int backupFailLine;
  int recoverFailLine;
  int unrecoverableLine;
  int recoveredLine;
};

const BackedUpFile kMessageFile = {DB_MESSAGE, L"Message.db", MESSAGE_DB_VERSION, 493, 515, 528, 532};
const BackedUpFile kDiscussFile = {DB_DISCUSSGROUP, L"DiscussMessage.db", DISCUSSGROUP_DB_VERSION, 553, 573, 586, 590};

std::wstring BackupPath(const BackedUpFile& file) {
  return GetBackupDataBaseFolder(UserFolderName) + L"\\" + file.fileName;
}

// The backup is written through SQLite into a fresh file that then replaces
// the old copy, so a failure leaves the previous backup intact.
void Backup(const BackedUpFile& file) {
  try {
    if (UserFolderName.empty()) return;
    const std::wstring target = BackupPath(file);
    const std::wstring fresh = target + L".tmp";
    DeleteFileW(fresh.c_str());
    bool done = false;
    unsigned long error = 0;
    try {
      const std::string key = UserKey();
      SQLite::CSQLiteDB source(Utf8(CDBBuilder::getDBFilePath(file.kind)), 0);
      source.Open(key);
      SQLite::CSQLiteDB copy(Utf8(fresh), 0);
      copy.OpenLike(source, key);
      source.BackupTo(copy);
      copy.Close();
      done = MoveFileExW(fresh.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
      if (!done) error = GetLastError();
    } catch (const SQLite::CSQLiteException& e) {
      error = static_cast<unsigned long>(e.ErrorCode());
    }
    if (!done) {
      DeleteFileW(fresh.c_str());
      LogError(kSource, file.backupFailLine, "backup message db file fail! error no[" + std::to_string(error) + "]");
    }
  } catch (...) {
  }
}

void Recover(const BackedUpFile& file) {
  try {
    if (UserFolderName.empty()) return;
    const std::wstring path = CDBBuilder::getDBFilePath(file.kind);
    const std::wstring backup = BackupPath(file);
    {
      CPoolLock lock;
      ReleaseFile(path);
      if (!CopyFileW(backup.c_str(), path.c_str(), FALSE)) {
        LogError(kSource, file.recoverFailLine,
                 "recover message db file fail! error no[" + std::to_string(GetLastError()) + "]");
        return;
      }
    }
    int found = 0;
    int result = CDBChecker::checkVersion(found, path, UserKey(), file.version);
    if (result != 0) {
      // The restored copy goes; the backup itself is kept aside, not destroyed.
      DeleteDBFile(path);
      SetAside(backup);
      LogError(kSource, file.unrecoverableLine, "Can Not Recover Messsage DB, Error Number[" + std::to_string(result) + "]");
    } else {
      LogDebug(kSource, file.recoveredLine, "recover message db file success!");
    }
  } catch (...) {
  }
}

// After a failed check of a message file: a damaged file is set aside and
// the backup restored; one that was only busy or unreadable for now stays.
void HandleMessageFileFailure(const BackedUpFile& file, int code) {
  if (!IsUnusableFile(code)) return;
  if (SetAside(CDBBuilder::getDBFilePath(file.kind))) Recover(file);
}

// Opens the file's own connection (never pooled) and returns the stored
// version, 0 when there is none.
int ReadVersion(SQLite::CSQLiteDB& db) {
  std::unique_ptr<SQLite::CSQLiteQuery> query(db.ExecQuery("select versionno from data_version;"));
  return query->Eof() ? 0 : query->GetIntField(0);
}

void SetVersion(SQLite::CSQLiteDB& db, int version) {
  std::unique_ptr<SQLite::CSQLiteStatement> update(db.CompileStatement("UPDATE data_version SET [versionno] = ?;"));
  update->BindInt(1, version);
  update->ExecDML();
}

// Runs a message file's check body on its own connection; on success the
// file is backed up, on failure handled as above.
template <class Body>
void CheckMessageFile(const BackedUpFile& file, int errorLine, Body&& body) {
  const std::wstring path = CDBBuilder::getDBFilePath(file.kind);
  if (!IsDBFileExist(file.kind)) return;
  try {
    {
      SQLite::CSQLiteDB db(Utf8(path), 0);
      db.Open(UserKey());
      ReportReadOnly(db, path);
      body(db);
    }
    Backup(file);
  } catch (const SQLite::CSQLiteException& e) {
    LogError(kSource, errorLine, std::string(e.ErrorMessage()) + " file[" + Utf8(path) + "]");
    if (e.ErrorCode() == 0) {
      Backup(file);
    } else {
      HandleMessageFileFailure(file, e.ErrorCode());
    }
  } catch (...) {
  }
}

}  // namespace

int CDBChecker::checkVersion(int& found, const std::wstring& path, const std::string& key, int expected) {
  CTraceScope trace(kSource, 334, "LocalDAL::CDBChecker::checkVersion");
  found = 0;
  try {
    SQLite::CSQLiteDB db(Utf8(path), 0);
    db.Open(key);
    found = ReadVersion(db);
    ReportReadOnly(db, path);
    if (found == expected) return 0;
    LogError(kSource, 351, "db file version mismatch:[" + std::to_string(found) + ", " + std::to_string(expected) +
                               "] file[" + Utf8(path) + "]");
    return -1;
  } catch (const SQLite::CSQLiteException& e) {
    LogError(kSource, 357, std::string(e.ErrorMessage()) + " file[" + Utf8(path) + "]");
    return e.ErrorCode();
  } catch (...) {
    return DAL_ERROR_EXCEPTION;
  }
}

void CDBChecker::checkCommonDB() {
  CTraceScope trace(kSource, 24, "LocalDAL::CDBChecker::checkCommonDB");
  try {
    if (!IsDBFileExist(DB_COMMON)) return;
    const std::wstring path = CDBBuilder::getDBFilePath(DB_COMMON);
    int found = 0;
    int result = checkVersion(found, path, BuildSettings::CommonDBKey(), COMMON_DB_VERSION);
    if (result < 0 && found == COMMON_DB_OLD_VERSION) {
      if (CUserLoginInfo::ChangeEncryptionAlgorithm() != 0) {
        LogError(kSource, 43, "Change Encryption Algorithm Failed. ");
        DeleteDBFile(path);
      }
    } else if (result > 0 && IsUnusableFile(result)) {
      SetAside(path);
    }
  } catch (...) {
  }
}

void CDBChecker::checkBaseDB() {
  CTraceScope trace(kSource, 103, "LocalDAL::CDBChecker::checkBaseDB");
  try {
    if (UserFolderName.empty()) return;
    // The checks of the other per-user files follow this one at once.
    std::vector<std::string> files;
    for (EDBType kind : {DB_BASE, DB_MESSAGE, DB_DISCUSSGROUP, DB_PLUGIN})
      if (IsDBFileExist(kind)) files.push_back(Utf8(CDBBuilder::getDBFilePath(kind)));
    SQLite::CCipherKeys::DeriveAhead(files, UserKey());
    if (!IsDBFileExist(DB_BASE)) return;
    int found = 0;
    int result = checkVersion(found, CDBBuilder::getDBFilePath(DB_BASE), UserKey(), BASE_DB_VERSION);
    if (result < 0) {
      upgradeBaseDB();
    } else if (result > 0 && IsUnusableFile(result)) {
      SetAside(CDBBuilder::getDBFilePath(DB_BASE));
    }
  } catch (...) {
  }
}

void CDBChecker::upgradeBaseDB() {
  try {
    SQLite::CSQLiteDB db(Utf8(CDBBuilder::getDBFilePath(DB_BASE)), 0);
    db.Open(UserKey());
    db.ExecDML("DROP TABLE Organization;");
    db.ExecDML("DROP TABLE OrganizationUser;");
    db.ExecDML("DROP TABLE SystemMessageType;");
    SetVersion(db, BASE_DB_VERSION);
    CDBBuilder::build(&db, DB_BASE);
  } catch (const SQLite::CSQLiteException& e) {
    LogError(kSource, 93, e.ErrorMessage());
  } catch (...) {
  }
}

void CDBChecker::checkMesssageDB() {
  CTraceScope trace(kSource, 132, "LocalDAL::CDBChecker::checkMesssageDB");
  if (UserFolderName.empty()) return;
  CheckMessageFile(kMessageFile, 180, [](SQLite::CSQLiteDB& db) {
    if (ReadVersion(db) != MESSAGE_DB_VERSION) {
      const std::pair<const char*, const char*> tables[] = {{"HistorySidInfo", kCreateHistorySidInfo},
                                                            {"HistoryMessage", kCreateHistoryMessage},
                                                            {"HistoryMsgInfo", kCreateHistoryMsgInfo}};
      for (const auto& table : tables) {
        if (!db.TableExists(table.first)) db.ExecDML(table.second);
      }
      SetVersion(db, MESSAGE_DB_VERSION);
    }
    CDBBuilder::addMissingIndexes(&db, DB_MESSAGE);
  });
}

void CDBChecker::checkDiscussGroupDB() {
  CTraceScope trace(kSource, 201, "LocalDAL::CDBChecker::checkDiscussGroupDB");
  if (UserFolderName.empty()) return;
  CheckMessageFile(kDiscussFile, 256, [](SQLite::CSQLiteDB& db) {
    int version = ReadVersion(db);
    if (version != 1000 && version != 1001) {
      CDBBuilder::addMissingIndexes(&db, DB_DISCUSSGROUP);
      return;
    }
    db.ExecDML("DROP TABLE DiscussGroupInfo;");
    db.ExecDML("DROP TABLE DiscussGroupMessage;");
    db.ExecDML("DROP TABLE DiscussGroupMsgInfo;");
    db.ExecDML("DROP TABLE DiscussGroupMember;");
    // The tables come back empty in the current form; the builder records
    // version 1002 only once they exist, so a failure here is retried.
    int result = CDBBuilder::build(&db, DB_DISCUSSGROUP);
    if (result != 0) throw SQLite::CSQLiteException(result, "rebuilding discussion tables failed");
  });
}

void CDBChecker::checkPluginDB() {
  CTraceScope trace(kSource, 278, "LocalDAL::CDBChecker::checkPluginDB");
  try {
    if (UserFolderName.empty() || !IsDBFileExist(DB_PLUGIN)) return;
    const std::wstring path = CDBBuilder::getDBFilePath(DB_PLUGIN);
    int found = 0;
    if (checkVersion(found, path, UserKey(), PLUGIN_DB_VERSION) < 0) DeleteDBFile(path);
  } catch (const SQLite::CSQLiteException& e) {
    LogError(kSource, 303, e.ErrorMessage());
  } catch (...) {
  }
}

void CDBChecker::backupMsgDB() {
  CTraceScope trace(kSource, 478, "LocalDAL::CDBChecker::backupMsgDB");
  Backup(kMessageFile);
}

void CDBChecker::recoverMsgDB() {
  CTraceScope trace(kSource, 500, "LocalDAL::CDBChecker::recoverMsgDB");
  Recover(kMessageFile);
}

void CDBChecker::backupDiscussGroupDB() {
  CTraceScope trace(kSource, 538, "LocalDAL::CDBChecker::backupDiscussGroupDB");
  Backup(kDiscussFile);
}

void CDBChecker::recoverDiscussGroupDB() {
  CTraceScope trace(kSource, 558, "LocalDAL::CDBChecker::recoverDiscussGroupDB");
  Recover(kDiscussFile);
}

}  // namespace LocalDAL
