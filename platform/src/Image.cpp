#include "atlimage.h"

#include <algorithm>
#include <cstring>
#include <cwctype>
#include <string>

#include <png.h>

#include "win/file.h"

namespace {

constexpr int kMaxSide = 32768;
constexpr int64_t kMaxPixels = int64_t(1) << 27;

uint32_t Read32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

size_t Stride(int width, int bpp) { return ((static_cast<size_t>(width) * bpp + 31) / 32) * 4; }

bool ValidBpp(int bpp) { return bpp == 1 || bpp == 4 || bpp == 8 || bpp == 24 || bpp == 32; }

enum class Format { Bmp, Png, Unknown };

Format FormatOf(const std::wstring& name) {
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos) return Format::Unknown;
  std::wstring ext = name.substr(dot + 1);
  for (auto& c : ext) c = static_cast<wchar_t>(towlower(c));
  if (ext == L"bmp" || ext == L"dib") return Format::Bmp;
  if (ext == L"png") return Format::Png;
  return Format::Unknown;
}

uint32_t Argb(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
  return (uint32_t(a) << 24) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}

}  // namespace

BOOL CImage::Create(int width, int height, int bpp, DWORD) {
  Destroy();
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || !ValidBpp(bpp) ||
      int64_t(width) * height > kMaxPixels)
    return FALSE;
  width_ = width;
  height_ = height;
  bpp_ = bpp;
  palette_.assign(IsIndexed() ? size_t(1) << bpp : 0, RGBQUAD{0, 0, 0, 0});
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
  FILE* file = platform::FOpen(std::wstring_view(fileName ? fileName : L""), "rb");
  if (!file) return E_FAIL;
  uint8_t magic[8] = {};
  const size_t got = fread(magic, 1, sizeof(magic), file);
  rewind(file);
  bool ok = false;
  if (got == 8 && png_sig_cmp(magic, 0, 8) == 0) {
    ok = ReadPng(file);
  } else if (got >= 2 && magic[0] == 'B' && magic[1] == 'M') {
    std::vector<uint8_t> data;
    uint8_t chunk[65536];
    for (size_t n; (n = fread(chunk, 1, sizeof(chunk), file)) > 0;) data.insert(data.end(), chunk, chunk + n);
    ok = ReadBmp(data);
  }
  platform::FClose(file);
  if (!ok) Destroy();
  return ok ? S_OK : E_FAIL;
}

HRESULT CImage::Save(LPCWSTR fileName) const {
  const std::wstring name(fileName ? fileName : L"");
  const Format format = FormatOf(name);
  if (IsNull() || format == Format::Unknown) return E_FAIL;
  std::vector<uint8_t> bmp;
  if (format == Format::Bmp && !WriteBmp(bmp)) return E_FAIL;
  FILE* file = platform::FOpen(std::wstring_view(name), "wb");
  if (!file) return E_FAIL;
  bool ok = format == Format::Bmp ? fwrite(bmp.data(), 1, bmp.size(), file) == bmp.size() : WritePng(file);
  ok = platform::FClose(file) == 0 && ok;
  return ok ? S_OK : E_FAIL;
}

bool CImage::ReadBmp(const std::vector<uint8_t>& data) {
  if (data.size() < 54) return false;
  const uint32_t offset = Read32(&data[10]);
  const uint32_t headerSize = Read32(&data[14]);
  if (headerSize < 40 || 14 + uint64_t(headerSize) > data.size()) return false;
  const int32_t width = static_cast<int32_t>(Read32(&data[18]));
  const int32_t rawHeight = static_cast<int32_t>(Read32(&data[22]));
  const int bpp = Read16(&data[28]);
  const uint32_t compression = Read32(&data[30]);
  const uint32_t colorsUsed = Read32(&data[46]);
  // Uncompressed only; 32-bit bit fields are taken as the usual BGRA layout.
  if (!(compression == 0 || (compression == 3 && bpp == 32))) return false;
  if (rawHeight == INT32_MIN || !Create(width, rawHeight < 0 ? -rawHeight : rawHeight, bpp)) return false;
  const bool topDown = rawHeight < 0;

  if (IsIndexed()) {
    const size_t entries = colorsUsed == 0 || colorsUsed > palette_.size() ? palette_.size() : colorsUsed;
    const uint64_t paletteAt = 14 + uint64_t(headerSize);
    if (paletteAt + entries * 4 > data.size()) return false;
    for (size_t i = 0; i < entries; ++i) {
      const uint8_t* p = &data[paletteAt + i * 4];
      palette_[i] = RGBQUAD{p[0], p[1], p[2], 0};
    }
  }
  const size_t stride = Stride(width_, bpp_);
  if (uint64_t(offset) + uint64_t(stride) * height_ > data.size()) return false;
  for (int row = 0; row < height_; ++row) {
    const uint8_t* src = &data[offset + stride * row];
    const int y = topDown ? row : height_ - 1 - row;
    for (int x = 0; x < width_; ++x) {
      uint32_t& pixel = pixels_[Index(x, y)];
      switch (bpp_) {
        case 1: pixel = (src[x / 8] >> (7 - x % 8)) & 1; break;
        case 4: pixel = (src[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F; break;
        case 8: pixel = src[x]; break;
        case 24: pixel = Argb(0xFF, src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
        default: pixel = Argb(src[4 * x + 3], src[4 * x + 2], src[4 * x + 1], src[4 * x]); break;
      }
    }
  }
  return true;
}

bool CImage::WriteBmp(std::vector<uint8_t>& out) const {
  const size_t stride = Stride(width_, bpp_);
  const uint32_t offset = static_cast<uint32_t>(14 + 40 + palette_.size() * 4);
  const uint64_t total = offset + uint64_t(stride) * height_;
  if (total > UINT32_MAX) return false;
  out.reserve(static_cast<size_t>(total));
  out.push_back('B');
  out.push_back('M');
  Put32(out, static_cast<uint32_t>(total));
  Put32(out, 0);
  Put32(out, offset);
  Put32(out, 40);
  Put32(out, static_cast<uint32_t>(width_));
  Put32(out, static_cast<uint32_t>(height_));
  Put16(out, 1);
  Put16(out, static_cast<uint16_t>(bpp_));
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(stride * height_));
  Put32(out, 2835);  // 72 dpi
  Put32(out, 2835);
  Put32(out, static_cast<uint32_t>(palette_.size()));
  Put32(out, 0);
  for (const RGBQUAD& c : palette_) {
    out.push_back(c.rgbBlue);
    out.push_back(c.rgbGreen);
    out.push_back(c.rgbRed);
    out.push_back(0);
  }
  std::vector<uint8_t> row(stride);
  for (int y = height_ - 1; y >= 0; --y) {
    std::fill(row.begin(), row.end(), 0);
    for (int x = 0; x < width_; ++x) {
      const uint32_t pixel = pixels_[Index(x, y)];
      switch (bpp_) {
        case 1: row[x / 8] |= static_cast<uint8_t>((pixel & 1) << (7 - x % 8)); break;
        case 4: row[x / 2] |= static_cast<uint8_t>((pixel & 0x0F) << (x % 2 ? 0 : 4)); break;
        case 8: row[x] = static_cast<uint8_t>(pixel); break;
        case 24: std::memcpy(&row[3 * x], &pixel, 3); break;  // little-endian: B, G, R
        default: std::memcpy(&row[4 * x], &pixel, 4); break;
      }
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  return true;
}

bool CImage::ReadPng(FILE* file) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_stdio(&image, file)) return false;
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_BGRA;
  if (!Create(static_cast<int>(image.width), static_cast<int>(image.height), alpha ? 32 : 24)) {
    png_image_free(&image);
    return false;
  }
  std::vector<uint8_t> buffer(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, buffer.data(), 0, nullptr)) return false;
  for (size_t i = 0; i < pixels_.size(); ++i) {
    const uint8_t* p = &buffer[4 * i];
    pixels_[i] = Argb(p[3], p[2], p[1], p[0]);
  }
  return true;
}

bool CImage::WritePng(FILE* file) const {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width_);
  image.height = static_cast<png_uint_32>(height_);
  image.format = bpp_ == 32 ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  const size_t channels = bpp_ == 32 ? 4 : 3;
  std::vector<uint8_t> buffer(pixels_.size() * channels);
  for (size_t i = 0; i < pixels_.size(); ++i) {
    const int x = static_cast<int>(i % width_);
    const int y = static_cast<int>(i / width_);
    const COLORREF rgb = GetPixel(x, y);
    uint8_t* p = &buffer[channels * i];
    p[0] = GetBValue(rgb);
    p[1] = GetGValue(rgb);
    p[2] = GetRValue(rgb);
    if (channels == 4) p[3] = static_cast<uint8_t>(pixels_[i] >> 24);
  }
  return png_image_write_to_stdio(&image, file, 0, buffer.data(), 0, nullptr) != 0;
}

void CImage::GetColorTable(UINT firstColor, UINT count, RGBQUAD* colors) const {
  for (UINT i = 0; i < count && firstColor + i < palette_.size(); ++i) colors[i] = palette_[firstColor + i];
}

void CImage::SetColorTable(UINT firstColor, UINT count, const RGBQUAD* colors) {
  for (UINT i = 0; i < count && firstColor + i < palette_.size(); ++i) palette_[firstColor + i] = colors[i];
}

COLORREF CImage::GetPixel(int x, int y) const {
  if (!Inside(x, y)) return CLR_INVALID;
  const uint32_t pixel = pixels_[Index(x, y)];
  if (IsIndexed()) {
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
    pixel = (pixel & 0xFF000000u) | Argb(0, static_cast<uint8_t>(r), static_cast<uint8_t>(g), static_cast<uint8_t>(b));
    return;
  }
  int best = 0;
  int bestDistance = INT32_MAX;
  for (size_t i = 0; i < palette_.size(); ++i) {
    const int dr = palette_[i].rgbRed - r, dg = palette_[i].rgbGreen - g, db = palette_[i].rgbBlue - b;
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) bestDistance = distance, best = static_cast<int>(i);
  }
  pixel = static_cast<uint32_t>(best);
}
