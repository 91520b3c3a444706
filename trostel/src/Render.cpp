/*
 * Estimates text sizes from fixed cell widths, keeps the current text measurer and log sink, and
 * reads image draw strings. Parsing takes one key and quoted value at a time and hands the value
 * to the setter registered for that key. The measurer and the sink are globals, so setting one
 * changes what every later caller gets.
 */
#include "trostel/Render.h"
#include "trostel/MessageMap.h"

#include <cstdio>

#include <win/utf8.h>

namespace Trostel {

int CFixedTextMeasurer::CharWidth(const TFontInfo* font, wchar_t ch) {
  int size = font ? font->iSize : 12;
  if (ch < 0x20) return 0;
  // East Asian scripts and full-width forms take a double-byte cell.
  bool wide = (ch >= 0x1100 && ch <= 0x115F) || (ch >= 0x2E80 && ch <= 0xA4CF) || (ch >= 0xAC00 && ch <= 0xD7A3) ||
              (ch >= 0xF900 && ch <= 0xFAFF) || (ch >= 0xFE30 && ch <= 0xFE4F) || (ch >= 0xFF00 && ch <= 0xFF60) ||
              (ch >= 0xFFE0 && ch <= 0xFFE6) || ch >= 0x20000;
  // A narrow character takes half a cell rounded up: size 13 gives 7, and 13 for a wide one.
  return wide ? size : (size + 1) / 2;
}

SIZE CFixedTextMeasurer::MeasureText(const TFontInfo* font, LPCTSTR text, int length) {
  int width = 0;
  // A negative length means up to the terminating zero. Null text is 0 wide but still one line
  // high.
  for (int i = 0; text && (length < 0 ? text[i] != 0 : i < length); ++i) width += CharWidth(font, text[i]);
  return SIZE{width, LineHeight(font)};
}

int CFixedTextMeasurer::LineHeight(const TFontInfo* font) { return (font ? font->iSize : 12) + 4; }

namespace {
CFixedTextMeasurer g_fixedMeasurer;
ITextMeasurer* g_measurer = &g_fixedMeasurer;
LogSinkFn g_logSink = nullptr;
void* g_logContext = nullptr;

// Value of key='...' (or "...") inside an image string.
bool NextPair(const wchar_t*& p, std::wstring& key, std::wstring& value) {
  key.clear();
  value.clear();
  while (*p && *p != L'=' && *p != L' ') key += *p++;
  while (*p == L' ') ++p;
  if (*p != L'=') return false;
  ++p;
  while (*p == L' ') ++p;
  wchar_t quote = *p;
  // A value must be quoted, and it ends at the next quote of the same kind, so the other kind may
  // appear inside it.
  if (quote != L'\'' && quote != L'"') return false;
  ++p;
  while (*p && *p != quote) value += *p++;
  if (*p != quote) return false;
  ++p;
  return true;
}
// The keys of an image's draw string; others are ignored.
using DrawKeySetter = void (*)(TDrawInfo& info, const wchar_t* value);
constexpr RouteRow<const wchar_t*, DrawKeySetter> kDrawKeys[] = {
    {L"file", [](TDrawInfo& info, const wchar_t* value) { info.sFile = value; }},
    {L"res", [](TDrawInfo& info, const wchar_t* value) { info.sFile = value; }},
    {L"restype", [](TDrawInfo& info, const wchar_t* value) { info.sResType = value; }},
    {L"source", [](TDrawInfo& info, const wchar_t* value) { info.rcSource = ParseRect(value); }},
    {L"dest", [](TDrawInfo& info, const wchar_t* value) { info.rcDest = ParseRect(value); }},
    {L"corner", [](TDrawInfo& info, const wchar_t* value) { info.rcCorner = ParseRect(value); }},
    {L"mask",
     [](TDrawInfo& info, const wchar_t* value) {
       // A value that ParseColor refuses is read as bare hexadecimal digits, which for "ff00ff"
       // would be 0x00FF00FF.
       if (!ParseColor(value, &info.dwMask)) info.dwMask = static_cast<DWORD>(wcstoul(value, nullptr, 16));
     }},
    {L"fade", [](TDrawInfo& info, const wchar_t* value) { info.uFade = static_cast<BYTE>(std::wcstol(value, nullptr, 10)); }},
    {L"hole", [](TDrawInfo& info, const wchar_t* value) { info.bHole = ParseBool(value); }},
    {L"xtiled", [](TDrawInfo& info, const wchar_t* value) { info.bTiledX = ParseBool(value); }},
    {L"ytiled", [](TDrawInfo& info, const wchar_t* value) { info.bTiledY = ParseBool(value); }},
};

}  // namespace

ITextMeasurer* GetTextMeasurer() { return g_measurer; }

// Null brings back the built-in measurer, so GetTextMeasurer never returns null.
void SetTextMeasurer(ITextMeasurer* measurer) { g_measurer = measurer ? measurer : &g_fixedMeasurer; }

bool TDrawInfo::Parse(LPCTSTR drawString) {
  *this = TDrawInfo();
  sDrawString = drawString;
  if (!drawString || !*drawString) return false;
  // Text without '=' is a file name as a whole, blanks included.
  if (!wcschr(drawString, L'=')) {
    sFile = drawString;
    return true;
  }
  const wchar_t* p = drawString;
  std::wstring key, value;
  for (;;) {
    while (*p == L' ' || *p == L'\t' || *p == L'\r' || *p == L'\n') ++p;
    if (!*p) break;
    // A malformed pair fails the whole string, though the keys before it have already been stored.
    if (!NextPair(p, key, value)) return false;
    if (DrawKeySetter set = FindRoute(kDrawKeys, key.c_str())) set(*this, value.c_str());
  }
  // A string of valid keys that names no file or res still counts as a failure.
  return !sFile.IsEmpty();
}

void SetLogSink(LogSinkFn sink, void* context) {
  g_logSink = sink;
  g_logContext = context;
}

void LogLine(LPCTSTR format, ...) {
  va_list args;
  va_start(args, format);
  CDuiString line;
  line.FormatV(format, args);
  va_end(args);
  // A sink replaces the output to stderr, it does not add to it.
  if (g_logSink) {
    g_logSink(line, g_logContext);
  } else {
    fprintf(stderr, "trostel: %s\n", platform::WideToUtf8(line.str()).c_str());
  }
}

}  // namespace Trostel
