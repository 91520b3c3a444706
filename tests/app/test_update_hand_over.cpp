/*
 * Tests how the client hands over to a downloaded installer, using a copy of the test program
 * because a successful start ends the process. InOwnFolder is true inside the copy, which plays
 * the client, and false in the parent, which then checks the traces in its work folder: the
 * questions asked and the file the installer script writes. Only the updater test checks inside
 * the copy. Folders and the prepared answer reach the copy through environment variables. In the
 * copy an installer is placed first, then recorded with its stamp, and only then is the code under
 * test called.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/IniConfig.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "app/UpdateHandOver.h"
#include "shellapi.h"
#include "tests/app/OwnFolder.h"
#include "tests/support/TestSupport.h"
#include "windows.h"
#include "win/file.h"

namespace {

// The message box answers as VANTREL_BOX_ANSWER says and records each
// question ("type|text" lines) in VANTREL_BOX_LOG.
int AnsweringBox(HWND, LPCWSTR text, int type, int, LPCWSTR) {
  if (const char* log = getenv("VANTREL_BOX_LOG")) {
    FILE* file = fopen(log, "a");
    fprintf(file, "%d|%s\n", type, WideStringToUtf8(text).c_str());
    fclose(file);
  }
  const char* answer = getenv("VANTREL_BOX_ANSWER");
  // Without a prepared answer the box counts as accepted, since 1 is the OK button and 2 is
  // Cancel.
  return answer ? atoi(answer) : 1;
}

// Runs during static initialisation, so the box is replaced before a test starts, in the parent
// and in the copy alike, and no real dialog can block the run.
const bool boxRegistered = (SetUpdateMessageBox(&AnsweringBox), true);

using testsupport::ReadFile;

TEST(CompareVersion, Numeric) {
  struct {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {{"4.5.13240", "4.10.0", -1}, {"4.5", "4.5.0", 0},         {"4.5.13240", "4.5.13240", 0},
               {"5.0.0", "4.9.9", 1},       {"4.5.13241", "4.5.13240", 1}, {"", "0.0.0", 0},
               {"x.y", "0", 0},             {"4.5.13240", "", 1}};
  for (const auto& c : cases) {
    const int result = CompareVersion(c.a, c.b);
    // Reduces the result to -1, 0 or 1, as these cases fix only its sign. Missing and non-numeric
    // parts count as 0, so "4.5" equals "4.5.0" and "x.y" equals "0".
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
  }
  // The size of the result is fixed here too: it is the difference of the first parts that differ,
  // 7 - 5.
  EXPECT_EQ(CompareVersion("4.7.1", "4.5.9"), 2);
}

void WriteScript(const std::string& path, const std::string& marker) {
  // The script stores its first argument unchanged and without a line feed, so a test can compare
  // it exactly.
  testsupport::WriteFile(path, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker + "'\n");
  chmod(path.c_str(), 0755);
}

bool AppearsWithin(const std::string& path, std::chrono::seconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (access(path.c_str(), F_OK) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// The installer as the updater leaves it: a script in the private download
// folder (below XDG_CACHE_HOME of the copy), marked runnable, with its stamp
// in the record.
class HandOver : public ::testing::Test {
 protected:
  // The values name folders of the parent's fixture, so what the copy leaves there can be read
  // after it has ended.
  std::map<std::string, std::string> Env(const char* answer) {
    return {{"XDG_CACHE_HOME", cache.path()}, {"VANTREL_BOX_LOG", work.file("boxes")},
            {"VANTREL_BOX_ANSWER", answer}, {"VANTREL_WORK", work.path()}};
  }
  // For use inside the copy, which learns the parent's work folder from the environment.
  static std::string Work(const char* name) { return std::string(getenv("VANTREL_WORK")) + "/" + name; }
  static std::string DownloadFolder() { return platform::NativePath(platform::DownloadedProgramFolder()); }

  // Inside the copy: an installer script at `path`, marked as the updater
  // marks a checked download.
  static platform::FileStamp PlaceInstaller(const std::string& path, const char* interpreter = "/bin/sh") {
    // The script leaves a marker file when it runs; a missing interpreter makes a file that passes
    // the checks but cannot start.
    testsupport::WriteFile(path, std::string("#!") + interpreter + "\nprintf 'ran' > '" + Work("installed") + "'\n");
    platform::FileStamp stamp;
    // Besides marking the file, this fills in the size and time that Record stores for the later
    // comparison.
    EXPECT_TRUE(platform::MarkOwnProgram(Utf8ToWide(path), &stamp));
    return stamp;
  }
  // "../" as often as it takes from the download folder to the root.
  static std::string ToRoot() {
    std::string up;
    // Starting at index 1 skips the root slash: "/a/b/" has two more, which gives "../../".
    for (size_t slash = DownloadFolder().find('/', 1); slash != std::string::npos;
         slash = DownloadFolder().find('/', slash + 1))
      up += "../";
    return up;
  }
  static std::string Installer() { return DownloadFolder() + "0123456789abcdef0123456789abcdef.exe"; }
  // Inside the copy: records an installer of `version` and `forced`.
  static void Record(const std::string& file, const char* version, const char* forced,
                     const platform::FileStamp& stamp) {
    const std::wstring ini = GetCommonConfigIniPath();
    WritePrivateProfileStringW(L"UpdateInfo", L"UpdateFile", Utf8ToWide(file).c_str(), ini.c_str());
    WritePrivateProfileStringW(L"UpdateInfo", L"IsForce ", Utf8ToWide(forced).c_str(), ini.c_str());
    WritePrivateProfileStringW(L"UpdateInfo", L"Version", Utf8ToWide(version).c_str(), ini.c_str());
    // Size and time must be those of the file on disk, or the installer is refused before any
    // question.
    WritePrivateProfileStringW(L"UpdateInfo", L"FileSize", std::to_wstring(stamp.size).c_str(), ini.c_str());
    WritePrivateProfileStringW(L"UpdateInfo", L"FileTime", std::to_wstring(stamp.modified).c_str(), ini.c_str());
  }
  static std::wstring RecordedFile() {
    std::wstring file;
    GetCommonConfigString(L"UpdateInfo", file, L"UpdateFile");
    return file;
  }

  testsupport::TempDir cache;
  testsupport::TempDir work;
};

// As AnsweringBox logs it: the box type 0, a bar, the text and a line feed.
const char kDropped[] = "0|新版本安装程序无法启动，本次将继续使用当前版本，稍后将重新下载更新。\n";

TEST_F(HandOver, DeclinedOfferRunsNothing) {
  if (owntest::InOwnFolder(Env("2"))) {
    const platform::FileStamp stamp = PlaceInstaller(Installer());
    Record(Installer(), "", "0", stamp);  // an empty version is always offered
    EXPECT_FALSE(RunDownloadedUpdate());
    Record(Installer(), "4.5.13240", "0", stamp);  // not newer: not offered
    EXPECT_FALSE(RunDownloadedUpdate());
    Record(Installer() + ".missing", "9.0.0", "0", stamp);
    EXPECT_FALSE(RunDownloadedUpdate());
    // Declining keeps the record, unlike a refused installer, whose record is cleared.
    EXPECT_FALSE(RecordedFile().empty());  // a declined offer comes again
    return;
  }
  // Three calls but one question: only the record with the empty version led to an offer.
  EXPECT_EQ(ReadFile(work.file("boxes")),
            "1|检测到已下载的新版本客户端更新，点击“确定”将安装新版本的客户端,点击“取消”将放弃更新\n");
  EXPECT_FALSE(AppearsWithin(work.file("installed"), std::chrono::seconds(0)));
}

TEST_F(HandOver, AcceptedOfferRunsInstallerAndExits) {
  if (owntest::InOwnFolder(Env("1"))) {
    // The installer is placed while the arguments are evaluated, so it exists before the record is
    // written.
    Record(Installer(), "4.5.13241", "0", PlaceInstaller(Installer()));
    RunDownloadedUpdate();
    // Reached only if the call returns; a started installer must end this process.
    ADD_FAILURE() << "the process goes on after starting the installer";
    return;
  }
  // The installer runs as a process of its own and may finish after the copy has ended, hence the
  // wait.
  EXPECT_TRUE(AppearsWithin(work.file("installed"), std::chrono::seconds(10)));
  EXPECT_EQ(ReadFile(work.file("boxes")).substr(0, 2), "1|");
}

TEST_F(HandOver, ForcedInstallerCannotBeDeclined) {
  // The answer 2 would decline an ordinary offer; here it must make no difference.
  if (owntest::InOwnFolder(Env("2"))) {
    Record(Installer(), "5.0.0", "1", PlaceInstaller(Installer()));
    RunDownloadedUpdate();
    ADD_FAILURE() << "the process goes on after starting the installer";
    return;
  }
  EXPECT_TRUE(AppearsWithin(work.file("installed"), std::chrono::seconds(10)));
  EXPECT_EQ(ReadFile(work.file("boxes")), "0|检测到已下载的新版本客户端强制更新,程序将会强制安装更新！\n");
}

// Anything but the checked file, where the updater left it, is refused
// before the user is asked; the record goes and the user hears of it once.
TEST_F(HandOver, AnythingButTheCheckedInstallerIsDroppedOnce) {
  testsupport::TempDir elsewhere;
  auto env = Env("1");
  env["VANTREL_OUTSIDE"] = elsewhere.path();
  if (owntest::InOwnFolder(env)) {
    testsupport::TempDir logs;
    CRunLog::Instance().Open((logs.path() + "/").c_str());
    const std::string outside = std::string(getenv("VANTREL_OUTSIDE")) + "/setup.exe";
    const std::string link = DownloadFolder() + "link.exe";
    // The stamp is the true one for this file, so the cases that use it can fail only because of
    // where the file lies.
    const platform::FileStamp outsideStamp = PlaceInstaller(outside);
    symlink(outside.c_str(), link.c_str());
    const platform::FileStamp stamp = PlaceInstaller(Installer());
    // Each altered stamp is off by one in a single field, which shows that time and size are both
    // compared, and compared exactly.
    platform::FileStamp later = stamp;
    later.modified += 1;
    platform::FileStamp longer = stamp;
    longer.size += 1;
    // Each case breaks one condition. The climbing path begins with the download folder, goes up
    // to the root and down again to the outside file, so comparing the start of the path alone
    // would let it through.
    struct Case {
      const char* what;
      std::string file;
      platform::FileStamp stamp;
    } cases[] = {
        {"outside the folder", outside, outsideStamp},
        {"climbing out of it", DownloadFolder() + ToRoot() + outside.substr(1), outsideStamp},
        {"a link in it", link, outsideStamp},
        {"changed since (time)", Installer(), later},
        {"changed since (size)", Installer(), longer},
    };
    for (const Case& test : cases) {
      Record(test.file, "9.0.0", "1", test.stamp);
      EXPECT_FALSE(RunDownloadedUpdate()) << test.what;
      EXPECT_TRUE(RecordedFile().empty()) << test.what;
      // The record is empty by now, so the second call finds nothing and must not show another
      // box.
      EXPECT_FALSE(RunDownloadedUpdate()) << test.what << ": told twice";
    }
    // Others may read it: not as the updater left it.
    chmod(Installer().c_str(), 0755);
    // Changing the mode leaves size and modification time alone, so the stamp still fits and only
    // the permissions differ.
    Record(Installer(), "9.0.0", "0", stamp);
    EXPECT_FALSE(RunDownloadedUpdate());
    const std::string log = ReadFile(CRunLog::Instance().GetLogFilePath());
    EXPECT_NE(log.find("the downloaded installer is not the one the updater checked: ["), std::string::npos) << log;
    return;
  }
  std::string sixTimes;
  // Five cases from the table and the one with changed permissions, with one box for each.
  for (int i = 0; i < 6; ++i) sixTimes += kDropped;
  EXPECT_EQ(ReadFile(work.file("boxes")), sixTimes);
  EXPECT_FALSE(AppearsWithin(work.file("installed"), std::chrono::seconds(1)));
}

// A forced installer that cannot start locks no one out: the client goes on
// and the record goes.
TEST_F(HandOver, AnInstallerThatDoesNotStartLetsTheClientGoOn) {
  if (owntest::InOwnFolder(Env("1"))) {
    // The file passes every check, but the system cannot run it without its interpreter.
    Record(Installer(), "9.0.0", "1", PlaceInstaller(Installer(), "/nonexistent/interpreter"));
    EXPECT_FALSE(RunDownloadedUpdate());
    EXPECT_TRUE(RecordedFile().empty());
    EXPECT_FALSE(RunDownloadedUpdate());
    return;
  }
  // The forced notice comes first, as the failure shows only at the start; the second call adds
  // nothing.
  EXPECT_EQ(ReadFile(work.file("boxes")),
            std::string("0|检测到已下载的新版本客户端强制更新,程序将会强制安装更新！\n") + kDropped);
}

TEST_F(HandOver, UpdaterStartsUnlessTheRecordIsCurrent) {
  if (owntest::InOwnFolder(Env("1"))) {
    const platform::FileStamp stamp = PlaceInstaller(Installer());
    // Stands in for the real updater, next to the copied program.
    WriteScript(owntest::OwnFolder() + "updater", Work("updater"));
    Record(Installer(), "4.5.13240", "0", stamp);
    StartUpdateDownload(L"http://127.0.0.1/setup.exe|4.5.13240|0");
    EXPECT_FALSE(AppearsWithin(Work("updater"), std::chrono::seconds(1)));
    // A filled-in older version does not start the updater either, even though a newer one is
    // announced; the empty version below does.
    Record(Installer(), "4.5.13200", "0", stamp);
    StartUpdateDownload(L"http://127.0.0.1/a b.exe|4.6.0|1");
    EXPECT_FALSE(AppearsWithin(Work("updater"), std::chrono::seconds(1)));
    Record(Installer(), "", "0", stamp);
    StartUpdateDownload(L"http://127.0.0.1/a b.exe|4.6.0|1");
    ASSERT_TRUE(AppearsWithin(Work("updater"), std::chrono::seconds(10)));
    // The shell creates the file before printf fills it, so the text gets a moment to arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // The announcement arrives as one argument, with the blank in it intact.
    EXPECT_EQ(ReadFile(Work("updater")), "http://127.0.0.1/a b.exe|4.6.0|1");
  }
}

}  // namespace
