/*
 * Shows the remembered accounts in a floating window and sends the picked one to the owner as
 * WM_SEARCH_ITEM_CHOSEN. Creating the window builds its controls, so Fill works only after Init,
 * and Place then sizes the window from m_rowCount. m_currentRow is the highlighted row; the arrow
 * keys, the mouse and a deletion all move it through Highlight and Unhighlight. Each row keeps the
 * raw account as its user data, while its label keeps the escaped text, and the two must not be
 * swapped.
 */
#include "ui/main/LoginUserListWnd.h"

#include <algorithm>
#include <cwchar>

#include "ui/main/ListRowParts.h"
#include "ui/main/UiMessages.h"

using namespace Trostel;

namespace {

// Inside a row: the layout's children.
constexpr int kIconIndex = 0;
// These positions follow the order in which Fill adds the controls; position 1 is the empty gap
// between icon and text.
constexpr int kTextIndex = 2;
constexpr int kDeleteIndex = 3;
// Highlight parses this for the row's height, while the icon and the window height use
// kExtraHeight; both are 35 and have to change together.
const wchar_t kExtraHeightText[] = L"35";
const wchar_t kListName[] = L"UserList";

// A row holds one horizontal layout, and the parts sit inside that. Null at any level gives null,
// so callers test only the result.
CControlUI* RowChild(CControlUI* row, int index) {
  auto* element = static_cast<CContainerUI*>(row);
  auto* line = element && element->GetCount() > 0 ? static_cast<CContainerUI*>(element->GetItemAt(0)) : nullptr;
  return line ? line->GetItemAt(index) : nullptr;
}

}  // namespace

CLoginUserListWnd::CLoginUserListWnd(CControlUI* accountBox, HWND owner) : m_owner(owner), m_accountBox(accountBox) {}

// The window that paints the account box becomes the parent, with the owner as fallback. WM_CREATE
// arrives inside Create, so the controls exist by the time Place runs.
bool CLoginUserListWnd::Init(int x, int y) {
  HWND parent = m_accountBox && m_accountBox->GetManager() ? m_accountBox->GetManager()->GetPaintWindow() : m_owner;
  SetPosition(x, y);
  if (!Create(parent, L"", 0x86000000, 0x08000080, x, y, 1, 1)) return false;
  Place();
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  return true;
}

// Room for one tall row is added to the normal rows: 3 rows give 35 + 66 = 101, and 12 rows count
// as 10 and give 255. Beyond that the list scrolls.
int CLoginUserListWnd::HeightFor(int rows, bool firstPlacement) {
  if (rows <= 0) return firstPlacement ? 1 : 0;
  return kExtraHeight + kRowHeight * std::min(rows, kMaxShownRows);
}

// Init uses up the first placement. A later call without rows therefore asks for height 0 at full
// width, no longer for 1 by 1.
void CLoginUserListWnd::Place() {
  const bool first = m_firstPlacement;
  m_firstPlacement = false;
  const int width = m_rowCount <= 0 && first ? 1 : kWidth;
  SetWindowPos(m_hWnd, nullptr, m_x, m_y, width, HeightFor(m_rowCount, first), SWP_NOACTIVATE | SWP_NOZORDER);
}

void CLoginUserListWnd::BuildContent() {
  m_pm.Init(m_hWnd);
  CDuiString xml;
  // Only what the controls paint is shown: a soft shadow in the margin
  // (where a compositor blends it) around a thin-bordered white panel that
  // lines up with the account box above it.
  xml.Format(
      L"<?xml version=\"1.0\" encoding=\"utf-8\"?><Window bktrans=\"true\" size=\"%d,0\">"
      L"<Font name=\"宋体\" size=\"13\" bold=\"false\" />"
      L"<Font name=\"宋体\" size=\"12\" bold=\"false\" />"
      L"<Default name=\"VScrollBar\" value=\"width=&quot;9&quot; showbutton1=&quot;false&quot; showbutton2=&quot;false&quot; "
      L"thumbcolor=&quot;#FFC4CBD3&quot; thumbhotcolor=&quot;#FFA9B3BE&quot; "
      L"thumbnormalimage=&quot;file='scrollbar.png' corner='2,2,2,2'&quot;\" />"
      L"<VerticalLayout bkimage=\"file='login_list_shadow.png' corner='8,9,8,9'\" inset=\"8,9,8,9\">"
      L"<List name=\"%ls\" header=\"hidden\" bkcolor=\"#FFFAFAFA\" bordercolor=\"#FFc0c0c0\" bordersize=\"1\" "
      L"inset=\"1,1,1,1\" itemhotimage=\"file='menu_hot_bk.png' corner='2,2,2,2'\" itemdisabledbkcolor=\"#20000000\" "
      L"vscrollbar=\"true\" />"
      L"</VerticalLayout></Window>",
      kWidth, kListName);
  CDialogBuilder builder;
  CControlUI* root = builder.Create(STRINGorID(xml.GetData()), nullptr, nullptr, &m_pm);
  // If the mark-up cannot be built, an empty layout keeps the paint manager supplied with a root;
  // m_list is then null, which the methods using the list check for.
  if (!root) root = new CVerticalLayoutUI;
  m_pm.AttachDialog(root);
  m_pm.AddNotifier(this);
  m_pm.SetRoundCorner(3, 3);
  m_list = static_cast<CListUI*>(m_pm.FindControl(kListName));
}

CListUI* CLoginUserListWnd::List() { return m_list; }

// Replaces all rows, highlights the first and takes m_rowCount from the list. The window keeps its
// size until Place is called.
void CLoginUserListWnd::Fill(const std::vector<LocalDAL::CUserLoginInfo>& accounts) {
  CListUI* list = List();
  if (!list) return;
  list->RemoveAll();
  for (const LocalDAL::CUserLoginInfo& account : accounts) {
    auto* row = new CListContainerElementUI;
    row->ApplyAttributeList(L"height=\"22\" padding=\"3,0,3,0\"");
    // The unescaped account: Choose sends it to the owner and DeleteRow looks up the stored login
    // with it.
    row->SetUserData(account.pin.c_str());
    auto* line = new CHorizontalLayoutUI;
    row->Add(line);
    auto* icon = new CLabelUI;
    icon->ApplyAttributeList(L"bkimage=\"file='male_0.png' dest='0,4,15,20'\" width=\"15\" height=\"22\"");
    line->Add(icon);
    auto* gap = new CControlUI;
    gap->SetFixedWidth(10);
    line->Add(gap);
    auto* text = new CLabelUI;
    // Shown as typed: the label reads mark-up, an account is plain text.
    const std::wstring shown = listrow::HtmlText(account.pin);
    text->SetText(shown.c_str());
    // The escaped text is kept beside the shown one, so Unhighlight can restore it after Highlight
    // has put bold tags around it.
    text->SetUserData(shown.c_str());
    text->SetShowHtml(true);
    text->ApplyAttributeList(L"padding=\"5,0,0,0\" endellipsis=\"true\"");
    line->Add(text);
    auto* remove = new CButtonUI;
    remove->ApplyAttributeList(
        L"width=\"20\" normalimage=\"file='del_user_normal.png' dest='0,9,12,21'\" "
        L"hotimage=\"file='del_user_hover.png' dest='0,9,12,21'\" "
        L"pushedimage=\"file='del_user_press.png' dest='0,9,12,21'\" tooltip=\"删除账号信息\"");
    // Hidden until Highlight shows it, so only the current row offers deletion.
    remove->SetVisible(false);
    line->Add(remove);
    list->Add(row);
  }
  m_rowCount = list->GetCount();
  m_currentRow = 0;
  if (m_rowCount > 0) Highlight(0);
}

void CLoginUserListWnd::Highlight(int row) {
  CListUI* list = List();
  CControlUI* element = list ? list->GetItemAt(row) : nullptr;
  if (!element) return;
  element->SetFixedHeight(static_cast<int>(wcstol(kExtraHeightText, nullptr, 10)));
  element->SetBkColor(0xFFEEFCFF);
  if (CControlUI* remove = RowChild(element, kDeleteIndex)) remove->SetVisible(true);
  if (CControlUI* icon = RowChild(element, kIconIndex)) {
    icon->SetBkImage(L"file='male_0.png' dest='0,10,15,26'");
    icon->SetFixedHeight(kExtraHeight);
  }
  // Built from the user data and not from the current text, so highlighting the same row twice
  // does not nest the bold tags.
  if (CControlUI* text = RowChild(element, kTextIndex)) text->SetText(L"{b}" + text->GetUserData() + L"{/b}");
  list->EnsureVisible(row);
}

// Puts back the height, colour and icon position that Highlight changed; the icon values match
// those Fill starts with.
void CLoginUserListWnd::Unhighlight(int row) {
  CListUI* list = List();
  CControlUI* element = list ? list->GetItemAt(row) : nullptr;
  if (!element) return;
  element->SetFixedHeight(kRowHeight);
  element->SetBkColor(0xFFFAFAFA);
  if (CControlUI* remove = RowChild(element, kDeleteIndex)) remove->SetVisible(false);
  if (CControlUI* icon = RowChild(element, kIconIndex)) {
    icon->SetBkImage(L"file='male_0.png' dest='0,4,15,20'");
    icon->SetFixedHeight(kRowHeight);
  }
  if (CControlUI* text = RowChild(element, kTextIndex)) text->SetText(text->GetUserData());
}

// Wraps at both ends: with 3 rows, one step up from row 0 gives -1 and lands on 2, and one step
// down from row 2 gives 3 and lands on 0.
void CLoginUserListWnd::MoveCurrent(int step) {
  if (m_rowCount <= 0) return;
  Unhighlight(m_currentRow);
  m_currentRow += step;
  if (m_currentRow < 0) m_currentRow = m_rowCount - 1;
  if (m_currentRow >= m_rowCount) m_currentRow = 0;
  Highlight(m_currentRow);
}

// The window is hidden before the owner hears of the choice. SendMessage returns only after the
// owner has handled it, so the pointer to the local string stays valid that long.
void CLoginUserListWnd::Choose(CControlUI* row) {
  if (!row) return;
  // The text outlives the window's handling of it.
  const std::wstring account = row->GetUserData().GetData();
  ::ShowWindow(m_hWnd, SW_HIDE);
  ::SendMessageW(m_owner, WM_SEARCH_ITEM_CHOSEN, row->GetTag(), reinterpret_cast<LPARAM>(account.c_str()));
}

void CLoginUserListWnd::DeleteRow(CControlUI* button) {
  CListUI* list = List();
  // The button sits in the layout and the layout in the row, hence two parents up.
  CControlUI* row = button->GetParent() ? button->GetParent()->GetParent() : nullptr;
  if (!list || !row) return;
  const int index = list->GetItemIndex(row);
  if (index < 0) return;
  // The stored login goes first, because the account is read from the row that RemoveAt takes out.
  LocalDAL::CUserLoginInfo().DelUserLoginInfo(row->GetUserData().GetData());
  list->RemoveAt(index);
  --m_rowCount;
  // The highlight moves to the row that took the deleted one's place.
  if (m_currentRow >= m_rowCount) m_currentRow = std::max(0, m_rowCount - 1);
  if (m_rowCount > 0) Highlight(m_currentRow);
  Place();
}

void CLoginUserListWnd::Notify(TNotifyUI& msg) {
  if (msg.sType == DUI_MSGTYPE_ITEMCLICK) {
    Choose(msg.pSender);
  } else if (msg.sType == DUI_MSGTYPE_CLICK && msg.pSender && wcscmp(msg.pSender->GetClass(), L"ButtonUI") == 0) {
    DeleteRow(msg.pSender);
  }
}

LRESULT CLoginUserListWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  static constexpr MessageRoute<CLoginUserListWnd> kMessages[] = {
      {WM_CREATE, &CLoginUserListWnd::OnCreateMessage},
      {WM_KEYDOWN, &CLoginUserListWnd::OnKeyDownMessage},
      {WM_KILLFOCUS, &CLoginUserListWnd::OnKillFocusMessage},
      {WM_KEYUP, &CLoginUserListWnd::OnKeyUpMessage},
      {WM_MOUSEMOVE, &CLoginUserListWnd::OnMouseMoveMessage},
  };
  LRESULT result = 0;
  // Own handlers come first, then the paint manager, then the base window; kPassOn lets a message
  // continue along that chain.
  if (RouteMessage(this, kMessages, uMsg, wParam, lParam, result)) return result;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

Answer CLoginUserListWnd::OnCreateMessage(WPARAM, LPARAM) {
  BuildContent();
  return 0;
}

// Escape only hides the list: the login window keeps using it.
Answer CLoginUserListWnd::OnKeyDownMessage(WPARAM key, LPARAM) {
  if (key == VK_ESCAPE) ::ShowWindow(m_hWnd, SW_HIDE);
  return 0;
}

// Answered without hiding the window, so losing the focus does not close the list.
Answer CLoginUserListWnd::OnKillFocusMessage(WPARAM, LPARAM) { return 0; }

// Acting on the release moves one row per key press, however long the key is held.
Answer CLoginUserListWnd::OnKeyUpMessage(WPARAM key, LPARAM) {
  if (key == VK_UP) {
    MoveCurrent(-1);
    return 0;
  }
  if (key == VK_DOWN) {
    MoveCurrent(1);
    return 0;
  }
  if (key == VK_RETURN) {
    CListUI* list = List();
    if (m_rowCount > 0 && list) Choose(list->GetItemAt(m_currentRow));
    return 0;
  }
  return kPassOn;
}

// The row under the pointer becomes the current one.
Answer CLoginUserListWnd::OnMouseMoveMessage(WPARAM, LPARAM lParam) {
  POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
  CListUI* list = List();
  // The pointer usually hits a label or icon inside a row; climbing the parents finds the control
  // the list knows as an item.
  CControlUI* hit = m_pm.FindControl(pt);
  while (hit && list && list->GetItemIndex(hit) < 0) hit = hit->GetParent();
  const int row = hit && list ? list->GetItemIndex(hit) : -1;
  // Moves within the current row change nothing, which spares the rows a new layout on every mouse
  // message.
  if (row >= 0 && row != m_currentRow) {
    for (int i = 0; i < m_rowCount; ++i) Unhighlight(i);
    m_currentRow = row;
    Highlight(row);
  }
  return kPassOn;
}

// The object must come from new and belongs to its window; pointers to it are dead once the window
// is destroyed.
void CLoginUserListWnd::OnFinalMessage(HWND) { delete this; }
