// The leave-message reply: the chosen entry of a list of phrases.
#pragma once

#include <vector>

#include "model/FastReply.h"

class CLeaveReply : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  // "enable" defaults to true; "index" is kept when missing.
  void FromJson(const Json::Value& value) override;

  bool enable = false;
  int index = 0;
  std::vector<CFastReplyMessage> msgSequence;
};
