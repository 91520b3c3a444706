// The seam between the layer's windows, its drawing and its desktop services.
// Windows (X11 windows, events, painting) own the display connection of the
// windows' threads; drawing (DCs on cairo) and the desktop services only use
// what is declared here, so each can be built and tested on its own.
#pragma once

#include "windows.h"

#include <vector>

typedef struct _cairo_surface cairo_surface_t;

namespace platform::detail {

// True when the process shows real windows: DISPLAY is set and
// VANTREL_HEADLESS is not "1". Read once.
bool HasDisplay();

// A DC that draws into `surface` (a cairo surface the caller keeps alive until
// ReleaseSurfaceDC). `window` is the window the DC paints, or null for memory
// and screen DCs. Origin is the surface's top-left corner.
HDC CreateSurfaceDC(cairo_surface_t* surface, HWND window);
void ReleaseSurfaceDC(HDC dc);

// The rectangles that make up a region, in its own coordinates (empty when
// the handle is not a region or the region is empty). Used to shape windows.
bool GetRegionRects(HRGN region, std::vector<RECT>* rects);

// A DC on the whole virtual screen that reads what the screen shows (for
// capture); without a display, a blank surface of the virtual screen's size.
HDC CreateScreenDC();

// The 32-bit premultiplied ARGB image surface behind a bitmap or an icon, with
// a reference the caller releases (cairo_surface_destroy); null when the handle
// is not one.
cairo_surface_t* BitmapSurface(HBITMAP bitmap);
cairo_surface_t* IconSurface(HICON icon);
// A new bitmap holding a copy of an image surface's pixels.
HBITMAP CreateBitmapFromSurface(cairo_surface_t* surface);
// A surface of its own over the pixels of `area` of a bitmap (all of it when
// null), no copy, keeping them alive after the bitmap is deleted; null when
// the area is empty or leaves the bitmap, or the rows are stored bottom-up.
cairo_surface_t* BitmapPixelsView(HBITMAP bitmap, const RECT* area);

}  // namespace platform::detail
