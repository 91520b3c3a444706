#include "trostel/PaintManager.h"

namespace Trostel {

namespace {
HFONT MakeFont(const TFontInfo& font) {
  LOGFONTW lf{};
  lf.lfHeight = -font.iSize;
  lf.lfWeight = font.bBold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = font.bItalic;
  lf.lfUnderline = font.bUnderline;
  wcsncpy(lf.lfFaceName, font.sFontName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}
}  // namespace

HFONT CPaintManagerUI::GetFontHandle(int index) {
  if (index < 0 || index >= static_cast<int>(m_fonts.size())) {
    if (!m_hDefaultFontHandle) m_hDefaultFontHandle = MakeFont(m_defaultFont);
    return m_hDefaultFontHandle;
  }
  if (m_fontHandles.size() < m_fonts.size()) m_fontHandles.resize(m_fonts.size(), nullptr);
  if (!m_fontHandles[index]) m_fontHandles[index] = MakeFont(m_fonts[index]);
  return m_fontHandles[index];
}

void CPaintManagerUI::ReleaseFontHandles() {
  for (HFONT font : m_fontHandles)
    if (font) DeleteObject(font);
  m_fontHandles.clear();
  if (m_hDefaultFontHandle) DeleteObject(m_hDefaultFontHandle);
  m_hDefaultFontHandle = nullptr;
}

const TImageInfo* CPaintManagerUI::GetImage(LPCTSTR bitmap) { return GetImageEx(bitmap); }

const TImageInfo* CPaintManagerUI::GetImageEx(LPCTSTR bitmap, LPCTSTR, DWORD) {
  if (!bitmap) return nullptr;
  auto it = m_images.find(bitmap);
  return it == m_images.end() ? nullptr : it->second;
}

const TImageInfo* CPaintManagerUI::AddImage(LPCTSTR bitmap, HBITMAP hBitmap, int width, int height, bool alpha) {
  if (!bitmap || !hBitmap) return nullptr;
  RemoveImage(bitmap);
  auto* info = new TImageInfo;
  info->hBitmap = hBitmap;
  info->nX = width;
  info->nY = height;
  info->bAlpha = alpha;
  info->frames.push_back(hBitmap);
  info->delays.push_back(0);
  m_images[bitmap] = info;
  return info;
}

bool CPaintManagerUI::RemoveImage(LPCTSTR bitmap) {
  auto it = bitmap ? m_images.find(bitmap) : m_images.end();
  if (it == m_images.end()) return false;
  for (HBITMAP frame : it->second->frames) DeleteObject(frame);
  delete it->second;
  m_images.erase(it);
  return true;
}

void CPaintManagerUI::RemoveAllImages() {
  for (auto& entry : m_images) {
    for (HBITMAP frame : entry.second->frames) DeleteObject(frame);
    delete entry.second;
  }
  m_images.clear();
}

}  // namespace Trostel
