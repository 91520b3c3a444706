// The font-colour palette: its swatches, the colour a click hands over, where
// it opens, and closing on focus loss without a colour.
#include <gtest/gtest.h>

#include <atomic>

#include "TestSupport.h"
#include "UiHarness.h"
#include "app/StringConvert.h"
#include "ui/main/ColorPicker.h"

using namespace Trostel;
using trostel_test::UiHarness;

namespace {

class Target : public ISetOption {
 public:
  void SetOption(DWORD value) override {
    last = value;
    ++calls;
  }
  std::atomic<DWORD> last{0};
  std::atomic<int> calls{0};
};

class ColorPicker : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    CPaintManagerUI::SetInstancePath(Utf8ToWide(testsupport::SourceDir() + "/").c_str());
  }
  CPaintManagerUI* Open(int x, int y) {
    ui.Post([this, x, y] { CColorPicker::Open(&target, x, y, nullptr); });
    CPaintManagerUI* pm = ui.WaitForWindow(L"ColorWindow");
    ui.RunUntilIdle();
    return pm;
  }
  // The swatch of row and column, found in the palette's layout.
  CControlUI* Swatch(CPaintManagerUI* pm, int row, int column) {
    auto* palette = static_cast<CContainerUI*>(pm->FindControl(L"color"));
    auto* line = static_cast<CContainerUI*>(palette->GetItemAt(row));
    return line->GetItemAt(column * 2);
  }
  bool Gone() {
    return ui.WaitFor([] { return CPaintManagerUI::GetWindowManagers().empty(); });
  }

  Target target;
  UiHarness ui;
  trostel_test::WindowsClosedAtScopeEnd closer{ui};
};

TEST_F(ColorPicker, FirstSwatchHandsOverOpaqueBlack) {
  CPaintManagerUI* pm = Open(600, 400);
  ASSERT_NE(pm, nullptr);
  ui.Run([&] {
    auto* palette = static_cast<CContainerUI*>(pm->FindControl(L"color"));
    ASSERT_EQ(palette->GetCount(), 5);
    for (int row = 0; row < 5; ++row) {
      auto* line = static_cast<CContainerUI*>(palette->GetItemAt(row));
      EXPECT_EQ(line->GetFixedHeight(), 12);
      ASSERT_EQ(line->GetCount(), 16);  // a swatch and a 2-pixel gap each
      for (int column = 0; column < 8; ++column) {
        CControlUI* swatch = line->GetItemAt(column * 2);
        EXPECT_STREQ(swatch->GetClass(), L"ButtonUI");
        EXPECT_EQ(swatch->GetFixedWidth(), 10);
        EXPECT_EQ(swatch->GetFixedHeight(), 10);
        EXPECT_EQ(swatch->GetBkColor(), CColorPicker::kPalette[row * 8 + column]);
        EXPECT_EQ(line->GetItemAt(column * 2 + 1)->GetFixedWidth(), 2);
      }
    }
    EXPECT_EQ(Swatch(pm, 4, 7)->GetBkColor(), 0xFFA020F0u);
  });
  POINT first = ui.Get<POINT>([&] {
    RECT rc = Swatch(pm, 0, 0)->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  });
  ASSERT_TRUE(ui.ClickAt(pm, first));
  EXPECT_TRUE(Gone());
  EXPECT_EQ(target.calls.load(), 1);
  EXPECT_EQ(target.last.load(), 0xFF000000u);
}

TEST_F(ColorPicker, OpensCentredAboveThePointEvenOffTheTop) {
  for (POINT at : {POINT{600, 400}, POINT{300, 20}}) {
    CPaintManagerUI* pm = Open(at.x, at.y);
    ASSERT_NE(pm, nullptr);
    RECT rc = ui.Get<RECT>([pm] {
      RECT r;
      GetWindowRect(pm->GetPaintWindow(), &r);
      return r;
    });
    const SIZE size = ui.Get<SIZE>([pm] { return pm->GetInitSize(); });
    EXPECT_EQ(rc.right - rc.left, size.cx);
    EXPECT_EQ(rc.left, at.x - size.cx / 2);
    EXPECT_EQ(rc.bottom, at.y);
    EXPECT_EQ(rc.top, at.y - size.cy);
    ui.DestroyAllWindows();
  }
}

TEST_F(ColorPicker, LosingTheFocusClosesItWithoutAColour) {
  CPaintManagerUI* pm = Open(600, 400);
  ASSERT_NE(pm, nullptr);
  ui.Run([pm] { SendMessageW(pm->GetPaintWindow(), WM_KILLFOCUS, 0, 0); });
  EXPECT_TRUE(Gone());
  EXPECT_EQ(target.calls.load(), 0);
}

}  // namespace
