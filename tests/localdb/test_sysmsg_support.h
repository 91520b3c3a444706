// Record makers and checks shared by the tests of the notice, order and
// unified system message stores.
#pragma once

#include <string>
#include <vector>

#include "LocalDbTestSupport.h"
#include "localdb/SysMessage.h"

namespace sysmsgtest {

inline CSysMessageRecord Notice(const std::wstring& title, int type = 0, const std::wstring& summary = L"",
                                const std::wstring& createtime = L"2026-03-01 10:00:00") {
  CSysMessageRecord record;
  record.noticeid = 100;
  record.noticeLogId = 200;
  record.outNoticeId = 300;
  record.title = title;
  record.summary = summary;
  record.url = L"https://notice.example/" + title;
  record.receiver = L"waiter01";
  record.type = type;
  record.createtime = createtime;
  return record;
}

inline COrderMessageRecord Order(const std::wstring& content, int type = 1, const std::wstring& orderId = L"",
                                 const std::wstring& createtime = L"2026-03-01 10:00:00") {
  COrderMessageRecord record;
  record.msgId = L"m-" + content;
  record.venderid = L"v1";
  record.createtime = createtime;
  record.type = type;
  record.content = content;
  record.orderId = orderId;
  record.handlePin = L"handler";
  record.url = L"https://order.example/";
  return record;
}

inline CUnifiedSysMsgRecord Unified(int typeId, int subtypeid, const std::wstring& subject,
                                    const std::wstring& content = L"",
                                    const std::wstring& createtime = L"2026-03-01 10:00:00") {
  CUnifiedSysMsgRecord record;
  record.typeId = typeId;
  record.typedesc = L"类别" + std::to_wstring(typeId);
  record.subtypeid = subtypeid;
  record.subtypedesc = L"子类" + std::to_wstring(subtypeid);
  record.subject = subject;
  record.content = content;
  record.url = L"https://sys.example/";
  record.createtime = createtime;
  record.messageid = L"msg-" + subject;
  record.expand1 = L"e1";
  record.expand2 = 7;
  return record;
}

template <class Record>
std::vector<int> Ids(const std::vector<Record>& records) {
  std::vector<int> ids;
  for (const Record& record : records) ids.push_back(record.id);
  return ids;
}

// One request of a paged list and the ids of the page it must give.
struct FilterCase {
  const wchar_t* keyword;
  const wchar_t* start;
  const wchar_t* end;
  std::vector<int> ids;
  std::vector<int> subtypes = {};  // unified system messages only
};

// Runs every case through `read(query, subtypes, ids)`, which returns the
// reader's result and the ids of the page's records.
template <class Read>
void ExpectFilterCases(const std::vector<FilterCase>& cases, Read read) {
  for (const FilterCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "keyword \"" << c.keyword << "\" from \"" << c.start << "\" to \"" << c.end
                                    << "\", " << c.subtypes.size() << " subtypes");
    LocalDAL::HistoryQuery query;
    query.keyword = c.keyword;
    query.startTime = c.start;
    query.endTime = c.end;
    std::vector<int> ids;
    ASSERT_EQ(0, read(query, c.subtypes, ids));
    EXPECT_EQ(c.ids, ids);
  }
}

// Statistics as "source,type,count,opened" texts, for one comparison.
inline std::vector<std::string> Stats(const std::vector<MsgReadStat>& stats) {
  std::vector<std::string> texts;
  for (const MsgReadStat& s : stats) {
    texts.push_back(std::to_string(s.source) + "," + std::to_string(s.type) + "," + std::to_string(s.count) + "," +
                    std::to_string(s.opened));
  }
  return texts;
}

}  // namespace sysmsgtest
