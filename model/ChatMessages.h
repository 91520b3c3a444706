// Records of chat messages (web customer and colleague), server notices,
// transfers and single notices, with the fillers that build the received
// ones from their envelopes.
#pragma once

#include <string>
#include <vector>

#include "model/InteractiveData.h"
#include "model/JsonSerializable.h"
#include "model/PanelMessages.h"

// Message flags: one value at a time, each assignment replaces the last.
enum EMessageFlag : int {
  MF_SHAKE = 0x1,
  MF_TRANSFER_IN = 0x100,
  MF_TRANSFER_OUT = 0x1000,
  MF_HISTORY = 0x10000,
  MF_LEAVE_MSG = 0x100000,
  MF_HISTORY_SENDER = 0x1000000,
  MF_REFERRED = 0x10000000,
  MF_SEND_FAILED = 0x11100000,
};

// The body of a chat message. Colours, font and size travel as texts; after
// reading, `F` holds the font's name instead of its code.
class CMessageJson : public IJsonSerializable {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  std::string D;
  std::string R = "0";
  std::string G = "0";
  std::string B = "0";
  std::string F = "0";
  std::string S = "15";
  int flags = 0;
};

// A colleague's chat message.
class CMessageInfo : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  std::string FromUserID;
  std::string FromUserName;
  std::string SendDataTime;
  int FromUserType = 0;
  CMessageJson json;
};

// One web customer's chat message.
class CChat_Msg : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  std::string msgtext;  // set by the sender: the body's compact JSON text
  CMessageInfo info;    // read when "msgtext" is an object
  CMessageJson json;    // read when "msgtext" holds JSON text
  int pid = 0;
  CChatPanelInfo panelInfo;
  std::string envSid;
  std::string envFrom;
  std::string envTo;
  std::string envDatetime;
  int referNum = 0;
  // Set by the data centre once the message is in the local store, which
  // happens before the network layer acknowledges it: whoever shows the
  // message must not store it again. `storedDownloadTask` is the stored
  // record's picture download (-1: none).
  bool stored = false;
  int storedDownloadTask = -1;
};

// A server notice.
class CServer_Msg : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  int code = -1;
  std::string msgtext = "接受服务器消息异常！";
};

// One line of a transfer history.
class CTransfer_Msg : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  int wid = 0;
  std::string sender;
  std::string content;
  std::string created;
  int referNum = 0;
};

// A transfer request; only sent.
class CTransferUserInfo : public IJsonSerializable {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value&) override {}

  std::string webpin;
  std::string toserverpin;
  std::string fromServerpin;
  std::string sid;
  int pid = 0;
  std::string reason;
  int fromOrgId = 0;
  int toOrgId = 0;
};

// Details of a transfer inside a transfer message's "msgtext".
class CTransferInformation : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string d;    // the action code
  std::string f;    // the colleague who transferred
  std::string fN;
  std::string r;    // the reason
  std::string pin;  // the customer
};

class CNoticeMsg : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string createdTime;
  int noticeId = 0;
  int noticeLogId = 0;
  int outNoticeId = -1;
  std::string receiver;
  std::string summary;
  std::string title;
  int type = 0;
  std::string url;
};

// A transfer history: one chat message per line.
class CTransfer_MsgList : public CSubData {
 public:
  std::vector<CChat_Msg> items;
};

// "send_web_msg", "leave_msg" and "system_chat_msg".
void FillWebChatMsg(CChat_Msg& msg, const CInteractiveData& envelope);
// "send_sts_msg".
void FillColleagueMsg(CMessageInfo& msg, const CInteractiveData& envelope);
// "transfer_old_msg".
void FillTransferHistory(CTransfer_MsgList& list, const CInteractiveData& envelope);
