/*
 * Keeps the rows of lists and combos, tracks their one selected row, and places, scrolls and
 * paints rows without touching a whole long list for each scroll step. CListUI holds a header and
 * a body, hands rows to the body, and corrects m_iCurSel and the rows' own indexes after inserts,
 * moves and removals. Rows reach back through their owner to one shared TListInfoUI for colors,
 * font and columns, which CListUI::SetPos fills from the header. CListBodyUI notes the row tops
 * after a layout; later scrolling places the rows in or leaving view, and CatchUpRow corrects
 * others on demand. CComboUI holds its rows itself and closes its drop window before they change.
 */
#include "trostel/List.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <tuple>

#include "ListItemAttributes.h"
#include "trostel/ComboWnd.h"
#include "trostel/PaintManager.h"
#include "trostel/ScrollBar.h"

namespace Trostel {

namespace {

// The control must not be null; callers test it first.
bool IsHeader(CControlUI* control) { return control->GetInterface(L"ListHeader") != nullptr; }

// Accepts null, so a failed GetItemAt can be passed straight in. The cast from a void pointer is
// valid because the rows' GetInterface converts to IListItemUI before returning.
IListItemUI* AsListItem(CControlUI* control) {
  return control ? static_cast<IListItemUI*>(control->GetInterface(L"ListItem")) : nullptr;
}

}  // namespace

// Shared by the row classes. True means the event is dealt with; false, as for a disabled row,
// leaves it to the caller.
bool ListRowEvent(CControlUI* row, IListItemUI* item, IListOwnerUI* owner, TEventUI& event) {
  CPaintManagerUI* manager = row->GetManager();
  if (!row->IsEnabled()) return false;
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      // The selection moves before the click is announced, so a handler of the notification
      // already finds this row selected.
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
      // Enter activates the row like a double click. Other keys are reported as not handled, which
      // leaves the arrow keys to the list.
      if (event.chKey != VK_RETURN) return false;
      if (manager) manager->SendNotify(row, DUI_MSGTYPE_ITEMACTIVATE);
      return true;
    // Taken without any action, so the caller does not treat them as unhandled.
    case UIEVENT_BUTTONUP:
    case UIEVENT_MOUSEMOVE:
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
      return true;
    default:
      return false;
  }
}

void InvalidateListRow(CControlUI* row) {
  CPaintManagerUI* manager = row->GetManager();
  if (!manager || !row->IsVisible()) return;
  CDuiRect rc(row->GetPos());
  // A row scrolled partly out of its list repaints only what the list shows.
  if (CControlUI* parent = row->GetParent()) {
    CDuiRect shown;
    // In a list showing 0 to 100, a row at 90 to 120 repaints 90 to 100; a row wholly outside
    // repaints nothing.
    if (!shown.Intersect(rc, parent->GetPos())) return;
    rc = shown;
  }
  if (rc.right > rc.left && rc.bottom > rc.top) manager->Invalidate(rc);
}

// Disabled comes before selected, and selected before hot. Without list info nothing is drawn, not
// even the separator line.
void DrawListItemBk(HDC hDC, CControlUI* row, IListItemUI* item, bool hot, const RECT& rcPaint) {
  IListOwnerUI* owner = item->GetOwner();
  TListInfoUI* info = owner ? owner->GetListInfo() : nullptr;
  if (!info) return;
  CPaintManagerUI* manager = row->GetManager();
  const RECT& rcItem = row->GetPos();
  DWORD color = 0;
  const CDuiString* image = nullptr;
  if (!row->IsEnabled()) {
    color = info->dwDisabledBkColor;
    image = &info->sDisabledImage;
  } else if (item->IsSelected()) {
    color = info->dwSelectedBkColor;
    image = &info->sSelectedImage;
  } else if (hot) {
    color = info->dwHotBkColor;
    image = &info->sHotImage;
  }
  const bool stateImage = image && !image->IsEmpty();
  // A state with neither color nor image falls back to the normal background. With alternation on,
  // that holds for even indexes: rows 0 and 2 get it, while 1 and 3 let what lies beneath show
  // through.
  if (color == 0 && !stateImage && (!info->bAlternateBk || item->GetIndex() % 2 == 0)) {
    color = info->dwBkColor;
    image = &info->sBkImage;
  }
  if (color != 0) CRenderEngine::DrawColor(hDC, rcPaint, color);
  if (image && !image->IsEmpty()) CRenderEngine::DrawImageString(hDC, manager, rcItem, rcPaint, *image, nullptr, row);
  if (info->dwLineColor != 0) {
    // The separator is the row's own bottom pixel line, drawn last so that the background does not
    // cover it.
    RECT line{rcItem.left, rcItem.bottom - 1, rcItem.right, rcItem.bottom};
    CDuiRect meet;
    if (meet.Intersect(line, rcPaint)) CRenderEngine::DrawColor(hDC, meet, info->dwLineColor);
  }
}

// Instantiates the template for both kinds of row base, a plain control and a container.
template class CListItemT<CControlUI>;
template class CListItemT<CContainerUI>;

LPVOID CListBodyUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"ListBody") == 0) return this;
  return CVerticalLayoutUI::GetInterface(name);
}

// Painting starts near the first row painted last time, so a long list is not walked from its top.
// This relies on rows lying in order from top to bottom.
void CListBodyUI::PaintChildren(HDC hDC, const RECT& inner) {
  const int count = ItemCount();
  // The hint may be older than a removal, so it is limited to the rows there are; an empty list
  // gives 0.
  int first = std::max(0, std::min(m_iPaintHint, count - 1));
  // Back to the last shown row above the area (hidden rows keep old places).
  while (first > 0) {
    CControlUI* above = m_items[static_cast<size_t>(first - 1)];
    if (above->IsVisible() && !above->IsFloat() && above->GetPos().bottom <= inner.top) break;
    --first;
  }
  m_iPaintHint = first;
  bool hinted = false;
  for (int i = first; i < count; ++i) {
    CControlUI* child = m_items[static_cast<size_t>(i)];
    if (!child->IsVisible()) continue;
    const RECT& pos = child->GetPos();
    // Rows in order mean that those after this one start lower still. A floating child says
    // nothing about its successors and does not end the loop.
    if (!child->IsFloat() && pos.top >= inner.bottom) break;
    CDuiRect meet;
    if (!meet.Intersect(inner, pos)) continue;
    // The first child that meets the area becomes the start for the next paint.
    if (!hinted) {
      m_iPaintHint = i;
      hinted = true;
    }
    child->DoPaint(hDC, inner);
  }
}

bool CListBodyUI::AddAt(CControlUI* control, int index) {
  if (!CVerticalLayoutUI::AddAt(control, index)) return false;
  // Until the next layout the row has no place; the others keep theirs.
  if (m_rowTops.size() + 1 == m_items.size()) {
    const size_t at = static_cast<size_t>(index);
    // The new row borrows the top of the row above, which keeps m_rowTops sorted for the binary
    // searches: inserting at 1 into 0, 20, 40 gives 0, 0, 20, 40. The false beside it keeps
    // CatchUpRow from using the borrowed value.
    m_rowTops.insert(m_rowTops.begin() + index, at > 0 ? m_rowTops[at - 1] : 0);
    m_rowPlaced.insert(m_rowPlaced.begin() + index, false);
  } else {
    // Arrays that do not match the rows are useless, so lazy placing stays off until
    // ChildrenPlaced builds them again.
    m_rowTops.clear();
    m_rowPlaced.clear();
    m_bLazyRows = false;
  }
  return true;
}

bool CListBodyUI::RemoveAt(int index) {
  if (index < 0 || index >= ItemCount()) return false;
  // The entries go before the row does, while the two sizes can still be compared.
  if (m_rowTops.size() == m_items.size()) {
    m_rowTops.erase(m_rowTops.begin() + index);
    m_rowPlaced.erase(m_rowPlaced.begin() + index);
  }
  return CVerticalLayoutUI::RemoveAt(index);
}

bool CListBodyUI::SetItemIndex(CControlUI* control, int index) {
  // Has to be read before the base call, which changes the row's index.
  const int from = IndexOf(control);
  if (!CVerticalLayoutUI::SetItemIndex(control, index)) return false;
  if (m_rowTops.size() == m_items.size()) {
    auto move = [&](auto& values) {
      auto value = values[static_cast<size_t>(from)];
      values.erase(values.begin() + from);
      values.insert(values.begin() + index, value);
    };
    move(m_rowTops);
    move(m_rowPlaced);
  }
  return true;
}

void CListBodyUI::RemoveAll() {
  m_rowTops.clear();
  m_rowPlaced.clear();
  m_bLazyRows = false;
  // These are row indexes and would point past the end of an emptied list.
  m_iInViewFirst = m_iInViewEnd = m_iPaintHint = 0;
  CVerticalLayoutUI::RemoveAll();
}

// While the layout places the rows, the tops of the last one are out of
// date: rows keep the rectangles they are given.
void CListBodyUI::SetPos(RECT rc, bool needInvalidate) {
  m_bLazyRows = false;
  CVerticalLayoutUI::SetPos(rc, needInvalidate);
}

// Works on the rectangles that the layout has just given the rows, and decides whether scrolling
// may leave rows behind.
void CListBodyUI::ChildrenPlaced() {
  const size_t count = m_items.size();
  m_rowTops.assign(count, 0);
  m_rowPlaced.assign(count, false);
  // Tops are counted from the start of the content, so they stay true at any scroll position. With
  // the body at 100, scrolled by 30, a row at 110 has an origin of 70 and a top of 40.
  const LONG origin = m_rcItem.top - m_szScrollPos.cy;
  bool lazy = true;
  int top = 0;
  // Lets the first row pass the order test wherever it lies.
  LONG lastBottom = INT_MIN;
  for (size_t i = 0; i < count; ++i) {
    CControlUI* item = m_items[i];
    if (item->IsVisible() && !item->IsFloat()) {
      const RECT& pos = item->GetPos();
      top = static_cast<int>(pos.top - origin);
      m_rowPlaced[i] = true;
      // Only rows that can find their own place may trail behind, and
      // only rows in order let a search find those in view.
      IListItemUI* row = AsListItem(item);
      // The index has to agree because CatchUpRow looks a row up by it. One row that fails turns
      // lazy placing off for the whole list.
      if (!row || row->GetIndex() != static_cast<int>(i) || pos.top < lastBottom) lazy = false;
      lastBottom = pos.bottom;
    }
    // A hidden or floating row repeats the top of the last placed one, so the array stays sorted.
    m_rowTops[i] = top;
  }
  m_bLazyRows = lazy;
  // ScrollContent needs this range later to find the rows that leave the view.
  std::tie(m_iInViewFirst, m_iInViewEnd) = RowsInView(m_szScrollPos.cy);
}

// Returns a half-open range of indexes and needs m_rowTops sorted. For tops 0, 20, 40, 60, a
// scroll of 25 and a height of 30 it returns 1 and 3: row 1 is cut at the top and row 2 is the
// last that starts above 55.
std::pair<int, int> CListBodyUI::RowsInView(int y) const {
  const int height = m_rcItem.bottom - m_rcItem.top;
  // The last row starting at or above the top, back to one the layout placed.
  auto first = std::upper_bound(m_rowTops.begin(), m_rowTops.end(), y);
  // upper_bound finds the first row below the edge, so the one before it is wanted; an empty list
  // gives -1, which becomes 0.
  int from = std::max(0, static_cast<int>(first - m_rowTops.begin()) - 1);
  while (from > 0 && !m_rowPlaced[static_cast<size_t>(from)]) --from;
  auto end = std::lower_bound(m_rowTops.begin() + from, m_rowTops.end(), y + height);
  return {from, static_cast<int>(end - m_rowTops.begin())};
}

bool CListBodyUI::Remove(CControlUI* control) { return RemoveAt(IndexOf(control)); }

// Corrects a rectangle that scrolling left behind. It changes pos alone, and only vertically, so
// the row keeps its height.
void CListBodyUI::CatchUpRow(const CControlUI* row, int index, RECT& pos) const {
  if (!m_bLazyRows || index < 0 || index >= ItemCount() || m_rowTops.size() != m_items.size()) return;
  const size_t i = static_cast<size_t>(index);
  // The index is the caller's word; unless that very row sits there and the layout placed it, pos
  // stays as it is.
  if (m_items[i] != row || !m_rowPlaced[i]) return;
  // The reverse of ChildrenPlaced: a body at 100, a top of 40 and a scroll of 30 give 110.
  const LONG top = m_rcItem.top + m_rowTops[i] - m_szScrollPos.cy;
  const LONG dy = top - pos.top;
  pos.top += dy;
  pos.bottom += dy;
}

void CListBodyUI::ScrollContent(SIZE old) {
  // The stored tops describe vertical places of a finished layout, so a pending update or a
  // sideways scroll takes the full path.
  if (IsUpdateNeeded() || old.cx != m_szScrollPos.cx) {
    CVerticalLayoutUI::ScrollContent(old);
    return;
  }
  // A long list is not measured again for every notch of the wheel: its
  // laid-out rows just move along.
  auto place = [this](int i) {
    if (!m_rowPlaced[static_cast<size_t>(i)]) return;
    CControlUI* row = m_items[static_cast<size_t>(i)];
    // Not an empty step: in lazy mode the place comes from the stored top and the new scroll
    // position, and SetPos passes it on to the row's contents.
    row->SetPos(row->GetPos(), false);
  };
  if (m_bLazyRows && m_rowTops.size() == m_items.size()) {
    // m_szScrollPos already holds the new position here; old is the one before.
    auto [first, end] = RowsInView(m_szScrollPos.cy);
    end = std::min(end, ItemCount());
    // Those leaving the view, then those in it; the rest catch up when asked.
    for (int i = m_iInViewFirst; i < std::min(m_iInViewEnd, ItemCount()); ++i) {
      // Leaving rows must be moved too, or their contents would stay where the view still shows
      // them. Going from rows 0 to 4 to rows 3 to 7 places 0, 1 and 2 here, then 3 to 7 below.
      if (i < first || i >= end) place(i);
    }
    for (int i = first; i < end; ++i) place(i);
    m_iInViewFirst = first;
    m_iInViewEnd = end;
  } else {
    // Scrolling down from 0 to 20 gives -20, so the rows move up. Every visible row that does not
    // float is shifted, since none can catch up later.
    const LONG dy = old.cy - m_szScrollPos.cy;
    for (CControlUI* item : m_items) {
      if (!item->IsVisible() || item->IsFloat()) continue;
      RECT rc = item->GetPos();
      item->SetPos({rc.left, rc.top + dy, rc.right, rc.bottom + dy}, false);
    }
  }
  // This path skips the base method, so the scroll bar has to be told the new position here.
  if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetScrollPos(m_szScrollPos.cy);
}

void CListBodyUI::DoEvent(TEventUI& event) {
  // The wheel and keys belong to the owner, which holds the selection and turns the wheel into
  // line steps. They end here even without an owner.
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
  // Without a fixed height the header is as tall as its tallest item.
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
  // The base method is named on purpose: CListUI::AddAt would treat the body as a row and try to
  // put it into itself.
  CVerticalLayoutUI::AddAt(m_pHeader, 0);
  CVerticalLayoutUI::AddAt(m_pList, 1);
  // Stays hidden until AddAt receives a header item.
  m_pHeader->SetVisible(false);
  m_ListInfo.rcTextPadding = {0, 0, 0, 0};
}

LPVOID CListUI::GetInterface(LPCTSTR name) {
  // The result travels as a void pointer, so each name must return exactly the type that callers
  // cast back to; another base could sit at another address.
  if (wcscmp(name, L"List") == 0) return static_cast<CListUI*>(this);
  if (wcscmp(name, L"IList") == 0) return static_cast<IListUI*>(this);
  if (wcscmp(name, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
  return CVerticalLayoutUI::GetInterface(name);
}

CControlUI* CListUI::GetItemAt(int index) const { return m_pList->GetItemAt(index); }

int CListUI::GetItemIndex(CControlUI* control) const {
  // A header is counted among the list's own children, a row among those of the body.
  if (control && IsHeader(control)) return CVerticalLayoutUI::GetItemIndex(control);
  return m_pList->GetItemIndex(control);
}

bool CListUI::SetItemIndex(CControlUI* control, int index) {
  int from = m_pList->GetItemIndex(control);
  if (from < 0 || !m_pList->SetItemIndex(control, index)) return false;
  // Keep the selection on the same row.
  int lo = std::min(from, index), hi = std::max(from, index);
  // The selected row may be the one that moved or one it passed. Moving row 1 to 3 with row 2
  // selected leaves the selection at 1.
  if (m_iCurSel == from) {
    m_iCurSel = index;
  } else if (m_iCurSel >= lo && m_iCurSel <= hi) {
    m_iCurSel += from < index ? -1 : 1;
  }
  // Rows above lo keep their numbers.
  Reindex(lo);
  return true;
}

int CListUI::GetCount() const { return m_pList->GetCount(); }

// Qualified calls: derived lists refuse rows in their overrides but insert
// them through these.
bool CListUI::Add(CControlUI* control) { return CListUI::AddAt(control, CListUI::GetCount()); }

// Sorts by kind: a header replaces the present one, a header item joins the header, and anything
// else becomes a row of the body. The index matters for rows alone.
bool CListUI::AddAt(CControlUI* control, int index) {
  if (!control) return false;
  if (IsHeader(control)) {
    // A skin's own header replaces the built-in one.
    if (m_pHeader != control) {
      CVerticalLayoutUI::Remove(m_pHeader);
      m_pHeader = static_cast<CListHeaderUI*>(control);
      // header="hidden" may come before the skin's header.
      if (m_bHeaderHidden) m_pHeader->SetVisible(false);
      CVerticalLayoutUI::AddAt(m_pHeader, 0);
      // Held to 32, the same limit SetPos keeps when it fills rcColumn.
      m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), 32);
    }
    return true;
  }
  if (control->GetInterface(L"ListHeaderItem")) {
    // The first header item brings the header into view, unless the attribute hid it.
    m_pHeader->SetVisible(!m_bHeaderHidden);
    bool added = m_pHeader->Add(control);
    m_ListInfo.nColumns = std::min(m_pHeader->GetCount(), 32);
    return added;
  }
  // A refused row leaves owner, index and selection untouched.
  if (!m_pList->AddAt(control, index)) return false;
  if (IListItemUI* item = AsListItem(control)) {
    item->SetOwner(this);
    item->SetIndex(index);
  }
  // Inserting at 2 while row 2 is selected makes the selection 3, the same row as before.
  if (m_iCurSel >= index) ++m_iCurSel;
  // The new row got its number above, so counting starts behind it.
  Reindex(index + 1);
  return true;
}

bool CListUI::Remove(CControlUI* control) {
  if (control && IsHeader(control)) return CVerticalLayoutUI::Remove(control);
  // Qualified so that a derived list's override is not entered.
  return CListUI::RemoveAt(m_pList->GetItemIndex(control));
}

bool CListUI::RemoveAt(int index) {
  // Runs first, so an index the body refuses changes neither selection nor numbers.
  if (!m_pList->RemoveAt(index)) return false;
  if (m_iCurSel == index) {
    // The selection ends without a notification.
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

// Rows carry their own index for notifications, alternating backgrounds and CatchUpRow, so it must
// run after any change of order. Controls that are not list items are passed over.
void CListUI::Reindex(int from) {
  for (int i = std::max(from, 0); i < m_pList->GetCount(); ++i) {
    if (IListItemUI* item = AsListItem(m_pList->GetItemAt(i))) item->SetIndex(i);
  }
}

bool CListUI::SelectItem(int index, bool takeFocus, bool triggerEvent) {
  // Selecting the same row again succeeds without a notification.
  if (index == m_iCurSel) return true;
  int old = m_iCurSel;
  // The old row is released before the new one is tested, so a call that fails leaves the list
  // with nothing selected.
  if (IListItemUI* previous = AsListItem(GetItemAt(m_iCurSel))) previous->Select(false);
  m_iCurSel = -1;
  // A negative index is the way to clear the selection; it returns false although the clearing
  // took place.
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

void CListUI::SetPos(RECT rc, bool needInvalidate) {
  // Must come first: the columns below are read from places that this call gives the header items.
  CVerticalLayoutUI::SetPos(rc, needInvalidate);
  // Text rows put their cells under the header's items.
  m_ListInfo.nColumns = 0;
  if (m_pHeader->IsVisible()) {
    for (int i = 0; i < m_pHeader->GetCount() && m_ListInfo.nColumns < 32; ++i) {
      CControlUI* item = m_pHeader->GetItemAt(i);
      // Hidden items take no column, so column numbers count visible items.
      if (!item->IsVisible()) continue;
      RECT pos = item->GetPos();
      m_ListInfo.rcColumn[m_ListInfo.nColumns++] = {pos.left, m_rcItem.top, pos.right, m_rcItem.bottom};
    }
    return;
  }
  // A hidden header still gives the columns: fixed widths from the left,
  // the rest shared by the items without one.
  const int count = std::min(m_pHeader->GetCount(), 32);
  int fixed = 0, shared = 0;
  for (int i = 0; i < count; ++i) {
    int width = m_pHeader->GetItemAt(i)->GetFixedWidth();
    if (width > 0) fixed += width; else ++shared;
  }
  // A list 320 wide with items of 100, 0 and 0 gives a share of 110 to the last two. If the fixed
  // widths exceed the list, the share is 0 and not negative.
  const int share = shared > 0 ? std::max(0, static_cast<int>(m_rcItem.right - m_rcItem.left) - fixed) / shared : 0;
  int left = m_rcItem.left;
  for (int i = 0; i < count; ++i) {
    int width = m_pHeader->GetItemAt(i)->GetFixedWidth();
    if (width <= 0) width = share;
    m_ListInfo.rcColumn[m_ListInfo.nColumns++] = {left, m_rcItem.top, left + width, m_rcItem.bottom};
    left += width;
  }
}

void CListUI::DoEvent(TEventUI& event) {
  // A list closed to the mouse hands mouse events to its parent, so they act on what lies around
  // it.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) m_pParent->DoEvent(event); else CVerticalLayoutUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_KEYDOWN:
      switch (event.chKey) {
        // With nothing selected, Up and Down both pick row 0. At either end the index stays put
        // and SelectItem returns at once.
        case VK_UP: SelectItem(std::max(0, m_iCurSel - 1), true); return;
        // For an empty list this gives -1, which equals the empty selection, so nothing happens.
        case VK_DOWN: SelectItem(std::min(GetCount() - 1, m_iCurSel + 1), true); return;
        case VK_HOME: SelectItem(0, true); return;
        case VK_END: SelectItem(GetCount() - 1, true); return;
        default: break;
      }
      break;
    case UIEVENT_SCROLLWHEEL:
      // A low word of 0 means one line up, anything else one line down; the body does the
      // scrolling.
      if (LOWORD(event.wParam) == 0) m_pList->LineUp(); else m_pList->LineDown();
      return;
    default:
      break;
  }
  CVerticalLayoutUI::DoEvent(event);
}

const CAttributeTable<CListUI>& CListUI::GetAttributeTable() {
  using C = CListUI;
  // Built once, on the first call, and linked to the container's table.
  static const CAttributeTable<C> table(L"List", &CContainerUI::GetAttributeTable(), WithListItemAttributes<C>({
      {L"header", [](C& c, LPCTSTR value) {
         // The wish is stored as well as applied, because AddAt consults it when a header or
         // header item arrives later.
         c.m_bHeaderHidden = wcscmp(value, L"hidden") == 0;
         return c.m_pHeader->SetVisible(!c.m_bHeaderHidden), false;
       }},
      // The items scroll, not the list.
      {L"vscrollbar", [](C& c, LPCTSTR value) {
         // EnableScrollBar sets both bars together, so the present state of the other one is
         // passed back unchanged.
         return c.m_pList->EnableScrollBar(ParseBool(value), c.m_pList->IsHScrollEnabled()), true;
       }},
      {L"hscrollbar", [](C& c, LPCTSTR value) {
         return c.m_pList->EnableScrollBar(c.m_pList->IsVScrollEnabled(), ParseBool(value)), true;
       }},
      {L"vscrollbarstyle", [](C& c, LPCTSTR value) { return c.m_pList->SetAttribute(L"vscrollbarstyle", value), true; }},
      {L"hscrollbarstyle", [](C& c, LPCTSTR value) { return c.m_pList->SetAttribute(L"hscrollbarstyle", value), true; }},
      {L"multiexpanding", [](C& c, LPCTSTR value) { return c.m_ListInfo.bMultiExpandable = ParseBool(value), false; }},
      // Between the rows of a list, not a splitter's strip.
      {L"sepheight", [](C& c, LPCTSTR value) { return c.m_pList->SetChildPadding(ParseInt(value)), true; }},
  }));
  return table;
}

void CListUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  // Names that the table does not take go on to the base class.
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
      // The font is the list's, not the row's own; without an owner, -1 is asked for, and the
      // default font steps in if nothing is found.
      int index = m_pOwner ? m_pOwner->GetListInfo()->nFont : -1;
      font = m_pManager->GetFont(index);
      if (!font) font = m_pManager->GetDefaultFontInfo();
    }
    // Leaves 8 pixels beyond the text line: a line of 16 gives a row of 24.
    size.cy = GetTextMeasurer()->LineHeight(font) + 8;
  }
  (void)available;
  return size;
}

// A selected row without a selected color may still take the hot one before the normal one. The 0
// for a missing list is not drawn, as PaintCell stops on the same condition.
DWORD CListLabelElementUI::StateTextColor() const {
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  if (!info) return 0;
  if (!IsEnabled()) {
    if (info->dwDisabledTextColor) return info->dwDisabledTextColor;
    return m_pManager ? m_pManager->GetDefaultDisabledColor() : info->dwTextColor;
  }
  if (m_bSelected && info->dwSelectedTextColor) return info->dwSelectedTextColor;
  if (m_bHot && info->dwHotTextColor) return info->dwHotTextColor;
  return info->dwTextColor;
}

void CListLabelElementUI::PaintCell(HDC hDC, RECT rc, LPCTSTR text, DWORD color) {
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  if (!info || !text || !*text || !m_pManager) return;
  rc.left += info->rcTextPadding.left;
  rc.top += info->rcTextPadding.top;
  rc.right -= info->rcTextPadding.right;
  rc.bottom -= info->rcTextPadding.bottom;
  // Padding can use up a narrow cell; such a cell draws nothing.
  if (rc.right <= rc.left || rc.bottom <= rc.top) return;
  // Rows show one line, and an ampersand is drawn as it is and does not underline the next letter.
  UINT style = info->uTextStyle | DT_SINGLELINE | DT_NOPREFIX;
  if (info->bShowHtml) {
    int links = 0;
    CRenderEngine::DrawHtmlText(hDC, m_pManager, rc, text, color, nullptr, nullptr, links, style);
  } else {
    CRenderEngine::DrawText(hDC, m_pManager, rc, text, color, info->nFont, style);
  }
}

void CListLabelElementUI::PaintText(HDC hDC) {
  CDuiString text = GetText();
  PaintCell(hDC, m_rcItem, text, StateTextColor());
}

void CListTextElementUI::PaintText(HDC hDC) {
  TListInfoUI* info = m_pOwner ? m_pOwner->GetListInfo() : nullptr;
  // Without columns the whole row is painted as one text.
  if (!info || info->nColumns == 0) {
    CListLabelElementUI::PaintText(hDC);
    return;
  }
  DWORD color = StateTextColor();
  for (int i = 0; i < info->nColumns; ++i) {
    // Left and right come from the header's column, top and bottom from this row, since the stored
    // column spans the whole list.
    RECT cell{info->rcColumn[i].left, m_rcItem.top, info->rcColumn[i].right, m_rcItem.bottom};
    CDuiRect clipped;
    // Columns outside the area being repainted are skipped before their text is fetched.
    if (!clipped.Intersect(cell, m_rcPaint)) continue;
    // Plain text keeps to its rectangle by itself; mark-up gets the cell.
    CRenderClip clip;
    // The clip object belongs to one pass of the loop, so a cell's clip does not carry over to the
    // next.
    if (info->bShowHtml) CRenderClip::GenerateClip(hDC, clipped, clip);
    CDuiString text = GetText(i);
    PaintCell(hDC, cell, text, color);
  }
}

LPVOID CListTextElementUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"ListTextElement") == 0) return this;
  return CListLabelElementUI::GetInterface(name);
}

CDuiString CListTextElementUI::GetText(int column) const {
  // The callback takes a row that is not const, while this method is const.
  auto* self = const_cast<CListTextElementUI*>(this);
  // The owner list's callback, when there is one, supplies the texts.
  if (m_pOwner) {
    CControlUI* ownerControl = nullptr;
    // The owner interface offers no callback here, so the parents are searched for the nearest
    // list; the row's direct parent is usually the body.
    for (CControlUI* p = m_pParent; p; p = p->GetParent()) {
      if (p->GetInterface(L"IList")) {
        ownerControl = p;
        break;
      }
    }
    if (ownerControl) {
      auto* ilist = static_cast<IListUI*>(ownerControl->GetInterface(L"IList"));
      // A callback, once set, replaces the stored texts completely; m_texts is not consulted as a
      // fallback.
      if (IListCallbackUI* callback = ilist->GetTextCallback()) {
        LPCTSTR text = callback->GetItemText(self, m_iIndex, column);
        return CDuiString(text);
      }
    }
  }
  // A column that was not set reads as empty, and PaintCell then draws nothing for it.
  if (column < 0 || column >= static_cast<int>(m_texts.size())) return CDuiString();
  return m_texts[static_cast<size_t>(column)];
}

void CListTextElementUI::SetText(int column, LPCTSTR text) {
  if (column < 0 || column >= 32) return;
  // Grows just far enough: setting column 3 first makes four entries, the first three empty.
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
// stack left to right. A row outside what its list shows keeps its
// children where they were: they are laid out when it scrolls into view,
// so scrolling a long list costs the visible rows only.
void CListContainerElementUI::SetPos(RECT rc, bool needInvalidate) {
  // The shortcut applies inside a list's body; under another parent the row is laid out at once.
  if (m_pParent && m_pParent->GetInterface(L"ListBody")) {
    const RECT& view = m_pParent->GetPos();
    // Touching an edge counts as outside: in a view of 0 to 100, a row at 100 to 120 is put off.
    if (rc.bottom <= view.top || rc.top >= view.bottom) {
      // The row's own rectangle is still kept, so its place in the list stays known while its
      // children wait.
      CControlUI::SetPos(rc, false);
      m_bLayoutDeferred = true;
      return;
    }
  }
  m_bLayoutDeferred = false;
  LayoutLinear(rc, false);
  if (needInvalidate) InvalidateListRow(this);
}

LPVOID CComboUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"Combo") == 0) return static_cast<CComboUI*>(this);
  if (wcscmp(name, L"IListOwner") == 0) return static_cast<IListOwnerUI*>(this);
  return CContainerUI::GetInterface(name);
}

CDuiString CComboUI::GetText() const {
  // With no row selected the box shows an empty text.
  CControlUI* selected = GetItemAt(m_iCurSel);
  return selected ? selected->GetText() : CDuiString();
}

// The drop window works on this combo, so it is dismissed before the combo goes.
CComboUI::~CComboUI() { CloseDropDown(); }

void CComboUI::CloseDropDown() {
  if (m_pWindow) m_pWindow->Dismiss();
}

CControlUI* CComboUI::FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags) {
  // A hit test stops at the box, because the rows are placed for the drop list. Other searches
  // still reach the rows.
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
  // Starts at the new row itself, which has no number yet, unlike in CListUI::AddAt.
  Reindex(index);
  return true;
}

bool CComboUI::Remove(CControlUI* control) { return RemoveAt(GetItemIndex(control)); }

bool CComboUI::RemoveAt(int index) {
  CloseDropDown();
  if (!CContainerUI::RemoveAt(index)) return false;
  // Removing the selected row clears the selection without a notification; a row further up shifts
  // it by one.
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
  // A second call while the list is open succeeds without another window or notification.
  if (m_pWindow) return true;
  m_pWindow = CComboWnd::Open(this);
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_DROPDOWN);
  return true;
}

// The focus argument has no name because it is ignored. Unlike the list, the combo does not test
// whether the row is visible or enabled.
bool CComboUI::SelectItem(int index, bool, bool triggerEvent) {
  if (index == m_iCurSel) return true;
  int old = m_iCurSel;
  if (IListItemUI* previous = AsListItem(GetItemAt(m_iCurSel))) previous->Select(false);
  // As in the list, a failed choice leaves nothing selected.
  m_iCurSel = -1;
  IListItemUI* item = AsListItem(GetItemAt(index));
  if (!item || !item->Select(true)) return false;
  m_iCurSel = index;
  // The box shows the selected row's text, so it must be painted again.
  Invalidate();
  if (triggerEvent && m_pManager)
    m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMSELECT, static_cast<WPARAM>(m_iCurSel), static_cast<LPARAM>(old));
  return true;
}

void CComboUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_BUTTONUP) {
    m_bPushed = false;
    Invalidate();
    // Uses up one release of the button without opening the list; the flag is cleared so that the
    // next click works again.
    if (m_bSwallowClick) {
      m_bSwallowClick = false;
      return;
    }
    // Dragging off the box before letting go cancels the click.
    if (CDuiRect(m_rcItem).Contains(event.ptMouse)) Activate();
    return;
  }
  if (event.Type == UIEVENT_KEYDOWN) {
    // The arrows change the selection without opening the list. From no selection both pick row 0.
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

}  // namespace Trostel
