/*
 * Lays out, paints and drives a scroll bar that works either for an owner container or alone.
 * Arrange turns the item rectangle, range and position into button and thumb rectangles, and hit
 * testing, dragging and painting all read those, so a change to any input has to be followed by
 * Arrange. Mouse and timer events are mapped to a numbered part and end in LineBy, PageBy or
 * DragThumb. With an owner these ask the container to scroll and leave the bar's own position
 * alone; without one they end in SetScrollPos. State words per part hold the hot and pushed bits
 * that choose the look when painting.
 */
#include "trostel/ScrollBar.h"
#include "trostel/MessageMap.h"

#include <algorithm>
#include <cstring>

#include "trostel/Container.h"
#include "trostel/PaintManager.h"

namespace Trostel {

namespace {

bool Empty(const RECT& rc) { return rc.right <= rc.left || rc.bottom <= rc.top; }

// Right and bottom edges lie outside, so neighbouring parts that share an edge never both claim a
// point: with a button at 0..16 and the track from 16, x = 16 belongs to the track.
bool Inside(const RECT& rc, POINT pt) {
  return pt.x >= rc.left && pt.x < rc.right && pt.y >= rc.top && pt.y < rc.bottom;
}

// A look's state attributes: "<part>normalimage", "<part>color" and so on.
template <CScrollBarUI::TPartLook CScrollBarUI::*Part>
struct LookAttributes {
  // The look is a template argument, so these are plain functions that can stand in the attribute
  // table without captured state. The comma expression stores the value, asks for a repaint and
  // then yields false.
  static bool Normal(CScrollBarUI& c, LPCTSTR v) { return (c.*Part).normalImage = v, c.Invalidate(), false; }
  static bool Hot(CScrollBarUI& c, LPCTSTR v) { return (c.*Part).hotImage = v, c.Invalidate(), false; }
  static bool Pushed(CScrollBarUI& c, LPCTSTR v) { return (c.*Part).pushedImage = v, c.Invalidate(), false; }
  static bool Disabled(CScrollBarUI& c, LPCTSTR v) { return (c.*Part).disabledImage = v, c.Invalidate(), false; }
  static bool NormalColor(CScrollBarUI& c, LPCTSTR v) { return ParseColor(v, &(c.*Part).normalColor), false; }
  static bool HotColor(CScrollBarUI& c, LPCTSTR v) { return ParseColor(v, &(c.*Part).hotColor), false; }
  static bool PushedColor(CScrollBarUI& c, LPCTSTR v) { return ParseColor(v, &(c.*Part).pushedColor), false; }
  static bool DisabledColor(CScrollBarUI& c, LPCTSTR v) { return ParseColor(v, &(c.*Part).disabledColor), false; }
};

}  // namespace

CScrollBarUI::CScrollBarUI() = default;

CScrollBarUI::~CScrollBarUI() = default;

// The pointer goes out as void*, so a caller must cast it back to exactly CScrollBarUI. The name
// is compared case-sensitively.
LPVOID CScrollBarUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"ScrollBar") == 0) return this;
  return CControlUI::GetInterface(name);
}

void CScrollBarUI::SetHorizontal(bool horizontal) {
  if (m_bHorizontal == horizontal) return;
  m_bHorizontal = horizontal;
  // Turning the bar swaps its length and thickness, which concerns the owner's layout too, so the
  // owner is asked for an update; a bar on its own only rearranges its parts.
  if (m_pOwner) m_pOwner->NeedUpdate(); else Arrange();
}

// The range is the largest position, not the content's length. Negative values become 0, and the
// position is pulled down with the range: at position 400, a new range of 300 leaves 300.
void CScrollBarUI::SetScrollRange(int range) {
  range = std::max(0, range);
  if (m_nRange == range) return;
  m_nRange = range;
  m_nScrollPos = std::min(m_nScrollPos, m_nRange);
  Arrange();
}

void CScrollBarUI::SetScrollPos(int pos) {
  // The position stays within 0..m_nRange. While the range is 0 every position becomes 0, so the
  // range has to be set before the value.
  pos = std::max(0, std::min(pos, m_nRange));
  if (m_nScrollPos == pos) return;
  m_nScrollPos = pos;
  Arrange();
  InvalidateBar();
}

void CScrollBarUI::SetShowButton1(bool show) {
  m_bShowButton1 = show;
  // Showing or hiding a button changes the track, and with it the thumb's length and place, so the
  // parts are laid out again before the whole bar is redrawn.
  Arrange();
  InvalidateBar();
}

void CScrollBarUI::SetShowButton2(bool show) {
  m_bShowButton2 = show;
  Arrange();
  InvalidateBar();
}

// Size across the scrolling direction: the fixed height of a horizontal bar, the fixed width of a
// vertical one. Zero or less counts as not set.
int CScrollBarUI::GetThickness() const {
  int fixed = m_bHorizontal ? m_cxyFixed.cy : m_cxyFixed.cx;
  return fixed > 0 ? fixed : kDefaultThickness;
}

// What the visible buttons leave of the bar. It reads the button rectangles, so Arrange has to
// fill those before it calls this.
RECT CScrollBarUI::GetTrackRect() const {
  RECT track = m_rcItem;
  if (m_bHorizontal) {
    if (m_bShowButton1) track.left = m_rcButton1.right;
    if (m_bShowButton2) track.right = m_rcButton2.left;
  } else {
    if (m_bShowButton1) track.top = m_rcButton1.bottom;
    if (m_bShowButton2) track.bottom = m_rcButton2.top;
  }
  // An inverted track collapses to zero length at its start edge, so callers never get a negative
  // length.
  if (track.right < track.left) track.right = track.left;
  if (track.bottom < track.top) track.bottom = track.top;
  return track;
}

void CScrollBarUI::SetPos(RECT rc, bool needInvalidate) {
  CControlUI::SetPos(rc, needInvalidate);
  // Arrange works from m_rcItem, so the base class has to take the new rectangle first.
  Arrange();
}

// Buttons are square at the ends (squeezed when the bar is shorter than
// both); the thumb's length is the visible share of the content, never
// shorter than the bar is thick, and its place is the position's share of
// what the track leaves.
void CScrollBarUI::Arrange() {
  const RECT& rc = m_rcItem;
  const int length = m_bHorizontal ? rc.right - rc.left : rc.bottom - rc.top;
  const int thickness = m_bHorizontal ? rc.bottom - rc.top : rc.right - rc.left;
  int button = thickness;
  const int buttons = (m_bShowButton1 ? 1 : 0) + (m_bShowButton2 ? 1 : 0);
  // A bar 20 long and 16 thick with two buttons would need 32, so each button gets 10 and the
  // track has no length left.
  if (buttons > 0 && button * buttons > length) button = length / buttons;
  // Cleared first so that a hidden button leaves no old rectangle behind.
  m_rcButton1 = m_rcButton2 = RECT{0, 0, 0, 0};
  if (m_bHorizontal) {
    if (m_bShowButton1) m_rcButton1 = {rc.left, rc.top, rc.left + button, rc.bottom};
    if (m_bShowButton2) m_rcButton2 = {rc.right - button, rc.top, rc.right, rc.bottom};
  } else {
    if (m_bShowButton1) m_rcButton1 = {rc.left, rc.top, rc.right, rc.top + button};
    if (m_bShowButton2) m_rcButton2 = {rc.left, rc.bottom - button, rc.right, rc.bottom};
  }
  RECT track = GetTrackRect();
  const int trackLength = m_bHorizontal ? track.right - track.left : track.bottom - track.top;
  int thumb = trackLength;
  int offset = 0;
  // Without a range the thumb fills the track at offset 0, and the divisions below are never
  // reached with a zero divisor.
  if (m_nRange > 0 && trackLength > 0) {
    // The track stands for the visible part and track plus range for the content: track 200 and
    // range 300 give 200 * 200 / 500 = 80. The product is taken in 64 bits so that it can't
    // overflow.
    thumb = static_cast<int>(static_cast<long long>(trackLength) * trackLength / (trackLength + m_nRange));
    // The track's length wins over the minimum: a bar 16 thick with a track of 10 gets a thumb of
    // 10, not 16.
    thumb = std::min(trackLength, std::max(thumb, thickness));
    // With track 200, thumb 80 and range 300, position 150 gives 120 * 150 / 300 = 60. At the full
    // range the thumb ends exactly at the track's end.
    offset = static_cast<int>(static_cast<long long>(trackLength - thumb) * m_nScrollPos / m_nRange);
  }
  if (m_bHorizontal) {
    m_rcThumb = {track.left + offset, track.top, track.left + offset + thumb, track.bottom};
  } else {
    m_rcThumb = {track.left, track.top + offset, track.right, track.top + offset + thumb};
  }
  if (Empty(m_rcThumb)) m_rcThumb = RECT{0, 0, 0, 0};
}

void CScrollBarUI::InvalidateBar() {
  // Moving the thumb or a button affects its neighbours as well, so the whole bar is redrawn.
  // Without a manager, or while hidden or without area, there is nothing to redraw.
  if (m_pManager && IsVisible() && !Empty(m_rcItem)) m_pManager->Invalidate(m_rcItem);
}

void CScrollBarUI::SetVisible(bool visible) {
  if (m_bVisible == visible) return;
  CControlUI::SetVisible(visible);
  // A bar hidden while a button is held may not see the release, and the repeat timer would go on
  // scrolling.
  if (!IsVisible()) StopRepeat();
}

void CScrollBarUI::SetEnabled(bool enable) {
  CControlUI::SetEnabled(enable);
  if (!enable) {
    StopRepeat();
    // The pushed bits must go too: OnMouseMoveEvent takes a pushed thumb for a running drag and
    // would carry on with it once the bar is enabled again.
    m_uButton1State = m_uButton2State = m_uThumbState = m_uBkState = 0;
  }
  InvalidateBar();
}

// Gives the part number under the point, 0 for none. The thumb is tested before the track because
// it lies inside it; what remains is before or after the thumb. On a vertical bar with the thumb
// at 60..100, y = 30 gives 4 and y = 100 already gives 5.
int CScrollBarUI::PartAt(POINT pt) const {
  if (m_bShowButton1 && Inside(m_rcButton1, pt)) return 1;
  if (m_bShowButton2 && Inside(m_rcButton2, pt)) return 2;
  if (Inside(m_rcThumb, pt)) return 3;
  if (!Inside(GetTrackRect(), pt)) return 0;
  if (m_bHorizontal) return pt.x < m_rcThumb.left ? 4 : 5;
  return pt.y < m_rcThumb.top ? 4 : 5;
}

void CScrollBarUI::ScrollOwnerTo(int pos) {
  pos = std::max(0, std::min(pos, m_nRange));
  if (!m_pOwner) {
    SetScrollPos(pos);
    return;
  }
  // The owner scrolls on both axes, so its current position is read first and only this bar's axis
  // is replaced.
  SIZE now = m_pOwner->GetScrollPos();
  if (m_bHorizontal) now.cx = pos; else now.cy = pos;
  m_pOwner->SetScrollPos(now);
}

// The direction is -1 for back and 1 for forward. An owner applies its own line step; m_nLineSize
// counts only for a bar without one, with the container's step standing in when it is not
// positive.
void CScrollBarUI::LineBy(int direction) {
  if (m_pOwner) {
    if (m_bHorizontal) {
      if (direction < 0) m_pOwner->LineLeft(); else m_pOwner->LineRight();
    } else {
      if (direction < 0) m_pOwner->LineUp(); else m_pOwner->LineDown();
    }
    return;
  }
  ScrollOwnerTo(m_nScrollPos + direction * (m_nLineSize > 0 ? m_nLineSize : CContainerUI::kScrollLine));
}

void CScrollBarUI::PageBy(int direction) {
  if (m_pOwner) {
    if (m_bHorizontal) {
      if (direction < 0) m_pOwner->PageLeft(); else m_pOwner->PageRight();
    } else {
      if (direction < 0) m_pOwner->PageUp(); else m_pOwner->PageDown();
    }
    return;
  }
  // On its own the bar takes its length as a page, and at least 1 so that a bar without size still
  // moves. ScrollOwnerTo cuts the result to the range.
  int page = m_bHorizontal ? m_rcItem.right - m_rcItem.left : m_rcItem.bottom - m_rcItem.top;
  ScrollOwnerTo(m_nScrollPos + direction * std::max(1, page));
}

void CScrollBarUI::StopRepeat() {
  // The part number doubles as the mark that a timer is running, so it is tested before it is
  // cleared. Calling this with no repeat under way does no harm.
  if (m_iRepeatPart != 0 && m_pManager) m_pManager->KillTimer(this, kRepeatTimerId);
  m_iRepeatPart = 0;
  m_bRepeatFast = false;
}

void CScrollBarUI::DoEvent(TEventUI& event) {
  // With the mouse switched off, mouse events pass through to the owner, so the content can still
  // react to them.
  if (!IsMouseEnabled() && event.Type > UIEVENT__MOUSEBEGIN && event.Type < UIEVENT__MOUSEEND) {
    if (m_pOwner) m_pOwner->DoEvent(event); else CControlUI::DoEvent(event);
    return;
  }
  // A double click is routed like a press, so the second of two quick clicks scrolls as well.
  static constexpr EventRoute<CScrollBarUI> kEvents[] = {
      {UIEVENT_SETFOCUS, &CScrollBarUI::OnIgnoredEvent},
      {UIEVENT_KILLFOCUS, &CScrollBarUI::OnIgnoredEvent},
      {UIEVENT_BUTTONDOWN, &CScrollBarUI::OnButtonDownEvent},
      {UIEVENT_DBLCLICK, &CScrollBarUI::OnButtonDownEvent},
      {UIEVENT_BUTTONUP, &CScrollBarUI::OnButtonUpEvent},
      {UIEVENT_MOUSEMOVE, &CScrollBarUI::OnMouseMoveEvent},
      {UIEVENT_MOUSEENTER, &CScrollBarUI::OnMouseEnterEvent},
      {UIEVENT_MOUSELEAVE, &CScrollBarUI::OnMouseLeaveEvent},
      {UIEVENT_TIMER, &CScrollBarUI::OnTimerEvent},
      {UIEVENT_SCROLLWHEEL, &CScrollBarUI::OnScrollWheelEvent},
      {UIEVENT_CONTEXTMENU, &CScrollBarUI::OnIgnoredEvent},
  };
  if (!Route(this, kEvents, event.Type, event)) CControlUI::DoEvent(event);
}

// Claims the event without acting on it, which keeps it from the base class.
bool CScrollBarUI::OnIgnoredEvent(TEventUI&) { return true; }

// Parts: 1 and 2 the buttons, 3 the thumb, 4 and 5 the track before and after it.
bool CScrollBarUI::OnButtonDownEvent(TEventUI& event) {
  // A disabled bar swallows the press instead of passing it on.
  if (!IsEnabled()) return true;
  m_ptLastMouse = event.ptMouse;
  const int part = PartAt(event.ptMouse);
  if (part < 1 || part > 5) return true;
  PressPart(part, event.ptMouse);
  m_uBkState |= kPushed;
  // The first step has already been made by PressPart; the timer only adds the repeats. The thumb
  // is left out because it follows mouse moves.
  if (part != 3 && m_pManager) {
    // Held down, the button (or the track) repeats after a pause.
    m_iRepeatPart = part;
    m_bRepeatFast = false;
    m_pManager->SetTimer(this, kRepeatTimerId, kRepeatFirstDelay);
  }
  InvalidateBar();
  return true;
}

void CScrollBarUI::PressPart(int part, POINT at) {
  switch (part) {
    case 1:
      m_uButton1State |= kPushed;
      LineBy(-1);
      break;
    case 2:
      m_uButton2State |= kPushed;
      LineBy(1);
      break;
    case 3:
      m_uThumbState |= kPushed | kHot;
      // The drag is measured from this point and position every time, not from the previous move,
      // so rounding doesn't add up on the way.
      m_ptDragStart = at;
      m_nDragStartPos = m_nScrollPos;
      break;
    default:
      // The track parts have no state word of their own; the pushed bit in m_uBkState stands for
      // them.
      PageBy(part == 4 ? -1 : 1);
      break;
  }
}

bool CScrollBarUI::OnButtonUpEvent(TEventUI& event) {
  StopRepeat();
  if ((m_uThumbState | m_uButton1State | m_uButton2State | m_uBkState) & kPushed) {
    m_uBkState &= ~kPushed;
    m_uThumbState &= ~kPushed;
    m_uButton1State &= ~kPushed;
    m_uButton2State &= ~kPushed;
    // A drag keeps the thumb hot wherever the pointer goes, so the hot look is dropped here if the
    // release came outside it.
    if (!Inside(m_rcThumb, event.ptMouse)) m_uThumbState &= ~kHot;
    InvalidateBar();
  }
  return true;
}

bool CScrollBarUI::OnMouseMoveEvent(TEventUI& event) {
  // Kept for the repeat timer, which has to know where the pointer is when it fires.
  m_ptLastMouse = event.ptMouse;
  // A drag is decided before any hit test, so it goes on when the pointer strays off the thumb or
  // the bar.
  if (m_uThumbState & kPushed) {
    DragThumb(event.ptMouse);
    return true;
  }
  UINT thumbHot = Inside(m_rcThumb, event.ptMouse) ? kHot : 0;
  UINT b1Hot = m_bShowButton1 && Inside(m_rcButton1, event.ptMouse) ? kHot : 0;
  UINT b2Hot = m_bShowButton2 && Inside(m_rcButton2, event.ptMouse) ? kHot : 0;
  // Only the hot bits are compared and replaced; the pushed bits stay, and moves that change
  // nothing cause no redraw.
  if ((m_uThumbState & kHot) != thumbHot || (m_uButton1State & kHot) != b1Hot || (m_uButton2State & kHot) != b2Hot) {
    m_uThumbState = (m_uThumbState & ~kHot) | thumbHot;
    m_uButton1State = (m_uButton1State & ~kHot) | b1Hot;
    m_uButton2State = (m_uButton2State & ~kHot) | b2Hot;
    InvalidateBar();
  }
  return true;
}

void CScrollBarUI::DragThumb(POINT at) {
  RECT track = GetTrackRect();
  int free = m_bHorizontal ? (track.right - track.left) - (m_rcThumb.right - m_rcThumb.left)
                           : (track.bottom - track.top) - (m_rcThumb.bottom - m_rcThumb.top);
  // When the thumb fills the track there is no way to go, and free would be a zero divisor.
  if (free <= 0 || m_nRange <= 0) return;
  int moved = m_bHorizontal ? at.x - m_ptDragStart.x : at.y - m_ptDragStart.y;
  // The reverse of the offset in Arrange: with 120 free pixels and a range of 300, moving 40
  // pixels scrolls by 100. The result is clamped while still 64 bits wide, before it is narrowed
  // to int.
  long long pos = m_nDragStartPos + static_cast<long long>(moved) * m_nRange / free;
  ScrollOwnerTo(static_cast<int>(std::max<long long>(0, std::min<long long>(pos, m_nRange))));
}

bool CScrollBarUI::OnMouseEnterEvent(TEventUI&) {
  if (!IsEnabled()) return true;
  m_uBkState |= kHot;
  InvalidateBar();
  return true;
}

bool CScrollBarUI::OnMouseLeaveEvent(TEventUI&) {
  if (m_uThumbState & kPushed) return true;  // a drag keeps the thumb's look
  m_uBkState &= ~kHot;
  m_uThumbState &= ~kHot;
  m_uButton1State &= ~kHot;
  m_uButton2State &= ~kHot;
  InvalidateBar();
  return true;
}

bool CScrollBarUI::OnTimerEvent(TEventUI& event) {
  if (event.wParam != kRepeatTimerId) return false;
  // A tick that arrives after the repeat has ended must not scroll.
  if (m_iRepeatPart == 0) {
    StopRepeat();
    return true;
  }
  // The first tick sets the same timer again with kRepeatDelay, which holds for the rest of the
  // press.
  if (!m_bRepeatFast && m_pManager) {
    m_bRepeatFast = true;
    m_pManager->SetTimer(this, kRepeatTimerId, kRepeatDelay);
  }
  // Buttons repeat wherever the pointer is. The track pages only while the pointer is still on the
  // part pressed, so paging halts once the thumb has reached it and PartAt gives 3.
  if (m_iRepeatPart == 1) LineBy(-1);
  else if (m_iRepeatPart == 2) LineBy(1);
  else if (PartAt(m_ptLastMouse) == m_iRepeatPart) PageBy(m_iRepeatPart == 4 ? -1 : 1);
  return true;
}

bool CScrollBarUI::OnScrollWheelEvent(TEventUI& event) {
  if (m_pOwner) {
    m_pOwner->DoEvent(event);
  } else {
    // Without an owner, a low word of 0 means one line back and any other value one line forward.
    LineBy(LOWORD(event.wParam) == 0 ? -1 : 1);
  }
  return true;
}

void CScrollBarUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  CDuiRect visible;
  if (!visible.Intersect(rcPaint, m_rcItem)) return;
  // The paint methods below clip to m_rcPaint, so it has to be set before they run. They go from
  // back to front: the thumb covers the background, the rail covers the thumb and the border comes
  // last.
  m_rcPaint = visible;
  PaintBk(hDC);
  PaintButton1(hDC);
  PaintButton2(hDC);
  PaintThumb(hDC);
  PaintRail(hDC);
  PaintBorder(hDC);
}

// Disabled comes before pushed, pushed before hot. Colour and image fall back separately, and a
// colour of 0 or an empty image counts as not set: a pushed part with only a hot colour and a
// normal image is drawn with these two. The colour is laid under the image.
void CScrollBarUI::PaintPart(HDC hDC, const RECT& rc, const TPartLook& look, UINT state) {
  if (Empty(rc)) return;
  CDuiRect meet;
  if (!meet.Intersect(rc, m_rcPaint)) return;
  DWORD color = look.normalColor;
  const CDuiString* image = &look.normalImage;
  if (!IsEnabled()) {
    if (look.disabledColor) color = look.disabledColor;
    if (!look.disabledImage.IsEmpty()) image = &look.disabledImage;
  } else if (state & kPushed) {
    if (look.pushedColor) color = look.pushedColor;
    else if (look.hotColor) color = look.hotColor;
    if (!look.pushedImage.IsEmpty()) image = &look.pushedImage;
    else if (!look.hotImage.IsEmpty()) image = &look.hotImage;
  } else if (state & kHot) {
    if (look.hotColor) color = look.hotColor;
    if (!look.hotImage.IsEmpty()) image = &look.hotImage;
  }
  if (color) CRenderEngine::DrawColor(hDC, meet, color);
  if (!image->IsEmpty()) {
    // Part images are drawn into the part: "dest" in them is relative to it.
    CRenderEngine::DrawImageString(hDC, m_pManager, rc, meet, *image, nullptr, this);
  }
}

void CScrollBarUI::PaintBk(HDC hDC) {
  if (m_dwBackColor) CRenderEngine::DrawColor(hDC, m_rcPaint, m_dwBackColor);
  if (!m_sBkImage.IsEmpty()) DrawImage(hDC, m_sBkImage);
  PaintPart(hDC, m_rcItem, m_bk, m_uBkState);
}

void CScrollBarUI::PaintButton1(HDC hDC) {
  if (m_bShowButton1) PaintPart(hDC, m_rcButton1, m_button1, m_uButton1State);
}

void CScrollBarUI::PaintButton2(HDC hDC) {
  if (m_bShowButton2) PaintPart(hDC, m_rcButton2, m_button2, m_uButton2State);
}

void CScrollBarUI::PaintThumb(HDC hDC) {
  // With nothing to scroll the thumb's rectangle fills the track, so it is left undrawn here.
  if (m_nRange > 0) PaintPart(hDC, m_rcThumb, m_thumb, m_uThumbState);
}

// The rail is the grip drawn in the thumb's middle.
void CScrollBarUI::PaintRail(HDC hDC) {
  // The rail gets the thumb's rectangle and state, so it moves and lights up with it, and it must
  // be drawn after the thumb to be seen.
  if (m_nRange > 0) PaintPart(hDC, m_rcThumb, m_rail, m_uThumbState);
}

const CAttributeTable<CScrollBarUI>& CScrollBarUI::GetAttributeTable() {
  using C = CScrollBarUI;
  using B1 = LookAttributes<&C::m_button1>;
  using B2 = LookAttributes<&C::m_button2>;
  using T = LookAttributes<&C::m_thumb>;
  using R = LookAttributes<&C::m_rail>;
  using K = LookAttributes<&C::m_bk>;
  // Built on the first call and shared by all scroll bars, so the handlers get the bar as an
  // argument and keep no state of their own.
  static const CAttributeTable<C> table(L"ScrollBar", &CControlUI::GetAttributeTable(), {
      {L"hor", [](C& c, LPCTSTR value) { return c.SetHorizontal(ParseBool(value)), false; }},
      {L"linesize", [](C& c, LPCTSTR value) { return c.SetLineSize(ParseInt(value)), false; }},
      {L"range", [](C& c, LPCTSTR value) { return c.SetScrollRange(ParseInt(value)), false; }},
      {L"value", [](C& c, LPCTSTR value) { return c.SetScrollPos(ParseInt(value)), false; }},
      {L"showbutton1", [](C& c, LPCTSTR value) { return c.SetShowButton1(ParseBool(value)), false; }},
      {L"showbutton2", [](C& c, LPCTSTR value) { return c.SetShowButton2(ParseBool(value)), false; }},
      {L"button1normalimage", B1::Normal},
      {L"button1hotimage", B1::Hot},
      {L"button1pushedimage", B1::Pushed},
      {L"button1disabledimage", B1::Disabled},
      {L"button1color", B1::NormalColor},
      {L"button1hotcolor", B1::HotColor},
      {L"button1pushedcolor", B1::PushedColor},
      {L"button1disabledcolor", B1::DisabledColor},
      {L"button2normalimage", B2::Normal},
      {L"button2hotimage", B2::Hot},
      {L"button2pushedimage", B2::Pushed},
      {L"button2disabledimage", B2::Disabled},
      {L"button2color", B2::NormalColor},
      {L"button2hotcolor", B2::HotColor},
      {L"button2pushedcolor", B2::PushedColor},
      {L"button2disabledcolor", B2::DisabledColor},
      {L"thumbnormalimage", T::Normal},
      {L"thumbhotimage", T::Hot},
      {L"thumbpushedimage", T::Pushed},
      {L"thumbdisabledimage", T::Disabled},
      {L"thumbcolor", T::NormalColor},
      {L"thumbhotcolor", T::HotColor},
      {L"thumbpushedcolor", T::PushedColor},
      {L"thumbdisabledcolor", T::DisabledColor},
      {L"railnormalimage", R::Normal},
      {L"railhotimage", R::Hot},
      {L"railpushedimage", R::Pushed},
      {L"raildisabledimage", R::Disabled},
      {L"bknormalimage", K::Normal},
      {L"bkhotimage", K::Hot},
      {L"bkpushedimage", K::Pushed},
      {L"bkdisabledimage", K::Disabled},
      {L"bkhotcolor", K::HotColor},
  });
  return table;
}

void CScrollBarUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CControlUI::SetAttribute(name, value);
}

}  // namespace Trostel
