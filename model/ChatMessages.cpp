/*
 * Moves chat messages between JSON and their structs, and turns received envelopes into messages.
 * The Fill functions start from an envelope and read its data first; those for web chats and
 * transfer history then add session, sender, receiver and time. CMessageJson::FromJson sets the
 * flags that FillWebChatMsg switches on, so reading has to come before the text is rewritten.
 */
#include "model/ChatMessages.h"

#include "model/JsonAdapter.h"
#include "model/ProtocolConstTable.h"

using namespace JsonRule;

namespace {

// Compared with the whole text, byte for byte, so these literals must be compiled in the encoding
// the JSON text arrives in.
const char* const kShake = "#A_振动";
const char* const kTransferIn = "#A_转接";
const char* const kTransferOut = "#A_转接-o";

}  // namespace

void CMessageJson::ToJson(Json::Value& object) {
  object["D"] = D;
  object["R"] = R;
  object["G"] = G;
  object["B"] = B;
  object["F"] = F;
  object["S"] = S;
}

void CMessageJson::FromJson(const Json::Value& value) {
  auto readStyle = [&] {
    TextOrInt(value, "R", R);
    TextOrInt(value, "G", G);
    TextOrInt(value, "B", B);
    TextOrInt(value, "F", F);
    TextOrInt(value, "S", S);
  };
  if (HasMember(value, "D")) {
    D = Text(value, "D");
    if (D == kShake) {
      // A shake skips readStyle, so empty colours, font and size get the defaults below.
      flags = MF_SHAKE;
    } else {
      readStyle();
    }
  }
  // The lower-case form is read second and replaces D when both are present.
  if (HasMember(value, "d")) {
    D = Text(value, "d");
    if (D == kTransferIn) {
      flags = MF_TRANSFER_IN;
    } else if (D == kTransferOut) {
      flags = MF_TRANSFER_OUT;
    }
    readStyle();
  }

  for (std::string* colour : {&R, &G, &B}) {
    if (colour->empty()) *colour = "255";
  }
  const CProtocolConstTable& table = GetProtocolConstTable();
  // F comes in as an index and leaves as a font name, so a later ToJson writes the name. A missing
  // or out-of-range index falls back to font 0.
  int font = F.empty() ? 0 : DecimalToInt(F);
  if (font < 0 || font >= CProtocolConstTable::kFontCount) font = 0;
  F = table.fontNames[font];
  if (S.empty()) S = "15";
}

void CMessageInfo::ToJson(Json::Value& object) {
  object["FromUserID"] = FromUserID;
  object["FromUserName"] = FromUserName;
  object["SendDataTime"] = SendDataTime;
  object["FromUserType"] = FromUserType;
  Json::Value body(Json::objectValue);
  json.ToJson(body);
  object["Message"] = body;
}

void CMessageInfo::FromJson(const Json::Value& value) {
  // Without the wrapper the object itself is taken as the message body, and the sender fields keep
  // their values.
  if (!HasMember(value, "Message")) {
    json.FromJson(value);
    return;
  }
  FromUserID = Text(value, "FromUserID");
  FromUserName = Text(value, "FromUserName");
  SendDataTime = Text(value, "SendDataTime");
  FromUserType = Int(value, "FromUserType");
  ObjectOrText(value, "Message", json);
}

void CChat_Msg::ToJson(Json::Value& object) {
  object["msgtext"] = msgtext;
  object["pid"] = pid;
  Json::Value panel;  // stays null when the panel writes nothing
  panelInfo.ToJson(panel);
  object["chatinfo"] = panel;
}

void CChat_Msg::FromJson(const Json::Value& value) {
  referNum = Int(value, "referNum");
  const Json::Value& product = Member(value, "pid");
  pid = product.isString() ? DecimalToInt(product.asString()) : Int(product);

  const Json::Value& text = Member(value, "msgtext");
  // The two forms fill different members: JSON inside a string goes to `json`, an object goes to
  // `info`. A string that does not parse leaves `json` as it was.
  if (text.isString()) {
    Json::Value parsed;
    if (ParseText(text, parsed)) json.FromJson(parsed);
  } else if (IsObject(text)) {
    info.FromJson(text);
  }
  ObjectOrText(value, "chatinfo", panelInfo);
}

void CServer_Msg::FromJson(const Json::Value& value) {
  IntOrText(value, "code", code);
  msgtext = Text(value, "msgtext");
}

void CTransfer_Msg::FromJson(const Json::Value& value) {
  IntOrText(value, "wid", wid);
  sender = Text(value, "sender");
  content = Text(value, "content");
  created = Text(value, "created");
}

void CTransferUserInfo::ToJson(Json::Value& object) {
  object["webpin"] = webpin;
  object["toserverpin"] = toserverpin;
  object["fromServerpin"] = fromServerpin;
  object["sid"] = sid;
  object["pid"] = pid;
  object["reason"] = reason;
  object["fromOrgId"] = fromOrgId;
  object["toOrgId"] = toOrgId;
}

void CTransferInformation::FromJson(const Json::Value& value) {
  d = Text(value, "d");
  f = Text(value, "f");
  fN = Text(value, "fN");
  r = Text(value, "r");
  pin = Text(value, "pin");
}

void CNoticeMsg::FromJson(const Json::Value& value) {
  createdTime = Text(value, "createdTime");
  IntOrText(value, "noticeId", noticeId);
  IntOrText(value, "noticeLogId", noticeLogId);
  IntOrText(value, "outNoticeId", outNoticeId);
  receiver = Text(value, "receiver");
  summary = Text(value, "summary");
  title = Text(value, "title");
  IntOrText(value, "type", type);
  url = Text(value, "url");
}

void FillWebChatMsg(CChat_Msg& msg, const CInteractiveData& envelope) {
  // The body's FromJson sets flags but does not clear them, so msg has to come in fresh, or an old
  // flag could choose the case below.
  msg.FromJson(envelope.data);
  CMessageJson& body = msg.json;
  switch (body.flags) {
    case MF_SHAKE:
      body.D = envelope.from + "震了您一下!";
      break;
    case MF_TRANSFER_IN:
    case MF_TRANSFER_OUT: {
      CTransferInformation transfer;
      // msgtext is read a second time because CMessageJson::FromJson does not take f, pin and r,
      // which the transfer-in sentence needs.
      ObjectOrText(envelope.data, "msgtext", transfer);
      if (body.flags == MF_TRANSFER_IN) {
        body.D = "您的同事" + transfer.f + "将客户" + transfer.pin + "转接给您！转接原因：" + transfer.r;
      } else {
        body.D = "您将客户" + envelope.from + "成功转给其他同事！";
      }
      break;
    }
    case 0:
      // Reached when the text was neither a shake nor a transfer, so those keep their own flag
      // whatever the envelope type.
      if (envelope.type == GetProtocolConstTable().leaveMsg) body.flags = MF_LEAVE_MSG;
      break;
  }
  // Replaces whichever flag was set above, while the rewritten text stays: a shake with referNum 1
  // keeps its sentence but carries MF_REFERRED.
  if (msg.referNum > 0) body.flags = MF_REFERRED;
  msg.envSid = envelope.sid;
  msg.envFrom = envelope.from;
  msg.envTo = envelope.to;
  msg.envDatetime = envelope.datetime;
}

void FillColleagueMsg(CMessageInfo& msg, const CInteractiveData& envelope) {
  Json::Value parsed;
  // Text that does not parse leaves msg unchanged, and nothing else of the envelope is copied.
  if (Parse(Text(envelope.data, "msgtext"), parsed)) msg.FromJson(parsed);
}

void FillTransferHistory(CTransfer_MsgList& list, const CInteractiveData& envelope) {
  std::vector<CTransfer_Msg> lines;
  ListOf(envelope.data, lines);
  for (const CTransfer_Msg& line : lines) {
    CChat_Msg msg;
    // Filled directly, without CMessageJson::FromJson, so that method's colour, font and size
    // defaults are not applied.
    msg.json.D = line.content;
    msg.json.flags = line.sender == envelope.from ? MF_HISTORY_SENDER : MF_HISTORY;
    msg.referNum = line.referNum;
    msg.pid = line.wid;
    msg.envSid = envelope.sid;
    // Each line keeps its own sender and time, while session and receiver come from the envelope.
    msg.envFrom = line.sender;
    msg.envTo = envelope.to;
    msg.envDatetime = line.created;
    list.items.push_back(std::move(msg));
  }
}
