// Region objects (sets of rectangles) and the clip region of a DC.
#include "GdiInternal.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace platform::gdi;

namespace {

// Wraps cairo regions in handle-based objects and keeps the clip of a DC. New regions start from
// ordered corners and are stored in an object that owns them; later calls look the handle up and
// edit or replace its contents, so the handle stays the same. Rounded shapes are built once per
// size and thread, then copied and moved. The clip lives in the DC's state, where null means
// unclipped, and selecting a region stores a shifted copy, so later changes to that region do not
// reach the DC. Region kinds are judged by rectangle count: none, one or several.
int KindOf(const cairo_region_t* region) {
  const int n = cairo_region_num_rectangles(region);
  return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Puts the corners in order first, so width and height never come out negative: (10, 5, 2, 9)
// becomes x 2, y 5, width 8, height 4.
cairo_rectangle_int_t Box(int left, int top, int right, int bottom) {
  if (right < left) std::swap(left, right);
  if (bottom < top) std::swap(top, bottom);
  return cairo_rectangle_int_t{left, top, right - left, bottom - top};
}

// Takes ownership of the given region. Whatever region the fresh object starts with is released
// before its pointer is overwritten, or it would leak.
HRGN NewRegion(cairo_region_t* region) {
  auto object = std::make_shared<Region>();
  cairo_region_destroy(object->region);
  object->region = region;
  return static_cast<HRGN>(Insert(object));
}

// The spans of a rectangle with elliptic corners of the given diameters, one
// row at a time, sampled at the middle of each row.
cairo_region_t* RoundedRegion(int left, int top, int right, int bottom, int width, int height) {
  const cairo_rectangle_int_t box = Box(left, top, right, bottom);
  cairo_region_t* region = cairo_region_create();
  if (box.width <= 0 || box.height <= 0) return region;
  // The diameters lose their sign and are capped at the box size, so opposite corners can meet but
  // never overlap.
  const double rx = std::min(std::abs(width), box.width) / 2.0;
  const double ry = std::min(std::abs(height), box.height) / 2.0;
  for (int row = 0; row < box.height; ++row) {
    const double y = row + 0.5;
    // Vertical distance from the middle of the row to the centre line of the nearer corner
    // ellipses; it stays 0 in the straight part between them.
    double dy = 0;
    if (y < ry) dy = ry - y;
    else if (y > box.height - ry) dy = y - (box.height - ry);
    int inset = 0;
    if (ry > 0 && dy > 0) {
      const double t = dy / ry;
      // Solves the ellipse equation for the columns cut off each side. For a 10 by 10 box with
      // diameters of 10, row 0 has dy 4.5 and t 0.9, so 5 - 5 * 0.436 = 2.82 rounds to 3 and
      // leaves a span 4 wide.
      inset = static_cast<int>(std::lround(rx - rx * std::sqrt(std::max(0.0, 1 - t * t))));
    }
    const cairo_rectangle_int_t span{box.x + inset, box.y + row, box.width - 2 * inset, 1};
    // A narrow shape can lose a whole row: in an ellipse 2 wide and 10 high, the inset of row 0
    // rounds to 1 and leaves no width.
    if (span.width > 0) cairo_region_union_rectangle(region, &span);
  }
  return region;
}

// Rounded shapes by size, per thread: controls with round corners ask for
// the same few on every paint, and a shape costs a union per row.
class RoundedShapes {
 public:
  RoundedShapes() = default;
  // The cache owns raw region pointers, so a copy would destroy them a second time.
  RoundedShapes(const RoundedShapes&) = delete;
  RoundedShapes& operator=(const RoundedShapes&) = delete;
  ~RoundedShapes() {
    for (Shape& shape : shapes_) cairo_region_destroy(shape.region);
  }
  // A new region: the shape of that size, moved to (x, y).
  cairo_region_t* At(int x, int y, int boxWidth, int boxHeight, int width, int height) {
    // The diameters are compared as passed in, so 8 and -8 take separate entries although they
    // give the same shape.
    auto it = std::find_if(shapes_.begin(), shapes_.end(), [&](const Shape& s) {
      return s.boxWidth == boxWidth && s.boxHeight == boxHeight && s.width == width && s.height == height;
    });
    if (it == shapes_.end()) {
      // Evicts the entry that was added first; a hit does not renew an entry's place. The region
      // is destroyed by hand because erasing a Shape only drops the pointer.
      if (shapes_.size() >= kShapes) {
        cairo_region_destroy(shapes_.front().region);
        shapes_.erase(shapes_.begin());
      }
      // Built at the origin, so position is not part of the key and equal shapes in different
      // places share one entry.
      shapes_.push_back({boxWidth, boxHeight, width, height, RoundedRegion(0, 0, boxWidth, boxHeight, width, height)});
      // push_back may reallocate the vector, so the iterator is taken afresh.
      it = shapes_.end() - 1;
    }
    // The caller gets a copy to own, and the cached shape must stay at the origin for the next
    // hit.
    cairo_region_t* region = cairo_region_copy(it->region);
    cairo_region_translate(region, x, y);
    return region;
  }

 private:
  static constexpr size_t kShapes = 32;
  struct Shape {
    int boxWidth, boxHeight, width, height;
    cairo_region_t* region;
  };
  std::vector<Shape> shapes_;
};

cairo_region_t* RoundedRegionOf(int left, int top, int right, int bottom, int width, int height) {
  // One cache per thread needs no lock, and its destructor frees the shapes when the thread ends.
  thread_local RoundedShapes shapes;
  const cairo_rectangle_int_t box = Box(left, top, right, bottom);
  return shapes.At(box.x, box.y, box.width, box.height, width, height);
}

}  // namespace

HRGN WINAPI CreateRectRgn(int left, int top, int right, int bottom) {
  const cairo_rectangle_int_t box = Box(left, top, right, bottom);
  return NewRegion(cairo_region_create_rectangle(&box));
}

HRGN WINAPI CreateRectRgnIndirect(const RECT* rect) {
  return rect ? CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom) : nullptr;
}

HRGN WINAPI CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  return NewRegion(RoundedRegionOf(left, top, right, bottom, width, height));
}

HRGN WINAPI CreateEllipticRgn(int left, int top, int right, int bottom) {
  // Diameters as large as the box make the four corners meet, which yields an ellipse.
  return NewRegion(RoundedRegionOf(left, top, right, bottom, std::abs(right - left), std::abs(bottom - top)));
}

int WINAPI CombineRgn(HRGN dest, HRGN source1, HRGN source2, int mode) {
  auto target = LookupAs<Region>(dest, Kind::Region);
  auto a = LookupAs<Region>(source1, Kind::Region);
  auto b = LookupAs<Region>(source2, Kind::Region);
  // The destination must already be a region, though its old contents count only if it is also a
  // source. RGN_COPY ignores the second source.
  if (!target || !a || (mode != RGN_COPY && !b)) return ERROR;
  // Working on a copy lets the destination double as either source, and leaves it untouched when
  // the operation fails.
  cairo_region_t* result = cairo_region_copy(a->region);
  cairo_status_t status = CAIRO_STATUS_SUCCESS;
  switch (mode) {
    case RGN_AND: status = cairo_region_intersect(result, b->region); break;
    case RGN_OR: status = cairo_region_union(result, b->region); break;
    case RGN_XOR: status = cairo_region_xor(result, b->region); break;
    case RGN_DIFF: status = cairo_region_subtract(result, b->region); break;
    case RGN_COPY: break;
    default: status = CAIRO_STATUS_INVALID_INDEX; break;
  }
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_region_destroy(result);
    return ERROR;
  }
  cairo_region_destroy(target->region);
  target->region = result;
  return KindOf(result);
}

int WINAPI OffsetRgn(HRGN handle, int dx, int dy) {
  auto region = LookupAs<Region>(handle, Kind::Region);
  if (!region) return ERROR;
  cairo_region_translate(region->region, dx, dy);
  return KindOf(region->region);
}

BOOL WINAPI SetRectRgn(HRGN handle, int left, int top, int right, int bottom) {
  auto region = LookupAs<Region>(handle, Kind::Region);
  if (!region) return FALSE;
  const cairo_rectangle_int_t box = Box(left, top, right, bottom);
  cairo_region_destroy(region->region);
  region->region = cairo_region_create_rectangle(&box);
  return TRUE;
}

int WINAPI GetRgnBox(HRGN handle, LPRECT rect) {
  auto region = LookupAs<Region>(handle, Kind::Region);
  if (!region || !rect) return ERROR;
  cairo_rectangle_int_t box;
  cairo_region_get_extents(region->region, &box);
  *rect = RECT{box.x, box.y, box.x + box.width, box.y + box.height};
  return KindOf(region->region);
}

BOOL WINAPI PtInRegion(HRGN handle, int x, int y) {
  auto region = LookupAs<Region>(handle, Kind::Region);
  return region && cairo_region_contains_point(region->region, x, y) ? TRUE : FALSE;
}

BOOL WINAPI RectInRegion(HRGN handle, const RECT* rect) {
  auto region = LookupAs<Region>(handle, Kind::Region);
  if (!region || !rect) return FALSE;
  const cairo_rectangle_int_t box = Box(rect->left, rect->top, rect->right, rect->bottom);
  // Partial overlap counts as inside; only a rectangle wholly outside gives FALSE.
  return cairo_region_contains_rectangle(region->region, &box) != CAIRO_REGION_OVERLAP_OUT ? TRUE : FALSE;
}

BOOL WINAPI EqualRgn(HRGN first, HRGN second) {
  auto a = LookupAs<Region>(first, Kind::Region);
  auto b = LookupAs<Region>(second, Kind::Region);
  return a && b && cairo_region_equal(a->region, b->region) ? TRUE : FALSE;
}

BOOL WINAPI FillRgn(HDC dc, HRGN handle, HBRUSH brush) {
  auto region = LookupAs<Region>(handle, Kind::Region);
  if (!region) return FALSE;
  const int n = cairo_region_num_rectangles(region->region);
  // Stops at the first rectangle that fails, with the earlier ones already painted. An empty
  // region paints nothing and succeeds.
  for (int i = 0; i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region->region, i, &r);
    const RECT rect{r.x, r.y, r.x + r.width, r.y + r.height};
    if (!FillRect(dc, &rect, brush)) return FALSE;
  }
  return TRUE;
}

// ---- clipping ----------------------------------------------------------------------------------
// The clip is kept in device coordinates, as the platform keeps it.

int WINAPI ExtSelectClipRgn(HDC handle, HRGN regionHandle, int mode) {
  auto dc = LookupDc(handle);
  if (!dc) return ERROR;
  auto region = LookupAs<Region>(regionHandle, Kind::Region);
  // A reference to the DC's own pointer, so the assignments below change its state directly.
  cairo_region_t*& clip = dc->state.clip;
  if (!region) {
    if (mode != RGN_COPY) return ERROR;
    if (clip) cairo_region_destroy(clip);
    clip = nullptr;
    return SIMPLEREGION;
  }
  cairo_region_t* copy = cairo_region_copy(region->region);
  // Only the device offset is added, not the viewport. With a device.x of 1920, a region starting
  // at x -1920 lands at 0.
  cairo_region_translate(copy, dc->device.x, dc->device.y);
  if (mode == RGN_COPY || !clip) {
    if (mode != RGN_COPY && mode != RGN_AND && mode != RGN_OR) {
      // Combining with "no clip" means combining with everything.
      cairo_region_destroy(copy);
      return ERROR;
    }
    if (clip) cairo_region_destroy(clip);
    // The DC now owns the copy, so this path returns before the destroy at the end.
    clip = copy;
    return KindOf(clip);
  }
  switch (mode) {
    case RGN_AND: cairo_region_intersect(clip, copy); break;
    case RGN_OR: cairo_region_union(clip, copy); break;
    case RGN_XOR: cairo_region_xor(clip, copy); break;
    case RGN_DIFF: cairo_region_subtract(clip, copy); break;
    default: cairo_region_destroy(copy); return ERROR;
  }
  cairo_region_destroy(copy);
  return KindOf(clip);
}

int WINAPI SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

namespace {

// The rectangle the DC can draw in when it has no clip, in device coordinates.
cairo_rectangle_int_t Surface(const Dc& dc) {
  return {0, 0, dc.width, dc.height};
}

int ClipRect(HDC handle, int left, int top, int right, int bottom, bool intersect) {
  auto dc = LookupDc(handle);
  if (!dc) return ERROR;
  // Unlike a selected region, these coordinates also move with the viewport: left 10 with
  // viewport.x 5 and device.x 20 becomes 35.
  const int ox = dc->state.viewport.x + dc->device.x, oy = dc->state.viewport.y + dc->device.y;
  const cairo_rectangle_int_t box = Box(left + ox, top + oy, right + ox, bottom + oy);
  cairo_region_t*& clip = dc->state.clip;
  // A null clip gives cairo nothing to cut from, so the whole surface is made explicit first. The
  // DC has a real clip from then on.
  if (!clip) {
    const cairo_rectangle_int_t all = Surface(*dc);
    clip = cairo_region_create_rectangle(&all);
  }
  cairo_region_t* rect = cairo_region_create_rectangle(&box);
  if (intersect) cairo_region_intersect(clip, rect);
  else cairo_region_subtract(clip, rect);
  cairo_region_destroy(rect);
  return KindOf(clip);
}

}  // namespace

int WINAPI IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  return ClipRect(dc, left, top, right, bottom, true);
}

int WINAPI ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  return ClipRect(dc, left, top, right, bottom, false);
}

int WINAPI GetClipBox(HDC handle, LPRECT rect) {
  auto dc = LookupDc(handle);
  if (!dc || !rect) return ERROR;
  cairo_rectangle_int_t box = Surface(*dc);
  int kind = SIMPLEREGION;
  if (dc->state.clip) {
    // A selected clip may reach past the surface, so it is cut to the surface in a temporary
    // region, leaving the stored clip as it was.
    cairo_region_t* visible = cairo_region_create_rectangle(&box);
    cairo_region_intersect(visible, dc->state.clip);
    cairo_region_get_extents(visible, &box);
    kind = KindOf(visible);
    cairo_region_destroy(visible);
  }
  // Takes off the same offsets that ClipRect adds, so the box comes back in the coordinates
  // IntersectClipRect accepts.
  const int ox = dc->state.viewport.x + dc->device.x, oy = dc->state.viewport.y + dc->device.y;
  *rect = RECT{box.x - ox, box.y - oy, box.x + box.width - ox, box.y + box.height - oy};
  return kind;
}

int WINAPI GetClipRgn(HDC handle, HRGN regionHandle) {
  auto dc = LookupDc(handle);
  auto region = LookupAs<Region>(regionHandle, Kind::Region);
  // Three results: -1 for a bad handle, 0 for no clip with the region left unchanged, 1 when the
  // clip was copied into it.
  if (!dc || !region) return -1;
  if (!dc->state.clip) return 0;
  cairo_region_destroy(region->region);
  region->region = cairo_region_copy(dc->state.clip);
  // Undoes just the shift made by ExtSelectClipRgn, so a clip saved here can be selected again and
  // land in the same place.
  cairo_region_translate(region->region, -dc->device.x, -dc->device.y);
  return 1;
}
