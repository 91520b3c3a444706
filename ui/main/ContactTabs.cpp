#include "ui/main/ContactTabs.h"

#include <algorithm>
#include <set>

#include "localdb/RemarkCustomer.h"
#include "localdb/SysMessage.h"

namespace {

int NonNegative(int count) { return count < 0 ? 0 : count; }

// Entries without a readable time go last.
bool Newer(int64_t at, bool aValid, int64_t bt, bool bValid) {
  if (aValid != bValid) return aValid;
  return at > bt;
}

}  // namespace

void ReadRecent(RecentLoad& load) {
  LocalDAL::CChatRecord::GetALLRecentReferList(0, &load.sessions);
  LocalDAL::CDiscussGroupInfoDAL::GetRecentGroupList(&load.teams);
  LocalDAL::CRemarkCustomer::GetAllCustomerRemark(load.remarks);
}

std::vector<RecentEntry> MergeRecent(const RecentLoad& load) {
  struct Timed {
    RecentEntry entry;
    int64_t time;
    bool valid;
  };
  std::vector<Timed> all;
  all.reserve(load.sessions.size() + load.teams.size());
  for (const RecentReferInfo& session : load.sessions) {
    Timed t{RecentEntry{}, session.LastMsgTime, session.LastMsgTimeValid};
    t.entry.id = session.pin;
    t.entry.sid = session.sid;
    t.entry.customer = !session.sid.empty() && session.sid != session.pin;
    t.entry.text = session.message;
    t.entry.time = session.stamp;
    t.entry.unread = session.Number;
    auto remark = load.remarks.find(session.pin);
    if (remark != load.remarks.end()) t.entry.remark = remark->second;
    all.push_back(std::move(t));
  }
  for (const CRecentGroupRecord& team : load.teams) {
    Timed t{RecentEntry{}, team.LastMsgTime, team.LastMsgTimeValid};
    t.entry.team = true;
    t.entry.gid = team.gid;
    t.entry.name = team.name;
    t.entry.text = team.message;
    t.entry.time = team.stamp;
    t.entry.unread = team.Number;
    all.push_back(std::move(t));
  }
  std::stable_sort(all.begin(), all.end(), [](const Timed& a, const Timed& b) {
    return Newer(a.time, a.valid, b.time, b.valid);
  });
  std::vector<RecentEntry> merged;
  merged.reserve(all.size());
  std::set<std::wstring> people;
  std::set<std::string> teams;
  for (Timed& t : all) {
    if (t.entry.team ? !teams.insert(t.entry.gid).second : !people.insert(t.entry.id).second) continue;
    merged.push_back(std::move(t.entry));
  }
  return merged;
}

int UnreadTotal() {
  int total = NonNegative(LocalDAL::CChatRecord::GetNotReadSidCount());
  if (LocalDAL::CSysMessage::GetNotReadCount() > 0) ++total;
  if (LocalDAL::CSysMessage::GetNotReadOrderMsgCount() > 0) ++total;
  return total + NonNegative(LocalDAL::CSysMessage::GetNotReadSysMsgCount());
}

std::wstring UnreadBadgeText(int total) {
  if (total <= 0) return L"<i MsgBox.png>";
  return L"<i MsgBox.png><b>(" + std::to_wstring(total) + L")</b>";
}

POINT UnreadToastPosition(const RECT& workArea) {
  return POINT{workArea.right - 264 - 2, workArea.bottom - 135};
}
