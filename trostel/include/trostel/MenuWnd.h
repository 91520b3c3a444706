// Pop-up menus built from XML ("<Window><Menu><MenuElement name=.. text=..>").
// A click posts WM_MENU_ITEM_CLICK to the owner window with the element in
// lParam; the element stays valid until that message has been handled.
// Menu elements inside an element make its sub-menu, opened beside it when
// the mouse enters the element (or it is clicked, or Right is pressed on
// it); a choice there reaches the same owner and closes every level.
//
// A menu is as wide as its window's "size" and as tall as its shown items,
// placed in the work area of the monitor (to the left of or above the
// point where it would cross the edge); "alpha" makes it translucent. The
// item under the mouse or chosen by Up and Down is the current one, drawn
// with the menu's "itemselectedbkcolor" (or "itemhotbkcolor"); Enter
// chooses it, Right opens its sub-menu, Left and Escape close one level.
//
// Threads: UI thread only; the registry of open menus (FromManager and the
// closing of every level) is locked, as menus of one owner share it.
#pragma once

#include "trostel/List.h"
#include "trostel/WindowWnd.h"
#include "trostel/MessageMap.h"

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
  // The picture left of the text ("icon"), in the text padding's room.
  LPCTSTR GetIcon() const { return m_sIcon; }
  void SetIcon(LPCTSTR icon);
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CMenuElementUI>& GetAttributeTable();

 private:
  const TListInfoUI* MenuListInfo() const;
  CDuiString m_sIcon;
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

  // The highlighted element of this level (mouse or keys), or null.
  CMenuElementUI* GetCurrent() const { return m_pCurrent; }
  void SetCurrent(CMenuElementUI* element);
  // The shown elements of this level, in order.
  std::vector<CMenuElementUI*> GetItems();

 private:
  // Window messages, one handler a row of HandleMessage's table.
  Answer OnCreateMessage(WPARAM wParam, LPARAM lParam);
  Answer OnKeyDownMessage(WPARAM key, LPARAM lParam);
  Answer OnButtonDownMessage(WPARAM wParam, LPARAM lParam);
  Answer OnButtonUpMessage(WPARAM wParam, LPARAM lParam);
  Answer OnActivateMessage(WPARAM wParam, LPARAM lParam);
  Answer OnDestroyMessage(WPARAM wParam, LPARAM lParam);
  // The element under a point of the window, or null.
  CMenuElementUI* ElementAt(LPARAM point);
  CMenuWnd* Root();
  // The level the keys act on: the deepest one with a current element.
  CMenuWnd* KeyLevel();
  void OnKey(WPARAM key);
  // Moves the current element by `step` over the enabled ones, wrapping.
  void MoveCurrent(int step);
  // Translucency, shape and placement shared by both kinds of level.
  void ApplyLook(int alpha);
  void Choose(CMenuElementUI* element);
  bool BuildSubMenu(CMenuWnd* parent, CMenuElementUI* element);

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
  CMenuElementUI* m_pCurrent = nullptr;
  CMenuElementUI* m_pPressed = nullptr;
};

}  // namespace Trostel
