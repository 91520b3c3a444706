// The rich edit's view: layout of the document model into lines, painting,
// scrolling, the caret and the mouse and keys.
#include <algorithm>
#include <cstring>
#include <cwchar>
#include <limits>

#include "trostel/PaintManager.h"
#include "EditShared.h"
#include "RichEditInternal.h"

namespace Trostel {

using namespace richedit;

RECT CRichEditUI::TextArea() const {
  return RECT{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
              m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
}

// ---- layout ------------------------------------------------------------------------------------

CRichEditUI::Picture* CRichEditUI::PictureOf(const TRichEditObject& object) const {
  auto& slot = m_pictures[object.sPath.str()];
  if (!slot) {
    slot = std::make_unique<Picture>();
    std::vector<platform::ImageFrame> frames;
    if (!object.sPath.IsEmpty() && platform::LoadImageFrames(object.sPath.str(), &frames) && !frames.empty()) {
      for (const auto& frame : frames) {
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
  font.iSize = std::max(1, static_cast<int>(cf.yHeight / kTwipsPerPixel));
  font.bBold = (cf.dwEffects & CFE_BOLD) != 0;
  font.bItalic = (cf.dwEffects & CFE_ITALIC) != 0;
  font.bUnderline = (cf.dwEffects & (CFE_UNDERLINE | CFE_LINK)) != 0;
  return font;
}

int CRichEditUI::FontHeight(int format) const {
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
bool ClosesLine(wchar_t ch) {
  static const wchar_t kClosing[] = L"，。、；：？！）」』】》〉〕”’…・ー～,.;:?!)]}";
  return wcschr(kClosing, ch) != nullptr && ch != 0;
}
}  // namespace

// Whether the paragraph from `cp` on is at most one character besides
// closing punctuation.
bool CRichEditUI::OneCharacterLeft(LONG cp) const {
  int characters = 0;
  for (size_t i = static_cast<size_t>(cp); i < m_text.size() && m_text[i] != L'\r'; ++i) {
    if (!ClosesLine(m_text[i]) && ++characters > 1) return false;
  }
  return true;
}

void CRichEditUI::Relayout(LONG cp) {
  m_lLayoutFrom = std::min(m_lLayoutFrom, std::max(LONG{0}, cp));
  Invalidate();
}

const std::vector<CRichEditUI::Line>& CRichEditUI::Lines() const {
  RECT area = TextArea();
  int width = area.right - area.left;
  LONG length = GetTextLength();
  if (!m_bLinesValid || width != m_iLinesWidth || m_lines.empty()) {
    m_iLinesWidth = width;
    LayoutFrom(0, 0, 0);
  } else if (m_lLayoutFrom <= length) {
    LONG start = std::min(m_lLayoutFrom, length);
    while (start > 0 && m_text[static_cast<size_t>(start - 1)] != L'\r') --start;
    size_t line = std::lower_bound(m_lines.begin(), m_lines.end(), start,
                                   [](const Line& l, LONG cp) { return l.start < cp; }) -
                  m_lines.begin();
    line = std::min(line, m_lines.size());
    int top = line > 0 ? m_lines[line - 1].top + m_lines[line - 1].height : 0;
    if (line > 0) start = m_lines[line - 1].end;
    LayoutFrom(line, start, top);
  }
  return m_lines;
}

void CRichEditUI::LayoutFrom(size_t lineIndex, LONG start, int top) const {
  RECT area = TextArea();
  int width = area.right - area.left;
  bool wrap = m_bWordWrap && m_bMultiLine && width > 0;
  LONG length = GetTextLength();
  m_lines.resize(lineIndex);
  m_x.resize(static_cast<size_t>(length) + 1, 0);
  m_w.resize(static_cast<size_t>(length) + 1, 0);
  auto px = [](LONG twips) { return static_cast<int>(twips / kTwipsPerPixel); };
  auto isWide = [this](LONG cp) { return m_text[static_cast<size_t>(cp)] >= 0x2E80 || m_cells[static_cast<size_t>(cp)].object; };
  bool firstOfParagraph = start == 0 || m_text[static_cast<size_t>(start - 1)] == L'\r';
  for (;;) {
    int paraIndex = start < length ? m_cells[static_cast<size_t>(start)].para
                                   : (start > 0 ? m_cells[static_cast<size_t>(start - 1)].para : 0);
    if (start > 0 && start == length && m_text.back() == L'\r') paraIndex = m_cells.back().para;
    const PARAFORMAT2& pf = m_paras[static_cast<size_t>(paraIndex)];
    int indent = px(pf.dxStartIndent) + (firstOfParagraph ? 0 : px(pf.dxOffset));
    indent = std::max(0, indent);
    int limit = width - std::max(0, px(pf.dxRightIndent));
    LONG cp = start;
    int x = indent;
    while (cp < length && m_text[static_cast<size_t>(cp)] != L'\r') {
      int w = Advance(cp, x);
      if (wrap && x + w > limit && cp > start) {
        // Break after a blank or beside a wide character, else here.
        LONG at = cp;
        while (at > start && !(m_text[static_cast<size_t>(at - 1)] == L' ' || isWide(at - 1) || isWide(at))) --at;
        if (at > start) cp = at;
        // Closing punctuation never starts a line: it takes the character
        // before it along.
        if (cp - 1 > start && ClosesLine(m_text[static_cast<size_t>(cp)])) --cp;
        // Nor does a paragraph end on one character alone: one more goes along.
        if (cp - 1 > start && isWide(cp - 1) && isWide(cp) && OneCharacterLeft(cp)) {
          --cp;
          if (cp - 1 > start && ClosesLine(m_text[static_cast<size_t>(cp)])) --cp;
        }
        break;
      }
      m_x[static_cast<size_t>(cp)] = x;
      m_w[static_cast<size_t>(cp)] = w;
      x += w;
      ++cp;
    }
    const bool wrapped = cp < length && m_text[static_cast<size_t>(cp)] != L'\r';
    int used = wrapped ? m_x[static_cast<size_t>(cp - 1)] + m_w[static_cast<size_t>(cp - 1)] : x;
    LONG end = cp;
    bool paragraphEnd = cp < length && m_text[static_cast<size_t>(cp)] == L'\r';
    if (paragraphEnd) {
      m_x[static_cast<size_t>(cp)] = used;
      m_w[static_cast<size_t>(cp)] = 0;
      end = cp + 1;
    }
    int shift = 0;
    if (pf.wAlignment == PFA_CENTER) shift = std::max(0, (limit - used) / 2);
    else if (pf.wAlignment == PFA_RIGHT) shift = std::max(0, limit - used);
    if (shift) {
      for (LONG at = start; at < end; ++at) m_x[static_cast<size_t>(at)] += shift;
    }
    // Characters' height: the tallest font or picture of the line.
    int textHeight = 0;
    for (LONG at = start; at < end; ++at) {
      const Cell& cell = m_cells[static_cast<size_t>(at)];
      textHeight = std::max<int>(textHeight, cell.object ? ObjectSize(*cell.object).cy : FontHeight(cell.format));
    }
    if (start == end) textHeight = FontHeight(start > 0 ? m_cells[static_cast<size_t>(start - 1)].format : m_iInsertFormat);
    int lineHeight = textHeight;
    if (pf.dwMask & PFM_LINESPACING) {
      switch (pf.bLineSpacingRule) {
        case 1: lineHeight = textHeight * 3 / 2; break;
        case 2: lineHeight = textHeight * 2; break;
        case 3: lineHeight = std::max(textHeight, px(pf.dyLineSpacing)); break;
        case 4: lineHeight = std::max(1, px(pf.dyLineSpacing)); break;
        case 5: lineHeight = std::max(1, static_cast<int>(static_cast<long long>(textHeight) * pf.dyLineSpacing / 20)); break;
        default: break;
      }
    }
    int before = firstOfParagraph && (pf.dwMask & PFM_SPACEBEFORE) ? px(pf.dySpaceBefore) : 0;
    bool lastOfParagraph = paragraphEnd || end >= length;
    int after = lastOfParagraph && (pf.dwMask & PFM_SPACEAFTER) ? px(pf.dySpaceAfter) : 0;
    int height = before + lineHeight + after;
    m_lines.push_back({start, end, top, height, before + lineHeight - textHeight, textHeight});
    top += height;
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

int CRichEditUI::GetLineCount() const { return static_cast<int>(Lines().size()); }

size_t CRichEditUI::LineAt(LONG cp) const {
  const auto& lines = Lines();
  // The first line ending after cp; the last for the end of the text.
  auto it = std::upper_bound(lines.begin(), lines.end(), cp, [](LONG at, const Line& l) { return at < l.end; });
  if (it == lines.end()) return lines.size() - 1;
  return static_cast<size_t>(it - lines.begin());
}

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
  const Line& line = Lines()[LineAt(cp)];
  return POINT{area.left + m_x[static_cast<size_t>(cp)], area.top + line.top + line.textTop - m_iScrollY};
}

// ---- scrolling ---------------------------------------------------------------------------------

SIZE CRichEditUI::GetScrollRange() const {
  const auto& lines = Lines();
  RECT area = TextArea();
  int content = lines.back().top + lines.back().height;
  return SIZE{0, std::max(0, content - static_cast<int>(area.bottom - area.top))};
}

void CRichEditUI::SetScrollPos(SIZE pos) {
  int y = std::max(0, std::min<int>(pos.cy, GetScrollRange().cy));
  if (y == m_iScrollY) return;
  m_iScrollY = y;
  PlaceSystemCaret();
  Invalidate();
}

int CRichEditUI::GetScrollLine() const { return static_cast<int>(LineAtY(m_iScrollY)); }

void CRichEditUI::LineUp() { SetScrollPos({0, m_iScrollY - FontHeight(0)}); }
void CRichEditUI::LineDown() { SetScrollPos({0, m_iScrollY + FontHeight(0)}); }

void CRichEditUI::PageUp() {
  RECT area = TextArea();
  SetScrollPos({0, m_iScrollY - std::max(1, static_cast<int>(area.bottom - area.top) - FontHeight(0))});
}

void CRichEditUI::PageDown() {
  RECT area = TextArea();
  SetScrollPos({0, m_iScrollY + std::max(1, static_cast<int>(area.bottom - area.top) - FontHeight(0))});
}

void CRichEditUI::EndDown() { SetScrollPos({0, GetScrollRange().cy}); }

void CRichEditUI::EnsureCaretVisible() {
  if (m_rcItem.bottom <= m_rcItem.top) return;
  const Line& line = Lines()[LineAt(m_lCaret)];
  RECT area = TextArea();
  int visible = area.bottom - area.top;
  int y = m_iScrollY;
  if (line.top + line.height > y + visible) y = line.top + line.height - visible;
  if (line.top < y) y = line.top;
  SetScrollPos({0, y});
}

// ---- caret and selection -----------------------------------------------------------------------

void CRichEditUI::Select(LONG anchor, LONG caret) {
  SetSel(anchor, caret);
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
  LONG room = m_lLimit - (GetTextLength() - (cpMax - cpMin));
  if (room < 0) room = 0;
  if (static_cast<LONG>(insert.size()) > room) insert.resize(static_cast<size_t>(room));
  if (insert.empty() && cpMin == cpMax) return false;
  Edit(cpMin, cpMax, insert, true, m_iInsertFormat);
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
  return true;
}

// ---- painting ----------------------------------------------------------------------------------

HFONT CRichEditUI::FontHandle(int format) const {
  if (m_fonts.size() < m_formats.size()) m_fonts.resize(m_formats.size(), nullptr);
  HFONT& font = m_fonts[static_cast<size_t>(format)];
  if (!font) {
    TFontInfo info = FontOf(format);
    LOGFONTW lf{};
    lf.lfHeight = -info.iSize;
    lf.lfWeight = info.bBold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = info.bItalic;
    lf.lfUnderline = info.bUnderline;
    wcsncpy(lf.lfFaceName, info.sFontName, LF_FACESIZE - 1);
    font = CreateFontIndirectW(&lf);
  }
  return font;
}

void CRichEditUI::ReleaseFonts() const {
  for (HFONT font : m_fonts)
    if (font) DeleteObject(font);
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
  for (size_t i = LineAtY(clipRect.top - area.top + m_iScrollY); i < lines.size(); ++i) {
    if (area.top + lines[i].top - m_iScrollY >= clipRect.bottom) break;
    PaintLine(hDC, lines[i], area, clipRect);
  }
  if (m_bFocused && m_bCaretOn && m_selMin == m_selMax) {
    POINT pt = PosFromChar(m_lCaret);
    const Line& line = lines[LineAt(m_lCaret)];
    RECT caret{pt.x, pt.y, pt.x + 1, pt.y + line.textHeight};
    HBRUSH brush = CreateSolidBrush(ToColorRef(m_dwTextColor >> 24 ? m_dwTextColor : 0xFF000000));
    FillRect(hDC, &caret, brush);
    DeleteObject(brush);
  }
}

void CRichEditUI::PaintLine(HDC hDC, const Line& line, const RECT& area, const RECT& clip) const {
  int top = area.top + line.top - m_iScrollY + line.textTop;
  int bottom = top + line.textHeight;
  const bool showSelection = m_selMin != m_selMax;
  const DWORD selectionColor = m_bFocused ? kSelectionColor : kInactiveSelectionColor;
  LONG cp = line.start;
  while (cp < line.end) {
    const Cell& cell = m_cells[static_cast<size_t>(cp)];
    wchar_t ch = m_text[static_cast<size_t>(cp)];
    bool selected = showSelection && cp >= m_selMin && cp < m_selMax;
    int x = area.left + m_x[static_cast<size_t>(cp)];
    if (cell.object) {
      const TRichEditObject& object = *cell.object;
      SIZE size = ObjectSize(object);
      RECT rc{x, bottom - size.cy, x + size.cx, bottom};
      Picture* picture = PictureOf(object);
      CDuiRect meet;
      if (meet.Intersect(rc, clip)) {
        if (picture->loaded) {
          int frame = 0;
          if (object.bAnimating && picture->info.FrameCount() > 1)
            frame = m_pManager->GetImageFrame(this, &object, &picture->info, rc);
          HDC memory = CreateCompatibleDC(hDC);
          HGDIOBJ old = SelectObject(memory, picture->info.frames[static_cast<size_t>(frame)]);
          BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
          AlphaBlend(hDC, rc.left, rc.top, size.cx, size.cy, memory, 0, 0, picture->info.nX, picture->info.nY, blend);
          SelectObject(memory, old);
          DeleteDC(memory);
        } else {
          HBRUSH frame = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
          FrameRect(hDC, &rc, frame);
          DeleteObject(frame);
        }
        if (selected) {
          HBRUSH frame = CreateSolidBrush(ToColorRef(selectionColor));
          FrameRect(hDC, &rc, frame);
          RECT inner{rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1};
          FrameRect(hDC, &inner, frame);
          DeleteObject(frame);
        }
      }
      ++cp;
      continue;
    }
    if (ch == L'\r' || ch == L'\t') {
      if (selected) {
        int w = ch == L'\r' ? 4 : m_w[static_cast<size_t>(cp)];
        RECT rc{x, top, x + w, bottom};
        HBRUSH brush = CreateSolidBrush(ToColorRef(selectionColor));
        FillRect(hDC, &rc, brush);
        DeleteObject(brush);
      }
      ++cp;
      continue;
    }
    // A run: one format, one selection state, plain characters.
    LONG end = cp + 1;
    while (end < line.end) {
      const Cell& next = m_cells[static_cast<size_t>(end)];
      wchar_t c = m_text[static_cast<size_t>(end)];
      if (next.object || next.format != cell.format || c == L'\r' || c == L'\t') break;
      if ((showSelection && end >= m_selMin && end < m_selMax) != selected) break;
      ++end;
    }
    int right = area.left + m_x[static_cast<size_t>(end - 1)] + m_w[static_cast<size_t>(end - 1)];
    if (right >= clip.left && x < clip.right) {
      const CHARFORMAT2W& cf = m_formats[static_cast<size_t>(cell.format)];
      COLORREF color = cf.dwEffects & CFE_AUTOCOLOR ? ToColorRef(m_dwTextColor >> 24 ? m_dwTextColor : 0xFF000000)
                                                    : cf.crTextColor;
      if (selected) {
        RECT rc{x, top, right, bottom};
        HBRUSH brush = CreateSolidBrush(ToColorRef(selectionColor));
        FillRect(hDC, &rc, brush);
        DeleteObject(brush);
        if (m_bFocused) color = RGB(255, 255, 255);
      }
      HGDIOBJ old = SelectObject(hDC, FontHandle(cell.format));
      TEXTMETRICW tm{};
      GetTextMetricsW(hDC, &tm);
      ::SetTextColor(hDC, color);
      TextOutW(hDC, x, bottom - tm.tmHeight, m_text.data() + cp, static_cast<int>(end - cp));
      SelectObject(hDC, old);
    }
    cp = end;
  }
}

// ---- events ------------------------------------------------------------------------------------

void CRichEditUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) m_pParent->DoEvent(event); else CLabelUI::DoEvent(event);
    return;
  }
  const bool control = (event.wKeyState & MK_CONTROL) != 0;
  const bool shift = (event.wKeyState & MK_SHIFT) != 0;
  const LONG anchor = m_lCaret == m_selMin ? m_selMax : m_selMin;
  auto move = [&](LONG to) {
    to = std::max(LONG{0}, std::min(to, GetTextLength()));
    Select(shift ? anchor : to, to);
  };
  switch (event.Type) {
    case UIEVENT_CHAR: {
      wchar_t ch = event.chKey;
      if (control && ch < 0x20) return;  // Ctrl+letter arrives as a key
      if (ch == L'\r' || ch == L'\n') {
        if (!m_bWantReturn || !m_bMultiLine) {
          if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
          return;
        }
        UserEdit(m_selMin, m_selMax, L"\r");
        return;
      }
      if (ch == L'\b') {
        LONG from = m_selMin == m_selMax ? std::max(LONG{0}, m_selMin - 1) : m_selMin;
        UserEdit(from, m_selMax, std::wstring());
        return;
      }
      if ((ch >= 0x20 && ch != 0x7F) || ch == L'\t') UserEdit(m_selMin, m_selMax, std::wstring(1, ch));
      return;
    }
    case UIEVENT_KEYDOWN:
      if (control) {
        switch (event.chKey) {
          case L'A': SetSelAll(); m_lCaret = m_selMax; return;
          case L'C': case VK_INSERT: Copy(); return;
          case L'X': Cut(); return;
          case L'V': Paste(); return;
          case L'Z': Undo(); return;
          case L'Y': Redo(); return;
          case VK_HOME: move(0); return;
          case VK_END: move(GetTextLength()); return;
          case VK_LEFT: move(WordStart(m_lCaret)); return;
          case VK_RIGHT: move(WordEnd(m_lCaret)); return;
          default: break;
        }
      }
      switch (event.chKey) {
        case VK_DELETE: {
          if (shift) return Cut();
          LONG to = m_selMin == m_selMax ? std::min(GetTextLength(), m_selMax + 1) : m_selMax;
          UserEdit(m_selMin, to, std::wstring());
          return;
        }
        case VK_INSERT:
          if (shift) Paste();
          return;
        case VK_LEFT:
          if (m_selMin != m_selMax && !shift) return Select(m_selMin, m_selMin);
          return move(m_lCaret - 1);
        case VK_RIGHT:
          if (m_selMin != m_selMax && !shift) return Select(m_selMax, m_selMax);
          return move(m_lCaret + 1);
        case VK_UP:
        case VK_DOWN: {
          // Into the line box above or below, at the caret's x.
          const Line& line = Lines()[LineAt(m_lCaret)];
          POINT pt{PosFromChar(m_lCaret).x, TextArea().top + line.top - m_iScrollY};
          pt.y += event.chKey == VK_UP ? -1 : line.height;
          return move(CaretFromPos(pt));
        }
        case VK_PRIOR:
        case VK_NEXT: {
          // The caret keeps its place in the view while the view moves a page.
          POINT before = PosFromChar(m_lCaret);
          int scroll = m_iScrollY;
          if (event.chKey == VK_PRIOR) PageUp(); else PageDown();
          RECT area = TextArea();
          int page = scroll == m_iScrollY ? static_cast<int>(area.bottom - area.top) : 0;
          before.y += event.chKey == VK_PRIOR ? -page : page;
          return move(CaretFromPos(before));
        }
        case VK_HOME: return move(Lines()[LineAt(m_lCaret)].start);
        case VK_END: {
          const Line& line = Lines()[LineAt(m_lCaret)];
          LONG end = line.end;
          if (end > line.start && (m_text[static_cast<size_t>(end - 1)] == L'\r' || end < GetTextLength())) --end;
          return move(end);
        }
        default: break;
      }
      break;
    case UIEVENT_SETFOCUS:
      CLabelUI::DoEvent(event);
      if (m_pManager && !m_bReadOnly) {
        m_bSystemCaret = CreateCaret(m_pManager->GetPaintWindow(), nullptr, 1, FontHeight(m_iInsertFormat)) != FALSE;
      }
      CaretMoved(false);
      return;
    case UIEVENT_KILLFOCUS:
      CLabelUI::DoEvent(event);
      StopBlink();
      m_bDragging = false;
      if (m_bSystemCaret) DestroyCaret();
      m_bSystemCaret = false;
      return;
    case UIEVENT_TIMER:
      if (event.wParam == kCaretTimerId) {
        m_bCaretOn = !m_bCaretOn;
        Invalidate();
        return;
      }
      break;
    case UIEVENT_SETCURSOR: {
      LONG cp = CharFromPos(event.ptMouse);
      bool link = !m_bDragging && !GetLinkAt(cp).IsEmpty();
      ::SetCursor(LoadCursorW(nullptr, link ? IDC_HAND : IDC_IBEAM));
      return;
    }
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN: {
      LONG cp = CaretFromPos(event.ptMouse);
      // A right click inside the selection keeps it for the edit menu.
      if (event.Type == UIEVENT_RBUTTONDOWN && cp >= m_selMin && cp <= m_selMax && m_selMin != m_selMax) return;
      Select(shift && event.Type == UIEVENT_BUTTONDOWN ? anchor : cp, cp);
      m_bDragging = event.Type == UIEVENT_BUTTONDOWN;
      m_lDownCp = CharFromPos(event.ptMouse);
      return;
    }
    case UIEVENT_MOUSEMOVE:
      if (m_bDragging) {
        LONG cp = CaretFromPos(event.ptMouse);
        Select(anchor, cp);
      }
      return;
    case UIEVENT_DBLCLICK: {
      LONG cp = CharFromPos(event.ptMouse);
      if (cp < GetTextLength() && m_cells[static_cast<size_t>(cp)].object) {
        Select(cp, cp + 1);
      } else {
        LONG start = cp, end = cp;
        int kind = cp < GetTextLength() ? editing::CharClass(m_text[static_cast<size_t>(cp)]) : -1;
        while (start > 0 && editing::CharClass(m_text[static_cast<size_t>(start - 1)]) == kind) --start;
        while (end < GetTextLength() && editing::CharClass(m_text[static_cast<size_t>(end)]) == kind) ++end;
        Select(start, end);
      }
      m_bDragging = false;
      return;
    }
    case UIEVENT_BUTTONUP: {
      m_bDragging = false;
      LONG cp = CharFromPos(event.ptMouse);
      // A click, not the end of a drag, on a link.
      if (m_selMin == m_selMax && !GetLinkAt(cp).IsEmpty() && m_pManager)
        m_pManager->SendNotify(this, DUI_MSGTYPE_URLITEMCLICK, static_cast<WPARAM>(cp));
      return;
    }
    case UIEVENT_SCROLLWHEEL:
      for (int i = 0; i < 3; ++i) {
        if (LOWORD(event.wParam) == 0) LineUp(); else LineDown();
      }
      return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      return;
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

}  // namespace Trostel
