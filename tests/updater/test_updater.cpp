// The updater program, copied into a folder of its own: its exit status is
// the download's result, the hand-back is CommonConfig.ini beside it.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>


#include "UpdaterFolder.h"
#include "windows.h"

namespace fs = std::filesystem;

namespace {

// Starts the updater as a child process against a local peer that serves installers, then compares
// three results: exit status, download folder and hand-back text. A finished download exits with
// 101, a failed one with 113 or 103, and a run beside another instance with 0. Each run that must
// start clean gets a new UpdaterFolder, so leftovers cannot satisfy it. A child ended by a signal
// gives a negative number here (signal 9 gives -9), which matches no expected code.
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
  // The arguments follow the URL directly: "|4.6.0|1" must come back as version 4.6.0 with isForce
  // 1.
  for (const Case& test : cases) {
    UpdaterFolder folder(peer);
    EXPECT_EQ(ExitCode(folder.Run("updater", {peer.Url("plain", "setup.exe") + test.arguments})), 101);
    const std::vector<std::string> downloads = folder.Downloads();
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_TRUE(IsFreshInstallerName(downloads[0], ".exe")) << downloads[0];
    EXPECT_EQ(testsupport::ReadFile(folder.DownloadFolder() + "/" + downloads[0]), InstallerBytes(70 * 1024));
    EXPECT_EQ(folder.Ini(), folder.HandBack(downloads[0], test.isForce, test.version)) << test.arguments;
    // Private to the user; runnable only now that it is checked.
    struct stat info {};
    // lstat does not follow links, so a symbolic link in place of the folder would show its own
    // mode. The mask drops the file type: 040700 becomes 0700.
    ASSERT_EQ(lstat(folder.DownloadFolder().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    ASSERT_EQ(lstat((folder.DownloadFolder() + "/" + downloads[0]).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    for (const auto& entry : fs::directory_iterator(folder.dir.file("tmp")))
      EXPECT_FALSE(entry.is_regular_file()) << entry.path();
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
  // FALSE leaves the mutex unowned, so its mere existence must stop the second instance. Both
  // processes have the same runtime directory by now.
  HANDLE first = CreateMutexW(nullptr, FALSE, L"Vantrel_Updater");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ExitCode(folder.Run("updater", {peer.Url("plain", "setup.exe") + "|4.6.0|1"})), 0);
  // No request at all shows that the updater ended before any network access.
  EXPECT_TRUE(peer.Requests().empty());
  EXPECT_TRUE(folder.Downloads().empty());
  EXPECT_EQ(folder.Ini(), "");
  // With the only handle closed the name is free, and the same command now downloads.
  CloseHandle(first);
  EXPECT_EQ(ExitCode(folder.Run("updater", {peer.Url("plain", "setup.exe") + "|4.6.0|1"})), 101);
}

}  // namespace
