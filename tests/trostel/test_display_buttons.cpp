// A button on a real display (a private Xvfb) under real pointer input
// through XTest: hovering shows its hot image, pressing its pushed one, and
// a click notifies "click".
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "PaintCanvas.h"
#include "SkinWindow.h"
#include "UiHarness.h"
#include "XvfbEnvironment.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

using namespace Trostel;

namespace {

// Drives one window from two sides: the harness builds it and takes its notifications, while a
// separate X client moves the pointer and reads back the pixel at the button's centre. The
// button's three pictures are plain and differ in colour, so that one pixel tells which of them is
// drawn. The steps build on one another: a press counts for the button only while the pointer
// rests on it.
testsupport::XvfbEnvironment* const theDisplay = testsupport::UseXvfb();

// Polls up to 200 times, 10 ms apart, so it waits about two seconds. The check after the loop
// catches a condition that came true during the last sleep.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(ButtonsOnDisplay, HoverAndClickWithTheRealPointer) {
  if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(theDisplay->ok);
  testsupport::TempDir dir;
  painttest::SavePlainPicture(dir.file("n.png"), 8, 8, 0xFFFF0000);
  painttest::SavePlainPicture(dir.file("h.png"), 8, 8, 0xFF00FF00);
  painttest::SavePlainPicture(dir.file("p.png"), 8, 8, 0xFF0000FF);
  CPaintManagerUI::SetResourcePath(platform::WindowsPath(dir.path() + "/").c_str());
  trostel_test::UiHarness ui{1.0};
  std::atomic<int> clicks{0};
  auto* window = ui.Get<trostel_test::SkinWindow*>([&] {
    auto* w = new trostel_test::SkinWindow(LR"(<Window size="200,100" roundcorner="6,6"><HorizontalLayout bkcolor="#FFFFFFFF">
        <Button name="b" width="80" height="40" normalimage="n.png" hotimage="h.png" pushedimage="p.png" />
      </HorizontalLayout></Window>)");
    // The sender is tested for null before its name is read. The counter is atomic because this
    // handler and the polling below may run on different threads.
    w->onNotify = [&](TNotifyUI& msg) {
      if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && msg.pSender->GetName() == L"b") ++clicks;
    };
    w->Create(nullptr, L"buttons", WS_VISIBLE | WS_POPUP, 0, 0, 0, 200, 100);
    SetWindowPos(w->GetHWND(), nullptr, 100, 100, 200, 100, SWP_NOZORDER);
    return w;
  });
  testsupport::XClient x;
  ASSERT_TRUE(x.ok());
  const unsigned long xid = ui.Get<unsigned long>([&] { return platform::NativeWindowId(window->GetHWND()); });
  ASSERT_NE(xid, 0u);
  ASSERT_TRUE(Eventually([&] { return x.Viewable(xid); }));
  // Made at its final size, the window still gets its round corners.
  int count = 0, ordering = 0;
  // An unshaped window reports one rectangle covering it whole, so a count above one means a shape
  // was set. A rectangle starting at (0, 0) would cover the corner pixel.
  XRectangle* shape = XShapeGetRectangles(x.display(), xid, ShapeBounding, &count, &ordering);
  bool cornerShown = false;
  for (int i = 0; i < count; ++i) cornerShown = cornerShown || (shape[i].x == 0 && shape[i].y == 0);
  if (shape) XFree(shape);
  EXPECT_GT(count, 1);
  EXPECT_FALSE(cornerShown);
  auto shown = [&] { return x.Pixel(xid, 40, 20); };
  EXPECT_TRUE(Eventually([&] { return shown() == 0xFF0000u; })) << std::hex << shown();
  int wx = 0, wy = 0, ww = 0, wh = 0;
  ASSERT_TRUE(x.Geometry(xid, &wx, &wy, &ww, &wh));
  x.MoveTo(wx + 40, wy + 20);
  EXPECT_TRUE(Eventually([&] { return shown() == 0x00FF00u; })) << std::hex << shown();
  x.Press(1);
  EXPECT_TRUE(Eventually([&] { return shown() == 0x0000FFu; })) << std::hex << shown();
  x.Release(1);
  EXPECT_TRUE(Eventually([&] { return clicks.load() == 1; }));
  EXPECT_TRUE(Eventually([&] { return shown() == 0x00FF00u; })) << std::hex << shown();
  // Still inside the 200 by 100 window, but off the 80 by 40 button.
  x.MoveTo(wx + 150, wy + 80);
  EXPECT_TRUE(Eventually([&] { return shown() == 0xFF0000u; })) << std::hex << shown();
  EXPECT_EQ(clicks.load(), 1);
  // Leaving the window from the button takes the hover along.
  x.MoveTo(wx + 40, wy + 20);
  EXPECT_TRUE(Eventually([&] { return shown() == 0x00FF00u; })) << std::hex << shown();
  x.MoveTo(wx + 400, wy + 300);
  EXPECT_TRUE(Eventually([&] { return shown() == 0xFF0000u; })) << std::hex << shown();
  // The click handler refers to clicks, which is destroyed before ui, so the windows have to go
  // first.
  ui.DestroyAllWindows();
  CPaintManagerUI::SetResourcePath(L"");
}

}  // namespace
