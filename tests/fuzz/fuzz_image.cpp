// libFuzzer target: the image decoders (PNG, JPEG, BMP, GIF, ICO) on
// arbitrary bytes, and what a decoded picture becomes: a bitmap.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "windows.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<platform::ImageFrame> frames;
  std::string reason;
  if (!platform::DecodeImageFrames(data, size, &frames, &reason)) return 0;
  for (const platform::ImageFrame& frame : frames) {
    if (frame.pixels.size() != static_cast<size_t>(frame.width) * frame.height) __builtin_trap();
  }
  HBITMAP bitmap = platform::CreateBitmapFromFrame(frames.front());
  if (bitmap) DeleteObject(bitmap);
  return 0;
}
