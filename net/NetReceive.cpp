// Receive dispatch: every line the transport received becomes a notice of
// one of the two envelope families. Most notices go to the listener as they
// are; the own presence, server commands, customer messages (de-duplicated
// and acknowledged), the reconnect answer, host switches and business cards
// are handled here first. Runs on the receive worker, one line at a time.
#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>

#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "model/ChatMessages.h"
#include "model/InteractiveData.h"
#include "model/JsonAdapter.h"
#include "model/LoginMessages.h"
#include "model/NoticeFactory.h"
#include "model/NoticeMessages.h"
#include "model/PanelMessages.h"
#include "model/ProtocolConstTable.h"
#include "model/SInteractiveData.h"
#include "net/GroupSession.h"
#include "net/NetLayerInterface.h"

#include <utility>
#include "net/NetworkMgmt.h"

namespace {

// Members whose text values never reach the log: secrets and what people wrote.
const char* const kMaskedKeys[] = {"sid",     "aid",      "token", "password", "pwd",  "digest",
                                   "content", "msgtext",  "msg",   "text",     "desc", "invitation"};

bool IsMaskedKey(const std::string& key) {
  return std::any_of(std::begin(kMaskedKeys), std::end(kMaskedKeys),
                     [&](const char* masked) { return key == masked; });
}

// What the trace log may show of a received line: the JSON with the text of
// every masked member replaced by "***", at any depth and inside JSON carried
// as a string; of a line that does not parse, only its size.
void MaskJson(Json::Value& value) {
  if (value.isObject()) {
    for (const std::string& key : value.getMemberNames()) {
      Json::Value& member = value[key];
      if (member.isString() && IsMaskedKey(key)) {
        member = "***";
      } else {
        MaskJson(member);
      }
    }
  } else if (value.isArray()) {
    for (Json::Value& element : value) MaskJson(element);
  } else if (value.isString()) {
    const std::string text = value.asString();
    Json::Value nested;
    if (!text.empty() && (text[0] == '{' || text[0] == '[') && JsonRule::Parse(text, nested)) {
      MaskJson(nested);
      std::string written = JsonRule::Write(nested);
      if (!written.empty() && written.back() == '\n') written.pop_back();
      value = written;
    }
  }
}

// A line of either family that is a JSON object; anything else cannot be
// resolved and is dropped.
template <typename Envelope>
bool ReadEnvelope(const std::string& text, Envelope& envelope) {
  Json::Value value;
  if (!JsonRule::Parse(text, value) || !value.isObject()) return false;
  envelope.FromJson(std::move(value));
  return true;
}

}  // namespace

std::string CNetLayerInterface::MaskReceivedLine(const std::string& line) {
  std::string text(line);
  TrimString(text);
  const size_t start = !text.empty() && text[0] == '#' ? 1 : 0;
  Json::Value value;
  if (!JsonRule::Parse(text.c_str() + start, text.c_str() + text.size(), value)) {
    return "(unreadable, " + std::to_string(line.size()) + " bytes)";
  }
  MaskJson(value);
  std::string written = JsonRule::Write(value);
  if (!written.empty() && written.back() == '\n') written.pop_back();
  return (start ? "#" : "") + written;
}

void CNetLayerInterface::RaiseNotice(int kind, CSubData* payload, const std::wstring& label) {
  if (!listener) return;
  CNetNotice notice{kind, payload, label};
  listener->OnData(notice);
}

void CNetLayerInterface::OnRecvData(const std::string& line) {
  static const bool mapsBuilt = [] {
    BuildTypeKindMap();
    BuildGroupTypeKindMap();
    return true;
  }();
  (void)mapsBuilt;
  if (line.empty()) return;
  // Only worth the masking while a log file takes trace lines.
  CRunLog& log = CRunLog::Instance();
  if (log.Enabled(LOG_TRACE) && !log.GetLogFilePath().empty()) RUNLOG(LOG_TRACE, "recv data: ", MaskReceivedLine(line));

  std::string text(line);
  TrimString(text);
  const bool group = !text.empty() && text[0] == '#';
  try {
    if (group) {
      CSInteractiveData envelope;
      if (!ReadEnvelope(text.substr(1), envelope)) {
        RUNLOG(LOG_ERROR, "unreadable group line dropped, bytes: ", line.size());
        return;
      }
      CGroupSession& session = CGroupSession::Instance();
      session.Dispatch(LookupGroupNoticeKind(envelope.type, envelope), session);
      return;
    }
    CInteractiveData envelope;
    if (!ReadEnvelope(text, envelope)) {
      RUNLOG(LOG_ERROR, "unreadable line dropped, bytes: ", line.size());
      return;
    }
    SetConnecting(false);
    CNetNotice* notice = LookupNoticeKind(envelope.type, envelope);
    if (!notice) RUNLOG(LOG_WARNING, "line of unknown type dropped: ", envelope.type);
    DispatchServerMessage(notice, envelope);
  } catch (const std::exception& error) {
    // A member of the wrong type: the factories leave no payload behind.
    RUNLOG(LOG_ERROR, group ? "malformed group line dropped: " : "malformed line dropped: ", error.what());
  }
}

void CNetLayerInterface::DispatchServerMessage(CNetNotice* notice, const CInteractiveData& envelope) {
  if (!notice || !notice->payload) return;
  // Whatever happens below, the payload dies with this call.
  std::unique_ptr<CSubData> owned(notice->payload);
  struct Clear {
    CNetNotice* notice;
    ~Clear() { notice->payload = nullptr; }
  } clear{notice};

  bool deliver = true;
  switch (notice->kind) {
    case DT_PRESENCE_WAITER_USER_MSG: {
      if (loggingOut) {
        deliver = false;
        break;
      }
      auto* presence = dynamic_cast<CWaiter_Presence*>(notice->payload);
      if (presence && presence->pin == GetPin()) {
        status = presence->state;
        SendHeartbeatNow();
      }
      break;
    }
    case DT_SERVER_MSG:
      OnServerMsg(notice);
      deliver = false;
      break;
    case DT_SEND_WEB_MSG:
      OnWebCustomerMsg(envelope, notice);
      deliver = false;
      break;
    case DT_RECONNECT_MSG:
      OnReconnectMsg();
      deliver = false;
      break;
    case DT_SWITCH_HOST_MSG:
      OnSwitchHost(notice);
      deliver = false;
      break;
    case DT_BUSINESS_CARD_SET_MSG:
      if (auto* card = dynamic_cast<CKwUserMsg*>(notice->payload)) card->userType = waiterType != 0 ? 1 : -1;
      notice->kind = DT_KW_USER_MSG;
      break;
    default:
      break;
  }
  if (deliver && listener) listener->OnData(*notice);
}

void CNetLayerInterface::OnServerMsg(CNetNotice* notice) {
  auto* message = dynamic_cast<CServer_Msg*>(notice->payload);
  const int code = message ? message->code : -1;
  if (code == 5) {
    loggingOut = true;
    CloseSocketLocked();
  } else if (code == 500) {
    SetConnecting(false);
    RUNLOG(LOG_CRITICAL, "接收到DT_SERVER_MSG需要重新登录的消息！");
    // The receive loop stops before anyone hears of the loss: a line that
    // arrives after it must not be read any more.
    EnterCriticalSection(&socketLock);
    if (connection && connection->Transport()) connection->Transport()->SetStopOnce();
    LeaveCriticalSection(&socketLock);
    const wchar_t text[] = L"登陆认证失效，请重新登录！";
    CErrData lost(text, CONNECT_STATUS_FAILED);
    RaiseNotice(DT_AUTH_LOST, &lost, text);
    return;
  }
  if (listener) listener->OnData(*notice);
}

void CNetLayerInterface::OnWebCustomerMsg(const CInteractiveData& envelope, CNetNotice* notice) {
  // A message without an id cannot be told from another one: it is never
  // taken for a repeat, and never remembered.
  if (!envelope.msg_id.empty()) {
    EnterCriticalSection(&seenIdLock);
    const bool seen = std::find(seenMsgIds.begin(), seenMsgIds.end(), envelope.msg_id) != seenMsgIds.end();
    if (!seen) seenMsgIds.push_back(envelope.msg_id);
    LeaveCriticalSection(&seenIdLock);
    if (seen) return;
  }
  // Without its data object there is nothing to show or keep, and an empty
  // message would be shown: acknowledged, so the server stops offering it.
  if (!envelope.data.isObject()) {
    ConfirmMessage(envelope.msg_id);
    RUNLOG(LOG_ERROR, "customer message without a data object not delivered, msg_id: ", envelope.msg_id);
    return;
  }

  if (auto* message = dynamic_cast<CChat_Msg*>(notice->payload)) {
    CChatPanelInfo& panel = message->panelInfo;
    if (!panel.pin.empty() || !panel.pamsUid.empty()) {
      CUserPanelMsg order;
      order.sid = envelope.sid;
      order.panelKind = 3;
      Json::Value object;
      panel.ToJson(object);
      order.dataText = JsonRule::Write(object);
      RaiseNotice(DT_ORDER_MSG, &order, L"正在咨询的商品信息");
    }
  }
  // The listener (the data centre) stores the message before it returns;
  // only then is the server told it arrived, so a crash in between loses
  // nothing that was acknowledged.
  if (listener) listener->OnData(*notice);
  ConfirmMessage(envelope.msg_id);
}

void CNetLayerInterface::ConfirmMessage(const std::string& msgId) {
  const CProtocolConstTable& table = GetProtocolConstTable();
  CInteractiveData envelope;
  envelope.msg_id = msgId;
  envelope.type = table.confirmMsg;
  envelope.from = GetPin();
  envelope.to = table.serverDomain;
  envelope.datetime = GetCurrentTimeStr();
  envelope.data = msgId;
  SendData(envelope);
}

void CNetLayerInterface::OnReconnectMsg() {
  SetConnecting(false);
  SetLoggedOut(false);
  RUNLOG(LOG_CRITICAL, "接收到DT_RECONNECT_MSG重连成功的消息！");
  const wchar_t text[] = L"重连服务器成功！";
  CErrData resumed(text, CONNECT_STATUS_OK);
  RaiseNotice(DT_AUTH_LOST, &resumed, text);

  const int state = status;
  CWaiter_Presence announced;
  announced.pin = GetPin();
  announced.state = state == 0 ? 3 : state;
  // The server forgot the presence with the old link; suspended unless online.
  if (!announced.pin.empty() && !GetSid().empty()) SendRequest(state == 1 ? 36 : 35);
  RaiseNotice(DT_PRESENCE_WAITER_USER_MSG, &announced, L"客服状态！");
  SetLoginState(true);
  CSimpleData check;
  RaiseNotice(DT_CHECK_ONLINE_STATUS, &check, L"检查在线用户的状态！");
}

void CNetLayerInterface::OnSwitchHost(CNetNotice* notice) {
  auto* change = dynamic_cast<CServerChangeMsg*>(notice->payload);
  if (!change || change->domain.empty()) return;
  EnterCriticalSection(&socketLock);
  if (connection) {
    connection->Connection()->OnSwitchHost(change->domain);
    // The receive loop ends, the session is reported lost, and the reconnect
    // starts at the new host.
    connection->Connection()->CloseSocket();
  }
  LeaveCriticalSection(&socketLock);
}
