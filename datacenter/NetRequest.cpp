/*
 * Turns window requests into calls on the network layer, converting wide text to UTF-8 on the way.
 * Answers arrive later, so a return value tells only of the hand-over or of data already at hand.
 * The data centre's methods read the pin and session id through OwnPin and OwnSessionId, and
 * dataLock is released again before the network layer is called. Lookups try the local data first
 * and ask the server only when it has nothing. Account kind and the leader flag decide which
 * service values are sent or asked for.
 */
#include "datacenter/NetRequest.h"

#include "datacenter/DataCenter.h"
#include "model/ChatMsgRecord.h"

#include "app/StringConvert.h"
#include "app/TraceScope.h"
#include "model/ChatMessages.h"
#include "model/InteractiveData.h"
#include "model/ReplyMessages.h"
#include "net/GroupSession.h"
#include "net/NetLayerInterface.h"

namespace {

// Only these account kinds have a reception limit of their own.
bool HasServiceValues(int accountType) { return accountType == 1 || accountType == 2; }

}  // namespace

// The result speaks only for the reply sections, since the outcome of the two setting values is
// not looked at. Value 32 needs three things at once: changed limits, account kind 1 or 2, and a
// leader. The lambda refers to settings without copying it, so it may run only while the caller's
// object lives.
bool CNetRequest::CommitSysSetting(const CReplySettings& settings) {
  TRACE_SCOPE("CNetRequest::CommitSysSetting");
  CNetLayerInterface& layer = CNetLayerInterface::Instance();
  if (settings.limitsChanged && HasServiceValues(accountType)) {
    layer.SendSettingValue(33, settings.maxCustomers);
    if (leader) layer.SendSettingValue(32, settings.acceptLeaveMsg);
  }
  return layer.StartReplyCommit([&settings](CReplyProfileBuilder& builder) {
    if (settings.firstMsgChanged) builder.AddFirstMsgReply(settings.firstMsgReply);
    if (settings.leaveReplyChanged) builder.AddLeaveReply(settings.leaveReply);
    if (settings.fastReplyChanged) builder.AddFastReplyGroups(settings.fastReply.groupList);
  });
}

bool CNetRequest::RequestWaiterPersonalInfo(const std::vector<std::string>& pins) {
  TRACE_SCOPE("CNetRequest::RequestWaiterPersonalInfo");
  CNetLayerInterface::Instance().RequestWaiterPersonalInfo(pins);
  return true;
}

// The pin and sid are copied once and checked before the envelope is built, so the values tested
// are the very ones sent.
bool CNetRequest::RequestQueuingNum() {
  CNetLayerInterface& layer = CNetLayerInterface::Instance();
  const std::string pin = layer.GetPin();
  const std::string sid = layer.GetSid();
  if (pin.empty() || sid.empty()) return false;
  CInteractiveData envelope;
  envelope.type = "get_queuing_num";
  envelope.from = pin;
  envelope.to = "server";
  envelope.sid = sid;
  envelope.datetime = GetCurrentTimeStr();
  envelope.data = "";
  return layer.SendData(envelope);
}

void CNetRequest::RequestPresence(const std::wstring& list) {
  CGroupSession::Instance().QueryPresence(WideStringToUtf8(list));
}

// Lower-cases the text after the UTF-8 conversion; SearchGroup passes its name on with the case
// unchanged.
bool CNetRequest::SearchUser(const std::wstring& text) {
  return CNetLayerInterface::Instance().SearchUser(ToLowerString(WideStringToUtf8(text)));
}

bool CNetRequest::SearchGroup(const std::wstring& groupName, int groupCode) {
  return CNetLayerInterface::Instance().SearchGroup("waiter", WideStringToUtf8(groupName), groupCode);
}

// The network layer takes the cid first and the pin second, the reverse of this method's own
// order.
bool CNetRequest::RequestActiveSessionList(const std::wstring& pin, const std::wstring& cid) {
  return CNetLayerInterface::Instance().RequestActiveSessionList(WideStringToUtf8(cid), WideStringToUtf8(pin));
}

// ---- the data centre's own requests ----------------------------------------------

std::wstring CDataCenter::OwnPin() {
  // The returned copy is made while the guard is still held, so a login writing the text cannot
  // change it halfway through.
  std::lock_guard<std::mutex> guard(dataLock);
  return accountPin;
}

std::wstring CDataCenter::OwnSessionId() {
  std::lock_guard<std::mutex> guard(dataLock);
  return sessionId;
}

// The sending department is the parent of the user's own group, not the group itself; when the
// group is not found, fromOrgId keeps its initial value. An empty targetWaiterPin is also passed
// on as a flag of its own.
void CDataCenter::TransferCustomer(const std::wstring& reason, int targetGroupId, const std::wstring& customerPin,
                                   const std::wstring& sid, int pid, const std::wstring& targetWaiterPin) {
  CTransferUserInfo record;
  record.webpin = WideStringToUtf8(customerPin);
  record.toserverpin = WideStringToUtf8(targetWaiterPin);
  record.fromServerpin = WideStringToUtf8(OwnPin());
  record.sid = WideStringToUtf8(sid);
  record.pid = pid;
  record.reason = WideStringToUtf8(reason);
  record.toOrgId = targetGroupId;
  COrgGroupRecord department;
  if (GetOrgById(GetOwnUserInfo().GroupID, department)) record.fromOrgId = department.FatherGroup;
  CNetLayerInterface::Instance().RequestTransfer(record, targetWaiterPin.empty(), accountType);
}

// Asks for the same value numbers that CommitSysSetting sends. Other account kinds have nothing to
// ask for and still get true.
bool CDataCenter::RequestServiceSettings() {
  if (!HasServiceValues(accountType)) return true;
  CNetLayerInterface& layer = CNetLayerInterface::Instance();
  layer.SendRequest(33);
  if (leader) layer.SendRequest(32);
  return true;
}

bool CDataCenter::SyncHistoryMsg(const std::string& request, int kind, int count) {
  TRACE_SCOPE("CDataCenter::SyncHistoryMsg");
  CNetLayerInterface::Instance().RequestMsgManagerSync(request, kind, count);
  return true;
}

void CDataCenter::ModifyBlackList(const std::wstring& customerPin, bool add) {
  {
    // The mark is set before the request goes out, so a quick answer already finds it. It is a
    // flag and not a count: two adds in a row leave 1.
    std::lock_guard<std::mutex> guard(dataLock);
    (add ? pendingBlackListAdd : pendingBlackListRemove) = 1;
  }
  CNetLayerInterface::Instance().SetBlackList(WideStringToUtf8(customerPin), accountType, add);
}

namespace {

// The session id picks the route. Without one the text goes out by peer alone, and value and
// messageType are not passed on.
bool SendPiece(const std::string& peer, const std::string& sid, const std::string& text, int value,
               int messageType) {
  CNetLayerInterface& layer = CNetLayerInterface::Instance();
  if (!sid.empty()) return layer.SendWebMessage(sid, text, peer, value, messageType);
  return layer.SendStsMessage(peer, text);
}

}  // namespace

bool CDataCenter::SendChatMessage(const std::wstring& peerPin, const std::wstring& sid, const std::wstring& text,
                                  int value, int messageType) {
  return SendPiece(WideStringToUtf8(peerPin), WideStringToUtf8(sid), WideStringToUtf8(text), value, messageType);
}

// Pieces go out in order, and the result is that of the last one. A record that splits into no
// pieces sends nothing and gives false.
bool CDataCenter::SendChatMessageList(const CChatMsgRecord& record, const std::wstring& sid, int value,
                                      int messageType) {
  std::vector<std::string> pieces;
  SplitElementsForSend(record.elements, pieces);
  const std::string session = WideStringToUtf8(sid);
  bool sent = false;
  for (const std::string& piece : pieces) sent = SendPiece(record.pin, session, piece, value, messageType);
  return sent;
}

// False means that the card was asked for, not that the pin is unknown; card is filled only on a
// true result.
bool CDataCenter::GetUserInfo(const std::wstring& pin, CUserCardRecord& card) {
  if (GetCard(pin, card)) return true;
  COrgUserRecord user;
  FindUserInfo(user, pin);
  CNetLayerInterface& layer = CNetLayerInterface::Instance();
  layer.RequestUserInfo(layer.GetSid(), WideStringToUtf8(pin), 4, user.userType);
  return false;
}

// Returns 1 with out filled, or 0 after asking the server, with out left as it was. Kind 5 ignores
// key and value and concerns the account's own panel.
int CDataCenter::GetPluginUserInfo(std::wstring& out, const std::wstring& key, const std::wstring& value, int kind) {
  CNetLayerInterface& layer = CNetLayerInterface::Instance();
  if (kind == 5) {
    const std::wstring panel = GetLatestPanelText();
    if (!panel.empty()) {
      out = panel;
      return 1;
    }
    layer.RequestUserInfo(WideStringToUtf8(OwnSessionId()), WideStringToUtf8(OwnPin()), 5, "waiter");
    return 0;
  }
  std::string stored;
  // An empty key never reaches the request below: GetReferInfo answers 1 with "null" for it, and
  // that text becomes the result.
  if (GetReferInfo(stored, key, kind) == 1) {
    out = Utf8ToWide(stored);
    return 1;
  }
  layer.RequestUserInfo(WideStringToUtf8(key), WideStringToUtf8(value), kind, "waiter");
  return 0;
}
