// The whole road of an update: the client, told of a new version, starts
// the updater beside it; the updater downloads and hands the installer
// back; the client's next start runs it, and only it.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "UpdaterFolder.h"

namespace fs = std::filesystem;

namespace {

bool WaitFor(const std::function<bool()>& condition, std::chrono::seconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; !condition();) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -status; }

void WriteScript(const std::string& path, const std::string& body) {
  testsupport::WriteFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0755);
}

class UpdateChain : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(peer.Start("127.0.0.153"));
    testsupport::WriteFile(folder->dir.file("version"), "4.5.13240");
    // The installer replaces the installation's version and starts the new
    // client.
    peer.Place("setup.exe", "#!/bin/sh\nprintf '4.6.0' > '" + folder->dir.file("version") + "'\nexec '" +
                                folder->dir.file("Vantrel") + "' mark '" + folder->dir.file("started") + "'\n");
    ASSERT_EQ(ExitCode(folder->Run("Vantrel", {"announce", peer.Url("plain", "setup.exe") + "|4.6.0|1"})), 0);
    // The updater runs on its own; the hand-back is its last step.
    ASSERT_TRUE(WaitFor([&] { return folder->Ini().find("FileTime=") != std::string::npos; },
                        std::chrono::seconds(90)));
    const std::vector<std::string> downloads = folder->Downloads();
    ASSERT_EQ(downloads.size(), 1u);
    installer = downloads[0];
    EXPECT_EQ(folder->Ini(), folder->HandBack(installer, "1", "4.6.0"));
  }

  InstallerPeer peer;
  std::unique_ptr<UpdaterFolder> folder = std::make_unique<UpdaterFolder>(peer);
  std::string installer;
};

TEST_F(UpdateChain, TheCheckedInstallerRunsAtTheNextStartAndNothingPlantedDoes) {
  // What another user could place in the shared temporary folder, under
  // the names the installer has and would have without its extension.
  const std::string planted = folder->dir.file("planted");
  for (const std::string& name : {installer, installer.substr(0, installer.size() - 4)})
    WriteScript(folder->dir.file("tmp/" + name), "printf planted > '" + planted + "'\n");

  EXPECT_EQ(ExitCode(folder->Run("Vantrel", {"start"})), 0);
  ASSERT_TRUE(WaitFor([&] { return fs::exists(folder->dir.file("started")); }, std::chrono::seconds(60)));
  EXPECT_EQ(testsupport::ReadFile(folder->dir.file("started")), "started");
  EXPECT_EQ(testsupport::ReadFile(folder->dir.file("version")), "4.6.0");
  EXPECT_FALSE(fs::exists(planted));
}

// An installer changed after its check does not run; the record goes, so
// the client starts now and at every later start, forced or not.
TEST_F(UpdateChain, AChangedInstallerIsDroppedAndTheClientStarts) {
  const std::string path = folder->DownloadFolder() + "/" + installer;
  testsupport::WriteFile(path, testsupport::ReadFile(path) + "\n");
  EXPECT_EQ(ExitCode(folder->Run("Vantrel", {"start"})), 4);
  EXPECT_EQ(folder->Ini(), "[UpdateInfo]\r\n");
  EXPECT_EQ(ExitCode(folder->Run("Vantrel", {"start"})), 4);
  EXPECT_FALSE(fs::exists(folder->dir.file("started")));
  EXPECT_EQ(testsupport::ReadFile(folder->dir.file("version")), "4.5.13240");
}

}  // namespace
