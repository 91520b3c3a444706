// The SQLite wrapper on real encrypted files, read back by the sqlcipher shell.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "LocalDbTestSupport.h"
#include "TestSupport.h"
#include "localdb/SQLiteDB.h"

using SQLite::CSQLiteDB;
using SQLite::CSQLiteException;
using SQLite::CSQLiteQuery;
using SQLite::CSQLiteStatement;

namespace {

// Key of every encrypted file made by WrapperTest. The shell needs the same one to read them.
const char kKey[] = "k3y-of-test";

// Runs `action` and returns the exception it threw; fails the test when none.
template <class Action>
CSQLiteException Thrown(Action&& action) {
  try {
    action();
  } catch (const CSQLiteException& e) {
    return e;
  }
  // Reached only when nothing was thrown. The function still has to return something, and no test
  // expects -999, so the caller's check of the code fails as well.
  ADD_FAILURE() << "no CSQLiteException thrown";
  return CSQLiteException(-999, "none");
}

// Every test starts with an open encrypted file holding two empty tables. Columns c, d and e of t
// have no declared type and so keep values as they are given, and the UNIQUE column of u serves to
// provoke a constraint error.
class WrapperTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = std::make_unique<CSQLiteDB>(path_, 0);
    db_->Open(kKey);
    db_->ExecDML("CREATE TABLE t(a INTEGER, b TEXT, c, d, e); CREATE TABLE u(name TEXT UNIQUE);");
  }
  // The order of these members matters. path_ is computed from dir_, and destruction runs
  // backwards, so the database is closed before its folder is removed.
  testsupport::TempDir dir_;
  std::string path_ = dir_.file("w.db");
  std::unique_ptr<CSQLiteDB> db_;
};

TEST(CSQLiteExceptionTest, CodeNamesAndMessageForm) {
  // Only the SQLite codes up to 26, then 100, 101 and the wrapper's own 1000 have names. The
  // neighbours 27, 99 and 1001 test the edges of these ranges, and 1005 has no name although the
  // wrapper throws it.
  struct Case {
    int code;
    const char* name;
  } cases[] = {{0, "SQLITE_OK"},          {19, "SQLITE_CONSTRAINT"},     {26, "SQLITE_NOTADB"},
               {27, "UNKNOWN_ERROR"},     {-1, "UNKNOWN_ERROR"},         {100, "SQLITE_ROW"},
               {101, "SQLITE_DONE"},      {1000, "SQLITE_WRAPPER_ERROR"}, {1001, "UNKNOWN_ERROR"},
               {1002, "UNKNOWN_ERROR"},   {1005, "UNKNOWN_ERROR"},       {99, "UNKNOWN_ERROR"}};
  for (const Case& c : cases) {
    EXPECT_STREQ(c.name, CSQLiteException::GetCodeName(c.code)) << c.code;
    CSQLiteException e(c.code, "detail");
    EXPECT_EQ("SQLite Error: " + std::string(c.name) + "[" + std::to_string(c.code) + "] detail",
              e.ErrorMessage());
  }
  CSQLiteException original(19, "x");
  CSQLiteException copy(original);
  CSQLiteException assigned(1, "y");
  assigned = original;
  EXPECT_STREQ(original.ErrorMessage(), copy.ErrorMessage());
  // Compares the two pointers, not the texts.
  EXPECT_NE(original.ErrorMessage(), copy.ErrorMessage());  // a copy owns its own text
  EXPECT_EQ(19, assigned.ErrorCode());
  EXPECT_STREQ(original.ErrorMessage(), assigned.ErrorMessage());
}

TEST_F(WrapperTest, EncryptedFileIsReadByTheShellWithTheKeyOnly) {
  std::unique_ptr<CSQLiteStatement> insert(db_->CompileStatement("INSERT INTO t(a, b) VALUES(?, ?);"));
  const char* texts[] = {"one", "zwei", "三"};
  for (int i = 0; i < 3; ++i) {
    // Parameters are counted from 1, unlike the fields of a query, which start at 0.
    insert->BindInt(1, i + 1);
    insert->BindText(2, texts[i]);
    EXPECT_EQ(1, insert->ExecDML());
    insert->Reset();
  }
  EXPECT_EQ(3, db_->LastRowId());
  // The statement goes before its connection, because SQLite does not fully close a connection
  // that still has a prepared statement.
  insert.reset();
  db_->Close();

  EXPECT_EQ("1|one\n2|zwei\n3|三\n", localdbtest::Query(path_, kKey, "SELECT a, b FROM t ORDER BY a;"));
  EXPECT_EQ("<failed>", localdbtest::Query(path_, "wrong", "SELECT count(*) FROM t;"));
  EXPECT_EQ("<failed>", localdbtest::Query(path_, "", "SELECT count(*) FROM t;"));
  // 15 is the length of the header text that starts a plain SQLite file. An encrypted file must
  // not begin with it.
  EXPECT_NE("SQLite format 3", testsupport::ReadFile(path_).substr(0, 15));
}

TEST_F(WrapperTest, WrongKeyOpensAndFailsAtTheFirstStatementWithNotADatabase) {
  db_->Close();
  CSQLiteDB other(path_, 0);
  // Opening does not check the key. It is first used when a page is read, so the error 26 appears
  // only at the SELECT.
  other.Open("not the key");
  CSQLiteException e = Thrown([&] { other.ExecScalar("SELECT count(*) FROM t;"); });
  EXPECT_EQ(26, e.ErrorCode());
  EXPECT_EQ(0, std::string(e.ErrorMessage()).find("SQLite Error: SQLITE_NOTADB[26] "));
}

// An empty key means no encryption. The inner block closes the database before the file is read
// from outside.
TEST(WrapperPlainFile, EmptyKeyWritesAPlainSQLiteFile) {
  testsupport::TempDir dir;
  std::string path = dir.file("plain.db");
  {
    CSQLiteDB db(path, 0);
    db.Open("");
    db.ExecDML("CREATE TABLE p(x); INSERT INTO p VALUES(7);");
  }
  EXPECT_EQ("SQLite format 3", testsupport::ReadFile(path).substr(0, 15));
  EXPECT_EQ("7\n", localdbtest::Query(path, "", "SELECT x FROM p;"));
}

TEST_F(WrapperTest, ScalarReads) {
  EXPECT_EQ(0, db_->ExecScalar("SELECT count(*) FROM t;"));
  // The text is read as an integer from its leading part: spaces are skipped and reading stops at
  // the first letter, so '  -12abc' gives -12 and 'none' gives 0.
  db_->ExecDML("INSERT INTO t(a, b, c) VALUES(5, '  -12abc', NULL);");
  EXPECT_EQ(-12, db_->ExecScalar("SELECT b FROM t;"));
  EXPECT_EQ(0, db_->ExecScalar("SELECT c FROM t;"));
  EXPECT_EQ(0, db_->ExecScalar("SELECT 'none';"));

  // No row at all is an error, 1000, whereas a row holding NULL reads as 0. Callers can tell the
  // two apart only by the exception.
  CSQLiteException e = Thrown([&] { db_->ExecScalar("SELECT a FROM t WHERE a = 99;"); });
  EXPECT_EQ(1000, e.ErrorCode());
  EXPECT_STREQ("SQLite Error: SQLITE_WRAPPER_ERROR[1000] Invalid scalar query", e.ErrorMessage());

  std::unique_ptr<CSQLiteStatement> stmt(db_->CompileStatement("SELECT a FROM t WHERE a = ?;"));
  stmt->BindInt(1, 5);
  EXPECT_EQ(5, stmt->ExecScalar());
  stmt->Reset();
  // After the reset the same statement runs with a new value. No row has a = 6, so it throws like
  // the direct call above.
  stmt->BindInt(1, 6);
  EXPECT_EQ(1000, Thrown([&] { stmt->ExecScalar(); }).ErrorCode());
}

TEST_F(WrapperTest, FailedPrepareHasNoDetailText) {
  // The unary plus turns each lambda into a plain function pointer. That gives both the same type,
  // which the braced list needs.
  for (auto call : {+[](CSQLiteDB& db) { db.ExecQuery("SELEKT * FROM t"); },
                    +[](CSQLiteDB& db) { delete db.CompileStatement("INSERT INTO missing VALUES(1)"); }}) {
    CSQLiteException e = Thrown([&] { call(*db_); });
    EXPECT_EQ(1, e.ErrorCode());
    // The message ends right after the space: a statement that cannot be prepared gives the code
    // but no explanation.
    EXPECT_STREQ("SQLite Error: SQLITE_ERROR[1] ", e.ErrorMessage());
  }
}

TEST_F(WrapperTest, RowLoopAndFieldAccess) {
  db_->ExecDML("INSERT INTO t VALUES(1, 'x', NULL, 2.5, 'e'); INSERT INTO t VALUES(2, NULL, 3, NULL, NULL);");
  std::unique_ptr<CSQLiteQuery> q(db_->ExecQuery("SELECT a, b, c, d, e FROM t ORDER BY a;"));
  EXPECT_EQ(5, q->NumFields());
  std::string seen;
  for (; !q->Eof(); q->NextRow()) {
    // For the first row this adds "1:x:0:2;". The NULL in c reads as 0, and 2 is the type code of
    // the floating-point value 2.5.
    seen += std::to_string(q->GetIntField(0)) + ":" + q->GetStringField(1) + ":" + std::to_string(q->GetIntField(2)) +
            ":" + std::to_string(q->FieldDataType(3)) + ";";
  }
  EXPECT_EQ("1:x:0:2;2::3:5;", seen);  // NULL reads as 0 and "", type 5

  std::unique_ptr<CSQLiteQuery> one(db_->ExecQuery("SELECT a, b, c, d, e FROM t;"));
  // The five fields have indexes 0 to 4, so 5 and -1 lie just outside on either side.
  for (int bad : {5, -1}) {
    CSQLiteException e = Thrown([&] { one->GetStringField(bad); });
    EXPECT_EQ(1005, e.ErrorCode());
    EXPECT_STREQ("SQLite Error: UNKNOWN_ERROR[1005] Invalid field index requested", e.ErrorMessage());
  }
  // A query without rows is at its end at once, so a loop that tests Eof first never runs.
  std::unique_ptr<CSQLiteQuery> empty(db_->ExecQuery("SELECT a FROM t WHERE a > 10;"));
  EXPECT_TRUE(empty->Eof());
}

TEST_F(WrapperTest, StatementReusesItsCursorAndKeepsBindings) {
  db_->ExecDML("INSERT INTO t(a) VALUES(1); INSERT INTO t(a) VALUES(2);");
  std::unique_ptr<CSQLiteStatement> stmt(db_->CompileStatement("SELECT a FROM t WHERE a >= ? ORDER BY a;"));
  stmt->BindInt(1, 2);
  // The cursor belongs to the statement and is not deleted here, unlike the one from
  // CSQLiteDB::ExecQuery, which the caller owns.
  CSQLiteQuery* first = stmt->ExecQuery();
  EXPECT_FALSE(first->Eof());
  first->NextRow();
  EXPECT_TRUE(first->Eof());
  stmt->Reset();
  CSQLiteQuery* second = stmt->ExecQuery();  // same binding, fresh run
  // Both calls return the same object, so a second run also changes what the first pointer shows.
  EXPECT_EQ(first, second);
  EXPECT_FALSE(second->Eof());
  EXPECT_EQ(2, second->GetIntField(0));

  std::unique_ptr<CSQLiteStatement> insert(db_->CompileStatement("INSERT INTO u(name) VALUES(?);"));
  insert->BindText(1, "dup");
  EXPECT_EQ(1, insert->ExecDML());
  CSQLiteException e = Thrown([&] { insert->ExecDML(); });  // binding kept: same row again
  EXPECT_EQ(19, e.ErrorCode());
  EXPECT_NE(std::string::npos, std::string(e.ErrorMessage()).find("UNIQUE constraint failed: u.name"));
}

TEST_F(WrapperTest, ExecDMLOnARowReturningStatementThrowsOk) {
  db_->ExecDML("INSERT INTO t(a) VALUES(1);");
  std::unique_ptr<CSQLiteStatement> stmt(db_->CompileStatement("SELECT a FROM t;"));
  // The SELECT delivers a row where ExecDML expects none, and so it throws. SQLite itself met no
  // error, which is why the code is 0. A caller must not take code 0 in an exception for success.
  CSQLiteException e = Thrown([&] { stmt->ExecDML(); });
  EXPECT_EQ(0, e.ErrorCode());
  EXPECT_EQ(0, std::string(e.ErrorMessage()).find("SQLite Error: SQLITE_OK[0] "));
}

TEST_F(WrapperTest, UseAfterCloseOrFinalize) {
  std::unique_ptr<CSQLiteStatement> stmt(db_->CompileStatement("SELECT a FROM t;"));
  // After Finalize a Reset is accepted and returns 0, but binding or running the statement throws.
  stmt->Finalize();
  EXPECT_EQ(0, stmt->Reset());
  const char* nullVm = "SQLite Error: SQLITE_WRAPPER_ERROR[1000] Null Virtual Machine pointer";
  EXPECT_STREQ(nullVm, Thrown([&] { stmt->BindInt(1, 1); }).ErrorMessage());
  EXPECT_STREQ(nullVm, Thrown([&] { stmt->ExecQuery(); }).ErrorMessage());

  // Each way of using a closed database throws the same wrapper error instead of passing a null
  // handle to SQLite.
  db_->Close();
  const char* notOpen = "SQLite Error: SQLITE_WRAPPER_ERROR[1000] Database not open";
  EXPECT_STREQ(notOpen, Thrown([&] { db_->ExecDML("SELECT 1;"); }).ErrorMessage());
  EXPECT_STREQ(notOpen, Thrown([&] { db_->ExecQuery("SELECT 1;"); }).ErrorMessage());
  EXPECT_STREQ(notOpen, Thrown([&] { db_->CompileStatement("SELECT 1;"); }).ErrorMessage());
  EXPECT_STREQ(notOpen, Thrown([&] { db_->TableExists("t"); }).ErrorMessage());
}

TEST(WrapperOpen, FailedOpenLeavesNoUsableHandle) {
  CSQLiteDB db("/nonexistent-folder/for/sure/x.db", 0);
  // 14 is SQLITE_CANTOPEN, since the folder does not exist. The next call gets 1000, as on a
  // database that was never opened.
  EXPECT_EQ(14, Thrown([&] { db.Open("k"); }).ErrorCode());
  EXPECT_EQ(1000, Thrown([&] { db.ExecDML("SELECT 1;"); }).ErrorCode());
}

TEST_F(WrapperTest, TableExistsTakesTheNameAsData) {
  // The brackets allow an apostrophe in the table name.
  db_->ExecDML("CREATE TABLE [it's] (x);");
  EXPECT_TRUE(db_->TableExists("t"));
  EXPECT_TRUE(db_->TableExists("it's"));
  EXPECT_FALSE(db_->TableExists("missing"));
  // Pasted into a quoted SQL condition, this text would make it true for every row. As a bound
  // value it is just the name of a table that does not exist.
  EXPECT_FALSE(db_->TableExists("x' or '1'='1"));
}

}  // namespace
