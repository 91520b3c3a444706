// The updater program, copied into a folder of its own: its exit status is
// the download's result, the hand-back is CommonConfig.ini beside it.
#include <sys/wait.h>

#include <gtest/gtest.h>


#include "UpdaterFolder.h"
#include "windows.h"

namespace {

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -status; }

class Updater : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.Start("127.0.0.152"));
    peer.Place("setup.exe", InstallerBytes(70 * 1024));
  }
  InstallerPeer peer;
};

TEST_F(Updater, ASignedCompleteInstallerIsHandedBackInOrder) {
  struct Case {
    std::string arguments, isForce, version;
  } cases[] = {
      {"|4.6.0|1", "1", "4.6.0"},
      {"|4.6.0|0", "0", "4.6.0"},
      {"", "", ""},  // no "|": the whole text is the URL
  };
  for (const Case& test : cases) {
    UpdaterFolder folder(peer);
    EXPECT_EQ(ExitCode(folder.Run("updater", {peer.Url("plain", "setup.exe") + test.arguments})), 101);
    const std::vector<std::string> downloads = folder.Downloads();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_TRUE(IsFreshInstallerName(downloads[0], ".exe")) << downloads[0];
    EXPECT_EQ(testsupport::ReadFile(folder.dir.file("tmp/" + downloads[0])), InstallerBytes(70 * 1024));
    EXPECT_EQ(folder.Ini(), "[UpdateInfo]\r\nUpdateFile=" + folder.LayerTemp() + downloads[0] +
                                "\r\nIsForce=" + test.isForce + "\r\nVersion=" + test.version + "\r\n")
        << test.arguments;
  }
}

TEST_F(Updater, AFailedDownloadWritesNothing) {
  peer.Place("forged.exe", InstallerBytes(2048), "stranger");
  struct Case {
    std::string what, url;
    int code;
  } cases[] = {
      {"404", peer.Url("plain", "gone.exe"), 113},       {"no length", peer.Url("nolength", "setup.exe"), 113},
      {"short body", peer.Url("short", "setup.exe"), 113}, {"bad signature", peer.Url("plain", "forged.exe"), 113},
      {"no name", peer.Url("plain", ""), 103},
  };
  for (const Case& test : cases) {
    UpdaterFolder folder(peer);
    EXPECT_EQ(ExitCode(folder.Run("updater", {test.url + "|4.6.0|0"})), test.code) << test.what;
    EXPECT_EQ(folder.Ini(), "") << test.what;
  }
}

TEST_F(Updater, ASecondInstanceEndsAtOnce) {
  UpdaterFolder folder(peer);
  testsupport::TempDir runtime;
  folder.runtime = runtime.path();
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  HANDLE first = CreateMutexW(nullptr, FALSE, L"Vantrel_Updater");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ExitCode(folder.Run("updater", {peer.Url("plain", "setup.exe") + "|4.6.0|1"})), 0);
  EXPECT_TRUE(peer.Requests().empty());
  EXPECT_TRUE(folder.Downloads().empty());
  EXPECT_EQ(folder.Ini(), "");
  CloseHandle(first);
  EXPECT_EQ(ExitCode(folder.Run("updater", {peer.Url("plain", "setup.exe") + "|4.6.0|1"})), 101);
}

}  // namespace
