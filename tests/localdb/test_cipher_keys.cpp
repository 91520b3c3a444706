// Keys derived once per file: connections keyed with the derived key open
// exactly the files the pass phrase opens, checked with the sqlcipher shell
// and an independent derivation in Python.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "LocalDbTestSupport.h"
#include "TestSupport.h"
#include "localdb/CipherKeys.h"
#include "localdb/SQLiteDB.h"

using SQLite::CCipherKeys;
using SQLite::CSQLiteDB;

namespace {

const char kPass[] = "7bee5899f9976c00510b4dbf9db0a46a";

// The loop variable is unsigned char because a plain char from 0x80 up could be negative and print
// as FFFFFF.. instead of two digits. The buffer holds exactly two digits and the terminator.
std::string HexOf(const std::string& bytes) {
  std::string text;
  char digits[3];
  for (unsigned char c : bytes) {
    snprintf(digits, sizeof digits, "%02X", c);
    text += digits;
  }
  return text;
}

// SQLCipher keeps the salt as the file's first 16 bytes, so this works only once a page has been
// written. A shorter file gives a shorter string, not an exception.
std::string Salt(const std::string& path) { return testsupport::ReadFile(path).substr(0, 16); }

// PBKDF2 as SQLCipher 3 does it, computed by Python's own library.
std::string PythonKey(const std::string& pass, const std::string& salt) {
  std::string out;
  testsupport::RunCommand({testsupport::Python(), "-c",
                           "import hashlib,sys;print(hashlib.pbkdf2_hmac('sha1',sys.argv[1].encode(),"
                           "bytes.fromhex(sys.argv[2]),64000,32).hex().upper())",
                           pass, HexOf(salt)},
                          &out);
  // 32 key bytes make 64 hex digits; the cut drops the newline that print adds.
  return out.substr(0, 64);
}

TEST(CipherKeys, AFileOfThePassPhraseOpensWithTheDerivedKeyAndStaysThePassPhrases) {
  testsupport::TempDir dir;
  const std::string path = dir.file("shell.db");
  ASSERT_EQ(0, localdbtest::Sqlcipher(path, kPass, "CREATE TABLE t(a); INSERT INTO t VALUES('shell');"));
  const std::string salt = Salt(path);

  std::string used;
  const std::string raw = CCipherKeys::KeyFor(path, kPass, std::string(), &used);
  EXPECT_EQ(salt, used);
  // The raw key is x'...' around 96 hex digits: 64 of the derived key, then 32 of the salt.
  EXPECT_EQ("x'" + PythonKey(kPass, salt) + HexOf(salt) + "'", raw);
  EXPECT_EQ(raw, CCipherKeys::KeyFor(path, kPass, std::string(), &used));

  {
    // The scope closes the connection before the shell opens the same file.
    CSQLiteDB db(path, 0);
    db.Open(kPass);
    db.ExecDML("INSERT INTO t VALUES('client');");
  }
  // An unchanged salt is what lets the pass phrase go on opening a file written with the derived
  // key.
  EXPECT_EQ(salt, Salt(path));
  EXPECT_EQ("shell\nclient\n", localdbtest::Query(path, kPass, "SELECT a FROM t;"));
  EXPECT_EQ("<failed>", localdbtest::Query(path, "another pass", "SELECT a FROM t;"));
}

TEST(CipherKeys, NewFilesGetSaltsOfTheirOwnAndABackupCopyKeepsItsSources) {
  testsupport::TempDir dir;
  const std::string first = dir.file("first.db"), second = dir.file("second.db"), copy = dir.file("copy.db");
  CSQLiteDB a(first, 0), b(second, 0), c(copy, 0);
  a.Open(kPass);
  b.Open(kPass);
  a.ExecDML("CREATE TABLE t(a); INSERT INTO t VALUES(1);");
  b.ExecDML("CREATE TABLE t(a); INSERT INTO t VALUES(2);");
  // OpenLike has to come before BackupTo, so that the target is keyed like its source; the salts
  // of both files are compared below.
  c.OpenLike(a, kPass);
  a.BackupTo(c);
  a.Close();
  b.Close();
  c.Close();

  EXPECT_NE(Salt(first), Salt(second));
  EXPECT_EQ(Salt(first), Salt(copy));
  EXPECT_EQ("1\n", localdbtest::Query(first, kPass, "SELECT a FROM t;"));
  EXPECT_EQ("2\n", localdbtest::Query(second, kPass, "SELECT a FROM t;"));
  EXPECT_EQ("1\n", localdbtest::Query(copy, kPass, "SELECT a FROM t;"));
}

TEST(CipherKeys, AFileMadeAgainUnderItsPathOpensWithItsNewSalt) {
  testsupport::TempDir dir;
  const std::string path = dir.file("again.db");
  {
    CSQLiteDB db(path, 0);
    db.Open(kPass);
    db.ExecDML("CREATE TABLE t(a); INSERT INTO t VALUES('old');");
  }
  const std::string oldSalt = Salt(path);
  // The file is removed and made again without CSQLiteDB, so a key remembered for the path alone
  // would now be stale.
  std::remove(path.c_str());
  ASSERT_EQ(0, localdbtest::Sqlcipher(path, kPass, "CREATE TABLE t(a); INSERT INTO t VALUES('new');"));
  // With equal salts the old key would still fit and the open below would prove nothing.
  ASSERT_NE(oldSalt, Salt(path));

  CSQLiteDB db(path, 0);
  db.Open(kPass);
  std::unique_ptr<SQLite::CSQLiteQuery> rows(db.ExecQuery("SELECT a FROM t;"));
  EXPECT_STREQ("new", rows->GetStringField(0));
}

// Connections of files whose keys are being derived ahead wait for those
// derivations and open the files.
TEST(CipherKeys, ConnectionsOpenedWhileKeysAreDerivedAheadReadTheirFiles) {
  testsupport::TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 3; ++i) {
    paths.push_back(dir.file("ahead" + std::to_string(i) + ".db"));
    ASSERT_EQ(0, localdbtest::Sqlcipher(paths.back(), kPass,
                                        "CREATE TABLE t(a); INSERT INTO t VALUES(" + std::to_string(i) + ");"));
  }
  CCipherKeys::DeriveAhead(paths, kPass);
  // The vector has its full size before the threads start and each thread writes only its own
  // element, so no lock is needed. The -1 marks a result that was never stored.
  std::vector<int> found(6, -1);
  std::vector<std::thread> readers;
  for (int i = 0; i < 6; ++i) {
    // The index is captured by value because the loop goes on changing its own. Two readers share
    // a file: 1 and 4 both open ahead1.db and must both find 1.
    readers.emplace_back([&, i] {
      CSQLiteDB db(paths[i % 3], 0);
      db.Open(kPass);
      found[i] = db.ExecScalar("SELECT a FROM t;");
    });
  }
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 1, 2}), found);
}

}  // namespace
