/*
 * Keeps the GDI objects the manager hands out: fonts are made on first request and held by index,
 * images are decoded once and found again by name. A request looks in the cache first, then builds
 * and stores the object; names that fail to load are remembered so they are not tried again.
 * Callers only borrow the results, which die when the entry is released, removed or replaced.
 */
#include "RenderText.h"
#include "trostel/PaintManager.h"

#include <algorithm>
#include <cwchar>

namespace Trostel {

HFONT CPaintManagerUI::GetFontHandle(int index) {
  if (index < 0 || index >= static_cast<int>(m_fonts.size())) {
    // An index outside the table, such as -1, gets the default font. A null handle means not
    // created yet, so a failed creation is tried again on the next call.
    if (!m_hDefaultFontHandle) m_hDefaultFontHandle = CreateFontFor(m_defaultFont);
    return m_hDefaultFontHandle;
  }
  if (m_fontHandles.size() < m_fonts.size()) m_fontHandles.resize(m_fonts.size(), nullptr);
  if (!m_fontHandles[index]) m_fontHandles[index] = CreateFontFor(m_fonts[index]);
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

namespace {
void FreeImage(TImageInfo* info) {
  // hBitmap is the same handle as frames[0], so freeing the frames covers it too.
  for (HBITMAP frame : info->frames) DeleteObject(frame);
  delete info;
}

// Decodes a skin image: every frame a premultiplied 32-bit bitmap, the mask
// colour (if any) made transparent.
TImageInfo* DecodeImage(const std::string& data, DWORD mask) {
  std::vector<platform::ImageFrame> frames;
  if (!platform::DecodeImageFrames(data.data(), data.size(), &frames) || frames.empty()) return nullptr;
  auto* info = new TImageInfo;
  info->nX = frames[0].width;
  info->nY = frames[0].height;
  info->dwMask = mask;
  for (auto& frame : frames) {
    for (uint32_t& pixel : frame.pixels) {
      // The compare leaves alpha out. Clearing comes before the alpha test, so a single masked
      // pixel is enough to set bAlpha.
      if (mask != 0 && (pixel & 0xFFFFFF) == (mask & 0xFFFFFF)) pixel = 0;
      if ((pixel >> 24) != 0xFF) info->bAlpha = true;
    }
    HBITMAP bitmap = platform::CreateBitmapFromFrame(frame);
    if (!bitmap) {
      FreeImage(info);
      return nullptr;
    }
    info->frames.push_back(bitmap);
    info->delays.push_back(static_cast<UINT>(std::max(frame.delayMs, 0)));
  }
  info->hBitmap = info->frames[0];
  return info;
}
}  // namespace

const TImageInfo* CPaintManagerUI::GetImageEx(LPCTSTR bitmap, LPCTSTR, DWORD mask) {
  if (!bitmap || !*bitmap) return nullptr;
  // The same file with a mask colour is another picture.
  std::wstring key(bitmap);
  if (mask != 0) {
    wchar_t suffix[16];
    // Mask 0xFF00FF turns "a.png" into "a.png|00FF00FF".
    swprintf(suffix, 16, L"|%08X", static_cast<unsigned>(mask));
    key += suffix;
  }
  auto it = m_images.find(key);
  if (it != m_images.end()) return it->second;
  if (m_missingImages.count(bitmap)) return nullptr;
  std::string data;
  TImageInfo* info = LoadResourceData(bitmap, data) ? DecodeImage(data, mask) : nullptr;
  if (!info) {
    m_missingImages.insert(bitmap);
    LogLine(L"image not found: %s", bitmap);
    return nullptr;
  }
  m_images[key] = info;
  return info;
}

const TImageInfo* CPaintManagerUI::AddImage(LPCTSTR bitmap, HBITMAP hBitmap, int width, int height, bool alpha) {
  if (!bitmap || !hBitmap) return nullptr;
  // Frees an earlier image of that name, which overwriting the map slot would leak. The new entry
  // then owns hBitmap, and FreeImage deletes it.
  RemoveImage(bitmap);
  auto* info = new TImageInfo;
  info->hBitmap = hBitmap;
  info->nX = width;
  info->nY = height;
  info->bAlpha = alpha;
  info->frames.push_back(hBitmap);
  info->delays.push_back(0);
  m_images[bitmap] = info;
  m_missingImages.erase(bitmap);
  return info;
}

bool CPaintManagerUI::RemoveImage(LPCTSTR bitmap) {
  auto it = bitmap ? m_images.find(bitmap) : m_images.end();
  if (it == m_images.end()) return false;
  FreeImage(it->second);
  m_images.erase(it);
  return true;
}

void CPaintManagerUI::RemoveAllImages() {
  for (auto& entry : m_images) FreeImage(entry.second);
  m_images.clear();
  m_missingImages.clear();
}

}  // namespace Trostel
