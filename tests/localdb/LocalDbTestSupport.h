// The Debian sqlcipher shell as the outside reader and writer of the files
// the client makes, shared by the local-database test programs.
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace localdbtest {

// Runs `sql` in the shell on `path`, keyed with `key` when it is not empty.
// Returns the exit status (0 only when every statement succeeded) and fills
// `output` with what the shell printed ("|"-separated columns, one row a line).
inline int Sqlcipher(const std::string& path, const std::string& key, const std::string& sql,
                     std::string* output = nullptr) {
  std::string input;
  if (!key.empty()) input = "PRAGMA key='" + key + "';\n";
  input += sql + "\n";
  std::string out;
  int status = testsupport::RunCommand({"sqlcipher", "-bail", path}, &out, input);
  if (output) *output = out;
  return status;
}

// The shell's output of one query, or "<failed>" when the shell failed.
inline std::string Query(const std::string& path, const std::string& key, const std::string& sql) {
  std::string out;
  return Sqlcipher(path, key, sql, &out) == 0 ? out : "<failed>";
}

}  // namespace localdbtest

#include <cstdlib>
#include <memory>

#include "app/LocalFileManage.h"

namespace localdbtest {

// Points the Documents folder and the data-protection key at a temporary
// folder for the whole test program, before anything asks for a folder.
class DocumentsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    dir_ = std::make_unique<testsupport::TempDir>();
    setenv("VANTREL_DOCUMENTS", dir_->path().c_str(), 1);
    setenv("VANTREL_PROTECT_KEY_FILE", dir_->file("protect.key").c_str(), 1);
    // Named mutexes (the usage statistics' store) go with the folder too.
    setenv("XDG_RUNTIME_DIR", dir_->path().c_str(), 1);
    setenv("TZ", "UTC", 1);
  }
  void TearDown() override { dir_.reset(); }
  static std::string Documents() { return std::getenv("VANTREL_DOCUMENTS"); }
  // The real path of the product folder.
  static std::string Product() { return Documents() + "/Kwellan/Vantrel"; }

 private:
  std::unique_ptr<testsupport::TempDir> dir_;
};

inline ::testing::Environment* const kDocumentsEnvironment =
    ::testing::AddGlobalTestEnvironment(new DocumentsEnvironment);

// Keys of a user folder name computed outside the code (an independent MD5
// over the name interleaved with the salt).
constexpr char kKeyWaiter01[] = "7bee5899f9976c00510b4dbf9db0a46a";
constexpr char kCommonKey[] = "Wm7#kR4!";

}  // namespace localdbtest

#include "localdb/DBBuilder.h"
#include "localdb/SQLiteDBPool.h"

namespace localdbtest {

// Gives each test a user folder of its own, named after the test, so every
// test starts on fresh per-user files; `Rows` reads one of them with the shell.
class UserDbTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    folder_.assign(name.begin(), name.end());
    SetUserFolderName(folder_);
  }
  void TearDown() override { SetUserFolderName(L""); }

  // Makes the file with its tables, as the first data-access call would.
  static void Create(EDBType kind) {
    SQLite::CSQLiteDB* db = CSQLiteDBPool::GetInstance().GetDB(kind);
    CSQLiteDBPool::GetInstance().GiveBack(kind, db);
  }
  std::string Rows(EDBType kind, const std::string& sql) const {
    const char* file = kind == DB_BASE ? "UserData.db" : kind == DB_MESSAGE ? "Message.db"
                       : kind == DB_DISCUSSGROUP ? "DiscussMessage.db" : "Plugin/PluginMessage.db";
    const std::string path = DocumentsEnvironment::Product() + "/" + std::string(folder_.begin(), folder_.end()) +
                             "/DataBase/" + file;
    return Query(path, LocalDAL::CDBBuilder::DeriveKey(folder_), sql);
  }

 private:
  std::wstring folder_;
};

}  // namespace localdbtest
