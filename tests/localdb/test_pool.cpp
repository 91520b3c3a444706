// The connection pool, the five files with their places and keys, and the
// pattern every data-access method follows.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "LocalDbTestSupport.h"
#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "localdb/DALCommon.h"
#include "localdb/DBBuilder.h"
#include "localdb/MD5.h"
#include "localdb/SQLiteDB.h"
#include "localdb/SQLiteDBPool.h"

using LocalDAL::CDBBuilder;
using localdbtest::DocumentsEnvironment;

namespace {

CSQLiteDBPool& Pool() { return CSQLiteDBPool::GetInstance(); }

// Digests computed outside the code: the standard MD5 up to 55 and from 64
// bytes, the single-block form from 56 to 63.
TEST(KeyDerivation, DigestFormsAndInterleaving) {
  struct Case {
    std::wstring name;
    size_t interleavedBytes;
    const char* key;
  } cases[] = {
      {L"", 0, "d41d8cd98f00b204e9800998ecf8427e"},
      {L"abc", 6, "a89a17f1d5acc3830523111180dce263"},
      {L"waiter_01", 18, localdbtest::kKeyWaiter01},
      {L"张三", 8, "c6efe5cbc4306525ac4cf01c814bb265"},  // GBK bytes of the name
      {std::wstring(28, L'u'), 56, "e02acba09296efb52f9af99651b0239a"},
      {std::wstring(31, L'x'), 62, "c912e5f760044ebad5741586e3335d5c"},
      {std::wstring(32, L'q'), 64, "66b2e4714783a7566325ed39bd1bc688"},
      {std::wstring(45, L'n'), 85, "89ec0371a19a8fab6fba424704cbf26a"},  // salt runs out after 40
  };
  for (const Case& c : cases) EXPECT_EQ(c.key, CDBBuilder::DeriveKey(c.name)) << c.interleavedBytes;

  struct Text {
    std::string text;
    const char* digest;
  } texts[] = {{std::string(56, 'A'), "d3dbb92326867895506a78a8816f0867"},
               {"012345678901234567890123456789012345678901234567890123456789abc", "3348f7138197a2ec632f1ea55005a7a9"},
               {"abc", "900150983cd24fb0d6963f7d28e17f72"},
               {std::string(200, 'z'), "7057a5f99bf5773b65e06e0539314d1c"}};
  for (const Text& t : texts) {
    CMD5 md5;
    ASSERT_TRUE(md5.Init());
    ASSERT_TRUE(md5.DigestText(t.text.c_str()));
    EXPECT_TRUE(md5.Ok());
    EXPECT_STREQ(t.digest, md5.DigestHex()) << t.text.size();
  }
}

TEST(TextHelpers, ConversionsAndFileChecks) {
  EXPECT_EQ('\0', WideToSQLiteText(L"")[0]);
  EXPECT_STREQ("\xe5\xbc\xa0x", WideToSQLiteText(L"张x").get());
  EXPECT_EQ(L"", SQLiteTextToWide(""));
  EXPECT_EQ(L"张x", SQLiteTextToWide("\xe5\xbc\xa0x"));
  EXPECT_EQ("\xd5\xc5\xc8\xfd", WideToAnsiText(L"张三"));
  EXPECT_EQ(L"", CDBBuilder::getDBFilePath(7));
  EXPECT_FALSE(IsDBFileExist(7));
  EXPECT_FALSE(IsUtf8FileExist("/no/such/file.db"));
}

class PoolTest : public ::testing::Test {
 protected:
  void SetUp() override { SetUserFolderName(L"waiter_01"); }
  void TearDown() override { CDBBuilder::SetAccountTypeSource(nullptr); }

  static std::string UserDataBase() { return DocumentsEnvironment::Product() + "/waiter_01/DataBase"; }
};

TEST_F(PoolTest, PerUserFilesAreRefusedBeforeLogin) {
  SetUserFolderName(L"");
  for (EDBType kind : {DB_BASE, DB_MESSAGE, DB_DISCUSSGROUP, DB_PLUGIN}) {
    try {
      Pool().GetDB(kind);
      ADD_FAILURE() << "kind " << kind << " opened without a user";
    } catch (const SQLite::CSQLiteException& e) {
      EXPECT_EQ(1001, e.ErrorCode());
    }
  }
  EXPECT_FALSE(testsupport::ReadFile(DocumentsEnvironment::Product() + "/UserData.db").size());
  SQLite::CSQLiteDB* common = Pool().GetCommonDB();  // the shared file needs no login
  EXPECT_NE(nullptr, common);
  Pool().CloseConnection(common);
  EXPECT_EQ(nullptr, common);
}

TEST_F(PoolTest, FilesLieInTheirFoldersAndOpenWithTheirKeysOnly) {
  struct Case {
    EDBType kind;
    std::string path;
    std::string key;
    const char* version;
  } cases[] = {
      {DB_COMMON, DocumentsEnvironment::Product() + "/SharingData.db", localdbtest::kCommonKey, "1001\n"},
      {DB_BASE, UserDataBase() + "/UserData.db", localdbtest::kKeyWaiter01, "1009\n"},
      {DB_MESSAGE, UserDataBase() + "/Message.db", localdbtest::kKeyWaiter01, "1001\n"},
      {DB_DISCUSSGROUP, UserDataBase() + "/DiscussMessage.db", localdbtest::kKeyWaiter01, "1002\n"},
      {DB_PLUGIN, UserDataBase() + "/Plugin/PluginMessage.db", localdbtest::kKeyWaiter01, "1000\n"},
  };
  for (const Case& c : cases) {
    SQLite::CSQLiteDB* db = Pool().GetDB(c.kind);
    Pool().GiveBack(c.kind, db);
    EXPECT_EQ(c.version, localdbtest::Query(c.path, c.key, "SELECT versionno FROM data_version;")) << c.path;
    EXPECT_EQ("<failed>", localdbtest::Query(c.path, "a1b2c3", "SELECT versionno FROM data_version;")) << c.path;

    SQLite::CSQLiteDB wrong(c.path, 0);
    wrong.Open("a1b2c3");
    try {
      wrong.ExecScalar("SELECT versionno FROM data_version;");
      ADD_FAILURE() << c.path << " read with a wrong key";
    } catch (const SQLite::CSQLiteException& e) {
      EXPECT_EQ(26, e.ErrorCode());
    }
  }
}

TEST_F(PoolTest, ConnectionsAreHandedToOneCallerAndReusedInOrder) {
  Pool().CloseIdleConnections(CDBBuilder::getDBFilePathUtf8(DB_BASE));
  std::promise<SQLite::CSQLiteDB*> firstTaken;
  std::promise<void> secondTaken;
  std::thread holder([&] {
    SQLite::CSQLiteDB* db = Pool().GetBaseDB();
    firstTaken.set_value(db);
    secondTaken.get_future().wait();
    Pool().ReleaseConnection(db);
  });
  SQLite::CSQLiteDB* first = firstTaken.get_future().get();
  SQLite::CSQLiteDB* second = Pool().GetBaseDB();
  EXPECT_NE(first, second);
  EXPECT_NE(first->ConnectionNo(), second->ConnectionNo());
  secondTaken.set_value();
  holder.join();  // gave `first` back first
  Pool().ReleaseConnection(second);
  Pool().ReleaseConnection(second);  // twice: still idle once

  size_t idle = Pool().IdleCount();
  SQLite::CSQLiteDB* next = Pool().GetBaseDB();
  EXPECT_EQ(first, next);
  EXPECT_EQ(idle - 1, Pool().IdleCount());
  Pool().ReleaseConnection(next);
  Pool().ReleaseConnection(nullptr);
  EXPECT_EQ(idle, Pool().IdleCount());
}

TEST_F(PoolTest, AnExistingFileIsNeverRebuilt) {
  SQLite::CSQLiteDB* db = Pool().GetMessageDB();
  Pool().ReleaseConnection(db);
  const std::string path = UserDataBase() + "/Message.db";
  Pool().CloseIdleConnections(CDBBuilder::getDBFilePathUtf8(DB_MESSAGE));
  ASSERT_EQ(0, localdbtest::Sqlcipher(path, localdbtest::kKeyWaiter01, "DROP TABLE HistoryMsgInfo;"));
  db = Pool().GetMessageDB();  // a new connection on the existing file
  EXPECT_FALSE(db->TableExists("HistoryMsgInfo"));
  EXPECT_TRUE(db->TableExists("MsgInfo"));
  Pool().ReleaseConnection(db);
}

TEST_F(PoolTest, ChangingUserClosesTheFormerUsersConnections) {
  SetUserFolderName(L"first");
  SQLite::CSQLiteDB* idle = Pool().GetBaseDB();
  SQLite::CSQLiteDB* held = Pool().GetPluginDB();
  const std::string firstBase = idle->Path();
  Pool().ReleaseConnection(idle);

  SetUserFolderName(L"second");
  SQLite::CSQLiteDB* now = Pool().GetBaseDB();
  EXPECT_NE(firstBase, now->Path());
  EXPECT_NE(std::string::npos, now->Path().find("second"));
  EXPECT_EQ("<failed>", localdbtest::Query(platform::NativePath(now->Path()), CDBBuilder::DeriveKey(L"first"),
                                            "SELECT 1 FROM data_version;"));
  Pool().ReleaseConnection(now);
  size_t idleCount = Pool().IdleCount();
  Pool().ReleaseConnection(held);  // the former user's connection is closed, not pooled
  EXPECT_EQ(idleCount, Pool().IdleCount());
  // No connection keeps the former user's file open any more.
  EXPECT_NE(0, DeleteFileW(SQLiteTextToWide(firstBase).c_str()));
}

// A window message handled while the key is derived (the derivation pumps
// this thread's messages under the pool lock) can itself use the database.
int g_handlerResult = -100;
LRESULT CALLBACK UsesDatabase(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_APP + 7) {
    g_handlerResult = LocalDAL::CallDataAccess(DB_BASE, {"LocalDAL::CTest::Handler", "TestSource", 1, 2},
                                               [](SQLite::CSQLiteDB& db) {
                                                 return db.ExecScalar("SELECT count(*) FROM ServerGroup;");
                                               });
    return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST_F(PoolTest, AHandlerRunByTheKeyDerivationCanUseTheDatabase) {
  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = UsesDatabase;
  windowClass.lpszClassName = L"LocalDbPumpTest";
  ASSERT_NE(0, RegisterClassExW(&windowClass));
  HWND window = CreateWindowExW(0, L"LocalDbPumpTest", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  ASSERT_NE(nullptr, window);

  SetUserFolderName(L"pumped");  // a new name: the next call derives its key
  ASSERT_TRUE(PostMessageW(window, WM_APP + 7, 0, 0));
  SQLite::CSQLiteDB* db = Pool().GetBaseDB();
  EXPECT_EQ(1, g_handlerResult);  // the default group, read inside the derivation
  Pool().ReleaseConnection(db);
  DestroyWindow(window);
  UnregisterClassW(L"LocalDbPumpTest", nullptr);
}

// Reads the run log written since `offset`.
std::string LogSince(size_t offset) {
  std::string text = testsupport::ReadFile(CRunLog::Instance().GetLogFilePath());
  return text.size() > offset ? text.substr(offset) : std::string();
}

class DataAccessTest : public PoolTest {
 protected:
  static void SetUpTestSuite() {
    static testsupport::TempDir logs;
    CRunLog::Instance().Open((logs.path() + "/").c_str());
  }
  const LocalDAL::DALMethod method_ = {"LocalDAL::CTest::Method", "TestSource", 10, 20};
};

int ThrowingAccountType() { throw std::runtime_error("no account record"); }

TEST_F(DataAccessTest, AFileThatCannotBeBuiltGives1001AndOneErrorLine) {
  SetUserFolderName(L"unbuildable");
  CDBBuilder::SetAccountTypeSource(ThrowingAccountType);
  size_t offset = LogSince(0).size();
  bool ran = false;
  int result = LocalDAL::CallDataAccess(DB_BASE, method_, [&](SQLite::CSQLiteDB&) { ran = true; });
  EXPECT_EQ(1001, result);
  EXPECT_FALSE(ran);
  std::string log = LogSince(offset);
  EXPECT_NE(std::string::npos, log.find("TestSource:20 SQLite Error: UNKNOWN_ERROR[1001] create db file failed"))
      << log;
}

TEST_F(DataAccessTest, ResultsOfEachFailureKind) {
  auto failWith = [](int code) {
    return [code](SQLite::CSQLiteDB&) -> int {
      if (code < 0) throw std::runtime_error("not SQLite's");
      throw SQLite::CSQLiteException(code, "x");
    };
  };
  using LocalDAL::DALFailure;
  EXPECT_EQ(5, LocalDAL::CallDataAccess(DB_BASE, method_, failWith(5)));
  EXPECT_EQ(DAL_ERROR_EXCEPTION, LocalDAL::CallDataAccess(DB_BASE, method_, failWith(-1)));
  EXPECT_EQ(-1, LocalDAL::CallDataAccess(DB_BASE, method_, failWith(5), DALFailure::CountOrFlag));
  EXPECT_EQ(-2, LocalDAL::CallDataAccess(DB_BASE, method_, failWith(-1), DALFailure::CountOrFlag));
  EXPECT_EQ(7, LocalDAL::CallDataAccess(DB_BASE, method_, [](SQLite::CSQLiteDB&) { return 7; }));
}

TEST_F(DataAccessTest, AFailedRowRollsBackTheWholeWrite) {
  const char* pins[] = {"p1", "p1", "p3"};  // the second breaks UNIQUE(pin)
  int result = LocalDAL::CallDataAccess(DB_BASE, method_, [&](SQLite::CSQLiteDB& db) {
    CTransactionGuard guard(&db);
    guard.Begin();
    std::unique_ptr<SQLite::CSQLiteStatement> insert(
        db.CompileStatement("INSERT INTO CustomerRemark([pin], [remark]) VALUES(?, 'r');"));
    for (const char* pin : pins) {
      insert->BindText(1, pin);
      insert->ExecDML();
      insert->Reset();
    }
    guard.Commit();
  });
  EXPECT_EQ(19, result);
  EXPECT_EQ(0, LocalDAL::CallDataAccess(DB_BASE, method_, [](SQLite::CSQLiteDB& db) {
              return db.ExecScalar("SELECT count(*) FROM CustomerRemark;");
            }));
  // The connection went back without an open transaction.
  EXPECT_EQ(0, LocalDAL::CallDataAccess(DB_BASE, method_, [](SQLite::CSQLiteDB& db) {
              db.ExecDML("BEGIN TRANSACTION; COMMIT TRANSACTION;");
            }));
}

}  // namespace
