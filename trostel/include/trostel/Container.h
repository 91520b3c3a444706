// Containers and the layouts: vertical, horizontal, tile and tab.
//
// Threads: UI thread only (the thread that created the control's window);
// other threads reach a window through PostMessageW or SendMessageW.
#pragma once

#include "trostel/Control.h"

namespace Trostel {

class UILIB_API IContainerUI {
 public:
  virtual ~IContainerUI() = default;
  virtual CControlUI* GetItemAt(int index) const = 0;
  virtual int GetItemIndex(CControlUI* control) const = 0;
  virtual bool SetItemIndex(CControlUI* control, int index) = 0;
  virtual int GetCount() const = 0;
  virtual bool Add(CControlUI* control) = 0;
  virtual bool AddAt(CControlUI* control, int index) = 0;
  virtual bool Remove(CControlUI* control) = 0;
  virtual bool RemoveAt(int index) = 0;
  virtual void RemoveAll() = 0;
};

class UILIB_API CContainerUI : public CControlUI, public IContainerUI {
 public:
  CContainerUI() = default;
  ~CContainerUI() override;

  LPCTSTR GetClass() const override { return L"ContainerUI"; }
  LPVOID GetInterface(LPCTSTR name) override;

  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(CControlUI* control) const override;
  bool SetItemIndex(CControlUI* control, int index) override;
  int GetCount() const override { return static_cast<int>(m_items.size()); }
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  // Removing destroys the control (after the message being handled, when
  // it is removed from inside a handler) unless auto-destroy is off.
  bool Remove(CControlUI* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;
  void SetAutoDestroy(bool autoDestroy) { m_bAutoDestroy = autoDestroy; }
  bool IsAutoDestroy() const { return m_bAutoDestroy; }

  RECT GetInset() const { return m_rcInset; }
  void SetInset(RECT rc);
  int GetChildPadding() const { return m_iChildPadding; }
  void SetChildPadding(int padding);
  bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
  void SetMouseChildEnabled(bool enable = true) { m_bMouseChildEnabled = enable; }

  void SetVisible(bool visible = true) override;
  void SetInternVisible(bool visible = true) override;
  void SetEnabled(bool enable = true) override;
  void SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init = true) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CContainerUI>& GetAttributeTable();
  void SetPos(RECT rc, bool needInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  CControlUI* FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags) override;
  // Itself, then the visible children that meet rcPaint, clipped to the
  // area inside the inset.
  void DoPaint(HDC hDC, const RECT& rcPaint) override;

  // Scrolling: the range is how far the content exceeds the visible area.
  void EnableScrollBar(bool vertical = true, bool horizontal = false);
  bool IsVScrollEnabled() const { return m_bVScroll; }
  SIZE GetScrollPos() const { return m_szScrollPos; }
  SIZE GetScrollRange() const { return m_szScrollRange; }
  void SetScrollPos(SIZE pos);
  void LineUp() { SetScrollPos({m_szScrollPos.cx, m_szScrollPos.cy - kScrollLine}); }
  void LineDown() { SetScrollPos({m_szScrollPos.cx, m_szScrollPos.cy + kScrollLine}); }
  void HomeUp() { SetScrollPos({m_szScrollPos.cx, 0}); }
  void EndDown() { SetScrollPos({m_szScrollPos.cx, m_szScrollRange.cy}); }
  virtual void EnsureVisible(CControlUI* control);

  CControlUI* FindSubControl(LPCTSTR name);

  static constexpr int kScrollLine = 8;

 protected:
  // Lays children out along one axis; shared by the linear layouts.
  void LayoutLinear(RECT rc, bool vertical);
  void SetFloatPos(CControlUI* control, const RECT& rc);
  RECT ContentRect(RECT rc) const;
  void DestroyRemoved(CControlUI* control);
  // This container's own children (lists count the rows of their body).
  int ItemCount() const { return static_cast<int>(m_items.size()); }
  CControlUI* ItemAt(int index) const;
  int IndexOf(CControlUI* control) const;

  std::vector<CControlUI*> m_items;
  RECT m_rcInset{0, 0, 0, 0};
  int m_iChildPadding = 0;
  bool m_bAutoDestroy = true;
  bool m_bMouseChildEnabled = true;
  bool m_bVScroll = false;
  bool m_bHScroll = false;
  SIZE m_szScrollPos{0, 0};
  SIZE m_szScrollRange{0, 0};
};

class UILIB_API CVerticalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override { return L"VerticalLayoutUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
};

class UILIB_API CHorizontalLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override { return L"HorizontalLayoutUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
};

class UILIB_API CTileLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override { return L"TileLayoutUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CTileLayoutUI>& GetAttributeTable();
  int GetColumns() const { return m_nColumns; }
  void SetColumns(int columns);
  SIZE GetItemSize() const { return m_szItem; }
  void SetItemSize(SIZE size);

 private:
  int m_nColumns = 1;
  SIZE m_szItem{0, 0};
};

class UILIB_API CTabLayoutUI : public CContainerUI {
 public:
  LPCTSTR GetClass() const override { return L"TabLayoutUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  void RemoveAll() override;
  int GetCurSel() const { return m_iCurSel; }
  // Shows one page; notifies "tabselect" (wParam new, lParam old).
  virtual bool SelectItem(int index);
  bool SelectItem(CControlUI* control) { return SelectItem(GetItemIndex(control)); }
  void SetPos(RECT rc, bool needInvalidate = true) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CTabLayoutUI>& GetAttributeTable();

 private:
  int m_iCurSel = -1;
  int m_iPendingSel = -1;
};

}  // namespace Trostel
