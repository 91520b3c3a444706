// Quick-reply groups for the tests: phrases as (text, change kind).
#pragma once

#include <utility>
#include <vector>

#include "model/FastReply.h"

inline CFastReplyGroup MarkedGroup(const char* name, std::vector<std::pair<const char*, int>> phrases, int kind = 0) {
  CFastReplyGroup group;
  group.id = 7;
  group.name = name;
  group.ChangeType = kind;
  for (auto& p : phrases) {
    CFastReplyMessage phrase;
    phrase.id = 9;
    phrase.message = p.first;
    phrase.ChangeType = p.second;
    group.msgList.push_back(phrase);
  }
  return group;
}
