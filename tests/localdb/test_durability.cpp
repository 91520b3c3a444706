// How the files are kept on disk: every file logs ahead of the database,
// a stored message is readable by other processes and the sqlcipher shell
// while the writer still has the file open, survives the writer being
// killed, and reaches the start-up backup before any checkpoint.
//
// The other processes are this test program itself, started again with
// STORE_CHILD_ROLE set: "store" stores one message, reports it and waits to
// be killed; "read" runs the start-up check of the message file as the main
// window does and writes every text of the customer's history to a file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "ChatStoreTestSupport.h"
#include "LocalDbTestSupport.h"
#include "app/LocalFileManage.h"
#include "localdb/ChatRecord.h"
#include "localdb/DBBuilder.h"
#include "localdb/DBChecker.h"
#include "localdb/SQLiteDB.h"
#include "localdb/SQLiteDBPool.h"
#include "win/file.h"

using chattest::Msg;
using chattest::Records;
using localdbtest::DocumentsEnvironment;
using localdbtest::Query;

namespace {

const char kText[] = "退货地址在哪里 where do I send it back";
const wchar_t kUser[] = L"durable_waiter";

std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

long FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<long>(info.st_size) : -1;
}

std::string SelfPath() {
  char path[PATH_MAX] = {};
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
}

std::string MessageFile(const std::string& documents, const std::wstring& user) {
  return documents + "/Kwellan/Vantrel/" + std::string(user.begin(), user.end()) + "/DataBase/Message.db";
}

bool WaitForFile(const std::string& path, std::chrono::seconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (FileSize(path) <= 0) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// Starts this program in a child role on the parent's Documents folder.
bool StartChild(testsupport::ChildProcess& child, const std::string& role, const std::string& out) {
  return child.Start({SelfPath(), "--gtest_filter=ChildRole.Run"},
                     {{"STORE_CHILD_ROLE", role},
                      {"STORE_CHILD_DOCUMENTS", DocumentsEnvironment::Documents()},
                      {"STORE_CHILD_OUT", out}});
}

// What a "read" child found, after it ended on its own.
std::string ReadInChild(const std::string& out) {
  testsupport::ChildProcess reader;
  if (!StartChild(reader, "read", out)) return "<not started>";
  const int status = reader.Wait(std::chrono::seconds(60));
  if (status != 0) return "<status " + std::to_string(status) + ">";
  return testsupport::ReadFile(out);
}

TEST(ChildRole, Run) {
  const std::string role = Env("STORE_CHILD_ROLE");
  if (role.empty()) GTEST_SKIP() << "only run as a child of the durability tests";
  // The parent's folder, before anything computes a path.
  setenv("VANTREL_DOCUMENTS", Env("STORE_CHILD_DOCUMENTS").c_str(), 1);
  SetUserFolderName(kUser);
  if (role == "store") {
    ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Msg("sid-1", "2026-03-01 10:00:00", {std::string("0:") + kText},
                                                       0, 0, "customer")));
    testsupport::WriteFile(Env("STORE_CHILD_OUT"), "stored\n");
    for (;;) pause();  // the pooled connection stays open until the kill
  }
  LocalDAL::CDBChecker::checkMesssageDB();
  LocalDAL::HistoryQuery query;
  Records page;
  ASSERT_EQ(0, LocalDAL::CChatRecord::GetHistoryMsg("customer", query, &page.v));
  std::string texts;
  for (size_t i = 0; i < page.size(); ++i) texts += page.Text(i) + "\n";
  testsupport::WriteFile(Env("STORE_CHILD_OUT"), texts.empty() ? "<none>\n" : texts);
}

class DurabilityTest : public localdbtest::UserDbTest {};

TEST_F(DurabilityTest, EveryFileLogsAheadAndSyncsByItsUse) {
  const struct {
    EDBType kind;
    int synchronous;  // 1 normal, 2 full
  } files[] = {{DB_COMMON, 2}, {DB_BASE, 1}, {DB_MESSAGE, 1}, {DB_DISCUSSGROUP, 1}, {DB_PLUGIN, 1}};
  for (const auto& file : files) {
    SCOPED_TRACE(file.kind);
    SQLite::CSQLiteDB* db = CSQLiteDBPool::GetInstance().GetDB(file.kind);
    ASSERT_NE(nullptr, db);
    std::unique_ptr<SQLite::CSQLiteQuery> mode(db->ExecQuery("PRAGMA journal_mode;"));
    EXPECT_STREQ("wal", mode->GetStringField(0));
    mode.reset();
    EXPECT_EQ(file.synchronous, db->ExecScalar("PRAGMA synchronous;"));
    CSQLiteDBPool::GetInstance().GiveBack(file.kind, db);
  }
  // The mode is stored in the file: the shell sees it too.
  EXPECT_EQ("wal\n", Query(DocumentsEnvironment::Product() + "/SharingData.db", localdbtest::kCommonKey,
                           "PRAGMA journal_mode;"));
}

TEST_F(DurabilityTest, RollbackJournalFileIsConvertedAtOpenWithItsRows) {
  ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Msg("sid-1", "2026-03-01 10:00:00", {"0:before"}, 0, 0, "customer")));
  const std::string path = LocalDAL::CDBBuilder::getDBFilePathUtf8(DB_MESSAGE);
  {
    CPoolLock lock;
    CSQLiteDBPool::GetInstance().CloseIdleConnections(path);
  }
  // As a file of an earlier version of the program was kept.
  ASSERT_EQ("delete\n", Rows(DB_MESSAGE, "PRAGMA journal_mode=DELETE;"));
  ASSERT_EQ("delete\n", Rows(DB_MESSAGE, "PRAGMA journal_mode;"));

  ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Msg("sid-1", "2026-03-01 10:01:00", {"0:after"}, 0, 0, "customer")));
  EXPECT_EQ("wal\n", Rows(DB_MESSAGE, "PRAGMA journal_mode;"));
  EXPECT_EQ("before\nafter\n", Rows(DB_MESSAGE, "SELECT message FROM MsgInfo ORDER BY id;"));
}

TEST_F(DurabilityTest, StoredMessageIsReadByOthersWhileOpenAndAfterAKill) {
  testsupport::TempDir scratch;
  const std::string path = MessageFile(DocumentsEnvironment::Documents(), kUser);
  const std::string key = LocalDAL::CDBBuilder::DeriveKey(kUser);

  testsupport::ChildProcess writer;
  ASSERT_TRUE(StartChild(writer, "store", scratch.file("stored")));
  ASSERT_TRUE(WaitForFile(scratch.file("stored"), std::chrono::seconds(60))) << "the writer stored nothing";
  ASSERT_TRUE(writer.Running());
  // The commit sits in the log, not yet in the database file.
  EXPECT_GT(FileSize(path + "-wal"), 0);

  EXPECT_EQ(std::string(kText) + "\n", Query(path, key, "SELECT message FROM MsgInfo;"));
  EXPECT_EQ(std::string(kText) + "\n", ReadInChild(scratch.file("read-while-open")));

  ASSERT_EQ(0, kill(writer.pid(), SIGKILL));
  ASSERT_NE(-1, writer.Wait(std::chrono::seconds(10)));
  EXPECT_GT(FileSize(path + "-wal"), 0) << "a killed writer leaves its log behind";
  EXPECT_EQ(std::string(kText) + "\n", ReadInChild(scratch.file("read-after-kill")));
  EXPECT_EQ(std::string(kText) + "\n", Query(path, key, "SELECT message FROM MsgInfo;"));
}

TEST_F(DurabilityTest, BackupHoldsCommitsStillInTheLog) {
  chattest::OpenRunLog();
  ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Msg("sid-1", "2026-03-01 10:00:00", {"0:in the log"}, 0, 0, "c")));
  const std::string path = platform::NativePath(LocalDAL::CDBBuilder::getDBFilePathUtf8(DB_MESSAGE));
  ASSERT_GT(FileSize(path + "-wal"), 0);

  LocalDAL::CDBChecker::backupMsgDB();

  const std::string backup =
      DocumentsEnvironment::Product() + "/DurabilityTest_BackupHoldsCommitsStillInTheLog/DataBase/Backup/Message.db";
  EXPECT_EQ("in the log\n", Query(backup, LocalDAL::CDBBuilder::getDBKey(), "SELECT message FROM MsgInfo;"));
  EXPECT_EQ(-1, FileSize(backup + "-wal"));
}

}  // namespace
