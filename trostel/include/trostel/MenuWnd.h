// Pop-up menus built from XML ("<Window><Menu><MenuElement name=.. text=..>").
// A click posts WM_MENU_ITEM_CLICK to the owner window with the element in
// lParam; the element stays valid until that message has been handled.
// Menu elements inside an element make its sub-menu, opened beside it when
// the mouse enters the element (or it is clicked, or Right is pressed on
// it); a choice there reaches the same owner and closes every level.
//
// Threads: UI thread only; the registry of open menus (FromManager and the
// closing of every level) is locked, as menus of one owner share it.
#pragma once

#include "trostel/List.h"
#include "trostel/WindowWnd.h"

#define WM_MENU_ITEM_CLICK 2032

namespace Trostel {

class CPopupLayoutUI;

class UILIB_API CMenuUI : public CListUI {
 public:
  LPCTSTR GetClass() const override { return L"MenuUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  bool AddAt(CControlUI* control, int index) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
};

class UILIB_API CMenuElementUI : public CListContainerElementUI {
 public:
  LPCTSTR GetClass() const override { return L"MenuElementUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  SIZE EstimateSize(SIZE available) override;
  void DoEvent(TEventUI& event) override;
  // The element's own look is laid out and hit here; its sub-menu's
  // elements only in the sub-menu.
  void SetPos(RECT rc, bool needInvalidate = true) override;
  CControlUI* FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags) override;
  bool HasSubMenu() const;
  std::vector<CMenuElementUI*> GetSubMenuItems() const;
  // The owner reads the element's name from its user data too.
  void SetName(LPCTSTR name) override;
};

class UILIB_API CMenuWnd : public CWindowWnd, public INotifyUI {
 public:
  // `owner`: the window that receives WM_MENU_ITEM_CLICK.
  explicit CMenuWnd(HWND owner = nullptr);
  ~CMenuWnd() override;

  // Builds the menu from a skin file or XML text and shows it at `point`
  // (screen coordinates). `receiver`, when given, is the control whose
  // window gets the click instead of the owner.
  void Init(CMenuElementUI* ownerElement, STRINGorID xml, LPCTSTR skinType, POINT point,
            CControlUI* receiver = nullptr);
  void Init(CMenuElementUI* ownerElement, STRINGorID xml, POINT point) { Init(ownerElement, xml, nullptr, point); }
  // Enables or disables the item of that name; false when there is none.
  bool EnableMenuItem(LPCTSTR name, bool enable);
  CPaintManagerUI& GetManager() { return m_pm; }
  CMenuElementUI* FindItem(LPCTSTR name);

  LPCTSTR GetWindowClassName() const override { return L"MenuWnd"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override;
  void OnFinalMessage(HWND hWnd) override;
  void Notify(TNotifyUI& msg) override;

  // Every open menu of the process, sub-menus after their parents (the
  // harness finds them here).
  static std::vector<CMenuWnd*> OpenMenus();
  // The menu whose window `manager` draws, or null.
  static CMenuWnd* FromManager(CPaintManagerUI* manager);

  CMenuWnd* GetSubMenu() const { return m_pSubMenu; }
  CMenuWnd* GetParentMenu() const { return m_pParentMenu; }
  // The element whose sub-menu this is (null for a top menu).
  CMenuElementUI* GetSubMenuOwner() const { return m_pSubOwner; }
  // Opens the sub-menu of `element` (closing another one open); false when
  // the element has none or is disabled.
  bool OpenSubMenu(CMenuElementUI* element);
  void CloseSubMenu();

 private:
  CMenuWnd* Root();
  void Choose(CMenuElementUI* element);
  bool BuildSubMenu(CMenuWnd* parent, CMenuElementUI* element);
  CMenuElementUI* SelectedElement();

  HWND m_hOwner;
  CPaintManagerUI m_pm;
  CDialogBuilder m_builder;
  CMenuElementUI* m_pOwnerElement = nullptr;
  POINT m_ptBase{0, 0};
  bool m_bChosen = false;
  CMenuWnd* m_pParentMenu = nullptr;
  CMenuWnd* m_pSubMenu = nullptr;
  CMenuElementUI* m_pSubOwner = nullptr;
  CPopupLayoutUI* m_pSubLayout = nullptr;
};

}  // namespace Trostel
