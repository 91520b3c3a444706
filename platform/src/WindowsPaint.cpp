// Painting: the invalid area that produces WM_PAINT, and the back buffer
// every top-level window paints into. BeginPaint hands out a DC on it,
// EndPaint copies the painted area to the screen; an exposed window that
// already holds a whole picture is shown again from it without WM_PAINT.
#include "DisplayInternal.h"
#include "X11Internal.h"

#include <cairo/cairo.h>

#include <algorithm>

using namespace platform::detail;

namespace {

// An entry is made by HandOutLocked and ended by GiveBack or ReleasePaintLocked. Whoever erases it
// also drops the surface reference, so that happens once per DC.
struct HandedOut {
  HWND hwnd;
  cairo_surface_t* surface;  // our reference, dropped on release
};

// DCs on windows, for WindowFromDC and for giving them back (GlobalLock).
std::map<HDC, HandedOut>& DCs() {
  // Allocated once and not deleted, so the map stays usable while static objects are destroyed at
  // exit.
  static auto* dcs = new std::map<HDC, HandedOut>;
  return *dcs;
}

// Needs GlobalLock. Sets the last error itself, so callers only have to return their failure
// value.
std::shared_ptr<Window> FindOrFail(HWND hwnd) {
  auto window = FindWindowLocked(hwnd);
  if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return window;
}

// Moves the window's rectangle to the origin: {100, 50, 500, 350} becomes {0, 0, 400, 300}.
RECT ClientOf(const Window& window) { return {0, 0, window.rect.right - window.rect.left, window.rect.bottom - window.rect.top}; }

RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  // Rectangles that don't meet give crossed edges: {0, 0, 10, 10} and {20, 0, 30, 10} give {20, 0,
  // 10, 10}. They become all zeros here.
  if (r.right <= r.left || r.bottom <= r.top) r = {0, 0, 0, 0};
  return r;
}

bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

bool Covers(const RECT& outer, const RECT& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right && outer.bottom >= inner.bottom;
}

// The offset of a window inside its top-level window.
POINT OffsetInRootLocked(const Window& window) {
  POINT offset{0, 0};
  const Window* w = &window;
  std::shared_ptr<Window> parent;
  // Stops at the first window without WS_CHILD, whose own position is on the screen and must not
  // be added. A child at (10, 20) inside a child at (5, 5) gives (15, 25). `parent` keeps the
  // window that `w` points to alive until the next lookup has read its parent handle.
  while ((w->style & WS_CHILD) && (parent = FindWindowLocked(w->parent))) {
    offset.x += w->rect.left;
    offset.y += w->rect.top;
    w = parent.get();
  }
  return offset;
}

// The top-level window's back buffer at its current size, made or remade
// on demand; what it held stays where it fits.
cairo_surface_t* BackBufferLocked(Window& top) {
  RECT client = ClientOf(top);
  // At least one pixel each way, so a window of zero size can still be painted into.
  int width = std::max(1, int(client.right)), height = std::max(1, int(client.bottom));
  cairo_surface_t* old = top.backBuffer;
  if (old && cairo_image_surface_get_width(old) == width && cairo_image_surface_get_height(old) == height) return old;
  cairo_surface_t* made = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(made) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(made);
    // The old buffer stays in use at its old size; the result is null only when there was none.
    return old;
  }
  if (old) {
    cairo_t* cr = cairo_create(made);
    cairo_set_source_surface(cr, old, 0, 0);
    // SOURCE copies the pixels with their alpha instead of blending them; what lies beyond the old
    // picture ends up transparent.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Only the window's reference goes. Surfaces handed out earlier hold their own and stay valid.
    cairo_surface_destroy(old);
  }
  top.backBuffer = made;
  // At the new size part of the picture may be missing, so it doesn't count as whole until a full
  // paint or a layered picture fills it.
  top.backBufferPainted = false;
  return made;
}

// A surface on the part of the back buffer that `window` covers (a new
// reference), and the window's offset in it.
cairo_surface_t* SurfaceForLocked(Window& window, POINT* offset) {
  // Child windows have no buffer of their own; they draw into that of their top-level window.
  auto top = FindWindowLocked(RootLocked(window.hwnd));
  if (!top) return nullptr;
  cairo_surface_t* buffer = BackBufferLocked(*top);
  if (!buffer) return nullptr;
  *offset = OffsetInRootLocked(window);
  // The extra reference lets callers destroy the result in the same way whether it is the buffer
  // itself or a part of it.
  if (top.get() == &window) return cairo_surface_reference(buffer);
  RECT client = ClientOf(window);
  // Drawing at (0, 0) on this surface lands at `offset` in the buffer and is clipped to the
  // child's rectangle.
  return cairo_surface_create_for_rectangle(buffer, offset->x, offset->y, std::max(1L, long(client.right)),
                                            std::max(1L, long(client.bottom)));
}

// Needs GlobalLock. On success the surface reference passes to the DCs() entry; on failure it is
// dropped here and nothing is recorded.
HDC HandOutLocked(Window& window) {
  POINT offset;
  cairo_surface_t* surface = SurfaceForLocked(window, &offset);
  if (!surface) return nullptr;
  HDC dc = CreateSurfaceDC(surface, window.hwnd);
  if (!dc) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  DCs()[dc] = {window.hwnd, surface};
  return dc;
}

// Must be called without GlobalLock, which it takes itself. The entry is removed first, so a
// second call with the same DC finds nothing and returns.
void GiveBack(HDC dc) {
  cairo_surface_t* surface = nullptr;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto it = DCs().find(dc);
    if (it == DCs().end()) return;
    surface = it->second.surface;
    DCs().erase(it);
  }
  // The DC goes before the surface it draws on.
  ReleaseSurfaceDC(dc);
  cairo_surface_destroy(surface);
}

// Copies `rect` of the window (its client coordinates) to the screen.
void Show(HWND hwnd, RECT rect, bool wholePicture) {
  HWND root;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindWindowLocked(hwnd);
    if (!window) return;
    // Clipped while still in client coordinates, then moved to those of the top-level window: {0,
    // 0, 50, 20} in a child at (15, 25) becomes {15, 25, 65, 45}.
    rect = Intersect(rect, ClientOf(*window));
    POINT offset = OffsetInRootLocked(*window);
    rect = {rect.left + offset.x, rect.top + offset.y, rect.right + offset.x, rect.bottom + offset.y};
    root = RootLocked(hwnd);
    auto top = FindWindowLocked(root);
    // A window showing a layered picture shows nothing drawn on its DCs.
    if (!top || !top->backBuffer || top->perPixelAlpha) return;
    // Only a paint of the top-level window itself that covers all of its client area counts. A
    // smaller one leaves the flag as it was, so a picture once whole stays whole.
    if (wholePicture && top.get() == window.get() && Covers(rect, ClientOf(*top))) top->backBufferPainted = true;
  }
  if (!IsEmpty(rect)) NativeFlush(root, rect);
}

}  // namespace

namespace platform::detail {

void InvalidateLocked(Window& window, const RECT* rect) {
  RECT area = ClientOf(window);
  if (rect) area = Intersect(area, *rect);
  if (IsEmpty(area) && rect) return;
  if (window.needsPaint) {
    // One box holds everything: {0, 0, 10, 10} and {50, 50, 60, 60} become {0, 0, 60, 60},
    // including the untouched part between them.
    window.invalid = {std::min(window.invalid.left, area.left), std::min(window.invalid.top, area.top),
                      std::max(window.invalid.right, area.right), std::max(window.invalid.bottom, area.bottom)};
  } else {
    window.invalid = area;
  }
  window.needsPaint = true;
  // No message is posted here. The state and this bit tell the woken thread that there is painting
  // to do, so several invalidations merge into one.
  window.queue->newBits |= QS_PAINT;
  window.queue->Wake();
}

void ReleasePaintLocked(Window& window) {
  // The reference is dropped before the erase, which destroys the entry it is read from. A later
  // ReleaseDC finds no owner and releases just the DC.
  for (auto it = DCs().begin(); it != DCs().end();) {
    // The DC itself stays the caller's to release; it no longer names a window.
    it = it->second.hwnd == window.hwnd ? (cairo_surface_destroy(it->second.surface), DCs().erase(it)) : std::next(it);
  }
  if (window.backBuffer) cairo_surface_destroy(window.backBuffer);
  window.backBuffer = nullptr;
}

}  // namespace platform::detail

namespace platform {

// The caller owns the returned reference and must destroy it. The buffer is made if the window has
// none yet.
cairo_surface_t* WindowBackBuffer(HWND hwnd) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindWindowLocked(hwnd);
  if (!window) return nullptr;
  POINT offset;
  return SurfaceForLocked(*window, &offset);
}

bool SaveWindowSnapshot(HWND hwnd, const std::string& pngPath) {
  cairo_surface_t* surface = WindowBackBuffer(hwnd);
  if (!surface) return false;
  // A sub-surface is written through a copy: the writer wants an image.
  int width, height;
  {
    RECT client;
    GetClientRect(hwnd, &client);
    width = std::max(1L, long(client.right));
    height = std::max(1L, long(client.bottom));
  }
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  // Also catches an image that could not be created: cairo's drawing calls do nothing on a surface
  // in error, and the writer returns that error.
  bool written = cairo_surface_write_to_png(image, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(image);
  cairo_surface_destroy(surface);
  return written;
}

}  // namespace platform

// ---- the invalid area ----------------------------------------------------------------

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
  if (!hwnd) return TRUE;  // the whole screen: other programs repaint themselves
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindOrFail(hwnd);
  if (!window) return FALSE;
  InvalidateLocked(*window, rect);
  // FALSE does not withdraw an earlier request to erase; that lasts until BeginPaint or until the
  // whole area is validated.
  if (erase) window->eraseBackground = true;
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rect) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindOrFail(hwnd);
  if (!window) return FALSE;
  if (!window->needsPaint) return TRUE;
  RECT& invalid = window->invalid;
  if (!rect || Covers(*rect, invalid)) {
    window->needsPaint = false;
    window->eraseBackground = false;
    return TRUE;
  }
  // The area is kept as one box: it shrinks when a whole band of it is valid.
  if (rect->left <= invalid.left && rect->right >= invalid.right) {
    // With {0, 0, 100, 100} invalid, validating {0, 0, 100, 30} leaves {0, 30, 100, 100}.
    // Validating {20, 20, 40, 40} changes nothing, as one box can't have a hole.
    if (rect->top <= invalid.top && rect->bottom > invalid.top) invalid.top = rect->bottom;
    if (rect->bottom >= invalid.bottom && rect->top < invalid.bottom) invalid.bottom = rect->top;
  } else if (rect->top <= invalid.top && rect->bottom >= invalid.bottom) {
    if (rect->left <= invalid.left && rect->right > invalid.left) invalid.left = rect->right;
    // The same for columns: validating {60, 0, 100, 100} leaves {0, 0, 60, 100}.
    if (rect->right >= invalid.right && rect->left < invalid.right) invalid.right = rect->left;
  }
  if (IsEmpty(invalid)) window->needsPaint = false;
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rect, BOOL) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindOrFail(hwnd);
  if (!window) return FALSE;
  // Only reads; the area stays invalid. FALSE can mean a bad handle or nothing to paint, and only
  // the bad handle sets the last error.
  if (rect) *rect = window->needsPaint ? window->invalid : RECT{0, 0, 0, 0};
  return window->needsPaint ? TRUE : FALSE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
  bool paint;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindOrFail(hwnd);
    if (!window) return FALSE;
    paint = window->needsPaint && IsVisibleLocked(*window);
  }
  // Sent after the lock is released, since BeginPaint in the window procedure takes it again. A
  // hidden window keeps its invalid area.
  if (paint) SendMessageW(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

// ---- painting --------------------------------------------------------------------------

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT paint) {
  if (!paint) return nullptr;
  *paint = PAINTSTRUCT{};
  bool erase;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindOrFail(hwnd);
    if (!window) return nullptr;
    paint->rcPaint = window->needsPaint ? window->invalid : RECT{0, 0, 0, 0};
    erase = window->eraseBackground;
    // Cleared before any drawing, so an InvalidateRect made while painting starts a new area and
    // is not lost.
    window->needsPaint = false;
    window->eraseBackground = false;
    paint->hdc = HandOutLocked(*window);
  }
  paint->fErase = erase ? TRUE : FALSE;
  if (erase && paint->hdc) {
    // A nonzero answer means the background was erased; otherwise fErase stays TRUE and the
    // erasing is left to the caller.
    paint->fErase = SendMessageW(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(paint->hdc), 0) ? FALSE : TRUE;
  }
  return paint->hdc;
}

BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* paint) {
  if (!paint) return FALSE;
  if (paint->hdc) GiveBack(paint->hdc);
  Show(hwnd, paint->rcPaint, true);
  return TRUE;
}

HDC WINAPI GetDC(HWND hwnd) {
  // Not recorded in DCs(), which is how ReleaseDC tells it from a window's DC.
  if (!hwnd) return CreateScreenDC();
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindOrFail(hwnd);
  return window ? HandOutLocked(*window) : nullptr;
}

int WINAPI ReleaseDC(HWND hwnd, HDC dc) {
  if (!dc) return 0;
  HWND owner = WindowFromDC(dc);
  if (!owner) {
    // The screen's DC, or one that outlived its window.
    ReleaseSurfaceDC(dc);
    return 1;
  }
  // With the wrong window the DC stays handed out; a null `hwnd` matches any owner.
  if (hwnd && owner != hwnd) return 0;
  GiveBack(dc);
  RECT client;
  // What was drawn is not tracked, so the whole client area is copied. It is not reported as a
  // whole picture, since the caller may have drawn only part.
  if (GetClientRect(owner, &client)) Show(owner, client, false);
  return 1;
}

namespace {

bool IsTopLayered(HWND hwnd) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto window = FindOrFail(hwnd);
  if (!window) return false;
  if (!(window->exStyle & WS_EX_LAYERED) || (window->style & WS_CHILD)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// Copies the picture over the window's pixels, alpha included.
bool CopyLayeredPicture(HWND hwnd, HDC source, POINT from) {
  HDC dc;
  int width, height;
  {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindOrFail(hwnd);
    if (!window) return false;
    RECT client = ClientOf(*window);
    width = client.right;
    height = client.bottom;
    // Handed out under the same lock as the size was read, so no resize can come between them.
    dc = HandOutLocked(*window);
  }
  if (!dc) return false;
  BOOL copied = BitBlt(dc, 0, 0, width, height, source, from.x, from.y, SRCCOPY);
  GiveBack(dc);
  return copied != FALSE;
}

// Fills what the picture left transparent with black (ULW_OPAQUE) and fades
// all by the constant alpha.
void BlendLayeredPicture(cairo_surface_t* buffer, BYTE constant, bool opaque) {
  if (constant == 255 && !opaque) return;
  cairo_t* cr = cairo_create(buffer);
  if (opaque) {
    // Puts black underneath: half-transparent white becomes opaque mid-grey. This comes before the
    // fade, so the black fades too.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
  }
  if (constant != 255) {
    // Multiplies colour and alpha alike by the constant: 51 leaves a fifth of each.
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_IN);
    cairo_set_source_rgba(cr, 0, 0, 0, constant / 255.0);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
}

bool UpdateLayeredPicture(HWND hwnd, HDC source, const POINT* sourcePoint, const BLENDFUNCTION* blend, DWORD flags) {
  if (!CopyLayeredPicture(hwnd, source, sourcePoint ? *sourcePoint : POINT{0, 0})) return false;
  std::lock_guard<std::mutex> guard(GlobalLock());
  // Looked up again because the window may have been destroyed since the copy, which ran partly
  // without the lock.
  auto window = FindOrFail(hwnd);
  if (!window || !window->backBuffer) return false;
  BlendLayeredPicture(window->backBuffer, (blend && (flags & ULW_ALPHA)) ? blend->SourceConstantAlpha : 255,
                      (flags & ULW_OPAQUE) != 0);
  // From here on Show copies nothing drawn on the window's DCs to the screen.
  window->perPixelAlpha = true;
  window->layeredAttributes = false;
  window->backBufferPainted = true;
  return true;
}

}  // namespace

BOOL WINAPI UpdateLayeredWindow(HWND hwnd, HDC, POINT* point, SIZE* size, HDC source, POINT* sourcePoint, COLORREF,
                                BLENDFUNCTION* blend, DWORD flags) {
  if (!IsTopLayered(hwnd)) return FALSE;
  if (point || size) {
    // Moving and sizing come before the copy, which takes its width and height from the window. A
    // missing point or size keeps the current one.
    UINT keep = (point ? 0 : SWP_NOMOVE) | (size ? 0 : SWP_NOSIZE);
    SetWindowPos(hwnd, nullptr, point ? point->x : 0, point ? point->y : 0, size ? size->cx : 0, size ? size->cy : 0,
                 keep | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (source) {
    if (!UpdateLayeredPicture(hwnd, source, sourcePoint, blend, flags)) return FALSE;
  } else {
    std::lock_guard<std::mutex> guard(GlobalLock());
    auto window = FindOrFail(hwnd);
    // Without a source the existing picture is shown again. A window that has none has nothing to
    // show, which still counts as success.
    if (!window || !window->perPixelAlpha) return window != nullptr;
  }
  NativeLayered(hwnd);
  return TRUE;
}

HWND WINAPI WindowFromDC(HDC dc) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto it = DCs().find(dc);
  return it == DCs().end() ? nullptr : it->second.hwnd;
}
