// The toolbar's icons, drawn with the GDI on transparent 20 x 20 bitmaps.
#include "Capturetoolbar.h"

#include "CaptureState.h"

namespace {

constexpr int kSize = 20;
const COLORREF kInk = RGB(64, 64, 64);

HPEN Pen(int width, COLORREF color) { return CreatePen(PS_SOLID, width, color); }

void Line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

void Draw(HDC dc, int id) {
  HPEN ink = Pen(2, kInk);
  HGDIOBJ oldPen = SelectObject(dc, ink), oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  switch (id) {
    case IDI_CAPTURE_RECT:
      Rectangle(dc, 3, 5, 18, 16);
      break;
    case IDI_CAPTURE_ELLIPSE:
      Ellipse(dc, 2, 4, 19, 17);
      break;
    case IDI_CAPTURE_ARROW: {
      Line(dc, 4, 16, 13, 7);
      HBRUSH fill = CreateSolidBrush(kInk);
      SelectObject(dc, fill);
      POINT head[3] = {{17, 3}, {9, 6}, {14, 11}};
      Polygon(dc, head, 3);
      SelectObject(dc, GetStockObject(NULL_BRUSH));
      DeleteObject(fill);
      break;
    }
    case IDI_CAPTURE_PEN: {
      // A pencil leaning right, its tip bottom-left.
      HBRUSH fill = CreateSolidBrush(RGB(240, 180, 60));
      SelectObject(dc, fill);
      HPEN thin = Pen(1, kInk);
      SelectObject(dc, thin);
      POINT body[4] = {{13, 2}, {17, 6}, {7, 16}, {3, 12}};
      Polygon(dc, body, 4);
      POINT tip[3] = {{3, 12}, {7, 16}, {2, 17}};
      SelectObject(dc, GetStockObject(BLACK_BRUSH));
      Polygon(dc, tip, 3);
      SelectObject(dc, ink);
      SelectObject(dc, GetStockObject(NULL_BRUSH));
      DeleteObject(thin);
      DeleteObject(fill);
      break;
    }
    case IDI_CAPTURE_TEXT:
      // A capital A.
      Line(dc, 4, 17, 10, 3);
      Line(dc, 10, 3, 16, 17);
      Line(dc, 6, 12, 14, 12);
      break;
    case IDI_CAPTURE_SAVE: {
      Rectangle(dc, 3, 3, 18, 18);
      HBRUSH fill = CreateSolidBrush(kInk);
      RECT shutter{6, 3, 14, 8};
      FillRect(dc, &shutter, fill);
      DeleteObject(fill);
      Rectangle(dc, 6, 11, 15, 18);
      break;
    }
    case IDI_CAPTURE_CANCEL: {
      HPEN red = Pen(3, RGB(210, 50, 40));
      SelectObject(dc, red);
      Line(dc, 5, 5, 15, 15);
      Line(dc, 15, 5, 5, 15);
      SelectObject(dc, ink);
      DeleteObject(red);
      break;
    }
    case IDI_CAPTURE_OK: {
      HPEN green = Pen(3, RGB(40, 150, 60));
      SelectObject(dc, green);
      Line(dc, 3, 10, 8, 15);
      Line(dc, 8, 15, 17, 5);
      SelectObject(dc, ink);
      DeleteObject(green);
      break;
    }
  }
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(ink);
}

}  // namespace

HICON LoadCaptureIcon(int id) {
  HDC dc = CreateCompatibleDC(nullptr);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = kSize;
  info.bmiHeader.biHeight = -kSize;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // Fully transparent until drawn on.
  HBITMAP color = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, color);
  Draw(dc, id);
  SelectObject(dc, old);
  DeleteDC(dc);
  ICONINFO icon{TRUE, 0, 0, nullptr, color};
  HICON made = CreateIconIndirect(&icon);
  DeleteObject(color);
  return made;
}
