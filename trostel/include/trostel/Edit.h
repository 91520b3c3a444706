// The one-line edit box: text in the control's font, a blinking caret that
// also places the input method's pre-edit, selection by mouse and keys,
// cut, copy and paste through the desktop clipboard, password mode, a text
// limit, number-only and read-only, scrolled sideways to keep the caret in
// view.
//
// Threads: UI thread only (the thread that created the control's window);
// other threads reach a window through PostMessageW or SendMessageW.
#pragma once

#include "trostel/Label.h"

namespace Trostel {

// One-line text entry; typing arrives as UIEVENT_CHAR and UIEVENT_KEYDOWN.
class UILIB_API CEditUI : public CLabelUI {
 public:
  CEditUI();
  LPCTSTR GetClass() const override { return L"EditUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  UINT GetControlFlags() const override;
  void SetText(LPCTSTR text) override;
  void SetEnabled(bool enable = true) override;
  void SetMaxChar(UINT max);
  UINT GetMaxChar() const { return m_uMaxChar; }
  void SetReadOnly(bool readOnly) { m_bReadOnly = readOnly; }
  bool IsReadOnly() const { return m_bReadOnly; }
  void SetPasswordMode(bool password);
  bool IsPasswordMode() const { return m_bPasswordMode; }
  // The character shown for each one of a password (default '*').
  void SetPasswordChar(TCHAR ch);
  TCHAR GetPasswordChar() const { return m_cPasswordChar; }
  void SetNumberOnly(bool numberOnly) { m_bNumberOnly = numberOnly; }
  bool IsNumberOnly() const { return m_bNumberOnly; }
  // Selects [start, end); end -1 means the end of the text. The caret goes
  // to `end`.
  void SetSel(long start, long end);
  void SetSelAll() { SetSel(0, -1); }
  void GetSel(long& start, long& end) const;
  CDuiString GetSelText() const;
  void SetReplaceSel(LPCTSTR text);
  // Clipboard; a password is never copied out.
  void Copy();
  void Cut();
  void Paste();
  // Where the caret stands (a character index), and the text's sideways
  // scroll in pixels.
  int GetCaretIndex() const { return m_iCaret; }
  int GetScrollX() const { return m_iScrollX; }
  // The character index nearest to a window x coordinate.
  int CharFromX(int x);
  // The window x coordinate of the caret position before character `index`.
  int XFromChar(int index);
  bool IsCaretShown() const { return m_bCaretOn; }

  void DoEvent(TEventUI& event) override;
  void PaintText(HDC hDC) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CEditUI>& GetAttributeTable();

  static constexpr UINT kCaretTimerId = 0x0E01;
  static constexpr UINT kCaretBlinkTime = 530;  // the half-period

 private:
  // Events and keys, one handler a row of DoEvent's tables.
  bool OnCharEvent(TEventUI& event);
  bool OnKeyDownEvent(TEventUI& event);
  bool OnSetFocusEvent(TEventUI& event);
  bool OnKillFocusEvent(TEventUI& event);
  bool OnTimerEvent(TEventUI& event);
  bool OnSetCursorEvent(TEventUI& event);
  bool OnButtonDownEvent(TEventUI& event);
  bool OnMouseMoveEvent(TEventUI& event);
  bool OnButtonUpEvent(TEventUI& event);
  bool OnDoubleClickEvent(TEventUI& event);
  bool OnIgnoredEvent(TEventUI& event);
  void OnLeftKey(bool control, bool shift);
  void OnRightKey(bool control, bool shift);
  void OnHomeKey(bool control, bool shift);
  void OnEndKey(bool control, bool shift);
  void OnDeleteKey(bool control, bool shift);
  void OnInsertKey(bool control, bool shift);

  CDuiString ShownText() const;
  // x offsets of every caret position of the shown text, from its start.
  const std::vector<int>& Offsets();
  RECT TextRect() const;
  int LineHeight();
  void MoveCaret(int caret, bool extend);
  void CaretMoved();
  void EnsureCaretVisible();
  void PlaceSystemCaret();
  void RestartBlink();
  void StopBlink();
  void Changed(const CDuiString& before);
  bool HasSelection() const { return m_iCaret != m_iAnchor; }
  int SelStart() const { return m_iCaret < m_iAnchor ? m_iCaret : m_iAnchor; }
  int SelEnd() const { return m_iCaret < m_iAnchor ? m_iAnchor : m_iCaret; }
  int WordStart(int from) const;
  int WordEnd(int from) const;

  UINT m_uMaxChar = 255;
  bool m_bReadOnly = false;
  bool m_bPasswordMode = false;
  bool m_bNumberOnly = false;
  TCHAR m_cPasswordChar = L'*';
  int m_iAnchor = 0;
  int m_iCaret = 0;
  int m_iScrollX = 0;
  bool m_bCaretOn = false;
  bool m_bSystemCaret = false;
  bool m_bDragging = false;
  bool m_bOffsetsValid = false;
  std::vector<int> m_offsets;
  int m_iLineHeight = 0;
};

}  // namespace Trostel
