/*
 * Paints controls layer by layer, limited to the part of each that needs repainting. DoPaint
 * stores that visible part in m_rcPaint before it calls the paint steps, and the steps rely on it,
 * so they must not run on their own. A container paints itself the same way, then its children and
 * last its scroll bars, within a clip for the content area. The border setters share the optional
 * m_pRare record, where a uniform width and four side widths replace each other.
 */
#include <algorithm>
#include <iterator>

#include "trostel/Container.h"
#include "trostel/PaintManager.h"
#include "trostel/ScrollBar.h"

namespace Trostel {

void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  CDuiRect visible;
  if (!visible.Intersect(rcPaint, m_rcItem)) return;
  m_rcPaint = visible;
  // Declared outside the condition so that the rounded clip lives until the last layer is painted.
  CRenderClip round;
  const SIZE corner = GetBorderRound();
  if (corner.cx > 0 && corner.cy > 0) CRenderClip::GenerateRoundClip(hDC, visible, m_rcItem, corner.cx, corner.cy, round);
  // Back to front: each layer may cover the ones before it, so the border comes last and stays on
  // top.
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  PaintStatusImage(hDC);
  PaintText(hDC);
  PaintBorder(hDC);
}

void CControlUI::PaintBkColor(HDC hDC) {
  if (m_dwBackColor == 0) return;
  const DWORD second = GetBkColor2(), third = GetBkColor3();
  // One flat colour looks the same wherever it starts, so filling just the visible part is enough.
  if (second == 0) {
    CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwBackColor);
    return;
  }
  // A gradient is laid over the whole control, whatever part is painted.
  if (third == 0) {
    CRenderEngine::DrawGradient(hDC, m_rcItem, m_dwBackColor, second, true, 0);
    return;
  }
  // Three colours make two gradients that meet at the middle in the second colour. With top 10 and
  // bottom 31 the seam is at 20, and the lower half takes the odd row.
  RECT upper = m_rcItem;
  upper.bottom = (m_rcItem.top + m_rcItem.bottom) / 2;
  RECT lower = m_rcItem;
  lower.top = upper.bottom;
  CRenderEngine::DrawGradient(hDC, upper, m_dwBackColor, second, true, 0);
  CRenderEngine::DrawGradient(hDC, lower, second, third, true, 0);
}

void CControlUI::PaintBkImage(HDC hDC) {
  if (!m_sBkImage.IsEmpty()) DrawImage(hDC, m_sBkImage);
}

void CControlUI::PaintStatusImage(HDC) {}

void CControlUI::PaintText(HDC) {}

void CControlUI::SetBorderColor(DWORD color) {
  if (!m_pRare && color == 0) return;
  Rare().borderColor = color;
  Invalidate();
}

void CControlUI::SetBorderSize(int size) {
  if (!m_pRare && size == 0) return;
  Rare().borderSize = size;
  // PaintBorder prefers side widths, so old ones would hide the new uniform width.
  std::fill(std::begin(m_pRare->borderSides), std::end(m_pRare->borderSides), 0);
  Invalidate();
}

void CControlUI::SetBorderSize(RECT sides) {
  if (m_pRare) m_pRare->borderSize = 0;
  const LONG widths[] = {sides.left, sides.top, sides.right, sides.bottom};
  const bool any = std::any_of(std::begin(widths), std::end(widths), [](LONG width) { return width > 0; });
  if (any || m_pRare) {
    // The sides are stored as bytes: 300 becomes 255 and -4 becomes 0.
    for (int i = 0; i < 4; ++i)
      Rare().borderSides[i] = static_cast<unsigned char>(std::clamp<LONG>(widths[i], 0, 255));
  }
  Invalidate();
}

RECT CControlUI::GetBorderSides() const {
  if (!m_pRare) return RECT{0, 0, 0, 0};
  const unsigned char* sides = m_pRare->borderSides;
  return RECT{sides[0], sides[1], sides[2], sides[3]};
}

void CControlUI::PaintBorder(HDC hDC) {
  const RECT sides = GetBorderSides();
  const bool perSide = sides.left > 0 || sides.top > 0 || sides.right > 0 || sides.bottom > 0;
  const int size = GetBorderSize();
  if (size <= 0 && !perSide) return;
  const DWORD focusColor = GetFocusBorderColor();
  DWORD color = IsFocused() && focusColor != 0 ? focusColor : GetBorderColor();
  if (color == 0) return;
  if (perSide) {
    // Each side a band inside the control; the corners belong to the
    // top and bottom bands.
    const RECT& rc = m_rcItem;
    // For a control 100 by 50 with all sides 3, the top band covers rows 0 to 3, the bottom one 47
    // to 50, and the left and right ones rows 3 to 47. The min and max keep a side thicker than
    // the control inside it.
    const RECT bands[] = {
        {rc.left, rc.top, rc.right, std::min(rc.bottom, rc.top + sides.top)},
        {rc.left, std::max(rc.top, rc.bottom - sides.bottom), rc.right, rc.bottom},
        {rc.left, rc.top + sides.top, std::min(rc.right, rc.left + sides.left), rc.bottom - sides.bottom},
        {std::max(rc.left, rc.right - sides.right), rc.top + sides.top, rc.right, rc.bottom - sides.bottom},
    };
    for (const RECT& band : bands) {
      CDuiRect meet;
      if (meet.Intersect(band, m_rcPaint)) CRenderEngine::DrawColor(hDC, meet, color);
    }
    return;
  }
  const SIZE corner = GetBorderRound();
  if (corner.cx > 0 && corner.cy > 0) {
    CRenderEngine::DrawRoundRect(hDC, m_rcItem, corner.cx, corner.cy, size, color);
  } else {
    CRenderEngine::DrawRect(hDC, m_rcItem, size, color);
  }
}

bool CControlUI::DrawImage(HDC hDC, LPCTSTR image, LPCTSTR modify) {
  return CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, m_rcPaint, image, modify, this);
}

void CContainerUI::PaintChildren(HDC hDC, const RECT& inner) {
  for (CControlUI* child : m_items) {
    if (!child->IsVisible()) continue;
    CDuiRect meet;
    if (!meet.Intersect(inner, child->GetPos())) continue;
    child->DoPaint(hDC, inner);
  }
}

void CContainerUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  CDuiRect visible;
  if (!visible.Intersect(rcPaint, m_rcItem)) return;
  CRenderClip clip;
  CRenderClip::GenerateClip(hDC, visible, clip);
  CControlUI::DoPaint(hDC, rcPaint);
  CDuiRect inner;
  if (!inner.Intersect(visible, ContentRect(m_rcItem))) return;
  CRenderClip childClip;
  CRenderClip::GenerateClip(hDC, inner, childClip);
  PaintChildren(hDC, inner);
  // Painted after the children, so that the bars lie over them.
  for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
    if (bar && bar->IsVisible()) bar->DoPaint(hDC, inner);
  }
}

}  // namespace Trostel
