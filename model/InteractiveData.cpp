#include "model/InteractiveData.h"

#include <utility>

#include "model/JsonAdapter.h"

namespace {

// Member slots under literal keys, which jsoncpp keeps without a copy.
Json::Value& Slot(Json::Value& object, const char* key) { return object[Json::StaticString(key)]; }

}  // namespace

void CInteractiveData::ToJson(Json::Value& object) {
  Slot(object, "msg_id") = msg_id;
  Slot(object, "type") = type;
  Slot(object, "from") = from;
  Slot(object, "to") = to;
  Slot(object, "sid") = sid;
  Slot(object, "datetime") = datetime;
  Slot(object, "data") = data;
}

void CInteractiveData::WriteLine(std::string& out) const {
  // The members in ascending byte order of their keys, as the writer puts them.
  out += "{\"data\":";
  JsonRule::AppendJson(data, out);
  const std::pair<const char*, const std::string*> texts[] = {
      {",\"datetime\":", &datetime}, {",\"from\":", &from}, {",\"msg_id\":", &msg_id},
      {",\"sid\":", &sid},           {",\"to\":", &to},     {",\"type\":", &type},
  };
  for (const auto& text : texts) {
    out += text.first;
    JsonRule::AppendQuoted(*text.second, out);
  }
  out += "}\n";
}

void CInteractiveData::FromJson(const Json::Value& value) {
  ReadTexts(value);
  const Json::Value& member = JsonRule::Member(value, "data");
  if (member.isString()) {
    JsonRule::ParseText(member, data);
  } else {
    data = member;
  }
}

void CInteractiveData::FromJson(Json::Value&& value) {
  ReadTexts(value);
  const Json::Value& member = JsonRule::Member(value, "data");
  if (member.isString()) {
    JsonRule::ParseText(member, data);
  } else if (member.isNull()) {
    data = Json::Value();
  } else {
    // A member that is not null lives in `value`, which is ours to empty.
    data = std::move(const_cast<Json::Value&>(member));
  }
}

void CInteractiveData::ReadTexts(const Json::Value& value) {
  msg_id = JsonRule::Text(value, "msg_id");
  type = JsonRule::Text(value, "type");
  from = JsonRule::Text(value, "from");
  to = JsonRule::Text(value, "to");
  sid = JsonRule::Text(value, "sid");
  datetime = JsonRule::Text(value, "datetime");
}
