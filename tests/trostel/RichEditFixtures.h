// Pictures the rich-edit tests embed: a two-frame animated GIF written byte
// by byte (4 x 4, red for 100 ms, then blue for 300 ms), solid PNGs and an
// emoticon.
#pragma once

#include <cstdio>
#include <string>

#include <windows.h>

namespace richedit_test {

inline const unsigned char kTwoFrameGif[] = {
    0x47,0x49,0x46,0x38,0x39,0x61,0x04,0x00,0x04,0x00,0xF1,0x00,0x00,0xFF,0x00,0x00,0x00,0x00,0xFF,0x00,0xFF,0x00,
    0xFF,0xFF,0xFF,0x21,0xFF,0x0B,0x4E,0x45,0x54,0x53,0x43,0x41,0x50,0x45,0x32,0x2E,0x30,0x03,0x01,0x00,0x00,0x00,
    0x21,0xF9,0x04,0x00,0x0A,0x00,0x00,0x00,0x2C,0x00,0x00,0x00,0x00,0x04,0x00,0x04,0x00,0x00,0x02,0x0A,0x04,0x08,
    0x10,0x20,0x40,0x80,0x00,0x01,0x02,0x05,0x00,0x21,0xF9,0x04,0x00,0x1E,0x00,0x00,0x00,0x2C,0x00,0x00,0x00,0x00,
    0x04,0x00,0x04,0x00,0x00,0x02,0x0A,0x4C,0x98,0x30,0x61,0xC2,0x84,0x09,0x13,0x26,0x05,0x00,0x3B};

inline bool WriteFile(const std::string& path, const void* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data, 1, size, f) == size;
  return std::fclose(f) == 0 && ok;
}

inline bool WriteGif(const std::string& path) { return WriteFile(path, kTwoFrameGif, sizeof kTwoFrameGif); }

// A solid picture of 0xAARRGGBB.
inline bool WritePng(const std::string& path, int width, int height, uint32_t argb) {
  platform::ImageFrame frame;
  frame.width = width;
  frame.height = height;
  frame.pixels.assign(size_t(width) * height, argb);
  return platform::SaveImageFile(std::wstring(path.begin(), path.end()), frame);
}

// A 20 x 20 smiling face on a transparent ground.
inline bool WriteEmoticon(const std::string& path) {
  platform::ImageFrame frame;
  frame.width = frame.height = 20;
  frame.pixels.assign(400, 0);
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 20; ++x) {
      int dx = 2 * x - 19, dy = 2 * y - 19, r2 = dx * dx + dy * dy;
      uint32_t& p = frame.pixels[size_t(y) * 20 + x];
      if (r2 <= 19 * 19) p = 0xFFFFC020;
      bool eye = (x == 6 || x == 13) && (y == 6 || y == 7);
      bool mouth = y >= 12 && y <= 13 && r2 >= 9 * 9 && r2 <= 12 * 12;
      if (eye || mouth) p = 0xFF503010;
    }
  }
  return platform::SaveImageFile(std::wstring(path.begin(), path.end()), frame);
}

}  // namespace richedit_test
