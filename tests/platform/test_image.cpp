/*
 * Passes pictures through files in a temporary directory and compares what CImage reads back,
 * mostly pixel by pixel. The sources differ by test: bytes packed by a script that shares no code
 * with the class, images the class itself saves at five depths in two formats, and good files that
 * are then damaged. A refused load must return E_FAIL and leave the image null.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "atlimage.h"
#include "TestSupport.h"
#include "win/utf8.h"

namespace {

class ImageTest : public ::testing::Test {
 protected:
  std::wstring Path(const std::string& name) { return platform::Utf8ToWide(dir.file(name)); }
  testsupport::TempDir dir;
};

// A BMP written by an outside tool: python's struct, bottom-up rows padded to
// four bytes.
TEST_F(ImageTest, ReadsOutsideBmp) {
  // Each row is 3 pixels of 3 bytes, 9 in all, plus 3 bytes of padding. The pixels start at 14 +
  // 40 = 54. Bytes are stored blue first, so 10,20,30 reads back as RGB(30, 20, 10).
  const std::string script =
      "import struct,sys\n"
      "w,h=3,2\n"
      "rows=[bytes([0,0,255, 0,255,0, 255,0,0])+b'\\0\\0\\0', bytes([10,20,30]*3)+b'\\0\\0\\0']\n"
      "px=b''.join(rows)\n"
      "hdr=struct.pack('<IiiHHIIiiII',40,w,h,1,24,0,len(px),2835,2835,0,0)\n"
      "sys.stdout.buffer.write(b'BM'+struct.pack('<IHHI',14+40+len(px),0,0,54)+hdr+px)\n";
  std::string bmp;
  ASSERT_EQ(testsupport::RunCommand({testsupport::Python(), "-c", script}, &bmp), 0);
  testsupport::WriteFile(dir.file("outside.bmp"), bmp);
  CImage image;
  ASSERT_EQ(image.Load(Path("outside.bmp").c_str()), S_OK);
  EXPECT_EQ(image.GetWidth(), 3);
  EXPECT_EQ(image.GetHeight(), 2);
  EXPECT_EQ(image.GetBPP(), 24);
  // The first stored row is the bottom one.
  EXPECT_EQ(image.GetPixel(0, 1), RGB(255, 0, 0));
  EXPECT_EQ(image.GetPixel(1, 1), RGB(0, 255, 0));
  EXPECT_EQ(image.GetPixel(2, 1), RGB(0, 0, 255));
  EXPECT_EQ(image.GetPixel(0, 0), RGB(30, 20, 10));
  EXPECT_EQ(image.GetPixel(3, 0), CLR_INVALID);
}

TEST_F(ImageTest, RoundTripsEveryDepthAndFormat) {
  for (int bpp : {1, 4, 8, 24, 32}) {
    for (const char* extension : {".bmp", ".PNG"}) {
      CImage image;
      ASSERT_TRUE(image.Create(13, 5, bpp));
      if (image.IsIndexed()) {
        std::vector<RGBQUAD> table(image.GetMaxColorTableEntries());
        for (size_t i = 0; i < table.size(); ++i)
          table[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(255 - i), static_cast<BYTE>(i * 3), 0};
        image.SetColorTable(0, static_cast<UINT>(table.size()), table.data());
      }
      for (int x = 0; x < 13; ++x)
        for (int y = 0; y < 5; ++y) {
          // Indexed images get only colours that are in their table, so a nearest-colour match is
          // exact. At 4 bits, x = 12 and y = 4 give 24 % 16 = 8, and entry 8 is RGB(24, 247, 8).
          const int i = (x + 3 * y) % (bpp <= 8 ? 1 << bpp : 256);
          image.SetPixel(x, y, bpp <= 8 ? RGB(i * 3 % 256, 255 - i, i) : RGB(x * 19, y * 50, x + y));
        }
      const std::string name = "img" + std::to_string(bpp) + extension;
      ASSERT_EQ(image.Save(Path(name).c_str()), S_OK) << name;
      CImage back;
      ASSERT_EQ(back.Load(Path(name).c_str()), S_OK) << name;
      // A BMP keeps its depth, while a PNG comes back as 32 bits if it was saved from 32 and as 24
      // otherwise, even from an indexed image.
      EXPECT_EQ(back.GetBPP(), std::string(extension) == ".bmp" ? bpp : (bpp == 32 ? 32 : 24)) << name;
      for (int x = 0; x < 13; ++x)
        for (int y = 0; y < 5; ++y) ASSERT_EQ(back.GetPixel(x, y), image.GetPixel(x, y)) << name << " " << x << "," << y;
    }
  }
}

TEST_F(ImageTest, RefusesBrokenFiles) {
  CImage image;
  ASSERT_TRUE(image.Create(64, 64, 24));
  ASSERT_EQ(image.Save(Path("good.bmp").c_str()), S_OK);
  ASSERT_EQ(image.Save(Path("good.png").c_str()), S_OK);
  EXPECT_EQ(image.Save(Path("bad.xyz").c_str()), E_FAIL);
  const std::string bmp = testsupport::ReadFile(dir.file("good.bmp"));
  const std::string png = testsupport::ReadFile(dir.file("good.png"));
  std::string hugeWidth = bmp;
  // Bytes 18 to 21 hold the width, low byte first, so 64 becomes 0x7F7F7F, or 8355711 pixels.
  hugeWidth[18] = hugeWidth[19] = hugeWidth[20] = '\x7F';
  const std::vector<std::string> broken = {bmp.substr(0, bmp.size() / 2), png.substr(0, png.size() / 2), hugeWidth,
                                           "BM", "not an image", ""};
  for (size_t i = 0; i < broken.size(); ++i) {
    testsupport::WriteFile(dir.file("broken"), broken[i]);
    CImage loaded;
    EXPECT_EQ(loaded.Load(Path("broken").c_str()), E_FAIL) << i;
    EXPECT_TRUE(loaded.IsNull());
  }
  CImage empty;
  EXPECT_EQ(empty.Save(Path("empty.bmp").c_str()), E_FAIL);
}

}  // namespace
