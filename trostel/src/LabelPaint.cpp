// How labels, texts, buttons, options and progress bars draw themselves.
#include <string>

#include "RenderText.h"
#include "trostel/Label.h"
#include "trostel/PaintManager.h"

namespace Trostel {

namespace {
// Opaque black, used when neither the state nor the label sets a color. These methods read a color
// of 0 as not set, so 0 falls through to the next choice and is not drawn as a color.
constexpr DWORD kDefaultTextColor = 0xFF000000;
}  // namespace

// Nothing is clamped: paddings wider than the item give a rectangle whose right lies left of its
// left. An item at 10,10,110,40 with a padding of 5 on all sides gives 15,15,105,35.
RECT CLabelUI::TextRect() const {
  return RECT{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
              m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
}

// A disabled label ignores stateColor. The manager is read without a test on that path, so callers
// check m_pManager first, as the PaintText methods do.
DWORD CLabelUI::ShownTextColor(DWORD stateColor) const {
  if (!IsEnabled()) return m_dwDisabledTextColor ? m_dwDisabledTextColor : m_pManager->GetDefaultDisabledColor();
  if (stateColor) return stateColor;
  return m_dwTextColor ? m_dwTextColor : kDefaultTextColor;
}

void CLabelUI::DrawLabelText(HDC hDC, DWORD color) {
  if (m_sText.IsEmpty() || !m_pManager) return;
  RECT rc = TextRect();
  if (m_bShowHtml) {
    // The -1 stands where CTextUI passes its hot link, and the nullptr below where it passes its
    // link list: a label drawn this way records no link rectangles.
    THtmlDrawArgs args{m_iFont, m_uTextStyle, color, -1, this};
    DrawShowHtml(hDC, m_pManager, rc, GetHtml(), args, nullptr);
  } else {
    // A password never shows, whoever draws the edit.
    auto* edit = static_cast<CEditUI*>(GetInterface(L"Edit"));
    if (edit && edit->IsPasswordMode()) {
      // One mark for each unit that GetLength counts, so "abc" draws three. The string lives until
      // DrawText returns, which keeps c_str() valid.
      const std::wstring hidden(static_cast<size_t>(m_sText.GetLength()), L'\x25CF');
      CRenderEngine::DrawText(hDC, m_pManager, rc, hidden.c_str(), color, m_iFont, m_uTextStyle);
    } else {
      CRenderEngine::DrawText(hDC, m_pManager, rc, m_sText, color, m_iFont, m_uTextStyle);
    }
  }
}

void CLabelUI::PaintText(HDC hDC) {
  if (m_pManager) DrawLabelText(hDC, ShownTextColor(0));
}

void CTextUI::PaintText(HDC hDC) {
  if (m_sText.IsEmpty() || !m_pManager) return;
  RECT rc = TextRect();
  THtmlDrawArgs args{m_iFont, m_uTextStyle, ShownTextColor(0), m_iHotLink, this};
  std::vector<THtmlLinkRect> links;
  DrawShowHtml(hDC, m_pManager, rc, GetHtml(), args, &links);
  // A partial repaint draws the same layout, so the rectangles stay right.
  m_drawnLinks.clear();
  for (const THtmlLinkRect& link : links) m_drawnLinks.emplace_back(link.index, link.rc);
  m_bLinksDrawn = true;
}

// Returning 0 leaves the choice to ShownTextColor, which also picks the disabled color.
DWORD CButtonUI::StateTextColor() const {
  if (!IsEnabled()) return 0;
  if (m_bPushed && m_dwPushedTextColor) return m_dwPushedTextColor;
  // A pushed button without a pushed color takes the hot color, even when the mouse is not over
  // it.
  if ((m_bHot || m_bPushed) && m_dwHotTextColor) return m_dwHotTextColor;
  if (IsFocused() && m_dwFocusedTextColor) return m_dwFocusedTextColor;
  return 0;
}

void CButtonUI::PaintBkColor(HDC hDC) {
  // The hot color replaces the label's background and does not lie over it.
  if (m_bHot && m_dwHotBkColor && IsEnabled()) {
    CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwHotBkColor);
    return;
  }
  CLabelUI::PaintBkColor(hDC);
}

void CButtonUI::PaintStatusImage(HDC hDC) {
  // The state's image, or the normal one when the state has none (or it
  // does not load).
  LPCTSTR state = nullptr;
  // One state is chosen before its image is looked at: a pushed button without a pushed image goes
  // straight to the normal image and does not try the hot one, unlike the text colors.
  if (!IsEnabled()) state = StateImage(kDisabledImage);
  else if (m_bPushed) state = StateImage(kPushedImage);
  else if (m_bHot) state = StateImage(kHotImage);
  else if (IsFocused()) state = StateImage(kFocusedImage);
  if (!state || !*state || !DrawImage(hDC, state)) {
    const CDuiString& normal = StateImage(kNormalImage);
    if (!normal.IsEmpty()) DrawImage(hDC, normal);
  }
  PaintForeImage(hDC);
}

void CButtonUI::PaintForeImage(HDC hDC) {
  const CDuiString& hotFore = StateImage(kHotForeImage);
  // The hot picture replaces the plain one only if it was really drawn.
  if (m_bHot && IsEnabled() && !hotFore.IsEmpty() && DrawImage(hDC, hotFore)) return;
  const CDuiString& fore = StateImage(kForeImage);
  if (!fore.IsEmpty()) DrawImage(hDC, fore);
}

void CButtonUI::PaintText(HDC hDC) {
  if (m_pManager) DrawLabelText(hDC, ShownTextColor(StateTextColor()));
}

DWORD COptionUI::StateTextColor() const {
  // Selection outranks pushed, hot and focused.
  if (IsEnabled() && m_bSelected && m_dwSelectedTextColor) return m_dwSelectedTextColor;
  return CButtonUI::StateTextColor();
}

void COptionUI::PaintBkColor(HDC hDC) {
  if (m_bSelected && m_dwSelectedBkColor) {
    CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwSelectedBkColor);
    return;
  }
  CButtonUI::PaintBkColor(hDC);
}

void COptionUI::PaintStatusImage(HDC hDC) {
  if (m_bSelected) {
    // The hot variant is tried first, then the selected image; if neither draws, the option paints
    // like a plain button.
    bool drawn = m_bHot && IsEnabled() && !m_sSelectedHotImage.IsEmpty() && DrawImage(hDC, m_sSelectedHotImage);
    if (!drawn && !m_sSelectedImage.IsEmpty()) drawn = DrawImage(hDC, m_sSelectedImage);
    if (drawn) {
      // The return below skips the button's version, which would otherwise draw the fore image.
      PaintForeImage(hDC);
      return;
    }
  }
  CButtonUI::PaintStatusImage(hDC);
}

void CProgressUI::PaintStatusImage(HDC hDC) {
  // An empty or reversed range ends here, which also keeps the divisions below from dividing by
  // zero.
  if (m_sForeImage.IsEmpty() || m_nMax <= m_nMin || !m_pManager) return;
  TDrawInfo info;
  if (!info.Parse(m_sForeImage)) return;
  const TImageInfo* image = m_pManager->GetImageEx(info.sFile, info.sResType, info.dwMask);
  if (!image) return;
  // The bar is cut, not squeezed: the same share of the picture shows.
  const int width = m_rcItem.right - m_rcItem.left, height = m_rcItem.bottom - m_rcItem.top;
  const long range = m_nMax - m_nMin, done = m_nValue - m_nMin;
  RECT source = info.rcSource;
  if (source.right <= source.left || source.bottom <= source.top) source = RECT{0, 0, image->nX, image->nY};
  wchar_t modify[128];
  if (m_bHorizontal) {
    // With a width of 200, a range of 0 to 100 and a value of 25, shown is 50; a source 80 wide
    // gives part 20.
    const int shown = static_cast<int>(width * done / range);
    const int part = static_cast<int>((source.right - source.left) * done / range);
    if (shown <= 0) return;
    swprintf(modify, 128, L"dest='0,0,%d,%d' source='%d,%d,%d,%d'", shown, height, source.left, source.top,
             source.left + part, source.bottom);
  } else {
    // The vertical bar grows upwards: at a height of 100 and a quarter done, the target runs from
    // 75 to 100 and shows the bottom quarter of the source.
    const int shown = static_cast<int>(height * done / range);
    const int part = static_cast<int>((source.bottom - source.top) * done / range);
    if (shown <= 0) return;
    swprintf(modify, 128, L"dest='0,%d,%d,%d' source='%d,%d,%d,%d'", height - shown, width, height, source.left,
             source.bottom - part, source.right, source.bottom);
  }
  DrawImage(hDC, m_sForeImage, modify);
}

}  // namespace Trostel
