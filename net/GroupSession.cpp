/*
 * Speaks the discussion-group protocol in both directions over the chat socket. A request fills a
 * body, wraps it in an envelope stamped with this account and session id, and sends it as one line
 * on the caller's thread; read receipts go through the send queue instead. Received notices are
 * sorted by kind: a login answer stores the identity that later envelopes carry, certain failures
 * report a refused login, and the rest are relayed once the group login stands. Identity and font
 * are shared between threads under one mutex.
 */
#include "net/GroupSession.h"

#include "app/StringConvert.h"
#include "model/GroupMessages.h"
#include "model/JsonAdapter.h"
#include "model/LoginMessages.h"
#include "model/ProtocolConstTable.h"
#include "net/LineQueueSet.h"
#include "net/NetLayerInterface.h"

namespace {

const CGroupProtocolConstTable& Table() { return GetGroupProtocolConstTable(); }

// Writing the envelope gives it a new id, which is why the parameter is not const: turning the
// same envelope into a line twice yields two different ids.
std::string Line(CSInteractiveData& envelope) {
  Json::Value object;
  envelope.ToJson(object);
  std::string line = "#";
  JsonRule::WriteTo(object, line);
  return line;
}

// Copies the flag out and releases the lock before returning, so the relay that follows does not
// run under loggedOutLock.
bool IsGroupAuthenticated(CNetLayerInterface& layer) {
  EnterCriticalSection(&layer.loggedOutLock);
  const bool authenticated = layer.groupAuthenticated;
  LeaveCriticalSection(&layer.loggedOutLock);
  return authenticated;
}

}  // namespace

CGroupSession& CGroupSession::Instance() {
  static CGroupSession session;
  return session;
}

// Session id and account are copied in one turn of the lock, so an envelope cannot mix the values
// of two logins. The mutex is not recursive: a caller that already holds lock_ would deadlock
// here.
CSInteractiveData CGroupSession::Envelope(const std::string& type, const std::string& to) {
  CSInteractiveData envelope;
  {
    std::lock_guard<std::mutex> guard(lock_);
    envelope.aid = aid;
    envelope.from = pin;
  }
  envelope.type = type;
  envelope.to = to;
  envelope.version = Table().version;
  return envelope;
}

bool CGroupSession::SendNow(CSInteractiveData& envelope) {
  return CNetLayerInterface::Instance().SendLine(Line(envelope));
}

void CGroupSession::Enqueue(CSInteractiveData& envelope) { CLineQueue::Instance().sendQueue->Push(Line(envelope)); }

// ---- received notices -------------------------------------------------------------------

void CGroupSession::Dispatch(CGroupNetNotice* notice, CGroupSession& session) {
  // A notice without a payload is left as it is; there is nothing to handle or free.
  if (!notice || !notice->payload) return;
  switch (notice->kind) {
    case SDT_AUTH_RESULT:
      session.OnAuthResult(notice);
      break;
    case SDT_FAILURE:
      session.OnFailure(notice);
      break;
    default:
      // The receipt does not depend on the authentication flag tested below, only on a session id,
      // so a message can be acknowledged without being relayed.
      if (notice->kind == SDT_MESSAGE_CHAT || notice->kind == SDT_MESSAGE_FILE) session.SendReadReceipt(notice);
      CNetLayerInterface& layer = CNetLayerInterface::Instance();
      if (IsGroupAuthenticated(layer)) layer.RelayGroupNotice(notice);
      break;
  }
  // The payload is freed here whichever branch ran, so handlers and the listener may use it only
  // during their call. The notice itself stays with the caller.
  delete notice->payload;
  // With the pointer cleared, a second dispatch of the same notice stops at the check on top
  // instead of freeing twice.
  notice->payload = nullptr;
}

// Finds the message id, group and sender by the payload's real type rather than by the notice
// kind; a payload of another type sends nothing. The receipt is addressed to the sender of the
// message.
void CGroupSession::SendReadReceipt(CGroupNetNotice* notice) {
  if (GetAid().empty()) return;
  double mid = 0;
  std::string gid, sender;
  if (const auto* chat = dynamic_cast<const CGroupChatMsg*>(notice->payload)) {
    mid = chat->mid;
    gid = chat->gid;
    sender = chat->sender;
  } else if (const auto* file = dynamic_cast<const CGroupChatFileMsg*>(notice->payload)) {
    mid = file->mid;
    gid = file->gid;
    sender = file->sender;
  } else {
    return;
  }
  CSInteractiveData envelope = Envelope(Table().messageReadReceipt, sender);
  // Message ids outgrow 32 bits.
  envelope.body["mid"] = static_cast<Json::Int64>(mid);
  if (!gid.empty()) envelope.body["gid"] = gid;
  // Queued rather than sent at once, because this runs on the receive worker, which should not
  // write to the socket itself.
  Enqueue(envelope);
}

// Stores the identity first and reports the login afterwards, so whatever the report sets off
// already finds the session id. The lock is released in between and is not held during the call
// into the interface.
void CGroupSession::OnAuthResult(CGroupNetNotice* notice) {
  const auto* result = dynamic_cast<const CAuthResult*>(notice->payload);
  if (!result) return;
  {
    std::lock_guard<std::mutex> guard(lock_);
    aid = result->envAid;
    pin = result->envTo;
  }
  CLoginBackInfo answer;
  answer.code = 1;
  answer.data.sid = result->envAid;
  answer.data.pin = result->envTo;
  answer.data.serviceType = result->waiterType;
  // Only level 1 counts as leader: 1 gives 1, while 0 or 2 gives 0.
  answer.data.leader = result->waiterLevel == 1 ? 1 : 0;
  CNetLayerInterface::Instance().OnGroupLoginResult(answer);
}

void CGroupSession::OnFailure(CGroupNetNotice* notice) {
  const auto* failure = dynamic_cast<const CFailureMsg*>(notice->payload);
  // Only code 88 and the codes 101 to 107 are reported as a failed login; 100 or 108, for example,
  // is ignored.
  if (!failure || !(failure->code == 88 || (failure->code >= 101 && failure->code <= 107))) return;
  CLoginBackInfo answer;
  // The counterpart of the 1 that OnAuthResult reports; the server's message goes along as the
  // reason.
  answer.code = 0;
  answer.info = failure->msg;
  CNetLayerInterface::Instance().OnGroupLoginResult(answer);
}

// ---- requests -------------------------------------------------------------------------------

void CGroupSession::RequestGroupList() {
  if (GetAid().empty()) return;
  CSInteractiveData envelope = Envelope(Table().iqGroupGet, Table().serverDomain);
  SendNow(envelope);
}

void CGroupSession::CreateGroup(const std::string& name, const std::string& intro, const std::string& notice,
                                const std::string& approvalRule) {
  CDiscussGroupInfo group;
  group.name = name;
  group.intro = intro;
  group.notice = notice;
  group.approvalRule = approvalRule;
  SetGroup(group);
}

// Sets only the id and the new name; the other fields keep the defaults of a fresh group object.
// The id is what sets this request apart from CreateGroup, which leaves it unset.
void CGroupSession::UpdateGroup(const std::string& gid, const std::string& name) {
  CDiscussGroupInfo group;
  group.gid = gid;
  group.name = name;
  SetGroup(group);
}

void CGroupSession::SetGroup(CDiscussGroupInfo& group) {
  if (GetAid().empty()) return;
  group.kind = Table().discussionGroup;
  CSInteractiveData envelope = Envelope(Table().iqGroupSet, Table().serverDomain);
  // The body is written straight into the envelope, so it has to be filled before SendNow turns
  // the envelope into text.
  group.ToJson(envelope.body);
  SendNow(envelope);
}

void CGroupSession::KickMember(const std::string& gid, const std::string& member) {
  if (GetAid().empty()) return;
  // Addressed to the member being removed, not to the server domain; the group is named only in
  // the body.
  CSInteractiveData envelope = Envelope(Table().presenceGroupKick, member);
  envelope.body["gid"] = gid;
  SendNow(envelope);
}

void CGroupSession::RequestGroupRoster(const std::string& gid) {
  if (GetAid().empty()) return;
  CGroupRosterList roster;
  roster.gid = gid;
  // No roster version is remembered here, so each request carries 0.
  roster.ver = 0;
  CSInteractiveData envelope = Envelope(Table().iqGroupRosterGet, Table().serverDomain);
  roster.ToJson(envelope.body);
  SendNow(envelope);
}

bool CGroupSession::SendGroupChatMsg(const std::string& content, const std::string& gid) {
  CGroupChatMsg message;
  message.gid = gid;
  message.content = content;
  message.datetime = GetCurrentTimeStr();
  {
    // The font is copied in a block of its own because Envelope below takes the same mutex;
    // keeping the lock until then would deadlock.
    std::lock_guard<std::mutex> guard(lock_);
    message.font = fontCode;
    message.fontsize = fontSize;
    message.color = fontColor;
  }
  // A chat message is addressed to the group itself, whereas a file message goes to the server
  // domain and names its group in the body.
  CSInteractiveData envelope = Envelope(Table().messageChat, gid);
  message.ToJson(envelope.body);
  return SendNow(envelope);
}

bool CGroupSession::SendGroupFileMsg(const std::string& gid, const std::string& name, const std::string& url,
                                     const std::string& type, const std::string& desc) {
  CGroupChatFileMsg message;
  message.gid = gid;
  message.name = name;
  message.url = url;
  message.type = type;
  message.desc = desc;
  message.size = 0;
  message.datetime = GetCurrentTimeStr();
  message.sender = GetPin();
  CSInteractiveData envelope = Envelope(Table().messageFile, Table().serverDomain);
  message.ToJson(envelope.body);
  return SendNow(envelope);
}

void CGroupSession::InviteMembers(const std::vector<std::string>& invitees, const std::string& invitation,
                                  const std::string& gid, const std::string& name, const std::string& kind,
                                  const std::string& intro) {
  CGroupMemberInviteMsg invite;
  invite.group.gid = gid;
  invite.group.name = name;
  invite.group.kind = kind;
  invite.group.intro = intro;
  invite.invitation = invitation;
  invite.invitees = invitees;
  CSInteractiveData envelope = Envelope(Table().messageGroupInvite, Table().serverDomain);
  invite.ToJson(envelope.body);
  SendNow(envelope);
}

void CGroupSession::ExitGroup(const std::string& gid) {
  CSInteractiveData envelope = Envelope(Table().presenceGroupOut, Table().serverDomain);
  envelope.body["gid"] = gid;
  SendNow(envelope);
}

void CGroupSession::QueryPresence(const std::string& account) {
  // The body stays null and is therefore left out of the line; the account asked about is the
  // addressee.
  CSInteractiveData envelope = Envelope(Table().iqPresenceGet, account);
  SendNow(envelope);
}

// ---- identity and font ----------------------------------------------------------------------

void CGroupSession::SetChatFont(const std::string& size, int colour, const std::string& code) {
  // The three values change under one lock, so a message being composed on another thread gets
  // either the old font or the new one, not a mixture.
  std::lock_guard<std::mutex> guard(lock_);
  fontColor = std::to_string(colour);
  fontCode = code;
  fontSize = JsonRule::DecimalToInt(size);
}

// Returns a copy, since the receive worker may replace the account as soon as the lock is
// released.
std::string CGroupSession::GetPin() {
  std::lock_guard<std::mutex> guard(lock_);
  return pin;
}

std::string CGroupSession::GetAid() {
  std::lock_guard<std::mutex> guard(lock_);
  return aid;
}

// ---- presence -----------------------------------------------------------------------------

bool CGroupSession::SendPresence() {
  CPresenceMsg presence;
  presence.presence = CNetLayerInterface::Instance().status == 3 ? "dnd" : "chat";
  presence.action = "hb";
  CSInteractiveData envelope = Envelope(Table().presence, Table().serverDomain);
  presence.ToJson(envelope.body);
  return SendNow(envelope);
}

// Beats until RunBackgroundPass returns false. The wait lies between two passes, so a stop during
// the sleep is noticed only when the 30 seconds are over.
unsigned __stdcall CGroupSession::PresenceThreadProc(void* self) {
  CGroupSession& session = *static_cast<CGroupSession*>(self);
  // The first beat leaves at once; refused by the send path while logged out.
  while (CNetLayerInterface::RunBackgroundPass([&] { session.SendPresence(); })) Sleep(30000);
  return 0;
}
