// The accounts that have logged in on this machine, kept in SharingData.db
// for the login window: one record per account, newest first. Passwords are
// stored sealed with the user's data protection; older masked and scrambled
// forms are still read.
#pragma once

#include <string>
#include <vector>

namespace LocalDAL {

class CUserLoginInfo {
 public:
  std::wstring pin;       // the account as typed; the table's key
  std::wstring password;  // plain in memory; empty when not remembered
  bool rememberPwd = false;
  int loginStates = 0;
  bool autoLogin = false;

  virtual ~CUserLoginInfo() = default;

  // Each returns 0, the SQLite code of a failure, or DAL_ERROR_EXCEPTION.
  // Stores this record as the most recent login, replacing the account's row.
  int SetUserLoginPwd();
  // Fills this record from the most recent login; unchanged when there is none.
  int GetLastUserLoginInfo();
  // Appends every stored record, newest first.
  int GetUserLoginInfoVec(std::vector<CUserLoginInfo>& records);
  int ClearUserLoginInfo();
  int DelUserLoginInfo(const std::wstring& account);
  // Re-stores the passwords of a version-1000 file in the current form and
  // marks the file 1001; the start-up check deletes the file on failure.
  static int ChangeEncryptionAlgorithm();

  // The masked form: every byte combined with the mask byte (its own inverse).
  static std::string EncodePassword(const char* bytes, size_t length);
  // Reads the oldest scrambled form; `limit` is the byte length of the account.
  static std::string ConvertOldPassword(const std::string& oldText, size_t limit);
};

}  // namespace LocalDAL
