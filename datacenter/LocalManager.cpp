/*
 * Gives the rest of the program one entry to the local store: text is converted between wide
 * strings and UTF-8, and most store results become a bool that is true for 0. Reads and marks of
 * system, notice and order messages also pass their read statistics on to the usage statistics.
 * Nicknames are served from a locked in-memory cache that is filled from the store and falls back
 * to it on a miss.
 */
#include "datacenter/LocalManager.h"

#include <cwctype>
#include <map>
#include <mutex>

#include "app/StringConvert.h"
#include "app/UsageStatistics.h"
#include "datacenter/DataCenter.h"
#include "localdb/Configuation.h"
#include "localdb/HistoryChatRecord.h"
#include "localdb/Organization.h"
#include "localdb/PluginInfoDal.h"
#include "localdb/ServerGroup.h"
#include "localdb/SysMessage.h"
#include "localdb/UserReferInfo.h"
#include "model/NoticeMessages.h"

namespace {

const char kPluginSettingKey[] = "SELECTPLUGINS";

std::string Utf8(const std::wstring& text) { return WideStringToUtf8(text); }

// Makes the cache key, so "Shop01" and "SHOP01" share the entry "shop01". Store lookups still use
// the pin as it was given.
std::wstring LowerPin(const std::wstring& pin) {
  std::wstring lower = pin;
  for (wchar_t& c : lower) c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  return lower;
}

// Written by the UI thread and the receive worker; the lock is never held
// across a store call.
struct NickNameCache {
  std::mutex lock;
  std::map<std::wstring, std::wstring> names;

  // On a miss the output is left untouched, which lets GetNickName go on to its next source.
  bool Find(const std::wstring& key, std::wstring& nickname) {
    std::lock_guard<std::mutex> guard(lock);
    auto found = names.find(key);
    if (found == names.end()) return false;
    nickname = found->second;
    return true;
  }
  void Set(const std::wstring& key, const std::wstring& nickname) {
    std::lock_guard<std::mutex> guard(lock);
    // Adds the entry or replaces the one already there.
    names[key] = nickname;
  }
};

NickNameCache& Cache() {
  static NickNameCache* cache = new NickNameCache();  // read by threads that outlive static destruction
  return *cache;
}

// One event per group of messages that a read or a mark turned read.
void CountReads(const std::vector<MsgReadStat>& stats) {
  if (stats.empty()) return;
  // One time is taken for the whole batch, so events from the same read carry the same stamp.
  const std::string now = GetCurrentTimeStr();
  std::vector<MsgBoxStatEvent> events;
  events.reserve(stats.size());
  for (const MsgReadStat& stat : stats) {
    events.push_back({now, stat.opened ? "op" : "ig", IntToStr(stat.source), IntToStr(stat.type),
                      IntToStr(stat.count)});
  }
  CUsageStatistics::GetInstance()->AddMessageRecords(events);
}

// Runs a store call that reports read statistics and counts them.
template <typename Call>
bool CountedRead(Call call) {
  std::vector<MsgReadStat> stats;
  const int result = call(stats);
  CountReads(stats);
  return result == 0;
}

}  // namespace

bool CLocalManager::AddServerGroupUser(const std::wstring& groupName, const std::wstring& pin) {
  return LocalDAL::CServerGroup::AddServerGroupUser(groupName, pin) == 0;
}

bool CLocalManager::DeleteServerGroupUser(const std::wstring& pin) {
  return LocalDAL::CServerGroup::DeleteServerGroupUser(pin) == 0;
}

bool CLocalManager::GetServerGroupUserList(const std::wstring& groupName, std::vector<RecentReferInfo>& list) {
  return LocalDAL::CServerGroup::GetServerGroupUserList(groupName, list) == 0;
}

bool CLocalManager::DeleteChatRecord(const std::wstring& pin) { return LocalDAL::CChatRecord::DeletePinRecord(pin) == 0; }

bool CLocalManager::DeleteSession(const std::wstring& sid, const std::wstring& pin) {
  (void)pin;
  // Both deletions run before the results are combined. Joining the calls directly with && would
  // leave the refer entry behind whenever deleting the messages failed.
  const bool messages = LocalDAL::CChatRecord::DeleteSidRecord(sid) == 0;
  const bool refer = LocalDAL::CUserReferInfo::DeleteReferInfo(Utf8(sid)) == 0;
  return messages && refer;
}

bool CLocalManager::GetTodayMessage(std::vector<CChatMsgRecord>& messages, const std::wstring& pin, bool today,
                                    bool allMessages) {
  const std::string sid = Utf8(pin);
  // allMessages takes precedence over today. With both false, only the unread messages of today
  // are asked for.
  if (allMessages) return LocalDAL::CChatRecord::GetAllMessage(sid, &messages) == 0;
  if (today) return LocalDAL::CChatRecord::GetTodayMessage(sid, &messages) == 0;
  return LocalDAL::CChatRecord::GetTodayMessageNoRead(sid, &messages) == 0;
}

bool CLocalManager::GetNoReadMessage(const std::wstring& pin, std::vector<CChatMsgRecord>& messages) {
  return LocalDAL::CChatRecord::GetNoReadMessage(Utf8(pin), &messages) == 0;
}

bool CLocalManager::GetHistoryPage(LocalDAL::HistoryQuery& query, std::vector<CChatMsgRecord>& messages,
                                   const std::wstring& pin, bool local) {
  if (local) return LocalDAL::CChatRecord::GetHistoryMsg(Utf8(pin), query, &messages) == 0;
  LocalDAL::CHistoryChatRecord::GetHistoryMsg(Utf8(pin), query, &messages);
  // For fetched history the store's result is not passed on, so the caller has to judge by the
  // messages it received.
  return true;
}

bool CLocalManager::GetNoReadSysMsg(std::vector<CSysMessageRecord>& records) {
  // The statistics are an extra output of the store call; the records go straight to the caller's
  // vector.
  return CountedRead([&](std::vector<MsgReadStat>& stats) {
    return LocalDAL::CSysMessage::GetNotReadMsgByType(stats, records);
  });
}

bool CLocalManager::GetNotReadOrderMsg(std::vector<COrderMessageRecord>& records) {
  return CountedRead([&](std::vector<MsgReadStat>& stats) {
    return LocalDAL::CSysMessage::GetNotReadOrderMsg(stats, records);
  });
}

bool CLocalManager::GetSysMsgs(std::vector<CUnifiedSysMsgRecord>& records, int typeId) {
  return CountedRead([&](std::vector<MsgReadStat>& stats) {
    return LocalDAL::CSysMessage::GetSysMsgs(records, typeId, stats);
  });
}

bool CLocalManager::GetSysMsgsByTypes(std::vector<CUnifiedSysMsgRecord>& records, const std::vector<int>& subtypeIds,
                                      LocalDAL::HistoryQuery& query) {
  // This paged query yields no read statistics, so unlike GetSysMsgs it counts nothing.
  return LocalDAL::CSysMessage::GetAllSysMsgByTypes(query, records, subtypeIds) == 0;
}

bool CLocalManager::SetSysMsgRead(int id) {
  return CountedRead([&](std::vector<MsgReadStat>& stats) { return LocalDAL::CSysMessage::SetSysMsgFlag(stats, id); });
}

bool CLocalManager::SetNoticeRead(int id) {
  return CountedRead([&](std::vector<MsgReadStat>& stats) { return LocalDAL::CSysMessage::SetNoticeFlag(stats, id); });
}

bool CLocalManager::SetOrderMsgRead(int id) {
  return CountedRead([&](std::vector<MsgReadStat>& stats) { return LocalDAL::CSysMessage::SetOrderFlag(stats, id); });
}

bool CLocalManager::GetAutoReplySetting(std::vector<CReplyTextRecord>& replies, bool& enabled, int& index) {
  const int result = LocalDAL::CFastReply::GetAutoReply(replies);
  // Flag and index are read even if loading the replies failed, so both outputs are always set.
  // The index may lie outside the list and needs a range check before use.
  enabled = LocalDAL::CConfiguation::GetConfiguationInt(CONFIG_AUTO_REPLY_FLAG) != 0;
  index = LocalDAL::CConfiguation::GetConfiguationInt(CONFIG_AUTO_REPLY_INDEX);
  return result == 0;
}

bool CLocalManager::GetWelcomeSetting(bool& enabled, std::wstring& text) {
  // Flag and text are returned as stored, without checking one against the other;
  // LoadWelcomeSetting is where an empty text switches the welcome off.
  enabled = LocalDAL::CConfiguation::GetConfiguationInt(CONFIG_WELCOME_FLAG) != 0;
  text = Utf8ToWide(LocalDAL::CConfiguation::GetConfiguationStr(CONFIG_WELCOME_CONTENT));
  return true;
}

bool CLocalManager::GetUserLoginInfoVec(std::vector<LocalDAL::CUserLoginInfo>& records) {
  LocalDAL::CUserLoginInfo reader;
  return reader.GetUserLoginInfoVec(records) == 0;
}

int CLocalManager::GetReferInfo(std::string& content, const std::wstring& pin, int kind) {
  // An empty pin never reaches the store: it is answered with the text "null" and counted as
  // found.
  if (pin.empty()) {
    content = "null";
    return 1;
  }
  bool found = false;
  // A store error and a missing entry both give 0, so the caller cannot tell them apart.
  if (LocalDAL::CUserReferInfo::GetReferInfo(found, Utf8(pin), kind, content) != 0) return 0;
  return found ? 1 : 0;
}

void CLocalManager::GetPluginDir(std::string& path) { path = LocalDAL::CPluginInfoDal::GetPluginDir(); }

bool CLocalManager::SavePluginSetting(const std::vector<std::wstring>& pluginIds) {
  // An empty selection is refused and the stored one stays as it is, so this call cannot be used
  // to clear the setting.
  if (pluginIds.empty()) return false;
  CSelectedPluginList selection;
  for (const std::wstring& id : pluginIds) selection.ids.push_back(Utf8(id));
  std::string text;
  WritePluginListJson(selection, text);
  return LocalDAL::CPluginInfoDal::SavePluginSetting(text, kPluginSettingKey) == 0;
}

bool CLocalManager::GetPluginSetting(std::vector<std::wstring>& pluginIds) {
  std::string text;
  if (LocalDAL::CPluginInfoDal::GetPluginSetting(text, kPluginSettingKey) != 0) return false;
  CSelectedPluginList selection;
  ReadPluginListJson(selection, text);
  // Ids are appended, so pass an empty vector if only the stored selection is wanted. Those that
  // were read are added even when the parser reports failure through the result.
  for (const std::string& id : selection.ids) pluginIds.push_back(Utf8ToWide(id));
  return selection.ok;
}

void CLocalManager::LoadNickNameCache() {
  std::vector<std::pair<std::wstring, std::wstring>> pairs;
  // The store is read into a local list first, and the lock is taken only to copy it over. Entries
  // already cached are overwritten or kept, not cleared.
  LocalDAL::COrganization::GetAllNickName(pairs);
  NickNameCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  for (const auto& [pin, nickname] : pairs) cache.names[LowerPin(pin)] = nickname;
}

void CLocalManager::SetNickName(const std::wstring& nickname, const std::wstring& pin) {
  Cache().Set(LowerPin(pin), nickname);
}

// Tries the cache, the store and the user card in turn, and ends with the pin itself, so there is
// always something to show. No lock is held between these steps, so two threads may look up the
// same pin at once and both write the result.
void CLocalManager::GetNickName(std::wstring& nickname, const std::wstring& pin) {
  const std::wstring key = LowerPin(pin);
  if (Cache().Find(key, nickname)) return;
  std::wstring stored;
  // A stored nickname equal to the pin says nothing new and is treated like a missing one, which
  // gives the user card a chance to supply a better name.
  if (LocalDAL::COrganization::GetNickNameByPin(Utf8(pin), stored) == 0 && !stored.empty() && stored != pin) {
    Cache().Set(key, stored);
    nickname = stored;
    return;
  }
  CUserCardRecord card;
  if (CDataCenter::Instance().GetUserInfo(pin, card) && !card.nickname.empty()) {
    // A name from the card is not put into the cache here, so the next call checks cache and store
    // again and can pick up a nickname saved in the meantime.
    nickname = card.nickname;
    return;
  }
  nickname = pin;
}

// Empties only the memory copy; later lookups fill it again from the store, one pin at a time.
void CLocalManager::ClearNickNameCache() {
  NickNameCache& cache = Cache();
  std::lock_guard<std::mutex> guard(cache.lock);
  cache.names.clear();
}

// Has the signature _beginthreadex expects, so the clean-up can run on a thread of its own. The
// argument is ignored and the exit code is 0 whatever the store did.
unsigned __stdcall DeleteReferThreadProc(void*) {
  LocalDAL::CUserReferInfo::DeleteRefer();
  return 0;
}
