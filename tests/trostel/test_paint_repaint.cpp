// The paint path of a window: only what changed is repainted, layout runs
// before painting, "windowinit" follows the first paint, opacity makes a
// layered window.
#include <gtest/gtest.h>

#include <mutex>

#include <cairo/cairo.h>

#include <win/utf8.h>

#include "../support/TestSupport.h"
#include "SkinWindow.h"
#include "UiHarness.h"

using namespace Trostel;
using trostel_test::SkinWindow;
using trostel_test::UiHarness;

namespace {

// The first row puts b1 at x 0 to 80, grow at 80 to 130 and after at 130 to 180, all with y 0 to
// 40; other lies below at y 40 to 80. The pixel positions probed in the tests depend on these
// numbers.
const wchar_t kSkin[] = LR"(<Window size="300,200" alpha="200">
  <VerticalLayout bkcolor="#FFFFFFFF">
    <HorizontalLayout height="40">
      <Button name="b1" width="80" bkcolor="#FFFF0000" hotbkcolor="#FF00FF00" />
      <Label name="grow" width="50" bkcolor="#FF0000FF" />
      <Label name="after" width="50" bkcolor="#FF000000" />
    </HorizontalLayout>
    <Label name="other" height="40" bkcolor="#FF808080" />
  </VerticalLayout>
</Window>)";

class Repaint : public ::testing::Test {
 protected:
  void SetUp() override {
    window = ui.Get<SkinWindow*>([this] {
      auto* w = new SkinWindow(kSkin);
      // Both hooks are set before Create, so the first paint and the start-up notifications are
      // recorded too.
      w->onMessage = [this, w](UINT msg, WPARAM, LPARAM) {
        if (msg == WM_PAINT) {
          RECT rc{};
          // BeginPaint validates the update region, so the rectangle has to be read before the
          // window paints. FALSE leaves the background unerased.
          GetUpdateRect(w->GetHWND(), &rc, FALSE);
          std::lock_guard<std::mutex> lock(m_lock);
          m_painted.push_back(rc);
          m_events.push_back(L"paint");
        }
        return false;
      };
      w->onNotify = [this](TNotifyUI& msg) {
        std::lock_guard<std::mutex> lock(m_lock);
        // Notifications go into the same list as the "paint" entries, which keeps their relative
        // order for the start-up test.
        m_events.push_back(msg.sType.GetData());
      };
      w->Create(nullptr, L"test", WS_VISIBLE | WS_POPUP, 0, 0, 0, 300, 200);
      return w;
    });
    pm = &window->GetPaintManager();
    // Lets the first paint and its notifications happen before a test body starts.
    ui.RunUntilIdle();
  }
  // The hooks use the fixture's mutex and vectors, which are destroyed before ui, so the windows
  // have to go while those members still exist.
  void TearDown() override { ui.DestroyAllWindows(); }

  std::vector<RECT> TakePainted() {
    // Pending paints are recorded first, then the list is swapped out empty, so the next call
    // returns just what was painted in between. This runs before the lock is taken, because the
    // WM_PAINT hook locks the same mutex.
    ui.RunUntilIdle();
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<RECT> painted;
    painted.swap(m_painted);
    return painted;
  }
  RECT PosOf(LPCTSTR name) {
    return ui.Get<RECT>([&] { return pm->FindControl(name)->GetPos(); });
  }
  // Shared edges count as inside, so a repaint of exactly the outer rectangle passes.
  static bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  }
  // A pixel of what the window shows, 0xRRGGBB.
  unsigned Shown(POINT pt) {
    // Goes through a PNG file in a temporary directory. The tests expect full-strength colours
    // from it although the window has alpha 200, so the opacity must not be part of the snapshot.
    testsupport::TempDir dir;
    const std::string png = dir.file("shot.png");
    EXPECT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(window->GetHWND(), png); }));
    std::vector<platform::ImageFrame> frames;
    // A masked pixel never exceeds 0xFFFFFF, so this value cannot match an expected colour.
    if (!platform::LoadImageFrames(platform::Utf8ToWide(png), &frames) || frames.empty()) return 0xFFFFFFFF;
    // Pixels are stored row by row: (10,60) in a 300 pixel wide frame is index 60 * 300 + 10 =
    // 18010.
    return frames[0].pixels[static_cast<size_t>(pt.y) * frames[0].width + pt.x] & 0xFFFFFF;
  }

  UiHarness ui{20.0};
  SkinWindow* window = nullptr;
  CPaintManagerUI* pm = nullptr;
  std::mutex m_lock;
  std::vector<RECT> m_painted;
  std::vector<std::wstring> m_events;
};

TEST_F(Repaint, WindowInitFollowsTheFirstPaintAndOpacityIsLayered) {
  std::vector<std::wstring> events;
  {
    // Copied under the lock so that the searches below can run without it.
    std::lock_guard<std::mutex> lock(m_lock);
    events = m_events;
  }
  auto init = std::find(events.begin(), events.end(), L"windowinit");
  ASSERT_NE(init, events.end());
  // The search stops at init and returns init when it finds nothing, so a different result proves
  // that a paint came before "windowinit".
  EXPECT_NE(std::find(events.begin(), init, L"paint"), init);
  EXPECT_EQ(std::count(events.begin(), events.end(), L"windowinit"), 1);
  BYTE alpha = 0;
  DWORD flags = 0;
  EXPECT_TRUE(ui.Get<bool>([&] { return GetLayeredWindowAttributes(window->GetHWND(), nullptr, &alpha, &flags) != FALSE; }));
  EXPECT_EQ(alpha, 200);
}

TEST_F(Repaint, AHoverChangeRepaintsOnlyThatButton) {
  // Throws away the start-up paints, which would cover more than the button.
  TakePainted();
  const RECT button = PosOf(L"b1");
  EXPECT_EQ(Shown(POINT{10, 10}), 0xFF0000u);
  // (40,20) is the middle of b1. The message is handled before the call returns; the repaint is
  // collected by TakePainted.
  ui.Run([&] { SendMessageW(window->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(40, 20)); });
  std::vector<RECT> painted = TakePainted();
  // Without this check the loop below would pass with no repaint at all.
  ASSERT_FALSE(painted.empty());
  for (const RECT& rc : painted) EXPECT_TRUE(Inside(rc, button)) << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
  EXPECT_EQ(Shown(POINT{10, 10}), 0x00FF00u);
  EXPECT_EQ(Shown(POINT{100, 10}), 0x0000FFu);
}

TEST_F(Repaint, ARelayoutRepaintsWhatMovedAndNotTheRest) {
  TakePainted();
  const RECT row{0, 0, 300, 40};
  ui.Run([&] { pm->FindControl(L"grow")->SetFixedWidth(90); });
  std::vector<RECT> painted = TakePainted();
  ASSERT_FALSE(painted.empty());
  for (const RECT& rc : painted) EXPECT_TRUE(Inside(rc, row));
  // b1 ends at 80 and grow is now 90 wide, so after starts at 170 instead of 130.
  EXPECT_EQ(PosOf(L"after").left, 170);
  // The moved label shows at its new place, the old place has the grown one.
  EXPECT_EQ(Shown(POINT{175, 10}), 0x000000u);
  // x 165 belonged to after (130 to 180) before the change and lies in grow (80 to 170) now.
  EXPECT_EQ(Shown(POINT{165, 10}), 0x0000FFu);
  EXPECT_EQ(Shown(POINT{10, 60}), 0x808080u);
  // Hiding a control repaints its parent's area.
  ui.Run([&] { pm->FindControl(L"after")->SetVisible(false); });
  painted = TakePainted();
  ASSERT_FALSE(painted.empty());
  // The row has no background of its own, so the white of the outer layout shows where after was.
  EXPECT_EQ(Shown(POINT{175, 10}), 0xFFFFFFu);
}

// "bktrans": a drop-down's grey frame inset 9 pixels inside a clear margin,
// as the remembered accounts show theirs.
TEST(BackgroundTransparent, OnlyWhatTheControlsPaintShowsAndAHoverRepaintsOnlyItsButton) {
  UiHarness ui{20.0};
  std::mutex lock;
  std::vector<RECT> painted;
  SkinWindow* window = ui.Get<SkinWindow*>([&] {
    // The inset leaves the frame x 9 to 91 and y 9 to 51, and the button takes its top 20 pixels,
    // y 9 to 29.
    auto* w = new SkinWindow(LR"(<Window size="100,60" bktrans="true">
      <VerticalLayout inset="9,9,9,9"><VerticalLayout bkcolor="#FFC0C0C0">
        <Button name="b" height="20" bkcolor="#FFFF0000" hotbkcolor="#FF00FF00"/>
      </VerticalLayout></VerticalLayout></Window>)");
    w->onMessage = [&, w](UINT msg, WPARAM, LPARAM) {
      if (msg == WM_PAINT) {
        RECT rc{};
        GetUpdateRect(w->GetHWND(), &rc, FALSE);
        std::lock_guard<std::mutex> guard(lock);
        painted.push_back(rc);
      }
      return false;
    };
    w->Create(nullptr, L"test", WS_VISIBLE | WS_POPUP, 0, 0, 0, 100, 60);
    return w;
  });
  ui.RunUntilIdle();
  const HWND hwnd = window->GetHWND();
  // What the window shows: premultiplied 0xAARRGGBB.
  auto shown = [&](int x, int y) {
    return ui.Get<uint32_t>([&] {
      cairo_surface_t* buffer = platform::WindowBackBuffer(hwnd);
      // None of the checks expects this value, so a missing buffer makes them fail.
      if (!buffer) return 0xDEADBEEFu;
      cairo_surface_flush(buffer);
      // The stride is in bytes and may exceed the width times 4, so the row is found on a byte
      // pointer before the cast to pixels.
      const unsigned char* row = cairo_image_surface_get_data(buffer) + y * cairo_image_surface_get_stride(buffer);
      uint32_t pixel = reinterpret_cast<const uint32_t*>(row)[x];
      // Releases the reference obtained above; the pixel has already been copied out.
      cairo_surface_destroy(buffer);
      return pixel;
    });
  };
  EXPECT_TRUE(ui.Get<bool>([&] { return (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0; }));
  // Zero in all four channels means fully clear. This point and (95,55) both lie in the margin.
  EXPECT_EQ(shown(2, 2), 0u);
  EXPECT_EQ(shown(95, 55), 0u);
  EXPECT_EQ(shown(50, 40), 0xFFC0C0C0u);
  EXPECT_EQ(shown(50, 15), 0xFFFF0000u);

  {
    // Drops the start-up paints, so the rectangles checked below stem from the hover alone.
    std::lock_guard<std::mutex> guard(lock);
    painted.clear();
  }
  ui.Run([&] { SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(50, 15)); });
  ui.RunUntilIdle();
  EXPECT_EQ(shown(50, 15), 0xFF00FF00u);
  EXPECT_EQ(shown(2, 2), 0u);
  {
    std::lock_guard<std::mutex> guard(lock);
    ASSERT_FALSE(painted.empty());
    for (const RECT& rc : painted) {
      EXPECT_TRUE(rc.left >= 9 && rc.top >= 9 && rc.right <= 91 && rc.bottom <= 29)
          << rc.left << "," << rc.top << "," << rc.right << "," << rc.bottom;
    }
  }

  // An opacity below 255 goes into the picture; the margin stays clear.
  ui.Run([&] { window->GetPaintManager().SetTransparent(128); });
  ui.RunUntilIdle();
  const uint32_t faded = shown(50, 40);
  EXPECT_EQ(faded >> 24, 0x80u);
  // Colours are premultiplied: 0xC0 * 128 / 255 is about 96, or 0x60, with 1 allowed for rounding.
  for (int shift : {0, 8, 16}) EXPECT_NEAR(int((faded >> shift) & 0xFF), 0x60, 1) << std::hex << faded;
  EXPECT_EQ(shown(2, 2), 0u);
  // The message hook refers to the local mutex and vector, so the window must be gone before they
  // leave scope.
  ui.DestroyAllWindows();
}

}  // namespace
