// The one-line edit box.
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
  void SetPasswordMode(bool password) { m_bPasswordMode = password; }
  bool IsPasswordMode() const { return m_bPasswordMode; }
  void SetNumberOnly(bool numberOnly) { m_bNumberOnly = numberOnly; }
  void SetSel(long start, long end);
  void SetSelAll() { SetSel(0, -1); }
  void SetReplaceSel(LPCTSTR text);
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CEditUI>& GetAttributeTable();

 private:
  UINT m_uMaxChar = 255;
  bool m_bReadOnly = false;
  bool m_bPasswordMode = false;
  bool m_bNumberOnly = false;
  int m_iSelStart = 0;
  int m_iSelEnd = 0;
};

}  // namespace Trostel
