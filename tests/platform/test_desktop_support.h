// Pieces shared by the desktop services' tests: global blocks of text, small
// pictures as packed DIBs and PNG files, and a window to own things.
#pragma once

#include <windows.h>

#include <cairo.h>

#include <cstring>
#include <string>
#include <vector>

// Turns a list of straight-alpha pixels into packed DIBs and cairo surfaces and reads both back
// into such a list, so that SamePixels can compare the results. Lists run row by row from the top,
// with pixel (x, y) at y * width + x; each converter handles its format's own row order, channel
// order and alpha. Text travels through Block into global memory and back through UnicodeOf and
// BytesOf, which copy it and leave the handle with the caller.
typedef struct _cairo_surface cairo_surface_t;
namespace platform::detail {
// The layer's bitmaps behind the GDI (null until the GDI is part of it).
HBITMAP CreateBitmapFromSurface(cairo_surface_t* surface);
cairo_surface_t* BitmapSurface(HBITMAP bitmap);
}  // namespace platform::detail

namespace desktoptest {

struct Pixel {
  unsigned char r, g, b, a;
  bool operator==(const Pixel& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

// 3 x 2, one half-transparent pixel.
inline std::vector<Pixel> SamplePixels() {
  return {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 255, 255}, {0, 0, 0, 255}, {200, 100, 50, 128}};
}
constexpr int kSampleWidth = 3, kSampleHeight = 2;

inline HGLOBAL Block(const void* data, size_t size) {
  // Movable memory is known by a handle, not an address, so it must be locked to be filled. It is
  // returned unlocked and belongs to the caller.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  std::memcpy(GlobalLock(memory), data, size);
  GlobalUnlock(memory);
  return memory;
}
// One more character is copied for the terminator, which UnicodeOf needs to find the end: "ab"
// takes three wchar_t.
inline HGLOBAL UnicodeBlock(const std::wstring& text) { return Block(text.c_str(), (text.size() + 1) * sizeof(wchar_t)); }
inline HGLOBAL AnsiBlock(const std::string& bytes) { return Block(bytes.c_str(), bytes.size() + 1); }

inline std::wstring UnicodeOf(HANDLE memory) {
  auto* text = static_cast<const wchar_t*>(GlobalLock(memory));
  std::wstring result = text ? text : L"";
  GlobalUnlock(memory);
  return result;
}
inline std::string BytesOf(HANDLE memory) {
  auto* text = static_cast<const char*>(GlobalLock(memory));
  // Reading stops at the first zero byte, and a handle that cannot be locked gives the same result
  // as empty text.
  std::string result = text ? text : "";
  GlobalUnlock(memory);
  return result;
}

inline void Put32(std::string& s, uint32_t v) {
  // Lowest byte first: 0x01020304 is stored as 04 03 02 01.
  for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}
// The top byte is made unsigned before the shift, because 0x80 << 24 does not fit an int.
inline uint32_t Get32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// A packed DIB of 32 bits per pixel, bottom-up unless `topDown`.
inline std::string MakeDib(const std::vector<Pixel>& pixels, int width, int height, bool topDown = false) {
  std::string dib;
  Put32(dib, 40);
  Put32(dib, uint32_t(width));
  // A negative height is how a DIB says that its top row comes first.
  Put32(dib, uint32_t(topDown ? -height : height));
  // One plane and 32 bits per pixel. The length is given because the text contains zero bytes and
  // would otherwise end after the first byte.
  dib += std::string("\x01\x00\x20\x00", 4);
  Put32(dib, 0);
  Put32(dib, uint32_t(width * height * 4));
  for (int i = 0; i < 4; ++i) Put32(dib, 0);
  for (int row = 0; row < height; ++row) {
    // Bottom-up with height 2, the first row stored is y = 1 and the second y = 0.
    int y = topDown ? row : height - 1 - row;
    for (int x = 0; x < width; ++x) {
      const Pixel& p = pixels[size_t(y * width + x)];
      dib += char(p.b);
      dib += char(p.g);
      dib += char(p.r);
      dib += char(p.a);
    }
  }
  return dib;
}

// The pixels of a packed 32-bit DIB, top row first; empty when it is not one.
inline std::vector<Pixel> DibPixels(HANDLE memory, int* width, int* height) {
  std::vector<Pixel> pixels;
  auto* dib = static_cast<const unsigned char*>(GlobalLock(memory));
  // Byte 14 is the low byte of the bit count, read only once the block is known to hold a header.
  // On this way out *width and *height are not set.
  if (!dib || GlobalSize(memory) < 40 || dib[14] != 32) {
    GlobalUnlock(memory);
    return pixels;
  }
  *width = int(Get32(dib + 4));
  int h = int(Get32(dib + 8));
  *height = h < 0 ? -h : h;
  // The header starts with its own size, so the pixels are found that many bytes in.
  const unsigned char* bits = dib + Get32(dib);
  for (int y = 0; y < *height; ++y) {
    int row = h > 0 ? *height - 1 - y : y;
    for (int x = 0; x < *width; ++x) {
      const unsigned char* p = bits + (row * *width + x) * 4;
      pixels.push_back({p[2], p[1], p[0], p[3]});
    }
  }
  GlobalUnlock(memory);
  return pixels;
}

// The caller owns the surface and has to destroy it.
inline cairo_surface_t* SurfaceOf(const std::vector<Pixel>& pixels, int width, int height) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Pixel& p = pixels[size_t(y * width + x)];
      // Cairo stores colour multiplied by alpha. The sample's {200, 100, 50, 128} becomes 100, 50,
      // 25, rounded down.
      uint32_t r = p.r * p.a / 255, g = p.g * p.a / 255, b = p.b * p.a / 255;
      // The stride counts bytes and may exceed width * 4, so it is added before the cast.
      reinterpret_cast<uint32_t*>(data + y * stride)[x] = uint32_t(p.a) << 24 | r << 16 | g << 8 | b;
    }
  }
  // Cairo must be told of pixels written behind its back.
  cairo_surface_mark_dirty(surface);
  return surface;
}

// Straight-alpha pixels of an image surface.
inline std::vector<Pixel> PixelsOf(cairo_surface_t* surface, int* width, int* height) {
  std::vector<Pixel> pixels;
  // Finishes pending drawing, so that the memory read below is current.
  cairo_surface_flush(surface);
  *width = cairo_image_surface_get_width(surface);
  *height = cairo_image_surface_get_height(surface);
  unsigned char* data = cairo_image_surface_get_data(surface);
  int stride = cairo_image_surface_get_stride(surface);
  // In RGB24 the top byte is unused and must not be read as alpha.
  bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
  for (int y = 0; y < *height; ++y) {
    for (int x = 0; x < *width; ++x) {
      uint32_t v = reinterpret_cast<uint32_t*>(data + y * stride)[x];
      unsigned a = opaque ? 255 : v >> 24;
      // Undoes the multiplication, rounding to nearest: 100 at alpha 128 gives (25500 + 64) / 128
      // = 199, not the original 200. Alpha 0 gives 0 and avoids dividing by zero.
      auto un = [&](unsigned c) { return (unsigned char)(a ? std::min(255u, (c * 255 + a / 2) / a) : 0); };
      pixels.push_back({un((v >> 16) & 255), un((v >> 8) & 255), un(v & 255), (unsigned char)a});
    }
  }
  return pixels;
}

// Pixels agree; the colour of translucent ones within one step of rounding.
inline bool SamePixels(const std::vector<Pixel>& a, const std::vector<Pixel>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Opaque colours must match exactly. Others may differ by 2, since the trip through cairo
    // loses precision; alpha itself has no tolerance.
    int tolerance = a[i].a == 255 ? 0 : 2;
    if (a[i].a != b[i].a || std::abs(a[i].r - b[i].r) > tolerance || std::abs(a[i].g - b[i].g) > tolerance ||
        std::abs(a[i].b - b[i].b) > tolerance)
      return false;
  }
  return true;
}

inline LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// A plain top-level window of the calling thread.
inline HWND MakeWindow(WNDPROC proc = PlainProc) {
  // A static initialiser runs once, and a class name can be registered only once in a process.
  static const ATOM registered = [] {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = PlainProc;
    windowClass.lpszClassName = L"DesktopTestWindow";
    return RegisterClassExW(&windowClass);
  }();
  (void)registered;
  HWND hwnd = CreateWindowExW(0, L"DesktopTestWindow", L"desktop test", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr,
                              nullptr, nullptr, nullptr);
  // The class always has PlainProc, so another procedure takes over only now and does not see the
  // messages sent during creation.
  if (proc != PlainProc) SetWindowLongPtrW(hwnd, GWLP_WNDPROC, LONG_PTR(proc));
  return hwnd;
}

}  // namespace desktoptest
