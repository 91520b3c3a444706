// The updater's dialog, headless: hidden while it works, shown only for a
// forced failure, and ended by its buttons without waiting for the worker.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "DialogRun.h"
#include "InstallerPeer.h"

namespace fs = std::filesystem;

namespace {

const bool headless = (setenv("VANTREL_HEADLESS", "1", 1), true);

class UpdateDialog : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    peer = new InstallerPeer;
    ASSERT_TRUE(peer->Start("127.0.0.154"));
    // Read once, on the first download.
    setenv("VANTREL_SETTINGS", peer->SettingsFile().c_str(), 1);
  }
  static void TearDownTestSuite() { delete peer; }

  void SetUp() override {
    savedCache = getenv("XDG_CACHE_HOME") ? getenv("XDG_CACHE_HOME") : "";
    setenv("XDG_CACHE_HOME", temp.path().c_str(), 1);
    ini = testsupport::BinDir() + "/CommonConfig.ini";
    iniBefore = fs::exists(ini) ? testsupport::ReadFile(ini) : "<none>";
  }
  void TearDown() override {
    if (savedCache.empty()) {
      unsetenv("XDG_CACHE_HOME");
    } else {
      setenv("XDG_CACHE_HOME", savedCache.c_str(), 1);
    }
    EXPECT_EQ(fs::exists(ini) ? testsupport::ReadFile(ini) : "<none>", iniBefore) << "the hand-back was written";
  }

  static InstallerPeer* peer;
  testsupport::TempDir temp;
  // The private download folder below it.
  bool NoDownloads() const {
    const std::string downloads = temp.file("vantrel/downloads");
    return !fs::exists(downloads) || fs::is_empty(downloads);
  }
  std::string savedCache, ini, iniBefore;
};
InstallerPeer* UpdateDialog::peer = nullptr;

TEST_F(UpdateDialog, AForcedFailureShowsTheDialogCentredUntilClosed) {
  DialogRun run(peer->Url("plain", "gone.exe") + "|4.6.0|1");
  ASSERT_TRUE(DialogRun::WaitFor([&] { return run.dialog.window() && IsWindowVisible(run.dialog.window()); },
                                 std::chrono::seconds(10)));
  RECT box;
  GetWindowRect(run.dialog.window(), &box);
  EXPECT_EQ(box.left, (GetSystemMetrics(SM_CXSCREEN) - (box.right - box.left)) / 2);
  EXPECT_EQ(box.top, (GetSystemMetrics(SM_CYSCREEN) - (box.bottom - box.top)) / 2);
  EXPECT_TRUE(run.dialog.ControlVisible(IDC_UPDATE_LINK));
  EXPECT_TRUE(run.dialog.ControlVisible(IDC_UPDATE_CLOSE));
  EXPECT_FALSE(run.done);
  run.Click(IDC_UPDATE_CLOSE);
  ASSERT_TRUE(run.WaitForEnd(std::chrono::seconds(5)));
  EXPECT_EQ(run.result, 113);
  EXPECT_EQ(WideStringToUtf8(run.dialog.StatusText()), "更新中出现错误！");
  EXPECT_EQ(run.dialog.ProgressPosition(), 100);  // the 404 page came whole
}

TEST_F(UpdateDialog, AFailureThatIsNotForcedEndsUnseen) {
  DialogRun run(peer->Url("short", "gone.exe") + "|4.6.0|0");
  bool everShown = false;
  ASSERT_TRUE(DialogRun::WaitFor(
      [&] {
        everShown = everShown || (run.dialog.window() && IsWindowVisible(run.dialog.window()));
        return run.done.load();
      },
      std::chrono::seconds(10)));
  ASSERT_TRUE(run.WaitForEnd(std::chrono::seconds(1)));
  EXPECT_FALSE(everShown);
  EXPECT_EQ(run.result, 113);
}

// A stalled download: cancelling ends the dialog at once and leaves neither
// the partial file nor a hand-back.
TEST_F(UpdateDialog, CancellingAStalledDownloadLeavesNothing) {
  peer->Place("big.exe", InstallerBytes(1 << 20));
  DialogRun run(peer->Url("stall", "big.exe") + "|4.6.0|1");
  // The peer sends the first kilobyte and stalls: the worker waits for more.
  ASSERT_TRUE(DialogRun::WaitFor([&] { return !peer->Requests().empty() && !NoDownloads(); },
                                 std::chrono::seconds(10)));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto start = std::chrono::steady_clock::now();
  run.Click(IDC_UPDATE_CANCEL);
  ASSERT_TRUE(run.WaitForEnd(std::chrono::seconds(5)));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(NoDownloads());
}

}  // namespace

namespace {

// Cancelled in the second between a checked download and its hand-back: the
// installer goes too, once the worker wakes.
TEST_F(UpdateDialog, CancellingBeforeTheHandBackLeavesNothing) {
  peer->Place("ready.exe", InstallerBytes(4096));
  const size_t seen = peer->Requests().size();
  DialogRun run(peer->Url("plain", "ready.exe") + "|4.6.0|0");
  ASSERT_TRUE(DialogRun::WaitFor([&] { return peer->Requests().size() >= seen + 3; }, std::chrono::seconds(10)))
      << "no manifest signature fetched";
  run.Click(IDC_UPDATE_CANCEL);
  ASSERT_TRUE(run.WaitForEnd(std::chrono::seconds(5)));
  EXPECT_EQ(run.result, 0);
  EXPECT_TRUE(DialogRun::WaitFor([&] { return NoDownloads(); }, std::chrono::seconds(5)));
}

}  // namespace
