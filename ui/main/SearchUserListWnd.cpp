/*
 * Fills a popup list with search hits and reports the chosen one to the owner window. WM_CREATE
 * builds the list control, so ShowBelow must have succeeded once before a fill can add rows; after
 * a fill, AdjustDropDownHeight or another ShowBelow fits the window to m_rowCount. Both fills
 * clear the old rows, add new ones through AddRow and end in FinishFill. A mouse click and the
 * Enter key both lead to Choose, while m_selection follows the arrow keys.
 */
#include "ui/main/SearchUserListWnd.h"

#include "ui/main/DropDownList.h"
#include "ui/main/ListRowParts.h"
#include "ui/main/UiMessages.h"

using namespace Trostel;

namespace {

// The skin and the rows are written here, so their names live here too.
constexpr wchar_t kPresence[] = L"presence";
constexpr wchar_t kHitName[] = L"hitname";

constexpr wchar_t kRowTemplate[] =
    L"<ListContainerElement height=\"22\" padding=\"3,0,3,0\"><HorizontalLayout>"
    L"<Label name=\"presence\" width=\"15\" height=\"22\" /><Control width=\"10\" />"
    L"<Label name=\"hitname\" padding=\"5,0,0,0\" textcolor=\"#FF333333\" endellipsis=\"true\" />"
    L"</HorizontalLayout></ListContainerElement>";

constexpr wchar_t kNoResultRow[] =
    L"<ListContainerElement name=\"NoResultTip\" height=\"22\" padding=\"3,0,3,0\"><HorizontalLayout>"
    L"<Label name=\"noresult\" padding=\"5,0,0,0\" textcolor=\"#FF999999\" text=\"未找到结果\" />"
    L"</HorizontalLayout></ListContainerElement>";

constexpr wchar_t kOnline[] = L"file='new_online.png' dest='0,4,16,20'";
constexpr wchar_t kOffline[] = L"file='new_offline.png' dest='0,4,16,20'";
constexpr wchar_t kMute[] = L"file='new_mute.png' dest='0,4,16,20'";

bool IsNoResult(CControlUI* row) { return row && row->GetName() == L"NoResultTip"; }

}  // namespace

CListUI* CSearchUserListWnd::List() { return static_cast<CListUI*>(m_pm.FindControl(kDropDownListName)); }

bool CSearchUserListWnd::ShowBelow(int width, CControlUI* anchor, HWND owner, int x, int y) {
  // The members are stored before Create because WM_CREATE arrives inside that call and already
  // reads m_width. The parent is fixed at creation, but the owner, place and width are taken anew
  // with each call.
  m_width = width;
  m_anchor = anchor;
  m_owner = owner;
  m_x = x;
  m_y = y;
  if (!m_hWnd) {
    HWND parent = anchor && anchor->GetManager() ? anchor->GetManager()->GetPaintWindow() : owner;
    if (!Create(parent, L"", WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, x, y,
                width, 1))
      return false;
  }
  AdjustDropDownHeight();
  ::ShowWindow(m_hWnd, SW_SHOWNOACTIVATE);
  return true;
}

void CSearchUserListWnd::AdjustDropDownHeight() {
  if (!m_hWnd) return;
  const int height = DropDownHeight(m_rowCount, m_firstShow);
  // A first show without rows is 1 pixel wide. m_firstShow is cleared only after height and width
  // have used it, so later calls with no rows take the full width.
  const int width = m_rowCount == 0 && m_firstShow ? 1 : m_width;
  if (m_rowCount == 0) m_firstShow = false;
  SetWindowPos(m_hWnd, nullptr, m_x, m_y, width, height, SWP_NOACTIVATE | SWP_NOZORDER);
}

bool CSearchUserListWnd::AddRow(LPCTSTR icon, const std::wstring& text, const std::wstring& id, UINT_PTR tag) {
  CListUI* list = List();
  CListContainerElementUI* row = list ? listrow::BuildRow(m_rowBuilder, kRowTemplate, &m_pm) : nullptr;
  if (!row) return false;
  if (CControlUI* presence = m_pm.FindSubControlByName(row, kPresence)) presence->SetBkImage(icon);
  if (CControlUI* name = m_pm.FindSubControlByName(row, kHitName)) {
    name->SetText(text.c_str());
    // The id travels in the name label and the tag on the row; Choose reads both back.
    name->SetUserData(id.c_str());
  }
  row->SetTag(tag);
  // The list owns the row once Add succeeds; on failure the row is deleted here and not counted,
  // so m_rowCount matches the list.
  if (!list->Add(row)) {
    delete row;
    return false;
  }
  ++m_rowCount;
  return true;
}

void CSearchUserListWnd::FinishFill() {
  m_selection = 0;
  CListUI* list = List();
  if (!list) return;
  if (m_rowCount > 0) {
    list->SelectItem(0, false, false);
    return;
  }
  CDialogBuilder builder;
  CControlUI* tip = builder.Create(STRINGorID(kNoResultRow), nullptr, nullptr, &m_pm);
  if (tip && list->Add(tip)) {
    // The tip counts as one row so that the window has room for it; IsNoResult keeps it from being
    // chosen.
    m_rowCount = 1;
  } else {
    delete tip;
  }
}

void CSearchUserListWnd::FillContacts(const std::vector<COrgUserRecord>& first, const std::vector<COrgUserRecord>& second,
                                      bool skipInactive) {
  ClearDropDownRows();
  for (const auto* records : {&first, &second}) {
    for (const COrgUserRecord& user : *records) {
      if (skipInactive && (user.state == 0 || user.state == 3)) continue;
      LPCTSTR icon = user.state == 0 ? kOffline : user.state == 3 ? kMute : kOnline;
      // A nickname Anna with pin 1001 shows as Anna(1001); without a nickname the pin stands
      // alone.
      std::wstring text = user.nickname.empty() ? user.pin : user.nickname + L"(" + user.pin + L")";
      // The department id: owners find the chosen person's place by it.
      AddRow(icon, text, user.pin, static_cast<UINT_PTR>(static_cast<unsigned>(user.GroupID)));
    }
  }
  FinishFill();
}

void CSearchUserListWnd::FillPlainRows(const std::vector<SearchHitRecord>& first, const std::vector<SearchHitRecord>& second) {
  ClearDropDownRows();
  for (const auto* records : {&first, &second}) {
    for (const SearchHitRecord& hit : *records) {
      // The name is shown only if it differs from the id: name Sales, id 7 and secondText 20 give
      // Sales(20), while name 7 with id 7 gives just 7.
      std::wstring text = !hit.name.empty() && hit.name != hit.id ? hit.name + L"(" + hit.secondText + L")" : hit.id;
      AddRow(kOnline, text, hit.id, hit.tag);
    }
  }
  FinishFill();
}

void CSearchUserListWnd::ClearDropDownRows() {
  if (CListUI* list = List()) list->RemoveAll();
  m_rowCount = 0;
  m_selection = 0;
}

void CSearchUserListWnd::Choose(CControlUI* row) {
  CControlUI* name = m_pm.FindSubControlByName(row, kHitName);
  // SendMessageW returns only after the owner has handled the message, so the pointer to this
  // local string is valid just for that time; the owner must copy the id to keep it.
  const std::wstring id = name ? name->GetUserData().str() : std::wstring();
  ::SendMessageW(m_owner, WM_SEARCH_ITEM_CHOSEN, static_cast<WPARAM>(row->GetTag()), reinterpret_cast<LPARAM>(id.c_str()));
}

void CSearchUserListWnd::MoveSelection(int step) {
  CListUI* list = List();
  if (!list || m_rowCount == 0) return;
  // Wraps at both ends. The added m_rowCount is needed because % keeps the sign of a negative left
  // side: with 3 rows, -1 from row 0 gives (-1 + 3) % 3 = 2, and +1 from row 2 gives 0.
  m_selection = ((m_selection + step) % m_rowCount + m_rowCount) % m_rowCount;
  list->SelectItem(m_selection, false, false);
  list->EnsureVisible(m_selection);
}

void CSearchUserListWnd::Notify(TNotifyUI& msg) {
  if (msg.sType != DUI_MSGTYPE_ITEMCLICK || !msg.pSender || IsNoResult(msg.pSender)) return;
  ::ShowWindow(m_hWnd, SW_HIDE);
  Choose(msg.pSender);
}

LRESULT CSearchUserListWnd::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  static constexpr MessageRoute<CSearchUserListWnd> kMessages[] = {
      {WM_CREATE, &CSearchUserListWnd::OnCreateMessage},
      {WM_SIZE, &CSearchUserListWnd::OnSizeMessage},
      {WM_KEYUP, &CSearchUserListWnd::OnKeyUpMessage},
      {WM_KEYDOWN, &CSearchUserListWnd::OnKeyDownMessage},
      {WM_MOUSEWHEEL, &CSearchUserListWnd::OnSwallowedMessage},
      {WM_KILLFOCUS, &CSearchUserListWnd::OnSwallowedMessage},
  };
  LRESULT result = 0;
  if (RouteMessage(this, kMessages, uMsg, wParam, lParam, result)) return result;
  if (m_pm.MessageHandler(uMsg, wParam, lParam, result)) return result;
  return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
}

Answer CSearchUserListWnd::OnCreateMessage(WPARAM, LPARAM) {
  m_pm.Init(m_hWnd);
  BuildDropDownListSkin(m_pm, this, m_width);
  return 0;
}

// Only the list shows: the grey frame's outer 8 pixels are cut away.
Answer CSearchUserListWnd::OnSizeMessage(WPARAM kind, LPARAM) {
  if (kind == SIZE_MINIMIZED) return kPassOn;
  RECT rc{};
  GetClientRect(m_hWnd, &rc);
  // After a successful call the system owns the region, so it is not deleted here.
  SetWindowRgn(m_hWnd, CreateRectRgn(rc.left + 8, rc.top + 8, rc.right - 8, rc.bottom - 8), TRUE);
  return kPassOn;
}

Answer CSearchUserListWnd::OnKeyUpMessage(WPARAM key, LPARAM) {
  if (key == VK_UP) {
    MoveSelection(-1);
  } else if (key == VK_DOWN) {
    MoveSelection(1);
  } else if (key == VK_RETURN) {
    CListUI* list = List();
    CControlUI* row = list && m_rowCount > 0 && IsWindowVisible(m_hWnd) ? list->GetItemAt(m_selection) : nullptr;
    if (row && !IsNoResult(row)) {
      // Choose reads the row, so it must run before the rows are removed.
      Choose(row);
      ClearDropDownRows();
      ::ShowWindow(m_hWnd, SW_HIDE);
    }
  }
  return 0;
}

// Owners keep the drop-down for their lifetime: Esc hides it.
Answer CSearchUserListWnd::OnKeyDownMessage(WPARAM key, LPARAM) {
  if (key != VK_ESCAPE) return kPassOn;
  ::ShowWindow(m_hWnd, SW_HIDE);
  return 0;
}

// The 0 ends wheel and focus-loss messages here, before the paint manager sees them.
Answer CSearchUserListWnd::OnSwallowedMessage(WPARAM, LPARAM) { return 0; }

// The object must come from new, and pointers to it are dead once its window is destroyed.
void CSearchUserListWnd::OnFinalMessage(HWND) { delete this; }
