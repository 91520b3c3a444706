// The rich edit's view: layout of the document model into lines, painting,
// scrolling, the caret and the mouse and keys.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <limits>

#include "trostel/MessageMap.h"
#include "trostel/PaintManager.h"
#include "EditShared.h"
#include "RichEditInternal.h"

namespace Trostel {

using namespace richedit;

// The item's rectangle less its text padding, in the window's coordinates. The layout counts from
// this area's top left corner instead, so callers add area.left and area.top and take off
// m_iScrollY. Padding wider than the item gives a width of zero or less, which users of the width
// have to test for.
RECT CRichEditUI::TextArea() const {
  return RECT{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
              m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
}

// ---- layout ------------------------------------------------------------------------------------

CRichEditUI::Picture* CRichEditUI::PictureOf(const TRichEditObject& object) const {
  // Objects with the same path share one Picture. The slot is filled before loading is tried, so a
  // path that fails keeps an entry with loaded false and is not read again at the next paint.
  auto& slot = m_pictures[object.sPath.str()];
  if (!slot) {
    slot = std::make_unique<Picture>();
    std::vector<platform::ImageFrame> frames;
    if (!object.sPath.IsEmpty() && platform::LoadImageFrames(object.sPath.str(), &frames) && !frames.empty()) {
      for (const auto& frame : frames) {
        // The delay goes in only along with its bitmap, so that frames and delays keep the same
        // indices when a frame gives no bitmap.
        if (HBITMAP bitmap = platform::CreateBitmapFromFrame(frame)) {
          slot->info.frames.push_back(bitmap);
          slot->info.delays.push_back(static_cast<UINT>(std::max(0, frame.delayMs)));
        }
      }
      slot->loaded = !slot->info.frames.empty();
      if (slot->loaded) {
        slot->info.hBitmap = slot->info.frames[0];
        slot->info.nX = frames[0].width;
        slot->info.nY = frames[0].height;
        slot->info.bAlpha = true;
      }
    }
  }
  return slot.get();
}

SIZE CRichEditUI::ObjectSize(const TRichEditObject& object) const {
  SIZE size = object.szSize;
  // Pictures wider than the text shrink to its width, keeping their shape.
  RECT area = TextArea();
  // With text 400 wide, a picture of 800 by 600 becomes 400 by 300. The height is worked out
  // before the width is overwritten, and in 64 bits so that the product cannot overflow. A text
  // width of zero or less leaves the size alone.
  int width = area.right - area.left;
  if (width > 0 && size.cx > width && size.cx > 0) {
    size.cy = static_cast<LONG>(static_cast<long long>(size.cy) * width / size.cx);
    size.cx = width;
  }
  return size;
}

TFontInfo CRichEditUI::FontOf(int format) const {
  const CHARFORMAT2W& cf = m_formats[static_cast<size_t>(format)];
  TFontInfo font;
  font.sFontName = cf.szFaceName;
  // yHeight is in twips: 180 gives 12 pixels. Anything below one pixel counts as one, so that no
  // font gets height zero.
  font.iSize = std::max(1, static_cast<int>(cf.yHeight / kTwipsPerPixel));
  font.bBold = (cf.dwEffects & CFE_BOLD) != 0;
  font.bItalic = (cf.dwEffects & CFE_ITALIC) != 0;
  // A link is underlined even where its format does not ask for it.
  font.bUnderline = (cf.dwEffects & (CFE_UNDERLINE | CFE_LINK)) != 0;
  return font;
}

int CRichEditUI::FontHeight(int format) const {
  // Line heights by format index, where -1 means not yet measured. The format table may have grown
  // since the last call; growing this one keeps the heights already measured.
  if (m_fontHeights.size() < m_formats.size()) m_fontHeights.resize(m_formats.size(), -1);
  int& height = m_fontHeights[static_cast<size_t>(format)];
  if (height < 0) {
    TFontInfo font = FontOf(format);
    height = GetTextMeasurer()->LineHeight(&font);
  }
  return height;
}

int CRichEditUI::CharWidth(LONG cp) const {
  const Cell& cell = m_cells[static_cast<size_t>(cp)];
  if (cell.object) return ObjectSize(*cell.object).cx;
  wchar_t ch = m_text[static_cast<size_t>(cp)];
  // Format index in the upper half, character in the lower, so that one map serves all formats.
  // Each character is measured by itself, without its neighbours, which is what lets its width be
  // kept. Pictures are left out above, since their width depends on the text area.
  uint64_t key = (static_cast<uint64_t>(cell.format) << 32) | static_cast<uint32_t>(ch);
  auto it = m_widths.find(key);
  if (it != m_widths.end()) return it->second;
  TFontInfo font = FontOf(cell.format);
  int width = GetTextMeasurer()->MeasureText(&font, &ch, 1).cx;
  m_widths.emplace(key, width);
  return width;
}

int CRichEditUI::Advance(LONG cp, int x) const {
  wchar_t ch = m_text[static_cast<size_t>(cp)];
  if (ch == L'\r') return 0;
  // Tab stops every half inch.
  if (ch == L'\t') return kTabStop - x % kTabStop;
  return CharWidth(cp);
}

namespace {
// Rounds towards zero: 100 twips give 6 pixels, -100 give -6.
int Px(LONG twips) { return static_cast<int>(twips / kTwipsPerPixel); }

bool ClosesLine(wchar_t ch) {
  static const wchar_t kClosing[] = L"，。、；：？！）」』】》〉〕”’…・ー～,.;:?!)]}";
  // wcschr also finds the string's closing null, so a null character has to be ruled out by
  // itself.
  return wcschr(kClosing, ch) != nullptr && ch != 0;
}
}  // namespace

// Whether the paragraph from `cp` on is at most one character besides
// closing punctuation.
bool CRichEditUI::OneCharacterLeft(LONG cp) const {
  int characters = 0;
  for (size_t i = static_cast<size_t>(cp); i < m_text.size() && m_text[i] != L'\r'; ++i) {
    // The count goes up just for characters that are not closing punctuation, and the scan ends at
    // the second of them, so a long paragraph costs no more than a short one. Nothing left at all
    // also answers true.
    if (!ClosesLine(m_text[i]) && ++characters > 1) return false;
  }
  return true;
}

// Notes the lowest changed position and leaves the work to the next call of Lines(), so several
// edits in a row cost one layout. The largest LONG in m_lLayoutFrom means that nothing is waiting.
void CRichEditUI::Relayout(LONG cp) {
  m_lLayoutFrom = std::min(m_lLayoutFrom, std::max(LONG{0}, cp));
  Invalidate();
}

const std::vector<CRichEditUI::Line>& CRichEditUI::Lines() const {
  RECT area = TextArea();
  int width = area.right - area.left;
  LONG length = GetTextLength();
  // Another width moves wraps, alignment and picture sizes, so everything is laid out afresh.
  if (!m_bLinesValid || width != m_iLinesWidth || m_lines.empty()) {
    m_iLinesWidth = width;
    LayoutFrom(0, 0, 0);
  } else if (m_lLayoutFrom <= length) {
    // An edit can change wraps earlier in its own paragraph, as the rule against a lone last
    // character looks ahead. So the layout restarts at the paragraph's start; the lines of earlier
    // paragraphs stay.
    LONG start = std::min(m_lLayoutFrom, length);
    while (start > 0 && m_text[static_cast<size_t>(start - 1)] != L'\r') --start;
    size_t line = std::lower_bound(m_lines.begin(), m_lines.end(), start,
                                   [](const Line& l, LONG cp) { return l.start < cp; }) -
                  m_lines.begin();
    line = std::min(line, m_lines.size());
    int top = line > 0 ? m_lines[line - 1].top + m_lines[line - 1].height : 0;
    // Going on from where the last kept line ends leaves no gap or overlap between old and new
    // lines.
    if (line > 0) start = m_lines[line - 1].end;
    LayoutFrom(line, start, top);
  }
  return m_lines;
}

// Rebuilds the lines from lineIndex to the end of the text, with `start` and `top` following on
// from the line before. Nothing called from here may ask for Lines(): the layout is marked as
// current at the very end, so such a call would start over or see a half-built list.
void CRichEditUI::LayoutFrom(size_t lineIndex, LONG start, int top) const {
  RECT area = TextArea();
  const int width = area.right - area.left;
  // Without wrapping, a line ends just at its paragraph end. A width of zero or less also turns
  // wrapping off, as it would otherwise put each character on a line of its own.
  const bool wrap = m_bWordWrap && m_bMultiLine && width > 0;
  const LONG length = GetTextLength();
  m_lines.resize(lineIndex);
  // One place more than there are characters: the last holds the caret's x at the end of the text.
  m_x.resize(static_cast<size_t>(length) + 1, 0);
  m_w.resize(static_cast<size_t>(length) + 1, 0);
  bool firstOfParagraph = start == 0 || m_text[static_cast<size_t>(start - 1)] == L'\r';
  for (;;) {
    const PARAFORMAT2& pf = ParagraphOfLine(start);
    // The paragraph's first line starts at dxStartIndent, the others are moved by dxOffset. A
    // start of 300 twips and an offset of -150 give 20 and 10 pixels. A negative sum counts as
    // zero.
    const int indent = std::max(0, Px(pf.dxStartIndent) + (firstOfParagraph ? 0 : Px(pf.dxOffset)));
    // A right edge counted from the text area's left, not a line width: the indent is already part
    // of x.
    const int limit = width - std::max(0, Px(pf.dxRightIndent));
    int x = indent;
    const LONG cp = PlaceLine(start, wrap, limit, x);
    const bool paragraphEnd = cp < length && m_text[static_cast<size_t>(cp)] == L'\r';
    const bool wrapped = cp < length && !paragraphEnd;
    // On a wrapped line x also counts the characters that WrapPoint handed on to the next line, so
    // the right edge of the last one kept is taken instead. PlaceLine wraps after at least one
    // character, so cp - 1 is on this line.
    const int used = wrapped ? m_x[static_cast<size_t>(cp - 1)] + m_w[static_cast<size_t>(cp - 1)] : x;
    LONG end = cp;
    // The paragraph end belongs to the line it closes, with no width, so the caret before it
    // stands right behind the text.
    if (paragraphEnd) {
      m_x[static_cast<size_t>(cp)] = used;
      m_w[static_cast<size_t>(cp)] = 0;
      end = cp + 1;
    }
    // Has to come after the widths are final, and before the end of the text gets its x below,
    // which needs the same shift.
    const int shift = AlignLine(pf, start, end, limit - used);
    const int textHeight = LineTextHeight(start, end);
    const int lineHeight = SpacedLineHeight(pf, textHeight);
    const int before = firstOfParagraph && (pf.dwMask & PFM_SPACEBEFORE) ? Px(pf.dySpaceBefore) : 0;
    const bool lastOfParagraph = paragraphEnd || end >= length;
    const int after = lastOfParagraph && (pf.dwMask & PFM_SPACEAFTER) ? Px(pf.dySpaceAfter) : 0;
    const int height = before + lineHeight + after;
    m_lines.push_back({start, end, top, height, before + lineHeight - textHeight, textHeight});
    top += height;
    // Tested after the line is stored, so even an empty text has one line. LineAt, LineAtY and
    // GetScrollRange count on the list not being empty.
    if (end >= length) {
      m_x[static_cast<size_t>(length)] = used + shift;
      if (paragraphEnd) {
        // The empty line after a final paragraph end.
        int h = FontHeight(m_cells.back().format);
        m_x[static_cast<size_t>(length)] = indent;
        m_lines.push_back({length, length, top, h, 0, h});
      }
      break;
    }
    firstOfParagraph = paragraphEnd;
    start = end;
  }
  m_bLinesValid = true;
  m_lLayoutFrom = std::numeric_limits<LONG>::max();
}

const PARAFORMAT2& CRichEditUI::ParagraphOfLine(LONG start) const {
  const LONG length = GetTextLength();
  // The end of the text has no cell of its own and takes the paragraph of the character before it,
  // or paragraph 0 in an empty text, so m_paras must hold at least one entry.
  int paraIndex = start < length ? m_cells[static_cast<size_t>(start)].para
                                 : (start > 0 ? m_cells[static_cast<size_t>(start - 1)].para : 0);
  if (start > 0 && start == length && m_text.back() == L'\r') paraIndex = m_cells.back().para;
  return m_paras[static_cast<size_t>(paraIndex)];
}

// Places the characters of one line, the first at `x`; answers where the
// line ends (its paragraph end, or where it wraps), `x` after the last
// character placed.
LONG CRichEditUI::PlaceLine(LONG start, bool wrap, int limit, int& x) const {
  const LONG length = GetTextLength();
  LONG cp = start;
  while (cp < length && m_text[static_cast<size_t>(cp)] != L'\r') {
    int w = Advance(cp, x);
    // The first character is placed even if it is wider than the room. Each line thus takes at
    // least one character, without which LayoutFrom's loop would not end.
    if (wrap && x + w > limit && cp > start) return WrapPoint(start, cp);
    m_x[static_cast<size_t>(cp)] = x;
    m_w[static_cast<size_t>(cp)] = w;
    x += w;
    ++cp;
  }
  return cp;
}

// Breaks after a blank or beside a wide character, else at `cp`, the first
// character that does not fit.
LONG CRichEditUI::WrapPoint(LONG start, LONG cp) const {
  auto isWide = [this](LONG at) {
    return m_text[static_cast<size_t>(at)] >= 0x2E80 || m_cells[static_cast<size_t>(at)].object;
  };
  // Walks back to the nearest allowed break. In "ab cd" with the d not fitting, `at` goes from 4
  // to 3, behind the blank, and "cd" moves down whole. If it reaches the line's start there is no
  // such break, and the word is cut at cp.
  LONG at = cp;
  while (at > start && !(m_text[static_cast<size_t>(at - 1)] == L' ' || isWide(at - 1) || isWide(at))) --at;
  if (at > start) cp = at;
  // Closing punctuation never starts a line: it takes the character before
  // it along.
  if (cp - 1 > start && ClosesLine(m_text[static_cast<size_t>(cp)])) --cp;
  // Nor does a paragraph end on one character alone: one more goes along.
  if (cp - 1 > start && isWide(cp - 1) && isWide(cp) && OneCharacterLeft(cp)) {
    --cp;
    if (cp - 1 > start && ClosesLine(m_text[static_cast<size_t>(cp)])) --cp;
  }
  return cp;
}

// Moves a line's characters by its alignment within the room left; answers
// the move.
int CRichEditUI::AlignLine(const PARAFORMAT2& pf, LONG start, LONG end, int room) const {
  // The room is negative when the text runs past the limit, as on an unwrapped line. It then
  // counts as zero, so the line keeps its indent and does not slide out to the left. Centred in a
  // room of 31, a line moves by 15.
  int shift = 0;
  if (pf.wAlignment == PFA_CENTER) shift = std::max(0, room / 2);
  else if (pf.wAlignment == PFA_RIGHT) shift = std::max(0, room);
  if (shift) {
    for (LONG at = start; at < end; ++at) m_x[static_cast<size_t>(at)] += shift;
  }
  return shift;
}

// The characters' height: the tallest font or picture of the line.
int CRichEditUI::LineTextHeight(LONG start, LONG end) const {
  // A line without characters still needs a height for the caret: that of the character before it,
  // or in an empty text that of the format for new input.
  if (start == end) return FontHeight(start > 0 ? m_cells[static_cast<size_t>(start - 1)].format : m_iInsertFormat);
  int textHeight = 0;
  for (LONG at = start; at < end; ++at) {
    const Cell& cell = m_cells[static_cast<size_t>(at)];
    // The paragraph end counts with its own format, which is what gives an empty paragraph its
    // height.
    textHeight = std::max<int>(textHeight, cell.object ? ObjectSize(*cell.object).cy : FontHeight(cell.format));
  }
  return textHeight;
}

int CRichEditUI::SpacedLineHeight(const PARAFORMAT2& pf, int textHeight) const {
  // For text 16 high, rule 1 gives 24 and rule 2 gives 32. Rule 3 is a minimum and rule 4 an exact
  // height, both in twips. Rule 5 counts in twentieths of the text height: a value of 30 gives 16
  // * 30 / 20 = 24.
  if (!(pf.dwMask & PFM_LINESPACING)) return textHeight;
  switch (pf.bLineSpacingRule) {
    case 1: return textHeight * 3 / 2;
    case 2: return textHeight * 2;
    case 3: return std::max(textHeight, Px(pf.dyLineSpacing));
    case 4: return std::max(1, Px(pf.dyLineSpacing));
    case 5: return std::max(1, static_cast<int>(static_cast<long long>(textHeight) * pf.dyLineSpacing / 20));
    default: return textHeight;
  }
}

int CRichEditUI::GetLineCount() const { return static_cast<int>(Lines().size()); }

size_t CRichEditUI::LineAt(LONG cp) const {
  const auto& lines = Lines();
  // The first line ending after cp; the last for the end of the text.
  auto it = std::upper_bound(lines.begin(), lines.end(), cp, [](LONG at, const Line& l) { return at < l.end; });
  if (it == lines.end()) return lines.size() - 1;
  return static_cast<size_t>(it - lines.begin());
}

// Here y counts from the top of the whole content, scrolling included. Above it the first line
// answers and below it the last, so a drag outside the text still finds a line.
size_t CRichEditUI::LineAtY(int y) const {
  const auto& lines = Lines();
  auto it = std::upper_bound(lines.begin(), lines.end(), y, [](int at, const Line& l) { return at < l.top + l.height; });
  if (it == lines.end()) return lines.size() - 1;
  return static_cast<size_t>(it - lines.begin());
}

LONG CRichEditUI::LineFromChar(LONG cp) const { return static_cast<LONG>(LineAt(cp)); }

LONG CRichEditUI::LineIndex(LONG line) const {
  const auto& lines = Lines();
  if (line < 0 || line >= static_cast<LONG>(lines.size())) return -1;
  return lines[static_cast<size_t>(line)].start;
}

// The character under the point, for links, the cursor and double clicks. Left of the line it is
// the first character, right of it the paragraph end or the line's end.
LONG CRichEditUI::CharFromPos(POINT pt) const {
  RECT area = TextArea();
  const Line& line = Lines()[LineAtY(pt.y - area.top + m_iScrollY)];
  int x = pt.x - area.left;
  for (LONG cp = line.start; cp < line.end; ++cp) {
    if (m_text[static_cast<size_t>(cp)] == L'\r') return cp;
    if (x < m_x[static_cast<size_t>(cp)] + m_w[static_cast<size_t>(cp)]) return cp;
  }
  return line.end;
}

LONG CRichEditUI::CaretFromPos(POINT pt) const {
  RECT area = TextArea();
  const Line& line = Lines()[LineAtY(pt.y - area.top + m_iScrollY)];
  int x = pt.x - area.left;
  LONG cp = line.start;
  for (; cp < line.end; ++cp) {
    if (m_text[static_cast<size_t>(cp)] == L'\r') return cp;
    // The caret goes to the nearer side of a character. For one at x = 20 and 10 wide, 24 puts it
    // before and 25 behind, where CharFromPos answers the character itself for both.
    if (x < m_x[static_cast<size_t>(cp)] + m_w[static_cast<size_t>(cp)] / 2) return cp;
  }
  // A wrapped line's end is the next line's start: stay before its last
  // character.
  if (cp == line.end && cp > line.start && cp < GetTextLength() && &line != &Lines().back()) return cp - 1;
  return cp;
}

POINT CRichEditUI::PosFromChar(LONG cp) const {
  RECT area = TextArea();
  cp = std::max(LONG{0}, std::min(cp, GetTextLength()));
  // Lines() has to be asked before m_x is read, as it brings the character positions up to date.
  const Line& line = Lines()[LineAt(cp)];
  return POINT{area.left + m_x[static_cast<size_t>(cp)], area.top + line.top + line.textTop - m_iScrollY};
}

// ---- scrolling ---------------------------------------------------------------------------------

SIZE CRichEditUI::GetScrollRange() const {
  const auto& lines = Lines();
  RECT area = TextArea();
  int content = lines.back().top + lines.back().height;
  // The furthest scroll position, not the content's height: 500 of content in a view of 200 gives
  // 300.
  return SIZE{0, std::max(0, content - static_cast<int>(area.bottom - area.top))};
}

void CRichEditUI::SetScrollPos(SIZE pos) {
  int y = std::max(0, std::min<int>(pos.cy, GetScrollRange().cy));
  if (y == m_iScrollY) return;
  m_iScrollY = y;
  // The system caret's place is in window coordinates, so it has to follow when the text moves
  // beneath it.
  PlaceSystemCaret();
  Invalidate();
}

int CRichEditUI::GetScrollLine() const { return static_cast<int>(LineAtY(m_iScrollY)); }

void CRichEditUI::LineUp() { SetScrollPos({0, m_iScrollY - FontHeight(0)}); }
void CRichEditUI::LineDown() { SetScrollPos({0, m_iScrollY + FontHeight(0)}); }

void CRichEditUI::PageUp() {
  RECT area = TextArea();
  // A page is the view less one line of format 0, so a line stays in sight as a link: 200 high
  // with a line of 16 moves 184. In a view lower than a line it still moves by one pixel.
  SetScrollPos({0, m_iScrollY - std::max(1, static_cast<int>(area.bottom - area.top) - FontHeight(0))});
}

void CRichEditUI::PageDown() {
  RECT area = TextArea();
  SetScrollPos({0, m_iScrollY + std::max(1, static_cast<int>(area.bottom - area.top) - FontHeight(0))});
}

void CRichEditUI::EndDown() { SetScrollPos({0, GetScrollRange().cy}); }

void CRichEditUI::EnsureCaretVisible() {
  // An item without height has no view to scroll yet.
  if (m_rcItem.bottom <= m_rcItem.top) return;
  const Line& line = Lines()[LineAt(m_lCaret)];
  RECT area = TextArea();
  int visible = area.bottom - area.top;
  int y = m_iScrollY;
  // Bottom first, then top, so that a line taller than the view shows its beginning. With top 100,
  // height 300 and a view of 200, y becomes 200 and then 100.
  if (line.top + line.height > y + visible) y = line.top + line.height - visible;
  if (line.top < y) y = line.top;
  SetScrollPos({0, y});
}

// ---- caret and selection -----------------------------------------------------------------------

void CRichEditUI::Select(LONG anchor, LONG caret) {
  SetSel(anchor, caret);
  // m_selMin and m_selMax do not tell which end moves. The caret records that, and SelectionAnchor
  // takes the other end as the fixed one.
  m_lCaret = std::max(LONG{0}, std::min(caret, GetTextLength()));
  CaretMoved();
}

void CRichEditUI::CaretMoved(bool scroll) {
  if (scroll) EnsureCaretVisible();
  PlaceSystemCaret();
  RestartBlink();
}

void CRichEditUI::PlaceSystemCaret() {
  if (!m_bSystemCaret || !m_pManager) return;
  HWND hwnd = m_pManager->GetPaintWindow();
  POINT pt = PosFromChar(m_lCaret);
  editing::PlaceImeCaret(hwnd, pt);
}

void CRichEditUI::RestartBlink() {
  if (!m_bFocused || !m_pManager || m_bReadOnly) return;
  // Switched on before the timer starts anew, so the caret shows at once at its new place and does
  // not vanish while it moves.
  m_bCaretOn = true;
  m_pManager->SetTimer(this, kCaretTimerId, editing::kCaretBlinkTime);
}

void CRichEditUI::StopBlink() {
  m_bCaretOn = false;
  if (m_pManager) m_pManager->KillTimer(this, kCaretTimerId);
}

LONG CRichEditUI::WordStart(LONG cp) const { return editing::WordStart(m_text, cp); }

LONG CRichEditUI::WordEnd(LONG cp) const { return editing::WordEnd(m_text, cp); }

bool CRichEditUI::UserEdit(LONG cpMin, LONG cpMax, const std::wstring& text) {
  if (m_bReadOnly) return false;
  std::wstring insert = text;
  // The replaced characters make room too. With a limit of 10 and 8 characters, replacing 3 leaves
  // room for 5, and longer input is cut to that. A text already over the limit has no room, but
  // deleting still works.
  LONG room = m_lLimit - (GetTextLength() - (cpMax - cpMin));
  if (room < 0) room = 0;
  if (static_cast<LONG>(insert.size()) > room) insert.resize(static_cast<size_t>(room));
  // False means that nothing changed and no notification went out.
  if (insert.empty() && cpMin == cpMax) return false;
  Edit(cpMin, cpMax, insert, true, m_iInsertFormat);
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
  return true;
}

// ---- painting ----------------------------------------------------------------------------------

HFONT CRichEditUI::FontHandle(int format) const {
  // Handles are made when first painted with and belong to m_fonts until ReleaseFonts deletes
  // them, so callers must not delete what they get.
  if (m_fonts.size() < m_formats.size()) m_fonts.resize(m_formats.size(), nullptr);
  HFONT& font = m_fonts[static_cast<size_t>(format)];
  if (!font) {
    TFontInfo info = FontOf(format);
    LOGFONTW lf{};
    // A negative height asks GDI for the characters' height, without the leading that a positive
    // one would include.
    lf.lfHeight = -info.iSize;
    lf.lfWeight = info.bBold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = info.bItalic;
    lf.lfUnderline = info.bUnderline;
    // Copies one character less than the field holds. The structure was zeroed, so a long name
    // still ends in a null.
    wcsncpy(lf.lfFaceName, info.sFontName, LF_FACESIZE - 1);
    font = CreateFontIndirectW(&lf);
  }
  return font;
}

void CRichEditUI::ReleaseFonts() const {
  for (HFONT font : m_fonts)
    if (font) DeleteObject(font);
  // Heights and widths go along with the fonts: all three are kept by format index and would be
  // wrong for changed formats.
  m_fonts.clear();
  m_fontHeights.clear();
  m_widths.clear();
}

void CRichEditUI::PaintText(HDC hDC) {
  if (!m_pManager) return;
  RECT area = TextArea();
  CDuiRect clipRect;
  if (!clipRect.Intersect(area, m_rcPaint)) return;
  CRenderClip clip;
  CRenderClip::GenerateClip(hDC, clipRect, clip);
  const auto& lines = Lines();
  SetBkMode(hDC, TRANSPARENT);
  // Starts at the first line that meets the clip and stops at the first one below it, so painting
  // a long text costs no more than what is in view.
  for (size_t i = LineAtY(clipRect.top - area.top + m_iScrollY); i < lines.size(); ++i) {
    if (area.top + lines[i].top - m_iScrollY >= clipRect.bottom) break;
    PaintLine(hDC, lines[i], area, clipRect);
  }
  // The caret is drawn just for an empty selection, in the blink's visible phase.
  if (m_bFocused && m_bCaretOn && m_selMin == m_selMax) {
    POINT pt = PosFromChar(m_lCaret);
    const Line& line = lines[LineAt(m_lCaret)];
    RECT caret{pt.x, pt.y, pt.x + 1, pt.y + line.textHeight};
    // A text colour with alpha 0 counts as not set and gives black.
    HBRUSH brush = CreateSolidBrush(ToColorRef(m_dwTextColor >> 24 ? m_dwTextColor : 0xFF000000));
    FillRect(hDC, &caret, brush);
    DeleteObject(brush);
  }
}

void CRichEditUI::PaintLine(HDC hDC, const Line& line, const RECT& area, const RECT& clip) const {
  const int top = area.top + line.top - m_iScrollY + line.textTop;
  const int bottom = top + line.textHeight;
  LONG cp = line.start;
  while (cp < line.end) {
    const Cell& cell = m_cells[static_cast<size_t>(cp)];
    const wchar_t ch = m_text[static_cast<size_t>(cp)];
    const int x = area.left + m_x[static_cast<size_t>(cp)];
    if (cell.object) {
      PaintObject(hDC, *cell.object, x, bottom, clip, IsSelected(cp));
      ++cp;
    } else if (ch == L'\r' || ch == L'\t') {
      // Selected, a paragraph end shows as a small block, a tab as its width.
      if (IsSelected(cp)) FillSelection(hDC, RECT{x, top, x + (ch == L'\r' ? 4 : m_w[static_cast<size_t>(cp)]), bottom});
      ++cp;
    } else {
      const LONG end = RunEnd(cp, line.end);
      PaintRun(hDC, cp, end, RECT{x, top, area.left + m_x[static_cast<size_t>(end - 1)] + m_w[static_cast<size_t>(end - 1)], bottom}, clip);
      cp = end;
    }
  }
}

// The end is exclusive: a selection from 3 to 5 covers characters 3 and 4.
bool CRichEditUI::IsSelected(LONG cp) const { return m_selMin != m_selMax && cp >= m_selMin && cp < m_selMax; }

void CRichEditUI::FillSelection(HDC hDC, const RECT& rc) const {
  HBRUSH brush = CreateSolidBrush(ToColorRef(m_bFocused ? kSelectionColor : kInactiveSelectionColor));
  FillRect(hDC, &rc, brush);
  DeleteObject(brush);
}

// A run: one format, one selection state, plain characters.
LONG CRichEditUI::RunEnd(LONG cp, LONG lineEnd) const {
  const int format = m_cells[static_cast<size_t>(cp)].format;
  const bool selected = IsSelected(cp);
  LONG end = cp + 1;
  // The first character is taken untested, so the run has at least one and PaintLine moves on.
  // PaintLine has already ruled out pictures, tabs and paragraph ends there.
  while (end < lineEnd) {
    const Cell& next = m_cells[static_cast<size_t>(end)];
    wchar_t c = m_text[static_cast<size_t>(end)];
    if (next.object || next.format != format || c == L'\r' || c == L'\t') break;
    if (IsSelected(end) != selected) break;
    ++end;
  }
  return end;
}

void CRichEditUI::PaintRun(HDC hDC, LONG cp, LONG end, const RECT& rc, const RECT& clip) const {
  if (rc.right < clip.left || rc.left >= clip.right) return;
  const int format = m_cells[static_cast<size_t>(cp)].format;
  const CHARFORMAT2W& cf = m_formats[static_cast<size_t>(format)];
  COLORREF color = cf.dwEffects & CFE_AUTOCOLOR ? ToColorRef(m_dwTextColor >> 24 ? m_dwTextColor : 0xFF000000)
                                                : cf.crTextColor;
  if (IsSelected(cp)) {
    FillSelection(hDC, rc);
    // White goes with the focused colour. On the grey of an unfocused selection the text keeps its
    // own.
    if (m_bFocused) color = RGB(255, 255, 255);
  }
  HGDIOBJ old = SelectObject(hDC, FontHandle(format));
  TEXTMETRICW tm{};
  GetTextMetricsW(hDC, &tm);
  ::SetTextColor(hDC, color);
  // Runs are set from the line's bottom, so that small and large fonts share it: a font 16 high in
  // a line of 24 starts 8 below the top. The font is then deselected, as GDI does not delete one
  // still in use by a DC.
  TextOutW(hDC, rc.left, rc.bottom - tm.tmHeight, m_text.data() + cp, static_cast<int>(end - cp));
  SelectObject(hDC, old);
}

// A picture sits on the line's base; one not loaded shows as a grey frame,
// a selected one with a double frame in the selection's colour.
void CRichEditUI::PaintObject(HDC hDC, const TRichEditObject& object, int x, int bottom, const RECT& clip,
                              bool selected) const {
  SIZE size = ObjectSize(object);
  RECT rc{x, bottom - size.cy, x + size.cx, bottom};
  Picture* picture = PictureOf(object);
  CDuiRect meet;
  if (!meet.Intersect(rc, clip)) return;
  if (picture->loaded) {
    // A still picture, or one not animating, shows its first frame. The manager can be used
    // without a test because PaintText returns early when there is none.
    int frame = 0;
    if (object.bAnimating && picture->info.FrameCount() > 1)
      frame = m_pManager->GetImageFrame(this, &object, &picture->info, rc);
    HDC memory = CreateCompatibleDC(hDC);
    HGDIOBJ old = SelectObject(memory, picture->info.frames[static_cast<size_t>(frame)]);
    // Full constant alpha, so the pixels' own alpha decides. AC_SRC_ALPHA expects colours already
    // multiplied by it.
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    AlphaBlend(hDC, rc.left, rc.top, size.cx, size.cy, memory, 0, 0, picture->info.nX, picture->info.nY, blend);
    // The bitmap belongs to the Picture and is used again at the next paint, so it is taken out
    // before the DC goes.
    SelectObject(memory, old);
    DeleteDC(memory);
  } else {
    HBRUSH frame = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
    FrameRect(hDC, &rc, frame);
    DeleteObject(frame);
  }
  if (selected) {
    HBRUSH frame = CreateSolidBrush(ToColorRef(m_bFocused ? kSelectionColor : kInactiveSelectionColor));
    FrameRect(hDC, &rc, frame);
    RECT inner{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
    FrameRect(hDC, &inner, frame);
    DeleteObject(frame);
  }
}

// ---- events ------------------------------------------------------------------------------------

void CRichEditUI::DoEvent(TEventUI& event) {
  // With the mouse disabled, mouse events go to the parent, and to the base class if there is
  // none. The range test relies on the mouse events lying between the two marks in the
  // enumeration.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) m_pParent->DoEvent(event); else CLabelUI::DoEvent(event);
    return;
  }
  static constexpr EventRoute<CRichEditUI> kEvents[] = {
      {UIEVENT_CHAR, &CRichEditUI::OnCharEvent},
      {UIEVENT_KEYDOWN, &CRichEditUI::OnKeyDownEvent},
      {UIEVENT_SETFOCUS, &CRichEditUI::OnSetFocusEvent},
      {UIEVENT_KILLFOCUS, &CRichEditUI::OnKillFocusEvent},
      {UIEVENT_TIMER, &CRichEditUI::OnTimerEvent},
      {UIEVENT_SETCURSOR, &CRichEditUI::OnSetCursorEvent},
      {UIEVENT_BUTTONDOWN, &CRichEditUI::OnButtonDownEvent},
      {UIEVENT_RBUTTONDOWN, &CRichEditUI::OnButtonDownEvent},
      {UIEVENT_MOUSEMOVE, &CRichEditUI::OnMouseMoveEvent},
      {UIEVENT_DBLCLICK, &CRichEditUI::OnDoubleClickEvent},
      {UIEVENT_BUTTONUP, &CRichEditUI::OnButtonUpEvent},
      {UIEVENT_SCROLLWHEEL, &CRichEditUI::OnScrollWheelEvent},
      {UIEVENT_MOUSEENTER, &CRichEditUI::OnIgnoredEvent},
      {UIEVENT_MOUSELEAVE, &CRichEditUI::OnIgnoredEvent},
  };
  if (!Route(this, kEvents, event.Type, event)) CLabelUI::DoEvent(event);
}

// With a selection from 3 to 8 and the caret at 3 the fixed end is 8. Without a selection both
// ends are the same.
LONG CRichEditUI::SelectionAnchor() const { return m_lCaret == m_selMin ? m_selMax : m_selMin; }

void CRichEditUI::MoveCaretTo(LONG to, bool extend) {
  // Clamped here, so the arrow keys can pass the caret plus or minus one without looking at the
  // ends of the text.
  to = std::max(LONG{0}, std::min(to, GetTextLength()));
  Select(extend ? SelectionAnchor() : to, to);
}

bool CRichEditUI::OnCharEvent(TEventUI& event) {
  const wchar_t ch = event.chKey;
  // Has to come before the tests below: Ctrl+H arrives as a backspace and Ctrl+M as a return, and
  // both would otherwise edit the text.
  if ((event.wKeyState & MK_CONTROL) && ch < 0x20) return true;  // Ctrl+letter arrives as a key
  if (ch == L'\r' || ch == L'\n') {
    if (!m_bWantReturn || !m_bMultiLine) {
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
      return true;
    }
    // A line feed is stored as \r as well, the one character at which the layout ends a paragraph.
    UserEdit(m_selMin, m_selMax, L"\r");
    return true;
  }
  if (ch == L'\b') {
    // Without a selection the character before the caret goes. At the start of the text the range
    // is empty, and UserEdit does nothing.
    LONG from = m_selMin == m_selMax ? std::max(LONG{0}, m_selMin - 1) : m_selMin;
    UserEdit(from, m_selMax, std::wstring());
    return true;
  }
  if ((ch >= 0x20 && ch != 0x7F) || ch == L'\t') UserEdit(m_selMin, m_selMax, std::wstring(1, ch));
  return true;
}

// Keys with Ctrl first; the rest, and Ctrl with a key of no shortcut, as
// plain keys. A key of neither table goes on to the base class.
bool CRichEditUI::OnKeyDownEvent(TEventUI& event) {
  using KeyRoute = RouteRow<UINT, void (CRichEditUI::*)(bool shift)>;
  static constexpr KeyRoute kControlKeys[] = {
      {L'A', &CRichEditUI::OnSelectAllKey}, {L'C', &CRichEditUI::OnCopyKey},
      {VK_INSERT, &CRichEditUI::OnCopyKey}, {L'X', &CRichEditUI::OnCutKey},
      {L'V', &CRichEditUI::OnPasteKey},     {L'Z', &CRichEditUI::OnUndoKey},
      {L'Y', &CRichEditUI::OnRedoKey},      {VK_HOME, &CRichEditUI::OnDocumentStartKey},
      {VK_END, &CRichEditUI::OnDocumentEndKey}, {VK_LEFT, &CRichEditUI::OnWordLeftKey},
      {VK_RIGHT, &CRichEditUI::OnWordRightKey},
  };
  static constexpr KeyRoute kKeys[] = {
      {VK_DELETE, &CRichEditUI::OnDeleteKey}, {VK_INSERT, &CRichEditUI::OnInsertKey},
      {VK_LEFT, &CRichEditUI::OnLeftKey},     {VK_RIGHT, &CRichEditUI::OnRightKey},
      {VK_UP, &CRichEditUI::OnUpKey},         {VK_DOWN, &CRichEditUI::OnDownKey},
      {VK_PRIOR, &CRichEditUI::OnPageUpKey},  {VK_NEXT, &CRichEditUI::OnPageDownKey},
      {VK_HOME, &CRichEditUI::OnLineStartKey}, {VK_END, &CRichEditUI::OnLineEndKey},
  };
  const bool shift = (event.wKeyState & MK_SHIFT) != 0;
  const UINT key = static_cast<UINT>(event.chKey);
  // Ctrl+Up is not in the first table and so acts as plain Up.
  if ((event.wKeyState & MK_CONTROL) && Route(this, kControlKeys, key, shift)) return true;
  return Route(this, kKeys, key, shift);
}

void CRichEditUI::OnSelectAllKey(bool) {
  SetSelAll();
  // Set directly and not through Select, so this step does not scroll the view to the end.
  m_lCaret = m_selMax;
}

void CRichEditUI::OnCopyKey(bool) { Copy(); }
void CRichEditUI::OnCutKey(bool) { Cut(); }
void CRichEditUI::OnPasteKey(bool) { Paste(); }
void CRichEditUI::OnUndoKey(bool) { Undo(); }
void CRichEditUI::OnRedoKey(bool) { Redo(); }
void CRichEditUI::OnDocumentStartKey(bool shift) { MoveCaretTo(0, shift); }
void CRichEditUI::OnDocumentEndKey(bool shift) { MoveCaretTo(GetTextLength(), shift); }
void CRichEditUI::OnWordLeftKey(bool shift) { MoveCaretTo(WordStart(m_lCaret), shift); }
void CRichEditUI::OnWordRightKey(bool shift) { MoveCaretTo(WordEnd(m_lCaret), shift); }

void CRichEditUI::OnDeleteKey(bool shift) {
  if (shift) return Cut();
  LONG to = m_selMin == m_selMax ? std::min(GetTextLength(), m_selMax + 1) : m_selMax;
  UserEdit(m_selMin, to, std::wstring());
}

void CRichEditUI::OnInsertKey(bool shift) {
  if (shift) Paste();
}

void CRichEditUI::OnLeftKey(bool shift) {
  // With a selection the arrow first drops it, with the caret at its left end, and moves no
  // further.
  if (m_selMin != m_selMax && !shift) return Select(m_selMin, m_selMin);
  MoveCaretTo(m_lCaret - 1, shift);
}

void CRichEditUI::OnRightKey(bool shift) {
  if (m_selMin != m_selMax && !shift) return Select(m_selMax, m_selMax);
  MoveCaretTo(m_lCaret + 1, shift);
}

void CRichEditUI::OnUpKey(bool shift) { MoveCaretLine(true, shift); }
void CRichEditUI::OnDownKey(bool shift) { MoveCaretLine(false, shift); }

// Into the line box above or below, at the caret's x.
void CRichEditUI::MoveCaretLine(bool up, bool shift) {
  const Line& line = Lines()[LineAt(m_lCaret)];
  POINT pt{PosFromChar(m_lCaret).x, TextArea().top + line.top - m_iScrollY};
  // One pixel above the line, or the first row below it. On the first or last line LineAtY answers
  // that same line, so the caret stays on it.
  pt.y += up ? -1 : line.height;
  MoveCaretTo(CaretFromPos(pt), shift);
}

void CRichEditUI::OnPageUpKey(bool shift) { MoveCaretPage(true, shift); }
void CRichEditUI::OnPageDownKey(bool shift) { MoveCaretPage(false, shift); }

// The caret keeps its place in the view while the view moves a page.
void CRichEditUI::MoveCaretPage(bool up, bool shift) {
  POINT before = PosFromChar(m_lCaret);
  int scroll = m_iScrollY;
  if (up) PageUp(); else PageDown();
  RECT area = TextArea();
  // When the view could not move, being at its end already, the point moves by a page instead, so
  // the caret still gets to the first or last line.
  int page = scroll == m_iScrollY ? static_cast<int>(area.bottom - area.top) : 0;
  before.y += up ? -page : page;
  MoveCaretTo(CaretFromPos(before), shift);
}

void CRichEditUI::OnLineStartKey(bool shift) { MoveCaretTo(Lines()[LineAt(m_lCaret)].start, shift); }

void CRichEditUI::OnLineEndKey(bool shift) {
  const Line& line = Lines()[LineAt(m_lCaret)];
  LONG end = line.end;
  // Stops before the paragraph end. On a wrapped line it stops before the last character, since
  // the line's end would show as the start of the next: for a line from 0 to 5 with more text
  // behind it, the caret goes to 4.
  if (end > line.start && (m_text[static_cast<size_t>(end - 1)] == L'\r' || end < GetTextLength())) --end;
  MoveCaretTo(end, shift);
}

bool CRichEditUI::OnSetFocusEvent(TEventUI& event) {
  // The base class goes first, as RestartBlink looks at m_bFocused, which this handler does not
  // set itself. The system caret must also exist before CaretMoved places it. The view does not
  // scroll, so the text stays put under a click that brings the focus.
  CLabelUI::DoEvent(event);
  if (m_pManager && !m_bReadOnly) {
    m_bSystemCaret = CreateCaret(m_pManager->GetPaintWindow(), nullptr, 1, FontHeight(m_iInsertFormat)) != FALSE;
  }
  CaretMoved(false);
  return true;
}

bool CRichEditUI::OnKillFocusEvent(TEventUI& event) {
  CLabelUI::DoEvent(event);
  StopBlink();
  m_bDragging = false;
  // Windows keeps one caret per message queue, so it is destroyed just when this control created
  // it.
  if (m_bSystemCaret) DestroyCaret();
  m_bSystemCaret = false;
  return true;
}

bool CRichEditUI::OnTimerEvent(TEventUI& event) {
  // Timers with another id are left to the base class.
  if (event.wParam != kCaretTimerId) return false;
  m_bCaretOn = !m_bCaretOn;
  Invalidate();
  return true;
}

bool CRichEditUI::OnSetCursorEvent(TEventUI& event) {
  LONG cp = CharFromPos(event.ptMouse);
  bool link = !m_bDragging && !GetLinkAt(cp).IsEmpty();
  ::SetCursor(LoadCursorW(nullptr, link ? IDC_HAND : IDC_IBEAM));
  return true;
}

bool CRichEditUI::OnButtonDownEvent(TEventUI& event) {
  const bool left = event.Type == UIEVENT_BUTTONDOWN;
  LONG cp = CaretFromPos(event.ptMouse);
  // A right click inside the selection keeps it for the edit menu.
  if (!left && cp >= m_selMin && cp <= m_selMax && m_selMin != m_selMax) return true;
  // Shift with the left button extends from the fixed end; otherwise the selection collapses to
  // the click. A right click does not begin a drag.
  Select((event.wKeyState & MK_SHIFT) && left ? SelectionAnchor() : cp, cp);
  m_bDragging = left;
  m_lDownCp = CharFromPos(event.ptMouse);
  return true;
}

bool CRichEditUI::OnMouseMoveEvent(TEventUI& event) {
  if (m_bDragging) {
    // The fixed end is worked out from the caret, so it has to be read before Select moves it.
    const LONG anchor = SelectionAnchor();
    Select(anchor, CaretFromPos(event.ptMouse));
  }
  return true;
}

// An object on its own, else the word (or run of spaces or punctuation).
bool CRichEditUI::OnDoubleClickEvent(TEventUI& event) {
  LONG cp = CharFromPos(event.ptMouse);
  if (cp < GetTextLength() && m_cells[static_cast<size_t>(cp)].object) {
    Select(cp, cp + 1);
  } else {
    // Spreads both ways over characters of the same class. In "foo bar" a double click on the a
    // selects from 4 to 7.
    LONG start = cp, end = cp;
    int kind = cp < GetTextLength() ? editing::CharClass(m_text[static_cast<size_t>(cp)]) : -1;
    while (start > 0 && editing::CharClass(m_text[static_cast<size_t>(start - 1)]) == kind) --start;
    while (end < GetTextLength() && editing::CharClass(m_text[static_cast<size_t>(end)]) == kind) ++end;
    Select(start, end);
  }
  // Ends the drag begun by the button press, so a small movement before the release does not
  // change the selection.
  m_bDragging = false;
  return true;
}

bool CRichEditUI::OnButtonUpEvent(TEventUI& event) {
  m_bDragging = false;
  // The character under the mouse, not the nearest caret place, so the right half of a link's last
  // letter still counts as the link.
  LONG cp = CharFromPos(event.ptMouse);
  // A click, not the end of a drag, on a link.
  if (m_selMin == m_selMax && !GetLinkAt(cp).IsEmpty() && m_pManager)
    m_pManager->SendNotify(this, DUI_MSGTYPE_URLITEMCLICK, static_cast<WPARAM>(cp));
  return true;
}

bool CRichEditUI::OnScrollWheelEvent(TEventUI& event) {
  for (int i = 0; i < 3; ++i) {
    // A low word of zero scrolls up, any other down, by three lines of format 0 for each event.
    if (LOWORD(event.wParam) == 0) LineUp(); else LineDown();
  }
  return true;
}

bool CRichEditUI::OnIgnoredEvent(TEventUI&) { return true; }

}  // namespace Trostel
