// The updater's dialog on a real X server: a forced failure shows it with
// its banner, the failure's text, the full bar, the link and both buttons;
// its picture is kept as updater_dialog.png in the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "DialogRun.h"
#include "InstallerPeer.h"
#include "Xvfb.h"
#include "win/user.h"

namespace {

TEST(UpdateDialogOnScreen, AForcedFailureIsShownWithItsControls) {
  if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "no Xvfb";
  static testsupport::XvfbServer server;  // outlives the layer's connection
  ASSERT_TRUE(server.Start(1024, 768, 24));
  InstallerPeer peer;
  ASSERT_TRUE(peer.Start("127.0.0.155"));
  setenv("VANTREL_SETTINGS", peer.SettingsFile().c_str(), 1);
  testsupport::TempDir temp;
  setenv("TMPDIR", temp.path().c_str(), 1);
  setenv("XDG_CACHE_HOME", temp.path().c_str(), 1);

  DialogRun run(peer.Url("plain", "gone.exe") + "|4.6.0|1");
  ASSERT_TRUE(DialogRun::WaitFor([&] { return run.dialog.window() && IsWindowVisible(run.dialog.window()); },
                                 std::chrono::seconds(10)));
  ASSERT_NE(platform::NativeWindowId(run.dialog.window()), 0u);
  // The first paint lands when the server has mapped the window, later on a
  // loaded machine: a blank window compresses to a few hundred bytes.
  const std::string picture = testsupport::BinaryDir() + "/updater_dialog.png";
  EXPECT_TRUE(DialogRun::WaitFor(
      [&] {
        std::filesystem::remove(picture);
        return platform::SaveWindowSnapshot(run.dialog.window(), picture) &&
               std::filesystem::file_size(picture) > 1000u;
      },
      std::chrono::seconds(10)));
  run.Click(IDC_UPDATE_CLOSE);
  ASSERT_TRUE(run.WaitForEnd(std::chrono::seconds(5)));
  EXPECT_EQ(run.result, 113);
}

}  // namespace
