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

// The measurer layout uses; never null (the fixed one by default).
UILIB_API ITextMeasurer* GetTextMeasurer();
UILIB_API void SetTextMeasurer(ITextMeasurer* measurer);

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

// Diagnostics of skins and images ("image not found", unknown tags, bad
// XML). Default: standard error.
typedef void (*LogSinkFn)(LPCTSTR line, void* context);
UILIB_API void SetLogSink(LogSinkFn sink, void* context);
UILIB_API void LogLine(LPCTSTR format, ...);

}  // namespace Trostel
