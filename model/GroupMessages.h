// Records of the discussion-group family: the authentication and its result,
// groups, members and rosters, group chat and files, invitations, removals,
// failures and presence. Received records are read from an envelope's
// "body"; the sent ones write into it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "model/ChatMessages.h"
#include "model/JsonSerializable.h"
#include "model/SInteractiveData.h"

// The body of the "auth" envelope; only sent.
class CAuthMessage : public IJsonSerializable {
 public:
  // "token" carries the password cipher of `token`, never the plain text.
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value&) override {}

  std::string token;
  std::string clientVersion;
  std::string clientType;
  std::string clientKind;
  std::string presence;
};

class CAuthResult : public IJsonSerializable, public CSubData {
 public:
  CAuthResult();
  void ToJson(Json::Value&) override {}
  // An unknown waiter type or level text (case matters) gives 0.
  void FromJson(const Json::Value& value) override;

  std::string datatime;
  std::string envAid;  // the group protocol's session id
  std::string envTo;   // the logged-in account
  int waiterType = 0;
  int waiterLevel = 0;

 private:
  std::map<std::string, int> waiterTypes_;
  std::map<std::string, int> waiterLevels_;
};

class CFailureMsg : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  int code = 0;
  std::string msg;
};

class CDiscussGroupInfo : public IJsonSerializable, public CSubData {
 public:
  // Only the non-empty texts; "max" and "created" never.
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;
  // Writes the member "group" of `object` with "gid", "name", "intro" and
  // "kind", empty ones included; an empty `kind` becomes the default kind,
  // in this record too.
  void ToGroupJson(Json::Value& object);

  std::string gid;
  std::string name;
  int max = 100;
  std::string kind;
  std::string intro;
  std::string notice;
  std::string approvalRule;
  std::string owner;
  std::string created;
};

class CDiscussDroupInfoList : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::vector<CDiscussGroupInfo> groups;
};

class CRosterInfo : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string uid;
  std::string nickname;
  std::string avatar;
  std::string sex;
  std::string kind;
};

class CGroupRosterInfo : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  CRosterInfo user;
  std::string namecard;
};

class CGroupRosterList : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  std::string gid;
  int ver = 0;
  std::vector<CGroupRosterInfo> items;
};

class CRosterChangeMsg : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string gid;
  int ver = 0;
  CRosterInfo user;
  std::string namecard;
  int labelId = 0;
};

class CGroupRosterDelete : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  // Of "user" only the "uid" is read.
  void FromJson(const Json::Value& value) override;

  std::string gid;
  int ver = 0;
  CRosterInfo user;
  bool isSelf = false;
};

class CGroupMemberInviteMsg : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  CDiscussGroupInfo group;
  std::string invitation;
  std::vector<std::string> invitees;  // empty entries are not sent
  std::string datetime;
};

class CGroupChatMsg : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  std::string gid;
  double mid = 0;
  std::string datetime;
  std::string content;
  std::string font;   // font code, decimal text
  int fontsize = 0;
  std::string color;  // 0x00BBGGRR, decimal text
  std::string history;
  std::string sender;
  CMessageJson json;  // the form the chat windows show
};

class CGroupChatFileMsg : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  std::string gid;
  double mid = 0;
  std::string datetime;
  std::string name;
  int size = 0;
  std::string type;
  std::string url;
  std::string desc;
  std::string history;
  std::string sender;
};

class CKickMsg : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::string envTo;
  std::string gid;
};

class CPresenceMsg : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  std::string presence;
  std::string action;
  std::string desc;
  std::string sender;
};

// Fillers from a received envelope; a null body leaves the record as it is.
void FillAuthResult(const CSInteractiveData& envelope, CAuthResult& result);
void FillGroupChatMsg(const CSInteractiveData& envelope, CGroupChatMsg& msg);
void FillGroupChatFileMsg(const CSInteractiveData& envelope, CGroupChatFileMsg& msg);
void FillPresenceMsg(const CSInteractiveData& envelope, CPresenceMsg& msg);
void FillKickMsg(const CSInteractiveData& envelope, CKickMsg& msg);

// Content, font name, size and colour bytes of a group message in the chat
// body's form; a font code outside the font list takes the first font.
void DeriveGroupChatBody(CGroupChatMsg& msg);
