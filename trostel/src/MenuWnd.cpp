#include "trostel/MenuWnd.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace Trostel {

namespace {
std::mutex g_menusLock;
std::vector<CMenuWnd*> g_menus;
constexpr int kDefaultItemHeight = 25;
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
  CListContainerElementUI::DoEvent(event);
}

CMenuWnd::CMenuWnd(HWND owner) : m_hOwner(owner) {}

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
  if (m_bChosen || !element->IsEnabled()) return;
  m_bChosen = true;
  ::ShowWindow(m_hWnd, SW_HIDE);
  // Posted before the menu's own close, so the element outlives the
  // owner's handling of the click.
  if (m_hOwner) ::PostMessageW(m_hOwner, WM_MENU_ITEM_CLICK, 0, reinterpret_cast<LPARAM>(element));
  ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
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
  if (uMsg == WM_KEYDOWN && wParam == VK_ESCAPE) {
    Close();
    return 0;
  }
  if (uMsg == WM_KEYDOWN && wParam == VK_RETURN) {
    auto* list = static_cast<CListUI*>(m_pm.GetRoot() ? m_pm.GetRoot()->GetInterface(L"List") : nullptr);
    CControlUI* selected = list ? list->GetItemAt(list->GetCurSel()) : nullptr;
    if (selected && selected->GetInterface(L"MenuElement"))
      Choose(static_cast<CMenuElementUI*>(selected->GetInterface(L"MenuElement")));
    return 0;
  }
  LRESULT result = 0;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

void CMenuWnd::OnFinalMessage(HWND) { delete this; }

}  // namespace Trostel
