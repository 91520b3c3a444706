/*
 * Reads and writes the program's settings as text in two INI files, one shared and one per user.
 * The settings functions pick a file through the two path getters and then use four small helpers,
 * which turn an empty path into the default or a failed write. Shared strings also pass through
 * ReadCommonWithDefault, which puts defaults into the file; per-user values have no such step.
 * Tables of member pointers drive the hot keys and session flags, so loading and saving walk the
 * same rows. The user folder name has to be set before per-user values are read or saved.
 */
#include "app/IniConfig.h"

#include <mutex>

#include "app/BuildSettings.h"
#include "app/Cipher.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "windows.h"
#include "win/profile.h"

namespace {

constexpr DWORD kReadBuffer = 260;
constexpr int kHotKeyModifiers = 0x0002 | 0x0004;  // MOD_CONTROL | MOD_SHIFT
const wchar_t kNone[] = L"xxx";

// A null default counts as empty, so a missing key and an empty one then look alike. A key that is
// present but empty gives an empty string, not the default.
std::wstring ReadString(const std::wstring& file, const wchar_t* section, const wchar_t* key,
                        const wchar_t* defaultValue) {
  if (file.empty()) return defaultValue ? defaultValue : L"";
  wchar_t buffer[kReadBuffer] = {};
  GetPrivateProfileStringW(section, key, defaultValue ? defaultValue : L"", buffer, kReadBuffer, file.c_str());
  return buffer;
}

// A missing key gives the default, but text that does not start with a number reads as 0. The API
// returns an unsigned value, and the cast brings a default such as -1 back as -1.
int ReadInt(const std::wstring& file, const wchar_t* section, const wchar_t* key, int defaultValue) {
  if (file.empty()) return defaultValue;
  return static_cast<int>(GetPrivateProfileIntW(section, key, defaultValue, file.c_str()));
}

// The value pointer is never null, so an empty string stores an empty value and does not delete
// the key, as a null would.
bool WriteString(const std::wstring& file, const wchar_t* section, const wchar_t* key, const std::wstring& value) {
  return !file.empty() && WritePrivateProfileStringW(section, key, value.c_str(), file.c_str()) != FALSE;
}

bool WriteInt(const std::wstring& file, const wchar_t* section, const wchar_t* key, int value) {
  return WriteString(file, section, key, std::to_wstring(value));
}

// Reads a CommonConfig.ini string and writes a given default back when the
// value equals it.
std::wstring ReadCommonWithDefault(const wchar_t* section, const wchar_t* key, const wchar_t* defaultValue) {
  const std::wstring file = GetCommonConfigIniPath();
  std::wstring value = ReadString(file, section, key, defaultValue);
  // The test is on the value, not on whether the key exists: a missing key is added, a key already
  // holding the default is rewritten with the same text, and a different value is left alone.
  // Without a default nothing is written.
  if (defaultValue && value == defaultValue) WriteString(file, section, key, value);
  return value;
}

// The member pointer lets one loop reach the matching HotKeySetting in any SysSettings object.
struct HotKeyKeys {
  const wchar_t* section;
  int enabled;
  int virtualKey;
  HotKeySetting SysSettings::*field;
};
// Letter key codes equal their capital ASCII codes, so together with kHotKeyModifiers 70 means
// Ctrl+Shift+F. ScreenShot is the one row enabled by default. A new row is loaded and saved
// without further code.
const HotKeyKeys kHotKeys[] = {
    {L"OpenMainDlg", 0, 65, &SysSettings::openMainDlg},
    {L"ScreenShot", 1, 70, &SysSettings::screenShot},
    {L"OpenChatDlg", 0, 67, &SysSettings::openChatDlg},
    {L"ShowRight", 0, 68, &SysSettings::showRight},
};

struct SessionFlagKey {
  const wchar_t* key;
  int SysSettings::*field;
};
// Flags of the SessionFlag section; each one reads as 1 when it is not stored.
const SessionFlagKey kSessionFlags[] = {
    {L"showRepeat", &SysSettings::showRepeat},
    {L"showShake", &SysSettings::showShake},
    {L"showAdapter", &SysSettings::showAdapter},
    {L"showLeave", &SysSettings::showLeave},
};

}  // namespace

std::wstring GetCommonConfigIniPath() {
  // The static initialiser runs once, even when several threads call at the same time, so the file
  // check is not repeated.
  static const std::wstring path = [] {
    std::wstring file = GetModuleFolder() + L"CommonConfig.ini";
    EnsureFileExists(file);
    return file;
  }();
  return path;
}

std::wstring GetUserConfigIniPath() {
  // A plain static initialiser would not do here: calls before login must return empty and try
  // again later. The lock keeps two threads from filling the path at once and also covers the copy
  // made for the return value.
  static std::mutex lock;
  static std::wstring path;
  std::lock_guard<std::mutex> guard(lock);
  if (path.empty() && !UserFolderName.empty()) {
    // GetProductSubFolder creates the folder first; EnsureFileExists creates only the file and
    // would fail without it.
    path = GetProductSubFolder(UserFolderName) + L"\\Config.ini";
    EnsureFileExists(path);
  }
  return path;
}

void GetBaseConfigString(const std::wstring& key, std::wstring& value, const wchar_t* defaultValue) {
  value = ReadCommonWithDefault(L"BaseConfig", key.c_str(), defaultValue);
}

// The output sits between section and key here, while GetUserConfigString takes value, key,
// section. The names are all wide strings, so swapping section and key still compiles.
void GetCommonConfigString(const std::wstring& section, std::wstring& value, const std::wstring& key,
                           const wchar_t* defaultValue) {
  value = ReadCommonWithDefault(section.c_str(), key.c_str(), defaultValue);
}

bool SetBaseConfigInt(const std::wstring& key, int value) {
  return WriteInt(GetCommonConfigIniPath(), L"BaseConfig", key.c_str(), value);
}

bool SetCommonConfigInt(const std::wstring& section, const std::wstring& key, int value) {
  return WriteInt(GetCommonConfigIniPath(), section.c_str(), key.c_str(), value);
}

void ReadNetLayerConfig(std::string& host, int& port, std::string& locateUrl, std::string& loginUrl,
                        std::string& logoutUrl, std::string& settingUrl) {
  const std::wstring defaultHost = Utf8ToWide(BuildSettings::DefaultChatHost());
  const std::wstring file = GetCommonConfigIniPath();
  host = WideStringToUtf8(ReadCommonWithDefault(L"BaseConfig", L"NetLayerConfig_host", defaultHost.c_str()));
  // The port is an integer, so the write-back that ReadCommonWithDefault does for strings is
  // repeated by hand. A missing key yields 6180 and is added; a stored 7000 is returned and left
  // as it is.
  port = ReadInt(file, L"BaseConfig", L"NetLayerConfig_port", 6180);
  if (port == 6180) WriteInt(file, L"BaseConfig", L"NetLayerConfig_port", port);
  locateUrl = WideStringToUtf8(
      ReadCommonWithDefault(L"BaseConfig", L"NetLayerConfig_locateUrl", L"/services/ImLocationService"));
  loginUrl =
      WideStringToUtf8(ReadCommonWithDefault(L"BaseConfig", L"NetLayerConfig_loginUr", L"/services/ImLoginService"));
  logoutUrl = WideStringToUtf8(
      ReadCommonWithDefault(L"BaseConfig", L"NetLayerConfig_logoutUrl", L"/services/ImLogoutService"));
  settingUrl = WideStringToUtf8(
      ReadCommonWithDefault(L"BaseConfig", L"NetLayerConfig_settingUrl", L"/services/profileSyncService"));
}

void SaveProxySettings(const std::wstring& host, const std::wstring& user, int kind, const std::wstring& port,
                       const std::wstring& password) {
  const std::wstring file = GetCommonConfigIniPath();
  const bool socks = kind == PROXY_SETTING_SOCKS5;
  const std::wstring prefix = socks ? L"NetSocks5Proxy" : L"NetHttpProxy";
  auto write = [&](const wchar_t* name, const std::wstring& value) {
    WriteString(file, L"BaseConfig", (prefix + name).c_str(), value);
  };
  // Both switches are written on every save, whatever was stored before. The other kind keeps its
  // own host, port and credentials, because the names below carry the prefix: kind 1 writes
  // NetSocks5ProxyHost, kind 0 NetHttpProxyHost.
  WriteString(file, L"BaseConfig", L"NetSocks5ProxyEnable", socks ? L"true" : L"false");
  WriteString(file, L"BaseConfig", L"NetHttpProxyEnable", socks ? L"false" : L"true");
  write(L"Host", host);
  write(L"Port", port);
  write(L"Username", user.empty() ? kNone : user);
  std::wstring stored = kNone;
  // Cipher bytes are not text, so Base64 makes them fit an INI value. Reading has to undo the two
  // steps in reverse, as DecryptProxyPassword does; an empty password skips both and leaves the
  // marker, which is not cipher text.
  if (!password.empty()) {
    std::string cipher, text;
    AesEncrypt(WideStringToUtf8(password), cipher);
    EncodeBase64(text, cipher);
    stored = Utf8ToWide(text);
  }
  write(L"Password", stored);
  if (!socks) write(L"Version", L"1.1");
}

void ClearProxySettings() {
  const std::wstring file = GetCommonConfigIniPath();
  for (const wchar_t* key : {L"NetSocks5ProxyEnable", L"NetHttpProxyEnable"})
    WriteString(file, L"BaseConfig", key, L"false");
  // The keys are overwritten, not removed, so a reader finds the marker for "no credentials" and
  // not a missing key.
  for (const wchar_t* key : {L"NetHttpProxyUsername", L"NetHttpProxyPassword", L"NetSocks5ProxyUsername",
                             L"NetSocks5ProxyPassword"})
    WriteString(file, L"BaseConfig", key, kNone);
}

void DecryptProxyPassword(const std::wstring& stored, std::wstring& password) {
  std::string cipher, plain;
  // The Base64 helpers take the output first, the AES helpers take it last.
  DecodeBase64(cipher, WideStringToUtf8(stored));
  AesDecrypt(cipher, plain);
  password = Utf8ToWide(plain);
}

void GetUserConfigString(std::wstring& value, const std::wstring& key, const std::wstring& section,
                         const std::wstring& defaultValue) {
  value = ReadString(GetUserConfigIniPath(), section.c_str(), key.c_str(), defaultValue.c_str());
}

int GetUserConfigInt(const std::wstring& section, const std::wstring& key, int defaultValue) {
  return ReadInt(GetUserConfigIniPath(), section.c_str(), key.c_str(), defaultValue);
}

// False before login, when the path is empty and nothing is stored.
bool SetUserConfigInt(const std::wstring& section, const std::wstring& key, int value) {
  return WriteInt(GetUserConfigIniPath(), section.c_str(), key.c_str(), value);
}

bool SetUserConfigString(const std::wstring& section, const std::wstring& key, const std::wstring& value) {
  return WriteString(GetUserConfigIniPath(), section.c_str(), key.c_str(), value);
}

bool SaveWorkbenchCloseType(int value) { return SetUserConfigInt(L"BaseConfig", L"WorkbenchCloseType", value); }

void SaveChatFont(int color, const std::wstring& faceName, const std::wstring& size, bool bold, bool italic,
                  bool underline) {
  // The path is fetched once, so all six values go to the same file, or nowhere before login.
  const std::wstring file = GetUserConfigIniPath();
  WriteInt(file, L"ChatFont", L"ChatFontColor", color);
  WriteString(file, L"ChatFont", L"ChatFontName", faceName);
  WriteString(file, L"ChatFont", L"ChatFontSize", size);
  WriteInt(file, L"ChatFont", L"ChatFontBold", bold ? 1 : 0);
  WriteInt(file, L"ChatFont", L"ChatFontItalic", italic ? 1 : 0);
  WriteInt(file, L"ChatFont", L"ChatFontUnderline", underline ? 1 : 0);
}

void LoadChatFont(int& color, std::wstring& faceName, std::wstring& size, bool& bold, bool& italic,
                  bool& underline) {
  const std::wstring file = GetUserConfigIniPath();
  color = ReadInt(file, L"ChatFont", L"ChatFontColor", 0);
  faceName = ReadString(file, L"ChatFont", L"ChatFontName", L"宋体");
  size = ReadString(file, L"ChatFont", L"ChatFontSize", L"1");
  // Any stored number but 0 switches the style on; the flags in LoadMessageSettings are stricter
  // and accept only 1.
  bold = ReadInt(file, L"ChatFont", L"ChatFontBold", 0) != 0;
  italic = ReadInt(file, L"ChatFont", L"ChatFontItalic", 0) != 0;
  underline = ReadInt(file, L"ChatFont", L"ChatFontUnderline", 0) != 0;
}

void LoadSysSettings(SysSettings& settings) {
  const std::wstring common = GetCommonConfigIniPath();
  const std::wstring user = GetUserConfigIniPath();
  // The start and update choices come from the shared file and so hold for every account; before
  // login the other values take their defaults.
  settings.autoStart = ReadInt(common, L"SysSetting", L"AutoStart", 1);
  settings.exitConfirm = ReadInt(user, L"SysSetting", L"ExitConfirm", 1);
  settings.closeMode = ReadInt(user, L"SysSetting", L"ColseMode", 0);
  settings.autoUpdate = ReadInt(common, L"SysSetting", L"Update", 1);
  for (const auto& hotKey : kHotKeys) {
    HotKeySetting& field = settings.*hotKey.field;
    field.enabled = ReadInt(user, hotKey.section, L"FLAG", hotKey.enabled);
    // Not in the file, so it must be filled in here or the field would stay as the caller left it.
    field.modifiers = kHotKeyModifiers;
    field.virtualKey = ReadInt(user, hotKey.section, L"vKEY", hotKey.virtualKey);
  }
  for (const auto& flag : kSessionFlags) settings.*flag.field = ReadInt(user, L"SessionFlag", flag.key, 1);
}

void SaveSysSettings(const SysSettings& settings) {
  const std::wstring common = GetCommonConfigIniPath();
  const std::wstring user = GetUserConfigIniPath();
  WriteInt(common, L"SysSetting", L"AutoStart", settings.autoStart);
  WriteInt(common, L"SysSetting", L"Update", settings.autoUpdate);
  // From here on the writes need a user folder name; without one only the two shared values above
  // are kept.
  WriteInt(user, L"SysSetting", L"ExitConfirm", settings.exitConfirm);
  WriteInt(user, L"SysSetting", L"ColseMode", settings.closeMode);
  for (const auto& hotKey : kHotKeys) {
    const HotKeySetting& field = settings.*hotKey.field;
    WriteInt(user, hotKey.section, L"FLAG", field.enabled);
    WriteInt(user, hotKey.section, L"vKEY", field.virtualKey);
  }
  for (const auto& flag : kSessionFlags) WriteInt(user, L"SessionFlag", flag.key, settings.*flag.field);
}

void LoadMessageSettings(MessageSettings& settings) {
  const std::wstring user = GetUserConfigIniPath();
  settings.ChatRemindMode = ReadInt(user, L"MessageSetting", L"ChatRemindMode", 0);
  // Compared with 1, so a stored 2 counts as off. SaveMessageSettings writes just 1 or 0, which
  // keeps the round trip exact.
  settings.WorkmateRemindFlag = ReadInt(user, L"MessageSetting", L"WorkmateRemindFlag", 0) == 1;
  settings.SysMsgRemindMode = ReadInt(user, L"MessageSetting", L"SysMsgRemindMode", 1);
  // A missing key means on here, but off for WorkmateRemindFlag.
  settings.WarningToneFlag = ReadInt(user, L"MessageSetting", L"WarningToneFlag", 1) == 1;
}

void SaveMessageSettings(const MessageSettings& settings) {
  const std::wstring user = GetUserConfigIniPath();
  WriteInt(user, L"MessageSetting", L"ChatRemindMode", settings.ChatRemindMode);
  WriteInt(user, L"MessageSetting", L"WorkmateRemindFlag", settings.WorkmateRemindFlag ? 1 : 0);
  WriteInt(user, L"MessageSetting", L"SysMsgRemindMode", settings.SysMsgRemindMode);
  WriteInt(user, L"MessageSetting", L"WarningToneFlag", settings.WarningToneFlag ? 1 : 0);
}

bool IsSendKeyPressed(int* mode) {
  const int sendMode = GetUserConfigInt(L"SendSetting", L"SendMode", 0);
  if (mode) *mode = sendMode;
  // The high bit of GetKeyState tells whether the key is down; the low bit is the toggle state and
  // must be masked out. The state follows the calling thread's input messages, so call this while
  // handling the key message.
  const bool ctrlDown = (GetKeyState(VK_CONTROL) & 0x8000) != 0;
  // Mode 0 gives true without Ctrl and false with it; mode 1 gives the opposite.
  return sendMode == 0 ? !ctrlDown : ctrlDown;
}
