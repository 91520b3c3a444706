// Containers and the layouts: vertical, horizontal, tile and tab.
//
// Threads: UI thread only (the thread that created the control's window);
// other threads reach a window through PostMessageW or SendMessageW.
#pragma once

#include <memory>
#include <utility>

#include "trostel/Control.h"

namespace Trostel {

class CScrollBarUI;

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
  // An enabled direction gets a scroll bar, shown while there is a range;
  // moving the content repaints the container's rectangle only.
  void EnableScrollBar(bool vertical = true, bool horizontal = false);
  bool IsVScrollEnabled() const { return m_bVScroll; }
  bool IsHScrollEnabled() const { return m_bHScroll; }
  CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
  CScrollBarUI* GetHorizontalScrollBar() const { return m_pHorizontalScrollBar; }
  SIZE GetScrollPos() const { return m_szScrollPos; }
  SIZE GetScrollRange() const { return m_szScrollRange; }
  void SetScrollPos(SIZE pos);
  // One line: the bar's line size, else a line of the default font plus 8.
  int GetScrollLineSize(bool horizontal = false) const;
  int GetScrollPageSize(bool horizontal = false) const;
  void LineUp() { SetScrollPos({m_szScrollPos.cx, m_szScrollPos.cy - GetScrollLineSize()}); }
  void LineDown() { SetScrollPos({m_szScrollPos.cx, m_szScrollPos.cy + GetScrollLineSize()}); }
  void PageUp();
  void PageDown();
  void HomeUp() { SetScrollPos({m_szScrollPos.cx, 0}); }
  // Before the pending layout has run, the end is taken after it.
  void EndDown();
  void LineLeft() { SetScrollPos({m_szScrollPos.cx - GetScrollLineSize(true), m_szScrollPos.cy}); }
  void LineRight() { SetScrollPos({m_szScrollPos.cx + GetScrollLineSize(true), m_szScrollPos.cy}); }
  void PageLeft();
  void PageRight();
  // Before the pending layout has run, the control is brought in after it.
  virtual void EnsureVisible(CControlUI* control);

  CControlUI* FindSubControl(LPCTSTR name);

  static constexpr int kScrollLine = 8;

 protected:
  // FindControl over the items, the top one (last) first with UIFIND_TOP_FIRST.
  CControlUI* FindInItems(FINDCONTROLPROC proc, LPVOID data, UINT flags);
  // The visible children that meet `inner` (DoPaint's clip is in force).
  virtual void PaintChildren(HDC hDC, const RECT& inner);
  // Lays children out along one axis; shared by the linear layouts.
  void LayoutLinear(RECT rc, bool vertical);
  // The content rectangle less the strip of each bar that will show.
  RECT ContentLessBars(RECT content, bool vertical, bool horizontal) const;
  // After a layout: range and position from the content's extent along
  // each scrolling axis (`extent`, 0 where it does not scroll), the bars
  // shown, sized and placed in the content's edges.
  void SetScrollExtent(RECT content, SIZE extent);
  // Pending EndDown and EnsureVisible, once the children have positions.
  void ApplyPendingScroll();
  // The content moved from `old` to the scroll position now in force: puts
  // the children where they belong (by default a full layout).
  virtual void ScrollContent(SIZE old);
  // A linear layout has placed every child, before pending scrolls apply.
  virtual void ChildrenPlaced() {}
  void ApplyScrollBarStyles();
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
  CScrollBarUI* m_pVerticalScrollBar = nullptr;
  CScrollBarUI* m_pHorizontalScrollBar = nullptr;
  // "vscrollbarstyle" and "hscrollbarstyle", kept only by containers that
  // have them (a long list holds thousands of containers).
  std::unique_ptr<std::pair<CDuiString, CDuiString>> m_pScrollBarStyles;
  bool m_bScrollEndPending = false;
  CControlUI* m_pEnsureVisiblePending = nullptr;
};

// A linear layout may be a splitter: a strip along one edge ("sepwidth" on
// a horizontal layout, "sepheight" on a vertical one; positive: the right
// or bottom edge, negative: the left or top edge) dragged with the size
// cursor changes the layout's own fixed size within its minimum and
// maximum, and its neighbours take what is left.
class UILIB_API CSplitterLayoutUI : public CContainerUI {
 public:
  UINT GetControlFlags() const override { return m_iSepSize != 0 ? UIFLAG_SETCURSOR : 0; }
  int GetSepSize() const { return m_iSepSize; }
  void SetSepSize(int size) { m_iSepSize = size; }
  // The strip, in window coordinates; empty without one.
  RECT GetSeparatorRect() const;
  bool IsSeparatorDragging() const { return m_bSepDragging; }
  void DoEvent(TEventUI& event) override;

 protected:
  explicit CSplitterLayoutUI(bool vertical) : m_bSepVertical(vertical) {}

 private:
  bool m_bSepVertical;
  int m_iSepSize = 0;
  bool m_bSepDragging = false;
  POINT m_ptSepLast{0, 0};
};

class UILIB_API CVerticalLayoutUI : public CSplitterLayoutUI {
 public:
  CVerticalLayoutUI() : CSplitterLayoutUI(true) {}
  LPCTSTR GetClass() const override { return L"VerticalLayoutUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CVerticalLayoutUI>& GetAttributeTable();
};

class UILIB_API CHorizontalLayoutUI : public CSplitterLayoutUI {
 public:
  CHorizontalLayoutUI() : CSplitterLayoutUI(false) {}
  LPCTSTR GetClass() const override { return L"HorizontalLayoutUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CHorizontalLayoutUI>& GetAttributeTable();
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
