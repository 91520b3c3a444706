// Records of the login and its answers, the organisation tree, black list,
// storage settings, skill groups, presence, one-value results and the
// version check.
#pragma once

#include <string>
#include <vector>

#include "model/InteractiveData.h"
#include "model/JsonSerializable.h"

// The login request of the last login. Its JSON carries the credentials only
// inside the encrypted "digest".
class CUserLoginInfo : public IJsonSerializable {
 public:
  CUserLoginInfo(const std::string& pin, const std::string& password, int state, const std::string& version,
                 bool checkVersion, bool connectFlag);
  // `digest` is computed anew by every ToJson, so a copy starts without it.
  CUserLoginInfo(const CUserLoginInfo& other);
  CUserLoginInfo& operator=(const CUserLoginInfo& other) = default;

  // Shortens a pin over 32 bytes to 30 and computes `digest` before writing.
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  std::string sid;
  std::string authType = "normal";
  int state = 0;
  std::string pin;
  std::string pwd;
  std::string version;
  bool checkVersion = false;
  bool connectFlag = false;
  std::string digest;
};

// One contact of an organisation group.
class CUser : public IJsonSerializable {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  int id = 0;
  std::string pin;
  std::string nickname;
  int presence = 0;
  int type = 0;
  std::string sid;
  std::string status;
  bool gender = false;
  std::string imgurl;
};

// One organisation group with its contacts and sub-groups.
class CInit_Data : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::vector<CUser> users;
  int groupid = 0;
  std::vector<CInit_Data> group;
  std::string groupname;
  std::string groupType;
};

// The waiter identity inside a login answer.
class CWaiterInfo : public IJsonSerializable {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  int leader = 0;
  std::string sid;
  int serviceType = 0;
  std::string pin;
  std::string digest;
  std::string imgurl;
};

class CLoginBackInfo : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  int code = 0;
  std::string info;
  CWaiterInfo data;
  // Filled by the login sequence when the version check offers an update.
  std::string newVersion;
  int forceUpdate = 0;
};

// Session data handed from the login thread to the connect step.
class CLoginSuccessInfo : public IJsonSerializable {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  std::string pin;
  std::string sid;
  std::string version;
  int state = -1;
  int loginFlag = 1;
  std::string password;
};

// One black-listed customer; kept apart from IJsonSerializable on purpose.
class CBlackUser {
 public:
  virtual void ToJson(Json::Value& object);
  virtual void FromJson(const Json::Value& value);

  std::string pin;
  std::string nickname;
};

// Storage-service settings; the constructor holds the built-in set.
class CBrixa_Config : public IJsonSerializable, public CSubData {
 public:
  CBrixa_Config();
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string brixaHostName;
  std::string brixaTimeout;
  std::string brixaSercretkey;
  std::string brixaAccessKey;
  std::string brixaFileBucketName;
  std::string brixaImgBucketName;
};

// One skill group (a transfer target).
class CKwGroup : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  int groupId = -1;
  std::string groupName;
  int status = -1;
  std::string workTime;
};

// Presence of one web customer: the data maps pins to flags; the record keeps
// the last pin in key order.
class CUser_Presence : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string pin;
  bool online = false;
};

// Presence of a colleague or of the waiter himself.
class CWaiter_Presence : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string pin;
  std::string statusText;
  int subState = 0;
  int state = 0;
};

// A one-value result: the data value itself as text.
class CSimpleData : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string value;
};

class CVersionChkResult : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  int code = 400;
  std::string url;
  std::string info;
  std::string version;
};

// List payloads.
class CUserGroup : public CSubData {
 public:
  std::vector<CInit_Data> items;
};

class CBlackList : public CSubData {
 public:
  std::vector<CBlackUser> items;
};

class CKwGroupList : public CSubData {
 public:
  std::vector<CKwGroup> items;
};

void ReadUserGroups(const CInteractiveData& envelope, CUserGroup& list);
void ReadBlackList(const CInteractiveData& envelope, CBlackList& list);
void ReadKwGroupList(const CInteractiveData& envelope, CKwGroupList& list);

// "presence_waiter_user": the status text "%d|%d:%s" gives state, sub-state
// and "[" + word + "]".
void FillWaiterPresence(CWaiter_Presence& presence, const CInteractiveData& envelope);
// "waiter_state": the pin is the envelope's addressee, the data the state.
void FillWaiterState(const CInteractiveData& envelope, CWaiter_Presence& presence);
