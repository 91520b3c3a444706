// The window's animation clock: frames advance with their own delays, only
// the owner's rectangle repaints, and nothing runs for an owner that is
// hidden or gone.
#include <gtest/gtest.h>

#include "SkinWindow.h"
#include "UiHarness.h"

using namespace Trostel;
using trostel_test::SkinWindow;
using trostel_test::UiHarness;

namespace {

const wchar_t kSkin[] = LR"(<Window size="300,200">
  <VerticalLayout name="root" bkcolor="#FFFFFFFF"><Label name="other" height="40" text="still"/></VerticalLayout>
</Window>)";

// Paints as a label showing an animated picture would: it asks for its
// frame while painting, and records what it showed when.
class FrameProbe : public CControlUI {
 public:
  explicit FrameProbe(const TImageInfo* image) : m_image(image) { SetFixedHeight(30); }
  void PaintStatusImage(HDC) override {
    int frame = m_pManager->GetImageFrame(this, m_image);
    if (shown.empty() || shown.back().first != frame) shown.emplace_back(frame, GetTickCount());
    lastPaint = m_rcPaint;
  }
  std::vector<std::pair<int, DWORD>> shown;  // frame, tick first painted
  RECT lastPaint{};

 private:
  const TImageInfo* m_image;
};

struct Gif {
  TImageInfo info;
  explicit Gif(std::vector<UINT> delays) {
    for (size_t i = 0; i < delays.size(); ++i) {
      platform::ImageFrame frame;
      frame.width = frame.height = 4;
      frame.pixels.assign(16, 0xFF000000u | static_cast<uint32_t>(i * 40));
      info.frames.push_back(platform::CreateBitmapFromFrame(frame));
    }
    info.hBitmap = info.frames[0];
    info.nX = info.nY = 4;
    info.delays = std::move(delays);
  }
  ~Gif() {
    for (HBITMAP b : info.frames) DeleteObject(b);
  }
};

class AnimationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    w = ui.Get<SkinWindow*>([] { return SkinWindow::Open(kSkin); });
    ui.RunUntilIdle();
  }
  void TearDown() override { ui.DestroyAllWindows(); }
  FrameProbe* Add(const TImageInfo* image) {
    return ui.Get<FrameProbe*>([&] {
      auto* probe = new FrameProbe(image);
      static_cast<CContainerUI*>(w->Find(L"root"))->Add(probe);
      return probe;
    });
  }
  int Running() { return ui.Get<int>([&] { return w->GetPaintManager().GetAnimationCount(); }); }

  // Fast enough to keep the tests short, slow enough that a loaded machine
  // still paints every frame before the next one is due.
  UiHarness ui{2.0};
  SkinWindow* w = nullptr;
};

}  // namespace

TEST_F(AnimationTest, FramesAdvanceWithTheirOwnDelaysRepaintingOnlyTheOwner) {
  Gif gif({100, 300, 200});
  trostel_test::WindowsClosedAtScopeEnd closeFirst(ui);  // the probes paint the pictures
  FrameProbe* probe = Add(&gif.info);
  ui.RunUntilIdle();
  ASSERT_TRUE(ui.WaitFor([&] { return probe->shown.size() >= 5; }));
  ui.Run([&] {
    std::vector<int> frames;
    for (auto& s : probe->shown) frames.push_back(s.first);
    EXPECT_EQ(std::vector<int>(frames.begin(), frames.begin() + 5), (std::vector<int>{0, 1, 2, 0, 1}));
    // No frame came before the delays of the frames ahead of it had passed
    // (ticks of the scaled clock, with a little slack for the first paint).
    DWORD due = 0;
    for (size_t i = 1; i < 5; ++i) {
      due += gif.info.delays[size_t(probe->shown[i - 1].first)];
      EXPECT_GE(probe->shown[i].second - probe->shown[0].second + 20, due) << "frame " << i;
    }
    RECT own = probe->GetPos();
    EXPECT_TRUE(probe->lastPaint.top >= own.top && probe->lastPaint.bottom <= own.bottom)
        << "a new frame repainted beyond its owner";
    EXPECT_EQ(w->GetPaintManager().GetAnimationCount(), 1);
  });
}

TEST_F(AnimationTest, AHiddenOrRemovedOwnerStopsTheClockAndAStillPictureNeverStartsIt) {
  Gif gif({100, 100});
  Gif still({0});
  trostel_test::WindowsClosedAtScopeEnd closeFirst(ui);  // the probes paint the pictures
  Add(&still.info);
  FrameProbe* probe = Add(&gif.info);
  ASSERT_TRUE(ui.WaitFor([&] { return probe->shown.size() >= 2; }));
  EXPECT_EQ(Running(), 1);

  ui.Run([&] { probe->SetVisible(false); });
  ui.AdvanceClock(300);
  EXPECT_EQ(Running(), 0);
  size_t frames = ui.Get<size_t>([&] { return probe->shown.size(); });
  ui.AdvanceClock(300);
  EXPECT_EQ(ui.Get<size_t>([&] { return probe->shown.size(); }), frames);

  // Shown again, it plays again; removed, it stops at once.
  ui.Run([&] { probe->SetVisible(true); });
  ASSERT_TRUE(ui.WaitFor([&] { return probe->shown.size() > frames + 1; }));
  ui.Run([&] { static_cast<CContainerUI*>(w->Find(L"root"))->Remove(probe); });
  EXPECT_EQ(Running(), 0);
}
