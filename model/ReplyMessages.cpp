/*
 * Reads and writes welcome and reply settings as JSON and collects changed reply sections into one
 * request. Begin has to come first, as it creates the pending request. Each Add method then turns
 * its section into JSON, and Append stores that as text in a profile with a type number, so a
 * section travels as JSON text inside JSON. Without a pending request the Add methods do nothing.
 */
#include "model/ReplyMessages.h"

#include "model/JsonAdapter.h"

using namespace JsonRule;

namespace {

// The element starts as an object, so a record that writes nothing still appears as {}. The array
// may be null on entry: the first append turns it into an array.
void AppendRecord(Json::Value& array, IJsonSerializable& record) {
  Json::Value element(Json::objectValue);
  record.ToJson(element);
  array.append(element);
}

// Appends each record's object to the array `key`; null when there are none.
template <class C>
void PutArrayOrNull(Json::Value& object, const char* key, std::vector<C>& records) {
  // This lookup creates the member, which is why the key exists as null even without records. An
  // array already stored there is kept and extended.
  Json::Value& array = object[key];
  for (C& record : records) AppendRecord(array, record);
}

}  // namespace

void CQelWelcomeUnit::ToJson(Json::Value& object) {
  object["content"] = content;
  object["enable"] = enable;
}

void CQelWelcomeUnit::FromJson(const Json::Value& value) {
  content = Text(value, "content");
  // A missing flag counts as enabled for a single unit, but as disabled for the whole welcome
  // below.
  enable = BoolOrDefault(value, "enable", true);
}

void CQelWelcome::ToJson(Json::Value& object) {
  object["enable"] = enable;
  PutArrayOrNull(object, "profile", profile);
}

void CQelWelcome::FromJson(const Json::Value& value) {
  enable = BoolOrDefault(value, "enable", false);
  const Json::Value& member = Member(value, "profile");
  if (member.isString()) {
    Json::Value parsed;
    // The list may also arrive as a string holding JSON; if that doesn't parse, profile stays as
    // it was.
    if (Parse(member.asString(), parsed)) ListOf(parsed, profile);
  } else {
    ListOf(member, profile);
  }
}

void CQelWelcomeGetAndSet::ToJson(Json::Value& object) {
  Json::Value section(Json::objectValue);
  welcome.ToJson(section);
  object["welcome"] = section;
  object["resultCode"] = resultCode;
  object["pin"] = pin;
}

void CQelWelcomeGetAndSet::FromJson(const Json::Value& value) {
  ObjectOrText(value, "welcome", welcome);
  IntOrText(value, "resultCode", resultCode);
  pin = Text(value, "pin");
}

void CQuickReplyModel::FromJson(const Json::Value& value) {
  IntOrText(value, "resultCode", resultCode);
  ObjectOrText(value, "sayHello", sayHello);
  ObjectOrText(value, "autoReplyProfile", autoReplyProfile);
  ObjectOrText(value, "preparedReplyProfile", preparedReplyProfile);
}

void CReplyProfile::ToJson(Json::Value& object) {
  object["type"] = type;
  object["itemSequence"] = itemSequence;
}

void CReplyProfileRequest::ToJson(Json::Value& object) {
  object["pin"] = pin;
  // The key is looked up only inside the loop, so an empty list leaves "syncList" out altogether
  // instead of writing null.
  for (CReplyProfile& profile : syncList) AppendRecord(object["syncList"], profile);
}

void CItemAction::ToJson(Json::Value& object) {
  object["id"] = id;
  object["item"] = item;
  object["action"] = action;
  // Creates the key as null, which is what an item without children sends. With hasChildren set it
  // becomes an array, [] if there are no entries, and PutArrayOrNull then extends that array.
  Json::Value& children = object["childrenActions"];
  if (!hasChildren) return;
  children = Json::Value(Json::arrayValue);
  PutArrayOrNull(object, "childrenActions", childrenActions);
}

void CLeaveReplyItemAction::ToJson(Json::Value& object) {
  object["enable"] = enable;
  object["index"] = index;
  PutArrayOrNull(object, "autoList", autoList);
}

void CSettingReplysResponse::FromJson(const Json::Value& value) {
  // The form of "data" decides where the result is read: from inside the parsed text if it is a
  // string, from the enclosing value if it is an object. In other cases, and when the text doesn't
  // parse, both fields keep their values.
  const Json::Value& data = Member(value, "data");
  if (data.isString()) {
    Json::Value parsed;
    if (!Parse(data.asString(), parsed)) return;
    resultCode = Int(parsed, "resultCode");
    message = Text(parsed, "message");
  } else if (IsObject(data)) {
    resultCode = Int(value, "resultCode");
    message = Text(value, "message");
  }
}

// Returns string literals, so the pointer stays valid and must not be freed. An unknown change
// type reads as "NONE".
const char* ReplyActionName(int changeType) {
  switch (changeType) {
    case RCT_ADDED:
      return "ADD";
    case RCT_DELETED:
      return "DEL";
    case RCT_UPDATED:
      return "UPD";
    case RCT_CHILDREN_CHANGED:
      return "CHILD";
    default:
      return "NONE";
  }
}

// Calling it again discards the sections gathered so far.
void CReplyProfileBuilder::Begin() { pending_ = std::make_unique<CReplyProfileRequest>(); }

// Needs a pending request; the Add methods check for one before they call it.
void CReplyProfileBuilder::Append(int type, const Json::Value& section) {
  CReplyProfile profile;
  profile.type = type;
  profile.itemSequence = Write(section);
  pending_->syncList.push_back(profile);
}

// True doesn't mean that a section was added: the result is the same when no request is pending.
bool CReplyProfileBuilder::AddFirstMsgReply(const CFirstMsgReply& reply) {
  if (!pending_) return true;
  // ToJson isn't const, so it runs on a copy of the caller's reply.
  CFirstMsgReply section = reply;
  Json::Value object(Json::objectValue);
  section.ToJson(object);
  Append(RPT_FIRST_MSG, object);
  return true;
}

bool CReplyProfileBuilder::AddLeaveReply(const CLeaveReply& reply) {
  if (!pending_) return true;
  CLeaveReplyItemAction section;
  section.enable = reply.enable;
  section.index = reply.index;
  for (const CFastReplyMessage& phrase : reply.msgSequence) {
    CItemAction item;
    item.id = phrase.id;  // kept even for an added phrase
    item.item = phrase.message;
    item.action = ReplyActionName(phrase.ChangeType);
    section.autoList.push_back(item);
  }
  Json::Value object(Json::objectValue);
  section.ToJson(object);
  Append(RPT_LEAVE_MSG, object);
  return true;
}

bool CReplyProfileBuilder::AddFastReplyGroups(const std::vector<CFastReplyGroup>& groups) {
  if (!pending_) return true;
  // The server numbers what is added, so added items go out with id 0.
  auto makeItem = [](int id, const std::string& text, int changeType) {
    CItemAction item;
    item.action = ReplyActionName(changeType);
    // A phrase with id 7 goes out as 0 with "ADD" when it is new, but as 7 with "UPD" when it was
    // updated.
    item.id = changeType == RCT_ADDED ? 0 : id;
    item.item = text;
    return item;
  };
  Json::Value array;  // stays null, written "null", when there are no groups
  for (const CFastReplyGroup& group : groups) {
    CItemAction item = makeItem(group.id, group.name, group.ChangeType);
    // Set even for a group without phrases, so that it sends [] and not null.
    item.hasChildren = true;
    // Nothing is filtered: unchanged phrases and groups are sent as well, and each phrase carries
    // its own action, independent of its group's.
    for (const CFastReplyMessage& phrase : group.msgList)
      item.childrenActions.push_back(makeItem(phrase.id, phrase.message, phrase.ChangeType));
    AppendRecord(array, item);
  }
  Append(RPT_QUICK_REPLY_GROUPS, array);
  return true;
}
