#include "trostel/Edit.h"

#include <cstring>
#include <cwchar>

#include "trostel/PaintManager.h"

namespace Trostel {

CEditUI::CEditUI() {
  m_rcTextPadding = {4, 3, 4, 3};
  m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_LEFT;
}

LPVOID CEditUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"Edit") == 0) return this;
  return CLabelUI::GetInterface(name);
}

UINT CEditUI::GetControlFlags() const { return IsEnabled() ? UIFLAG_TABSTOP | UIFLAG_SETCURSOR : 0; }

void CEditUI::SetText(LPCTSTR text) {
  CDuiString value(text);
  if (value.GetLength() > static_cast<int>(m_uMaxChar)) value = value.Left(static_cast<int>(m_uMaxChar));
  CLabelUI::SetText(value);
  m_iSelStart = m_iSelEnd = GetText().GetLength();
}

void CEditUI::SetEnabled(bool enable) { CLabelUI::SetEnabled(enable); }

void CEditUI::SetMaxChar(UINT max) {
  m_uMaxChar = max;
  if (m_sText.GetLength() > static_cast<int>(max)) SetText(m_sText);
}

void CEditUI::SetSel(long start, long end) {
  int length = m_sText.GetLength();
  if (end < 0 || end > length) end = length;
  if (start < 0 || start > end) start = end;
  m_iSelStart = static_cast<int>(start);
  m_iSelEnd = static_cast<int>(end);
}

void CEditUI::SetReplaceSel(LPCTSTR text) {
  CDuiString insert(text);
  int room = static_cast<int>(m_uMaxChar) - (m_sText.GetLength() - (m_iSelEnd - m_iSelStart));
  if (room <= 0) return;
  if (insert.GetLength() > room) insert = insert.Left(room);
  CDuiString value = m_sText.Left(m_iSelStart) + insert + m_sText.Mid(m_iSelEnd);
  int caret = m_iSelStart + insert.GetLength();
  CLabelUI::SetText(value);
  m_iSelStart = m_iSelEnd = caret;
}

void CEditUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_CHAR && IsEnabled()) {
    TCHAR ch = event.chKey;
    if (ch == L'\r' || ch == L'\n') {
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_RETURN);
      return;
    }
    if (m_bReadOnly) return;
    CDuiString before = m_sText;
    if (ch == L'\b') {
      if (m_iSelStart == m_iSelEnd && m_iSelStart > 0) --m_iSelStart;
      SetReplaceSel(L"");
    } else if (ch >= 0x20 && ch != 0x7F) {
      if (m_bNumberOnly && (ch < L'0' || ch > L'9')) return;
      wchar_t text[2] = {ch, 0};
      SetReplaceSel(text);
    }
    if (m_sText != before && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
    return;
  }
  if (event.Type == UIEVENT_KEYDOWN && IsEnabled()) {
    if (event.chKey == VK_LEFT && m_iSelStart > 0) m_iSelStart = m_iSelEnd = m_iSelStart - 1;
    if (event.chKey == VK_RIGHT && m_iSelEnd < m_sText.GetLength()) m_iSelStart = m_iSelEnd = m_iSelEnd + 1;
    if (event.chKey == VK_HOME) m_iSelStart = m_iSelEnd = 0;
    if (event.chKey == VK_END) m_iSelStart = m_iSelEnd = m_sText.GetLength();
    if (event.chKey == VK_DELETE && !m_bReadOnly) {
      if (m_iSelStart == m_iSelEnd && m_iSelEnd < m_sText.GetLength()) ++m_iSelEnd;
      CDuiString before = m_sText;
      SetReplaceSel(L"");
      if (m_sText != before && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TEXTCHANGED);
    }
    return;
  }
  if (event.Type == UIEVENT_SETFOCUS) SetSelAll();
  CLabelUI::DoEvent(event);
}

const CAttributeTable<CEditUI>& CEditUI::GetAttributeTable() {
  using C = CEditUI;
  static const CAttributeTable<C> table(L"Edit", &CLabelUI::GetAttributeTable(), {
      {L"readonly", [](C& c, LPCTSTR value) { return c.SetReadOnly(ParseBool(value)), false; }},
      {L"password", [](C& c, LPCTSTR value) { return c.SetPasswordMode(ParseBool(value)), false; }},
      {L"numberonly", [](C& c, LPCTSTR value) { return c.SetNumberOnly(ParseBool(value)), false; }},
      {L"maxchar", [](C& c, LPCTSTR value) {
         return c.SetMaxChar(static_cast<UINT>(wcstoul(value, nullptr, 10))), false;
       }},
  });
  return table;
}

void CEditUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CLabelUI::SetAttribute(name, value);
}

}  // namespace Trostel
