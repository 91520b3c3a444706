// Discussion-group notices: groups, members and shared files reach the
// group store, then the main window and the team chat windows hear of them.
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "model/ChatMsgRecord.h"
#include "net/GroupSession.h"

namespace {

// The cast is checked at run time: a payload of another type than the notice kind calls for comes
// back as null, and the cases below then drop the notice.
template <typename Record>
Record* PayloadAs(CNetNotice& notice) {
  return dynamic_cast<Record*>(notice.payload);
}

}  // namespace

// Each case first checks the payload's type, then writes to the store, and only then notifies
// windows. The posted codes carry no data, so whatever a window reads back from the store must
// already be there.
void CDataCenter::OnGroupData(CNetNotice& notice) {
  if (closing || !notice.payload) return;
  switch (notice.kind) {
    case SDT_MESSAGE_CHAT:
      if (auto* message = PayloadAs<CGroupChatMsg>(notice)) OnGroupChatMessage(*message);
      break;
    case SDT_MESSAGE_FILE:
      if (auto* file = PayloadAs<CGroupChatFileMsg>(notice); file && !file->gid.empty()) {
        // Storing does not depend on an open window: a file for a team without a visible window is
        // still kept and simply not announced there.
        SaveGroupFileMessage(*file);
        PostToVisibleGroupWindow(file->gid, DCN_GROUP_FILE);
      }
      break;
    case SDT_IQ_GROUP_SET:
      if (auto* group = PayloadAs<CDiscussGroupInfo>(notice)) OnGroupSet(*group);
      break;
    case SDT_MESSAGE_GROUP_INVITE:
      // Only the payload's type matters here. None of the invitation's fields are read; the whole
      // group list is requested, and a list result reaches the store through OnGroupList.
      if (PayloadAs<CGroupMemberInviteMsg>(notice)) groupSession.RequestGroupList();
      break;
    case SDT_IQ_ROSTER_ITEM_SET:
      if (auto* change = PayloadAs<CRosterChangeMsg>(notice)) {
        LocalDAL::CDiscussGroupInfoDAL::AddAMember(ToMemberRecord(*change));
        PostToVisibleGroupWindow(change->gid, DCN_GROUP_MEMBERS_CHANGED);
      }
      break;
    case SDT_IQ_GROUP_GET_RESULT:
      if (auto* list = PayloadAs<CDiscussDroupInfoList>(notice)) OnGroupList(*list);
      break;
    case SDT_IQ_GROUP_ROSTER_GET_RESULT:
      if (auto* roster = PayloadAs<CGroupRosterList>(notice)) OnGroupRoster(*roster);
      break;
    case SDT_IQ_ROSTER_ITEM_DELETE:
      if (auto* gone = PayloadAs<CGroupRosterDelete>(notice)) {
        // The third argument separates leaving from being kicked; isSelf decides whether the main
        // window refreshes its groups as well.
        OnGroupMemberGone(gone->gid, gone->user.uid, false, gone->isSelf);
      }
      break;
    case SDT_IQ_GROUP_DELETE:
      if (auto* group = PayloadAs<CDiscussGroupInfo>(notice); group && !group->gid.empty()) {
        LocalDAL::CDiscussGroupInfoDAL::DeleteAGroup(group->gid);
        PostToMainHandle(WM_DATACENTER_NOTIFY, DCN_GROUPS_CHANGED, 0);
        PostToVisibleGroupWindow(group->gid, DCN_GROUP_MEMBERS_CHANGED);
      }
      break;
    case SDT_PRESENCE_GROUP_KICK:
      // A kick passes false for ownAccount because the kicked path tells the main window in any
      // case.
      if (auto* kick = PayloadAs<CKickMsg>(notice)) OnGroupMemberGone(kick->gid, kick->envTo, true, false);
      break;
    default:
      break;
  }
}

void CDataCenter::OnGroupList(const CDiscussDroupInfoList& list) {
  // A list without one usable group must not wipe the stored ones.
  const std::vector<CDiscussGroupRecord> groups = ToGroupRecords(list.groups);
  if (!groups.empty()) LocalDAL::CDiscussGroupInfoDAL::AddGroups(&groups);
  // Posted even when nothing was stored, so the main window hears of every list result.
  PostToMainHandle(WM_DATACENTER_NOTIFY, DCN_GROUPS_CHANGED, 0);
}

void CDataCenter::OnGroupRoster(const CGroupRosterList& roster) {
  // An empty roster leaves the stored members alone, but the window is still told below.
  if (!roster.items.empty()) {
    std::vector<CGroupMemberRecord> members;
    members.reserve(roster.items.size());
    // The gid comes from the roster as a whole and is stamped on each member row.
    for (const CGroupRosterInfo& item : roster.items) members.push_back(ToMemberRecord(roster.gid, item));
    LocalDAL::CDiscussGroupInfoDAL::AddMembers(roster.gid, &members);
  }
  PostToVisibleGroupWindow(roster.gid, DCN_GROUP_MEMBERS_CHANGED);
}

void CDataCenter::OnGroupChatMessage(CGroupChatMsg& message) {
  if (message.gid.empty()) return;
  // The window is looked up twice: if the first search fails, the main window is asked to open the
  // team, and the second search finds what it registered. If there is still none, the message is
  // not delivered here.
  if (!FindChatWindowByKey(message.gid)) {
    // The main window opens the team and registers its window during the call.
    GroupChange change{message.gid, L"新建小队"};
    // The change lives on this stack and is passed by address, so the main window must be finished
    // with it when the call returns.
    SendToMainHandle(WM_GROUP_CHANGED, reinterpret_cast<WPARAM>(&change), 0);
  }
  if (HWND window = FindChatWindowByKey(message.gid)) {
    // SendMessageW returns only after the window has handled the message, which keeps the passed
    // pointer valid. A posted message would outlive the reference.
    SendMessageW(window, WM_DATACENTER_NOTIFY, DCN_GROUP_CHAT_MESSAGE, reinterpret_cast<LPARAM>(&message));
  }
}

bool CDataCenter::SaveGroupFileMessage(const CGroupChatFileMsg& message) {
  GroupMsgHeader header;
  header.groupId = message.gid;
  header.from = message.sender;
  header.stamp = message.datetime;
  CChatMsgRecord record = CChatMsgRecord::InitFromGroupHeader(header);
  record.fontSize = 16;
  record.isShare = 1;
  auto* file = new FileEle();
  file->fileName = message.name;
  // The url serves as both link and content of the element.
  file->link = message.url;
  file->content = message.url;
  record.elements.push_back(file);
  // Set so that the record, not this method, is responsible for the element allocated above.
  record.ownsElements = true;
  return LocalDAL::CDiscussGroupInfoDAL::AddGroupMessage(record) == 0;
}

void CDataCenter::OnGroupSet(const CDiscussGroupInfo& group) {
  // Without a gid there is nothing to store, open or invite to.
  if (group.gid.empty()) return;
  // A result of 1 is taken as a team the store already had; any other result goes down the path
  // for a new team.
  const bool known = LocalDAL::CDiscussGroupInfoDAL::AddAGroup(ToGroupRecord(group)) == 1;
  if (known) {
    if (HWND window = FindChatWindowByKey(group.gid)) {
      PostMessageW(window, WM_DATACENTER_NOTIFY, DCN_GROUP_CREATED, 0);
    }
  } else {
    // The server's name replaces the pending one before it is read back for the window and the
    // invitations. The pending invitees stay as SetPendingGroup left them.
    SetPendingGroupName(Utf8ToWide(group.name));
    // Opening and inviting go together: if a window for the gid is already registered, neither is
    // done.
    if (!FindChatWindowByKey(group.gid)) {
      GroupChange change{group.gid, PendingGroupName()};
      SendToMainHandle(WM_GROUP_CHANGED, reinterpret_cast<WPARAM>(&change), 1);
      InviteMembers(group.gid, L"邀请您加入小队", groupSession, PendingInvitees(), PendingGroupName());
    }
  }
  PostToMainHandle(WM_DATACENTER_NOTIFY, DCN_GROUPS_CHANGED, 0);
}

void CDataCenter::OnGroupMemberGone(const std::string& gid, const std::string& uid, bool kicked, bool ownAccount) {
  // The member row goes first. If the uid is the signed-in account, the group row is deleted too,
  // but never for an empty gid.
  LocalDAL::CDiscussGroupInfoDAL::DeleteAMember(gid, uid);
  // Leaving or being removed forgets the whole team locally.
  if (!gid.empty() && uid == groupSession.GetPin()) LocalDAL::CDiscussGroupInfoDAL::DeleteAGroup(gid);
  if (!kicked) {
    if (ownAccount) PostToMainHandle(WM_DATACENTER_NOTIFY, DCN_GROUPS_CHANGED, 0);
    PostToVisibleGroupWindow(gid, DCN_GROUP_MEMBERS_CHANGED);
    return;
  }
  PostToMainHandle(WM_DATACENTER_NOTIFY, DCN_GROUPS_CHANGED, 0);
  // Unlike the membership change above, a kick also reaches a hidden window, and this call waits
  // until it has been handled.
  if (HWND window = FindChatWindowByKey(gid)) SendMessageW(window, WM_DATACENTER_NOTIFY, DCN_GROUP_KICKED, 0);
}

// Hidden or unopened windows are skipped without a trace, so use this only for news that can be
// read again from the store later.
void CDataCenter::PostToVisibleGroupWindow(const std::string& gid, WPARAM code) {
  HWND window = FindChatWindowByKey(gid);
  if (window && IsWindowVisible(window)) PostMessageW(window, WM_DATACENTER_NOTIFY, code, 0);
}
