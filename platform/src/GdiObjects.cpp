// GDI objects: the handle table, stock objects, pens, brushes, bitmaps and
// DIB sections, DCs with their selections and saved states, and the drawing
// ends of the display seam.
#include "DisplayInternal.h"
#include "GdiInternal.h"

#include <cstdlib>
#include <cstring>
#include <unordered_map>

namespace platform::gdi {
namespace {

// One process-wide map from handle value to object. Its mutex is not recursive, so code holding it
// must not call Lookup, LookupAs, LookupDc, Insert or Erase, which lock it themselves. The
// handlers below therefore look up first and lock afterwards.
struct Table {
  std::mutex lock;
  std::unordered_map<uintptr_t, std::shared_ptr<Object>> objects;
  // Handles are plain numbers, not addresses. The counter only grows, in steps of 4: the first
  // object gets 0x20000, the second 0x20004. A stale handle therefore finds nothing instead of a
  // newer object.
  uintptr_t next = 0x20000;
};

Table& TheTable() {
  // The pointer is deliberately never deleted, and the function-local static makes the first call
  // from several threads construct it once.
  static Table* table = new Table;  // outlives the static destructors of callers
  return *table;
}

constexpr int kMaxSide = 32767;
// At 4 bytes a pixel this caps an image at 1 GiB (2^30 bytes), so products such as width * 4 *
// height below stay within an int.
constexpr int64_t kMaxPixels = int64_t(1) << 28;

// Both limits matter: 32767 x 32767 passes the side test but is about 2^30 pixels and fails here,
// while 16384 x 16384 is exactly 2^28 and passes. The side checks come first and also reject zero
// and negative sizes.
bool SaneSize(int width, int height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide &&
         int64_t(width) * height <= kMaxPixels;
}

}  // namespace

std::mutex& TableLock() { return TheTable().lock; }

// The table takes its own reference to the object, which lasts until Erase, DeleteObject or
// RemoveDc takes the entry out.
HGDIOBJ Insert(std::shared_ptr<Object> object) {
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  const uintptr_t value = table.next;
  table.next += 4;
  table.objects.emplace(value, std::move(object));
  return reinterpret_cast<HGDIOBJ>(value);
}

// The caller gets a shared reference, so the object stays alive for the rest of the call even if
// another thread removes the handle meanwhile. Null and unknown handles both give null.
std::shared_ptr<Object> Lookup(const void* handle) {
  if (!handle) return nullptr;
  Table& table = TheTable();
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  return it == table.objects.end() ? nullptr : it->second;
}

bool Erase(const void* handle, Kind kind) {
  Table& table = TheTable();
  // Locals are destroyed in reverse order, so declaring this before the guard makes the object's
  // destructor run after the mutex is released. Swapping the two lines would run it under the
  // lock.
  std::shared_ptr<Object> doomed;  // destroyed outside the lock
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  // A handle of another kind is left in the table and reported as not found.
  if (it == table.objects.end() || it->second->kind != kind) return false;
  doomed = std::move(it->second);
  table.objects.erase(it);
  return true;
}

// The surface goes before the pixel memory because a DIB section's surface draws straight into
// `bits`. For other bitmaps cairo owns the pixels, `bits` is null and free does nothing.
Bitmap::~Bitmap() {
  if (surface) cairo_surface_destroy(surface);
  std::free(bits);
}

// Frees the cairo objects and the clip of the current and of each saved state, which are raw
// pointers that DcState does not release itself. Selection counts are not touched here; RemoveDc
// has to give those back beforehand, under the table lock.
Dc::~Dc() {
  if (cr) cairo_destroy(cr);
  if (target) cairo_surface_destroy(target);
  if (state.clip) cairo_region_destroy(state.clip);
  for (DcState& s : saved)
    if (s.clip) cairo_region_destroy(s.clip);
}

// Gives null for a bad size or a failed surface; in the second case the Bitmap destructor releases
// the error surface. The result is not in the table until the caller inserts it.
std::shared_ptr<Bitmap> NewBitmap(int width, int height, bool opaque) {
  if (!SaneSize(width, height)) return nullptr;
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(bitmap->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  bitmap->width = width;
  bitmap->height = height;
  // A new ARGB32 surface is all zero, which is transparent black. Painting with an RGB source sets
  // alpha to 255, so the bitmap starts as solid black.
  if (opaque) {
    cairo_t* cr = cairo_create(bitmap->surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
  }
  return bitmap;
}

// Points the DC at another surface and rebuilds all that depends on it. The DC takes its own
// reference, so the caller keeps and releases its own. A null surface leaves the DC without a
// context and with size 0 x 0, and Begin then answers null.
void SetTarget(Dc& dc, cairo_surface_t* surface, int flipHeight) {
  if (dc.cr) cairo_destroy(dc.cr);
  dc.cr = nullptr;
  if (dc.target) cairo_surface_destroy(dc.target);
  dc.target = surface ? cairo_surface_reference(surface) : nullptr;
  dc.flipHeight = flipHeight;
  dc.width = dc.height = 0;
  dc.image = false;
  if (!dc.target) return;
  dc.cr = cairo_create(dc.target);
  // A fresh context clips to the surface's bounds, whatever kind of surface it is.
  double x1, y1, x2, y2;
  // Asking for the clip works for window surfaces too, which have no size getter in common with
  // image surfaces. It must be done on the fresh context, before a DC clip narrows the extents.
  cairo_clip_extents(dc.cr, &x1, &y1, &x2, &y2);
  dc.width = static_cast<int>(x2 - x1);
  dc.height = static_cast<int>(y2 - y1);
  dc.image = cairo_surface_get_type(dc.target) == CAIRO_SURFACE_TYPE_IMAGE;
}

// Saves the context state and sets it up for drawing in logical coordinates. Each successful call
// needs one End on the same DC, with no SetTarget in between, because that destroys the context
// holding the saved state.
cairo_t* Begin(Dc& dc) {
  cairo_t* cr = dc.cr;
  if (!cr) return nullptr;
  cairo_save(cr);
  // Maps y to flipHeight - y. With a height of 10, the top image row, covering 0 to 1, lands on 9
  // to 10, the last stored row.
  if (dc.flipHeight > 0) {
    cairo_translate(cr, 0, dc.flipHeight);
    cairo_scale(cr, 1, -1);
  }
  // The clip is applied after the flip but before the translation below, because its rectangles
  // are in device coordinates and must not move with the viewport.
  if (dc.state.clip) {
    const int n = cairo_region_num_rectangles(dc.state.clip);
    for (int i = 0; i < n; ++i) {
      cairo_rectangle_int_t r;
      cairo_region_get_rectangle(dc.state.clip, i, &r);
      cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    }
    // A region without rectangles means that nothing may be drawn, unlike a null clip, which means
    // no limit. The zero-area rectangle expresses that.
    if (n == 0) cairo_rectangle(cr, 0, 0, 0, 0);
    cairo_clip(cr);
  }
  // Coming last, the translation applies first to the caller's coordinates, giving the same sums
  // as DevX and DevY: x = 5 with a viewport of 10 and a device offset of 100 becomes 115.
  cairo_translate(cr, dc.state.viewport.x + dc.device.x, dc.state.viewport.y + dc.device.y);
  return cr;
}

void End(Dc& dc) {
  if (dc.cr) cairo_restore(dc.cr);
}

namespace {

// Replaces what a state selects of one kind, keeping the counts right.
// Called with the table lock held.
template <class T>
void Swap(std::shared_ptr<T>& slot, HGDIOBJ& slotHandle, std::shared_ptr<T> object, HGDIOBJ handle) {
  // Counting the new object up before the old one down leaves the count unchanged when the same
  // object is selected again. Either side may be null, which is how a slot is first filled and
  // finally emptied.
  if (object) ++object->selectedCount;
  if (slot) --slot->selectedCount;
  slot = std::move(object);
  slotHandle = handle;
}

// Builds one stock object, or null for an index that has none. The caller marks it as stock and
// inserts it.
std::shared_ptr<Object> MakeStock(int index) {
  switch (index) {
    case WHITE_BRUSH: case LTGRAY_BRUSH: case GRAY_BRUSH: case DKGRAY_BRUSH: case BLACK_BRUSH: case NULL_BRUSH: {
      // Indexed directly by the stock constant, so the order must follow the brush constants from
      // WHITE_BRUSH to NULL_BRUSH. The last entry is only a filler for the hollow brush.
      static const COLORREF colors[] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                        RGB(64, 64, 64),    RGB(0, 0, 0),       0};
      auto brush = std::make_shared<Brush>();
      brush->color = colors[index];
      brush->hollow = index == NULL_BRUSH;
      return brush;
    }
    case WHITE_PEN: case BLACK_PEN: case NULL_PEN: {
      auto pen = std::make_shared<Pen>();
      pen->color = index == WHITE_PEN ? RGB(255, 255, 255) : 0;
      pen->style = index == NULL_PEN ? PS_NULL : PS_SOLID;
      return pen;
    }
    case OEM_FIXED_FONT: case ANSI_FIXED_FONT: case ANSI_VAR_FONT: case SYSTEM_FONT: case DEVICE_DEFAULT_FONT:
    case SYSTEM_FIXED_FONT: case DEFAULT_GUI_FONT: {
      // The system font of a Chinese desktop.
      auto font = std::make_shared<Font>();
      // A negative height asks for the character height rather than the cell height, here 12
      // pixels.
      font->logFont.lfHeight = -12;
      font->logFont.lfWeight = FW_NORMAL;
      font->logFont.lfCharSet = GB2312_CHARSET;
      std::wcscpy(font->logFont.lfFaceName, L"宋体");
      return font;
    }
    default:
      return nullptr;
  }
}

struct Stock {
  // Both arrays are indexed by the stock constant. Indices for which MakeStock makes nothing stay
  // null.
  HGDIOBJ handles[DEFAULT_GUI_FONT + 1] = {};
  std::shared_ptr<Object> objects[DEFAULT_GUI_FONT + 1];
  HGDIOBJ bitmapHandle = nullptr;  // the 1 x 1 bitmap of a new memory DC
  std::shared_ptr<Bitmap> bitmap;
};

// Built once on first use and never freed. Building it calls Insert, which takes the table lock,
// so a caller must never make a first call here while holding that lock.
const Stock& TheStock() {
  static const Stock* stock = [] {
    auto* s = new Stock;
    for (int i = 0; i <= DEFAULT_GUI_FONT; ++i) {
      s->objects[i] = MakeStock(i);
      if (!s->objects[i]) continue;
      // Set before the handle exists, so DeleteObject can never see a stock object without its
      // mark.
      s->objects[i]->stock = true;
      s->handles[i] = Insert(s->objects[i]);
    }
    s->bitmap = NewBitmap(1, 1, true);
    s->bitmap->stock = true;
    s->bitmapHandle = Insert(s->bitmap);
    return s;
  }();
  return *stock;
}

void InitState(Dc& dc) {
  // Fetched before the lock is taken: the first call inserts the stock objects, which would
  // deadlock on the table mutex if it were already held.
  const Stock& s = TheStock();
  std::lock_guard<std::mutex> guard(TableLock());
  Swap(dc.state.pen, dc.state.penHandle, std::static_pointer_cast<Pen>(s.objects[BLACK_PEN]),
       s.handles[BLACK_PEN]);
  Swap(dc.state.brush, dc.state.brushHandle, std::static_pointer_cast<Brush>(s.objects[WHITE_BRUSH]),
       s.handles[WHITE_BRUSH]);
  Swap(dc.state.font, dc.state.fontHandle, std::static_pointer_cast<Font>(s.objects[SYSTEM_FONT]),
       s.handles[SYSTEM_FONT]);
}

// Gives back the three counted selections of a state; the table lock must be held. The clip is
// left to the caller. The template argument is spelled out because it cannot be deduced from
// nullptr.
void ReleaseState(DcState& state) {
  Swap<Pen>(state.pen, state.penHandle, nullptr, nullptr);
  Swap<Brush>(state.brush, state.brushHandle, nullptr, nullptr);
  Swap<Font>(state.font, state.fontHandle, nullptr, nullptr);
}

// Drops a DC from the table with everything it selects.
bool RemoveDc(HDC handle) {
  Table& table = TheTable();
  // Declared ahead of the guard so that the DC's cairo objects are torn down after the lock is
  // released.
  std::shared_ptr<Object> doomed;  // destroyed outside the lock
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  if (it == table.objects.end() || it->second->kind != Kind::Dc) return false;
  Dc& dc = static_cast<Dc&>(*it->second);
  ReleaseState(dc.state);
  // Saved states hold references but were never counted, so they are simply reset. Lowering the
  // counts here would make objects still selected elsewhere look free.
  for (DcState& s : dc.saved) {
    s.pen.reset();
    s.brush.reset();
    s.font.reset();
  }
  // Giving back the bitmap's count lets it be selected into another DC or deleted.
  Swap<Bitmap>(dc.bitmap, dc.bitmapHandle, nullptr, nullptr);
  doomed = std::move(it->second);
  table.objects.erase(it);
  return true;
}

cairo_region_t* CopyRegion(const cairo_region_t* region) { return region ? cairo_region_copy(region) : nullptr; }

}  // namespace

// This is the shared stock object, not a copy: its resolved metrics are the ones used by each DC
// that still has its initial font.
std::shared_ptr<Font> DefaultFont() { return std::static_pointer_cast<Font>(TheStock().objects[SYSTEM_FONT]); }

// The DC is complete but has no handle until the caller inserts it. Its target starts unflipped.
std::shared_ptr<Dc> NewSurfaceDc(cairo_surface_t* surface, HWND window) {
  auto dc = std::make_shared<Dc>();
  dc->window = window;
  InitState(*dc);
  SetTarget(*dc, surface, 0);
  return dc;
}

}  // namespace platform::gdi

using namespace platform::gdi;

// ---- DCs ----------------------------------------------------------------------------------------

HDC WINAPI CreateCompatibleDC(HDC) {
  auto dc = std::make_shared<Dc>();
  dc->memory = true;
  InitState(*dc);
  // Taken before the lock below, for the same deadlock reason as in InitState.
  const Stock& s = TheStock();
  {
    std::lock_guard<std::mutex> guard(TableLock());
    dc->bitmap = s.bitmap;
    dc->bitmapHandle = s.bitmapHandle;
    // Counted by hand because the slots are still empty. The stock bitmap may be in many memory
    // DCs at once, so its count can exceed 1.
    ++s.bitmap->selectedCount;
  }
  SetTarget(*dc, s.bitmap->surface, 0);
  return static_cast<HDC>(Insert(dc));
}

BOOL WINAPI DeleteDC(HDC dc) { return RemoveDc(dc) ? TRUE : FALSE; }

// Pushes a copy of the state and returns the new depth, counted from 1, which RestoreDC accepts as
// an absolute level. The selected bitmap is not part of the state and is not saved.
int WINAPI SaveDC(HDC handle) {
  auto dc = LookupDc(handle);
  if (!dc) return 0;
  std::lock_guard<std::mutex> guard(TableLock());
  DcState copy = dc->state;
  // The plain copy shares the raw clip pointer, so it is replaced by a region of its own;
  // otherwise both states would destroy the same one.
  copy.clip = CopyRegion(dc->state.clip);
  // The copied references keep pen, brush and font alive without raising their counts. Once
  // deselected from the current state, such an object can be deleted by handle and still be
  // restored here.
  dc->saved.push_back(std::move(copy));
  return static_cast<int>(dc->saved.size());
}

BOOL WINAPI RestoreDC(HDC handle, int savedDc) {
  auto dc = LookupDc(handle);
  if (!dc) return FALSE;
  std::lock_guard<std::mutex> guard(TableLock());
  const int count = static_cast<int>(dc->saved.size());
  // Negative values count back from the newest state, positive ones are the levels SaveDC
  // returned. With three saved states, -1 gives index 2 and 1 gives index 0; -4 and 4 fall outside
  // and fail, as does 0.
  const int index = savedDc < 0 ? count + savedDc : savedDc - 1;
  if (savedDc == 0 || index < 0 || index >= count) return FALSE;
  // Moving a DcState only copies the raw clip pointer, so ownership passes to `restored`. The loop
  // below therefore starts one past this index and frees just the clips of the newer states being
  // dropped.
  DcState restored = std::move(dc->saved[index]);
  for (int i = index + 1; i < count; ++i)
    if (dc->saved[i].clip) cairo_region_destroy(dc->saved[i].clip);
  // Removes the restored state together with all newer ones, so a level can be restored only once.
  dc->saved.resize(index);
  // The restored selections count again; the current ones are let go.
  if (restored.pen) ++restored.pen->selectedCount;
  if (restored.brush) ++restored.brush->selectedCount;
  if (restored.font) ++restored.font->selectedCount;
  // Released after the counts above went up, so an object in both the old and the restored state
  // ends with the same count as before. The old clip has to be freed separately before the
  // assignment overwrites its pointer.
  ReleaseState(dc->state);
  if (dc->state.clip) cairo_region_destroy(dc->state.clip);
  dc->state = std::move(restored);
  return TRUE;
}

int WINAPI GetDeviceCaps(HDC handle, int index) {
  auto dc = LookupDc(handle);
  switch (index) {
    // Resolution and colour depth are fixed and do not depend on the handle, so even an invalid DC
    // gets 96.
    case LOGPIXELSX: case LOGPIXELSY: return 96;
    case BITSPIXEL: return 32;
    case PLANES: return 1;
    case HORZRES: case DESKTOPHORZRES:
      // A memory or window DC reports the size of its own target; the screen DC, an invalid handle
      // and a DC without a target fall back to the screen metrics.
      if (dc && dc->target && !dc->screen) return dc->width;
      return GetSystemMetrics(SM_CXSCREEN);
    case VERTRES: case DESKTOPVERTRES:
      if (dc && dc->target && !dc->screen) return dc->height;
      return GetSystemMetrics(SM_CYSCREEN);
    default: return 0;
  }
}

BOOL WINAPI GdiFlush() { return TRUE; }

HGDIOBJ WINAPI GetStockObject(int index) {
  if (index < 0 || index > DEFAULT_GUI_FONT) return nullptr;
  // Indices in range but without a stock object give null from the empty slot.
  return TheStock().handles[index];
}

// Selects by the object's own kind and returns the handle it replaces, so the caller can put that
// back later. Both lookups finish before any branch takes the table lock.
HGDIOBJ WINAPI SelectObject(HDC handle, HGDIOBJ object) {
  auto dc = LookupDc(handle);
  auto target = Lookup(object);
  if (!dc || !target) return nullptr;
  switch (target->kind) {
    case Kind::Pen: {
      std::lock_guard<std::mutex> guard(TableLock());
      HGDIOBJ previous = dc->state.penHandle;
      Swap(dc->state.pen, dc->state.penHandle, std::static_pointer_cast<Pen>(target), object);
      return previous;
    }
    case Kind::Brush: {
      std::lock_guard<std::mutex> guard(TableLock());
      HGDIOBJ previous = dc->state.brushHandle;
      Swap(dc->state.brush, dc->state.brushHandle, std::static_pointer_cast<Brush>(target), object);
      return previous;
    }
    case Kind::Font: {
      std::lock_guard<std::mutex> guard(TableLock());
      HGDIOBJ previous = dc->state.fontHandle;
      Swap(dc->state.font, dc->state.fontHandle, std::static_pointer_cast<Font>(target), object);
      return previous;
    }
    case Kind::Bitmap: {
      if (!dc->memory) return nullptr;
      auto bitmap = std::static_pointer_cast<Bitmap>(target);
      HGDIOBJ previous;
      {
        std::lock_guard<std::mutex> guard(TableLock());
        previous = dc->bitmapHandle;
        // Reselecting the current bitmap must be caught first, since its count is already 1 and
        // the test below would refuse it.
        if (bitmap == dc->bitmap) return previous;
        // A bitmap is in one DC at a time (the stock one excepted).
        if (bitmap->selectedCount > 0 && !bitmap->stock) return nullptr;
        Swap(dc->bitmap, dc->bitmapHandle, bitmap, object);
      }
      // Done after the selection has changed, because a new bitmap means a new surface and
      // context. A bottom-up DIB passes its height so that Begin flips the drawing; 0 means no
      // flip.
      SetTarget(*dc, bitmap->surface, bitmap->bottomUp ? bitmap->height : 0);
      return previous;
    }
    case Kind::Region: {
      const int kind = SelectClipRgn(handle, static_cast<HRGN>(object));
      // Regions return a kind code instead of a previous handle, and ERROR becomes -1, the value
      // of HGDI_ERROR.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind == ERROR ? -1 : kind));
    }
    default:
      return nullptr;
  }
}

BOOL WINAPI DeleteObject(HGDIOBJ handle) {
  Table& table = TheTable();
  std::shared_ptr<Object> doomed;  // destroyed outside the lock
  std::lock_guard<std::mutex> guard(table.lock);
  auto it = table.objects.find(reinterpret_cast<uintptr_t>(handle));
  // DCs and icons are refused because they are removed through RemoveDc and Erase.
  if (it == table.objects.end() || it->second->kind == Kind::Dc || it->second->kind == Kind::Icon) return FALSE;
  // Deleting a stock object reports success but leaves it in place, so shared handles stay valid.
  // The test comes before the count, since stock objects are usually selected somewhere.
  if (it->second->stock) return TRUE;
  // An object selected in the current state of some DC cannot be deleted; the caller must first
  // select another in its place.
  if (it->second->selectedCount > 0) return FALSE;
  doomed = std::move(it->second);
  table.objects.erase(it);
  return TRUE;
}

HGDIOBJ WINAPI GetCurrentObject(HDC handle, UINT type) {
  auto dc = LookupDc(handle);
  if (!dc) return nullptr;
  std::lock_guard<std::mutex> guard(TableLock());
  switch (type) {
    case OBJ_PEN: return dc->state.penHandle;
    case OBJ_BRUSH: return dc->state.brushHandle;
    case OBJ_FONT: return dc->state.fontHandle;
    // Null for a DC that draws into a given surface, as only memory DCs have a bitmap selected.
    case OBJ_BITMAP: return dc->bitmapHandle;
    default: return nullptr;
  }
}

DWORD WINAPI GetObjectType(HGDIOBJ handle) {
  auto object = Lookup(handle);
  if (!object) return 0;
  switch (object->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::Dc: return static_cast<const Dc&>(*object).memory ? OBJ_MEMDC : OBJ_DC;
    // Icons are in the same table but have no type code here, so they answer 0 like an unknown
    // handle.
    default: return 0;
  }
}

int WINAPI GetObjectW(HGDIOBJ handle, int size, LPVOID buffer) {
  auto object = Lookup(handle);
  if (!object) return 0;
  // With a null buffer this answers the size needed; a buffer that is too small gets 0 and is left
  // untouched, never partly filled.
  auto put = [&](const void* data, int length) {
    if (!buffer) return length;
    if (size < length) return 0;
    std::memcpy(buffer, data, length);
    return length;
  };
  switch (object->kind) {
    case Kind::Pen: {
      const auto& pen = static_cast<const Pen&>(*object);
      // LOGPEN keeps the width in the x member of a POINT; y is unused.
      LOGPEN log{static_cast<UINT>(pen.style), POINT{pen.width, 0}, pen.color};
      return put(&log, sizeof(log));
    }
    case Kind::Brush: {
      const auto& brush = static_cast<const Brush&>(*object);
      LOGBRUSH log{static_cast<UINT>(brush.hollow ? BS_NULL : BS_SOLID), brush.color, 0};
      return put(&log, sizeof(log));
    }
    case Kind::Font: {
      const auto& font = static_cast<const Font&>(*object);
      return put(&font.logFont, sizeof(font.logFont));
    }
    case Kind::Bitmap: {
      const auto& bitmap = static_cast<const Bitmap&>(*object);
      DIBSECTION ds{};
      ds.dsBm.bmWidth = bitmap.width;
      ds.dsBm.bmHeight = bitmap.height;
      // Describes the stored form, which is 4 bytes a pixel for every bitmap, including one
      // created as monochrome.
      ds.dsBm.bmWidthBytes = bitmap.width * 4;
      ds.dsBm.bmPlanes = 1;
      ds.dsBm.bmBitsPixel = 32;
      ds.dsBm.bmBits = bitmap.dib ? bitmap.bits : nullptr;
      // A DIB section answers with the full DIBSECTION when the buffer can hold it or only the
      // size is asked. A smaller buffer gets just the leading BITMAP part, as do ordinary bitmaps.
      if (bitmap.dib && (size >= static_cast<int>(sizeof(DIBSECTION)) || !buffer)) {
        ds.dsBmih.biSize = sizeof(BITMAPINFOHEADER);
        ds.dsBmih.biWidth = bitmap.width;
        // The sign carries the row order: positive for bottom-up rows, negative for top-down,
        // matching what CreateDIBSection accepts.
        ds.dsBmih.biHeight = bitmap.bottomUp ? bitmap.height : -bitmap.height;
        ds.dsBmih.biPlanes = 1;
        ds.dsBmih.biBitCount = 32;
        ds.dsBmih.biSizeImage = static_cast<DWORD>(bitmap.width * 4 * bitmap.height);
        return put(&ds, sizeof(ds));
      }
      return put(&ds.dsBm, sizeof(ds.dsBm));
    }
    default:
      return 0;
  }
}

namespace {

// Sets one attribute of a DC's state when `valid`, answering the previous
// value, or `failed` for a bad DC or value.
template <class T>
T Exchange(HDC handle, T DcState::*member, T value, bool valid, T failed) {
  auto dc = LookupDc(handle);
  if (!dc || !valid) return failed;
  // Read before the write so the caller can restore it. An invalid value leaves the state
  // unchanged.
  const T previous = dc->state.*member;
  dc->state.*member = value;
  return previous;
}

template <class T>
T Read(HDC handle, T DcState::*member, T failed) {
  auto dc = LookupDc(handle);
  return dc ? dc->state.*member : failed;
}

}  // namespace

COLORREF WINAPI SetTextColor(HDC dc, COLORREF color) {
  // The mask drops the top byte, so 0x02112233 is stored as 0x00112233. A stored colour can then
  // never equal CLR_INVALID, which keeps the failure answer unambiguous.
  return Exchange(dc, &DcState::textColor, color & 0xFFFFFF, true, CLR_INVALID);
}
COLORREF WINAPI GetTextColor(HDC dc) { return Read(dc, &DcState::textColor, CLR_INVALID); }
COLORREF WINAPI SetBkColor(HDC dc, COLORREF color) {
  return Exchange(dc, &DcState::bkColor, color & 0xFFFFFF, true, CLR_INVALID);
}
COLORREF WINAPI GetBkColor(HDC dc) { return Read(dc, &DcState::bkColor, CLR_INVALID); }
int WINAPI SetBkMode(HDC dc, int mode) {
  // Only the two known modes are accepted, and neither is 0, so 0 always means failure.
  return Exchange(dc, &DcState::bkMode, mode, mode == TRANSPARENT || mode == OPAQUE, 0);
}
int WINAPI GetBkMode(HDC dc) { return Read(dc, &DcState::bkMode, 0); }
// The flags are stored unchecked; only a bad DC gives GDI_ERROR.
UINT WINAPI SetTextAlign(HDC dc, UINT align) { return Exchange(dc, &DcState::textAlign, align, true, GDI_ERROR); }
UINT WINAPI GetTextAlign(HDC dc) { return Read(dc, &DcState::textAlign, GDI_ERROR); }
int WINAPI SetStretchBltMode(HDC dc, int mode) {
  return Exchange(dc, &DcState::stretchMode, mode, mode >= BLACKONWHITE && mode <= HALFTONE, 0);
}
int WINAPI GetStretchBltMode(HDC dc) { return Read(dc, &DcState::stretchMode, 0); }
int WINAPI SetPolyFillMode(HDC dc, int mode) {
  return Exchange(dc, &DcState::polyFillMode, mode, mode == ALTERNATE || mode == WINDING, 0);
}
BOOL WINAPI SetViewportOrgEx(HDC handle, int x, int y, LPPOINT previous) {
  auto dc = LookupDc(handle);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.viewport;
  // Takes effect at the next Begin, which reads the viewport afresh. The clip is kept in device
  // coordinates and does not move with it.
  dc->state.viewport = POINT{x, y};
  return TRUE;
}
BOOL WINAPI GetViewportOrgEx(HDC handle, LPPOINT origin) {
  auto dc = LookupDc(handle);
  if (!dc || !origin) return FALSE;
  *origin = dc->state.viewport;
  return TRUE;
}
BOOL WINAPI OffsetViewportOrgEx(HDC handle, int dx, int dy, LPPOINT previous) {
  auto dc = LookupDc(handle);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.viewport;
  // Relative to the current origin: from (10, 10), an offset of (-3, 5) gives (7, 15).
  dc->state.viewport.x += dx;
  dc->state.viewport.y += dy;
  return TRUE;
}

// A fixed palette, independent of the desktop's theme. An unknown index gives 0, which cannot be
// told apart from black.
COLORREF WINAPI GetSysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: case COLOR_BTNHIGHLIGHT: case COLOR_HIGHLIGHTTEXT: case COLOR_MENU: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: case COLOR_MENUTEXT: case COLOR_BTNTEXT: case COLOR_CAPTIONTEXT: case COLOR_WINDOWFRAME:
      return RGB(0, 0, 0);
    case COLOR_HIGHLIGHT: return RGB(0, 120, 215);
    case COLOR_GRAYTEXT: return RGB(109, 109, 109);
    case COLOR_BTNSHADOW: return RGB(160, 160, 160);
    case COLOR_BTNFACE: case COLOR_SCROLLBAR: case COLOR_ACTIVEBORDER: case COLOR_INACTIVEBORDER:
      return RGB(240, 240, 240);
    case COLOR_APPWORKSPACE: return RGB(171, 171, 171);
    case COLOR_ACTIVECAPTION: return RGB(153, 180, 209);
    case COLOR_INACTIVECAPTION: return RGB(191, 205, 219);
    case COLOR_INACTIVECAPTIONTEXT: return RGB(67, 78, 84);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
    default: return 0;
  }
}

HBRUSH WINAPI GetSysColorBrush(int index) {
  // A separate mutex guards the cache, since Insert below takes the table lock itself. The order
  // is this lock first, then the table's; taking them the other way round elsewhere could
  // deadlock.
  static std::mutex lock;
  static std::unordered_map<int, HBRUSH> brushes;
  if (index < 0 || index > COLOR_BTNHIGHLIGHT) return nullptr;
  std::lock_guard<std::mutex> guard(lock);
  HBRUSH& brush = brushes[index];
  if (!brush) {
    auto object = std::make_shared<Brush>();
    object->color = GetSysColor(index);
    // Marked as stock so that DeleteObject leaves it alone; otherwise one caller could remove the
    // brush whose handle is cached for all.
    object->stock = true;
    brush = static_cast<HBRUSH>(Insert(object));
  }
  return brush;
}

// ---- pens and brushes ---------------------------------------------------------------------------

HPEN WINAPI CreatePen(int style, int width, COLORREF color) {
  auto pen = std::make_shared<Pen>();
  pen->style = style & PS_STYLE_MASK;
  // Style bits beyond the known range fall back to solid instead of failing.
  if (pen->style > PS_INSIDEFRAME) pen->style = PS_SOLID;
  // Widths of 0 and below mean one pixel. This comes before the wide-pen rule: a dashed pen of
  // width 0 keeps its dashes, while one of width 3 becomes solid.
  pen->width = width < 1 ? 1 : width;
  // Wide cosmetic pens are drawn solid.
  if (pen->width > 1 && pen->style != PS_NULL && pen->style != PS_INSIDEFRAME) pen->style = PS_SOLID;
  pen->color = color & 0xFFFFFF;
  return static_cast<HPEN>(Insert(pen));
}

HPEN WINAPI CreatePenIndirect(const LOGPEN* pen) {
  return pen ? CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor) : nullptr;
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  auto brush = std::make_shared<Brush>();
  brush->color = color & 0xFFFFFF;
  return static_cast<HBRUSH>(Insert(brush));
}

HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* log) {
  // Hatched and pattern brushes are refused, because a Brush can only hold a colour or be hollow.
  if (!log || (log->lbStyle != BS_SOLID && log->lbStyle != BS_NULL)) return nullptr;
  auto brush = std::make_shared<Brush>();
  brush->color = log->lbColor & 0xFFFFFF;
  brush->hollow = log->lbStyle == BS_NULL;
  return static_cast<HBRUSH>(Insert(brush));
}

// ---- bitmaps ------------------------------------------------------------------------------------

HBITMAP WINAPI CreateCompatibleBitmap(HDC dc, int width, int height) {
  // The DC is only checked for validity; each bitmap has the same 32-bit format and starts solid
  // black.
  if (!LookupDc(dc)) return nullptr;
  auto bitmap = NewBitmap(width, height, true);
  return bitmap ? static_cast<HBITMAP>(Insert(bitmap)) : nullptr;
}

HBITMAP WINAPI CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  if (planes != 1 || (bitsPerPixel != 1 && bitsPerPixel != 32)) return nullptr;
  // The black fill is skipped when pixels are supplied, since the copy below overwrites the whole
  // surface, alpha included.
  auto bitmap = NewBitmap(width, height, bitsPerPixel == 32 && !bits);
  if (!bitmap) return nullptr;
  bitmap->bitsPerPixel = static_cast<int>(bitsPerPixel);
  if (bits) {
    unsigned char* data = cairo_image_surface_get_data(bitmap->surface);
    const int stride = cairo_image_surface_get_stride(bitmap->surface);
    const auto* src = static_cast<const unsigned char*>(bits);
    if (bitsPerPixel == 32) {
      // Source rows are packed at width * 4 bytes, top row first; destination rows follow cairo's
      // stride, so each is copied separately.
      for (int y = 0; y < height; ++y) std::memcpy(data + y * stride, src + size_t(y) * width * 4, size_t(width) * 4);
    } else {
      // Rounds up to whole 16-bit words: width 16 takes 2 bytes a row, width 17 takes 4.
      const int rowBytes = ((width + 15) / 16) * 2;  // monochrome rows are word-aligned
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
          // The leftmost pixel is the highest bit of its byte. For x = 10 that is byte 1, shifted
          // right by 5. Set bits become opaque white, clear bits opaque black.
          const bool set = (src[size_t(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1;
          reinterpret_cast<uint32_t*>(data + y * stride)[x] = set ? 0xFFFFFFFFu : 0xFF000000u;
        }
    }
    // The pixels were written behind cairo's back, so it must be told before the surface is used
    // again.
    cairo_surface_mark_dirty(bitmap->surface);
  }
  return static_cast<HBITMAP>(Insert(bitmap));
}

HBITMAP WINAPI CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared first so that the caller sees null on each failure path below; the real pointer is
  // stored only once the surface exists.
  if (bits) *bits = nullptr;
  if (!info || usage != DIB_RGB_COLORS || section) return nullptr;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  // INT32_MIN must be refused here because negating it below would overflow.
  if (h.biBitCount != 32 || (h.biCompression != BI_RGB && h.biCompression != BI_BITFIELDS) || h.biPlanes > 1 ||
      h.biHeight == INT32_MIN)
    return nullptr;
  const int width = h.biWidth;
  const int height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (!SaneSize(width, height)) return nullptr;
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->width = width;
  bitmap->height = height;
  bitmap->dib = true;
  bitmap->bottomUp = h.biHeight > 0;
  // Zeroed memory, so the section starts as transparent black. The Bitmap owns it, and the pointer
  // given to the caller is valid only as long as the bitmap lives; the caller must not free it.
  bitmap->bits = static_cast<unsigned char*>(std::calloc(size_t(width) * height, 4));
  if (!bitmap->bits) return nullptr;
  // The surface uses this memory directly, so the caller's writes and GDI drawing meet in the same
  // pixels. Rows are packed at width * 4 bytes, which already suits ARGB32.
  bitmap->surface = cairo_image_surface_create_for_data(bitmap->bits, CAIRO_FORMAT_ARGB32, width, height, width * 4);
  if (cairo_surface_status(bitmap->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  if (bits) *bits = bitmap->bits;
  return static_cast<HBITMAP>(Insert(bitmap));
}

int WINAPI GetDIBits(HDC dc, HBITMAP handle, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT) {
  auto bitmap = LookupAs<Bitmap>(handle, Kind::Bitmap);
  if (!LookupDc(dc) || !bitmap || !info) return 0;
  BITMAPINFOHEADER& h = info->bmiHeader;
  // Without a buffer this is a query: the header is filled in for a following call and the full
  // height is returned. The positive height asks for bottom-up rows unless the caller changes its
  // sign.
  if (!bits) {
    h.biWidth = bitmap->width;
    h.biHeight = bitmap->height;
    h.biPlanes = 1;
    h.biBitCount = 32;
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(bitmap->width * 4 * bitmap->height);
    return bitmap->height;
  }
  // There is no conversion or scaling, so the request must match the stored format and width
  // exactly.
  if (h.biBitCount != 32 || h.biCompression != BI_RGB || h.biWidth != bitmap->width) return 0;
  const bool topDown = h.biHeight < 0;
  // Pending drawing has to reach the pixel memory before it is read directly.
  cairo_surface_flush(bitmap->surface);
  const unsigned char* data = cairo_image_surface_get_data(bitmap->surface);
  const int stride = cairo_image_surface_get_stride(bitmap->surface);
  UINT copied = 0;
  for (UINT i = 0; i < lines; ++i) {
    // Scan line numbers count from the bottom for bottom-up buffers.
    const UINT scan = start + i;
    // Stops at the last row, so the result can be less than asked: height 10, start 8 and 5 lines
    // copy 2 rows.
    if (scan >= static_cast<UINT>(bitmap->height)) break;
    // First the row as seen from the top, then where it is stored. With height 10 and a bottom-up
    // buffer, scan 0 is image row 9, stored at row 0 in a bottom-up DIB and at row 9 otherwise.
    const int imageRow = topDown ? static_cast<int>(scan) : bitmap->height - 1 - static_cast<int>(scan);
    const int storedRow = bitmap->bottomUp ? bitmap->height - 1 - imageRow : imageRow;
    // The destination row is i, not the scan number, so the buffer needs room only for the lines
    // requested.
    std::memcpy(static_cast<unsigned char*>(bits) + size_t(i) * bitmap->width * 4, data + size_t(storedRow) * stride,
                size_t(bitmap->width) * 4);
    ++copied;
  }
  return static_cast<int>(copied);
}

// ---- the drawing ends of the display seam -------------------------------------------------------------------
namespace platform::detail {

// The DC takes its own reference to the surface, so the caller still releases its own.
// ReleaseSurfaceDC drops the DC's handle and selections.
HDC CreateSurfaceDC(cairo_surface_t* surface, HWND window) {
  if (!surface || cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  return static_cast<HDC>(Insert(NewSurfaceDc(surface, window)));
}

void ReleaseSurfaceDC(HDC dc) { RemoveDc(dc); }

// Returns whether the handle is a region, so an empty region gives true with no rectangles.
// `rects` may be null for a pure check and is emptied even on failure.
bool GetRegionRects(HRGN handle, std::vector<RECT>* rects) {
  if (rects) rects->clear();
  auto region = LookupAs<Region>(handle, Kind::Region);
  if (!region) return false;
  const int n = cairo_region_num_rectangles(region->region);
  for (int i = 0; rects && i < n; ++i) {
    cairo_rectangle_int_t r;
    cairo_region_get_rectangle(region->region, i, &r);
    // Converts origin and size to edges, with right and bottom exclusive: x 10 and width 5 give 10
    // to 15.
    rects->push_back(RECT{r.x, r.y, r.x + r.width, r.y + r.height});
  }
  return true;
}

// The caller must destroy the returned surface in both cases. An upright bitmap hands out its live
// surface, where later drawing shows up; a bottom-up one hands out a snapshot.
cairo_surface_t* BitmapSurface(HBITMAP handle) {
  auto bitmap = LookupAs<Bitmap>(handle, Kind::Bitmap);
  if (!bitmap) return nullptr;
  if (!bitmap->bottomUp) return cairo_surface_reference(bitmap->surface);
  // Rows stored bottom-up: hand out an upright copy.
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap->width, bitmap->height);
  cairo_t* cr = cairo_create(copy);
  // Together with the scale this maps y to height - y, turning the last stored row into the top
  // row of the copy.
  cairo_translate(cr, 0, bitmap->height);
  cairo_scale(cr, 1, -1);
  cairo_set_source_surface(cr, bitmap->surface, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return copy;
}

// Adds a reference that the caller must release; an icon without a surface gives null, like a bad
// handle.
cairo_surface_t* IconSurface(HICON handle) {
  auto icon = LookupAs<Icon>(handle, Kind::Icon);
  return icon && icon->surface ? cairo_surface_reference(icon->surface) : nullptr;
}

HBITMAP CreateBitmapFromSurface(cairo_surface_t* surface) {
  // Only image surfaces carry a width and height that can be read this way, so other types are
  // refused.
  if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return nullptr;
  const int width = cairo_image_surface_get_width(surface);
  const int height = cairo_image_surface_get_height(surface);
  // Left transparent rather than filled black, and copied with the SOURCE operator, so the
  // source's alpha arrives unchanged. The new bitmap has its own pixels and does not depend on the
  // surface afterwards.
  auto bitmap = NewBitmap(width, height, false);
  if (!bitmap) return nullptr;
  cairo_t* cr = cairo_create(bitmap->surface);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  return static_cast<HBITMAP>(Insert(bitmap));
}

}  // namespace platform::detail
