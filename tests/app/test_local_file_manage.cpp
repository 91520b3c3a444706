/*
 * Checks the folders the program makes below Documents and beside its executable, the rule for
 * names that become part of a path, the access rights of what is written, and the grey copies of
 * images. The folder getters tested here create what they return, so the tests call them and then
 * look at the disk. SetUserFolderName moves later paths from the product folder into the user's
 * own. That name lasts as long as the process, so tests that set it run only where InOwnFolder
 * reports true.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "atlimage.h"
#include "tests/app/OwnFolder.h"
#include "tests/support/TestSupport.h"
#include "win/file.h"

namespace {

using testsupport::ReadFile;

// A missing path and an ordinary file both give false. The path is turned from the Windows form
// into the native one before stat sees it.
bool IsFolder(const std::wstring& path) {
  struct stat info {};
  return stat(platform::NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

class Folders : public ::testing::Test {
 protected:
  void SetUp() override { setenv("VANTREL_DOCUMENTS", documents.path().c_str(), 1); }
  std::wstring Documents() { return platform::WindowsPath(documents.path()); }
  testsupport::TempDir documents;
};

TEST_F(Folders, LayoutBelowDocuments) {
  if (!owntest::InOwnFolder()) return;
  const std::wstring product = Documents() + L"\\Kwellan\\Vantrel";
  EXPECT_EQ(GetDocumentsFolder(), Documents());
  EXPECT_EQ(GetProductFolder(), product);
  // Before login the user folder is the product folder, without doubled separators.
  EXPECT_EQ(GetTempFolder(), product + L"\\Temp");
  // The second call meets the folder that the first one made and must return the same path.
  EXPECT_EQ(GetTempFolder(), product + L"\\Temp");
  EXPECT_EQ(GetAvatarFolder(), product + L"\\Avatar");
  SetUserFolderName(L"\u738B\u5C0F\u4E8C");
  const std::wstring user = product + L"\\\u738B\u5C0F\u4E8C";
  // The getters run while the table is filled, after the login above. The database getters take
  // their own user name: bob gets his folder although another user is logged in, and an empty name
  // drops that level without leaving a doubled separator. A trailing backslash given to
  // GetProductSubFolder is kept.
  struct {
    std::wstring got;
    std::wstring expected;
  } cases[] = {
      {GetTempFolder(), user + L"\\Temp"},
      {GetAvatarFolder(), user + L"\\Avatar"},
      {GetProductSubFolder(UserFolderName), user},
      {GetProductSubFolder(L"Avatar\\"), product + L"\\Avatar\\"},
      {GetDataBaseFolder(L"bob"), product + L"\\bob\\DataBase"},
      {GetPluginDataBaseFolder(L"bob"), product + L"\\bob\\DataBase\\Plugin"},
      {GetBackupDataBaseFolder(L""), product + L"\\DataBase\\Backup"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got, c.expected);
    EXPECT_TRUE(IsFolder(c.got)) << WideStringToUtf8(c.got);
  }
  const std::wstring module = GetModuleFolder();
  EXPECT_EQ(platform::NativePath(module), owntest::OwnFolder());
  EXPECT_EQ(module.back(), L'\\');
  const std::string log = GetLogFolder();
  // The log folder is UTF-8 text and ends with a slash, as the path given to CRunLog::Open does in
  // the other tests.
  EXPECT_EQ(log, WideStringToUtf8(module) + "log/");
  EXPECT_TRUE(IsFolder(Utf8ToWide(log)));
}

// Dots are refused only when the whole name is one or two of them, so a..b and ... pass.
// Separators, the colon, wildcards, quotes, angle brackets, the bar and control characters are
// refused anywhere in the name, since each could change which path is meant or make the name
// invalid on Windows.
TEST(FolderEntry, NamesFromOutsideStayInsideTheirFolder) {
  struct Case {
    std::wstring name;
    bool usable;
  } cases[] = {
      {L"waiter001", true},
      {L"\u738B\u5C0F\u4E8C", true},
      {L"a..b", true},
      {L"...", true},
      {L"shop-waiter@x.com", true},
      {L"", false},
      {L".", false},
      {L"..", false},
      {L"../../../escaped", false},
      {L"..\\..\\escaped", false},
      {L"a/b", false},
      {L"/etc", false},
      {L"C:x", false},
      {L"tab\there", false},
      {L"del\x7F", false},
      {L"a*b", false},
      {L"a?b", false},
      {L"a|b", false},
      {L"a\"b", false},
      {L"<a>", false},
  };
  for (const Case& test : cases) {
    const std::string name = WideStringToUtf8(test.name);
    EXPECT_EQ(test.usable, IsFolderEntryName(test.name)) << name;
    // The preset text shows that a refused name leaves the output alone, so a caller must check
    // the result before using the path.
    std::wstring path = L"untouched";
    EXPECT_EQ(test.usable, JoinInFolder(L"C:\\Docs", test.name, path)) << name;
    EXPECT_EQ(test.usable ? L"C:\\Docs\\" + test.name : L"untouched", path) << name;
  }
  // One separator, whether or not the folder ends with one.
  std::wstring path;
  ASSERT_TRUE(JoinInFolder(L"C:\\Docs\\", L"x.png", path));
  EXPECT_EQ(L"C:\\Docs\\x.png", path);
}

TEST_F(Folders, AnAccountThatIsNoFolderNameIsRefused) {
  if (!owntest::InOwnFolder()) return;
  testsupport::TempDir logs;
  // The log goes to a folder of this test, so that the message about the refused name can be
  // looked up below.
  CRunLog::Instance().Open((logs.path() + "/").c_str());
  const std::wstring product = Documents() + L"\\Kwellan\\Vantrel";
  // Three levels up from the product folder is the folder that holds the
  // test's Documents.
  const std::string escaped = "escaped-" + std::to_string(getpid());
  const std::string outside = documents.path() + "/../" + escaped;
  EXPECT_FALSE(SetUserFolderName(Utf8ToWide("../../../" + escaped)));
  // A refusal before login leaves the program in its state before login: no user name, paths
  // directly below the product folder and no user file.
  EXPECT_TRUE(UserFolderName.empty());
  EXPECT_EQ(product + L"\\Temp", GetTempFolder());
  EXPECT_TRUE(GetUserConfigIniPath().empty());
  EXPECT_FALSE(IsFolder(Utf8ToWide(outside)));
  EXPECT_NE(std::string::npos, ReadFile(CRunLog::Instance().GetLogFilePath()).find("refused"));

  EXPECT_TRUE(SetUserFolderName(L"waiter001"));
  // A refusal after login keeps the accepted user; it does not fall back to the product folder.
  EXPECT_FALSE(SetUserFolderName(L".."));
  EXPECT_EQ(L"waiter001", UserFolderName);
  EXPECT_EQ(product + L"\\waiter001\\Temp", GetTempFolder());
}

// Everything the program keeps below Documents and beside itself is the
// user's alone, whatever the umask the program was started with.
void ExpectPrivateTree(const std::string& root) {
  // The iterator visits what lies below the root but not the root itself, so callers pass a folder
  // whose contents matter.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat info {};
    // lstat looks at the entry itself, so a symbolic link is not judged by the rights of its
    // target.
    ASSERT_EQ(0, lstat(entry.path().c_str(), &info));
    // Folders need the execute bit to be entered, files do not. The mask 07777 includes the
    // setuid, setgid and sticky bits, which must be clear as well.
    EXPECT_EQ(S_ISDIR(info.st_mode) ? 0700u : 0600u, info.st_mode & 07777) << entry.path();
  }
}

// The umask is set before anything is created, because it acts only at creation. It can only take
// bits away: a file requested with 0666 ends as 0666 under mask 0 and as 0644 under 022. Both
// tests therefore pass only if the program asks for narrow rights itself.
void WritePrivateData(mode_t mask, const std::string& documents) {
  umask(mask);
  ASSERT_TRUE(SetUserFolderName(L"waiter001"));
  ASSERT_TRUE(SetUserConfigString(L"Section", L"Key", L"value"));
  // Called only to create the folder, so that the tree to be checked has one more entry.
  GetAvatarFolder();
  CRunLog::Instance().Open(GetLogFolder().c_str());
  RUNLOG(LOG_ERROR, "a line");
  // Makes sure that the setting reached the disk, so the check of the tree does not pass on a file
  // that was never written.
  EXPECT_NE(std::string::npos, ReadFile(documents + "/Kwellan/Vantrel/waiter001/Config.ini").find("value"));
  ExpectPrivateTree(documents + "/Kwellan");
  ExpectPrivateTree(owntest::OwnFolder() + "log");
}

TEST_F(Folders, PrivateWithUmaskZero) {
  if (!owntest::InOwnFolder()) return;
  WritePrivateData(0, documents.path());
}

TEST_F(Folders, PrivateWithUmask022) {
  if (!owntest::InOwnFolder()) return;
  WritePrivateData(022, documents.path());
}

TEST_F(Folders, CreationFailureIsLoggedExistingFolderIsNot) {
  testsupport::TempDir logs;
  CRunLog::Instance().Open((logs.path() + "/").c_str());
  // An ordinary file stands where a parent folder would have to be, so creating the folder below
  // it must fail.
  testsupport::WriteFile(documents.file("file"), "x");
  CreateFolder(Documents() + L"\\file\\sub");
  CreateFolder(Documents());
  const std::string log = ReadFile(CRunLog::Instance().GetLogFilePath());
  EXPECT_NE(log.find("创建文件夹失败，错误码：["), std::string::npos) << log;
  EXPECT_NE(log.find("]，文件夹:[" + WideStringToUtf8(Documents()) + "\\file\\sub]\n"), std::string::npos) << log;
  // The bracket right after the path makes the difference: the failure message also contains the
  // Documents path, but there \file\sub follows it. Only a message about Documents itself would
  // match.
  EXPECT_EQ(log.find(WideStringToUtf8(Documents()) + "]"), std::string::npos);
}

TEST_F(Folders, EnsureFileExistsKeepsContents) {
  const std::wstring path = Documents() + L"\\Config.ini";
  EnsureFileExists(path);
  EXPECT_EQ(ReadFile(documents.file("Config.ini")), "");
  testsupport::WriteFile(documents.file("Config.ini"), "[a]\r\n");
  EnsureFileExists(path);
  EXPECT_EQ(ReadFile(documents.file("Config.ini")), "[a]\r\n");
}

TEST_F(Folders, GreyImages) {
  // A 4-bit palette image gets a 16-entry grey palette and keeps its depth.
  CImage palette;
  ASSERT_TRUE(palette.Create(4, 4, 4));
  std::vector<RGBQUAD> table(16);
  // RGBQUAD lists blue, green, red. Entry 5 is blue 80, green 5 and red 200, so its grey is 285 /
  // 3 = 95. The largest blue, 15 * 16 = 240, still fits a byte.
  for (int i = 0; i < 16; ++i) table[i] = RGBQUAD{static_cast<BYTE>(i * 16), static_cast<BYTE>(i), 200, 0};
  palette.SetColorTable(0, 16, table.data());
  ASSERT_EQ(palette.Save((Documents() + L"\\p.bmp").c_str()), S_OK);
  LoadImageGray(Documents() + L"\\p.bmp", Documents() + L"\\p_offline.bmp");
  CImage grey;
  ASSERT_EQ(grey.Load((Documents() + L"\\p_offline.bmp").c_str()), S_OK);
  EXPECT_EQ(grey.GetBPP(), 4);
  std::vector<RGBQUAD> out(16);
  grey.GetColorTable(0, 16, out.data());
  for (int i = 0; i < 16; ++i) {
    const BYTE g = static_cast<BYTE>((200 + i + i * 16) / 3);
    EXPECT_EQ(out[i].rgbRed, g);
    EXPECT_EQ(out[i].rgbGreen, g);
    EXPECT_EQ(out[i].rgbBlue, g);
  }

  CImage colour;
  ASSERT_TRUE(colour.Create(2, 1, 24));
  colour.SetPixel(0, 0, RGB(10, 20, 30));
  colour.SetPixel(1, 0, RGB(255, 255, 254));
  ASSERT_EQ(colour.Save((Documents() + L"\\c.png").c_str()), S_OK);
  LoadImageGray(Documents() + L"\\c.png", Documents() + L"\\c_offline.png");
  ASSERT_EQ(grey.Load((Documents() + L"\\c_offline.png").c_str()), S_OK);
  // Grey is the plain mean of the three channels, rounded down: 60 / 3 = 20 for the first pixel
  // and 764 / 3 = 254 for the second.
  EXPECT_EQ(grey.GetPixel(0, 0), RGB(20, 20, 20));
  EXPECT_EQ(grey.GetPixel(1, 0), RGB(254, 254, 254));

  // A source that cannot be loaded must leave no target file behind, not even an empty one.
  LoadImageGray(Documents() + L"\\missing.png", Documents() + L"\\missing_offline.png");
  EXPECT_EQ(access(documents.file("missing_offline.png").c_str(), F_OK), -1);
}

}  // namespace
