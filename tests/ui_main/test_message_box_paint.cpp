// The message box as drawn headless, on the drawing layer's image surfaces,
// against its golden picture (the same one the display test checks).
#include <gtest/gtest.h>

#include "MessageBoxPicture.h"
#include "Snapshot.h"
#include "TestSupport.h"

using namespace Trostel;

TEST(MessageBoxPaint, MatchesItsGoldenPicture) {
  // Text is measured as it is drawn, as on a display.
  SetTextMeasurer(&CGdiTextMeasurer::Instance());
  testsupport::TempDir dir;
  trostel_test::UiHarness ui{20.0};
  const std::string png = dir.file("message_box.png");
  ASSERT_TRUE(messageboxpicture::Render(ui, png, [](CPaintManagerUI* pm) {
    // A box narrower than its title's 300 pixels still shows its close button.
    RECT close = pm->FindControl(L"closebtn")->GetPos();
    EXPECT_LE(close.right, pm->GetClientSize().cx - 1);
    EXPECT_EQ(close.right - close.left, 32);
  }));
  EXPECT_TRUE(testsupport::MatchesGolden(png, messageboxpicture::GoldenPath()));
  ui.DestroyAllWindows();
  SetTextMeasurer(nullptr);
}
