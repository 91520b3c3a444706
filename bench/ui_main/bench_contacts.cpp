// The contact tabs' heavy moments, each against a baseline measured in the
// same run:
//   OrgFill      2,000 people in 100 departments added to the organisation
//                tree, every department opened, laid out and painted at
//                290 x 600, against the same rows made by the list model
//                alone (a one-label template, plain text).
//   Presence     one member's presence changed and the invalidated row
//                repainted, against setting the same row's text by hand.
//   RecentLoad   300 customer sessions and 50 teams read from the stores,
//                merged and shown in the recent tab, against the stores'
//                reads alone.
// Counters: ours_ms and base_ms are medians, ratio their quotient. Goals:
// fill and first paint under 150 ms, a presence change under 1 ms, the recent
// tab under 100 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <trostel/UIlib.h>
#include <win/utf8.h>

#include "../../tests/trostel/PaintCanvas.h"
#include "app/LocalFileManage.h"
#include "localdb/ChatRecord.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "model/ChatMsgRecord.h"
#include "ui/main/ContactTabs.h"
#include "ui/main/FriendsUI.h"
#include "ui/main/OrgsUI.h"

using namespace Trostel;
using Clock = std::chrono::steady_clock;

namespace {

// With 20 members each this makes 2,000 people and 100 department rows. At the model's 26 px a
// row, about 23 of those 2,100 rows fit into the 600 px height.
constexpr int kDepartments = 100;
constexpr int kPerDepartment = 20;
constexpr int kWidth = 290;
constexpr int kHeight = 600;

const wchar_t kSkin[] =
    L"<Window><VerticalLayout name=\"host\" bkcolor=\"#FFFFFFFF\"/></Window>";
// The label has showhtml on because the texts given to it carry markup such as <x 5> and <i
// male_0.png>. Its name is what ModelList::SetText looks up, and the height matches the 26 passed
// to AddNodeRow.
const wchar_t kModelRow[] =
    L"<ListContainerElement height=\"26\"><HorizontalLayout><Label name=\"nickname\" showhtml=\"true\"/>"
    L"</HorizontalLayout></ListContainerElement>";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes a copy, so sorting leaves the caller's samples in order. 15 samples give the eighth; an
// even count gives the upper of the two middle ones, 4 samples giving the third. No samples give
// 0.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The tree's skin: VANTREL_SOURCE_DIR, else beside this file (the build
// names it relative to the bench's build folder).
std::filesystem::path SkinFolder() {
  if (const char* root = std::getenv("VANTREL_SOURCE_DIR")) return std::filesystem::path(root) / "skin";
  // Three steps up: from bench/ui_main/bench_contacts.cpp to bench/ui_main, to bench, to the root
  // that holds skin.
  return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "skin";
}

// The list model alone: the same tree, one label per row.
class ModelList : public CNodeListUI {
 public:
  explicit ModelList(CPaintManagerUI* pm) : CNodeListUI(pm) {}
  CListNode* Add(const std::wstring& text, bool folder, CListNode* parent) {
    ListNodeData item;
    item.folder = item.hasChild = folder;
    item.text1 = text;
    return AddNodeRow(item, parent, kModelRow, 26);
  }
  // Changes the label only: the node's text1 keeps the text given to Add, and a later FillRow
  // would put that back. The row template must have a control named nickname, as the result of the
  // search is used unchecked.
  void SetText(CListNode* node, const std::wstring& text) {
    m_manager->FindSubControlByName(node->row(), L"nickname")->SetText(text.c_str());
  }

 protected:
  void FillRow(CListNode* node) override { SetText(node, node->data().text1); }
};

// Numbers run on across departments, so no two members share an id: department 3, member 5 is
// waiter65.
std::wstring Member(int d, int m) { return L"waiter" + std::to_wstring(d * kPerDepartment + m); }

// A paint manager and its control tree without a window. Nothing lays out or paints by itself
// here, so a test fills a list from Make and then calls Show.
struct Screen {
  CPaintManagerUI pm;
  CDialogBuilder builder;
  Screen() {
    CControlUI* root = builder.Create(STRINGorID(kSkin), nullptr, nullptr, &pm);
    pm.AttachDialog(root);
  }
  // The list gets this screen's manager first, then the given arguments, and is handed to the root
  // container; callers keep a plain pointer and don't delete it. The cast relies on the root of
  // kSkin being a container.
  template <class List, class... Args>
  List* Make(Args... args) {
    auto* list = new List(&pm, args...);
    static_cast<CContainerUI*>(pm.GetRoot())->Add(list);
    return list;
  }
  // The size has to be set before the layout, and the layout done before the paint, because rows
  // get their places from the one and are drawn at them by the other.
  void Show(HDC dc) {
    pm.SetClientSize({kWidth, kHeight});
    pm.UpdateLayout();
    RECT all{0, 0, kWidth, kHeight};
    pm.GetRoot()->DoPaint(dc, all);
  }
};

// Returns the members without their folders, in the order added, so member m of department d is at
// d * 20 + m. Each department is opened once its members are in.
std::vector<CListNode*> FillOrgs(COrgsUI* org) {
  std::vector<CListNode*> members;
  for (int d = 0; d < kDepartments; ++d) {
    OrgListItemInfo department;
    department.folder = true;
    department.number3 = 2;
    department.number7 = d + 1;
    department.id = L"客服" + std::to_wstring(d + 1) + L"部";
    CListNode* folder = org->AddNode(department, nullptr);
    for (int m = 0; m < kPerDepartment; ++m) {
      OrgListItemInfo member;
      member.kind = 2;
      member.number3 = 1;
      // Spreads four states evenly, five members of each per department.
      member.status = m % 4;
      member.male = m % 2 == 0;
      member.id = Member(d, m);
      member.name = L"王小明" + std::to_wstring(m);
      member.memberType = L"waiter";
      member.department = L"[在线]";
      members.push_back(org->AddNode(member, folder));
    }
    org->SetChildVisible(folder, true);
  }
  return members;
}

// Adds in the same order and number as FillOrgs, so an index means the same place in both results.
std::vector<CListNode*> FillModel(ModelList* list) {
  std::vector<CListNode*> members;
  for (int d = 0; d < kDepartments; ++d) {
    CListNode* folder = list->Add(L"客服" + std::to_wstring(d + 1) + L"部", true, nullptr);
    for (int m = 0; m < kPerDepartment; ++m)
      members.push_back(list->Add(L"<x 5><i male_0.png><x 5>王小明" + std::to_wstring(m) + L"[在线]", false, folder));
    list->SetChildVisible(folder, true);
  }
  return members;
}

void BM_OrgFill(benchmark::State& state) {
  CPaintManagerUI::SetResourcePath(platform::Utf8ToWide(SkinFolder().string() + "/").c_str());
  painttest::Canvas canvas(kWidth, kHeight);
  std::vector<double> ours, base;
  for (auto _ : state) {
    {
      auto start = Clock::now();
      Screen screen;
      FillModel(screen.Make<ModelList>());
      screen.Show(canvas.dc());
      // The sample is taken before the block ends, so tearing down the screen is not counted; the
      // same holds for the other half.
      base.push_back(Ms(Clock::now() - start));
    }
    {
      auto start = Clock::now();
      Screen screen;
      FillOrgs(screen.Make<COrgsUI>());
      screen.Show(canvas.dc());
      ours.push_back(Ms(Clock::now() - start));
    }
  }
  state.counters["ours_ms"] = Median(ours);
  state.counters["base_ms"] = Median(base);
  // A quotient of the two medians, not a median of the quotients of single passes.
  state.counters["ratio"] = Median(ours) / Median(base);
}
// The benchmark's own time column covers both halves and their teardown; the counters are what
// tells them apart.
BENCHMARK(BM_OrgFill)->Unit(benchmark::kMillisecond)->Iterations(15);

// Both trees are built and painted once before the loop and live through it, so the samples hold
// updates only.
void BM_Presence(benchmark::State& state) {
  CPaintManagerUI::SetResourcePath(platform::Utf8ToWide(SkinFolder().string() + "/").c_str());
  painttest::Canvas canvas(kWidth, kHeight);
  Screen ours;
  auto* org = ours.Make<COrgsUI>();
  std::vector<CListNode*> orgMembers = FillOrgs(org);
  ours.Show(canvas.dc());
  Screen base;
  auto* model = base.Make<ModelList>();
  std::vector<CListNode*> modelMembers = FillModel(model);
  base.Show(canvas.dc());
  // A member on screen: the third of the first department.
  CListNode* member = orgMembers[2];
  CListNode* plain = modelMembers[2];
  std::vector<double> oursMs, baseMs;
  int status = 0;
  for (auto _ : state) {
    // Runs 1, 2, 3, 0, so the value differs from that of the pass before.
    status = (status + 1) % 4;
    auto start = Clock::now();
    member->data().num1 = status;
    // The new value must be in the node's data before this call, which is given nothing but the
    // node.
    org->UpdateMemberNodeTitle(member);
    ours.pm.UpdateLayout();
    // Only the member's row is given as the area to paint, and its position is read after the
    // layout so that it is current.
    ours.pm.GetRoot()->DoPaint(canvas.dc(), member->row()->GetPos());
    oursMs.push_back(Ms(Clock::now() - start));
    start = Clock::now();
    // The picture follows the status as male_1, male_2, male_0, male_0 over four passes.
    model->SetText(plain, L"<x 5><i male_" + std::to_wstring(status % 3) + L".png><x 5>王小明2[在线]");
    base.pm.UpdateLayout();
    base.pm.GetRoot()->DoPaint(canvas.dc(), plain->row()->GetPos());
    baseMs.push_back(Ms(Clock::now() - start));
  }
  state.counters["ours_ms"] = Median(oursMs);
  state.counters["base_ms"] = Median(baseMs);
  state.counters["ratio"] = Median(oursMs) / Median(baseMs);
}
BENCHMARK(BM_Presence)->Iterations(2000);

// 300 customer sessions and 50 teams, each with one message.
void FillStores() {
  for (int i = 0; i < 300; ++i) {
    CChatMsgRecord record;
    // Set because the record holds a TextEle made with new, which nothing in this function
    // deletes.
    record.ownsElements = true;
    record.sid = "sess-" + std::to_string(i);
    record.pin = "buyer" + std::to_string(i);
    char stamp[32];
    // The remainders keep each part valid and mix the order of times: i = 100 gives 2026-01-17
    // 04:40:00, while i = 28 is back on the first.
    snprintf(stamp, sizeof stamp, "2026-01-%02d %02d:%02d:00", 1 + i % 28, i % 24, i % 60);
    record.stamp = stamp;
    // Every third session gets 0, 100 of the 300.
    record.flag = i % 3 == 0 ? 0 : 1;
    auto* text = new TextEle;
    text->content = "您好，请问订单" + std::to_string(100000 + i) + "什么时候发货？";
    record.elements.push_back(text);
    LocalDAL::CChatRecord::AddMessage(record);
  }
  std::vector<CDiscussGroupRecord> groups;
  for (int i = 0; i < 50; ++i) {
    CDiscussGroupRecord group;
    group.gid = "g" + std::to_string(i);
    group.name = "售前小队" + std::to_string(i);
    group.owner = "waiter1";
    groups.push_back(group);
  }
  LocalDAL::CDiscussGroupInfoDAL::AddGroups(&groups);
  for (int i = 0; i < 50; ++i) {
    CChatMsgRecord record;
    record.ownsElements = true;
    // Has to equal the gid of a group added above, as it is what ties the message to its team.
    record.sid = "g" + std::to_string(i);
    record.pin = "waiter1";
    record.from = "waiter1";
    char stamp[32];
    snprintf(stamp, sizeof stamp, "2026-01-%02d 12:%02d:00", 1 + i % 28, i % 60);
    record.stamp = stamp;
    auto* text = new TextEle;
    text->content = "今天的排班已经更新";
    record.elements.push_back(text);
    LocalDAL::CDiscussGroupInfoDAL::AddGroupMessage(record);
  }
}

void BM_RecentLoad(benchmark::State& state) {
  // The clock's count in the name gives each run a folder of its own, so no rows of an earlier run
  // are read.
  const std::string dir = (std::filesystem::temp_directory_path() / ("bench_contacts_" + std::to_string(Clock::now().time_since_epoch().count()))).string();
  std::filesystem::create_directories(dir);
  // The folders and the user name are set before FillStores, so that the stores are made under the
  // temporary folder.
  setenv("VANTREL_DOCUMENTS", dir.c_str(), 1);
  setenv("VANTREL_PROTECT_KEY_FILE", (dir + "/protect.key").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  SetUserFolderName(L"bench_waiter");
  FillStores();
  CPaintManagerUI::SetResourcePath(platform::Utf8ToWide(SkinFolder().string() + "/").c_str());
  painttest::Canvas canvas(kWidth, kHeight);
  std::vector<double> ours, base;
  size_t rows = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    {
      // The inner block ends before the sample is taken, so the baseline includes freeing what was
      // read.
      RecentLoad load;
      ReadRecent(load);
      benchmark::DoNotOptimize(load.sessions.size());
    }
    base.push_back(Ms(Clock::now() - start));
    start = Clock::now();
    Screen screen;
    auto* list = screen.Make<CFriendsUI>(46, static_cast<HWND>(nullptr), 1);
    RecentLoad load;
    // Reads the stores again instead of reusing the baseline's result, so ours_ms holds the whole
    // way from store to painted tab.
    ReadRecent(load);
    for (const RecentEntry& entry : MergeRecent(load)) {
      FriendListItemInfo item;
      item.number = entry.team ? 7 : 4;
      item.number8 = entry.team ? 2 : 1;
      item.pin = entry.team ? entry.name : entry.id;
      item.logo = entry.team ? L"grouphead.png" : L"";
      item.description = entry.text;
      item.remark = entry.remark;
      item.unread = entry.unread;
      CListNode* row = list->AddNode(item, nullptr);
      // The time is written straight into the row, which exists only once AddNode has returned. A
      // row without a control named time is left as it is.
      if (CControlUI* time = screen.pm.FindSubControlByName(row->row(), L"time")) time->SetText(entry.time.c_str());
    }
    screen.Show(canvas.dc());
    // Taken from the last pass, to compare with the 350 conversations stored.
    rows = list->GetCount();
    ours.push_back(Ms(Clock::now() - start));
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["ours_ms"] = Median(ours);
  state.counters["base_ms"] = Median(base);
  state.counters["ratio"] = Median(ours) / Median(base);
  SetUserFolderName(L"");
  // The environment variables set above still name this folder, so a benchmark added after this
  // one has to set its own before it uses the stores.
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RecentLoad)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
