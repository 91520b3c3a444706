// The data centre's way into the local store for the windows: wide window
// texts become the UTF-8 of the stores, result codes become booleans
// (true: the store answered 0), read counts feed the usage statistics, and
// nicknames are cached for the whole process.
#pragma once

#include <string>
#include <vector>

#include <windows.h>

#include "localdb/ChatRecord.h"
#include "localdb/FastReply.h"
#include "localdb/SysMessageRecord.h"
#include "localdb/UserLoginInfo.h"

namespace LocalDAL {
struct HistoryQuery;
}

class CLocalManager {
 public:
  bool AddServerGroupUser(const std::wstring& groupName, const std::wstring& pin);
  bool DeleteServerGroupUser(const std::wstring& pin);
  bool GetServerGroupUserList(const std::wstring& groupName, std::vector<RecentReferInfo>& list);

  bool DeleteChatRecord(const std::wstring& pin);
  bool DeleteSession(const std::wstring& sid, const std::wstring& pin);
  // allMessages: every message; else today: the last day's; else only the
  // unread ones of the last day. What is read is marked read.
  bool GetTodayMessage(std::vector<CChatMsgRecord>& messages, const std::wstring& pin, bool today,
                       bool allMessages);
  bool GetNoReadMessage(const std::wstring& pin, std::vector<CChatMsgRecord>& messages);
  // local: the chat store; otherwise the fetched history, always true.
  bool GetHistoryPage(LocalDAL::HistoryQuery& query, std::vector<CChatMsgRecord>& messages, const std::wstring& pin,
                      bool local);

  // Reads and marks that turn messages read are counted in the usage
  // statistics.
  bool GetNoReadSysMsg(std::vector<CSysMessageRecord>& records);
  bool GetNotReadOrderMsg(std::vector<COrderMessageRecord>& records);
  bool GetSysMsgs(std::vector<CUnifiedSysMsgRecord>& records, int typeId);
  bool GetSysMsgsByTypes(std::vector<CUnifiedSysMsgRecord>& records, const std::vector<int>& subtypeIds,
                         LocalDAL::HistoryQuery& query);
  bool SetSysMsgRead(int id);
  bool SetNoticeRead(int id);
  bool SetOrderMsgRead(int id);

  bool GetAutoReplySetting(std::vector<CReplyTextRecord>& replies, bool& enabled, int& index);
  bool GetWelcomeSetting(bool& enabled, std::wstring& text);
  bool GetUserLoginInfoVec(std::vector<LocalDAL::CUserLoginInfo>& records);
  // 1 with "null" for an empty pin; otherwise 0 when the read fails, else
  // whether the panel text of that kind is stored.
  int GetReferInfo(std::string& content, const std::wstring& pin, int kind);
  void GetPluginDir(std::string& path);
  // An empty selection keeps the stored one.
  bool SavePluginSetting(const std::vector<std::wstring>& pluginIds);
  bool GetPluginSetting(std::vector<std::wstring>& pluginIds);

  // The process-wide nickname cache, keyed by the lower-cased pin.
  void LoadNickNameCache();
  void SetNickName(const std::wstring& nickname, const std::wstring& pin);
  // Cache, then the organisation table, then the data centre's cards (which
  // may ask the server); the pin itself when nothing knows a nickname.
  void GetNickName(std::wstring& nickname, const std::wstring& pin);
  // Empties the cache; for tests.
  static void ClearNickNameCache();

 protected:
  CLocalManager() = default;
  ~CLocalManager() = default;
};

// Thread routine: keeps only the newest refer rows (argument unused).
unsigned __stdcall DeleteReferThreadProc(void* unused);
