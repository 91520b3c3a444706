// The plug-ins the client knows, in the per-user PluginMessage.db: one
// PluginInfo row per plug-in offered by the server or downloaded as a
// package, and named setting texts (the user's plug-in selection).
#pragma once

#include <map>
#include <string>
#include <vector>

// One PluginInfo row in UTF-8, as the plug-in download keeps it.
struct CPluginPackage {
  std::string categoryName;
  int categoryId = 0;
  std::string pluginSerialNo;
  std::string pluginName;
  std::string pluginLogo;
  std::string pluginPublisher;
  std::string pluginDate;
  std::string pluginVersion;
  std::string pluginSummary;
  std::string pluginUrl;
  int pluginActived = 0;
  int pluginDef = 0;
  std::string pluginType;
};

// One PluginInfo row in wide text, as the plug-in pages and host use it.
struct CPluginRecord {
  std::wstring categoryName;
  int category = 0;  // 9 product page, 10 customer page, else another plug-in
  std::wstring key;  // the serial number
  std::wstring name;
  std::wstring logo;
  std::wstring publisher;
  std::wstring date;
  std::wstring version;
  std::wstring summary;
  std::wstring url;
  std::wstring type;  // "web" or "pkg"
  int active = 0;     // shown when no selection is stored
  int def = 0;
};

using CPluginPackageMap = std::map<std::string, CPluginPackage>;  // by pluginSerialNo

namespace LocalDAL {

// The database methods return 0, the SQLite code of a failure or
// DAL_ERROR_EXCEPTION. Rows whose version is "-1" are hidden from readers.
class CPluginInfoDal {
 public:
  // Replaces the row of (categoryId, pluginSerialNo).
  static int AddAPlugin(CPluginPackage package);
  static int GetAllPlugins(std::vector<CPluginRecord>& records);
  // A later row with the same serial number replaces an earlier one.
  static int GetAllPluginMap(CPluginPackageMap& packages);
  // Replaces the whole table, hidden rows included.
  static int SavePluginMap(const CPluginPackageMap& packages);
  static int SavePluginSetting(const std::string& information, std::string settingType);
  // Leaves `information` unchanged when the type was never saved.
  static int GetPluginSetting(std::string& information, std::string settingType);
  // The per-user plug-in folder, created when missing, ending in a backslash.
  static std::string GetPluginDir();
  // True for an existing file or folder.
  static bool IsFileExist(std::string path);
};

}  // namespace LocalDAL
