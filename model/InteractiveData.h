// Envelope of the server family: one JSON text per line on the connection.
#pragma once

#include <string>

#include "model/JsonSerializable.h"

class CInteractiveData : public IJsonSerializable {
 public:
  // All seven members, every time; a null `data` is written as null.
  void ToJson(Json::Value& object) override;
  // A string "data" holds JSON text and is parsed; a failed parse keeps what
  // was read before the error.
  void FromJson(const Json::Value& value) override;

  std::string msg_id;
  std::string type;
  std::string from;
  std::string to;
  std::string sid;
  std::string datetime;
  Json::Value data;
};
