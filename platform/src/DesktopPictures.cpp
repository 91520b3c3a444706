// Pictures of the desktop services as image surfaces: packed DIBs and PNG
// data, both ways, and copies of what the GDI hands over.
#include "DesktopInternal.h"

#include <cairo.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace platform::detail::desktop {

// Converts pictures between packed DIBs, PNG data and cairo image surfaces. Cairo's pixels hold
// colours premultiplied by alpha while the DIBs hold straight ones, so colours are scaled on the
// way in and scaled back on the way out. Dimensions read from a DIB or PNG header are checked
// against kMaxPixels before a surface is made from them. SurfaceFromDib and DecodePng work with an
// owning Surface, so early returns free it, and hand the caller a raw pointer to destroy.
cairo_surface_t* CopyImage(cairo_surface_t* source) {
  if (!source || cairo_surface_status(source) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE)
    return nullptr;
  int width = cairo_image_surface_get_width(source);
  int height = cairo_image_surface_get_height(source);
  if (width <= 0 || height <= 0) return nullptr;
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(copy);
  // SOURCE replaces the target's pixels, alpha included, instead of blending over them.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(copy);
  return copy;
}

namespace {

// 7680 x 4320 is 33,177,600 pixels, just under this limit of 33,554,432.
constexpr uint64_t kMaxPixels = uint64_t(1) << 25;  // 32 M pixels: an 8K screen, with room

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
// A unique_ptr with a function pointer as deleter cannot be default-constructed, so even an empty
// one names it.
Surface NoSurface() { return Surface(nullptr, cairo_surface_destroy); }

// Reading byte by byte gives little-endian values whatever the alignment of the data.
uint32_t Read32(const BYTE* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t Read16(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }
void Write32(BYTE* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = BYTE(v >> (8 * i));
}

// A packed DIB (BITMAPINFOHEADER and pixels) of 24 or 32 bits per pixel.
Surface DibSurface(const BYTE* dib, size_t size) {
  if (size < 40) return NoSurface();
  uint32_t headerSize = Read32(dib);
  int32_t width = int32_t(Read32(dib + 4));
  int32_t height = int32_t(Read32(dib + 8));
  uint16_t bits = Read16(dib + 14);
  uint32_t compression = Read32(dib + 16);
  uint32_t colours = Read32(dib + 32);
  if (headerSize < 40 || headerSize > size || Read16(dib + 12) != 1 || width <= 0 || height == 0 ||
      height == INT32_MIN || (bits != 24 && bits != 32))
    return NoSurface();
  bool bottomUp = height > 0;
  // A negative height marks rows stored top-down: -3 means 3 rows. It is widened before the sign
  // is changed.
  uint64_t rows = uint64_t(bottomUp ? height : -int64_t(height));
  // Also bounds the arithmetic below: stride * rows stays within 2^27 bytes.
  if (uint64_t(width) * rows > kMaxPixels) return NoSurface();
  uint64_t offset = headerSize;
  if (compression == 3) {  // BI_BITFIELDS: only the usual byte order
    // The three masks follow the first 40 bytes, inside a longer header or
    // after a short one: either way they must be there.
    if (bits != 32 || size < 52) return NoSurface();
    const BYTE* masks = dib + 40;
    // After a 40-byte header the masks take 12 bytes of their own and pixels start no earlier than
    // 52; a longer header already contains them.
    if (headerSize == 40) offset += 12;
    if (Read32(masks) != 0x00FF0000 || Read32(masks + 4) != 0x0000FF00 || Read32(masks + 8) != 0x000000FF)
      return NoSurface();
  } else if (compression != 0) {
    return NoSurface();
  }
  // Skips a colour table, which may be present even at these depths. In 64 bits a huge count
  // cannot wrap, so the size check below refuses it.
  offset += uint64_t(colours) * 4;
  // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, which gives 16 bytes.
  uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  if (offset + stride * rows > size) return NoSurface();
  const BYTE* pixels = dib + offset;
  // If the fourth byte is 0 in the whole picture, it is taken as unused and the picture as opaque;
  // otherwise it would come out fully transparent.
  bool anyAlpha = false;
  if (bits == 32) {
    for (uint64_t y = 0; y < rows && !anyAlpha; ++y) {
      const BYTE* row = pixels + y * stride;
      for (int32_t x = 0; x < width; ++x) {
        if (row[x * 4 + 3]) {
          anyAlpha = true;
          break;
        }
      }
    }
  }
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, int(rows)), cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return NoSurface();
  BYTE* out = cairo_image_surface_get_data(surface.get());
  int outStride = cairo_image_surface_get_stride(surface.get());
  for (uint64_t y = 0; y < rows; ++y) {
    const BYTE* row = pixels + (bottomUp ? rows - 1 - y : y) * stride;
    auto* target = reinterpret_cast<uint32_t*>(out + y * outStride);
    for (int32_t x = 0; x < width; ++x) {
      const BYTE* p = row + x * (bits / 8);
      uint32_t b = p[0], g = p[1], r = p[2];
      uint32_t a = (bits == 32 && anyAlpha) ? p[3] : 255;
      if (a != 255) {
        // Premultiplies with rounding: 200 at alpha 128 becomes (25600 + 127) / 255 = 100.
        r = (r * a + 127) / 255;
        g = (g * a + 127) / 255;
        b = (b * a + 127) / 255;
      }
      target[x] = a << 24 | r << 16 | g << 8 | b;
    }
  }
  // Cairo must be told that the pixels were written directly, or it may go on using what it had
  // cached.
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

}  // namespace

cairo_surface_t* SurfaceFromDib(const BYTE* dib, size_t size) { return DibSurface(dib, size).release(); }

// A bottom-up 32-bit DIB with straight alpha.
HGLOBAL DibFromSurface(cairo_surface_t* surface) {
  // Finishes pending drawing before the pixels are read directly. The loop below reads 32-bit
  // pixels, so the surface must be an ARGB32 or RGB24 image.
  cairo_surface_flush(surface);
  int width = cairo_image_surface_get_width(surface);
  int height = cairo_image_surface_get_height(surface);
  int stride = cairo_image_surface_get_stride(surface);
  const BYTE* data = cairo_image_surface_get_data(surface);
  bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
  SIZE_T imageBytes = SIZE_T(width) * SIZE_T(height) * 4;
  // GlobalAlloc here returns zeroed bytes, so the header fields not written below, such as the
  // compression, are 0.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, 40 + imageBytes);
  if (!memory) return nullptr;
  auto* dib = static_cast<BYTE*>(GlobalLock(memory));
  Write32(dib, 40);
  Write32(dib + 4, uint32_t(width));
  Write32(dib + 8, uint32_t(height));
  dib[12] = 1;
  dib[14] = 32;
  Write32(dib + 20, uint32_t(imageBytes));
  Write32(dib + 24, 3780);  // 96 dpi
  Write32(dib + 28, 3780);
  for (int y = 0; y < height; ++y) {
    auto* source = reinterpret_cast<const uint32_t*>(data + SIZE_T(y) * stride);
    BYTE* row = dib + 40 + SIZE_T(height - 1 - y) * width * 4;
    for (int x = 0; x < width; ++x) {
      uint32_t pixel = source[x];
      uint32_t a = opaque ? 255 : pixel >> 24, r = (pixel >> 16) & 255, g = (pixel >> 8) & 255, b = pixel & 255;
      // Undoes the premultiplication: 100 at alpha 128 becomes (25500 + 64) / 128 = 199. Alpha 0
      // is left out because it would divide by zero, and the cap holds colours that exceed their
      // alpha.
      if (a && a != 255) {
        r = std::min<uint32_t>(255, (r * 255 + a / 2) / a);
        g = std::min<uint32_t>(255, (g * 255 + a / 2) / a);
        b = std::min<uint32_t>(255, (b * 255 + a / 2) / a);
      }
      BYTE* p = row + x * 4;
      p[0] = BYTE(b);
      p[1] = BYTE(g);
      p[2] = BYTE(r);
      p[3] = BYTE(a);
    }
  }
  GlobalUnlock(memory);
  return memory;
}

namespace {

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::string EncodePng(cairo_surface_t* surface) {
  std::string png;
  if (cairo_surface_write_to_png_stream(surface, AppendBytes, &png) != CAIRO_STATUS_SUCCESS) png.clear();
  return png;
}

namespace {

// The offset never passes the size, which keeps the subtraction in ReadBytes from wrapping.
struct PngReader {
  const std::string* bytes;
  size_t at;
};

cairo_status_t ReadBytes(void* closure, unsigned char* data, unsigned int length) {
  auto* reader = static_cast<PngReader*>(closure);
  if (reader->bytes->size() - reader->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, reader->bytes->data() + reader->at, length);
  reader->at += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

cairo_surface_t* DecodePng(const std::string& png) {
  static const char kSignature[] = "\x89PNG\r\n\x1a\n";
  // 33 bytes cover the 8-byte signature and the whole IHDR chunk: length at 8, type at 12, width
  // at 16, height at 20.
  if (png.size() < 33 || png.compare(0, 8, kSignature, 8) != 0 || png.compare(12, 4, "IHDR") != 0) return nullptr;
  auto* header = reinterpret_cast<const BYTE*>(png.data()) + 16;
  uint64_t width = uint64_t(header[0]) << 24 | header[1] << 16 | header[2] << 8 | header[3];
  uint64_t height = uint64_t(header[4]) << 24 | header[5] << 16 | header[6] << 8 | header[7];
  if (width == 0 || height == 0 || width > 32767 || height > 32767 || width * height > kMaxPixels) return nullptr;
  PngReader reader{&png, 0};
  Surface surface(cairo_image_surface_create_from_png_stream(ReadBytes, &reader), cairo_surface_destroy);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return nullptr;
  // Copying yields ARGB32 whatever format cairo chose for the PNG; the decoded surface is freed on
  // return.
  return CopyImage(surface.get());
}

}  // namespace platform::detail::desktop
