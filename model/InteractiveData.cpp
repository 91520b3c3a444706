#include "model/InteractiveData.h"

#include "model/JsonAdapter.h"

void CInteractiveData::ToJson(Json::Value& object) {
  object["msg_id"] = msg_id;
  object["type"] = type;
  object["from"] = from;
  object["to"] = to;
  object["sid"] = sid;
  object["datetime"] = datetime;
  object["data"] = data;
}

void CInteractiveData::FromJson(const Json::Value& value) {
  msg_id = JsonRule::Text(value, "msg_id");
  type = JsonRule::Text(value, "type");
  from = JsonRule::Text(value, "from");
  to = JsonRule::Text(value, "to");
  sid = JsonRule::Text(value, "sid");
  datetime = JsonRule::Text(value, "datetime");
  const Json::Value& member = JsonRule::Member(value, "data");
  if (member.isString()) {
    const char* begin = nullptr;
    const char* end = nullptr;
    member.getString(&begin, &end);
    JsonRule::Parse(begin, end, data);
  } else {
    data = member;
  }
}
