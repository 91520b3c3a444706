// The consulting list: how customer messages and presence change its rows,
// selection, markers, deletion, the black list and the list mode.
#include <trostel/RichEdit.h>

#include "app/IniConfig.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "model/ChatMessages.h"
#include "ui/chat/ChatRender.h"
#include "ui/chat/DlgWorkbench.h"
#include "ui/main/AvatarCache.h"
#include "ui/main/FriendsUI.h"
#include "ui/main/MessageBox.h"

using namespace Trostel;
using namespace customer;

namespace {

CDataCenter& Center() { return CDataCenter::Instance(); }

constexpr DWORD kUnreadRowColour = 0xFFFFEB7F;

std::wstring LastMessageOf(const CChat_Msg& message) { return RowMessageText(message.json.D); }

}  // namespace

// ---- received messages ------------------------------------------------------------------

void CDlgWorkbench::OnCustomerMessage(const CChat_Msg& message, bool live) {
  const int command = message.json.flags;
  // Messages that are not live are only stored: no row, prompt, automatic text or selection
  // changes.
  if (!live) {
    StoreIncomingMessage(message, static_cast<int>(TransferredStoredAs(command)), false);
    return;
  }
  // The session id is the key of the row maps and the sender becomes the row's account, so a live
  // message lacking either can't be given a row.
  const std::wstring sid = Utf8ToWide(message.envSid);
  if (sid.empty() || message.envFrom.empty() || !m_customerList) {
    RUNLOG(LOG_ERROR, "customer message without session id or sender, from: ", message.envFrom, ", sid: ",
           message.envSid);
    return;
  }
  // An offline row of this session is removed first, so the message opens a new one and counts as
  // a new contact below. Only the marker is carried over: an offline row with marker 1 and five
  // unanswered messages comes back with marker 1 and a count of 1.
  const int marker = DropOfflineEntry(sid);
  auto existing = m_consulting.find(sid);
  const bool created = existing == m_consulting.end();
  CustomerNode* node = created ? AddConsultingEntry(message, command, sid, marker) : existing->second;
  if (!node) return;
  // A new row already holds this message and a count of 1; updating it as well would count the
  // message twice.
  if (!created) UpdateConsultingEntry(node, message, command);
  const BodyCommandRule& rule = RuleOf(command);
  const bool noDownloads = ApplyBodyCommand(node, message, rule);
  // The row and the stored message are already up to date here. Such commands skip the row event,
  // the automatic texts, the selection of a lone row and the head update.
  if (rule.stopAfterStore) {
    RefreshIfCurrent(sid);
    return;
  }
  if (command == 0x100000 && !IsCurrent(sid) && !m_currentSid.empty() && m_prompt) m_prompt->Prompt(0);
  // referNum is used only when this bit is set in the command; otherwise the row event gets 0.
  const int count = (command & 0x10000000) ? message.referNum : 0;
  m_customerList->ShowNodeEvent(node, rule.rowEvent, RowTimeText(Utf8ToWide(message.envDatetime)), count,
                                IsCurrent(sid));
  // Both flags are false for a row that existed before, which still leaves the automatic reply
  // possible.
  SendAutomaticTexts(node, created && Online(node) == 1, created && Online(node) == 0);
  FinishCustomerMessage(node, noDownloads);
}

// Returns the marker of the removed row, or 0 when there was no offline row. The 0 for an online
// row does no harm, because the marker is used only when a new row is made.
int CDlgWorkbench::DropOfflineEntry(const std::wstring& sid) {
  auto existing = m_consulting.find(sid);
  if (existing == m_consulting.end() || Online(existing->second) != 0) return 0;
  // Read before RemoveConsulting, which takes the node out of the list.
  const int marker = Marker(existing->second);
  RemoveConsulting(sid);
  return marker;
}

void CDlgWorkbench::FinishCustomerMessage(CustomerNode* node, bool noDownloads) {
  const std::wstring sid = SessionOf(node);
  // A lone customer is selected without a click. Otherwise the open session is refreshed only if
  // StoreIncomingMessage returned true, which arrives here as noDownloads.
  if (m_customerList->GetCount() == 1 && m_customerList->GetCurSel() != 0) {
    SelectCustomerRow(m_customerList, node);
  } else if (noDownloads) {
    RefreshIfCurrent(sid);
  }
  // The recent list has its own node for the session, with its own Online field, so it has to be
  // set separately.
  auto recent = m_recent.find(sid);
  if (recent != m_recent.end()) SetNodeOnline(m_recentList, recent->second, true);
  if (IsCurrent(sid)) UpdateCurrentHead(false);
}

// Builds the row, then enters it in the maps. Returns null, with nothing entered, when the list
// gives no node; the caller then drops the message before storing it.
CustomerNode* CDlgWorkbench::AddConsultingEntry(const CChat_Msg& message, int command, const std::wstring& sid,
                                                int marker) {
  const std::wstring account = Utf8ToWide(message.envFrom);
  const bool online = !OpensOffline(command);
  CustomerListItemInfo item;
  // The session id must come first, since SessionOf reads it back as the text before the first
  // blank.
  item.value = MakeDescription(sid, Utf8ToWide(message.panelInfo.level), Utf8ToWide(message.panelInfo.address));
  item.name = account;
  item.description = LastMessageOf(message);
  item.number = message.pid;
  item.number2 = online ? 1 : 0;
  GetDefaultHeadImage(account, !online, item.logo);
  CustomerNode* node = m_customerList->AddNodeAtTop(item);
  if (!node) return nullptr;
  m_consulting[sid] = node;
  LastMessage(node) = item.description;
  Online(node) = online ? 1 : 0;
  if (!online) m_customerList->SetNodeOnline(node, false);
  m_plugins->NotifyPresence(account, online);
  // Both times start at this message. JoinTime stays, while WaitingSince can later become
  // kNothingWaiting and be started again by UpdateConsultingEntry.
  JoinTime(node) = WaitingSince(node) = MessageTime(message.envDatetime);
  Unanswered(node) = 1;
  m_customerList->SetUnreadCount(node, 1, !IsCurrent(sid));
  m_customerList->MoveNodeUp(node);
  m_customerList->SetNodeFlag(node, marker);
  if (online) {
    // Keyed by account, not session: a second online session of the same account takes over the
    // entry. RemoveConsulting therefore checks the node before erasing it.
    m_onlineAccounts[account] = node;
    NotifyOnlineChanged(account);
  }
  return node;
}

void CDlgWorkbench::UpdateConsultingEntry(CustomerNode* node, const CChat_Msg& message, int command) {
  LastMessage(node) = LastMessageOf(message);
  m_customerList->SetNodeDescription(node, LastMessage(node));
  // DropOfflineEntry has already removed a row with Online 0, so an existing row normally gets
  // here online. This command turns it offline, and the session's next live message will then
  // replace the row.
  if (command == 0x100000 && Online(node) == 1) {
    Online(node) = 0;
    m_customerList->SetNodeOnline(node, false);
  }
  ++Unanswered(node);
  m_customerList->SetUnreadCount(node, Unanswered(node), !IsCurrent(SessionOf(node)));
  // The wait runs from the first unanswered message. With messages at 10:00 and 10:05 the row
  // keeps 10:00, because only kNothingWaiting is overwritten.
  if (WaitingSince(node) == kNothingWaiting) WaitingSince(node) = MessageTime(message.envDatetime);
  m_customerList->ShowReplyFlag(node, true);
}

// Carries out the rule's alerts around storing the message, and returns StoreIncomingMessage's
// result for FinishCustomerMessage to act on.
bool CDlgWorkbench::ApplyBodyCommand(CustomerNode* node, const CChat_Msg& message, const BodyCommandRule& rule) {
  const std::wstring sid = SessionOf(node);
  if (rule.storedAs == StoredAs::kCustomer) {
    // An online customer whose session is not open gets a coloured row, which OnConsultingSelected
    // sets back to 0. For the open session or an offline row, m_reloadOnOpen is set instead.
    if (!IsCurrent(sid) && Online(node) == 1) {
      if (node->row()) node->row()->SetBkColor(kUnreadRowColour);
    } else {
      m_reloadOnOpen = true;
    }
  }
  if (rule.flash) ::FlashWindow(m_hWnd, TRUE);
  const bool noDownloads = StoreIncomingMessage(message, static_cast<int>(rule.storedAs), rule.leaveMark);
  if (rule.prompt && m_prompt) m_prompt->PopNewChatMessage(0);
  return noDownloads;
}

// Sends at most one text. The welcome text needs a new online row; if it is disabled or empty, the
// same customer can still get the automatic reply. That reply also goes to existing rows, but not
// to a new offline one, and only while ownStatus is 4.
void CDlgWorkbench::SendAutomaticTexts(CustomerNode* node, bool newOnline, bool newOffline) {
  bool firstEnabled = false, autoEnabled = false;
  const std::wstring first = Center().GetWelcomeText(firstEnabled);
  const std::wstring automatic = Center().GetAutoReplyText(autoEnabled);
  if (newOnline && firstEnabled && !first.empty()) {
    SendAutoText(first, Account(node), SessionOf(node), 4);
  } else if (!newOffline && autoEnabled && !automatic.empty() && Center().ownStatus == 4) {
    SendAutoText(automatic, Account(node), SessionOf(node), 1);
  }
}

// ---- presence ----------------------------------------------------------------------------

void CDlgWorkbench::OnCustomerPresence(const CUser_Presence& presence) {
  // The pin is looked up as a session id, the key of both row maps.
  const std::wstring sid = Utf8ToWide(presence.pin);
  auto recent = m_recent.find(sid);
  if (recent != m_recent.end()) SetNodeOnline(m_recentList, recent->second, false);
  auto consulting = m_consulting.find(sid);
  if (consulting == m_consulting.end()) {
    // A customer open from the recent list may have no consulting row, yet the head must still
    // turn offline.
    if (IsCurrent(sid)) UpdateCurrentHead(true);
    return;
  }
  CustomerNode* node = consulting->second;
  const std::wstring account = Account(node);
  m_plugins->NotifyPresence(account, false);
  m_onlineAccounts.erase(account);
  NotifyOnlineChanged(account);
  Online(node) = 0;
  m_customerList->SetNodeOnline(node, presence.online);
  m_customerList->MoveNodeUp(node);
  if (IsCurrent(sid)) UpdateCurrentHead(true);
}

// The rows stay in the consulting list with Online 0, so the next live message of a session
// replaces its row through DropOfflineEntry. Rows of the recent list are not touched, and the
// owner window is not notified.
void CDlgWorkbench::MarkAllOffline() {
  for (auto& entry : m_consulting) {
    if (Online(entry.second) != 1) continue;
    Online(entry.second) = 0;
    m_customerList->SetNodeOnline(entry.second, false);
  }
  m_onlineAccounts.clear();
}

void CDlgWorkbench::RefreshSessions() {
  for (auto& entry : m_consulting) {
    if (Online(entry.second) == 1) Center().RequestActiveSessionList(entry.first, Account(entry.second));
  }
}

// The field is written even without a list; the node itself must not be null.
void CDlgWorkbench::SetNodeOnline(CCustomersUI* list, CustomerNode* node, bool online) {
  Online(node) = online ? 1 : 0;
  if (list) list->SetNodeOnline(node, online);
}

void CDlgWorkbench::NotifyOnlineChanged(const std::wstring& account) {
  // SendMessageW returns only after the owner has handled the message, which keeps the account
  // pointer valid. Posting it would leave the pointer dangling, and a receiver that needs the text
  // later must copy it. Callers change m_onlineAccounts first, so the owner is told after the
  // change.
  if (m_owner) ::SendMessageW(m_owner, WM_DATACENTER_NOTIFY, DCN_CUSTOMER_ONLINE_CHANGED,
                              reinterpret_cast<LPARAM>(account.c_str()));
}

// ---- selection ---------------------------------------------------------------------------

void CDlgWorkbench::SelectCustomerRow(CCustomersUI* list, CustomerNode* node) {
  if (!list || !node || !node->row()) return;
  const int index = list->GetItemIndex(node->row());
  list->SelectItem(index, false, true);
  list->EnsureVisible(index);
}

// Shared first half of both selection handlers. The unsent input has to be kept before MakeCurrent
// runs, because it is filed under m_currentSid, which must still name the session being left.
CustomerNode* CDlgWorkbench::BeginSelection(CCustomersUI* list) {
  KeepUnsentInput();
  if (m_view) m_view->SetVisible(true);
  const int selected = list ? list->GetCurSel() : -1;
  if (list == m_recentList) m_recentIndex = selected;
  return selected < 0 ? nullptr : CustomerOfRow(list->GetItemAt(selected));
}

void CDlgWorkbench::OnConsultingSelected() {
  // The previous row is remembered by session id, not by pointer, since it may have been removed
  // or replaced in the meantime.
  auto previous = m_consulting.find(m_previousConsulting);
  if (previous != m_consulting.end()) m_customerList->ClearNodeAlert(previous->second, false);
  CustomerNode* node = BeginSelection(m_customerList);
  if (!node) return;
  m_previousConsulting = SessionOf(node);
  node->row()->SetBkColor(0);
  m_customerList->ClearNodeAlert(node, true);
  // The load message sent next carries no session id, so the session must be current first. It is
  // handled before SendMessageW returns, while the plug-in step is left to Defer.
  MakeCurrent(node);
  ::SendMessageW(m_hWnd, WM_WORKBENCH_DEFERRED, WBD_LOAD_SESSION, 1);
  Defer(WBD_PLUGINS_CUSTOMER);
}

// Works like OnConsultingSelected, but marks the open row in bold, hides its "adapter" control and
// sends WBD_LOAD_SESSION_ALL.
void CDlgWorkbench::OnRecentSelected() {
  auto previous = m_recent.find(m_previousRecent);
  if (previous != m_recent.end()) m_recentList->SetNodeBold(previous->second, false);
  CustomerNode* node = BeginSelection(m_recentList);
  if (!node) return;
  m_previousRecent = SessionOf(node);
  node->row()->SetBkColor(0);
  m_recentList->ClearNodeAlert(node, true);
  if (CControlUI* adapter = m_PaintManager.FindSubControlByName(node->row(), L"adapter")) adapter->SetVisible(false);
  m_recentList->SetNodeBold(node, true);
  MakeCurrent(node);
  ::SendMessageW(m_hWnd, WM_WORKBENCH_DEFERRED, WBD_LOAD_SESSION_ALL, 0);
  Defer(WBD_PLUGINS_CUSTOMER);
}

void CDlgWorkbench::MakeCurrent(CustomerNode* node) {
  const std::wstring& description = Description(node);
  const size_t blank = description.find(L' ');
  // The rest keeps its leading blank, which separates it from the account: "S1 VIP Paris" gives "
  // VIP Paris". Without a blank there is nothing more to show.
  const std::wstring rest = blank == std::wstring::npos ? std::wstring() : description.substr(blank);
  if (CControlUI* info = Find(L"userinfo")) {
    // Only the bold tags are meant as mark-up; the account and the customer information go through
    // EscapeShowHtml.
    info->SetText((L"<b>" + EscapeShowHtml(Account(node)) + L"</b>" + EscapeShowHtml(rest)).c_str());
  }
  // RestoreUnsentInput is given no session id, so the new session has to be set before it is
  // called.
  SetCurrentSession(SessionOf(node), Account(node), Pid(node));
  RestoreUnsentInput();
  UpdateCurrentHead(Online(node) != 1);
}

void CDlgWorkbench::UpdateCurrentHead(bool offline) {
  // Set before the head control is looked up, so the state is right even in a skin without one.
  m_currentOnline = offline ? 0 : 1;
  if (CControlUI* transfer = Find(L"newadapter")) transfer->SetEnabled(!offline);
  auto* head = static_cast<CButtonUI*>(Find(L"HeadLogo"));
  if (!head) return;
  std::wstring path;
  // A built-in picture stands in when no head image is found or its path is empty.
  if (!GetHeadImagePath(m_currentPin, path, offline) || path.empty()) {
    path = offline ? L"offlinehead.png" : L"head_male.png";
  }
  head->SetNormalImage(path.c_str());
}

void CDlgWorkbench::ClearCurrentCustomer() {
  SetCurrentSession(L"", L"", 0);
  m_currentOnline = 0;
  m_rightClicked = nullptr;
  if (CControlUI* info = Find(L"userinfo")) info->SetText(L" ");
  ClearRichEdit(m_view);
}

// ---- unsent inputs -----------------------------------------------------------------------

void CDlgWorkbench::KeepUnsentInput() {
  if (!m_input) return;
  const bool empty = m_input->GetTextLength() == 0;
  // An empty input matters only if something was kept for the session: going on then replaces the
  // old record, so that deleted text does not come back.
  if (empty && !m_unsent.count(m_currentSid)) return;
  if (m_currentSid.empty()) return;
  CChatMsgRecord record;
  BuildRecordFromInput(record, false);
  // Must run before the erase. It queues the session id only when m_unsent has no entry for it;
  // after the erase the id would be queued a second time.
  KeepSessionInput(m_currentSid);
  m_unsent.erase(m_currentSid);
  auto& kept = m_unsent.emplace(m_currentSid, record).first->second;
  // Set on the map's copy, not on the local record, so the kept one is marked as owner of the
  // elements.
  kept.ownsElements = true;
}

// Makes room for a session's kept input, dropping the oldest beyond the limit.
void CDlgWorkbench::KeepSessionInput(const std::wstring& sid) {
  if (m_unsent.count(sid)) return;
  // With nine inputs kept, the oldest goes and the new one makes nine again. Age counts from when
  // a session was first queued; keeping its input again does not move it back in the queue.
  if (m_unsent.size() > kMaxUnsentInputs - 1) {
    m_unsent.erase(m_unsentOrder.front());
    m_unsentOrder.pop_front();
  }
  m_unsentOrder.push_back(sid);
}

// ---- deletion and the black list -------------------------------------------------------

void CDlgWorkbench::RemoveConsulting(const std::wstring& sid) {
  auto entry = m_consulting.find(sid);
  if (entry == m_consulting.end()) return;
  CustomerNode* node = entry->second;
  auto online = m_onlineAccounts.find(Account(node));
  // Another session of the same account may own this entry by now, and it must stay.
  if (online != m_onlineAccounts.end() && online->second == node) m_onlineAccounts.erase(online);
  // Menu commands act on m_rightClicked later, so it must not go on pointing to a removed node.
  if (m_rightClicked == node) m_rightClicked = nullptr;
  m_consulting.erase(entry);
  m_customerList->RemoveNode(node);
}

void CDlgWorkbench::RemoveRecent(const std::wstring& sid) {
  auto entry = m_recent.find(sid);
  if (entry == m_recent.end()) return;
  CustomerNode* node = entry->second;
  if (m_rightClicked == node) m_rightClicked = nullptr;
  m_recent.erase(entry);
  m_recentList->RemoveNode(node);
}

void CDlgWorkbench::DeleteContact() {
  CustomerNode* node = m_rightClicked;
  m_rightClicked = nullptr;
  if (!node) return;
  // Copied now, because the steps below remove the node these texts live in.
  const std::wstring sid = SessionOf(node);
  const std::wstring account = Account(node);
  auto consulting = m_consulting.find(sid);
  // A session can have a row in both lists, so the node is compared to tell which one was clicked.
  // In the consulting list only the row goes, without a question, and the session's records are
  // kept.
  if (consulting != m_consulting.end() && consulting->second == node) {
    RemoveConsulting(sid);
    if (IsCurrent(sid)) ClearCurrentCustomer();
    return;
  }
  if (ShowMessageBox(m_hWnd, L"确定删除当前联系人的聊天记录？", 1) != 1) return;
  // Deleting from the recent list takes the session out of both lists before its records are
  // deleted.
  RemoveRecent(sid);
  RemoveConsulting(sid);
  if (IsCurrent(sid)) ClearCurrentCustomer();
  Center().DeleteSession(sid, account);
}

void CDlgWorkbench::AddToBlackList() {
  CustomerNode* node = m_rightClicked;
  m_rightClicked = nullptr;
  if (!node) return;
  // At 199 entries one more is let through; at 200 the request ends with a message.
  if (Center().GetBlackList().size() >= kBlackListLimit) {
    ShowMessageBox(m_hWnd, L"您店铺的黑名单数量已经达到200位，无法继续添加！", 0, 5000);
    return;
  }
  Center().ModifyBlackList(Account(node), true);
}

void CDlgWorkbench::ClearOfflineCustomers() {
  auto* tabs = static_cast<CTabLayoutUI*>(Find(L"tabs"));
  // Session ids are collected first, because removing a row erases its map entry and would
  // invalidate the iterator of the loop.
  std::vector<std::wstring> gone;
  if (!tabs || tabs->GetCurSel() == 0) {
    if (ShowMessageBox(m_hWnd, L"确定删除正在咨询列表中离线用户记录吗？", 1) != 1) return;
    for (auto& entry : m_consulting) {
      // Offline customers who still wait for an answer are kept on this tab.
      if (Online(entry.second) == 0 && WaitingSince(entry.second) == kNothingWaiting) gone.push_back(entry.first);
    }
    for (const std::wstring& sid : gone) RemoveConsulting(sid);
    return;
  }
  if (ShowMessageBox(m_hWnd, L"删除最近咨询列表中离线用户时，正在咨询列表中的离线用户也随之删除，是否继续？", 1) != 1) {
    return;
  }
  for (auto& entry : m_recent) {
    // Marker 1 protects a row from being cleared.
    if (Online(entry.second) == 0 && Marker(entry.second) != 1) gone.push_back(entry.first);
  }
  for (const std::wstring& sid : gone) {
    // The account has to be read before RemoveRecent takes the node away.
    Center().DeleteSession(sid, Account(m_recent[sid]));
    RemoveRecent(sid);
  }
  gone.clear();
  for (auto& entry : m_consulting) {
    // Here the marker decides, not the waiting time, so offline rows with unanswered messages are
    // removed too.
    if (Online(entry.second) == 0 && Marker(entry.second) != 1) gone.push_back(entry.first);
  }
  for (const std::wstring& sid : gone) RemoveConsulting(sid);
  StartRecentLoader(m_recentFilter);
}

// ---- marker, list mode, menus, sorting ---------------------------------------------------

void CDlgWorkbench::CycleMarker(CControlUI* flag) {
  // The flag control's tag holds its row, and the row's tag holds the node.
  auto* row = flag ? reinterpret_cast<CControlUI*>(flag->GetTag()) : nullptr;
  auto* node = row ? reinterpret_cast<CustomerNode*>(row->GetTag()) : nullptr;
  if (!node) return;
  const int marker = NextMarker(Marker(node));
  Marker(node) = marker;
  flag->SetBkImage(MarkerImage(marker));
  const std::wstring sid = SessionOf(node);
  auto consulting = m_consulting.find(sid);
  // The flag may have been clicked in either list; the session's consulting row, if there is one,
  // is given the same marker.
  if (consulting != m_consulting.end()) m_customerList->SetNodeFlag(consulting->second, marker);
  Center().UpdateRecentReferStatus(Account(node), marker, sid);
}

void CDlgWorkbench::SetListMode(bool simple) {
  const int height = simple ? 32 : 53;
  for (CCustomersUI* list : {m_customerList, m_recentList}) {
    if (!list) continue;
    list->SetRowHeight(height);
    list->SetDetailMode(!simple);
  }
  // The lists' own settings are changed above; this loop changes the rows that already exist.
  for (auto* map : {&m_consulting, &m_recent}) {
    CCustomersUI* list = map == &m_consulting ? m_customerList : m_recentList;
    for (auto& entry : *map) {
      list->SetNodeDetailMode(entry.second, !simple);
      if (entry.second->row()) entry.second->row()->SetFixedHeight(height);
    }
  }
  if (m_customerList) m_customerList->Invalidate();
  if (m_recentList) m_recentList->Invalidate();
}

void CDlgWorkbench::ToggleListMode() {
  CControlUI* mode = Find(L"simplelist");
  // The new mode is the opposite of the current one: a list now showing details becomes simple.
  const bool simple = m_customerList && m_customerList->DetailMode();
  SetCommonConfigInt(L"CustomList", L"showsimple", simple ? 1 : 0);
  // The button names the mode the next click leads to, not the one just set.
  if (mode) mode->SetText(simple ? L"{i full.png}{/i}切换到详细列表" : L"{i simple.png}{/i}切换到简洁列表");
  SetListMode(simple);
}

namespace {

// A format string with one %ls, which takes extra window attributes; any other per cent sign added
// here must be doubled.
const wchar_t kMenuHead[] =
    L"<?xml version=\"1.0\" encoding=\"utf-8\"?><Window size=\"150,200\" roundcorner=\"4,4,4,4\"%ls>"
    L"<Font name=\"宋体\" size=\"12\" default=\"true\" />"
    L"<Menu itemselectedbkcolor=\"#ff378ece\" itemhotbkcolor=\"#ff378ece\" itemselectedtextcolor=\"#ffffffff\" itemhottextcolor=\"#ffffffff\" "
    L"itemtextcolor=\"#ff222222\" inset=\"2,2,2,2\" itemtextpadding=\"30,0,0,0\" "
    L"bkimage=\"file='bg.png' corner='30,8,8,8'\">";
const wchar_t kMenuTail[] = L"</Menu></Window>";

std::wstring MenuHead(bool translucent) {
  CDuiString head;
  head.Format(kMenuHead, translucent ? L" alpha=\"210\"" : L"");
  return head.str();
}

// Name and text go into the XML unescaped, so they must hold no quotes, ampersands or angle
// brackets.
std::wstring MenuItem(const wchar_t* name, const wchar_t* text) {
  return std::wstring(L"<MenuElement name=\"") + name + L"\" text=\"" + text + L"\" height=\"25\" />";
}

// The entries' names are the group's name plus Asc or Desc: menuSortWait gives menuSortWaitAsc and
// menuSortWaitDesc. ForCommand must know these names.
std::wstring SortGroup(const wchar_t* name, const wchar_t* text) {
  const std::wstring base = name;
  return L"<MenuElement name=\"" + base + L"\" text=\"" + text +
         L"\" height=\"25\" icon=\"\"><Control float=\"true\" pos=\"120,9,124,16\" bkimage=\"submark.png\" />" +
         MenuItem((base + L"Asc").c_str(), L"升序 ") + MenuItem((base + L"Desc").c_str(), L"降序 ") +
         L"</MenuElement>";
}

}  // namespace

// Deleting is offered for offline rows, the black list for account types other than 3. An online
// customer seen by type 3 has no entries, and the empty result tells ShowListMenu to open nothing.
std::wstring CDlgWorkbench::ListMenuXml(CustomerNode* node, int accountType) {
  std::wstring items;
  if (Online(node) != 1) {
    items = MenuItem(L"delNode", L"删除离线用户    ");
    if (accountType != 3) items += MenuItem(L"addBlack", L"添加到黑名单    ");
  } else if (accountType != 3) {
    items = MenuItem(L"addBlack", L"添加到黑名单    ");
  }
  return items.empty() ? std::wstring() : MenuHead(true) + items + kMenuTail;
}

std::wstring CDlgWorkbench::SortMenuXml() {
  return MenuHead(false) + SortGroup(L"menuSortJion", L"接入时间 ") + SortGroup(L"menuSortWait", L"等待时间    ") +
         SortGroup(L"menuSortReply", L"未回复次数    ") + kMenuTail;
}

CustomerNode* CDlgWorkbench::CustomerOfRow(CControlUI* row) const {
  auto* item = row ? static_cast<IListItemUI*>(row->GetInterface(L"ListItem")) : nullptr;
  if (!item) return nullptr;
  IListOwnerUI* owner = item->GetOwner();
  // A row's tag is read as a customer node only in these two lists; rows of other lists are turned
  // away before the cast.
  if (owner != static_cast<IListOwnerUI*>(m_customerList) && owner != static_cast<IListOwnerUI*>(m_recentList)) {
    return nullptr;
  }
  return reinterpret_cast<CustomerNode*>(row->GetTag());
}

void CDlgWorkbench::ShowListMenu(TNotifyUI& msg) {
  CustomerNode* node = CustomerOfRow(msg.pSender);
  if (!node) return;
  // Remembered for DeleteContact and AddToBlackList, which run once an entry is chosen. If the row
  // is removed before that, RemoveConsulting or RemoveRecent clears it.
  m_rightClicked = node;
  const std::wstring xml = ListMenuXml(node, AccountType());
  if (xml.empty()) return;
  // The mouse point is relative to the window and is converted to screen coordinates; ShowSortMenu
  // starts from GetCursorPos, which already gives them.
  POINT at = msg.ptMouse;
  ::ClientToScreen(m_hWnd, &at);
  auto* menu = new CMenuWnd(m_hWnd);
  menu->Init(nullptr, xml.c_str(), at);
}

void CDlgWorkbench::ShowSortMenu() {
  POINT at{};
  ::GetCursorPos(&at);
  auto* menu = new CMenuWnd(m_hWnd);
  menu->Init(nullptr, SortMenuXml().c_str(), at);
}

void CDlgWorkbench::SortConsulting(const std::wstring& command) {
  CCustomListSorter(CCustomListSorter::ForCommand(command)).Apply(m_customerList);
}
