// The platform's image class: an in-memory bitmap of 1, 4, 8 (with a colour
// table), 24 or 32 bits per pixel. Loads BMP, PNG, JPEG, GIF (its first
// frame) and ICO files by their content; saves BMP, PNG and JPEG by the
// file's extension. Pictures other than BMP load as 32-bit images (24-bit
// when fully opaque); palette images save to PNG and JPEG expanded. A file
// that does not load leaves the image empty and logs why.
#pragma once

#include <cstdint>
#include <vector>

#include "windows.h"

class CImage {
 public:
  CImage() = default;

  // A blank (black, or palette entry 0) image; bpp 1, 4, 8, 24 or 32.
  BOOL Create(int width, int height, int bpp, DWORD flags = 0);
  HRESULT Load(LPCWSTR fileName);
  // E_FAIL for an empty image, an unknown extension or a write error.
  // JPEG keeps no alpha.
  HRESULT Save(LPCWSTR fileName) const;
  void Destroy();

  bool IsNull() const { return width_ == 0; }
  int GetWidth() const { return width_; }
  int GetHeight() const { return height_; }
  int GetBPP() const { return bpp_; }
  bool IsIndexed() const { return bpp_ <= 8 && bpp_ > 0; }
  int GetMaxColorTableEntries() const { return IsIndexed() ? 1 << bpp_ : 0; }
  void GetColorTable(UINT firstColor, UINT count, RGBQUAD* colors) const;
  void SetColorTable(UINT firstColor, UINT count, const RGBQUAD* colors);

  // COLORREF (0x00BBGGRR); outside the image GetPixel gives CLR_INVALID.
  COLORREF GetPixel(int x, int y) const;
  // Palette images take the nearest entry of their colour table.
  void SetPixel(int x, int y, COLORREF color);

 private:
  bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  size_t Index(int x, int y) const { return static_cast<size_t>(y) * width_ + x; }

  int width_ = 0;
  int height_ = 0;
  int bpp_ = 0;
  std::vector<RGBQUAD> palette_;
  // One entry per pixel, rows top-down: the palette index of indexed images,
  // else 0xAARRGGBB.
  std::vector<uint32_t> pixels_;
};

