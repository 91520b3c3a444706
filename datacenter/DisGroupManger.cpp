/*
 * Turns team actions into calls on the group session and received group data into rows for the
 * group store. Outgoing text is converted from wide strings to UTF-8 on the way; the conversions
 * to rows are static and touch no shared state. The name and invitees of a team about to be
 * created are kept under a lock: they are set before the create request and read when the data
 * centre handles the confirmed group, which then calls InviteMembers.
 */
#include "datacenter/DisGroupManger.h"

#include "app/StringConvert.h"
#include "model/GroupMessages.h"
#include "net/GroupSession.h"

namespace {

const char kGroupNotice[] = "discuss group notice!";
const char kGroupIntro[] = "discuss group introduction!";
const char kApprovalRule[] = "preapproval";
const char kGroupKind[] = "discussion_group";

// Any text but the two exact lower-case words, including an empty one, gives 2.
int SexCode(const std::string& sex) {
  if (sex == "male") return 0;
  if (sex == "female") return 1;
  return 2;
}

// An unknown or empty kind gives 0 rather than an error, so the member is still stored.
int KindCode(const std::string& kind) {
  if (kind == "waiter") return 1;
  if (kind == "customer") return 2;
  return 0;
}

// Shared by both ToMemberRecord overloads, so a member from a roster change and one from a full
// roster produce the same row.
CGroupMemberRecord MemberRecord(const std::string& gid, const CRosterInfo& user, const std::string& namecard) {
  CGroupMemberRecord member;
  member.gid = gid;
  member.pin = user.uid;
  member.nickname = user.nickname;
  member.avatar = user.avatar;
  member.namecard = namecard;
  member.sex = SexCode(user.sex);
  member.kind = KindCode(user.kind);
  // No role is taken from the message; each row converted here starts with 0.
  member.role = 0;
  return member;
}

}  // namespace

// The session is a reference to the shared instance, so it has to be bound here and cannot be
// exchanged later.
CDisGroupManger::CDisGroupManger() : groupSession(CGroupSession::Instance()) {}

void CDisGroupManger::CreateGroup(const std::wstring& name) {
  groupSession.CreateGroup(WideStringToUtf8(name), kGroupIntro, kGroupNotice, kApprovalRule);
}

void CDisGroupManger::UpdateGroupNotice(const std::string& gid, const std::wstring& text) {
  groupSession.UpdateGroup(gid, WideStringToUtf8(text));
}

void CDisGroupManger::InviteMembers(const std::string& gid, const std::wstring& invitation, CGroupSession& session,
                                    const std::vector<std::wstring>& invitees, const std::wstring& groupName) {
  std::vector<std::string> pins;
  pins.reserve(invitees.size());
  for (const std::wstring& pin : invitees) pins.push_back(WideStringToUtf8(pin));
  // The session expects the pins first and the gid third, unlike this method's own order. Several
  // arguments are plain strings, so the compiler would not notice a swap.
  session.InviteMembers(pins, WideStringToUtf8(invitation), gid, WideStringToUtf8(groupName), kGroupKind,
                        kGroupIntro);
}

bool CDisGroupManger::SendGroupChatMsg(CGroupSession& session, CGroupChatMsg& message, const std::wstring& gid) {
  // Only the content leaves with the request; the target is the gid argument, not the one inside
  // the message.
  return session.SendGroupChatMsg(message.content, WideStringToUtf8(gid));
}

bool CDisGroupManger::SendGroupFileMsg(CGroupSession& session, const std::string& gid, const std::string& link,
                                       const std::string& fileName) {
  // File name and link change places compared with this method's parameters.
  return session.SendGroupFileMsg(gid, fileName, link, "", "");
}

void CDisGroupManger::KickMember(const std::string& gid, CGroupSession& session, const std::wstring& memberPin) {
  session.KickMember(gid, WideStringToUtf8(memberPin));
}

CDiscussGroupRecord CDisGroupManger::ToGroupRecord(const CDiscussGroupInfo& group) {
  CDiscussGroupRecord record;
  record.gid = group.gid;
  record.name = group.name;
  record.intro = group.intro;
  record.kind = group.kind;
  record.owner = group.owner;
  record.approvalRule = group.approvalRule;
  record.notice = group.notice;
  record.maxnumber = group.max;
  record.sercreatetime = group.created;
  return record;
}

CGroupMemberRecord CDisGroupManger::ToMemberRecord(const CRosterChangeMsg& change) {
  return MemberRecord(change.gid, change.user, change.namecard);
}

CGroupMemberRecord CDisGroupManger::ToMemberRecord(const std::string& gid, const CGroupRosterInfo& item) {
  return MemberRecord(gid, item.user, item.namecard);
}

std::vector<CDiscussGroupRecord> CDisGroupManger::ToGroupRecords(const std::vector<CDiscussGroupInfo>& groups) {
  std::vector<CDiscussGroupRecord> records;
  records.reserve(groups.size());
  for (const CDiscussGroupInfo& group : groups) {
    // The result can be shorter than the input or empty, and OnGroupList relies on an empty one to
    // leave the store untouched.
    if (!group.gid.empty()) records.push_back(ToGroupRecord(group));
  }
  return records;
}

void CDisGroupManger::SetPendingGroup(const std::vector<std::wstring>& invitees, const std::wstring& name) {
  // Both values change under one lock. The mutex is not recursive, so none of these accessors may
  // call another while holding it.
  std::lock_guard<std::mutex> guard(pendingLock_);
  pendingInvitees_ = invitees;
  pendingGroupName_ = name;
}

std::vector<std::wstring> CDisGroupManger::PendingInvitees() {
  std::lock_guard<std::mutex> guard(pendingLock_);
  // Returns a copy made while the lock is held, so the caller can walk through it without locking.
  return pendingInvitees_;
}

std::wstring CDisGroupManger::PendingGroupName() {
  std::lock_guard<std::mutex> guard(pendingLock_);
  return pendingGroupName_;
}

void CDisGroupManger::SetPendingGroupName(const std::wstring& name) {
  std::lock_guard<std::mutex> guard(pendingLock_);
  // Leaves the invitees alone, which OnGroupSet needs when it takes over the server's name just
  // before inviting them.
  pendingGroupName_ = name;
}
