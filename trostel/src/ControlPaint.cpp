#include "trostel/Container.h"
#include "trostel/PaintManager.h"
#include "trostel/ScrollBar.h"

namespace Trostel {

void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  CDuiRect visible;
  if (!visible.Intersect(rcPaint, m_rcItem)) return;
  m_rcPaint = visible;
  CRenderClip round;
  if (m_cxyBorderRound.cx > 0 && m_cxyBorderRound.cy > 0)
    CRenderClip::GenerateRoundClip(hDC, visible, m_rcItem, m_cxyBorderRound.cx, m_cxyBorderRound.cy, round);
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  PaintStatusImage(hDC);
  PaintText(hDC);
  PaintBorder(hDC);
}

void CControlUI::PaintBkColor(HDC hDC) {
  if (m_dwBackColor == 0) return;
  if (m_dwBackColor2 == 0) {
    CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwBackColor);
    return;
  }
  // A gradient is laid over the whole control, whatever part is painted.
  if (m_dwBackColor3 == 0) {
    CRenderEngine::DrawGradient(hDC, m_rcItem, m_dwBackColor, m_dwBackColor2, true, 0);
    return;
  }
  RECT upper = m_rcItem;
  upper.bottom = (m_rcItem.top + m_rcItem.bottom) / 2;
  RECT lower = m_rcItem;
  lower.top = upper.bottom;
  CRenderEngine::DrawGradient(hDC, upper, m_dwBackColor, m_dwBackColor2, true, 0);
  CRenderEngine::DrawGradient(hDC, lower, m_dwBackColor2, m_dwBackColor3, true, 0);
}

void CControlUI::PaintBkImage(HDC hDC) {
  if (!m_sBkImage.IsEmpty()) DrawImage(hDC, m_sBkImage);
}

void CControlUI::PaintStatusImage(HDC) {}

void CControlUI::PaintText(HDC) {}

void CControlUI::PaintBorder(HDC hDC) {
  if (m_nBorderSize <= 0) return;
  DWORD color = IsFocused() && m_dwFocusBorderColor != 0 ? m_dwFocusBorderColor : m_dwBorderColor;
  if (color == 0) return;
  if (m_cxyBorderRound.cx > 0 && m_cxyBorderRound.cy > 0) {
    CRenderEngine::DrawRoundRect(hDC, m_rcItem, m_cxyBorderRound.cx, m_cxyBorderRound.cy, m_nBorderSize, color);
  } else {
    CRenderEngine::DrawRect(hDC, m_rcItem, m_nBorderSize, color);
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
  for (CScrollBarUI* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
    if (bar && bar->IsVisible()) bar->DoPaint(hDC, inner);
  }
}

}  // namespace Trostel
