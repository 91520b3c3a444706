// The start-up checks of the five database files: version check, upgrades,
// the backup of the two message files and their recovery. No check throws or
// returns an error; outcomes show as upgraded, restored or set-aside files
// and run-log lines.
#pragma once

#include <string>

namespace LocalDAL {

class CDBChecker {
 public:
  // Run by the login window before it reads the remembered logins.
  static void checkCommonDB();
  // Run by the main window after login, in this order.
  static void checkBaseDB();
  static void checkMesssageDB();
  static void checkDiscussGroupDB();
  static void checkPluginDB();

  // 0 when the stored version is `expected`, -1 when it differs, else the
  // failure's code (10000 for one that is not SQLite's). `found` is 0 when
  // no version could be read.
  static int checkVersion(int& found, const std::wstring& path, const std::string& key, int expected);

  static void upgradeBaseDB();
  static void backupMsgDB();
  static void recoverMsgDB();
  static void backupDiscussGroupDB();
  static void recoverDiscussGroupDB();
};

}  // namespace LocalDAL
