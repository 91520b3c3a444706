// Typing a search over 2,000 colleagues held by the data centre (the local
// search of type-3 accounts), key by key through "waiter1234": each key while
// typing, and each key with the search that follows a pause (the result rows
// built and laid out), against the data centre's matching alone (the
// baseline, same run). The first keys match hundreds of people; the last
// ones a few. A fresh search's first key is timed on its own too, against
// the matching of that key alone.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include <trostel/UIlib.h>
#include <win/file.h>

#include "datacenter/DataCenter.h"
#include "tests/ui_main/SearchPanelView.h"
#include "ui/main/MainFrame.h"

using namespace Trostel;

namespace {

constexpr int kPeople = 2000;
const std::wstring kTyped = L"waiter1234";

class SearchFrame : public MainFrame {
 public:
  void InitWindow() override {}
  CControlUI* Find(LPCTSTR name) { return GetPaintManager().FindControl(name); }
};

void FillDirectory() {
  static bool filled = false;
  if (filled) return;
  filled = true;
  CDataCenter& center = CDataCenter::Instance();
  center.accountPin = L"own.account";
  center.accountType = 3;
  searchview::FillDirectory(kPeople, L"waiter%04d", L"客服%04d", 3);
}

SearchFrame* OpenFrame() {
  // The skins of the source tree, found upwards from the build's bin folder.
  static const std::string root = [] {
    std::filesystem::path folder = platform::NativePath(CPaintManagerUI::GetInstancePath().str());
    folder = std::filesystem::canonical(folder);
    while (folder.has_parent_path() && folder != folder.parent_path() &&
           !std::filesystem::exists(folder / "skin" / "main_frame.xml"))
      folder = folder.parent_path();
    return folder.string();
  }();
  CPaintManagerUI::SetInstancePath(platform::WindowsPath(root + "/").c_str());
  auto* frame = new SearchFrame;
  frame->Create(nullptr, L"Kwellan在线客服", WS_POPUP | WS_VISIBLE, 0, 0, 0, 290, 696);
  frame->GetPaintManager().SendNotify(frame->Find(L"bg"), L"windowinit");
  frame->OpenSearch();
  return frame;
}

void BM_BaselineDirectoryMatch(benchmark::State& state) {
  FillDirectory();
  size_t key = 0, found = 0;
  for (auto _ : state) {
    key = key % kTyped.size() + 1;
    std::vector<COrgUserRecord> prefix, other;
    CDataCenter::Instance().SearchLocalUsers(std::string(kTyped.begin(), kTyped.begin() + key), prefix, other);
    found += prefix.size() + other.size();
  }
  benchmark::DoNotOptimize(found);
}

// The data centre's matching of the first key alone ("w", all 2,000
// people): the baseline of a fresh search.
void BM_BaselineFirstKeyMatch(benchmark::State& state) {
  FillDirectory();
  size_t found = 0;
  for (auto _ : state) {
    std::vector<COrgUserRecord> prefix, other;
    CDataCenter::Instance().SearchLocalUsers(std::string(1, char(kTyped[0])), prefix, other);
    found += prefix.size() + other.size();
  }
  benchmark::DoNotOptimize(found);
}

void CloseFrame(SearchFrame* frame) {
  frame->Close();
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

// The first `key` characters typed into the box; with `search`, the search
// that follows the pause runs and the window is laid out. The result count.
size_t TypeKey(SearchFrame* frame, size_t key, bool search) {
  frame->Find(L"search_edit")->SetText(kTyped.substr(0, key).c_str());
  frame->OnSearchKey(key > 0 ? kTyped[key - 1] : VK_BACK);
  if (!search) return 0;
  frame->RunSearch();
  frame->GetPaintManager().UpdateLayout();
  return frame->SearchResultIds().size();
}

// What each key costs while the waiter types: the text read and the pause
// started again (the search itself waits for the pause).
void BM_KeyWhileTyping(benchmark::State& state) {
  FillDirectory();
  SearchFrame* frame = OpenFrame();
  size_t key = 0;
  for (auto _ : state) {
    key = key % kTyped.size() + 1;
    TypeKey(frame, key, false);
  }
  CloseFrame(frame);
}

// A key followed by the search once the typing pauses: the rows of every
// match built and laid out. `firstKey` false leaves the first key (a fresh
// search over all 2,000 people) out of the timing: the keys that narrow it.
void SearchKeys(benchmark::State& state, bool firstKey) {
  FillDirectory();
  SearchFrame* frame = OpenFrame();
  size_t key = 0, rows = 0;
  for (auto _ : state) {
    key = key % kTyped.size() + 1;
    if (key == 1 && !firstKey) state.PauseTiming();
    rows += TypeKey(frame, key, true);
    if (key == 1 && !firstKey) state.ResumeTiming();
  }
  benchmark::DoNotOptimize(rows);
  state.counters["rows_per_key"] = benchmark::Counter(double(rows) / double(state.iterations()));
  CloseFrame(frame);
}

void BM_KeyInTheSearchBox(benchmark::State& state) { SearchKeys(state, true); }
void BM_KeyNarrowingTheSearch(benchmark::State& state) { SearchKeys(state, false); }

// The first key of a fresh search: the box emptied (untimed, its rows gone),
// then "w" typed and searched, which matches all 2,000 people.
void BM_FirstKeyOfAFreshSearch(benchmark::State& state) {
  FillDirectory();
  SearchFrame* frame = OpenFrame();
  size_t rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    TypeKey(frame, 0, false);
    frame->GetPaintManager().UpdateLayout();
    state.ResumeTiming();
    rows += TypeKey(frame, 1, true);
  }
  benchmark::DoNotOptimize(rows);
  state.counters["rows_per_key"] = benchmark::Counter(double(rows) / double(state.iterations()));
  CloseFrame(frame);
}

// Up on the first hit of a fresh search: the last of 2,000 hits selected,
// every row above it built on the way.
void BM_UpToTheLastHit(benchmark::State& state) {
  FillDirectory();
  SearchFrame* frame = OpenFrame();
  for (auto _ : state) {
    state.PauseTiming();
    TypeKey(frame, 0, false);
    frame->GetPaintManager().UpdateLayout();
    TypeKey(frame, 1, true);
    state.ResumeTiming();
    frame->OnSearchKey(VK_UP);
    frame->GetPaintManager().UpdateLayout();
  }
  benchmark::DoNotOptimize(frame->SearchIndex());
  CloseFrame(frame);
}

BENCHMARK(BM_BaselineDirectoryMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineFirstKeyMatch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyWhileTyping)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyInTheSearchBox)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyNarrowingTheSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstKeyOfAFreshSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_UpToTheLastHit)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
