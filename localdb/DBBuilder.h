// Where the five database files lie, their keys, and the tables a new file
// gets. This is the one definition of the local schema.
#pragma once

#include <string>

namespace SQLite {
class CSQLiteDB;
}

enum EDBType {
  DB_COMMON = 0,
  DB_BASE = 1,
  DB_MESSAGE = 2,
  DB_DISCUSSGROUP = 3,
  DB_PLUGIN = 4,
};

// Schema versions recorded in each file's data_version table.
constexpr int COMMON_DB_VERSION = 1001;
constexpr int COMMON_DB_OLD_VERSION = 1000;
constexpr int BASE_DB_VERSION = 1009;
constexpr int MESSAGE_DB_VERSION = 1001;
constexpr int DISCUSSGROUP_DB_VERSION = 1002;
constexpr int PLUGIN_DB_VERSION = 1000;

namespace LocalDAL {

class CDBBuilder {
 public:
  // Creates the missing tables of a file of `kind`, its default rows and its
  // version row. 0 on success, else the failure's code (-1 for an unknown kind).
  static int build(SQLite::CSQLiteDB* db, EDBType kind);
  static void buildDataVersion(SQLite::CSQLiteDB* db, int version);
  // Adds the lookup indexes of the message files to a file made before they
  // existed. Each one that cannot be made (an old table without its column)
  // is skipped: they only make reads faster.
  static void addMissingIndexes(SQLite::CSQLiteDB* db, EDBType kind);

  // Wide path of the kind's file (its folder is created); empty for an unknown kind.
  static std::wstring getDBFilePath(int kind);
  // UTF-8 path, cached per kind for the current user folder name.
  static std::string getDBFilePathUtf8(int kind);
  // The plug-in database folder followed by a backslash, in UTF-8.
  static std::string getPluginDBFolder();
  // The key of the per-user files, derived once per user folder name.
  static std::string getDBKey();
  // The derivation itself, without caches: digest of the user folder name's
  // ANSI bytes interleaved with the salt.
  static std::string DeriveKey(const std::wstring& userFolderName);

  // The category rows of a new UserData.db depend on the logged-in account's
  // type; the data centre, which keeps that record, registers how to read it.
  using AccountTypeSource = int (*)();
  static void SetAccountTypeSource(AccountTypeSource source);

 private:
  static int buildCommonDB(SQLite::CSQLiteDB* db);
  static int buildBaseDB(SQLite::CSQLiteDB* db);
  static int buildMessageDB(SQLite::CSQLiteDB* db);
  static int buildDiscussGroupDB(SQLite::CSQLiteDB* db);
  static int buildPluginDB(SQLite::CSQLiteDB* db);
};

// Statements of single tables, shared with the start-up upgrade of Message.db.
extern const char* const kCreateHistorySidInfo;
extern const char* const kCreateHistoryMessage;
extern const char* const kCreateHistoryMsgInfo;

}  // namespace LocalDAL
