// A combo box's drop list draws its rows as a list does: the skin's row
// background, hot and selected images and colours of the combo itself.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>

#include "PaintCanvas.h"
#include "SkinWindow.h"
#include "TestSupport.h"
#include "UiHarness.h"

using namespace Trostel;
using trostel_test::SkinWindow;
using trostel_test::UiHarness;

namespace {

unsigned PixelOf(HWND hwnd, int x, int y) {
  cairo_surface_t* surface = platform::WindowBackBuffer(hwnd);
  if (!surface) return 0;
  cairo_surface_flush(surface);
  const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  const unsigned pixel = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  cairo_surface_destroy(surface);
  return pixel;
}

constexpr unsigned kHot = 0x00C000, kSelected = 0x2060E0, kRow = 0xFFF0E0, kDisabled = 0x909090, kHotColour = 0xE0E0FF;

// Rows 22 high below the list's one-pixel frame: the middle of row `index`,
// right of its text.
POINT RowSpot(int index) { return POINT{110, 1 + 22 * index + 11}; }

class ComboDropPaint : public ::testing::Test {
 protected:
  void SetUp() override {
    painttest::SavePlainPicture(m_dir.file("hot.png"), 8, 8, 0xFF00C000);
    painttest::SavePlainPicture(m_dir.file("sel.png"), 8, 8, 0xFF2060E0);
    CPaintManagerUI::SetResourcePath(platform::WindowsPath(m_dir.path() + "/").c_str());
    SkinWindow::Alive() = 0;
  }
  void TearDown() override { CPaintManagerUI::SetResourcePath(L""); }

  // A combo of four rows (the second chosen, the fourth disabled) with
  // `items` as its row attributes, its list open and the first row hovered.
  HWND OpenWith(const std::wstring& items) {
    SkinWindow* w = ui.Get<SkinWindow*>([&] {
      return SkinWindow::Open(LR"(<Window size="160,140"><Font name="宋体" size="12" default="true"/>
        <VerticalLayout bkcolor="#FFE8EEF4" inset="10,10,10,10">
          <Combo name="c" height="24" width="120" dropboxsize="0,120" )" + items + LR"(>
            <ListLabelElement name="r0" text="http代理" height="22"/><ListLabelElement name="r1" text="socks5代理" height="22"/>
            <ListLabelElement name="r2" text="无代理" height="22"/><ListLabelElement name="r3" text="停用" height="22" enabled="false"/>
          </Combo>
        </VerticalLayout></Window>)");
    });
    ui.Run([&] { static_cast<CComboUI*>(w->Find(L"c")->GetInterface(L"Combo"))->SelectItem(1); });
    CComboWnd* drop = ui.OpenDropDown(&w->GetPaintManager(), L"c");
    if (!drop) return nullptr;
    ui.Hover(&drop->GetManager(), L"r0");
    ui.RunUntilIdle();
    return ui.Get<HWND>([&] { return drop->GetHWND(); });
  }

  UiHarness ui{20.0};
  trostel_test::WindowsClosedAtScopeEnd closeAll{ui};
  testsupport::TempDir m_dir;
};

TEST_F(ComboDropPaint, RowsShowTheirStateImages) {
  HWND drop = OpenWith(LR"(itembkcolor="#FFFFF0E0" itemhotimage="hot.png" itemselectedimage="sel.png")");
  ASSERT_NE(drop, nullptr);
  ui.Run([&] {
    const struct {
      int row;
      unsigned colour;
      const char* what;
    } rows[] = {{0, kHot, "hovered"}, {1, kSelected, "chosen"}, {2, kRow, "plain"}};
    for (const auto& r : rows) {
      const POINT spot = RowSpot(r.row);
      EXPECT_EQ(PixelOf(drop, spot.x, spot.y), r.colour) << r.what << " row " << r.row;
    }
  });
}

TEST_F(ComboDropPaint, RowsShowTheirStateColours) {
  HWND drop = OpenWith(LR"(itembkcolor="#FFFFF0E0" itemhotbkcolor="#FFE0E0FF" itemselectedbkcolor="#FF2060E0" )"
                       LR"(itemdisabledbkcolor="#FF909090" itemselectedtextcolor="#FFFFFFFF")");
  ASSERT_NE(drop, nullptr);
  ui.Run([&] {
    const unsigned want[] = {kHotColour, kSelected, kRow, kDisabled};
    for (int row = 0; row < 4; ++row) {
      const POINT spot = RowSpot(row);
      EXPECT_EQ(PixelOf(drop, spot.x, spot.y), want[row]) << "row " << row;
    }
    // The chosen row's text in its own colour: light ink on the blue (its
    // red channel, 0x20 in the background, near white in the strokes).
    unsigned lightest = 0;
    for (int x = 1; x < 80; ++x)
      for (int y = 23; y < 45; ++y) lightest = std::max(lightest, PixelOf(drop, x, y) >> 16);
    EXPECT_GT(lightest, 0xC0u);
  });
}

}  // namespace
