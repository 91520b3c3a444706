// The updater's download, in-process: its result codes against served
// cases, its command line and the installer's name.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "InstallerPeer.h"
#include "app/StringConvert.h"
#include "updater/Download.h"

namespace fs = std::filesystem;

namespace {

// Calls the download function directly, with one peer for the suite and a fresh target folder for
// each test. Everything is saved as installer.exe, so the cases within a test meet the file left
// by the one before unless they remove it.
class DownloadCodes : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peer = new InstallerPeer;
    ASSERT_TRUE(peer->Start("127.0.0.150"));
    // Read once, on the first download.
    setenv("VANTREL_SETTINGS", peer->SettingsFile().c_str(), 1);
  }
  static void TearDownTestSuite() { delete peer; }

  // Adds the slash that the folder argument needs. The default version equals the one Place signs
  // by default, so a test that names neither has a matching pair.
  int Download(const std::string& url, const std::string& folder, const std::string& version = "4.6.0",
               platform::FileStamp* stamp = nullptr) {
    return DownloadInstaller(Utf8ToWide(url), Utf8ToWide(version), Utf8ToWide(folder + "/"), L"installer.exe",
                             nullptr, nullptr, stamp);
  }
  unsigned Mode(const std::string& path) {
    struct stat info {};
    // lstat looks at the entry itself and would not follow a link. A missing file gives 0, which
    // matches neither expected mode.
    return lstat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
  }

  static InstallerPeer* peer;
  testsupport::TempDir target;
};
InstallerPeer* DownloadCodes::peer = nullptr;

TEST_F(DownloadCodes, EachServedCaseGivesItsCode) {
  // 307207 bytes: well below the peer's limit and no whole number of kilobytes, so the last piece
  // is a partial one.
  const std::string bytes = InstallerBytes(300 * 1024 + 7);
  peer->Place("setup.exe", bytes);
  peer->Place("forged.exe", bytes, "stranger");
  peer->Place("unsigned.exe", bytes, "none");
  peer->Place("empty.exe", "");
  // A bad URL must be refused before a file is made, whereas failures to connect or send are
  // expected to leave one. Failed transfers and failed checks share UPDATE_INCOMPLETE and keep
  // their file, though never as a runnable one.
  struct Case {
    std::string what, url;
    int code;
    bool fileKept;
  } cases[] = {
      {"complete and signed", peer->Url("plain", "setup.exe"), UPDATE_OK, true},
      {"404", peer->Url("plain", "gone.exe"), UPDATE_INCOMPLETE, true},
      {"no length", peer->Url("nolength", "setup.exe"), UPDATE_INCOMPLETE, true},
      {"short body", peer->Url("short", "setup.exe"), UPDATE_INCOMPLETE, true},
      {"another key's signature", peer->Url("plain", "forged.exe"), UPDATE_INCOMPLETE, true},
      {"no manifest", peer->Url("plain", "unsigned.exe"), UPDATE_INCOMPLETE, true},
      {"empty installer, signed", peer->Url("plain", "empty.exe"), UPDATE_OK, true},
      {"no name after the last /", peer->Url("plain", ""), UPDATE_BAD_URL, false},
      {"empty url", "", UPDATE_BAD_URL, false},
      {"nobody listens", "http://127.0.0.151/plain/setup.exe", UPDATE_SEND, true},
      {"no http:// (no host)", "127.0.0.150/plain/setup.exe", UPDATE_CONNECT, true},
  };
  for (const Case& test : cases) {
    // Removed so that a file found afterwards is this case's own.
    fs::remove(target.file("installer.exe"));
    platform::FileStamp stamp;
    EXPECT_EQ(Download(test.url, target.path(), "4.6.0", &stamp), test.code) << test.what;
    EXPECT_EQ(fs::exists(target.file("installer.exe")), test.fileKept) << test.what;
    if (!test.fileKept) continue;
    // Runnable only once checked, and then only by its owner.
    EXPECT_EQ(Mode(target.file("installer.exe")), test.code == UPDATE_OK ? 0700u : 0600u) << test.what;
    if (test.code == UPDATE_OK) {
      // The expected bytes hang on the case's label, so rewording "complete and signed" in the
      // table changes what is compared. The other accepted case is the empty installer.
      const std::string expected = test.what == "complete and signed" ? bytes : "";
      EXPECT_EQ(testsupport::ReadFile(target.file("installer.exe")), expected);
      EXPECT_EQ(stamp.size, expected.size());
      EXPECT_GT(stamp.modified, 0);
    }
  }
  EXPECT_EQ(Download(peer->Url("plain", "setup.exe"), target.file("no such folder")), UPDATE_CREATE_FILE);
  // Called directly because the helper would turn an empty folder into "/".
  EXPECT_EQ(DownloadInstaller(Utf8ToWide(peer->Url("plain", "setup.exe")), L"4.6.0", L"", L"installer.exe", nullptr,
                              nullptr),
            UPDATE_CREATE_FILE);
}

// A signature binds the bytes to one name and one version: a file signed
// once cannot come back as another, older or unannounced version.
TEST_F(DownloadCodes, TheManifestMustVouchForNameBytesAndVersion) {
  // 20480 bytes, so the size 20481 signed for longer.exe below is off by just one.
  const std::string bytes = InstallerBytes(20 * 1024);
  // The first two files are later announced under exactly the version they were signed with. What
  // refuses them is that this version is not newer than the running one.
  peer->Place("current.exe", bytes, "product", "4.5.13240");
  peer->Place("old.exe", bytes, "product", "4.5.100");
  peer->Place("later.exe", bytes, "product", "4.7.0");
  // Place signs each of these correctly, then Sign replaces the manifest with one that is wrong in
  // a single point: name, digest or size. The signature itself is the product's every time.
  peer->Place("renamed.exe", bytes);
  peer->Sign("renamed.exe", "product", "4.6.0", {"--name", "setup.exe"});
  peer->Place("other.exe", bytes);
  peer->Sign("other.exe", "product", "4.6.0", {"--sha256", std::string(64, '0')});
  peer->Place("longer.exe", bytes);
  peer->Sign("longer.exe", "product", "4.6.0", {"--size", "20481"});
  // later.exe appears three times with the same 4.7.0 manifest. Announced as 4.6.0 it is refused,
  // announced as 4.7.0 it passes, and with nothing announced being newer is enough.
  struct Case {
    std::string what, name, announced;
    int code;
  } cases[] = {
      {"the running version", "current.exe", "4.5.13240", UPDATE_INCOMPLETE},
      {"an older version", "old.exe", "4.5.100", UPDATE_INCOMPLETE},
      {"not the announced version", "later.exe", "4.6.0", UPDATE_INCOMPLETE},
      {"announced and newer", "later.exe", "4.7.0", UPDATE_OK},
      {"nothing announced, newer", "later.exe", "", UPDATE_OK},
      {"signed under another name", "renamed.exe", "4.6.0", UPDATE_INCOMPLETE},
      {"another file's digest", "other.exe", "4.6.0", UPDATE_INCOMPLETE},
      {"another size", "longer.exe", "4.6.0", UPDATE_INCOMPLETE},
  };
  for (const Case& test : cases) {
    EXPECT_EQ(Download(peer->Url("plain", test.name), target.path(), test.announced), test.code) << test.what;
    // The target is not cleared between cases. The accepted later.exe leaves a file with mode
    // 0700, and the refused renamed.exe after it must bring that back to 0600.
    EXPECT_EQ(Mode(target.file("installer.exe")), test.code == UPDATE_OK ? 0700u : 0600u) << test.what;
  }
}

// Above the deployment's limit (2 MiB for the peer) nothing is kept, with
// or without a length announced.
TEST_F(DownloadCodes, AnInstallerOverTheLimitStopsAndIsRemoved) {
  // 3145728 bytes against a limit of 2097152. In "plain" the announced length can give the excess
  // away; in "nolength" it shows only as the bytes arrive. Other incomplete downloads keep their
  // file, this one must not.
  peer->Place("huge.exe", InstallerBytes(3 << 20));
  for (const char* mode : {"plain", "nolength"}) {
    EXPECT_EQ(Download(peer->Url(mode, "huge.exe"), target.path()), UPDATE_INCOMPLETE) << mode;
    EXPECT_FALSE(fs::exists(target.file("installer.exe"))) << mode;
  }
}

// A download replaces an older file of the same name.
TEST_F(DownloadCodes, AnOlderFileIsReplaced) {
  peer->Place("small.exe", "new installer");
  // The old file has 5000 bytes and the new one 13, so a file overwritten without being cut would
  // show its old tail.
  testsupport::WriteFile(target.file("installer.exe"), std::string(5000, 'x'));
  EXPECT_EQ(Download(peer->Url("plain", "small.exe"), target.path()), UPDATE_OK);
  EXPECT_EQ(testsupport::ReadFile(target.file("installer.exe")), "new installer");
}

TEST(UpdateArgs, TheCommandLineSplitsAtTheFirstTwoBars) {
  // With a single bar the version is dropped, not taken: "4.6.0" alone after the URL gives an
  // empty version. Bars after the second belong to the last field, hence "1|x", and a space does
  // not end the URL.
  struct Case {
    std::wstring line, url, version, force;
  } cases[] = {
      {L"http://h/a.exe|4.6.0|1", L"http://h/a.exe", L"4.6.0", L"1"},
      {L"http://h/a.exe|4.6.0|0", L"http://h/a.exe", L"4.6.0", L"0"},
      {L"http://h/a b.exe", L"http://h/a b.exe", L"", L""},
      {L"http://h/a.exe|4.6.0", L"http://h/a.exe", L"", L""},
      {L"http://h/a.exe||", L"http://h/a.exe", L"", L""},
      {L"http://h/a.exe|4.6.0|1|x", L"http://h/a.exe", L"4.6.0", L"1|x"},
      {L"", L"", L"", L""},
  };
  for (const Case& test : cases) {
    const CUpdateArgs args = ParseUpdateArgs(test.line);
    EXPECT_EQ(args.url, test.url) << WideStringToUtf8(test.line);
    EXPECT_EQ(args.version, test.version) << WideStringToUtf8(test.line);
    EXPECT_EQ(args.isForce, test.force) << WideStringToUtf8(test.line);
  }
}

TEST(UpdateArgs, TheInstallerIsAFreshGuidWithTheUrlsExtension) {
  struct Case {
    std::wstring url;
    std::string extension;
  } cases[] = {{L"http://h/setup.exe", ".exe"},
               {L"http://h/setup.msi", ".msi"},
               {L"http://h/setup", ".exe"},
               {L"http://h.example/setup", ".example/setup"}};
  for (const Case& test : cases) {
    const std::string name = WideStringToUtf8(MakeInstallerName(test.url));
    // Checks the form alone: 32 hex digits and the extension, with .exe filled in when the URL has
    // no dot.
    EXPECT_TRUE(IsFreshInstallerName(name, test.extension)) << name;
  }
  // The same URL twice must give two names, which the check of the form cannot tell.
  EXPECT_NE(MakeInstallerName(L"http://h/setup.exe"), MakeInstallerName(L"http://h/setup.exe"));
}

TEST(UpdateArgs, EveryCodeHasItsText) {
  // Keyed by number rather than by constant, so renumbering a code shows up here. Codes 104, 107,
  // 108, 109, 111 and 112 deliberately expect the same text, while 105 has its own for a server
  // that cannot be reached.
  const std::map<int, std::string> texts = {
      {101, "下载文件成功，准备安装程序！"},   {102, "更新过程中出错，创建文件失败！"},
      {103, "更新过程中出错,错误的url地址！"}, {104, "更新失败，从服务器获取数据异常！"},
      {105, "更新失败，未能连接至服务器！"},   {107, "更新失败，从服务器获取数据异常！"},
      {108, "更新失败，从服务器获取数据异常！"}, {109, "更新失败，从服务器获取数据异常！"},
      {111, "更新失败，从服务器获取数据异常！"}, {112, "更新失败，从服务器获取数据异常！"},
      {113, "更新中出现错误！"}};
  for (const auto& [code, text] : texts) EXPECT_EQ(WideStringToUtf8(UpdateResultText(code)), text) << code;
}

}  // namespace
