/*
 * Checks reading and writing of INI files through the Windows profile calls. Each test starts from
 * a newly written copy of one deliberately untidy fixture, reads it through a helper that also
 * checks termination, and after writes compares raw bytes as well as values read back. Later tests
 * cover missing files, other encodings and several processes writing to the same file at once.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

namespace {

// Mixes what a parser has to live with: text before the first section, a line ending in LF alone,
// blanks around names and values, a line without an equals sign and two sections that differ only
// in case. Tests depend on its exact bytes and section order.
const char kFixture[] =
    "; written by hand\r\n"
    "stray line before any section\r\n"
    "[BaseConfig]\r\n"
    "  NetLayerConfig_port = 6180  \r\n"
    "IsUseSSL=1\n"
    "\r\n"
    "[UpdateInfo]\r\n"
    "UpdateFile=C:\\temp\\setup.exe\r\n"
    "IsForce =1\r\n"
    "Version= 4.5.13240\r\n"
    "Quoted=\"  padded  \"\r\n"
    "Empty=\r\n"
    "Negative= -12abc\r\n"
    "Plus=+7\r\n"
    "Blanks=   42\r\n"
    "NotNumber=abc\r\n"
    "Huge=4294967297\r\n"
    "a line without an equals sign\r\n"
    "[ChatFont]\r\n"
    "ChatFontName=\xE5\xAE\x8B\xE4\xBD\x93\r\n"
    "[Twice]\r\n"
    "k=first\r\n"
    "[twice]\r\n"
    "k=second\r\n";

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::WriteFile(temp.file("Config.ini"), kFixture);
    ini = platform::WindowsPath(temp.file("Config.ini"));
  }
  // The default "none" tells a missing key from one with an empty value.
  std::wstring Read(const wchar_t* section, const wchar_t* key, const wchar_t* fallback = L"none", DWORD size = 260) {
    // Filled with a visible character so that the terminator check below proves the call wrote it.
    std::wstring buffer(size, L'#');
    DWORD length = GetPrivateProfileStringW(section, key, fallback, buffer.data(), size, ini.c_str());
    EXPECT_EQ(buffer[length], L'\0');
    // Cut by length and not at the first null, so lists with nulls between their entries come back
    // whole.
    return buffer.substr(0, length);
  }
  std::string Contents() { return testsupport::ReadFile(temp.file("Config.ini")); }
  testsupport::TempDir temp;
  std::wstring ini;
};

// Blanks around section and key names do not count, neither in the file nor in the argument. One
// pair of quotes is taken off a value and protects the blanks inside, and of two sections with the
// same name the first one answers.
TEST_F(ProfileTest, ReadsNamesWithoutRegardToCaseOrBlanks) {
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* expected;
  } cases[] = {
      {L"baseconfig", L"NETLAYERCONFIG_PORT", L"6180"},
      {L" BaseConfig ", L"IsUseSSL", L"1"},  // a line ending in LF alone
      {L"UpdateInfo", L"IsForce", L"1"},
      {L"UpdateInfo", L"IsForce ", L"1"},
      {L"UpdateInfo", L"UpdateFile", L"C:\\temp\\setup.exe"},
      {L"UpdateInfo", L"Version", L"4.5.13240"},
      {L"UpdateInfo", L"Quoted", L"  padded  "},
      {L"UpdateInfo", L"Empty", L""},
      {L"UpdateInfo", L"Missing", L"none"},
      {L"NoSection", L"IsForce", L"none"},
      {L"UpdateInfo", L"a line without an equals sign", L"none"},
      {L"ChatFont", L"ChatFontName", L"宋体"},
      {L"TWICE", L"k", L"first"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Read(c.section, c.key), c.expected) << platform::NativePath(std::wstring(c.section) + L"/" + c.key);
  }
  // Trailing blanks are removed from a default too, and a null default reads as empty text.
  EXPECT_EQ(Read(L"UpdateInfo", L"Missing", L"dflt  "), L"dflt");
  EXPECT_EQ(Read(L"UpdateInfo", L"Missing", nullptr), L"");
  // Five places leave room for the four characters of C:\t.
  EXPECT_EQ(Read(L"UpdateInfo", L"UpdateFile", L"", 5), L"C:\\t");
}

// The helper's usual 260 places hold 259 characters and the terminator, so 300 are cut to 259,
// while 301 places hold them all. A default is cut by the same rule.
TEST_F(ProfileTest, ReadsStopOneShortOfTheBuffer) {
  std::wstring longList(300, L'h');
  ASSERT_TRUE(WritePrivateProfileStringW(L"ServerInfo", L"ServerHostList", longList.c_str(), ini.c_str()));
  EXPECT_EQ(Read(L"ServerInfo", L"ServerHostList"), longList.substr(0, 259));
  EXPECT_EQ(Read(L"ServerInfo", L"ServerHostList", L"", 301), longList);
  EXPECT_EQ(Read(L"ServerInfo", L"Missing", longList.c_str()), longList.substr(0, 259));
}

TEST_F(ProfileTest, ListsSectionsAndKeys) {
  std::wstring sections = Read(nullptr, nullptr, L"", 200);
  // Each name counts with its terminator: 11 + 11 + 9 + 6 + 6 = 43. The extra null that ends the
  // list is not in the returned length. Both spellings of the last section are listed, although a
  // lookup treats them as one.
  EXPECT_EQ(sections, std::wstring(L"BaseConfig\0UpdateInfo\0ChatFont\0Twice\0twice\0", 43));
  std::wstring keys = Read(L"baseconfig", nullptr, L"", 200);
  // 19 + 1 and 8 + 1 make 29.
  EXPECT_EQ(keys, std::wstring(L"NetLayerConfig_port\0IsUseSSL\0", 29));
  // A cut list keeps size - 2 characters and its double terminator.
  wchar_t small[8];
  // Eight places less the two closing nulls leave six characters, "BaseCo".
  EXPECT_EQ(GetPrivateProfileStringW(nullptr, nullptr, L"", small, 8, ini.c_str()), 6u);
  EXPECT_EQ(std::wstring(small, 8), std::wstring(L"BaseCo\0\0", 8));
}

// Parsing takes an optional sign and stops at the first character that is no digit: "-12abc" gives
// -12 and "4.5.13240" gives 4. Text without leading digits, an empty value and a missing key give
// the fallback. 4294967297 is 2^32 + 1 and wraps to 1. Negative results come back as their
// unsigned equivalents.
TEST_F(ProfileTest, IntegersAreParsedAsThePlatformDoes) {
  struct Case {
    const wchar_t* key;
    INT fallback;
    UINT expected;
  } cases[] = {
      {L"Negative", 5, static_cast<UINT>(-12)},
      {L"Plus", 5, 7},
      {L"Blanks", 5, 42},
      {L"NotNumber", 5, 5},
      {L"Empty", 5, 5},
      {L"Missing", -3, static_cast<UINT>(-3)},
      {L"Version", 5, 4},
      {L"IsForce", 0, 1},
      {L"Huge", 0, 1},  // 32-bit arithmetic wraps
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetPrivateProfileIntW(L"UpdateInfo", c.key, c.fallback, ini.c_str()), c.expected)
        << platform::NativePath(c.key);
  }
  EXPECT_EQ(GetPrivateProfileIntW(L"BaseConfig", L"NetLayerConfig_port", 0, ini.c_str()), 6180u);
}

TEST_F(ProfileTest, WritesKeepTheRestOfTheFile) {
  // The section is found despite its other case, and the existing line is replaced where it
  // stands.
  ASSERT_TRUE(WritePrivateProfileStringW(L"baseconfig", L"IsUseSSL", L"0", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"BaseConfig", L"NetLayerConfig_host", L"127.0.0.2", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"UpdateInfo", L"IsForce ", L"0", ini.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(L"SysSetting", L"ColseMode", L"1", ini.c_str()));
  std::string contents = Contents();
  EXPECT_NE(contents.find("stray line before any section\r\n"), std::string::npos);
  EXPECT_NE(contents.find("a line without an equals sign\r\n"), std::string::npos);
  // A new key goes right behind the last key of its section, ahead of the blank line that
  // separates it from the next one.
  EXPECT_NE(contents.find("IsUseSSL=0\r\nNetLayerConfig_host=127.0.0.2\r\n\r\n[UpdateInfo]"), std::string::npos);
  // The line was "IsForce =1"; rewriting it drops the blank before the equals sign, and the blank
  // in the argument is ignored.
  EXPECT_NE(contents.find("IsForce=0\r\n"), std::string::npos);
  // A new section is appended at the end: 14 bytes of header and 13 of key line, CRLF included,
  // are 27.
  EXPECT_EQ(contents.substr(contents.size() - 27), "[SysSetting]\r\nColseMode=1\r\n");
  EXPECT_EQ(Read(L"UpdateInfo", L"IsForce"), L"0");

  // A null value deletes the key, a null key the section.
  ASSERT_TRUE(WritePrivateProfileStringW(L"UpdateInfo", L"UpdateFile", nullptr, ini.c_str()));
  EXPECT_EQ(Read(L"UpdateInfo", L"UpdateFile"), L"none");
  EXPECT_EQ(Read(L"UpdateInfo", L"Version"), L"4.5.13240");
  ASSERT_TRUE(WritePrivateProfileStringW(L"updateinfo", nullptr, nullptr, ini.c_str()));
  EXPECT_EQ(Read(L"UpdateInfo", L"Version"), L"none");
  EXPECT_EQ(Contents().find("a line without an equals sign"), std::string::npos);  // it lay in that section
  EXPECT_EQ(Read(L"ChatFont", L"ChatFontName"), L"宋体");
  // Deleting what is not there counts as success.
  EXPECT_TRUE(WritePrivateProfileStringW(L"NoSuchSection", L"NoKey", nullptr, ini.c_str()));
}

TEST_F(ProfileTest, LineBreaksCannotSmuggleInOtherKeys) {
  // Written as it is, this value would add a section and a key of its own. The call has to refuse
  // it before touching the file, so the contents are compared whole.
  EXPECT_FALSE(WritePrivateProfileStringW(L"ServerInfo", L"ServerHostList", L"a\r\n[UpdateInfo]\r\nUpdateFile=x", ini.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Contents(), kFixture);
}

TEST_F(ProfileTest, CreatesMissingFilesAndReadsOtherEncodings) {
  std::wstring fresh = platform::WindowsPath(temp.file("CommonConfig.ini"));
  wchar_t buffer[16];
  // The default is still delivered, with its length of 1, while the last error tells that the file
  // is missing.
  EXPECT_EQ(GetPrivateProfileStringW(L"A", L"b", L"d", buffer, 16, fresh.c_str()), 1u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  ASSERT_TRUE(WritePrivateProfileStringW(L"CustomList", L"showsimple", L"1", fresh.c_str()));
  EXPECT_EQ(testsupport::ReadFile(temp.file("CommonConfig.ini")), "[CustomList]\r\nshowsimple=1\r\n");
  // A write creates the file but not the folder it would lie in.
  EXPECT_FALSE(WritePrivateProfileStringW(L"A", L"b", L"c", platform::WindowsPath(temp.file("no/dir.ini")).c_str()));

  testsupport::WriteFile(temp.file("bom.ini"), "\xEF\xBB\xBF[S]\r\nk=\xE4\xB8\xAD\r\n");
  // The mark at the start must not hide the first section header, and the write below has to keep
  // it.
  EXPECT_EQ(GetPrivateProfileStringW(L"S", L"k", L"", buffer, 16, platform::WindowsPath(temp.file("bom.ini")).c_str()), 1u);
  EXPECT_EQ(buffer[0], L'中');
  ASSERT_TRUE(WritePrivateProfileStringW(L"S", L"j", L"2", platform::WindowsPath(temp.file("bom.ini")).c_str()));
  EXPECT_EQ(testsupport::ReadFile(temp.file("bom.ini")), "\xEF\xBB\xBF[S]\r\nk=\xE4\xB8\xAD\r\nj=2\r\n");

  // UTF-16LE with its mark, including a character outside the BMP.
  std::string utf16("\xFF\xFE", 2);
  for (char16_t unit : std::u16string(u"[S]\r\nk=\U0001F600x\r\n")) {
    // Low byte first, as UTF-16LE demands.
    utf16 += static_cast<char>(unit & 0xFF);
    utf16 += static_cast<char>(unit >> 8);
  }
  testsupport::WriteFile(temp.file("utf16.ini"), utf16);
  // The emoji takes two units in the file but a single wchar_t here, so with the "x" the length is
  // 2.
  EXPECT_EQ(GetPrivateProfileStringW(L"S", L"k", L"", buffer, 16, platform::WindowsPath(temp.file("utf16.ini")).c_str()), 2u);
  EXPECT_EQ(std::wstring(buffer), L"\U0001F600x");

  // A lone surrogate reads as U+FFFD, and the names it is in still find
  // their values after a write has turned the file into UTF-8.
  std::string lone("\xFF\xFE", 2);
  for (char16_t unit : std::u16string(u"[S\xD800]\r\nk\xDC00=v\r\n")) {
    lone += static_cast<char>(unit & 0xFF);
    lone += static_cast<char>(unit >> 8);
  }
  testsupport::WriteFile(temp.file("lone.ini"), lone);
  const std::wstring loneIni = platform::WindowsPath(temp.file("lone.ini"));
  // Two characters and the entry's terminator make 3.
  ASSERT_EQ(GetPrivateProfileStringW(nullptr, nullptr, L"", buffer, 16, loneIni.c_str()), 3u);
  EXPECT_EQ(std::wstring(buffer), L"S\xFFFD");
  // Touches an unrelated section, only to have the file rewritten. The old names are then looked
  // up with the replacement character in place of the surrogates.
  ASSERT_TRUE(WritePrivateProfileStringW(L"Other", L"x", L"1", loneIni.c_str()));
  EXPECT_EQ(GetPrivateProfileStringW(L"S\xFFFD", L"k\xFFFD", L"", buffer, 16, loneIni.c_str()), 1u);
  EXPECT_EQ(std::wstring(buffer), L"v");
}

TEST_F(ProfileTest, TwoProcessesWritingOneFileLoseNothing) {
  const int kCount = 150;
  std::string helper = testsupport::BinDir() + "/platform_helper_ini";
  // Lets the environment name another helper executable in place of the one in the binary folder.
  if (const char* overridden = std::getenv("VANTREL_HELPER_INI")) helper = overridden;
  testsupport::ChildProcess first, second;
  // The helpers spell the section differently but write to the same one, each with its own key
  // prefix. With this process's 50 keys, 350 have to survive; a read and write back without a lock
  // between processes would lose some.
  ASSERT_TRUE(first.Start({helper, temp.file("Config.ini"), "Shared", "first", std::to_string(kCount)}));
  ASSERT_TRUE(second.Start({helper, temp.file("Config.ini"), "shared", "second", std::to_string(kCount)}));
  // Writes from this process's threads join in, too.
  for (int i = 0; i < 50; ++i) {
    std::wstring value = std::to_wstring(i);
    ASSERT_TRUE(WritePrivateProfileStringW(L"Shared", (L"own" + value).c_str(), value.c_str(), ini.c_str()));
  }
  ASSERT_EQ(first.Wait(std::chrono::seconds(60)), 0);
  ASSERT_EQ(second.Wait(std::chrono::seconds(60)), 0);
  for (int i = 0; i < kCount; ++i) {
    for (const wchar_t* prefix : {L"first", L"second"}) {
      // The fallback of -1 is the largest unsigned value and matches no index, so a lost key
      // cannot pass as a written one.
      EXPECT_EQ(GetPrivateProfileIntW(L"Shared", (prefix + std::to_wstring(i)).c_str(), -1, ini.c_str()), static_cast<UINT>(i));
    }
  }
  for (int i = 0; i < 50; ++i) EXPECT_EQ(GetPrivateProfileIntW(L"Shared", (L"own" + std::to_wstring(i)).c_str(), -1, ini.c_str()), static_cast<UINT>(i));
  EXPECT_EQ(Read(L"BaseConfig", L"NetLayerConfig_port"), L"6180");
}

}  // namespace
