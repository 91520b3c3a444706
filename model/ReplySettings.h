// The reply settings that the settings pages commit: each section with the
// flag that says it changed.
#pragma once

#include <string>

#include "model/FastReply.h"
#include "model/LeaveReply.h"

class CFirstMsgReply : public IJsonSerializable {
 public:
  void ToJson(Json::Value& object) override;
  void FromJson(const Json::Value& value) override;

  bool enable = true;
  std::string message;
};

class CReplySettings {
 public:
  int firstMsgChanged = 0;
  CFirstMsgReply firstMsgReply;
  int leaveReplyChanged = 0;
  CLeaveReply leaveReply;
  int fastReplyChanged = 0;
  CFastReply fastReply;
  int limitsChanged = 0;
  int acceptLeaveMsg = 0;
  int maxCustomers = 0;
};
