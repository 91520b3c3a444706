#include "trostel/List.h"

#include <algorithm>
#include <cstring>

#include "trostel/ComboWnd.h"
#include "trostel/PaintManager.h"

namespace Trostel {

namespace {

bool IsHeader(CControlUI* control) { return control->GetInterface(L"ListHeader") != nullptr; }

IListItemUI* AsListItem(CControlUI* control) {
  return control ? static_cast<IListItemUI*>(control->GetInterface(L"ListItem")) : nullptr;
}

}  // namespace

bool ListRowEvent(CControlUI* row, IListItemUI* item, IListOwnerUI* owner, TEventUI& event) {
  CPaintManagerUI* manager = row->GetManager();
  if (!row->IsEnabled()) return false;
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      if (owner) owner->SelectItem(item->GetIndex(), true);
      if (manager) manager->SendNotify(row, DUI_MSGTYPE_ITEMCLICK);
      return true;
    case UIEVENT_DBLCLICK:
      if (manager) manager->SendNotify(row, DUI_MSGTYPE_ITEMACTIVATE);
      return true;
    case UIEVENT_RBUTTONDOWN:
      if (manager) manager->SendNotify(row, DUI_MSGTYPE_ITEMRCLICK);
      return true;
    case UIEVENT_KEYDOWN:
      if (event.chKey != VK_RETURN) return false;
      if (manager) manager->SendNotify(row, DUI_MSGTYPE_ITEMACTIVATE);
      return true;
    case UIEVENT_BUTTONUP:
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      return true;
    default:
      return false;
  }
}

template class CListItemT<CControlUI>;
template class CListItemT<CContainerUI>;

void CListBodyUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_SCROLLWHEEL || event.Type == UIEVENT_KEYDOWN) {
    if (m_pOwner) m_pOwner->DoEvent(event);
    return;
  }
  CVerticalLayoutUI::DoEvent(event);
}

LPVOID CListHeaderUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"ListHeader") == 0) return this;
  return CHorizontalLayoutUI::GetInterface(name);
}

SIZE CListHeaderUI::EstimateSize(SIZE available) {
  SIZE size = m_cxyFixed;
  if (size.cy == 0) {
    for (auto* item : m_items) size.cy = std::max(size.cy, item->EstimateSize(available).cy);
  }
  return size;
}

LPVOID CListHeaderItemUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"ListHeaderItem") == 0) return this;
  return CButtonUI::GetInterface(name);
}

CListUI::CListUI() {
  m_pList = new CListBodyUI(this);
  m_pHeader = new CListHeaderUI();
  m_pList->EnableScrollBar(true, false);
  CVerticalLayoutUI::AddAt(m_pHeader, 0);
  CVerticalLayoutUI::AddAt(m_pList, 1);
  m_pHeader->SetVisible(false);
  m_ListInfo.rcTextPadding = {0, 0, 0, 0};
}

LPVOID CListUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"List") == 0) return static_cast<CListUI*>(this);
  if (wcscmp(name, L"IList") == 0) return static_cast<IListUI*>(this);
  if (wcscmp(name, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterface(name);
}

CControlUI* CListUI::GetItemAt(int index) const { return m_pList->GetItemAt(index); }

int CListUI::GetItemIndex(CControlUI* control) const {
  if (control && IsHeader(control)) return CVerticalLayoutUI::GetItemIndex(control);
  return m_pList->GetItemIndex(control);
}

bool CListUI::SetItemIndex(CControlUI* control, int index) {
  int from = m_pList->GetItemIndex(control);
  if (from < 0 || !m_pList->SetItemIndex(control, index)) return false;
  // Keep the selection on the same row.
  int lo = std::min(from, index), hi = std::max(from, index);
  if (m_iCurSel == from) {
    m_iCurSel = index;
  } else if (m_iCurSel >= lo && m_iCurSel <= hi) {
    m_iCurSel += from < index ? -1 : 1;
  }
  Reindex(lo);
  return true;
}

int CListUI::GetCount() const { return m_pList->GetCount(); }

// Qualified calls: derived lists refuse rows in their overrides but insert
// them through these.
bool CListUI::Add(CControlUI* control) { return CListUI::AddAt(control, CListUI::GetCount()); }

bool CListUI::AddAt(CControlUI* control, int index) {
  if (!control) return false;
  if (IsHeader(control)) {
    // A skin's own header replaces the built-in one.
    if (m_pHeader != control) {
      CVerticalLayoutUI::Remove(m_pHeader);
      m_pHeader = static_cast<CListHeaderUI*>(control);
      CVerticalLayoutUI::AddAt(m_pHeader, 0);
      m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), 32);
    }
    return true;
  }
  if (control->GetInterface(L"ListHeaderItem")) {
    m_pHeader->SetVisible(true);
    bool added = m_pHeader->Add(control);
    m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), 32);
    return added;
  }
  if (!m_pList->AddAt(control, index)) return false;
  if (IListItemUI* item = AsListItem(control)) {
    item->SetOwner(this);
    item->SetIndex(index);
  }
  if (m_iCurSel >= index) ++m_iCurSel;
  Reindex(index + 1);
  return true;
}

bool CListUI::Remove(CControlUI* control) {
  if (control && IsHeader(control)) return CVerticalLayoutUI::Remove(control);
  return CListUI::RemoveAt(m_pList->GetItemIndex(control));
}

bool CListUI::RemoveAt(int index) {
  if (!m_pList->RemoveAt(index)) return false;
  if (m_iCurSel == index) {
    m_iCurSel = -1;
  } else if (m_iCurSel > index) {
    --m_iCurSel;
  }
  Reindex(index);
  return true;
}

void CListUI::RemoveAll() {
  m_iCurSel = -1;
  m_pList->RemoveAll();
}

void CListUI::Reindex(int from) {
  for (int i = std::max(from, 0); i < m_pList->GetCount(); ++i) {
    if (IListItemUI* item = AsListItem(m_pList->GetItemAt(i))) item->SetIndex(i);
  }
}

bool CListUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  if (index == m_iCurSel) return true;
  int old = m_iCurSel;
  if (IListItemUI* previous = AsListItem(GetItemAt(m_iCurSel))) previous->Select(false);
  m_iCurSel = -1;
  if (index < 0) return false;
  CControlUI* control = GetItemAt(index);
  IListItemUI* item = AsListItem(control);
  if (!item || !control->IsVisible() || !control->IsEnabled()) return false;
  if (!item->Select(true)) return false;
  m_iCurSel = index;
  EnsureVisible(index);
  if (takeFocus) control->SetFocus();
  if (triggerEvent && m_pManager)
    m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(m_iCurSel), static_cast<LPARAM>(old));
  return true;
}

void CListUI::EnsureVisible(int index) { m_pList->EnsureVisible(GetItemAt(index)); }

void CListUI::Scroll(int dx, int dy) {
  SIZE pos = m_pList->GetScrollPos();
  m_pList->SetScrollPos({pos.cx + dx, pos.cy + dy});
}

void CListUI::SetPos(RECT rc, bool needInvalidate) { CVerticalLayoutUI::SetPos(rc, needInvalidate); }

void CListUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) m_pParent->DoEvent(event); else CVerticalLayoutUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_KEYDOWN:
      switch (event.chKey) {
        case VK_UP: SelectItem(std::max(0, m_iCurSel - 1), true); return;
        case VK_DOWN: SelectItem(std::min(GetCount() - 1, m_iCurSel + 1), true); return;
        case VK_HOME: SelectItem(0, true); return;
        case VK_END: SelectItem(GetCount() - 1, true); return;
        default: break;
      }
      break;
    case UIEVENT_SCROLLWHEEL:
      if (LOWORD(event.wParam) == 0) m_pList->LineUp(); else m_pList->LineDown();
      return;
    default:
      break;
  }
  CVerticalLayoutUI::DoEvent(event);
}

const CAttributeTable<CListUI>& CListUI::GetAttributeTable() {
  using C = CListUI;
  static const CAttributeTable<C> table(L"List", &CContainerUI::GetAttributeTable(), {
      {L"header", [](C& c, LPCTSTR value) { return c.m_pHeader->SetVisible(wcscmp(value, L"hidden") != 0), false; }},
      // The items scroll, not the list.
      {L"vscrollbar", [](C& c, LPCTSTR value) { return c.m_pList->EnableScrollBar(ParseBool(value), false), true; }},
      {L"itemfont", [](C& c, LPCTSTR value) { return c.m_ListInfo.nFont = ParseInt(value), false; }},
      {L"itemtextpadding", [](C& c, LPCTSTR value) { return c.m_ListInfo.rcTextPadding = ParseRect(value), false; }},
      {L"itemtextcolor", [](C& c, LPCTSTR value) { return ParseColor(value, &c.m_ListInfo.dwTextColor), false; }},
      {L"itembkcolor", [](C& c, LPCTSTR value) { return ParseColor(value, &c.m_ListInfo.dwBkColor), false; }},
      {L"itemselectedtextcolor",
       [](C& c, LPCTSTR value) { return ParseColor(value, &c.m_ListInfo.dwSelectedTextColor), false; }},
      {L"itemselectedbkcolor",
       [](C& c, LPCTSTR value) { return ParseColor(value, &c.m_ListInfo.dwSelectedBkColor), false; }},
      {L"itemhotbkcolor", [](C& c, LPCTSTR value) { return ParseColor(value, &c.m_ListInfo.dwHotBkColor), false; }},
      {L"itemlinecolor", [](C& c, LPCTSTR value) { return ParseColor(value, &c.m_ListInfo.dwLineColor), false; }},
      {L"itemshowhtml", [](C& c, LPCTSTR value) { return c.m_ListInfo.bShowHtml = ParseBool(value), false; }},
      {L"multiexpanding", [](C& c, LPCTSTR value) { return c.m_ListInfo.bMultiExpandable = ParseBool(value), false; }},
      {L"sepheight", [](C& c, LPCTSTR value) { return c.m_pList->SetChildPadding(ParseInt(value)), false; }},
  });
  return table;
}

void CListUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CVerticalLayoutUI::SetAttribute(name, value);
}

LPVOID CListElementUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"ListItem") == 0) return static_cast<IListItemUI*>(this);
  if (wcscmp(name, L"ListElement") == 0) return static_cast<CListElementUI*>(this);
  return CControlUI::GetInterface(name);
}

const CAttributeTable<CListElementUI>& CListElementUI::GetAttributeTable() {
  using C = CListElementUI;
  static const CAttributeTable<C> table(L"ListElement", &CControlUI::GetAttributeTable(), {
      {L"selected", [](C& c, LPCTSTR value) { return c.Select(ParseBool(value)), true; }},
  });
  return table;
}

void CListElementUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CControlUI::SetAttribute(name, value);
}

LPVOID CListLabelElementUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"ListLabelElement") == 0) return this;
  return CListElementUI::GetInterface(name);
}

SIZE CListLabelElementUI::EstimateSize(SIZE available) {
  SIZE size = m_cxyFixed;
  if (size.cy == 0) {
    const TFontInfo* font = nullptr;
    if (m_pManager) {
      int index = m_pOwner ? m_pOwner->GetListInfo()->nFont : -1;
      font = m_pManager->GetFont(index);
      if (!font) font = m_pManager->GetDefaultFontInfo();
    }
    size.cy = GetTextMeasurer()->LineHeight(font) + 8;
  }
  (void)available;
  return size;
}

LPVOID CListTextElementUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"ListTextElement") == 0) return this;
  return CListLabelElementUI::GetInterface(name);
}

CDuiString CListTextElementUI::GetText(int column) const {
  auto* self = const_cast<CListTextElementUI*>(this);
  // The owner list's callback, when there is one, supplies the texts.
  if (m_pOwner) {
    CControlUI* ownerControl = nullptr;
    for (CControlUI* p = m_pParent; p; p = p->GetParent()) {
      if (p->GetInterface(L"IList")) {
        ownerControl = p;
        break;
      }
    }
    if (ownerControl) {
      auto* ilist = static_cast<IListUI*>(ownerControl->GetInterface(L"IList"));
      if (IListCallbackUI* callback = ilist->GetTextCallback()) {
        LPCTSTR text = callback->GetItemText(self, m_iIndex, column);
        return CDuiString(text);
      }
    }
  }
  if (column < 0 || column >= static_cast<int>(m_texts.size())) return CDuiString();
  return m_texts[static_cast<size_t>(column)];
}

void CListTextElementUI::SetText(int column, LPCTSTR text) {
  if (column < 0 || column >= 32) return;
  if (static_cast<int>(m_texts.size()) <= column) m_texts.resize(static_cast<size_t>(column) + 1);
  m_texts[static_cast<size_t>(column)] = text;
  Invalidate();
}

LPVOID CListContainerElementUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"ListItem") == 0) return static_cast<IListItemUI*>(this);
  if (wcscmp(name, L"ListContainerElement") == 0) return static_cast<CListContainerElementUI*>(this);
  return CContainerUI::GetInterface(name);
}

// Rows of skins hold one horizontal or vertical layout; children otherwise
// stack left to right.
void CListContainerElementUI::SetPos(RECT rc, bool needInvalidate) {
  LayoutLinear(rc, false);
  if (needInvalidate) Invalidate();
}

LPVOID CComboUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"Combo") == 0) return static_cast<CComboUI*>(this);
  if (wcscmp(name, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterface(name);
}

CDuiString CComboUI::GetText() const {
  CControlUI* selected = GetItemAt(m_iCurSel);
  return selected ? selected->GetText() : CDuiString();
}

CComboUI::~CComboUI() { CloseDropDown(); }

void CComboUI::CloseDropDown() {
  if (m_pWindow) m_pWindow->Dismiss();
}

CControlUI* CComboUI::FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags) {
  if (flags & UIFIND_HITTEST) return CControlUI::FindControl(proc, data, flags);
  return CContainerUI::FindControl(proc, data, flags);
}

bool CComboUI::Add(CControlUI* control) { return AddAt(control, GetCount()); }

bool CComboUI::AddAt(CControlUI* control, int index) {
  // Rows change while the list is open: it closes first.
  CloseDropDown();
  if (!CContainerUI::AddAt(control, index)) return false;
  if (IListItemUI* item = AsListItem(control)) item->SetOwner(this);
  if (m_iCurSel >= index) ++m_iCurSel;
  Reindex(index);
  return true;
}

bool CComboUI::Remove(CControlUI* control) { return RemoveAt(GetItemIndex(control)); }

bool CComboUI::RemoveAt(int index) {
  CloseDropDown();
  if (!CContainerUI::RemoveAt(index)) return false;
  if (m_iCurSel == index) m_iCurSel = -1;
  else if (m_iCurSel > index) --m_iCurSel;
  Reindex(index);
  return true;
}

void CComboUI::RemoveAll() {
  CloseDropDown();
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

void CComboUI::Reindex(int from) {
  for (int i = std::max(0, from); i < GetCount(); ++i) {
    if (IListItemUI* item = AsListItem(GetItemAt(i))) item->SetIndex(i);
  }
}

bool CComboUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pWindow) return true;
  m_pWindow = CComboWnd::Open(this);
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
  return true;
}

bool CComboUI::SelectItem(int index, bool, bool triggerEvent) {
  if (index == m_iCurSel) return true;
  int old = m_iCurSel;
  if (IListItemUI* previous = AsListItem(GetItemAt(m_iCurSel))) previous->Select(false);
  m_iCurSel = -1;
  IListItemUI* item = AsListItem(GetItemAt(index));
  if (!item || !item->Select(true)) return false;
  m_iCurSel = index;
  Invalidate();
  if (triggerEvent && m_pManager)
    m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(m_iCurSel), static_cast<LPARAM>(old));
  return true;
}

void CComboUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_BUTTONUP) {
    m_bPushed = false;
    Invalidate();
    if (m_bSwallowClick) {
      m_bSwallowClick = false;
      return;
    }
    if (CDuiRect(m_rcItem).Contains(event.ptMouse)) Activate();
    return;
  }
  if (event.Type == UIEVENT_KEYDOWN) {
    if (event.chKey == VK_UP) { SelectItem(std::max(0, m_iCurSel - 1)); return; }
    if (event.chKey == VK_DOWN) { SelectItem(std::min(GetCount() - 1, m_iCurSel + 1)); return; }
  }
  // The face follows the mouse.
  if (event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) {
    m_bHot = event.Type == UIEVENT_MOUSEENTER;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_BUTTONDOWN) {
    m_bPushed = true;
    Invalidate();
    return;
  }
  if (event.Type == UIEVENT_MOUSEMOVE) return;
  CContainerUI::DoEvent(event);
}

// The items live in the drop list, not in the box itself.
void CComboUI::SetPos(RECT rc, bool needInvalidate) { CControlUI::SetPos(rc, needInvalidate); }

const CAttributeTable<CComboUI>& CComboUI::GetAttributeTable() {
  using C = CComboUI;
  static const CAttributeTable<C> table(L"Combo", &CContainerUI::GetAttributeTable(), {
      {L"itemshowhtml", [](C& c, LPCTSTR value) { return c.m_ListInfo.bShowHtml = ParseBool(value), false; }},
      {L"dropboxsize", [](C& c, LPCTSTR value) { return c.m_szDropBox = ParseSize(value), false; }},
      {L"dropbox", [](C& c, LPCTSTR value) { return c.m_sDropBoxAttributes = value, false; }},
      {L"itemfont", [](C& c, LPCTSTR value) { return c.m_ListInfo.nFont = ParseInt(value), false; }},
      {L"itemtextcolor", [](C& c, LPCTSTR value) { return ParseColor(value, &c.m_ListInfo.dwTextColor), false; }},
      {L"textpadding", [](C& c, LPCTSTR value) { return c.m_rcTextPadding = ParseRect(value), false; }},
      {L"normalimage", [](C& c, LPCTSTR value) { return c.m_sNormalImage = value, false; }},
      {L"hotimage", [](C& c, LPCTSTR value) { return c.m_sHotImage = value, false; }},
      {L"pushedimage", [](C& c, LPCTSTR value) { return c.m_sPushedImage = value, false; }},
      {L"focusedimage", [](C& c, LPCTSTR value) { return c.m_sFocusedImage = value, false; }},
      {L"disabledimage", [](C& c, LPCTSTR value) { return c.m_sDisabledImage = value, false; }},
  });
  return table;
}

void CComboUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CContainerUI::SetAttribute(name, value);
}

}  // namespace Trostel
