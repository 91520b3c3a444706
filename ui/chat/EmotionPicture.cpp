/*
 * Turns an image file into one GDI bitmap per frame and blends a chosen frame into a device
 * context, and supplies the off-screen canvases the grid draws on. Pictures own their bitmaps
 * until destruction, while canvases move between their user and a small store of spare ones. The
 * store has no lock.
 */
#include "ui/chat/EmotionPicture.h"

#include <algorithm>

namespace {

constexpr UINT kShortestDelay = 200;

}  // namespace

CEmotionPicture::CEmotionPicture(const std::wstring& path) {
  std::vector<platform::ImageFrame> frames;
  // The loader logs why a file is refused; the cell stays empty.
  if (!platform::LoadImageFrames(path, &frames) || frames.empty()) return;
  // The first frame's size stands for the whole picture: Draw uses it as the source area of every
  // frame.
  m_width = frames.front().width;
  m_height = frames.front().height;
  for (const auto& frame : frames) {
    HBITMAP bitmap = platform::CreateBitmapFromFrame(frame);
    // A skipped frame adds neither bitmap nor delay, so both vectors keep the same indexes.
    if (!bitmap) continue;
    m_frames.push_back(bitmap);
    // The loader gives milliseconds; the file's own unit is hundredths.
    m_delays.push_back(frame.delayMs / 10);
  }
}

CEmotionPicture::~CEmotionPicture() {
  for (HBITMAP frame : m_frames) DeleteObject(frame);
}

UINT CEmotionPicture::FrameDelay(int frame) const {
  if (frame < 0 || frame >= static_cast<int>(m_delays.size())) return kShortestDelay;
  // Negative delays become 0 before the cast, which would otherwise turn them into huge unsigned
  // values. A stored 250 gives 250, a stored 10 gives 200.
  return std::max(kShortestDelay, static_cast<UINT>(std::max(0, m_delays[frame])));
}

void CEmotionPicture::Draw(HDC dc, int frame, int x, int y, int width, int height) const {
  if (m_frames.empty()) return;
  if (frame < 0 || frame >= FrameCount()) frame = FrameCount() - 1;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, m_frames[frame]);
  // The constant alpha of 255 leaves the blending to each pixel's own alpha.
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, x, y, width, height, source, 0, 0, m_width, m_height, blend);
  // The bitmap has to leave this DC again, as GDI can neither select it into another DC nor delete
  // it while it is selected.
  SelectObject(source, old);
  DeleteDC(source);
}

CMemoryCanvas::CMemoryCanvas(int width, int height) : m_width(width), m_height(height) {
  m_dc = CreateCompatibleDC(nullptr);
  m_bitmap = CreateCompatibleBitmap(m_dc, width, height);
  m_old = SelectObject(m_dc, m_bitmap);
}

CMemoryCanvas::~CMemoryCanvas() {
  // Putting the first bitmap back releases ours, which GDI would not delete while selected.
  SelectObject(m_dc, m_old);
  DeleteObject(m_bitmap);
  DeleteDC(m_dc);
}

namespace {

// A picker gives back two canvases, so this keeps those of two pickers.
constexpr size_t kKeptCanvases = 4;

std::vector<std::unique_ptr<CMemoryCanvas>>& KeptCanvases() {
  static std::vector<std::unique_ptr<CMemoryCanvas>> kept;
  return kept;
}

}  // namespace

// Only an exact match in size is reused, and it comes with its old contents, so the caller must
// draw over all of it.
std::unique_ptr<CMemoryCanvas> CMemoryCanvas::Take(int width, int height) {
  auto& kept = KeptCanvases();
  for (auto it = kept.begin(); it != kept.end(); ++it) {
    if ((*it)->width() != width || (*it)->height() != height) continue;
    std::unique_ptr<CMemoryCanvas> canvas = std::move(*it);
    // Erasing invalidates the iterator, so the canvas is moved out first and the loop ends here.
    kept.erase(it);
    return canvas;
  }
  return std::make_unique<CMemoryCanvas>(width, height);
}

// Null is ignored. When the store is full, the canvas is freed as the parameter goes out of scope.
void CMemoryCanvas::GiveBack(std::unique_ptr<CMemoryCanvas> canvas) {
  if (canvas && KeptCanvases().size() < kKeptCanvases) KeptCanvases().push_back(std::move(canvas));
}

void CMemoryCanvas::CopyFrom(const CMemoryCanvas& other, int width, int height) {
  BitBlt(m_dc, 0, 0, width, height, other.m_dc, 0, 0, SRCCOPY);
}

void DrawFrameRect(HDC dc, COLORREF colour, int left, int top, int right, int bottom, bool fill) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(fill ? WHITE_BRUSH : NULL_BRUSH));
  Rectangle(dc, left, top, right, bottom);
  // The old objects go back before the pen is deleted; the stock brush needs no deletion.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}
