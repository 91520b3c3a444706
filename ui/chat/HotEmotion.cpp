/*
 * Paints a row of emoticon pictures and reports a click on one to the owner window. Two canvases
 * of equal size carry the drawing: m_clean holds the background and the pictures, m_shown a copy
 * of it with the hover frame. A new position rebuilds both, a mouse move rebuilds m_shown alone,
 * and DoPaint just copies m_shown out. Code that changes m_clean or m_hover must therefore call
 * Redraw before the next paint.
 */
#include "ui/chat/HotEmotion.h"

#include <algorithm>

#include "app/StringConvert.h"
#include "model/EmoticonTable.h"

using namespace Trostel;

namespace {

// The strip's background: a skin picture of 373 x 175, from (6, 3).
constexpr wchar_t kBackground[] = L"131.png";
constexpr COLORREF kHoverColour = RGB(76, 160, 217);

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// The caller owns the returned bitmap and has to delete it. Null when the skin file is not found
// or does not load; DrawClean then goes on without a background.
HBITMAP LoadBackground() {
  const std::string path = CPaintManagerUI::ResolveResourceFile(kBackground);
  if (path.empty()) return nullptr;
  return static_cast<HBITMAP>(LoadImageW(nullptr, Utf8StringToWide(path).c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
}

}  // namespace

const wchar_t* const CHotEmotion::kNames[kCount] = {
    L"s05.gif", L"s28.gif", L"s11.gif", L"s66.gif", L"s33.gif", L"s38.gif", L"s18.gif", L"s49.gif",
    L"s57.gif", L"s21.gif", L"s39.gif", L"s34.gif", L"s01.gif", L"s17.gif", L"s19.gif",
};

CHotEmotion::CHotEmotion(HWND owner, CPaintManagerUI* manager) : m_owner(owner) {
  m_pManager = manager;
  const std::wstring folder = GetEmoticonsFolder();
  for (int i = 0; i < kCount; ++i) {
    m_paths[i] = folder + L"\\" + kNames[i];
    m_pictures.push_back(std::make_unique<CEmotionPicture>(m_paths[i]));
  }
  m_clean = std::make_unique<CMemoryCanvas>(kStripWidth, kStripHeight);
  m_shown = std::make_unique<CMemoryCanvas>(kStripWidth, kStripHeight);
}

CHotEmotion::~CHotEmotion() = default;

void CHotEmotion::SetPos(RECT rc, bool needInvalidate) {
  CControlUI::SetPos(rc, needInvalidate);
  SetStripPos(rc.left, rc.top, rc.right, rc.bottom);
}

void CHotEmotion::SetStripPos(int left, int top, int right, int bottom) {
  const RECT strip{left, top, right, bottom};
  // Layout passes repeat the same place; the picture stays as it is.
  if (SameRect(strip, m_strip)) return;
  m_strip = strip;
  // DoPaint draws at m_rcItem, which a direct call from outside layout has not moved yet. After
  // SetPos above, both rectangles already agree.
  if (!SameRect(strip, m_rcItem)) CControlUI::SetPos(strip, true);
  if (m_pictures.empty()) return;
  DrawClean();
  Redraw();
}

void CHotEmotion::DrawClean() {
  HDC dc = m_clean->dc();
  if (HBITMAP background = LoadBackground()) {
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, background);
    BitBlt(dc, 0, 0, kStripWidth, kStripHeight, source, 6, 3, SRCCOPY);
    // From column 6 the picture has 367 columns left, short of the 520 wanted; a second copy
    // starting at 350 fills the rest.
    BitBlt(dc, 350, 0, kStripWidth, kStripHeight, source, 6, 3, SRCCOPY);
    // A bitmap still selected into a device context cannot be deleted, so the old one goes back
    // first.
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(background);
  }
  for (int i = 0; i < static_cast<int>(m_pictures.size()); ++i) {
    const CEmotionPicture& picture = *m_pictures[i];
    if (picture.IsEmpty()) continue;
    const int w = picture.Width(), h = picture.Height();
    const int cellLeft = i * kCellWidth + 1;
    // Centres within 24 columns: in cell 1 (left edge 27) a picture 20 wide starts at 29. One 28
    // wide would start at 25, inside cell 0, so the cell's left edge wins.
    const int x = std::max(cellLeft, cellLeft + (24 - w) / 2);
    int y = (25 - h) / 2;
    if (y == 0) y = 1;
    picture.Draw(dc, 0, x, y, std::min(w, kCellWidth), std::min(h, kCellWidth));
  }
}

void CHotEmotion::Redraw() {
  m_shown->CopyFrom(*m_clean, kStripWidth, kStripHeight);
  if (m_hover >= 0)
    DrawFrameRect(m_shown->dc(), kHoverColour, m_hover * kCellWidth + 1, 1, m_hover * kCellWidth + 25, 24);
}

void CHotEmotion::DoPaint(HDC hDC, const RECT&) {
  BitBlt(hDC, m_rcItem.left, m_rcItem.top, kStripWidth, kStripHeight, m_shown->dc(), 0, 0, SRCCOPY);
}

int CHotEmotion::IndexAt(POINT pt) const {
  if (pt.x < m_strip.left || pt.x >= m_strip.right || pt.y < m_strip.top || pt.y >= m_strip.bottom) return -1;
  // The cells end at 390 while the strip runs to 520: a point 400 pixels in gives 15, which is no
  // cell.
  const int index = (pt.x - m_strip.left) / kCellWidth;
  return index >= kCount ? -1 : index;
}

void CHotEmotion::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_MOUSEMOVE:
      m_hover = IndexAt(event.ptMouse);
      Redraw();
      Invalidate();
      return;
    case UIEVENT_MOUSELEAVE:
      if (m_hover >= 0) {
        m_lastHover = m_hover;
        m_hover = -1;
        Redraw();
        Invalidate();
      }
      return;
    case UIEVENT_BUTTONUP:
      // SendMessageW returns after the owner has handled the message, so the pointer into m_paths
      // stays valid throughout.
      if (m_hover >= 0 && m_hover < kCount)
        ::SendMessageW(m_owner, WM_INSERT_IMAGE, 1, reinterpret_cast<LPARAM>(m_paths[m_hover].c_str()));
      return;
    default:
      CControlUI::DoEvent(event);
  }
}
