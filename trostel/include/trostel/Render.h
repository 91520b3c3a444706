// Text measurement and image strings. The drawing backend supplies a real
// measurer; without a display a fixed-metric one keeps layout deterministic.
//
// Threads: measuring runs on the UI thread; SetTextMeasurer and the log
// sink are set once at start-up, before the first window.
#pragma once

#include "trostel/DuiString.h"

namespace Trostel {

struct UILIB_API TFontInfo {
  CDuiString sFontName;
  int iSize = 12;
  bool bBold = false;
  bool bUnderline = false;
  bool bItalic = false;
};

class UILIB_API ITextMeasurer {
 public:
  virtual ~ITextMeasurer() = default;
  // Size of one line of text in the font (null: the default font).
  virtual SIZE MeasureText(const TFontInfo* font, LPCTSTR text, int length) = 0;
  virtual int LineHeight(const TFontInfo* font) = 0;
};

// Half the font size per narrow character, the full size per wide one
// (CJK and beyond), one font size plus 4 per line: the same proportions as
// the ANSI byte counts the client sizes its boxes with.
class UILIB_API CFixedTextMeasurer : public ITextMeasurer {
 public:
  SIZE MeasureText(const TFontInfo* font, LPCTSTR text, int length) override;
  int LineHeight(const TFontInfo* font) override;
  static int CharWidth(const TFontInfo* font, wchar_t ch);
};

// Measures with the drawing layer's own text engine (GetTextExtentPoint32W
// on a memory DC), so layout matches what is drawn. Paint managers of
// windows on a real display switch the process to it; headless windows and
// tests keep the fixed measurer unless they install this one.
// Any UI thread may measure: each has its own memory DC and fonts.
class UILIB_API CGdiTextMeasurer : public ITextMeasurer {
 public:
  SIZE MeasureText(const TFontInfo* font, LPCTSTR text, int length) override;
  int LineHeight(const TFontInfo* font) override;
  static CGdiTextMeasurer& Instance();
};

// The measurer layout uses; never null (the fixed one by default).
UILIB_API ITextMeasurer* GetTextMeasurer();
UILIB_API void SetTextMeasurer(ITextMeasurer* measurer);
// A font handle for a font description, made once per thread and kept.
UILIB_API HFONT GetFontHandleFor(const TFontInfo& font);

// One image attribute: "name.png" or "file='..' source='l,t,r,b'
// dest='l,t,r,b' corner='l,t,r,b' mask='#..' fade='..' hole='..'".
struct UILIB_API TDrawInfo {
  CDuiString sDrawString;
  CDuiString sFile;
  CDuiString sResType;
  RECT rcSource{0, 0, 0, 0};
  RECT rcDest{0, 0, 0, 0};
  RECT rcCorner{0, 0, 0, 0};
  DWORD dwMask = 0;
  BYTE uFade = 255;
  bool bHole = false;
  bool bTiledX = false;
  bool bTiledY = false;

  // False for an empty or malformed string (a lone quote, no file).
  bool Parse(LPCTSTR drawString);
};

class CPaintManagerUI;
class CControlUI;

// A decoded skin image, shared by every control of a window. Bitmaps are
// 32-bit top-down DIB sections with premultiplied alpha; an animated GIF
// keeps every frame with its delay (a still image has one frame).
struct UILIB_API TImageInfo {
  HBITMAP hBitmap = nullptr;  // the first frame
  int nX = 0;
  int nY = 0;
  bool bAlpha = false;
  DWORD dwMask = 0;
  std::vector<HBITMAP> frames;
  std::vector<UINT> delays;  // milliseconds, one per frame
  int FrameCount() const { return static_cast<int>(frames.size()); }
};

// The drawing primitives controls paint with, all through the layer's GDI.
// Colours are 0xAARRGGBB as skins write them; alpha 0 draws nothing.
class UILIB_API CRenderEngine {
 public:
  static void DrawColor(HDC hDC, const RECT& rc, DWORD color);
  static void DrawGradient(HDC hDC, const RECT& rc, DWORD first, DWORD second, bool vertical, int steps);
  static void DrawLine(HDC hDC, const RECT& rc, int size, DWORD color, int style = PS_SOLID);
  static void DrawRect(HDC hDC, const RECT& rc, int size, DWORD color);
  static void DrawRoundRect(HDC hDC, const RECT& rc, int width, int height, int size, DWORD color);
  // One bitmap into rcItem: the part rcBmpPart of it, nine-sliced by
  // rcCorners, faded, with or without its centre, tiled along x and y.
  static void DrawImage(HDC hDC, HBITMAP hBitmap, const RECT& rcItem, const RECT& rcPaint, const RECT& rcBmpPart,
                        const RECT& rcCorners, bool alpha, BYTE fade = 255, bool hole = false, bool xtiled = false,
                        bool ytiled = false);
  // An image attribute ("a.png" or "file='a.png' dest='..' ..."), with
  // `modify` applied over it; `owner` picks the frame of an animated image.
  // False when the image cannot be loaded.
  static bool DrawImageString(HDC hDC, CPaintManagerUI* manager, const RECT& rcItem, const RECT& rcPaint,
                              LPCTSTR image, LPCTSTR modify = nullptr, const CControlUI* owner = nullptr);
  // Text in the window's font `font` (-1 the default) with DT_* style;
  // DT_CALCRECT measures into rc.
  static void DrawText(HDC hDC, CPaintManagerUI* manager, RECT& rc, LPCTSTR text, DWORD color, int font,
                       UINT style);
  // Show-html mark-up; the link rectangles and targets drawn are returned
  // in links/linkTexts (up to linkCount, which becomes the number found).
  static void DrawHtmlText(HDC hDC, CPaintManagerUI* manager, RECT& rc, LPCTSTR text, DWORD color, RECT* links,
                           CDuiString* linkTexts, int& linkCount, UINT style);
  // The same in the window's font `font` as the base (tags change it),
  // with link `hotLink` drawn hot; `owner` picks frames of inline images.
  static void DrawHtmlText(HDC hDC, CPaintManagerUI* manager, RECT& rc, LPCTSTR text, DWORD color, RECT* links,
                           CDuiString* linkTexts, int& linkCount, int font, UINT style, int hotLink = -1,
                           const CControlUI* owner = nullptr);
  // Links without a colour of their own, and the link under the mouse.
  static constexpr DWORD kLinkColor = 0xFF0000FF;
  static constexpr DWORD kHotLinkColor = 0xFFD3215F;
  static SIZE GetTextSize(HDC hDC, CPaintManagerUI* manager, LPCTSTR text, int font, UINT style);
};

// Clips drawing to a rectangle (optionally round) for its lifetime and
// restores the DC's previous clip afterwards.
class UILIB_API CRenderClip {
 public:
  CRenderClip() = default;
  ~CRenderClip();
  CRenderClip(const CRenderClip&) = delete;
  CRenderClip& operator=(const CRenderClip&) = delete;
  static void GenerateClip(HDC hDC, const RECT& rc, CRenderClip& clip);
  static void GenerateRoundClip(HDC hDC, const RECT& rc, const RECT& rcItem, int width, int height,
                                CRenderClip& clip);
  // Temporarily back to the clip in force before this one (children that
  // paint outside their parent, such as scroll bars).
  static void UseOldClipBegin(HDC hDC, CRenderClip& clip);
  static void UseOldClipEnd(HDC hDC, CRenderClip& clip);

 private:
  HDC m_hDC = nullptr;
  HRGN m_hRgn = nullptr;
  HRGN m_hOldRgn = nullptr;
  RECT m_rcItem{0, 0, 0, 0};
};

// Diagnostics of skins and images ("image not found", unknown tags, bad
// XML). Default: standard error.
typedef void (*LogSinkFn)(LPCTSTR line, void* context);
UILIB_API void SetLogSink(LogSinkFn sink, void* context);
UILIB_API void LogLine(LPCTSTR format, ...);

}  // namespace Trostel
