/*
 * Checks the translation between Windows path spelling and native paths, then the module,
 * temporary, documents and current folder calls that hand out or accept such paths. Expected
 * values are mostly built by turning a native temporary path into its Windows form, so the folder
 * tests rest on the mapping tested first. Environment variables and the current directory belong
 * to the whole process, which is why tests that change them put them in place before the call they
 * steer.
 */
#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"

namespace {

// A drive prefix counts only when a separator or the end follows, so "D:/data/x.db" loses "D:"
// while "C:name" stays whole. Runs of either separator shrink to one slash, which also makes a
// server share a plain absolute path, and a trailing separator survives: "dir\\" becomes "dir/".
TEST(PathGate, MapsWindowsPathsToRealOnes) {
  struct Case {
    const wchar_t* in;
    const char* out;
  } cases[] = {
      {L"C:\\Users\\w\\Documents\\Kwellan\\Vantrel", "/Users/w/Documents/Kwellan/Vantrel"},
      {L"c:", "/"},
      {L"C:\\", "/"},
      {L"D:/data/x.db", "/data/x.db"},
      {L"\\home\\w\\Kwellan\\Vantrel\\\\Temp", "/home/w/Kwellan/Vantrel/Temp"},
      {L"\\opt\\vantrel\\//skin//horizontal_border.bmp", "/opt/vantrel/skin/horizontal_border.bmp"},
      {L"Sound\\BELL7.wav", "Sound/BELL7.wav"},
      {L"dir\\", "dir/"},
      {L"\\\\server\\share", "/server/share"},
      {L"C:name", "C:name"},  // not a drive prefix
      {L"", ""},
      {L"\\聊天\\记录.txt", "/\xE8\x81\x8A\xE5\xA4\xA9/\xE8\xAE\xB0\xE5\xBD\x95.txt"},
  };
  for (const auto& c : cases) {
    // The brackets in the failure message make an empty input visible.
    EXPECT_EQ(platform::NativePath(c.in), c.out) << platform::NativePath(std::wstring(L"[") + c.in + L"]");
  }
  EXPECT_EQ(platform::NativePath("a\\\\b//c"), "a/b/c");
}

TEST(PathGate, HandedOutPathsUseBackslashesAndMapBack) {
  // No drive letter is added; the leading backslash alone marks the path as absolute.
  std::wstring windows = platform::WindowsPath("/home/w/文档/a.txt");
  EXPECT_EQ(windows, L"\\home\\w\\文档\\a.txt");
  EXPECT_EQ(platform::NativePath(windows), "/home/w/文档/a.txt");
}

TEST(ModuleFileName, NamesTheRunningExecutableWithinTheBufferRule) {
  wchar_t path[MAX_PATH];
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  ASSERT_GT(length, 0u);
  // Strictly less, because a length equal to the buffer size is how a cut result is reported.
  ASSERT_LT(length, static_cast<DWORD>(MAX_PATH));
  std::wstring full(path, length);
  ASSERT_NE(full.find_last_of(L'\\'), std::wstring::npos);
  std::wstring name = full.substr(full.find_last_of(L'\\') + 1);
  // Holds only while the test executable's own file name begins with "test_".
  EXPECT_EQ(name.substr(0, 5), L"test_") << platform::NativePath(name);
  EXPECT_EQ(GetFileAttributesW(path) & FILE_ATTRIBUTE_DIRECTORY, 0u);

  // A short buffer gets size - 1 characters and the size back.
  wchar_t small[5];
  // Five places hold four characters and the terminator, hence the comparison with the first four
  // characters of the full path.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 5), 5u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::wstring(small), full.substr(0, 4));
}

// Gives each test its own temporary folder and points the documents folder at "Docs" inside it,
// which is not created here, so a test can see whether a call makes it.
class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VANTREL_DOCUMENTS", temp.file("Docs").c_str(), 1);
  }
  void TearDown() override { unsetenv("VANTREL_DOCUMENTS"); }
  std::wstring Wide(const std::string& native) { return platform::WindowsPath(native); }
  testsupport::TempDir temp;
};

TEST_F(FolderTest, TempPathEndsInASeparatorAndFollowsTmpdir) {
  const char* saved = std::getenv("TMPDIR");
  // Copied before the variable changes, because setenv may invalidate what getenv returned.
  std::string savedValue = saved ? saved : "";
  // Two trailing slashes check that the result ends in exactly one separator, neither doubled nor
  // missing.
  setenv("TMPDIR", (temp.path() + "//").c_str(), 1);
  wchar_t buffer[MAX_PATH];
  DWORD length = GetTempPathW(MAX_PATH, buffer);
  EXPECT_EQ(std::wstring(buffer, length), Wide(temp.path()) + L"\\");
  // Too small: the size needed, terminator included.
  EXPECT_EQ(GetTempPathW(3, buffer), length + 1);
  unsetenv("TMPDIR");
  length = GetTempPathW(MAX_PATH, buffer);
  EXPECT_EQ(std::wstring(buffer, length), L"\\tmp\\");
  // If the variable was not set at the start, it is already back in that state and nothing is to
  // be done.
  if (saved) setenv("TMPDIR", savedValue.c_str(), 1);
}

TEST_F(FolderTest, DocumentsFolderFollowsTheOverride) {
  wchar_t path[MAX_PATH];
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::wstring(path), Wide(temp.file("Docs")));
  // Asking for the path only names the folder. The next call passes TRUE for its create argument,
  // and then the folder has to exist.
  EXPECT_FALSE(PathFileExistsW(path));
  ASSERT_TRUE(SHGetSpecialFolderPathW(nullptr, path, CSIDL_PERSONAL, TRUE));
  EXPECT_TRUE(PathIsDirectoryW(path));

  // Without the override the folder is "Documents" under HOME.
  unsetenv("VANTREL_DOCUMENTS");
  setenv("HOME", temp.path().c_str(), 1);
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path), S_OK);
  EXPECT_EQ(std::wstring(path), Wide(temp.file("Documents")));
}

TEST_F(FolderTest, CreateDirectoryExMakesParentsAndReportsWhatIsThere) {
  // The doubled separator must not count as an empty folder name on the way down.
  std::wstring deep = Wide(temp.path()) + L"\\Kwellan\\Vantrel\\\\Temp";
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, deep.c_str(), nullptr), ERROR_SUCCESS);
  EXPECT_TRUE(PathIsDirectoryW(deep.c_str()));
  EXPECT_EQ(SHCreateDirectoryExW(nullptr, deep.c_str(), nullptr), ERROR_ALREADY_EXISTS);
  testsupport::WriteFile(temp.file("plain"), "x");
  // An existing file at the target, a file in place of a parent and a path that is not absolute
  // are three separate failures with a code each. A folder that is already there has its own code
  // as well.
  EXPECT_EQ(SHCreateDirectory(nullptr, (Wide(temp.path()) + L"\\plain").c_str()), ERROR_FILE_EXISTS);
  EXPECT_EQ(SHCreateDirectory(nullptr, (Wide(temp.path()) + L"\\plain\\below").c_str()), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(SHCreateDirectory(nullptr, L"relative\\folder"), ERROR_BAD_PATHNAME);
}

TEST_F(FolderTest, CurrentDirectoryRoundTrips) {
  wchar_t saved[4096];
  ASSERT_GT(GetCurrentDirectoryW(4096, saved), 0u);
  ASSERT_TRUE(SetCurrentDirectoryW(Wide(temp.path()).c_str()));
  wchar_t now[4096];
  DWORD length = GetCurrentDirectoryW(4096, now);
  EXPECT_EQ(std::wstring(now, length), Wide(temp.path()));
  // On success the length leaves out the terminator, while a buffer that is too small gets the
  // size needed with it, one more.
  EXPECT_EQ(GetCurrentDirectoryW(2, now), length + 1);
  EXPECT_FALSE(SetCurrentDirectoryW(L"\\no\\such\\folder"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Needed before the fixture goes: the temporary folder is about to be removed, and later tests
  // would otherwise start in a directory that no longer exists.
  ASSERT_TRUE(SetCurrentDirectoryW(saved));
}

}  // namespace
