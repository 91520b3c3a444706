// The send path of the chat connection and the request builders around it:
// small requests, chat messages to customers and colleagues, settings,
// organisation and search requests, the chat font, the reply-settings commit
// through the web service, the start-up network configuration, the business
// card and the message-history requests; and the relay of group notices.
#include <process.h>

#include <mutex>
#include <utility>

#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "app/TraceScope.h"
#include "model/ChatMessages.h"
#include "model/GroupMessages.h"
#include "model/InteractiveData.h"
#include "model/JsonAdapter.h"
#include "model/LoginMessages.h"
#include "model/NoticeMessages.h"
#include "model/ProtocolConstTable.h"
#include "net/GroupSession.h"
#include "net/NetLayerInterface.h"
#include "net/NetworkMgmt.h"

namespace {

// Longest piece of a customer message on the wire, in bytes.
constexpr size_t kPieceBytes = 600;

// chatFont is changed on the UI thread and copied by whichever thread sends.
std::mutex chatFontLock;

const CProtocolConstTable& Table() { return GetProtocolConstTable(); }

// End of the piece that starts at `begin`: at most kPieceBytes further and
// never inside a UTF-8 character, so each piece shows on its own. Only a run
// of continuation bytes longer than a piece (no valid UTF-8) is cut hard.
size_t PieceEnd(const std::string& text, size_t begin) {
  // The rest fits into one piece. A text of 1300 plain ASCII bytes is cut at 600 and 1200 and ends
  // at 1300.
  if (text.size() - begin <= kPieceBytes) return text.size();
  // text[end] is the first byte of the next piece, so the loop steps back while that byte
  // continues a character. If a three-byte character starts at offset 599, byte 600 is a
  // continuation byte and the cut moves to 599.
  size_t end = begin + kPieceBytes;
  while (end > begin && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  // Returning `begin` itself would give an empty piece and keep the loop in SendWebMessage from
  // ever advancing.
  return end > begin ? end : begin + kPieceBytes;
}

// The heartbeat reports an unknown presence as suspended.
int ReportedStatus(int status) { return status == 0 ? 3 : status; }

// Built as an array from the start, so an empty list is written as [] and not as null.
Json::Value StringArray(const std::vector<std::string>& texts) {
  Json::Value array(Json::arrayValue);
  for (const std::string& text : texts) array.append(text);
  return array;
}

// The "waiters" or "staffs" member of a status request: the non-empty
// values of the hits; an empty hit list gives an empty array, a list of
// only empty values no member at all.
template <class Hit>
void PutHitNames(Json::Value& data, const char* key, const std::vector<Hit>& hits,
                 std::string Hit::*name) {
  std::vector<std::string> names;
  for (const Hit& hit : hits) {
    if (!(hit.*name).empty()) names.push_back(hit.*name);
  }
  // Hits named "a", "" and "b" give ["a","b"]; two hits with empty names leave the member out; no
  // hits at all give [].
  if (hits.empty() || !names.empty()) data[key] = StringArray(names);
}

}  // namespace

// ---- the two senders ---------------------------------------------------------------

namespace {

// Under socketLock: only a transport that has heard from the server may send
// (before that the server has not accepted the client). Without a connection
// nothing was sent, and the caller is told so.
bool SendOnTransport(CNetLayerInterface& layer, const std::string& line) {
  // The lock covers the lookup and the send together, so the connection cannot be exchanged by
  // another holder of socketLock between the two. True means that Send reported a result above
  // zero, not that the server has read the line.
  EnterCriticalSection(&layer.socketLock);
  CTransModel* transport = layer.connection ? layer.connection->Transport() : nullptr;
  const bool sent = transport && transport->Received() && transport->Send(line) > 0;
  LeaveCriticalSection(&layer.socketLock);
  return sent;
}

// Returns a copy, so loggedOutLock is released before the sender takes socketLock; the two are not
// nested here.
bool IsLoggedOut(CNetLayerInterface& layer) {
  EnterCriticalSection(&layer.loggedOutLock);
  const bool loggedOut = layer.loggedOut;
  LeaveCriticalSection(&layer.loggedOutLock);
  return loggedOut;
}

}  // namespace

// Turns the envelope into its wire line and sends it on the calling thread. Nothing is queued: a
// request made while logged out or without a usable transport returns false and is gone, so the
// caller has to repeat it if it matters.
bool CNetLayerInterface::SendData(const CInteractiveData& envelope) {
  TRACE_SCOPE("CNetLayerInterface::SendData");
  if (IsLoggedOut(*this)) return false;
  std::string line;
  envelope.WriteLine(line);
  return SendOnTransport(*this, line);
}

// For text that is already a complete line, such as the one SendLoginNew writes. The same
// logged-out check applies as in SendData.
bool CNetLayerInterface::SendLine(const std::string& line) {
  if (IsLoggedOut(*this)) return false;
  return SendOnTransport(*this, line);
}

// ---- request builders ----------------------------------------------------------------

namespace {

// The common fields of a request from the logged-in waiter to the server.
CInteractiveData Request(const std::string& type, const std::string& from, const std::string& sid,
                         const std::string& to = Table().server) {
  // Sets neither msg_id nor data; each builder adds the data its type needs. The recipient is the
  // server unless the caller names another, such as a customer.
  CInteractiveData envelope;
  envelope.type = type;
  envelope.from = from;
  envelope.to = to;
  envelope.sid = sid;
  envelope.datetime = GetCurrentTimeStr();
  return envelope;
}

}  // namespace

// Maps a request code to its envelope type and data. It needs the pin and sid that
// OnGroupLoginResult stores, so it returns false before the first login stage has succeeded, and
// also for a code the switch does not know.
bool CNetLayerInterface::SendRequest(int code) {
  const std::string account = GetPin(), session = GetSid();
  if (account.empty() || session.empty()) return false;
  const CProtocolConstTable& table = Table();
  // The type stays empty until the switch fills it in; the default branch returns, so no envelope
  // without a chosen type is sent.
  CInteractiveData envelope = Request("", account, session);
  switch (code) {
    case 3:
      envelope.type = table.allBlackList;
      break;
    case 7:
      envelope.type = table.loginOut;
      break;
    case 9:
      // The account's kind selects the tree: waiterType 0 asks for the staff groups, any other
      // value for the waiter groups.
      envelope.type = waiterType == 0 ? table.rootStaffGroup : table.rootWaiterGroup;
      break;
    case 23:
      envelope.type = table.historyMsg;
      // The history request goes out without a session id, as does code 29, although the check
      // above still demands one.
      envelope.sid.clear();
      break;
    case 29:
      envelope.type = table.qelWelcomeGet;
      envelope.sid.clear();
      break;
    case 30:
      envelope.type = table.settingReplyRequest;
      envelope.data["pin"] = account;
      envelope.data["needAll"] = true;
      break;
    case 32:
      envelope.type = table.statusAcceptLeaveMsgGet;
      envelope.data = account;
      break;
    case 33:
      envelope.type = table.waiterMaxCsuGet;
      envelope.data = account;
      break;
    case 35:
    case 36:
      envelope.type = table.supendMsg;
      // The two codes share one type and differ in this flag: 35 sends true to suspend, 36 sends
      // false to go back online.
      envelope.data = code == 35;
      break;
    case 45:
      envelope.type = table.evaluateRequest;
      break;
    case 46:
      envelope.type = table.getQueuingNum;
      break;
    default:
      return false;
  }
  const bool sent = SendData(envelope);
  // The new presence is taken over only once the line is out, so a failed send leaves status
  // unchanged. Code 35 then gives status 3 and code 36 gives 1, and the listener is told at once
  // without waiting for the server.
  if (sent && (code == 35 || code == 36)) {
    status = code == 35 ? 3 : 1;
    CWaiter_Presence presence;
    presence.pin = account;
    presence.state = status;
    RaiseNotice(DT_PRESENCE_WAITER_USER_MSG, &presence, L"客服状态！");
  }
  return sent;
}

// Sends a customer message as one or more lines of at most 600 text bytes each, all with the same
// pid, type and timestamp. It stops at the first piece that fails; the pieces before it have
// already gone out, so false does not mean that nothing was sent.
bool CNetLayerInterface::SendWebMessage(const std::string& sid, const std::string& text, const std::string& to,
                                        int pid, int type) {
  // Only type 5, the evaluation request, may have an empty text.
  if (sid.empty() || (text.empty() && type != 5)) return false;
  // By message type; 0 and unknown types are plain messages.
  static const std::string CProtocolConstTable::*const kTypes[] = {
      &CProtocolConstTable::sendWebMsg,           &CProtocolConstTable::sendWebMsgAutoreply,
      &CProtocolConstTable::sendWebMsgUserOffline, &CProtocolConstTable::sendWebMsgQuickreply,
      &CProtocolConstTable::sendWebMsgFirstreply,  &CProtocolConstTable::evaluateRequest};
  // The type is the index into the table, with anything outside 1 to 5 falling back to entry 0:
  // type 3 picks the quick reply, type 9 the plain message.
  const std::string& typeText = Table().*kTypes[type >= 1 && type <= 5 ? type : 0];
  CMessageJson body;
  {
    // The font is copied once, so all pieces look alike, and the lock is free again before
    // anything is sent. SetChatFont on the UI thread therefore does not wait for the socket.
    std::lock_guard<std::mutex> guard(chatFontLock);
    body = chatFont;
  }
  CInteractiveData envelope = Request(typeText, GetPin(), sid, to);
  size_t begin = 0;
  // The test stands at the end so that an empty evaluation request still sends one line. A text of
  // 1300 ASCII bytes gives three, with 600, 600 and 100 bytes.
  do {
    const size_t end = PieceEnd(text, begin);
    body.D.assign(text, begin, end - begin);
    Json::Value bodyJson;
    body.ToJson(bodyJson);
    CChat_Msg message;
    // The body travels as JSON text inside msgtext, not as a nested object, so it is written out
    // separately before the message is.
    message.msgtext = JsonRule::Write(bodyJson);
    message.pid = pid;
    // Starts each piece from an empty value, so no member of the piece before it can remain.
    envelope.data = Json::Value();
    message.ToJson(envelope.data);
    if (!SendData(envelope)) return false;
    begin = end;
  } while (begin < text.size());
  return true;
}

// Sends a message to a colleague. In contrast to SendWebMessage, the text goes out whole in one
// line and the envelope has no session id; the sender's pin is repeated inside the message text
// along with the font.
bool CNetLayerInterface::SendStsMessage(const std::string& to, const std::string& text) {
  if (text.empty()) return false;
  const std::string account = GetPin();
  CMessageInfo info;
  info.FromUserName = account;
  info.FromUserType = 0;
  {
    std::lock_guard<std::mutex> guard(chatFontLock);
    info.json = chatFont;
  }
  info.json.D = text;
  Json::Value infoJson;
  info.ToJson(infoJson);
  CChat_Msg message;
  message.msgtext = JsonRule::Write(infoJson);
  CInteractiveData envelope = Request(Table().sendStsMsg, account, "", to);
  message.ToJson(envelope.data);
  return SendData(envelope);
}

// The role of `sid` depends on the kind. For 0 to 2 it is the envelope's session id. For 4 it
// moves into the data as "cid", and the envelope carries the waiter's own sid. For 5 it only has
// to be non-empty. Other kinds are refused.
bool CNetLayerInterface::RequestUserInfo(const std::string& sid, const std::string& pin, int kind,
                                         const std::string& waiterTypeText) {
  if (sid.empty()) return false;
  const CProtocolConstTable& table = Table();
  const std::string account = GetPin();
  CInteractiveData envelope = Request("", account, sid, table.serverDomain);
  switch (kind) {
    case 0:
    case 1:
    case 2:
      envelope.type = kind == 0 ? table.orderMsg : kind == 1 ? table.reworkMsg : table.browseMsg;
      envelope.data = pin;
      break;
    case 4:
      envelope.type = table.iqPersonalInfo;
      envelope.sid = GetSid();
      envelope.data["cid"] = sid;
      envelope.data["pin"] = pin;
      // The caller's type text is used only for somebody else's pin. For the own pin the type
      // follows from waiterType: 0 sends "staff", any other value leaves the member out.
      if (pin != account) {
        envelope.data["waiterType"] = waiterTypeText;
      } else if (waiterType == 0) {
        envelope.data["waiterType"] = "staff";
      }
      break;
    case 5:
      envelope.type = table.iqRecommendProduct;
      envelope.sid = GetSid();
      envelope.data = account;
      break;
    default:
      return false;
  }
  return SendData(envelope);
}

// The record belongs to the caller and is changed for a group transfer: toserverpin is overwritten
// with the group's number as text, so toOrgId 42 becomes "42". Target 1 selects one group type,
// any other target the second. Whether the line was sent is not reported.
void CNetLayerInterface::RequestTransfer(CTransferUserInfo& record, bool toGroup, int target) {
  const CProtocolConstTable& table = Table();
  std::string type = table.transferUser;
  if (toGroup) {
    type = target == 1 ? table.transferToKwserver : table.transferToKwlevel;
    record.toserverpin = std::to_string(record.toOrgId);
  }
  CInteractiveData envelope = Request(type, record.fromServerpin, record.sid, table.serverDomain);
  record.ToJson(envelope.data);
  SendData(envelope);
}

void CNetLayerInterface::RequestTransferUser(int mode, const std::wstring& sid, const std::wstring& pin) {
  const std::string account = GetPin(), session = GetSid();
  if (account.empty() || session.empty()) return;
  const CProtocolConstTable& table = Table();
  CInteractiveData envelope =
      Request(mode == 3 ? table.transferRequestUpgrade : table.transferRequestKw, account, session);
  envelope.data["sid"] = WideStringToUtf8(sid);
  envelope.data["pin"] = WideStringToUtf8(pin);
  SendData(envelope);
}

// The setting counterpart of codes 32 and 33 in SendRequest, which read the same values. Code 32
// takes 0 or 1 only, code 33 any value from 0 up; so 32 with value 2 returns false and sends
// nothing.
bool CNetLayerInterface::SendSettingValue(int code, int value) {
  const std::string account = GetPin(), session = GetSid();
  if (account.empty() || session.empty()) return false;
  std::string type;
  if (code == 32 && (value == 0 || value == 1)) {
    type = Table().statusAcceptLeaveMsgSet;
  } else if (code == 33 && value >= 0) {
    type = Table().waiterMaxCsuSet;
  } else {
    return false;
  }
  CInteractiveData envelope = Request(type, account, session);
  envelope.data = value;
  return SendData(envelope);
}

// One method for both directions, with `add` choosing the type. List kinds other than 1 and 2, an
// empty customer pin or a missing session send nothing.
bool CNetLayerInterface::SetBlackList(const std::string& customerPin, int listKind, bool add) {
  const std::string session = GetSid();
  if ((listKind != 1 && listKind != 2) || customerPin.empty() || session.empty()) return false;
  const CProtocolConstTable& table = Table();
  CInteractiveData envelope =
      Request(add ? table.pushIntoBlacklist : table.removeFromBlacklist, GetPin(), session);
  CBlackUser user;
  user.pin = customerPin;
  user.ToJson(envelope.data);
  return SendData(envelope);
}

bool CNetLayerInterface::RequestWaiterPersonalInfo(const std::vector<std::string>& pins) {
  const std::string account = GetPin(), session = GetSid();
  if (account.empty() || session.empty() || pins.empty()) return false;
  CInteractiveData envelope = Request(Table().waiterPersonalInfo, account, session);
  envelope.data["pin"] = account;
  envelope.data["pins"] = StringArray(pins);
  return SendData(envelope);
}

// Sends the presence outside any other request. DispatchServerMessage calls it as soon as the
// server reports a new state for the own account, after storing that state in status, so the
// heartbeat already carries the new value.
bool CNetLayerInterface::SendHeartbeatNow() {
  const std::string session = GetSid();
  CInteractiveData envelope = Request(Table().clientHeartbeat, GetPin(), session);
  envelope.data["sid"] = session;
  envelope.data["status"] = ReportedStatus(status);
  return SendData(envelope);
}

namespace {

// Shared by RequestGroupMembers and SearchGroup, whose data is the same and whose envelope types
// differ.
Json::Value GroupQuery(const std::string& groupType, const std::string& groupname, int groupid) {
  Json::Value data;
  data["groupname"] = groupname;
  data["groupid"] = groupid;
  data["groupType"] = groupType;
  return data;
}

}  // namespace

bool CNetLayerInterface::RequestGroupMembers(const std::string& groupType, const std::string& groupname,
                                             int groupid) {
  const CProtocolConstTable& table = Table();
  CInteractiveData envelope = Request(waiterType != 0 ? table.waiterGroup : table.staffGroup, GetPin(), GetSid());
  envelope.data = GroupQuery(groupType, groupname, groupid);
  return SendData(envelope);
}

bool CNetLayerInterface::SearchGroup(const std::string& groupType, const std::string& groupname, int groupid) {
  CInteractiveData envelope = Request(Table().searchGroup, GetPin(), GetSid());
  envelope.data = GroupQuery(groupType, groupname, groupid);
  return SendData(envelope);
}

bool CNetLayerInterface::RequestActiveSessionList(const std::string& cid, const std::string& pin) {
  CInteractiveData envelope = Request(Table().activeSessionList, GetPin(), GetSid());
  envelope.data["pin"] = pin;
  envelope.data["cid"] = cid;
  return SendData(envelope);
}

bool CNetLayerInterface::SearchUser(const std::string& text) {
  if (text.empty()) return false;
  CInteractiveData envelope = Request(Table().search, GetPin(), GetSid());
  envelope.data = text;
  return SendData(envelope);
}

bool CNetLayerInterface::RequestStaffAndWaiters(const std::vector<CSearchWaiter>& waiters,
                                                const std::vector<CSearchStaff>& staffs) {
  if (waiters.empty() && staffs.empty()) return false;
  CInteractiveData envelope = Request(Table().getStatus, GetPin(), GetSid());
  // Made an object beforehand, because PutHitNames may add no member at all; the data is then
  // written as {} and not as null.
  envelope.data = Json::Value(Json::objectValue);
  PutHitNames(envelope.data, "waiters", waiters, &CSearchWaiter::userName);
  PutHitNames(envelope.data, "staffs", staffs, &CSearchStaff::erp);
  return SendData(envelope);
}

// Keeps the font for later messages in the text form the wire uses, then passes it on to the group
// session. Messages already being sent keep the copy they took.
void CNetLayerInterface::SetChatFont(const std::string& size, int colour, const std::string& fontName) {
  const CProtocolConstTable& table = Table();
  std::string code;
  {
    std::lock_guard<std::mutex> guard(chatFontLock);
    // The lowest byte is red, then green, then blue. Colour 0x336699 gives R "153", G "102" and B
    // "51".
    chatFont.R = std::to_string(colour & 0xFF);
    chatFont.G = std::to_string((colour >> 8) & 0xFF);
    chatFont.B = std::to_string((colour >> 16) & 0xFF);
    // The font is sent as its index in the table, so the third name becomes "2". A name that is
    // not in the table leaves the previous F in place.
    for (int i = 0; i < CProtocolConstTable::kFontCount; ++i) {
      if (fontName == table.fontNames[i]) chatFont.F = std::to_string(i);
    }
    chatFont.S = size + "pt";
    code = chatFont.F;
  }
  // Called after chatFontLock is released, with the code copied under it. The group session gets
  // the size without the "pt" ending and the colour cut to its lower 24 bits.
  CGroupSession::Instance().SetChatFont(size, colour & 0xFFFFFF, code);
}

// ---- reply-settings commit ----------------------------------------------------------

bool CNetLayerInterface::StartReplyCommit(const std::function<void(CReplyProfileBuilder&)>& fill) {
  // Held until the method returns, so `fill` runs under it and must not start another commit: the
  // mutex is not recursive.
  std::lock_guard<std::mutex> guard(replyLock);
  // One commit at a time. A second one is refused, not queued, and its `fill` is never called.
  if (replyCommitRunning) return false;
  CReplyProfileBuilder builder(pendingReplyRequest);
  builder.Begin();
  pendingReplyRequest->pin = GetPin();
  fill(builder);
  // The thread waits for replyLock before it takes the request.
  const uintptr_t thread = _beginthreadex(nullptr, 0, SyncQuickReplysByWebService, this, 0, nullptr);
  if (thread == 0) {
    RUNLOG(LOG_ERROR, "reply-settings commit thread not started");
    // The request is dropped here, since no thread will come to collect it; replyCommitRunning is
    // still false, so the next attempt can go ahead.
    pendingReplyRequest.reset();
    return false;
  }
  CloseHandle(reinterpret_cast<HANDLE>(thread));
  // Set while replyLock is still held. Were the lock released first, a quick thread could clear
  // the flag before it was set, and every later commit would be refused.
  replyCommitRunning = true;
  return true;
}

// Moves the pending request out under replyLock and calls the web service without the lock, so
// other users of replyLock do not wait for the network.
unsigned __stdcall CNetLayerInterface::SyncQuickReplysByWebService(void* self) {
  CNetLayerInterface& layer = *static_cast<CNetLayerInterface*>(self);
  std::unique_ptr<CReplyProfileRequest> request;
  {
    std::lock_guard<std::mutex> guard(layer.replyLock);
    request = std::move(layer.pendingReplyRequest);
  }
  // With nothing in the sync list the service is not called and no result notice is raised; the
  // thread only clears the running flag.
  const bool changed = request && !request->syncList.empty();
  CSettingReplysResponse response;
  if (changed) {
    CInteractiveData envelope = Request(Table().settingReplyUpdate, layer.GetPin(), layer.GetSid());
    request->ToJson(envelope.data);
    SyncReplySettings(envelope, response, layer.profileSync);
  }
  {
    // Done with the web-service client: a listener that answers the result
    // with a new commit is not refused.
    std::lock_guard<std::mutex> guard(layer.replyLock);
    layer.replyCommitRunning = false;
  }
  if (changed) layer.RaiseNotice(DT_SETTING_REPLY_SYNC_RESULT, &response, L"webservice同步快捷回复语结果！");
  return 0;
}

// ---- network configuration -------------------------------------------------------------

void CNetLayerInterface::ApplyNetConfig(const std::string& host, const std::string& locatePath,
                                        const std::string& loginPath, const std::string& logoutPath,
                                        const std::string& settingPath) {
  // The login compares this host with the default one: ResolveLoginRoute asks for a route only if
  // they are equal.
  currentHost = host;
  const std::string base = "http://" + host;
  webServiceConfig.Set(host, base + locatePath, base + loginPath, base + logoutPath, base + settingPath);
  std::vector<std::string> hosts;
  // Loaded into a local list first, so serverHostsLock is held only for the move and readers do
  // not wait for the loading.
  LoadServerHostList(hosts);
  {
    std::lock_guard<std::mutex> guard(serverHostsLock);
    serverHosts = std::move(hosts);
  }
  CBrixa_Config config;
  RaiseNotice(DT_BRIXA_CONFIG_MSG, &config, L"brixa配置");
}

// ---- business card and message history ---------------------------------------------------

void CNetLayerInterface::SetBusinessCard(const std::string& nickName, const std::string& name,
                                         const std::string& account, const std::string& phone,
                                         const std::string& email, const std::string& picture,
                                         const std::string& mobile) {
  CInteractiveData envelope = Request(Table().businessCardSet, GetPin(), GetSid());
  Json::Value& data = envelope.data;
  // Decides the names of several members, not just their values. A waiter's card uses pin, phone,
  // mobile and imgUrl where a staff card uses erp, landline, tel and picture; nickName, name and
  // email are common to both.
  const bool waiter = waiterType != 0;
  data["typeName"] = waiter ? "waiter" : "staff";
  data[waiter ? "pin" : "erp"] = account;
  data["nickName"] = nickName;
  data["name"] = name;
  data[waiter ? "phone" : "landline"] = phone;
  data[waiter ? "mobile" : "tel"] = mobile;
  data["email"] = email;
  data[waiter ? "imgUrl" : "picture"] = picture;
  SendData(envelope);
}

// Sends one of two history requests, chosen by the notice kind passed as selector. Without an
// account or session, for a kind outside 1 to 4, or for another selector it returns silently.
void CNetLayerInterface::RequestMsgManagerSync(const std::string& peer, int kind, int selector) {
  const std::string account = GetPin(), session = GetSid();
  if (account.empty() || session.empty() || kind < 1 || kind > 4) return;
  CInteractiveData envelope = Request("", account, session);
  if (selector == DT_MSG_MANAGER_SYC_LIST_MSG) {
    envelope.type = Table().msgManagerSycList;
    CMsgManagerList list;
    list.cType = kind;
    // Asks for the first page only, with up to 200 entries; `peer` plays no part in the list
    // request.
    list.index = 1;
    list.pageSize = 200;
    list.ToJson(envelope.data);
  } else if (selector == DT_MSG_MANAGER_SYN_MSG) {
    envelope.type = Table().msgManagerSynMsg;
    CMsgManagerMsg messages;
    messages.mType = kind;
    // Here the peer matters: the messages requested are those with this one pin.
    messages.toPin = peer;
    messages.ToJson(envelope.data);
  } else {
    return;
  }
  SendData(envelope);
}

// ---- group notices to the listener -----------------------------------------------------------

void CNetLayerInterface::RelayGroupNotice(CGroupNetNotice* notice) {
  // Passes a group notice to the listener if it is marked for notification. Presence is the
  // exception: it is turned into the presence payload of the other envelope family, so the
  // listener handles both through one notice kind.
  if (!listener || !notice || !notice->notify) return;
  if (notice->kind != SDT_PRESENCE) {
    CNetNotice relayed{notice->kind, notice->payload, notice->label};
    listener->OnGroupData(relayed);
    return;
  }
  const auto* received = dynamic_cast<const CPresenceMsg*>(notice->payload);
  if (!received) return;
  // Lives on the stack and is gone once RaiseNotice returns, so a listener has to copy what it
  // wants to keep.
  CWaiter_Presence presence;
  presence.pin = received->sender;
  // "off" becomes 0 and "dnd" becomes 3, the value for suspended. Any other text, an empty one
  // included, counts as online, 1.
  presence.state = received->presence == "off" ? 0 : received->presence == "dnd" ? 3 : 1;
  RaiseNotice(DT_PRESENCE_WAITER_USER_MSG, &presence, L"");
}
