#include "trostel/PaintManager.h"

namespace Trostel {

namespace {
COLORREF ToColorRef(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }
bool Transparent(DWORD argb) { return (argb >> 24) == 0; }
}  // namespace

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
  if (Transparent(color)) return;
  HBRUSH brush = CreateSolidBrush(ToColorRef(color));
  FillRect(hDC, &rc, brush);
  DeleteObject(brush);
}

void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD first, DWORD second, bool vertical, int steps) {
  (void)second;
  (void)vertical;
  (void)steps;
  DrawColor(hDC, rc, first);
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int size, DWORD color, int style) {
  if (Transparent(color)) return;
  HPEN pen = CreatePen(style, size, ToColorRef(color));
  HGDIOBJ old = SelectObject(hDC, pen);
  MoveToEx(hDC, rc.left, rc.top, nullptr);
  LineTo(hDC, rc.right, rc.bottom);
  SelectObject(hDC, old);
  DeleteObject(pen);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int size, DWORD color) {
  if (Transparent(color) || size <= 0) return;
  HBRUSH brush = CreateSolidBrush(ToColorRef(color));
  FrameRect(hDC, &rc, brush);
  DeleteObject(brush);
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int size, DWORD color) {
  (void)width;
  (void)height;
  DrawRect(hDC, rc, size, color);
}

void CRenderEngine::DrawImage(HDC, HBITMAP, const RECT&, const RECT&, const RECT&, const RECT&, bool, BYTE, bool,
                              bool, bool) {}

bool CRenderEngine::DrawImageString(HDC, CPaintManagerUI*, const RECT&, const RECT&, LPCTSTR, LPCTSTR,
                                    const CControlUI*) {
  return false;
}

void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* manager, RECT& rc, LPCTSTR text, DWORD color, int font,
                             UINT style) {
  if (!text || !manager) return;
  SetBkMode(hDC, TRANSPARENT);
  SetTextColor(hDC, ToColorRef(color));
  HGDIOBJ old = SelectObject(hDC, manager->GetFontHandle(font));
  ::DrawTextW(hDC, text, -1, &rc, style | DT_NOPREFIX);
  SelectObject(hDC, old);
}

void CRenderEngine::DrawHtmlText(HDC hDC, CPaintManagerUI* manager, RECT& rc, LPCTSTR text, DWORD color, RECT*,
                                 CDuiString*, int& linkCount, UINT style) {
  linkCount = 0;
  DrawText(hDC, manager, rc, text, color, -1, style);
}

SIZE CRenderEngine::GetTextSize(HDC hDC, CPaintManagerUI* manager, LPCTSTR text, int font, UINT style) {
  RECT rc{0, 0, 9999, 9999};
  if (!text || !manager) return SIZE{0, 0};
  HGDIOBJ old = SelectObject(hDC, manager->GetFontHandle(font));
  ::DrawTextW(hDC, text, -1, &rc, style | DT_CALCRECT | DT_NOPREFIX);
  SelectObject(hDC, old);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

CRenderClip::~CRenderClip() {
  if (m_hDC && m_hOldRgn) {
    SelectClipRgn(m_hDC, m_hOldRgn);
    DeleteObject(m_hOldRgn);
  } else if (m_hDC) {
    SelectClipRgn(m_hDC, nullptr);
  }
  if (m_hRgn) DeleteObject(m_hRgn);
}

void CRenderClip::GenerateClip(HDC hDC, const RECT& rc, CRenderClip& clip) {
  clip.m_hDC = hDC;
  clip.m_rcItem = rc;
  clip.m_hOldRgn = CreateRectRgn(0, 0, 0, 0);
  if (GetClipRgn(hDC, clip.m_hOldRgn) != 1) {
    DeleteObject(clip.m_hOldRgn);
    clip.m_hOldRgn = nullptr;
  }
  clip.m_hRgn = CreateRectRgnIndirect(&rc);
  ExtSelectClipRgn(hDC, clip.m_hRgn, RGN_AND);
}

void CRenderClip::GenerateRoundClip(HDC hDC, const RECT& rc, const RECT& rcItem, int width, int height,
                                    CRenderClip& clip) {
  (void)rcItem;
  (void)width;
  (void)height;
  GenerateClip(hDC, rc, clip);
}

void CRenderClip::UseOldClipBegin(HDC hDC, CRenderClip& clip) { SelectClipRgn(hDC, clip.m_hOldRgn); }

void CRenderClip::UseOldClipEnd(HDC hDC, CRenderClip& clip) { SelectClipRgn(hDC, clip.m_hRgn); }

}  // namespace Trostel
