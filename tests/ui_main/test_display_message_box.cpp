// The message box on a real display (a private Xvfb) against the same golden
// picture as the headless drawing.
#include <gtest/gtest.h>

#include "MessageBoxPicture.h"
#include "Snapshot.h"
#include "XvfbEnvironment.h"

namespace {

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
  ASSERT_TRUE(messageboxpicture::Render(ui, png, [&](Trostel::CPaintManagerUI* pm) {
    const unsigned long window = platform::NativeWindowId(pm->GetPaintWindow());
    RECT yes = ui.Get<RECT>([&] { return pm->FindControl(L"btnOne")->GetPos(); });
    border = x.Pixel(window, 0, 50);
    button = x.Pixel(window, (yes.left + yes.right) / 2, yes.top + 3);
  }));
  // The server shows what was drawn: the frame, the button's face.
  EXPECT_EQ(border, 0x7A9CC0u);
  EXPECT_EQ(button, 0xF7F9FBu);

  // The real display switched text measuring to the drawing layer's own.
  EXPECT_NE(dynamic_cast<Trostel::CGdiTextMeasurer*>(Trostel::GetTextMeasurer()), nullptr);
  EXPECT_TRUE(testsupport::MatchesGolden(png, messageboxpicture::GoldenPath()));
  ui.DestroyAllWindows();
}

}  // namespace
