// A memory DC on a 32-bit DIB section for drawing tests, read back pixel by
// pixel, and a log sink that keeps the library's lines.
#pragma once

#include <string>
#include <vector>

#include <trostel/UIlib.h>
#include <win/utf8.h>

namespace painttest {

// Owns a memory DC and the bitmap selected into it; all drawing and reading goes through that DC.
class Canvas {
 public:
  Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255)) : m_width(width), m_height(height) {
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = width;
    // A negative height makes the rows run top-down, so the first row in memory is the top one.
    bmi.bmiHeader.biHeight = -height;
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    m_dc = CreateCompatibleDC(nullptr);
    m_bitmap = CreateDIBSection(m_dc, &bmi, DIB_RGB_COLORS, reinterpret_cast<void**>(&m_bits), nullptr, 0);
    m_old = SelectObject(m_dc, m_bitmap);
    Fill(fill);
  }
  ~Canvas() {
    // GDI does not delete a bitmap that is still selected into a DC, so the original one goes back
    // first.
    SelectObject(m_dc, m_old);
    DeleteObject(m_bitmap);
    DeleteDC(m_dc);
  }
  // A copy would release the same handles a second time.
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  HDC dc() const { return m_dc; }
  RECT rect() const { return RECT{0, 0, m_width, m_height}; }
  void Fill(COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    RECT rc = rect();
    FillRect(m_dc, &rc, brush);
    DeleteObject(brush);
  }
  // 0xRRGGBB of a pixel.
  unsigned Pixel(int x, int y) const {
    COLORREF c = GetPixel(m_dc, x, y);
    // A COLORREF keeps red in its lowest byte, so RGB(255, 128, 0) is stored as 0x0080FF and
    // returned as 0xFF8000.
    return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
  }
  // Pixels of the rectangle that are not `background`.
  int CountNot(const RECT& rc, unsigned background) const {
    // The right and bottom edges are excluded, as in GDI: a rectangle from 0 to 10 covers ten
    // pixels each way.
    int n = 0;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x) n += Pixel(x, y) != background;
    return n;
  }
  bool SavePng(const std::wstring& path) const {
    platform::ImageFrame frame;
    return platform::FrameFromBitmap(m_bitmap, &frame) && platform::SaveImageFile(path, frame);
  }

 private:
  int m_width, m_height;
  HDC m_dc = nullptr;
  HBITMAP m_bitmap = nullptr;
  HGDIOBJ m_old = nullptr;
  unsigned* m_bits = nullptr;
};

// A skin laid out by a paint manager without a window.
struct SkinTree {
  Trostel::CPaintManagerUI pm;
  Trostel::CDialogBuilder builder;
  Trostel::CControlUI* root = nullptr;
  SkinTree(const wchar_t* xml, SIZE client) {
    // Markup that builds nothing leaves root null; check it before Paint, which uses it
    // unconditionally.
    root = builder.Create(Trostel::STRINGorID(xml), nullptr, nullptr, &pm);
    if (root) pm.AttachDialog(root);
    pm.SetClientSize(client);
    pm.UpdateLayout();
  }
  template <class T = Trostel::CControlUI>
  T* Find(const wchar_t* name) {
    // The cast is unchecked, so T must match the control's real class. An unknown name gives
    // whatever FindControl returns for it.
    return static_cast<T*>(pm.FindControl(name));
  }
  void Paint(Canvas& canvas) { root->DoPaint(canvas.dc(), canvas.rect()); }
};

// A one-colour picture in a skin folder.
inline void SavePlainPicture(const std::string& path, int width, int height, uint32_t argb) {
  platform::ImageFrame frame;
  frame.width = width;
  frame.height = height;
  // Widening before the multiplication keeps the pixel count from overflowing int.
  frame.pixels.assign(static_cast<size_t>(width) * height, argb);
  platform::SaveImageFile(platform::Utf8ToWide(path), frame);
}

// The sink is registered with this object's address and cleared on destruction, not restored, so
// keep one capture alive at a time.
class LogCapture {
 public:
  LogCapture() { Trostel::SetLogSink(&LogCapture::Sink, this); }
  ~LogCapture() { Trostel::SetLogSink(nullptr, nullptr); }
  int Count(const std::wstring& part) const {
    int n = 0;
    // A line counts once however often it contains the text.
    for (const auto& line : lines) n += line.find(part) != std::wstring::npos;
    return n;
  }
  std::vector<std::wstring> lines;

 private:
  static void Sink(LPCTSTR line, void* context) { static_cast<LogCapture*>(context)->lines.emplace_back(line); }
};

}  // namespace painttest
