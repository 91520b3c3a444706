// Image files: PNG, JPEG, BMP, GIF (every frame and its delay) and ICO load
// into frames, bitmaps, icons and the image class; PNG, JPEG and BMP save;
// and a table of malformed files that must fail cleanly with a logged reason.
#include <cairo.h>
#include <gif_lib.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DisplayInternal.h"
#include "TestSupport.h"
#include "atlimage.h"
#include "win/utf8.h"
#include "windows.h"

namespace {

using Bytes = std::string;

// Tests name files by short UTF-8 names. Path gives the wide form that the calls under test take,
// while dir.file gives the narrow form for the test helpers and cairo.
class ImageFiles : public ::testing::Test {
 protected:
  std::wstring Path(const std::string& name) { return platform::Utf8ToWide(dir.file(name)); }
  std::wstring Write(const std::string& name, const Bytes& bytes) {
    testsupport::WriteFile(dir.file(name), bytes);
    return Path(name);
  }
  testsupport::TempDir dir;
};

// ---- small writers of test files ---------------------------------------------------------------

void Put32(Bytes& out, uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(v >> (8 * i))); }
// Low byte first, as BMP and ICO fields are stored: 0x1234 goes out as 34 12.
void Put16(Bytes& out, uint16_t v) { out.push_back(static_cast<char>(v)); out.push_back(static_cast<char>(v >> 8)); }
// High byte first, as PNG stores its lengths, sizes and checksums: 0x01020304 goes out as 01 02 03
// 04.
void Big32(Bytes& out, uint32_t v) { for (int i = 3; i >= 0; --i) out.push_back(static_cast<char>(v >> (8 * i))); }

// The length counts the data alone, but the checksum covers the type and the data. An empty IEND
// therefore has length 0 and a checksum over its four letters. The type must have at least four
// characters, because exactly four are read.
void Chunk(Bytes& png, const char* type, const Bytes& data) {
  Big32(png, static_cast<uint32_t>(data.size()));
  Bytes body = std::string(type, 4) + data;
  png += body;
  Big32(png, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// A grey PNG whose header claims any size, with a small valid IDAT.
Bytes PngClaiming(uint32_t width, uint32_t height) {
  Bytes png = "\x89PNG\r\n\x1a\n";
  Bytes ihdr;
  Big32(ihdr, width);
  Big32(ihdr, height);
  // The length is given because the zero bytes would otherwise end the string after the first
  // byte. The five bytes are bit depth 8, colour type grey, and zero for compression, filter and
  // interlace, which brings the header to its 13 bytes.
  ihdr += std::string("\x08\x00\x00\x00\x00", 5);
  Chunk(png, "IHDR", ihdr);
  Bytes raw(1024, '\0');
  // compressBound gives the room needed in the worst case. compress then sets size to the bytes
  // really used, and packed is cut to that before it becomes a chunk.
  uLongf size = compressBound(raw.size());
  Bytes packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(&packed[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size());
  packed.resize(size);
  Chunk(png, "IDAT", packed);
  Chunk(png, "IEND", "");
  return png;
}

// A PNG written by cairo's own encoder: a translucent red square on clear.
Bytes CairoPng(const std::string& path) {
  // A new image surface starts out clear. The left three columns become half-transparent red and
  // the top two rows of the right three become solid blue, so the lower right stays clear and one
  // picture holds all three kinds of alpha.
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 6, 4);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 1, 0, 0, 0.5);
  cairo_rectangle(cr, 0, 0, 3, 4);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0, 0, 1);
  cairo_rectangle(cr, 3, 0, 3, 2);
  cairo_fill(cr);
  cairo_destroy(cr);
  cairo_surface_write_to_png(s, path.c_str());
  cairo_surface_destroy(s);
  return testsupport::ReadFile(path);
}

// The indices are width * height palette entries, row by row from the top, even for an interlaced
// frame, because MakeGif does the reordering. The delay is in hundredths of a second.
struct GifFrame {
  int left, top, width, height;
  int delayCs;
  int transparent;  // palette index or -1
  int disposal;
  bool interlace;
  std::vector<uint8_t> indices;
};

// giflib calls this for each piece of output. UserData is the string given to EGifOpen, and the
// full length is returned because a smaller count means a failed write.
int GifWrite(GifFileType* gif, const GifByteType* data, int length) {
  static_cast<Bytes*>(gif->UserData)->append(reinterpret_cast<const char*>(data), length);
  return length;
}

// An animated GIF of a 4-colour palette: black, red, green, blue.
Bytes MakeGif(int width, int height, const std::vector<GifFrame>& frames) {
  Bytes out;
  int error = 0;
  GifFileType* gif = EGifOpen(&out, GifWrite, &error);
  GifColorType colours[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
  ColorMapObject* map = GifMakeMapObject(4, colours);
  // The graphics control extension, which carries the delay, the transparent index and the
  // disposal, belongs to GIF89a, so that version is set before the header is written.
  EGifSetGifVersion(gif, true);
  EGifPutScreenDesc(gif, width, height, 2, 0, map);
  for (const GifFrame& f : frames) {
    GraphicsControlBlock gcb{f.disposal, false, f.delayCs, f.transparent};
    GifByteType ext[4];
    const size_t n = EGifGCBToExtension(&gcb, ext);
    // A graphics control block applies to the image that follows it, so it has to go out before
    // the image descriptor.
    EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(n), ext);
    EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlace, nullptr);
    // EGifPutLine takes a pointer to bytes it may change, so it is given a copy and not the
    // caller's frame.
    std::vector<uint8_t> rows(f.indices);
    if (f.interlace) {
      // Rows go out in the four passes' order.
      rows.clear();
      // Each pass has its own first row and step. A frame 6 rows high goes out as rows 0, then 4,
      // then 2, then 1, 3, 5.
      const int starts[] = {0, 4, 2, 1}, steps[] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = starts[p]; y < f.height; y += steps[p])
          rows.insert(rows.end(), f.indices.begin() + y * f.width, f.indices.begin() + (y + 1) * f.width);
    }
    for (int y = 0; y < f.height; ++y) EGifPutLine(gif, &rows[y * f.width], f.width);
  }
  // Closing writes the GIF trailer through GifWrite, so the string is complete only after this
  // call.
  EGifCloseFile(gif, &error);
  GifFreeMapObject(map);
  return out;
}

std::vector<uint8_t> Fill(int count, uint8_t index) { return std::vector<uint8_t>(count, index); }

// An ICO with a 16 x 16 32-bit DIB entry and a 32 x 32 PNG entry.
Bytes MakeIco(const Bytes& png32) {
  Bytes dib;
  // The header says it is 40 bytes long: three 32-bit fields, two 16-bit ones and six zero fields.
  // Its height is 32 for a 16-row icon because an icon DIB counts the colour rows and the mask
  // rows together.
  Put32(dib, 40);
  Put32(dib, 16);
  Put32(dib, 32);  // both halves
  Put16(dib, 1);
  Put16(dib, 32);
  for (int i = 0; i < 6; ++i) Put32(dib, 0);
  for (int y = 0; y < 16; ++y)  // bottom-up: the first stored row is the bottom one
    for (int x = 0; x < 16; ++x) Put32(dib, y == 0 ? 0xFF00FF00u : 0x80000080u);  // green bottom row, else translucent
  dib += Bytes(16 * 4, '\0');  // AND mask, 32-bit aligned rows
  Bytes ico;
  Put16(ico, 0);
  Put16(ico, 1);
  Put16(ico, 2);
  // The images follow the 6-byte header and two directory entries of 16 bytes, so the first starts
  // at 38. The DIB takes 40 + 1024 + 64 = 1128 bytes, which puts the PNG at 1166.
  const uint32_t first = 6 + 2 * 16;
  ico += std::string("\x10\x10\x00\x00", 4);
  Put16(ico, 1);
  Put16(ico, 32);
  Put32(ico, static_cast<uint32_t>(dib.size()));
  Put32(ico, first);
  ico += std::string("\x20\x20\x00\x00", 4);
  Put16(ico, 1);
  Put16(ico, 32);
  Put32(ico, static_cast<uint32_t>(png32.size()));
  Put32(ico, first + static_cast<uint32_t>(dib.size()));
  return ico + dib + png32;
}

// The colour is straight ARGB. A failed save is reported with EXPECT_TRUE because the ASSERT forms
// return without a value and cannot be used in a function that returns one.
Bytes SolidPng(ImageFiles* self, const std::wstring& path, int side, uint32_t argb) {
  platform::ImageFrame frame;
  frame.width = frame.height = side;
  frame.pixels.assign(side * side, argb);
  EXPECT_TRUE(platform::SaveImageFile(path, frame));
  (void)self;
  return testsupport::ReadFile(platform::WideToUtf8(path));
}

// ---- tests ---------------------------------------------------------------------------------------------------

TEST_F(ImageFiles, SaveAndLoadEachFormat) {
  platform::ImageFrame picture;
  picture.width = 7;
  picture.height = 5;
  // Red grows by 36 a column up to 216 and green by 60 a row up to 240, so swapped axes, channels
  // or rows would show. The last column has alpha 0x40 to test what each format does with
  // translucency.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      picture.pixels.push_back((x == 6 ? 0x40u : 0xFFu) << 24 | uint32_t(x * 36) << 16 | uint32_t(y * 60) << 8 | 0x30);
  // The capital letters in the last name check that the format is chosen from the extension
  // whatever its case.
  for (const char* name : {"p.png", "p.bmp", "p.JPG"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(platform::SaveImageFile(Path(name), picture));
    std::vector<platform::ImageFrame> frames;
    ASSERT_TRUE(platform::LoadImageFrames(Path(name), &frames));
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].width, 7);
    ASSERT_EQ(frames[0].height, 5);
    if (std::string(name) != "p.JPG") {
      EXPECT_EQ(frames[0].pixels, picture.pixels);  // lossless, alpha kept
    } else {
      // JPEG: close in colour, opaque.
      for (size_t i = 0; i < picture.pixels.size(); ++i) {
        // The last column went in with alpha 0x40 but is compared with its own straight colour, so
        // saving must drop the alpha. Blending over black would turn its red from 216 to about 54,
        // well outside the tolerance of 40.
        EXPECT_EQ(frames[0].pixels[i] >> 24, 0xFFu);
        for (int shift : {0, 8, 16})
          EXPECT_NEAR(int((frames[0].pixels[i] >> shift) & 0xFF), int((picture.pixels[i] >> shift) & 0xFF), 40) << i;
      }
    }
  }
  EXPECT_FALSE(platform::SaveImageFile(Path("p.tiff"), picture));
}

TEST_F(ImageFiles, ABitmapIsSavedAsThePictureItHolds) {
  // Opaque pixels go out from the bitmap itself, translucent ones straight,
  // not premultiplied; either way the file holds what the bitmap shows.
  for (bool opaque : {true, false}) {
    SCOPED_TRACE(opaque ? "opaque" : "translucent");
    platform::ImageFrame picture;
    picture.width = 9;
    picture.height = 4;
    // In the translucent round the first five columns stay opaque, so one bitmap mixes both kinds
    // of pixel.
    for (int y = 0; y < 4; ++y)
      for (int x = 0; x < 9; ++x)
        picture.pixels.push_back((opaque || x < 5 ? 0xFFu : 0x80u) << 24 | uint32_t(x * 28) << 16 | uint32_t(y * 60) << 8 | 0x30);
    HBITMAP bitmap = platform::CreateBitmapFromFrame(picture);
    ASSERT_NE(bitmap, nullptr);
    for (const char* name : {"b.png", "b.bmp"}) {
      SCOPED_TRACE(name);
      ASSERT_TRUE(platform::SaveBitmapFile(Path(name), bitmap));
      std::vector<platform::ImageFrame> frames;
      ASSERT_TRUE(platform::LoadImageFrames(Path(name), &frames));
      ASSERT_EQ(frames[0].width, 9);
      for (size_t i = 0; i < picture.pixels.size(); ++i) {
        const uint32_t got = frames[0].pixels[i], want = picture.pixels[i];
        EXPECT_EQ(got >> 24, want >> 24) << i;
        // The bitmap holds premultiplied colour, so a translucent channel is rounded on the way in
        // and out: 224 at alpha 0x80 is kept as 112 and comes back as 223. Alpha itself must match
        // exactly.
        for (int shift : {0, 8, 16}) EXPECT_NEAR(int((got >> shift) & 0xFF), int((want >> shift) & 0xFF), 2) << i;
      }
    }
    DeleteObject(bitmap);
  }
  EXPECT_FALSE(platform::SaveBitmapFile(Path("none.png"), nullptr));
}

TEST_F(ImageFiles, ABitmapViewSharesItsAreaAndOutlivesItsSource) {
  platform::ImageFrame picture;
  picture.width = 9;
  picture.height = 4;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 9; ++x) picture.pixels.push_back(0xFF000000u | uint32_t(x * 28) << 16 | uint32_t(y * 60) << 8 | 0x30);
  const RECT area{2, 1, 7, 4};
  // Cuts the rectangle out of a frame row by row, which gives the pixels a view of that area has
  // to show.
  auto areaOf = [&](const platform::ImageFrame& frame) {
    std::vector<uint32_t> pixels;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x) pixels.push_back(frame.pixels[size_t(y) * frame.width + x]);
    return pixels;
  };

  HBITMAP source = platform::CreateBitmapFromFrame(picture);
  HBITMAP view = platform::CreateBitmapView(source, area);
  ASSERT_NE(view, nullptr);
  platform::ImageFrame seen;
  ASSERT_TRUE(platform::FrameFromBitmap(view, &seen));
  ASSERT_EQ(seen.width, 5);
  ASSERT_EQ(seen.height, 3);
  EXPECT_EQ(seen.pixels, areaOf(picture));

  // Drawn on the source, seen in the view; saved from the view, its rows
  // lie a whole source row apart.
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, source);
  // The pixel at 3,2 lies inside the area, at 1,1 of the view. The same change is made to picture
  // below, at index 2 * 9 + 3 = 21, so picture stays the expected result for the rest of the test.
  SetPixel(dc, 3, 2, RGB(1, 2, 3));
  SelectObject(dc, old);
  DeleteDC(dc);
  picture.pixels[2 * 9 + 3] = 0xFF010203u;
  // The source handle goes before the view is read again, so the checks below pass only if the
  // view keeps the pixels alive by itself.
  DeleteObject(source);
  ASSERT_TRUE(platform::FrameFromBitmap(view, &seen));
  EXPECT_EQ(seen.pixels, areaOf(picture));
  ASSERT_TRUE(platform::SaveBitmapFile(Path("view.png"), view));
  std::vector<platform::ImageFrame> frames;
  ASSERT_TRUE(platform::LoadImageFrames(Path("view.png"), &frames));
  EXPECT_EQ(frames[0].pixels, areaOf(picture));
  DeleteObject(view);

  // A DIB section owns its pixel memory: the view keeps it.
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = 9;
  // A negative height stores the rows from the top down, in the order picture has them. With 4
  // bytes a pixel there is no row padding either, so one memcpy fills the section.
  info.bmiHeader.biHeight = -4;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(section, nullptr);
  std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * 4);
  view = platform::CreateBitmapView(section, area);
  ASSERT_NE(view, nullptr);
  DeleteObject(section);
  ASSERT_TRUE(platform::FrameFromBitmap(view, &seen));
  EXPECT_EQ(seen.pixels, areaOf(picture));
  DeleteObject(view);

  // Areas it cannot share.
  source = platform::CreateBitmapFromFrame(picture);
  // In turn: no width, a left edge below 0, a right edge past 9, a bottom edge past 4, and a right
  // edge left of the left one.
  for (RECT wrong : {RECT{3, 1, 3, 4}, RECT{-1, 0, 4, 4}, RECT{0, 0, 10, 4}, RECT{0, 2, 9, 5}, RECT{5, 1, 2, 3}})
    EXPECT_EQ(platform::CreateBitmapView(source, wrong), nullptr) << wrong.left << "," << wrong.top;
  DeleteObject(source);
  info.bmiHeader.biHeight = 4;  // rows stored bottom-up
  section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  // The area itself fits, so it is the row order that gets this section refused.
  EXPECT_EQ(platform::CreateBitmapView(section, area), nullptr);
  DeleteObject(section);
  EXPECT_EQ(platform::CreateBitmapView(nullptr, area), nullptr);
}

TEST_F(ImageFiles, PngFromCairoBecomesAPremultipliedBitmap) {
  const std::wstring path = Write("cairo.png", CairoPng(dir.file("c.png")));
  std::vector<platform::ImageFrame> frames;
  ASSERT_TRUE(platform::LoadImageFrames(path, &frames));
  // The pixel at 0,0 is in the half-transparent red square, index 5 is in the blue one, and 6 * 3
  // + 5 is the last pixel of the bottom row, which was left clear.
  EXPECT_EQ(frames[0].pixels[0] >> 24, 0x80u);
  EXPECT_EQ((frames[0].pixels[0] >> 16) & 0xFF, 0xFFu);  // straight, not premultiplied
  EXPECT_EQ(frames[0].pixels[5], 0xFF0000FFu);
  EXPECT_EQ(frames[0].pixels[6 * 3 + 5], 0u);

  // Width and height 0 without LR_DEFAULTSIZE ask for the picture's own size, here 6 x 4.
  HBITMAP bitmap = static_cast<HBITMAP>(LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(bitmap, nullptr);
  BITMAP info;
  GetObjectW(bitmap, sizeof(info), &info);
  EXPECT_EQ(info.bmWidth, 6);
  EXPECT_EQ(info.bmHeight, 4);
  cairo_surface_t* surface = platform::detail::BitmapSurface(bitmap);
  // Cairo may hold drawing back, so it must be flushed before the pixel memory is read directly.
  cairo_surface_flush(surface);
  const uint32_t first = *reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(surface));
  EXPECT_EQ(first >> 24, 0x80u);
  EXPECT_EQ((first >> 16) & 0xFF, 0x80u);  // premultiplied, ready for AlphaBlend
  cairo_surface_destroy(surface);
  // Asked for another size, the picture is scaled.
  HBITMAP larger = static_cast<HBITMAP>(LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 12, 8, LR_LOADFROMFILE));
  GetObjectW(larger, sizeof(info), &info);
  EXPECT_EQ(info.bmWidth, 12);
  DeleteObject(larger);
  DeleteObject(bitmap);
}

TEST_F(ImageFiles, GifGivesEveryFrameWithItsDelay) {
  const int n = 8 * 6;
  // Each row is filled with its own number modulo 4, which shows whether the rows are put back in
  // place. Left in file order, 0, 4, 2, 1, 3, 5, the second row would be black instead of red.
  std::vector<uint8_t> interlaced(n);
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) interlaced[y * 8 + x] = static_cast<uint8_t>(y % 4);
  std::vector<uint8_t> corner = Fill(4, 3);
  corner[0] = 0;  // the transparent index keeps what was there
  // The second frame changes only a 2 x 2 square and is then cleared to the background, which the
  // third frame must show. Of the third frame's square at 7,5 just one pixel lies on the 8 x 6
  // canvas.
  const Bytes gif = MakeGif(8, 6,
                            {
                                {0, 0, 8, 6, 10, 0, DISPOSAL_UNSPECIFIED, false, Fill(n, 1)},
                                {2, 2, 2, 2, 20, 0, DISPOSE_BACKGROUND, false, corner},
                                {7, 5, 2, 2, 0, -1, DISPOSAL_UNSPECIFIED, false, Fill(4, 2)},  // half off the canvas
                                {0, 0, 8, 6, 50, -1, DISPOSAL_UNSPECIFIED, true, interlaced},
                            });
  std::vector<platform::ImageFrame> frames;
  ASSERT_TRUE(platform::LoadImageFrames(Write("anim.gif", gif), &frames));
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[0].delayMs, 100);
  EXPECT_EQ(frames[1].delayMs, 200);
  EXPECT_EQ(frames[2].delayMs, 0);
  EXPECT_EQ(frames[3].delayMs, 500);
  // A loaded frame is the whole canvas as it looks at that moment, not just the rectangle stored
  // in the file, so the row step is 8 for all four.
  auto at = [&](int f, int x, int y) { return frames[f].pixels[y * 8 + x]; };
  EXPECT_EQ(at(0, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(at(1, 2, 2), 0xFFFF0000u);  // transparent index: red stays
  EXPECT_EQ(at(1, 3, 3), 0xFF0000FFu);
  EXPECT_EQ(at(2, 3, 3), 0u);           // disposed to the background
  EXPECT_EQ(at(2, 7, 5), 0xFF00FF00u);  // the part on the canvas
  for (int y = 0; y < 6; ++y) EXPECT_EQ(at(3, 1, y), y % 4 == 0 ? 0xFF000000u : y % 4 == 1 ? 0xFFFF0000u : y % 4 == 2 ? 0xFF00FF00u : 0xFF0000FFu) << y;

  // The image class takes the first frame.
  CImage image;
  ASSERT_EQ(image.Load(Path("anim.gif").c_str()), S_OK);
  EXPECT_EQ(image.GetPixel(4, 4), RGB(255, 0, 0));
}

TEST_F(ImageFiles, IconsPickTheNearestEntry) {
  const Bytes png32 = SolidPng(this, Path("blue.png"), 32, 0xFF0000FFu);
  const std::wstring path = Write("two.ico", MakeIco(png32));
  HICON small = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE));
  // The file has no entry of 30. The 32 one is nearer than the 16 one and is scaled down.
  HICON large = static_cast<HICON>(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 30, 30, LR_LOADFROMFILE));
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  cairo_surface_t* s = platform::detail::IconSurface(small);
  cairo_surface_t* l = platform::detail::IconSurface(large);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(cairo_image_surface_get_width(s), 16);
  EXPECT_EQ(cairo_image_surface_get_width(l), 30);  // the 32 entry, scaled to the asked size
  cairo_surface_flush(s);
  const auto* px = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(s));
  // Index 15 * 16 is the first pixel of the last row. The green row was stored first in the DIB,
  // so finding it here shows that the rows were turned over.
  EXPECT_EQ(px[15 * 16], 0xFF00FF00u);  // bottom row
  EXPECT_EQ(px[0] >> 24, 0x80u);        // its own alpha
  cairo_surface_destroy(s);
  cairo_surface_destroy(l);

  // Drawn onto white, the translucent pixels blend.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateCompatibleBitmap(dc, 20, 20);
  HGDIOBJ old = SelectObject(dc, target);
  const RECT all{0, 0, 20, 20};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // Width and height 0 without DI_DEFAULTSIZE draw the icon at its own 16 x 16. Placed at 2,2, its
  // green bottom row falls on y = 17, and 1,1 stays untouched.
  ASSERT_TRUE(DrawIconEx(dc, 2, 2, small, 0, 0, 0, nullptr, DI_NORMAL));
  EXPECT_EQ(GetPixel(dc, 2, 17), RGB(0, 255, 0));
  const COLORREF blended = GetPixel(dc, 2, 2);  // straight 0x80 blue at half alpha over white
  // With alpha 128, white adds 255 * 127 / 255 = 127 to each channel. The icon adds nothing to red
  // and about 64 to blue, which gives 127 and 191.
  EXPECT_NEAR(GetRValue(blended), 127, 1);
  EXPECT_NEAR(GetBValue(blended), 191, 1);
  EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 255, 255));
  ICONINFO info{};
  ASSERT_TRUE(GetIconInfo(small, &info));
  EXPECT_TRUE(info.fIcon);
  // GetIconInfo makes new bitmaps that belong to the caller, so they are deleted apart from the
  // icon.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  // The old bitmap is selected back first because a bitmap still selected into a DC cannot be
  // deleted properly.
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  EXPECT_TRUE(DestroyIcon(small));
  // The first call ended the handle, so a second one must report failure.
  EXPECT_FALSE(DestroyIcon(small));
  EXPECT_TRUE(DestroyIcon(large));
}

TEST_F(ImageFiles, ImageClassSavesJpeg) {
  CImage colour;
  ASSERT_TRUE(colour.Create(8, 8, 24));
  for (int x = 0; x < 8; ++x)
    for (int y = 0; y < 8; ++y) colour.SetPixel(x, y, RGB(200, 100, 50));
  ASSERT_EQ(colour.Save(Path("a_offline.jpg").c_str()), S_OK);
  CImage back;
  ASSERT_EQ(back.Load(Path("a_offline.jpg").c_str()), S_OK);
  EXPECT_EQ(back.GetBPP(), 24);
  const COLORREF c = back.GetPixel(3, 3);
  // One flat colour leaves JPEG only rounding and quantising losses, so a much closer match can be
  // asked for than with the varied picture above.
  EXPECT_NEAR(GetRValue(c), 200, 6);
  EXPECT_NEAR(GetGValue(c), 100, 6);
  EXPECT_NEAR(GetBValue(c), 50, 6);
}

// Broken and hostile files fail, leave nothing behind and say why in the log.
TEST_F(ImageFiles, MalformedFilesFailCleanly) {
  platform::ImageFrame picture;
  picture.width = 40;
  picture.height = 30;
  picture.pixels.assign(40 * 30, 0xFF336699u);
  ASSERT_TRUE(platform::SaveImageFile(Path("ok.png"), picture));
  ASSERT_TRUE(platform::SaveImageFile(Path("ok.jpg"), picture));
  ASSERT_TRUE(platform::SaveImageFile(Path("ok.bmp"), picture));
  const Bytes png = testsupport::ReadFile(dir.file("ok.png"));
  const Bytes jpeg = testsupport::ReadFile(dir.file("ok.jpg"));
  const Bytes bmp = testsupport::ReadFile(dir.file("ok.bmp"));
  const Bytes gif = MakeGif(8, 8, {{0, 0, 8, 8, 5, -1, 0, false, Fill(64, 1)}, {0, 0, 8, 8, 5, -1, 0, false, Fill(64, 2)}});
  const Bytes ico = MakeIco(png);

  Bytes hugeBmp = bmp;
  // These are the low three bytes of the width, which becomes 0x7F7F7F.
  hugeBmp[18] = hugeBmp[19] = hugeBmp[20] = '\x7F';
  Bytes hugeJpeg = jpeg;
  // The frame header's height and width (after FF C0, length, precision).
  const size_t sof = hugeJpeg.find("\xFF\xC0");
  ASSERT_NE(sof, Bytes::npos);
  // Five bytes are skipped: two of marker, two of length and one of precision. Height and width
  // follow as 16-bit numbers, and 0xF0F0 is 61680.
  hugeJpeg.replace(sof + 5, 4, "\xF0\xF0\xF0\xF0");
  Bytes hugeGif = gif;
  // The canvas width and height are the four bytes right after the six-byte GIF signature.
  hugeGif[6] = hugeGif[7] = hugeGif[8] = hugeGif[9] = '\xFF';
  Bytes badLzw = gif;
  // Garbage in the first frame's compressed data.
  const size_t image = badLzw.find(',');
  // The first 12 bytes are kept: the comma, nine bytes of image descriptor, the code size and the
  // length of the first data block. The decoder therefore gets as far as the compressed codes
  // before it meets the damage.
  for (size_t i = image + 12; i < image + 30 && i < badLzw.size(); ++i) badLzw[i] = '\xFF';
  // The same GIF with its global colour table (4 entries) taken out.
  Bytes noColours = gif.substr(0, 10) + static_cast<char>(gif[10] & 0x7F) + gif.substr(11, 2) + gif.substr(13 + 12);
  Bytes zeroFrame = gif;
  // After the comma come two bytes of left and two of top, so the width is at 5 and 6. The offset
  // was found in a copy of the same GIF and holds here too.
  zeroFrame[image + 5] = zeroFrame[image + 6] = 0;  // frame width 0
  // Many frames of a large canvas: more pixels than the budget in all.
  std::vector<GifFrame> many(9, GifFrame{0, 0, 1, 1, 1, -1, 0, false, Fill(1, 1)});
  // Each frame stores a single pixel, but loaded it is a full canvas of 2048 x 2048. Nine of them
  // make 37748736 pixels from a very small file, so the limit has to count all the frames
  // together.
  const Bytes frameBomb = MakeGif(2048, 2048, many);
  Bytes icoOutside = ico;
  // An entry's last four bytes are its offset, low byte first. Setting the top one to 0x7F moves
  // the offset past 0x7F000000. Both entries are changed so that neither can be used instead.
  for (int entry : {0, 1}) icoOutside[6 + entry * 16 + 15] = '\x7F';  // offsets far beyond the file

  struct Row {
    const char* name;
    Bytes bytes;
    const char* reason;  // part of the logged reason
  } table[] = {
      {"truncated PNG", png.substr(0, png.size() / 2), "PNG"},
      {"truncated JPEG", jpeg.substr(0, jpeg.size() / 2), "JPEG"},
      {"truncated BMP", bmp.substr(0, bmp.size() - 10), "truncated"},
      {"truncated GIF", gif.substr(0, gif.size() - 30), "GIF"},
      {"truncated ICO", ico.substr(0, 60), "ICO"},
      {"PNG claiming 100000 x 100000", PngClaiming(100000, 100000), "out of range"},
      {"PNG bomb: 20000 x 20000 from a kilobyte", PngClaiming(20000, 20000), "out of range"},
      {"BMP of absurd width", hugeBmp, "out of range"},
      {"JPEG of 61680 x 61680", hugeJpeg, "out of range"},
      {"GIF screen of 65535 x 65535", hugeGif, "out of range"},
      {"GIF frames over the budget", frameBomb, "exceed"},
      {"GIF with broken compressed data", badLzw, "GIF"},
      {"GIF without a colour table", noColours, "no colour table"},
      {"GIF frame of width 0", zeroFrame, "frame 1"},
      {"ICO entry outside the file", icoOutside, "outside"},
      {"empty file", "", "unknown"},
      {"text", "not an image at all", "unknown"},
  };
  // The rows overwrite one file whose name has no extension, so the format can only be told from
  // the bytes.
  for (const Row& row : table) {
    SCOPED_TRACE(row.name);
    const std::wstring path = Write("broken", row.bytes);
    // The list starts with one frame in it, so finding it empty afterwards proves that a failed
    // load clears it.
    std::vector<platform::ImageFrame> frames(1);
    std::string reason;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::LoadImageFrames(path, &frames, &reason));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(frames.empty());
    EXPECT_NE(reason.find(row.reason), std::string::npos) << reason;
    // The reason given to the caller must also appear word for word in the log.
    EXPECT_NE(log.find(reason), std::string::npos) << log;
    // This second capture only keeps the expected messages out of the test output, and its text is
    // dropped. The same bytes must also be refused as a bitmap, as an icon and by the image class.
    testing::internal::CaptureStderr();
    EXPECT_EQ(LoadImageW(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr);
    EXPECT_EQ(LoadImageW(nullptr, path.c_str(), IMAGE_ICON, 16, 16, LR_LOADFROMFILE), nullptr);
    CImage image;
    EXPECT_EQ(image.Load(path.c_str()), E_FAIL);
    EXPECT_TRUE(image.IsNull());
    testing::internal::GetCapturedStderr();
  }
}

}  // namespace
