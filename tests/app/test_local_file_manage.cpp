#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "atlimage.h"
#include "tests/app/OwnFolder.h"
#include "tests/support/TestSupport.h"
#include "win/file.h"

namespace {

using testsupport::ReadFile;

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
  EXPECT_EQ(GetTempFolder(), product + L"\\Temp");
  EXPECT_EQ(GetAvatarFolder(), product + L"\\Avatar");
  SetUserFolderName(L"\u738B\u5C0F\u4E8C");
  const std::wstring user = product + L"\\\u738B\u5C0F\u4E8C";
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
  EXPECT_EQ(log, WideStringToUtf8(module) + "log/");
  EXPECT_TRUE(IsFolder(Utf8ToWide(log)));
}

TEST_F(Folders, CreationFailureIsLoggedExistingFolderIsNot) {
  testsupport::TempDir logs;
  CRunLog::Instance().Open((logs.path() + "/").c_str());
  testsupport::WriteFile(documents.file("file"), "x");
  CreateFolder(Documents() + L"\\file\\sub");
  CreateFolder(Documents());
  const std::string log = ReadFile(CRunLog::Instance().GetLogFilePath());
  EXPECT_NE(log.find("创建文件夹失败，错误码：["), std::string::npos) << log;
  EXPECT_NE(log.find("]，文件夹:[" + WideStringToUtf8(Documents()) + "\\file\\sub]\n"), std::string::npos) << log;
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
  EXPECT_EQ(grey.GetPixel(0, 0), RGB(20, 20, 20));
  EXPECT_EQ(grey.GetPixel(1, 0), RGB(254, 254, 254));

  LoadImageGray(Documents() + L"\\missing.png", Documents() + L"\\missing_offline.png");
  EXPECT_EQ(access(documents.file("missing_offline.png").c_str(), F_OK), -1);
}

}  // namespace
