// The quick-reply phrases as the server sends them and as the settings pages
// mark them for the synchronisation.
#pragma once

#include <string>
#include <vector>

#include "model/JsonSerializable.h"

// What the settings pages did to a phrase or group since the last commit.
enum EReplyChangeType : int {
  RCT_ADDED = 1,
  RCT_DELETED = 2,
  RCT_UPDATED = 3,
  RCT_CHILDREN_CHANGED = 4,
};

class CFastReplyMessage : public IJsonSerializable {
 public:
  // "id", "message" and "ChangeType".
  void ToJson(Json::Value& object) override;
  // "ChangeType" is the client's own mark and never read.
  void FromJson(const Json::Value& value) override;

  // The client's own handle on the entry (never sent): entries made in the
  // client all carry id 0 until the server's list is read again.
  int key = 0;
  int id = 0;
  std::string message;
  int ChangeType = 0;
};

class CFastReplyGroup : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  int key = 0;  // as CFastReplyMessage's
  int id = 0;
  std::string name;
  std::vector<CFastReplyMessage> msgList;
  int ChangeType = 0;
};

class CFastReply : public IJsonSerializable {
 public:
  void ToJson(Json::Value&) override {}
  void FromJson(const Json::Value& value) override;

  std::vector<CFastReplyGroup> groupList;
  std::vector<CFastReplyGroup> otherGroups;  // the settings pages' own; no JSON touches it
};
