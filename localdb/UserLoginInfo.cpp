/*
 * Keeps remembered logins in the UserLoginInfo table, running every database step through
 * CallDataAccess on DB_COMMON. Passwords are plain wide text in memory and sealed Base64 text in
 * the table: Protect seals on the way in, ReadRecord unseals on the way out. A read that meets the
 * masked form also reseals it through StoreProtected once its query is closed. Reads know only the
 * sealed and masked forms, so ChangeEncryptionAlgorithm has to convert rows of the older scrambled
 * form before they are read.
 */
#include "localdb/UserLoginInfo.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include <windows.h>
#include <wincrypt.h>

#include "app/BuildSettings.h"
#include "app/Cipher.h"
#include "localdb/DALCommon.h"

namespace LocalDAL {

namespace {

const char kSource[] = "UserLoginInfo";
// ReadRecord fetches these columns by index 0 to 4, so their order must match it. Callers append
// their own ORDER BY.
const char kSelectLogins[] = "SELECT [pin] ,[PassWord],[RememberPwd],[AutoLogin],[loginStates] FROM UserLoginInfo";
const char kUpdatePassword[] = "UPDATE UserLoginInfo SET [PassWord] = ? WHERE [pin] = ?;";

// The copy is made before the temporary holding the converted text goes away at the end of the
// expression.
std::string Utf8(const std::wstring& text) { return std::string(WideToSQLiteText(text.c_str()).get()); }

// The stored text of a password: Base64 of the bytes sealed by the user's
// data protection; an empty password stays empty.
std::string Protect(const std::wstring& password) {
  const std::string plain = Utf8(password);
  if (plain.empty()) return std::string();
  // The blob type wants a writable pointer, hence the const_cast; CryptProtectData only reads its
  // input.
  DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.data()))};
  DATA_BLOB out{0, nullptr};
  // With UI forbidden the call fails instead of prompting. The throw abandons the caller's write,
  // so no row is stored with an unsealed password.
  if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    throw SQLite::CSQLiteException(SQLite::SQLITE_WRAPPER_ERROR, "password protection failed");
  }
  std::string text;
  // Sealed bytes are binary and may contain zeros, while the column is bound as text; Base64
  // bridges the two.
  EncodeBase64(text, out.pbData, out.cbData);
  // Windows allocates the output buffer and leaves it to the caller to free.
  LocalFree(out.pbData);
  return text;
}

// Unseals a stored password; false when the protection refuses the value.
bool Unprotect(const std::string& stored, std::string& plain) {
  std::string sealed;
  DecodeBase64(sealed, stored);
  if (sealed.empty()) return false;
  DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(sealed.data())};
  DATA_BLOB out{0, nullptr};
  if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) return false;
  plain.assign(reinterpret_cast<const char*>(out.pbData), out.cbData);
  LocalFree(out.pbData);
  return true;
}

// Reads the current row of a login query into `record`. Returns true when
// the password was stored in the masked form and must be sealed again.
bool ReadRecord(SQLite::CSQLiteQuery& row, CUserLoginInfo& record) {
  record.pin = SQLiteTextToWide(row.GetStringField(0));
  const std::string stored = row.GetStringField(1);
  std::string plain;
  bool masked = false;
  // An empty stored password skips both forms and reads as empty. Any other value that does not
  // unseal is taken as masked.
  if (!stored.empty() && !Unprotect(stored, plain)) {
    plain = CUserLoginInfo::EncodePassword(stored.data(), stored.size());
    masked = true;
  }
  record.password = SQLiteTextToWide(plain);
  // Only the value 1 counts as set; any other number reads as false.
  record.rememberPwd = row.GetIntField(2) == 1;
  record.autoLogin = row.GetIntField(3) == 1;
  record.loginStates = row.GetIntField(4);
  return masked;
}

// Seals the passwords of `records` in place of their older forms.
void StoreProtected(SQLite::CSQLiteDB& db, const std::vector<std::pair<std::wstring, std::wstring>>& records) {
  if (records.empty()) return;
  std::unique_ptr<SQLite::CSQLiteStatement> update(db.CompileStatement(kUpdatePassword));
  for (const auto& [account, password] : records) {
    update->BindText(1, Protect(password).c_str());
    update->BindText(2, Utf8(account).c_str());
    update->ExecDML();
    // A stepped statement must be reset before it can be bound and run for the next account.
    update->Reset();
  }
}

// Base 0 lets the setting be decimal, hexadecimal with 0x or octal with a leading 0. Only the low
// byte is kept, so 0x1A5 would give 0xA5; text that is no number gives 0, which leaves passwords
// unchanged.
int MaskByte() { return static_cast<int>(std::strtol(BuildSettings::LoginPasswordMask().c_str(), nullptr, 0)) & 0xff; }

}  // namespace

// XOR with one byte is its own inverse, so the same call masks and unmasks: with a mask of 0x5A,
// 0x61 becomes 0x3B and 0x3B becomes 0x61 again.
std::string CUserLoginInfo::EncodePassword(const char* bytes, size_t length) {
  std::string out(bytes, length);
  const char mask = static_cast<char>(MaskByte());
  for (char& byte : out) byte = static_cast<char>(byte ^ mask);
  return out;
}

// Only even positions within the limit carry the result, and the key is indexed by that same
// position, not by the output index. A limit of 7 reads positions 0, 2, 4 and 6 and gives at most
// four characters; a limit of 12 is cut to 10 and gives at most five. Positions past the end of
// the key add 0.
std::string CUserLoginInfo::ConvertOldPassword(const std::string& oldText, size_t limit) {
  if (limit > 10) limit = 10;
  const std::string& key = BuildSettings::OldPasswordScramblerKey();
  const std::string cut = oldText.substr(0, limit);
  std::string out;
  for (size_t i = 0; i < cut.size(); i += 2) {
    unsigned keyByte = i < key.size() ? static_cast<unsigned char>(key[i]) : 0u;
    // Unsigned bytes keep values above 0x7F from going negative, and the sum wraps at 256: 0xF0 +
    // 0x20 gives 0x10.
    out += static_cast<char>((static_cast<unsigned char>(cut[i]) + keyByte) & 0xff);
  }
  return out;
}

// Replaces the account's row by deleting and inserting; an empty pin returns 0 without opening the
// database.
int CUserLoginInfo::SetUserLoginPwd() {
  if (pin.empty()) return 0;
  return CallDataAccess(DB_COMMON, {"LocalDAL::CUserLoginInfo::SetUserLoginPwd", kSource, 28, 62},
                        [this](SQLite::CSQLiteDB& db) {
                          const std::string account = Utf8(pin);
                          // Protect can throw after the old row is deleted, so both statements
                          // share one transaction that commits only after the insert.
                          CTransactionGuard guard(&db);
                          guard.Begin();
                          std::unique_ptr<SQLite::CSQLiteStatement> remove(
                              db.CompileStatement("DELETE FROM UserLoginInfo WHERE [pin] =? ;"));
                          remove->BindText(1, account.c_str());
                          remove->ExecDML();
                          // The column createtime, which the reads sort by, is not named here and
                          // is left to the table's definition.
                          std::unique_ptr<SQLite::CSQLiteStatement> insert(db.CompileStatement(
                              "INSERT INTO UserLoginInfo([pin], [PassWord],[RememberPwd],[AutoLogin],[loginStates]) "
                              "VALUES(?,?,?,?,?);"));
                          insert->BindText(1, account.c_str());
                          insert->BindText(2, Protect(password).c_str());
                          insert->BindInt(3, rememberPwd ? 1 : 0);
                          insert->BindInt(4, autoLogin ? 1 : 0);
                          insert->BindInt(5, loginStates);
                          insert->ExecDML();
                          guard.Commit();
                        });
}

int CUserLoginInfo::GetLastUserLoginInfo() {
  rememberPwd = false;
  autoLogin = false;
  return CallDataAccess(DB_COMMON, {"LocalDAL::CUserLoginInfo::GetLastUserLoginInfo", kSource, 75, 101},
                        [this](SQLite::CSQLiteDB& db) {
                          std::unique_ptr<SQLite::CSQLiteQuery> row(db.ExecQuery(
                              (std::string(kSelectLogins) + " ORDER BY [createtime] DESC LIMIT 1;").c_str()));
                          // With no stored login the two flags stay false as cleared above, while
                          // pin, password and loginStates keep their earlier values.
                          if (row->Eof()) return;
                          // Reading into a local first means an exception while reading leaves
                          // pin, password and loginStates untouched.
                          CUserLoginInfo read;
                          bool masked = ReadRecord(*row, read);
                          row.reset();
                          pin = read.pin;
                          password = read.password;
                          rememberPwd = read.rememberPwd;
                          autoLogin = read.autoLogin;
                          loginStates = read.loginStates;
                          if (masked) StoreProtected(db, {{pin, password}});
                        });
}

// Appends to `records`, newest login first, without clearing it.
int CUserLoginInfo::GetUserLoginInfoVec(std::vector<CUserLoginInfo>& records) {
  return CallDataAccess(DB_COMMON, {"LocalDAL::CUserLoginInfo::GetUserLoginInfoVec", kSource, 114, 144},
                        [&records](SQLite::CSQLiteDB& db) {
                          // Masked rows are collected and rewritten after the loop, because
                          // changing a table while a SELECT steps through it can affect the rows
                          // still to come.
                          std::vector<std::pair<std::wstring, std::wstring>> masked;
                          std::unique_ptr<SQLite::CSQLiteQuery> row(
                              db.ExecQuery((std::string(kSelectLogins) + " ORDER BY [createtime] DESC;").c_str()));
                          for (; !row->Eof(); row->NextRow()) {
                            CUserLoginInfo record;
                            if (ReadRecord(*row, record)) masked.emplace_back(record.pin, record.password);
                            records.push_back(record);
                          }
                          row.reset();
                          StoreProtected(db, masked);
                        });
}

int CUserLoginInfo::ClearUserLoginInfo() {
  return CallDataAccess(DB_COMMON, {"LocalDAL::CUserLoginInfo::ClearUserLoginInfo", kSource, 156, 169},
                        [](SQLite::CSQLiteDB& db) { db.ExecDML("DELETE FROM UserLoginInfo"); });
}

// An account without a row deletes nothing and is not an error.
int CUserLoginInfo::DelUserLoginInfo(const std::wstring& account) {
  return CallDataAccess(DB_COMMON, {"LocalDAL::CUserLoginInfo::DelUserLoginInfo", kSource, 181, 199},
                        [&account](SQLite::CSQLiteDB& db) {
                          std::unique_ptr<SQLite::CSQLiteStatement> remove(
                              db.CompileStatement("DELETE FROM UserLoginInfo WHERE [pin] =? ;"));
                          remove->BindText(1, Utf8(account).c_str());
                          remove->ExecDML();
                        });
}

// Converts every row without checking its form, so it must run only while the passwords are still
// in the old scrambled form.
int CUserLoginInfo::ChangeEncryptionAlgorithm() {
  return CallDataAccess(DB_COMMON, {"LocalDAL::CUserLoginInfo::ChangeEncryptionAlgorithm", kSource, 234, 280},
                        [](SQLite::CSQLiteDB& db) {
                          std::vector<std::pair<std::wstring, std::wstring>> converted;
                          std::unique_ptr<SQLite::CSQLiteQuery> row(
                              db.ExecQuery("SELECT [pin] ,[PassWord] FROM UserLoginInfo;"));
                          for (; !row->Eof(); row->NextRow()) {
                            const std::string account = row->GetStringField(0);
                            // The limit is the length of the pin in UTF-8 bytes, not in wide
                            // characters.
                            const std::string plain = ConvertOldPassword(row->GetStringField(1), account.size());
                            converted.emplace_back(SQLiteTextToWide(account), SQLiteTextToWide(plain));
                          }
                          row.reset();
                          StoreProtected(db, converted);
                          // The version is written last, so an exception during conversion leaves
                          // the old number in place.
                          std::unique_ptr<SQLite::CSQLiteStatement> version(
                              db.CompileStatement("UPDATE data_version SET [versionno] = ?;"));
                          version->BindInt(1, COMMON_DB_VERSION);
                          version->ExecDML();
                        });
}

}  // namespace LocalDAL
