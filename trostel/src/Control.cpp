/*
 * Gives a control its base behaviour: geometry, visibility, focus, events and attributes read from
 * text. Setters store a value and then ask either for a repaint through Invalidate or for a new
 * layout through NeedParentUpdate, and both end at the paint manager if there is one. An event
 * goes first to the OnEvent delegates, then to DoEvent, which handles it or passes it up the
 * parent chain. Attribute text is split into pairs, and each pair is looked up in a static table
 * whose entries mostly call the same setters. Seldom used values live in a block that Rare creates
 * on demand, so several setters test m_pRare before they store a default.
 */
#include "trostel/Control.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "trostel/PaintManager.h"

namespace Trostel {

// Keeps a byte copy of the method pointer beside the callable. std::function can't be compared, so
// the object and these bytes are what let a second delegate built from the same pair match the
// first. At least methodSize bytes must be readable at method.
CDelegate::CDelegate(std::function<bool(void*)> fn, const void* object, const void* method, size_t methodSize)
    : m_fn(std::move(fn)), m_object(object),
      m_method(static_cast<const unsigned char*>(method), static_cast<const unsigned char*>(method) + methodSize) {}

bool CDelegate::operator==(const CDelegate& other) const {
  return m_object == other.m_object && m_method == other.m_method;
}

// Duplicates are kept: a delegate added twice runs twice, in the order of adding.
void CEventSource::operator+=(const CDelegate& d) {
  if (!m_delegates) m_delegates = std::make_unique<std::vector<CDelegate>>();
  m_delegates->push_back(d);
}

void CEventSource::operator-=(const CDelegate& d) {
  if (!m_delegates) return;
  // Only the first match goes, so one removal undoes one addition. Removing an unknown delegate
  // does nothing.
  auto it = std::find(m_delegates->begin(), m_delegates->end(), d);
  if (it != m_delegates->end()) m_delegates->erase(it);
}

// Runs the delegates in order until one returns false, which becomes the result. With no delegates
// the result is true, so callers carry on as if nobody objected. Because the loop walks a copy, a
// delegate removed during the run is still called this time, and one added has to wait for the
// next.
bool CEventSource::operator()(void* param) {
  if (!m_delegates || m_delegates->empty()) return true;
  // A copy: a delegate may add or remove delegates while it runs.
  std::vector<CDelegate> delegates = *m_delegates;
  for (const auto& d : delegates) {
    if (!d(param)) return false;
  }
  return true;
}

CControlUI::CControlUI() = default;

CControlUI::TRareParts& CControlUI::Rare() {
  if (!m_pRare) m_pRare = std::make_unique<TRareParts>();
  return *m_pRare;
}

const CDuiString& CControlUI::NoText() {
  // Static, so the returned reference stays valid after the call.
  static const CDuiString empty;
  return empty;
}

CControlUI::~CControlUI() {
  // Handlers run while the base members still exist, but parts of a derived class are already
  // destroyed by now.
  OnDestroy(this);
  if (m_pManager) m_pManager->ReapObjects(this);
}

LPVOID CControlUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"Control") == 0) return this;
  return nullptr;
}

bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

void CControlUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  m_pManager = manager;
  m_pParent = parent;
  // The pointers are set first so that Init can use them. A control without a parent isn't
  // initialised here, even when init is true.
  if (init && m_pParent) Init();
}

void CControlUI::SetText(LPCTSTR text) {
  if (m_sText == text) return;
  m_sText = text;
  Invalidate();
}

void CControlUI::SetBkImage(LPCTSTR image) {
  if (m_sBkImage == image) return;
  m_sBkImage = image;
  if (image && *image) {
    // Parsed only to log a bad string; the string is stored and the repaint asked for either way.
    TDrawInfo info;
    if (!info.Parse(image)) LogLine(L"bad image string \"%s\"", image);
  }
  Invalidate();
}

void CControlUI::SetPos(RECT rc, bool needInvalidate) {
  // An inverted rectangle collapses to zero size at its left or top edge: left 10 and right 4
  // become left 10 and right 10.
  if (rc.right < rc.left) rc.right = rc.left;
  if (rc.bottom < rc.top) rc.bottom = rc.top;
  bool changed = rc.left != m_rcItem.left || rc.top != m_rcItem.top || rc.right != m_rcItem.right ||
                 rc.bottom != m_rcItem.bottom;
  // A control that moves repaints where it was and where it is now.
  if (changed && m_pManager && IsVisible()) {
    // Must happen before m_rcItem is overwritten, or the old place would be lost and keep its
    // stale pixels.
    RECT was = VisiblePart(m_rcItem);
    if (was.right > was.left && was.bottom > was.top) m_pManager->Invalidate(was);
  }
  m_rcItem = rc;
  // Cleared before OnSize runs, so a handler that calls NeedUpdate leaves the mark set. Handlers
  // already see the new rectangle, and they are also called for a move without a change of size.
  m_bUpdateNeeded = false;
  if (changed && !OnSize.IsEmpty()) OnSize(this);
  if (needInvalidate || changed) Invalidate();
}

void CControlUI::SetPadding(RECT rc) {
  // Without the rare block, a zero padding would only allocate memory. Once the block exists zeros
  // are stored, so an earlier padding can be reset.
  if (!m_pRare && rc.left == 0 && rc.top == 0 && rc.right == 0 && rc.bottom == 0) return;
  Rare().padding = rc;
  NeedParentUpdate();
}

void CControlUI::SetFixedXY(SIZE xy) {
  if (!m_pRare && xy.cx == 0 && xy.cy == 0) return;
  Rare().fixedXY = xy;
  NeedParentUpdate();
}

void CControlUI::SetFixedWidth(int cx) {
  // A negative size is ignored and the former one stays; the same holds for the height, minimum
  // and maximum setters.
  if (cx < 0) return;
  m_cxyFixed.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetFixedHeight(int cy) {
  if (cy < 0) return;
  m_cxyFixed.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetMinWidth(int cx) {
  if (cx < 0 || (!m_pRare && cx == 0)) return;
  Rare().minSize.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetMaxWidth(int cx) {
  if (cx < 0 || (!m_pRare && cx == kNoMaxSize)) return;
  Rare().maxSize.cx = cx;
  NeedParentUpdate();
}

void CControlUI::SetMinHeight(int cy) {
  if (cy < 0 || (!m_pRare && cy == 0)) return;
  Rare().minSize.cy = cy;
  NeedParentUpdate();
}

void CControlUI::SetMaxHeight(int cy) {
  if (cy < 0 || (!m_pRare && cy == kNoMaxSize)) return;
  Rare().maxSize.cy = cy;
  NeedParentUpdate();
}

// The available size is ignored; the base control asks for its fixed size.
SIZE CControlUI::EstimateSize(SIZE) { return m_cxyFixed; }

void CControlUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  // Taken before the flag changes, so that a new layout is requested only when the answer of
  // IsVisible really differs.
  bool wasVisible = IsVisible();
  m_bVisible = visible;
  if (m_bFocused && !visible) m_bFocused = false;
  if (wasVisible != IsVisible()) NeedParentUpdate();
  if (!IsVisible() && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

// Unlike SetVisible, this asks for no layout or repaint; it only gives up the focus when hiding.
void CControlUI::SetInternVisible(bool visible) {
  m_bInternVisible = visible;
  if (!visible && m_pManager && m_pManager->GetFocus() == this) m_pManager->SetFocus(nullptr);
}

void CControlUI::SetEnabled(bool enable) {
  if (m_bEnabled == enable) return;
  m_bEnabled = enable;
  Invalidate();
}

void CControlUI::SetFocus() {
  if (m_pManager) m_pManager->SetFocus(this);
}

void CControlUI::SetFloat(bool isFloat) {
  if (m_bFloat == isFloat) return;
  m_bFloat = isFloat;
  NeedParentUpdate();
}

// Tests only this control: each filter flag can rule it out, and proc has the last word. With
// UIFIND_HITTEST, data must point to a POINT.
CControlUI* CControlUI::FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags) {
  if ((flags & UIFIND_VISIBLE) && !IsVisible()) return nullptr;
  if ((flags & UIFIND_ENABLED) && !IsEnabled()) return nullptr;
  if ((flags & UIFIND_HITTEST) &&
      (!m_bMouseEnabled || !CDuiRect(m_rcItem).Contains(*static_cast<const POINT*>(data))))
    return nullptr;
  return proc(this, data);
}

// Clips rc against every ancestor in turn. A control spanning x 10 to 50 in a parent spanning 0 to
// 30 yields 10 to 30. If any step leaves no overlap the result is all zeros, which callers
// recognise as empty.
RECT CControlUI::VisiblePart(const RECT& rc) const {
  CDuiRect part(rc);
  for (const CControlUI* parent = m_pParent; parent; parent = parent->GetParent()) {
    CDuiRect meet;
    if (!meet.Intersect(part, parent->GetPos())) return RECT{0, 0, 0, 0};
    part = meet;
  }
  return part;
}

void CControlUI::Invalidate() {
  if (!m_pManager || !IsVisible()) return;
  RECT part = VisiblePart(m_rcItem);
  if (part.right > part.left && part.bottom > part.top) m_pManager->Invalidate(part);
}

void CControlUI::NeedUpdate() {
  // Set even without a manager; SetPos clears it again.
  m_bUpdateNeeded = true;
  if (!m_pManager) return;
  // What a relayout inside the control changes stays inside it; a control
  // not placed yet has no rectangle to go by.
  if (!IsVisible()) {
    // A hidden control still reports the update, but with an empty rectangle as it has no area on
    // show.
    m_pManager->NeedUpdate(RECT{0, 0, 0, 0});
  } else if (m_rcItem.right > m_rcItem.left && m_rcItem.bottom > m_rcItem.top) {
    RECT part = VisiblePart(m_rcItem);
    m_pManager->NeedUpdate(part);
  } else {
    m_pManager->NeedUpdate();
  }
}

// A change of size or place affects the siblings, so the parent is laid out again. A root has no
// parent, so it marks itself and calls the manager without a rectangle.
void CControlUI::NeedParentUpdate() {
  if (m_pParent) {
    m_pParent->NeedUpdate();
  } else if (m_pManager) {
    m_bUpdateNeeded = true;
    m_pManager->NeedUpdate();
  }
}

void CControlUI::Init() {
  // Runs before OnInit so that handlers meet a control that has finished its own setup.
  DoInit();
  OnInit(this);
}

void CControlUI::Event(TEventUI& event) {
  // A delegate that returns false swallows the event: neither DoEvent nor the parents get it.
  if (OnEvent(&event)) DoEvent(event);
}

void CControlUI::DoEvent(TEventUI& event) {
  switch (event.Type) {
    case UIEVENT_SETFOCUS:
      m_bFocused = true;
      Invalidate();
      // Focus events stop here; passed on, they would switch m_bFocused on the ancestors too.
      return;
    case UIEVENT_KILLFOCUS:
      m_bFocused = false;
      Invalidate();
      return;
    case UIEVENT_TIMER:
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_TIMER, event.wParam, event.lParam);
      return;
    case UIEVENT_CONTEXTMENU:
      // Without menuUsed the event climbs, so the nearest ancestor that has it set sends the
      // notification with itself as sender.
      if (m_pRare && m_pRare->menuUsed) {
        if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_MENU, event.wParam, event.lParam);
        return;
      }
      break;
    default:
      break;
  }
  // Calls the parent's DoEvent, not Event, so the parent's OnEvent delegates don't run for events
  // passed up.
  if (m_pParent) m_pParent->DoEvent(event);
}

namespace {
// Makes a table entry out of a colour setter. The setter is a template argument, so each instance
// is a plain function with nothing to capture. A value that doesn't parse leaves the colour as it
// was.
template <void (CControlUI::*Set)(DWORD)>
bool ColorSetter(CControlUI& control, LPCTSTR value) {
  DWORD color = 0;
  if (ParseColor(value, &color)) (control.*Set)(color);
  return false;
}
}  // namespace

const CAttributeTable<CControlUI>& CControlUI::GetAttributeTable() {
  using C = CControlUI;
  // Built once, on the first call, and shared by all controls. Many entries use the comma operator
  // to run a setter and then return false.
  static const CAttributeTable<C> table(L"Control", nullptr, {
      {L"pos", [](C& c, LPCTSTR value) {
         // Splits one rectangle into position and size: left 10, top 20, right 110, bottom 50
         // gives fixedXY 10, 20 and a fixed size of 100 by 30. A right edge before the left gives
         // width 0.
         RECT rc = ParseRect(value);
         if (c.m_pRare || rc.left != 0 || rc.top != 0) c.Rare().fixedXY = {rc.left, rc.top};
         c.m_cxyFixed = {std::max<LONG>(rc.right - rc.left, 0), std::max<LONG>(rc.bottom - rc.top, 0)};
         c.NeedParentUpdate();
         return false;
       }},
      {L"padding", [](C& c, LPCTSTR value) { return c.SetPadding(ParseRect(value)), false; }},
      {L"bkcolor", SetBkColorAttribute},
      {L"bkcolor1", SetBkColorAttribute},
      {L"bordercolor", ColorSetter<&C::SetBorderColor>},
      {L"bordersize", [](C& c, LPCTSTR value) {
         // A comma selects the overload with one width per side; a single number goes to the
         // integer overload.
         return wcschr(value, L',') ? c.SetBorderSize(ParseRect(value)) : c.SetBorderSize(ParseInt(value)), false;
       }},
      {L"bkcolor2", ColorSetter<&C::SetBkColor2>},
      {L"bkcolor3", ColorSetter<&C::SetBkColor3>},
      {L"focusbordercolor", ColorSetter<&C::SetFocusBorderColor>},
      {L"borderround", [](C& c, LPCTSTR value) {
         return c.SetBorderRound(ParseSize(value)), false;
       }},
      {L"bkimage", [](C& c, LPCTSTR value) { return c.SetBkImage(value), false; }},
      {L"width", [](C& c, LPCTSTR value) { return c.SetFixedWidth(ParseInt(value)), false; }},
      {L"height", [](C& c, LPCTSTR value) { return c.SetFixedHeight(ParseInt(value)), false; }},
      {L"minwidth", [](C& c, LPCTSTR value) { return c.SetMinWidth(ParseInt(value)), false; }},
      {L"minheight", [](C& c, LPCTSTR value) { return c.SetMinHeight(ParseInt(value)), false; }},
      {L"maxwidth", [](C& c, LPCTSTR value) { return c.SetMaxWidth(ParseInt(value)), false; }},
      {L"maxheight", [](C& c, LPCTSTR value) { return c.SetMaxHeight(ParseInt(value)), false; }},
      {L"name", [](C& c, LPCTSTR value) {
         // Copied before SetName overwrites it, since the manager needs both the old and the new
         // name.
         CDuiString old = c.m_sName;
         c.SetName(value);
         if (c.m_pManager) c.m_pManager->RenameControl(&c, old, value);
         return false;
       }},
      {L"text", [](C& c, LPCTSTR value) { return c.SetText(value), false; }},
      {L"tooltip", [](C& c, LPCTSTR value) { return c.SetToolTip(value), false; }},
      {L"userdata", [](C& c, LPCTSTR value) { return c.SetUserData(value), false; }},
      {L"enabled", [](C& c, LPCTSTR value) { return c.SetEnabled(ParseBool(value)), false; }},
      {L"mouse", [](C& c, LPCTSTR value) { return c.SetMouseEnabled(ParseBool(value)), false; }},
      {L"keyboard", [](C& c, LPCTSTR value) { return c.SetKeyboardEnabled(ParseBool(value)), false; }},
      {L"visible", [](C& c, LPCTSTR value) { return c.SetVisible(ParseBool(value)), false; }},
      {L"float", [](C& c, LPCTSTR value) { return c.SetFloat(ParseBool(value)), false; }},
      {L"menu", [](C& c, LPCTSTR value) { return c.Rare().menuUsed = ParseBool(value), false; }},
      {L"virtualwnd", [](C& c, LPCTSTR value) { return c.Rare().virtualWnd = value, false; }},
  });
  return table;
}

// Serves both bkcolor and bkcolor1; text that isn't a colour changes nothing.
bool CControlUI::SetBkColorAttribute(CControlUI& control, LPCTSTR value) {
  DWORD color = 0;
  if (ParseColor(value, &color)) control.SetBkColor(color);
  return false;
}

void CControlUI::SetAttribute(LPCTSTR name, LPCTSTR value) { GetAttributeTable().Apply(*this, name, value); }

CControlUI* CControlUI::ApplyAttributeList(LPCTSTR list) {
  // Applied in list order, so when a name occurs twice the later value is set last.
  for (const auto& attribute : ParseAttributeList(list)) SetAttribute(attribute.first.c_str(), attribute.second.c_str());
  return this;
}

// Reads pairs such as width="10" text='a "b"', which gives width with 10 and text with a "b".
// There is no escape character, so a value can't contain its own quote mark. Parsing stops at the
// first malformed pair and returns those before it; null gives an empty list.
std::vector<std::pair<std::wstring, std::wstring>> CControlUI::ParseAttributeList(LPCTSTR list) {
  std::vector<std::pair<std::wstring, std::wstring>> attributes;
  if (!list) return attributes;
  const wchar_t* p = list;
  for (;;) {
    while (*p == L' ' || *p == L'\t' || *p == L'\r' || *p == L'\n') ++p;
    if (!*p) break;
    std::wstring name;
    while (*p && *p != L'=' && *p != L' ') name += *p++;
    while (*p == L' ') ++p;
    if (*p != L'=') break;
    ++p;
    while (*p == L' ') ++p;
    wchar_t quote = *p;
    if (quote != L'"' && quote != L'\'') break;
    ++p;
    std::wstring value;
    while (*p && *p != quote) value += *p++;
    // The text ended before the closing quote, so this pair is dropped: width="10" height="20
    // yields only width.
    if (*p != quote) break;
    ++p;
    attributes.emplace_back(std::move(name), std::move(value));
  }
  return attributes;
}

}  // namespace Trostel
