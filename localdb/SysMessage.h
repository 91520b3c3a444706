// The server messages that are not chats, kept in UserData.db: notices
// (SystemMessage), order messages (OrderMessage) and unified system messages
// (UnifiedSystemMessage, categories in SystemMessageType).
#pragma once

#include <vector>

#include "localdb/DALCommon.h"
#include "localdb/SysMessageRecord.h"

namespace LocalDAL {

// Every method returns 0, the SQLite code of a failure or DAL_ERROR_EXCEPTION,
// unless its comment says otherwise. "Count/flag" methods report failures as
// -1 (SQLite) and -2 (anything else). Reading an unread list marks what it
// returned read; marking appends one MsgReadStat per group it turned read.
// Keywords match with LIKE "%keyword%" ("%" and "_" stay wildcards); times
// bound the stamp inclusively. Vectors are appended to, never cleared, except
// by a paged read that fails.
class CSysMessage {
 public:
  // ----- notices
  static int AddMessage(const CSysMessageRecord& record);
  // Replaces every stored notice; an empty list changes nothing.
  static int AddMessage(const std::vector<CSysMessageRecord>& records);
  // One page of the type-0 notices; keyword in summary or title.
  static int GetAllMessage(HistoryQuery& query, std::vector<CSysMessageRecord>& records);
  // The newest unread notice of any type; -1 when there is none.
  static int GetTopMessage(CSysMessageRecord& record);
  // Count/flag: the number of unread type-0 notices and the newest of them
  // (the record untouched when there is none).
  static int GetSysMessage(int& count, CSysMessageRecord& record);
  // The unread type-0 notices, oldest first, then marked read.
  static int GetNotReadMsgByType(std::vector<MsgReadStat>& stats, std::vector<CSysMessageRecord>& records);
  // Count/flag: the number of unread type-0 notices.
  static int GetNotReadCount();
  // Count/flag: marks one notice read, or every notice for a negative id.
  static int SetNoticeFlag(std::vector<MsgReadStat>& stats, int noticeId);

  // ----- order messages (no method filters by type)
  static int AddOrderMessage(const COrderMessageRecord& record);
  static int AddOrderMessage(const std::vector<COrderMessageRecord>& records);
  static int GetTopOrderMsg(COrderMessageRecord& record);
  static int GetNotReadOrderMsg(std::vector<MsgReadStat>& stats, std::vector<COrderMessageRecord>& records);
  static int GetNotReadOrderMsgCount();
  // Keyword in content or orderId; every record of the page has flag 0.
  static int GetAllOrderMessage(HistoryQuery& query, std::vector<COrderMessageRecord>& records);
  static int SetOrderFlag(std::vector<MsgReadStat>& stats, int orderMessageId);

  // ----- unified system messages
  // One entry per type id of the categories.
  static int GetSysMsgTypeInfos(std::vector<SysMsgTypeInfo>& types);
  static int AddSysMessage(const CUnifiedSysMsgRecord& record);
  // The newest unread message of any type id; -1 when there is none.
  static int GetLastSysMsg(CUnifiedSysMsgRecord& record);
  // The unread messages of one type id with statistics per subtype, then marked read.
  static int GetSysMsgs(std::vector<CUnifiedSysMsgRecord>& records, int typeId, std::vector<MsgReadStat>& stats);
  // Appends one entry per type id with unread messages, then fills the newest
  // unread message of every entry of `groups`, earlier ones included.
  static int GetSysMsgGroup(std::vector<SysMsgGroupInfo>& groups);
  static int SetSysMsgFlag(std::vector<MsgReadStat>& stats, int messageId);
  // One page of the messages of the listed subtypes; an empty list selects
  // every subtype the message manager has no category of its own for.
  // Keyword in content or subject.
  static int GetAllSysMsgByTypes(HistoryQuery& query, std::vector<CUnifiedSysMsgRecord>& records,
                                 std::vector<int> subtypeIds);
  // Count/flag: the number of type ids that have unread messages.
  static int GetNotReadSysMsgCount();
};

}  // namespace LocalDAL
