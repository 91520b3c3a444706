// The screen DC: an image of the virtual screen whose pixels are read from
// the display (the root window, so every window on it) just before the DC is
// used as a source. The reads go through a connection of their own, so they
// never disturb the windows' connection or its event queue. Where the server
// offers shared memory, the DC's pixels are a segment the server writes into
// directly, held by that DC alone and kept for the next DC once it is gone.
#include "DisplayInternal.h"
#include "GdiInternal.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform::gdi {
namespace {

// A shared-memory image of the whole root window, attached to the server.
struct Segment {
  XImage* image = nullptr;
  XShmSegmentInfo info{};
};

bool Direct(const XImage* image) {
  return image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 && image->green_mask == 0xFF00 &&
         image->blue_mask == 0xFF && image->byte_order == LSBFirst;
}

cairo_user_data_key_t segmentKey;

struct ScreenReader {
  std::mutex lock;
  Display* display = nullptr;
  bool tried = false;
  // A whole-screen segment no DC holds: a second capture finds its pages
  // already there.
  Segment* spare = nullptr;

  bool ShmOffered() {
    static const bool offered = XShmQueryExtension(display);
    return offered;
  }

  Segment* MakeSegment(int width, int height) {
    auto* segment = new Segment;
    segment->image = XShmCreateImage(display, DefaultVisual(display, DefaultScreen(display)),
                                     unsigned(DefaultDepth(display, DefaultScreen(display))), ZPixmap, nullptr,
                                     &segment->info, unsigned(width), unsigned(height));
    if (!segment->image || !Direct(segment->image)) {
      if (segment->image) XDestroyImage(segment->image);
      delete segment;
      return nullptr;
    }
    segment->info.shmid = shmget(IPC_PRIVATE, size_t(segment->image->bytes_per_line) * height, IPC_CREAT | 0600);
    segment->info.shmaddr = segment->info.shmid < 0 ? reinterpret_cast<char*>(-1)
                                                    : static_cast<char*>(shmat(segment->info.shmid, nullptr, 0));
    if (segment->info.shmid >= 0) shmctl(segment->info.shmid, IPC_RMID, nullptr);
    segment->image->data = segment->info.shmaddr;
    segment->info.readOnly = False;
    if (segment->info.shmaddr == reinterpret_cast<char*>(-1) || !XShmAttach(display, &segment->info)) {
      FreeSegment(segment, false);
      return nullptr;
    }
    XSync(display, False);
    return segment;
  }

  void FreeSegment(Segment* segment, bool attached = true) {
    if (segment->info.shmaddr != reinterpret_cast<char*>(-1)) {
      if (attached) {
        XShmDetach(display, &segment->info);
        XSync(display, False);
      }
      shmdt(segment->info.shmaddr);
    }
    segment->image->data = nullptr;
    segment->image->obdata = nullptr;
    XDestroyImage(segment->image);
    delete segment;
  }
  // The area of a read that cannot go into a DC's own segment, kept from
  // one read to the next.
  Segment* area = nullptr;

  // The area through shared memory (the reader's image), or null when the
  // server offers none (a remote one, no extension).
  XImage* ReadShared(Window root, int left, int top, int width, int height) {
    if (!ShmOffered()) return nullptr;
    if (area && (area->image->width != width || area->image->height != height)) {
      FreeSegment(area);
      area = nullptr;
    }
    if (!area && !(area = MakeSegment(width, height))) return nullptr;
    if (XShmGetImage(display, root, area->image, left, top, AllPlanes)) return area->image;
    FreeSegment(area);
    area = nullptr;
    return nullptr;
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

// The DC's surface over a segment of its own: the spare one, or a new one.
// False when the server offers no shared memory or no plain 32-bit image.
bool AdoptSegment(ScreenReader& reader, Dc& dc) {
  if (!reader.ShmOffered()) return false;
  Segment* segment = reader.spare;
  reader.spare = nullptr;
  if (segment && (segment->image->width != dc.width || segment->image->height != dc.height)) {
    reader.FreeSegment(segment);
    segment = nullptr;
  }
  if (!segment) segment = reader.MakeSegment(dc.width, dc.height);
  if (!segment) return false;
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(segment->image->data), CAIRO_FORMAT_RGB24,
                                          dc.width, dc.height, segment->image->bytes_per_line);
  // Runs when the last user of the pixels lets go, on whichever thread that is.
  auto giveBack = [](void* data) {
    auto* segment = static_cast<Segment*>(data);
    ScreenReader& reader = Reader();
    std::lock_guard<std::mutex> guard(reader.lock);
    if (!reader.spare) {
      reader.spare = segment;
    } else {
      reader.FreeSegment(segment);
    }
  };
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &segmentKey, segment, giveBack) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    reader.FreeSegment(segment);
    return false;
  }
  SetTarget(dc, surface, 0);
  cairo_surface_destroy(surface);
  return true;
}

// Reads whole rows of the root into the DC's segment, where they belong:
// the server writes them, nothing is copied here.
bool ReadRows(ScreenReader& reader, Dc& dc, Window root, int top, int bottom) {
  auto* segment = static_cast<Segment*>(cairo_surface_get_user_data(dc.target, &segmentKey));
  if (!segment) return false;
  cairo_surface_flush(dc.target);
  XImage rows = *segment->image;
  rows.height = bottom - top;
  rows.data = segment->image->data + size_t(top) * segment->image->bytes_per_line;
  if (!XShmGetImage(reader.display, root, &rows, 0, top, AllPlanes)) return false;
  cairo_surface_mark_dirty(dc.target);
  return true;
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
  const bool wholeRoot = dc.width == attributes.width && dc.height == attributes.height;
  if (wholeRoot && (cairo_surface_get_user_data(dc.target, &segmentKey) || AdoptSegment(reader, dc)) &&
      ReadRows(reader, dc, root, top, bottom))
    return;
  XImage* image = reader.ReadShared(root, left, top, right - left, bottom - top);
  const bool shared = image != nullptr;
  if (!shared)
    image = XGetImage(display, root, left, top, static_cast<unsigned>(right - left),
                      static_cast<unsigned>(bottom - top), AllPlanes, ZPixmap);
  if (!image) return;
  cairo_surface_flush(dc.target);
  unsigned char* data = cairo_image_surface_get_data(dc.target);
  const int stride = cairo_image_surface_get_stride(dc.target);
  const bool direct = Direct(image);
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
  // Pages the kernel gives on first touch: a DC taken only as a reference for
  // compatible bitmaps or fonts costs nothing, and one whose screen is read
  // through shared memory never touches them.
  const int stride = cairo_format_stride_for_width(CAIRO_FORMAT_RGB24, width);
  const size_t bytes = size_t(stride) * height;
  void* pixels = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (pixels == MAP_FAILED) return nullptr;
  cairo_surface_t* surface =
      cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), CAIRO_FORMAT_RGB24, width, height, stride);
  static cairo_user_data_key_t mappingKey;
  struct Mapping {
    void* at;
    size_t bytes;
  };
  auto* mapping = new Mapping{pixels, bytes};
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(surface, &mappingKey, mapping, [](void* data) {
        auto* m = static_cast<Mapping*>(data);
        munmap(m->at, m->bytes);
        delete m;
      }) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(surface);
    munmap(pixels, bytes);
    delete mapping;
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
