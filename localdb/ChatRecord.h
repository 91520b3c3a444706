// The local chat store in Message.db: sessions, messages and their content
// parts as the workbench and the one-to-one chat windows show them, read
// back for those windows and the message manager, and the recent-session,
// unread-count and leave-message lists built from them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "localdb/DALCommon.h"
#include "model/ChatMsgRecord.h"

// One entry of a recent-session or leave-message list.
struct RecentReferInfo {
  int messageType = 0;  // kind of the unread message the entry was made from
  std::wstring pin;
  std::wstring name;  // not filled by the store
  std::wstring sid;
  int id = 0;      // SidInfo row id
  int msgid = 0;   // -1 when no message filled the entry
  int p_id = 0;
  int RecentStatus = 0;
  // The last message as one line: text parts as they are, "[图片]" and
  // "[文件]" for pictures and files.
  std::wstring message;
  std::wstring userLevel;
  std::wstring userAddr;
  std::wstring stamp;  // display time
  // The stored time of the last message in seconds of local time; not valid
  // when the stored text is no date.
  int64_t LastMsgTime = 0;
  bool LastMsgTimeValid = true;
  int Number = 0;  // a count whose meaning depends on the read
};

namespace LocalDAL {

// Methods returning int give 0, the SQLite code of a failure or
// DAL_ERROR_EXCEPTION unless they say otherwise. Out vectors are appended
// to, never cleared; read records do not own their elements: the caller
// deletes them (DeleteElements).
class CChatRecord {
 public:
  // Message kinds: 0 and 2 chat, 1 and 3 messages left for the waiter.
  // The session row is made by the first message of a sid and never changed
  // by later ones.
  static int AddMessage(const CChatMsgRecord& message);

  // The session's messages stored in the last 24 hours; then marks those read.
  static int GetTodayMessage(const std::string& sid, std::vector<CChatMsgRecord>* messages);
  // Only the unread ones of the same window; then marks them read.
  static int GetTodayMessageNoRead(const std::string& sid, std::vector<CChatMsgRecord>* messages);
  // Every message of the session; then marks the session read.
  static int GetAllMessage(const std::string& sid, std::vector<CChatMsgRecord>* messages);
  // The unread messages of every session of the pin, each with its pin; then
  // marks them read.
  static int GetNoReadMessage(const std::string& pin, std::vector<CChatMsgRecord>* messages);
  // One page of the pin's messages, oldest first; a keyword is looked for in
  // text parts only.
  static int GetHistoryMsg(const std::string& pin, HistoryQuery& query, std::vector<CChatMsgRecord>* messages);
  // Marks every message of the session read; -1/-2 on failure.
  static int SetWaiterChatMsg(const std::string& sid);
  static int DeleteSidRecord(const std::wstring& sid);
  static int DeletePinRecord(const std::wstring& pin);

  // Recent sessions (at most 300, newest last message first) with that
  // message, its display time ("%H:%M" today, else "%m-%d") and a count:
  // mode 0 over all messages with the unread count, mode 1 over kinds 0
  // and 1 with the number of those messages.
  static int GetALLRecentReferList(int mode, std::vector<RecentReferInfo>* list);
  // The query text that list runs, for measuring it on a raw handle.
  static const char* RecentListSql(int mode);
  // The mode-1 sessions whose flag mark is `status`, count 0; a negative
  // mark is logged and answered with the whole mode-1 list.
  static int GetRecentReferList(std::vector<RecentReferInfo>* list, int status);
  // One session's entry with its newest message (time of day today, else
  // date and time) and its unread count; msgid -1 when it has no message.
  static int GetRecentWaiterMsg(RecentReferInfo* entry, const std::string& sid);
  // One entry per pin of the sessions of that party kind, without message.
  static int GetHistoryRecentReferList(std::vector<RecentReferInfo>* list, int fromUserType);
  // -1 for a negative mark, which never reaches the file.
  static int UpdateRecentReferStatus(const std::wstring& sid, int status);

  // Unread leave messages (kinds 1 and 3); -1/-2 on failure.
  static int GetNotReadMsgCount();
  // Pins with unread leave messages; -1/-2 on failure.
  static int GetNotReadSidCount();
  // One entry per such pin, newest first, with its count and the text of
  // its last unread leave message.
  static int GetLeaveMessages(std::vector<RecentReferInfo>* list);
  // The newest unread leave (chat) message with its session; the entry is
  // untouched when there is none.
  static int GetLastLeaveMsg(RecentReferInfo* entry);
  static int GetLastChatMsg(RecentReferInfo* entry);
  // Marks every unread leave message read; failures are only logged.
  static void SetChatMsgFlag();
};

}  // namespace LocalDAL
