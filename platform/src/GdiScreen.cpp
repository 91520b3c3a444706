// The screen DC: an image of the virtual screen whose pixels are read from
// the display (the root window, so every window on it) just before the DC is
// used as a source. The reads go through a connection of their own, so they
// never disturb the windows' connection or its event queue.
#include "DisplayInternal.h"
#include "GdiInternal.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform::gdi {
namespace {

struct ScreenReader {
  std::mutex lock;
  Display* display = nullptr;
  bool tried = false;
  // A shared-memory image the server writes into, kept from one read to the
  // next: a whole screen comes in a millisecond once its pages exist.
  XImage* shared = nullptr;
  XShmSegmentInfo segment{};

  // The area through shared memory (the reader's image), or null when the
  // server offers none (a remote one, no extension).
  XImage* ReadShared(Window root, int left, int top, int width, int height) {
    static const bool offered = XShmQueryExtension(display);
    if (!offered) return nullptr;
    if (shared && (shared->width != width || shared->height != height)) DropShared();
    if (!shared && !MakeShared(width, height)) return nullptr;
    if (XShmGetImage(display, root, shared, left, top, AllPlanes)) return shared;
    DropShared();
    return nullptr;
  }

  bool MakeShared(int width, int height) {
    segment = {};
    shared = XShmCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
                             unsigned(DefaultDepth(display, DefaultScreen(display))), ZPixmap, nullptr, &segment,
                             unsigned(width), unsigned(height));
    if (!shared) return false;
    segment.shmid = shmget(IPC_PRIVATE, size_t(shared->bytes_per_line) * height, IPC_CREAT | 0600);
    segment.shmaddr =
        segment.shmid < 0 ? reinterpret_cast<char*>(-1) : static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    // Gone once both sides have let go of it.
    if (segment.shmid >= 0) shmctl(segment.shmid, IPC_RMID, nullptr);
    shared->data = segment.shmaddr;
    segment.readOnly = False;
    // A server that cannot attach answers with an error the layer ignores.
    if (segment.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(display, &segment)) {
      DropShared();
      return false;
    }
    XSync(display, False);
    return true;
  }

  void DropShared() {
    if (!shared) return;
    if (segment.shmaddr != reinterpret_cast<char*>(-1)) {
      XShmDetach(display, &segment);
      XSync(display, False);
      shmdt(segment.shmaddr);
    }
    shared->data = nullptr;
    shared->obdata = nullptr;  // the segment record is ours
    XDestroyImage(shared);
    shared = nullptr;
  }

  Display* Connection() {
    if (!tried) {
      tried = true;
      display = XOpenDisplay(nullptr);
      if (!display) std::fprintf(stderr, "screen: cannot open the display; captures stay black\n");
    }
    return display;
  }
};

ScreenReader& Reader() {
  static ScreenReader* reader = new ScreenReader;  // the connection lives as long as the process
  return *reader;
}

int Shift(unsigned long mask) {
  int shift = 0;
  while (mask && !(mask & 1)) mask >>= 1, ++shift;
  return shift;
}

int Bits(unsigned long mask) {
  int bits = 0;
  for (; mask; mask >>= 1) bits += mask & 1;
  return bits;
}

uint8_t Channel(unsigned long pixel, unsigned long mask) {
  const int bits = Bits(mask);
  if (!bits) return 0;
  const unsigned long value = (pixel & mask) >> Shift(mask);
  return static_cast<uint8_t>(bits >= 8 ? value >> (bits - 8) : value * 255 / ((1ul << bits) - 1));
}

}  // namespace

void RefreshScreen(Dc& dc, int x, int y, int width, int height) {
  if (!platform::detail::HasDisplay() || !dc.image || width <= 0 || height <= 0) return;
  // Logical to root-window coordinates, clamped to the root: a request
  // outside the window is an X error.
  int left = static_cast<int>(DevX(dc, x)), top = static_cast<int>(DevY(dc, y));
  int right = std::min(left + width, dc.width), bottom = std::min(top + height, dc.height);
  left = std::max(left, 0);
  top = std::max(top, 0);
  ScreenReader& reader = Reader();
  std::lock_guard<std::mutex> guard(reader.lock);
  Display* display = reader.Connection();
  if (!display) return;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes;
  if (!XGetWindowAttributes(display, root, &attributes)) return;
  right = std::min(right, attributes.width);
  bottom = std::min(bottom, attributes.height);
  if (right <= left || bottom <= top) return;
  XImage* image = reader.ReadShared(root, left, top, right - left, bottom - top);
  const bool shared = image != nullptr;
  if (!shared)
    image = XGetImage(display, root, left, top, static_cast<unsigned>(right - left),
                      static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
  if (!image) return;
  cairo_surface_flush(dc.target);
  unsigned char* data = cairo_image_surface_get_data(dc.target);
  const int stride = cairo_image_surface_get_stride(dc.target);
  const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
                      image->blue_mask == 0xFF && image->byte_order == LSBFirst;
  for (int row = 0; row < bottom - top; ++row) {
    auto* out = reinterpret_cast<uint32_t*>(data + size_t(top + row) * stride) + left;
    if (direct) {
      const auto* in = reinterpret_cast<const uint32_t*>(image->data + size_t(row) * image->bytes_per_line);
      for (int i = 0; i < right - left; ++i) out[i] = in[i] | 0xFF000000u;
      continue;
    }
    for (int i = 0; i < right - left; ++i) {
      const unsigned long pixel = XGetPixel(image, i, row);
      out[i] = 0xFF000000u | (uint32_t(Channel(pixel, image->red_mask)) << 16) |
               (uint32_t(Channel(pixel, image->green_mask)) << 8) | Channel(pixel, image->blue_mask);
    }
  }
  if (!shared) XDestroyImage(image);
  cairo_surface_mark_dirty(dc.target);
}

}  // namespace platform::gdi

namespace platform::detail {

HDC CreateScreenDC() {
  using namespace platform::gdi;
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  if (width <= 0 || height <= 0) return nullptr;
  // Untouched pages of a large image cost nothing until the screen is read.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    return nullptr;
  }
  auto dc = NewSurfaceDc(surface, nullptr);
  cairo_surface_destroy(surface);
  dc->screen = true;
  // Screen coordinates: the virtual screen may begin left of or above (0, 0).
  dc->device = POINT{-left, -top};
  return static_cast<HDC>(Insert(dc));
}

}  // namespace platform::detail
