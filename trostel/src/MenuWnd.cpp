/*
 * Runs popup menus: each level is a window with its own paint manager, and g_menus leads from a
 * manager back to its window. Init builds the top level from a skin; OpenSubMenu adds a level
 * whose layout borrows the owning element's child elements until its window is destroyed. Keys go
 * to the top window and are applied to the level KeyLevel picks. A click becomes a notification
 * that Notify hands to Choose, which hides the chain, posts the choice to the owner window and
 * closes the top menu. OnFinalMessage deletes the object, so menus must live on the heap.
 */
#include "trostel/MenuWnd.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "PopupLayout.h"

namespace Trostel {

namespace {
std::mutex g_menusLock;
std::vector<CMenuWnd*> g_menus;
constexpr int kDefaultItemHeight = 25;

bool IsMenuElement(CControlUI* control) { return control && control->GetInterface(L"MenuElement"); }

// Runs `fn` with the element's children narrowed to its own look (no
// sub-menu elements).
template <class Fn>
auto WithoutSubMenu(std::vector<CControlUI*>& items, Fn fn) {
  // `items` itself is emptied and refilled, because the base class methods that `fn` calls read
  // that member. `fn` must not add or remove children: the swap back throws such changes away.
  std::vector<CControlUI*> all;
  all.swap(items);
  for (auto* item : all) {
    if (!IsMenuElement(item)) items.push_back(item);
  }
  // The destructor runs after the result of `fn` has been computed, and also if `fn` throws, so
  // the full child list comes back on either way out.
  struct Restore {
    std::vector<CControlUI*>& items;
    std::vector<CControlUI*>& all;
    ~Restore() { items.swap(all); }
  } restore{items, all};
  return fn();
}
}  // namespace

LPVOID CMenuUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"Menu") == 0) return this;
  return CListUI::GetInterface(name);
}

bool CMenuUI::AddAt(CControlUI* control, int index) {
  if (!control || !control->GetInterface(L"MenuElement")) {
    // Anything else in a menu is decoration; keep it without a row index.
    return CListUI::AddAt(control, index);
  }
  return CListUI::AddAt(control, index);
}

void CMenuUI::SetAttribute(LPCTSTR name, LPCTSTR value) { CListUI::SetAttribute(name, value); }

LPVOID CMenuElementUI::GetInterface(LPCTSTR name) {
  if (wcscmp(name, L"MenuElement") == 0) return this;
  return CListContainerElementUI::GetInterface(name);
}

SIZE CMenuElementUI::EstimateSize(SIZE available) {
  SIZE size = CListContainerElementUI::EstimateSize(available);
  // Without the default, a row that reports no height would add nothing to the menu height Init
  // sums up.
  if (size.cy == 0) size.cy = kDefaultItemHeight;
  return size;
}

bool CMenuElementUI::HasSubMenu() const {
  return std::any_of(m_items.begin(), m_items.end(), IsMenuElement);
}

std::vector<CMenuElementUI*> CMenuElementUI::GetSubMenuItems() const {
  std::vector<CMenuElementUI*> items;
  for (auto* item : m_items) {
    if (IsMenuElement(item)) items.push_back(static_cast<CMenuElementUI*>(item->GetInterface(L"MenuElement")));
  }
  return items;
}

void CMenuElementUI::SetPos(RECT rc, bool needInvalidate) {
  // With the sub-menu's elements in the list, the base would lay them out inside this row.
  WithoutSubMenu(m_items, [&] {
    CListContainerElementUI::SetPos(rc, needInvalidate);
    return 0;
  });
}

CControlUI* CMenuElementUI::FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags) {
  // Other lookups, such as by name, still see the sub-menu's elements; a hit test must not, since
  // those elements are not shown in this row.
  if (!(flags & UIFIND_HITTEST)) return CListContainerElementUI::FindControl(proc, data, flags);
  return WithoutSubMenu(m_items, [&] { return CListContainerElementUI::FindControl(proc, data, flags); });
}

void CMenuElementUI::SetName(LPCTSTR name) {
  CListContainerElementUI::SetName(name);
  // The first name also fills empty user data. Data already there stays, so renaming "open" to
  // "save" leaves the user data at "open".
  if (GetUserData().IsEmpty()) CListContainerElementUI::SetUserData(name);
}

void CMenuElementUI::DoEvent(TEventUI& event) {
  if (event.Type == UIEVENT_BUTTONUP && IsEnabled() && CDuiRect(m_rcItem).Contains(event.ptMouse)) {
    if (m_pManager) m_pManager->SendNotify(this, DUI_MSGTYPE_ITEMCLICK, 0, 0);
    return;
  }
  if (event.Type == UIEVENT_BUTTONDOWN) return;  // chosen on release
  if (event.Type == UIEVENT_MOUSEENTER && m_pManager) {
    // Entering an element shows its sub-menu and closes a sibling's.
    if (CMenuWnd* menu = CMenuWnd::FromManager(m_pManager)) {
      menu->SetCurrent(this);
      // Coming back to the element whose sub-menu is already open leaves that window alone;
      // without the test it would be closed and opened again.
      if (!menu->GetSubMenu() || menu->GetSubMenu()->GetSubMenuOwner() != this) {
        menu->CloseSubMenu();
        if (HasSubMenu()) menu->OpenSubMenu(this);
      }
    }
  }
  if (event.Type == UIEVENT_MOUSELEAVE && m_pManager) {
    // The highlight stays on an element whose sub-menu is open.
    CMenuWnd* menu = CMenuWnd::FromManager(m_pManager);
    if (menu && menu->GetCurrent() == this && (!menu->GetSubMenu() || menu->GetSubMenu()->GetSubMenuOwner() != this))
      menu->SetCurrent(nullptr);
  }
  CListContainerElementUI::DoEvent(event);
}

void CMenuElementUI::SetIcon(LPCTSTR icon) {
  m_sIcon = icon;
  Invalidate();
}

const CAttributeTable<CMenuElementUI>& CMenuElementUI::GetAttributeTable() {
  using C = CMenuElementUI;
  static const CAttributeTable<C> table(L"MenuElement", &CContainerUI::GetAttributeTable(), {
      {L"icon", [](C& c, LPCTSTR value) { return c.SetIcon(value), true; }},
  });
  return table;
}

void CMenuElementUI::SetAttribute(LPCTSTR name, LPCTSTR value) {
  if (!GetAttributeTable().Apply(*this, name, value)) CListContainerElementUI::SetAttribute(name, value);
}

// Elements of a sub-menu have no list of their own: they look like the top
// menu's.
const TListInfoUI* CMenuElementUI::MenuListInfo() const {
  // An element with a list reads it directly. Otherwise the walk climbs from the window showing
  // the element to the top menu and asks the list at its root. The result is null when there is
  // none, and DoPaint then uses plain defaults.
  if (m_pOwner) return m_pOwner->GetListInfo();
  CMenuWnd* menu = m_pManager ? CMenuWnd::FromManager(m_pManager) : nullptr;
  while (menu && menu->GetParentMenu()) menu = menu->GetParentMenu();
  CControlUI* root = menu ? menu->GetManager().GetRoot() : nullptr;
  auto* list = root ? static_cast<CMenuUI*>(root->GetInterface(L"Menu")) : nullptr;
  return list ? list->GetListInfo() : nullptr;
}

void CMenuElementUI::DoPaint(HDC hDC, const RECT& rcPaint) {
  CDuiRect visible;
  if (!visible.Intersect(rcPaint, m_rcItem)) return;
  static const TListInfoUI kPlain;
  const TListInfoUI* info = MenuListInfo();
  if (!info) info = &kPlain;
  CMenuWnd* menu = m_pManager ? CMenuWnd::FromManager(m_pManager) : nullptr;
  const bool current = IsEnabled() && ((menu && menu->GetCurrent() == this) || IsSelected());
  {
    CRenderClip clip;
    CRenderClip::GenerateClip(hDC, visible, clip);
    DWORD back = info->dwBkColor;
    // The hot colour stands in when no selected colour is set. If both are 0 nothing is filled,
    // not even with dwBkColor.
    if (current) back = info->dwSelectedBkColor ? info->dwSelectedBkColor : info->dwHotBkColor;
    if (back) CRenderEngine::DrawColor(hDC, visible, back);
  }
  // The element's own look and decoration (the arrow of a sub-menu), but
  // never the elements of its sub-menu.
  WithoutSubMenu(m_items, [&] {
    CListContainerElementUI::DoPaint(hDC, rcPaint);
    return 0;
  });
  RECT padding = info->rcTextPadding;
  if (!m_sIcon.IsEmpty() && m_pManager) {
    if (const TImageInfo* image = m_pManager->GetImageEx(m_sIcon)) {
      // Centred in the room left of the text.
      int room = padding.left > 0 ? padding.left : image->nX;
      // With padding.left 30 and a 16 by 16 image in a row 25 high, x is 14 / 2 = 7 and y is 9 / 2
      // = 4, so dest is '7,4,23,20', measured from the row's corner.
      int x = (room - image->nX) / 2, y = (m_rcItem.bottom - m_rcItem.top - image->nY) / 2;
      wchar_t dest[64];
      swprintf(dest, 64, L"dest='%d,%d,%d,%d'", x, y, x + image->nX, y + image->nY);
      CRenderClip clip;
      CRenderClip::GenerateClip(hDC, visible, clip);
      CRenderEngine::DrawImageString(hDC, m_pManager, m_rcItem, visible, m_sIcon, dest, this);
    }
  }
  if (m_sText.IsEmpty() || !m_pManager) return;
  RECT text{m_rcItem.left + padding.left, m_rcItem.top + padding.top, m_rcItem.right - padding.right,
            m_rcItem.bottom - padding.bottom};
  DWORD color = info->dwTextColor ? info->dwTextColor : 0xFF000000;
  if (current && info->dwSelectedTextColor) color = info->dwSelectedTextColor;
  if (!IsEnabled()) color = m_pManager->GetDefaultDisabledColor();
  CRenderClip clip;
  CRenderClip::GenerateClip(hDC, visible, clip);
  CRenderEngine::DrawText(hDC, m_pManager, text, m_sText, color, info->nFont,
                          info->uTextStyle | DT_SINGLELINE | DT_END_ELLIPSIS);
}

CMenuWnd::CMenuWnd(HWND owner) : m_hOwner(owner) {}

// Matches the address of the manager inside each menu. The result is null for a manager of some
// other window and for a menu not yet in g_menus, so callers test it.
CMenuWnd* CMenuWnd::FromManager(CPaintManagerUI* manager) {
  std::lock_guard<std::mutex> lock(g_menusLock);
  for (auto* menu : g_menus) {
    if (&menu->m_pm == manager) return menu;
  }
  return nullptr;
}

CMenuWnd* CMenuWnd::Root() {
  CMenuWnd* menu = this;
  while (menu->m_pParentMenu) menu = menu->m_pParentMenu;
  return menu;
}

bool CMenuWnd::OpenSubMenu(CMenuElementUI* element) {
  if (!element || !element->HasSubMenu() || !element->IsEnabled() || element->GetManager() != &m_pm) return false;
  // An open sub-menu counts as success, so Right and Return can move into one the pointer opened.
  if (m_pSubMenu && m_pSubMenu->m_pSubOwner == element) return true;
  CloseSubMenu();
  auto* sub = new CMenuWnd(m_hOwner);
  if (!sub->BuildSubMenu(this, element)) {
    delete sub;
    return false;
  }
  m_pSubMenu = sub;
  return true;
}

void CMenuWnd::CloseSubMenu() {
  // DestroyWindow runs the sub-menu's OnDestroyMessage before it returns, which closes deeper
  // levels and gives the lent elements back. The object then deletes itself, so the pointer must
  // not be used again.
  if (m_pSubMenu && IsWindow(m_pSubMenu->m_hWnd)) DestroyWindow(m_pSubMenu->m_hWnd);
  m_pSubMenu = nullptr;
}

// The order matters: the window first, so the manager has something to draw on, then fonts and
// look, then the lent elements, then the height that depends on them, and last the place on the
// screen.
bool CMenuWnd::BuildSubMenu(CMenuWnd* parent, CMenuElementUI* element) {
  m_pParentMenu = parent;
  m_pSubOwner = element;
  RECT parentRect;
  GetWindowRect(parent->m_hWnd, &parentRect);
  int cx = parentRect.right - parentRect.left;
  const int alpha = parent->m_pm.GetTransparent();
  // The top menu keeps the keyboard and the pointer: a sub-menu never
  // takes activation.
  DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE | (alpha < 255 ? WS_EX_LAYERED : 0);
  if (!Create(parent->m_hWnd, L"", WS_POPUP, exStyle, 0, 0, cx, 1)) return false;
  // The same fonts, frame and look as the menu it opens from.
  const TFontInfo* font = parent->m_pm.GetDefaultFontInfo();
  m_pm.SetDefaultFont(font->sFontName, font->iSize, font->bBold, font->bUnderline, font->bItalic);
  // Fonts are added in the parent's order so that a font index held by an element or by the row
  // info means the same font here.
  for (int i = 0; i < parent->m_pm.GetFontCount(); ++i) {
    const TFontInfo* f = parent->m_pm.GetFont(i);
    m_pm.AddFont(f->sFontName, f->iSize, f->bBold, f->bUnderline, f->bItalic);
  }
  SIZE corner = parent->m_pm.GetRoundCorner();
  m_pm.SetRoundCorner(corner.cx, corner.cy);
  m_pm.SetTransparent(alpha);
  m_pm.SetDefaultDisabledColor(parent->m_pm.GetDefaultDisabledColor());
  m_pSubLayout = new CPopupLayoutUI;
  CControlUI* parentRoot = parent->m_pm.GetRoot();
  if (parentRoot) {
    if (auto* container = static_cast<CContainerUI*>(parentRoot->GetInterface(L"Container")))
      m_pSubLayout->SetInset(container->GetInset());
    m_pSubLayout->SetBkColor(parentRoot->GetBkColor());
    m_pSubLayout->SetBkImage(parentRoot->GetBkImage());
    m_pSubLayout->SetBorderColor(parentRoot->GetBorderColor());
    m_pSubLayout->SetBorderSize(parentRoot->GetBorderSize());
  }
  m_pm.AttachDialog(m_pSubLayout);
  m_pm.AddNotifier(this);
  for (auto* item : element->GetSubMenuItems()) m_pSubLayout->Lend(item, nullptr);
  {
    // The lock is let go before the layout and window calls below: those can reach FromManager,
    // which takes it again.
    std::lock_guard<std::mutex> lock(g_menusLock);
    g_menus.push_back(this);
  }
  // Beside the element, to the left when the work area ends on the right,
  // raised when it ends below.
  int cy = std::max(1, m_pSubLayout->ContentHeight(cx));
  RECT rc = element->GetPos();
  POINT pt{rc.right, rc.top};
  ClientToScreen(parent->m_hWnd, &pt);
  RECT area = PopupWorkArea(pt);
  // The second argument is the start to use at the edge of the work area. It ends the sub-menu at
  // the parent's left side: for a parent at 800 and a width of 200, from 600 to 800.
  int x = PlacePopupSpan(pt.x, parentRect.left - cx, cx, area.left, area.right);
  int y = PlacePopupSpan(pt.y, area.bottom - cy, cy, area.top, area.bottom);
  SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, cx, cy, SWP_NOACTIVATE);
  ApplyLook(alpha);
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  return true;
}

void CMenuWnd::ApplyLook(int alpha) {
  if (alpha < 255) SetLayeredWindowAttributes(m_hWnd, 0, static_cast<BYTE>(std::max(alpha, 0)), LWA_ALPHA);
}

void CMenuWnd::SetCurrent(CMenuElementUI* element) {
  if (element == m_pCurrent) return;
  // An element that has since moved to another manager is not this window's to redraw.
  if (m_pCurrent && m_pCurrent->GetManager() == &m_pm) m_pCurrent->Invalidate();
  m_pCurrent = element;
  if (m_pCurrent) m_pCurrent->Invalidate();
}

std::vector<CMenuElementUI*> CMenuWnd::GetItems() {
  std::vector<CMenuElementUI*> items;
  if (m_pSubOwner) {
    for (auto* item : m_pSubOwner->GetSubMenuItems()) {
      if (item->IsVisible()) items.push_back(item);
    }
    return items;
  }
  auto* list = static_cast<CListUI*>(m_pm.GetRoot() ? m_pm.GetRoot()->GetInterface(L"List") : nullptr);
  for (int i = 0; list && i < list->GetCount(); ++i) {
    CControlUI* item = list->GetItemAt(i);
    if (item && item->IsVisible() && IsMenuElement(item))
      items.push_back(static_cast<CMenuElementUI*>(item->GetInterface(L"MenuElement")));
  }
  return items;
}

CMenuWnd* CMenuWnd::KeyLevel() {
  // The deepest level with a current element gets the key. While nothing is current in a sub-menu
  // the pointer opened, the level that opened it keeps the keys; with no current element at all it
  // is the top menu.
  CMenuWnd* level = Root();
  for (CMenuWnd* menu = level->m_pSubMenu; menu; menu = menu->m_pSubMenu) {
    if (menu->m_pCurrent) level = menu;
  }
  return level;
}

void CMenuWnd::MoveCurrent(int step) {
  std::vector<CMenuElementUI*> items = GetItems();
  const int count = static_cast<int>(items.size());
  int at = static_cast<int>(std::find(items.begin(), items.end(), m_pCurrent) - items.begin());
  // With no current element the start lies just outside the list: of 4 items, step 1 gives (-1 + 1
  // + 4) % 4 = 0 and step -1 gives (4 - 1 + 4) % 4 = 3. With no items the loop is not entered, so
  // nothing is divided by 0.
  if (at == count) at = step > 0 ? -1 : count;
  // One full round at most, so a menu of disabled elements ends with the current one unchanged.
  for (int tries = 0; tries < count; ++tries) {
    at = (at + step + count) % count;
    if (!items[at]->IsEnabled()) continue;
    if (m_pSubMenu && m_pSubMenu->m_pSubOwner != items[at]) CloseSubMenu();
    SetCurrent(items[at]);
    return;
  }
}

void CMenuWnd::OnKey(WPARAM key) {
  CMenuWnd* level = KeyLevel();
  switch (key) {
    case VK_UP:
    case VK_DOWN:
      level->MoveCurrent(key == VK_DOWN ? 1 : -1);
      break;
    case VK_RIGHT:
    case VK_RETURN: {
      CMenuElementUI* current = level->m_pCurrent;
      if (!current || !current->IsEnabled()) break;
      if (current->HasSubMenu()) {
        // `level` is the deepest level with a current element, so the sub-menu has none yet and
        // MoveCurrent(1) lands on its first enabled element.
        if (level->OpenSubMenu(current) && level->m_pSubMenu) level->m_pSubMenu->MoveCurrent(1);
      } else if (key == VK_RETURN) {
        level->Choose(current);
      }
      break;
    }
    case VK_LEFT:
    case VK_ESCAPE:
      // One level at a time: an open sub-menu first.
      if (level->m_pSubMenu) {
        level->CloseSubMenu();
      } else if (level->m_pParentMenu) {
        CMenuWnd* parent = level->m_pParentMenu;
        // Closing from the parent destroys the window of `level`, so `level` must not be used
        // after this call.
        parent->CloseSubMenu();
      } else if (key == VK_ESCAPE) {
        Root()->Close();
      }
      break;
    default:
      break;
  }
}

CMenuWnd::~CMenuWnd() {
  std::lock_guard<std::mutex> lock(g_menusLock);
  g_menus.erase(std::remove(g_menus.begin(), g_menus.end(), this), g_menus.end());
}

std::vector<CMenuWnd*> CMenuWnd::OpenMenus() {
  std::lock_guard<std::mutex> lock(g_menusLock);
  return g_menus;
}

// The object may be gone when Init returns: it deletes itself if the skin gives no root or the
// window cannot be made.
void CMenuWnd::Init(CMenuElementUI* ownerElement, STRINGorID xml, LPCTSTR skinType, POINT point,
                    CControlUI* receiver) {
  (void)skinType;
  m_pOwnerElement = ownerElement;
  m_ptBase = point;
  if (receiver && receiver->GetManager() && receiver->GetManager()->GetPaintWindow())
    m_hOwner = receiver->GetManager()->GetPaintWindow();
  CControlUI* root = m_builder.Create(xml, nullptr, nullptr, &m_pm);
  if (!root) {
    LogLine(L"menu without items: %s", m_builder.GetLastErrorMessage());
    delete this;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(g_menusLock);
    g_menus.push_back(this);
  }
  // As wide as the skin says, as tall as the shown items.
  SIZE size = m_pm.GetInitSize();
  if (size.cx <= 0) size.cx = 150;
  // The height is the inset plus the estimate and padding of each visible row: an inset of 2 and 2
  // with three rows of the default 25 gives 4 + 75 = 79. The skin's own height counts when the
  // root is not a menu.
  if (auto* menu = static_cast<CMenuUI*>(root->GetInterface(L"Menu"))) {
    RECT inset = menu->GetInset();
    int cy = inset.top + inset.bottom;
    for (int i = 0; i < menu->GetCount(); ++i) {
      CControlUI* item = menu->GetItemAt(i);
      if (!item || !item->IsVisible()) continue;
      cy += item->EstimateSize({size.cx, 9999}).cy + item->GetPadding().top + item->GetPadding().bottom;
    }
    size.cy = cy;
  } else if (size.cy <= 0) {
    size.cy = 200;
  }
  size.cy = std::max<LONG>(size.cy, 1);
  // Inside the work area: to the left of or above the point at its edges.
  RECT area = PopupWorkArea(point);
  int x = PlacePopupSpan(point.x, point.x - size.cx, size.cx, area.left, area.right);
  int y = PlacePopupSpan(point.y, point.y - size.cy, size.cy, area.top, area.bottom);
  const int alpha = m_pm.GetTransparent();
  DWORD exStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST | (alpha < 255 ? WS_EX_LAYERED : 0);
  if (!Create(m_hOwner, L"", WS_POPUP, exStyle, x, y, size.cx, size.cy)) {
    delete root;
    delete this;
    return;
  }
  // Create has run OnCreateMessage, which gave m_pm its window, so the tree is attached to a
  // manager that can already request paints.
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  ApplyLook(alpha);
  ::ShowWindow(m_hWnd, SW_SHOW);
  // The menu must be active to get keys, and so that losing activation closes it in
  // OnActivateMessage.
  SetForegroundWindow(m_hWnd);
}

CMenuElementUI* CMenuWnd::FindItem(LPCTSTR name) {
  CControlUI* control = m_pm.FindControl(name);
  return control ? static_cast<CMenuElementUI*>(control->GetInterface(L"MenuElement")) : nullptr;
}

bool CMenuWnd::EnableMenuItem(LPCTSTR name, bool enable) {
  CMenuElementUI* item = FindItem(name);
  if (!item) return false;
  item->SetEnabled(enable);
  return true;
}

void CMenuWnd::Choose(CMenuElementUI* element) {
  CMenuWnd* root = Root();
  // m_bChosen sits on the top menu so that the whole chain yields one choice; a second click
  // before the posted close arrives is dropped.
  if (root->m_bChosen || !element->IsEnabled()) return;
  if (element->HasSubMenu()) {
    OpenSubMenu(element);
    return;
  }
  // Set before the windows are hidden: hiding the active one can bring WM_ACTIVATE, and
  // OnActivateMessage would then close the menu ahead of the posted click.
  root->m_bChosen = true;
  for (CMenuWnd* menu = root; menu; menu = menu->m_pSubMenu) ::ShowWindow(menu->m_hWnd, SW_HIDE);
  // Posted before the menu's own close, so the element (which the top
  // menu's tree owns) outlives the owner's handling of the click.
  if (root->m_hOwner) ::PostMessageW(root->m_hOwner, WM_MENU_ITEM_CLICK, 0, reinterpret_cast<LPARAM>(element));
  ::PostMessageW(root->m_hWnd, WM_CLOSE, 0, 0);
}

void CMenuWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_ITEMCLICK && msg.pSender && msg.pSender->GetInterface(L"MenuElement"))
    Choose(static_cast<CMenuElementUI*>(msg.pSender->GetInterface(L"MenuElement")));
}

LRESULT CMenuWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  static constexpr MessageRoute<CMenuWnd> kMessages[] = {
      {WM_CREATE, &CMenuWnd::OnCreateMessage},
      {WM_KEYDOWN, &CMenuWnd::OnKeyDownMessage},
      {WM_LBUTTONDOWN, &CMenuWnd::OnButtonDownMessage},
      {WM_LBUTTONUP, &CMenuWnd::OnButtonUpMessage},
      {WM_ACTIVATE, &CMenuWnd::OnActivateMessage},
      {WM_DESTROY, &CMenuWnd::OnDestroyMessage},
  };
  LRESULT result = 0;
  // A handler that answers kPassOn leaves the message to the paint manager and the base class, as
  // those for WM_ACTIVATE and WM_DESTROY do.
  if (RouteMessage(this, kMessages, uMsg, wParam, lParam, result)) return result;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

Answer CMenuWnd::OnCreateMessage(WPARAM, LPARAM) {
  m_pm.Init(m_hWnd);
  return 0;
}

Answer CMenuWnd::OnKeyDownMessage(WPARAM key, LPARAM) {
  OnKey(key);
  return 0;
}

// Chosen on release over the element pressed (or any, when the press
// opened the menu elsewhere). The paint manager never sees the button, so
// no capture takes the pointer grab from the top menu.
Answer CMenuWnd::OnButtonDownMessage(WPARAM, LPARAM lParam) {
  m_pPressed = ElementAt(lParam);
  return 0;
}

Answer CMenuWnd::OnButtonUpMessage(WPARAM, LPARAM lParam) {
  CMenuElementUI* element = ElementAt(lParam);
  CMenuElementUI* pressed = m_pPressed;
  // Cleared before the notification so that one press serves one release. Pressing one element and
  // letting go over another chooses nothing.
  m_pPressed = nullptr;
  if (element && (!pressed || pressed == element) && element->IsEnabled()) {
    SetCurrent(element);
    m_pm.SendNotify(element, DUI_MSGTYPE_ITEMCLICK, 0, 0);
  }
  return 0;
}

CMenuElementUI* CMenuWnd::ElementAt(LPARAM point) {
  // The coordinates are read as signed, since a grabbed pointer can be left of or above the
  // window. The climb lets a hit on a label inside a row count as the row.
  CControlUI* hit = m_pm.FindControl(POINT{GET_X_LPARAM(point), GET_Y_LPARAM(point)});
  for (CControlUI* up = hit; up; up = up->GetParent())
    if (IsMenuElement(up)) return static_cast<CMenuElementUI*>(up->GetInterface(L"MenuElement"));
  return nullptr;
}

Answer CMenuWnd::OnActivateMessage(WPARAM wParam, LPARAM lParam) {
  if (LOWORD(wParam) != WA_INACTIVE || m_pParentMenu) return kPassOn;
  // Another window took the keyboard: the menu is done, unless it is one
  // of this menu's own levels.
  HWND next = reinterpret_cast<HWND>(lParam);
  bool own = false;
  for (CMenuWnd* menu = m_pSubMenu; menu; menu = menu->m_pSubMenu) own = own || menu->m_hWnd == next;
  if (!own && !m_bChosen) Close();
  return kPassOn;
}

Answer CMenuWnd::OnDestroyMessage(WPARAM, LPARAM) {
  // Deeper levels go first, while the elements that own them are still lent to this window. This
  // window then returns its own before its manager deletes the layout that shows them.
  CloseSubMenu();
  if (m_pSubLayout) m_pSubLayout->GiveBack();
  // Keeps the parent from holding a dead pointer when this window is destroyed by a way other than
  // CloseSubMenu.
  if (m_pParentMenu && m_pParentMenu->m_pSubMenu == this) m_pParentMenu->m_pSubMenu = nullptr;
  return kPassOn;
}

void CMenuWnd::OnFinalMessage(HWND) { delete this; }

}  // namespace Trostel
