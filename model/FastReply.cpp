/*
 * Reads reply groups with their nested phrases and writes single phrases back. `key` and a group's
 * `ChangeType` take no part in the JSON, so reading leaves them as they were.
 */
#include "model/FastReply.h"

#include "model/JsonAdapter.h"

using namespace JsonRule;

void CFastReplyMessage::ToJson(Json::Value& object) {
  object["id"] = id;
  object["message"] = message;
  object["ChangeType"] = ChangeType;
}

void CFastReplyMessage::FromJson(const Json::Value& value) {
  IntOrText(value, "id", id);
  message = Text(value, "message");
}

void CFastReplyGroup::FromJson(const Json::Value& value) {
  IntOrText(value, "id", id);
  name = Text(value, "name");
  List(value, "msgList", msgList);
}

void CFastReply::FromJson(const Json::Value& value) { List(value, "groupList", groupList); }
