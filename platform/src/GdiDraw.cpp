// Shapes, lines, pixels and blits on cairo. Shapes are aliased and sit on the
// pixel grid as the platform's GDI puts them: a rectangle covers its left and
// top edges but not its right and bottom ones, a line leaves out its last pixel.
#include "GdiInternal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace platform::gdi;

namespace {

// The colour of a brush handle, which may also name a system colour (COLOR_* + 1).
bool BrushColor(HBRUSH handle, COLORREF* color) {
  // Small values are colour numbers, not handles: 1 stands for system colour 0. They must be
  // handled before the lookup, and zero falls through to it.
  const uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  if (value >= 1 && value <= COLOR_BTNHIGHLIGHT + 1) {
    *color = GetSysColor(static_cast<int>(value - 1));
    return true;
  }
  auto brush = LookupAs<Brush>(handle, Kind::Brush);
  // A hollow brush has no colour to give, so FillRect and FrameRect report failure for it.
  if (!brush || brush->hollow) return false;
  *color = brush->color;
  return true;
}

// Puts the edges in order in the caller's variables and returns false for an empty box. Left 10
// and right 4 become 4 and 10; equal edges stay empty.
bool Normalize(int& left, int& top, int& right, int& bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  return right > left && bottom > top;
}

// Takes edges, not a size: from 2 to 5 fills columns 2, 3 and 4.
void FillBox(cairo_t* cr, double left, double top, double right, double bottom, COLORREF color) {
  SetSourceColor(cr, color);
  cairo_rectangle(cr, left, top, right - left, bottom - top);
  cairo_fill(cr);
}

// Sets up a stroke with the pen; false for a null pen.
bool ApplyPen(cairo_t* cr, const Pen* pen) {
  if (!pen || pen->style == PS_NULL) return false;
  SetSourceColor(cr, pen->color);
  cairo_set_line_width(cr, pen->width);
  // Lengths alternate between drawn and skipped, so {18, 6} draws 18 units and skips 6. They don't
  // grow with the pen's width. The count passed to cairo_set_dash must match the array's length.
  static const double dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6}, dashDotDot[] = {9, 3, 3, 3, 3, 3};
  switch (pen->style) {
    case PS_DASH: cairo_set_dash(cr, dash, 2, 0); break;
    case PS_DOT: cairo_set_dash(cr, dot, 2, 0); break;
    case PS_DASHDOT: cairo_set_dash(cr, dashDot, 4, 0); break;
    case PS_DASHDOTDOT: cairo_set_dash(cr, dashDotDot, 6, 0); break;
    // Solid and unlisted styles clear the dash, so none set earlier on the context can carry over.
    default: cairo_set_dash(cr, nullptr, 0, 0); break;
  }
  // Wide pens get round ends and corners. DrawShape replaces the join for rectangles afterwards,
  // so it has to call this first.
  if (pen->width > 1) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  } else {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  }
  return true;
}

// Where a pen's centre line runs for an outline whose 1-pixel form covers the
// pixels from `low` to `high` - 1: through pixel centres for odd widths, along
// pixel edges for even ones, so wide outlines grow evenly to both sides.
double PenInset(const Pen* pen) { return pen && pen->width % 2 == 0 ? 0.0 : 0.5; }

// Adds a unit circle under a scaled matrix. The matrix is restored before the caller strokes,
// otherwise the pen would be stretched along with the circle.
void EllipsePath(cairo_t* cr, double left, double top, double right, double bottom) {
  const double w = right - left, h = bottom - top;
  // A zero scale would put the cairo context into an error state and stop all later drawing on it,
  // so an empty box adds no path.
  if (w <= 0 || h <= 0) return;
  cairo_save(cr);
  cairo_translate(cr, left + w / 2, top + h / 2);
  cairo_scale(cr, w / 2, h / 2);
  // Without a new sub-path, cairo_arc would draw a line from the current point to the start of the
  // arc.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr);
  cairo_restore(cr);
}

void RoundRectPath(cairo_t* cr, double left, double top, double right, double bottom, double rx, double ry) {
  const double w = right - left, h = bottom - top;
  if (w <= 0 || h <= 0) return;
  // Radii stop at half the box: a box 10 wide with a radius of 8 uses 5, so opposite corners meet
  // but don't cross.
  rx = std::min(rx, w / 2);
  ry = std::min(ry, h / 2);
  if (rx <= 0 || ry <= 0) {
    cairo_rectangle(cr, left, top, w, h);
    return;
  }
  // Adds a quarter ellipse starting at angle `from`. cairo_arc first draws a straight line from
  // the current point, and those lines become the sides of the shape.
  auto corner = [&](double cx, double cy, double from) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2);
    cairo_restore(cr);
  };
  cairo_new_sub_path(cr);
  // The corners must go round in order, here clockwise from the top right, because each connecting
  // line is a side. Angles grow clockwise as y points down.
  corner(right - rx, top + ry, -M_PI / 2);
  corner(right - rx, bottom - ry, 0);
  corner(left + rx, bottom - ry, M_PI / 2);
  corner(left + rx, top + ry, M_PI);
  cairo_close_path(cr);
}

enum class Shape { Rect, Round, Ellipse };

// Rectangle, RoundRect and Ellipse: filled with the brush, outlined with the
// pen. With a null pen the shape is one pixel smaller to the right and bottom.
BOOL DrawShape(HDC handle, Shape shape, int left, int top, int right, int bottom, int rw, int rh) {
  auto dc = LookupDc(handle);
  if (!dc) return FALSE;
  // An empty shape counts as drawn.
  if (!Normalize(left, top, right, bottom)) return TRUE;
  cairo_t* cr = Begin(*dc);
  if (!cr) return FALSE;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  const Pen* pen = dc->state.pen.get();
  const bool outline = pen && pen->style != PS_NULL;
  // For edges 0 and 10 with a null pen, `r` is 9 and the fill covers columns 0 to 8.
  const double r = outline ? right : right - 1, b = outline ? bottom : bottom - 1;
  // Rebuilds the outline moved inwards by `inset` on all sides. It is called once for the fill and
  // again for the stroke, since cairo_fill uses up the path. Edges 0 and 10 with an inset of 0.5
  // run from 0.5 to 9.5, and a 1-pixel stroke on them covers exactly 0 to 10.
  auto path = [&](double inset) {
    cairo_new_path(cr);
    switch (shape) {
      case Shape::Rect: cairo_rectangle(cr, left + inset, top + inset, r - left - 2 * inset, b - top - 2 * inset); break;
      // The corner sizes are full widths and heights of the corner ellipse, so they are halved
      // into radii.
      case Shape::Round: RoundRectPath(cr, left + inset, top + inset, r - inset, b - inset, rw / 2.0, rh / 2.0); break;
      case Shape::Ellipse: EllipsePath(cr, left + inset, top + inset, r - inset, b - inset); break;
    }
  };
  const Brush* brush = dc->state.brush.get();
  // The fill goes first, so the outline lies on top of it.
  if (brush && !brush->hollow) {
    SetSourceColor(cr, brush->color);
    if (shape == Shape::Rect) {
      cairo_rectangle(cr, left, top, r - left, b - top);
    } else {
      // Curved shapes are filled only up to the centre line of a 1-pixel outline, so the brush
      // doesn't show outside the pen.
      path(0.5);
    }
    cairo_fill(cr);
  }
  if (outline) {
    const double inset = PenInset(pen);
    if (shape == Shape::Rect && pen->width == 1 && pen->style == PS_SOLID) {
      // One-pixel frames as four strips, exact at every size.
      SetSourceColor(cr, pen->color);
      // For a box from 0 to 10 the strips are rows 0 and 9 and columns 0 and 9.
      cairo_rectangle(cr, left, top, right - left, 1);
      cairo_rectangle(cr, left, bottom - 1, right - left, 1);
      cairo_rectangle(cr, left, top, 1, bottom - top);
      cairo_rectangle(cr, right - 1, top, 1, bottom - top);
      cairo_fill(cr);
    } else {
      ApplyPen(cr, pen);
      path(inset);
      // Must follow ApplyPen, which gives wide pens round joins; rectangles keep square corners.
      if (shape == Shape::Rect) cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
      cairo_stroke(cr);
    }
  }
  End(*dc);
  return TRUE;
}

// A straight 1-pixel segment from (x0, y0) to (x1, y1), without the last pixel.
void Segment(cairo_t* cr, const Pen* pen, int x0, int y0, int x1, int y1) {
  // With its last pixel left out, a segment of no length has nothing to draw.
  if (x0 == x1 && y0 == y1) return;
  if (pen->width == 1 && pen->style == PS_SOLID && (x0 == x1 || y0 == y1)) {
    SetSourceColor(cr, pen->color);
    if (y0 == y1) {
      // The start pixel is covered and the end pixel is not, in both directions: 2 to 6 fills
      // columns 2 to 5, and 6 to 2 fills columns 3 to 6.
      const int from = x0 < x1 ? x0 : x1 + 1, to = x0 < x1 ? x1 : x0 + 1;
      cairo_rectangle(cr, from, y0, to - from, 1);
    } else {
      const int from = y0 < y1 ? y0 : y1 + 1, to = y0 < y1 ? y1 : y0 + 1;
      cairo_rectangle(cr, x0, from, 1, to - from);
    }
    cairo_fill(cr);
    return;
  }
  // Slanted segments are stroked with the colour, width and dash already on the context, so the
  // caller must have run ApplyPen.
  const double inset = PenInset(pen);
  cairo_move_to(cr, x0 + inset, y0 + inset);
  cairo_line_to(cr, x1 + inset, y1 + inset);
  cairo_stroke(cr);
}

// The common body of Polygon, Polyline and LineTo. `closed` joins the last point to the first, and
// `fill` paints the inside before the pen is applied. Fewer than two points is a failure.
BOOL Lines(HDC handle, const POINT* points, int count, bool closed, bool fill) {
  auto dc = LookupDc(handle);
  if (!dc || !points || count < 2) return FALSE;
  cairo_t* cr = Begin(*dc);
  if (!cr) return FALSE;
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  const Pen* pen = dc->state.pen.get();
  const Brush* brush = dc->state.brush.get();
  const double inset = PenInset(pen);
  auto path = [&](double offset) {
    cairo_new_path(cr);
    cairo_move_to(cr, points[0].x + offset, points[0].y + offset);
    for (int i = 1; i < count; ++i) cairo_line_to(cr, points[i].x + offset, points[i].y + offset);
    if (closed) cairo_close_path(cr);
  };
  if (fill && brush && !brush->hollow) {
    SetSourceColor(cr, brush->color);
    // The mode matters where edges cross: in a five-pointed star drawn in one stroke, WINDING
    // fills the centre and the other mode leaves it empty.
    cairo_set_fill_rule(cr, dc->state.polyFillMode == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
    path(0.5);
    cairo_fill(cr);
  }
  if (ApplyPen(cr, pen)) {
    if (!closed && pen->width == 1 && pen->style == PS_SOLID) {
      // Each segment leaves out its end pixel and the next one starts on it, so corners are
      // covered and only the very last point stays undrawn.
      for (int i = 1; i < count; ++i) Segment(cr, pen, points[i - 1].x, points[i - 1].y, points[i].x, points[i].y);
    } else {
      // Stroking one path lets wide pens join at the corners and dashes run on from one edge to
      // the next.
      path(inset);
      cairo_stroke(cr);
    }
  }
  End(*dc);
  return TRUE;
}

// ---- raster operations on pixels -----------------------------------------------------------------------

// The storage row of a device row.
inline int Row(const Dc& dc, int y) { return dc.flipHeight > 0 ? dc.flipHeight - 1 - y : y; }

// Takes device coordinates and returns null outside the bitmap or when the target isn't an image,
// so callers can test each pixel without checking ranges. With a `flipHeight` of 100, device row 0
// is storage row 99.
uint32_t* PixelAt(const Dc& dc, int x, int y) {
  if (!dc.target || !dc.image) return nullptr;
  if (x < 0 || y < 0 || x >= dc.width || y >= dc.height) return nullptr;
  unsigned char* data = cairo_image_surface_get_data(dc.target);
  // The stride counts bytes and is added before the cast; `x` counts pixels and is added after it.
  return reinterpret_cast<uint32_t*>(data + size_t(Row(dc, y)) * cairo_image_surface_get_stride(dc.target)) + x;
}

// Direct writes to memory bypass cairo's clipping, so the DC's region is tested by hand. No region
// means no limit.
bool Clipped(const Dc& dc, int x, int y) {
  return dc.state.clip && !cairo_region_contains_point(dc.state.clip, x, y);
}

// Combines every destination pixel of a rectangle (logical coordinates) with
// the brush colour and, when given, the source pixel at the same offset.
template <class Op>
BOOL Raster(Dc& dst, int x, int y, int width, int height, Dc* src, int sx, int sy, Op op) {
  if (!dst.target || !dst.image) return FALSE;
  // Pending cairo drawing must reach memory before the pixels are read, and cairo must be told of
  // the changes afterwards.
  cairo_surface_flush(dst.target);
  if (src && src->target) cairo_surface_flush(src->target);
  // Only the corner is converted; the loop then steps by whole device pixels, one for each unit of
  // width and height.
  const int dx0 = static_cast<int>(DevX(dst, x)), dy0 = static_cast<int>(DevY(dst, y));
  for (int j = 0; j < height; ++j)
    for (int i = 0; i < width; ++i) {
      const int dx = dx0 + i, dy = dy0 + j;
      if (Clipped(dst, dx, dy)) continue;
      uint32_t* d = PixelAt(dst, dx, dy);
      if (!d) continue;
      // Stays 0 for operations without a source. The top byte of the result is forced to 0xFF
      // below, so inverting a pixel can't make it transparent.
      uint32_t s = 0;
      if (src) {
        const uint32_t* p = PixelAt(*src, static_cast<int>(DevX(*src, sx + i)), static_cast<int>(DevY(*src, sy + j)));
        // Where the source has no pixel, the destination keeps its own.
        if (!p) continue;
        s = *p;
      }
      *d = (op(*d, s) & 0x00FFFFFFu) | 0xFF000000u;
    }
  cairo_surface_mark_dirty(dst.target);
  return TRUE;
}

// COLORREF has red in its lowest byte, the image has it above green and blue: RGB(0x12, 0x34,
// 0x56) becomes 0xFF123456.
uint32_t Pixel(COLORREF c) { return 0xFF000000u | (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// The pattern that shows the source DC's pixels at the destination's logical
// coordinates: destination (u, v) takes source (sx + (u - x) * sw / w, ...).
cairo_pattern_t* SourcePattern(const Dc& src, cairo_surface_t* surface, double x, double y, double w, double h,
                               double sx, double sy, double sw, double sh) {
  // The matrix leads from the destination to the source, and cairo applies the step added last
  // first: subtract (x, y), scale, add the source corner, then flip. With x 100, w 20, sw 10 and a
  // device source corner of 5, destination 110 becomes 10, then 5, then 10. `w` and `h` must not
  // be zero.
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_matrix_t m;
  cairo_matrix_init_identity(&m);
  // Turns y into flipHeight - y, the same reversal Row makes: at height 100, the centre of row 0
  // at 0.5 lands at 99.5 in row 99.
  if (src.flipHeight > 0) {
    cairo_matrix_translate(&m, 0, src.flipHeight);
    cairo_matrix_scale(&m, 1, -1);
  }
  cairo_matrix_translate(&m, DevX(src, sx), DevY(src, sy));
  cairo_matrix_scale(&m, sw / w, sh / h);
  cairo_matrix_translate(&m, -x, -y);
  cairo_pattern_set_matrix(pattern, &m);
  return pattern;
}

// The source for a blit: the source DC's target, copied first when it is the
// destination's own (overlapping copies), or viewed without alpha.
cairo_surface_t* SourceSurface(Dc& dst, Dc& src, bool opaque) {
  // Whichever way this returns, the caller owns one reference and must destroy it.
  cairo_surface_t* surface = src.target;
  cairo_surface_flush(surface);
  if (opaque && src.image && cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32)
    return cairo_image_surface_create_for_data(cairo_image_surface_get_data(surface), CAIRO_FORMAT_RGB24,
                                               cairo_image_surface_get_width(surface),
                                               cairo_image_surface_get_height(surface),
                                               cairo_image_surface_get_stride(surface));
  // Reading and writing one surface at once could pick up pixels the copy has already replaced, as
  // when a picture scrolls by a few rows.
  if (surface == dst.target) {
    cairo_surface_t* copy = cairo_surface_create_similar_image(surface, CAIRO_FORMAT_ARGB32, src.width, src.height);
    cairo_t* cr = cairo_create(copy);
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return copy;
  }
  return cairo_surface_reference(surface);
}

// The raster operations other than a copy, pixel by pixel, unscaled.
BOOL RasterBlit(Dc& dst, int x, int y, int w, int h, Dc* src, int sx, int sy, DWORD rop) {
  // SRCAND with a black and white mask keeps the destination under white and clears it under
  // black; SRCPAINT can then add a picture into the cleared part.
  auto op = [rop](uint32_t d, uint32_t s) -> uint32_t {
    switch (rop) {
      case SRCPAINT: return d | s;
      case SRCAND: return d & s;
      case SRCINVERT: return d ^ s;
      case NOTSRCCOPY: return ~s;
      default: return d;
    }
  };
  // Unsupported codes are refused before a pixel is touched, so the default branch above isn't
  // reached.
  if (rop != SRCPAINT && rop != SRCAND && rop != SRCINVERT && rop != NOTSRCCOPY) return FALSE;
  return Raster(dst, x, y, w, h, src, sx, sy, op);
}

// Nearest pixels for a copy at size; a stretched blend or a halftone
// stretch smooths.
cairo_filter_t BlitFilter(const Dc& dst, bool blend, int w, int h, int sw, int sh) {
  // Sizes are compared without their signs, so a mirrored copy from 10 to -10 isn't scaled and
  // keeps its exact pixels.
  const bool scaled = std::abs(w) != std::abs(sw) || std::abs(h) != std::abs(sh);
  return scaled && (blend || dst.state.stretchMode == HALFTONE) ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST;
}

BOOL Blit(HDC destHandle, int x, int y, int w, int h, HDC sourceHandle, int sx, int sy, int sw, int sh, DWORD rop,
          const BLENDFUNCTION* blend) {
  auto dst = LookupDc(destHandle);
  if (!dst) return FALSE;
  // These flags don't change the operation and would spoil the comparisons with plain codes below.
  rop &= ~(CAPTUREBLT | NOMIRRORBITMAP);
  auto src = LookupDc(sourceHandle);
  if (!src || !src->target) return FALSE;
  // A screen source is brought up to date before it is read. Negative sizes run leftwards or
  // upwards: sx 50 with sw -20 refreshes 20 columns from 30.
  if (src->screen) RefreshScreen(*src, std::min(sx, sx + sw), std::min(sy, sy + sh), std::abs(sw), std::abs(sh));
  if (!blend && rop != SRCCOPY) {
    // The pixel loop neither scales nor mirrors, so such requests fail rather than draw something
    // else.
    if (w != sw || h != sh || w < 0 || h < 0) return FALSE;
    return RasterBlit(*dst, x, y, w, h, src.get(), sx, sy, rop);
  }
  // Nothing to draw counts as success; it also keeps SourcePattern from dividing by zero.
  if (w == 0 || h == 0 || sw == 0 || sh == 0) return TRUE;
  // A blend without AC_SRC_ALPHA must ignore the source's alpha bytes, so it asks for the opaque
  // view. Plain copies pass false.
  cairo_surface_t* surface = SourceSurface(*dst, *src, blend && !(blend->AlphaFormat & AC_SRC_ALPHA));
  cairo_t* cr = Begin(*dst);
  if (!cr) {
    cairo_surface_destroy(surface);
    return FALSE;
  }
  cairo_pattern_t* pattern = SourcePattern(*src, surface, x, y, w, h, sx, sy, sw, sh);
  const cairo_filter_t filter = BlitFilter(*dst, blend != nullptr, w, h, sw, sh);
  cairo_pattern_set_filter(pattern, filter);
  // A smoothed stretch samples half a pixel past the source's edge: repeat
  // the edge there, or a stretched picture fades out at its border.
  cairo_pattern_set_extend(pattern, filter == CAIRO_FILTER_BILINEAR ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_NONE);
  cairo_set_source(cr, pattern);
  cairo_rectangle(cr, std::min(x, x + w), std::min(y, y + h), std::abs(w), std::abs(h));
  if (blend) {
    // Clipping to the box and painting replaces a fill here, as cairo_fill takes no overall alpha.
    cairo_clip(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    // The constant alpha multiplies any alpha of the source itself: 255 leaves it as it is, and 51
    // gives a fifth.
    cairo_paint_with_alpha(cr, blend->SourceConstantAlpha / 255.0);
  } else {
    // Replaces the destination instead of laying the source over it, so transparent source pixels
    // are copied too.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_fill(cr);
  }
  End(*dst);
  cairo_pattern_destroy(pattern);
  cairo_surface_destroy(surface);
  return TRUE;
}

}  // namespace

// ---- rectangles and shapes ---------------------------------------------------------------------------

int WINAPI FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
  auto dc = LookupDc(handle);
  COLORREF color;
  if (!dc || !rect || !BrushColor(brush, &color)) return FALSE;
  int l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
  // Reversed edges count as empty here, while PatBlt and the shapes swap them.
  if (r <= l || b <= t) return TRUE;
  cairo_t* cr = Begin(*dc);
  if (!cr) return FALSE;
  FillBox(cr, l, t, r, b, color);
  End(*dc);
  return TRUE;
}

int WINAPI FrameRect(HDC handle, const RECT* rect, HBRUSH brush) {
  auto dc = LookupDc(handle);
  COLORREF color;
  if (!dc || !rect || !BrushColor(brush, &color)) return FALSE;
  const int l = rect->left, t = rect->top, r = rect->right, b = rect->bottom;
  if (r <= l || b <= t) return TRUE;
  cairo_t* cr = Begin(*dc);
  if (!cr) return FALSE;
  SetSourceColor(cr, color);
  // The frame lies inside the rectangle and is one pixel thick whatever pen is selected.
  cairo_rectangle(cr, l, t, r - l, 1);
  cairo_rectangle(cr, l, b - 1, r - l, 1);
  cairo_rectangle(cr, l, t, 1, b - t);
  cairo_rectangle(cr, r - 1, t, 1, b - t);
  cairo_fill(cr);
  End(*dc);
  return TRUE;
}

BOOL WINAPI InvertRect(HDC handle, const RECT* rect) {
  if (!rect) return FALSE;
  // Inverting twice brings the colours back. Reversed edges give negative sizes, which PatBlt puts
  // in order.
  return PatBlt(handle, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, DSTINVERT);
}

BOOL WINAPI Rectangle(HDC dc, int left, int top, int right, int bottom) {
  return DrawShape(dc, Shape::Rect, left, top, right, bottom, 0, 0);
}

BOOL WINAPI RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  return DrawShape(dc, Shape::Round, left, top, right, bottom, width, height);
}

BOOL WINAPI Ellipse(HDC dc, int left, int top, int right, int bottom) {
  return DrawShape(dc, Shape::Ellipse, left, top, right, bottom, 0, 0);
}

BOOL WINAPI Polygon(HDC dc, const POINT* points, int count) { return Lines(dc, points, count, true, true); }

// Neither reads nor moves the current position, unlike LineTo.
BOOL WINAPI Polyline(HDC dc, const POINT* points, int count) { return Lines(dc, points, count, false, false); }

BOOL WINAPI MoveToEx(HDC handle, int x, int y, LPPOINT previous) {
  auto dc = LookupDc(handle);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.position;
  dc->state.position = POINT{x, y};
  return TRUE;
}

BOOL WINAPI LineTo(HDC handle, int x, int y) {
  auto dc = LookupDc(handle);
  if (!dc) return FALSE;
  const POINT points[2] = {dc->state.position, POINT{x, y}};
  // Moved before drawing and kept even if drawing fails. The next LineTo starts on the pixel this
  // one leaves out, so a chain of calls has no gaps.
  dc->state.position = points[1];
  return Lines(handle, points, 2, false, false);
}

BOOL WINAPI PatBlt(HDC handle, int x, int y, int width, int height, DWORD rop) {
  auto dc = LookupDc(handle);
  if (!dc) return FALSE;
  int l = x, t = y, r = x + width, b = y + height;
  // Negative sizes extend to the left or upwards: x 10 with width -4 covers columns 6 to 9.
  if (!Normalize(l, t, r, b)) return TRUE;
  COLORREF color = 0;
  switch (rop) {
    case BLACKNESS: color = RGB(0, 0, 0); break;
    case WHITENESS: color = RGB(255, 255, 255); break;
    case PATCOPY:
      // A hollow brush leaves the area as it is and still succeeds, whereas FillRect fails for
      // one.
      if (!dc->state.brush || dc->state.brush->hollow) return TRUE;
      color = dc->state.brush->color;
      break;
    case DSTINVERT:
      // Inversion depends on the pixels already there, so it goes through Raster and fails on a
      // target that isn't an image.
      return Raster(*dc, l, t, r - l, b - t, nullptr, 0, 0, [](uint32_t d, uint32_t) { return ~d; });
    case PATINVERT: {
      if (!dc->state.brush || dc->state.brush->hollow) return TRUE;
      // The brush colour is converted to the image's byte order first; applying the same brush
      // twice restores the colours.
      const uint32_t p = Pixel(dc->state.brush->color);
      return Raster(*dc, l, t, r - l, b - t, nullptr, 0, 0, [p](uint32_t d, uint32_t) { return d ^ p; });
    }
    default: return FALSE;
  }
  cairo_t* cr = Begin(*dc);
  if (!cr) return FALSE;
  FillBox(cr, l, t, r, b, color);
  End(*dc);
  return TRUE;
}

BOOL WINAPI BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  // With equal sizes on both sides the copy is never scaled.
  return StretchBlt(dest, x, y, width, height, source, sx, sy, width, height, rop);
}

BOOL WINAPI StretchBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sourceWidth,
                       int sourceHeight, DWORD rop) {
  // Operations that read no source are pattern fills.
  const DWORD bare = rop & ~(CAPTUREBLT | NOMIRRORBITMAP);
  // These are settled before the source is looked up, so callers may pass a null source DC with
  // them.
  if (bare == BLACKNESS || bare == WHITENESS || bare == PATCOPY || bare == DSTINVERT || bare == PATINVERT)
    return PatBlt(dest, x, y, width, height, bare);
  return Blit(dest, x, y, width, height, source, sx, sy, sourceWidth, sourceHeight, rop, nullptr);
}

BOOL WINAPI AlphaBlend(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, int sourceWidth,
                       int sourceHeight, BLENDFUNCTION blend) {
  // Blends can't be mirrored, so negative sizes are refused here, before Blit, which would accept
  // them.
  if (blend.BlendOp != AC_SRC_OVER || width < 0 || height < 0 || sourceWidth < 0 || sourceHeight < 0) return FALSE;
  // The source rectangle must lie inside the source bitmap.
  auto src = LookupDc(source);
  if (!src || !src->target) return FALSE;
  if (!src->screen) {
    const int sw = src->width, sh = src->height;
    // The check is made in device pixels: in a bitmap 100 wide, a left edge of 90 with a width of
    // 20 reaches 110 and fails. Screen sources skip it.
    const int left = static_cast<int>(DevX(*src, sx)), top = static_cast<int>(DevY(*src, sy));
    if (left < 0 || top < 0 || left + sourceWidth > sw || top + sourceHeight > sh) return FALSE;
  }
  return Blit(dest, x, y, width, height, source, sx, sy, sourceWidth, sourceHeight, SRCCOPY, &blend);
}

COLORREF WINAPI GetPixel(HDC handle, int x, int y) {
  auto dc = LookupDc(handle);
  if (!dc || !dc->target) return CLR_INVALID;
  const int dx = static_cast<int>(DevX(*dc, x)), dy = static_cast<int>(DevY(*dc, y));
  if (Clipped(*dc, dx, dy)) return CLR_INVALID;
  // The refresh has to come before the flush and the read, or the old screen contents would be
  // returned.
  if (dc->screen) RefreshScreen(*dc, x, y, 1, 1);
  cairo_surface_flush(dc->target);
  const uint32_t* p = PixelAt(*dc, dx, dy);
  if (!p) return CLR_INVALID;
  return RGB((*p >> 16) & 0xFF, (*p >> 8) & 0xFF, *p & 0xFF);
}

COLORREF WINAPI SetPixel(HDC handle, int x, int y, COLORREF color) {
  auto dc = LookupDc(handle);
  if (!dc || !dc->target) return CLR_INVALID;
  const int dx = static_cast<int>(DevX(*dc, x)), dy = static_cast<int>(DevY(*dc, y));
  // Drawing still queued in cairo must land first, or it could later cover the new pixel.
  cairo_surface_flush(dc->target);
  uint32_t* p = PixelAt(*dc, dx, dy);
  if (!p || Clipped(*dc, dx, dy)) return CLR_INVALID;
  *p = Pixel(color);
  cairo_surface_mark_dirty(dc->target);
  // The image stores every channel in full, so the colour set is the one asked for, less its top
  // byte.
  return color & 0xFFFFFF;
}
