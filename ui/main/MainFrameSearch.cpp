// The search box of the main window: finds colleagues, waiters and shops
// while the waiter types. Accounts of type 3 search the organisation the
// data centre holds; all others ask the server once the typing pauses.
#include "ui/main/MainFrame.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "model/LoginMessages.h"
#include "model/NoticeMessages.h"
#include "ui/main/ListNode.h"
#include "ui/main/UiMessages.h"

using namespace Trostel;

// The result panel's row record (OrgsUI.h).
struct OrgListItemInfo;

namespace {

constexpr UINT kTimerSearch = 216;
constexpr DWORD kSearchPause = 300;
constexpr DWORD kSearchGiveUp = 1000;
// The main window opens the pending conversation on this sub-code, after
// the click that chose it has been handled.
constexpr WPARAM kOpenPendingConversation = 39;
constexpr int kPersonRow = -2;
constexpr int kShopHeading = -1;

const wchar_t kSearchTip[] = L"输入关键字搜索联系人";

// A row of the result panel, in the panel's own record.
template <class Info = OrgListItemInfo, class Panel>
auto AddPanelRow(Panel* panel, bool folder, int kind, int status, int number, const std::wstring& id,
                 const std::wstring& name, CListNode* parent, int)
    -> decltype(panel->AddNode(std::declval<const Info&>(), parent)) {
  Info info;
  info.folder = folder;
  info.empty = !folder;
  info.kind = kind;
  info.status = status;
  info.male = true;
  info.number7 = number;
  info.id = id;
  info.name = name;
  return panel->AddNode(info, parent);
}

template <class Panel>
CListNode* AddPanelRow(Panel*, bool, int, int, int, const std::wstring&, const std::wstring&, CListNode*, long) {
  return nullptr;
}

template <class Panel>
auto ShowLoading(Panel* panel, CListNode* node, int) -> decltype(panel->UpdateLoadingTitle(node)) {
  return panel->UpdateLoadingTitle(node);
}

template <class Panel>
void ShowLoading(Panel*, CListNode*, long) {}

template <class List>
auto RefreshMemberTitle(List* list, CListNode* node, int) -> decltype(list->UpdateMemberNodeTitle(node)) {
  return list->UpdateMemberNodeTitle(node);
}

template <class List>
void RefreshMemberTitle(List*, CListNode*, long) {}

CKWSearchPanelUI* AsPanel(CControlUI* control) { return dynamic_cast<CKWSearchPanelUI*>(control); }

// The panel's rows are 26 high unless its rows say otherwise.
constexpr int kDefaultRowHeight = 26;
const wchar_t kMoreRows[] = L"searchmorerows";

// Stands above or below the built rows for those not built yet, as high as
// they will be. Once it comes within a view's height of the visible area,
// after a scroll or a resize, it asks for rows; the request is posted, since
// the list is being laid out or scrolled when it notices.
class CSearchFillerUI : public CControlUI {
 public:
  explicit CSearchFillerUI(bool above) : m_above(above) { SetMouseEnabled(false); }
  LPCTSTR GetClass() const override { return L"SearchFillerUI"; }
  void SetPos(RECT rc, bool needInvalidate = true) override {
    CControlUI::SetPos(rc, needInvalidate);
    if (m_asked || !m_pManager || !m_pParent || !IsVisible()) return;
    const RECT view = m_pParent->GetPos();
    const LONG reach = view.bottom - view.top;
    if (m_above ? rc.bottom > view.top - reach : rc.top < view.bottom + reach) {
      m_asked = true;
      m_pManager->SendNotify(this, kMoreRows, 0, 0, true);
    }
  }
  void Answered() { m_asked = false; }

 private:
  bool m_above;
  bool m_asked = false;
};

}  // namespace

std::vector<std::wstring> MainFrame::SearchResultIds() const {
  std::vector<std::wstring> ids;
  for (const SearchRow& row : m_searchRows) ids.push_back(row.id);
  return ids;
}

CListNode* MainFrame::AddSearchRow(const SearchRow& row, const std::wstring& name, int status, bool folder, int kind,
                                   CListNode* parent) {
  SearchRow added = row;
  added.name = name;
  added.status = status;
  if (CKWSearchPanelUI* panel = AsPanel(m_searchPanel))
    added.node = AddPanelRow(panel, folder, kind, status, row.number, row.id, name, parent, 0);
  // A shop's rows go below the shop, as in the panel: the keys walk the
  // rows in the order they are shown and Enter opens the one selected.
  auto at = m_searchRows.end();
  if (parent) {
    auto under = [parent](const CListNode* node) {
      for (; node; node = node->parent())
        if (node == parent) return true;
      return false;
    };
    at = std::find_if(m_searchRows.begin(), m_searchRows.end(), [parent](const SearchRow& r) { return r.node == parent; });
    if (at != m_searchRows.end()) at = std::find_if(at + 1, m_searchRows.end(), [&](const SearchRow& r) { return !under(r.node); });
  }
  m_searchRows.insert(at, added);
  return added.node;
}

void MainFrame::ClearSearchResults() {
  m_searchFolders.clear();
  m_searchPeople.clear();
  m_searchRows.clear();
  m_searchIndex = -1;
  if (CKWSearchPanelUI* panel = AsPanel(m_searchPanel)) panel->RemoveAll();
  // They went with the rows.
  m_searchFiller = nullptr;
  m_searchTopFiller = nullptr;
}

namespace {

// The run of rows built, [first, second): a long local result builds one
// run, the other results all their rows.
template <class Rows>
std::pair<size_t, size_t> BuiltRun(const Rows& rows) {
  size_t begin = 0;
  while (begin < rows.size() && !rows[begin].node) ++begin;
  if (begin == rows.size()) return {0, 0};
  size_t end = begin;
  while (end < rows.size() && rows[end].node) ++end;
  return {begin, end};
}

template <class Rows>
int SearchRowHeight(const Rows& rows) {
  const auto run = BuiltRun(rows);
  const CListNode* node = run.first < run.second ? rows[run.first].node : nullptr;
  const int height = node && node->row() ? node->row()->GetFixedHeight() : 0;
  return height > 0 ? height : kDefaultRowHeight;
}

// Rows as far apart as this are not built in between: the run starts again
// where it is wanted.
constexpr size_t kFarRows = 60;

// Puts a filler in place, as high as the rows it stands for, hidden for none.
void SetFiller(CKWSearchPanelUI* panel, CControlUI*& filler, bool above, int height) {
  if (!filler && height > 0) {
    auto* made = new CSearchFillerUI(above);
    if (!(above ? panel->AddAt(made, 0) : panel->Add(made))) {
      delete made;
      return;
    }
    filler = made;
  }
  if (!filler) return;
  // Unchanged, it must not lay the list out again: that would have it ask
  // for rows again.
  if (height > 0 && filler->GetFixedHeight() != height) filler->SetFixedHeight(height);
  if (filler->IsVisible() != (height > 0)) filler->SetVisible(height > 0);
}

}  // namespace

void MainFrame::BuildSearchRows(size_t from, size_t to) {
  CKWSearchPanelUI* panel = AsPanel(m_searchPanel);
  to = std::min(to, m_searchRows.size());
  if (!panel || from >= to) return;
  auto run = BuiltRun(m_searchRows);
  // Far from the run, or no run yet: the run is given up and starts anew.
  if (run.first == run.second || from > run.second + kFarRows || to + kFarRows < run.first) {
    for (size_t i = run.first; i < run.second; ++i) {
      m_searchPeople.erase(WideStringToUtf8(m_searchRows[i].id));
      panel->RemoveNode(m_searchRows[i].node);
      m_searchRows[i].node = nullptr;
    }
    run = {from, from};
  }
  const int height = SearchRowHeight(m_searchRows);
  // The top filler first: rows go below it.
  SetFiller(panel, m_searchTopFiller, true, static_cast<int>(std::min(from, run.first)) * height);
  const int offset = m_searchTopFiller ? 1 : 0;
  auto build = [&](size_t i) {
    SearchRow& row = m_searchRows[i];
    row.node = AddPanelRow(panel, false, 2, row.status, kPersonRow, row.id, row.name, nullptr, 0);
    if (row.node) m_searchPeople[WideStringToUtf8(row.id)] = row.node;
    return row.node != nullptr;
  };
  // Below the run, in order; each new row lands after the last one.
  size_t end = run.second;
  while (end < to && build(end)) {
    // The first row of a list holding only the top filler lands above it.
    if (end == run.first) panel->SetItemIndex(m_searchRows[end].node->row(), offset);
    ++end;
  }
  // Above the run, upwards: each row moves from the end of the run to its
  // top, its node to the front of the root's.
  size_t begin = run.first;
  while (begin > from && end > begin && build(begin - 1)) {
    --begin;
    CListNode* node = m_searchRows[begin].node;
    panel->SetItemIndex(node->row(), offset);
    std::vector<CListNode*>& children = panel->GetRoot()->children();
    std::rotate(children.begin(), children.end() - 1, children.end());
  }
  SetFiller(panel, m_searchTopFiller, true, static_cast<int>(begin) * height);
  SetFiller(panel, m_searchFiller, false, static_cast<int>(m_searchRows.size() - end) * height);
  // The selected hit, built again after scrolling away, shows selected.
  if (m_searchIndex >= 0 && static_cast<size_t>(m_searchIndex) >= begin && static_cast<size_t>(m_searchIndex) < end)
    panel->MarkSelected(panel->GetItemIndex(m_searchRows[static_cast<size_t>(m_searchIndex)].node->row()));
}

void MainFrame::FillSearchView(bool fromTop) {
  CKWSearchPanelUI* panel = AsPanel(m_searchPanel);
  if (!panel) return;
  if (m_searchRows.empty()) {
    // Narrowed down to nothing: no room is kept for rows.
    SetFiller(panel, m_searchTopFiller, true, 0);
    SetFiller(panel, m_searchFiller, false, 0);
    return;
  }
  // Before its first layout the panel is taken as high as the window.
  const RECT area = panel->GetList()->GetPos();
  int view = area.bottom - area.top;
  if (view <= 0) {
    RECT client{};
    ::GetClientRect(m_hWnd, &client);
    view = client.bottom - client.top;
  }
  // The visible rows and more than a view's worth on either side: scrolling
  // on finds its rows already there, and the fillers, which ask once within
  // a view's height, end up beyond that.
  const int height = SearchRowHeight(m_searchRows);
  const size_t top = fromTop ? 0 : static_cast<size_t>(std::max(0, static_cast<int>(panel->GetScrollPos().cy)) / height);
  const size_t page = static_cast<size_t>(view / height + 2);
  BuildSearchRows(top > page ? top - page : 0, top + 2 * page);
}

void MainFrame::SelectSearchRow(int index) {
  CKWSearchPanelUI* panel = AsPanel(m_searchPanel);
  if (!panel || index < 0 || static_cast<size_t>(index) >= m_searchRows.size()) {
    m_searchIndex = index;
    return;
  }
  SearchRow& row = m_searchRows[static_cast<size_t>(index)];
  // Only a long local result leaves rows unbuilt, and has fillers for them.
  if (!row.node && (m_searchFiller || m_searchTopFiller)) {
    // A screenful around it, so it shows with its neighbours.
    const size_t at = static_cast<size_t>(index);
    BuildSearchRows(at > 20 ? at - 20 : 0, at + 21);
  }
  // Only now: the rows built above mark the selection they find.
  m_searchIndex = index;
  // The edit keeps the focus: losing it would close the search.
  if (row.node && row.node->row()) panel->SelectItem(panel->GetItemIndex(row.node->row()), false);
}

// A longer text keeps a subset of the people in the same order: their rows
// stay and only the others go, which spares building hundreds of rows again
// while the first letters of a name are typed.
bool MainFrame::KeepMatchingRows(const std::vector<COrgUserRecord>& matches) {
  CKWSearchPanelUI* panel = AsPanel(m_searchPanel);
  if (!panel || m_searchRows.empty() || matches.size() > m_searchRows.size()) return false;
  // Only a flat list of people: a shop's members go with their shop.
  for (const SearchRow& result : m_searchRows) {
    if (result.number != kPersonRow || (result.node && result.node->parent() != panel->GetRoot())) return false;
  }
  std::vector<bool> keep(m_searchRows.size(), false);
  size_t row = 0;
  for (const COrgUserRecord& user : matches) {
    while (row < m_searchRows.size() && m_searchRows[row].id != user.pin) ++row;
    if (row == m_searchRows.size()) return false;
    SearchRow& result = m_searchRows[row];
    result.status = user.state;
    if (result.node && result.node->data().num1 != user.state) {
      result.node->data().num1 = user.state;
      RefreshMemberTitle(panel, result.node, 0);
    }
    keep[row++] = true;
  }
  // From the end: the list has fewer rows to move up after each removal.
  std::vector<SearchRow> kept;
  for (size_t i = m_searchRows.size(); i-- > 0;) {
    const SearchRow& result = m_searchRows[i];
    if (keep[i]) {
      kept.push_back(result);
    } else if (result.node) {
      m_searchPeople.erase(WideStringToUtf8(result.id));
      panel->RemoveNode(result.node);
    }
  }
  m_searchRows.assign(kept.rbegin(), kept.rend());
  m_searchFolders.clear();
  m_searchIndex = -1;
  // The run may have lost rows or moved: its fillers follow, and the top of
  // the list, where the selection goes, is built.
  FillSearchView(true);
  return true;
}

void MainFrame::OpenSearch() {
  if (!m_searchPanel) m_searchPanel = m_PaintManager.FindControl(L"SearchPanel");
  CControlUI* tip = m_PaintManager.FindControl(L"search_tip");
  CControlUI* edit = m_PaintManager.FindControl(L"search_edit");
  if (!tip || !edit) return;
  if (CControlUI* close = m_PaintManager.FindControl(L"btnCloseSearch")) close->SetVisible(true);
  if (CControlUI* button = m_PaintManager.FindControl(L"searchbtn")) button->SetVisible(false);
  tip->SetVisible(false);
  const std::wstring text = tip->GetText().str();
  edit->SetText(text == kSearchTip ? L"" : text.c_str());
  edit->SetVisible(true);
  edit->SetFocus();
  if (auto* editUi = static_cast<CEditUI*>(edit->GetInterface(L"Edit"))) editUi->SetSelAll();
}

void MainFrame::OnSearchKey(UINT key) {
  const int count = static_cast<int>(m_searchRows.size());
  CControlUI* edit = m_PaintManager.FindControl(L"search_edit");
  if (!edit) return;
  switch (key) {
    case VK_UP:
      if (count > 0) SelectSearchRow(m_searchIndex - 1 < 0 ? count - 1 : m_searchIndex - 1);
      return;
    case VK_DOWN:
      if (count > 0) SelectSearchRow(m_searchIndex + 1 >= count ? 0 : m_searchIndex + 1);
      return;
    case VK_SHIFT:
      GetLocalTime(&m_lastSearchKey);
      m_lastSearchKeyTick = GetTickCount();
      m_PaintManager.SetTimer(edit, kTimerSearch, 100);
      return;
    default:
      break;
  }
  const std::wstring text = edit->GetText().str();
  CControlUI* searchLayout = m_PaintManager.FindControl(L"SearchLayout");
  CControlUI* mainLayout = m_PaintManager.FindControl(L"MainLayout");
  if (!text.empty()) {
    if (searchLayout) searchLayout->SetVisible(true);
    if (mainLayout) mainLayout->SetVisible(false);
    if (text != m_searchText) {
      m_searchText = text;
      // Every key starts the pause again: one search after the last key.
      GetLocalTime(&m_lastSearchKey);
      m_lastSearchKeyTick = GetTickCount();
      m_PaintManager.SetTimer(edit, kTimerSearch, 100);
    } else if (key == VK_RETURN && m_searchIndex >= 0 && m_searchIndex < count &&
               m_searchRows[static_cast<size_t>(m_searchIndex)].number == kPersonRow) {
      OpenConversation(m_searchRows[static_cast<size_t>(m_searchIndex)].id, SW_SHOW, false);
    }
    return;
  }
  m_searchText.clear();
  if (searchLayout) searchLayout->SetVisible(false);
  if (mainLayout) mainLayout->SetVisible(true);
  if (CControlUI* empty = m_PaintManager.FindControl(L"searchEmpty")) empty->SetVisible(false);
  ClearSearchResults();
}

void MainFrame::OnSearchTimer() {
  const DWORD elapsed = GetTickCount() - m_lastSearchKeyTick;
  if (elapsed <= kSearchPause) return;
  CControlUI* edit = m_PaintManager.FindControl(L"search_edit");
  bool stop = elapsed > kSearchGiveUp;
  if (!m_searchText.empty()) {
    RunSearch();
    stop = true;
  } else {
    const std::wstring text = edit ? edit->GetText().str() : std::wstring();
    if (!text.empty()) {
      m_searchText = text;
      RunSearch();
      stop = true;
    } else {
      ShowSearchResult(WM_SEARCH_RESULT, 0, 0);
    }
  }
  if (stop) m_PaintManager.KillTimer(edit, kTimerSearch);
}

void MainFrame::RunSearch() {
  if (!m_searchPanel) m_searchPanel = m_PaintManager.FindControl(L"SearchPanel");
  CDataCenter& dc = CDataCenter::Instance();
  if (!m_localSearch) {
    dc.SearchUser(m_searchText);
    return;
  }
  std::vector<COrgUserRecord> matches, otherMatches;
  dc.SearchLocalUsers(WideStringToUtf8(m_searchText), matches, otherMatches);
  matches.insert(matches.end(), std::make_move_iterator(otherMatches.begin()),
                 std::make_move_iterator(otherMatches.end()));
  if (!KeepMatchingRows(matches)) {
    ClearSearchResults();
    m_searchRows.reserve(matches.size());
    for (COrgUserRecord& user : matches)
      m_searchRows.push_back({std::move(user.pin), kPersonRow, nullptr, std::move(user.nickname), user.state});
    // Building every row of a long result would hold up the next key.
    FillSearchView(true);
  }
  const bool empty = m_searchRows.empty();
  if (CControlUI* emptyLabel = m_PaintManager.FindControl(L"searchEmpty")) emptyLabel->SetVisible(empty);
  if (!empty) SelectSearchRow(0);
}

void MainFrame::ShowSearchResult(UINT, WPARAM, LPARAM lParam) {
  if (!m_searchPanel) m_searchPanel = m_PaintManager.FindControl(L"SearchPanel");
  const auto* result = reinterpret_cast<const CSearchResult*>(lParam);
  if (result) m_localSearch = result->code != 0;
  ClearSearchResults();
  CControlUI* searchLayout = m_PaintManager.FindControl(L"SearchLayout");
  if (result && searchLayout && searchLayout->IsVisible() && !m_searchText.empty()) {
    for (const CSearchWaiter& waiter : result->waiters) {
      const std::wstring name = Utf8StringToWide(waiter.nickName.empty() ? waiter.name : waiter.nickName);
      m_searchPeople[waiter.userName] =
          AddSearchRow({Utf8StringToWide(waiter.userName), kPersonRow, nullptr}, name, 0, false, 2, nullptr);
    }
    for (const CSearchStaff& staff : result->staffs) {
      m_searchPeople[staff.erp] =
          AddSearchRow({Utf8StringToWide(staff.erp), kPersonRow, nullptr}, Utf8StringToWide(staff.name), 0, false, 2,
                       nullptr);
    }
    if (!result->venders.empty()) {
      CListNode* heading = AddSearchRow({L"店铺", kShopHeading, nullptr}, L"店铺", 0, true, 0, nullptr);
      for (const CSearchVender& shop : result->venders) {
        m_searchFolders[shop.venderId] =
            AddSearchRow({Utf8StringToWide(shop.name), shop.venderId, nullptr}, Utf8StringToWide(shop.name), 0, true,
                         1, heading);
      }
    }
  }
  const bool empty = m_searchRows.empty();
  if (CControlUI* emptyLabel = m_PaintManager.FindControl(L"searchEmpty")) emptyLabel->SetVisible(empty);
  if (!empty) SelectSearchRow(0);
}

void MainFrame::CloseSearch() {
  if (CControlUI* c = m_PaintManager.FindControl(L"SearchLayout")) c->SetVisible(false);
  if (CControlUI* c = m_PaintManager.FindControl(L"MainLayout")) c->SetVisible(true);
  m_searchText.clear();
  if (CControlUI* c = m_PaintManager.FindControl(L"btnCloseSearch")) c->SetVisible(false);
  if (CControlUI* c = m_PaintManager.FindControl(L"searchbtn")) c->SetVisible(true);
  if (CControlUI* c = m_PaintManager.FindControl(L"search_edit")) {
    m_PaintManager.KillTimer(c, kTimerSearch);
    c->SetText(L"");
    c->SetVisible(false);
  }
  if (CControlUI* c = m_PaintManager.FindControl(L"search_tip")) {
    c->SetVisible(true);
    c->SetText(kSearchTip);
  }
  ClearSearchResults();
  if (CControlUI* c = m_PaintManager.FindControl(L"searchEmpty")) c->SetVisible(false);
}

void MainFrame::OnSearchItemClick(TNotifyUI& msg) {
  CKWSearchPanelUI* panel = AsPanel(m_searchPanel);
  if (!panel || !msg.pSender) return;
  for (const SearchRow& row : m_searchRows) {
    if (!row.node || row.node->row() != msg.pSender) continue;
    CListNode* node = row.node;
    if (!node->data().folder) {
      m_pendingConversation = node->data().text1;
      ::PostMessageW(m_hWnd, WM_DATACENTER_NOTIFY, kOpenPendingConversation, 0);
    } else if (node->data().num7 != kShopHeading && node->num_children() == 0) {
      ShowLoading(panel, node, 0);
      CDataCenter::Instance().SearchGroup(node->data().text1, node->data().num7);
    } else if (node != panel->GetRoot()) {
      panel->SetChildVisible(node, !node->data().childVisible);
    }
    return;
  }
}

void MainFrame::FillSearchGroup(const CInit_Data& group, CListNode* parent) {
  for (const CInit_Data& sub : group.group) {
    const std::wstring name = Utf8StringToWide(sub.groupname);
    CListNode* node = AddSearchRow({name, sub.groupid, nullptr}, name, 0, true, 1, parent);
    m_searchFolders[sub.groupid] = node;
    FillSearchGroup(sub, node);
  }
  for (const CUser& user : group.users) {
    // Members of an opened shop are not found again by the status answers.
    AddSearchRow({Utf8StringToWide(user.pin), kPersonRow, nullptr}, Utf8StringToWide(user.nickname), user.presence,
                 false, 2, parent);
  }
}

void MainFrame::ShowInOrgTree(const std::wstring& account) {
  auto* orgs = dynamic_cast<COrgsUI*>(m_PaintManager.FindControl(L"organization"));
  if (!orgs) return;
  std::vector<CListNode*> rows;
  auto first = m_orgRows.find(account);
  if (first != m_orgRows.end()) rows.push_back(first->second);
  auto more = m_moreOrgRows.equal_range(account);
  for (auto it = more.first; it != more.second; ++it) rows.push_back(it->second);
  for (CListNode* row : rows) {
    if (!row) continue;
    CListNode* parent = row->parent();
    CListNode* grandparent = parent ? parent->parent() : nullptr;
    if (grandparent && grandparent != orgs->GetRoot()) orgs->SetChildVisible(grandparent, true);
    if (parent && parent != orgs->GetRoot()) orgs->SetChildVisible(parent, true);
    if (row->row()) {
      const int index = orgs->GetItemIndex(row->row());
      orgs->SelectItem(index, false);
      orgs->EnsureVisible(index);
    }
  }
}

bool MainFrame::HandleSearchMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  static constexpr MessageRoute<MainFrame> kMessages[] = {
      {WM_KEYUP, &MainFrame::OnSearchKeyUp},
      {WM_SEARCH_RESULT, &MainFrame::OnSearchResult},
      {WM_SEARCH_GROUP_RESULT, &MainFrame::OnSearchGroupResult},
      {WM_SEARCH_STATUS_RESULT, &MainFrame::OnSearchStatusResult},
      {WM_SEARCH_ITEM_CHOSEN, &MainFrame::OnSearchItemChosen},
  };
  result = 0;
  return RouteMessage(this, kMessages, uMsg, wParam, lParam, result);
}

Answer MainFrame::OnSearchKeyUp(WPARAM key, LPARAM lParam) {
  CControlUI* edit = m_PaintManager.FindControl(L"search_edit");
  if (!edit || m_PaintManager.GetFocus() != edit) return kPassOn;
  OnSearchKey(static_cast<UINT>(key));
  // Handled here once; the base still gives the key to the controls.
  return WindowImplBase::HandleMessage(WM_KEYUP, key, lParam);
}

Answer MainFrame::OnSearchResult(WPARAM wParam, LPARAM lParam) {
  ShowSearchResult(WM_SEARCH_RESULT, wParam, lParam);
  return 0;
}

Answer MainFrame::OnSearchGroupResult(WPARAM, LPARAM lParam) {
  const auto* answer = reinterpret_cast<const CUserGroup*>(lParam);
  CKWSearchPanelUI* panel = AsPanel(m_searchPanel);
  if (!answer || !panel) return 0;
  for (const CInit_Data& group : answer->items) {
    auto found = m_searchFolders.find(group.groupid);
    if (found == m_searchFolders.end() || !found->second) continue;
    CListNode* node = found->second;
    if (node != panel->GetRoot() && node->data().hasChild && (!group.group.empty() || !group.users.empty()))
      panel->SetChildVisible(node, !node->data().childVisible);
    FillSearchGroup(group, node);
    // An empty shop must not read as loading once its answer is in.
    panel->UpdateNodeTitle(node, nullptr);
  }
  return 0;
}

Answer MainFrame::OnSearchStatusResult(WPARAM, LPARAM lParam) {
  const auto* answer = reinterpret_cast<const CSearchStatusResult*>(lParam);
  if (!answer) return 0;
  CKWSearchPanelUI* panel = AsPanel(m_searchPanel);
  for (const auto* states : {&answer->waiterStates, &answer->staffStates}) {
    for (const auto& state : *states) {
      auto found = m_searchPeople.find(state.first);
      if (found == m_searchPeople.end() || !found->second) continue;
      found->second->data().num1 = state.second;
      if (panel) RefreshMemberTitle(panel, found->second, 0);
    }
  }
  return 0;
}

Answer MainFrame::OnSearchItemChosen(WPARAM, LPARAM lParam) {
  const auto* chosen = reinterpret_cast<const wchar_t*>(lParam);
  if (!chosen) return 0;
  const std::wstring id = chosen;
  if (CControlUI* c = m_PaintManager.FindControl(L"search_edit")) c->SetText(id.c_str());
  if (CControlUI* c = m_PaintManager.FindControl(L"search_tip")) c->SetText(id.c_str());
  m_searchText = id;
  OpenConversation(id, SW_SHOW, false);
  CControlUI* orgs = m_PaintManager.FindControl(L"opOrgs");
  if (auto* option = static_cast<COptionUI*>(orgs ? orgs->GetInterface(L"Option") : nullptr)) option->Selected(true);
  ShowInOrgTree(id);
  return 0;
}

bool MainFrame::HandleSearchNotify(TNotifyUI& msg) {
  static constexpr NotifyFilter<MainFrame> kNotifications[] = {
      {{DUI_MSGTYPE_WINDOWINIT}, &MainFrame::OnSearchWindowInit},
      {{kMoreRows}, &MainFrame::OnSearchMoreRows},
      {{DUI_MSGTYPE_TIMER}, &MainFrame::OnSearchTimerNotify},
      {{DUI_MSGTYPE_CLICK, L"search_tip"}, &MainFrame::OnSearchTip},
      {{DUI_MSGTYPE_CLICK, L"btnCloseSearch"}, &MainFrame::OnCloseSearchButton},
      {{DUI_MSGTYPE_KILLFOCUS, L"search_edit"}, &MainFrame::OnSearchEditLeft},
      {{DUI_MSGTYPE_ITEMCLICK}, &MainFrame::OnSearchRowClick},
  };
  return Route(this, kNotifications, msg, msg);
}

bool MainFrame::OnSearchWindowInit(TNotifyUI&) {
  m_searchPanel = m_PaintManager.FindControl(L"SearchPanel");
  // The tip reads as closing the search leaves it.
  if (CControlUI* tip = m_PaintManager.FindControl(L"search_tip")) tip->SetText(kSearchTip);
  m_localSearch = CDataCenter::Instance().accountType == 3;
  return false;  // the window core goes on with its own share
}

bool MainFrame::OnSearchMoreRows(TNotifyUI& msg) {
  if (msg.pSender && (msg.pSender == m_searchFiller || msg.pSender == m_searchTopFiller)) {
    static_cast<CSearchFillerUI*>(msg.pSender)->Answered();
    FillSearchView();
  }
  return true;
}

bool MainFrame::OnSearchTimerNotify(TNotifyUI& msg) {
  if (msg.wParam != kTimerSearch) return false;
  OnSearchTimer();
  return true;
}

bool MainFrame::OnSearchTip(TNotifyUI&) {
  OpenSearch();
  return true;
}

bool MainFrame::OnCloseSearchButton(TNotifyUI&) {
  CloseSearch();
  return true;
}

bool MainFrame::OnSearchEditLeft(TNotifyUI&) {
  POINT pt{};
  GetCursorPos(&pt);
  ScreenToClient(m_hWnd, &pt);
  CControlUI* panel = m_searchPanel ? m_searchPanel : m_PaintManager.FindControl(L"SearchPanel");
  const RECT& area = panel ? panel->GetPos() : RECT{0, 0, 0, 0};
  const bool overPanel = panel && panel->IsVisible() && pt.x >= area.left && pt.x < area.right &&
                         pt.y >= area.top && pt.y < area.bottom;
  if (!overPanel) CloseSearch();
  return true;
}

bool MainFrame::OnSearchRowClick(TNotifyUI& msg) {
  CControlUI* layout = m_PaintManager.FindControl(L"SearchLayout");
  if (!layout || !layout->IsVisible() || !msg.pSender || !msg.pSender->GetInterface(L"ListItem")) return false;
  OnSearchItemClick(msg);
  return true;
}
