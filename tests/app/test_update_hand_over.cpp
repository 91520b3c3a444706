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
  return answer ? atoi(answer) : 1;
}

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
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
  }
  EXPECT_EQ(CompareVersion("4.7.1", "4.5.9"), 2);
}

void WriteScript(const std::string& path, const std::string& marker) {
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

// The updater's download folder (TMPDIR of the copy) holds an installer
// "<32 hex>.exe", started as the program of that name without ".exe".
class HandOver : public ::testing::Test {
 protected:
  const std::string installer = "0123456789abcdef0123456789abcdef";

  std::map<std::string, std::string> Env(const char* answer) {
    return {{"TMPDIR", downloads.path()}, {"VANTREL_BOX_LOG", work.file("boxes")},
            {"VANTREL_BOX_ANSWER", answer}, {"VANTREL_WORK", work.path()}};
  }
  // Inside the copy: records an installer of `version` and `forced`.
  static void Record(const std::string& file, const char* version, const char* forced) {
    const std::wstring ini = GetCommonConfigIniPath();
    WritePrivateProfileStringW(L"UpdateInfo", L"UpdateFile", Utf8ToWide(file).c_str(), ini.c_str());
    WritePrivateProfileStringW(L"UpdateInfo", L"IsForce ", Utf8ToWide(forced).c_str(), ini.c_str());
    WritePrivateProfileStringW(L"UpdateInfo", L"Version", Utf8ToWide(version).c_str(), ini.c_str());
  }
  std::string Downloaded() const { return std::string(getenv("TMPDIR")) + "/" + installer; }
  static std::string Work(const char* name) { return std::string(getenv("VANTREL_WORK")) + "/" + name; }

  void PlaceInstaller() {
    testsupport::WriteFile(downloads.file(installer + ".exe"), "installer");
    WriteScript(downloads.file(installer), work.file("installed"));
  }

  testsupport::TempDir downloads;
  testsupport::TempDir work;
};

TEST_F(HandOver, DeclinedOfferRunsNothing) {
  PlaceInstaller();
  if (owntest::InOwnFolder(Env("2"))) {
    Record(Downloaded() + ".exe", "", "0");  // an empty version is always offered
    EXPECT_FALSE(RunDownloadedUpdate());
    Record(Downloaded() + ".exe", "4.5.13240", "0");  // not newer: not offered
    EXPECT_FALSE(RunDownloadedUpdate());
    Record(Downloaded() + ".missing", "9.0.0", "0");
    EXPECT_FALSE(RunDownloadedUpdate());
    return;
  }
  EXPECT_EQ(ReadFile(work.file("boxes")),
            "1|检测到已下载的新版本客户端更新，点击“确定”将安装新版本的客户端,点击“取消”将放弃更新\n");
  EXPECT_FALSE(AppearsWithin(work.file("installed"), std::chrono::seconds(0)));
}

TEST_F(HandOver, AcceptedOfferRunsInstallerAndExits) {
  PlaceInstaller();
  if (owntest::InOwnFolder(Env("1"))) {
    Record(Downloaded() + ".exe", "4.5.13241", "0");
    RunDownloadedUpdate();
    ADD_FAILURE() << "the process goes on after starting the installer";
    return;
  }
  EXPECT_TRUE(AppearsWithin(work.file("installed"), std::chrono::seconds(10)));
  EXPECT_EQ(ReadFile(work.file("boxes")).substr(0, 2), "1|");
}

TEST_F(HandOver, ForcedInstallerCannotBeDeclined) {
  PlaceInstaller();
  if (owntest::InOwnFolder(Env("2"))) {
    Record(Downloaded() + ".exe", "5.0.0", "1");
    RunDownloadedUpdate();
    ADD_FAILURE() << "the process goes on after starting the installer";
    return;
  }
  EXPECT_TRUE(AppearsWithin(work.file("installed"), std::chrono::seconds(10)));
  EXPECT_EQ(ReadFile(work.file("boxes")), "0|检测到已下载的新版本客户端强制更新,程序将会强制安装更新！\n");
}

TEST_F(HandOver, InstallerOutsideTheDownloadFolderIsRefused) {
  testsupport::TempDir elsewhere;
  testsupport::WriteFile(elsewhere.file(installer + ".exe"), "installer");
  WriteScript(elsewhere.file(installer), work.file("installed"));
  PlaceInstaller();
  auto env = Env("1");
  env["VANTREL_OUTSIDE"] = elsewhere.path();
  env["VANTREL_OUTSIDE_NAME"] = elsewhere.path().substr(elsewhere.path().rfind('/') + 1);
  if (owntest::InOwnFolder(env)) {
    testsupport::TempDir logs;
    CRunLog::Instance().Open((logs.path() + "/").c_str());
    Record(std::string(getenv("VANTREL_OUTSIDE")) + "/" + installer + ".exe", "9.0.0", "1");
    EXPECT_FALSE(RunDownloadedUpdate());
    // A path that climbs out of the download folder is outside too.
    Record(std::string(getenv("TMPDIR")) + "/../" + std::string(getenv("VANTREL_OUTSIDE_NAME")) + "/" + installer +
               ".exe",
           "9.0.0", "1");
    EXPECT_FALSE(RunDownloadedUpdate());
    const std::string log = ReadFile(CRunLog::Instance().GetLogFilePath());
    EXPECT_NE(log.find("refused installer outside the download folder: ["), std::string::npos) << log;
    return;
  }
  EXPECT_FALSE(AppearsWithin(work.file("boxes"), std::chrono::seconds(0)));
  EXPECT_FALSE(AppearsWithin(work.file("installed"), std::chrono::seconds(1)));
}

TEST_F(HandOver, UpdaterStartsUnlessTheRecordIsCurrent) {
  PlaceInstaller();
  if (owntest::InOwnFolder(Env("1"))) {
    WriteScript(owntest::OwnFolder() + "updater", Work("updater"));
    Record(Downloaded() + ".exe", "4.5.13240", "0");
    StartUpdateDownload(L"http://127.0.0.1/setup.exe|4.5.13240|0");
    EXPECT_FALSE(AppearsWithin(Work("updater"), std::chrono::seconds(1)));
    Record(Downloaded() + ".exe", "4.5.13200", "0");
    StartUpdateDownload(L"http://127.0.0.1/a b.exe|4.6.0|1");
    EXPECT_FALSE(AppearsWithin(Work("updater"), std::chrono::seconds(1)));
    Record(Downloaded() + ".exe", "", "0");
    StartUpdateDownload(L"http://127.0.0.1/a b.exe|4.6.0|1");
    ASSERT_TRUE(AppearsWithin(Work("updater"), std::chrono::seconds(10)));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(ReadFile(Work("updater")), "http://127.0.0.1/a b.exe|4.6.0|1");
  }
}

}  // namespace
