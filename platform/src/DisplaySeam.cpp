// Default ends of the display seam until drawing and windows fill them in.
#include "DisplayInternal.h"

#include <cstdlib>
#include <cstring>

namespace platform::detail {

bool HasDisplay() {
  static const bool has = [] {
    const char* display = std::getenv("DISPLAY");
    const char* headless = std::getenv("VANTREL_HEADLESS");
    return display && *display && !(headless && std::strcmp(headless, "1") == 0);
  }();
  return has;
}

}  // namespace platform::detail

// ---- drawing's ends: replaced by the GDI on cairo -------------------------------
namespace platform::detail {

HDC CreateSurfaceDC(cairo_surface_t*, HWND) { return nullptr; }
void ReleaseSurfaceDC(HDC) {}
bool GetRegionRects(HRGN, std::vector<RECT>* rects) {
  if (rects) rects->clear();
  return false;
}
HDC CreateScreenDC() { return nullptr; }
cairo_surface_t* BitmapSurface(HBITMAP) { return nullptr; }
cairo_surface_t* IconSurface(HICON) { return nullptr; }
HBITMAP CreateBitmapFromSurface(cairo_surface_t*) { return nullptr; }

}  // namespace platform::detail
