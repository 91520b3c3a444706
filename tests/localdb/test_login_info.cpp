// Remembered logins in SharingData.db, with their stored password forms.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "LocalDbTestSupport.h"
#include "localdb/UserLoginInfo.h"

using LocalDAL::CUserLoginInfo;
using localdbtest::DocumentsEnvironment;

namespace {

// Checks remembered logins from both sides: some tests store through CUserLoginInfo and look at
// the raw row with a keyed SQL shell, others insert raw rows and read them back through the class.
// The fixture empties UserLoginInfo before each of its tests, so expected counts and order start
// from nothing. The PasswordForms tests work on strings in memory and touch no database.
std::string CommonPath() { return DocumentsEnvironment::Product() + "/SharingData.db"; }

std::string Shell(const std::string& sql) { return localdbtest::Query(CommonPath(), localdbtest::kCommonKey, sql); }

// The masked form as a hex literal for the shell: every byte XOR 0x5A.
std::string MaskedLiteral(const std::string& password) {
  // Hex digits let masked bytes of any value pass through the SQL text without quoting, and the
  // cast turns the blob back into text. 's' is 0x73 and 0x73 ^ 0x5A is 0x29, so it is written as
  // 29.
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "CAST(X'";
  // Unsigned is needed: a negative char would widen to a huge number, and masked >> 4 would then
  // index past the 16 digits.
  for (unsigned char c : password) {
    unsigned masked = c ^ 0x5Au;
    out += kHex[masked >> 4];
    out += kHex[masked & 15];
  }
  return out + "' AS TEXT)";
}

CUserLoginInfo Record(const std::wstring& pin, const std::wstring& password, bool remember, bool autoLogin,
                      int status) {
  CUserLoginInfo record;
  record.pin = pin;
  record.password = password;
  record.rememberPwd = remember;
  record.autoLogin = autoLogin;
  record.loginStates = status;
  return record;
}

class LoginInfoTest : public ::testing::Test {
 protected:
  // A failed clear is fatal here, so the test body does not run on leftover rows.
  void SetUp() override { ASSERT_EQ(0, CUserLoginInfo().ClearUserLoginInfo()); }
  // createtime has millisecond steps; keep stores apart so the order is defined.
  void Store(CUserLoginInfo record) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    ASSERT_EQ(0, record.SetUserLoginPwd());
  }
};

TEST_F(LoginInfoTest, StoreReplaceListAndDelete) {
  Store(Record(L"alice", L"pa55", true, false, 1));
  Store(Record(L"张三", L"密码x", true, true, 2));
  Store(Record(L"alice", L"new", false, true, 3));  // replaces and becomes newest

  std::vector<CUserLoginInfo> list(1);  // appended to, not emptied
  ASSERT_EQ(0, CUserLoginInfo().GetUserLoginInfoVec(list));
  // One entry was there before, and the three stores left two rows because alice was stored twice.
  ASSERT_EQ(3u, list.size());
  EXPECT_EQ(L"alice", list[1].pin);
  EXPECT_EQ(L"new", list[1].password);
  EXPECT_FALSE(list[1].rememberPwd);
  EXPECT_TRUE(list[1].autoLogin);
  EXPECT_EQ(3, list[1].loginStates);
  EXPECT_EQ(L"张三", list[2].pin);
  EXPECT_EQ(L"密码x", list[2].password);
  EXPECT_TRUE(list[2].rememberPwd && list[2].autoLogin);

  CUserLoginInfo last;
  ASSERT_EQ(0, last.GetLastUserLoginInfo());
  EXPECT_EQ(L"alice", last.pin);

  // Passwords are sealed, never stored plain or masked.
  std::string stored = Shell("SELECT PassWord FROM UserLoginInfo WHERE pin = 'alice';");
  EXPECT_EQ(std::string::npos, stored.find("new"));
  // An XOR mask keeps the length, so plain or masked text would be 3 bytes plus the shell's line
  // end; more than 20 rules out both.
  EXPECT_GT(stored.size(), 20u);

  ASSERT_EQ(0, CUserLoginInfo().DelUserLoginInfo(L"alice"));
  EXPECT_EQ("张三\n", Shell("SELECT pin FROM UserLoginInfo;"));
}

TEST_F(LoginInfoTest, EmptyAccountAndEmptyTable) {
  CUserLoginInfo empty = Record(L"", L"x", true, true, 1);
  // An empty pin is skipped but still reported as success.
  EXPECT_EQ(0, empty.SetUserLoginPwd());
  EXPECT_EQ("0\n", Shell("SELECT count(*) FROM UserLoginInfo;"));

  CUserLoginInfo kept = Record(L"keep", L"me", true, true, 9);
  // An empty table also gives 0. Pin, password and state keep the caller's values while both flags
  // are turned off, so the result code alone does not tell whether a login was found.
  EXPECT_EQ(0, kept.GetLastUserLoginInfo());
  EXPECT_EQ(L"keep", kept.pin);
  EXPECT_EQ(L"me", kept.password);
  EXPECT_EQ(9, kept.loginStates);
  EXPECT_FALSE(kept.rememberPwd);
  EXPECT_FALSE(kept.autoLogin);
}

TEST_F(LoginInfoTest, FlagsAreTrueOnlyForOne) {
  // Raw SQL is used because the bool fields of the record cannot carry a 2.
  ASSERT_EQ(0, localdbtest::Sqlcipher(CommonPath(), localdbtest::kCommonKey,
                                      "INSERT INTO UserLoginInfo(pin, PassWord, RememberPwd, AutoLogin, loginStates) "
                                      "VALUES('bob', '', 2, 2, 7);"));
  CUserLoginInfo read;
  ASSERT_EQ(0, read.GetLastUserLoginInfo());
  EXPECT_EQ(L"bob", read.pin);
  EXPECT_EQ(L"", read.password);
  EXPECT_FALSE(read.rememberPwd);
  EXPECT_FALSE(read.autoLogin);
  EXPECT_EQ(7, read.loginStates);
}

TEST_F(LoginInfoTest, MaskedPasswordsAreReadAndSealedAtOnce) {
  ASSERT_EQ(0, localdbtest::Sqlcipher(CommonPath(), localdbtest::kCommonKey,
                                      "INSERT INTO UserLoginInfo(pin, PassWord, RememberPwd, AutoLogin, loginStates) "
                                      "VALUES('old', " + MaskedLiteral("s3cret!") + ", 1, 0, 0);"));
  const std::string masked = Shell("SELECT PassWord FROM UserLoginInfo;");
  std::vector<CUserLoginInfo> list;
  ASSERT_EQ(0, CUserLoginInfo().GetUserLoginInfoVec(list));
  ASSERT_EQ(1u, list.size());
  EXPECT_EQ(L"s3cret!", list[0].password);
  // Reading the list rewrote the row: its text now differs from the snapshot taken before the
  // read.
  EXPECT_NE(masked, Shell("SELECT PassWord FROM UserLoginInfo;"));

  CUserLoginInfo again;
  ASSERT_EQ(0, again.GetLastUserLoginInfo());  // now read through the protection
  EXPECT_EQ(L"s3cret!", again.password);
}

TEST(PasswordForms, MaskingIsItsOwnInverse) {
  const std::string password = "pa\xe5\xbc\xa0ss";
  std::string masked = CUserLoginInfo::EncodePassword(password.data(), password.size());
  EXPECT_NE(password, masked);
  EXPECT_EQ(password, CUserLoginInfo::EncodePassword(masked.data(), masked.size()));
}

std::string Bytes(std::initializer_list<int> values) {
  std::string out;
  // Sums such as 'V' + '0' = 0x86 do not fit a signed char, so a braced std::string would reject
  // them as narrowing; the cast keeps the low byte.
  for (int value : values) out += static_cast<char>(value);
  return out;
}

TEST(PasswordForms, OldScrambledForm) {
  // Output byte k is old[2k] + key[2k]; the key starts "6TvbVZjIpY".
  struct Case {
    std::string old;
    // Limits the output: with 3 account bytes just offsets 0 and 2 of the 8 old bytes count. With
    // 12 the result ends after offset 8.
    size_t accountBytes;
    std::string plain;
  } cases[] = {
      {std::string("\x3b\x00\x01\xff\x00\x00\x00\x00", 8), 3, std::string("q") + static_cast<char>(0x01 + 'v')},
      {"000000000000", 12, Bytes({'6' + '0', 'v' + '0', 'V' + '0', 'j' + '0', 'p' + '0'})},
      {"\x01\x01\x01\x01", 12, std::string{'7', 'w'}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.plain, CUserLoginInfo::ConvertOldPassword(c.old, c.accountBytes)) << c.accountBytes;
  }
}

}  // namespace
