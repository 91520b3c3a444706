// The four contact tabs of the main window: colleagues with their server
// groups and the black list, the organisation tree filled department by
// department, the teams, and the recent conversations loaded on a worker.
#include <algorithm>
#include <set>
#include <thread>

#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "localdb/RemarkCustomer.h"
#include "localdb/ServerGroup.h"
#include "localdb/SysMessage.h"
#include "net/GroupSession.h"
#include "net/NetLayerInterface.h"
#include "ui/main/AvatarCache.h"
#include "ui/main/MainFrame.h"
#include "ui/main/MessageBox.h"
#include "ui/main/ContactTabs.h"
#include "ui/main/UiMessages.h"

#if __has_include("ui/main/PersonalCard.h")
#include "ui/main/PersonalCard.h"
#define VANTREL_HAS_PERSONAL_CARD 1
#endif

using namespace Trostel;

namespace {

// Row kinds (num3), which also choose the context menu.
enum RowKind {
  kBlackFolder = 0,
  kOrgMember = 1,
  kDepartment = 2,
  kServerGroup = 3,
  kRecentPerson = 4,
  kFriend = 5,
  kBlackListed = 6,
  kTeam = 7,
};

// Conversation types (num8).
enum ConversationType { kColleague = 0, kCustomer = 1, kTeamConversation = 2 };

// Sub-codes of WM_DATACENTER_NOTIFY that only these tabs handle.
constexpr WPARAM kBlackListChanged = 18;
constexpr WPARAM kRecentPresence = 27;
constexpr WPARAM kGroupsChanged = 30;
constexpr WPARAM kGroupCreated = 33;
constexpr WPARAM kFillDepartment = 36;

constexpr wchar_t kFrequentFolder[] = L"常用联系人";
constexpr wchar_t kBlackFolderName[] = L"黑名单";
constexpr wchar_t kLoading[] = L"加载中...";
constexpr wchar_t kUnreadToastText[] = L"您有未读消息！";
constexpr int kAccountTypeWithoutBlackList = 3;
constexpr int kRecentPresenceRows = 50;

CDataCenter& Center() { return CDataCenter::Instance(); }

int NonNegative(int count) { return count < 0 ? 0 : count; }

CListNode* NodeOf(CControlUI* row) { return row ? reinterpret_cast<CListNode*>(row->GetTag()) : nullptr; }

std::wstring RoleIcon(const std::string& userType) {
  if (userType == "staff") return L"icon_kw.png";
  if (userType == "waiter") return L"icon_shop.png";
  return std::wstring();
}

// Which menu a row kind opens; empty: none.
LPCTSTR MenuSkin(int kind) {
  switch (kind) {
    case kFriend: return L"contact_menu_friend.xml";
    case kOrgMember: return L"contact_menu_member.xml";
    case kDepartment: return L"contact_menu_department.xml";
    case kRecentPerson: return L"contact_menu_recent.xml";
    case kBlackListed: return L"contact_menu_black.xml";
    case kTeam: return L"contact_menu_team.xml";
    default: return nullptr;  // server groups carry only hidden items
  }
}

}  // namespace

// ---- lists ----------------------------------------------------------------------------

namespace {

template <class List>
List* FindList(CPaintManagerUI& manager, LPCTSTR name) {
  return dynamic_cast<List*>(manager.FindControl(name));
}

}  // namespace

static CFriendsUI* FriendsList(CPaintManagerUI& pm) { return FindList<CFriendsUI>(pm, L"friends"); }
static COrgsUI* OrgList(CPaintManagerUI& pm) { return FindList<COrgsUI>(pm, L"organization"); }
static CFriendsUI* GroupsList(CPaintManagerUI& pm) { return FindList<CFriendsUI>(pm, L"groups"); }
static CFriendsUI* RecentList(CPaintManagerUI& pm) { return FindList<CFriendsUI>(pm, L"recent"); }

static CListNode* SelectedNode(CListUI* list) {
  if (!list || list->GetCurSel() < 0) return nullptr;
  return NodeOf(list->GetItemAt(list->GetCurSel()));
}

// ---- friends and black list ---------------------------------------------------------------

bool MainFrame::GetContactOnline(const std::wstring& id) {
  COrgUserRecord user;
  if (Center().FindUserInfo(user, id)) return user.state != 0;
  if (m_workbench && m_workbench->IsCustomerOnline(id)) return true;
  if (Center().HasCustomerSession(id)) return true;
  auto sid = m_recentSids.find(id);
  return sid != m_recentSids.end() && Center().HasCustomerSession(sid->second);
}

static FriendListItemInfo FolderItem(const std::wstring& caption, int kind) {
  FriendListItemInfo folder;
  folder.folder = true;
  folder.number = kind;
  folder.pin = caption;
  folder.value = L"0";
  folder.unread = -1;
  return folder;
}

FriendListItemInfo MainFrame::ColleagueItem(const std::wstring& account, int kind) {
  FriendListItemInfo item;
  item.number = kind;
  item.pin = account;
  item.value = L"0";
  item.number8 = kColleague;
  item.online = GetContactOnline(account);
  COrgUserRecord user;
  if (Center().FindUserInfo(user, account)) item.typeIcon = RoleIcon(user.userType);
  Center().GetNickName(item.nickname, account);
  return item;
}

void MainFrame::LoadFriendList() {
  CFriendsUI* list = FriendsList(m_PaintManager);
  if (!list) return;
  list->RemoveAll();
  m_friendRows.clear();
  m_blackRows.clear();
  m_frequentFolder = m_blackFolder = nullptr;

  std::vector<std::wstring> groups;
  LocalDAL::CServerGroup::GetServerGroupList(groups);
  for (const std::wstring& group : groups) {
    CListNode* folderRow = list->AddNode(FolderItem(group, kServerGroup), nullptr);
    if (!folderRow) continue;
    if (group == kFrequentFolder) m_frequentFolder = folderRow;
    std::vector<RecentReferInfo> members;
    Center().GetServerGroupUserList(group, members);
    for (const RecentReferInfo& member : members) {
      FriendListItemInfo item = ColleagueItem(member.pin, kFriend);
      item.remark = member.name;
      if (CListNode* row = list->AddNode(item, folderRow)) m_friendRows[member.pin] = row;
    }
  }

  if (Center().accountType == kAccountTypeWithoutBlackList) return;
  m_blackFolder = list->AddNode(FolderItem(kBlackFolderName, kBlackFolder), nullptr);
  if (!m_blackFolder) return;
  for (const CBlackUser& user : Center().GetBlackList()) AddBlackListed(Utf8ToWide(user.pin));
}

void MainFrame::AddBlackListed(const std::wstring& account) {
  CFriendsUI* list = FriendsList(m_PaintManager);
  if (!list || !m_blackFolder || m_blackRows.count(account)) return;
  FriendListItemInfo item;
  item.number = kBlackListed;
  item.pin = account;
  item.value = L"0";
  item.logo = L"head_male.png";
  if (CListNode* row = list->AddNode(item, m_blackFolder)) m_blackRows[account] = row;
}

void MainFrame::UpdateBlackList() {
  CFriendsUI* list = FriendsList(m_PaintManager);
  if (!list || !m_blackFolder || Center().accountType == kAccountTypeWithoutBlackList) return;
  std::vector<CBlackUser> added, removed;
  {
    std::lock_guard<std::mutex> guard(Center().dataLock);
    added.swap(Center().blackListAdded);
    removed.swap(Center().blackListRemoved);
  }
  for (const CBlackUser& user : added) AddBlackListed(Utf8ToWide(user.pin));
  for (const CBlackUser& user : removed) {
    auto row = m_blackRows.find(Utf8ToWide(user.pin));
    if (row == m_blackRows.end()) continue;
    list->RemoveNode(row->second);
    m_blackRows.erase(row);
  }
}

// ---- organisation ------------------------------------------------------------------------

namespace {

// The department id a member row's department text is keyed by.
int StatusKeyOf(const CListNode* department, int accountType) {
  if (!department) return -1;
  if (accountType != kAccountTypeWithoutBlackList) return department->data().num7;
  const CListNode* parent = department->parent();
  return parent ? parent->data().num7 : -1;
}

}  // namespace

bool MainFrame::IsOrgRow(CListNode* node) const {
  if (IsDepartmentRow(node)) return true;
  for (const auto& entry : m_orgRows)
    if (entry.second == node) return true;
  for (const auto& entry : m_moreOrgRows)
    if (entry.second == node) return true;
  return false;
}

bool MainFrame::IsDepartmentRow(CListNode* node) const {
  for (const auto& entry : m_departmentRows)
    if (entry.second == node) return true;
  return false;
}

void MainFrame::FillDepartment(CListNode* department, bool clicked) {
  COrgsUI* org = OrgList(m_PaintManager);
  if (!org) return;
  CDataCenter& center = Center();
  const int id = department ? department->data().num7 : -1;
  std::vector<COrgUserRecord> users;
  std::vector<COrgGroupRecord> subs;
  const bool usersFromMap = center.GetOrgUserList(id, users, !clicked);
  const bool groupsFromMap = center.GetOrgList(id, subs, !clicked);
  if (center.staffOrganisation) {
    const bool empty = users.empty() && subs.empty();
    if ((clicked && empty) || !usersFromMap || !groupsFromMap) AskDepartmentMembers(org, department);
    if (clicked && empty) return;
  }
  AddSubDepartments(org, department, subs);
  const int key = StatusKeyOf(department, center.accountType);
  AddDepartmentMembers(org, department, users, key);
  if (usersFromMap) {
    ShowDepartmentStatuses(users, key);
  } else if (center.staffOrganisation) {
    for (const COrgUserRecord& user : users) center.RequestPresence(user.pin);
  }
  if (department) {
    org->UpdateNodeTitle(department, nullptr);
    if (department->row() && org->GetCurSel() >= 0 && org->GetItemAt(org->GetCurSel()) == department->row())
      org->SetChildVisible(department, true);
  }
}

void MainFrame::AskDepartmentMembers(COrgsUI* org, CListNode* department) {
  const int id = department ? department->data().num7 : -1;
  const std::string groupType = department ? WideStringToUtf8(department->data().text3) : std::string();
  const std::string groupName = department ? WideStringToUtf8(department->data().text1) : std::string();
  if (!Center().RequestGroupMembers(id, groupType, groupName) && department) org->UpdateNodeTitle(department, nullptr);
}

void MainFrame::AddSubDepartments(COrgsUI* org, CListNode* department, const std::vector<COrgGroupRecord>& subs) {
  for (const COrgGroupRecord& sub : subs) {
    if (m_departmentRows.count(sub.id)) continue;
    OrgListItemInfo item;
    item.folder = true;
    item.kind = department ? 1 : 0;
    item.number3 = kDepartment;
    item.number7 = sub.id;
    item.id = sub.GroupName;
    item.description = Utf8ToWide(sub.GroupType);
    if (CListNode* row = org->AddNode(item, department)) m_departmentRows[sub.id] = row;
  }
}

// The status text the directory keeps for an account under a key; empty when none.
static std::wstring DirectoryStatusText(const std::wstring& account, int key) {
  COrgUserEntry entry;
  if (!Center().FindDirectoryUser(entry, WideStringToUtf8(account))) return std::wstring();
  auto text = entry.statusTexts.find(key);
  return text != entry.statusTexts.end() ? text->second : std::wstring();
}

void MainFrame::AddDepartmentMembers(COrgsUI* org, CListNode* department, const std::vector<COrgUserRecord>& users,
                                     int key) {
  CListNode* home = department ? department : org->GetRoot();
  for (const COrgUserRecord& user : users) {
    OrgListItemInfo item;
    item.kind = 2;
    item.number3 = kOrgMember;
    item.status = user.state;
    item.male = user.bMale;
    item.id = user.pin;
    item.name = user.nickname;
    item.administrator = user.type == 3;
    item.memberType = Utf8ToWide(user.userType);
    item.department = DirectoryStatusText(user.pin, key);
    auto first = m_orgRows.find(user.pin);
    if (first == m_orgRows.end()) {
      if (CListNode* row = org->AddNode(item, department)) m_orgRows[user.pin] = row;
      continue;
    }
    // A member of several departments gets one more row in each.
    if (first->second->parent() == home) continue;
    auto more = m_moreOrgRows.equal_range(user.pin);
    bool placed = std::any_of(more.first, more.second, [home](const auto& e) { return e.second->parent() == home; });
    if (placed) continue;
    if (CListNode* row = org->AddNode(item, department)) m_moreOrgRows.emplace(user.pin, row);
  }
}

void MainFrame::ShowDepartmentStatuses(const std::vector<COrgUserRecord>& users, int key) {
  const std::wstring own = Center().OwnPin();
  for (const COrgUserRecord& user : users) {
    if (user.pin == own && user.state == 0) continue;
    SetContactStatus(user.pin, user.state, 1, std::to_wstring(key), DirectoryStatusText(user.pin, key));
  }
}

void MainFrame::RefillDepartment(int departmentId) {
  if (departmentId == -1) return FillDepartment(nullptr, false);
  auto row = m_departmentRows.find(departmentId);
  if (row != m_departmentRows.end()) FillDepartment(row->second, false);
}

void MainFrame::SetContactStatus(const std::wstring& account, int status, int flag, const std::wstring& keyText,
                                 const std::wstring& department) {
  (void)flag;
  m_connectionLost = false;
  COrgsUI* org = OrgList(m_PaintManager);
  std::vector<CListNode*> rows;
  auto first = m_orgRows.find(account);
  if (first != m_orgRows.end()) rows.push_back(first->second);
  auto more = m_moreOrgRows.equal_range(account);
  for (auto it = more.first; it != more.second; ++it) rows.push_back(it->second);
  const bool staff = Center().staffOrganisation;
  const int accountType = Center().accountType;
  for (CListNode* row : rows) {
    ListNodeData& data = row->data();
    data.num1 = status;
    if (status == 0) {
      data.text4.clear();
      if (org) org->UpdateMemberNodeTitle(row);
      continue;
    }
    const bool matched = std::to_wstring(StatusKeyOf(row->parent(), accountType)) == keyText;
    if (matched) data.text4 = department;
    if ((staff || matched) && org) org->UpdateMemberNodeTitle(row);
  }
  if (account == Center().OwnPin()) SetContactStatus(status);
}

void MainFrame::MarkOrganisationOffline() {
  COrgsUI* org = OrgList(m_PaintManager);
  auto offline = [org](CListNode* row) {
    if (row->data().num1 == 0) return;
    row->data().num1 = 0;
    if (org) org->UpdateMemberNodeTitle(row);
  };
  for (auto& entry : m_orgRows) offline(entry.second);
  for (auto& entry : m_moreOrgRows) offline(entry.second);
}

void MainFrame::ApplyPresence(const std::wstring& account, LPARAM presence) {
  const auto* record = reinterpret_cast<const CWaiter_Presence*>(presence);
  if (!record) return;
  SetContactStatus(account, record->state, 0, std::to_wstring(record->subState), Utf8ToWide(record->statusText));
  const bool online = record->state != 0;
  auto recent = m_recentRows.find(account);
  if (recent != m_recentRows.end() && recent->second->data().num8 != kCustomer)
    if (CFriendsUI* list = RecentList(m_PaintManager)) list->SetNodeOnline(recent->second, online);
  auto friendRow = m_friendRows.find(account);
  if (friendRow != m_friendRows.end())
    if (CFriendsUI* list = FriendsList(m_PaintManager)) list->SetNodeOnline(friendRow->second, online);
}

void MainFrame::RefreshRecentPresence(const std::wstring& id) {
  CFriendsUI* list = RecentList(m_PaintManager);
  if (!list) return;
  const int rows = std::min(list->GetCount(), kRecentPresenceRows);
  for (int i = 0; i < rows; ++i) {
    CListNode* node = NodeOf(list->GetItemAt(i));
    if (node && node->data().text1 == id) {
      list->SetNodeOnline(node, GetContactOnline(id));
      return;
    }
  }
}

// ---- teams -------------------------------------------------------------------------------

void MainFrame::LoadGroupList(bool atTop) {
  CFriendsUI* list = GroupsList(m_PaintManager);
  if (!list) return;
  std::vector<CDiscussGroupUIRecord> groups;
  LocalDAL::CDiscussGroupInfoDAL::GetGroups(&groups);
  std::set<std::string> alive;
  for (const CDiscussGroupUIRecord& group : groups) {
    alive.insert(group.gid);
    auto existing = m_teamRows.find(group.gid);
    if (existing != m_teamRows.end()) {
      ListNodeData& data = existing->second->data();
      data.text1 = data.text6 = group.name;
      if (auto* label = static_cast<CLabelUI*>(
              m_PaintManager.FindSubControlByName(existing->second->row(), L"nickname")))
        label->SetText((L"<b>" + EscapeShowHtml(group.name) + L"</b>").c_str());
      continue;
    }
    std::wstring creator;
    Center().GetNickName(creator, group.owner);
    FriendListItemInfo item;
    item.number = kTeam;
    item.number8 = kTeamConversation;
    item.logo = L"grouphead.png";
    item.value = Utf8ToWide(group.gid);
    item.pin = group.name;
    item.online = true;
    item.description = creator + L"创建于" + group.createTime;
    item.unread = NonNegative(LocalDAL::CDiscussGroupInfoDAL::GetGroupMsgNotReadCount(group.gid));
    CListNode* row = list->AddNode(item, nullptr);
    if (!row) continue;
    if (atTop) {
      // New teams go first; the rows and the root's children keep one order.
      list->SetItemIndex(row->row(), 0);
      auto& children = list->GetRoot()->children();
      std::rotate(children.begin(), children.end() - 1, children.end());
    }
    m_teamRows[group.gid] = row;
    if (HWND chat = Center().FindChatWindowByKey(group.gid)) ::PostMessageW(chat, WM_DATACENTER_NOTIFY, kGroupCreated, 0);
  }
  for (auto it = m_teamRows.begin(); it != m_teamRows.end();) {
    if (alive.count(it->first)) {
      ++it;
      continue;
    }
    list->RemoveNode(it->second);
    it = m_teamRows.erase(it);
  }
}

// ---- recent ------------------------------------------------------------------------------

void MainFrame::StartRecentLoader() {
  auto* tabs = dynamic_cast<CTabLayoutUI*>(m_PaintManager.FindControl(L"tabs"));
  if (!tabs || tabs->GetCurSel() != 3) return;
  const HWND window = m_hWnd;
  const unsigned sequence = ++m_recentLoads;
  std::thread([window, sequence] {
    RecentLoad load;
    load.sequence = sequence;
    ReadRecent(load);
    ::SendMessageW(window, WM_RECENT_LOADED, 3, reinterpret_cast<LPARAM>(&load));
  }).detach();
}

void MainFrame::LoadRecentList(LPARAM loaded) {
  const auto* load = reinterpret_cast<const RecentLoad*>(loaded);
  CFriendsUI* list = RecentList(m_PaintManager);
  if (!load || !list) return;
  // A slower earlier run must not overwrite a newer list.
  if (load->sequence != 0 && load->sequence < m_recentApplied) return;
  m_recentApplied = load->sequence;
  list->RemoveAll();
  m_recentRows.clear();
  m_recentTeamRows.clear();
  m_recentSids.clear();
  for (const RecentEntry& entry : MergeRecent(*load)) {
    FriendListItemInfo item;
    item.unread = NonNegative(entry.unread);
    item.description = entry.text;
    if (entry.team) {
      item.number = kTeam;
      item.number8 = kTeamConversation;
      item.logo = L"grouphead.png";
      item.pin = entry.name;
      item.value = Utf8ToWide(entry.gid);
      item.online = true;
    } else if (entry.customer) {
      item.number = kRecentPerson;
      item.number8 = kCustomer;
      item.pin = entry.id;
      item.value = L"0";
      item.remark = entry.remark;
      item.online = GetContactOnline(entry.id);
    } else {
      const std::wstring remark = entry.remark;
      item = ColleagueItem(entry.id, kRecentPerson);
      item.unread = NonNegative(entry.unread);
      item.description = entry.text;
      item.remark = remark;
    }
    CListNode* row = list->AddNode(item, nullptr);
    if (!row) continue;
    if (CControlUI* time = m_PaintManager.FindSubControlByName(row->row(), L"time")) time->SetText(entry.time.c_str());
    if (entry.team) {
      m_recentTeamRows[entry.gid] = row;
    } else {
      m_recentRows[entry.id] = row;
      m_recentSids[entry.id] = entry.sid;
    }
  }
}

// ---- unread counts -----------------------------------------------------------------------

void MainFrame::UpdateUnreadBadge(bool showToast) {
  const int total = UnreadTotal();
  if (CControlUI* button = m_PaintManager.FindControl(L"msgbox")) {
    if (auto* label = dynamic_cast<CLabelUI*>(button)) label->SetShowHtml(true);
    button->SetText(UnreadBadgeText(total).c_str());
  }
  if (!showToast || total < 1) return;
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  ClientWindows().ShowReminderAt(m_hWnd, kUnreadToastText, UnreadToastPosition(work));
}

void MainFrame::RefreshUnreadBadges(int kind, const std::string& id) {
  if (kind == 1) {
    const std::wstring account = Utf8ToWide(id);
    auto row = m_recentRows.find(account);
    CFriendsUI* list = RecentList(m_PaintManager);
    if (row == m_recentRows.end() || !list) return;
    auto sid = m_recentSids.find(account);
    RecentReferInfo entry;
    LocalDAL::CChatRecord::GetRecentWaiterMsg(
        &entry, WideStringToUtf8(sid != m_recentSids.end() && !sid->second.empty() ? sid->second : account));
    list->SetUnreadCount(row->second, NonNegative(entry.Number));
    return;
  }
  if (kind != 2) return;
  CRecentGroupRecord entry;
  LocalDAL::CDiscussGroupInfoDAL::GetRecentGroupInfo(&entry, id);
  const int count = NonNegative(entry.Number);
  auto team = m_teamRows.find(id);
  if (team != m_teamRows.end())
    if (CFriendsUI* list = GroupsList(m_PaintManager)) list->SetUnreadCount(team->second, count);
  auto recent = m_recentTeamRows.find(id);
  if (recent != m_recentTeamRows.end())
    if (CFriendsUI* list = RecentList(m_PaintManager)) list->SetUnreadCount(recent->second, count);
}

// ---- opening, cards, remarks ---------------------------------------------------------------

CNodeListUI* MainFrame::ContactList(const std::wstring& name) {
  return dynamic_cast<CNodeListUI*>(m_PaintManager.FindControl(name.c_str()));
}

void MainFrame::OpenSelectedContact() {
  auto* tabs = dynamic_cast<CTabLayoutUI*>(m_PaintManager.FindControl(L"tabs"));
  if (!tabs) return;
  static const wchar_t* const kTabs[] = {L"friends", L"organization", L"groups", L"recent"};
  const int tab = tabs->GetCurSel();
  if (tab < 0 || tab > 3) return;
  CListNode* node = SelectedNode(ContactList(kTabs[tab]));
  if (!node) return;
  const ListNodeData& data = node->data();
  if (data.num8 == kTeamConversation) {
    OpenGroupConversation(WideStringToUtf8(data.text2), data.text1, SW_SHOW);
    return;
  }
  if (!data.folder && data.num3 != kBlackListed) OpenConversation(data.text1, SW_SHOW, data.num8 == kCustomer);
}

void MainFrame::ShowContactCard(const std::wstring& listName) {
  CListNode* node = SelectedNode(ContactList(listName));
  if (!node || node->data().folder) return;
  const std::wstring& pin = node->data().text1;
  CUserCardRecord card;
  if (Center().GetCard(pin, card)) {
#ifdef VANTREL_HAS_PERSONAL_CARD
    ShowPersonalCard(pin, 1, m_hWnd);
#endif
    return;
  }
  Center().SetCardRequester(m_hWnd, pin);
  Center().GetUserInfo(pin, card);
}

void MainFrame::EditRemark(const std::wstring& listName) {
  CFriendsUI* list = dynamic_cast<CFriendsUI*>(ContactList(listName));
  CListNode* node = SelectedNode(list);
  if (!node || node->data().folder) return;
  std::wstring remark = node->data().text3;
  if (!ClientWindows().EditPhrase(m_hWnd, L"编辑备注", L"备注（20字以内）:", 20, remark)) return;
  const std::wstring account = node->data().text1;
  LocalDAL::CRemarkCustomer::remarkCustomer(account, remark);
  node->data().text3 = remark;
  list->UpdateNodeTitle(node);
  auto recent = m_recentRows.find(account);
  if (recent != m_recentRows.end() && recent->second != node && recent->second->data().num8 != kCustomer) {
    recent->second->data().text3 = remark;
    if (CFriendsUI* recentList = RecentList(m_PaintManager)) recentList->UpdateNodeTitle(recent->second);
  }
  auto friendRow = m_friendRows.find(account);
  if (friendRow != m_friendRows.end() && friendRow->second != node) {
    friendRow->second->data().text3 = remark;
    if (CFriendsUI* friends = FriendsList(m_PaintManager)) friends->UpdateNodeTitle(friendRow->second);
  }
}

// ---- clicks and menus -------------------------------------------------------------------

std::wstring MainFrame::ListNameOf(CControlUI* row) {
  auto* item = row ? static_cast<IListItemUI*>(row->GetInterface(L"ListItem")) : nullptr;
  IListOwnerUI* owner = item ? item->GetOwner() : nullptr;
  if (!owner) return std::wstring();
  for (const wchar_t* name : {L"friends", L"organization", L"groups", L"recent"}) {
    CControlUI* list = m_PaintManager.FindControl(name);
    if (list && static_cast<IListOwnerUI*>(list->GetInterface(L"IListOwner")) == owner) return name;
  }
  return std::wstring();
}

bool MainFrame::SearchShown() {
  CControlUI* search = m_PaintManager.FindControl(L"SearchLayout");
  return search && search->IsVisible();
}

void MainFrame::OnContactItemClick(TNotifyUI& msg) {
  CListNode* node = NodeOf(msg.pSender);
  const std::wstring list = ListNameOf(msg.pSender);
  if (!node) return;
  if (list == L"friends") {
    if (auto* friends = FriendsList(m_PaintManager)) {
      if (node->data().folder)
        friends->SetChildVisible(node, !node->data().childVisible);
      else
        friends->UpdateNodeTitle(node);
    }
  } else if (list == L"organization") {
    COrgsUI* org = OrgList(m_PaintManager);
    if (!org) return;
    if (node->data().num3 == kDepartment && node->num_children() == 0) {
      org->UpdateNodeTitle(node, kLoading);
      ::PostMessageW(m_hWnd, WM_DATACENTER_NOTIFY, kFillDepartment, reinterpret_cast<LPARAM>(node));
    } else if (node->data().folder) {
      org->SetChildVisible(node, !node->data().childVisible);
    }
  }
}

void MainFrame::OnContactItemRClick(TNotifyUI& msg) {
  CListNode* node = NodeOf(msg.pSender);
  const std::wstring list = ListNameOf(msg.pSender);
  if (!node || list.empty()) return;
  const int kind = node->data().num3;
  if ((kind == kOrgMember || kind == kDepartment) && node->data().text1 == Center().OwnPin()) return;
  LPCTSTR skin = MenuSkin(kind);
  if (!skin) return;
  // The commands act on the selected row: the one clicked.
  if (auto* owner = dynamic_cast<CListUI*>(ContactList(list))) owner->SelectItem(owner->GetItemIndex(msg.pSender));
  m_menuList = list;
  m_menuNode = node;
  POINT at{};
  GetCursorPos(&at);
  auto* menu = new CMenuWnd(m_hWnd);
  menu->Init(nullptr, STRINGorID(skin), nullptr, at);
}

bool MainFrame::OnContactMenuCommand(const CDuiString& command) {
  static constexpr CommandRoute<MainFrame> kCommands[] = {
      {L"sendMsg1", &MainFrame::OnSendToOrgMember},
      {L"sendMsg2", &MainFrame::OnSendToFriend},
      {L"sendMsg3", &MainFrame::OnSendToRecent},
      {L"seePersonalInfo1", &MainFrame::OnOrgCardCommand},
      {L"seePersonalInfo2", &MainFrame::OnFriendCardCommand},
      {L"seePersonalInfo3", &MainFrame::OnRecentCardCommand},
      {L"menuRemark", &MainFrame::OnRemarkFriend},
      {L"menuRemarkRecent", &MainFrame::OnRemarkRecent},
      {L"addFriend", &MainFrame::AddSelectedFriend},
      {L"removefri", &MainFrame::OnRemoveFriend},
      {L"cancelBlack", &MainFrame::OnCancelBlackList},
      {L"removeRecent", &MainFrame::OnRemoveRecent},
      {L"refreshOrgs", &MainFrame::OnRefreshOrgs},
      {L"sendGroupMsg", &MainFrame::OnSendGroupMessage},
      {L"renameGroup", &MainFrame::OnRenameGroup},
      {L"quitGroup", &MainFrame::OnQuitGroup},
  };
  return Route(this, kCommands, command.GetData());
}

void MainFrame::OpenSelectedIn(const std::wstring& listName) {
  if (CListNode* node = SelectedNode(ContactList(listName)))
    if (!node->data().folder) OpenConversation(node->data().text1, SW_SHOW, false);
}

void MainFrame::OnSendToOrgMember() { OpenSelectedIn(L"organization"); }
void MainFrame::OnSendToFriend() { OpenSelectedIn(L"friends"); }
void MainFrame::OnSendToRecent() { OpenSelectedIn(L"recent"); }
void MainFrame::OnRemarkFriend() { EditRemark(L"friends"); }
void MainFrame::OnRemarkRecent() { EditRemark(L"recent"); }

void MainFrame::OnRemoveFriend() {
  CFriendsUI* friends = FriendsList(m_PaintManager);
  CListNode* node = SelectedNode(friends);
  if (!node || node->data().num3 != kFriend) return;
  const std::wstring account = node->data().text1;
  m_friendRows.erase(account);
  Center().DeleteServerGroupUser(account);
  friends->RemoveNode(node);
}

void MainFrame::OnCancelBlackList() {
  CListNode* node = SelectedNode(FriendsList(m_PaintManager));
  if (node && node->data().num3 == kBlackListed) Center().ModifyBlackList(node->data().text1, false);
}

void MainFrame::OnRemoveRecent() {
  CListNode* node = SelectedNode(RecentList(m_PaintManager));
  if (!node || node->data().num3 != kRecentPerson) return;
  Center().DeleteChatRecord(node->data().text1);
  StartRecentLoader();
}

void MainFrame::OnRefreshOrgs() {
  if (!Center().staffOrganisation) {
    CNetLayerInterface::Instance().SendRequest(9);
    return;
  }
  // The department the menu was opened on; on a member, its department.
  CListNode* node = m_menuList == L"organization" && IsOrgRow(m_menuNode) ? m_menuNode : nullptr;
  if (node && !IsDepartmentRow(node)) node = IsDepartmentRow(node->parent()) ? node->parent() : nullptr;
  if (node)
    Center().RequestGroupMembers(node->data().num7, WideStringToUtf8(node->data().text3),
                                 WideStringToUtf8(node->data().text1));
}

void MainFrame::OnSendGroupMessage() {
  CListNode* node = MenuTeamNode();
  if (node) OpenGroupConversation(WideStringToUtf8(node->data().text2), node->data().text1, SW_SHOW);
}

void MainFrame::OnRenameGroup() {
  CListNode* node = MenuTeamNode();
  if (!node) return;
  const std::string gid = WideStringToUtf8(node->data().text2);
  std::wstring subject = node->data().text1;
  if (ClientWindows().EditPhrase(m_hWnd, L"编辑小队主题", L"小队主题（10字以内）:", 10, subject))
    Center().UpdateGroupNotice(gid, subject);
}

void MainFrame::OnQuitGroup() {
  CListNode* node = MenuTeamNode();
  if (!node) return;
  const std::string gid = WideStringToUtf8(node->data().text2);
  const std::wstring question = L"确认退出\"" + node->data().text1 + L"\"？";
  if (ShowMessageBox(m_hWnd, question.c_str(), 1 /* OK and Cancel */) == 1) CGroupSession::Instance().ExitGroup(gid);
}

CListNode* MainFrame::MenuTeamNode() {
  const auto& rows = m_menuList == L"recent" ? m_recentTeamRows : m_teamRows;
  for (const auto& entry : rows)
    if (entry.second == m_menuNode) return m_menuNode;
  return nullptr;
}

void MainFrame::AddSelectedFriend() {
  CListNode* node = SelectedNode(OrgList(m_PaintManager));
  CFriendsUI* friends = FriendsList(m_PaintManager);
  if (!node || !friends || node->data().folder || node->data().num3 != kOrgMember) return;
  const std::wstring account = node->data().text1;
  if (m_friendRows.count(account)) return;
  if (!Center().AddServerGroupUser(kFrequentFolder, account)) return;
  RequestAvatarIfMissing(account);
  if (!m_frequentFolder) return;
  FriendListItemInfo item = ColleagueItem(account, kFriend);
  if (CListNode* row = friends->AddNode(item, m_frequentFolder)) m_friendRows[account] = row;
}

// ---- the window's messages and notifications ------------------------------------------------

bool MainFrame::HandleContactsMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& result) {
  static constexpr MessageRoute<MainFrame> kMessages[] = {
      {WM_RECENT_LOADED, &MainFrame::OnRecentLoaded},
      {WM_PRESENCE_NOTIFY, &MainFrame::OnPresenceNotify},
      {WM_CONVERSATION_UPDATED, &MainFrame::OnConversationUpdated},
      {WM_OPEN_SELECTED_CONTACT, &MainFrame::OnOpenSelectedContact},
      {WM_UNREAD_CHANGED, &MainFrame::OnUnreadChanged},
      {WM_DATACENTER_NOTIFY, &MainFrame::OnContactsDataCenterNotify},
  };
  result = 0;
  return RouteMessage(this, kMessages, uMsg, wParam, lParam, result);
}

Answer MainFrame::OnRecentLoaded(WPARAM stage, LPARAM loaded) {
  if (stage == 3) LoadRecentList(loaded);
  return 0;
}

Answer MainFrame::OnPresenceNotify(WPARAM account, LPARAM presence) {
  if (account) ApplyPresence(reinterpret_cast<const wchar_t*>(account), presence);
  return 0;
}

Answer MainFrame::OnConversationUpdated(WPARAM kind, LPARAM id) {
  if (id) RefreshUnreadBadges(static_cast<int>(kind), reinterpret_cast<const char*>(id));
  return 0;
}

Answer MainFrame::OnOpenSelectedContact(WPARAM, LPARAM) {
  OpenSelectedContact();
  return 0;
}

Answer MainFrame::OnUnreadChanged(WPARAM, LPARAM) {
  UpdateUnreadBadge(false);
  return 0;
}

// The data centre's sub-codes for the contact tabs; the rest go on to the
// window core.
Answer MainFrame::OnContactsDataCenterNotify(WPARAM code, LPARAM lParam) {
  static constexpr CodeRoute<MainFrame> kCodes[] = {
      {kBlackListChanged, &MainFrame::OnBlackListChanged},
      {kRecentPresence, &MainFrame::OnRecentPresence},
      {kGroupsChanged, &MainFrame::OnGroupsChanged},
      {kFillDepartment, &MainFrame::OnFillDepartmentClicked},
  };
  if (Route(this, kCodes, code, lParam)) return 0;
  return kPassOn;
}

void MainFrame::OnBlackListChanged(LPARAM) { UpdateBlackList(); }

void MainFrame::OnRecentPresence(LPARAM account) {
  if (account) RefreshRecentPresence(reinterpret_cast<const wchar_t*>(account));
}

void MainFrame::OnGroupsChanged(LPARAM) {
  LoadGroupList(true);
  StartRecentLoader();
}

void MainFrame::OnFillDepartmentClicked(LPARAM department) {
  // The row may have gone since the click was posted.
  auto* node = reinterpret_cast<CListNode*>(department);
  if (node && IsDepartmentRow(node)) FillDepartment(node, true);
}

bool MainFrame::HandleContactsNotify(TNotifyUI& msg) {
  const bool row = msg.pSender && ListNameOf(msg.pSender).size() > 0;
  if (msg.sType == DUI_MSGTYPE_ITEMCLICK && row && !SearchShown()) {
    OnContactItemClick(msg);
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_ITEMRCLICK && row) {
    OnContactItemRClick(msg);
    return true;
  }
  if (msg.sType == DUI_MSGTYPE_ITEMACTIVATE && row && !SearchShown()) {
    ::PostMessageW(m_hWnd, WM_OPEN_SELECTED_CONTACT, 0, 0);
    return true;
  }
  if (msg.sType == L"MenuClick" && msg.pSender && !m_exitQuestionShown)
    return OnContactMenuCommand(msg.pSender->GetName());
  return false;
}
