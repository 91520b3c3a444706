// The discussion-group family on the chat socket ("#" + one JSON line): the
// group session's identity, the font of outgoing team messages, every group
// request, and the dispatch of received group notices (login answer, read
// receipts, relaying to the listener).
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

#include "model/NoticeFactory.h"
#include "model/SInteractiveData.h"

class CDiscussGroupInfo;

class CGroupSession {
 public:
  static CGroupSession& Instance();

  // Writes the envelope as a line and sends it on the caller's thread.
  bool SendNow(CSInteractiveData& envelope);
  // Writes the envelope as a line and hands it to the send queue's worker.
  void Enqueue(CSInteractiveData& envelope);

  // On the receive worker, for every parsed group-family line; notice may be null.
  void Dispatch(CGroupNetNotice* notice, CGroupSession& session);
  void OnAuthResult(CGroupNetNotice* notice);
  void OnFailure(CGroupNetNotice* notice);
  void SendReadReceipt(CGroupNetNotice* notice);

  void RequestGroupList();
  void CreateGroup(const std::string& name, const std::string& intro, const std::string& notice,
                   const std::string& approvalRule);
  void UpdateGroup(const std::string& gid, const std::string& name);
  void KickMember(const std::string& gid, const std::string& member);
  void RequestGroupRoster(const std::string& gid);
  bool SendGroupChatMsg(const std::string& content, const std::string& gid);
  bool SendGroupFileMsg(const std::string& gid, const std::string& name, const std::string& url,
                        const std::string& type, const std::string& desc);
  void InviteMembers(const std::vector<std::string>& invitees, const std::string& invitation, const std::string& gid,
                     const std::string& name, const std::string& kind, const std::string& intro);
  void ExitGroup(const std::string& gid);
  void QueryPresence(const std::string& account);

  void SetChatFont(const std::string& size, int colour, const std::string& fontCode);
  std::string GetPin();
  std::string GetAid();

  // Thread routine: presence every 30 s (argument: the session).
  static unsigned __stdcall PresenceThreadProc(void* self);
  // One beat of that thread: "dnd" while suspended, "chat" otherwise.
  bool SendPresence();

 private:
  CGroupSession() = default;
  // An envelope from this session's account and session id.
  CSInteractiveData Envelope(const std::string& type, const std::string& to);
  // Creates or changes a discussion group (only with a session id).
  void SetGroup(CDiscussGroupInfo& group);

  // Written by the receive worker and the UI thread, read by the others.
  std::mutex lock_;
  std::string aid;
  std::string pin;
  std::string fontColor = "0";
  std::string fontCode = "0";
  int fontSize = 12;
};
