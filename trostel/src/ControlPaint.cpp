#include "trostel/Container.h"
#include "trostel/PaintManager.h"
#include "trostel/ScrollBar.h"

namespace Trostel {

void CControlUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  CDuiRect visible;
  if (!visible.Intersect(rcPaint, m_rcItem)) return;
  m_rcPaint = visible;
  PaintBkColor(hDC);
  PaintBkImage(hDC);
  PaintStatusImage(hDC);
  PaintText(hDC);
  PaintBorder(hDC);
}

void CControlUI::PaintBkColor(HDC hDC) {
  if (m_dwBackColor != 0) CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwBackColor);
}

void CControlUI::PaintBkImage(HDC hDC) {
  if (!m_sBkImage.IsEmpty()) DrawImage(hDC, m_sBkImage);
}

void CControlUI::PaintStatusImage(HDC) {}

void CControlUI::PaintText(HDC) {}

void CControlUI::PaintBorder(HDC hDC) {
  if (m_nBorderSize > 0 && m_dwBorderColor != 0) CRenderEngine::DrawRect(hDC, m_rcItem, m_nBorderSize, m_dwBorderColor);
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
