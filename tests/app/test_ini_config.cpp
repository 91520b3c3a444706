/*
 * Checks how settings travel between the program's structs, CommonConfig.ini beside the executable
 * and the per-user Config.ini below Documents. The tests use the program's own load and save
 * functions on one side and raw profile calls on the other, so a wrong key or section cannot hide
 * by being wrong in both directions. Order matters for the per-user file: it has no path until
 * SetUserFolderName is called, and the path then stays the same for the rest of the process.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "tests/app/OwnFolder.h"
#include "tests/support/TestSupport.h"
#include "windows.h"
#include "win/file.h"

namespace {

using testsupport::ReadFile;

// Every test runs in its own copy of this program, so CommonConfig.ini beside
// the executable is fresh; Documents points at a temporary folder.
class IniConfig : public ::testing::Test {
 protected:
  // The variable is set anew for each test, since the folder is a fixture member and its path
  // changes; the last argument replaces an earlier value.
  void SetUp() override { setenv("VANTREL_DOCUMENTS", documents.path().c_str(), 1); }

  // Reads past the program's own readers. The default <missing> tells an absent key from one with
  // an empty value, which the tests on writing back depend on.
  static std::wstring Common(const wchar_t* section, const wchar_t* key) {
    wchar_t value[260] = {};
    GetPrivateProfileStringW(section, key, L"<missing>", value, 260, GetCommonConfigIniPath().c_str());
    return value;
  }
  // Each BaseConfig key of CommonConfig.ini holds its value.
  static void ExpectBase(std::initializer_list<std::pair<const wchar_t*, std::wstring>> keys) {
    for (const auto& [key, value] : keys) EXPECT_EQ(Common(L"BaseConfig", key), value) << WideStringToUtf8(key);
  }
  static std::wstring User(const wchar_t* section, const wchar_t* key) {
    wchar_t value[260] = {};
    GetPrivateProfileStringW(section, key, L"<missing>", value, 260, GetUserConfigIniPath().c_str());
    return value;
  }

  testsupport::TempDir documents;
};

TEST_F(IniConfig, FreshCommonConfigAcquiresNetLayerDefaults) {
  // The user's path and the file beside the executable outlast a single test, so the body runs
  // only where InOwnFolder confirms a separate copy; elsewhere the test ends here without checking
  // anything.
  if (!owntest::InOwnFolder()) return;
  EXPECT_EQ(platform::NativePath(GetCommonConfigIniPath()), owntest::OwnFolder() + "CommonConfig.ini");
  std::string host, locate, login, logout, setting;
  int port = 0;
  // No key exists yet, so this call must both return the defaults and store them, which the raw
  // reads below confirm.
  ReadNetLayerConfig(host, port, locate, login, logout, setting);
  EXPECT_EQ(host, "chat.kwellan.com");
  EXPECT_EQ(port, 6180);
  EXPECT_EQ(login, "/services/ImLoginService");
  // The keys are compared as literal text, loginUr included, because a renamed key would leave the
  // value in an existing file unread.
  ExpectBase({{L"NetLayerConfig_host", L"chat.kwellan.com"},
              {L"NetLayerConfig_port", L"6180"},
              {L"NetLayerConfig_locateUrl", L"/services/ImLocationService"},
              {L"NetLayerConfig_loginUr", L"/services/ImLoginService"},
              {L"NetLayerConfig_logoutUrl", L"/services/ImLogoutService"},
              {L"NetLayerConfig_settingUrl", L"/services/profileSyncService"}});

  // A changed value is read as it stands and not overwritten.
  WritePrivateProfileStringW(L"BaseConfig", L"NetLayerConfig_host", L"127.0.0.9", GetCommonConfigIniPath().c_str());
  WritePrivateProfileStringW(L"BaseConfig", L"NetLayerConfig_port", L"7000", GetCommonConfigIniPath().c_str());
  // The variables still hold the defaults from the first call, so the new host and port can only
  // come from the file.
  ReadNetLayerConfig(host, port, locate, login, logout, setting);
  EXPECT_EQ(host, "127.0.0.9");
  EXPECT_EQ(port, 7000);

  // Readers with a default write it back; without one nothing is written.
  std::wstring value;
  GetCommonConfigString(L"CustomList", value, L"showsimple", L"0");
  EXPECT_EQ(Common(L"CustomList", L"showsimple"), L"0");
  GetCommonConfigString(L"UpdateInfo", value, L"UpdateFile");
  EXPECT_EQ(Common(L"UpdateInfo", L"UpdateFile"), L"<missing>");
}

TEST_F(IniConfig, ProxySaveSwitchesTheOtherKindOffAndClearKeepsHosts) {
  if (!owntest::InOwnFolder()) return;
  // The arguments run host, user, kind, port, password. The empty user name is stored as xxx, the
  // same mark that the empty password gets in the HTTP case and that clearing writes.
  SaveProxySettings(L"socks.local", L"", PROXY_SETTING_SOCKS5, L"1080", L"s\u00E9cret");
  ExpectBase({{L"NetSocks5ProxyEnable", L"true"},
              {L"NetHttpProxyEnable", L"false"},
              {L"NetSocks5ProxyHost", L"socks.local"},
              {L"NetSocks5ProxyPort", L"1080"},
              {L"NetSocks5ProxyUsername", L"xxx"}});
  const std::wstring stored = Common(L"BaseConfig", L"NetSocks5ProxyPassword");
  // The plain text must not show in the file. The password has a letter outside ASCII, so the
  // round trip below also proves that wide characters survive.
  EXPECT_EQ(stored.find(L"cret"), std::wstring::npos);
  std::wstring password;
  DecryptProxyPassword(stored, password);
  EXPECT_EQ(password, L"s\u00E9cret");

  SaveProxySettings(L"http.local", L"user", PROXY_SETTING_HTTP, L"3128", L"");
  // Saving one kind changes only the enable flag of the other. The SOCKS5 password keeps the exact
  // text stored before.
  ExpectBase({{L"NetSocks5ProxyEnable", L"false"},
              {L"NetHttpProxyEnable", L"true"},
              {L"NetHttpProxyUsername", L"user"},
              {L"NetHttpProxyPassword", L"xxx"},
              {L"NetHttpProxyVersion", L"1.1"},
              {L"NetSocks5ProxyPassword", stored}});

  ClearProxySettings();
  ExpectBase({{L"NetSocks5ProxyEnable", L"false"},
              {L"NetHttpProxyEnable", L"false"},
              {L"NetHttpProxyUsername", L"xxx"},
              {L"NetHttpProxyPassword", L"xxx"},
              {L"NetSocks5ProxyUsername", L"xxx"},
              {L"NetSocks5ProxyPassword", L"xxx"},
              {L"NetSocks5ProxyHost", L"socks.local"},  // hosts and ports stay
              {L"NetHttpProxyPort", L"3128"}});
}

TEST_F(IniConfig, PerUserFileExistsOnlyAfterLoginAndStaysFixed) {
  if (!owntest::InOwnFolder()) return;
  EXPECT_EQ(GetUserConfigIniPath(), L"");
  EXPECT_FALSE(SetUserConfigInt(L"SendSetting", L"SendMode", 1));  // lost before login
  // The struct starts zeroed, so the 1 and the true below come from the loader's defaults, which
  // apply even while there is no user file.
  MessageSettings before{};
  LoadMessageSettings(before);
  EXPECT_EQ(before.SysMsgRemindMode, 1);
  EXPECT_TRUE(before.WarningToneFlag);

  SetUserFolderName(L"alice");
  const std::wstring path = GetUserConfigIniPath();
  EXPECT_EQ(ReadFile(documents.path() + "/Kwellan/Vantrel/alice/Config.ini"), "");
  // The 1 set before login was dropped and not kept for later, so the new, empty file gives the
  // default.
  EXPECT_EQ(GetUserConfigInt(L"SendSetting", L"SendMode", 0), 0);
  SetUserFolderName(L"bob");
  // Once alice's path has been handed out, a second name does not move the settings to another
  // file.
  EXPECT_EQ(GetUserConfigIniPath(), path);

  // Flags count only for an exact 1.
  struct {
    const wchar_t* stored;
    bool flag;
  } flags[] = {{L"1", true}, {L"2", false}, {L"0", false}, {L"-1", false}};
  // A test for non-zero would let 2 and -1 pass as true. WarningToneFlag defaults to true, so its
  // false results also show that the stored value was read and not replaced by the default.
  for (const auto& f : flags) {
    WritePrivateProfileStringW(L"MessageSetting", L"WorkmateRemindFlag", f.stored, path.c_str());
    WritePrivateProfileStringW(L"MessageSetting", L"WarningToneFlag", f.stored, path.c_str());
    MessageSettings settings{};
    LoadMessageSettings(settings);
    EXPECT_EQ(settings.WorkmateRemindFlag, f.flag) << WideStringToUtf8(f.stored);
    EXPECT_EQ(settings.WarningToneFlag, f.flag) << WideStringToUtf8(f.stored);
  }
  // The struct is filled by position: 3 goes to ChatRemindMode, the first flag to
  // WorkmateRemindFlag and the last to WarningToneFlag. Reordering the members would silently
  // change this call.
  SaveMessageSettings({3, true, 4, false});
  EXPECT_EQ(User(L"MessageSetting", L"WorkmateRemindFlag"), L"1");
  EXPECT_EQ(User(L"MessageSetting", L"WarningToneFlag"), L"0");
  EXPECT_EQ(User(L"MessageSetting", L"ChatRemindMode"), L"3");

  std::wstring sendMode;
  // Here the key comes before the section, the reverse of GetCommonConfigString, and both are
  // strings, so the compiler does not catch a swap.
  GetUserConfigString(sendMode, L"SendMode", L"SendSetting", L"0");
  EXPECT_EQ(User(L"SendSetting", L"SendMode"), L"<missing>");  // never written back
  EXPECT_TRUE(SaveWorkbenchCloseType());
  EXPECT_EQ(User(L"BaseConfig", L"WorkbenchCloseType"), L"0");
}

TEST_F(IniConfig, SettingsSurviveGarbageLines) {
  if (!owntest::InOwnFolder()) return;
  SetUserFolderName(L"carol");
  // The file mixes a line without an equals sign, a section header that is not closed, an empty
  // key and control bytes with two usable settings. The parser must skip the bad lines and still
  // find the later sections.
  testsupport::WriteFile(documents.path() + "/Kwellan/Vantrel/carol/Config.ini",
                         "garbage without equals\r\n[SysSetting\r\n=novalue\r\n[ScreenShot]\r\n"
                         "vKEY = 80\r\n\x01\x02 binary\r\n[SessionFlag]\r\nshowShake=0\r\n");
  SysSettings settings{};
  LoadSysSettings(settings);
  EXPECT_EQ(settings.autoStart, 1);
  EXPECT_EQ(settings.exitConfirm, 1);
  EXPECT_EQ(settings.closeMode, 0);
  // Defaults apply per key, not per section: the key code 80 comes from the file, blanks around
  // the equals sign included, while enabled is absent from the same section and falls back to 1.
  EXPECT_EQ(settings.screenShot.virtualKey, 80);
  EXPECT_EQ(settings.screenShot.enabled, 1);
  EXPECT_EQ(settings.openMainDlg.virtualKey, 65);
  EXPECT_EQ(settings.showRight.virtualKey, 68);
  EXPECT_EQ(settings.showRight.modifiers, 6);
  EXPECT_EQ(settings.showShake, 0);
  EXPECT_EQ(settings.showLeave, 1);

  settings.autoStart = 0;
  settings.closeMode = 2;
  // The order is enabled, modifiers, key code. The 0 for the modifiers is lost on saving, so
  // loading gives the default 6 again.
  settings.openChatDlg = {1, 0, 90};
  SaveSysSettings(settings);
  // One struct is saved to two files: autoStart goes to the common file for all users, closeMode
  // to the user's own file under the key ColseMode.
  EXPECT_EQ(Common(L"SysSetting", L"AutoStart"), L"0");
  EXPECT_EQ(User(L"SysSetting", L"AutoStart"), L"<missing>");
  EXPECT_EQ(User(L"SysSetting", L"ColseMode"), L"2");
  SysSettings again{};
  LoadSysSettings(again);
  EXPECT_EQ(again.openChatDlg.enabled, 1);
  EXPECT_EQ(again.openChatDlg.virtualKey, 90);
  EXPECT_EQ(again.openChatDlg.modifiers, 6);  // never stored

  int color = -1;
  std::wstring face, size;
  // The flags start as true, so the false values after loading prove that the loader wrote them.
  bool bold = true, italic = true, underline = true;
  LoadChatFont(color, face, size, bold, italic, underline);
  EXPECT_EQ(face, L"宋体");
  EXPECT_EQ(size, L"1");
  EXPECT_FALSE(bold || italic || underline);
  SaveChatFont(0x123456, L"3", L"2", true, false, true);
  LoadChatFont(color, face, size, bold, italic, underline);
  EXPECT_EQ(color, 0x123456);
  EXPECT_EQ(face, L"3");
  EXPECT_TRUE(bold && !italic && underline);
}

}  // namespace
