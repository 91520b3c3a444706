// GDI objects and primitives: memory DCs, bitmaps and DIB sections, the
// selection rules, and every shape and blit against a reference image drawn
// directly with cairo, compared pixel for pixel.
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "DisplayInternal.h"
#include "windows.h"

namespace {

// Canvas and WhiteReference build their images at this size, and Difference reads this range from
// both without a bounds check, so neither image may become smaller.
constexpr int kW = 64, kH = 48;

// A memory DC on a fresh 32-bit bitmap, white, with its surface reachable.
struct Canvas {
  // These members initialise in the order they are declared: the bitmap needs the DC, and the
  // selection needs both. SelectObject hands back the DC's previous bitmap, which the destructor
  // needs.
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, kW, kH);
  HGDIOBJ old = SelectObject(dc, bitmap);
  Canvas() {
    // Right and bottom are exclusive, so this rectangle covers every pixel. The white start
    // matches WhiteReference, so pixels that a case leaves alone compare equal.
    const RECT all{0, 0, kW, kH};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    // The old bitmap goes back first, because DeleteObject refuses a bitmap that is still
    // selected.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // The caller must release the returned surface with cairo_surface_destroy.
  cairo_surface_t* Surface() { return platform::detail::BitmapSurface(bitmap); }
};

// The caller owns the result. Painting opaque white makes each pixel 0xFFFFFFFF, where a new
// ARGB32 surface is transparent black. Alpha is part of the comparison, so it has to be set too.
cairo_surface_t* WhiteReference() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  return s;
}

void Rgb(cairo_t* cr, int r, int g, int b) { cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0); }

// The first pixel where two images differ, or "" when they are the same.
std::string Difference(cairo_surface_t* a, cairo_surface_t* b) {
  // Cairo may hold back drawing, so a surface is flushed before its bytes are read directly.
  cairo_surface_flush(a);
  cairo_surface_flush(b);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The stride counts bytes and may exceed the width times four, so it is added to the byte
      // pointer before the cast to 32-bit pixels.
      const uint32_t pa = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(a) + y * cairo_image_surface_get_stride(a))[x];
      const uint32_t pb = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(b) + y * cairo_image_surface_get_stride(b))[x];
      // The match is exact and includes alpha: a rounding difference of one level in one channel
      // fails the case. The scan goes row by row, so the report names the topmost difference, and
      // the leftmost within that row.
      if (pa != pb) {
        char text[96];
        std::snprintf(text, sizeof(text), "(%d,%d): gdi %08x, reference %08x", x, y, pa, pb);
        return text;
      }
    }
  return "";
}

// Coordinates are not checked; they must lie inside the surface.
uint32_t PixelOf(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  return reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x];
}

// A 16 x 12 source picture: a colour gradient with a translucent right half.
cairo_surface_t* SourcePicture() {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 12);
  cairo_surface_flush(s);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      // ARGB32 stores colours already multiplied by alpha, so each channel is scaled here and
      // stays at or below alpha. At x = 8, y = 1 the alpha is 128, red is 128 * 128 / 255 = 64,
      // green 10 and blue 95, which gives 0x80400A5F.
      const uint32_t a = x < 8 ? 255 : 128;
      const uint32_t r = x * 16 * a / 255, g = y * 20 * a / 255, b = (255 - x * 8) * a / 255;
      reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s))[x] =
          (a << 24) | (r << 16) | (g << 8) | b;
    }
  // The pixels were written behind cairo's back, so it must be told before it uses the surface
  // again.
  cairo_surface_mark_dirty(s);
  return s;
}

// One picture drawn twice. Both functions start on a fresh white image, so a reference may leave
// its cairo state changed, but the GDI side has to delete the objects it creates.
struct Case {
  const char* name;
  std::function<void(HDC)> gdi;
  std::function<void(cairo_t*)> reference;
};

// Takes edges instead of a width and height. For a stroke these are the centre lines of the pen,
// not the outside of the border.
void PenRect(cairo_t* cr, double l, double t, double r, double b) { cairo_rectangle(cr, l, t, r - l, b - t); }

// Adds an ellipse to the path by scaling a unit circle; the caller fills or strokes it. The edges
// must differ in both directions, since a scale of zero puts the context into an error state.
void Ellipse(cairo_t* cr, double l, double t, double r, double b) {
  cairo_save(cr);
  cairo_translate(cr, (l + r) / 2, (t + b) / 2);
  cairo_scale(cr, (r - l) / 2, (b - t) / 2);
  // Without a new sub-path, the arc would be joined by a line to any current point.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr);
  // The path survives the restore but the scale does not, so a later stroke keeps an even pen
  // width all round.
  cairo_restore(cr);
}

TEST(GdiPrimitives, MatchCairoReferencePixelForPixel) {
  cairo_surface_t* picture = SourcePicture();
  // The blit cases share this bitmap and capture its handle. Each must select it out again before
  // it ends, because a bitmap can be in only one DC at a time.
  HBITMAP pictureBitmap = platform::detail::CreateBitmapFromSurface(picture);
  ASSERT_NE(pictureBitmap, nullptr);

  const Case cases[] = {
      {"FillRect",
       [](HDC dc) {
         HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
         const RECT r{3, 4, 20, 9};
         FillRect(dc, &r, brush);
         DeleteObject(brush);
       },
       [](cairo_t* cr) { Rgb(cr, 10, 200, 30); cairo_rectangle(cr, 3, 4, 17, 5); cairo_fill(cr); }},
      {"FrameRect",
       [](HDC dc) {
         HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
         const RECT r{5, 5, 30, 20};
         FrameRect(dc, &r, brush);
         DeleteObject(brush);
       },
       [](cairo_t* cr) {
         Rgb(cr, 0, 0, 255);
         // The frame lies inside the rectangle, so its last row is 20 - 1 = 19 and its last column
         // 30 - 1 = 29. The strips overlap at the corners, which the default winding rule still
         // fills; even-odd would leave holes there.
         cairo_rectangle(cr, 5, 5, 25, 1); cairo_rectangle(cr, 5, 19, 25, 1);
         cairo_rectangle(cr, 5, 5, 1, 15); cairo_rectangle(cr, 29, 5, 1, 15);
         cairo_fill(cr);
       }},
      {"Rectangle with a 1-pixel pen and a brush",
       [](HDC dc) {
         HPEN pen = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
         HBRUSH brush = CreateSolidBrush(RGB(0, 255, 0));
         HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
         Rectangle(dc, 10, 8, 40, 30);
         // Both old objects go back before the deletes, which would be refused while the DC still
         // held the pen and brush.
         SelectObject(dc, oldPen); SelectObject(dc, oldBrush);
         DeleteObject(pen); DeleteObject(brush);
       },
       [](cairo_t* cr) {
         // The outline is drawn as a full 30 x 22 block in the pen colour, then covered by a 28 x
         // 20 interior, which leaves one pixel of pen on each side.
         Rgb(cr, 255, 0, 0); cairo_rectangle(cr, 10, 8, 30, 22); cairo_fill(cr);
         Rgb(cr, 0, 255, 0); cairo_rectangle(cr, 11, 9, 28, 20); cairo_fill(cr);
       }},
      {"Rectangle with the null pen is one pixel smaller",
       [](HDC dc) {
         HBRUSH brush = CreateSolidBrush(RGB(9, 9, 9));
         HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN)), oldBrush = SelectObject(dc, brush);
         Rectangle(dc, 2, 2, 12, 12);
         SelectObject(dc, oldPen); SelectObject(dc, oldBrush);
         DeleteObject(brush);
       },
       [](cairo_t* cr) { Rgb(cr, 9, 9, 9); cairo_rectangle(cr, 2, 2, 9, 9); cairo_fill(cr); }},
      {"Rectangle with a 3-pixel pen and the hollow brush",
       [](HDC dc) {
         HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 0, 0));
         HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
         Rectangle(dc, 10, 10, 50, 40);
         SelectObject(dc, oldPen); SelectObject(dc, oldBrush);
         DeleteObject(pen);
       },
       [](cairo_t* cr) {
         Rgb(cr, 0, 0, 0);
         cairo_set_line_width(cr, 3);
         // The pen is centred on the border pixels, 10 and 49, hence the halves. Three pixels
         // wide, it covers columns 9 to 11 on the left and 48 to 50 on the right, so it reaches
         // one pixel outside the rectangle.
         PenRect(cr, 10.5, 10.5, 49.5, 39.5);
         cairo_stroke(cr);
       }},
      {"Ellipse",
       [](HDC dc) {
         HPEN pen = CreatePen(PS_SOLID, 1, RGB(200, 0, 100));
         HBRUSH brush = CreateSolidBrush(RGB(255, 255, 0));
         HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
         Ellipse(dc, 4, 6, 44, 36);
         SelectObject(dc, oldPen); SelectObject(dc, oldBrush);
         DeleteObject(pen); DeleteObject(brush);
       },
       [](cairo_t* cr) {
         // The right edge 44 is exclusive, so the outline runs through the centre of pixel 43, at
         // 43.5. The fill comes first so that the pen covers its rim, and the path is built twice
         // because cairo_fill consumes it.
         Rgb(cr, 255, 255, 0); Ellipse(cr, 4.5, 6.5, 43.5, 35.5); cairo_fill(cr);
         Rgb(cr, 200, 0, 100); cairo_set_line_width(cr, 1); Ellipse(cr, 4.5, 6.5, 43.5, 35.5); cairo_stroke(cr);
       }},
      {"RoundRect",
       [](HDC dc) {
         HBRUSH brush = CreateSolidBrush(RGB(0, 128, 255));
         HGDIOBJ oldBrush = SelectObject(dc, brush);
         // The last two arguments are the full width and height of the corner ellipse, so the
         // reference uses radii 6 and 4. No pen is selected, so the DC's own black pen draws the
         // outline.
         RoundRect(dc, 2, 2, 60, 40, 12, 8);
         SelectObject(dc, oldBrush);
         DeleteObject(brush);
       },
       [](cairo_t* cr) {
         auto path = [cr] {
           const double l = 2.5, t = 2.5, r = 59.5, b = 39.5, rx = 6, ry = 4;
           // Adds a quarter turn starting at the given angle. Cairo joins each arc to the previous
           // point with a line, so four corners in clockwise order also produce the straight
           // sides. Angles grow clockwise here because y points down.
           auto corner = [&](double cx, double cy, double from) {
             cairo_save(cr); cairo_translate(cr, cx, cy); cairo_scale(cr, rx, ry);
             cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2); cairo_restore(cr);
           };
           cairo_new_sub_path(cr);
           corner(r - rx, t + ry, -M_PI / 2); corner(r - rx, b - ry, 0);
           corner(l + rx, b - ry, M_PI / 2); corner(l + rx, t + ry, M_PI);
           cairo_close_path(cr);
         };
         Rgb(cr, 0, 128, 255); path(); cairo_fill(cr);
         Rgb(cr, 0, 0, 0); cairo_set_line_width(cr, 1); path(); cairo_stroke(cr);
       }},
      {"Polygon with the alternate fill",
       [](HDC dc) {
         // The edges cross each other and wind twice round the middle, so the alternate fill
         // leaves the central pentagon white.
         const POINT star[] = {{32, 2}, {44, 44}, {4, 16}, {60, 16}, {20, 44}};
         HBRUSH brush = CreateSolidBrush(RGB(255, 128, 0));
         HGDIOBJ oldBrush = SelectObject(dc, brush);
         Polygon(dc, star, 5);
         SelectObject(dc, oldBrush);
         DeleteObject(brush);
       },
       [](cairo_t* cr) {
         const double pts[][2] = {{32, 2}, {44, 44}, {4, 16}, {60, 16}, {20, 44}};
         auto path = [&] {
           // GDI coordinates name whole pixels, while cairo's name the corners between them; the
           // half moves each vertex to its pixel's centre.
           cairo_move_to(cr, pts[0][0] + 0.5, pts[0][1] + 0.5);
           for (int i = 1; i < 5; ++i) cairo_line_to(cr, pts[i][0] + 0.5, pts[i][1] + 0.5);
           cairo_close_path(cr);
         };
         // Cairo's default winding rule would fill the middle of the star as well.
         cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
         Rgb(cr, 255, 128, 0); path(); cairo_fill(cr);
         Rgb(cr, 0, 0, 0); cairo_set_line_width(cr, 1); path(); cairo_stroke(cr);
       }},
      {"Lines leave out their last pixel, both ways",
       [](HDC dc) {
         MoveToEx(dc, 5, 5, nullptr);
         LineTo(dc, 25, 5);
         // This line starts at (25, 5), the pixel the previous one left out, so the corner is
         // still drawn. It stops at (25, 24).
         LineTo(dc, 25, 25);
         MoveToEx(dc, 40, 30, nullptr);
         LineTo(dc, 30, 30);
       },
       [](cairo_t* cr) {
         Rgb(cr, 0, 0, 0);
         // Drawn right to left from 40 to 30, the last line leaves out pixel 30 and covers 31 to
         // 40, hence x = 31 and width 10.
         cairo_rectangle(cr, 5, 5, 20, 1); cairo_rectangle(cr, 25, 5, 1, 20); cairo_rectangle(cr, 31, 30, 10, 1);
         cairo_fill(cr);
       }},
      {"A dashed diagonal line",
       [](HDC dc) {
         HPEN pen = CreatePen(PS_DASH, 1, RGB(0, 0, 200));
         HGDIOBJ oldPen = SelectObject(dc, pen);
         MoveToEx(dc, 2, 40, nullptr);
         LineTo(dc, 60, 3);
         SelectObject(dc, oldPen);
         DeleteObject(pen);
       },
       [](cairo_t* cr) {
         // The pattern is 18 pixels on and 6 off. The line is about 68.8 long, which is two
         // periods of 24 and 20.8 more, so it ends in a gap and the last pixel makes no difference
         // here.
         const double dash[] = {18, 6};
         Rgb(cr, 0, 0, 200); cairo_set_line_width(cr, 1); cairo_set_dash(cr, dash, 2, 0);
         cairo_move_to(cr, 2.5, 40.5); cairo_line_to(cr, 60.5, 3.5); cairo_stroke(cr);
       }},
      {"A wide dashed pen draws solid",
       [](HDC dc) {
         HPEN pen = CreatePen(PS_DASH, 2, RGB(255, 0, 0));
         HGDIOBJ oldPen = SelectObject(dc, pen);
         MoveToEx(dc, 4, 10, nullptr);
         LineTo(dc, 60, 10);
         SelectObject(dc, oldPen);
         DeleteObject(pen);
       },
       [](cairo_t* cr) {
         // No dash is set, and the ends are round. With an even width the line sits on the pixel
         // boundary, without the half: centred on y = 10, it covers rows 9 and 10.
         Rgb(cr, 255, 0, 0); cairo_set_line_width(cr, 2); cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
         cairo_move_to(cr, 4, 10); cairo_line_to(cr, 60, 10); cairo_stroke(cr);
       }},
      {"BitBlt copies alpha and all",
       [pictureBitmap](HDC dc) {
         HDC src = CreateCompatibleDC(dc);
         HGDIOBJ old = SelectObject(src, pictureBitmap);
         BitBlt(dc, 7, 9, 12, 10, src, 2, 1, SRCCOPY);
         SelectObject(src, old);
         DeleteDC(src);
       },
       [picture](cairo_t* cr) {
         // The source operator replaces the destination, alpha included. The default operator
         // would blend the translucent half of the picture with the white.
         cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
         // This places the whole picture so that its pixel (2, 1) lands on (7, 9); the rectangle
         // then limits what is copied.
         cairo_set_source_surface(cr, picture, 7 - 2, 9 - 1);
         cairo_rectangle(cr, 7, 9, 12, 10);
         cairo_fill(cr);
       }},
      {"StretchBlt doubles with whole pixels",
       [pictureBitmap](HDC dc) {
         HDC src = CreateCompatibleDC(dc);
         HGDIOBJ old = SelectObject(src, pictureBitmap);
         StretchBlt(dc, 0, 0, 32, 24, src, 0, 0, 16, 12, SRCCOPY);
         SelectObject(src, old);
         DeleteDC(src);
       },
       [picture](cairo_t* cr) {
         cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
         cairo_scale(cr, 2, 2);
         cairo_set_source_surface(cr, picture, 0, 0);
         // Nearest sampling turns each source pixel into a clean 2 x 2 block, where a smoothing
         // filter would mix neighbours. The filter belongs to the current source pattern, so it is
         // set after the source.
         cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
         cairo_rectangle(cr, 0, 0, 16, 12);
         cairo_fill(cr);
       }},
      {"AlphaBlend with per-pixel and constant alpha",
       [pictureBitmap](HDC dc) {
         HDC src = CreateCompatibleDC(dc);
         HGDIOBJ old = SelectObject(src, pictureBitmap);
         AlphaBlend(dc, 4, 4, 16, 12, src, 0, 0, 16, 12, BLENDFUNCTION{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA});
         // The constant alpha multiplies the per-pixel one: in the translucent half, 128 * 128 /
         // 255 gives an effective alpha of about 64.
         AlphaBlend(dc, 30, 20, 16, 12, src, 0, 0, 16, 12, BLENDFUNCTION{AC_SRC_OVER, 0, 0x80, AC_SRC_ALPHA});
         SelectObject(src, old);
         DeleteDC(src);
       },
       [picture](cairo_t* cr) {
         cairo_set_source_surface(cr, picture, 4, 4);
         cairo_paint(cr);
         cairo_set_source_surface(cr, picture, 30, 20);
         cairo_paint_with_alpha(cr, 0x80 / 255.0);
       }},
      {"AlphaBlend with constant alpha only ignores the source's alpha",
       [pictureBitmap](HDC dc) {
         HDC src = CreateCompatibleDC(dc);
         HGDIOBJ old = SelectObject(src, pictureBitmap);
         AlphaBlend(dc, 10, 10, 16, 12, src, 0, 0, 16, 12, BLENDFUNCTION{AC_SRC_OVER, 0, 0x40, 0});
         SelectObject(src, old);
         DeleteDC(src);
       },
       [picture](cairo_t* cr) {
         // An RGB24 view of the same pixels, whose top byte cairo ignores. Nothing is copied, so
         // the picture must outlive the view, and the colours are used as stored, already
         // multiplied by alpha.
         cairo_surface_t* opaque = cairo_image_surface_create_for_data(
             cairo_image_surface_get_data(picture), CAIRO_FORMAT_RGB24, 16, 12, cairo_image_surface_get_stride(picture));
         cairo_set_source_surface(cr, opaque, 10, 10);
         cairo_paint_with_alpha(cr, 0x40 / 255.0);
         cairo_surface_destroy(opaque);
       }},
      {"Clip region with a hole, through the viewport origin",
       [](HDC dc) {
         HRGN outer = CreateRectRgn(0, 0, 40, 30);
         HRGN hole = CreateRoundRectRgn(10, 10, 30, 20, 6, 6);
         // The result may overwrite one of its own sources. Cutting a hole leaves more than one
         // rectangle, hence the complex kind.
         EXPECT_EQ(CombineRgn(outer, outer, hole, RGN_DIFF), COMPLEXREGION);
         SelectClipRgn(dc, outer);
         DeleteObject(outer);  // the DC keeps its own copy
         DeleteObject(hole);
         // The origin moves what is drawn but not the clip region, which is in device pixels. The
         // fill from (-5, -5) therefore starts at device (0, 0), and the hole stays at (10, 10).
         SetViewportOrgEx(dc, 5, 5, nullptr);
         const RECT all{-5, -5, kW, kH};
         FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
         SetViewportOrgEx(dc, 0, 0, nullptr);
         SelectClipRgn(dc, nullptr);
       },
       [](cairo_t* cr) {
         cairo_rectangle(cr, 0, 0, 40, 30);
         // With even-odd, the hole's rows lie inside the outer rectangle a second time and so
         // cancel out.
         cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
         // The round-cornered hole, row by row as the region holds it.
         for (int row = 0; row < 10; ++row) {
           const double y = row + 0.5, r = 3;
           double dy = y < r ? r - y : (y > 10 - r ? y - (10 - r) : 0);
           // The inset follows a circle of radius 3, measured at the row's centre and rounded. In
           // row 0, dy is 2.5 and the inset 1.34 rounds to 1, so the row is 18 wide; in row 1,
           // 0.40 rounds to 0. Row 9 mirrors row 0.
           const int inset = dy > 0 ? static_cast<int>(std::lround(r - r * std::sqrt(1 - (dy / r) * (dy / r)))) : 0;
           cairo_rectangle(cr, 10 + inset, 10 + row, 20 - 2 * inset, 1);
         }
         Rgb(cr, 0, 0, 0);
         cairo_fill(cr);
       }},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas;
    c.gdi(canvas.dc);
    cairo_surface_t* expected = WhiteReference();
    cairo_t* cr = cairo_create(expected);
    // Without antialiasing a pixel is either inside a shape or not, so edges have no blended
    // shades and an exact comparison is possible.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    c.reference(cr);
    cairo_destroy(cr);
    cairo_surface_t* actual = canvas.Surface();
    EXPECT_EQ(Difference(actual, expected), "");
    cairo_surface_destroy(actual);
    cairo_surface_destroy(expected);
  }
  // This can succeed only because each blit case has put the bitmap's DC back to its old
  // selection.
  DeleteObject(pictureBitmap);
  cairo_surface_destroy(picture);
}

TEST(GdiObjects, SelectionRulesAndDeletion) {
  HDC dc = CreateCompatibleDC(nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_MEMDC));
  // A new memory DC holds a 1 x 1 stock bitmap, the black pen and the white brush.
  HGDIOBJ stockBitmap = GetCurrentObject(dc, OBJ_BITMAP);
  BITMAP info{};
  ASSERT_EQ(GetObjectW(stockBitmap, sizeof(info), &info), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(info.bmWidth, 1);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));

  HBITMAP a = CreateCompatibleBitmap(dc, 8, 8), b = CreateCompatibleBitmap(dc, 4, 4);
  // SelectObject returns what it replaced. The stock bitmap's handle is kept, since selecting it
  // again is how the test later frees the other bitmaps.
  EXPECT_EQ(SelectObject(dc, a), stockBitmap);
  EXPECT_EQ(SelectObject(dc, b), a);
  // A bitmap is in one DC at a time.
  HDC other = CreateCompatibleDC(dc);
  EXPECT_EQ(SelectObject(other, b), nullptr);
  EXPECT_FALSE(DeleteObject(b));  // selected: refused, still usable
  EXPECT_EQ(GetObjectType(b), static_cast<DWORD>(OBJ_BITMAP));
  EXPECT_EQ(SelectObject(dc, stockBitmap), b);
  EXPECT_TRUE(DeleteObject(b));
  EXPECT_EQ(GetObjectType(b), 0u);
  EXPECT_FALSE(DeleteObject(b));

  HPEN pen = CreatePen(PS_DOT, 1, RGB(1, 2, 3));
  HFONT font = CreateFontW(-14, 0, 0, 0, FW_BOLD, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, L"宋体");
  EXPECT_EQ(SelectObject(dc, pen), GetStockObject(BLACK_PEN));
  // Unlike a bitmap, a pen may be in two DCs at once, and it can be deleted only after both have
  // let go.
  EXPECT_EQ(SelectObject(other, pen), GetStockObject(BLACK_PEN));
  HGDIOBJ oldFont = SelectObject(dc, font);
  EXPECT_NE(oldFont, nullptr);
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_FALSE(DeleteObject(font));
  SelectObject(dc, GetStockObject(WHITE_PEN));
  EXPECT_FALSE(DeleteObject(pen));  // still in the other DC
  DeleteDC(other);                  // letting go of a DC lets go of its objects
  EXPECT_TRUE(DeleteObject(pen));
  LOGFONTW lf{};
  ASSERT_EQ(GetObjectW(font, sizeof(lf), &lf), static_cast<int>(sizeof(lf)));
  EXPECT_EQ(lf.lfHeight, -14);
  EXPECT_EQ(lf.lfWeight, FW_BOLD);
  EXPECT_STREQ(lf.lfFaceName, L"宋体");

  // SaveDC/RestoreDC bring back selections, colours and the clip.
  SelectObject(dc, a);
  // The saved state has the bold font, black text and no clip region. The three calls that follow
  // change each of these.
  const int saved = SaveDC(dc);
  SetTextColor(dc, RGB(9, 8, 7));
  SelectObject(dc, oldFont);
  IntersectClipRect(dc, 0, 0, 2, 2);
  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.right, 2);
  ASSERT_TRUE(RestoreDC(dc, saved));
  EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  // With no clip region left, the box is the whole 8 x 8 bitmap.
  EXPECT_EQ(box.right, 8);

  // Stock objects survive deletion.
  EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
  EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), static_cast<DWORD>(OBJ_BRUSH));
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);

  EXPECT_FALSE(DeleteObject(font));  // selected again by the restore
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  EXPECT_TRUE(DeleteObject(font));
  SelectObject(dc, stockBitmap);
  EXPECT_TRUE(DeleteObject(a));
  DeleteDC(dc);
  EXPECT_EQ(GetObjectType(dc), 0u);
}

// 32-bit DIB sections share their bits with the DC's drawing, in either row order.
TEST(GdiObjects, DibSectionBitsAreTheDrawing) {
  for (const bool topDown : {true, false}) {
    SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = 10;
    // A negative height asks for the top row first in memory; a positive one stores the bottom row
    // first.
    bmi.bmiHeader.biHeight = topDown ? -6 : 6;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    // The bits belong to the bitmap, so the pointer is good only until the DIB is deleted.
    HBITMAP dib = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    // A row of ten 32-bit pixels is 40 bytes and needs no padding, so a pixel is found at row * 10
    // + x.
    auto* pixels = static_cast<uint32_t*>(bits);
    EXPECT_EQ(pixels[0], 0u);  // a new DIB is zeroed
    DIBSECTION ds{};
    ASSERT_EQ(GetObjectW(dib, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
    EXPECT_EQ(ds.dsBm.bmBits, bits);
    EXPECT_EQ(ds.dsBmih.biHeight, bmi.bmiHeader.biHeight);

    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    // Draw on the top image row: it is the first stored row top-down, the last bottom-up.
    HBRUSH brush = CreateSolidBrush(RGB(0x11, 0x22, 0x33));
    const RECT top{0, 0, 10, 1};
    FillRect(dc, &top, brush);
    // GDI may batch drawing, so it is flushed before the bits are read through the pointer.
    GdiFlush();
    const int topRow = topDown ? 0 : 5;
    // Stored pixels are alpha, red, green, blue from the top byte down, while a COLORREF keeps red
    // in its lowest byte. The index is 3 top-down and 53 bottom-up, and the fill sets alpha to
    // 255.
    EXPECT_EQ(pixels[topRow * 10 + 3], 0xFF112233u);
    EXPECT_EQ(pixels[(5 - topRow) * 10 + 3], 0u);
    // Bits written directly show through the DC: image row 4 is stored row 4 or 1.
    pixels[(topDown ? 4 : 1) * 10 + 7] = 0xFFABCDEFu;
    EXPECT_EQ(GetPixel(dc, 7, 4), RGB(0xAB, 0xCD, 0xEF));
    // And a blit out of the DIB is upright.
    HDC copy = CreateCompatibleDC(dc);
    HBITMAP target = CreateCompatibleBitmap(dc, 10, 6);
    HGDIOBJ oldTarget = SelectObject(copy, target);
    BitBlt(copy, 0, 0, 10, 6, dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(copy, 3, 0), RGB(0x11, 0x22, 0x33));
    EXPECT_EQ(GetPixel(copy, 7, 4), RGB(0xAB, 0xCD, 0xEF));
    cairo_surface_t* upright = platform::detail::BitmapSurface(dib);
    EXPECT_EQ(PixelOf(upright, 7, 4), 0xFFABCDEFu);
    cairo_surface_destroy(upright);
    // GetDIBits hands rows back in the order the caller's header asks.
    BITMAPINFO want = bmi;
    // The rows are asked for top-down in both passes, so the bottom-up DIB must still give image
    // row 4 at index 47.
    want.bmiHeader.biHeight = -6;
    std::vector<uint32_t> rows(60);
    // GetDIBits needs a bitmap that is not selected into a DC, so the target is taken out first.
    SelectObject(copy, oldTarget);
    EXPECT_EQ(GetDIBits(dc, target, 0, 6, rows.data(), &want, DIB_RGB_COLORS), 6);
    EXPECT_EQ(rows[4 * 10 + 7], 0xFFABCDEFu);

    DeleteObject(target);
    DeleteDC(copy);
    SelectObject(dc, old);
    DeleteObject(brush);
    DeleteObject(dib);
    DeleteDC(dc);
  }
}

TEST(GdiObjects, RegionsCombineAndReportTheirRectangles) {
  // CombineRgn writes into an existing region, so the output starts as an empty one.
  HRGN a = CreateRectRgn(0, 0, 10, 10), b = CreateRectRgn(5, 5, 15, 15), out = CreateRectRgn(0, 0, 0, 0);
  // The two flags say whether (5, 5), which lies in both squares, and (12, 12), which lies only in
  // the second, belong to the result.
  struct { int mode; int kind; RECT box; bool in55; bool in12; } table[] = {
      {RGN_AND, SIMPLEREGION, {5, 5, 10, 10}, true, false},
      {RGN_OR, COMPLEXREGION, {0, 0, 15, 15}, true, true},
      {RGN_XOR, COMPLEXREGION, {0, 0, 15, 15}, false, true},
      {RGN_DIFF, COMPLEXREGION, {0, 0, 10, 10}, false, false},
      {RGN_COPY, SIMPLEREGION, {0, 0, 10, 10}, true, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.mode);
    EXPECT_EQ(CombineRgn(out, a, b, row.mode), row.kind);
    RECT box;
    GetRgnBox(out, &box);
    EXPECT_EQ(std::memcmp(&box, &row.box, sizeof(RECT)), 0);
    EXPECT_EQ(PtInRegion(out, 5, 5) != 0, row.in55);
    EXPECT_EQ(PtInRegion(out, 12, 12) != 0, row.in12);
  }
  std::vector<RECT> rects;
  ASSERT_TRUE(platform::detail::GetRegionRects(a, &rects));
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_EQ(rects[0].right, 10);
  // This moves the region itself, to 3..13 by 4..14, so it has to come after the table that uses
  // the square at the origin.
  EXPECT_EQ(OffsetRgn(a, 3, 4), SIMPLEREGION);
  EXPECT_TRUE(PtInRegion(a, 12, 13));
  EXPECT_FALSE(PtInRegion(a, 13, 14));  // right and bottom are outside

  // Rounded corners cut the corner pixels and keep the edges' middles.
  HRGN round = CreateRoundRectRgn(0, 0, 40, 30, 10, 10);
  EXPECT_FALSE(PtInRegion(round, 0, 0));
  EXPECT_FALSE(PtInRegion(round, 39, 29));
  EXPECT_TRUE(PtInRegion(round, 0, 15));
  EXPECT_TRUE(PtInRegion(round, 20, 0));
  EXPECT_TRUE(PtInRegion(round, 39, 15));
  ASSERT_TRUE(platform::detail::GetRegionRects(round, &rects));
  // Rows near the corners have different insets, so the shape cannot be held as one or two
  // rectangles.
  EXPECT_GT(rects.size(), 2u);
  // The same shape elsewhere is the same shape moved; another size or
  // another corner is another shape.
  HRGN moved = CreateRoundRectRgn(7, 5, 47, 35, 10, 10);
  HRGN back = CreateRectRgn(0, 0, 0, 0);
  // A copy uses only the first source, so the second may be null.
  CombineRgn(back, moved, nullptr, RGN_COPY);
  OffsetRgn(back, -7, -5);
  EXPECT_TRUE(EqualRgn(back, round));
  for (HRGN other : {CreateRoundRectRgn(0, 0, 40, 30, 12, 12), CreateRoundRectRgn(0, 0, 40, 31, 10, 10)}) {
    EXPECT_FALSE(EqualRgn(other, round));
    DeleteObject(other);
  }
  for (HRGN r : {moved, back}) DeleteObject(r);
  EXPECT_FALSE(platform::detail::GetRegionRects(reinterpret_cast<HRGN>(GetStockObject(WHITE_BRUSH)), &rects));
  // The list still held the round region's rectangles, so this shows that a failed call empties
  // it.
  EXPECT_TRUE(rects.empty());
  for (HRGN r : {a, b, out, round}) EXPECT_TRUE(DeleteObject(r));
}

// A DC over a surface the caller owns (a window's back buffer) and the screen
// DC of a machine without a display.
TEST(GdiSeam, SurfaceDcAndHeadlessScreen) {
  cairo_surface_t* buffer = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 20, 10);
  HDC dc = platform::detail::CreateSurfaceDC(buffer, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetObjectType(dc), static_cast<DWORD>(OBJ_DC));
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 2, 2);
  EXPECT_EQ(SelectObject(dc, bitmap), nullptr);  // no bitmaps in a window DC
  DeleteObject(bitmap);
  const RECT r{1, 1, 3, 2};
  FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  platform::detail::ReleaseSurfaceDC(dc);
  // The drawing stays in the caller's buffer after the DC is gone. The mask drops the top byte,
  // which RGB24 leaves undefined. The fill ends before x = 3, so (2, 1) is its last pixel.
  EXPECT_EQ(PixelOf(buffer, 2, 1) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(PixelOf(buffer, 3, 1) & 0xFFFFFF, 0u);
  cairo_surface_destroy(buffer);

  // The surface DC checks above have already run at this point; only the headless half is skipped
  // when there is a display.
  if (platform::detail::HasDisplay()) GTEST_SKIP() << "the headless screen needs no display";
  HDC screen = platform::detail::CreateScreenDC();
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 96);
  EXPECT_EQ(GetPixel(screen, 0, 0), RGB(0, 0, 0));
  // The width is the first column past the right edge, and reading outside the screen gives
  // CLR_INVALID instead of a colour.
  EXPECT_EQ(GetPixel(screen, GetSystemMetrics(SM_CXVIRTUALSCREEN), 0), CLR_INVALID);
  platform::detail::ReleaseSurfaceDC(screen);
}

}  // namespace
