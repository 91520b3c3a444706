// Automatic replies kept on the server: the shop welcome, the reply settings
// it sends, and the synchronisation request that carries the waiter's
// changes back, built by CReplyProfileBuilder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/FastReply.h"
#include "model/JsonSerializable.h"
#include "model/LeaveReply.h"
#include "model/ReplySettings.h"

class CQelWelcomeUnit : public IJsonSerializable {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  std::string content;
  bool enable = false;
};

class CQelWelcome : public IJsonSerializable {
 public:
  // "profile" is null when there are no units.
  void ToJson(Json::Value& object) override;
  // "profile" may be an array, one unit, or either as JSON text.
  void FromJson(const Json::Value& value) override;

  bool enable = false;
  std::vector<CQelWelcomeUnit> profile;
};

// Answer of "qel_welcome_get" and "qel_welcome_set".
class CQelWelcomeGetAndSet : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  CQelWelcome welcome;
  int resultCode = 0;
  std::string pin;
};

// Payload of "setting_reply_list"; each section may arrive as JSON text.
class CQuickReplyModel : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  int resultCode = 0;
  CFirstMsgReply sayHello;
  CLeaveReply autoReplyProfile;
  CFastReply preparedReplyProfile;
};

enum EReplyProfileType : int {
  RPT_FIRST_MSG = 1,
  RPT_LEAVE_MSG = 2,
  RPT_QUICK_REPLY_GROUPS = 3,
};

// One changed section; the server parses `itemSequence` a second time.
class CReplyProfile : public IJsonSerializable {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value&) override {}

  int type = 0;
  std::string itemSequence;
};

class CReplyProfileRequest : public IJsonSerializable {
 public:
  // "syncList" only when some section changed.
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value&) override {}

  std::string pin;
  std::vector<CReplyProfile> syncList;
};

class CItemAction : public IJsonSerializable {
 public:
  // "childrenActions": null without children, [] for a group without phrases.
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value&) override {}

  int id = 0;
  std::string item;
  std::string action;
  bool hasChildren = false;
  std::vector<CItemAction> childrenActions;
};

class CLeaveReplyItemAction : public IJsonSerializable {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value&) override {}

  bool enable = false;
  int index = 0;
  std::vector<CItemAction> autoList;
};

// Answer of the synchronisation; its values may sit in a "data" text.
class CSettingReplysResponse : public IJsonSerializable, public CSubData {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  int resultCode = 0;
  std::string message;
};

// "ADD", "DEL", "UPD", "CHILD", or "NONE" for an unchanged item.
const char* ReplyActionName(int changeType);

// Turns the changed sections of a commit into the pending request that the
// sending thread takes. Runs on the UI thread; the caller must not begin a
// new request while a sending thread has yet to take the previous one.
class CReplyProfileBuilder {
 public:
  explicit CReplyProfileBuilder(std::unique_ptr<CReplyProfileRequest>& pending) : pending_(pending) {}

  void Begin();
  // Each returns true, and does nothing when no request was begun.
  bool AddFirstMsgReply(const CFirstMsgReply& reply);
  bool AddLeaveReply(const CLeaveReply& reply);
  bool AddFastReplyGroups(const std::vector<CFastReplyGroup>& groups);

 private:
  void Append(int type, const Json::Value& section);

  std::unique_ptr<CReplyProfileRequest>& pending_;
};
