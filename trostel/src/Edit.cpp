/*
 * Implements a single-line text box with selection, clipboard, password mode, scrolling and its
 * own blinking caret. DoEvent routes events to handlers; these move the caret through MoveCaret or
 * edit through SetReplaceSel, and both end in CaretMoved, which scrolls, restarts the blinking and
 * repaints. The selection lies between m_iAnchor and m_iCaret, in either order. Offsets caches the
 * x position of each character boundary for drawing, hit testing and scrolling, so whatever
 * changes the text, its mask or its font must clear m_bOffsetsValid. User edits keep a copy of the
 * old text and pass it to Changed, which notifies only on a real difference.
 */
#include "trostel/Edit.h"
#include "trostel/MessageMap.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <cwctype>

#include "trostel/PaintManager.h"
#include "EditShared.h"

namespace Trostel {

namespace {

constexpr DWORD kSelectionColor = 0xFF3399FF;
constexpr DWORD kSelectedTextColor = 0xFFFFFFFF;
constexpr DWORD kDefaultTextColor = 0xFF000000;

// Drops the alpha byte and reorders the rest, since a COLORREF holds red in its lowest byte:
// 0xFF3399FF becomes RGB(0x33, 0x99, 0xFF).
COLORREF ToColorRef(DWORD argb) { return RGB((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF); }

void Fill(HDC hDC, const RECT& rc, DWORD argb) {
  HBRUSH brush = CreateSolidBrush(ToColorRef(argb));
  FillRect(hDC, &rc, brush);
  // A brush is a GDI object that the process must free itself; kept ones would add up with each
  // paint.
  DeleteObject(brush);
}

}  // namespace

CEditUI::CEditUI() {
  m_rcTextPadding = {4, 3, 4, 3};
  m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
}

LPVOID CEditUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"Edit") == 0) return this;
  return CLabelUI::GetInterface(name);
}

// A disabled box takes no tab stop and does not ask for the cursor event.
UINT CEditUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_SETCURSOR : 0; }

// Replaces the whole text, cut to m_uMaxChar characters, and puts the caret behind it with nothing
// selected.
void CEditUI::SetText(LPCTSTR text) {
  CDuiString value(text);
  if (value.GetLength() > static_cast<int>(m_uMaxChar)) value = value.Left(static_cast<int>(m_uMaxChar));
  CLabelUI::SetText(value);
  m_bOffsetsValid = false;
  m_iAnchor = m_iCaret = GetText().GetLength();
  m_iScrollX = 0;
  CaretMoved();
}

void CEditUI::SetEnabled(bool enable) {
  CLabelUI::SetEnabled(enable);
  // RestartBlink refuses a disabled box but does not end a timer that already runs, so it is
  // stopped here.
  if (!enable) StopBlink();
}

void CEditUI::SetMaxChar(UINT max) {
  m_uMaxChar = max;
  if (m_sText.GetLength() > static_cast<int>(max)) SetText(m_sText);
}

void CEditUI::SetPasswordMode(bool password) {
  m_bPasswordMode = password;
  // The mask characters have other widths than the text, so the cached offsets no longer fit.
  m_bOffsetsValid = false;
  Invalidate();
}

void CEditUI::SetPasswordChar(TCHAR ch) {
  // A zero character falls back to the asterisk, so the mask stays visible.
  m_cPasswordChar = ch ? ch : L'*';
  m_bOffsetsValid = false;
  Invalidate();
}

// A negative or too large end means the end of the text, so (0, -1) selects everything. A start
// that is negative or behind the end moves to the end: (-1, -1) puts the caret last with no
// selection, and (5, 2) leaves it at 2.
void CEditUI::SetSel(long start, long end) {
  int length = m_sText.GetLength();
  if (end < 0 || end > length) end = length;
  if (start < 0 || start > end) start = end;
  m_iAnchor = static_cast<int>(start);
  m_iCaret = static_cast<int>(end);
  CaretMoved();
}

void CEditUI::GetSel(long& start, long& end) const {
  start = SelStart();
  end = SelEnd();
}

CDuiString CEditUI::GetSelText() const { return m_sText.Mid(SelStart(), SelEnd() - SelStart()); }

// Replaces the selection, or inserts at the caret if there is none; an empty text deletes. It
// sends no text-changed notice itself, so the editing handlers call Changed afterwards.
void CEditUI::SetReplaceSel(LPCTSTR text) {
  CDuiString insert(text);
  int start = SelStart(), end = SelEnd();
  // The selected characters leave, so their room counts as free: with a limit of 10, 8 characters
  // and 3 of them selected, 5 new ones fit.
  int room = static_cast<int>(m_uMaxChar) - (m_sText.GetLength() - (end - start));
  if (room < 0) room = 0;
  if (insert.GetLength() > room) insert = insert.Left(room);
  if (insert.IsEmpty() && start == end) return;
  CDuiString value = m_sText.Left(start) + insert + m_sText.Mid(end);
  int caret = start + insert.GetLength();
  // The label's version, because SetText of this class would move the caret to the end of the text
  // and not behind the insertion.
  CLabelUI::SetText(value);
  m_bOffsetsValid = false;
  m_iAnchor = m_iCaret = caret;
  CaretMoved();
}

void CEditUI::Changed(const CDuiString& before) {
  if (m_sText != before && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
}

void CEditUI::Copy() {
  // A masked text must not leave the box through the clipboard; Cut refuses it as well.
  if (m_bPasswordMode || !HasSelection()) return;
  clipboard::Put(m_pManager ? m_pManager->GetPaintWindow() : nullptr, GetSelText().str());
}

void CEditUI::Cut() {
  if (m_bPasswordMode || m_bReadOnly || !HasSelection()) return;
  Copy();
  CDuiString before = m_sText;
  SetReplaceSel(L"");
  Changed(before);
}

void CEditUI::Paste() {
  if (m_bReadOnly) return;
  std::wstring text;
  if (!clipboard::GetText(m_pManager ? m_pManager->GetPaintWindow() : nullptr, &text)) return;
  // One line: what follows the first line break stays out.
  size_t lineEnd = text.find_first_of(L"\r\n");
  if (lineEnd != std::wstring::npos) text.resize(lineEnd);
  // Keeps just the digits, so "1a2" is pasted as "12".
  if (m_bNumberOnly) text.erase(std::remove_if(text.begin(), text.end(), [](wchar_t c) { return c < L'0' || c > L'9'; }), text.end());
  if (text.empty()) return;
  CDuiString before = m_sText;
  SetReplaceSel(text.c_str());
  Changed(before);
}

// One mask character stands for each character, so caret and selection indexes fit both the real
// and the shown text.
CDuiString CEditUI::ShownText() const {
  if (!m_bPasswordMode) return m_sText;
  return CDuiString(std::wstring(static_cast<size_t>(m_sText.GetLength()), m_cPasswordChar));
}

RECT CEditUI::TextRect() const {
  return RECT{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
              m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
}

// Returns one entry more than there are characters: entry i is the width of the first i
// characters. Widths of 7, 5 and 8 give {0, 7, 12, 20}. Measuring also sets m_iLineHeight.
const std::vector<int>& CEditUI::Offsets() {
  if (m_bOffsetsValid) return m_offsets;
  CDuiString shown = ShownText();
  int length = shown.GetLength();
  m_offsets.assign(static_cast<size_t>(length) + 1, 0);
  if (m_pManager) {
    // The widths the text is drawn with: the layer's own measure in the font.
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, m_pManager->GetFontHandle(m_iFont));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    m_iLineHeight = tm.tmHeight;
    for (int i = 1; i <= length; ++i) {
      SIZE size{0, 0};
      GetTextExtentPoint32W(dc, shown, i, &size);
      m_offsets[static_cast<size_t>(i)] = size.cx;
    }
    // The manager's font has to be out of the device context before that is deleted.
    SelectObject(dc, old);
    DeleteDC(dc);
  } else {
    // Without a manager there is no font handle, so the general text measurer supplies the widths.
    const TFontInfo* font = Font();
    m_iLineHeight = GetTextMeasurer()->LineHeight(font);
    for (int i = 1; i <= length; ++i)
      m_offsets[static_cast<size_t>(i)] = GetTextMeasurer()->MeasureText(font, shown, i).cx;
  }
  m_bOffsetsValid = true;
  return m_offsets;
}

int CEditUI::LineHeight() {
  // Called for its side effect: it refreshes m_iLineHeight if the cache is out of date.
  Offsets();
  return m_iLineHeight;
}

// Gives the window x of a character boundary, with an index out of range moved to the nearest
// valid one. A text rectangle starting at 14, scrolled by 10, puts offset 20 at 24.
int CEditUI::XFromChar(int index) {
  const auto& offsets = Offsets();
  index = std::max(0, std::min(index, static_cast<int>(offsets.size()) - 1));
  return TextRect().left - m_iScrollX + offsets[static_cast<size_t>(index)];
}

// The reverse of XFromChar, to the nearest boundary. With offsets {0, 7, 12, 20}, a distance of 3
// gives index 0, 4 gives 1, and a point right of the text gives 3, the position behind the last
// character.
int CEditUI::CharFromX(int x) {
  const auto& offsets = Offsets();
  int local = x - TextRect().left + m_iScrollX;
  for (size_t i = 1; i < offsets.size(); ++i) {
    // Nearer to the character's left edge or its right one.
    if (local < (offsets[i - 1] + offsets[i] + 1) / 2) return static_cast<int>(i) - 1;
  }
  return static_cast<int>(offsets.size()) - 1;
}

void CEditUI::EnsureCaretVisible() {
  const auto& offsets = Offsets();
  RECT rc = TextRect();
  // One pixel is kept back so that the caret, one pixel wide, still shows at the right edge.
  int width = std::max<int>(1, rc.right - rc.left - 1);
  int caret = offsets[static_cast<size_t>(std::min<int>(m_iCaret, static_cast<int>(offsets.size()) - 1))];
  int total = offsets.back();
  // Scrolls just far enough: with a width of 50 and the caret at 80, the scroll goes from 0 to 30.
  // If the text then shrinks to 60, the last step pulls it back to 10.
  if (caret - m_iScrollX < 0) m_iScrollX = caret;
  if (caret - m_iScrollX > width) m_iScrollX = caret - width;
  // No blank beyond the text's end while the text fills the box.
  if (total - m_iScrollX < width) m_iScrollX = std::max(0, total - width);
}

// Acts only while this box owns a system caret, which it creates on gaining focus. The point
// follows the drawn caret, centred vertically like the text.
void CEditUI::PlaceSystemCaret() {
  if (!m_bSystemCaret || !m_pManager) return;
  HWND hwnd = m_pManager->GetPaintWindow();
  RECT rc = TextRect();
  POINT pt{XFromChar(m_iCaret), rc.top + (rc.bottom - rc.top - LineHeight()) / 2};
  editing::PlaceImeCaret(hwnd, pt);
}

void CEditUI::RestartBlink() {
  if (!m_bFocused || !m_pManager || !IsEnabled()) return;
  // Starts with the caret shown, so that it does not vanish while the user types or moves it.
  m_bCaretOn = true;
  m_pManager->SetTimer(this, kCaretTimerId, editing::kCaretBlinkTime);
}

void CEditUI::StopBlink() {
  m_bCaretOn = false;
  if (m_pManager) m_pManager->KillTimer(this, kCaretTimerId);
}

void CEditUI::CaretMoved() {
  // Before the first layout the rectangle has no width to scroll in; SetPos catches up once there
  // is one.
  if (m_pManager && m_rcItem.right > m_rcItem.left) EnsureCaretVisible();
  PlaceSystemCaret();
  RestartBlink();
  Invalidate();
}

// Clamps the position, so the key handlers may pass one step before the start or past the end.
// Unless the selection is extended, the anchor follows and the selection collapses.
void CEditUI::MoveCaret(int caret, bool extend) {
  caret = std::max(0, std::min(caret, m_sText.GetLength()));
  m_iCaret = caret;
  if (!extend) m_iAnchor = caret;
  CaretMoved();
}

int CEditUI::WordStart(int from) const { return static_cast<int>(editing::WordStart(m_sText.str(), from)); }

int CEditUI::WordEnd(int from) const { return static_cast<int>(editing::WordEnd(m_sText.str(), from)); }

void CEditUI::SetPos(RECT rc, bool needInvalidate) {
  CLabelUI::SetPos(rc, needInvalidate);
  m_bOffsetsValid = false;
  // A new width can leave the caret outside the box or a gap behind the text, so the scroll is
  // worked out again.
  EnsureCaretVisible();
  PlaceSystemCaret();
}

void CEditUI::DoEvent(TEventUI& event) {
  // With the mouse disabled, mouse events go to the parent as if the box were not there; keyboard
  // and focus events still pass on below.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) m_pParent->DoEvent(event); else CLabelUI::DoEvent(event);
    return;
  }
  static constexpr EventRoute<CEditUI> kEvents[] = {
      {UIEVENT_CHAR, &CEditUI::OnCharEvent},
      {UIEVENT_KEYDOWN, &CEditUI::OnKeyDownEvent},
      {UIEVENT_SETFOCUS, &CEditUI::OnSetFocusEvent},
      {UIEVENT_KILLFOCUS, &CEditUI::OnKillFocusEvent},
      {UIEVENT_TIMER, &CEditUI::OnTimerEvent},
      {UIEVENT_SETCURSOR, &CEditUI::OnSetCursorEvent},
      {UIEVENT_BUTTONDOWN, &CEditUI::OnButtonDownEvent},
      {UIEVENT_MOUSEMOVE, &CEditUI::OnMouseMoveEvent},
      {UIEVENT_BUTTONUP, &CEditUI::OnButtonUpEvent},
      {UIEVENT_DBLCLICK, &CEditUI::OnDoubleClickEvent},
      {UIEVENT_MOUSEENTER, &CEditUI::OnIgnoredEvent},
      {UIEVENT_MOUSELEAVE, &CEditUI::OnIgnoredEvent},
  };
  // Events that no handler takes are left to the label.
  if (!Route(this, kEvents, event.Type, event)) CLabelUI::DoEvent(event);
}

bool CEditUI::OnCharEvent(TEventUI& event) {
  if (!IsEnabled()) return true;
  const TCHAR ch = event.chKey;
  if (ch == L'\r' || ch == L'\n') {
    // Handled before the read-only check, so a read-only box still reports the Enter key.
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
    return true;
  }
  if (m_bReadOnly) return true;
  CDuiString before = m_sText;
  if (ch == L'\b') {
    // Backspace without a selection first selects what it is to delete: with the caret at 5 the
    // anchor moves to 4, or with Control to the start of the word. At position 0 nothing is
    // selected and the text stays as it is.
    if (!HasSelection() && m_iCaret > 0) m_iAnchor = (event.wKeyState & MK_CONTROL) ? WordStart(m_iCaret) : m_iCaret - 1;
    SetReplaceSel(L"");
  } else if (ch >= 0x20 && ch != 0x7F) {
    // Control characters do not get this far; the shortcuts that produce them, such as Ctrl+C, are
    // handled as key presses.
    if (m_bNumberOnly && (ch < L'0' || ch > L'9')) return true;
    wchar_t text[2] = {ch, 0};
    SetReplaceSel(text);
  }
  Changed(before);
  return true;
}

bool CEditUI::OnKeyDownEvent(TEventUI& event) {
  if (!IsEnabled()) return true;
  static constexpr RouteRow<UINT, void (CEditUI::*)(bool control, bool shift)> kKeys[] = {
      {VK_LEFT, &CEditUI::OnLeftKey},     {VK_RIGHT, &CEditUI::OnRightKey},   {VK_HOME, &CEditUI::OnHomeKey},
      {VK_END, &CEditUI::OnEndKey},       {VK_DELETE, &CEditUI::OnDeleteKey}, {VK_INSERT, &CEditUI::OnInsertKey},
  };
  const bool control = (event.wKeyState & MK_CONTROL) != 0;
  const bool shift = (event.wKeyState & MK_SHIFT) != 0;
  // The navigation and editing keys are tried first, and the letters count as shortcuts only with
  // Control held. The event is taken in either case.
  if (Route(this, kKeys, static_cast<UINT>(event.chKey), control, shift) || !control) return true;
  static constexpr RouteRow<UINT, void (CEditUI::*)()> kShortcuts[] = {
      {L'A', &CEditUI::SetSelAll}, {L'C', &CEditUI::Copy}, {L'X', &CEditUI::Cut}, {L'V', &CEditUI::Paste}};
  Route(this, kShortcuts, static_cast<UINT>(event.chKey));
  return true;
}

void CEditUI::OnLeftKey(bool control, bool shift) {
  // Without Shift, a selection collapses to its left end instead of moving the caret by one: with
  // 2 to 6 selected the caret goes to 2, whichever end it was at. The right key does the same
  // towards the other end.
  if (HasSelection() && !shift) MoveCaret(SelStart(), false);
  else MoveCaret(control ? WordStart(m_iCaret) : m_iCaret - 1, shift);
}

void CEditUI::OnRightKey(bool control, bool shift) {
  if (HasSelection() && !shift) MoveCaret(SelEnd(), false);
  else MoveCaret(control ? WordEnd(m_iCaret) : m_iCaret + 1, shift);
}

void CEditUI::OnHomeKey(bool, bool shift) { MoveCaret(0, shift); }

void CEditUI::OnEndKey(bool, bool shift) { MoveCaret(m_sText.GetLength(), shift); }

void CEditUI::OnDeleteKey(bool control, bool shift) {
  // Shift+Delete is the older shortcut for cutting; Cut makes its own read-only check.
  if (shift) return Cut();
  if (m_bReadOnly) return;
  CDuiString before = m_sText;
  // The mirror of backspace: the caret moves ahead while the anchor stays, so with the caret at 3
  // the character from 3 to 4 is removed. At the end of the text nothing is.
  if (!HasSelection()) m_iCaret = control ? WordEnd(m_iCaret) : std::min(m_sText.GetLength(), m_iCaret + 1);
  SetReplaceSel(L"");
  Changed(before);
}

// Ctrl+Insert copies and Shift+Insert pastes, the older forms of Ctrl+C and Ctrl+V.
void CEditUI::OnInsertKey(bool control, bool shift) {
  if (control) Copy();
  else if (shift) Paste();
}

bool CEditUI::OnSetFocusEvent(TEventUI& event) {
  // The label goes first, because RestartBlink depends on m_bFocused, which the handlers here do
  // not set themselves.
  CLabelUI::DoEvent(event);
  // The result is remembered so that losing the focus destroys the system caret only if this box
  // created one.
  if (m_pManager) m_bSystemCaret = CreateCaret(m_pManager->GetPaintWindow(), nullptr, 1, LineHeight()) != FALSE;
  SetSelAll();
  return true;
}

bool CEditUI::OnKillFocusEvent(TEventUI& event) {
  CLabelUI::DoEvent(event);
  StopBlink();
  // A drag left open would let later mouse moves go on changing the selection.
  m_bDragging = false;
  if (m_bSystemCaret) DestroyCaret();
  m_bSystemCaret = false;
  Invalidate();
  return true;
}

bool CEditUI::OnTimerEvent(TEventUI& event) {
  // Timers with another id are not for the caret and are reported as not handled.
  if (event.wParam != kCaretTimerId) return false;
  m_bCaretOn = !m_bCaretOn;
  Invalidate();
  return true;
}

bool CEditUI::OnSetCursorEvent(TEventUI&) {
  ::SetCursor(LoadCursorW(nullptr, IDC_IBEAM));
  return true;
}

bool CEditUI::OnButtonDownEvent(TEventUI& event) {
  if (!IsEnabled()) return true;
  // With Shift the anchor stays, so the click extends the selection to the pointer.
  MoveCaret(CharFromX(event.ptMouse.x), (event.wKeyState & MK_SHIFT) != 0);
  m_bDragging = true;
  return true;
}

bool CEditUI::OnMouseMoveEvent(TEventUI& event) {
  // The anchor remains where the drag began, so the selection grows or shrinks on either side of
  // it.
  if (m_bDragging) MoveCaret(CharFromX(event.ptMouse.x), true);
  return true;
}

bool CEditUI::OnButtonUpEvent(TEventUI&) {
  m_bDragging = false;
  return true;
}

// Selects the word (or run of spaces or punctuation) under the pointer.
bool CEditUI::OnDoubleClickEvent(TEventUI& event) {
  if (!IsEnabled()) return true;
  // Selecting single words would show where they begin and end behind the mask.
  if (m_bPasswordMode) {
    SetSelAll();
    return true;
  }
  int at = CharFromX(event.ptMouse.x);
  const std::wstring& text = m_sText.str();
  int start = at, end = at;
  int kind = at < static_cast<int>(text.size()) ? editing::CharClass(text[static_cast<size_t>(at)]) : -1;
  // Behind the last character, the one before the pointer decides: in "ab cd" at position 5 the
  // scan starts from "d" and selects 3 to 5. In an empty text the kind stays -1 and nothing is
  // selected.
  if (kind < 0 && at > 0) kind = editing::CharClass(text[static_cast<size_t>(--start)]), end = at;
  while (start > 0 && editing::CharClass(text[static_cast<size_t>(start - 1)]) == kind) --start;
  while (end < static_cast<int>(text.size()) && editing::CharClass(text[static_cast<size_t>(end)]) == kind) ++end;
  SetSel(start, end);
  m_bDragging = false;
  return true;
}

// Takes the event, so that the label does not see the pointer enter or leave.
bool CEditUI::OnIgnoredEvent(TEventUI&) { return true; }

void CEditUI::PaintText(HDC hDC) {
  if (!m_pManager) return;
  RECT rc = TextRect();
  CDuiRect clipRect;
  if (!clipRect.Intersect(rc, m_rcPaint)) return;
  CRenderClip clip;
  CRenderClip::GenerateClip(hDC, clipRect, clip);

  const auto& offsets = Offsets();
  int lineHeight = LineHeight();
  int top = rc.top + (rc.bottom - rc.top - lineHeight) / 2;
  // Lies left of the box once the text is scrolled; the clip cuts off what sticks out.
  int left = rc.left - m_iScrollX;
  CDuiString shown = ShownText();
  // A colour with zero alpha counts as not set and gives way to the default; the disabled colour
  // follows the same rule.
  DWORD color = m_dwTextColor >> 24 ? m_dwTextColor : kDefaultTextColor;
  if (!IsEnabled()) {
    color = m_dwDisabledTextColor >> 24 ? m_dwDisabledTextColor : m_pManager->GetDefaultDisabledColor();
  }
  HGDIOBJ oldFont = SelectObject(hDC, m_pManager->GetFontHandle(m_iFont));
  SetBkMode(hDC, TRANSPARENT);
  if (!shown.IsEmpty()) {
    ::SetTextColor(hDC, ToColorRef(color));
    TextOutW(hDC, left, top, shown, shown.GetLength());
  }
  // The selection is kept without the focus but not shown.
  if (m_bFocused && HasSelection()) {
    RECT sel{left + offsets[static_cast<size_t>(SelStart())], top, left + offsets[static_cast<size_t>(SelEnd())],
             top + lineHeight};
    CDuiRect visible;
    if (visible.Intersect(sel, clipRect)) {
      Fill(hDC, visible, kSelectionColor);
      // The whole line is drawn again, clipped to the selection, so the highlighted letters land
      // exactly on those drawn before.
      CRenderClip selClip;
      CRenderClip::GenerateClip(hDC, visible, selClip);
      ::SetTextColor(hDC, ToColorRef(kSelectedTextColor));
      TextOutW(hDC, left, top, shown, shown.GetLength());
    }
  }
  SelectObject(hDC, oldFont);
  // Drawn last, over text and highlight, and only in the lit half of the blinking. A read-only box
  // shows no caret.
  if (m_bFocused && m_bCaretOn && !m_bReadOnly) {
    int x = left + offsets[static_cast<size_t>(std::min<int>(m_iCaret, static_cast<int>(offsets.size()) - 1))];
    RECT caret{x, top, x + 1, top + lineHeight};
    Fill(hDC, caret, color);
  }
}

// Adds the box's own attributes to those of the label, whose table is passed in as the base.
const CAttributeTable<CEditUI>& CEditUI::GetAttributeTable() {
  using C = CEditUI;
  static const CAttributeTable<C> table(L"Edit", &CLabelUI::GetAttributeTable(), {
      {L"readonly", [](C& c, LPCTSTR value) { return c.SetReadOnly(ParseBool(value)), false; }},
      {L"password", [](C& c, LPCTSTR value) { return c.SetPasswordMode(ParseBool(value)), false; }},
      {L"passwordchar", [](C& c, LPCTSTR value) { return c.SetPasswordChar(value[0]), false; }},
      {L"numberonly", [](C& c, LPCTSTR value) { return c.SetNumberOnly(ParseBool(value)), false; }},
      {L"maxchar", [](C& c, LPCTSTR value) {
         return c.SetMaxChar(static_cast<UINT>(wcstoul(value, nullptr, 10))), false;
       }},
      {L"font", [](C& c, LPCTSTR value) {
         c.SetFont(ParseInt(value));
         // The cached widths were measured in the previous font.
         c.m_bOffsetsValid = false;
         return false;
       }},
  });
  return table;
}

void CEditUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  // Names that the table does not take are passed on to the label.
  if (!GetAttributeTable().Apply(*this, name, value)) CLabelUI::SetAttribute(name, value);
}

}  // namespace Trostel
