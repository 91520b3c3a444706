// Fonts and text on pango. A font resolves once to a pango description of
// its pixel size (the height's sign rule applied) and its cell metrics; every
// line of text sits on the cell grid (top at y, baseline at tmAscent), so
// measuring and drawing agree whatever fonts pango falls back to.
#include "GdiInternal.h"
#include "win/utf8.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform::gdi {
namespace {

// The Chinese faces of the Windows desktop, served by the CJK fonts of the
// machine. The faces programs use for their windows and typed text (Song
// and Hei, YaHei, Yuan) come out sans, as a Chinese Linux desktop shows its
// user interface, so every window reads in one face; the book styles
// (Fangsong, Kai, Li) keep the serif family.
const char* const kSerifFaces[] = {"仿宋", "仿宋_GB2312", "FangSong", "楷体", "楷体_GB2312", "KaiTi",
                                   "隶书", "LiSu", "华文宋体", "STSong"};
const char* const kSansFaces[] = {"宋体", "SimSun", "新宋体", "NSimSun", "黑体", "SimHei", "微软雅黑",
                                  "Microsoft YaHei", "幼圆", "YouYuan", "微软正黑体", "Microsoft JhengHei",
                                  "新细明体", "PMingLiU"};

void AddFaceAliases() {
  std::string xml =
      "<?xml version=\"1.0\"?><!DOCTYPE fontconfig SYSTEM \"fonts.dtd\"><fontconfig>";
  auto alias = [&](const char* face, const char* family, const char* generic) {
    xml += "<alias binding=\"same\"><family>";
    xml += face;
    xml += "</family><prefer><family>";
    xml += family;
    xml += "</family></prefer><default><family>";
    xml += generic;
    xml += "</family></default></alias>";
  };
  for (const char* face : kSerifFaces) alias(face, "Noto Serif CJK SC", "serif");
  for (const char* face : kSansFaces) alias(face, "Noto Sans CJK SC", "sans-serif");
  xml += "</fontconfig>";
  FcInit();
  FcConfigParseAndLoadFromMemory(FcConfigGetCurrent(), reinterpret_cast<const FcChar8*>(xml.c_str()), FcFalse);
}

// What a laid-out run of text depends on: a layout set up the same way
// lays out the same lines, wherever it is drawn.
struct TextRun {
  std::shared_ptr<Font> font;  // held, so no other font takes its address
  std::string text;
  bool single = true;
  int width = -1;   // Pango units; -1 unlimited
  int height = -1;  // a negative count of lines, or -1
  PangoEllipsizeMode ellipsize = PANGO_ELLIPSIZE_NONE;
  PangoWrapMode wrap = PANGO_WRAP_WORD;
  int tabWidth = 0;  // pixels between tab stops; 0 without tab stops
  int underlineAt = -1, underlineLength = 0;

  bool operator==(const TextRun& o) const {
    return font == o.font && single == o.single && width == o.width && height == o.height &&
           ellipsize == o.ellipsize && wrap == o.wrap && tabWidth == o.tabWidth && underlineAt == o.underlineAt &&
           underlineLength == o.underlineLength && text == o.text;
  }
  size_t Hash() const {
    size_t h = std::hash<std::string>()(text) ^ std::hash<const void*>()(font.get());
    for (int v : {width, height, int(ellipsize), int(wrap), tabWidth, underlineAt, underlineLength, int(single)})
      h = h * 1000003u ^ std::hash<int>()(v);
    return h;
  }
};

void ApplyAttributes(PangoLayout* layout, const TextRun& run) {
  const LOGFONTW& lf = run.font->logFont;
  if (!lf.lfUnderline && !lf.lfStrikeOut && run.underlineAt < 0) {
    pango_layout_set_attributes(layout, nullptr);
    return;
  }
  PangoAttrList* list = pango_attr_list_new();
  if (lf.lfUnderline) pango_attr_list_insert(list, pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
  if (lf.lfStrikeOut) pango_attr_list_insert(list, pango_attr_strikethrough_new(TRUE));
  if (run.underlineAt >= 0) {
    PangoAttribute* attr = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
    attr->start_index = static_cast<guint>(run.underlineAt);
    attr->end_index = static_cast<guint>(run.underlineAt + run.underlineLength);
    pango_attr_list_insert(list, attr);
  }
  pango_layout_set_attributes(layout, list);
  pango_attr_list_unref(list);
}

// Sets every property a run depends on, so a layout used before for
// another run lays out exactly as a new one.
void SetUp(PangoLayout* layout, const TextRun& run) {
  pango_layout_set_font_description(layout, run.font->description);
  pango_layout_set_single_paragraph_mode(layout, run.single);
  pango_layout_set_width(layout, run.width);
  pango_layout_set_height(layout, run.height);
  pango_layout_set_ellipsize(layout, run.ellipsize);
  pango_layout_set_wrap(layout, run.wrap);
  pango_layout_set_text(layout, run.text.data(), static_cast<int>(run.text.size()));
  ApplyAttributes(layout, run);
  if (run.tabWidth > 0) {
    PangoTabArray* tabs = pango_tab_array_new_with_positions(1, TRUE, PANGO_TAB_LEFT, run.tabWidth);
    pango_layout_set_tabs(layout, tabs);
    pango_tab_array_free(tabs);
  } else {
    pango_layout_set_tabs(layout, nullptr);
  }
}

// The runs a thread laid out last, each in a layout of its own: measuring a
// text and then drawing it, or painting the same rows again, lays it out
// once. The least recently used run gives its layout to a new one.
class RunCache {
 public:
  explicit RunCache(PangoContext* context) : context_(context) {}
  RunCache(const RunCache&) = delete;
  RunCache& operator=(const RunCache&) = delete;
  ~RunCache() {
    for (Entry& entry : entries_) g_object_unref(entry.layout);
  }

  // The layout of `run`, valid until the thread's next text call.
  PangoLayout* Layout(TextRun&& run) {
    const size_t hash = run.Hash();
    ++clock_;
    for (Entry& entry : entries_) {
      if (entry.hash == hash && entry.run == run) {
        entry.used = clock_;
        return entry.layout;
      }
    }
    Entry& entry = Spare();
    entry.run = std::move(run);
    entry.hash = hash;
    entry.used = clock_;
    SetUp(entry.layout, entry.run);
    return entry.layout;
  }

 private:
  // A few screens of rows, a few hundred kilobytes at most.
  static constexpr size_t kRuns = 128;
  struct Entry {
    TextRun run;
    size_t hash = 0;
    uint64_t used = 0;
    PangoLayout* layout = nullptr;
  };

  Entry& Spare() {
    if (entries_.size() < kRuns) {
      entries_.push_back(Entry{});
      entries_.back().layout = pango_layout_new(context_);
      return entries_.back();
    }
    return *std::min_element(entries_.begin(), entries_.end(),
                             [](const Entry& a, const Entry& b) { return a.used < b.used; });
  }

  PangoContext* context_;
  std::vector<Entry> entries_;
  uint64_t clock_ = 0;
};

// One pango context and its runs per thread: pango objects are not shared
// between threads.
struct TextContext {
  PangoContext* context = nullptr;
  std::unique_ptr<RunCache> runs;
  TextContext() {
    static std::once_flag aliases;
    std::call_once(aliases, AddFaceAliases);
    context = pango_font_map_create_context(pango_cairo_font_map_get_default());
    pango_cairo_context_set_resolution(context, 96);
    pango_context_set_language(context, pango_language_from_string("zh-cn"));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    // Whole-pixel advances, as the platform measures text.
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
    runs = std::make_unique<RunCache>(context);
  }
  ~TextContext() {
    runs.reset();
    g_object_unref(context);
    // The thread's font map goes with the thread, and its fonts with it.
    pango_cairo_font_map_set_default(nullptr);
  }
};

TextContext& Text() {
  thread_local TextContext text;
  return text;
}

int Round(int pangoUnits) { return (pangoUnits + PANGO_SCALE / 2) / PANGO_SCALE; }

std::string Utf8(LPCWSTR text, int length) {
  if (!text || length <= 0) return std::string();
  return platform::WideToUtf8(std::wstring_view(text, static_cast<size_t>(length)));
}

}  // namespace

Font::~Font() {
  if (description) pango_font_description_free(description);
}

void ResolveFont(Font& font) {
  std::call_once(font.resolved, [&font] {
    TextContext& text = Text();
    const LOGFONTW& lf = font.logFont;
    std::wstring face(lf.lfFaceName, wcsnlen(lf.lfFaceName, LF_FACESIZE));
    if (face.empty()) face = L"宋体";
    PangoFontDescription* desc = pango_font_description_new();
    pango_font_description_set_family(desc, platform::WideToUtf8(face).c_str());
    const int weight = lf.lfWeight <= 0 ? FW_NORMAL : std::clamp(static_cast<int>(lf.lfWeight), 100, 1000);
    pango_font_description_set_weight(desc, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(desc, lf.lfItalic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    PangoLanguage* language = pango_language_from_string("zh-cn");
    auto cell = [&](double pixels) {
      pango_font_description_set_absolute_size(desc, pixels * PANGO_SCALE);
      PangoFontMetrics* m = pango_context_get_metrics(text.context, desc, language);
      const int units = pango_font_metrics_get_ascent(m) + pango_font_metrics_get_descent(m);
      pango_font_metrics_unref(m);
      return units;
    };
    // Negative heights give the character height, positive ones the cell
    // height (character plus internal leading); zero a default size.
    double pixels = 12;
    if (lf.lfHeight < 0) {
      pixels = -static_cast<double>(lf.lfHeight);
    } else if (lf.lfHeight > 0) {
      const int units = cell(lf.lfHeight);
      pixels = units > 0 ? std::round(lf.lfHeight * double(lf.lfHeight) * PANGO_SCALE / units) : lf.lfHeight;
      if (pixels < 1) pixels = 1;
    }
    pango_font_description_set_absolute_size(desc, pixels * PANGO_SCALE);
    PangoFontMetrics* m = pango_context_get_metrics(text.context, desc, language);
    TEXTMETRICW& tm = font.metrics;
    tm.tmAscent = Round(pango_font_metrics_get_ascent(m));
    tm.tmDescent = Round(pango_font_metrics_get_descent(m));
    // A cell height asked for is the cell height given.
    if (lf.lfHeight > 0) tm.tmDescent = std::max<LONG>(0, lf.lfHeight - tm.tmAscent);
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max(0, tm.tmHeight - static_cast<int>(pixels));
    tm.tmAveCharWidth = std::max(1, (pango_font_metrics_get_approximate_char_width(m) + PANGO_SCALE / 2) / PANGO_SCALE);
    tm.tmMaxCharWidth = std::max<LONG>(tm.tmAveCharWidth, static_cast<LONG>(std::ceil(pixels)));
    tm.tmWeight = weight;
    tm.tmItalic = lf.lfItalic ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    tm.tmCharSet = lf.lfCharSet;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFF;
    tm.tmDefaultChar = L'?';
    tm.tmBreakChar = L' ';
    tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
    tm.tmPitchAndFamily = TMPF_VECTOR | TMPF_TRUETYPE | ((lf.lfPitchAndFamily & 3) == FIXED_PITCH ? 0 : TMPF_FIXED_PITCH);
    font.ascentPango = tm.tmAscent * PANGO_SCALE;
    pango_font_metrics_unref(m);
    font.description = desc;
  });
}

namespace {

std::shared_ptr<Font> FontOf(const Dc& dc) {
  std::shared_ptr<Font> font = dc.state.font ? dc.state.font : DefaultFont();
  ResolveFont(*font);
  return font;
}

// The laid-out run of a text on one line in a font.
PangoLayout* LineRun(const std::shared_ptr<Font>& font, LPCWSTR text, int length) {
  TextRun run;
  run.font = font;
  run.text = Utf8(text, length);
  return Text().runs->Layout(std::move(run));
}

int LineWidth(PangoLayoutLine* line) {
  PangoRectangle logical;
  pango_layout_line_get_pixel_extents(line, nullptr, &logical);
  return logical.width;
}

void FillBackground(cairo_t* cr, const Dc& dc, double x, double y, double w, double h) {
  if (dc.state.bkMode != OPAQUE || w <= 0 || h <= 0) return;
  SetSourceColor(cr, dc.state.bkColor);
  cairo_rectangle(cr, x, y, w, h);
  cairo_fill(cr);
}

void ShowLine(cairo_t* cr, const Dc& dc, PangoLayoutLine* line, double x, double top, const Font& font) {
  SetSourceColor(cr, dc.state.textColor);
  cairo_move_to(cr, x, top + font.metrics.tmAscent);
  pango_cairo_show_layout_line(cr, line);
}

}  // namespace
}  // namespace platform::gdi

using namespace platform::gdi;

HFONT WINAPI CreateFontIndirectW(const LOGFONTW* log) {
  if (!log) return nullptr;
  auto font = std::make_shared<Font>();
  font->logFont = *log;
  font->logFont.lfFaceName[LF_FACESIZE - 1] = 0;
  return static_cast<HFONT>(Insert(font));
}

HFONT WINAPI CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                         DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                         DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic != 0);
  lf.lfUnderline = static_cast<BYTE>(underline != 0);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut != 0);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (face) wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

BOOL WINAPI GetTextMetricsW(HDC handle, LPTEXTMETRICW metrics) {
  auto dc = LookupDc(handle);
  if (!dc || !metrics) return FALSE;
  *metrics = FontOf(*dc)->metrics;
  return TRUE;
}

int WINAPI GetTextFaceW(HDC handle, int count, LPWSTR face) {
  auto dc = LookupDc(handle);
  if (!dc) return 0;
  auto font = FontOf(*dc);
  const std::wstring name(font->logFont.lfFaceName[0] ? font->logFont.lfFaceName : L"宋体");
  if (!face) return static_cast<int>(name.size()) + 1;
  if (count <= 0) return 0;
  const size_t n = std::min(name.size(), static_cast<size_t>(count - 1));
  std::wmemcpy(face, name.data(), n);
  face[n] = 0;
  return static_cast<int>(n);
}

BOOL WINAPI GetTextExtentPoint32W(HDC handle, LPCWSTR text, int length, LPSIZE size) {
  auto dc = LookupDc(handle);
  if (!dc || !size || length < 0 || (length > 0 && !text)) return FALSE;
  auto font = FontOf(*dc);
  PangoLayout* layout = LineRun(font, text, length);
  PangoRectangle logical;
  pango_layout_get_pixel_extents(layout, nullptr, &logical);
  size->cx = length ? logical.width : 0;
  size->cy = font->metrics.tmHeight;
  return TRUE;
}

namespace {

void FillAndClip(cairo_t* cr, const Dc& dc, UINT options, const RECT* rect) {
  if (!rect) return;
  if (options & ETO_OPAQUE) {
    SetSourceColor(cr, dc.state.bkColor);
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_fill(cr);
  }
  if (options & ETO_CLIPPED) {
    cairo_rectangle(cr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    cairo_clip(cr);
  }
}

// One line at (x, y) as the DC's text alignment places it; the current
// position moves past it under TA_UPDATECP.
void ShowAligned(cairo_t* cr, Dc& dc, PangoLayoutLine* line, int x, int y, bool fillBackground, const Font& font) {
  const int width = LineWidth(line);
  const UINT align = dc.state.textAlign;
  const bool updateCp = align & TA_UPDATECP;
  double left = updateCp ? dc.state.position.x : x;
  double top = updateCp ? dc.state.position.y : y;
  if ((align & TA_CENTER) == TA_CENTER) left -= width / 2;
  else if (align & TA_RIGHT) left -= width;
  if ((align & TA_BASELINE) == TA_BASELINE) top -= font.metrics.tmAscent;
  else if (align & TA_BOTTOM) top -= font.metrics.tmHeight;
  if (fillBackground) FillBackground(cr, dc, left, top, width, font.metrics.tmHeight);
  ShowLine(cr, dc, line, left, top, font);
  if (updateCp && (align & TA_CENTER) != TA_CENTER) dc.state.position.x += (align & TA_RIGHT) ? -width : width;
}

BOOL DrawRun(HDC handle, int x, int y, UINT options, const RECT* rect, LPCWSTR text, int length) {
  auto dc = LookupDc(handle);
  if (!dc || length < 0 || (length > 0 && !text)) return FALSE;
  auto font = FontOf(*dc);
  cairo_t* cr = Begin(*dc);
  if (!cr) return FALSE;
  FillAndClip(cr, *dc, options, rect);
  if (length > 0) {
    PangoLayout* layout = LineRun(font, text, length);
    ShowAligned(cr, *dc, pango_layout_get_line_readonly(layout, 0), x, y, !(rect && (options & ETO_OPAQUE)), *font);
  }
  End(*dc);
  return TRUE;
}

// The text DrawTextW shows, with mnemonic prefixes taken out ("&&" is one
// "&", "&x" underlines x): where the underline goes, as UTF-8 byte offsets.
void TakePrefixes(LPCWSTR text, int length, UINT format, TextRun& run) {
  std::wstring shown;
  int underlineChar = -1;
  shown.reserve(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) {
    if (!(format & DT_NOPREFIX) && text[i] == L'&' && i + 1 < length) {
      ++i;
      if (text[i] != L'&' && underlineChar < 0 && !(format & DT_HIDEPREFIX)) underlineChar = static_cast<int>(shown.size());
    }
    shown.push_back(text[i]);
  }
  run.text = Utf8(shown.data(), static_cast<int>(shown.size()));
  if (underlineChar >= 0) {
    run.underlineAt = static_cast<int>(platform::WideToUtf8(std::wstring_view(shown.data(), underlineChar)).size());
    run.underlineLength =
        static_cast<int>(platform::WideToUtf8(std::wstring_view(shown.data() + underlineChar, 1)).size());
  }
}

// The run DrawTextW lays out for a text in a box of the given size.
TextRun DrawTextRun(const std::shared_ptr<Font>& font, LPCWSTR text, int length, UINT format, int boxWidth,
                    int boxHeight) {
  TextRun run;
  run.font = font;
  const TEXTMETRICW& tm = font->metrics;
  if (format & DT_NOPREFIX) {
    run.text = Utf8(text, length);
  } else {
    TakePrefixes(text, length, format, run);
  }
  run.single = format & DT_SINGLELINE;
  if (format & DT_EXPANDTABS) run.tabWidth = 8 * tm.tmAveCharWidth;
  if (!run.single && (format & DT_WORDBREAK)) {
    run.width = boxWidth * PANGO_SCALE;
    run.wrap = (format & DT_EDITCONTROL) ? PANGO_WRAP_WORD_CHAR : PANGO_WRAP_WORD;
  }
  if (format & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS | DT_PATH_ELLIPSIS)) {
    run.width = boxWidth * PANGO_SCALE;
    run.ellipsize = (format & DT_PATH_ELLIPSIS) ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END;
    // Whole lines that fit, the last one cut with the ellipsis.
    if (!run.single && (format & DT_WORDBREAK) && tm.tmHeight > 0)
      run.height = -std::max(1, boxHeight / static_cast<int>(tm.tmHeight));
  }
  return run;
}

// Draws the laid-out lines into the rectangle, aligned as `format` asks;
// the top of the first line is `top`.
bool ShowLines(Dc& dc, PangoLayout* layout, int lineCount, const RECT& rect, int top, UINT format, const Font& font) {
  cairo_t* cr = Begin(dc);
  if (!cr) return false;
  const int boxWidth = std::max(0, static_cast<int>(rect.right - rect.left));
  if (!(format & DT_NOCLIP)) {
    cairo_rectangle(cr, rect.left, rect.top, boxWidth, std::max(0, static_cast<int>(rect.bottom - rect.top)));
    cairo_clip(cr);
  }
  const int lineHeight = font.metrics.tmHeight;
  for (int i = 0; i < lineCount; ++i) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, i);
    const int width = LineWidth(line);
    int x = rect.left;
    if (format & DT_CENTER) x = rect.left + (boxWidth - width) / 2;
    else if (format & DT_RIGHT) x = rect.right - width;
    const int y = top + i * lineHeight;
    FillBackground(cr, dc, x, y, width, lineHeight);
    ShowLine(cr, dc, line, x, y, font);
  }
  End(dc);
  return true;
}

}  // namespace

BOOL WINAPI TextOutW(HDC dc, int x, int y, LPCWSTR text, int length) {
  return DrawRun(dc, x, y, 0, nullptr, text, length);
}

BOOL WINAPI ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT length, const INT*) {
  return DrawRun(dc, x, y, options, rect, text, static_cast<int>(length));
}

int WINAPI DrawTextW(HDC handle, LPCWSTR text, int length, LPRECT rect, UINT format) {
  auto dc = LookupDc(handle);
  if (!dc || !rect || (!text && length != 0)) return 0;
  if (length < 0) length = static_cast<int>(std::wcslen(text));
  auto font = FontOf(*dc);
  const int boxWidth = std::max(0, static_cast<int>(rect->right - rect->left));
  const int boxHeight = std::max(0, static_cast<int>(rect->bottom - rect->top));
  TextRun run = DrawTextRun(font, text, length, format, boxWidth, boxHeight);
  const bool empty = run.text.empty();
  PangoLayout* layout = Text().runs->Layout(std::move(run));
  const int lineCount = empty ? 0 : pango_layout_get_line_count(layout);
  const int textHeight = lineCount * font->metrics.tmHeight;
  if (format & DT_CALCRECT) {
    int widest = 0;
    for (int i = 0; i < lineCount; ++i) widest = std::max(widest, LineWidth(pango_layout_get_line_readonly(layout, i)));
    rect->right = rect->left + widest;
    rect->bottom = rect->top + textHeight;
    return textHeight;
  }
  const bool single = format & DT_SINGLELINE;
  int top = rect->top;
  if (single && (format & DT_VCENTER)) top = rect->top + (boxHeight - textHeight) / 2;
  else if (single && (format & DT_BOTTOM)) top = rect->bottom - textHeight;
  if (!ShowLines(*dc, layout, lineCount, *rect, top, format, *font)) return 0;
  return (single && (format & (DT_VCENTER | DT_BOTTOM))) ? top - rect->top + textHeight : textHeight;
}
