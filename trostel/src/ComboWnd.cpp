/*
 * Shows a combo box's drop list in a popup window of its own and paints the closed box. Open
 * builds the window, lends the box's rows to the popup's layout and sizes it from their height;
 * Release hands the rows back and clears the box's link to the window. Selection stays in the box,
 * so keys in the popup act on m_pOwner. Dismiss, a close message and destruction each lead through
 * Release, which therefore has to cope with being called more than once. The window object deletes
 * itself in OnFinalMessage.
 */
#include "trostel/ComboWnd.h"

#include <algorithm>
#include <cwchar>
#include <mutex>

#include "ListItemAttributes.h"
#include "PopupLayout.h"

namespace Trostel {

namespace {
std::mutex g_listsLock;
std::vector<CComboWnd*> g_lists;
}  // namespace

// Returns a copy made under the lock, so a caller can walk it while lists open or close; the copy
// does not keep the windows alive.
std::vector<CComboWnd*> CComboWnd::OpenLists() {
  std::lock_guard<std::mutex> lock(g_listsLock);
  return g_lists;
}

// Also runs for a window whose Build failed and that was never registered; remove_if-style erasing
// then finds nothing and changes nothing.
CComboWnd::~CComboWnd() {
  std::lock_guard<std::mutex> lock(g_listsLock);
  g_lists.erase(std::remove(g_lists.begin(), g_lists.end(), this), g_lists.end());
}

CComboWnd* CComboWnd::Open(CComboUI* owner) {
  CPaintManagerUI* manager = owner ? owner->GetManager() : nullptr;
  HWND ownerWindow = manager ? manager->GetPaintWindow() : nullptr;
  if (!ownerWindow || !IsWindow(ownerWindow)) return nullptr;
  auto* window = new CComboWnd(owner);
  // Build fails only when Create does, before a layout exists or a row is lent, so there is
  // nothing to give back here.
  if (!window->Build(ownerWindow)) {
    delete window;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_listsLock);
  g_lists.push_back(window);
  return window;
}

bool CComboWnd::Build(HWND ownerWindow) {
  m_hOwnerWnd = ownerWindow;
  // Created with no size: the height depends on the rows, which are lent further down, and
  // SetWindowPos sets the real rectangle.
  if (!Create(ownerWindow, L"", WS_POPUP, WS_EX_TOOLWINDOW, 0, 0, 0, 0)) return false;
  m_pLayout = new CPopupLayoutUI;
  m_pm.AttachDialog(m_pLayout);
  m_pm.AddNotifier(this);
  m_pLayout->EnableScrollBar(true, false);
  // A plain framed list unless the skin's "dropbox" says otherwise.
  m_pLayout->SetBkColor(0xFFFFFFFF);
  m_pLayout->SetBorderColor(0xFF969696);
  m_pLayout->SetBorderSize(1);
  m_pLayout->SetInset(RECT{1, 1, 1, 1});
  // Applied after the built-in look, so a value in the skin's list replaces the one set above.
  if (*m_pOwner->GetDropBoxAttributeList()) m_pLayout->ApplyAttributeList(m_pOwner->GetDropBoxAttributeList());
  for (int i = 0; i < m_pOwner->GetCount(); ++i) m_pLayout->Lend(m_pOwner->GetItemAt(i), m_pOwner);

  // Below the box, as wide as it unless the skin says otherwise, no taller
  // than the drop box; above the box when the work area ends first.
  RECT box = m_pOwner->GetPos();
  POINT topLeft{box.left, box.top}, bottomLeft{box.left, box.bottom};
  ClientToScreen(ownerWindow, &topLeft);
  ClientToScreen(ownerWindow, &bottomLeft);
  SIZE drop = m_pOwner->GetDropBoxSize();
  int cx = drop.cx > 0 ? drop.cx : box.right - box.left;
  // With no drop height set the limit is 150: rows of 400 in all give 150 and the bar scrolls the
  // rest, rows of 60 give 60. An empty list still gets a height of 1.
  int cy = std::max(1, std::min(m_pLayout->ContentHeight(cx), drop.cy > 0 ? drop.cy : 150));
  RECT area = PopupWorkArea(bottomLeft);
  cy = std::min<int>(cy, area.bottom - area.top);
  int x = PlacePopupSpan(bottomLeft.x, bottomLeft.x, cx, area.left, area.right);
  // Example: box from 976 to 1000, list 150 high, work area 0 to 1040. Below would end at 1150,
  // above starts at 826, so the list opens above. When neither side fits, it stays below and the
  // next line pushes it into the area.
  int y = bottomLeft.y + cy > area.bottom && topLeft.y - cy >= area.top ? topLeft.y - cy : bottomLeft.y;
  y = std::max<int>(area.top, std::min<int>(y, area.bottom - cy));
  SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, cx, cy, SWP_NOACTIVATE);
  ::ShowWindow(m_hWnd, SW_SHOW);
  ::SetFocus(m_hWnd);
  // The rows get their positions in this layout, and EnsureVisible needs them to work out how far
  // to scroll.
  m_pm.UpdateLayout();
  if (CControlUI* selected = m_pOwner->GetItemAt(m_pOwner->GetCurSel())) m_pLayout->EnsureVisible(selected);
  return true;
}

// On Dismiss this runs twice, directly and again from WM_DESTROY; the cleared m_pOwner makes the
// second pass leave the box alone.
void CComboWnd::Release() {
  if (m_pLayout) m_pLayout->GiveBack();
  if (m_pOwner) {
    m_pOwner->m_pWindow = nullptr;
    m_pOwner->Invalidate();
  }
  m_pOwner = nullptr;
}

void CComboWnd::ReturnFocus() {
  // Set before SetFocus, which sends WM_KILLFOCUS to this window at once; without the flag that
  // handler would close the list a second time.
  m_bClosing = true;
  if (::GetFocus() == m_hWnd && IsWindow(m_hOwnerWnd)) ::SetFocus(m_hOwnerWnd);
}

// Lets go of the box first, so the box may be destroyed afterwards. The object must not be used
// after DestroyWindow, since OnFinalMessage deletes it.
void CComboWnd::Dismiss() {
  Release();
  if (!IsWindow(m_hWnd)) return;
  ReturnFocus();
  DestroyWindow(m_hWnd);
}

void CComboWnd::Notify(TNotifyUI& msg) {
  // The row's own click already selected it in the box.
  if (msg.sType == DUI_MSGTYPE_ITEMCLICK) Close();
}

LRESULT CComboWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  switch (uMsg) {
    case WM_CREATE:
      m_pm.Init(m_hWnd);
      return 0;
    case WM_KEYDOWN:
      // Both keys just close. The arrow keys select in the box at once, so Escape keeps the row
      // they reached.
      if (wParam == VK_ESCAPE || wParam == VK_RETURN) {
        Close();
        return 0;
      }
      if ((wParam == VK_UP || wParam == VK_DOWN) && m_pOwner) {
        int count = m_pOwner->GetCount(), current = m_pOwner->GetCurSel();
        // With nothing selected (-1) either arrow goes to row 0. In an empty list, down gives -1
        // and is stopped by the test for next >= 0.
        int next = wParam == VK_UP ? std::max(0, current - 1) : std::min(count - 1, current + 1);
        if (next >= 0 && next != current) m_pOwner->SelectItem(next);
        if (CControlUI* selected = m_pOwner->GetItemAt(m_pOwner->GetCurSel())) m_pLayout->EnsureVisible(selected);
        return 0;
      }
      break;
    case WM_KILLFOCUS:
      // Focus in another window: the list is done. A press on the box
      // itself only closes it, as a second click on a drop button does.
      if (!m_bClosing && reinterpret_cast<HWND>(wParam) != m_hWnd) {
        POINT cursor{};
        GetCursorPos(&cursor);
        // The box's rectangle is in its window's client coordinates, so the screen position is
        // converted before the test.
        ScreenToClient(m_hOwnerWnd, &cursor);
        // A negative key state means the button is down now, so focus lost by keyboard while the
        // mouse rests on the box does not swallow a later click.
        if (m_pOwner && GetAsyncKeyState(VK_LBUTTON) < 0 && CDuiRect(m_pOwner->GetPos()).Contains(cursor))
          m_pOwner->m_bSwallowClick = true;
        Close();
      }
      break;
    case WM_CLOSE:
      ReturnFocus();
      break;
    // Reached however the window ends, so the rows go back to the box before the popup's layout
    // goes away.
    case WM_DESTROY:
      Release();
      break;
    default:
      break;
  }
  LRESULT result = 0;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CComboWnd::OnFinalMessage(HWND) { delete this; }

const CAttributeTable<CComboUI>& CComboUI::GetAttributeTable() {
  using C = CComboUI;
  // The drop list's rows take the list's row attributes.
  static const CAttributeTable<C> table(L"Combo", &CContainerUI::GetAttributeTable(), WithListItemAttributes<C>({
      {L"dropboxsize", [](C& c, LPCTSTR value) { return c.m_szDropBox = ParseSize(value), false; }},
      {L"dropbox", [](C& c, LPCTSTR value) { return c.m_sDropBoxAttributes = value, false; }},
      {L"textpadding", [](C& c, LPCTSTR value) { return c.m_rcTextPadding = ParseRect(value), false; }},
      {L"normalimage", [](C& c, LPCTSTR value) { return c.m_sNormalImage = value, false; }},
      {L"hotimage", [](C& c, LPCTSTR value) { return c.m_sHotImage = value, false; }},
      {L"pushedimage", [](C& c, LPCTSTR value) { return c.m_sPushedImage = value, false; }},
      {L"focusedimage", [](C& c, LPCTSTR value) { return c.m_sFocusedImage = value, false; }},
      {L"disabledimage", [](C& c, LPCTSTR value) { return c.m_sDisabledImage = value, false; }},
  }));
  return table;
}

void CComboUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CContainerUI::SetAttribute(name, value);
}

// Goes straight to the plain control's painting: the rows are this box's items but belong in the
// popup, not in the closed box.
void CComboUI::DoPaint(HDC hDC, const RECT& rcPaint) { CControlUI::DoPaint(hDC, rcPaint); }

// A state without an image falls through to the next one: hot and focused with no hot image shows
// the focused image. Disabled is decided first and falls back to the normal image alone.
void CComboUI::PaintStatusImage(HDC hDC) {
  const CDuiString* image = &m_sNormalImage;
  if (!IsEnabled()) {
    image = &m_sDisabledImage;
  } else if ((m_bPushed || m_pWindow) && !m_sPushedImage.IsEmpty()) {
    image = &m_sPushedImage;
  } else if (m_bHot && !m_sHotImage.IsEmpty()) {
    image = &m_sHotImage;
  } else if (IsFocused() && !m_sFocusedImage.IsEmpty()) {
    image = &m_sFocusedImage;
  }
  if (image->IsEmpty()) image = &m_sNormalImage;
  if (!image->IsEmpty()) DrawImage(hDC, *image);
}

void CComboUI::PaintText(HDC hDC) {
  CControlUI* selected = GetItemAt(m_iCurSel);
  if (!selected || !m_pManager) return;
  CDuiString text = selected->GetText();
  if (text.IsEmpty()) return;
  RECT rc{m_rcItem.left + m_rcTextPadding.left, m_rcItem.top + m_rcTextPadding.top,
          m_rcItem.right - m_rcTextPadding.right, m_rcItem.bottom - m_rcTextPadding.bottom};
  // A text colour of 0 counts as not set and gives opaque black.
  DWORD color = IsEnabled() ? (m_ListInfo.dwTextColor ? m_ListInfo.dwTextColor : 0xFF000000)
                            : m_pManager->GetDefaultDisabledColor();
  CRenderClip clip;
  CRenderClip::GenerateClip(hDC, m_rcPaint, clip);
  CRenderEngine::DrawText(hDC, m_pManager, rc, text, color, m_ListInfo.nFont,
                          DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_END_ELLIPSIS);
}

}  // namespace Trostel
