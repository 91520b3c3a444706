// The whole road of an update: the client, told of a new version, starts
// the updater beside it; the updater downloads and hands the installer
// back; the client's next start runs it.
#include <sys/stat.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "UpdaterFolder.h"

namespace fs = std::filesystem;

namespace {

TEST(UpdateChain, AnAnnouncedUpdateIsDownloadedAndRunAtTheNextStart) {
  InstallerPeer peer;
  ASSERT_TRUE(peer.Start("127.0.0.153"));
  UpdaterFolder folder(peer);
  const std::string marker = folder.dir.file("installed");
  peer.Place("setup.exe", "#!/bin/sh\nprintf 'installed' > '" + marker + "'\n");

  const int announced = folder.Run("Vantrel", {"announce", peer.Url("plain", "setup.exe") + "|4.6.0|1"});
  ASSERT_TRUE(WIFEXITED(announced) && WEXITSTATUS(announced) == 0) << announced;
  // The updater runs on its own; the hand-back is its last step.
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
       folder.Ini().find("Version=4.6.0") == std::string::npos && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const std::vector<std::string> downloads = folder.Downloads();
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(folder.Ini(), "[UpdateInfo]\r\nUpdateFile=" + folder.LayerTemp() + downloads[0] +
                              "\r\nIsForce=1\r\nVersion=4.6.0\r\n");

  // The layer starts "<name>.exe" as the program "<name>" and has no way to
  // mark a downloaded file as a program: the test stands in for that step.
  const std::string installer = folder.dir.file("tmp/" + downloads[0]);
  const std::string program = installer.substr(0, installer.size() - 4);
  fs::copy_file(installer, program);
  chmod(program.c_str(), 0755);

  const int started = folder.Run("Vantrel", {"start"});
  EXPECT_TRUE(WIFEXITED(started) && WEXITSTATUS(started) == 0) << started;
  for (auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
       !fs::exists(marker) && std::chrono::steady_clock::now() < end;)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(testsupport::ReadFile(marker), "installed");
}

}  // namespace
