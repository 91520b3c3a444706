/*
 * Lays out and draws marked-up text with GDI, measures plain text, and keeps the fonts for both.
 * DrawHtmlText parses the text into items, Layout turns the items into lines of positioned pieces,
 * and DrawShowHtml then either reports the size or draws line by line and collects link boxes.
 * Fonts, their metrics and the measuring DC are kept per thread. The cache owns its font handles,
 * so code that receives one from GetFontHandleFor must not delete it.
 */
#include "RenderText.h"

#include <algorithm>
#include <cwctype>
#include <map>
#include <string>

#include "trostel/PaintManager.h"

namespace Trostel {

namespace {
COLORREF ToColorRef(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

struct FontMetrics {
  int height;
  int ascent;
};

// Fonts by description and their metrics, per thread (a handle is used on
// the thread that made it); deleted when the thread ends.
struct FontCache {
  // The handles live until the thread ends. That is what makes them usable as keys in metrics:
  // none can be freed and given to another font meanwhile.
  std::map<std::wstring, HFONT> fonts;
  std::map<HFONT, FontMetrics> metrics;
  FontCache() = default;
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;
  ~FontCache() {
    for (auto& entry : fonts) DeleteObject(entry.second);
  }
};

FontCache& Fonts() {
  thread_local FontCache cache;
  return cache;
}

FontMetrics MetricsOf(HDC hDC, HFONT font) {
  auto& cache = Fonts().metrics;
  auto it = cache.find(font);
  if (it != cache.end()) return it->second;
  // Reached once per font and thread; afterwards the metrics come from the cache.
  HGDIOBJ old = SelectObject(hDC, font);
  TEXTMETRICW tm{};
  GetTextMetricsW(hDC, &tm);
  SelectObject(hDC, old);
  FontMetrics metrics{static_cast<int>(tm.tmHeight), static_cast<int>(tm.tmAscent)};
  cache.emplace(font, metrics);
  return metrics;
}

int Extent(HDC hDC, const wchar_t* text, int length) {
  SIZE size{0, 0};
  if (length > 0) GetTextExtentPoint32W(hDC, text, length, &size);
  return size.cx;
}

bool Wide(wchar_t ch) { return ch >= 0x2E80; }

// Where a wrapped line may break: after blanks, around East Asian characters.
std::vector<std::wstring> Tokens(const std::wstring& text) {
  // Each blank and each wide character is a token of its own, and no character is lost: "ab c"
  // gives "ab", " " and "c".
  std::vector<std::wstring> tokens;
  std::wstring word;
  for (wchar_t ch : text) {
    if (ch == L' ' || ch == L'\t' || Wide(ch)) {
      if (!word.empty()) tokens.push_back(std::move(word));
      // A moved-from string has no promised content, so it is cleared before reuse.
      word.clear();
      tokens.emplace_back(1, ch);
    } else {
      word += ch;
    }
  }
  if (!word.empty()) tokens.push_back(std::move(word));
  return tokens;
}

// One run of text in a single look, or one image. x counts from the start of its line, ascent is
// the part of height above the baseline, and link is -1 outside links.
struct Piece {
  bool image = false;
  std::wstring text;  // text, or the image file
  HFONT font = nullptr;
  DWORD color = 0;
  int link = -1;
  int x = 0;
  int width = 0;
  bool measured = true;
  int height = 0;
  int ascent = 0;
  const TImageInfo* picture = nullptr;
  RECT source{0, 0, 0, 0};
  RECT corner{0, 0, 0, 0};
  BYTE fade = 255;
  int spacing = 0;  // of the paragraph the piece is in
};

// Ascent and descent are the largest of the line's pieces, so that different fonts and images
// share one baseline.
struct Line {
  std::vector<Piece> pieces;
  int width = 0;
  int ascent = 0;
  int descent = 0;
  int fixedHeight = 0;
  int spacing = 0;  // above the line
  int Height() const { return fixedHeight > 0 ? fixedHeight : ascent + descent; }
};

// Builds lines from items added in order. m_x is the pen position on the last line. While
// m_pending is set, the last piece there has a width of 0 that m_x does not yet include, so
// MeasurePending must run before anything is placed or a line is ended. This happens only without
// wrapping, which is why the wrapping code can read m_x directly.
class Layout {
 public:
  Layout(HDC hDC, CPaintManagerUI* manager, const RECT& rc, const THtmlDrawArgs& args)
      : m_hDC(hDC), m_manager(manager), m_width(rc.right - rc.left), m_args(args) {
    // An unknown font falls back to the default one. It is copied because AddText derives bold,
    // italic and underlined variants from it.
    const TFontInfo* base = manager->GetFont(args.font);
    m_base = base ? *base : *manager->GetDefaultFontInfo();
    m_wrap = !(args.style & DT_SINGLELINE) && (args.style & DT_WORDBREAK);
    // There is at least one line from the start, so m_lines.back() is valid throughout.
    m_lines.emplace_back();
    HFONT font = GetFontHandleFor(m_base);
    FontMetrics metrics = MetricsOf(hDC, font);
    m_emptyAscent = metrics.ascent;
    m_emptyDescent = metrics.height - metrics.ascent;
  }

  void Add(const THtmlItem& item) {
    switch (item.kind) {
      case THtmlItem::Text: AddText(item); break;
      case THtmlItem::Image: AddImage(item); break;
      case THtmlItem::Offset:
        MeasurePending();
        m_x += item.offset;
        break;
      case THtmlItem::NewLine:
        NewLine();
        m_afterBreak = true;
        break;
    }
    // Applied after the item is placed, so it goes to the line on which the item ends; a later
    // item on that line overrides it.
    if (item.style.lineHeight > 0) m_lines.back().fixedHeight = item.style.lineHeight;
  }

  std::vector<Line>& Finish() {
    // The last run's width counts only where something is placed by it.
    if (m_pending) {
      // Centring, right alignment, size calculation and the ellipsis need the width, and a link
      // needs it for its box. Other last runs keep a width of 0 and are drawn all the same.
      const UINT needsWidth = DT_CENTER | DT_RIGHT | DT_CALCRECT | DT_END_ELLIPSIS;
      if ((m_args.style & needsWidth) || m_lines.back().pieces.back().link >= 0) MeasurePending();
    }
    // A break at the very end opens no empty line.
    if (m_lines.size() > 1 && m_lines.back().pieces.empty() && m_x == 0) m_lines.pop_back();
    for (Line& line : m_lines) {
      // A line without pieces takes the base font's height, so two breaks in a row leave a visible
      // blank line.
      if (line.ascent == 0 && line.descent == 0) {
        line.ascent = m_emptyAscent;
        line.descent = m_emptyDescent;
      }
    }
    return m_lines;
  }

 private:
  void NewLine() {
    MeasurePending();
    m_lines.back().width = std::max(m_lines.back().width, m_x);
    m_lines.emplace_back();
    m_x = 0;
  }

  // Measuring a run shapes its text as drawing it does again: a run not
  // wrapped is measured only once something comes after it.
  void MeasurePending() {
    if (!m_pending) return;
    m_pending = false;
    // The pending piece is always the last one of the last line, because Place and NewLine both
    // settle it before they add anything.
    Piece& piece = m_lines.back().pieces.back();
    HGDIOBJ old = SelectObject(m_hDC, piece.font);
    piece.width = Extent(m_hDC, piece.text.c_str(), static_cast<int>(piece.text.size()));
    SelectObject(m_hDC, old);
    piece.measured = true;
    m_x += piece.width;
    m_lines.back().width = std::max(m_lines.back().width, m_x);
  }

  void Place(Piece piece) {
    MeasurePending();
    // Set by NewLine items alone: lines opened by wrapping, or by "\n" inside a text, get no
    // paragraph spacing.
    if (m_afterBreak) {
      // Space above the first line of a paragraph.
      m_lines.back().spacing = piece.spacing;
      m_afterBreak = false;
    }
    piece.x = m_x;
    m_x += piece.width;
    Line& line = m_lines.back();
    line.width = std::max(line.width, m_x);
    line.ascent = std::max(line.ascent, piece.ascent);
    // A piece 16 high with an ascent of 13 needs 3 below the baseline.
    line.descent = std::max(line.descent, piece.height - piece.ascent);
    line.pieces.push_back(std::move(piece));
  }

  void AddText(const THtmlItem& item) {
    TFontInfo info = m_base;
    if (item.style.font >= 0 && m_manager->GetFont(item.style.font)) info = *m_manager->GetFont(item.style.font);
    info.bBold = info.bBold || item.style.bold;
    info.bItalic = info.bItalic || item.style.italic;
    // Text outside links has link -1, and hotLink may be -1 as well; the test for >= 0 keeps such
    // text from being underlined as the hot link.
    info.bUnderline = info.bUnderline || item.style.underline || (item.style.link >= 0 && item.style.link == m_args.hotLink);
    Piece piece;
    piece.spacing = item.style.paragraphSpacing;
    piece.font = GetFontHandleFor(info);
    piece.link = item.style.link;
    // A colour given in the markup wins over the link colours, and those win over the control's
    // text colour.
    if (item.style.hasColor) {
      piece.color = item.style.color;
    } else if (item.style.link >= 0) {
      piece.color = item.style.link == m_args.hotLink ? CRenderEngine::kHotLinkColor : CRenderEngine::kLinkColor;
    } else {
      piece.color = m_args.color;
    }
    FontMetrics metrics = MetricsOf(m_hDC, piece.font);
    piece.height = metrics.height;
    piece.ascent = metrics.ascent;
    // The font stays selected through the loop because PlaceText measures with it. MeasurePending
    // selects another for a moment but puts this one back.
    HGDIOBJ old = SelectObject(m_hDC, piece.font);
    // Text breaks only on "{n}" (and "\n") unless the control wraps.
    size_t start = 0;
    const std::wstring& text = item.text;
    for (;;) {
      // "a\r\nb" is split into "a" and "b". A "\n" at the end leaves an empty part, which opens a
      // line but places nothing on it.
      size_t stop = text.find(L'\n', start);
      std::wstring part = text.substr(start, stop == std::wstring::npos ? std::wstring::npos : stop - start);
      if (!part.empty() && part.back() == L'\r') part.pop_back();
      PlaceText(piece, part);
      if (stop == std::wstring::npos) break;
      NewLine();
      start = stop + 1;
    }
    SelectObject(m_hDC, old);
  }

  void PlaceText(Piece piece, const std::wstring& text) {
    if (text.empty()) return;
    if (!m_wrap) {
      piece.text = text;
      piece.measured = false;
      Place(std::move(piece));
      // Set after Place, which begins by settling a pending piece and would otherwise look for
      // this one before it is in the line.
      m_pending = true;
      return;
    }
    // Text that fits is measured once and stays one piece; only text that does not is split into
    // tokens.
    const int whole = Extent(m_hDC, text.c_str(), static_cast<int>(text.size()));
    if (m_x + whole <= m_width) {
      piece.text = text;
      piece.width = whole;
      Place(std::move(piece));
      return;
    }
    PlaceWrapped(piece, text);
  }

  // Text of one look gathered for the current line.
  struct Run {
    Layout& layout;
    const Piece& piece;
    std::wstring text{};
    int width = 0;

    // Whether `more` would pass the line's end (an empty line takes anything).
    bool Overflows(int more) const {
      // On a line of 100 with m_x at 60 and 20 gathered, a token of 30 makes 110 and overflows. At
      // the start of an empty line the answer is false, so each line takes at least one token or
      // character.
      return layout.m_x + width + more > layout.m_width && (layout.m_x > 0 || !text.empty());
    }
    void Flush() {
      if (text.empty()) return;
      Piece part = piece;
      part.text = std::move(text);
      part.width = width;
      layout.Place(std::move(part));
      text.clear();
      width = 0;
    }
  };

  void PlaceWrapped(const Piece& piece, const std::wstring& text) {
    Run run{*this, piece};
    // On a line of 100, "aaa" of 60 and a blank of 5 are gathered. "bbb" of 50 would reach 115, so
    // "aaa " is placed as one piece and "bbb" starts the next line.
    for (const std::wstring& token : Tokens(text)) {
      const bool blank = token == L" " || token == L"\t";
      // A wrapped line starts without the blank it broke at.
      if (blank && m_x == 0 && run.text.empty() && m_lines.size() > 1) continue;
      const int width = Extent(m_hDC, token.c_str(), static_cast<int>(token.size()));
      if (run.Overflows(width)) {
        run.Flush();
        // A blank that does not fit is dropped without opening a line, so trailing blanks cannot
        // produce an empty one.
        if (blank) continue;
        NewLine();
      }
      // Tested after the line change, so a word too long for a full line starts on a fresh line
      // before it is cut up.
      if (width > m_width) {
        BreakWord(run, token);
        continue;
      }
      run.text += token;
      run.width += width;
    }
    run.Flush();
  }

  // A word longer than the line breaks between characters.
  void BreakWord(Run& run, const std::wstring& token) {
    // The end of the word stays in the run, and the tokens after it go on from there on the same
    // line.
    for (wchar_t ch : token) {
      const int w = Extent(m_hDC, &ch, 1);
      if (run.Overflows(w)) {
        run.Flush();
        NewLine();
      }
      run.text += ch;
      run.width += w;
    }
  }


  void AddImage(const THtmlItem& item) {
    // "{i file}" or "{i file='..' dest='..'}"; a plain name may carry
    // further numbers after a blank.
    std::wstring drawString = item.text;
    // "logo.png 20 20" becomes file='logo.png'.
    if (drawString.find(L'=') == std::wstring::npos)
      drawString = L"file='" + drawString.substr(0, drawString.find(L' ')) + L"'";
    TDrawInfo info;
    // An image that cannot be parsed or found takes up no room.
    if (!info.Parse(drawString.c_str())) return;
    Piece piece;
    piece.spacing = item.style.paragraphSpacing;
    piece.image = true;
    piece.link = item.style.link;
    piece.picture = m_manager->GetImageEx(info.sFile, info.sResType, info.dwMask);
    if (!piece.picture) return;
    piece.source = info.rcSource;
    if (piece.source.right <= piece.source.left || piece.source.bottom <= piece.source.top)
      piece.source = RECT{0, 0, piece.picture->nX, piece.picture->nY};
    piece.corner = info.rcCorner;
    piece.fade = info.uFade;
    const RECT& d = info.rcDest;
    // Only the size of rcDest counts here, since the position comes from the text flow:
    // dest='0,0,24,16' gives 24 by 16. Without one, the source's size is used.
    piece.width = d.right > d.left ? d.right - d.left : piece.source.right - piece.source.left;
    piece.height = d.bottom > d.top ? d.bottom - d.top : piece.source.bottom - piece.source.top;
    // With the whole height as ascent, the image stands on the baseline.
    piece.ascent = piece.height;
    // An image wider than the line is placed as it is once it stands at the line's start.
    if (m_wrap && m_x > 0 && m_x + piece.width > m_width) NewLine();
    Place(std::move(piece));
  }

  HDC m_hDC;
  CPaintManagerUI* m_manager;
  int m_width;
  const THtmlDrawArgs& m_args;
  TFontInfo m_base;
  bool m_wrap = false;
  bool m_afterBreak = false;
  bool m_pending = false;  // the last piece placed waits for its width
  int m_x = 0;
  int m_emptyAscent = 0;
  int m_emptyDescent = 0;
  std::vector<Line> m_lines;
};

// The text of a run cut to fit `room` with "..." after it.
std::wstring Ellipsized(HDC hDC, const std::wstring& text, int room) {
  static const wchar_t kDots[] = L"...";
  const int dots = Extent(hDC, kDots, 3);
  // The longest start that fits, found by halving.
  size_t fits = 0, tooLong = text.size() + 1;
  while (tooLong - fits > 1) {
    const size_t mid = (fits + tooLong) / 2;
    if (Extent(hDC, text.c_str(), static_cast<int>(mid)) + dots <= room) fits = mid; else tooLong = mid;
  }
  return text.substr(0, fits) + kDots;
}
}  // namespace

HFONT CreateFontFor(const TFontInfo& font) {
  LOGFONTW lf{};
  // A negative lfHeight asks for the height of the characters themselves, without the internal
  // leading.
  lf.lfHeight = -font.iSize;
  lf.lfWeight = font.bBold ? FW_BOLD : FW_NORMAL;
  lf.lfItalic = font.bItalic;
  lf.lfUnderline = font.bUnderline;
  // wcsncpy adds no terminator to a name that fills the limit; the last element stays zero because
  // lf was cleared.
  wcsncpy(lf.lfFaceName, font.sFontName, LF_FACESIZE - 1);
  return CreateFontIndirectW(&lf);
}

HFONT GetFontHandleFor(const TFontInfo& font) {
  auto& fonts = Fonts().fonts;
  // Asked for every run painted: no formatted printing here.
  std::wstring key(font.sFontName.GetData());
  // The key holds everything CreateFontFor uses: a bold Arial of size 12 gives "Arial|12|100".
  key += L'|';
  key += std::to_wstring(font.iSize);
  key += L'|';
  key += font.bBold ? L'1' : L'0';
  key += font.bItalic ? L'1' : L'0';
  key += font.bUnderline ? L'1' : L'0';
  auto it = fonts.find(key);
  if (it != fonts.end()) return it->second;
  HFONT handle = CreateFontFor(font);
  fonts.emplace(key, handle);
  return handle;
}

CGdiTextMeasurer& CGdiTextMeasurer::Instance() {
  static CGdiTextMeasurer measurer;
  return measurer;
}

namespace {
// The calling thread's memory DC for measuring.
HDC MeasuringDC() {
  struct DC {
    HDC dc = CreateCompatibleDC(nullptr);
    ~DC() { DeleteDC(dc); }
  };
  // Created on the thread's first measurement and deleted when the thread ends, so threads do not
  // share a DC.
  thread_local DC dc;
  return dc.dc;
}
}  // namespace

SIZE CGdiTextMeasurer::MeasureText(const TFontInfo* font, LPCTSTR text, int length) {
  HDC dc = MeasuringDC();
  HGDIOBJ old = SelectObject(dc, GetFontHandleFor(font ? *font : TFontInfo()));
  // A negative length means up to the terminating zero; null text has no width but keeps the line
  // height.
  if (length < 0) length = text ? static_cast<int>(wcslen(text)) : 0;
  SIZE size{text ? Extent(dc, text, length) : 0, LineHeight(font)};
  SelectObject(dc, old);
  return size;
}

int CGdiTextMeasurer::LineHeight(const TFontInfo* font) {
  return MetricsOf(MeasuringDC(), GetFontHandleFor(font ? *font : TFontInfo())).height;
}

namespace {

// Draws one piece at `at`; answers its box, ending at the right edge when
// `cut` ends the text with an ellipsis there.
RECT DrawPiece(HDC hDC, CPaintManagerUI* manager, const Piece& piece, POINT at, const RECT& rc,
               const THtmlDrawArgs& args, bool cut) {
  RECT box{at.x, at.y, at.x + piece.width, at.y + piece.height};
  if (piece.image) {
    const TImageInfo* picture = piece.picture;
    int frame = picture->FrameCount() > 1 ? manager->GetImageFrame(args.owner, picture) : 0;
    if (frame < 0 || frame >= picture->FrameCount()) frame = 0;
    CRenderEngine::DrawImage(hDC, picture->frames[static_cast<size_t>(frame)], box, rc, piece.source, piece.corner,
                             picture->bAlpha, piece.fade);
    return box;
  }
  // The font is left selected here; DrawShowHtml puts the DC's earlier font back after the last
  // line.
  SelectObject(hDC, piece.font);
  SetTextColor(hDC, ToColorRef(piece.color));
  if (!cut) {
    TextOutW(hDC, at.x, at.y, piece.text.c_str(), static_cast<int>(piece.text.size()));
    return box;
  }
  std::wstring shown = Ellipsized(hDC, piece.text, rc.right - at.x);
  TextOutW(hDC, at.x, at.y, shown.c_str(), static_cast<int>(shown.size()));
  box.right = rc.right;
  return box;
}

// Draws a line's pieces from `left`, the line's box starting at `top`, and
// collects the boxes of its links.
void DrawHtmlLine(HDC hDC, CPaintManagerUI* manager, const Line& line, int left, int top, const RECT& rc,
                  const THtmlDrawArgs& args, std::vector<THtmlLinkRect>* links) {
  const bool ellipsis = (args.style & DT_END_ELLIPSIS) != 0;
  const int height = line.Height();
  // The text is centred in the line's height: with a fixed height of 30, ascent 13 and descent 3,
  // the baseline is at top + 7 + 13 = top + 20.
  const int baseline = top + (height - line.ascent - line.descent) / 2 + line.ascent;
  for (const Piece& piece : line.pieces) {
    const POINT at{left + piece.x, baseline - piece.ascent};
    // A piece starting at or past the right edge ends the line, and the links from there on get no
    // box.
    if (at.x >= rc.right) break;
    const bool cut = ellipsis && at.x + piece.width > rc.right;
    const RECT box = DrawPiece(hDC, manager, piece, at, rc, args, cut);
    if (links && piece.link >= 0) {
      // The box covers the full line height and stops at the right edge. A link in several pieces,
      // for instance over two lines, gives several boxes with the same index.
      RECT shown{box.left, top, std::min(box.right, rc.right), top + height};
      links->push_back(THtmlLinkRect{piece.link, shown});
    }
    if (cut) break;
  }
}

// Where a block of `total` height starts within `rc` by the vertical style.
int BlockTop(const RECT& rc, int total, UINT style) {
  const int boxHeight = rc.bottom - rc.top;
  // A block of 40 in a box of 100 starts 30 down. One that fills or exceeds the box starts at its
  // top, so the beginning stays visible, and centring wins if both styles are set.
  if ((style & DT_VCENTER) && total < boxHeight) return rc.top + (boxHeight - total) / 2;
  if ((style & DT_BOTTOM) && total < boxHeight) return rc.top + boxHeight - total;
  return rc.top;
}

// Where a line of `width` starts within `rc` by the horizontal style.
int LineLeft(const RECT& rc, int width, UINT style) {
  const int room = rc.right - rc.left;
  if ((style & DT_CENTER) && width < room) return rc.left + (room - width) / 2;
  if ((style & DT_RIGHT) && width < room) return rc.left + room - width;
  return rc.left;
}

}  // namespace

void DrawShowHtml(HDC hDC, CPaintManagerUI* manager, RECT& rc, const THtmlText& html, const THtmlDrawArgs& args,
                  std::vector<THtmlLinkRect>* links) {
  if (!hDC || !manager) return;
  Layout layout(hDC, manager, rc, args);
  for (const THtmlItem& item : html.items) layout.Add(item);
  std::vector<Line>& lines = layout.Finish();
  int total = 0, widest = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The first line's spacing is left out here as in the drawing loop below; the two must agree,
    // or the vertical placement would be off.
    total += lines[i].Height() + (i > 0 ? lines[i].spacing : 0);
    widest = std::max(widest, lines[i].width);
  }
  // Only rc changes in this case: nothing is drawn and no links are reported.
  if (args.style & DT_CALCRECT) {
    rc.right = rc.left + widest;
    rc.bottom = rc.top + total;
    return;
  }
  int top = BlockTop(rc, total, args.style);
  CRenderClip clip;
  // The clip lasts until the function returns, when its destructor restores the earlier one.
  CRenderClip::GenerateClip(hDC, rc, clip);
  SetBkMode(hDC, TRANSPARENT);
  // This selection serves to learn the DC's own font for restoring it; each text piece selects its
  // own.
  HGDIOBJ oldFont = SelectObject(hDC, GetFontHandleFor(*manager->GetDefaultFontInfo()));
  for (size_t i = 0; i < lines.size() && top < rc.bottom; ++i) {
    const Line& line = lines[i];
    if (i > 0) top += line.spacing;
    DrawHtmlLine(hDC, manager, line, LineLeft(rc, line.width, args.style), top, rc, args, links);
    top += line.Height();
  }
  SelectObject(hDC, oldFont);
}

void CRenderEngine::DrawText(HDC hDC, CPaintManagerUI* manager, RECT& rc, LPCTSTR text, DWORD color, int font,
                             UINT style) {
  if (!text || !manager || !hDC) return;
  SetBkMode(hDC, TRANSPARENT);
  SetTextColor(hDC, ToColorRef(color));
  // DT_NOPREFIX makes '&' print as itself instead of underlining the next character.
  HGDIOBJ old = SelectObject(hDC, manager->GetFontHandle(font));
  ::DrawTextW(hDC, text, -1, &rc, style | DT_NOPREFIX);
  SelectObject(hDC, old);
}

void CRenderEngine::DrawHtmlText(HDC hDC, CPaintManagerUI* manager, RECT& rc, LPCTSTR text, DWORD color, RECT* links,
                                 CDuiString* linkTexts, int& linkCount, UINT style) {
  DrawHtmlText(hDC, manager, rc, text, color, links, linkTexts, linkCount, -1, style);
}

void CRenderEngine::DrawHtmlText(HDC hDC, CPaintManagerUI* manager, RECT& rc, LPCTSTR text, DWORD color, RECT* links,
                                 CDuiString* linkTexts, int& linkCount, int font, UINT style, int hotLink,
                                 const CControlUI* owner) {
  // linkCount comes in as the capacity of the arrays and goes out as the number filled, so it is
  // read before it is set to 0. Without either array the capacity is 0 and no links are reported.
  const int room = links || linkTexts ? std::max(linkCount, 0) : 0;
  linkCount = 0;
  if (!text || !manager || !hDC) return;
  THtmlText html = ParseShowHtml(text);
  THtmlDrawArgs args{font, style, color, hotLink, owner};
  std::vector<THtmlLinkRect> drawn;
  DrawShowHtml(hDC, manager, rc, html, args, &drawn);
  for (const THtmlLinkRect& link : drawn) {
    // Boxes beyond the capacity are dropped. A link broken over two lines uses two places, both
    // with the same text.
    if (linkCount >= room) break;
    if (links) links[linkCount] = link.rc;
    if (linkTexts) linkTexts[linkCount] = html.links[static_cast<size_t>(link.index)].c_str();
    ++linkCount;
  }
}

SIZE CRenderEngine::GetTextSize(HDC hDC, CPaintManagerUI* manager, LPCTSTR text, int font, UINT style) {
  // The large rectangle leaves room for the text to take its natural size; DT_CALCRECT then
  // shrinks it to what is needed and draws nothing.
  RECT rc{0, 0, 9999, 9999};
  if (!text || !manager || !hDC) return SIZE{0, 0};
  HGDIOBJ old = SelectObject(hDC, manager->GetFontHandle(font));
  ::DrawTextW(hDC, text, -1, &rc, style | DT_CALCRECT | DT_NOPREFIX);
  SelectObject(hDC, old);
  return SIZE{rc.right - rc.left, rc.bottom - rc.top};
}

}  // namespace Trostel
