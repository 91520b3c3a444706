/*
 * Holds a picture as one 32-bit value per pixel plus a palette for indexed depths, and moves it
 * between memory and files. An indexed pixel is a palette position; any other is alpha, red,
 * green, blue from the top byte down. Loading picks the decoder from the file's content, while
 * saving picks the encoder from its name. Creating and loading discard the old picture first, so a
 * failure leaves the image empty.
 */
#include "atlimage.h"

#include <algorithm>
#include <climits>
#include <string>

#include "ImageCodecs.h"

namespace image = platform::image;

BOOL CImage::Create(int width, int height, int bpp, DWORD) {
  Destroy();
  if (!image::SaneSize(width, height) || !(bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32))
    return FALSE;
  width_ = width;
  height_ = height;
  bpp_ = bpp;
  // The depth must be stored before this, since IsIndexed takes no argument and can judge only by
  // the members. A depth of 4 gives 16 black entries.
  palette_.assign(IsIndexed() ? size_t(1) << bpp : 0, RGBQUAD{0, 0, 0, 0});
  // Pixels start as palette entry 0 or as opaque black. The cast makes the product size_t, so it
  // is not computed in int.
  pixels_.assign(static_cast<size_t>(width) * height, IsIndexed() ? 0u : 0xFF000000u);
  return TRUE;
}

void CImage::Destroy() {
  width_ = height_ = bpp_ = 0;
  palette_.clear();
  pixels_.clear();
}

HRESULT CImage::Load(LPCWSTR fileName) {
  Destroy();
  const std::wstring path(fileName ? fileName : L"");
  std::vector<uint8_t> data;
  std::string reason;
  if (!image::ReadWholeFile(path, &data, &reason)) {
    image::Log(path, reason);
    return E_FAIL;
  }
  if (image::Sniff(data.data(), data.size()) == image::Format::Bmp) {
    // BMPs keep their depth and colour table.
    image::Bmp bmp;
    if (!image::DecodeBmp(data.data(), data.size(), &bmp, &reason)) {
      image::Log(path, reason);
      return E_FAIL;
    }
    width_ = bmp.width;
    height_ = bmp.height;
    bpp_ = bmp.bpp;
    palette_ = std::move(bmp.palette);
    pixels_ = std::move(bmp.pixels);
    return S_OK;
  }
  std::vector<platform::ImageFrame> frames;
  bool alpha = false;
  // PNG goes to its own decoder because that call also reports an alpha channel. The resize must
  // come first, as the decoder writes into frame 0.
  const bool ok = image::Sniff(data.data(), data.size()) == image::Format::Png
                      ? (frames.resize(1), image::DecodePng(data.data(), data.size(), &frames[0], &reason, &alpha))
                      : platform::DecodeImageFrames(data.data(), data.size(), &frames, &reason);
  if (!ok) {
    image::Log(path, reason);
    return E_FAIL;
  }
  // Only the first frame is kept; later ones go away with the vector.
  platform::ImageFrame& frame = frames.front();
  // A PNG with an alpha channel stays 32-bit; other pictures when they need it.
  if (!alpha) alpha = !std::all_of(frame.pixels.begin(), frame.pixels.end(), [](uint32_t p) { return p >> 24 == 0xFF; });
  width_ = frame.width;
  height_ = frame.height;
  // One pixel with a top byte of 0xFE is enough to make the image 32-bit.
  bpp_ = alpha ? 32 : 24;
  pixels_ = std::move(frame.pixels);
  return S_OK;
}

HRESULT CImage::Save(LPCWSTR fileName) const {
  const std::wstring path(fileName ? fileName : L"");
  const image::Format format = image::FormatOfName(path);
  if (IsNull() || (format != image::Format::Bmp && format != image::Format::Png && format != image::Format::Jpeg))
    return E_FAIL;
  std::string reason;
  if (format == image::Format::Bmp) {
    image::Bmp bmp;
    bmp.width = width_;
    bmp.height = height_;
    bmp.bpp = bpp_;
    bmp.palette = palette_;
    bmp.pixels = pixels_;
    const std::vector<uint8_t> data = image::EncodeBmp(bmp);
    if (data.empty() || !image::WriteWholeFile(path, data, &reason)) {
      // An empty encoding comes without a reason, hence the fallback text.
      image::Log(path, reason.empty() ? "too large for BMP" : reason);
      return E_FAIL;
    }
    return S_OK;
  }
  // PNG and JPEG take the pixels expanded; only 32-bit images keep alpha.
  platform::ImageFrame frame;
  frame.width = width_;
  frame.height = height_;
  frame.pixels.resize(pixels_.size());
  for (size_t i = 0; i < pixels_.size(); ++i) {
    // GetPixel turns palette indices into colours. With a width of 10, i = 23 reads x 3, y 2.
    const COLORREF rgb = GetPixel(static_cast<int>(i % width_), static_cast<int>(i / width_));
    const uint32_t alpha = bpp_ == 32 ? pixels_[i] >> 24 : 0xFF;
    // COLORREF keeps red in its low byte, so the channels are reordered: opaque red goes from
    // 0x000000FF to 0xFFFF0000.
    frame.pixels[i] = (alpha << 24) | (uint32_t(GetRValue(rgb)) << 16) | (uint32_t(GetGValue(rgb)) << 8) | GetBValue(rgb);
  }
  if (format == image::Format::Png) {
    std::vector<uint8_t> data;
    if (image::EncodePng(frame, bpp_ == 32, &data, &reason) && image::WriteWholeFile(path, data, &reason)) return S_OK;
    image::Log(path, reason);
    return E_FAIL;
  }
  return platform::SaveImageFile(path, frame, &reason) ? S_OK : E_FAIL;
}

void CImage::GetColorTable(UINT firstColor, UINT count, RGBQUAD* colors) const {
  // Stops at the palette's end: with 16 entries, firstColor 14 and count 4, two are copied and the
  // rest of the caller's array stays as it was.
  for (UINT i = 0; i < count && firstColor + i < palette_.size(); ++i) colors[i] = palette_[firstColor + i];
}

void CImage::SetColorTable(UINT firstColor, UINT count, const RGBQUAD* colors) {
  for (UINT i = 0; i < count && firstColor + i < palette_.size(); ++i) palette_[firstColor + i] = colors[i];
}

COLORREF CImage::GetPixel(int x, int y) const {
  if (!Inside(x, y)) return CLR_INVALID;
  const uint32_t pixel = pixels_[Index(x, y)];
  if (IsIndexed()) {
    // A pixel can exceed a short palette, such as index 20 with 16 entries; it reads as black.
    if (pixel >= palette_.size()) return RGB(0, 0, 0);
    const RGBQUAD& c = palette_[pixel];
    return RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
  }
  return RGB((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
}

void CImage::SetPixel(int x, int y, COLORREF color) {
  if (!Inside(x, y)) return;
  const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
  uint32_t& pixel = pixels_[Index(x, y)];
  if (!IsIndexed()) {
    // COLORREF carries no alpha, so the pixel keeps the one it had.
    pixel = (pixel & 0xFF000000u) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
    return;
  }
  int best = 0;
  int bestDistance = INT32_MAX;
  for (size_t i = 0; i < palette_.size(); ++i) {
    const int dr = palette_[i].rgbRed - r, dg = palette_[i].rgbGreen - g, db = palette_[i].rgbBlue - b;
    const int distance = dr * dr + dg * dg + db * db;
    // Picks the entry with the smallest squared RGB distance, at most 3 * 255 * 255 = 195075. The
    // strict comparison lets the lowest index win ties, so with the all-black palette from Create
    // any colour becomes index 0 until SetColorTable fills it.
    if (distance < bestDistance) bestDistance = distance, best = static_cast<int>(i);
  }
  pixel = static_cast<uint32_t>(best);
}
