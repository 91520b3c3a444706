// Image strings, colours, gradients, borders and clips drawn on a memory DC
// and read back pixel by pixel.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <trostel/UIlib.h>

#include "../support/TestSupport.h"
#include "PaintCanvas.h"

#include <win/utf8.h>

using namespace Trostel;
using painttest::Canvas;

namespace {

constexpr unsigned kWhite = 0xFFFFFF;
// The cells of grid.png, 10x10 pixels each, row by row.
constexpr unsigned kCells[3][3] = {
    {0xFF0000, 0x00FF00, 0x0000FF},
    {0xFFFF00, 0x00FFFF, 0xFF00FF},
    {0x800000, 0x008000, 0x000080},
};

void SavePicture(const std::string& path, int width, int height, const std::function<uint32_t(int, int)>& argb) {
  platform::ImageFrame frame;
  frame.width = width;
  frame.height = height;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) frame.pixels.push_back(argb(x, y));
  ASSERT_TRUE(platform::SaveImageFile(platform::Utf8ToWide(path), frame));
}

// Two 1x1 frames, red then blue, shown 100 ms and 250 ms.
std::string TwoFrameGif() {
  const unsigned char bytes[] = {
      'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0,  // screen, 2-colour table
      0xFF, 0, 0, 0, 0, 0xFF,                                // red, blue
      0x21, 0xF9, 4, 0, 10, 0, 0, 0,                         // 100 ms
      0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,  // index 0
      0x21, 0xF9, 4, 0, 25, 0, 0, 0,                         // 250 ms
      0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x4C, 0x01, 0,  // index 1
      0x3B};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof(bytes));
}

class PaintImages : public ::testing::Test {
 protected:
  void SetUp() override {
    SavePicture(m_dir.file("grid.png"), 30, 30,
                [](int x, int y) { return 0xFF000000u | kCells[y / 10][x / 10]; });
    // Black at half opacity.
    SavePicture(m_dir.file("shade.png"), 4, 4, [](int, int) { return 0x80000000u; });
    testsupport::WriteFile(m_dir.file("anim.gif"), TwoFrameGif());
    CPaintManagerUI::SetResourcePath(platform::WindowsPath(m_dir.path() + "/").c_str());
  }
  void TearDown() override { CPaintManagerUI::SetResourcePath(L""); }

  testsupport::TempDir m_dir;
  CPaintManagerUI m_pm;
};

TEST_F(PaintImages, ImageStringsDrawTheirParts) {
  // The item is 60x60 at (10,10) on a white 100x100 canvas; grid.png is 30x30.
  const RECT item{10, 10, 70, 70};
  struct Probe {
    int x, y;
    unsigned rgb;
  };
  struct Case {
    const wchar_t* image;
    const wchar_t* modify;
    std::vector<Probe> probes;
  } cases[] = {
      // Stretched to twice its size: each cell 20 pixels.
      {L"grid.png", nullptr, {{12, 12, 0xFF0000}, {40, 12, 0x00FF00}, {40, 40, 0x00FFFF}, {68, 68, 0x000080},
                              {5, 5, kWhite}, {75, 40, kWhite}}},
      // Corners keep their 10 pixels, the edges and the centre stretch.
      {L"file='grid.png' corner='10,10,10,10'", nullptr,
       {{18, 18, 0xFF0000}, {22, 12, 0x00FF00}, {58, 12, 0x00FF00}, {62, 12, 0x0000FF}, {22, 22, 0x00FFFF},
        {12, 62, 0x800000}, {62, 62, 0x000080}}},
      // The centre left out.
      {L"file='grid.png' corner='10,10,10,10' hole='true'", nullptr,
       {{40, 40, kWhite}, {40, 12, 0x00FF00}, {12, 40, 0xFFFF00}}},
      // A source part fills the whole item.
      {L"file='grid.png' source='10,10,20,20'", nullptr, {{12, 12, 0x00FFFF}, {68, 68, 0x00FFFF}}},
      // dest is relative to the item; the rest stays untouched.
      {L"file='grid.png' dest='5,5,35,35'", nullptr,
       {{12, 12, kWhite}, {16, 16, 0xFF0000}, {30, 30, 0x00FFFF}, {44, 44, 0x000080}, {46, 46, kWhite}}},
      // A dest past the item is cut at its edge.
      {L"file='grid.png' dest='30,30,90,90'", nullptr, {{45, 45, 0xFF0000}, {75, 75, kWhite}}},
      // The mask colour is transparent.
      {L"file='grid.png' mask='#FFFF0000'", nullptr, {{12, 12, kWhite}, {40, 12, 0x00FF00}}},
      // Tiled along x: the picture repeats at its own width.
      {L"file='grid.png' xtiled='true'", nullptr, {{15, 15, 0xFF0000}, {45, 15, 0xFF0000}, {25, 15, 0x00FF00}}},
      {L"file='grid.png' ytiled='true'", nullptr, {{15, 15, 0xFF0000}, {15, 45, 0xFF0000}, {15, 25, 0xFFFF00}}},
      // A modify list over the base string wins over its keys.
      {L"file='grid.png' source='0,0,10,10'", L"source='20,20,30,30'", {{40, 40, 0x000080}}},
      {L"grid.png", L"dest='0,0,30,30'", {{12, 12, 0xFF0000}, {50, 50, kWhite}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(platform::WideToUtf8(c.image));
    Canvas canvas(100, 100);
    ASSERT_TRUE(CRenderEngine::DrawImageString(canvas.dc(), &m_pm, item, canvas.rect(), c.image, c.modify));
    for (const Probe& p : c.probes) EXPECT_EQ(canvas.Pixel(p.x, p.y), p.rgb) << "at " << p.x << "," << p.y;
  }
}

TEST_F(PaintImages, FadeAlphaAndThePaintRectangle) {
  Canvas canvas(40, 40);
  const RECT item{0, 0, 40, 40};
  // Half faded red over white.
  ASSERT_TRUE(CRenderEngine::DrawImageString(canvas.dc(), &m_pm, item, canvas.rect(),
                                             L"file='grid.png' source='0,0,10,10' fade='128'"));
  EXPECT_NEAR(static_cast<int>(canvas.Pixel(20, 20) & 0xFF), 127, 2);
  EXPECT_EQ(canvas.Pixel(20, 20) >> 16, 0xFFu);
  // Half-transparent black over white gives grey.
  canvas.Fill(RGB(255, 255, 255));
  ASSERT_TRUE(CRenderEngine::DrawImageString(canvas.dc(), &m_pm, item, canvas.rect(), L"shade.png"));
  EXPECT_NEAR(static_cast<int>(canvas.Pixel(20, 20) & 0xFF), 127, 2);
  EXPECT_TRUE(m_pm.GetImage(L"shade.png")->bAlpha);
  EXPECT_FALSE(m_pm.GetImage(L"grid.png")->bAlpha);
  // Only the paint rectangle is touched.
  canvas.Fill(RGB(255, 255, 255));
  ASSERT_TRUE(CRenderEngine::DrawImageString(canvas.dc(), &m_pm, item, RECT{0, 0, 20, 40}, L"grid.png"));
  EXPECT_EQ(canvas.Pixel(5, 5), 0xFF0000u);
  EXPECT_EQ(canvas.CountNot(RECT{20, 0, 40, 40}, kWhite), 0);
}

TEST_F(PaintImages, LoadingCachesFramesAndLogsAMissingImageOnce) {
  painttest::LogCapture log;
  const TImageInfo* gif = m_pm.GetImage(L"ANIM.GIF");  // any letter case
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(gif->FrameCount(), 2);
  EXPECT_EQ(gif->delays[0], 100u);
  EXPECT_EQ(gif->delays[1], 250u);
  EXPECT_EQ(gif->hBitmap, gif->frames[0]);
  EXPECT_EQ(m_pm.GetImage(L"ANIM.GIF"), gif);  // cached
  Canvas canvas(4, 4);
  EXPECT_FALSE(CRenderEngine::DrawImageString(canvas.dc(), &m_pm, canvas.rect(), canvas.rect(), L"nothere.png"));
  EXPECT_FALSE(CRenderEngine::DrawImageString(canvas.dc(), &m_pm, canvas.rect(), canvas.rect(), L"nothere.png"));
  EXPECT_EQ(log.Count(L"nothere.png"), 1);
  EXPECT_EQ(canvas.CountNot(canvas.rect(), kWhite), 0);
  // A broken string draws nothing and does not throw.
  EXPECT_FALSE(CRenderEngine::DrawImageString(canvas.dc(), &m_pm, canvas.rect(), canvas.rect(), L"file='grid.png"));
  // Removing an image forgets it; it loads again on the next use.
  EXPECT_TRUE(m_pm.RemoveImage(L"ANIM.GIF"));
  EXPECT_NE(m_pm.GetImage(L"ANIM.GIF"), nullptr);
}

TEST(PaintPrimitives, ColoursGradientsBordersAndRoundClips) {
  Canvas canvas(100, 100);
  // Alpha 0 draws nothing; alpha 0x80 blends.
  CRenderEngine::DrawColor(canvas.dc(), RECT{0, 0, 10, 10}, 0x00FF0000);
  EXPECT_EQ(canvas.Pixel(5, 5), kWhite);
  CRenderEngine::DrawColor(canvas.dc(), RECT{0, 0, 10, 10}, 0x80000000);
  EXPECT_NEAR(static_cast<int>(canvas.Pixel(5, 5) & 0xFF), 127, 2);
  // A vertical gradient runs from the first colour at the top to the second at the bottom.
  CRenderEngine::DrawGradient(canvas.dc(), RECT{20, 0, 30, 100}, 0xFF000000, 0xFFFFFFFF, true, 0);
  EXPECT_LT(canvas.Pixel(25, 0) & 0xFF, 4u);
  EXPECT_GT(canvas.Pixel(25, 99) & 0xFF, 250u);
  EXPECT_NEAR(static_cast<int>(canvas.Pixel(25, 50) & 0xFF), 128, 4);
  CRenderEngine::DrawGradient(canvas.dc(), RECT{0, 90, 100, 100}, 0xFFFF0000, 0xFF0000FF, false, 0);
  EXPECT_EQ(canvas.Pixel(0, 95), 0xFF0000u);
  EXPECT_EQ(canvas.Pixel(99, 95), 0x0000FFu);
  // A 2-pixel border inside the rectangle.
  canvas.Fill(RGB(255, 255, 255));
  CRenderEngine::DrawRect(canvas.dc(), RECT{10, 10, 50, 50}, 2, 0xFF0000FF);
  EXPECT_EQ(canvas.Pixel(10, 30), 0x0000FFu);
  EXPECT_EQ(canvas.Pixel(11, 30), 0x0000FFu);
  EXPECT_EQ(canvas.Pixel(12, 30), kWhite);
  EXPECT_EQ(canvas.Pixel(49, 30), 0x0000FFu);
  EXPECT_EQ(canvas.Pixel(50, 30), kWhite);
  // Round corners leave the corner pixel alone and draw the straight edges.
  canvas.Fill(RGB(255, 255, 255));
  CRenderEngine::DrawRoundRect(canvas.dc(), RECT{10, 10, 50, 50}, 12, 12, 1, 0xFF0000FF);
  EXPECT_EQ(canvas.Pixel(10, 10), kWhite);
  EXPECT_EQ(canvas.Pixel(10, 30), 0x0000FFu);
  EXPECT_EQ(canvas.Pixel(30, 10), 0x0000FFu);
  // A round clip cuts the corners of what is drawn inside it and is gone afterwards.
  canvas.Fill(RGB(255, 255, 255));
  {
    CRenderClip clip;
    CRenderClip::GenerateRoundClip(canvas.dc(), RECT{0, 0, 100, 100}, RECT{10, 10, 50, 50}, 16, 16, clip);
    CRenderEngine::DrawColor(canvas.dc(), RECT{0, 0, 100, 100}, 0xFFFF0000);
  }
  EXPECT_EQ(canvas.Pixel(10, 10), kWhite);
  EXPECT_EQ(canvas.Pixel(30, 30), 0xFF0000u);
  EXPECT_EQ(canvas.Pixel(60, 60), kWhite);
  CRenderEngine::DrawColor(canvas.dc(), RECT{60, 60, 70, 70}, 0xFFFF0000);
  EXPECT_EQ(canvas.Pixel(65, 65), 0xFF0000u);
}

}  // namespace
