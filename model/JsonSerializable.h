// Bases of the message records: every record reads and writes JSON, and the
// records handed on as notice payloads are deleted through CSubData.
#pragma once

#include <json/value.h>

class IJsonSerializable {
 public:
  // Adds the record's members to `object`; other members stay.
  virtual void ToJson(Json::Value& object) = 0;
  // Fills the record from `value`. Conversion errors of the reading rules
  // propagate as std::runtime_error.
  virtual void FromJson(const Json::Value& value) = 0;
  virtual ~IJsonSerializable() = default;
};

class CSubData {
 public:
  virtual ~CSubData() = default;
};
