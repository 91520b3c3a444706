/*
 * Converts the first-message reply to and from JSON, passing true as the fallback for "enable"
 * when reading.
 */
#include "model/ReplySettings.h"

#include "model/JsonAdapter.h"

using namespace JsonRule;

void CFirstMsgReply::ToJson(Json::Value& object) {
  object["enable"] = enable;
  object["message"] = message;
}

void CFirstMsgReply::FromJson(const Json::Value& value) {
  enable = BoolOrDefault(value, "enable", true);
  message = Text(value, "message");
}
