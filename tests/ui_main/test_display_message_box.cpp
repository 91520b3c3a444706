// The message box on a real display (a private Xvfb) against the same golden
// picture as the headless drawing.
#include <gtest/gtest.h>

#include "MessageBoxPicture.h"
#include "Snapshot.h"
#include "XvfbEnvironment.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

namespace {

// Whether the window's bounding shape holds the point.
bool InShape(Display* display, unsigned long window, int x, int y) {
  int count = 0, ordering = 0;
  XRectangle* rects = XShapeGetRectangles(display, window, ShapeBounding, &count, &ordering);
  bool inside = false;
  for (int i = 0; i < count; ++i)
    inside = inside || (x >= rects[i].x && y >= rects[i].y && x < rects[i].x + rects[i].width && y < rects[i].y + rects[i].height);
  if (rects) XFree(rects);
  return inside;
}

testsupport::XvfbEnvironment* const theDisplay = testsupport::UseXvfb();

TEST(MessageBoxOnDisplay, MatchesTheHeadlessGoldenPicture) {
  if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
  ASSERT_TRUE(theDisplay->ok);
  testsupport::TempDir dir;
  trostel_test::UiHarness ui{1.0};
  const std::string png = dir.file("message_box.png");
  testsupport::XClient x;
  ASSERT_TRUE(x.ok());
  unsigned long border = 0, button = 0;
  bool cornerCut = false, edgeKept = false;
  ASSERT_TRUE(messageboxpicture::Render(ui, png, [&](Trostel::CPaintManagerUI* pm) {
    const unsigned long window = platform::NativeWindowId(pm->GetPaintWindow());
    RECT yes = ui.Get<RECT>([&] { return pm->FindControl(L"btnOne")->GetPos(); });
    border = x.Pixel(window, 0, 50);
    button = x.Pixel(window, (yes.left + yes.right) / 2, yes.top + 3);
    // "roundcorner" shapes the window: its corner pixel is cut away.
    cornerCut = !InShape(x.display(), window, 0, 0);
    edgeKept = InShape(x.display(), window, 0, 20) && InShape(x.display(), window, 150, 0);
  }));
  // The server shows what was drawn: the frame, the button's face.
  EXPECT_EQ(border, 0x7A9CC0u);
  EXPECT_EQ(button, 0xF7F9FBu);
  EXPECT_TRUE(cornerCut);
  EXPECT_TRUE(edgeKept);

  // The real display switched text measuring to the drawing layer's own.
  EXPECT_NE(dynamic_cast<Trostel::CGdiTextMeasurer*>(Trostel::GetTextMeasurer()), nullptr);
  EXPECT_TRUE(testsupport::MatchesGolden(png, messageboxpicture::GoldenPath()));
  ui.DestroyAllWindows();
}

}  // namespace
