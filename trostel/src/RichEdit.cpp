#include "trostel/RichEdit.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "trostel/PaintManager.h"

namespace Trostel {

namespace {

constexpr wchar_t kObjectChar = 0xFFFC;
constexpr size_t kUndoDepth = 100;
constexpr int kTwipsPerPixel = 15;

std::mutex g_clipboardLock;
std::wstring g_clipboard;

std::wstring Normalize(LPCTSTR text) {
  std::wstring out;
  for (const wchar_t* p = text ? text : L""; *p; ++p) {
    if (*p == L'\r' && p[1] == L'\n') continue;
    out += *p == L'\n' ? L'\r' : *p;
  }
  return out;
}

bool SameFormat(const CHARFORMAT2W& a, const CHARFORMAT2W& b) {
  return a.dwEffects == b.dwEffects && a.yHeight == b.yHeight && a.crTextColor == b.crTextColor &&
         a.crBackColor == b.crBackColor && wcsncmp(a.szFaceName, b.szFaceName, LF_FACESIZE) == 0;
}

void Merge(CHARFORMAT2W& into, const CHARFORMAT2W& cf) {
  static const DWORD kEffects[] = {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT, CFM_PROTECTED, CFM_LINK};
  for (DWORD mask : kEffects) {
    if (cf.dwMask & mask) into.dwEffects = (into.dwEffects & ~mask) | (cf.dwEffects & mask);
  }
  if (cf.dwMask & CFM_SIZE) into.yHeight = cf.yHeight;
  if (cf.dwMask & CFM_COLOR) {
    into.crTextColor = cf.crTextColor;
    into.dwEffects = (into.dwEffects & ~static_cast<DWORD>(CFE_AUTOCOLOR)) | (cf.dwEffects & CFE_AUTOCOLOR);
  }
  if (cf.dwMask & CFM_BACKCOLOR) into.crBackColor = cf.crBackColor;
  if (cf.dwMask & CFM_FACE) wcsncpy(into.szFaceName, cf.szFaceName, LF_FACESIZE - 1);
}

// ARGB of skins to the rich edit's 0x00BBGGRR.
COLORREF ToColorRef(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

}  // namespace

CRichEditUI::CRichEditUI() {
  CHARFORMAT2W cf{};
  cf.cbSize = sizeof(cf);
  cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_LINK;
  cf.yHeight = 12 * kTwipsPerPixel;
  wcsncpy(cf.szFaceName, L"宋体", LF_FACESIZE - 1);
  m_formats.push_back(cf);
  PARAFORMAT2 pf{};
  pf.cbSize = sizeof(pf);
  pf.dwMask = PFM_ALIGNMENT | PFM_STARTINDENT | PFM_RIGHTINDENT | PFM_OFFSET;
  pf.wAlignment = PFA_LEFT;
  m_paras.push_back(pf);
  m_uTextStyle = DT_WORDBREAK;
}

CRichEditUI::~CRichEditUI() {
  for (auto& cell : m_cells) {
    if (cell.object) cell.object->bAnimating = false;
  }
}

LPVOID CRichEditUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"RichEdit") == 0) return this;
  return CLabelUI::GetInterface(name);
}

UINT CRichEditUI::GetControlFlags() const {
  return IsEnabled() ? UIFLAG_SETCURSOR | UIFLAG_TABSTOP | (m_bWantReturn ? UIFLAG_WANTRETURN : 0) : 0;
}

CDuiString CRichEditUI::GetText() const {
  std::wstring out;
  out.reserve(m_text.size() + 16);
  for (wchar_t ch : m_text) {
    out += ch;
    if (ch == L'\r') out += L'\n';
  }
  return CDuiString(out);
}

void CRichEditUI::SetText(LPCTSTR text) {
  Edit(0, GetTextLength(), Normalize(text), false, 0);
  m_links.clear();
  for (auto& cell : m_cells) cell.link = -1;
  EmptyUndoBuffer();
  SetSel(0, 0);
}

CDuiString CRichEditUI::GetTextRange(LONG cpMin, LONG cpMax) const {
  LONG length = GetTextLength();
  if (cpMax < 0 || cpMax > length) cpMax = length;
  cpMin = std::max(LONG{0}, std::min(cpMin, cpMax));
  return CDuiString(m_text.substr(static_cast<size_t>(cpMin), static_cast<size_t>(cpMax - cpMin)));
}

void CRichEditUI::AppendText(LPCTSTR text, bool canUndo) {
  SetSel(GetTextLength(), GetTextLength());
  ReplaceSel(text, canUndo);
}

void CRichEditUI::InsertText(LONG cp, LPCTSTR text, bool canUndo) {
  SetSel(cp, cp);
  ReplaceSel(text, canUndo);
}

void CRichEditUI::SetSel(LONG cpMin, LONG cpMax) {
  LONG length = GetTextLength();
  if (cpMax < 0 || cpMax > length) cpMax = length;
  if (cpMin < 0) cpMin = cpMax;  // -1: no selection, caret at the end of the range
  cpMin = std::min(cpMin, length);
  if (cpMin > cpMax) std::swap(cpMin, cpMax);
  m_selMin = cpMin;
  m_selMax = cpMax;
  // Typing goes on in the format of the character before the caret.
  m_iInsertFormat = cpMin > 0 ? m_cells[static_cast<size_t>(cpMin - 1)].format
                              : (m_cells.empty() ? 0 : m_cells[0].format);
  Invalidate();
}

LONG CRichEditUI::ReplaceSel(LPCTSTR text, bool canUndo) {
  std::wstring insert = Normalize(text);
  LONG room = m_lLimit - (GetTextLength() - (m_selMax - m_selMin));
  if (room < 0) room = 0;
  if (static_cast<LONG>(insert.size()) > room) insert.resize(static_cast<size_t>(room));
  Edit(m_selMin, m_selMax, insert, canUndo, m_iInsertFormat);
  return static_cast<LONG>(insert.size());
}

void CRichEditUI::PushUndo() {
  m_undo.push_back({m_text, m_cells, m_selMin, m_selMax});
  if (m_undo.size() > kUndoDepth) m_undo.erase(m_undo.begin());
  m_redo.clear();
}

void CRichEditUI::ReleaseObjects(LONG cpMin, LONG cpMax) {
  for (LONG cp = cpMin; cp < cpMax; ++cp) {
    auto& object = m_cells[static_cast<size_t>(cp)].object;
    if (!object) continue;
    if (m_pCallback) m_pCallback->DeleteObject(*object);
    object->bAnimating = false;
  }
}

void CRichEditUI::Edit(LONG cpMin, LONG cpMax, const std::wstring& text, bool canUndo, int format,
                       const std::shared_ptr<TRichEditObject>& object) {
  LONG length = GetTextLength();
  cpMax = std::max(LONG{0}, std::min(cpMax, length));
  cpMin = std::max(LONG{0}, std::min(cpMin, cpMax));
  if (canUndo) PushUndo();
  ReleaseObjects(cpMin, cpMax);
  int para = cpMin < length ? m_cells[static_cast<size_t>(cpMin)].para
                            : (cpMin > 0 ? m_cells[static_cast<size_t>(cpMin - 1)].para : 0);
  std::vector<Cell> cells(text.size());
  for (auto& cell : cells) {
    cell.format = format;
    cell.para = para;
  }
  if (object && cells.size() == 1) cells[0].object = object;
  m_text.replace(static_cast<size_t>(cpMin), static_cast<size_t>(cpMax - cpMin), text);
  m_cells.erase(m_cells.begin() + cpMin, m_cells.begin() + cpMax);
  m_cells.insert(m_cells.begin() + cpMin, cells.begin(), cells.end());
  m_selMin = m_selMax = cpMin + static_cast<LONG>(text.size());
  Changed();
}

void CRichEditUI::Changed() {
  m_bLinesValid = false;
  Invalidate();
}

int CRichEditUI::FormatIndex(const CHARFORMAT2W& cf) {
  for (size_t i = 0; i < m_formats.size(); ++i) {
    if (SameFormat(m_formats[i], cf)) return static_cast<int>(i);
  }
  m_formats.push_back(cf);
  return static_cast<int>(m_formats.size()) - 1;
}

void CRichEditUI::ToCharFormat(int index, CHARFORMAT2W& cf) const {
  UINT size = cf.cbSize;
  cf = m_formats[static_cast<size_t>(index)];
  cf.cbSize = size ? size : sizeof(cf);
  cf.dwMask = m_formats[0].dwMask;
}

bool CRichEditUI::SetDefaultCharFormat(const CHARFORMAT2W& cf) {
  CHARFORMAT2W merged = m_formats[0];
  Merge(merged, cf);
  // Characters in the default format follow it.
  m_formats[0] = merged;
  Changed();
  return true;
}

bool CRichEditUI::GetDefaultCharFormat(CHARFORMAT2W& cf) const {
  ToCharFormat(0, cf);
  return true;
}

bool CRichEditUI::SetSelectionCharFormat(const CHARFORMAT2W& cf) {
  if (m_selMin == m_selMax) {
    CHARFORMAT2W merged = m_formats[static_cast<size_t>(m_iInsertFormat)];
    Merge(merged, cf);
    m_iInsertFormat = FormatIndex(merged);
    return true;
  }
  for (LONG cp = m_selMin; cp < m_selMax; ++cp) {
    CHARFORMAT2W merged = m_formats[static_cast<size_t>(m_cells[static_cast<size_t>(cp)].format)];
    Merge(merged, cf);
    m_cells[static_cast<size_t>(cp)].format = FormatIndex(merged);
  }
  Changed();
  return true;
}

DWORD CRichEditUI::GetSelectionCharFormat(CHARFORMAT2W& cf) const {
  int index = m_selMin == m_selMax ? m_iInsertFormat : m_cells[static_cast<size_t>(m_selMin)].format;
  ToCharFormat(index, cf);
  return cf.dwMask;
}

bool CRichEditUI::GetCharFormat(LONG cp, CHARFORMAT2W& cf) const {
  if (cp < 0 || cp >= GetTextLength()) return false;
  ToCharFormat(m_cells[static_cast<size_t>(cp)].format, cf);
  return true;
}

bool CRichEditUI::SetParaFormat(const PARAFORMAT2& pf) {
  // Every paragraph the selection touches.
  LONG start = m_selMin;
  while (start > 0 && m_text[static_cast<size_t>(start - 1)] != L'\r') --start;
  LONG end = m_selMax;
  while (end < GetTextLength() && m_text[static_cast<size_t>(end)] != L'\r') ++end;
  if (end < GetTextLength()) ++end;
  PARAFORMAT2 base = start < GetTextLength() ? m_paras[static_cast<size_t>(m_cells[static_cast<size_t>(start)].para)]
                                             : m_paras[0];
  if (pf.dwMask & PFM_ALIGNMENT) base.wAlignment = pf.wAlignment;
  if (pf.dwMask & PFM_STARTINDENT) base.dxStartIndent = pf.dxStartIndent;
  if (pf.dwMask & PFM_RIGHTINDENT) base.dxRightIndent = pf.dxRightIndent;
  if (pf.dwMask & PFM_OFFSET) base.dxOffset = pf.dxOffset;
  if (pf.dwMask & PFM_SPACEBEFORE) base.dySpaceBefore = pf.dySpaceBefore;
  if (pf.dwMask & PFM_SPACEAFTER) base.dySpaceAfter = pf.dySpaceAfter;
  if (pf.dwMask & PFM_LINESPACING) base.dyLineSpacing = pf.dyLineSpacing;
  base.dwMask |= pf.dwMask;
  m_paras.push_back(base);
  int index = static_cast<int>(m_paras.size()) - 1;
  if (start == end) {
    // An empty last paragraph: text typed there takes the format.
    if (GetTextLength() == 0) m_paras[0] = base;
  }
  for (LONG cp = start; cp < end; ++cp) m_cells[static_cast<size_t>(cp)].para = index;
  Changed();
  return true;
}

bool CRichEditUI::GetParaFormat(LONG cp, PARAFORMAT2& pf) const {
  if (cp < 0 || cp > GetTextLength()) return false;
  int index = cp < GetTextLength() ? m_cells[static_cast<size_t>(cp)].para : (cp > 0 ? m_cells[static_cast<size_t>(cp - 1)].para : 0);
  pf = m_paras[static_cast<size_t>(index)];
  return true;
}

bool CRichEditUI::SetLink(LONG cpMin, LONG cpMax, LPCTSTR target) {
  LONG length = GetTextLength();
  if (cpMax < 0 || cpMax > length) cpMax = length;
  if (cpMin < 0 || cpMin >= cpMax) return false;
  m_links.push_back({target ? target : L""});
  int link = static_cast<int>(m_links.size()) - 1;
  for (LONG cp = cpMin; cp < cpMax; ++cp) {
    auto& cell = m_cells[static_cast<size_t>(cp)];
    cell.link = link;
    CHARFORMAT2W cf = m_formats[static_cast<size_t>(cell.format)];
    cf.dwEffects |= CFE_LINK;
    cell.format = FormatIndex(cf);
  }
  Changed();
  return true;
}

void CRichEditUI::InsertUrl(LPCTSTR target, LPCTSTR text) {
  LONG start = GetTextLength();
  AppendText(text);
  SetLink(start, GetTextLength(), target);
  SetSel(GetTextLength(), GetTextLength());
}

CDuiString CRichEditUI::GetLinkAt(LONG cp) const {
  if (cp < 0 || cp >= GetTextLength()) return CDuiString();
  int link = m_cells[static_cast<size_t>(cp)].link;
  if (link >= 0) return CDuiString(m_links[static_cast<size_t>(link)].target);
  // Text marked as a link without a target links to itself.
  if (m_formats[static_cast<size_t>(m_cells[static_cast<size_t>(cp)].format)].dwEffects & CFE_LINK) {
    CHARRANGE range;
    GetLinkRange(cp, range);
    return GetTextRange(range.cpMin, range.cpMax);
  }
  return CDuiString();
}

bool CRichEditUI::GetLinkRange(LONG cp, CHARRANGE& range) const {
  auto isLink = [this](LONG at) {
    return (m_formats[static_cast<size_t>(m_cells[static_cast<size_t>(at)].format)].dwEffects & CFE_LINK) != 0;
  };
  if (cp < 0 || cp >= GetTextLength() || !isLink(cp)) return false;
  int link = m_cells[static_cast<size_t>(cp)].link;
  LONG start = cp, end = cp + 1;
  while (start > 0 && isLink(start - 1) && m_cells[static_cast<size_t>(start - 1)].link == link) --start;
  while (end < GetTextLength() && isLink(end) && m_cells[static_cast<size_t>(end)].link == link) ++end;
  range = {start, end};
  return true;
}

bool CRichEditUI::InsertObject(const TRichEditObject& object) {
  if (m_pCallback && FAILED(m_pCallback->QueryInsertObject(object))) return false;
  if (GetTextLength() - (m_selMax - m_selMin) >= m_lLimit) return false;
  auto stored = std::make_shared<TRichEditObject>(object);
  stored->bAnimating = stored->bAnimated;
  Edit(m_selMin, m_selMax, std::wstring(1, kObjectChar), true, m_iInsertFormat, stored);
  return true;
}

int CRichEditUI::GetObjectCount() const {
  return static_cast<int>(std::count_if(m_cells.begin(), m_cells.end(), [](const Cell& c) { return c.object != nullptr; }));
}

TRichEditObject* CRichEditUI::GetObjectAt(int index, LONG* cp) const {
  for (size_t i = 0; i < m_cells.size(); ++i) {
    if (!m_cells[i].object) continue;
    if (index-- == 0) {
      if (cp) *cp = static_cast<LONG>(i);
      return m_cells[i].object.get();
    }
  }
  return nullptr;
}

TRichEditObject* CRichEditUI::GetObjectAtChar(LONG cp) const {
  if (cp < 0 || cp >= GetTextLength()) return nullptr;
  return m_cells[static_cast<size_t>(cp)].object.get();
}

void CRichEditUI::SetClipboardText(LPCTSTR text) {
  std::lock_guard<std::mutex> lock(g_clipboardLock);
  g_clipboard = text ? text : L"";
}

CDuiString CRichEditUI::GetClipboardText() {
  std::lock_guard<std::mutex> lock(g_clipboardLock);
  return CDuiString(g_clipboard);
}

void CRichEditUI::Copy() {
  if (m_selMin == m_selMax) return;
  std::wstring text;
  CDuiString selected = GetSelText();
  for (wchar_t ch : selected.str()) {
    if (ch == kObjectChar) continue;
    text += ch;
    if (ch == L'\r') text += L'\n';
  }
  SetClipboardText(text.c_str());
}

void CRichEditUI::Cut() {
  if (m_bReadOnly) return;
  Copy();
  UserEdit(m_selMin, m_selMax, std::wstring());
}

bool CRichEditUI::Paste() {
  if (m_bReadOnly) return false;
  if (m_pCallback) {
    if (FAILED(m_pCallback->QueryAcceptData(RECO_PASTE, false))) return false;
    if (FAILED(m_pCallback->QueryAcceptData(RECO_PASTE, true))) return false;
  }
  return UserEdit(m_selMin, m_selMax, Normalize(GetClipboardText()));
}

bool CRichEditUI::Restore(std::vector<Snapshot>& from, std::vector<Snapshot>& to) {
  if (from.empty()) return false;
  to.push_back({m_text, m_cells, m_selMin, m_selMax});
  Snapshot s = std::move(from.back());
  from.pop_back();
  m_text = std::move(s.text);
  m_cells = std::move(s.cells);
  m_selMin = s.selMin;
  m_selMax = s.selMax;
  Changed();
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
  return true;
}

bool CRichEditUI::Undo() { return Restore(m_undo, m_redo); }

bool CRichEditUI::Redo() { return Restore(m_redo, m_undo); }

RECT CRichEditUI::TextArea() const {
  return RECT{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
              m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
}

int CRichEditUI::CharWidth(LONG cp) const {
  const Cell& cell = m_cells[static_cast<size_t>(cp)];
  if (cell.object) return cell.object->szSize.cx;
  TFontInfo font;
  font.iSize = std::max(1, static_cast<int>(m_formats[static_cast<size_t>(cell.format)].yHeight / kTwipsPerPixel));
  wchar_t ch = m_text[static_cast<size_t>(cp)];
  return GetTextMeasurer()->MeasureText(&font, &ch, 1).cx;
}

const std::vector<CRichEditUI::Line>& CRichEditUI::Lines() const {
  RECT area = TextArea();
  int width = area.right - area.left;
  if (m_bLinesValid && width == m_iLinesWidth) return m_lines;
  m_lines.clear();
  m_iLinesWidth = width;
  bool wrap = m_bWordWrap && m_bMultiLine && width > 0;
  ITextMeasurer* measurer = GetTextMeasurer();
  LONG length = GetTextLength();
  LONG start = 0;
  int top = 0;
  auto lineHeight = [&](LONG from, LONG to) {
    TFontInfo font;
    font.iSize = std::max(1, static_cast<int>(m_formats[0].yHeight / kTwipsPerPixel));
    int height = measurer->LineHeight(&font);
    for (LONG cp = from; cp < to; ++cp) {
      const Cell& cell = m_cells[static_cast<size_t>(cp)];
      if (cell.object) {
        height = std::max<int>(height, cell.object->szSize.cy);
      } else {
        font.iSize = std::max(1, static_cast<int>(m_formats[static_cast<size_t>(cell.format)].yHeight / kTwipsPerPixel));
        height = std::max(height, measurer->LineHeight(&font));
      }
    }
    return height;
  };
  while (start < length) {
    LONG cp = start;
    int x = 0;
    while (cp < length && m_text[static_cast<size_t>(cp)] != L'\r') {
      int w = CharWidth(cp);
      if (wrap && x + w > width && cp > start) break;
      x += w;
      ++cp;
    }
    LONG end = cp;
    if (cp < length && m_text[static_cast<size_t>(cp)] == L'\r') end = cp + 1;
    int height = lineHeight(start, end);
    m_lines.push_back({start, end, top, height});
    top += height;
    start = end;
  }
  // The line after a final paragraph end, or the one line of empty text.
  if (length == 0 || m_text.back() == L'\r') m_lines.push_back({length, length, top, lineHeight(length, length)});
  m_bLinesValid = true;
  return m_lines;
}

int CRichEditUI::GetLineCount() const { return static_cast<int>(Lines().size()); }

LONG CRichEditUI::LineFromChar(LONG cp) const {
  const auto& lines = Lines();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (cp < lines[i].end || i + 1 == lines.size()) return static_cast<LONG>(i);
  }
  return 0;
}

LONG CRichEditUI::LineIndex(LONG line) const {
  const auto& lines = Lines();
  if (line < 0 || line >= static_cast<LONG>(lines.size())) return -1;
  return lines[static_cast<size_t>(line)].start;
}

LONG CRichEditUI::CharFromPos(POINT pt) const {
  const auto& lines = Lines();
  RECT area = TextArea();
  int scroll = m_iFirstLine < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(m_iFirstLine)].top : 0;
  int y = pt.y - area.top + scroll;
  const Line* line = &lines.back();
  for (const auto& l : lines) {
    if (y < l.top + l.height) {
      line = &l;
      break;
    }
  }
  int x = area.left;
  for (LONG cp = line->start; cp < line->end; ++cp) {
    if (m_text[static_cast<size_t>(cp)] == L'\r') return cp;
    int w = CharWidth(cp);
    if (pt.x < x + w) return cp;
    x += w;
  }
  return line->end;
}

POINT CRichEditUI::PosFromChar(LONG cp) const {
  const auto& lines = Lines();
  RECT area = TextArea();
  int scroll = m_iFirstLine < static_cast<int>(lines.size()) ? lines[static_cast<size_t>(m_iFirstLine)].top : 0;
  const Line& line = lines[static_cast<size_t>(LineFromChar(cp))];
  int x = area.left;
  for (LONG at = line.start; at < cp && at < line.end; ++at) x += CharWidth(at);
  return POINT{x, area.top + line.top - scroll};
}

void CRichEditUI::EndDown() {
  const auto& lines = Lines();
  RECT area = TextArea();
  int visible = area.bottom - area.top;
  int first = static_cast<int>(lines.size()) - 1;
  int bottom = lines.back().top + lines.back().height;
  while (first > 0 && bottom - lines[static_cast<size_t>(first - 1)].top <= visible) --first;
  m_iFirstLine = std::max(0, first);
  Invalidate();
}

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

void CRichEditUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) m_pParent->DoEvent(event); else CLabelUI::DoEvent(event);
    return;
  }
  bool control = (event.wKeyState & MK_CONTROL) != 0;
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
      if (ch >= 0x20 && ch != 0x7F) UserEdit(m_selMin, m_selMax, std::wstring(1, ch));
      return;
    }
    case UIEVENT_KEYDOWN:
      if (control) {
        switch (event.chKey) {
          case L'A': SetSelAll(); return;
          case L'C': Copy(); return;
          case L'X': Cut(); return;
          case L'V': Paste(); return;
          case L'Z': Undo(); return;
          case L'Y': Redo(); return;
          default: break;
        }
      }
      switch (event.chKey) {
        case VK_DELETE: {
          LONG to = m_selMin == m_selMax ? std::min(GetTextLength(), m_selMax + 1) : m_selMax;
          UserEdit(m_selMin, to, std::wstring());
          return;
        }
        case VK_LEFT: SetSel(std::max(LONG{0}, m_selMin - 1), std::max(LONG{0}, m_selMin - 1)); return;
        case VK_RIGHT: SetSel(std::min(GetTextLength(), m_selMax + 1), std::min(GetTextLength(), m_selMax + 1)); return;
        case VK_HOME: SetSel(0, 0); return;
        case VK_END: SetSel(GetTextLength(), GetTextLength()); return;
        default: break;
      }
      break;
    case UIEVENT_BUTTONDOWN: {
      LONG cp = CharFromPos(event.ptMouse);
      SetSel(cp, cp);
      return;
    }
    case UIEVENT_BUTTONUP: {
      LONG cp = CharFromPos(event.ptMouse);
      if (!GetLinkAt(cp).IsEmpty() && m_pManager)
        m_pManager->SendNotify(this, DUI_MSGTYPE_URLITEMCLICK, static_cast<WPARAM>(cp));
      return;
    }
    case UIEVENT_SCROLLWHEEL: {
      int lines = GetLineCount();
      m_iFirstLine = LOWORD(event.wParam) == 0 ? std::max(0, m_iFirstLine - 1) : std::min(lines - 1, m_iFirstLine + 1);
      Invalidate();
      return;
    }
    default:
      break;
  }
  CLabelUI::DoEvent(event);
}

const CAttributeTable<CRichEditUI>& CRichEditUI::GetAttributeTable() {
  using C = CRichEditUI;
  static const CAttributeTable<C> table(L"RichEdit", &CLabelUI::GetAttributeTable(), {
      {L"readonly", [](C& c, LPCTSTR value) { return c.SetReadOnly(ParseBool(value)), false; }},
      {L"wantreturn", [](C& c, LPCTSTR value) { return c.SetWantReturn(ParseBool(value)), false; }},
      {L"multiline", [](C& c, LPCTSTR value) {
         c.m_bMultiLine = ParseBool(value);
         c.m_bLinesValid = false;
         return false;
       }},
      {L"wordwrap", [](C& c, LPCTSTR value) { return c.SetWordWrap(ParseBool(value)), false; }},
      {L"maxchar", [](C& c, LPCTSTR value) { return c.SetLimitText(static_cast<LONG>(wcstol(value, nullptr, 10))), false; }},
      {L"text", [](C& c, LPCTSTR value) {
         c.SetText(value);
         c.CControlUI::SetAttribute(L"text", value);
         return true;
       }},
      {L"textcolor", [](C& c, LPCTSTR value) {
         DWORD color = 0;
         if (ParseColor(value, &color)) {
           CHARFORMAT2W cf{};
           cf.dwMask = CFM_COLOR;
           cf.crTextColor = ToColorRef(color);
           c.SetDefaultCharFormat(cf);
         }
         return false;
       }},
      {L"align", [](C& c, LPCTSTR value) {
         PARAFORMAT2 pf{};
         pf.dwMask = PFM_ALIGNMENT;
         pf.wAlignment = wcsstr(value, L"center") ? PFA_CENTER : wcsstr(value, L"right") ? PFA_RIGHT : PFA_LEFT;
         c.m_paras[0].wAlignment = pf.wAlignment;
         for (auto& cell : c.m_cells) cell.para = 0;
         return false;
       }},
  });
  return table;
}

void CRichEditUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CLabelUI::SetAttribute(name, value);
}

void CRichEditUI::SetPos(RECT rc, bool needInvalidate) {
  CLabelUI::SetPos(rc, needInvalidate);
  // The control's font becomes the default format once it is known.
  if (m_pManager && m_iFont >= 0) {
    if (const TFontInfo* font = m_pManager->GetFont(m_iFont)) {
      if (m_formats[0].yHeight != font->iSize * kTwipsPerPixel) {
        m_formats[0].yHeight = font->iSize * kTwipsPerPixel;
        m_bLinesValid = false;
      }
    }
  }
}

}  // namespace Trostel
