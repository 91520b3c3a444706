/*
 * Writes and reads the JSON envelope of a discussion-group line, whose body may arrive as a JSON
 * value or as text.
 */
#include "model/SInteractiveData.h"

#include "app/StringConvert.h"
#include "model/JsonAdapter.h"

void CSInteractiveData::ToJson(Json::Value& object) {
  id = CreateGuidString();
  object["id"] = id;
  if (!aid.empty()) object["aid"] = aid;
  object["from"] = from;
  object["to"] = to;
  object["version"] = version;
  if (!body.isNull()) object["body"] = body;
  object["type"] = type;
}

void CSInteractiveData::FromJson(const Json::Value& value) {
  id = JsonRule::Text(value, "id");
  type = JsonRule::Text(value, "type");
  aid = JsonRule::Text(value, "aid");
  from = JsonRule::Text(value, "from");
  to = JsonRule::Text(value, "to");
  const Json::Value& member = JsonRule::Member(value, "body");
  if (member.isString()) {
    Json::Value parsed;
    // Text that does not parse leaves the body untouched, so a fresh envelope keeps its null body.
    if (JsonRule::ParseText(member, parsed)) body = std::move(parsed);
  } else {
    body = member;
  }
}
