// A virtual screen that begins left of and above the primary monitor, on
// the layer's headless desktop: the capture window covers it from its
// negative corner, a selection pushed past its right edge is cut at the
// edge, and the toolbar stays on it. Input arrives as window messages.
#include <win/utf8.h>

#include <cstdlib>

#include "CaptureTestSupport.h"

using namespace capturetest;

namespace {

// Before the layer first looks for a display.
const bool headless = (setenv("VANTREL_HEADLESS", "1", 1), true);

TEST(OffsetScreenCapture, NegativeOriginIsCoveredAndCut) {
  ASSERT_TRUE(headless);
  platform::SetSystemMetric(SM_XVIRTUALSCREEN, -200);
  platform::SetSystemMetric(SM_YVIRTUALSCREEN, -100);
  platform::SetSystemMetric(SM_CXVIRTUALSCREEN, 1000);
  platform::SetSystemMetric(SM_CYVIRTUALSCREEN, 600);
  ASSERT_TRUE(Library::Get().capvik);
  testsupport::TempDir dir;
  Owner owner;
  RECT placed{}, toolbar{};
  std::thread user([&] {
    HWND w = nullptr;
    ASSERT_TRUE(WaitFor([&] {
      w = FindCaptureWindow(owner.hwnd());
      return w && GetWindowRect(w, &placed) && placed.left == -200;
    }));
    auto send = [&](UINT message, int x, int y) { SendMessageW(w, message, MK_LBUTTON, MAKELPARAM(x, y)); };
    send(WM_LBUTTONDOWN, 100, 50);
    send(WM_MOUSEMOVE, 300, 250);
    send(WM_LBUTTONUP, 300, 250);
    // Moved by its inside until it pokes out on the right.
    send(WM_LBUTTONDOWN, 200, 150);
    send(WM_MOUSEMOVE, 1050, 150);
    send(WM_LBUTTONUP, 1050, 150);
    if (HWND bar = FindChild(w, L"CapvikDialog")) GetWindowRect(bar, &toolbar);
    send(WM_LBUTTONDBLCLK, 1050, 150);
  });
  Library::Get().capvik(owner.hwnd(), platform::Utf8ToWide(dir.path()).c_str());
  user.join();
  platform::ResetSystemMetrics();

  EXPECT_EQ(placed.top, -100);
  EXPECT_EQ(placed.right, 800);
  EXPECT_EQ(placed.bottom, 500);
  // Right-aligned to the virtual screen, below the selection.
  EXPECT_EQ(toolbar.left, 800 - 365);
  EXPECT_EQ(toolbar.top, 150 + 2);
  ASSERT_EQ(owner.received().size(), 1u);
  auto files = FilesIn(dir.path());
  ASSERT_EQ(files.size(), 1u);
  Picture picture;
  ASSERT_TRUE(ReadPng(testsupport::ReadFile(dir.file(files[0])), &picture));
  // Screen (750, -50) to (950, 150), cut at the right edge (800).
  EXPECT_EQ(picture.width, 50);
  EXPECT_EQ(picture.height, 200);
}

}  // namespace
