// The recent list (loaded from the chat store on a thread per request) and
// the search over both lists.
#include <algorithm>
#include <thread>

#include "app/StringConvert.h"
#include "ui/chat/DlgWorkbench.h"
#include "ui/main/AvatarCache.h"
#include "ui/main/SearchUserListWnd.h"
#include "ui/main/UiMessages.h"

using namespace Trostel;
using namespace customer;

namespace {

// The thread half of a load: read, hand over, free. The list is freed here
// even when the window has gone, since a send to a dead window returns at
// once.
void RecentLoaderThread(HWND window, int filter) {
  // The thread owns the list from here to the delete below, so the window may use it only while it
  // handles the message.
  auto* result = new RecentLoadResult;
  // Filters 1 and 2 go into the query as they are; any other value reads the whole list.
  const int code = (filter == 1 || filter == 2) ? LocalDAL::CChatRecord::GetRecentReferList(&result->records, filter)
                                                : LocalDAL::CChatRecord::GetALLRecentReferList(1, &result->records);
  // SendMessageW returns only after the window has handled the list, which is why it can be
  // deleted next. A nonzero code sends nothing, and the window keeps the rows it has.
  if (code == 0) ::SendMessageW(window, WM_RECENT_LOADED, 3, reinterpret_cast<LPARAM>(result));
  delete result;
}

// Folds only A to Z, so "Ab1" becomes "ab1". Bytes of other characters are all above 0x7F in UTF-8
// and pass unchanged, which keeps the substring search valid for them.
std::string LowerAscii(const std::wstring& text) {
  std::string narrow = WideStringToUtf8(text);
  std::transform(narrow.begin(), narrow.end(), narrow.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return narrow;
}

}  // namespace

void CDlgWorkbench::StartRecentLoader(int filter) {
  m_recentFilter = filter;
  // The thread gets the window handle and the filter by value and never touches this object, so it
  // may outlive the window.
  std::thread(RecentLoaderThread, m_hWnd, filter).detach();
}

void CDlgWorkbench::LoadRecentList(RecentLoadResult* result) {
  if (!result || !m_recentList) return;
  // RemoveAll takes the recent rows away, so a right-clicked node among them must be forgotten
  // first; one from the consulting list stays. The count comes before operator[], which would
  // otherwise insert an empty entry.
  if (m_rightClicked && m_recent.count(SessionOf(m_rightClicked)) && m_recent[SessionOf(m_rightClicked)] == m_rightClicked) {
    m_rightClicked = nullptr;
  }
  m_recentList->RemoveAll();
  // The map points at the rows just removed, so both are emptied together and refilled by
  // FillRecentRow.
  m_recent.clear();
  for (const RecentReferInfo& record : result->records) FillRecentRow(record);
  SelectWaitingRecent();
}

void CDlgWorkbench::FillRecentRow(const RecentReferInfo& record) {
  auto consulting = m_consulting.find(record.sid);
  // A recent row counts as online only while its session is also in the consulting list and marked
  // 1 there.
  const bool online = consulting != m_consulting.end() && Online(consulting->second) == 1;
  CustomerListItemInfo item;
  item.value = MakeDescription(record.sid, record.userLevel, record.userAddr);
  item.name = record.pin;
  item.description = record.message;
  GetDefaultHeadImage(record.pin, !online, item.logo);
  CustomerNode* node = m_recentList->AddNode(item);
  if (!node) return;
  Online(node) = online ? 1 : 0;
  LastMessage(node) = record.message;
  if (!online) m_recentList->SetNodeOnline(node, false);
  if (CControlUI* time = m_PaintManager.FindSubControlByName(node->row(), L"time")) {
    time->SetText(record.stamp.c_str());
  }
  m_recent[record.sid] = node;
  if (record.RecentStatus >= 0 && record.RecentStatus <= 2) m_recentList->SetNodeFlag(node, record.RecentStatus);
}

void CDlgWorkbench::SelectWaitingRecent() {
  if (m_recentWaiting.empty()) return;
  const std::wstring account = m_recentWaiting;
  // Cleared before the search, so a request is used up even when no row matches and a later load
  // does not move the selection.
  m_recentWaiting.clear();
  for (auto& entry : m_recent) {
    if (Account(entry.second) == account) {
      SelectCustomerRow(m_recentList, entry.second);
      return;
    }
  }
}

void CDlgWorkbench::SelectCustomer(const std::wstring& account) {
  auto* recentTab = static_cast<COptionUI*>(Find(L"recenttab"));
  auto* all = static_cast<COptionUI*>(Find(L"allcustom"));
  if (!recentTab || !all || !recentTab->IsSelected() || !all->IsSelected()) {
    // The rows wanted may not be loaded yet. The account is stored before the tabs switch, so it
    // is in place for the next LoadRecentList, which ends by selecting it.
    m_recentWaiting = account;
    if (recentTab) recentTab->Selected(true);
    if (all) all->Selected(true);
    return;
  }
  m_recentWaiting = account;
  SelectWaitingRecent();
}

// ---- search ------------------------------------------------------------------------------

void CDlgWorkbench::OnSearchKey(WPARAM key) {
  if (!m_search) return;
  if (key == VK_UP || key == VK_DOWN) {
    ::SendMessageW(m_search->GetHWND(), WM_KEYUP, key, 0);
    return;
  }
  CControlUI* edit = Find(L"search_edit");
  const std::wstring text = edit ? edit->GetText().str() : std::wstring();
  if (text.empty()) {
    m_search->ClearDropDownRows();
    ::ShowWindow(m_search->GetHWND(), SW_HIDE);
    return;
  }
  // Unchanged text confirms the row in the drop-down. Only a single character is then searched
  // again: "a" goes on to SearchCustomers, "ab" stops here.
  if (text == m_lastSearch) {
    ::SendMessageW(m_search->GetHWND(), WM_KEYUP, VK_RETURN, 0);
    if (text.size() > 1) return;
  }
  SearchCustomers(text);
}

void CDlgWorkbench::SearchCustomers(const std::wstring& text) {
  m_lastSearch = text;
  if (!m_search) return;
  const bool consulting = m_customerList && m_customerList->IsVisible();
  const auto& map = consulting ? m_consulting : m_recent;
  const std::string wanted = LowerAscii(text);
  std::vector<SearchHitRecord> hits;
  for (const auto& entry : map) {
    if (LowerAscii(Account(entry.second)).find(wanted) == std::string::npos) continue;
    SearchHitRecord hit;
    // The node's address serves as the row's identity; OnSearchItemChosen compares such a value
    // with the nodes in the map.
    hit.tag = reinterpret_cast<UINT_PTR>(entry.second);
    hit.id = hit.name = Account(entry.second);
    hits.push_back(hit);
  }
  m_search->FillPlainRows(hits, {});
  CControlUI* edit = Find(L"search_edit");
  if (!edit) return;
  RECT window{};
  ::GetWindowRect(m_hWnd, &window);
  // The edit's position is relative to the window, so the window's screen origin is added: left 20
  // in a window at 300 gives 20 + 300 - 8 = 312.
  m_search->ShowBelow(264, edit, m_hWnd, edit->GetPos().left + window.left - 8, edit->GetPos().bottom + window.top - 4);
}

void CDlgWorkbench::OnSearchItemChosen(WPARAM node, LPARAM text) {
  const std::wstring chosen = text ? reinterpret_cast<LPCWSTR>(text) : L"";
  if (CControlUI* edit = Find(L"search_edit")) edit->SetText(chosen.c_str());
  if (CControlUI* tip = Find(L"search_tip")) tip->SetText(chosen.c_str());
  m_lastSearch = chosen;
  if (m_customerList && m_customerList->IsVisible()) {
    for (auto& entry : m_consulting) {
      // The value is only compared, never dereferenced, so a node that left the map meanwhile is
      // simply not found.
      if (reinterpret_cast<WPARAM>(entry.second) == node) SelectCustomerRow(m_customerList, entry.second);
    }
    return;
  }
  // The recent list goes by the text instead of the node, since switching tabs can lead to a
  // reload that replaces the nodes.
  SelectCustomer(chosen);
}
