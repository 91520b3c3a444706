/*
 * Holds child controls, lays them out and scrolls them. Each layout first measures its children,
 * takes away room for a scroll bar when they do not fit, and measures again; SetScrollExtent then
 * fixes range and position, and only after that are the children placed, shifted by the scroll
 * position. Scrolling goes through SetScrollPos, which clamps, lays out again and notifies.
 * Requests that need a fresh layout, such as showing a child or going to the end, are stored and
 * carried out by the next one. The container owns its children and its two bars. Linear, tile and
 * tab layouts build on these steps.
 */
#include "trostel/Container.h"

#include <algorithm>
#include <cstring>

#include "trostel/PaintManager.h"
#include "trostel/ScrollBar.h"

namespace Trostel {

namespace {

// Callback for FindSubControl; data must be the name it passes, a null-terminated string.
CControlUI* FindByName(CControlUI* control, LPVOID data) {
  return control->GetName() == static_cast<LPCTSTR>(data) ? control : nullptr;
}

// The minimum wins when the limits contradict each other: with minimum 10 and maximum 5 the result
// is 10.
int Clamp(int value, int minimum, int maximum) { return std::max(minimum, std::min(value, maximum)); }

// One child of a linear layout along its main axis.
struct Slot {
  CControlUI* control;
  int size;  // along the main axis; 0 = share the rest
  int minSize, maxSize, padBefore, padAfter;
  // True once the size is final, either because the child asked for one or because ShareRest held
  // it at a limit.
  bool fixed;
};

// The visible, non-floating children with the sizes they ask for. `used`
// receives the space of the fixed sizes, the paddings and the gaps;
// `adjustable` the number of children that share the rest.
std::vector<Slot> MeasureSlots(const std::vector<CControlUI*>& items, SIZE avail, bool vertical, int childPadding,
                               int& used, int& adjustable) {
  std::vector<Slot> slots;
  slots.reserve(items.size());
  used = 0;
  adjustable = 0;
  for (auto* item : items) {
    if (!item->IsVisible() || item->IsFloat()) continue;
    SIZE sz = item->EstimateSize(avail);
    RECT pad = item->GetPadding();
    Slot s{item,
           vertical ? sz.cy : sz.cx,
           vertical ? item->GetMinHeight() : item->GetMinWidth(),
           vertical ? item->GetMaxHeight() : item->GetMaxWidth(),
           vertical ? pad.top : pad.left,
           vertical ? pad.bottom : pad.right,
           false};
    s.fixed = s.size > 0;
    // A size of 0 or less means the child asked for none; only a real size is clamped here, while
    // the others meet their limits in ShareRest.
    if (s.fixed) {
      s.size = Clamp(s.size, s.minSize, s.maxSize);
      used += s.size;
    } else {
      ++adjustable;
    }
    // Paddings count for sharing children too, so the rest that ShareRest divides is free of them.
    used += s.padBefore + s.padAfter;
    slots.push_back(s);
  }
  if (!slots.empty()) used += static_cast<int>(slots.size() - 1) * childPadding;
  return slots;
}

// Shares what is left among the adjustable children; one held at its
// minimum or maximum leaves the others a new share. Returns the length of
// the whole row.
int ShareRest(std::vector<Slot>& slots, int mainAvail, int used, int adjustable, int childPadding) {
  // Example: 300 available, 60 used and three sharing children leave 240, so 80 each. If one may
  // be at most 50, it is held there and the other two get 190 / 2 = 95.
  int rest = std::max(0, mainAvail - used);
  bool settled = false;
  while (adjustable > 0 && !settled) {
    settled = true;
    int share = rest / adjustable;
    for (auto& s : slots) {
      if (s.fixed) continue;
      int clamped = Clamp(share, s.minSize, s.maxSize);
      if (clamped != share) {
        s.size = clamped;
        s.fixed = true;
        rest = std::max(0, rest - clamped);
        --adjustable;
        settled = false;
        // Starts over with the new share, because a child that accepted the old one may now hit a
        // limit. Each restart fixes one more slot, so the loop ends.
        break;
      }
    }
  }
  int share = adjustable > 0 ? rest / adjustable : 0;
  int remainder = adjustable > 0 ? rest - share * adjustable : 0;
  int total = 0;
  for (auto& s : slots) {
    // The last sharing child takes what the division left over, so no pixel is lost: 100 among
    // three gives 33, 33 and 34.
    if (!s.fixed) s.size = share + (--adjustable == 0 ? remainder : 0);
    total += s.size + s.padBefore + s.padAfter;
  }
  if (!slots.empty()) total += static_cast<int>(slots.size() - 1) * childPadding;
  // May be larger than mainAvail when fixed sizes or minimums do not fit; LayoutLinear takes that
  // as the sign to scroll.
  return total;
}

// Places the slots one after the other from `cursor` on; across the axis a
// child takes its own size or, without one, the whole content.
void PlaceSlots(const std::vector<Slot>& slots, RECT content, SIZE avail, bool vertical, int cursor,
                int childPadding) {
  const int crossAvail = vertical ? content.right - content.left : content.bottom - content.top;
  for (const auto& s : slots) {
    SIZE sz = s.control->EstimateSize(avail);
    RECT pad = s.control->GetPadding();
    int cross = vertical ? sz.cx : sz.cy;
    int crossPadBefore = vertical ? pad.left : pad.top;
    int crossPadAfter = vertical ? pad.right : pad.bottom;
    if (cross == 0) cross = crossAvail - crossPadBefore - crossPadAfter;
    cross = Clamp(cross, vertical ? s.control->GetMinWidth() : s.control->GetMinHeight(),
                  vertical ? s.control->GetMaxWidth() : s.control->GetMaxHeight());
    // Comes after the minimum and maximum, so a child is cut to the space across even when its
    // minimum is larger.
    cross = std::min(cross, std::max(0, crossAvail - crossPadBefore - crossPadAfter));
    cursor += s.padBefore;
    RECT pos;
    if (vertical) {
      pos = {content.left + crossPadBefore, cursor, content.left + crossPadBefore + cross, cursor + s.size};
    } else {
      pos = {cursor, content.top + crossPadBefore, cursor + s.size, content.top + crossPadBefore + cross};
    }
    // No repaint per child; the layout's caller invalidates once for the whole container.
    s.control->SetPos(pos, false);
    // Example: cursor 10, padding 2 before and 3 after, size 20, gap 5. The child lies from 12 to
    // 32 and the next one starts counting at 40.
    cursor += s.size + s.padAfter + childPadding;
  }
}


}  // namespace

// Deletes the children still held, whatever m_bAutoDestroy says; one that should outlive the
// container has to be removed first, with that flag off.
CContainerUI::~CContainerUI() {
  for (auto* item : m_items) delete item;
  delete m_pVerticalScrollBar;
  delete m_pHorizontalScrollBar;
}

// The casts matter: the result is a void pointer, and the IContainerUI part may lie at another
// address than the object. A caller must cast back to exactly the type it named.
LPVOID CContainerUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"IContainer") == 0) return static_cast<IContainerUI*>(this);
  if (wcscmp(name, L"Container") == 0) return static_cast<CContainerUI*>(this);
  return CControlUI::GetInterface(name);
}

// Gives null for an index out of range, so the -1 of IndexOf can be passed on: Remove of a
// stranger ends in RemoveAt(-1) and returns false.
CControlUI* CContainerUI::ItemAt(int index) const {
  if (index < 0 || index >= ItemCount()) return nullptr;
  return m_items[static_cast<size_t>(index)];
}

int CContainerUI::IndexOf(CControlUI* control) const {
  auto it = std::find(m_items.begin(), m_items.end(), control);
  return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

CControlUI* CContainerUI::GetItemAt(int index) const { return ItemAt(index); }

int CContainerUI::GetItemIndex(CControlUI* control) const { return IndexOf(control); }

// The index is the place after the move. In A, B, C, moving A to 2 erases it first and inserts it
// behind C, giving B, C, A.
bool CContainerUI::SetItemIndex(CControlUI* control, int index) {
  int from = IndexOf(control);
  if (from < 0 || index < 0 || index >= ItemCount()) return false;
  m_items.erase(m_items.begin() + from);
  m_items.insert(m_items.begin() + index, control);
  NeedUpdate();
  return true;
}

bool CContainerUI::Add(CControlUI* control) { return AddAt(control, ItemCount()); }

// Takes ownership when it returns true; on false the control is still the caller's. An index equal
// to the count appends. Before the container has a manager the child gets just its parent, and
// SetManager passes the manager on later.
bool CContainerUI::AddAt(CControlUI* control, int index) {
  if (!control || index < 0 || index > ItemCount()) return false;
  if (m_pManager) {
    control->SetManager(m_pManager, this, true);
    m_pManager->InitControls(control, this);
  } else {
    control->SetManager(nullptr, this, false);
  }
  // Uses the inherited flag, so the child's own visible setting survives until the container is
  // shown.
  if (!IsVisible()) control->SetInternVisible(false);
  m_items.insert(m_items.begin() + index, control);
  NeedUpdate();
  return true;
}

// With a manager the deletion is put off, because the control may be removed from within its own
// event handler and still be in use further up the call stack. With auto-destroy off, the caller
// has to delete the control.
void CContainerUI::DestroyRemoved(CControlUI* control) {
  if (!m_bAutoDestroy) return;
  if (m_pManager) {
    m_pManager->AddDelayedCleanup(control);
  } else {
    delete control;
  }
}

bool CContainerUI::Remove(CControlUI* control) { return CContainerUI::RemoveAt(IndexOf(control)); }

bool CContainerUI::RemoveAt(int index) {
  CControlUI* control = ItemAt(index);
  if (!control) return false;
  // The control may be deleted below, and the next layout would otherwise follow a dangling
  // pointer.
  if (m_pEnsureVisiblePending == control) m_pEnsureVisiblePending = nullptr;
  m_items.erase(m_items.begin() + index);
  NeedUpdate();
  DestroyRemoved(control);
  return true;
}

void CContainerUI::RemoveAll() {
  std::vector<CControlUI*> items;
  // The list is emptied before the first child goes, so code that runs during the clean-up does
  // not meet half-destroyed children here.
  items.swap(m_items);
  for (auto* item : items) DestroyRemoved(item);
  m_szScrollPos = {0, 0};
  m_pEnsureVisiblePending = nullptr;
  m_bScrollEndPending = false;
  NeedUpdate();
}

void CContainerUI::SetInset(RECT rc) {
  m_rcInset = rc;
  NeedUpdate();
}

void CContainerUI::SetChildPadding(int padding) {
  m_iChildPadding = padding;
  NeedUpdate();
}

// Passes IsVisible() on rather than the argument, since the container may still be hidden through
// its own parent. The base call has to come first so that IsVisible() already gives the new state.
void CContainerUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  CControlUI::SetVisible(visible);
  for (auto* item : m_items) item->SetInternVisible(IsVisible());
  for (auto* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
    if (bar) bar->SetInternVisible(IsVisible());
}

void CContainerUI::SetInternVisible(bool visible) {
  CControlUI::SetInternVisible(visible);
  for (auto* item : m_items) item->SetInternVisible(IsVisible());
  for (auto* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
    if (bar) bar->SetInternVisible(IsVisible());
}

// Hands the state to the bars but leaves the children's own flags alone.
void CContainerUI::SetEnabled(bool enable) {
  CControlUI::SetEnabled(enable);
  for (auto* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
    if (bar) bar->SetEnabled(enable);
}

void CContainerUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  for (auto* item : m_items) item->SetManager(manager, this, init);
  CControlUI::SetManager(manager, parent, init);
  for (auto* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar})
    if (bar) bar->SetManager(manager, this, init);
  // The default bar styles come from the manager, so they can be applied only now, after the bars
  // know it too.
  if (manager) ApplyScrollBarStyles();
}

const CAttributeTable<CContainerUI>& CContainerUI::GetAttributeTable() {
  using C = CContainerUI;
  static const CAttributeTable<C> table(L"Container", &CControlUI::GetAttributeTable(), {
      {L"inset", [](C& c, LPCTSTR value) { return c.SetInset(ParseRect(value)), false; }},
      {L"childpadding", [](C& c, LPCTSTR value) { return c.SetChildPadding(ParseInt(value)), false; }},
      {L"mousechild", [](C& c, LPCTSTR value) { return c.SetMouseChildEnabled(ParseBool(value)), false; }},
      {L"vscrollbar", [](C& c, LPCTSTR value) { return c.EnableScrollBar(ParseBool(value), c.m_bHScroll), false; }},
      {L"hscrollbar", [](C& c, LPCTSTR value) { return c.EnableScrollBar(c.m_bVScroll, ParseBool(value)), false; }},
      {L"vscrollbarstyle", [](C& c, LPCTSTR value) {
         // The style text is kept, not just applied, so a skin may name it before or after the
         // attribute that makes the bar: EnableScrollBar applies it again.
         if (!c.m_pScrollBarStyles) c.m_pScrollBarStyles = std::make_unique<std::pair<CDuiString, CDuiString>>();
         c.m_pScrollBarStyles->first = value;
         return c.ApplyScrollBarStyles(), false;
       }},
      {L"hscrollbarstyle", [](C& c, LPCTSTR value) {
         if (!c.m_pScrollBarStyles) c.m_pScrollBarStyles = std::make_unique<std::pair<CDuiString, CDuiString>>();
         c.m_pScrollBarStyles->second = value;
         return c.ApplyScrollBarStyles(), false;
       }},
  });
  return table;
}

void CContainerUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CControlUI::SetAttribute(name, value);
}

RECT CContainerUI::ContentRect(RECT rc) const {
  rc.left += m_rcInset.left;
  rc.top += m_rcInset.top;
  rc.right -= m_rcInset.right;
  rc.bottom -= m_rcInset.bottom;
  // Insets larger than the rectangle give an empty area, not an inverted one: width 10 with insets
  // of 8 on both sides gives left 8 and right 8.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  return rc;
}

// A floating child lies at its fixed offset from the corner of the given area and takes no room
// from its siblings; it is not cut to the area.
void CContainerUI::SetFloatPos(CControlUI* control, const RECT& rc) {
  SIZE xy = control->GetFixedXY();
  SIZE size = control->EstimateSize({rc.right - rc.left, rc.bottom - rc.top});
  RECT pos{rc.left + xy.cx, rc.top + xy.cy, rc.left + xy.cx + size.cx, rc.top + xy.cy + size.cy};
  control->SetPos(pos, false);
}

// Overlay: every child gets the whole content area (less its padding).
void CContainerUI::SetPos(RECT rc, bool needInvalidate) {
  CControlUI::SetPos(rc, needInvalidate);
  RECT content = ContentRect(m_rcItem);
  for (auto* item : m_items) {
    // Hidden children keep their old rectangle until a layout finds them visible.
    if (!item->IsVisible()) continue;
    if (item->IsFloat()) {
      SetFloatPos(item, content);
      continue;
    }
    RECT pad = item->GetPadding();
    item->SetPos({content.left + pad.left, content.top + pad.top, content.right - pad.right,
                  content.bottom - pad.bottom},
                 false);
  }
}

// Shared by the vertical and horizontal layouts. The order is fixed: measure, make room for the
// bar, set the scroll extent, place, then scroll to a waiting child. It does not repaint; the
// SetPos methods that call it do.
void CContainerUI::LayoutLinear(RECT rc, bool vertical) {
  CControlUI::SetPos(rc, false);
  const RECT full = ContentRect(m_rcItem);
  RECT content = full;
  int mainAvail = 0, total = 0;
  SIZE avail{0, 0};
  std::vector<Slot> slots;
  auto measure = [&] {
    mainAvail = vertical ? content.bottom - content.top : content.right - content.left;
    avail = {content.right - content.left, content.bottom - content.top};
    int used = 0, adjustable = 0;
    slots = MeasureSlots(m_items, avail, vertical, m_iChildPadding, used, adjustable);
    total = ShareRest(slots, mainAvail, used, adjustable, m_iChildPadding);
  };
  measure();
  // Content longer than the view makes room for the bar and is measured
  // again in what is left across.
  const bool scrolls = vertical ? m_bVScroll : m_bHScroll;
  if (scrolls && total > mainAvail) {
    // Takes off the bar along the main axis alone. With a bar 9 thick, a vertical layout 200 wide
    // measures again at 191, where a child whose height depends on its width may ask for more.
    RECT less = ContentLessBars(full, vertical, !vertical);
    // Without a bar, or with one of no thickness, nothing changed and the first measurement
    // stands.
    if (less.left != content.left || less.top != content.top || less.right != content.right ||
        less.bottom != content.bottom) {
      content = less;
      measure();
    }
  }
  // An axis that does not scroll reports 0, which gives it a range and a position of 0.
  SetScrollExtent(content, vertical ? SIZE{0, scrolls ? total : 0} : SIZE{scrolls ? total : 0, 0});
  // A bar shown or hidden just now asked for this very layout again.
  m_bUpdateNeeded = false;
  // Read after SetScrollExtent, which may just have clamped the position to a shorter content.
  const int offset = vertical ? m_szScrollPos.cy : m_szScrollPos.cx;

  // Scrolling is only a shifted start: content top 10 and position 40 put the first child's slot
  // at -30.
  PlaceSlots(slots, content, avail, vertical, (vertical ? content.top : content.left) - offset, m_iChildPadding);
  for (auto* item : m_items) {
    if (item->IsVisible() && item->IsFloat()) SetFloatPos(item, content);
  }
  ChildrenPlaced();
  // Has to be last: it compares the child's new rectangle with the view and may scroll, which runs
  // this layout again.
  ApplyPendingScroll();
}

// Removes the strips for the bars that exist; the caller decides which ones count. The result can
// shrink to nothing but does not turn inside out.
RECT CContainerUI::ContentLessBars(RECT content, bool vertical, bool horizontal) const {
  if (vertical && m_pVerticalScrollBar)
    content.right = std::max(content.left, content.right - m_pVerticalScrollBar->GetThickness());
  if (horizontal && m_pHorizontalScrollBar)
    content.bottom = std::max(content.top, content.bottom - m_pHorizontalScrollBar->GetThickness());
  return content;
}

// Expects content to be the view already without the bars. The range is what does not fit: 500 of
// content in a view of 300 gives 200.
void CContainerUI::SetScrollExtent(RECT content, SIZE extent) {
  m_szScrollRange.cx = m_bHScroll ? std::max(0, static_cast<int>(extent.cx) - (content.right - content.left)) : 0;
  m_szScrollRange.cy = m_bVScroll ? std::max(0, static_cast<int>(extent.cy) - (content.bottom - content.top)) : 0;
  // EndDown was called before this layout; now that the range is right, the position can go to its
  // end.
  if (m_bScrollEndPending) {
    m_bScrollEndPending = false;
    m_szScrollPos.cy = m_szScrollRange.cy;
  }
  // Content may have shrunk since the last layout: position 200 with a new range of 50 becomes 50.
  m_szScrollPos.cx = Clamp(m_szScrollPos.cx, 0, m_szScrollRange.cx);
  m_szScrollPos.cy = Clamp(m_szScrollPos.cy, 0, m_szScrollRange.cy);
  if (CScrollBarUI* bar = m_pVerticalScrollBar) {
    bar->SetVisible(m_szScrollRange.cy > 0);
    bar->SetScrollRange(m_szScrollRange.cy);
    bar->SetScrollPos(m_szScrollPos.cy);
    // The bar goes just outside the content, into the strip ContentLessBars took off. It can still
    // be invisible here when the container itself is hidden.
    if (bar->IsVisible())
      bar->SetPos({content.right, content.top, content.right + bar->GetThickness(), content.bottom}, false);
  }
  if (CScrollBarUI* bar = m_pHorizontalScrollBar) {
    bar->SetVisible(m_szScrollRange.cx > 0);
    bar->SetScrollRange(m_szScrollRange.cx);
    bar->SetScrollPos(m_szScrollPos.cx);
    if (bar->IsVisible())
      bar->SetPos({content.left, content.bottom, content.right, content.bottom + bar->GetThickness()}, false);
  }
}

void CContainerUI::ApplyPendingScroll() {
  CControlUI* pending = m_pEnsureVisiblePending;
  // Cleared before the call, because EnsureVisible can start a new layout that comes back here.
  m_pEnsureVisiblePending = nullptr;
  if (pending) EnsureVisible(pending);
}

// Creates or deletes each bar to match the flags, so calling it again with the same values keeps
// the bars. A pointer to a bar must not be held across a call that turns it off.
void CContainerUI::EnableScrollBar(bool vertical, bool horizontal) {
  m_bVScroll = vertical;
  m_bHScroll = horizontal;
  // Takes the member pointer by reference, so that a new bar is stored and a deleted one is reset
  // to null.
  auto keep = [this](CScrollBarUI*& bar, bool wanted, bool isHorizontal) {
    if (wanted && !bar) {
      bar = new CScrollBarUI;
      bar->SetOwner(this);
      bar->SetHorizontal(isHorizontal);
      // Stays hidden until SetScrollExtent finds something to scroll.
      bar->SetVisible(false);
      bar->SetManager(m_pManager, this, m_pManager != nullptr);
      if (!IsVisible()) bar->SetInternVisible(false);
    } else if (!wanted && bar) {
      delete bar;
      bar = nullptr;
    }
  };
  keep(m_pVerticalScrollBar, vertical, false);
  keep(m_pHorizontalScrollBar, horizontal, true);
  ApplyScrollBarStyles();
  NeedUpdate();
}

// Window defaults first, the container's own style second, so the own style wins where both set an
// attribute. Without a manager just the own style applies; SetManager calls this again.
void CContainerUI::ApplyScrollBarStyles() {
  auto apply = [this](CScrollBarUI* bar, LPCTSTR defaultName, const CDuiString* style) {
    if (!bar) return;
    if (m_pManager) {
      if (LPCTSTR defaults = m_pManager->GetDefaultAttributeList(defaultName)) bar->ApplyAttributeList(defaults);
    }
    if (style && !style->IsEmpty()) bar->ApplyAttributeList(*style);
  };
  apply(m_pVerticalScrollBar, L"VScrollBar", m_pScrollBarStyles ? &m_pScrollBarStyles->first : nullptr);
  apply(m_pHorizontalScrollBar, L"HScrollBar", m_pScrollBarStyles ? &m_pScrollBarStyles->second : nullptr);
}

// The bar's own line size comes first, then the default font's line height plus 8, so 16 gives 24.
// Without a manager there is no font to ask and a constant serves.
int CContainerUI::GetScrollLineSize(bool horizontal) const {
  CScrollBarUI* bar = horizontal ? m_pHorizontalScrollBar : m_pVerticalScrollBar;
  if (bar && bar->GetLineSize() > 0) return bar->GetLineSize();
  if (!m_pManager) return kScrollLine;
  return GetTextMeasurer()->LineHeight(m_pManager->GetDefaultFontInfo()) + 8;
}

// A page is the view less one line, so a line of context stays in sight.
int CContainerUI::GetScrollPageSize(bool horizontal) const {
  // A bar takes room only while its range is above 0, which is also when SetScrollExtent shows it.
  RECT content = ContentLessBars(ContentRect(m_rcItem), m_szScrollRange.cy > 0, m_szScrollRange.cx > 0);
  int view = horizontal ? content.right - content.left : content.bottom - content.top;
  int line = GetScrollLineSize(horizontal);
  // A view of 300 with lines of 24 pages by 276. A view of 30 would leave 6, so the page is held
  // at one line.
  return std::max(line, view - line);
}

// The paging methods may overshoot either end; SetScrollPos clamps the result.
void CContainerUI::PageUp() { SetScrollPos({m_szScrollPos.cx, m_szScrollPos.cy - GetScrollPageSize()}); }

void CContainerUI::PageDown() { SetScrollPos({m_szScrollPos.cx, m_szScrollPos.cy + GetScrollPageSize()}); }

void CContainerUI::PageLeft() { SetScrollPos({m_szScrollPos.cx - GetScrollPageSize(true), m_szScrollPos.cy}); }

void CContainerUI::PageRight() { SetScrollPos({m_szScrollPos.cx + GetScrollPageSize(true), m_szScrollPos.cy}); }

void CContainerUI::EndDown() {
  // The range still belongs to the old layout, for instance just after a child was added. The flag
  // lets the next layout go to the new end; the call below moves to the end known now.
  if (IsUpdateNeeded()) m_bScrollEndPending = true;
  SetScrollPos({m_szScrollPos.cx, m_szScrollRange.cy});
}

void CContainerUI::SetScrollPos(SIZE pos) {
  pos.cx = Clamp(pos.cx, 0, m_szScrollRange.cx);
  pos.cy = Clamp(pos.cy, 0, m_szScrollRange.cy);
  // No movement means no layout and no notification, so scrolling on at either end stays silent.
  if (pos.cx == m_szScrollPos.cx && pos.cy == m_szScrollPos.cy) return;
  const SIZE old = m_szScrollPos;
  m_szScrollPos = pos;
  // The children move inside this container: its rectangle is all that
  // changes on screen.
  ScrollContent(old);
  if (m_pManager && IsVisible()) m_pManager->Invalidate(m_rcItem);
  // Sent last, when the children are already at their new places.
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_SCROLL);
}

// Laying out at the same rectangle is enough here, since the layout reads m_szScrollPos itself.
// The old position is passed for overrides that can use it.
void CContainerUI::ScrollContent(SIZE) { SetPos(m_rcItem, false); }

// Works for direct children and scrolls vertically by the smallest step: in a view from 0 to 300,
// a child from 320 to 350 moves the position by 50, and one starting at -20 by -20.
void CContainerUI::EnsureVisible(CControlUI* control) {
  if (!control || IndexOf(control) < 0) return;
  if (IsUpdateNeeded()) {
    // Its position is not known before the layout.
    m_pEnsureVisiblePending = control;
    return;
  }
  RECT content = ContentLessBars(ContentRect(m_rcItem), m_szScrollRange.cy > 0, m_szScrollRange.cx > 0);
  RECT pos = control->GetPos();
  int dy = 0;
  if (pos.top < content.top) dy = pos.top - content.top;
  else if (pos.bottom > content.bottom) dy = pos.bottom - content.bottom;
  if (dy != 0) SetScrollPos({m_szScrollPos.cx, m_szScrollPos.cy + dy});
}

void CContainerUI::DoEvent(TEventUI& event) {
  // A low word of 0 means up or left, anything else down or right. The vertical axis goes first,
  // and the wheel moves the horizontal one when there is nothing to scroll vertically. The event
  // is used up even at the end of the range.
  if (event.Type == UIEVENT_SCROLLWHEEL) {
    if (m_bVScroll && m_szScrollRange.cy > 0) {
      if (LOWORD(event.wParam) == 0) LineUp(); else LineDown();
      return;
    }
    if (m_bHScroll && m_szScrollRange.cx > 0) {
      if (LOWORD(event.wParam) == 0) LineLeft(); else LineRight();
      return;
    }
  }
  CControlUI::DoEvent(event);
}

// Asks the container itself first or last, depending on UIFIND_ME_FIRST, and returns the first
// match. For a hit test data must point to a POINT, and a point outside this rectangle rules out
// the children too, so scrolled-out parts cannot be hit.
CControlUI* CContainerUI::FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  if ((flags & UIFIND_HITTEST) && !CDuiRect(m_rcItem).Contains(*static_cast<const POINT*>(data))) return nullptr;
  if (flags & UIFIND_ME_FIRST) {
    if (CControlUI* found = CControlUI::FindControl(proc, data, flags)) return found;
  }
  if (flags & UIFIND_HITTEST) {
    // Bars are asked before the children, so a floating child that reaches under a bar does not
    // take its clicks.
    for (auto* bar : {m_pVerticalScrollBar, m_pHorizontalScrollBar}) {
      if (!bar || !bar->IsVisible()) continue;
      if (CControlUI* found = bar->FindControl(proc, data, flags)) return found;
    }
  }
  // Switching the mouse off for children affects hit tests only; searches by name still go through
  // them.
  if (!(flags & UIFIND_HITTEST) || m_bMouseChildEnabled) {
    if (CControlUI* found = FindInItems(proc, data, flags)) return found;
  }
  if (flags & UIFIND_ME_FIRST) return nullptr;
  return CControlUI::FindControl(proc, data, flags);
}

CControlUI* CContainerUI::FindInItems(FINDCONTROLPROC proc, LPVOID data, UINT flags) {
  // Backwards, so that where children overlap the later one is found.
  if (flags & UIFIND_TOP_FIRST) {
    for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
      if (CControlUI* found = (*it)->FindControl(proc, data, flags)) return found;
    }
    return nullptr;
  }
  for (auto* item : m_items) {
    if (CControlUI* found = item->FindControl(proc, data, flags)) return found;
  }
  return nullptr;
}

CControlUI* CContainerUI::FindSubControl(LPCTSTR name) {
  // The cast is needed just to pass the name as a void pointer; FindByName does not write to it.
  return FindControl(FindByName, const_cast<LPTSTR>(name), UIFIND_ALL);
}

// The sign chooses the edge. For a width from 0 to 200, a size of 4 gives the strip 196 to 200 at
// the trailing edge, and -4 gives 0 to 4 at the leading one.
RECT CSplitterLayoutUI::GetSeparatorRect() const {
  RECT rc = m_rcItem;
  if (m_iSepSize == 0) return RECT{0, 0, 0, 0};
  if (m_bSepVertical) {
    if (m_iSepSize > 0) rc.top = std::max(rc.top, rc.bottom - m_iSepSize);
    else rc.bottom = std::min(rc.bottom, rc.top - m_iSepSize);
  } else {
    if (m_iSepSize > 0) rc.left = std::max(rc.left, rc.right - m_iSepSize);
    else rc.right = std::min(rc.right, rc.left - m_iSepSize);
  }
  return rc;
}

void CSplitterLayoutUI::DoEvent(TEventUI& event) {
  if (m_iSepSize == 0 || !IsEnabled()) {
    CContainerUI::DoEvent(event);
    return;
  }
  const bool onSeparator = CDuiRect(GetSeparatorRect()).Contains(event.ptMouse);
  switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
      if (!onSeparator) break;
      m_bSepDragging = true;
      m_ptSepLast = event.ptMouse;
      return;
    case UIEVENT_BUTTONUP:
      if (!m_bSepDragging) break;
      m_bSepDragging = false;
      return;
    case UIEVENT_MOUSEMOVE: {
      // Tests the drag flag, not the strip, so the drag goes on when the mouse runs ahead of the
      // edge.
      if (!m_bSepDragging) break;
      int moved = m_bSepVertical ? event.ptMouse.y - m_ptSepLast.y : event.ptMouse.x - m_ptSepLast.x;
      // With the strip on the leading edge, moving back makes the control larger. At width 200, 10
      // pixels to the left give 210, and applied turns back to -10 to follow the mouse.
      if (m_iSepSize < 0) moved = -moved;
      int size = m_bSepVertical ? GetHeight() : GetWidth();
      int wanted = Clamp(size + moved, m_bSepVertical ? GetMinHeight() : GetMinWidth(),
                         m_bSepVertical ? GetMaxHeight() : GetMaxWidth());
      if (wanted == size) return;
      // Only what was applied counts as moved: the edge stays under the
      // mouse once it is back inside the limits.
      int applied = (wanted - size) * (m_iSepSize < 0 ? -1 : 1);
      if (m_bSepVertical) {
        SetFixedHeight(wanted);
        m_ptSepLast.y += applied;
      } else {
        SetFixedWidth(wanted);
        m_ptSepLast.x += applied;
      }
      return;
    }
    case UIEVENT_SETCURSOR:
      if (onSeparator || m_bSepDragging) {
        ::SetCursor(::LoadCursor(nullptr, m_bSepVertical ? IDC_SIZENS : IDC_SIZEWE));
      } else {
        ::SetCursor(::LoadCursor(nullptr, IDC_ARROW));
      }
      return;
    default:
      break;
  }
  CContainerUI::DoEvent(event);
}

const CAttributeTable<CVerticalLayoutUI>& CVerticalLayoutUI::GetAttributeTable() {
  using C = CVerticalLayoutUI;
  static const CAttributeTable<C> table(L"VerticalLayout", &CContainerUI::GetAttributeTable(), {
      {L"sepheight", [](C& c, LPCTSTR value) { return c.SetSepSize(ParseInt(value)), false; }},
  });
  return table;
}

void CVerticalLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CContainerUI::SetAttribute(name, value);
}

const CAttributeTable<CHorizontalLayoutUI>& CHorizontalLayoutUI::GetAttributeTable() {
  using C = CHorizontalLayoutUI;
  static const CAttributeTable<C> table(L"HorizontalLayout", &CContainerUI::GetAttributeTable(), {
      {L"sepwidth", [](C& c, LPCTSTR value) { return c.SetSepSize(ParseInt(value)), false; }},
  });
  return table;
}

void CHorizontalLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CContainerUI::SetAttribute(name, value);
}

LPVOID CVerticalLayoutUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"VerticalLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void CVerticalLayoutUI::SetPos(RECT rc, bool needInvalidate) {
  LayoutLinear(rc, true);
  // LayoutLinear places children without repainting, so the request is honoured here.
  if (needInvalidate) Invalidate();
}

LPVOID CHorizontalLayoutUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"HorizontalLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void CHorizontalLayoutUI::SetPos(RECT rc, bool needInvalidate) {
  LayoutLinear(rc, false);
  if (needInvalidate) Invalidate();
}

LPVOID CTileLayoutUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"TileLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

void CTileLayoutUI::SetColumns(int columns) {
  // Keeps the old count for 0 or less, since the tile grid divides by it.
  if (columns <= 0) return;
  m_nColumns = columns;
  NeedUpdate();
}

void CTileLayoutUI::SetItemSize(SIZE size) {
  m_szItem = size;
  NeedUpdate();
}

const CAttributeTable<CTileLayoutUI>& CTileLayoutUI::GetAttributeTable() {
  using C = CTileLayoutUI;
  static const CAttributeTable<C> table(L"TileLayout", &CContainerUI::GetAttributeTable(), {
      {L"columns", [](C& c, LPCTSTR value) { return c.SetColumns(ParseInt(value)), false; }},
      {L"itemsize", [](C& c, LPCTSTR value) { return c.SetItemSize(ParseSize(value)), false; }},
  });
  return table;
}

void CTileLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CContainerUI::SetAttribute(name, value);
}

namespace {

// The cells of a tile layout: its columns and their width for a content
// width, each row as tall as its tallest cell.
struct TileGrid {
  // A reference: the vector given to the grid must outlive it and keep its contents between
  // measuring and placing.
  const std::vector<CControlUI*>& cells;
  SIZE item;
  int padding;
  int columns = 1;
  int cellWidth = 0;

  void Measure(int width, int fixedColumns) {
    columns = fixedColumns;
    // The last column needs no gap, so one padding is added to the width: 330 with tiles of 100
    // and padding 10 gives 340 / 110 = 3 columns. A width too small for one tile still gives one.
    if (item.cx > 0) columns = std::max(1, (width + padding) / (item.cx + padding));
    // Without a tile width the columns share what the gaps leave: 320 in three columns with
    // padding 10 gives (320 - 20) / 3 = 100.
    cellWidth = item.cx > 0 ? item.cx : (width - (columns - 1) * padding) / columns;
  }
  bool HasRow(size_t row) const { return row * static_cast<size_t>(columns) < cells.size(); }
  // The last row may be short: with 7 cells in 3 columns, row 2 holds just cell 6 and ends at 7.
  size_t RowEnd(size_t row) const { return std::min(cells.size(), (row + 1) * static_cast<size_t>(columns)); }
  int RowHeight(size_t row) const {
    // The tile height is a lower limit; a taller cell, its padding included, stretches the whole
    // row.
    int rowHeight = item.cy;
    for (size_t i = row * columns; i < RowEnd(row); ++i) {
      SIZE sz = cells[i]->EstimateSize({cellWidth, 9999});
      RECT pad = cells[i]->GetPadding();
      rowHeight = std::max<int>(rowHeight, sz.cy + pad.top + pad.bottom);
    }
    return rowHeight;
  }
  int TotalHeight() const {
    int total = 0;
    for (size_t row = 0; HasRow(row); ++row) total += RowHeight(row) + (row > 0 ? padding : 0);
    return total;
  }
  // Places one row's cells from (left, top), each inside its padding.
  void PlaceRow(size_t row, int left, int top, int rowHeight) const {
    for (size_t i = row * columns; i < RowEnd(row); ++i) {
      RECT pad = cells[i]->GetPadding();
      SIZE sz = cells[i]->EstimateSize({cellWidth, rowHeight});
      // A cell without a height of its own fills the row between its paddings.
      int h = sz.cy > 0 ? sz.cy : rowHeight - pad.top - pad.bottom;
      int w = sz.cx > 0 ? std::min<int>(sz.cx, cellWidth - pad.left - pad.right) : cellWidth - pad.left - pad.right;
      cells[i]->SetPos({left + pad.left, top + pad.top, left + pad.left + w, top + pad.top + h}, false);
      // Advances by the full cell width, not by the cell's own, so that columns line up in every
      // row.
      left += cellWidth + padding;
    }
  }
};

}  // namespace

void CTileLayoutUI::SetPos(RECT rc, bool needInvalidate) {
  CControlUI::SetPos(rc, needInvalidate);
  const RECT full = ContentRect(m_rcItem);
  RECT content = full;
  std::vector<CControlUI*> visible;
  for (auto* item : m_items) {
    if (item->IsVisible() && !item->IsFloat()) visible.push_back(item);
  }
  TileGrid grid{visible, m_szItem, m_iChildPadding};
  grid.Measure(content.right - content.left, m_nColumns);
  int total = grid.TotalHeight();
  if (m_bVScroll && total > content.bottom - content.top) {
    content = ContentLessBars(full, true, false);
    // The narrower width can mean fewer columns and so more rows, which is why the total is taken
    // anew.
    grid.Measure(content.right - content.left, m_nColumns);
    total = grid.TotalHeight();
  }
  SetScrollExtent(content, {0, m_bVScroll ? total : 0});
  for (auto* item : m_items) {
    if (item->IsVisible() && item->IsFloat()) SetFloatPos(item, content);
  }
  int top = content.top - m_szScrollPos.cy;
  for (size_t row = 0; grid.HasRow(row); ++row) {
    const int rowHeight = grid.RowHeight(row);
    grid.PlaceRow(row, content.left, top, rowHeight);
    top += rowHeight + m_iChildPadding;
  }
  ApplyPendingScroll();
}

LPVOID CTabLayoutUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"TabLayout") == 0) return this;
  return CContainerUI::GetInterface(name);
}

bool CTabLayoutUI::Add(CControlUI* control) { return AddAt(control, ItemCount()); }

// Keeps m_iCurSel on the same page through insertions and hides each new page that is not
// selected. With selectedid 2 set before any page exists, page 0 is selected when added, page 1 is
// hidden, and page 2 takes over when it arrives.
bool CTabLayoutUI::AddAt(CControlUI* control, int index) {
  if (!CContainerUI::AddAt(control, index)) return false;
  if (index == m_iPendingSel) {
    control->SetVisible(false);
    // Without this shift, inserting right at the selected index would make SelectItem think the
    // new page was selected already and leave it hidden.
    if (m_iCurSel >= index) ++m_iCurSel;
    SelectItem(index);
  } else if (m_iCurSel < 0 && control->IsVisible()) {
    m_iCurSel = index;
  } else if (index <= m_iCurSel) {
    ++m_iCurSel;
    control->SetVisible(false);
  } else {
    control->SetVisible(false);
  }
  return true;
}

bool CTabLayoutUI::Remove(CControlUI* control) {
  // Looked up before the removal, which takes the control out of the list and may delete it.
  int index = IndexOf(control);
  if (!CContainerUI::Remove(control)) return false;
  if (index == m_iCurSel) {
    // Forgets the old index so that SelectItem does not return early. The page that moved into the
    // gap is selected, or the new last one: removing page 2 of three selects page 1.
    m_iCurSel = -1;
    if (ItemCount() > 0) SelectItem(std::min(index, ItemCount() - 1));
  } else if (index < m_iCurSel) {
    --m_iCurSel;
  }
  return true;
}

void CTabLayoutUI::RemoveAll() {
  // m_iPendingSel stays, so a page added later at that index is selected again.
  m_iCurSel = -1;
  CContainerUI::RemoveAll();
}

// Returns true without a notification when the page is selected already. Otherwise it sets the
// visibility of each page and notifies with the new and the old index, the old one being -1 if
// there was none.
bool CTabLayoutUI::SelectItem(int index) {
  if (index < 0 || index >= ItemCount()) return false;
  if (index == m_iCurSel) return true;
  int old = m_iCurSel;
  m_iCurSel = index;
  for (int i = 0; i < ItemCount(); ++i) ItemAt(i)->SetVisible(i == index);
  NeedParentUpdate();
  if (m_pManager) {
    m_pManager->SendNotify(this, DUI_MSGTYPE_TABSELECT, static_cast<WPARAM>(m_iCurSel), static_cast<LPARAM>(old));
  }
  return true;
}

const CAttributeTable<CTabLayoutUI>& CTabLayoutUI::GetAttributeTable() {
  using C = CTabLayoutUI;
  static const CAttributeTable<C> table(L"TabLayout", &CContainerUI::GetAttributeTable(), {
      {L"selectedid", [](C& c, LPCTSTR value) {
         // Skins set it before the pages exist.
         c.m_iPendingSel = ParseInt(value);
         // Fails quietly while the page does not exist; AddAt then finds the stored index when it
         // is added.
         c.SelectItem(c.m_iPendingSel);
         return true;
       }},
  });
  return table;
}

void CTabLayoutUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CContainerUI::SetAttribute(name, value);
}

// The overlay layout skips hidden children, so a page gets its rectangle only once it is selected,
// through the update SelectItem asks for.
void CTabLayoutUI::SetPos(RECT rc, bool needInvalidate) { CContainerUI::SetPos(rc, needInvalidate); }

}  // namespace Trostel
