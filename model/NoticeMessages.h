// Records of the server family for personal info, orders, unified notices,
// server switches, personal cards, the message manager, shop queues,
// evaluations, feedback, the online search and the plug-in list, with the
// fillers that read the received ones from their envelopes.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/ChatMessages.h"
#include "model/InteractiveData.h"
#include "model/JsonSerializable.h"

// One colleague's avatar.
class CWaiterPersonalInfo : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string avatar;
  std::string pin;
  bool sex = false;
};

class COrderMsg : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string message_id;
  std::string venderid;
  std::string time;
  int type = 0;
  std::string content;
  std::string orderId;
  std::string handle_pin;
};

class CUniformNotice : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string title;
  std::string content;
  std::string receiver;
  std::string time;
  int source = 0;
  int type = 0;
  std::string buzid;
  std::string extend;
  std::string url;
};

class CServerChangeMsg : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string domain;
};

// The card of a customer ("pin") or of a staff member ("erp"); a value with
// both reads as a staff card.
class CKwUserMsg : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string pin;
  std::string email;
  std::string phone;
  std::string nickname;
  std::string avatar;
  std::string name;
  int uclass = 0;
  int sex = 0;
  std::string grade;
  std::string birthday;
  std::string uaddr;
  int userType = 0;
  std::string staffTitle;
  std::string department;
  std::string landline;
  std::string typeName;
};

// Session list of the message manager: request and answer.
class CMsgManagerList : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  std::string rawData;  // the "data" text of a failed answer
  int code = 0;
  int cType = 0;
  int index = 0;
  int pageSize = 0;
  std::vector<std::string> items;
};

class CMsgManagerMsgRecord : public IJsonSerializable {
 public:
  void ToJson(Json::Value& object) override;
  // "pid" is always "0"; the sender flag arrives as "servicesend".
  void FromJson(const Json::Value& value) override;

  std::string content;
  std::string created;
  std::string waiter;
  std::string customer;
  std::string pid;
  std::string sid;
  int waiterSend = 0;
  int channel = 0;
};

// History of the message manager: request and answer; "mType" chooses what
// "data" holds.
class CMsgManagerMsg : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  std::string rawData;
  int code = 0;
  int mType = 0;
  std::string toPin;
  std::string beginTime;
  std::string endTime;
  int mSource = -2;  // -2: not sent, and no "version" either
  std::vector<CMsgManagerMsgRecord> records;
  std::vector<CNoticeMsg> notices;
  std::vector<CTransfer_Msg> transfers;
  std::vector<COrderMsg> orders;
};

class CEvaluateMsg : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string backMsg;
  std::string customer;
};

class CQueueMsg : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string groupId;
  int queuingNum = 0;
  std::string waiter;
};

// The feedback message; only sent.
class CSuggestMsg : public IJsonSerializable {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value&) override {}

  std::string cname;
  std::string advicePin;
  int csex = -1;
  std::string cphone;
  std::string cemail;
  std::string adviceContent;
  std::wstring adviceContentText = L"来自OsteroPC客户端的意见反馈";
  int from = 12;
};

class CSearchWaiter : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string name;
  std::string nickName;
  std::string group;
  std::string userName;
  int level = 0;
  int seq = 0;
};

class CSearchStaff : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string name;
  std::string group;
  std::string erp;
  std::string title;
  std::string picture;
};

class CSearchVender : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string name;
  int venderId = 0;
  int groupId = 0;
  std::string group;
};

class CSearchResult : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::vector<CSearchWaiter> waiters;
  std::vector<CSearchVender> venders;
  std::vector<CSearchStaff> staffs;
  int code = 0;
};

// States of the accounts a search found: (account, state) pairs.
class CSearchStatusResult : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::vector<std::pair<std::string, int>> waiterStates;
  std::vector<std::pair<std::string, int>> staffStates;
};

class CPluginInfo : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string categoryName;
  int categoryId = 0;
  std::string serialNo;
  std::string name;
  std::string logo;
  std::string publisher;
  std::string date;
  std::string version;
  std::string summary;
  std::string url;
  std::string type;
  int def = 0;
};

// The plug-ins the user chose, kept as a setting.
class CSelectedPluginList {
 public:
  bool ok = false;
  std::vector<std::string> ids;
};

// List payloads.
class CQueueMsgList : public CSubData {
 public:
  std::vector<CQueueMsg> items;
};

class CPersonalInfoResult : public CSubData {
 public:
  int code = 0;
  std::vector<CWaiterPersonalInfo> infos;
};

class CPluginInfos : public CSubData {
 public:
  std::vector<CPluginInfo> items;
};

// "waiter_personal_info".
void ReadPersonalInfo(const CInteractiveData& envelope, CPersonalInfoResult& result);
// "get_queuing_num": only a non-empty array adds queues.
void ReadQueueList(const CInteractiveData& envelope, CQueueMsgList& list);
// "evaluate_request": the server's answer shown as a chat message.
void FillEvaluateResult(const CInteractiveData& envelope, CChat_Msg& msg, const Json::Value& data);
// "business_card_set".
void ReadBusinessCard(CKwUserMsg& card, const Json::Value& data);

// Plug-ins whose version is "-1" are withdrawn and left out.
void ParsePluginList(CPluginInfos& list, const Json::Value& answer);
// {"PLUGINS":[ids]} as one compact line.
void WritePluginListJson(const CSelectedPluginList& list, std::string& out);
void ReadPluginListJson(CSelectedPluginList& list, const std::string& text);
