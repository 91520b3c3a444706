// Envelope of the server family: one JSON text per line on the connection.
#pragma once

#include <string>

#include "model/JsonSerializable.h"

class CInteractiveData : public IJsonSerializable {
 public:
  // All seven members, every time; a null `data` is written as null.
  void ToJson(Json::Value& object) override;
  // Appends the line that ToJson into an empty object and JsonRule::Write
  // give, byte for byte, without building the object.
  void WriteLine(std::string& out) const;
  // A string "data" holds JSON text and is parsed; a failed parse keeps what
  // was read before the error.
  void FromJson(const Json::Value& value) override;
  // The same, taking "data" over from a value the caller is done with, as
  // the receive path is with the line it parsed.
  void FromJson(Json::Value&& value);

  std::string msg_id;
  std::string type;
  std::string from;
  std::string to;
  std::string sid;
  std::string datetime;
  Json::Value data;

 private:
  void ReadTexts(const Json::Value& value);
};
