/*
 * Implements the controls that show text: labels, text with links, buttons, grouped options, check
 * boxes and progress bars. Attributes arrive as strings through SetAttribute, which tries a
 * class's own table and then its base class. A label's text is parsed on demand by GetHtml and
 * cached until the text or the mark-up setting changes; measuring, plain text and link lookup read
 * that cache. Mouse and key events enter through DoEvent, where clicks on links and buttons become
 * notifications to the manager. Selecting an option walks the manager's control tree to unselect
 * the other options of its group.
 */
#include "trostel/Label.h"

#include <algorithm>
#include <cstring>

#include "trostel/PaintManager.h"

namespace Trostel {

namespace {
// The result stays 0 when ParseColor writes nothing.
DWORD ColorOf(LPCTSTR value) {
  DWORD color = 0;
  ParseColor(value, &color);
  return color;
}
}  // namespace

// The pointer is returned untyped, so the caller must cast it to the class that the name stands
// for. Unknown names climb the base classes, which is how a derived control also answers to its
// bases' names.
LPVOID CLabelUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"Label") == 0) return this;
  return CControlUI::GetInterface(name);
}

void CLabelUI::SetText(LPCTSTR text) {
  m_bHtmlValid = false;
  CControlUI::SetText(text);
  // Only an auto-width label changes size with its text, so only then is the parent asked to lay
  // out again.
  if (m_bAutoCalcWidth) NeedParentUpdate();
}

void CLabelUI::SetShowHtml(bool showHtml) {
  if (m_bShowHtml == showHtml) return;
  m_bShowHtml = showHtml;
  m_bHtmlValid = false;
  Invalidate();
}

// Callable on a const label because only the cache changes. The returned reference stays the same
// object across calls, but its contents are replaced at the first call after SetText or
// SetShowHtml, so links and items taken from it must not be kept over those.
const THtmlText& CLabelUI::GetHtml() const {
  if (!m_bHtmlValid || !m_pHtml) {
    if (!m_pHtml) m_pHtml = std::make_unique<THtmlText>();
    if (m_bShowHtml) {
      *m_pHtml = ParseShowHtml(m_sText);
    } else {
      *m_pHtml = THtmlText();
      // Without mark-up the whole text becomes one plain item, tags included, so readers can walk
      // the items in both modes. Empty text gives no items at all.
      if (!m_sText.IsEmpty()) {
        THtmlItem item;
        item.text = m_sText.str();
        m_pHtml->items.push_back(std::move(item));
      }
    }
    m_bHtmlValid = true;
  }
  return *m_pHtml;
}

CDuiString CLabelUI::GetShownText() const { return CDuiString(GetHtml().PlainText()); }

// Falls back to the manager's default when the font index is unknown; null only reaches callers
// when there is no manager or it has no default either.
const TFontInfo* CLabelUI::Font() const {
  if (!m_pManager) return nullptr;
  const TFontInfo* font = m_pManager->GetFont(m_iFont);
  return font ? font : m_pManager->GetDefaultFontInfo();
}

SIZE CLabelUI::EstimateSize(SIZE available) {
  SIZE size = m_cxyFixed;
  // A fixed width wins over the measured one. With a fixed width of 0, text 80 wide and paddings
  // of 4 and 6, the width becomes 90; the height stays as fixed.
  if (m_bAutoCalcWidth && size.cx == 0) {
    SIZE text = MeasureShowHtml(GetHtml(), Font());
    size.cx = text.cx + m_rcTextPadding.left + m_rcTextPadding.right;
  }
  (void)available;
  return size;
}

const CAttributeTable<CLabelUI>& CLabelUI::GetAttributeTable() {
  using C = CLabelUI;
  // Built once, at the first call, and linked to the base class's table. Handlers that call a
  // setter use the comma operator to run it and then return false.
  static const CAttributeTable<C> table(L"Label", &CControlUI::GetAttributeTable(), {
      {L"align", [](C& c, LPCTSTR value) {
         // DT_LEFT is zero, so "left" needs no branch: clearing the other two bits already gives
         // it.
         c.m_uTextStyle &= ~static_cast<UINT>(DT_LEFT | DT_CENTER | DT_RIGHT);
         if (wcsstr(value, L"center")) c.m_uTextStyle |= DT_CENTER;
         if (wcsstr(value, L"right")) c.m_uTextStyle |= DT_RIGHT;
         return false;
       }},
      {L"valign", [](C& c, LPCTSTR value) {
         // DT_TOP is zero as well, so "top" has its own branch just to keep it from reaching the
         // last one, where an unrecognised value becomes centred.
         c.m_uTextStyle &= ~static_cast<UINT>(DT_TOP | DT_VCENTER | DT_BOTTOM);
         if (wcsstr(value, L"top")) c.m_uTextStyle |= DT_TOP;
         else if (wcsstr(value, L"bottom")) c.m_uTextStyle |= DT_BOTTOM;
         else c.m_uTextStyle |= DT_VCENTER;
         return false;
       }},
      {L"endellipsis", [](C& c, LPCTSTR value) {
         if (ParseBool(value)) c.m_uTextStyle |= DT_END_ELLIPSIS; else c.m_uTextStyle &= ~static_cast<UINT>(DT_END_ELLIPSIS);
         return false;
       }},
      {L"wordbreak", SetWordBreakAttribute},
      {L"multiline", SetWordBreakAttribute},
      {L"font", [](C& c, LPCTSTR value) { return c.SetFont(ParseInt(value)), false; }},
      {L"textcolor", [](C& c, LPCTSTR value) { return c.SetTextColor(ColorOf(value)), false; }},
      {L"disabledtextcolor", [](C& c, LPCTSTR value) { return c.SetDisabledTextColor(ColorOf(value)), false; }},
      {L"textpadding", [](C& c, LPCTSTR value) { return c.SetTextPadding(ParseRect(value)), false; }},
      {L"showhtml", [](C& c, LPCTSTR value) { return c.SetShowHtml(ParseBool(value)), false; }},
      {L"autocalcwidth", [](C& c, LPCTSTR value) { return c.SetAutoCalcWidth(ParseBool(value)), false; }},
  });
  return table;
}

// Serves both "wordbreak" and "multiline". It swaps DT_WORDBREAK and DT_SINGLELINE in one step, so
// the two are not left set together; DrawText would ignore breaks in single-line mode.
bool CLabelUI::SetWordBreakAttribute(CLabelUI& c, LPCTSTR value) {
  if (ParseBool(value)) {
    c.m_uTextStyle = (c.m_uTextStyle & ~static_cast<UINT>(DT_SINGLELINE)) | DT_WORDBREAK;
  } else {
    c.m_uTextStyle = (c.m_uTextStyle & ~static_cast<UINT>(DT_WORDBREAK)) | DT_SINGLELINE;
  }
  return false;
}

void CLabelUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CControlUI::SetAttribute(name, value);
}

// Replaces the style inherited from the label, so text controls wrap unless an attribute says
// otherwise.
CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }

LPVOID CTextUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"Text") == 0) return this;
  return CLabelUI::GetInterface(name);
}

// The cursor flag is given only while there is a link to point at, so plain text does not ask for
// cursor handling.
UINT CTextUI::GetControlFlags() const { return IsEnabled() && GetLinkCount() > 0 ? UIFLAG_SETCURSOR : 0; }

CDuiString CTextUI::GetLinkContent(int index) const {
  const auto& links = GetHtml().links;
  if (index < 0 || index >= static_cast<int>(links.size())) return CDuiString();
  return CDuiString(links[static_cast<size_t>(index)]);
}

// The drawn rectangles and the hot index belong to the old text. Dropping them before the new text
// is set makes LinkAt fall back to the computed layout and keeps an old index from matching a new
// link.
void CTextUI::SetText(LPCTSTR text) {
  m_bLinksDrawn = false;
  m_iHotLink = -1;
  CLabelUI::SetText(text);
}

void CTextUI::SetPos(RECT rc, bool needInvalidate) {
  // Drawn rectangles are in the coordinates of the old position, so they cannot be used after a
  // move.
  m_bLinksDrawn = false;
  CLabelUI::SetPos(rc, needInvalidate);
}

// Once links are drawn, m_drawnLinks is the sole source, and it may hold several rectangles for
// one link, such as one for each line it wraps over. Until then each link is tested by its
// computed rectangle. Returns -1 when no link is hit.
int CTextUI::LinkAt(POINT pt) const {
  if (m_bLinksDrawn) {
    for (const auto& link : m_drawnLinks)
      if (CDuiRect(link.second).Contains(pt)) return link.first;
    return -1;
  }
  for (int i = 0; i < GetLinkCount(); ++i)
    if (CDuiRect(GetLinkRect(i)).Contains(pt)) return i;
  return -1;
}

// Gives the first rectangle of a link, even if it was drawn in several pieces, and an empty one
// for an index that is not found.
RECT CTextUI::GetLinkRect(int index) const {
  if (m_bLinksDrawn) {
    for (const auto& link : m_drawnLinks)
      if (link.first == index) return link.second;
    return RECT{0, 0, 0, 0};
  }
  // Before the first paint, links are placed as the single-line layout of the mark-up puts them.
  const THtmlText& html = GetHtml();
  ITextMeasurer* measurer = GetTextMeasurer();
  const TFontInfo* font = Font();
  int lineHeight = measurer->LineHeight(font);
  int x = m_rcItem.left + m_rcTextPadding.left;
  int y = m_rcItem.top + m_rcTextPadding.top;
  // Walks the items with a pen position. From x 5, an offset of 10 and plain text 40 wide put a
  // following link 30 wide at 55 to 85. A new line returns x to the left padding and moves y down;
  // items of other kinds add no width.
  for (const auto& item : html.items) {
    int width = 0;
    if (item.kind == THtmlItem::Text) {
      width = measurer->MeasureText(font, item.text.c_str(), static_cast<int>(item.text.size())).cx;
    } else if (item.kind == THtmlItem::Offset) {
      width = item.offset;
    } else if (item.kind == THtmlItem::NewLine) {
      x = m_rcItem.left + m_rcTextPadding.left;
      y += lineHeight + item.style.paragraphSpacing;
      continue;
    }
    if (item.kind == THtmlItem::Text && item.style.link == index) return RECT{x, y, x + width, y + lineHeight};
    x += width;
  }
  return RECT{0, 0, 0, 0};
}

void CTextUI::DoEvent(TEventUI& event) {
  // A control closed to the mouse lets its parent handle mouse events; without a parent they are
  // dropped.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) m_pParent->DoEvent(event);
    return;
  }
  if (event.Type == UIEVENT_BUTTONUP && IsEnabled()) {
    int link = LinkAt(event.ptMouse);
    if (link >= 0) {
      // The message carries the link's index, which GetLinkContent turns into its target. The
      // release alone decides: no earlier press on the link is required.
      if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_LINK, static_cast<WPARAM>(link));
      return;
    }
  }
  if ((event.Type == UIEVENT_MOUSEMOVE || event.Type == UIEVENT_MOUSELEAVE) && GetLinkCount() > 0) {
    // Leaving the control or being disabled counts as no link. The repaint below happens only when
    // the index changes, not at each mouse move.
    int hot = event.Type == UIEVENT_MOUSEMOVE && IsEnabled() ? LinkAt(event.ptMouse) : -1;
    if (hot != m_iHotLink) {
      m_iHotLink = hot;
      Invalidate();
    }
  }
  // These events end here even when no link was hit, so the label's handling does not see them.
  if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_BUTTONUP || event.Type == UIEVENT_MOUSEMOVE ||
      event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE)
    return;
  CLabelUI::DoEvent(event);
}

// DrawText honours DT_VCENTER only together with DT_SINGLELINE, so the two are set as a pair.
CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

LPVOID CButtonUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"Button") == 0) return this;
  return CLabelUI::GetInterface(name);
}

UINT CButtonUI::GetControlFlags() const { return (IsKeyboardEnabled() ? UIFLAG_TABSTOP : 0) | (IsEnabled() ? UIFLAG_SETCURSOR : 0); }

// Shared by mouse and keyboard. The click is sent only if the base class accepts the activation.
bool CButtonUI::Activate() {
  if (!CControlUI::Activate()) return false;
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
  return true;
}

void CButtonUI::SetEnabled(bool enable) {
  CControlUI::SetEnabled(enable);
  // Dropping the pushed state cancels a press in progress: the later button-up finds m_bPushed
  // false and does not click.
  if (!enable) m_bHot = m_bPushed = false;
}

void CButtonUI::DoEvent(TEventUI& event) {
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pParent) m_pParent->DoEvent(event); else CLabelUI::DoEvent(event);
    return;
  }
  switch (event.Type) {
    case UIEVENT_KEYDOWN:
      // Keys act on the way down and leave m_bPushed alone, so a key press does not show the
      // pushed state.
      if (IsKeyboardEnabled() && (event.chKey == VK_SPACE || event.chKey == VK_RETURN)) Activate();
      return;
    case UIEVENT_BUTTONDOWN:
    // The second press of a quick pair arrives as a double click, so it must push the button too
    // or its release would not count.
    case UIEVENT_DBLCLICK:
      if (CDuiRect(m_rcItem).Contains(event.ptMouse) && IsEnabled()) {
        m_bPushed = true;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSEMOVE:
      return;
    case UIEVENT_BUTTONUP:
      // A click needs a press that began on the button and a release inside it. The state is
      // cleared before Activate, so handlers of the notification see a released button.
      if (m_bPushed) {
        m_bPushed = false;
        Invalidate();
        if (CDuiRect(m_rcItem).Contains(event.ptMouse)) Activate();
      }
      return;
    case UIEVENT_MOUSEENTER:
      if (IsEnabled()) {
        m_bHot = true;
        Invalidate();
      }
      return;
    case UIEVENT_MOUSELEAVE:
      m_bHot = false;
      Invalidate();
      return;
    default:
      CLabelUI::DoEvent(event);
  }
}

// Returns a reference, so a missing state needs the static empty string rather than a temporary.
// Do not hold the result across SetStateImage, which may remove or move the entry.
const CDuiString& CButtonUI::StateImage(EStateImage which) const {
  for (const auto& image : m_stateImages) {
    if (image.first == which) return image.second;
  }
  static const CDuiString none;
  return none;
}

// Keeps at most one entry per state. A null or empty image removes the entry, so stored strings
// are not empty.
void CButtonUI::SetStateImage(EStateImage which, LPCTSTR image) {
  auto found = std::find_if(m_stateImages.begin(), m_stateImages.end(), [which](const auto& i) { return i.first == which; });
  if (!image || !*image) {
    if (found != m_stateImages.end()) m_stateImages.erase(found);
  } else if (found != m_stateImages.end()) {
    found->second = image;
  } else {
    m_stateImages.emplace_back(which, image);
  }
}

// The string is stored before it is parsed, and the parsed result is discarded: a bad string is
// logged but stays set.
#define TROSTEL_IMAGE_SETTER(Fn, member)            \
  void CButtonUI::Fn(LPCTSTR image) {               \
    SetStateImage(member, image);                    \
    TDrawInfo info;                                  \
    if (image && *image && !info.Parse(image))       \
      LogLine(L"bad image string \"%s\"", image);    \
    Invalidate();                                    \
  }
TROSTEL_IMAGE_SETTER(SetNormalImage, kNormalImage)
TROSTEL_IMAGE_SETTER(SetHotImage, kHotImage)
TROSTEL_IMAGE_SETTER(SetPushedImage, kPushedImage)
TROSTEL_IMAGE_SETTER(SetFocusedImage, kFocusedImage)
TROSTEL_IMAGE_SETTER(SetDisabledImage, kDisabledImage)
TROSTEL_IMAGE_SETTER(SetForeImage, kForeImage)
TROSTEL_IMAGE_SETTER(SetHotForeImage, kHotForeImage)
#undef TROSTEL_IMAGE_SETTER

const CAttributeTable<CButtonUI>& CButtonUI::GetAttributeTable() {
  using C = CButtonUI;
  static const CAttributeTable<C> table(L"Button", &CLabelUI::GetAttributeTable(), {
      {L"normalimage", [](C& c, LPCTSTR value) { return c.SetNormalImage(value), false; }},
      {L"hotimage", [](C& c, LPCTSTR value) { return c.SetHotImage(value), false; }},
      {L"pushedimage", [](C& c, LPCTSTR value) { return c.SetPushedImage(value), false; }},
      {L"focusedimage", [](C& c, LPCTSTR value) { return c.SetFocusedImage(value), false; }},
      {L"disabledimage", [](C& c, LPCTSTR value) { return c.SetDisabledImage(value), false; }},
      {L"hottextcolor", [](C& c, LPCTSTR value) { return c.SetHotTextColor(ColorOf(value)), false; }},
      {L"pushedtextcolor", [](C& c, LPCTSTR value) { return c.SetPushedTextColor(ColorOf(value)), false; }},
      {L"focusedtextcolor", [](C& c, LPCTSTR value) { return c.SetFocusedTextColor(ColorOf(value)), false; }},
      {L"hotbkcolor", [](C& c, LPCTSTR value) { return c.SetHotBkColor(ColorOf(value)), false; }},
      {L"foreimage", [](C& c, LPCTSTR value) { return c.SetForeImage(value), false; }},
      {L"hotforeimage", [](C& c, LPCTSTR value) { return c.SetHotForeImage(value), false; }},
  });
  return table;
}

void CButtonUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CLabelUI::SetAttribute(name, value);
}

COptionUI::~COptionUI() {
  // A grouped option calls its manager while being destroyed, so the manager must still be alive
  // at that point.
  if (!m_sGroupName.IsEmpty() && m_pManager) m_pManager->ReapObjects(this);
}

LPVOID COptionUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"Option") == 0) return this;
  return CButtonUI::GetInterface(name);
}

void COptionUI::SetManager(CPaintManagerUI* manager, CControlUI* parent, bool init) {
  CButtonUI::SetManager(manager, parent, init);
}

// Only stores the name. Peers are compared when an option is next selected, so joining a group
// does not unselect anything by itself.
void COptionUI::SetGroup(LPCTSTR group) { m_sGroupName = group; }

void COptionUI::SetSelectedImage(LPCTSTR image) {
  m_sSelectedImage = image;
  Invalidate();
}

void COptionUI::SetSelectedHotImage(LPCTSTR image) {
  m_sSelectedHotImage = image;
  Invalidate();
}

namespace {
struct GroupWalk {
  COptionUI* self;
  LPCTSTR group;
};

// Called for each control the walk visits. Check boxes take part too, since they also answer to
// "Option". Returning null reports no match, as the walk is run for its side effect.
CControlUI* UnselectGroupPeer(CControlUI* control, LPVOID data) {
  auto* walk = static_cast<GroupWalk*>(data);
  auto* option = static_cast<COptionUI*>(control->GetInterface(L"Option"));
  if (option && option != walk->self && option->IsSelected() && wcscmp(option->GetGroup(), walk->group) == 0)
    option->Selected(false, true);
  return nullptr;
}
}  // namespace

// Does nothing if the state is unchanged. On selection in a group, peers are unselected and send
// their notifications first, then this option sends its own. Unselecting a peer starts no further
// walk, because the walk runs only for a selected option. Before a manager and root exist, peers
// are left alone.
void COptionUI::Selected(bool selected, bool triggerEvent) {
  if (m_bSelected == selected) return;
  m_bSelected = selected;
  if (m_bSelected && !m_sGroupName.IsEmpty() && m_pManager && m_pManager->GetRoot()) {
    GroupWalk walk{this, m_sGroupName};
    m_pManager->GetRoot()->FindControl(UnselectGroupPeer, &walk, UIFIND_ALL);
  }
  if (triggerEvent && m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_SELECTCHANGED);
  Invalidate();
}

bool COptionUI::Activate() {
  // Calls CControlUI directly, not CButtonUI, whose Activate would send the click before the
  // selection has changed and a second one would follow below.
  if (!CControlUI::Activate()) return false;
  // A selected option of a group stays selected when clicked again.
  if (!m_sGroupName.IsEmpty()) Selected(true); else Selected(!m_bSelected);
  if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_CLICK);
  return true;
}

const CAttributeTable<COptionUI>& COptionUI::GetAttributeTable() {
  using C = COptionUI;
  // The "selected" attribute passes false, so this option sends no selection message, though peers
  // it unselects still do.
  static const CAttributeTable<C> table(L"Option", &CButtonUI::GetAttributeTable(), {
      {L"group", [](C& c, LPCTSTR value) { return c.SetGroup(value), false; }},
      {L"selected", [](C& c, LPCTSTR value) { return c.Selected(ParseBool(value), false), false; }},
      {L"selectedimage", [](C& c, LPCTSTR value) { return c.SetSelectedImage(value), false; }},
      {L"selectedhotimage", [](C& c, LPCTSTR value) { return c.SetSelectedHotImage(value), false; }},
      {L"selectedtextcolor", [](C& c, LPCTSTR value) { return c.SetSelectedTextColor(ColorOf(value)), false; }},
      {L"selectedbkcolor", [](C& c, LPCTSTR value) { return c.SetSelectedBkColor(ColorOf(value)), false; }},
  });
  return table;
}

void COptionUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CButtonUI::SetAttribute(name, value);
}

// Adds only its name; with no group set, the inherited Activate toggles it at each click.
LPVOID CCheckBoxUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"CheckBox") == 0) return this;
  return COptionUI::GetInterface(name);
}

LPVOID CProgressUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"Progress") == 0) return this;
  return CLabelUI::GetInterface(name);
}

// Raises the current value if it falls below the new minimum; SetMaxValue lowers it in the same
// way. With value 10, a minimum of 25 moves the value to 25.
void CProgressUI::SetMinValue(int value) {
  m_nMin = value;
  m_nValue = std::max(m_nValue, m_nMin);
  Invalidate();
}

void CProgressUI::SetMaxValue(int value) {
  m_nMax = value;
  m_nValue = std::min(m_nValue, m_nMax);
  Invalidate();
}

// Clamps to the range: with 0 to 100, 130 becomes 100 and -5 becomes 0. If the minimum exceeds the
// maximum, the outer max makes the minimum win.
void CProgressUI::SetValue(int value) {
  m_nValue = std::max(m_nMin, std::min(value, m_nMax));
  Invalidate();
}

const CAttributeTable<CProgressUI>& CProgressUI::GetAttributeTable() {
  using C = CProgressUI;
  // Each attribute acts at once, and "value" is clamped to the bounds in force at that moment, so
  // "min" and "max" need to be applied before it.
  static const CAttributeTable<C> table(L"Progress", &CLabelUI::GetAttributeTable(), {
      {L"hor", [](C& c, LPCTSTR value) { return c.SetHorizontal(ParseBool(value)), false; }},
      {L"min", [](C& c, LPCTSTR value) { return c.SetMinValue(ParseInt(value)), false; }},
      {L"max", [](C& c, LPCTSTR value) { return c.SetMaxValue(ParseInt(value)), false; }},
      {L"value", [](C& c, LPCTSTR value) { return c.SetValue(ParseInt(value)), false; }},
      {L"foreimage", [](C& c, LPCTSTR value) { return c.SetForeImage(value), false; }},
  });
  return table;
}

void CProgressUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CLabelUI::SetAttribute(name, value);
}

}  // namespace Trostel
