// Lists with a header, their rows (label, text and container rows) and the
// combo box.
//
// Threads: UI thread only (the thread that created the control's window);
// other threads reach a window through PostMessageW or SendMessageW.
#pragma once

#include "trostel/Container.h"
#include "trostel/Label.h"

namespace Trostel {

class CListHeaderUI;

// How a list's rows look: text, and per state (normal, hot, selected,
// disabled) a background colour, an image and a text colour. A zero colour
// or an empty image falls back to the normal one.
struct UILIB_API TListInfoUI {
  int nColumns = 0;
  RECT rcColumn[32]{};  // the header items' left and right, per column
  int nFont = -1;
  UINT uTextStyle = DT_VCENTER | DT_SINGLELINE;
  RECT rcTextPadding{0, 0, 0, 0};
  DWORD dwTextColor = 0;
  DWORD dwBkColor = 0;
  DWORD dwSelectedTextColor = 0;
  DWORD dwSelectedBkColor = 0;
  DWORD dwHotBkColor = 0;
  DWORD dwLineColor = 0;
  DWORD dwHotTextColor = 0;
  DWORD dwDisabledTextColor = 0;
  DWORD dwDisabledBkColor = 0;
  CDuiString sBkImage;
  CDuiString sHotImage;
  CDuiString sSelectedImage;
  CDuiString sDisabledImage;
  // Only every other row (0, 2, ...) gets the normal background.
  bool bAlternateBk = false;
  bool bShowHtml = false;
  bool bMultiExpandable = false;
};

class UILIB_API IListCallbackUI {
 public:
  virtual ~IListCallbackUI() = default;
  virtual LPCTSTR GetItemText(CControlUI* list, int item, int subItem) = 0;
};

class UILIB_API IListOwnerUI {
 public:
  virtual ~IListOwnerUI() = default;
  virtual TListInfoUI* GetListInfo() = 0;
  virtual int GetCurSel() const = 0;
  virtual bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) = 0;
  virtual void DoEvent(TEventUI& event) = 0;
};

class UILIB_API IListUI : public IListOwnerUI {
 public:
  virtual CListHeaderUI* GetHeader() const = 0;
  virtual CContainerUI* GetList() const = 0;
  virtual IListCallbackUI* GetTextCallback() const = 0;
  virtual void SetTextCallback(IListCallbackUI* callback) = 0;
};

class UILIB_API IListItemUI {
 public:
  virtual ~IListItemUI() = default;
  virtual int GetIndex() const = 0;
  virtual void SetIndex(int index) = 0;
  virtual IListOwnerUI* GetOwner() = 0;
  virtual void SetOwner(CControlUI* owner) = 0;
  virtual bool IsSelected() const = 0;
  virtual bool Select(bool select = true) = 0;
  virtual bool IsExpanded() const = 0;
  virtual bool Expand(bool expand = true) = 0;
};

class UILIB_API CListBodyUI : public CVerticalLayoutUI {
 public:
  // The rows scroll; a bar shows only where the skin asks for one.
  explicit CListBodyUI(CControlUI* owner) : m_pOwner(owner) { m_bVScroll = true; }
  LPCTSTR GetClass() const override { return L"ListBodyUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  void DoEvent(TEventUI& event) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  bool RemoveAt(int index) override;
  bool SetItemIndex(CControlUI* control, int index) override;
  void RemoveAll() override;

  // A scroll moves only the rows that were or are in view; a row out of
  // view takes up the distance when its position is asked for. `pos` is
  // the row's rectangle, corrected here when it trails the scroll.
  void CatchUpRow(const CControlUI* row, int index, RECT& pos) const;
  void SetPos(RECT rc, bool needInvalidate = true) override;

 protected:
  // Rows stand top to bottom: painting starts near the first row painted
  // last time and stops below the area, so a long list costs its visible
  // rows only.
  void PaintChildren(HDC hDC, const RECT& inner) override;
  void ScrollContent(SIZE old) override;
  void ChildrenPlaced() override;

 private:
  // The rows [first, end) that may meet the body at vertical scroll `y`.
  std::pair<int, int> RowsInView(int y) const;

  CControlUI* m_pOwner;
  int m_iPaintHint = 0;
  // Per row, from the last layout: its top at scroll 0, relative to the
  // body's top, and whether the layout placed it (hidden and floating
  // children it did not; their tops repeat the row before).
  std::vector<int> m_rowTops;
  std::vector<bool> m_rowPlaced;
  // Rows out of view may trail the scroll: every placed child is a list
  // row that knows its index and the rows do not overlap.
  bool m_bLazyRows = false;
  int m_iInViewFirst = 0;
  int m_iInViewEnd = 0;
};

class UILIB_API CListHeaderUI : public CHorizontalLayoutUI {
 public:
  LPCTSTR GetClass() const override { return L"ListHeaderUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  SIZE EstimateSize(SIZE available) override;
};

class UILIB_API CListHeaderItemUI : public CButtonUI {
 public:
  LPCTSTR GetClass() const override { return L"ListHeaderItemUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
};

class UILIB_API CListUI : public CVerticalLayoutUI, public IListUI {
 public:
  CListUI();
  LPCTSTR GetClass() const override { return L"ListUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }

  CControlUI* GetItemAt(int index) const override;
  int GetItemIndex(CControlUI* control) const override;
  bool SetItemIndex(CControlUI* control, int index) override;
  int GetCount() const override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;

  int GetCurSel() const override { return m_iCurSel; }
  // Selecting notifies "itemselect" (wParam new index, lParam old) unless
  // triggerEvent is false.
  bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;
  void EnsureVisible(int index);
  void EnsureVisible(CControlUI* control) override { CVerticalLayoutUI::EnsureVisible(control); }
  void Scroll(int dx, int dy);

  TListInfoUI* GetListInfo() override { return &m_ListInfo; }
  CListHeaderUI* GetHeader() const override { return m_pHeader; }
  CContainerUI* GetList() const override { return m_pList; }
  IListCallbackUI* GetTextCallback() const override { return m_pCallback; }
  void SetTextCallback(IListCallbackUI* callback) override { m_pCallback = callback; }
  void SetItemShowHtml(bool showHtml = true) { m_ListInfo.bShowHtml = showHtml; }
  bool IsItemShowHtml() const { return m_ListInfo.bShowHtml; }

  SIZE GetScrollPos() const { return m_pList->GetScrollPos(); }
  SIZE GetScrollRange() const { return m_pList->GetScrollRange(); }
  void SetScrollPos(SIZE pos) { m_pList->SetScrollPos(pos); }

  void SetPos(RECT rc, bool needInvalidate = true) override;
  void DoEvent(TEventUI& event) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CListUI>& GetAttributeTable();

 protected:
  void Reindex(int from);

  int m_iCurSel = -1;
  CListBodyUI* m_pList;
  CListHeaderUI* m_pHeader;
  IListCallbackUI* m_pCallback = nullptr;
  TListInfoUI m_ListInfo;
  bool m_bHeaderHidden = false;
};

// Row mouse and key handling shared by every row kind: selection and
// "itemclick", "itemactivate", "itemrclick"; true when handled.
UILIB_API bool ListRowEvent(CControlUI* row, IListItemUI* item, IListOwnerUI* owner, TEventUI& event);
// A row's background for its state (colour, image, the line under it),
// inside rcPaint.
UILIB_API void DrawListItemBk(HDC hDC, CControlUI* row, IListItemUI* item, bool hot, const RECT& rcPaint);
// The row's rectangle, as far as its list shows it, marked for repainting.
UILIB_API void InvalidateListRow(CControlUI* row);

// The state and behaviour every list row shares, over its control kind.
template <class Base>
class CListItemT : public Base, public IListItemUI {
 public:
  UINT GetControlFlags() const override { return UIFLAG_WANTRETURN; }
  int GetIndex() const override { return m_iIndex; }
  void SetIndex(int index) override { m_iIndex = index; }
  IListOwnerUI* GetOwner() override { return m_pOwner; }
  // Honest for a row its list scrolled past while it was out of view.
  const RECT& GetPos() const override {
    if (this->m_bVisible && !this->m_bFloat && this->m_pParent) {
      if (auto* body = static_cast<CListBodyUI*>(this->m_pParent->GetInterface(L"ListBody")))
        body->CatchUpRow(this, m_iIndex, const_cast<RECT&>(this->m_rcItem));
    }
    return this->m_rcItem;
  }
  void SetOwner(CControlUI* owner) override {
    m_pOwner = owner ? static_cast<IListOwnerUI*>(owner->GetInterface(L"IListOwner")) : nullptr;
  }
  bool IsSelected() const override { return m_bSelected; }
  bool Select(bool select = true) override {
    if (!this->IsEnabled()) return false;
    if (m_bSelected == select) return true;
    m_bSelected = select;
    InvalidateListRow(this);
    return true;
  }
  bool IsHot() const { return m_bHot; }
  bool IsExpanded() const override { return m_bExpanded; }
  bool Expand(bool expand = true) override {
    m_bExpanded = expand;
    return true;
  }
  void SetVisible(bool visible = true) override {
    Base::SetVisible(visible);
    // A hidden row cannot stay the selection.
    if (!this->IsVisible() && m_bSelected && m_pOwner) m_pOwner->SelectItem(-1);
  }
  void DoEvent(TEventUI& event) override {
    if (!this->IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
      if (m_pOwner) m_pOwner->DoEvent(event); else Base::DoEvent(event);
      return;
    }
    switch (event.Type) {
      // Hover moves between rows (or a row's own controls): only the row
      // whose look changes is repainted.
      case UIEVENT_MOUSEENTER:
      case UIEVENT_MOUSEMOVE:
        SetHot(this->IsEnabled() && CDuiRect(this->m_rcItem).Contains(event.ptMouse));
        break;
      case UIEVENT_MOUSELEAVE:
        SetHot(false);
        break;
      case UIEVENT_SETFOCUS:
      case UIEVENT_KILLFOCUS:
        this->m_bFocused = event.Type == UIEVENT_SETFOCUS;
        InvalidateListRow(this);
        return;
      default:
        break;
    }
    if (ListRowEvent(this, this, m_pOwner, event)) return;
    if (event.Type == UIEVENT_SCROLLWHEEL || event.Type == UIEVENT_KEYDOWN) {
      if (m_pOwner) m_pOwner->DoEvent(event);
      return;
    }
    Base::DoEvent(event);
  }
  void DoPaint(HDC hDC, const RECT& rcPaint) override {
    CDuiRect meet;
    if (!meet.Intersect(rcPaint, this->m_rcItem)) return;
    DrawListItemBk(hDC, this, this, m_bHot, meet);
    Base::DoPaint(hDC, rcPaint);
  }

 protected:
  void SetHot(bool hot) {
    if (m_bHot == hot) return;
    m_bHot = hot;
    InvalidateListRow(this);
  }

  int m_iIndex = -1;
  bool m_bSelected = false;
  bool m_bExpanded = false;
  bool m_bHot = false;
  // Container rows: whether the children wait for the row to scroll into
  // view (kept here, where it costs no room).
  bool m_bLayoutDeferred = false;
  IListOwnerUI* m_pOwner = nullptr;
};

class UILIB_API CListElementUI : public CListItemT<CControlUI> {
 public:
  LPCTSTR GetClass() const override { return L"ListElementUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CListElementUI>& GetAttributeTable();
};

class UILIB_API CListLabelElementUI : public CListElementUI {
 public:
  LPCTSTR GetClass() const override { return L"ListLabelElementUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  SIZE EstimateSize(SIZE available) override;
  void PaintText(HDC hDC) override;

 protected:
  // The text colour of the row's state.
  DWORD StateTextColor() const;
  void PaintCell(HDC hDC, RECT rc, LPCTSTR text, DWORD color);
};

// Texts come from the list's text callback when it has one.
class UILIB_API CListTextElementUI : public CListLabelElementUI {
 public:
  LPCTSTR GetClass() const override { return L"ListTextElementUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  using CListLabelElementUI::GetText;
  using CListLabelElementUI::SetText;
  CDuiString GetText(int column) const;
  void SetText(int column, LPCTSTR text);
  // One cell per header column, each clipped to its column.
  void PaintText(HDC hDC) override;

 private:
  std::vector<CDuiString> m_texts;
};

class UILIB_API CListContainerElementUI : public CListItemT<CContainerUI> {
 public:
  LPCTSTR GetClass() const override { return L"ListContainerElementUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
  // Whether the children wait for the row to scroll into view.
  bool IsLayoutDeferred() const { return m_bLayoutDeferred; }
};

class CComboWnd;

// A drop list: items are list rows; a click opens them in a pop-up
// (CComboWnd) and notifies "dropdown".
class UILIB_API CComboUI : public CContainerUI, public IListOwnerUI {
 public:
  ~CComboUI() override;
  LPCTSTR GetClass() const override { return L"ComboUI"; }
  LPVOID GetInterface(LPCTSTR name) override;
  UINT GetControlFlags() const override { return UIFLAG_TABSTOP; }
  CDuiString GetText() const override;
  bool Add(CControlUI* control) override;
  bool AddAt(CControlUI* control, int index) override;
  bool Remove(CControlUI* control) override;
  bool RemoveAt(int index) override;
  void RemoveAll() override;
  bool Activate() override;
  TListInfoUI* GetListInfo() override { return &m_ListInfo; }
  int GetCurSel() const override { return m_iCurSel; }
  bool SelectItem(int index, bool takeFocus = false, bool triggerEvent = true) override;
  void DoEvent(TEventUI& event) override;
  void SetPos(RECT rc, bool needInvalidate = true) override;
  void SetAttribute(LPCTSTR name, LPCTSTR value) override;
  static const CAttributeTable<CComboUI>& GetAttributeTable();
  // The rows sit in the drop list, so only the box itself takes the mouse.
  CControlUI* FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags) override;

  // The drop list open now, or null; closing gives the rows back at once.
  CComboWnd* GetDropWindow() const { return m_pWindow; }
  void CloseDropDown();
  // Width (0: the box's) and greatest height of the drop list.
  SIZE GetDropBoxSize() const { return m_szDropBox; }
  void SetDropBoxSize(SIZE size) { m_szDropBox = size; }
  // Attributes of the drop list's layout ("dropbox" in skins).
  LPCTSTR GetDropBoxAttributeList() const { return m_sDropBoxAttributes; }

  // The box's face: the chosen row's text in the padding and the image of
  // its state (normal, hot, pushed while pressed or open, focused,
  // disabled); its rows are drawn in the drop list only.
  void DoPaint(HDC hDC, const RECT& rcPaint) override;
  void PaintStatusImage(HDC hDC) override;
  void PaintText(HDC hDC) override;

 private:
  friend class CComboWnd;
  CDuiString m_sNormalImage, m_sHotImage, m_sPushedImage, m_sFocusedImage, m_sDisabledImage;
  RECT m_rcTextPadding{0, 0, 0, 0};
  bool m_bHot = false;
  bool m_bPushed = false;
  // The press that closed the open list was on the box: its release must
  // not open the list again.
  bool m_bSwallowClick = false;
  void Reindex(int from);
  int m_iCurSel = -1;
  TListInfoUI m_ListInfo;
  CComboWnd* m_pWindow = nullptr;
  SIZE m_szDropBox{0, 150};
  CDuiString m_sDropBoxAttributes;
};

}  // namespace Trostel
