// The chat history the message manager fetched from the server, kept apart
// from the local chat store in Message.db: the pins of a party kind and,
// per pin, the messages of the last fetch.
#pragma once

#include <string>
#include <vector>

#include "localdb/ChatRecord.h"

namespace LocalDAL {

// Methods give 0, the SQLite code of a failure or DAL_ERROR_EXCEPTION.
// Read records do not own their elements: the caller deletes them.
class CHistoryChatRecord {
 public:
  // A session row (the pin as sid and pin) for every pin that has none;
  // existing rows stay as they are.
  static int SyncPin(const std::vector<std::string>& pins, int fromUserType);
  // Replaces the fetched messages of the first message's pin with the list;
  // every message goes under the first message's session.
  static int SyncMessage(const std::vector<CChatMsgRecord>& messages);
  // One page of the pin's fetched messages, oldest first; a keyword is
  // looked for in text parts only.
  static int GetHistoryMsg(const std::string& pin, HistoryQuery& query, std::vector<CChatMsgRecord>* messages);
  // One entry per pin of that party kind, without message.
  static int GetHistoryRecentReferList(std::vector<RecentReferInfo>* list, int fromUserType);
};

}  // namespace LocalDAL
