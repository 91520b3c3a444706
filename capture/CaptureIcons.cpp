// The toolbar's icons, drawn with the GDI on transparent 20 x 20 bitmaps.
#include "Capturetoolbar.h"

#include "CaptureState.h"

namespace {

// Side of the square icons; the coordinates in the drawing functions are pixels in this grid, with
// y growing downwards.
constexpr int kSize = 20;
const COLORREF kInk = RGB(64, 64, 64);

HPEN Pen(int width, COLORREF color) { return CreatePen(PS_SOLID, width, color); }

void Line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

void DrawRectangleIcon(HDC dc, HPEN) {
  Rectangle(dc, 3, 5, 18, 16);
}

void DrawEllipseIcon(HDC dc, HPEN) {
  Ellipse(dc, 2, 4, 19, 17);
}

void DrawArrowIcon(HDC dc, HPEN) {
  // The shaft ends inside the head, which is drawn over it.
  Line(dc, 4, 16, 13, 7);
  HBRUSH fill = CreateSolidBrush(kInk);
  SelectObject(dc, fill);
  POINT head[3] = {{17, 3}, {9, 6}, {14, 11}};
  Polygon(dc, head, 3);
  // A brush cannot be deleted while it is selected, so the empty one goes back first. That also
  // restores what Draw set up.
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  DeleteObject(fill);
}

void DrawPenIcon(HDC dc, HPEN ink) {
  // A pencil leaning right, its tip bottom-left.
  HBRUSH fill = CreateSolidBrush(RGB(240, 180, 60));
  SelectObject(dc, fill);
  HPEN thin = Pen(1, kInk);
  SelectObject(dc, thin);
  POINT body[4] = {{13, 2}, {17, 6}, {7, 16}, {3, 12}};
  Polygon(dc, body, 4);
  // Shares the edge from (3, 12) to (7, 16) with the body, so no gap shows between them.
  POINT tip[3] = {{3, 12}, {7, 16}, {2, 17}};
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  Polygon(dc, tip, 3);
  // Pen and brush are both put back before the two made here are deleted.
  SelectObject(dc, ink);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  DeleteObject(thin);
  DeleteObject(fill);
}

void DrawTextIcon(HDC dc, HPEN) {
  // A capital A.
  Line(dc, 4, 17, 10, 3);
  Line(dc, 10, 3, 16, 17);
  // The bar meets the legs: at y = 12 the left one is at about x = 6 and the right one at about
  // 14.
  Line(dc, 6, 12, 14, 12);
}

void DrawSaveIcon(HDC dc, HPEN) {
  Rectangle(dc, 3, 3, 18, 18);
  HBRUSH fill = CreateSolidBrush(kInk);
  RECT shutter{6, 3, 14, 8};
  FillRect(dc, &shutter, fill);
  // FillRect takes the brush as an argument and never selects it, so it can go at once.
  DeleteObject(fill);
  Rectangle(dc, 6, 11, 15, 18);
}

// Two strokes three pixels wide, from ends[0] to ends[1] and ends[2] to ends[3].
void Strokes(HDC dc, HPEN ink, COLORREF color, const POINT (&ends)[4]) {
  HPEN pen = Pen(3, color);
  SelectObject(dc, pen);
  Line(dc, ends[0].x, ends[0].y, ends[1].x, ends[1].y);
  Line(dc, ends[2].x, ends[2].y, ends[3].x, ends[3].y);
  // The caller's pen replaces the coloured one, which can then be deleted.
  SelectObject(dc, ink);
  DeleteObject(pen);
}

void DrawCancelIcon(HDC dc, HPEN ink) { Strokes(dc, ink, RGB(210, 50, 40), {{5, 5}, {15, 15}, {15, 5}, {5, 15}}); }

// Both strokes meet at (8, 15), the corner of the tick.
void DrawOkIcon(HDC dc, HPEN ink) { Strokes(dc, ink, RGB(40, 150, 60), {{3, 10}, {8, 15}, {8, 15}, {17, 5}}); }

// Each icon drawn with the ink pen and no brush selected.
struct IconRoute {
  int id;
  void (*draw)(HDC dc, HPEN ink);
};
// Draw searches this table by id, so a new icon needs a drawing function and a row here.
constexpr IconRoute kIcons[] = {
    {IDI_CAPTURE_RECT, &DrawRectangleIcon},
    {IDI_CAPTURE_ELLIPSE, &DrawEllipseIcon},
    {IDI_CAPTURE_ARROW, &DrawArrowIcon},
    {IDI_CAPTURE_PEN, &DrawPenIcon},
    {IDI_CAPTURE_TEXT, &DrawTextIcon},
    {IDI_CAPTURE_SAVE, &DrawSaveIcon},
    {IDI_CAPTURE_CANCEL, &DrawCancelIcon},
    {IDI_CAPTURE_OK, &DrawOkIcon},
};

void Draw(HDC dc, int id) {
  HPEN ink = Pen(2, kInk);
  // The empty brush keeps Rectangle and Ellipse to outlines. The old pen and brush are kept
  // because the ink pen must be out of the device context before it is deleted.
  HGDIOBJ oldPen = SelectObject(dc, ink), oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  for (const IconRoute& icon : kIcons) {
    // An id without a row draws nothing and leaves the bitmap as it was.
    if (icon.id == id) icon.draw(dc, ink);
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
  // A negative height makes the first row the top one.
  info.bmiHeader.biHeight = -kSize;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  // Fully transparent until drawn on.
  HBITMAP color = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(dc, color);
  Draw(dc, id);
  // The bitmap has to leave the device context before it is used for the icon.
  SelectObject(dc, old);
  DeleteDC(dc);
  ICONINFO icon{TRUE, 0, 0, nullptr, color};
  HICON made = CreateIconIndirect(&icon);
  // CreateIconIndirect copies the bitmap, so this one is no longer needed. The icon handle goes to
  // the caller and is not kept here.
  DeleteObject(color);
  return made;
}
