// What the capture window does with the mouse and the keyboard: the
// selection with its handles and size label, the drawing tools and the text
// box. Finished marks go straight into the snapshot.
#include "CaptureState.h"

#include "CaptureEdit.h"
#include "Capturetoolbar.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr int kTextBoxId = 1000;
constexpr int kLineStep = 16;
const COLORREF kTextColor = RGB(255, 0, 0);
const COLORREF kBorderColor = RGB(255, 86, 66);

// The left and top edges count as inside, the right and bottom ones do not. Neighbouring
// rectangles that share an edge therefore never both claim a point, and an empty or inverted
// rectangle holds none.
bool Inside(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// The zones of the selection in the order a button press tests them, with
// their hit types.
struct Zone {
  // 0 is the interior; 1 to 4 are the top, bottom, left and right edges; 5 to 8 are the top-left,
  // bottom-left, top-right and bottom-right corners. OnMouseMove and OnSetCursor switch on the
  // same numbers, so a change here has to be made there too.
  int hit;
  RECT rect;
};

// Built afresh from the current selection at each call. A border zone is a 4-pixel band, 2 pixels
// to either side of its edge: for a selection from (100, 100) to (300, 200) the interior runs from
// (102, 102) to (298, 198) and the right edge covers x 298 to 302.
std::vector<Zone> Zones() {
  const RECT s = NormalisedSelection();
  const int m = 2;
  return {
      {0, {s.left + m, s.top + m, s.right - m, s.bottom - m}},
      {5, {s.left - m, s.top - m, s.left + m, s.top + m}},
      {1, {s.left + m, s.top - m, s.right - m, s.top + m}},
      {7, {s.right - m, s.top - m, s.right + m, s.top + m}},
      {4, {s.right - m, s.top + m, s.right + m, s.bottom - m}},
      {8, {s.right - m, s.bottom - m, s.right + m, s.bottom + m}},
      {2, {s.left + m, s.bottom - m, s.right - m, s.bottom + m}},
      {6, {s.left - m, s.bottom - m, s.left + m, s.bottom + m}},
      {3, {s.left - m, s.top + m, s.left + m, s.bottom - m}},
  };
}

// The first zone holding the point wins, so the table's order settles overlaps in a tiny
// selection. -1 means that the point lies in none of them.
int HitZone(POINT p) {
  for (const Zone& zone : Zones())
    if (Inside(zone.rect, p)) return zone.hit;
  return -1;
}

HFONT SongFont(int height) {
  return CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, L"宋体");
}

// Made on first use and kept in the shared state, so that measuring, the text box and the final
// drawing all use one font. Callers may select it but must not delete it; ReleaseState does that
// when the capture ends.
HFONT TextFont() {
  CaptureState& s = State();
  if (!s.textFont) s.textFont = SongFont(12);
  return s.textFont;
}

// A DC on the snapshot (or another screen-sized bitmap), released with Done.
struct BitmapDc {
  HDC dc;
  HGDIOBJ old;
  // dc is declared before old and so is initialised first, which the SelectObject call relies on.
  // A bitmap can be selected into one DC at a time, so two of these must not hold the same bitmap
  // at once.
  explicit BitmapDc(HBITMAP bitmap) : dc(CreateCompatibleDC(nullptr)), old(SelectObject(dc, bitmap)) {}
  ~BitmapDc() {
    SelectObject(dc, old);
    DeleteDC(dc);
  }
};

void DrawArrow(HDC dc, POINT from, POINT tip, COLORREF color) {
  const double dx = tip.x - from.x, dy = tip.y - from.y;
  const double length = std::sqrt(dx * dx + dy * dy);
  // A line without length has no direction, and the divisions below would be by zero.
  if (length == 0) return;
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  HBRUSH brush = CreateSolidBrush(color);
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, brush);
  MoveToEx(dc, from.x, from.y, nullptr);
  LineTo(dc, tip.x, tip.y);
  // 10 / tan(0.7) is about 11.9 pixels, the depth of the head; dividing by the length makes it a
  // fraction of the line. An arrow from (0, 0) to (100, 0) gives about 0.119, a base centre at x
  // 88.1 and head corners at (88, 5) and (88, -5).
  const double back = 10.0 / (std::tan(0.7) * length);
  const double baseX = tip.x - dx * back, baseY = tip.y - dy * back;
  // 5 pixels to either side, perpendicular to the line.
  const double nx = -dy / length * 5, ny = dx / length * 5;
  POINT head[3] = {tip, {LONG(baseX + nx), LONG(baseY + ny)}, {LONG(baseX - nx), LONG(baseY - ny)}};
  Polygon(dc, head, 3);
  // The old objects go back first, because a pen or brush must not be deleted while a DC still has
  // it selected.
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

// The rectangle, ellipse or arrow from `from` to `to`.
void DrawMark(HDC dc, int tool, POINT from, POINT to, COLORREF color) {
  if (tool == kToolArrow) {
    DrawArrow(dc, from, to, color);
    return;
  }
  HPEN pen = CreatePen(PS_SOLID, 1, color);
  // The null brush keeps the inside of a rectangle or ellipse unfilled, so the picture under it
  // stays visible.
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  if (tool == kToolRectangle) Rectangle(dc, from.x, from.y, to.x, to.y);
  if (tool == kToolEllipse) Ellipse(dc, from.x, from.y, to.x, to.y);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);
}

void FormatSizeText() {
  CaptureState& s = State();
  wchar_t size[32];
  // The raw corners may be in either order, hence the absolute values. The format pads to three
  // digits but does not cut: 45 by 1200 reads "045 * 1200".
  swprintf(size, 32, L"%03d * %03d", std::abs(s.x2 - s.x1), std::abs(s.y2 - s.y1));
  s.sizeText = size;
}

bool IsShapeTool(int tool) { return tool == kToolRectangle || tool == kToolEllipse || tool == kToolArrow; }

// Each move starts again from a clean copy of the snapshot, so the shape's previous position
// leaves no trace. The snapshot itself stays unchanged until OnLeftButtonUp draws the final shape.
void Preview(HWND hwnd, POINT point) {
  CaptureState& s = State();
  {
    // Both DCs must be gone before CopyToWindow runs, as that selects s.compose into a DC of its
    // own; the inner block sees to it.
    BitmapDc compose(s.compose), snapshot(s.snapshot);
    BitBlt(compose.dc, 0, 0, VirtualWidth(), VirtualHeight(), snapshot.dc, 0, 0, SRCCOPY);
    DrawMark(compose.dc, s.tool, s.start, point, s.color);
  }
  // Copying the interior alone cuts off whatever runs past the selection and leaves the border on
  // the window intact.
  CopyToWindow(hwnd, s.compose, SelectionInterior());
}

// Draws straight into the snapshot, one segment from the last accepted point to this one. Points
// outside the selection are dropped without moving s.start, so a stroke that leaves and comes back
// is joined by a straight line.
void FreeHandSegment(HWND hwnd, POINT point) {
  CaptureState& s = State();
  if (!Inside(NormalisedSelection(), point)) return;
  {
    BitmapDc snapshot(s.snapshot);
    // "Dash style, width 2": a pen this wide draws solid, so the stroke is
    // a continuous 2-pixel line.
    HPEN pen = CreatePen(PS_DASH, 2, s.color);
    HGDIOBJ old = SelectObject(snapshot.dc, pen);
    MoveToEx(snapshot.dc, s.start.x, s.start.y, nullptr);
    LineTo(snapshot.dc, point.x, point.y);
    SelectObject(snapshot.dc, old);
    DeleteObject(pen);
  }
  s.start = point;
  CopyToWindow(hwnd, s.snapshot, SelectionInterior());
}

// GetWindowRect answers in screen coordinates. Converting the corner and carrying the size over
// gives the box in the client coordinates that the selection uses.
RECT TextBoxRect(HWND hwnd) {
  RECT r;
  GetWindowRect(State().textBox, &r);
  POINT corner{r.left, r.top};
  ScreenToClient(hwnd, &corner);
  return {corner.x, corner.y, corner.x + (r.right - r.left), corner.y + (r.bottom - r.top)};
}

// Clicks with the text tool alternate: one opens the box, the next commits its text without
// opening another.
void ToggleTextBox(HWND hwnd, POINT point) {
  CaptureState& s = State();
  if (IsWindowVisible(s.textBox)) {
    CommitText(hwnd);
    return;
  }
  SetWindowPos(s.textBox, nullptr, point.x, point.y, 120, 16, SWP_NOZORDER | SWP_SHOWWINDOW);
  SetFocus(s.textBox);
}

// Enter grows the box a line at a time until the selection's bottom stops it.
void GrowForNewLine(HWND box) {
  CaptureState& s = State();
  if (!s.textBoxMayGrow) return;
  HWND hwnd = GetParent(box);
  RECT r = TextBoxRect(hwnd);
  const LONG bottom = NormalisedSelection().bottom;
  // With the selection's bottom at 200, a box ending at 170 grows to 186. The next Enter would
  // reach 202, so the box stops at 200 and growing is switched off.
  if (r.bottom + kLineStep < bottom) {
    r.bottom += kLineStep;
  } else {
    r.bottom = bottom;
    s.textBoxMayGrow = false;
  }
  SetWindowPos(box, nullptr, r.left, r.top, r.right - r.left, std::max<LONG>(r.bottom - r.top, 1), SWP_NOZORDER);
}

// Wraps the edit control's own procedure, which still gets every message. Growing comes before it,
// so that the new line has room when it is inserted; the frame comes after it, so that the
// control's painting does not cover it.
LRESULT CALLBACK TextBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam) {
  CaptureState& s = State();
  if (message == WM_KEYDOWN && wParam == VK_RETURN) GrowForNewLine(box);
  LRESULT result = CallWindowProcW(s.editProc, box, message, wParam, lParam);
  if (message == WM_KEYDOWN && wParam == VK_BACK) InvalidateRect(box, nullptr, FALSE);
  if (message == WM_PAINT) {
    // The edit control has already handled this WM_PAINT and validated the window, so BeginPaint
    // would have no area left to draw in. A plain window DC does.
    HDC dc = GetDC(box);
    RECT client;
    GetClientRect(box, &client);
    HPEN pen = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
    HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, 0, 0, client.right, client.bottom);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    ReleaseDC(box, dc);
  }
  return result;
}

std::wstring BoxText() {
  HWND box = State().textBox;
  // The extra element takes the terminating null. The resize drops it again and keeps the number
  // of characters really copied: "abc" needs a buffer of 4 and ends with a length of 3.
  std::wstring text(size_t(GetWindowTextLengthW(box)) + 1, L'\0');
  text.resize(size_t(GetWindowTextW(box, text.data(), int(text.size()))));
  return text;
}

}  // namespace

// One rectangle serves both sides, because the bitmaps have the window's size and origin.
void CopyToWindow(HWND hwnd, HBITMAP source, const RECT& rect) {
  // SelectionInterior gives an empty or inverted rectangle for a selection 4 pixels wide or less,
  // and BitBlt would take negative extents as a mirrored copy.
  if (rect.right <= rect.left || rect.bottom <= rect.top) return;
  HDC dc = GetDC(hwnd);
  BitmapDc from(source);
  BitBlt(dc, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, from.dc, rect.left, rect.top, SRCCOPY);
  ReleaseDC(hwnd, dc);
}

void OnLeftButtonDown(HWND hwnd, POINT point) {
  CaptureState& s = State();
  KillTimer(hwnd, kPlacementTimer);
  if (!s.selectionMade) {
    // Both corners start at the same point, an empty selection that OnMouseMove then stretches by
    // moving the second corner.
    s.x1 = s.x2 = point.x;
    s.y1 = s.y2 = point.y;
    s.selecting = true;
  }
  if (s.toolMode) {
    s.drawing = true;
    s.start = point;
    if (Inside(NormalisedSelection(), point)) {
      // CommitText draws at this origin, so it must stay put while the box is open. The test has
      // to come before ToggleTextBox, which changes the visibility it reads.
      if (!IsWindowVisible(s.textBox)) s.textOrigin = point;
      if (s.tool == kToolText) ToggleTextBox(hwnd, point);
    }
    return;
  }
  if (!s.selectionMade) return;
  CCapturetoolbar::Instance().Hide();
  s.hitType = HitZone(point);
  if (s.hitType == 0 || s.hitType == 1) s.anchor = point;
  s.dragging = s.hitType != -1;
}

// Without a tool, a move stretches a new selection or drags an existing one and has the whole
// window repainted. With a tool, it changes the snapshot or the compose buffer, and the helpers
// copy the result to the window themselves.
void OnMouseMove(HWND hwnd, POINT point) {
  CaptureState& s = State();
  if (!s.toolMode) {
    if (s.selecting) {
      s.x2 = point.x;
      s.y2 = point.y;
    } else if (s.dragging) {
      // Edges and corners of the normalised selection.
      RECT r = NormalisedSelection();
      switch (s.hitType) {
        case 0: {
          // Both corners shift by the step since the last event, which keeps the size. From an
          // anchor of (100, 100), a move to (107, 98) adds (7, -2), and the new point becomes the
          // anchor for the next step.
          const int dx = point.x - s.anchor.x, dy = point.y - s.anchor.y;
          s.x1 += dx, s.x2 += dx, s.y1 += dy, s.y2 += dy;
          s.anchor = point;
          r = {};
          break;
        }
        case 1: r.top = point.y; break;
        case 2: r.bottom = point.y; break;
        case 3: r.left = point.x; break;
        case 4: r.right = point.x; break;
        case 5: r.left = point.x, r.top = point.y; break;
        case 6: r.left = point.x, r.bottom = point.y; break;
        case 7: r.right = point.x, r.top = point.y; break;
        case 8: r.right = point.x, r.bottom = point.y; break;
      }
      // A move has already changed the corners, and r was emptied; writing it back would collapse
      // the selection to nothing.
      if (s.hitType != 0) {
        s.x1 = r.left, s.y1 = r.top, s.x2 = r.right, s.y2 = r.bottom;
      }
    } else {
      return;
    }
    // The label tells the size the frame about to be painted shows.
    FormatSizeText();
    InvalidateRect(hwnd, nullptr, FALSE);
    return;
  }
  if (!s.drawing) return;
  if (s.tool == kToolFreeHand) FreeHandSegment(hwnd, point);
  else if (IsShapeTool(s.tool)) Preview(hwnd, point);
}

// The release ends whatever the press began and brings back the toolbar, which a press without a
// tool hides. A shape enters the snapshot here, and so the cropped picture, drawn by the same
// function as its preview.
void OnLeftButtonUp(HWND, POINT point) {
  CaptureState& s = State();
  s.selecting = false;
  s.dragging = false;
  s.selectionMade = true;
  // s.drawing is false when the tool was changed since the press, so no shape is drawn from an
  // outdated start. An arrow released where it began is skipped.
  if (s.toolMode && s.drawing && IsShapeTool(s.tool) &&
      (s.tool != kToolArrow || point.x != s.start.x || point.y != s.start.y)) {
    BitmapDc snapshot(s.snapshot);
    DrawMark(snapshot.dc, s.tool, s.start, point, s.color);
  }
  s.drawing = false;
  CCapturetoolbar::Instance().Place(NormalisedSelection());
}

bool OnSetCursor(HWND hwnd) {
  CaptureState& s = State();
  POINT point;
  GetCursorPos(&point);
  ScreenToClient(hwnd, &point);
  HCURSOR cursor = nullptr;
  if (!s.selectionMade && !s.selecting) {
    cursor = LoadCursorW(s.instance, MAKEINTRESOURCEW(IDC_CAPTURE_CURSOR));
    // A system cursor stands in when the library's own cannot be loaded.
    if (!cursor) cursor = LoadCursorW(nullptr, IDC_ARROW);
  } else if (s.toolMode && Inside(NormalisedSelection(), point)) {
    cursor = LoadCursorW(s.instance, MAKEINTRESOURCEW(IDC_CAPTURE_PEN_CURSOR));
    if (!cursor) cursor = LoadCursorW(nullptr, IDC_CROSS);
  } else {
    // The arrow remains for a point outside all zones, where HitZone answers -1.
    LPCWSTR shape = IDC_ARROW;
    switch (HitZone(point)) {
      case 0: shape = IDC_SIZEALL; break;
      case 1: case 2: shape = IDC_SIZENS; break;
      case 3: case 4: shape = IDC_SIZEWE; break;
      case 5: case 8: shape = IDC_SIZENWSE; break;
      case 6: case 7: shape = IDC_SIZENESW; break;
    }
    cursor = LoadCursorW(nullptr, shape);
  }
  SetCursor(cursor);
  return true;
}

// Text still open is committed before the tool changes, so that it is not lost. From here on
// presses draw, and the selection can no longer be moved or resized in this capture.
void OnSetTool(HWND hwnd, int tool) {
  CaptureState& s = State();
  CommitText(hwnd);
  s.toolMode = true;
  s.tool = tool;
  s.drawing = false;
}

// Paint passes the compose buffer, so the frame, handles and label do not get into the snapshot or
// the saved picture.
void DrawDecoration(HDC dc) {
  CaptureState& s = State();
  HPEN pen = CreatePen(PS_SOLID, 2, kBorderColor);
  HGDIOBJ oldPen = SelectObject(dc, pen), oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, s.x1, s.y1, s.x2, s.y2);
  // The raw corners will do: swapping them changes the order of the eight handles but not their
  // places.
  const int midX = (s.x1 + s.x2) / 2, midY = (s.y1 + s.y2) / 2;
  const POINT handles[8] = {{s.x1, s.y1}, {s.x2, s.y1}, {s.x1, s.y2}, {s.x2, s.y2},
                            {midX, s.y1}, {midX, s.y2}, {s.x1, midY}, {s.x2, midY}};
  for (const POINT& h : handles) Rectangle(dc, h.x - 2, h.y - 2, h.x + 2, h.y + 2);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(pen);

  // The size label sits on the selection's top-left, kept on the screen.
  const RECT sel = NormalisedSelection();
  RECT label{sel.left, sel.top - 20, sel.left + 150, sel.top};
  // The far side shifts before the near side is set to 0, or the distance would be lost. With the
  // selection's top at 5, the label's -15 to 5 becomes 0 to 20.
  if (label.left < 0) label.right -= label.left, label.left = 0;
  if (label.top < 0) label.bottom -= label.top, label.top = 0;
  if (!s.labelFont) s.labelFont = SongFont(14);
  HGDIOBJ oldFont = SelectObject(dc, s.labelFont);
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkColor(dc, RGB(128, 128, 128));
  SetBkMode(dc, OPAQUE);
  DrawTextW(dc, s.sizeText.c_str(), -1, &label, DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  SelectObject(dc, oldFont);
}

// Made once per capture, hidden and 1 pixel in size; ToggleTextBox gives it a place and a size
// each time it opens.
void CreateTextBox(HWND hwnd) {
  CaptureState& s = State();
  s.textBox = CreateWindowExW(0, CaptureEditClass(), L"",
                              WS_CHILD | ES_MULTILINE | ES_AUTOHSCROLL | ES_AUTOVSCROLL | ES_WANTRETURN, 0, 0, 1, 1,
                              hwnd, reinterpret_cast<HMENU>(static_cast<INT_PTR>(kTextBoxId)), s.instance, nullptr);
  if (!s.textBox) return;
  // The call returns the edit control's previous procedure, which TextBoxProc needs in order to
  // pass messages on.
  s.editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrW(s.textBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TextBoxProc)));
}

// Does nothing unless the box is open, so callers need not check first.
void CommitText(HWND hwnd) {
  CaptureState& s = State();
  if (!s.textBox || !IsWindowVisible(s.textBox)) return;
  ShowWindow(s.textBox, SW_HIDE);
  const std::wstring text = BoxText();
  if (!text.empty() && s.snapshot) {
    BitmapDc snapshot(s.snapshot);
    HGDIOBJ oldFont = SelectObject(snapshot.dc, TextFont());
    SetBkMode(snapshot.dc, TRANSPARENT);
    SetTextColor(snapshot.dc, kTextColor);
    int y = s.textOrigin.y;
    size_t at = 0;
    // TextOutW does not break lines, so the text is split here, with 16 pixels per line: from an
    // origin at y 50, three lines land at 50, 66 and 82. An empty line draws nothing but still
    // takes its step.
    for (;;) {
      const size_t cut = text.find(L'\n', at);
      std::wstring piece = text.substr(at, cut == std::wstring::npos ? std::wstring::npos : cut - at);
      // The line break's carriage return draws nothing.
      if (!piece.empty() && piece.back() == L'\r') piece.pop_back();
      if (!piece.empty()) TextOutW(snapshot.dc, s.textOrigin.x, y, piece.c_str(), int(piece.size()));
      if (cut == std::wstring::npos) break;
      at = cut + 1;
      y += kLineStep;
    }
    SelectObject(snapshot.dc, oldFont);
  }
  CopyToWindow(hwnd, s.snapshot, SelectionInterior());
  SetWindowTextW(s.textBox, L"");
}

void OnTextBoxCommand(HWND hwnd, WORD code) {
  CaptureState& s = State();
  if (code == EN_CHANGE) {
    InvalidateRect(s.textBox, nullptr, FALSE);
    UpdateWindow(s.textBox);
    return;
  }
  // EN_UPDATE arrives before the edit control displays the changed text, in time to widen the box
  // for it.
  if (code != EN_UPDATE) return;
  const std::wstring text = BoxText();
  HDC dc = GetDC(s.textBox);
  HGDIOBJ oldFont = SelectObject(dc, TextFont());
  LONG widest = 0;
  for (size_t at = 0;;) {
    const size_t cut = text.find(L"\r\n", at);
    const std::wstring line = text.substr(at, cut == std::wstring::npos ? std::wstring::npos : cut - at);
    SIZE extent{0, 0};
    GetTextExtentPoint32W(dc, line.c_str(), int(line.size()), &extent);
    widest = std::max(widest, extent.cx);
    if (cut == std::wstring::npos) break;
    at = cut + 2;
  }
  SelectObject(dc, oldFont);
  ReleaseDC(s.textBox, dc);
  RECT r = TextBoxRect(hwnd);
  // The box widens by 4 pixels per update and does not shrink while open: a 121-pixel line in a
  // 120-pixel box makes it 124 wide.
  if (widest >= r.right - r.left) {
    SetWindowPos(s.textBox, nullptr, 0, 0, r.right - r.left + 4, r.bottom - r.top, SWP_NOZORDER | SWP_NOMOVE);
  }
}

// The edit control draws with what is set here, the colour and font that CommitText uses, so the
// text looks in the box as it will in the picture. The stock brush needs no deleting.
HBRUSH OnTextBoxColors(HDC dc) {
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kTextColor);
  SelectObject(dc, TextFont());
  return static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
}
