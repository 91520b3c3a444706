/*
 * Holds the text model of the rich edit: one string, and beside it one Cell per character with
 * indexes into the shared format, paragraph and link tables and, for a picture, its object. Text
 * changes made here go through Edit, which keeps string and cells the same length, finds addresses
 * and asks for a new layout; Restore instead swaps in a whole snapshot for undo and redo.
 * Formatting calls do not touch the text: they merge the masked fields, look up or add a table
 * entry and store its index in the cells. Positions count a paragraph break as one '\r', and line
 * feeds are added only when text leaves the control.
 */
#include "trostel/RichEdit.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "trostel/PaintManager.h"
#include "EditShared.h"
#include "RichEditInternal.h"

namespace Trostel {

using namespace richedit;

namespace {


// Brings all line ends to a single '\r', the only break the model knows: "a\r\nb\nc" becomes
// "a\rb\rc". A null text counts as empty.
std::wstring Normalize(LPCTSTR text) {
  std::wstring out;
  for (const wchar_t* p = text ? text : L""; *p; ++p) {
    if (*p == L'\r' && p[1] == L'\n') continue;
    out += *p == L'\n' ? L'\r' : *p;
  }
  return out;
}

HWND OwnerOf(CPaintManagerUI* manager) { return manager ? manager->GetPaintWindow() : nullptr; }

// Compares just the fields that Merge can change, leaving dwMask and cbSize out, so formats that
// look alike share one table entry.
bool SameFormat(const CHARFORMAT2W& a, const CHARFORMAT2W& b) {
  return a.dwEffects == b.dwEffects && a.yHeight == b.yHeight && a.crTextColor == b.crTextColor &&
         a.crBackColor == b.crBackColor && wcsncmp(a.szFaceName, b.szFaceName, LF_FACESIZE) == 0;
}

// Takes over only what cf.dwMask names; the rest of `into` stays. With CFM_BOLD in the mask and no
// bold effect, bold is switched off and italic is left as it was.
void Merge(CHARFORMAT2W& into, const CHARFORMAT2W& cf) {
  static const DWORD kEffects[] = {CFM_BOLD, CFM_ITALIC, CFM_UNDERLINE, CFM_STRIKEOUT, CFM_PROTECTED, CFM_LINK};
  for (DWORD mask : kEffects) {
    if (cf.dwMask & mask) into.dwEffects = (into.dwEffects & ~mask) | (cf.dwEffects & mask);
  }
  if (cf.dwMask & CFM_SIZE) into.yHeight = cf.yHeight;
  if (cf.dwMask & CFM_COLOR) {
    into.crTextColor = cf.crTextColor;
    // The automatic colour flag travels with the colour: setting an explicit colour clears it,
    // since it would otherwise overrule crTextColor.
    into.dwEffects = (into.dwEffects & ~static_cast<DWORD>(CFE_AUTOCOLOR)) | (cf.dwEffects & CFE_AUTOCOLOR);
  }
  if (cf.dwMask & CFM_BACKCOLOR) into.crBackColor = cf.crBackColor;
  if (cf.dwMask & CFM_FACE) wcsncpy(into.szFaceName, cf.szFaceName, LF_FACESIZE - 1);
}

}  // namespace

// Entry 0 of both tables is the default, which cells and m_iInsertFormat fall back to, so neither
// table may ever be empty.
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
  if (m_pManager) m_pManager->StopAnimation(this);
  if (m_bSystemCaret) DestroyCaret();
  ReleaseFonts();
}

LPVOID CRichEditUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"RichEdit") == 0) return this;
  return CLabelUI::GetInterface(name);
}

UINT CRichEditUI::GetControlFlags() const {
  return IsEnabled() ? UIFLAG_SETCURSOR | UIFLAG_TABSTOP | (m_bWantReturn ? UIFLAG_WANTRETURN : 0) : 0;
}

// The result has one more character for each paragraph break than the model, so offsets into it
// are not character positions; GetTextRange works in positions and keeps the bare '\r'.
CDuiString CRichEditUI::GetText() const {
  std::wstring out;
  out.reserve(m_text.size() + 16);
  for (wchar_t ch : m_text) {
    out += ch;
    if (ch == L'\r') out += L'\n';
  }
  return CDuiString(out);
}

// Cells lose their link index together with the table it points into, and the undo buffer is
// emptied because its snapshots hold such indexes too. The text goes straight to Edit, so the
// limit that ReplaceSel applies does not cut it.
void CRichEditUI::SetText(LPCTSTR text) {
  m_links.clear();
  for (auto& cell : m_cells) cell.link = -1;
  Edit(0, GetTextLength(), Normalize(text), false, 0);
  EmptyUndoBuffer();
  // No object is left, nor any undo step holding one: the decoded pictures
  // go too, so a long-open view does not keep every picture it ever showed.
  m_pictures.clear();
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

// With ten characters, (0, -1) selects all, (-1, -1) puts the caret at 10, and (5, 2) is turned
// round to 2..5.
void CRichEditUI::SetSel(LONG cpMin, LONG cpMax) {
  LONG length = GetTextLength();
  if (cpMax < 0 || cpMax > length) cpMax = length;
  if (cpMin < 0) cpMin = cpMax;  // -1: no selection, caret at the end of the range
  cpMin = std::min(cpMin, length);
  if (cpMin > cpMax) std::swap(cpMin, cpMax);
  // Must follow the clamping above, since the format lookup below indexes m_cells with cpMin - 1.
  m_selMin = cpMin;
  m_selMax = cpMax;
  // Typing goes on in the format of the character before the caret.
  m_iInsertFormat = cpMin > 0 ? m_cells[static_cast<size_t>(cpMin - 1)].format
                              : (m_cells.empty() ? 0 : m_cells[0].format);
  m_lCaret = cpMax;
  CaretMoved();
  Invalidate();
}

// The selection is about to go, so its length counts as free room: with a limit of 10, 8
// characters and 3 of them selected, 10 - (8 - 3) = 5 may come in. Longer text is cut, and the
// result is the count really inserted.
LONG CRichEditUI::ReplaceSel(LPCTSTR text, bool canUndo) {
  std::wstring insert = Normalize(text);
  LONG room = m_lLimit - (GetTextLength() - (m_selMax - m_selMin));
  if (room < 0) room = 0;
  if (static_cast<LONG>(insert.size()) > room) insert.resize(static_cast<size_t>(room));
  Edit(m_selMin, m_selMax, insert, canUndo, m_iInsertFormat);
  return static_cast<LONG>(insert.size());
}

// Each step is a full copy of text and cells, taken before the change. A new edit clears the redo
// list, whose states no longer follow from the present text.
void CRichEditUI::PushUndo() {
  m_undo.push_back({m_text, m_cells, m_selMin, m_selMax});
  if (m_undo.size() > m_undoLimit) m_undo.erase(m_undo.begin());
  m_redo.clear();
}

// The oldest steps go first; a limit of zero or less turns undo off and drops both lists.
void CRichEditUI::SetUndoLimit(int limit) {
  m_undoLimit = limit > 0 ? static_cast<size_t>(limit) : 0;
  if (m_undo.size() > m_undoLimit) m_undo.erase(m_undo.begin(), m_undo.end() - static_cast<ptrdiff_t>(m_undoLimit));
  if (m_undoLimit == 0) m_redo.clear();
}

// Has to run while the cells are still in place. It only tells the callback and stops the
// animation; the object itself lives on as long as an undo snapshot shares it.
void CRichEditUI::ReleaseObjects(LONG cpMin, LONG cpMax) {
  for (LONG cp = cpMin; cp < cpMax; ++cp) {
    auto& object = m_cells[static_cast<size_t>(cp)].object;
    if (!object) continue;
    if (m_pCallback) m_pCallback->DeleteObject(*object);
    object->bAnimating = false;
    if (m_pManager) m_pManager->StopAnimation(this, object.get());
  }
}

// Replaces cpMin..cpMax with already normalised text, leaving the caret behind it. The order
// matters: the snapshot and the release of objects need the old cells, while address detection and
// layout need the new ones. `format` must be a valid index into m_formats. An object is attached
// only when the text is exactly one character.
void CRichEditUI::Edit(LONG cpMin, LONG cpMax, const std::wstring& text, bool canUndo, int format,
                       const std::shared_ptr<TRichEditObject>& object) {
  LONG length = GetTextLength();
  cpMax = std::max(LONG{0}, std::min(cpMax, length));
  cpMin = std::max(LONG{0}, std::min(cpMin, cpMax));
  // A read-only view (thousands of messages) keeps no undo copies of itself.
  if (canUndo && !m_bReadOnly && m_undoLimit > 0) PushUndo();
  ReleaseObjects(cpMin, cpMax);
  // New text joins the paragraph of the character it is put before, or at the end that of the last
  // character. It is read now because the erase below may remove that cell.
  int para = cpMin < length ? m_cells[static_cast<size_t>(cpMin)].para
                            : (cpMin > 0 ? m_cells[static_cast<size_t>(cpMin - 1)].para : 0);
  std::vector<Cell> cells(text.size());
  for (auto& cell : cells) {
    cell.format = format;
    cell.para = para;
  }
  if (object && cells.size() == 1) cells[0].object = object;
  // String and cells are changed over the same range; every lookup by position relies on their
  // equal length.
  m_text.replace(static_cast<size_t>(cpMin), static_cast<size_t>(cpMax - cpMin), text);
  m_cells.erase(m_cells.begin() + cpMin, m_cells.begin() + cpMax);
  m_cells.insert(m_cells.begin() + cpMin, cells.begin(), cells.end());
  m_selMin = m_selMax = m_lCaret = cpMin + static_cast<LONG>(text.size());
  // m_selMax is now the end of the inserted text, so this covers just the new part; DetectUrls
  // widens it to whole paragraphs.
  if (m_bAutoUrl) DetectUrls(cpMin, m_selMax);
  Relayout(cpMin);
  CaretMoved();
}

void CRichEditUI::Changed() {
  m_bLinesValid = false;
  Invalidate();
}

// Unlike ParaIndex, the search includes entry 0: a character whose format comes out equal to the
// default gets index 0 and then follows later changes of the default.
int CRichEditUI::FormatIndex(const CHARFORMAT2W& cf) {
  for (size_t i = 0; i < m_formats.size(); ++i) {
    if (SameFormat(m_formats[i], cf)) return static_cast<int>(i);
  }
  m_formats.push_back(cf);
  return static_cast<int>(m_formats.size()) - 1;
}

int CRichEditUI::ParaIndex(const PARAFORMAT2& pf) {
  // A view appending thousands of messages sets the same few paragraph
  // formats over and over: each is kept once.
  auto same = [&pf](const PARAFORMAT2& p) {
    return p.dwMask == pf.dwMask && p.wAlignment == pf.wAlignment && p.dxStartIndent == pf.dxStartIndent &&
           p.dxRightIndent == pf.dxRightIndent && p.dxOffset == pf.dxOffset && p.dySpaceBefore == pf.dySpaceBefore &&
           p.dySpaceAfter == pf.dySpaceAfter && p.dyLineSpacing == pf.dyLineSpacing;
  };
  // Index 0 is the default paragraph, which an empty edit may still change.
  for (size_t i = 1; i < m_paras.size(); ++i) {
    if (same(m_paras[i])) return static_cast<int>(i);
  }
  m_paras.push_back(pf);
  return static_cast<int>(m_paras.size()) - 1;
}

// The caller's cbSize survives the copy when it is set. The mask comes from the default format, as
// table entries may carry whatever mask they were added with.
void CRichEditUI::ToCharFormat(int index, CHARFORMAT2W& cf) const {
  UINT size = cf.cbSize;
  cf = m_formats[static_cast<size_t>(index)];
  cf.cbSize = size ? size : sizeof(cf);
  cf.dwMask = m_formats[0].dwMask;
}

// Changes entry 0 in place, so cells with index 0 need no visit; characters with an entry of their
// own keep it.
bool CRichEditUI::SetDefaultCharFormat(const CHARFORMAT2W& cf) {
  CHARFORMAT2W merged = m_formats[0];
  Merge(merged, cf);
  // Characters in the default format follow it.
  m_formats[0] = merged;
  ReleaseFonts();
  Changed();
  return true;
}

bool CRichEditUI::GetDefaultCharFormat(CHARFORMAT2W& cf) const {
  ToCharFormat(0, cf);
  return true;
}

// With no selection only the format for the next insertion changes. ReplaceSel uses it, but any
// SetSel in between, including the one inside AppendText and InsertText, takes it again from the
// neighbouring character.
bool CRichEditUI::SetSelectionCharFormat(const CHARFORMAT2W& cf) {
  if (m_selMin == m_selMax) {
    CHARFORMAT2W merged = m_formats[static_cast<size_t>(m_iInsertFormat)];
    Merge(merged, cf);
    m_iInsertFormat = FormatIndex(merged);
    return true;
  }
  for (LONG cp = m_selMin; cp < m_selMax; ++cp) {
    // Merged character by character, so making a mixed selection bold keeps each one's own colour
    // and size.
    CHARFORMAT2W merged = m_formats[static_cast<size_t>(m_cells[static_cast<size_t>(cp)].format)];
    Merge(merged, cf);
    m_cells[static_cast<size_t>(cp)].format = FormatIndex(merged);
  }
  Relayout(m_selMin);
  return true;
}

// A mixed selection is answered with the format of its first character.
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
  // In "ab\rcd\ref" with the caret at 4, start goes back to 3 and end runs to the '\r' at 5; the
  // step past it makes the range 3..6, so the break carries its paragraph's format.
  LONG end = m_selMax;
  while (end < GetTextLength() && m_text[static_cast<size_t>(end)] != L'\r') ++end;
  if (end < GetTextLength()) ++end;
  // One merged format serves the whole range: fields outside pf.dwMask are taken from the first
  // paragraph touched and spread to the others.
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
  int index = ParaIndex(base);
  if (start == end) {
    // An empty last paragraph: text typed there takes the format.
    if (GetTextLength() == 0) m_paras[0] = base;
  }
  for (LONG cp = start; cp < end; ++cp) m_cells[static_cast<size_t>(cp)].para = index;
  Relayout(start);
  return true;
}

// A position at the very end is allowed and answers with the last character's paragraph, or the
// default in an empty edit.
bool CRichEditUI::GetParaFormat(LONG cp, PARAFORMAT2& pf) const {
  if (cp < 0 || cp > GetTextLength()) return false;
  int index = cp < GetTextLength() ? m_cells[static_cast<size_t>(cp)].para : (cp > 0 ? m_cells[static_cast<size_t>(cp - 1)].para : 0);
  pf = m_paras[static_cast<size_t>(index)];
  return true;
}

// Every call adds a table entry, even for a known target, so two links side by side keep different
// indexes and GetLinkRange can tell them apart. An empty range or a negative start is refused.
bool CRichEditUI::SetLink(LONG cpMin, LONG cpMax, LPCTSTR target) {
  LONG length = GetTextLength();
  if (cpMax < 0 || cpMax > length) cpMax = length;
  if (cpMin < 0 || cpMin >= cpMax) return false;
  m_links.push_back({target ? target : L""});
  int link = static_cast<int>(m_links.size()) - 1;
  for (LONG cp = cpMin; cp < cpMax; ++cp) {
    auto& cell = m_cells[static_cast<size_t>(cp)];
    cell.link = link;
    // Works on a copy, because the table entry may be shared with characters outside the link.
    CHARFORMAT2W cf = m_formats[static_cast<size_t>(cell.format)];
    cf.dwEffects |= CFE_LINK;
    cell.format = FormatIndex(cf);
  }
  Relayout(cpMin);
  return true;
}

void CRichEditUI::InsertUrl(LPCTSTR target, LPCTSTR text) {
  // Taken before the append, so the link covers what was really added even when the limit cuts the
  // text; if nothing fits, SetLink refuses the empty range.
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

// Grows from cp in both directions while the link effect and the link index stay the same.
// Detected addresses all have index -1, so what parts them is a character without the effect.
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

// Inserts in place of the selection, always as an undoable step. It fails when the callback
// refuses or when the limit leaves no room for the one character an object takes.
bool CRichEditUI::InsertObject(const TRichEditObject& object) {
  if (m_pCallback && FAILED(m_pCallback->QueryInsertObject(object))) return false;
  if (GetTextLength() - (m_selMax - m_selMin) >= m_lLimit) return false;
  auto stored = std::make_shared<TRichEditObject>(object);
  stored->bAnimating = stored->bAnimated;
  // A picture shows at its own size.
  Picture* picture = PictureOf(*stored);
  // The loaded picture's size replaces the caller's szSize, which counts only when loading fails.
  if (picture->loaded) stored->szSize = SIZE{picture->info.nX, picture->info.nY};
  Edit(m_selMin, m_selMax, std::wstring(1, kObjectChar), true, m_iInsertFormat, stored);
  return true;
}

// A throwaway object carries the path, so the picture is loaded the same way as for an inserted
// one. `size` is left alone on failure.
bool CRichEditUI::LoadPicture(LPCTSTR path, SIZE* size) {
  if (!path || !*path) return false;
  TRichEditObject probe;
  probe.sPath = path;
  Picture* picture = PictureOf(probe);
  if (picture->loaded && size) *size = SIZE{picture->info.nX, picture->info.nY};
  return picture->loaded;
}

int CRichEditUI::GetObjectCount() const {
  return static_cast<int>(std::count_if(m_cells.begin(), m_cells.end(), [](const Cell& c) { return c.object != nullptr; }));
}

// Counts objects in text order from the start, so an index shifts when an object is put in or
// removed before it. The pointer belongs to the cell; the caller must not delete it.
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

void CRichEditUI::SetClipboardText(LPCTSTR text) { clipboard::Put(nullptr, text ? text : L""); }

CDuiString CRichEditUI::GetClipboardText() {
  std::wstring text;
  clipboard::GetText(nullptr, &text);
  return CDuiString(text);
}

// Puts out text with "\r\n" breaks and without the object placeholders, plus the first selected
// picture that loads; further pictures are not copied.
void CRichEditUI::Copy() {
  if (m_selMin == m_selMax) return;
  std::wstring text;
  HBITMAP picture = nullptr;
  for (LONG cp = m_selMin; cp < m_selMax; ++cp) {
    wchar_t ch = m_text[static_cast<size_t>(cp)];
    if (ch == kObjectChar) {
      const auto& object = m_cells[static_cast<size_t>(cp)].object;
      if (object && !picture) {
        Picture* shown = PictureOf(*object);
        if (shown->loaded) picture = shown->info.hBitmap;
      }
      continue;
    }
    text += ch;
    if (ch == L'\r') text += L'\n';
  }
  clipboard::Put(OwnerOf(m_pManager), text, picture);
}

void CRichEditUI::Cut() {
  if (m_bReadOnly) return;
  Copy();
  UserEdit(m_selMin, m_selMax, std::wstring());
}

bool CRichEditUI::Paste() {
  if (m_bReadOnly) return false;
  // The callback is asked twice, with false and then with true, and either refusal stops the paste
  // before the clipboard is read.
  if (m_pCallback) {
    if (FAILED(m_pCallback->QueryAcceptData(RECO_PASTE, false))) return false;
    if (FAILED(m_pCallback->QueryAcceptData(RECO_PASTE, true))) return false;
  }
  std::wstring text;
  // Text wins when the clipboard holds both; a picture is tried only when there is no text.
  if (clipboard::GetText(OwnerOf(m_pManager), &text)) return UserEdit(m_selMin, m_selMax, Normalize(text.c_str()));
  return PastePicture();
}

bool CRichEditUI::PastePicture() {
  HBITMAP bitmap = clipboard::GetPicture(OwnerOf(m_pManager));
  if (!bitmap) return false;
  platform::ImageFrame frame;
  bool got = platform::FrameFromBitmap(bitmap, &frame);
  // GetPicture's bitmap is released here, before the result is checked, so a failed conversion
  // does not leak it.
  DeleteObject(bitmap);
  if (!got) return false;
  // The object shows a file, as every picture of the edit does.
  wchar_t folder[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, folder);
  static unsigned serial = 0;
  wchar_t name[64];
  // Process id and a running number keep pastes apart: in process 1234 the first is
  // "pasted_1234_1.png", the next "pasted_1234_2.png".
  swprintf(name, 64, L"pasted_%lu_%u.png", static_cast<unsigned long>(GetCurrentProcessId()), ++serial);
  std::wstring path = std::wstring(folder) + name;
  if (!platform::SaveImageFile(path, frame)) return false;
  TRichEditObject object;
  object.sPath = path.c_str();
  object.szSize = SIZE{frame.width, frame.height};
  if (!InsertObject(object)) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
  return true;
}

// Undo and redo are the same move with the lists exchanged: the present state goes onto `to`, and
// the last one of `from` takes its place. String and cells come from the same snapshot, so their
// lengths agree.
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

const CAttributeTable<CRichEditUI>& CRichEditUI::GetAttributeTable() {
  using C = CRichEditUI;
  static const CAttributeTable<C> table(L"RichEdit", &CLabelUI::GetAttributeTable(), {
      {L"readonly", [](C& c, LPCTSTR value) { return c.SetReadOnly(ParseBool(value)), false; }},
      {L"wantreturn", [](C& c, LPCTSTR value) { return c.SetWantReturn(ParseBool(value)), false; }},
      {L"multiline", [](C& c, LPCTSTR value) {
         // Set directly, so the line layout has to be marked stale by hand.
         c.m_bMultiLine = ParseBool(value);
         c.m_bLinesValid = false;
         return false;
       }},
      {L"wordwrap", [](C& c, LPCTSTR value) { return c.SetWordWrap(ParseBool(value)), false; }},
      {L"maxchar", [](C& c, LPCTSTR value) { return c.SetLimitText(static_cast<LONG>(wcstol(value, nullptr, 10))), false; }},
      {L"text", [](C& c, LPCTSTR value) {
         c.SetText(value);
         // Calls CControlUI past CLabelUI on purpose of order: the edit's own SetText has already
         // taken the text.
         c.CControlUI::SetAttribute(L"text", value);
         return true;
       }},
      {L"textcolor", [](C& c, LPCTSTR value) {
         DWORD color = 0;
         if (ParseColor(value, &color)) {
           CHARFORMAT2W cf{};
           // dwEffects stays zero, so Merge also clears the automatic colour flag. A value that
           // does not parse leaves the colour as it was.
           cf.dwMask = CFM_COLOR;
           cf.crTextColor = ToColorRef(color);
           c.SetDefaultCharFormat(cf);
         }
         return false;
       }},
      {L"align", [](C& c, LPCTSTR value) {
         PARAFORMAT2 pf{};
         pf.dwMask = PFM_ALIGNMENT;
         // Searched as part of the value, "center" before "right"; anything else gives left.
         pf.wAlignment = wcsstr(value, L"center") ? PFA_CENTER : wcsstr(value, L"right") ? PFA_RIGHT : PFA_LEFT;
         c.m_paras[0].wAlignment = pf.wAlignment;
         // Sends all text back to the default paragraph, dropping formats set with SetParaFormat.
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
      // Only a changed size drops the fonts and the layout, so repeated SetPos calls with the same
      // font stay cheap.
      if (m_formats[0].yHeight != font->iSize * kTwipsPerPixel) {
        m_formats[0].yHeight = font->iSize * kTwipsPerPixel;
        ReleaseFonts();
        m_bLinesValid = false;
      }
    }
  }
  // A wider or taller view may have less to scroll.
  if (m_iScrollY > 0) m_iScrollY = std::min<int>(m_iScrollY, GetScrollRange().cy);
}

namespace {

// The length of the address prefix at `at`, or 0.
size_t AddressPrefix(const std::wstring& text, size_t at) {
  static const wchar_t* const kStarts[] = {L"http://", L"https://", L"www."};
  for (const wchar_t* start : kStarts) {
    size_t n = wcslen(start);
    if (text.size() - at < n) continue;
    bool same = true;
    for (size_t i = 0; i < n && same; ++i) same = static_cast<wchar_t>(towlower(static_cast<wint_t>(text[at + i]))) == start[i];
    if (same) return n;
  }
  return 0;
}

// Printable ASCII but for the characters that end an address in running
// text; anything else (CJK, objects, spaces) ends it too.
bool InAddress(wchar_t ch) { return ch > 0x20 && ch < 0x7F && !wcschr(L"\"<>{}|^`", ch); }

// An address starts after a space, punctuation or a non-ASCII character,
// never inside a word or a longer address.
bool JoinsAddress(wchar_t ch) { return iswalnum(ch) && ch < 0x80 ? true : wcschr(L"/.:@-_~%+#=&?", ch) != nullptr; }

bool EndsSentence(wchar_t ch) { return wcschr(L".,;:!?'\")]", ch) != nullptr; }

}  // namespace

// Switching off clears the effect only from cells without a link index, so links made with SetLink
// stay.
void CRichEditUI::SetAutoURLDetect(bool detect) {
  if (m_bAutoUrl == detect) return;
  m_bAutoUrl = detect;
  if (!detect) {
    for (LONG cp = 0; cp < GetTextLength(); ++cp) {
      if (m_cells[static_cast<size_t>(cp)].link < 0) SetLinkEffect(cp, false);
    }
  } else {
    DetectUrls(0, GetTextLength());
  }
  Relayout(0);
}

// Moves one character to the format that differs only in the link effect. It asks for no layout;
// the callers do that once after their loops.
void CRichEditUI::SetLinkEffect(LONG cp, bool link) {
  Cell& cell = m_cells[static_cast<size_t>(cp)];
  CHARFORMAT2W cf = m_formats[static_cast<size_t>(cell.format)];
  if (((cf.dwEffects & CFE_LINK) != 0) == link) return;
  cf.dwEffects = link ? (cf.dwEffects | CFE_LINK) : (cf.dwEffects & ~CFE_LINK);
  cell.format = FormatIndex(cf);
}

// Detected addresses carry the link effect without a link of their own, so
// they read back as links to their text; links set by the owner are left
// alone.
void CRichEditUI::DetectUrls(LONG cpMin, LONG cpMax) {
  const LONG length = GetTextLength();
  // Widened to whole paragraphs, because a change in the middle can complete, lengthen or break an
  // address that began before it.
  LONG start = std::min(cpMin, length);
  while (start > 0 && m_text[static_cast<size_t>(start - 1)] != L'\r') --start;
  LONG end = std::min(cpMax, length);
  while (end < length && m_text[static_cast<size_t>(end)] != L'\r') ++end;
  // Old marks are cleared first, so an address broken by the edit does not stay a link.
  for (LONG cp = start; cp < end; ++cp) {
    if (m_cells[static_cast<size_t>(cp)].link < 0) SetLinkEffect(cp, false);
  }
  for (LONG cp = start; cp < end; ++cp) {
    if (cp > start && JoinsAddress(m_text[static_cast<size_t>(cp - 1)])) continue;
    const LONG prefix = static_cast<LONG>(AddressPrefix(m_text, static_cast<size_t>(cp)));
    if (prefix == 0) continue;
    LONG stop = cp;
    while (stop < end && InAddress(m_text[static_cast<size_t>(stop)])) ++stop;
    while (stop > cp && EndsSentence(m_text[static_cast<size_t>(stop - 1)])) --stop;
    // One character with a link index is enough to leave the whole address untouched.
    bool owned = false;
    for (LONG at = cp; at < stop && !owned; ++at) owned = m_cells[static_cast<size_t>(at)].link >= 0;
    // A bare prefix is no address.
    if (!owned && stop - cp > prefix) {
      for (LONG at = cp; at < stop; ++at) SetLinkEffect(at, true);
    }
    // The loop's own ++cp then steps over the character at stop, which ended the address or was
    // trimmed from it and so cannot begin another.
    cp = stop;
  }
}

}  // namespace Trostel
