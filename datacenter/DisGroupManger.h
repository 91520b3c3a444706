// The data centre's discussion groups (teams): the requests that go out on
// the group protocol and the conversions of received group records into
// the rows of the group store.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "localdb/DiscussGroupInfoDAL.h"

class CDiscussGroupInfo;
class CGroupChatMsg;
class CGroupRosterInfo;
class CGroupSession;
class CRosterChangeMsg;

class CDisGroupManger {
 public:
  void CreateGroup(const std::wstring& name);
  void UpdateGroupNotice(const std::string& gid, const std::wstring& text);
  void InviteMembers(const std::string& gid, const std::wstring& invitation, CGroupSession& session,
                     const std::vector<std::wstring>& invitees, const std::wstring& groupName);
  bool SendGroupChatMsg(CGroupSession& session, CGroupChatMsg& message, const std::wstring& gid);
  // One shared file of a team chat window: its link and its file name.
  bool SendGroupFileMsg(CGroupSession& session, const std::string& gid, const std::string& link,
                        const std::string& fileName);
  void KickMember(const std::string& gid, CGroupSession& session, const std::wstring& memberPin);

  static CDiscussGroupRecord ToGroupRecord(const CDiscussGroupInfo& group);
  static CGroupMemberRecord ToMemberRecord(const CRosterChangeMsg& change);
  static CGroupMemberRecord ToMemberRecord(const std::string& gid, const CGroupRosterInfo& item);
  // Groups without a gid are left out.
  static std::vector<CDiscussGroupRecord> ToGroupRecords(const std::vector<CDiscussGroupInfo>& groups);

  // The create-team window names the group and its invitees before
  // CreateGroup; they are invited when the server confirms the new group.
  void SetPendingGroup(const std::vector<std::wstring>& invitees, const std::wstring& name);
  std::vector<std::wstring> PendingInvitees();
  std::wstring PendingGroupName();
  void SetPendingGroupName(const std::wstring& name);

  CGroupSession& groupSession;

 private:
  // The UI thread fills them, the receive worker reads them.
  std::mutex pendingLock_;
  std::vector<std::wstring> pendingInvitees_;
  std::wstring pendingGroupName_;

 protected:
  CDisGroupManger();
  ~CDisGroupManger() = default;
};
