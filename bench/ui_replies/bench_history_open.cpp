// The message manager opened on a store of 2,000 customer sessions, 500
// colleagues and 100 teams (real SQLCipher files in a temporary user
// folder), from OpenMsgManager until the tree is built and the window has
// nothing left to paint, against the four list reads it makes.
// Goal: under 150 ms and within 1.3x. Run headless from the source tree (or
// with VANTREL_SOURCE_DIR naming it), so the skin is found.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <trostel/UIlib.h>

#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "localdb/DBBuilder.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "localdb/HistoryChatRecord.h"
#include "localdb/SysMessage.h"
#include "ui/replies/DlgMsgManager.h"
#include <windows.h>

namespace {

// Times the message manager from the open call to a complete tree, and separately the list reads
// behind it. Seed fills the stores once per process and both benchmarks stop with an error if that
// failed. Opening goes on through window messages, so the benchmark keeps pumping the thread's
// queue until the tree has the expected number of leaves, then destroys the window with the timer
// paused. These counts drive both the seeding and that expected number.
constexpr int kCustomers = 2000, kColleagues = 500, kTeams = 100;

// Handles what is queued and returns as soon as the queue is empty, without waiting, so the caller
// can check the window's progress between calls.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

CChatMsgRecord Stored(const std::string& sid, const std::string& pin, int fromUserType) {
  CChatMsgRecord record;
  record.ownsElements = true;
  record.sid = sid;
  record.pin = pin;
  record.stamp = "2026-12-18 09:00:00";
  record.fromUserType = fromUserType;
  // Customers (type 1) get message type 0; colleagues (2) and teams (4) both get 2.
  record.messageType = fromUserType == 1 ? 0 : 2;
  record.flag = 1;
  auto* text = new TextEle;
  text->content = "您好";
  record.elements.push_back(text);
  return record;
}

// The static result makes the seeding run on the first call only. A failure is kept too: later
// calls return false without trying again.
bool Seed() {
  static const bool seeded = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("vantrel-bench-open-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    // Set before the first store call, so that the records land in the temporary folder.
    setenv("VANTREL_DOCUMENTS", dir.string().c_str(), 1);
    const char* source = getenv("VANTREL_SOURCE_DIR");
    // Without the variable the current directory is used, which is why the run has to start in the
    // source tree. The path must end in a slash.
    Trostel::CPaintManagerUI::SetInstancePath((Utf8ToWide(source ? source : ".") + L"/").c_str());
    SetUserFolderName(L"bench");
    LocalDAL::CDBBuilder::SetAccountTypeSource([] { return 1; });
    CDataCenter& center = CDataCenter::Instance();
    {
      std::lock_guard<std::mutex> guard(center.dataLock);
      center.accountPin = L"waiter001";
    }
    bool ok = true;
    // AddMessage returns 0 on success. Once one insert fails, the && skips all later ones, in the
    // following loops as well.
    for (int i = 0; i < kCustomers; ++i)
      ok = ok && LocalDAL::CChatRecord::AddMessage(Stored("sid-c" + std::to_string(i), "customer" + std::to_string(i), 1)) == 0;
    for (int i = 0; i < kColleagues; ++i)
      ok = ok && LocalDAL::CChatRecord::AddMessage(Stored("sid-w" + std::to_string(i), "colleague" + std::to_string(i), 2)) == 0;
    for (int i = 0; i < kTeams; ++i) {
      CDiscussGroupRecord group;
      group.gid = "g" + std::to_string(i);
      group.name = "小队" + std::to_string(i);
      ok = ok && LocalDAL::CDiscussGroupInfoDAL::AddAGroup(group) == 0;
      // The team's id serves as the session id, which ties the message to the group added just
      // above. The pin stays empty and the sender goes into `from`.
      CChatMsgRecord message = Stored(group.gid, "", 4);
      message.from = "colleague1";
      ok = ok && LocalDAL::CDiscussGroupInfoDAL::AddGroupMessage(message) == 0;
    }
    if (!ok) fprintf(stderr, "bench: seeding the stores failed\n");
    // Every store opened once (its key derived) before anything is timed.
    std::vector<SysMsgTypeInfo> types;
    LocalDAL::CSysMessage::GetSysMsgTypeInfos(types);
    std::vector<RecentReferInfo> sessions;
    LocalDAL::CHistoryChatRecord::GetHistoryRecentReferList(&sessions, 1);
    return ok;
  }();
  return seeded;
}

void BM_OpenManager(benchmark::State& state) {
  if (!Seed()) return state.SkipWithError("no store");
  // 2000 + 500 + 6 + 100 = 2,606 entries. A change to what the tree shows must be matched here, or
  // the benchmark ends with its error.
  const size_t leaves = kCustomers + kColleagues + 6 + kTeams;
  for (auto _ : state) {
    OpenMsgManager(L"", -1, 0);
    // The limit turns a tree that never completes into an error below instead of an endless loop.
    for (int spins = 0; spins < 100000; ++spins) {
      Pump();
      CDlgMsgManager* manager = CDlgMsgManager::Current();
      // Current() can still be null in early rounds, so it is tested before the map is read.
      if (manager && manager->KeyMap().size() == leaves) break;
    }
    // The last leaf may arrive with painting still queued; this round brings it into the measured
    // time.
    Pump();
    state.PauseTiming();
    if (!CDlgMsgManager::Current() || CDlgMsgManager::Current()->KeyMap().size() != leaves) {
      state.SkipWithError("the tree was not built");
      break;
    }
    // Destroyed and pumped before the timer resumes, so the next iteration cannot mistake this
    // window's full tree for its own.
    DestroyWindow(CDlgMsgManager::Current()->GetHWND());
    Pump();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenManager)->Unit(benchmark::kMillisecond);

void BM_OpenManagerBaselineListReads(benchmark::State& state) {
  if (!Seed()) return state.SkipWithError("no store");
  for (auto _ : state) {
    // New vectors per iteration keep the sizes from growing. Customers and colleagues are each
    // read from two sources into one vector, with the user types 1 and 2 used in seeding.
    std::vector<RecentReferInfo> customers, colleagues;
    LocalDAL::CHistoryChatRecord::GetHistoryRecentReferList(&customers, 1);
    LocalDAL::CChatRecord::GetHistoryRecentReferList(&customers, 1);
    LocalDAL::CHistoryChatRecord::GetHistoryRecentReferList(&colleagues, 2);
    LocalDAL::CChatRecord::GetHistoryRecentReferList(&colleagues, 2);
    std::vector<SysMsgTypeInfo> types;
    LocalDAL::CSysMessage::GetSysMsgTypeInfos(types);
    std::vector<CRecentGroupRecord> groups;
    LocalDAL::CDiscussGroupInfoDAL::GetRecentGroupList(&groups);
    benchmark::DoNotOptimize(customers.size() + colleagues.size() + types.size() + groups.size());
  }
}
BENCHMARK(BM_OpenManagerBaselineListReads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
