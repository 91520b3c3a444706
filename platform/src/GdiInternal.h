// The objects behind GDI handles. Every object lives in one table of
// never-reused handle values shared by all threads; a DC holds references to
// what is selected into it, so a selected object cannot go away under it.
#pragma once

#include "windows.h"

#include <cairo.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

typedef struct _PangoFontDescription PangoFontDescription;

namespace platform::gdi {

enum class Kind { Pen, Brush, Font, Bitmap, Region, Dc, Icon };

struct Object {
  explicit Object(Kind k) : kind(k) {}
  virtual ~Object() = default;
  const Kind kind;
  bool stock = false;
  int selectedCount = 0;  // DCs this object is selected into (guarded by the table lock)
};

struct Pen : Object {
  Pen() : Object(Kind::Pen) {}
  int style = PS_SOLID;
  int width = 1;
  COLORREF color = 0;
};

struct Brush : Object {
  Brush() : Object(Kind::Brush) {}
  bool hollow = false;
  COLORREF color = 0;
};

struct Font : Object {
  Font() : Object(Kind::Font) {}
  ~Font() override;
  LOGFONTW logFont{};
  // Resolved on first use (pixel size after the height's sign rule).
  std::once_flag resolved;
  PangoFontDescription* description = nullptr;
  TEXTMETRICW metrics{};
  int ascentPango = 0;  // baseline below the cell top, Pango units
};

struct Bitmap : Object {
  Bitmap() : Object(Kind::Bitmap) {}
  ~Bitmap() override;
  cairo_surface_t* surface = nullptr;  // image surface, 32 bits per pixel
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;
  bool bottomUp = false;  // a DIB whose rows are stored bottom row first
  bool dib = false;
  unsigned char* bits = nullptr;  // owned pixel memory of DIB sections
};

struct Region : Object {
  Region() : Object(Kind::Region), region(cairo_region_create()) {}
  ~Region() override { cairo_region_destroy(region); }
  cairo_region_t* region;
};

struct Icon : Object {
  Icon() : Object(Kind::Icon) {}
  ~Icon() override { if (surface) cairo_surface_destroy(surface); }
  cairo_surface_t* surface = nullptr;  // premultiplied ARGB
  bool isIcon = true;
  DWORD hotX = 0, hotY = 0;
};

struct DcState {
  std::shared_ptr<Pen> pen;
  std::shared_ptr<Brush> brush;
  std::shared_ptr<Font> font;
  HGDIOBJ penHandle = nullptr, brushHandle = nullptr, fontHandle = nullptr;
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  UINT textAlign = TA_LEFT | TA_TOP;
  int stretchMode = BLACKONWHITE;
  int polyFillMode = ALTERNATE;
  POINT position{0, 0};
  POINT viewport{0, 0};
  cairo_region_t* clip = nullptr;  // device coordinates; null: no clip
};

struct Dc : Object {
  Dc() : Object(Kind::Dc) {}
  ~Dc() override;
  DcState state;
  std::vector<DcState> saved;
  std::shared_ptr<Bitmap> bitmap;  // selected into a memory DC
  HGDIOBJ bitmapHandle = nullptr;
  cairo_surface_t* target = nullptr;  // what the DC draws into (referenced)
  cairo_t* cr = nullptr;              // on target, kept while it stays
  bool memory = false;
  bool screen = false;
  HWND window = nullptr;
  POINT device{0, 0};  // added to every coordinate after the viewport (screen DC)
  int flipHeight = 0;  // > 0: target rows are stored bottom-up
  int width = 0, height = 0;  // of the target
  bool image = false;         // the target is an image surface whose pixels we may touch
};

// The lock of the handle table; objects' counts and DCs' selections change under it.
std::mutex& TableLock();
HGDIOBJ Insert(std::shared_ptr<Object> object);
std::shared_ptr<Object> Lookup(const void* handle);
// Drops a handle of the given kind from the table (icons; DCs and the other
// objects have their own rules).
bool Erase(const void* handle, Kind kind);
template <class T>
std::shared_ptr<T> LookupAs(const void* handle, Kind kind) {
  auto object = Lookup(handle);
  if (!object || object->kind != kind) return nullptr;
  return std::static_pointer_cast<T>(object);
}
inline std::shared_ptr<Dc> LookupDc(HDC dc) { return LookupAs<Dc>(dc, Kind::Dc); }

// Colour helpers: cairo takes doubles.
inline void SetSourceColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

// A context on the DC's target with its transform (flip, device offset and
// viewport) and clip applied; the caller restores with cairo_restore.
cairo_t* Begin(Dc& dc);
void End(Dc& dc);
// The transform from logical to device coordinates.
inline double DevX(const Dc& dc, double x) { return x + dc.state.viewport.x + dc.device.x; }
inline double DevY(const Dc& dc, double y) { return y + dc.state.viewport.y + dc.device.y; }

// A new DC drawing into `surface` (referenced while the DC keeps it).
std::shared_ptr<Dc> NewSurfaceDc(cairo_surface_t* surface, HWND window);
void SetTarget(Dc& dc, cairo_surface_t* surface, int flipHeight);

// The screen DC's pixels for a rectangle of the virtual screen: reads the
// display into the DC's surface before it is used as a source.
void RefreshScreen(Dc& dc, int x, int y, int width, int height);

// Image helpers shared by the bitmap and icon code.
std::shared_ptr<Bitmap> NewBitmap(int width, int height, bool alpha);
cairo_surface_t* SurfaceFromFrame(const ImageFrame& frame);

// Font helpers used by the text code.
void ResolveFont(Font& font);
std::shared_ptr<Font> DefaultFont();

}  // namespace platform::gdi
