// The clipboard on a real X server, with xclip as the other program.
#include <windows.h>

#include <win/utf8.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "DesktopXvfb.h"
#include "TestSupport.h"
#include "test_desktop_support.h"

using namespace desktoptest;
using testsupport::ChildProcess;
using testsupport::RunCommand;

namespace {

// Each test gets a window that opens the clipboard and a temporary directory for the files
// exchanged with xclip. Without an X server or xclip the tests are skipped.
class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string reason;
    if (!testsupport::UseDesktopXvfb(&reason)) GTEST_SKIP() << reason;
    if (testsupport::RunCommand({"sh", "-c", "command -v xclip"}) != 0) GTEST_SKIP() << "xclip is not installed";
    window_ = MakeWindow();
  }
  void TearDown() override {
    // TearDown also runs when SetUp skipped before making the window.
    if (window_) DestroyWindow(window_);
  }

  // Opening with a window and then emptying makes that window the owner, so the order matters.
  // Once SetClipboardData succeeds the handle belongs to the clipboard and callers must not free
  // it.
  void Copy(UINT format, HANDLE data) {
    ASSERT_TRUE(OpenClipboard(window_));
    ASSERT_TRUE(EmptyClipboard());
    // Success is reported by returning the same handle, failure by null.
    ASSERT_EQ(SetClipboardData(format, data), data);
    ASSERT_TRUE(CloseClipboard());
  }

  // What xclip reads from the clipboard for a target.
  static std::string Paste(const std::string& target = "UTF8_STRING") {
    std::string out;
    EXPECT_EQ(RunCommand({"xclip", "-selection", "clipboard", "-t", target, "-o"}, &out), 0) << target;
    return out;
  }

  // xclip serves the file's bytes until another program copies.
  void CopyElsewhere(ChildProcess& xclip, const std::string& bytes, const std::string& target, UINT format) {
    std::string file = dir_.file("copied");
    testsupport::WriteFile(file, bytes);
    // With -quiet xclip stays in the foreground, so the ChildProcess is the very process that
    // serves the data and ends with it.
    ASSERT_TRUE(xclip.Start({"xclip", "-quiet", "-selection", "clipboard", "-t", target, "-i", file}, {},
                            dir_.file("xclip.log")));
    // Ours until xclip has taken it: then the clipboard has no owner window here.
    auto taken = [&] { return IsClipboardFormatAvailable(format) && GetClipboardOwner() == nullptr; };
    // The change of owner reaches this program some time after xclip starts, so it is polled for
    // up to 10 seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!taken() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(taken()) << "xclip never owned the clipboard";
  }

  HWND window_ = nullptr;
  testsupport::TempDir dir_;
};

TEST_F(ClipboardTest, TextGoesOutAsUtf8WithDesktopLineEnds) {
  Copy(CF_UNICODETEXT, UnicodeBlock(L"你好，客服\r\nsecond line ✓"));
  EXPECT_EQ(Paste(), "你好，客服\nsecond line ✓");
  EXPECT_EQ(Paste("text/plain;charset=utf-8"), "你好，客服\nsecond line ✓");
  // STRING is Latin-1, which has none of these characters: five before the line end and one after
  // it each become a question mark.
  EXPECT_EQ(Paste("STRING"), "?????\nsecond line ?");
  // TARGETS asks for the list of offered formats, and text must not be offered as a picture.
  std::string targets = Paste("TARGETS");
  EXPECT_NE(targets.find("UTF8_STRING"), std::string::npos);
  EXPECT_EQ(targets.find("image/png"), std::string::npos);

  // Code page 936 text goes out as the same characters.
  Copy(CF_TEXT, AnsiBlock("\xc4\xe3\xba\xc3 gbk"));
  EXPECT_EQ(Paste(), "你好 gbk");
}

TEST_F(ClipboardTest, OwnerKeepsServingAfterItsWindowAndOpenAreGone) {
  // A window of its own, because the one from the fixture would stay alive until TearDown.
  HWND copier = MakeWindow();
  ASSERT_TRUE(OpenClipboard(copier));
  ASSERT_TRUE(EmptyClipboard());
  SetClipboardData(CF_UNICODETEXT, UnicodeBlock(L"still here"));
  ASSERT_TRUE(CloseClipboard());
  DestroyWindow(copier);
  // Several reads in a row show that serving one request does not use the data up.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Paste(), "still here");
}

TEST_F(ClipboardTest, LargeTextGoesOutInPieces) {
  std::wstring big;
  // The running numbers make every piece of the text different, so a lost, repeated or swapped
  // part changes the result.
  for (int i = 0; big.size() < 700000; ++i) big += L"行" + std::to_wstring(i) + L" ";
  Copy(CF_UNICODETEXT, UnicodeBlock(big));
  std::string pasted = Paste();
  EXPECT_EQ(pasted.size(), platform::WideToUtf8(big).size());
  // Compared inside EXPECT_TRUE so that a mismatch does not print both texts in full.
  EXPECT_TRUE(pasted == platform::WideToUtf8(big));
}

TEST_F(ClipboardTest, TextFromAnotherProgramArrivesInBothForms) {
  // With our own text there first, the format is already available before xclip takes over.
  // CopyElsewhere therefore has to look at the owner too.
  Copy(CF_UNICODETEXT, UnicodeBlock(L"ours, about to be replaced"));
  ChildProcess xclip;
  CopyElsewhere(xclip, "顾客的问题\nline two", "UTF8_STRING", CF_UNICODETEXT);
  ASSERT_TRUE(OpenClipboard(window_));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
  HANDLE unicode = GetClipboardData(CF_UNICODETEXT);
  ASSERT_NE(unicode, nullptr);
  // The line feed sent by xclip arrives as a carriage return and line feed, the reverse of what
  // happens on the way out.
  EXPECT_EQ(UnicodeOf(unicode), L"顾客的问题\r\nline two");
  HANDLE ansi = GetClipboardData(CF_TEXT);
  ASSERT_NE(ansi, nullptr);
  // The same text in code page 936: two bytes for each of the five characters, then the converted
  // line end.
  EXPECT_EQ(BytesOf(ansi), "\xb9\xcb\xbf\xcd\xb5\xc4\xce\xca\xcc\xe2\r\nline two");
  // Asking for a format that is not there gives null and leaves the clipboard open and usable.
  EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
  EXPECT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, PictureFromAnotherProgramArrivesAsDibAndBitmap) {
  // cairo writes the sample as a PNG file, and xclip then serves the bytes of that file.
  cairo_surface_t* sample = SurfaceOf(SamplePixels(), kSampleWidth, kSampleHeight);
  std::string png = dir_.file("sample.png");
  ASSERT_EQ(cairo_surface_write_to_png(sample, png.c_str()), CAIRO_STATUS_SUCCESS);
  cairo_surface_destroy(sample);
  ChildProcess xclip;
  CopyElsewhere(xclip, testsupport::ReadFile(png), "image/png", CF_DIB);

  ASSERT_TRUE(OpenClipboard(window_));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  HANDLE dib = GetClipboardData(CF_DIB);
  ASSERT_NE(dib, nullptr);
  int width = 0, height = 0;
  // DibPixels also fills in width and height, so this has to come before the two size checks.
  EXPECT_TRUE(SamePixels(DibPixels(dib, &width, &height), SamplePixels()));
  EXPECT_EQ(width, kSampleWidth);
  EXPECT_EQ(height, kSampleHeight);
  // The clipboard keeps the bitmap only until it is closed.
  HBITMAP bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  ASSERT_NE(bitmap, nullptr);
  // The surface is taken before the close and read after it, so it has to outlive the bitmap. The
  // caller destroys it.
  cairo_surface_t* pixels = platform::detail::BitmapSurface(bitmap);
  EXPECT_TRUE(CloseClipboard());
  ASSERT_NE(pixels, nullptr);
  EXPECT_TRUE(SamePixels(PixelsOf(pixels, &width, &height), SamplePixels()));
  cairo_surface_destroy(pixels);
}

// Reads the picture off the clipboard through xclip and a file. If the PNG cannot be read, the
// size checks fail with 0 and the returned list is empty.
std::vector<Pixel> PastedPng(const std::string& file) {
  std::string out;
  // The shell sends the binary output straight to a file, which cairo can then load by name.
  EXPECT_EQ(RunCommand({"sh", "-c", "xclip -selection clipboard -t image/png -o > '" + file + "'"}, &out), 0);
  cairo_surface_t* surface = cairo_image_surface_create_from_png(file.c_str());
  int width = 0, height = 0;
  std::vector<Pixel> pixels;
  // cairo reports a failed load through the status of the surface and not with null, so the
  // surface is destroyed either way.
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) pixels = PixelsOf(surface, &width, &height);
  cairo_surface_destroy(surface);
  EXPECT_EQ(width, kSampleWidth);
  EXPECT_EQ(height, kSampleHeight);
  return pixels;
}

TEST_F(ClipboardTest, DibGoesOutAsPng) {
  std::string dib = MakeDib(SamplePixels(), kSampleWidth, kSampleHeight);
  Copy(CF_DIB, Block(dib.data(), dib.size()));
  EXPECT_NE(Paste("TARGETS").find("image/png"), std::string::npos);
  EXPECT_TRUE(SamePixels(PastedPng(dir_.file("out.png")), SamplePixels()));
}

TEST_F(ClipboardTest, MalformedDibsGoOutAsNoPicture) {
  const std::string good = MakeDib(SamplePixels(), kSampleWidth, kSampleHeight);
  // Copies the good DIB and overwrites four bytes at `at`, low byte first, as the fields of the
  // header are stored.
  auto with = [&](size_t at, uint32_t value) {
    std::string dib = good;
    for (int i = 0; i < 4; ++i) dib[at + size_t(i)] = char(value >> (8 * i));
    return dib;
  };
  // Each case damages one thing. The offsets are those of BITMAPINFOHEADER: 0 header size, 4
  // width, 8 height, 12 planes and bits, 16 compression, 32 colours used. At 12, the value
  // 0x00100001 means 1 plane and 16 bits.
  const struct {
    const char* name;
    std::string dib;
  } cases[] = {
      {"truncated pixels", good.substr(0, good.size() - 1)},
      {"truncated header", good.substr(0, 20)},
      {"zero width", with(4, 0)},
      {"absurd size", with(8, 0x7fffffff)},
      {"header larger than the block", with(0, 4096)},
      {"16 bits per pixel", with(12, 0x00100001)},
      {"compressed", with(16, 1)},
      {"colour table past the end", with(32, 0x10000)},
  };
  // The clipboard still accepts each block, as Copy asserts. Only the PNG offer to other programs
  // has to be absent.
  for (const auto& c : cases) {
    Copy(CF_DIB, Block(c.dib.data(), c.dib.size()));
    EXPECT_EQ(Paste("TARGETS").find("image/png"), std::string::npos) << c.name;
  }
}

TEST_F(ClipboardTest, BitmapGoesOutAsPng) {
  cairo_surface_t* sample = SurfaceOf(SamplePixels(), kSampleWidth, kSampleHeight);
  HBITMAP bitmap = platform::detail::CreateBitmapFromSurface(sample);
  // Released before the copy, so the bitmap must keep the pixels alive by itself.
  cairo_surface_destroy(sample);
  ASSERT_NE(bitmap, nullptr);
  // The clipboard takes the bitmap over, which is why it is not deleted here.
  Copy(CF_BITMAP, bitmap);
  EXPECT_TRUE(SamePixels(PastedPng(dir_.file("out.png")), SamplePixels()));
}

TEST_F(ClipboardTest, BrokenPictureFromAnotherProgramIsNoPicture) {
  ChildProcess xclip;
  // The first 24 bytes are the PNG signature, a chunk length, IHDR and a width and height of
  // 0x7fffffff each; the length is given because of the zeros among them. CopyElsewhere waits
  // until CF_DIB is available, so the format is offered by its target alone and the damage shows
  // only when the data is read.
  CopyElsewhere(xclip, std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\x7f\xff\xff\xff\x7f\xff\xff\xff", 24) + std::string(40, 'x'),
                "image/png", CF_DIB);
  ASSERT_TRUE(OpenClipboard(window_));
  EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
  EXPECT_EQ(GetClipboardData(CF_BITMAP), nullptr);
  EXPECT_TRUE(CloseClipboard());
}

}  // namespace
