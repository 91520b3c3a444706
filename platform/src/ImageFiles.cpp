// Image files as frames, bitmaps and icons: the decoders picked by content,
// the encoders by extension, and the pixels moved between straight frames
// and premultiplied cairo surfaces.
#include "DisplayInternal.h"
#include "GdiInternal.h"
#include "ImageCodecs.h"

#include <algorithm>
#include <cstring>

namespace platform::gdi {

// Moves pictures between ImageFrame, which holds straight ARGB words row after row without
// padding, and premultiplied cairo surfaces, where rows may be padded. SurfaceFromFrame and
// FrameFromSurface are the two crossings, and resizing, icon making and most saving pass through
// them. Loading sniffs the bytes to choose a decoder, while saving goes by the file name. The
// Win32 calls at the end build on the same steps and hand out Bitmap and Icon objects as handles
// through Insert.
cairo_surface_t* SurfaceFromFrame(const ImageFrame& frame) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, frame.width, frame.height);
  // A failed create gives an error surface, not null, so callers have to test the status as
  // CreateBitmapFromFrame does.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return surface;
  unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  for (int y = 0; y < frame.height; ++y) {
    // The stride counts bytes and may exceed width * 4, so the row is found in bytes before the
    // cast.
    auto* out = reinterpret_cast<uint32_t*>(data + size_t(y) * stride);
    const uint32_t* in = &frame.pixels[size_t(y) * frame.width];
    for (int x = 0; x < frame.width; ++x) {
      const uint32_t p = in[x], a = p >> 24;
      if (a == 255) {
        out[x] = p;
      } else {
        // Premultiplies with truncation: a channel of 200 at alpha 128 becomes 200 * 128 / 255 =
        // 100. Alpha 0 turns the whole word into 0.
        const uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
        out[x] = (a << 24) | (r << 16) | (g << 8) | b;
      }
    }
  }
  // Cairo has to be told of pixels written behind its back, or it may go on using what it knew of
  // the surface before.
  cairo_surface_mark_dirty(surface);
  return surface;
}

namespace {

// Undoes the premultiplying and overwrites every field of the frame. Pixels are read as 32-bit
// words, so the surface has to be an ARGB32 or RGB24 image.
void FrameFromSurface(cairo_surface_t* surface, ImageFrame* frame) {
  // Drawing that is still pending has to reach memory before the pixels are read.
  cairo_surface_flush(surface);
  frame->width = cairo_image_surface_get_width(surface);
  frame->height = cairo_image_surface_get_height(surface);
  frame->delayMs = 0;
  frame->pixels.resize(size_t(frame->width) * frame->height);
  const unsigned char* data = cairo_image_surface_get_data(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // The top byte of an RGB24 pixel is undefined, so alpha is taken as 255 instead of being read
  // from it.
  const bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
  for (int y = 0; y < frame->height; ++y) {
    const auto* in = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    uint32_t* out = &frame->pixels[size_t(y) * frame->width];
    for (int x = 0; x < frame->width; ++x) {
      const uint32_t p = in[x], a = opaque ? 255 : p >> 24;
      // Alpha 0 is kept away from the division below; no colour can be recovered from it, so the
      // pixel becomes plain 0.
      if (a == 255 || a == 0) {
        out[x] = a == 0 ? 0 : (p | 0xFF000000u);
      } else {
        // Rounding is not fully undone: 200 at alpha 128 was stored as 100 and returns as 100 *
        // 255 / 128 = 199. The clamp catches channels larger than their alpha, such as 200 at
        // alpha 100, which would give 510 and spill into the next channel.
        const uint32_t r = std::min(255u, ((p >> 16) & 0xFF) * 255 / a);
        const uint32_t g = std::min(255u, ((p >> 8) & 0xFF) * 255 / a);
        const uint32_t b = std::min(255u, (p & 0xFF) * 255 / a);
        out[x] = (a << 24) | (r << 16) | (g << 8) | b;
      }
    }
  }
}

// The pixels are copied into a new surface, so the frame is free to change afterwards. The hot
// spot is stored even for icons, though GetIconInfo then reports the centre instead.
HICON NewIcon(const ImageFrame& frame, bool isIcon, int hotX, int hotY) {
  auto icon = std::make_shared<Icon>();
  icon->surface = SurfaceFromFrame(frame);
  icon->isIcon = isIcon;
  icon->hotX = static_cast<DWORD>(hotX);
  icon->hotY = static_cast<DWORD>(hotY);
  return static_cast<HICON>(Insert(icon));
}

// Scales a frame to the asked size (nearest sizes of icons come from the file).
ImageFrame Resized(const ImageFrame& frame, int width, int height) {
  // Zero or less means "keep this side". The sides are independent: a 64x64 frame asked for 0x32
  // becomes 64x32, squashed and not scaled in proportion.
  if ((width <= 0 || width == frame.width) && (height <= 0 || height == frame.height)) return frame;
  if (width <= 0) width = frame.width;
  if (height <= 0) height = frame.height;
  // A size that is refused gives the frame back unscaled, so the result may differ from the size
  // asked for.
  if (!image::SaneSize(width, height)) return frame;
  cairo_surface_t* source = SurfaceFromFrame(frame);
  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(target);
  // The scale has to be set before the source, which is placed by the matrix in force at that
  // moment. Going from 64 to 32 pixels gives a factor of 0.5.
  cairo_scale(cr, double(width) / frame.width, double(height) / frame.height);
  cairo_set_source_surface(cr, source, 0, 0);
  // The filter belongs to the source pattern, so it can be set only once the source is in place.
  cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
  cairo_paint(cr);
  cairo_destroy(cr);
  ImageFrame result;
  // This also sets delayMs to 0, so a scaled frame loses its delay while an unscaled copy keeps
  // it.
  FrameFromSurface(target, &result);
  cairo_surface_destroy(target);
  cairo_surface_destroy(source);
  return result;
}

}  // namespace
}  // namespace platform::gdi

namespace platform::detail {

using namespace platform::gdi;

// Gives a surface over the bitmap's own pixels, for the area or for the whole when area is null.
// Nothing is copied, so drawing on either shows in the other. The caller destroys the view; null
// means the bitmap or the area does not qualify.
cairo_surface_t* BitmapPixelsView(HBITMAP handle, const RECT* area) {
  auto bitmap = LookupAs<Bitmap>(handle, Kind::Bitmap);
  // The view is described only by a start address and a forward stride, so bottomUp bitmaps and
  // surfaces that are not images are turned down.
  if (!bitmap || !bitmap->surface || bitmap->bottomUp ||
      cairo_surface_get_type(bitmap->surface) != CAIRO_SURFACE_TYPE_IMAGE)
    return nullptr;
  cairo_surface_t* surface = bitmap->surface;
  const cairo_format_t format = cairo_image_surface_get_format(surface);
  // Both accepted formats take four bytes a pixel, which the address arithmetic below relies on.
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return nullptr;
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  const RECT r = area ? *area : RECT{0, 0, width, height};
  // Right and bottom are exclusive: on a bitmap 100 wide, right = 100 passes and 101 fails. Areas
  // reaching outside are refused, not clipped, and so are empty ones.
  if (r.left < 0 || r.top < 0 || r.right > width || r.bottom > height || r.right <= r.left || r.bottom <= r.top)
    return nullptr;
  cairo_surface_flush(surface);
  const int stride = cairo_image_surface_get_stride(surface);
  // With a stride of 400, an area starting at left 10, top 2 begins 2 * 400 + 10 * 4 = 840 bytes
  // in.
  unsigned char* data = cairo_image_surface_get_data(surface) + size_t(r.top) * stride + size_t(r.left) * 4;
  // The stride stays that of the whole bitmap, so each step down in the view skips the pixels
  // outside the area.
  cairo_surface_t* view = cairo_image_surface_create_for_data(data, format, r.right - r.left, r.bottom - r.top, stride);
  // The bitmap object, not only its surface: a DIB section owns its pixel
  // memory itself.
  static cairo_user_data_key_t owner;
  // Cairo can carry only a plain pointer, so the share in the bitmap sits on the heap. Cairo runs
  // the deleter when the view's last reference goes, which keeps the pixels alive until then.
  auto* keep = new std::shared_ptr<Bitmap>(bitmap);
  if (cairo_surface_status(view) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_set_user_data(view, &owner, keep,
                                  [](void* p) { delete static_cast<std::shared_ptr<Bitmap>*>(p); }) !=
          CAIRO_STATUS_SUCCESS) {
    // The deleter was not attached on either failure, so the share is released by hand here.
    delete keep;
    cairo_surface_destroy(view);
    return nullptr;
  }
  return view;
}

}  // namespace platform::detail

namespace platform {

using namespace platform::gdi;

// On success frames holds at least one entry; on failure it is empty and reason, if given, says
// why. GIF fills frames directly, the other formats fill one.
bool DecodeImageFrames(const void* bytes, size_t size, std::vector<ImageFrame>* frames, std::string* reason) {
  frames->clear();
  std::string why;
  const auto* data = static_cast<const uint8_t*>(bytes);
  ImageFrame one;
  bool ok = false;
  switch (image::Sniff(data, size)) {
    case image::Format::Png: ok = image::DecodePng(data, size, &one, &why); break;
    case image::Format::Jpeg: ok = image::DecodeJpeg(data, size, &one, &why); break;
    case image::Format::Gif: ok = image::DecodeGif(data, size, frames, &why); break;
    // No size is asked for and the hot spot is dropped; LoadImageW calls DecodeIco itself when it
    // needs them.
    case image::Format::Ico: ok = image::DecodeIco(data, size, 0, 0, &one, nullptr, nullptr, &why); break;
    case image::Format::Bmp: {
      image::Bmp bmp;
      ok = image::DecodeBmp(data, size, &bmp, &why);
      if (!ok) break;
      one.width = bmp.width;
      one.height = bmp.height;
      one.pixels = std::move(bmp.pixels);
      // Up to 8 bits the pixels are palette indices and are replaced here by opaque colours.
      if (bmp.bpp <= 8) {
        for (uint32_t& p : one.pixels) {
          // An index past the palette falls back to entry 0, as 200 would with 16 entries. A
          // colour of red 255, green 128, blue 0 becomes 0xFFFF8000.
          const RGBQUAD& c = bmp.palette[p < bmp.palette.size() ? p : 0];
          p = 0xFF000000u | (uint32_t(c.rgbRed) << 16) | (uint32_t(c.rgbGreen) << 8) | c.rgbBlue;
        }
      } else if (bmp.bpp == 32 &&
                 std::all_of(one.pixels.begin(), one.pixels.end(), [](uint32_t p) { return p >> 24 == 0; })) {
        // 32-bit BMPs mostly leave the fourth byte unused.
        for (uint32_t& p : one.pixels) p |= 0xFF000000u;
      }
      break;
    }
    default: why = "unknown image format"; break;
  }
  if (ok && frames->empty()) frames->push_back(std::move(one));
  if (!ok) {
    // A decoder may have added frames before it failed; they are not passed on.
    frames->clear();
    if (reason) *reason = why;
  }
  return ok;
}

bool LoadImageFrames(const std::wstring& path, std::vector<ImageFrame>* frames, std::string* reason) {
  std::vector<uint8_t> data;
  std::string why;
  // Decoding runs only after a successful read, and both steps report through the same why.
  const bool ok = image::ReadWholeFile(path, &data, &why) && DecodeImageFrames(data.data(), data.size(), frames, &why);
  if (!ok) {
    // Needed when the read fails: the decoder never ran, so the caller's old frames would still be
    // there.
    frames->clear();
    image::Log(path, why);
    if (reason) *reason = why;
  }
  return ok;
}

// The picture is encoded completely in memory before the file is written, so an encoding failure
// leaves an existing file untouched.
bool SaveImageFile(const std::wstring& path, const ImageFrame& frame, std::string* reason) {
  std::string why;
  std::vector<uint8_t> data;
  bool ok = false;
  // The encoders get only frames whose pixel count matches their size exactly.
  if (frame.width <= 0 || frame.height <= 0 || frame.pixels.size() != size_t(frame.width) * frame.height) {
    why = "empty image";
  } else {
    switch (image::FormatOfName(path)) {
      case image::Format::Png:
        // The alpha argument is true as soon as one pixel is not fully opaque.
        ok = image::EncodePng(frame, !std::all_of(frame.pixels.begin(), frame.pixels.end(),
                                                  [](uint32_t p) { return p >> 24 == 0xFF; }),
                              &data, &why);
        break;
      case image::Format::Jpeg: ok = image::EncodeJpeg(frame, 90, &data, &why); break;
      case image::Format::Bmp: {
        image::Bmp bmp;
        bmp.width = frame.width;
        bmp.height = frame.height;
        const bool opaque =
            std::all_of(frame.pixels.begin(), frame.pixels.end(), [](uint32_t p) { return p >> 24 == 0xFF; });
        // A single pixel with alpha 254 is enough to choose 32 bits, since 24 would drop the
        // alpha.
        bmp.bpp = opaque ? 24 : 32;
        bmp.pixels = frame.pixels;
        data = image::EncodeBmp(bmp);
        // EncodeBmp has no status of its own; empty output is its failure.
        ok = !data.empty();
        if (!ok) why = "too large for BMP";
        break;
      }
      default: why = "no encoder for this file name"; break;
    }
  }
  ok = ok && image::WriteWholeFile(path, data, &why);
  if (!ok) {
    image::Log(path, why);
    if (reason) *reason = why;
  }
  return ok;
}

HBITMAP CreateBitmapFromFrame(const ImageFrame& frame) {
  // SurfaceFromFrame reads rows without checking bounds, so the pixel count has to be verified
  // before it is called.
  if (!image::SaneSize(frame.width, frame.height) || frame.pixels.size() != size_t(frame.width) * frame.height)
    return nullptr;
  auto bitmap = std::make_shared<Bitmap>();
  bitmap->surface = SurfaceFromFrame(frame);
  // Tested before Insert, so that no handle is given out for an error surface.
  if (cairo_surface_status(bitmap->surface) != CAIRO_STATUS_SUCCESS) return nullptr;
  bitmap->width = frame.width;
  bitmap->height = frame.height;
  return static_cast<HBITMAP>(Insert(bitmap));
}

// An opaque bitmap going to a PNG name is written straight from its surface; everything else is
// copied to a frame and saved by SaveImageFile.
bool SaveBitmapFile(const std::wstring& path, HBITMAP handle, std::string* reason) {
  cairo_surface_t* surface = detail::BitmapSurface(handle);
  if (!surface) {
    if (reason) *reason = "not a bitmap";
    return false;
  }
  cairo_surface_flush(surface);
  const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
  // Rows are stepped in words: a stride of 400 bytes is 100 words, even if the width is only 99.
  const size_t rowWords = size_t(cairo_image_surface_get_stride(surface)) / 4;
  const auto* pixels = reinterpret_cast<const uint32_t*>(cairo_image_surface_get_data(surface));
  bool opaque = cairo_image_surface_get_format(surface) == CAIRO_FORMAT_RGB24;
  if (!opaque && cairo_image_surface_get_format(surface) == CAIRO_FORMAT_ARGB32) {
    opaque = true;
    // Stops at the first row that has a pixel not fully opaque.
    for (int y = 0; y < height && opaque; ++y) {
      const uint32_t* row = pixels + size_t(y) * rowWords;
      opaque = std::all_of(row, row + width, [](uint32_t p) { return p >> 24 == 0xFF; });
    }
  }
  bool ok;
  if (opaque && width > 0 && height > 0 && image::FormatOfName(path) == image::Format::Png) {
    // Opaque premultiplied pixels are straight ones: the rows go out as they
    // are, and the encoded bytes straight into the file.
    std::string why;
    ok = image::WritePngRows(path, pixels, rowWords, width, height, false, &why);
    // This branch bypasses SaveImageFile, which does its own logging and fills reason, so both are
    // done here.
    if (!ok) image::Log(path, why);
    if (!ok && reason) *reason = why;
  } else {
    ImageFrame frame;
    FrameFromSurface(surface, &frame);
    ok = SaveImageFile(path, frame, reason);
  }
  cairo_surface_destroy(surface);
  return ok;
}

// Makes a second bitmap handle for part of a bitmap, sharing its pixels. The source bitmap stays
// alive through the view even after its own handle is gone.
HBITMAP CreateBitmapView(HBITMAP handle, const RECT& area) {
  auto source = LookupAs<Bitmap>(handle, Kind::Bitmap);
  cairo_surface_t* pixels = detail::BitmapPixelsView(handle, &area);
  // The handle is looked up twice, independently, so either result may be missing; a view without
  // its source is destroyed, not leaked.
  if (!source || !pixels) {
    if (pixels) cairo_surface_destroy(pixels);
    return nullptr;
  }
  auto view = std::make_shared<Bitmap>();
  view->surface = pixels;
  view->width = cairo_image_surface_get_width(pixels);
  view->height = cairo_image_surface_get_height(pixels);
  // The depth comes from the source bitmap because the shared surface is 32 bits wide in any case.
  view->bitsPerPixel = source->bitsPerPixel;
  return static_cast<HBITMAP>(Insert(view));
}

// Copies the pixels, so later drawing on the bitmap does not reach the frame. On false the frame
// is left as it was.
bool FrameFromBitmap(HBITMAP handle, ImageFrame* frame) {
  cairo_surface_t* surface = detail::BitmapSurface(handle);
  if (!surface) return false;
  FrameFromSurface(surface, frame);
  cairo_surface_destroy(surface);
  return true;
}

}  // namespace platform

using namespace platform::gdi;

HANDLE WINAPI LoadImageW(HINSTANCE, LPCWSTR name, UINT type, int width, int height, UINT flags) {
  // Only files are supported, not resources of a module. The types run from IMAGE_BITMAP 0 to
  // IMAGE_CURSOR 2, so 3 and above are refused.
  if (!name || !(flags & LR_LOADFROMFILE) || type > IMAGE_CURSOR) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  const std::wstring path(name);
  std::vector<uint8_t> data;
  std::string why;
  std::vector<platform::ImageFrame> frames;
  platform::ImageFrame frame;
  int hotX = 0, hotY = 0;
  bool ok = platform::image::ReadWholeFile(path, &data, &why);
  // For icons and cursors the wanted size goes to the decoder, which can then choose among the
  // pictures in the file and report the hot spot. Other formats keep the hot spot at 0, 0.
  if (ok && type != IMAGE_BITMAP && platform::image::Sniff(data.data(), data.size()) == platform::image::Format::Ico) {
    ok = platform::image::DecodeIco(data.data(), data.size(), width, height, &frame, &hotX, &hotY, &why);
  } else if (ok) {
    ok = platform::DecodeImageFrames(data.data(), data.size(), &frames, &why);
    // An animation gives only its first frame. Success guarantees there is one.
    if (ok) frame = std::move(frames.front());
  }
  if (!ok) {
    platform::image::Log(path, why);
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // The picture chosen from an icon file may still be of another size, so it is scaled here as
  // well.
  frame = Resized(frame, width, height);
  if (type == IMAGE_BITMAP) return platform::CreateBitmapFromFrame(frame);
  return NewIcon(frame, type == IMAGE_ICON, hotX, hotY);
}

HICON WINAPI CreateIconIndirect(PICONINFO info) {
  if (!info) return nullptr;
  platform::ImageFrame color;
  if (!info->hbmColor || !platform::FrameFromBitmap(info->hbmColor, &color)) return nullptr;
  // A colour bitmap without alpha takes its transparency from the mask
  // (set bits are transparent).
  platform::ImageFrame mask;
  // One pixel that is not opaque is enough for the colour bitmap's own alpha to count and the mask
  // to be ignored.
  const bool anyAlpha = std::any_of(color.pixels.begin(), color.pixels.end(), [](uint32_t p) { return p >> 24 != 0xFF; });
  if (!anyAlpha && info->hbmMask && platform::FrameFromBitmap(info->hbmMask, &mask) && mask.width == color.width &&
      mask.height >= color.height) {
    // Equal widths make index i the same pixel in both frames. A mask may be taller: with 32x32
    // colours and a 32x64 mask only its first 1024 pixels are read.
    for (size_t i = 0; i < color.pixels.size(); ++i)
      if ((mask.pixels[i] & 0xFFFFFF) != 0) color.pixels[i] = 0;
  }
  return NewIcon(color, info->fIcon != FALSE, static_cast<int>(info->xHotspot), static_cast<int>(info->yHotspot));
}

BOOL WINAPI GetIconInfo(HICON handle, PICONINFO info) {
  auto icon = LookupAs<Icon>(handle, Kind::Icon);
  if (!icon || !info) return FALSE;
  info->fIcon = icon->isIcon ? TRUE : FALSE;
  // Icons report their centre, 16 for a width of 32; cursors report the stored hot spot.
  info->xHotspot = icon->isIcon ? cairo_image_surface_get_width(icon->surface) / 2 : icon->hotX;
  info->yHotspot = icon->isIcon ? cairo_image_surface_get_height(icon->surface) / 2 : icon->hotY;
  info->hbmColor = platform::detail::CreateBitmapFromSurface(icon->surface);
  // The caller owns both bitmaps; the mask is all shown (alpha carries the shape).
  const int w = cairo_image_surface_get_width(icon->surface), h = cairo_image_surface_get_height(icon->surface);
  auto mask = NewBitmap(w, h, true);
  info->hbmMask = mask ? static_cast<HBITMAP>(Insert(mask)) : nullptr;
  return TRUE;
}

BOOL WINAPI DestroyIcon(HICON handle) { return Erase(handle, Kind::Icon) ? TRUE : FALSE; }

BOOL WINAPI DrawIconEx(HDC handle, int x, int y, HICON iconHandle, int width, int height, UINT, HBRUSH, UINT flags) {
  auto dc = LookupDc(handle);
  auto icon = LookupAs<Icon>(iconHandle, Kind::Icon);
  if (!dc || !icon) return FALSE;
  const int w = cairo_image_surface_get_width(icon->surface), h = cairo_image_surface_get_height(icon->surface);
  // Zero or less selects the icon's own size on that side.
  if (width <= 0) width = w;
  if (height <= 0) height = h;
  cairo_t* cr = Begin(*dc);
  if (!cr) return FALSE;
  cairo_translate(cr, x, y);
  // Scaling after translating leaves x and y in the DC's units, while everything below is measured
  // in icon pixels. Drawing 32 pixels at width 64 scales by 2.
  cairo_scale(cr, double(width) / w, double(height) / h);
  cairo_set_source_surface(cr, icon->surface, 0, 0);
  // At its own size the icon is copied pixel for pixel; smoothing is used only when it is scaled.
  cairo_pattern_set_filter(cairo_get_source(cr), width == w && height == h ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
  // The clip matters for the SOURCE operator below, which would otherwise clear everything outside
  // the icon too.
  cairo_rectangle(cr, 0, 0, w, h);
  cairo_clip(cr);
  // DI_IMAGE alone replaces the target pixels, alpha included; other flags, DI_NORMAL among them,
  // blend the icon over them.
  if ((flags & DI_NORMAL) == DI_IMAGE) cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  End(*dc);
  return TRUE;
}

BOOL WINAPI DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL); }
