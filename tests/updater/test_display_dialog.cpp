// The updater's dialog on a real X server: a forced failure shows it with
// its banner, the failure's text, the bar in the error colour, the link and
// both buttons, which light under the real pointer and while held; its
// pictures are kept as updater_dialog.png and updater_dialog_hot.png (the
// pointer on "取消") in the build folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "DialogRun.h"
#include "InstallerPeer.h"
#include "Xvfb.h"
#include "win/user.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>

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
  testsupport::XClient x;
  ASSERT_TRUE(x.ok());
  auto screen = [&](int id, int dx = 0) {
    const RECT r = run.dialog.ControlRect(id);
    POINT pt{(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2};
    ClientToScreen(run.dialog.window(), &pt);
    return pt;
  };
  // The bar of a failed update is not the green of one done.
  const POINT bar = screen(IDC_UPDATE_PROGRESS);
  EXPECT_TRUE(DialogRun::WaitFor([&] { return x.Pixel(DefaultRootWindow(x.display()), bar.x, bar.y) == 0xDA2626u; },
                                 std::chrono::seconds(5)))
      << std::hex << x.Pixel(DefaultRootWindow(x.display()), bar.x, bar.y);
  // The buttons light under the pointer and while held; released away from
  // them, nothing happens.
  const POINT cancel = screen(IDC_UPDATE_CANCEL);
  x.MoveTo(cancel.x, cancel.y);
  x.Sync();
  EXPECT_TRUE(DialogRun::WaitFor([&] { return run.dialog.HotButton() == IDC_UPDATE_CANCEL; }, std::chrono::seconds(5)));
  const POINT face = screen(IDC_UPDATE_CANCEL, -20);
  EXPECT_TRUE(DialogRun::WaitFor([&] { return x.Pixel(DefaultRootWindow(x.display()), face.x, face.y) == 0xE5F1FBu; },
                                 std::chrono::seconds(5)));
  EXPECT_TRUE(platform::SaveWindowSnapshot(run.dialog.window(), testsupport::BinaryDir() + "/updater_dialog_hot.png"));
  x.Press(1);
  x.Sync();
  EXPECT_TRUE(DialogRun::WaitFor([&] { return run.dialog.PressedButton() == IDC_UPDATE_CANCEL; },
                                 std::chrono::seconds(5)));
  EXPECT_TRUE(DialogRun::WaitFor([&] { return x.Pixel(DefaultRootWindow(x.display()), face.x, face.y) == 0xCCE4F7u; },
                                 std::chrono::seconds(5)));
  x.MoveTo(bar.x, bar.y);
  x.Release(1);
  x.Sync();
  EXPECT_TRUE(DialogRun::WaitFor([&] { return run.dialog.PressedButton() == 0 && run.dialog.HotButton() == 0; },
                                 std::chrono::seconds(5)));
  EXPECT_FALSE(run.done);
  run.Click(IDC_UPDATE_CLOSE);
  ASSERT_TRUE(run.WaitForEnd(std::chrono::seconds(5)));
  EXPECT_EQ(run.result, 113);
}

}  // namespace
