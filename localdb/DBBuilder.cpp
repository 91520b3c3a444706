// The tables of the five files, the builders that create them, and where the
// files lie with which key.
#include <memory>
#include <string>

#include "app/BuildSettings.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "app/TraceScope.h"
#include "localdb/DALCommon.h"
#include "localdb/DALLog.h"
#include "localdb/DBBuilder.h"

#include <cstring>
#include "localdb/MD5.h"
#include "localdb/SQLiteDB.h"
#include "localdb/SQLiteDBPool.h"

namespace LocalDAL {

// Fills a time column when an insert leaves it out, in local time rather than SQLite's usual UTC
// and with milliseconds, because %f writes seconds as in 15.123. SQLite accepts a function call as
// a default only inside parentheses.
#define LOCAL_TIME_DEFAULT "DEFAULT (strftime('%Y-%m-%d %H:%M:%f','now','localtime'))"
// AUTOINCREMENT keeps SQLite from giving the id of a deleted row to a later one, so an id kept
// elsewhere cannot come to mean a different row.
#define ROW_KEY "integer NOT NULL PRIMARY KEY AUTOINCREMENT"

// The three history tables repeat SidInfo, Message and MsgInfo of kMessageTables column for
// column. A column added on one side must be added on the other for the pairs to stay equal. No
// foreign keys are declared, so SQLite does not check that a sidID or msgID has a matching row.
const char* const kCreateHistorySidInfo =
    "CREATE TABLE HistorySidInfo([id] " ROW_KEY ", [sid] varchar(50) UNIQUE, [FromUserType] tinyint, "
    "[RecentStatus] int, [p_id] int, [pin] varchar(20), [userLevel] varchar(20), [userAddr] varchar(300));";
const char* const kCreateHistoryMessage =
    "CREATE TABLE HistoryMessage([id] " ROW_KEY ", [sidID] int, [MsgHaveFlag] int, [messageType] tinyint, "
    "[stamp] datetime, [Flag] tinyint, [font] varchar(30), [dwSize] int, [dwColor] int, "
    "[createTime] datetime " LOCAL_TIME_DEFAULT ");";
const char* const kCreateHistoryMsgInfo =
    "CREATE TABLE HistoryMsgInfo([id] " ROW_KEY ", [msgID] int, [message] varchar(1000), [MsgEx] varchar(300), "
    "[isAbsolutePath] tinyint, [messageType] tinyint NOT NULL);";

namespace {

// One table to create. The name is what CreateTable looks up and must be the name used in the SQL;
// if they differed, the lookup would miss the table and the CREATE would fail on a file that
// already has it.
struct TableDef {
  const char* name;
  const char* sql;
};

// The pin is the primary key, so there is one row per pin and a second plain insert for it fails.
const TableDef kUserLoginInfo = {
    "UserLoginInfo",
    "CREATE TABLE UserLoginInfo([pin] varchar(30) PRIMARY KEY, [PassWord] varchar(100), [RememberPwd] tinyint, "
    "[AutoLogin] tinyint, [loginStates] tinyint, [createtime] datetime " LOCAL_TIME_DEFAULT ");"};

// Organization's id is declared long, not integer, so SQLite does not number its rows: an insert
// has to supply the id. In OrganizationUser the uniqueness covers pin and GroupID together, so one
// pin may appear in several groups but once in each.
const TableDef kBaseTablesBeforeCategories[] = {
    {"Organization",
     "CREATE TABLE Organization([id] long NOT NULL PRIMARY KEY, [GroupName] varchar(100) NOT NULL, "
     "[GroupType] varchar(15), [FatherGroup] integer);"},
    {"OrganizationUser",
     "CREATE TABLE OrganizationUser([id] " ROW_KEY ", [pin] varchar(20), [nickname] varchar(50), [type] tinyint, "
     "[GroupID] integer, [UserImage] varchar(100), [bMale] bool, [userType] varchar(15), UNIQUE (pin, GroupID));"},
    {"Configuation",
     "CREATE TABLE Configuation([id] " ROW_KEY ", [key] varchar(100) NOT NULL, [value] varchar(500) NOT NULL, "
     "[type] tinyint);"},
    {"UserGroup",
     "CREATE TABLE UserGroup([id] " ROW_KEY ", [GroupName] varchar(100) NOT NULL, [type] tinyint NOT NULL, "
     "[order] tinyint);"},
    {"UserInfo",
     "CREATE TABLE UserInfo([id] " ROW_KEY ", [GroupID] int NOT NULL, [sid] varchar(100), [pin] varchar(20), "
     "[username] varchar(50), [count] integer, [online_flag] tinyint, [p_id] varchar(15), "
     "[createtime] datetime " LOCAL_TIME_DEFAULT ", [updateTime] datetime, [UserImage] varchar(100), "
     "[del_flag] tinyint);"},
    {"SystemMessage",
     "CREATE TABLE SystemMessage([id] integer PRIMARY KEY AUTOINCREMENT, [noticeid] integer NOT NULL, "
     "[noticeLogId] integer NOT NULL, [outNoticeId] integer NOT NULL, [title] varchar(100), [summary] varchar(500), "
     "[url] varchar(300), [receiver] varchar(50), [type] integer, [flag] integer, "
     "[createtime] datetime " LOCAL_TIME_DEFAULT ");"},
    {"OrderMessage",
     "CREATE TABLE OrderMessage([id] integer PRIMARY KEY AUTOINCREMENT, [msgId] varchar(50), [venderid] varchar(50), "
     "[orderId] varchar(50), [content] varchar(500), [url] varchar(300), [handlePin] varchar(50), [type] integer, "
     "[flag] integer, [createtime] datetime " LOCAL_TIME_DEFAULT ");"},
};

// CreateSystemMessageTypes fills this table right after creating it. The typeid values come from
// there and are separate from the automatic id, which starts at 1 while typeid starts at 0.
const TableDef kSystemMessageType = {
    "SystemMessageType",
    "CREATE TABLE SystemMessageType([id] integer PRIMARY KEY AUTOINCREMENT, [typedesc] varchar(100), "
    "[typeid] integer NOT NULL);"};
const TableDef kUnifiedSystemMessage = {
    "UnifiedSystemMessage",
    "CREATE TABLE UnifiedSystemMessage([id] integer PRIMARY KEY AUTOINCREMENT, [typeid] integer NOT NULL, "
    "[typedesc] varchar(50), [subtypeid] integer NOT NULL, [subtypedesc] varchar(50), [subject] varchar(100), "
    "[content] varchar(500), [url] varchar(300), [flag] integer, [createtime] datetime " LOCAL_TIME_DEFAULT ", "
    "[expand1] varchar(300), [expand2] integer, [messageid] varchar(50));"};
// Both GroupName and order are unique. CreateServerGroup takes order 1 for its own row, so another
// group needs a different order; several groups may leave it NULL, since SQLite treats NULLs as
// distinct in a unique column.
const TableDef kServerGroup = {
    "ServerGroup",
    "CREATE TABLE ServerGroup([id] " ROW_KEY ", [GroupName] varchar(100) NOT NULL UNIQUE, [type] tinyint NOT NULL, "
    "[order] tinyint UNIQUE);"};

// ReplyMessage and FastReplyGroup have an integer primary key without AUTOINCREMENT, so an insert
// can bring its own id. AutoReply numbers its rows in autoid and keeps id as an ordinary column
// that may repeat. SkillGroup allows the same groupID again under another type.
const TableDef kBaseTablesAfterServerGroup[] = {
    {"ServerGroupUser",
     "CREATE TABLE ServerGroupUser([id] " ROW_KEY ", [GroupID] int NOT NULL, [pin] varchar(100) NOT NULL, "
     "UNIQUE (GroupID, pin));"},
    {"ReplyMessage",
     "CREATE TABLE ReplyMessage([id] integer PRIMARY KEY, [message] varchar(600) NOT NULL, [groupID] int NOT NULL, "
     "[type] tinyint NOT NULL, [orderid] integer NOT NULL);"},
    {"FastReplyGroup",
     "CREATE TABLE FastReplyGroup([id] integer PRIMARY KEY, [name] varchar(100) NOT NULL, "
     "[orderid] integer NOT NULL);"},
    {"SkillGroup",
     "CREATE TABLE SkillGroup([id] " ROW_KEY ", [groupID] integer, [groupName] varchar(100), [type] int, "
     "UNIQUE (groupID, type));"},
    {"AutoReply", "CREATE TABLE AutoReply([autoid] " ROW_KEY ", [id] integer, [content] varchar(200));"},
    {"CustomerRemark",
     "CREATE TABLE CustomerRemark([id] " ROW_KEY ", [pin] varchar(100) NOT NULL UNIQUE, "
     "[remark] varchar(100) NOT NULL);"},
    // The index lives in the same text, so it exists exactly when this made the table.
    {"UserReferInfoEx",
     "CREATE TABLE UserReferInfoEx([id] " ROW_KEY ", [sid] varchar(50) NOT NULL, [content] varchar(3000) NOT NULL, "
     "[type] int NOT NULL, [createtime] datetime " LOCAL_TIME_DEFAULT ");"
     "CREATE UNIQUE INDEX UserReferInfoEx_Index ON UserReferInfoEx (sid, type);"},
    {"NewOrganizationUser",
     "CREATE TABLE NewOrganizationUser([id] " ROW_KEY ", [pin] varchar(20), [nickname] varchar(50), [type] tinyint, "
     "[GroupID] integer, [UserImage] varchar(100), [bMale] bool, [userType] varchar(15), [infoEx] varchar(50), "
     "UNIQUE (pin, GroupID));"},
};

const TableDef kMessageTables[] = {
    {"SidInfo",
     "CREATE TABLE SidInfo([id] " ROW_KEY ", [sid] varchar(50) UNIQUE, [FromUserType] tinyint, [RecentStatus] int, "
     "[p_id] int, [pin] varchar(20), [userLevel] varchar(20), [userAddr] varchar(300));"},
    {"Message",
     "CREATE TABLE Message([id] " ROW_KEY ", [sidID] int, [MsgHaveFlag] int, [messageType] tinyint, "
     "[stamp] datetime, [Flag] tinyint, [font] varchar(30), [dwSize] int, [dwColor] int, "
     "[createTime] datetime " LOCAL_TIME_DEFAULT ");"},
    {"MsgInfo",
     "CREATE TABLE MsgInfo([id] " ROW_KEY ", [msgID] int, [message] varchar(1000), [MsgEx] varchar(300), "
     "[isAbsolutePath] tinyint, [messageType] tinyint NOT NULL);"},
    {"HistorySidInfo", kCreateHistorySidInfo},
    {"HistoryMessage", kCreateHistoryMessage},
    {"HistoryMsgInfo", kCreateHistoryMsgInfo},
};

// gidID holds text here, while the sidID of the Message table is an integer; code that works on
// both stores has to bind them differently.
const TableDef kDiscussGroupTables[] = {
    {"DiscussGroupInfo",
     "CREATE TABLE DiscussGroupInfo([id] " ROW_KEY ", [gid] varchar(50) NOT NULL UNIQUE, [maxnumber] int, "
     "[name] varchar(100), [intro] varchar(1000), [kind] varchar(30), [notice] varchar(1000), [owner] varchar(100), "
     "[approvalRule] varchar(50), [sercreatetime] datetime " LOCAL_TIME_DEFAULT ", "
     "[createTime] datetime " LOCAL_TIME_DEFAULT ");"},
    {"DiscussGroupMessage",
     "CREATE TABLE DiscussGroupMessage([id] " ROW_KEY ", [gidID] varchar(50) NOT NULL, [from] varchar(100) NOT NULL, "
     "[to] varchar(50), [stamp] datetime, [Flag] tinyint, [isHistory] tinyint, [isShare] tinyint, "
     "[font] varchar(30), [dwSize] int, [dwColor] int, [createTime] datetime " LOCAL_TIME_DEFAULT ");"},
    {"DiscussGroupMsgInfo",
     "CREATE TABLE DiscussGroupMsgInfo([id] " ROW_KEY ", [msgID] int, [message] varchar(1000), [MsgEx] varchar(300), "
     "[MsgDesc] varchar(300), [isAbsolutePath] tinyint, [messageType] tinyint NOT NULL);"},
    {"DiscussGroupMember",
     "CREATE TABLE DiscussGroupMember([id] " ROW_KEY ", [gid] varchar(50) NOT NULL, [pin] varchar(50), "
     "[nickname] varchar(100), [avatar] varchar(100), [sex] tinyint, [kind] tinyint, [role] tinyint, "
     "[namecard] varchar(50));"},
};

const TableDef kPluginTables[] = {
    {"PluginInfo",
     "CREATE TABLE PluginInfo([id] " ROW_KEY ", [categoryName] VARCHAR(50) NOT NULL, [categoryId] INT, "
     "[pluginSerialNo] VARCHAR(32), [pluginName] VARCHAR(100), [pluginLogo] VARCHAR(50), "
     "[pluginPublisher] VARCHAR(20), [pluginVersion] VARCHAR(20), [pluginDate] datetime " LOCAL_TIME_DEFAULT ", "
     "[pluginSummary] VARCHAR(500), [pluginUrl] VARCHAR(200), [pluginDef] TinyInt, [pluginType] varchar(15), "
     "[pluginActived] TinyInt DEFAULT (0), [pluginPath] varchar(100), [pluginExInfo] varchar(100), "
     "[pluginExInfo2] varchar(100), [created] DATETIME " LOCAL_TIME_DEFAULT ");"},
    {"PluginSetting",
     "CREATE TABLE PluginSetting([id] " ROW_KEY ", [SettingType] varchar(50), [Infomation] varchar(800), "
     "[ExInfo] varchar(100), [created] DATETIME " LOCAL_TIME_DEFAULT ");"},
};

// Lookups of the message stores by session, group and message; without
// them every recent list and history page scans the whole history.
const char kMessageIndexes[] =
    "CREATE INDEX IF NOT EXISTS Idx_Message_sidID ON Message(sidID);"
    "CREATE INDEX IF NOT EXISTS Idx_Message_kind ON Message(sidID, messageType, Flag);"
    "CREATE INDEX IF NOT EXISTS Idx_MsgInfo_msgID ON MsgInfo(msgID);"
    "CREATE INDEX IF NOT EXISTS Idx_HistoryMessage_sidID ON HistoryMessage(sidID);"
    "CREATE INDEX IF NOT EXISTS Idx_HistoryMsgInfo_msgID ON HistoryMsgInfo(msgID);";
// Both index lists serve new files and, through addMissingIndexes, existing ones, which is why
// each statement says IF NOT EXISTS. That function splits the text at semicolons, so a semicolon
// may only end a statement and not appear inside one.
const char kDiscussGroupIndexes[] =
    "CREATE INDEX IF NOT EXISTS Idx_DiscussGroupMessage_gidID ON DiscussGroupMessage(gidID);"
    "CREATE INDEX IF NOT EXISTS Idx_DiscussGroupMsgInfo_msgID ON DiscussGroupMsgInfo(msgID);";

int DefaultAccountType() { return 0; }
// Never null: it starts with the default, and SetAccountTypeSource puts the default back when
// given null. CreateSystemMessageTypes calls it without a check, and a source must be set before
// the base file is built to have an effect on its categories.
CDBBuilder::AccountTypeSource g_accountType = DefaultAccountType;

// An existing table is left as it is, whatever its columns.
void CreateTable(SQLite::CSQLiteDB* db, const TableDef& table) {
  if (!db->TableExists(table.name)) db->ExecDML(table.sql);
}

// The array length is deduced from the argument, so a table added to a list is created without a
// count to update. Tables are created in list order.
template <size_t N>
void CreateTables(SQLite::CSQLiteDB* db, const TableDef (&tables)[N]) {
  for (const TableDef& table : tables) CreateTable(db, table);
}

void CreateSystemMessageTypes(SQLite::CSQLiteDB* db) {
  CreateTable(db, kSystemMessageType);
  CreateTable(db, kUnifiedSystemMessage);
  // The position in this list is the typeid stored with the text, so reordering entries would give
  // new files other numbers than existing ones.
  static const wchar_t* const kCategories[] = {L"通知消息", L"订单消息", L"价格消息",
                                               L"工单消息", L"售后消息", L"其他消息"};
  int accountType = g_accountType();
  // Account types 1 and 2 get all six categories, typeid 0 to 5. Any other type, including the
  // default 0, gets just the first one with typeid 0. The count must not exceed the length of the
  // list above.
  int count = (accountType == 1 || accountType == 2) ? 6 : 1;
  std::unique_ptr<SQLite::CSQLiteStatement> insert(
      db->CompileStatement("INSERT INTO SystemMessageType([typedesc], [typeid]) VALUES(?, ?);"));
  for (int typeId = 0; typeId < count; ++typeId) {
    insert->BindText(1, ToUtf8(kCategories[typeId]).c_str());
    insert->BindInt(2, typeId);
    insert->ExecDML();
    insert->Reset();
  }
}

void CreateServerGroup(SQLite::CSQLiteDB* db) {
  CreateTable(db, kServerGroup);
  const std::string name = ToUtf8(L"常用联系人");
  std::unique_ptr<SQLite::CSQLiteStatement> count(
      db->CompileStatement("SELECT count(*) FROM ServerGroup WHERE GroupName = ?;"));
  count->BindText(1, name.c_str());
  // The name is unique in the table, so inserting it again would throw and roll back the whole
  // base build; an existing group is left with the type and order it has.
  if (count->ExecScalar() > 0) return;
  std::unique_ptr<SQLite::CSQLiteStatement> insert(
      db->CompileStatement("INSERT INTO ServerGroup([GroupName], [type], [order]) VALUES(?, 1, 1);"));
  insert->BindText(1, name.c_str());
  insert->ExecDML();
}

// Runs one builder's steps; a failure is logged at the builder's line, rolled
// back when the builder runs in a transaction, and returned as its code.
template <class Steps>
int RunBuilder(SQLite::CSQLiteDB* db, bool inTransaction, int errorLine, int version, Steps&& steps) {
  // With a null database the guard's calls do nothing, so one path serves both modes. It is
  // declared outside the try block so that its rollback runs on return, after a handler has logged
  // the error.
  CTransactionGuard guard(inTransaction ? db : nullptr);
  try {
    if (inTransaction) guard.Begin();
    steps();
    // The version is written after all steps and inside the same transaction. When a step fails, a
    // file built in a transaction therefore keeps neither the new tables nor the new version
    // number.
    CDBBuilder::buildDataVersion(db, version);
    if (inTransaction) guard.Commit();
    return 0;
  } catch (const SQLite::CSQLiteException& e) {
    LogError("DBBuilder", errorLine, e.ErrorMessage());
    return e.ErrorCode();
  } catch (...) {
    // Failures that are not SQLite's come back as 10000 without a log line.
    return DAL_ERROR_EXCEPTION;
  }
}

}  // namespace

void CDBBuilder::SetAccountTypeSource(AccountTypeSource source) {
  g_accountType = source ? source : DefaultAccountType;
}

void CDBBuilder::buildDataVersion(SQLite::CSQLiteDB* db, int version) {
  CreateTable(db, {"data_version",
                   "CREATE TABLE data_version([id] " ROW_KEY ", [versionno] integer NOT NULL);"});
  // Clearing the table first leaves exactly one row after the insert, so the version can be read
  // without choosing among rows.
  db->ExecDML("DELETE  FROM data_version");
  std::unique_ptr<SQLite::CSQLiteStatement> insert(
      db->CompileStatement("INSERT INTO data_version([versionno]) VALUES(?);"));
  insert->BindInt(1, version);
  insert->ExecDML();
}

int CDBBuilder::build(SQLite::CSQLiteDB* db, EDBType kind) {
  CTraceScope trace("DBBuilder", 71, "LocalDAL::CDBBuilder::build");
  switch (kind) {
    case DB_COMMON: return buildCommonDB(db);
    case DB_BASE: return buildBaseDB(db);
    case DB_MESSAGE: return buildMessageDB(db);
    case DB_DISCUSSGROUP: return buildDiscussGroupDB(db);
    case DB_PLUGIN: return buildPluginDB(db);
  }
  // Reached only for a value that matches no case; nothing has been created then.
  return -1;
}

int CDBBuilder::buildCommonDB(SQLite::CSQLiteDB* db) {
  // Runs without a transaction, so each statement takes effect on its own. If writing the version
  // fails, UserLoginInfo stays, and a later build finds it and goes on to the version.
  return RunBuilder(db, false, 108, COMMON_DB_VERSION, [db] { CreateTable(db, kUserLoginInfo); });
}

int CDBBuilder::buildBaseDB(SQLite::CSQLiteDB* db) {
  // The steps that add rows create their own tables first, so they do not depend on the lists
  // around them. All of it shares one transaction: an error in the last list also undoes the
  // categories and the server group.
  return RunBuilder(db, true, 156, BASE_DB_VERSION, [db] {
    CreateTables(db, kBaseTablesBeforeCategories);
    CreateSystemMessageTypes(db);
    CreateServerGroup(db);
    CreateTables(db, kBaseTablesAfterServerGroup);
  });
}

int CDBBuilder::buildMessageDB(SQLite::CSQLiteDB* db) {
  return RunBuilder(db, true, 200, MESSAGE_DB_VERSION, [db] {
    CreateTables(db, kMessageTables);
    // Must follow the tables: IF NOT EXISTS covers only the index name, and creating an index on a
    // missing table is still an error.
    db->ExecDML(kMessageIndexes);
  });
}

int CDBBuilder::buildDiscussGroupDB(SQLite::CSQLiteDB* db) {
  return RunBuilder(db, true, 227, DISCUSSGROUP_DB_VERSION, [db] {
    CreateTables(db, kDiscussGroupTables);
    db->ExecDML(kDiscussGroupIndexes);
  });
}

// Brings the indexes to a file whose tables already exist. Kinds other than the message and
// discussion group files get an empty list, and the loop ends at once.
void CDBBuilder::addMissingIndexes(SQLite::CSQLiteDB* db, EDBType kind) {
  const char* statements = kind == DB_MESSAGE ? kMessageIndexes : kind == DB_DISCUSSGROUP ? kDiscussGroupIndexes : "";
  // Cuts the list after each semicolon and runs the pieces singly: "A;B;" runs "A;", then "B;",
  // then stops at the terminating zero. A last piece without a semicolon would run up to the end
  // of the text.
  for (const char* at = statements; *at;) {
    const char* end = strchr(at, ';');
    std::string statement(at, end ? end + 1 : at + strlen(at));
    at = end ? end + 1 : at + strlen(at);
    try {
      // A failure, such as a missing table, costs only this index and the loop goes on. Queries
      // give the same rows without it, only more slowly. Exceptions other than SQLite's still
      // reach the caller.
      db->ExecDML(statement.c_str());
    } catch (const SQLite::CSQLiteException&) {
    }
  }
}

int CDBBuilder::buildPluginDB(SQLite::CSQLiteDB* db) {
  return RunBuilder(db, true, 254, PLUGIN_DB_VERSION, [db] { CreateTables(db, kPluginTables); });
}

}  // namespace LocalDAL

// ---------------------------------------------------------------- paths and keys

namespace LocalDAL {

namespace {

// Indexed by the database kind, so the order must follow the values of EDBType from DB_COMMON to
// DB_PLUGIN. A new kind needs a name here, an entry in g_paths and a wider range check in the path
// functions.
const wchar_t* const kFileNames[] = {L"SharingData.db", L"UserData.db", L"Message.db", L"DiscussMessage.db",
                                     L"PluginMessage.db"};

// Caches that follow the user folder name they were made for; read and
// filled under the pool lock.
struct UserCache {
  // Needed because an empty folder name is a valid state: a fresh cache would otherwise match it
  // and return its empty value without ever calling make.
  bool filled = false;
  std::wstring userFolderName;
  std::string value;
};
UserCache g_paths[5];
UserCache g_key;

template <class Make>
const std::string& Cached(UserCache& cache, Make&& make) {
  // Comparing the name on every call means a change of user needs no explicit reset; the next call
  // recomputes. The name and flag are stored after make returns, so if it throws the old entry
  // stays and the next call tries again.
  if (!cache.filled || cache.userFolderName != UserFolderName) {
    cache.value = make();
    cache.userFolderName = UserFolderName;
    cache.filled = true;
  }
  return cache.value;
}

}  // namespace

std::wstring CDBBuilder::getDBFilePath(int kind) {
  // Kinds outside the range give an empty path, which WideFileExists reports as not existing.
  if (kind < DB_COMMON || kind > DB_PLUGIN) return std::wstring();
  std::wstring folder;
  if (kind == DB_COMMON) {
    folder = GetProductFolder();
  } else if (kind == DB_PLUGIN) {
    folder = GetPluginDataBaseFolder(UserFolderName);
  } else {
    // While no user folder is set, the user, message and discussion group files lie in the product
    // folder beside the common file. The plugin file goes through its own folder function even
    // then.
    folder = UserFolderName.empty() ? GetProductFolder() : GetDataBaseFolder(UserFolderName);
  }
  return folder + L"\\" + kFileNames[kind];
}

std::string CDBBuilder::getDBFilePathUtf8(int kind) {
  if (kind < DB_COMMON || kind > DB_PLUGIN) return std::string();
  CPoolLock lock;
  // The cached text is copied into the return value before the lock is released, so the caller's
  // string is unaffected when another thread refills the cache.
  return Cached(g_paths[kind], [kind] { return std::string(WideToSQLiteText(getDBFilePath(kind).c_str()).get()); });
}

std::string CDBBuilder::getPluginDBFolder() {
  // Ends with a backslash so that a file name can be appended directly. It is built anew on each
  // call and needs no pool lock for a cache.
  return std::string(WideToSQLiteText(GetPluginDataBaseFolder(UserFolderName).c_str()).get()) + "\\";
}

std::string CDBBuilder::getDBKey() {
  CPoolLock lock;
  // The key depends on the folder name alone among values that change here, so it is derived once
  // per user and shared by all kinds.
  return Cached(g_key, [] { return DeriveKey(UserFolderName); });
}

std::string CDBBuilder::DeriveKey(const std::wstring& userFolderName) {
  const std::string name = WideToAnsiText(userFolderName.c_str());
  const std::string& salt = BuildSettings::UserDBKeySalt();
  std::string mixed;
  // Weaves the two texts together byte by byte, starting with the name: name "abcd" and salt "XY"
  // give "aXbYcd". Salt beyond the name's length is not used, and an empty name gives an empty
  // text. Any change to this order changes the key, and files made with the earlier key could no
  // longer be opened.
  for (size_t i = 0; i < name.size(); ++i) {
    mixed += name[i];
    if (i < salt.size()) mixed += salt[i];
  }
  CMD5 md5;
  md5.Init();
  md5.DigestText(mixed.c_str());
  if (md5.Ok()) return md5.DigestHex();
  md5.SetError(CMD5::ERROR_DIGEST);
  LogWarning("DBBuilder", 295, "Encrypt DB Key Failed.");
  return mixed;
}

}  // namespace LocalDAL
