/*
 * Fills a tree with stored conversations and message types, keeps one of them selected and shows a
 * page of its records in the rich edit. A choice made in the tree, in the search drop-down or by
 * OpenMsgManager ends up in m_selText, m_selValue and m_selKind, and QueryPage picks the store to
 * read from these. Fetches go out through the data centre and return as WM_DATACENTER_NOTIFY,
 * whose handlers then query the page again. m_keyMap ties session keys to tree nodes for both
 * SelectSession and the search, so it has to be rebuilt together with the tree. Window messages,
 * notifications and clicks are each dispatched through a static route table.
 */
#include "ui/replies/DlgMsgManager.h"

#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "datacenter/DataCenterMessages.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "localdb/HistoryChatRecord.h"
#include "localdb/SysMessage.h"
#include "model/NoticeFactory.h"
#include "ui/chat/ChatRender.h"
#include "ui/chat/WorkbenchLinks.h"
#include "ui/main/CalendarPicker.h"
#include "ui/main/ListNode.h"
#include "ui/main/MsgUsersUI.h"
#include "ui/main/SearchUserListWnd.h"
#include "ui/main/UiMessages.h"
#include "ui/replies/HistoryExport.h"
#include "ui/replies/HistoryRender.h"
#include "ui/replies/HistorySelection.h"
#include "ui/replies/ResizeBorders.h"

using namespace Trostel;

namespace {

// Set when created, cleared by the final message; UI thread only.
CDlgMsgManager* openManager = nullptr;

// Also acts as a marker: the search handlers compare the shown text with it to tell an untouched
// field from typed text.
constexpr wchar_t kSearchHint[] = L"输入关键字搜索联系人";
constexpr wchar_t kConditionHint[] = L"请输入查找内容";
// Keeps team ids apart from pins in m_keyMap: team 77 is filed under TaoLunZu_Group_ID_77.
// AddTeamFolder and SelectSession must build the key the same way.
constexpr wchar_t kTeamKeyPrefix[] = L"TaoLunZu_Group_ID_";
constexpr int kDropDownWidth = 225;

template <class T>
using NoCaseRoute = RouteRow<NoCaseName, void (T::*)(TNotifyUI&)>;

}  // namespace

CDlgMsgManager* CDlgMsgManager::Current() { return openManager; }

// The pointer outlives the object, which goes with its window, so the handle decides whether
// m_dropDown may still be used. Call this before touching m_dropDown.
CSearchUserListWnd* CDlgMsgManager::DropDown() const { return IsWindow(m_dropDownWnd) ? m_dropDown : nullptr; }

// Mind the argument order: here it is key, value, type, but SelectSession takes key, type, value
// and the constructor type, value, key. Swapped ints still compile.
void OpenMsgManager(const std::wstring& key, int value, int type) {
  if (openManager) {
    openManager->SelectSession(key, type, value);
    openManager->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
    SetForegroundWindow(openManager->GetHWND());
    return;
  }
  // Assigned before Create, so Current() already answers while the window is being created. The
  // constructor only stores the request; OnWindowInit carries it out.
  openManager = new CDlgMsgManager(type, value, key);
  if (!openManager->Create(nullptr, L"消息管理器", 0x90CF0000, WS_EX_APPWINDOW, 0, 0, CDlgMsgManager::kWidth,
                           CDlgMsgManager::kHeight)) {
    delete openManager;
    openManager = nullptr;
    return;
  }
  openManager->CenterWindow();
  openManager->ShowWindow(true, true);
}

// The request is kept in members because the tree it selects from does not exist until
// OnWindowInit.
CDlgMsgManager::CDlgMsgManager(int type, int value, const std::wstring& key)
    : m_openType(type), m_openValue(value), m_openKey(key) {}

CControlUI* CDlgMsgManager::CreateControl(LPCTSTR className) {
  // OnWindowInit casts "usersView" to CMsgUsersUI without a check, so the skin element has to be
  // built by this branch.
  if (className && CDuiString(className).CompareNoCase(L"MsgUsers") == 0) return new CMsgUsersUI(&m_PaintManager);
  return nullptr;
}

void CDlgMsgManager::OnFinalMessage(HWND hWnd) {
  ClearRichEdit(m_view);
  // The drop-down, owned by this window, may have gone with it already.
  if (IsWindow(m_dropDownWnd)) DestroyWindow(m_dropDownWnd);
  // Unregisters only if the slot still holds this window, so another window registered under the
  // same id keeps its entry.
  if (CDataCenter::Instance().FindWindowById(WID_MSG_MANAGER) == hWnd)
    CDataCenter::Instance().RegisterWindow(WID_MSG_MANAGER, nullptr);
  if (openManager == this) openManager = nullptr;
  WindowImplBase::OnFinalMessage(hWnd);
}

// ---- window start and the tree -------------------------------------------------

void CDlgMsgManager::OnWindowInit(TNotifyUI&) {
  SetIcon(107);
  m_dropDown = new CSearchUserListWnd;
  RECT window{};
  GetWindowRect(m_hWnd, &window);
  CControlUI* anchor = Find(L"search_edit");
  CControlUI* tip = Find(L"search_tip");
  const RECT tipPos = tip ? tip->GetPos() : RECT{};
  // GetPos is relative to the window, so the window's corner is added to get screen coordinates: a
  // tip at left 20 in a window at left 100 gives 129. Without a tip the rectangle is zero and the
  // drop-down starts at the window's corner plus 9 and 11.
  m_dropDown->ShowBelow(kDropDownWidth, anchor, m_hWnd, tipPos.left + window.left + 9, tipPos.top + window.top + 11);
  // Kept beside the pointer because later checks test this handle, never the pointer itself.
  m_dropDownWnd = m_dropDown->GetHWND();
  m_ownFont = LoadHistoryFont();
  m_tree = static_cast<CMsgUsersUI*>(Find(L"usersView"));
  m_view = static_cast<CRichEditUI*>(Find(L"msgshow"));
  if (m_view) m_view->SetAutoURLDetect(true);
  // Has to come before SelectSession, which finds its node through the m_keyMap filled here.
  BuildSessionTree();
  SelectSession(m_openKey, m_openType, m_openValue);
  CDataCenter::Instance().RegisterWindow(WID_MSG_MANAGER, m_hWnd);
}

// A null parent puts the node at the top level. m_tree is not checked here; BuildSessionTree does
// that before it calls any of the Add methods.
CListNode* CDlgMsgManager::AddFolder(const wchar_t* caption) {
  MsgUserListItemInfo info;
  info.folder = true;
  info.name = caption;
  CListNode* folder = m_tree->AddNode(info, nullptr);
  if (folder && folder->row()) {
    folder->row()->SetBorderColor(0xFFD3D3D3);
    folder->row()->SetBorderSize(1);
  }
  return folder;
}

CListNode* CDlgMsgManager::AddLeaf(CListNode* folder, int kind, const std::wstring& text, const std::wstring& value,
                                   const wchar_t* icon, const std::wstring& key) {
  MsgUserListItemInfo info;
  info.number = kind;
  info.value = value;
  info.logo = icon;
  info.name = text;
  CListNode* leaf = m_tree->AddNode(info, folder);
  // A second leaf with the same key takes over the map entry while both rows stay in the tree;
  // AddPeopleFolder avoids this by looking the key up first.
  if (leaf) m_keyMap[key] = leaf;
  return leaf;
}

void CDlgMsgManager::AddPeopleFolder(const wchar_t* caption, int kind) {
  CListNode* folder = AddFolder(caption);
  std::vector<RecentReferInfo> sessions;
  LocalDAL::CHistoryChatRecord::GetHistoryRecentReferList(&sessions, kind);
  // A nonzero result leaves the folder in the tree without leaves.
  if (LocalDAL::CChatRecord::GetHistoryRecentReferList(&sessions, kind) != 0) return;
  for (const RecentReferInfo& session : sessions) {
    // The first entry for a pin wins, across folders too: customers are added before colleagues,
    // so a pin found in both lists shows up only as a customer.
    if (m_keyMap.count(session.pin) == 0) AddLeaf(folder, kind, session.pin, session.sid, L"head_male.png", session.pin);
  }
}

void CDlgMsgManager::AddSystemFolder() {
  std::vector<SysMsgTypeInfo> types;
  // Read before the folder is added, so a failed read leaves no empty folder behind, unlike in
  // AddPeopleFolder.
  if (LocalDAL::CSysMessage::GetSysMsgTypeInfos(types) != 0) return;
  CListNode* folder = AddFolder(L"  系统消息");
  for (const SysMsgTypeInfo& type : types) {
    const std::wstring sid = PseudoSidOfType(type.typeId);
    // Notices and orders are found by their pseudo session id, the unified
    // families (which share one) by their name.
    const std::wstring key = sid == kUnifiedHistorySid ? type.typedesc : sid;
    // The type id takes the place of the party kind here. SyncSelected therefore tests the session
    // id before it compares kinds, and ReadAndRender hands the id to UnifiedTypeIds.
    AddLeaf(folder, type.typeId, type.typedesc, sid, L"message.png", key);
  }
}

void CDlgMsgManager::AddTeamFolder() {
  CListNode* folder = AddFolder(L"  小队");
  std::vector<CRecentGroupRecord> groups;
  LocalDAL::CDiscussGroupInfoDAL::GetRecentGroupList(&groups);
  for (const CRecentGroupRecord& group : groups) {
    const std::wstring gid = Utf8ToWide(group.gid);
    // The bare id becomes the leaf's value, which ReadAndRender turns back into UTF-8 for the team
    // query; only the map key carries the prefix.
    AddLeaf(folder, kKindTeam, group.name, gid, L"grouphead.png", kTeamKeyPrefix + gid);
  }
}

void CDlgMsgManager::BuildSessionTree() {
  if (!m_tree) return;
  if (m_tree->GetCount() > 0) m_tree->RemoveAll();
  // The map holds plain node pointers, so its entries must not outlast the rows just removed. The
  // m_sel members are left as they are, so the current selection survives a rebuild.
  m_keyMap.clear();
  AddPeopleFolder(L"  客户", kKindCustomer);
  AddPeopleFolder(L"  同事", kKindColleague);
  AddSystemFolder();
  AddTeamFolder();
}

// Marks the row and copies the node's data into the selection, but loads nothing; callers start
// the query or fetch themselves.
void CDlgMsgManager::SelectNode(CListNode* node) {
  if (!node || !m_tree) return;
  // A node without a row, or one not in the list, gives a negative index. The highlight is then
  // skipped, yet the selection is still taken over.
  const int index = node->row() ? m_tree->GetItemIndex(node->row()) : -1;
  if (index >= 0) {
    m_tree->SelectItem(index, false, false);
    m_tree->EnsureVisible(index);
  }
  m_selText = node->data().text1;
  m_selValue = node->data().text2;
  m_selKind = node->data().num2;
}

// Turns the request type into a map key, selects the node found there and loads it. Type 4 with
// key 77 looks up TaoLunZu_Group_ID_77, while types 1 and 2 ignore the key and use the fixed ids.
// An unknown type or an empty key of type 0 or 3 matches nothing.
void CDlgMsgManager::SelectSession(const std::wstring& key, int type, int value) {
  m_pager.Reset();
  std::wstring wanted;
  switch (type) {
    case 0:
      wanted = key;
      if (!key.empty())
        if (auto* server = static_cast<COptionUI*>(Find(L"opServerMsg"))) server->Selected(true);
      break;
    case 1:
      wanted = kSysHistorySid;
      break;
    case 2:
      wanted = kOrderHistorySid;
      break;
    case 3:
      wanted = key;
      // SelectNode overwrites this with the node's own kind once the key is found.
      m_selKind = value;
      break;
    case 4:
      wanted = kTeamKeyPrefix + key;
      m_selKind = kKindTeam;
      break;
    default:
      break;
  }
  auto found = wanted.empty() ? m_keyMap.end() : m_keyMap.find(wanted);
  if (found != m_keyMap.end()) {
    SelectNode(found->second);
    SyncSelected();
  }
  if (type == 0 && !key.empty())
    if (CControlUI* sync = Find(L"btnSync")) sync->Activate();
}

// ---- pages and sources -----------------------------------------------------------

void CDlgMsgManager::SyncSelected() {
  // A system leaf shows what is stored; its kind is a type id.
  if (IsPseudoSid(m_selValue) || m_selKind == kKindTeam) {
    // Stored records can be shown at once.
    QueryPage(HISTORY_LAST);
  } else if (m_selKind == kKindCustomer || m_selKind == kKindColleague) {
    // Nothing is drawn here: the page appears when OnHistorySynced or OnSyncRefused runs.
    FetchHistory(m_selText, m_selKind);
  }
}

// Shares SyncHistoryMsg with RequestSessionList; the last argument tells the two requests apart.
// The pin has to be passed as UTF-8.
void CDlgMsgManager::FetchHistory(const std::wstring& pin, int kind) {
  CDataCenter::Instance().SyncHistoryMsg(WideStringToUtf8(pin), kind, DT_MSG_MANAGER_SYN_MSG);
}

void CDlgMsgManager::RequestSessionList(int listKind) {
  // The data centre takes the party kind before the request's selector.
  CDataCenter::Instance().SyncHistoryMsg(WideStringToUtf8(CDataCenter::Instance().OwnPin()), listKind,
                                         DT_MSG_MANAGER_SYC_LIST_MSG);
}

// More than a query: it also shows or hides the tabs and the sync button to suit the selection.
// Pseudo sessions are always local; others follow the "opLoclMsg" option, and a skin without the
// tabs or that option counts as local.
bool CDlgMsgManager::IsLocalSource() {
  if (!Find(L"tabLayout")) return true;
  if (!IsPseudoSid(m_selValue)) {
    Show(L"tabLayout", true);
    auto* local = static_cast<COptionUI*>(Find(L"opLoclMsg"));
    if (!local) return true;
    if (local->IsSelected()) Show(L"btnSync", false);
    return local->IsSelected();
  }
  Show(L"tabLayout", false);
  // OnSync has server kinds for notices and orders only, so the unified types get no sync button.
  Show(L"btnSync", m_selValue != kUnifiedHistorySid);
  return true;
}

// Every page change passes through here. Teams are read from the local store alone, so the server
// option and export are hidden for them.
void CDlgMsgManager::QueryPage(int move) {
  const bool team = StoreOf(m_selValue, m_selKind) == HistoryStore::Team;
  Show(L"opServerMsg", !team);
  Show(L"btnExport", !team);
  // Must precede ReadAndRender, which may put up the tip for an empty page; hiding afterwards
  // would remove it.
  HideTip();
  // Emptied before reading, so a page without records leaves a blank view instead of the previous
  // conversation.
  ClearRichEdit(m_view);
  ReadAndRender(move);
}

// Reads one page from the store that fits the selection, converts the rows to CChatMsgRecord where
// needed and renders them. Each store has its own row type, but the steps after the switch see one
// type only.
void CDlgMsgManager::ReadAndRender(int move) {
  LocalDAL::HistoryQuery query;
  m_pager.ReadQuery(move, query);
  // Called for every store because it also updates the tabs; only the Chat case uses the result.
  const bool local = IsLocalSource();
  std::vector<CChatMsgRecord> records;
  switch (StoreOf(m_selValue, m_selKind)) {
    case HistoryStore::Notices: {
      std::vector<CSysMessageRecord> rows;
      LocalDAL::CSysMessage::GetAllMessage(query, rows);
      records = NoticesToRecords(rows);
      break;
    }
    case HistoryStore::Orders: {
      std::vector<COrderMessageRecord> rows;
      LocalDAL::CSysMessage::GetAllOrderMessage(query, rows);
      records = OrdersToRecords(rows);
      break;
    }
    case HistoryStore::Unified: {
      std::vector<CUnifiedSysMsgRecord> rows;
      // m_selKind holds a message type id here, not a party kind, and UnifiedTypeIds turns it into
      // the ids to read.
      CDataCenter::Instance().GetSysMsgsByTypes(rows, UnifiedTypeIds(m_selKind), query);
      records = UnifiedToRecords(rows);
      break;
    }
    case HistoryStore::Team:
      LocalDAL::CDiscussGroupInfoDAL::GetDiscussMsgByPage(&records, query, WideStringToUtf8(m_selValue));
      break;
    case HistoryStore::Chat:
      CDataCenter::Instance().GetHistoryPage(query, records, m_selText, local);
      break;
  }
  // Done after the switch so that records from every store get the flag, whichever branch filled
  // the vector.
  for (CChatMsgRecord& record : records) record.ownsElements = true;
  // Comes before the test for no records, so the pager is also brought up to date for an empty
  // result.
  m_pager.UpdatePageInfo(query.page, query.pageCount);
  if (records.empty()) {
    ShowTip(L"消息记录为空！");
    return;
  }
  HistoryPageContext context;
  context.conversation = m_selText;
  context.ownPin = CDataCenter::Instance().OwnPin();
  context.ownFont = m_ownFont;
  context.host = m_hWnd;
  RenderRecords(m_view, records, context);
}

// For a changed selection, source or filter. The paging buttons call QueryPage directly, without
// the reset.
void CDlgMsgManager::ResetAndQueryLast() {
  m_pager.Reset();
  QueryPage(HISTORY_LAST);
}

// The tip goes away after 2000 ms through OnTimer. Without a "bg" control there is no timer, and
// it stays until the next QueryPage hides it.
void CDlgMsgManager::ShowTip(const std::wstring& text) {
  if (CControlUI* label = Find(L"lblTip")) label->SetText(text.c_str());
  Show(L"tipLayout", true);
  if (CControlUI* bg = Find(L"bg")) m_PaintManager.SetTimer(bg, kTipTimer, 2000);
}

void CDlgMsgManager::HideTip() {
  // Stops the pending timer too, or one started for an earlier tip could hide the next tip too
  // soon.
  if (CControlUI* bg = Find(L"bg")) m_PaintManager.KillTimer(bg, kTipTimer);
  Show(L"tipLayout", false);
}

void CDlgMsgManager::Show(LPCTSTR name, bool show) {
  if (CControlUI* control = Find(name)) control->SetVisible(show);
}

// A missing control and an empty one both give an empty string, so callers can't tell them apart.
std::wstring CDlgMsgManager::TextOf(LPCTSTR name) {
  CControlUI* control = Find(name);
  return control ? control->GetText().str() : std::wstring();
}

void CDlgMsgManager::ExportShown() {
  ExportRequest request;
  request.owner = m_hWnd;
  request.selText = m_selText;
  request.selValue = m_selValue;
  request.selKind = m_selKind;
  request.local = IsLocalSource();
  request.ownPin = CDataCenter::Instance().OwnPin();
  // Export starts from the first page, whatever page is on screen.
  m_pager.ReadQuery(HISTORY_FIRST, request.query);
  // The returned text is for the user; an empty one means there is nothing to report.
  const std::wstring tip = ExportHistory(request);
  if (!tip.empty()) ShowTip(tip);
}

// ---- window messages -----------------------------------------------------------

LRESULT CDlgMsgManager::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) {
  static constexpr MessageRoute<CDlgMsgManager> kMessages[] = {
      {WM_MOVE, &CDlgMsgManager::OnMoveOrSize},
      {WM_SIZE, &CDlgMsgManager::OnMoveOrSize},
      {WM_KEYUP, &CDlgMsgManager::OnKeyUp},
      {WM_MENU_ITEM_CLICK, &CDlgMsgManager::OnMenuItemClick},
      {WM_DATACENTER_NOTIFY, &CDlgMsgManager::OnDataCenterNotify},
      {WM_SEARCH_ITEM_CHOSEN, &CDlgMsgManager::OnSearchItemChosen},
      {WM_CALENDAR_PICKED, &CDlgMsgManager::OnCalendarPicked},
  };
  LRESULT result = 0;
  // The routed result is not used: the base class handles the message as well and its answer is
  // returned. A handler here can't swallow a message.
  RouteMessage(this, kMessages, uMsg, wParam, lParam, result);
  return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
}

Answer CDlgMsgManager::OnMoveOrSize(WPARAM, LPARAM) {
  // The drop-down is a window of its own and does not move with this one, so it is placed again
  // under the search field.
  if (DropDown() && IsWindowVisible(m_dropDownWnd)) PlaceDropDown();
  return kPassOn;
}

Answer CDlgMsgManager::OnKeyUp(WPARAM key, LPARAM) {
  CControlUI* search = Find(L"search_edit");
  // Key messages reach the window whichever control has the focus, so other fields' keys are
  // filtered out here.
  if (search && m_PaintManager.GetFocus() == search) SearchKeyUp(key);
  return kPassOn;
}

Answer CDlgMsgManager::OnMenuItemClick(WPARAM wParam, LPARAM lParam) {
  // lParam is the control the menu belongs to and becomes the sender of the notification; wParam
  // is passed along as it came.
  if (lParam) m_PaintManager.SendNotify(reinterpret_cast<CControlUI*>(lParam), L"MenuClick", wParam, lParam);
  return kPassOn;
}

Answer CDlgMsgManager::OnDataCenterNotify(WPARAM code, LPARAM lParam) {
  static constexpr CodeRoute<CDlgMsgManager> kCodes[] = {
      {DCN_HISTORY_LIST_SYNCED, &CDlgMsgManager::OnListSynced},
      {DCN_HISTORY_SYNCED, &CDlgMsgManager::OnHistorySynced},
      {DCN_SYNC_REFUSED, &CDlgMsgManager::OnSyncRefused},
  };
  Route(this, kCodes, code, lParam);
  return kPassOn;
}

// The list is fetched in two rounds: kind 1 asks for kind 2, and only the answer to the second
// rebuilds the tree. That way both lists have arrived before the rows change.
void CDlgMsgManager::OnListSynced(LPARAM listKind) {
  if (listKind == 1) {
    RequestSessionList(2);
    return;
  }
  ShowTip(L"同步历史聊天列表完成！");
  BuildSessionTree();
}

void CDlgMsgManager::OnHistorySynced(LPARAM) {
  m_pager.Reset();
  QueryPage(HISTORY_LAST);
  // Shown after QueryPage, which hides tips. It also replaces the empty-page tip if no records
  // came.
  ShowTip(L"同步消息完成！");
}

void CDlgMsgManager::OnSyncRefused(LPARAM text) {
  // The text lives only during the data centre's call.
  const std::wstring copy = text ? *reinterpret_cast<const std::wstring*>(text) : std::wstring();
  // A refusal still brings up the page that can be read; the message follows afterwards, because
  // QueryPage would hide it.
  QueryPage(HISTORY_LAST);
  ShowTip(copy);
}

Answer CDlgMsgManager::OnSearchItemChosen(WPARAM nodeTag, LPARAM text) {
  // This is the tag SearchSessions stored in the hit, a node of the current tree.
  auto* node = reinterpret_cast<CListNode*>(nodeTag);
  const std::wstring chosen = text ? reinterpret_cast<LPCWSTR>(text) : L"";
  for (LPCTSTR name : {L"search_edit", L"search_tip"})
    if (CControlUI* control = Find(name)) control->SetText(chosen.c_str());
  // Remembered so that a later key release with the same text, if two characters or longer, does
  // not start the search again.
  m_lastSearch = chosen;
  // Without a node only the text fields are filled and the selection stays.
  if (!node) return kPassOn;
  SelectNode(node);
  ResetAndQueryLast();
  return kPassOn;
}

Answer CDlgMsgManager::OnCalendarPicked(WPARAM date, LPARAM field) {
  const auto* picked = reinterpret_cast<const SYSTEMTIME*>(date);
  if (!picked) return kPassOn;
  wchar_t text[32];
  // Year 2024, month 3, day 7 becomes 2024-03-07. Field 0 is the start date and anything else the
  // end date, matching OnDateButton.
  swprintf(text, 32, L"%4d-%02d-%02d", picked->wYear, picked->wMonth, picked->wDay);
  if (CControlUI* target = Find(field == 0 ? L"txtStartDate" : L"txtEndDate")) target->SetText(text);
  return kPassOn;
}

LRESULT CDlgMsgManager::OnSysCommand(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // The base class runs first, so IsZoomed below sees the state after the command. m_zoomed limits
  // the button swap to real changes.
  const LRESULT result = WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
  const bool zoomed = IsZoomed(m_hWnd) != FALSE;
  if (zoomed != m_zoomed) {
    m_zoomed = zoomed;
    Show(L"maxbtn", !zoomed);
    Show(L"restorebtn", zoomed);
  }
  return result;
}

LRESULT CDlgMsgManager::OnNcHitTest(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) {
  // Borders are tested before the base class, so an edge hit wins over whatever the skin has at
  // that point.
  const LRESULT edge = ResizeBorderHit(m_hWnd, lParam);
  if (edge != HTNOWHERE) return edge;
  return WindowImplBase::OnNcHitTest(uMsg, wParam, lParam, bHandled);
}

// ---- notifications and clicks ----------------------------------------------------

void CDlgMsgManager::Notify(TNotifyUI& msg) {
  static constexpr NotifyRoute<CDlgMsgManager> kNotifications[] = {
      {{L"windowinit"}, &CDlgMsgManager::OnWindowInit},
      {{L"timer"}, &CDlgMsgManager::OnTimer},
      {{L"killfocus"}, &CDlgMsgManager::OnKillFocus},
      {{L"itemclick"}, &CDlgMsgManager::OnItemClick},
      {{L"selectchanged"}, &CDlgMsgManager::OnSelectChanged},
      {{L"urlitemclick"}, &CDlgMsgManager::OnLink},
  };
  // The notification is passed twice, once to be matched and once as the handler's argument. The
  // base class gets it afterwards in either case.
  Route(this, kNotifications, msg, msg);
  WindowImplBase::Notify(msg);
}

void CDlgMsgManager::OnTimer(TNotifyUI& msg) {
  if (msg.wParam == kTipTimer) HideTip();
}

// Each input field shares its place with a hint control. On losing the focus the field hides and
// the hint shows the typed text, or the default hint if there is none; OnSearchTip and
// OnConditionTip reverse this.
void CDlgMsgManager::OnKillFocus(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (name == L"search_edit") {
    msg.pSender->SetVisible(false);
    const std::wstring text = msg.pSender->GetText().str();
    if (CControlUI* tip = Find(L"search_tip")) {
      tip->SetText(text.empty() ? kSearchHint : text.c_str());
      tip->SetVisible(true);
    }
    HideDropDown();
  } else if (name == L"txtCondition") {
    msg.pSender->SetVisible(false);
    const std::wstring text = msg.pSender->GetText().str();
    if (CControlUI* tip = Find(L"btnConditionTip")) {
      tip->SetText(text.empty() ? kConditionHint : text.c_str());
      tip->SetVisible(true);
    }
  }
}

void CDlgMsgManager::OnItemClick(TNotifyUI& msg) {
  // A negative index means the item belongs to some other list, not to the tree.
  if (!m_tree || !msg.pSender || m_tree->GetItemIndex(msg.pSender) < 0) return;
  auto* node = reinterpret_cast<CListNode*>(msg.pSender->GetTag());
  if (!node) return;
  if (node->data().folder) {
    if (node == m_tree->GetRoot()) return;
    // A folder is no conversation, so the selection is emptied. Query and export then ask for a
    // choice instead of using the one clicked before.
    m_selText.clear();
    m_selValue.clear();
    m_selKind = 0;
    m_tree->SetChildVisible(node, !node->data().childVisible);
    return;
  }
  m_pager.Reset();
  m_selText = node->data().text1;
  m_selValue = node->data().text2;
  m_selKind = node->data().num2;
  QueryPage(HISTORY_LAST);
}

void CDlgMsgManager::OnSelectChanged(TNotifyUI& msg) {
  const CDuiString name = msg.pSender ? msg.pSender->GetName() : CDuiString();
  if (name == L"opLoclMsg") {
    Show(L"btnSync", false);
  } else if (name == L"opServerMsg") {
    Show(L"btnSync", true);
  } else {
    return;
  }
  // With nothing selected there is no page to load; the chosen source applies at the next query.
  if (!m_selText.empty()) ResetAndQueryLast();
}

void CDlgMsgManager::OnLink(TNotifyUI& msg) {
  if (!m_view || msg.pSender != m_view) return;
  const std::wstring target = m_view->GetLinkAt(static_cast<LONG>(msg.lParam)).str();
  if (!target.empty()) OpenWorkbenchLink(m_hWnd, target);
}

void CDlgMsgManager::OnClick(TNotifyUI& msg) {
  // Names are matched without regard to case. Clicks that match no row, or have no sender, go to
  // the base class.
  static constexpr NoCaseRoute<CDlgMsgManager> kClicks[] = {
      {{L"closebtn"}, &CDlgMsgManager::OnCloseButton},       {{L"minbtn"}, &CDlgMsgManager::OnMinimize},
      {{L"maxbtn"}, &CDlgMsgManager::OnMaximize},            {{L"restorebtn"}, &CDlgMsgManager::OnRestore},
      {{L"btnFirst"}, &CDlgMsgManager::OnFirst},             {{L"btnPrev"}, &CDlgMsgManager::OnPrev},
      {{L"btnNext"}, &CDlgMsgManager::OnNext},               {{L"btnLast"}, &CDlgMsgManager::OnLast},
      {{L"btnQuery"}, &CDlgMsgManager::OnQuery},             {{L"btnExport"}, &CDlgMsgManager::OnExport},
      {{L"btnClear"}, &CDlgMsgManager::OnClear},             {{L"btnStartDate"}, &CDlgMsgManager::OnDateButton},
      {{L"btnEndDate"}, &CDlgMsgManager::OnDateButton},      {{L"btnSync"}, &CDlgMsgManager::OnSync},
      {{L"btnSyncList"}, &CDlgMsgManager::OnSyncList},       {{L"searchbtn"}, &CDlgMsgManager::OnSearchButton},
      {{L"search_tip"}, &CDlgMsgManager::OnSearchTip},       {{L"btnConditionTip"}, &CDlgMsgManager::OnConditionTip},
  };
  if (!msg.pSender || !Route(this, kClicks, msg.pSender->GetName(), msg)) WindowImplBase::OnClick(msg);
}

void CDlgMsgManager::OnCloseButton(TNotifyUI&) {
  ClearRichEdit(m_view);
  Close();
}

// These go through WM_SYSCOMMAND so that OnSysCommand runs and swaps the maximize and restore
// buttons.
void CDlgMsgManager::OnMinimize(TNotifyUI&) { SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0); }
void CDlgMsgManager::OnMaximize(TNotifyUI&) { SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0); }
void CDlgMsgManager::OnRestore(TNotifyUI&) { SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0); }
void CDlgMsgManager::OnFirst(TNotifyUI&) { QueryPage(HISTORY_FIRST); }
void CDlgMsgManager::OnPrev(TNotifyUI&) { QueryPage(HISTORY_PREV); }
void CDlgMsgManager::OnNext(TNotifyUI&) { QueryPage(HISTORY_NEXT); }
void CDlgMsgManager::OnLast(TNotifyUI&) { QueryPage(HISTORY_LAST); }

void CDlgMsgManager::OnQuery(TNotifyUI&) {
  if (m_selText.empty()) {
    ShowTip(L"请选择查询条目！");
    return;
  }
  ResetAndQueryLast();
}

void CDlgMsgManager::OnExport(TNotifyUI& msg) {
  if (m_selText.empty()) {
    ShowTip(L"请选择查询条目！");
    return;
  }
  // Resets the pager and reloads the view before the export reads its query from that pager. The
  // selection is checked above because OnQuery has no result to tell that it stopped.
  OnQuery(msg);
  ExportShown();
}

void CDlgMsgManager::OnClear(TNotifyUI&) {
  for (LPCTSTR name : {L"txtCondition", L"txtStartDate", L"txtEndDate"})
    if (CControlUI* control = Find(name)) control->SetText(L"");
  // The hint control may still show the last condition, copied there by OnKillFocus, so it is put
  // back by hand.
  if (CControlUI* tip = Find(L"btnConditionTip")) tip->SetText(kConditionHint);
  if (!m_selValue.empty()) ResetAndQueryLast();
}

void CDlgMsgManager::OnDateButton(TNotifyUI& msg) {
  const RECT pos = msg.pSender->GetPos();
  POINT corner{pos.left, pos.top};
  ClientToScreen(m_hWnd, &corner);
  // The picker sends this number back as lParam, and OnCalendarPicked uses it to choose the field.
  const LPARAM field = msg.pSender->GetName() == L"btnStartDate" ? 0 : 1;
  ShowCalendarPicker(m_hWnd, msg.pSender->GetText().str(), field, corner.x, corner.y);
}

void CDlgMsgManager::OnSync(TNotifyUI&) {
  const std::wstring own = CDataCenter::Instance().OwnPin();
  // Notices and orders are fetched under the user's own pin with kinds 3 and 4. They must be
  // caught before SyncSelected, which only reads the store for pseudo sessions.
  if (m_selValue == kSysHistorySid) {
    FetchHistory(own, 3);
  } else if (m_selValue == kOrderHistorySid) {
    FetchHistory(own, 4);
  } else if (!m_selText.empty()) {
    SyncSelected();
  } else {
    ShowTip(L"请选择要同步的条目！");
  }
}

void CDlgMsgManager::OnSyncList(TNotifyUI&) { RequestSessionList(1); }

void CDlgMsgManager::OnSearchButton(TNotifyUI&) {
  const std::wstring text = TextOf(L"search_edit");
  // The hint text is no search term.
  if (text.empty() || text == kSearchHint) return;
  Show(L"search_tip", false);
  Show(L"search_edit", true);
  // OnKeyUp reacts only while this field has the focus, so typing would not refine the search
  // without it.
  if (CControlUI* search = Find(L"search_edit")) search->SetFocus();
  SearchSessions(text);
}

void CDlgMsgManager::OnSearchTip(TNotifyUI& msg) {
  msg.pSender->SetVisible(false);
  const std::wstring text = msg.pSender->GetText().str();
  auto* search = static_cast<CEditUI*>(Find(L"search_edit"));
  if (!search) return;
  // The default hint turns into an empty field, so it is never edited or searched as if typed.
  search->SetText(text == kSearchHint ? L"" : text.c_str());
  search->SetVisible(true);
  search->SetFocus();
  search->SetSelAll();
}

void CDlgMsgManager::OnConditionTip(TNotifyUI& msg) {
  msg.pSender->SetVisible(false);
  const std::wstring text = msg.pSender->GetText().str();
  CControlUI* condition = Find(L"txtCondition");
  if (!condition) return;
  condition->SetText(text == kConditionHint ? L"" : text.c_str());
  condition->SetVisible(true);
  condition->SetFocus();
  // The skin decides which edit class "txtCondition" is, and SetSelAll is reached through either
  // one, hence both casts.
  if (auto* rich = dynamic_cast<CRichEditUI*>(condition)) rich->SetSelAll();
  if (auto* edit = dynamic_cast<CEditUI*>(condition)) edit->SetSelAll();
}

// ---- search ----------------------------------------------------------------------

void CDlgMsgManager::SearchKeyUp(WPARAM key) {
  // The edit keeps the focus while the list is open, so the keys that move through or choose a row
  // are passed on to it.
  if (key == VK_RETURN || key == VK_UP || key == VK_DOWN) {
    if (DropDown()) ::SendMessageW(m_dropDownWnd, WM_KEYUP, key, 0);
    return;
  }
  const std::wstring text = TextOf(L"search_edit");
  if (text.empty()) {
    HideDropDown();
    return;
  }
  // Repeated releases with unchanged text are ignored, except for a single character, which is
  // searched each time.
  if (text != m_lastSearch || text.size() < 2) SearchSessions(text);
}

// Matches the text anywhere in the names of the leaves, ignoring case, and puts names that start
// with it first. For "an", "Anna" matches at 0 and goes to the first group, "Joanna" at 2 and goes
// to the second.
void CDlgMsgManager::SearchSessions(const std::wstring& text) {
  m_lastSearch = text;
  const std::string wanted = ToLowerString(WideStringToUtf8(text));
  std::vector<SearchHitRecord> first, second;
  for (const auto& entry : m_keyMap) {
    const std::wstring& shown = entry.second->data().text1;
    const size_t at = ToLowerString(WideStringToUtf8(shown)).find(wanted);
    if (at == std::string::npos) continue;
    SearchHitRecord hit;
    // Comes back as wParam of WM_SEARCH_ITEM_CHOSEN, where it is cast to the node again.
    hit.tag = reinterpret_cast<UINT_PTR>(entry.second);
    hit.id = shown;
    hit.name = shown;
    (at == 0 ? first : second).push_back(hit);
  }
  if (!DropDown()) return;
  m_dropDown->FillPlainRows(first, second);
  PlaceDropDown();
}

void CDlgMsgManager::PlaceDropDown() {
  CControlUI* search = Find(L"search_edit");
  if (!DropDown() || !search) return;
  RECT window{};
  // Measured on every call, since the window may have moved since the last one. A field bottom of
  // 60 in a window at top 200 puts the list at 256.
  GetWindowRect(m_hWnd, &window);
  const RECT pos = search->GetPos();
  m_dropDown->ShowBelow(kDropDownWidth, search, m_hWnd, pos.left + window.left - 8, pos.bottom + window.top - 4);
}

void CDlgMsgManager::HideDropDown() {
  if (!DropDown()) return;
  // Rows are cleared and the height fitted before hiding, so old hits don't show when the window
  // is used again. It is hidden, not destroyed.
  m_dropDown->ClearDropDownRows();
  m_dropDown->AdjustDropDownHeight();
  ::ShowWindow(m_dropDownWnd, SW_HIDE);
}
