/*
 * Paints colours, gradients, frames and images through GDI and manages the clip regions that keep
 * them in bounds. Image attributes are parsed once per thread and kept; DrawImageString turns a
 * parsed attribute into a bitmap, a source and a destination, and DrawImage cuts these into nine
 * parts that PartBlitter copies. Colours are 0xAARRGGBB, and an alpha of 0 means that nothing is
 * drawn. CRenderClip narrows the DC's clip when it is generated and puts the earlier one back in
 * its destructor, so the DC must outlive it.
 */
#include <algorithm>
#include <string>
#include <string_view>
#include <unordered_map>

#include "trostel/PaintManager.h"

namespace Trostel {

namespace {
// A COLORREF keeps red in its lowest byte: 0xFF102030 becomes 0x00302010, and the alpha is
// dropped.
COLORREF ToColorRef(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }
bool Transparent(DWORD argb) { return (argb >> 24) == 0; }

bool Empty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

// A colour with alpha is blended: a one-pixel premultiplied bitmap
// stretched over the rectangle.
void BlendColor(HDC hDC, const RECT& rc, DWORD argb) {
  BITMAPINFO bmi{};
  bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  bmi.bmiHeader.biWidth = 1;
  bmi.bmiHeader.biHeight = -1;
  bmi.bmiHeader.biPlanes = 1;
  bmi.bmiHeader.biBitCount = 32;
  bmi.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(hDC, &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (!bitmap || !bits) return;
  // AC_SRC_ALPHA expects colour channels already multiplied by alpha. For 0x80FF0000, a is 128 and
  // red becomes 255 * 128 / 255 = 128, so the pixel is 0x80800000.
  const DWORD a = argb >> 24;
  *static_cast<DWORD*>(bits) = (a << 24) | ((((argb >> 16) & 0xFF) * a / 255) << 16) |
                               ((((argb >> 8) & 0xFF) * a / 255) << 8) | ((argb & 0xFF) * a / 255);
  HDC mem = CreateCompatibleDC(hDC);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(hDC, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, mem, 0, 0, 1, 1, blend);
  // GDI does not delete a bitmap that is still selected into a DC, so it is taken out first. The
  // pixel memory goes with the bitmap.
  SelectObject(mem, old);
  DeleteDC(mem);
  DeleteObject(bitmap);
}

DWORD Mix(DWORD first, DWORD second, int step, int steps) {
  auto channel = [&](int shift) {
    int a = static_cast<int>((first >> shift) & 0xFF), b = static_cast<int>((second >> shift) & 0xFF);
    // The arithmetic is signed so that a channel can fall as well as rise: from 200 to 100, step 1
    // of 4 gives 200 - 25 = 175. The cast comes before the shift to keep the alpha channel out of
    // the sign bit.
    return static_cast<DWORD>(a + (b - a) * step / std::max(steps, 1)) << shift;
  };
  return channel(24) | channel(16) | channel(8) | channel(0);
}

// "a.png" alone means file='a.png'; a modify list is read after the base so
// its keys win.
bool ParseImageString(LPCTSTR image, LPCTSTR modify, TDrawInfo& info) {
  std::wstring text;
  if (image && *image) {
    if (wcschr(image, L'=')) {
      text = image;
    } else {
      text = L"file='";
      text += image;
      text += L"'";
    }
  }
  if (modify && *modify) {
    text += L" ";
    text += modify;
  }
  if (!info.Parse(text.c_str())) return false;
  // Parse has set sDrawString to the joined text; here it becomes the image attribute alone,
  // without the modify list.
  info.sDrawString = image;
  return true;
}

// Image attributes as parsed, by their text, per thread: a window paints
// the same few strings over and over, a long list the same one in every
// row.
class ParsedImages {
 public:
  // The parsed attribute, or nullptr when it is malformed.
  const TDrawInfo* Find(LPCTSTR image, LPCTSTR modify) {
    const std::wstring_view base(image), extra(modify ? modify : L"");
    // Different strings may share a hash, so the loop below compares both texts before it accepts
    // an entry.
    const size_t hash = std::hash<std::wstring_view>()(base) * 31 + std::hash<std::wstring_view>()(extra);
    auto range = entries_.equal_range(hash);
    for (auto it = range.first; it != range.second; ++it) {
      if (it->second.image == base && it->second.modify == extra) return it->second.ok ? &it->second.info : nullptr;
    }
    // Strings made on the fly (a path per avatar) must not pile up.
    if (entries_.size() >= kLimit) entries_.clear();
    // Malformed strings are kept too, with ok false, so that they are not parsed again at each
    // paint.
    Entry entry{std::wstring(base), std::wstring(extra), TDrawInfo(), false};
    entry.ok = ParseImageString(image, modify, entry.info);
    auto it = entries_.emplace(hash, std::move(entry));
    return it->second.ok ? &it->second.info : nullptr;
  }

 private:
  static constexpr size_t kLimit = 4096;
  struct Entry {
    std::wstring image, modify;
    TDrawInfo info;
    bool ok;
  };
  std::unordered_multimap<size_t, Entry> entries_;
};

// The pointer survives later insertions, because the map's nodes stay where they are, but not the
// clearing at kLimit. Use it before the next lookup on this thread and do not store it.
const TDrawInfo* ParsedImage(LPCTSTR image, LPCTSTR modify) {
  thread_local ParsedImages images;
  return images.Find(image, modify);
}
}  // namespace

void CRenderEngine::DrawColor(HDC hDC, const RECT& rc, DWORD color) {
  if (Transparent(color) || Empty(rc)) return;
  // FillRect knows no alpha, so just the fully opaque colours take this direct way.
  if ((color >> 24) != 0xFF) {
    BlendColor(hDC, rc, color);
    return;
  }
  HBRUSH brush = CreateSolidBrush(ToColorRef(color));
  FillRect(hDC, &rc, brush);
  DeleteObject(brush);
}

void CRenderEngine::DrawGradient(HDC hDC, const RECT& rc, DWORD first, DWORD second, bool vertical, int steps) {
  if (Empty(rc)) return;
  // One band per pixel row (or column) unless fewer steps are asked.
  const int extent = vertical ? rc.bottom - rc.top : rc.right - rc.left;
  const int bands = std::max(1, steps > 0 ? std::min(steps, extent) : extent);
  for (int i = 0; i < bands; ++i) {
    // Band edges are computed from the whole extent, so rounding leaves no gaps: 10 pixels in 3
    // bands give 0-3, 3-6 and 6-10.
    const int from = extent * i / bands, to = extent * (i + 1) / bands;
    if (to <= from) continue;
    RECT band = rc;
    if (vertical) {
      band.top = rc.top + from;
      band.bottom = rc.top + to;
    } else {
      band.left = rc.left + from;
      band.right = rc.left + to;
    }
    // Dividing by bands - 1 makes the last band exactly the second colour. A single band gets the
    // first.
    DrawColor(hDC, band, Mix(first, second, bands > 1 ? i : 0, bands > 1 ? bands - 1 : 1));
  }
}

void CRenderEngine::DrawLine(HDC hDC, const RECT& rc, int size, DWORD color, int style) {
  if (Transparent(color)) return;
  // A pen has no alpha: any colour that is not fully transparent draws opaque. GDI's dashed and
  // dotted styles need a size of 1 or less.
  HPEN pen = CreatePen(style, size, ToColorRef(color));
  HGDIOBJ old = SelectObject(hDC, pen);
  MoveToEx(hDC, rc.left, rc.top, nullptr);
  // LineTo leaves out the end point itself.
  LineTo(hDC, rc.right, rc.bottom);
  SelectObject(hDC, old);
  DeleteObject(pen);
}

void CRenderEngine::DrawRect(HDC hDC, const RECT& rc, int size, DWORD color) {
  if (Transparent(color) || size <= 0 || Empty(rc)) return;
  // A frame `size` pixels thick inside the rectangle.
  const int s = std::min<int>(size, std::min(rc.right - rc.left, rc.bottom - rc.top));
  // The side strips leave out the rows of the top and bottom ones. While the frame is no thicker
  // than half of each side, no pixel is painted twice, which would show as darker corners with a
  // translucent colour.
  DrawColor(hDC, RECT{rc.left, rc.top, rc.right, rc.top + s}, color);
  DrawColor(hDC, RECT{rc.left, rc.bottom - s, rc.right, rc.bottom}, color);
  DrawColor(hDC, RECT{rc.left, rc.top + s, rc.left + s, rc.bottom - s}, color);
  DrawColor(hDC, RECT{rc.right - s, rc.top + s, rc.right, rc.bottom - s}, color);
}

void CRenderEngine::DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int size, DWORD color) {
  if (Transparent(color) || size <= 0 || Empty(rc)) return;
  if (width <= 0 || height <= 0) {
    DrawRect(hDC, rc, size, color);
    return;
  }
  HPEN pen = CreatePen(PS_SOLID, size, ToColorRef(color));
  HGDIOBJ oldPen = SelectObject(hDC, pen);
  // The hollow brush leaves the inside of the shape as it was.
  HGDIOBJ oldBrush = SelectObject(hDC, GetStockObject(NULL_BRUSH));
  // The pen is centred on the outline: keep it inside the rectangle.
  const int inset = size / 2;
  RoundRect(hDC, rc.left + inset, rc.top + inset, rc.right - inset, rc.bottom - inset, width, height);
  SelectObject(hDC, oldBrush);
  SelectObject(hDC, oldPen);
  DeleteObject(pen);
}

namespace {

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Copies parts of one bitmap onto a DC, each clipped to the paint rectangle.
struct PartBlitter {
  HDC dc;
  HDC mem;
  const RECT& paint;
  // Set when the source has no alpha and no fade applies; the pixels can then be copied instead of
  // blended.
  bool plain;
  BLENDFUNCTION blend;

  void Blit(const RECT& dest, int sx, int sy, int sw, int sh) const {
    CDuiRect meet;
    // A part that touches the paint rectangle is drawn whole. Cutting it at the edge is left to
    // the clip that DrawImage sets.
    if (sw <= 0 || sh <= 0 || Empty(dest) || !meet.Intersect(dest, paint)) return;
    const int dw = dest.right - dest.left, dh = dest.bottom - dest.top;
    if (plain) {
      StretchBlt(dc, dest.left, dest.top, dw, dh, mem, sx, sy, sw, sh, SRCCOPY);
    } else {
      AlphaBlend(dc, dest.left, dest.top, dw, dh, mem, sx, sy, sw, sh, blend);
    }
  }

  // Repeats the part along the tiled axes, stretched along the other; a cut
  // tile shows the part of the source it covers.
  void Tile(const RECT& dest, int sx, int sy, int srcW, int srcH, bool xtiled, bool ytiled) const {
    if (srcW <= 0 || srcH <= 0) return;
    // An axis that is not tiled is covered in one step. A step of zero or less arises only from an
    // empty span, for which the loop does not run.
    const int stepX = xtiled ? srcW : dest.right - dest.left;
    const int stepY = ytiled ? srcH : dest.bottom - dest.top;
    for (int y = dest.top; y < dest.bottom; y += stepY) {
      for (int x = dest.left; x < dest.right; x += stepX) {
        // A source 10 wide over 25 pixels gives tiles of 10, 10 and 5; the last copies 5 source
        // columns, so it is cut and not squeezed.
        const int w = std::min<int>(stepX, dest.right - x), h = std::min<int>(stepY, dest.bottom - y);
        Blit(RECT{x, y, x + w, y + h}, sx, sy, xtiled ? w : srcW, ytiled ? h : srcH);
      }
    }
  }
};

}  // namespace

void CRenderEngine::DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rcItem, const RECT& rcPaint, const RECT& rcBmpPart,
                              const RECT& rcCorners, bool alpha, BYTE fade, bool hole, bool xtiled, bool ytiled) {
  if (!hDC || !hBitmap || Empty(rcItem) || Empty(rcBmpPart) || fade == 0) return;
  CDuiRect visible;
  if (!visible.Intersect(rcItem, rcPaint)) return;
  // Stretched parts must not spill past the paint rectangle.
  CRenderClip clip;
  if (!SameRect(visible, rcItem)) CRenderClip::GenerateClip(hDC, visible, clip);
  HDC mem = CreateCompatibleDC(hDC);
  HGDIOBJ old = SelectObject(mem, hBitmap);
  // The fade becomes the constant alpha of the blend, on top of the alpha in the pixels if the
  // bitmap has any.
  const PartBlitter blitter{hDC, mem, rcPaint, !alpha && fade == 255,
                            BLENDFUNCTION{AC_SRC_OVER, 0, fade, static_cast<BYTE>(alpha ? AC_SRC_ALPHA : 0)}};
  // The source part cut into nine by the corners; the corners keep their
  // size, edges stretch along one axis, the centre along both (or tiles).
  const RECT& s = rcBmpPart;
  const RECT& c = rcCorners;
  const int cl = std::max<int>(0, c.left), ct = std::max<int>(0, c.top), cr = std::max<int>(0, c.right),
            cb = std::max<int>(0, c.bottom);
  // For a source from 0 to 30 with corners of 10, the cuts are 0, 10, 20, 30. On an item 100 wide
  // they are 0, 10, 90, 100, so the middle 10 columns cover 80 pixels.
  const int sx[4] = {s.left, s.left + cl, s.right - cr, s.right};
  const int sy[4] = {s.top, s.top + ct, s.bottom - cb, s.bottom};
  const int dx[4] = {rcItem.left, rcItem.left + cl, rcItem.right - cr, rcItem.right};
  const int dy[4] = {rcItem.top, rcItem.top + ct, rcItem.bottom - cb, rcItem.bottom};
  for (int row = 0; row < 3; ++row) {
    for (int col = 0; col < 3; ++col) {
      const bool centre = row == 1 && col == 1;
      if (centre && hole) continue;
      const RECT dest{dx[col], dy[row], dx[col + 1], dy[row + 1]};
      const int srcW = sx[col + 1] - sx[col], srcH = sy[row + 1] - sy[row];
      // Tiling applies to the centre; the four edges are stretched even when it is on.
      if (centre && (xtiled || ytiled)) {
        blitter.Tile(dest, sx[col], sy[row], srcW, srcH, xtiled, ytiled);
      } else {
        blitter.Blit(dest, sx[col], sy[row], srcW, srcH);
      }
    }
  }
  // The bitmap stays the caller's: it is taken out of the DC and not deleted.
  SelectObject(mem, old);
  DeleteDC(mem);
}

bool CRenderEngine::DrawImageString(HDC hDC, CPaintManagerUI* manager, const RECT& rcItem, const RECT& rcPaint,
                                    LPCTSTR image, LPCTSTR modify, const CControlUI* owner) {
  if (!manager || !image || !*image) return false;
  const TDrawInfo* parsed = ParsedImage(image, modify);
  if (!parsed) return false;
  const TDrawInfo& info = *parsed;
  const TImageInfo* data = manager->GetImageEx(info.sFile, info.sResType, info.dwMask);
  if (!data || data->frames.empty()) return false;
  RECT dest = rcItem;
  const RECT& d = info.rcDest;
  // rcDest is relative to the item, and all zeros mean the whole item. For an item from 100 to
  // 150, a dest from 10 to 80 gives left 110 and right min(180, 150) = 150.
  if (d.left != 0 || d.top != 0 || d.right != 0 || d.bottom != 0) {
    dest.left = rcItem.left + d.left;
    dest.top = rcItem.top + d.top;
    dest.right = std::min<LONG>(rcItem.left + d.right, rcItem.right);
    dest.bottom = std::min<LONG>(rcItem.top + d.bottom, rcItem.bottom);
  }
  RECT source = info.rcSource;
  if (source.left == 0 && source.top == 0 && source.right == 0 && source.bottom == 0)
    source = RECT{0, 0, data->nX, data->nY};
  // AlphaBlend fails when the source reaches outside the bitmap, so it is cut to the bitmap's
  // size. If nothing is left, DrawImage returns without drawing.
  source.right = std::min<LONG>(source.right, data->nX);
  source.bottom = std::min<LONG>(source.bottom, data->nY);
  source.left = std::max<LONG>(source.left, 0);
  source.top = std::max<LONG>(source.top, 0);
  int frame = data->FrameCount() > 1 ? manager->GetImageFrame(owner, data) : 0;
  if (frame < 0 || frame >= data->FrameCount()) frame = 0;
  DrawImage(hDC, data->frames[static_cast<size_t>(frame)], dest, rcPaint, source, info.rcCorner, data->bAlpha,
            info.uFade, info.bHole, info.bTiledX, info.bTiledY);
  // True tells that the image was found, even if it lay outside the paint rectangle.
  return true;
}

CRenderClip::~CRenderClip() {
  // A null m_hOldRgn with a DC means there was no clip before, and selecting null restores that
  // state. With a null m_hDC nothing is restored.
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
  // GetClipRgn answers 1 only when the DC has a clip region; otherwise the handle is dropped and
  // null stands for "none".
  if (GetClipRgn(hDC, clip.m_hOldRgn) != 1) {
    DeleteObject(clip.m_hOldRgn);
    clip.m_hOldRgn = nullptr;
  }
  clip.m_hRgn = CreateRectRgnIndirect(&rc);
  // RGN_AND can only narrow the clip, so nested clips stay within the outer one. The DC takes a
  // copy, and m_hRgn is kept for UseOldClipEnd.
  ExtSelectClipRgn(hDC, clip.m_hRgn, RGN_AND);
}

void CRenderClip::GenerateRoundClip(HDC hDC, const RECT& rc, const RECT& rcItem, int width, int height,
                                    CRenderClip& clip) {
  GenerateClip(hDC, rc, clip);
  if (width <= 0 || height <= 0) return;
  // CreateRoundRectRgn leaves out the right and bottom edges, which the extra pixel makes up for.
  HRGN round = CreateRoundRectRgn(rcItem.left, rcItem.top, rcItem.right + 1, rcItem.bottom + 1, width, height);
  // The stored region is rounded as well as the DC's, since UseOldClipEnd selects it again.
  CombineRgn(clip.m_hRgn, clip.m_hRgn, round, RGN_AND);
  ExtSelectClipRgn(hDC, round, RGN_AND);
  DeleteObject(round);
}

// Lifts this clip for a while; with a null m_hOldRgn the DC is left unclipped until UseOldClipEnd.
void CRenderClip::UseOldClipBegin(HDC hDC, CRenderClip& clip) { SelectClipRgn(hDC, clip.m_hOldRgn); }

void CRenderClip::UseOldClipEnd(HDC hDC, CRenderClip& clip) { SelectClipRgn(hDC, clip.m_hRgn); }

}  // namespace Trostel
