// The two INI files: CommonConfig.ini beside the executable (shared by every
// account on the machine: network, proxy, update hand-over, auto start) and
// the per-user Config.ini (hot keys, reminders, fonts, window positions).
// Values are read and written through the profile functions at the moment
// they are needed; nothing is cached but the two paths.
#pragma once

#include <string>

// Fixed once computed; the file is created empty when missing.
std::wstring GetCommonConfigIniPath();
// Empty until a user folder name is set; then fixed for the process (a second
// account keeps the first one's file). Per-user reads give their defaults and
// writes are lost while it is empty.
std::wstring GetUserConfigIniPath();

// Reads at most 259 characters. When a default is given and the value read
// equals it, the default is written back, so every key a user could change
// appears in CommonConfig.ini after its first use.
void GetBaseConfigString(const std::wstring& key, std::wstring& value, const wchar_t* defaultValue);
void GetCommonConfigString(const std::wstring& section, std::wstring& value, const std::wstring& key,
                           const wchar_t* defaultValue = nullptr);
bool SetBaseConfigInt(const std::wstring& key, int value);
bool SetCommonConfigInt(const std::wstring& section, const std::wstring& key, int value);

// The NetLayerConfig keys of BaseConfig with their defaults, as UTF-8.
void ReadNetLayerConfig(std::string& host, int& port, std::string& locateUrl, std::string& loginUrl,
                        std::string& logoutUrl, std::string& settingUrl);

enum EProxySettingKind { PROXY_SETTING_HTTP = 0, PROXY_SETTING_SOCKS5 = 1 };
// Kind 1 is SOCKS5, any other HTTP. Switches the other kind off; an empty
// user or password is stored as "xxx", a password encrypted.
void SaveProxySettings(const std::wstring& host, const std::wstring& user, int kind, const std::wstring& port,
                       const std::wstring& password);
// Both proxies off, users and passwords "xxx"; hosts and ports stay.
void ClearProxySettings();
// The stored (encrypted, Base64) password in clear; callers skip "xxx".
void DecryptProxyPassword(const std::wstring& stored, std::wstring& password);

// Never writes back.
void GetUserConfigString(std::wstring& value, const std::wstring& key, const std::wstring& section,
                         const std::wstring& defaultValue);
int GetUserConfigInt(const std::wstring& section, const std::wstring& key, int defaultValue);
bool SetUserConfigInt(const std::wstring& section, const std::wstring& key, int value);
bool SetUserConfigString(const std::wstring& section, const std::wstring& key, const std::wstring& value);
// BaseConfig/WorkbenchCloseType; 0 once the user chose not to be told again.
bool SaveWorkbenchCloseType(int value = 0);

void SaveChatFont(int color, const std::wstring& faceName, const std::wstring& size, bool bold, bool italic,
                  bool underline);
void LoadChatFont(int& color, std::wstring& faceName, std::wstring& size, bool& bold, bool& italic,
                  bool& underline);

struct HotKeySetting {
  int enabled;
  int modifiers;  // always MOD_CONTROL | MOD_SHIFT, never stored
  int virtualKey;
};

struct SysSettings {
  int autoStart;    // CommonConfig.ini
  int exitConfirm;  // Config.ini from here on, except autoUpdate
  int closeMode;
  int autoUpdate;   // CommonConfig.ini
  HotKeySetting openMainDlg;
  HotKeySetting screenShot;
  HotKeySetting openChatDlg;
  HotKeySetting showRight;
  int showRepeat;
  int showShake;
  int showAdapter;
  int showLeave;
};
void LoadSysSettings(SysSettings& settings);
void SaveSysSettings(const SysSettings& settings);

struct MessageSettings {
  int ChatRemindMode;
  bool WorkmateRemindFlag;  // true only for a stored 1
  int SysMsgRemindMode;
  bool WarningToneFlag;     // true only for a stored 1
};
void LoadMessageSettings(MessageSettings& settings);
void SaveMessageSettings(const MessageSettings& settings);

// Called when Enter is pressed in an input box: reads SendSetting/SendMode
// (0 Enter sends, else Ctrl+Enter) into `mode`; true when this key press sends.
bool IsSendKeyPressed(int* mode);
