// The paint path of a window: only what changed is repainted, layout runs
// before painting, "windowinit" follows the first paint, opacity makes a
// layered window.
#include <gtest/gtest.h>

#include <mutex>

#include <win/utf8.h>

#include "../support/TestSupport.h"
#include "SkinWindow.h"
#include "UiHarness.h"

using namespace Trostel;
using trostel_test::SkinWindow;
using trostel_test::UiHarness;

namespace {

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
      w->onMessage = [this, w](UINT msg, WPARAM, LPARAM) {
        if (msg == WM_PAINT) {
          RECT rc{};
          GetUpdateRect(w->GetHWND(), &rc, FALSE);
          std::lock_guard<std::mutex> lock(m_lock);
          m_painted.push_back(rc);
          m_events.push_back(L"paint");
        }
        return false;
      };
      w->onNotify = [this](TNotifyUI& msg) {
        std::lock_guard<std::mutex> lock(m_lock);
        m_events.push_back(msg.sType.GetData());
      };
      w->Create(nullptr, L"test", WS_VISIBLE | WS_POPUP, 0, 0, 0, 300, 200);
      return w;
    });
    pm = &window->GetPaintManager();
    ui.RunUntilIdle();
  }
  void TearDown() override { ui.DestroyAllWindows(); }

  std::vector<RECT> TakePainted() {
    ui.RunUntilIdle();
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<RECT> painted;
    painted.swap(m_painted);
    return painted;
  }
  RECT PosOf(LPCTSTR name) {
    return ui.Get<RECT>([&] { return pm->FindControl(name)->GetPos(); });
  }
  static bool Inside(const RECT& inner, const RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
  }
  // A pixel of what the window shows, 0xRRGGBB.
  unsigned Shown(POINT pt) {
    testsupport::TempDir dir;
    const std::string png = dir.file("shot.png");
    EXPECT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(window->GetHWND(), png); }));
    std::vector<platform::ImageFrame> frames;
    if (!platform::LoadImageFrames(platform::Utf8ToWide(png), &frames) || frames.empty()) return 0xFFFFFFFF;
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
    std::lock_guard<std::mutex> lock(m_lock);
    events = m_events;
  }
  auto init = std::find(events.begin(), events.end(), L"windowinit");
  ASSERT_NE(init, events.end());
  EXPECT_NE(std::find(events.begin(), init, L"paint"), init);
  EXPECT_EQ(std::count(events.begin(), events.end(), L"windowinit"), 1);
  BYTE alpha = 0;
  DWORD flags = 0;
  EXPECT_TRUE(ui.Get<bool>([&] { return GetLayeredWindowAttributes(window->GetHWND(), nullptr, &alpha, &flags) != FALSE; }));
  EXPECT_EQ(alpha, 200);
}

TEST_F(Repaint, AHoverChangeRepaintsOnlyThatButton) {
  TakePainted();
  const RECT button = PosOf(L"b1");
  EXPECT_EQ(Shown(POINT{10, 10}), 0xFF0000u);
  ui.Run([&] { SendMessageW(window->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(40, 20)); });
  std::vector<RECT> painted = TakePainted();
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
  EXPECT_EQ(PosOf(L"after").left, 170);
  // The moved label shows at its new place, the old place has the grown one.
  EXPECT_EQ(Shown(POINT{175, 10}), 0x000000u);
  EXPECT_EQ(Shown(POINT{165, 10}), 0x0000FFu);
  EXPECT_EQ(Shown(POINT{10, 60}), 0x808080u);
  // Hiding a control repaints its parent's area.
  ui.Run([&] { pm->FindControl(L"after")->SetVisible(false); });
  painted = TakePainted();
  ASSERT_FALSE(painted.empty());
  EXPECT_EQ(Shown(POINT{175, 10}), 0xFFFFFFu);
}

}  // namespace
