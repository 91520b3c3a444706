// Start-up checks on fixture files of older versions and damaged files, all
// written and read back by the sqlcipher shell.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <string>
#include <vector>

#include "LocalDbTestSupport.h"
#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "localdb/DBBuilder.h"
#include "localdb/DALCommon.h"
#include "localdb/DBChecker.h"
#include "localdb/SQLiteDB.h"
#include "localdb/SQLiteDBPool.h"
#include "localdb/UserLoginInfo.h"

using LocalDAL::CDBBuilder;
using LocalDAL::CDBChecker;
using localdbtest::DocumentsEnvironment;

namespace {

const char kGarbage[] = "this is not a database, just some bytes that stand where one should be........";

// Names in `folder` that start with `prefix`.
std::vector<std::string> Files(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, the same as one without matches.
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* entry = readdir(dir)) {
      // Searching backwards from position 0 can match only at the start, which makes this a prefix
      // test. Prefixes are needed because a file set aside gets a name ending the tests do not
      // know.
      if (std::string(entry->d_name).rfind(prefix, 0) == 0) names.push_back(entry->d_name);
    }
    closedir(dir);
  }
  return names;
}

bool Exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

class CheckerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder is static so that it outlives the suite. CommonCheckTest inherits this set-up and
    // opens the log again in the same place.
    static testsupport::TempDir logs;
    CRunLog::Instance().Open((logs.path() + "/").c_str());
  }

  void SetUp() override {
    // A user of its own per test: fresh files, keys and caches.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    user_ = std::string("u_") + info->name();
    SetUserFolderName(std::wstring(user_.begin(), user_.end()));
    // The shell needs the key the program derives for this user, or the checker could not read the
    // fixtures.
    key_ = CDBBuilder::DeriveKey(std::wstring(user_.begin(), user_.end()));
    for (int kind = DB_COMMON; kind <= DB_PLUGIN; ++kind) CDBBuilder::getDBFilePath(kind);  // makes the folders
    GetBackupDataBaseFolder(UserFolderName);
    // All tests append to one log; remembering its size now lets Log() return only what this test
    // adds.
    logOffset_ = testsupport::ReadFile(CRunLog::Instance().GetLogFilePath()).size();
  }

  std::string Folder() const { return DocumentsEnvironment::Product() + "/" + user_ + "/DataBase"; }
  std::string PathOf(const std::string& name) const { return Folder() + "/" + name; }
  std::string BackupOf(const std::string& name) const { return Folder() + "/Backup/" + name; }

  // An empty key stands for the user's own. A failed assertion here leaves only this helper: the
  // test is marked failed but runs on.
  void Make(const std::string& path, const std::string& sql, const std::string& key = "") {
    ASSERT_EQ(0, localdbtest::Sqlcipher(path, key.empty() ? key_ : key, sql)) << sql;
  }
  std::string Query(const std::string& path, const std::string& sql) const {
    return localdbtest::Query(path, key_, sql);
  }
  std::string Log() const {
    return testsupport::ReadFile(CRunLog::Instance().GetLogFilePath()).substr(logOffset_);
  }
  // The first line of this test's log that holds `needle`, empty when none.
  std::string LineWith(const std::string& needle) const {
    const std::string log = Log();
    const size_t at = log.find(needle);
    if (at == std::string::npos) return "";
    // On the very first line rfind finds nothing, and npos + 1 wraps to 0, the start of the log. A
    // last line without a newline is cut at the end of the text.
    const size_t start = log.rfind('\n', at) + 1;
    return log.substr(start, log.find('\n', at) - start);
  }

  std::string user_;
  std::string key_;
  size_t logOffset_ = 0;
};

TEST_F(CheckerTest, UserDataFrom1008IsUpgradedKeepingOtherTables) {
  const std::string path = PathOf("UserData.db");
  // The fixture has neither ServerGroup nor the UserReferInfoEx index, so finding them afterwards
  // shows that the upgrade made them.
  Make(path,
       "CREATE TABLE data_version(id integer primary key autoincrement, versionno integer not null);"
       "INSERT INTO data_version(versionno) VALUES(1008);"
       "CREATE TABLE Organization(id long, GroupName varchar(100)); INSERT INTO Organization VALUES(1, 'old');"
       "CREATE TABLE OrganizationUser(id integer, pin varchar(20)); INSERT INTO OrganizationUser VALUES(1, 'p');"
       "CREATE TABLE SystemMessageType(id integer, typedesc varchar(100), typeid integer);"
       "INSERT INTO SystemMessageType VALUES(1, 'stale', 9);"
       "CREATE TABLE Configuation(id integer primary key autoincrement, [key] varchar(100) not null,"
       " [value] varchar(500) not null, type tinyint); INSERT INTO Configuation([key], [value]) VALUES('k', 'v');");
  CDBChecker::checkBaseDB();
  EXPECT_EQ("1009\n", Query(path, "SELECT versionno FROM data_version;"));
  // The upgrade empties both organization tables, whose rows were 'old' and 'p', while the
  // settings row stays as it was.
  EXPECT_EQ("0|0|k|v\n", Query(path,
                               "SELECT (SELECT count(*) FROM Organization), (SELECT count(*) FROM OrganizationUser),"
                               " [key], [value] FROM Configuation;"));
  // The stale row with typeid 9 is gone; only the default type is left.
  EXPECT_EQ("0|通知消息\n", Query(path, "SELECT typeid, typedesc FROM SystemMessageType;"));
  EXPECT_EQ("常用联系人\n", Query(path, "SELECT GroupName FROM ServerGroup;"));
  EXPECT_EQ("1\n", Query(path, "SELECT count(*) FROM sqlite_master WHERE name = 'UserReferInfoEx_Index';"));
}

TEST_F(CheckerTest, UnreadableUserDataIsSetAsideNotDeleted) {
  const std::string path = PathOf("UserData.db");
  // The file is a sound database under a different key. To the checker that looks the same as
  // damage, which is why it must not be deleted.
  Make(path, "CREATE TABLE data_version(versionno); INSERT INTO data_version VALUES(1009);", "another-key");
  // The bytes are taken before the check, to prove that the file set aside is the same one,
  // unchanged.
  const std::string bytes = testsupport::ReadFile(path);
  CDBChecker::checkBaseDB();
  EXPECT_FALSE(Exists(path));
  std::vector<std::string> aside = Files(Folder(), "UserData.db.bad");
  // This must be an assertion that stops the test, because aside[0] is read next.
  ASSERT_EQ(1u, aside.size());
  EXPECT_EQ(bytes, testsupport::ReadFile(Folder() + "/" + aside[0]));
  // Which file failed and where it went, so that the user's data can be found.
  const std::string failed = LineWith("SQLITE_NOTADB[26]");
  EXPECT_NE(std::string::npos, failed.find("UserData.db]")) << Log();
  const std::string moved = LineWith("moved aside to[");
  EXPECT_NE(std::string::npos, moved.find("UserData.db] moved aside")) << Log();
  EXPECT_NE(std::string::npos, moved.find(aside[0] + "]")) << Log();
}

// SQLite alone would make its files as readable as the umask lets them be.
TEST_F(CheckerTest, DatabaseFilesAndFoldersAreTheUsersAlone) {
  const std::string path = PathOf("Fresh.db");
  // A umask of 0 holds back no permission bits, so the 0600 found later can only come from the
  // code. The umask belongs to the whole process, hence its return right after the file is made.
  const mode_t before = umask(0);
  {
    SQLite::CSQLiteDB db(path, 0);
    db.Open(key_);
    db.ExecDML("CREATE TABLE t(x); INSERT INTO t VALUES(1);");
  }
  umask(before);
  EXPECT_EQ("1\n", Query(path, "SELECT x FROM t;"));
  struct stat info;
  ASSERT_EQ(0, stat(path.c_str(), &info));
  // The mask 07777 drops the file type bits and keeps the permissions with the set-id and sticky
  // bits.
  EXPECT_EQ(0600u, info.st_mode & 07777);
  // The folder was already made in SetUp, under the usual umask. With 022, a plain mkdir asking
  // for 0777 would show 0755 here.
  ASSERT_EQ(0, stat(Folder().c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 07777);
  DeleteFileW(SQLiteTextToWide(path).c_str());
}

// A file SQLite can only read passes every read of the check; the first
// write of the session would fail far from here.
TEST_F(CheckerTest, AReadOnlyFileIsReportedAtTheCheck) {
  const std::string path = PathOf("UserData.db");
  Make(path, "CREATE TABLE data_version(versionno); INSERT INTO data_version VALUES(1009);");
  const std::string folder = Folder();
  bool mounted = false;
  if (geteuid() == 0) {
    // The owner's mode does not stop root: a read-only mount of the folder,
    // in a mount namespace of this thread's own, does.
    if (unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no mount namespace: " << strerror(errno);
    // Mounts are made private first, or those below could spread to the namespace this one was
    // copied from.
    ASSERT_EQ(0, mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr)) << strerror(errno);
    // Binding the folder onto itself turns it into a mount point, which can then be made read-only
    // without touching the rest of the file system.
    ASSERT_EQ(0, mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr)) << strerror(errno);
    mounted = true;
    // A bind mount ignores the read-only flag when it is first made, so a remount has to set it.
    // This is an EXPECT so that a failure still reaches the unmount below.
    EXPECT_EQ(0, mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr)) << strerror(errno);
  } else {
    ASSERT_EQ(0, chmod(path.c_str(), 0400));
  }
  // The check has to run on this thread: one started before unshare would still see the folder as
  // writable.
  CDBChecker::checkBaseDB();
  if (mounted) {
    // MNT_DETACH takes the mount away even if a file in it is still open. Both branches restore
    // write access before the results are judged.
    umount2(folder.c_str(), MNT_DETACH);
  } else {
    chmod(path.c_str(), 0600);
  }
  const std::string reported = LineWith("db file is read-only");
  EXPECT_NE(std::string::npos, reported.find("UserData.db]")) << Log();
  // Being read-only is only reported; the file is not set aside like an unreadable one.
  EXPECT_TRUE(Exists(path));
}

TEST_F(CheckerTest, MessageFrom1000GetsHistoryTablesAndABackup) {
  const std::string path = PathOf("Message.db");
  Make(path,
       "CREATE TABLE data_version(id integer primary key autoincrement, versionno integer not null);"
       "INSERT INTO data_version(versionno) VALUES(1000);"
       "CREATE TABLE Message(id integer primary key autoincrement, sidID int); INSERT INTO Message(sidID) VALUES(42);");
  CDBChecker::checkMesssageDB();
  EXPECT_EQ("1001\n", Query(path, "SELECT versionno FROM data_version;"));
  EXPECT_EQ("HistoryMessage\nHistoryMsgInfo\nHistorySidInfo\n",
            Query(path, "SELECT name FROM sqlite_master WHERE name LIKE 'History%' ORDER BY name;"));
  // The backup holds the old row together with version 1001, so it was taken after the upgrade,
  // not before it.
  EXPECT_EQ("42|1001\n", Query(BackupOf("Message.db"), "SELECT sidID, (SELECT versionno FROM data_version) FROM Message;"));
  // Lookup indexes come to files made before them; one whose columns the old
  // table lacks is skipped without harming the file.
  EXPECT_EQ("Idx_HistoryMessage_sidID\nIdx_HistoryMsgInfo_msgID\nIdx_Message_sidID\n",
            Query(path, "SELECT name FROM sqlite_master WHERE type = 'index' AND name LIKE 'Idx_%' ORDER BY name;"));
}

TEST_F(CheckerTest, MessageWithoutVersionRowIsMendedEveryStart) {
  const std::string path = PathOf("Message.db");
  Make(path, "CREATE TABLE data_version(id integer primary key autoincrement, versionno integer not null);");
  CDBChecker::checkMesssageDB();
  // The history tables are made although there is no version to compare. No version row is added,
  // so the next start meets the same empty table and goes through this again.
  EXPECT_EQ("3|0\n", Query(path,
                           "SELECT (SELECT count(*) FROM sqlite_master WHERE name LIKE 'History%'),"
                           " (SELECT count(*) FROM data_version);"));
}

TEST_F(CheckerTest, DamagedMessageFileIsSetAsideAndRestoredFromTheBackup) {
  const std::string path = PathOf("Message.db");
  // Version 1001 is the current one, so this start has nothing to upgrade and only makes the
  // backup.
  Make(path,
       "CREATE TABLE data_version(versionno); INSERT INTO data_version VALUES(1001);"
       "CREATE TABLE Message(sidID); INSERT INTO Message VALUES(7);");
  CDBChecker::checkMesssageDB();  // a good start: makes the backup
  testsupport::WriteFile(path, kGarbage);
  CDBChecker::checkMesssageDB();
  // The 7 can come only from the backup, since the file itself was overwritten with garbage.
  EXPECT_EQ("7\n", Query(path, "SELECT sidID FROM Message;"));
  std::vector<std::string> aside = Files(Folder(), "Message.db.bad");
  ASSERT_EQ(1u, aside.size());
  EXPECT_EQ(kGarbage, testsupport::ReadFile(Folder() + "/" + aside[0]));
  // The match includes the 180 after the checker's name, so this text has to change together with
  // that log line.
  EXPECT_NE(std::string::npos, Log().find("DBChecker:180 SQLite Error: SQLITE_NOTADB[26]"));
}

TEST_F(CheckerTest, DamagedMessageFileWithoutBackupIsRecreatedOnNextUse) {
  const std::string path = PathOf("Message.db");
  testsupport::WriteFile(path, kGarbage);
  CDBChecker::checkMesssageDB();
  // Error 2 means no such file: there was no backup to copy from.
  EXPECT_NE(std::string::npos, Log().find("recover message db file fail! error no[2]"));
  EXPECT_FALSE(Exists(path));
  EXPECT_EQ(1u, Files(Folder(), "Message.db.bad").size());

  // The check leaves no message file behind; asking the pool for a connection creates one with the
  // current version. The connection is handed back before the shell reads the file.
  SQLite::CSQLiteDB* db = CSQLiteDBPool::GetInstance().GetMessageDB();
  CSQLiteDBPool::GetInstance().ReleaseConnection(db);
  EXPECT_EQ("1001\n", Query(path, "SELECT versionno FROM data_version;"));
}

TEST_F(CheckerTest, UnusableBackupIsKeptAsideAndTheCopyDropped) {
  const std::string path = PathOf("Message.db");
  testsupport::WriteFile(path, kGarbage);
  // The backup is damaged as well, so restoring it gives a copy that fails with 26, SQLITE_NOTADB.
  // The copy is then removed from the main path and the backup is renamed within its own folder.
  testsupport::WriteFile(BackupOf("Message.db"), kGarbage);
  CDBChecker::checkMesssageDB();
  EXPECT_FALSE(Exists(path));
  EXPECT_FALSE(Exists(BackupOf("Message.db")));
  EXPECT_EQ(1u, Files(Folder() + "/Backup", "Message.db.bad").size());
  EXPECT_NE(std::string::npos, Log().find("Can Not Recover Messsage DB, Error Number[26]"));
}

TEST_F(CheckerTest, DiscussionFileFrom1001GetsItsTablesBackEmpty) {
  const std::string path = PathOf("DiscussMessage.db");
  // All four tables exist but lack the newer columns, so creating only missing tables would not be
  // enough.
  Make(path,
       "CREATE TABLE data_version(id integer primary key autoincrement, versionno integer not null);"
       "INSERT INTO data_version(versionno) VALUES(1001);"
       "CREATE TABLE DiscussGroupInfo(gid); INSERT INTO DiscussGroupInfo VALUES('g');"
       "CREATE TABLE DiscussGroupMessage(x); CREATE TABLE DiscussGroupMsgInfo(x); CREATE TABLE DiscussGroupMember(x);");
  CDBChecker::checkDiscussGroupDB();
  EXPECT_EQ("1002\n", Query(path, "SELECT versionno FROM data_version;"));
  // The statement compiles only if the approvalRule column exists, and the count of 0 shows that
  // row 'g' went with the old table. The namecard query below works the same way.
  EXPECT_EQ("0|0\n", Query(path, "SELECT count(*), count(approvalRule) FROM DiscussGroupInfo;"));
  EXPECT_EQ("0\n", Query(path, "SELECT count(*) FROM DiscussGroupMember WHERE namecard IS NOT NULL;"));
  EXPECT_EQ("1002\n", Query(BackupOf("DiscussMessage.db"), "SELECT versionno FROM data_version;"));
  EXPECT_EQ("2\n", Query(path, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'Idx_%';"));
  // A current file made before the indexes gets them at the next start.
  Query(path, "DROP INDEX Idx_DiscussGroupMessage_gidID;");
  CDBChecker::checkDiscussGroupDB();
  EXPECT_EQ("2\n", Query(path, "SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'Idx_%';"));
}

TEST_F(CheckerTest, PluginFileOfAnotherVersionIsDeletedAnUnreadableOneKept) {
  const std::string path = PathOf("Plugin/PluginMessage.db");
  // Plugin data of a different version is not upgraded but thrown away.
  Make(path, "CREATE TABLE data_version(versionno); INSERT INTO data_version VALUES(999);");
  CDBChecker::checkPluginDB();
  EXPECT_FALSE(Exists(path));

  testsupport::WriteFile(path, kGarbage);
  CDBChecker::checkPluginDB();
  // Unreadable plugin data stays under its own name with its bytes unchanged, unlike the other
  // databases, which are renamed.
  EXPECT_EQ(kGarbage, testsupport::ReadFile(path));
}

class CommonCheckTest : public CheckerTest {
 protected:
  // This file lies beside the user folders, not inside one, so a user of its own does not separate
  // these tests. They have to remove what they leave here.
  std::string CommonPath() const { return DocumentsEnvironment::Product() + "/SharingData.db"; }
};

TEST_F(CommonCheckTest, Version1000PasswordsAreConverted) {
  // Old bytes such that byte + key byte gives the password: key "6TvbVZ...".
  Make(CommonPath(),
       "CREATE TABLE data_version(id integer primary key autoincrement, versionno integer not null);"
       "INSERT INTO data_version(versionno) VALUES(1000);"
       "CREATE TABLE UserLoginInfo(pin varchar(30) primary key, PassWord varchar(100), RememberPwd tinyint,"
       " AutoLogin tinyint, loginStates tinyint, createtime datetime);"
       "INSERT INTO UserLoginInfo VALUES('abcd', CAST(X'2B01F201' AS TEXT), 1, 0, 0, '2020-01-01');",
       localdbtest::kCommonKey);
  // The cast in the fixture stores the bytes as they are, though they are not valid UTF-8, so the
  // conversion meets them unaltered.
  CDBChecker::checkCommonDB();
  EXPECT_EQ("1001\n", localdbtest::Query(CommonPath(), localdbtest::kCommonKey, "SELECT versionno FROM data_version;"));
  LocalDAL::CUserLoginInfo read;
  ASSERT_EQ(0, read.GetLastUserLoginInfo());
  EXPECT_EQ(L"abcd", read.pin);
  // The sum is kept to one byte: 0x2B + 0x36 is 0x61, 'a', while 0xF2 + 0x76 is 0x168, of which
  // 0x68, 'h', remains.
  EXPECT_EQ(L"ah", read.password);  // 0x2B + '6', 0xF2 + 'v'
  DeleteFileW(SQLiteTextToWide(CDBBuilder::getDBFilePathUtf8(DB_COMMON)).c_str());
}

TEST_F(CommonCheckTest, FailedConversionDeletesAndDamageSetsAside) {
  // The version asks for a conversion but the table to convert is missing. A readable file that
  // fails this way is deleted, whereas the unreadable one in the second half is set aside.
  Make(CommonPath(), "CREATE TABLE data_version(versionno); INSERT INTO data_version VALUES(1000);",
       localdbtest::kCommonKey);
  CDBChecker::checkCommonDB();  // no UserLoginInfo table: the conversion fails
  EXPECT_NE(std::string::npos, Log().find("Change Encryption Algorithm Failed. "));
  EXPECT_FALSE(Exists(CommonPath()));

  testsupport::WriteFile(CommonPath(), kGarbage);
  CDBChecker::checkCommonDB();
  EXPECT_FALSE(Exists(CommonPath()));
  std::vector<std::string> aside = Files(DocumentsEnvironment::Product(), "SharingData.db.bad");
  ASSERT_EQ(1u, aside.size());
  EXPECT_NE(std::string::npos, LineWith("SQLITE_NOTADB[26]").find("SharingData.db]")) << Log();
  // The folder is shared, so a leftover would add to the count of files set aside if this check
  // ran here again.
  DeleteFileW(SQLiteTextToWide(DocumentsEnvironment::Product() + "/" + aside[0]).c_str());
}

}  // namespace
