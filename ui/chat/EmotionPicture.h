// One decoded emoticon: every frame of its GIF as a bitmap, with each frame's
// delay as the file stores it (hundredths of a second). A file that cannot be
// decoded gives a picture without frames, which draws nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <windows.h>

class CEmotionPicture {
 public:
  explicit CEmotionPicture(const std::wstring& path);
  ~CEmotionPicture();
  CEmotionPicture(const CEmotionPicture&) = delete;
  CEmotionPicture& operator=(const CEmotionPicture&) = delete;

  bool IsEmpty() const { return m_frames.empty(); }
  int Width() const { return m_width; }
  int Height() const { return m_height; }
  int FrameCount() const { return static_cast<int>(m_frames.size()); }
  // The stored delay of a frame taken as milliseconds, at least 200 (200
  // without frames). A GIF's 10 (a tenth of a second) thus shows 200 ms.
  UINT FrameDelay(int frame) const;
  // Frame `frame` (the last one when negative) into (x, y, width, height)
  // of `dc`, scaled and blended over what is there.
  void Draw(HDC dc, int frame, int x, int y, int width, int height) const;

 private:
  int m_width = 0;
  int m_height = 0;
  std::vector<HBITMAP> m_frames;
  std::vector<int> m_delays;
};

// A memory DC holding its own 32-bit bitmap; both freed with it.
class CMemoryCanvas {
 public:
  CMemoryCanvas(int width, int height);
  ~CMemoryCanvas();
  CMemoryCanvas(const CMemoryCanvas&) = delete;
  CMemoryCanvas& operator=(const CMemoryCanvas&) = delete;
  HDC dc() const { return m_dc; }
  HBITMAP bitmap() const { return m_bitmap; }
  int width() const { return m_width; }
  int height() const { return m_height; }
  void CopyFrom(const CMemoryCanvas& other, int width, int height);

  // A canvas of that size, one given back earlier when there is one: a
  // picker opens with every click, and fresh bitmaps cost more than the
  // drawing into them. UI thread only.
  static std::unique_ptr<CMemoryCanvas> Take(int width, int height);
  static void GiveBack(std::unique_ptr<CMemoryCanvas> canvas);

 private:
  int m_width;
  int m_height;
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
};

// A rectangle with a one-pixel pen over (left, top) to (right, bottom), the
// right and bottom edges left out as GDI does; with `fill` white inside.
void DrawFrameRect(HDC dc, COLORREF colour, int left, int top, int right, int bottom, bool fill = false);
