// The golden comparison itself: noise at edges passes, a slightly changed
// flat colour and a missing shape, however small, fail.
#include <gtest/gtest.h>

#include <cairo.h>

#include <functional>
#include <string>

#include "Snapshot.h"
#include "TestSupport.h"

namespace {

// A row list's look in small: white, a grey band, a dark circle and a box.
void DrawScene(cairo_t* cr, double circleShift) {
  // A new cairo image surface starts out black, so painting white first gives every pixel a known
  // value.
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 227 / 255.0, 237 / 255.0, 250 / 255.0);
  cairo_rectangle(cr, 0, 30, 160, 22);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 0.2, 0.3, 0.5);
  // 6.2832 is just over two pi, so the circle closes. A shift of a fraction of a pixel changes
  // only how far the edge pixels are covered.
  cairo_arc(cr, 40 + circleShift, 80, 14, 0, 6.2832);
  cairo_fill(cr);
  cairo_rectangle(cr, 100, 70, 12, 12);
  cairo_fill(cr);
}

// The scene with one rectangle painted over in another colour (0-255).
std::function<void(cairo_t*)> Over(double x, double y, double w, double h, int r, int g, int b) {
  // Captures by value, because the returned function runs after these arguments are gone.
  return [=](cairo_t* cr) {
    DrawScene(cr, 0);
    cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
  };
}

std::string Write(const testsupport::TempDir& dir, const std::string& name,
                  const std::function<void(cairo_t*)>& draw) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 160, 110);
  cairo_t* cr = cairo_create(surface);
  draw(cr);
  cairo_destroy(cr);
  const std::string path = dir.file(name + ".png");
  cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_destroy(surface);
  return path;
}

TEST(SnapshotRule, NoisePassesAFlatShiftOrAMissingShapeFails) {
  if (getenv("VANTREL_UPDATE_GOLDENS")) GTEST_SKIP() << "the comparison writes goldens in this mode";
  testsupport::TempDir dir;
  const std::string golden = Write(dir, "golden", [](cairo_t* cr) { DrawScene(cr, 0); });
  // The rows bracket the limit: a flat shift of 5 passes, while 15 (255 to 240) or 16 in one
  // channel fails. The missing corner is only 25 of 17600 pixels, about 0.14 percent.
  struct Case {
    const char* what;
    std::function<void(cairo_t*)> draw;
    bool passes;
  } cases[] = {
      {"the same picture", [](cairo_t* cr) { DrawScene(cr, 0); }, true},
      {"a circle a third of a pixel over: its edge moves both ways", [](cairo_t* cr) { DrawScene(cr, 0.33); }, true},
      {"every pixel off by 10, alternately up and down",
       [](cairo_t* cr) {
         DrawScene(cr, 0);
         cairo_surface_t* target = cairo_get_target(cr);
         // Pending drawing must reach the pixel buffer before the bytes are changed by hand.
         cairo_surface_flush(target);
         unsigned char* data = cairo_image_surface_get_data(target);
         const int stride = cairo_image_surface_get_stride(target);
         for (int y = 0; y < 110; ++y)
           for (int x = 0; x < 160; ++x) {
             // Rows are stride bytes apart and pixels four, with blue in the lowest byte on
             // little-endian machines. Values are clamped: the band's 250 becomes 255 or 240, and
             // white's 255 stays or becomes 245.
             unsigned char* blue = data + y * stride + 4 * x;
             *blue = static_cast<unsigned char>((x + y) % 2 ? (*blue > 10 ? *blue - 10 : 0) : (*blue < 245 ? *blue + 10 : 255));
           }
         cairo_surface_mark_dirty(target);
       },
       true},
      {"the band 5 darker: under the drift", Over(0, 30, 160, 22, 227 - 5, 237 - 5, 250 - 5), true},
      {"the white above the band turned #F0F0F0", Over(0, 0, 160, 30, 240, 240, 240), false},
      {"the band 16 darker in one channel only", Over(0, 30, 160, 22, 227, 237, 250 - 16), false},
      {"the box missing", Over(100, 70, 12, 12, 255, 255, 255), false},
      {"a 5x5 corner of the box missing: few pixels, but together", Over(107, 77, 5, 5, 255, 255, 255), false},
  };
  int index = 0;
  for (const Case& c : cases) {
    // The index gives each case its own file, actual0, actual1 and so on, beside the one golden.
    const std::string actual = Write(dir, "actual" + std::to_string(index++), c.draw);
    const ::testing::AssertionResult result = testsupport::MatchesGolden(actual, golden);
    // Compares the verdict with the expected one, so a rejected picture is a success in the rows
    // marked false.
    EXPECT_EQ(static_cast<bool>(result), c.passes) << c.what << ": " << result.message();
  }
}

}  // namespace
