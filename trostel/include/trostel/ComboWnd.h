// The drop list of a combo box: a pop-up window below the box (above it at
// the work area's bottom) showing the box's own rows. Picking a row selects
// it in the box ("itemselect" from the box) and closes the list; Escape,
// Enter and the focus moving to another window close it too.
//
// Threads: UI thread only (the thread that created the control's window);
// other threads reach a window through PostMessageW or SendMessageW.
#pragma once

#include "trostel/List.h"
#include "trostel/WindowWnd.h"

namespace Trostel {

class CPopupLayoutUI;

class UILIB_API CComboWnd : public CWindowWnd, public INotifyUI {
 public:
  // Opens the list of `owner`; null when the box has no window.
  static CComboWnd* Open(CComboUI* owner);
  // Every open drop list of the process (the harness finds them here).
  static std::vector<CComboWnd*> OpenLists();

  CComboUI* GetOwner() const { return m_pOwner; }
  CPaintManagerUI& GetManager() { return m_pm; }
  // Gives the rows back to the box and destroys the window now.
  void Dismiss();

  LPCTSTR GetWindowClassName() const override { return L"ComboWnd"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  void Notify(TNotifyUI& msg) override;

 private:
  explicit CComboWnd(CComboUI* owner) : m_pOwner(owner) {}
  ~CComboWnd() override;
  bool Build(HWND ownerWindow);
  void Release();
  // The box's window takes the keyboard back when the list had it.
  void ReturnFocus();

  CComboUI* m_pOwner;
  CPaintManagerUI m_pm;
  CPopupLayoutUI* m_pLayout = nullptr;
  HWND m_hOwnerWnd = nullptr;
  bool m_bClosing = false;
};

}  // namespace Trostel
