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
  std::vector<CControlUI*> all;
  all.swap(items);
  for (auto* item : all) {
    if (!IsMenuElement(item)) items.push_back(item);
  }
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
  WithoutSubMenu(m_items, [&] {
    CListContainerElementUI::SetPos(rc, needInvalidate);
    return 0;
  });
}

CControlUI* CMenuElementUI::FindControl(FINDCONTROLPROC proc, LPVOID data, UINT flags) {
  if (!(flags & UIFIND_HITTEST)) return CListContainerElementUI::FindControl(proc, data, flags);
  return WithoutSubMenu(m_items, [&] { return CListContainerElementUI::FindControl(proc, data, flags); });
}

void CMenuElementUI::SetName(LPCTSTR name) {
  CListContainerElementUI::SetName(name);
  if (m_sUserData.IsEmpty()) m_sUserData = name;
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
      if (!menu->GetSubMenu() || menu->GetSubMenu()->GetSubMenuOwner() != this) {
        menu->CloseSubMenu();
        if (HasSubMenu()) menu->OpenSubMenu(this);
      }
    }
  }
  CListContainerElementUI::DoEvent(event);
}

CMenuWnd::CMenuWnd(HWND owner) : m_hOwner(owner) {}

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
  if (m_pSubMenu && IsWindow(m_pSubMenu->m_hWnd)) DestroyWindow(m_pSubMenu->m_hWnd);
  m_pSubMenu = nullptr;
}

bool CMenuWnd::BuildSubMenu(CMenuWnd* parent, CMenuElementUI* element) {
  m_pParentMenu = parent;
  m_pSubOwner = element;
  RECT parentRect;
  GetWindowRect(parent->m_hWnd, &parentRect);
  int cx = parentRect.right - parentRect.left;
  if (!Create(parent->m_hWnd, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, 0, 0, cx, 1)) return false;
  // The same fonts and the same frame as the menu it opens from.
  const TFontInfo* font = parent->m_pm.GetDefaultFontInfo();
  m_pm.SetDefaultFont(font->sFontName, font->iSize, font->bBold, font->bUnderline, font->bItalic);
  for (int i = 0; i < parent->m_pm.GetFontCount(); ++i) {
    const TFontInfo* f = parent->m_pm.GetFont(i);
    m_pm.AddFont(f->sFontName, f->iSize, f->bBold, f->bUnderline, f->bItalic);
  }
  m_pSubLayout = new CPopupLayoutUI;
  if (auto* menu = parent->m_pm.GetRoot() ? static_cast<CMenuUI*>(parent->m_pm.GetRoot()->GetInterface(L"Menu")) : nullptr)
    m_pSubLayout->SetInset(menu->GetInset());
  m_pm.AttachDialog(m_pSubLayout);
  m_pm.AddNotifier(this);
  for (auto* item : element->GetSubMenuItems()) m_pSubLayout->Lend(item, nullptr);
  {
    std::lock_guard<std::mutex> lock(g_menusLock);
    g_menus.push_back(this);
  }
  // Beside the element, to the left when the screen ends on the right.
  int cy = std::max(1, m_pSubLayout->ContentHeight(cx));
  RECT rc = element->GetPos();
  POINT pt{rc.right, rc.top};
  ClientToScreen(parent->m_hWnd, &pt);
  int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  if (pt.x + cx > screenWidth) pt.x = std::max(0, static_cast<int>(parentRect.left - cx));
  if (pt.y + cy > screenHeight) pt.y = std::max(0, screenHeight - cy);
  // The top menu keeps the keyboard.
  SetWindowPos(m_hWnd, HWND_TOPMOST, pt.x, pt.y, cx, cy, SWP_NOACTIVATE);
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  return true;
}

CMenuElementUI* CMenuWnd::SelectedElement() {
  auto* list = static_cast<CListUI*>(m_pm.GetRoot() ? m_pm.GetRoot()->GetInterface(L"List") : nullptr);
  CControlUI* selected = list ? list->GetItemAt(list->GetCurSel()) : nullptr;
  return selected ? static_cast<CMenuElementUI*>(selected->GetInterface(L"MenuElement")) : nullptr;
}

CMenuWnd::~CMenuWnd() {
  std::lock_guard<std::mutex> lock(g_menusLock);
  g_menus.erase(std::remove(g_menus.begin(), g_menus.end(), this), g_menus.end());
}

std::vector<CMenuWnd*> CMenuWnd::OpenMenus() {
  std::lock_guard<std::mutex> lock(g_menusLock);
  return g_menus;
}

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
  SIZE size = m_pm.GetInitSize();
  if (size.cx <= 0) size.cx = 150;
  if (size.cy <= 0) size.cy = 200;
  // Keep the menu on the screen: open to the left or upwards at the edges.
  int screenWidth = GetSystemMetrics(SM_CXSCREEN), screenHeight = GetSystemMetrics(SM_CYSCREEN);
  int x = point.x, y = point.y;
  if (x + size.cx > screenWidth) x = std::max(0, static_cast<int>(x - size.cx));
  if (y + size.cy > screenHeight) y = std::max(0, static_cast<int>(y - size.cy));
  if (!Create(m_hOwner, L"", WS_POPUP, WS_EX_TOOLWINDOW | WS_EX_TOPMOST, x, y, size.cx, size.cy)) {
    delete root;
    delete this;
    return;
  }
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  ::ShowWindow(m_hWnd, SW_SHOW);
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
  if (root->m_bChosen || !element->IsEnabled()) return;
  if (element->HasSubMenu()) {
    OpenSubMenu(element);
    return;
  }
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
  if (uMsg == WM_CREATE) {
    m_pm.Init(m_hWnd);
    return 0;
  }
  if (uMsg == WM_KEYDOWN && (wParam == VK_ESCAPE || wParam == VK_LEFT)) {
    // One level at a time: an open sub-menu first.
    if (m_pSubMenu) CloseSubMenu(); else if (wParam == VK_ESCAPE) Close();
    return 0;
  }
  if (uMsg == WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_RIGHT)) {
    if (CMenuElementUI* selected = SelectedElement()) {
      if (wParam == VK_RETURN) Choose(selected); else OpenSubMenu(selected);
    }
    return 0;
  }
  if (uMsg == WM_ACTIVATE && LOWORD(wParam) == WA_INACTIVE && !m_pParentMenu) {
    // Another window took the keyboard: the menu is done, unless it is one
    // of this menu's own levels.
    HWND next = reinterpret_cast<HWND>(lParam);
    bool own = false;
    for (CMenuWnd* menu = m_pSubMenu; menu; menu = menu->m_pSubMenu) own = own || menu->m_hWnd == next;
    if (!own && !m_bChosen) Close();
  }
  if (uMsg == WM_DESTROY) {
    CloseSubMenu();
    if (m_pSubLayout) m_pSubLayout->GiveBack();
    if (m_pParentMenu && m_pParentMenu->m_pSubMenu == this) m_pParentMenu->m_pSubMenu = nullptr;
  }
  LRESULT result = 0;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CMenuWnd::OnFinalMessage(HWND) { delete this; }

}  // namespace Trostel
