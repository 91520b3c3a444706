// Decoders and encoders of image files, shared by the GDI (bitmaps, icons),
// the image class and the file functions. Every decoder checks sizes before
// it allocates, so a malformed or hostile file costs at most the budget below.
#pragma once

#include "windows.h"

#include <cstdint>
#include <string>
#include <vector>

namespace platform::image {

// Largest picture we decode: 64 Mi pixels (256 MiB of pixels), each side at
// most 32767; all frames of an animation together get half of that.
constexpr int kMaxSide = 32767;
constexpr int64_t kMaxPixels = int64_t(1) << 26;
constexpr int64_t kMaxAnimationPixels = kMaxPixels / 2;
constexpr size_t kMaxFileBytes = size_t(256) << 20;

bool SaneSize(int64_t width, int64_t height);

// A BMP as stored: 1, 4 and 8 bits per pixel keep palette indices, deeper
// ones 0xAARRGGBB (24-bit pixels opaque); rows top-down.
struct Bmp {
  int width = 0;
  int height = 0;
  int bpp = 0;
  std::vector<RGBQUAD> palette;
  std::vector<uint32_t> pixels;
};
bool DecodeBmp(const uint8_t* data, size_t size, Bmp* bmp, std::string* reason);
std::vector<uint8_t> EncodeBmp(const Bmp& bmp);

// `alpha` (optional) tells whether the file has an alpha channel.
bool DecodePng(const uint8_t* data, size_t size, ImageFrame* frame, std::string* reason, bool* alpha = nullptr);
bool DecodeJpeg(const uint8_t* data, size_t size, ImageFrame* frame, std::string* reason);
bool DecodeGif(const uint8_t* data, size_t size, std::vector<ImageFrame>* frames, std::string* reason);
// The icon entry nearest the wanted size (0: the largest).
bool DecodeIco(const uint8_t* data, size_t size, int wantWidth, int wantHeight, ImageFrame* frame, int* hotX,
               int* hotY, std::string* reason);

// Without `alpha` the file has none; with it, it has one even when every pixel is opaque.
bool EncodePng(const ImageFrame& frame, bool alpha, std::vector<uint8_t>* out, std::string* reason);
// The same from 0xAARRGGBB rows `rowWords` apart, written as they are.
bool EncodePngRows(const uint32_t* pixels, size_t rowWords, int width, int height, bool alpha, std::vector<uint8_t>* out,
                   std::string* reason);
// The same written straight into a file, which a failure removes.
bool WritePngRows(const std::wstring& path, const uint32_t* pixels, size_t rowWords, int width, int height, bool alpha,
                  std::string* reason);
bool EncodeJpeg(const ImageFrame& frame, int quality, std::vector<uint8_t>* out, std::string* reason);

bool ReadWholeFile(const std::wstring& path, std::vector<uint8_t>* data, std::string* reason);
bool WriteWholeFile(const std::wstring& path, const std::vector<uint8_t>& data, std::string* reason);

enum class Format { Png, Jpeg, Bmp, Gif, Ico, Unknown };
Format Sniff(const uint8_t* data, size_t size);
Format FormatOfName(const std::wstring& path);

void Log(const std::wstring& path, const std::string& reason);

}  // namespace platform::image
