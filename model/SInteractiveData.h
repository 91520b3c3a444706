// Envelope of the discussion-group family, sent as "#" and one JSON line; the
// sender puts the "#" in front.
#pragma once

#include <string>

#include "model/JsonSerializable.h"

class CSInteractiveData : public IJsonSerializable {
 public:
  // Gives the envelope a new id first; "aid" only when set, "body" only when
  // not null.
  void ToJson(Json::Value& object) override;
  // "version" is never read.
  void FromJson(const Json::Value& value) override;

  std::string id;
  std::string aid;
  std::string from;
  std::string to;
  std::string type;
  std::string version;
  Json::Value body;
};
