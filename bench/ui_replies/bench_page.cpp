// The quick-reply page with 5,000 phrases in 50 groups stored, each against a
// baseline in the same run:
//   LoadReplies   the page filled from the store (list rows and model),
//                 against the store's read of the same groups and phrases.
//   ShowMatches   one key press after "/": the search and the pop-up filled,
//                 sized and painted, against the search alone.
// Goals: loading under 100 ms and within 2x; a key press under 16 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "localdb/FastReply.h"
#include "ui/replies/FastReplyListWnd.h"
#include "ui/replies/QuickReplySettingPage.h"
#include <windows.h>

namespace {

constexpr int kGroups = 50;
constexpr int kPerGroup = 100;

std::string SourceDir() {
  if (const char* source = getenv("VANTREL_SOURCE_DIR")) return source;
  std::filesystem::path root = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../../..";
  return std::filesystem::weakly_canonical(root).string();
}

// A window holding only the page, as the workbench holds it.
class PageWindow : public Trostel::WindowImplBase {
 public:
  LPCTSTR GetWindowClassName() const override { return L"BenchReplyPage"; }
  Trostel::CDuiString GetSkinFolder() override { return L"skin\\"; }
  Trostel::CDuiString GetSkinFile() override {
    return L"<Window size=\"260,600\"><VerticalLayout><QuickReplySetting /></VerticalLayout></Window>";
  }
  Trostel::CControlUI* CreateControl(LPCTSTR className) override {
    if (std::wstring(className) != L"QuickReplySetting") return nullptr;
    return page = new CQuickReplySettingPage(&m_PaintManager, m_hWnd);
  }
  CQuickReplySettingPage* page = nullptr;
};

struct Fixture {
  PageWindow* window = nullptr;
  CFastReplyListWnd* popup = nullptr;
  bool ok = false;

  Fixture() {
    const auto dir = std::filesystem::temp_directory_path() / ("vantrel-bench-page-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(dir);
    setenv("VANTREL_DOCUMENTS", dir.c_str(), 1);
    setenv("VANTREL_HEADLESS", "1", 1);
    SetUserFolderName(L"benchwaiter");
    std::vector<CFastReplyGroupRecord> groups;
    for (int g = 0; g < kGroups; ++g) {
      CFastReplyGroupRecord group{g + 1, L"分组" + std::to_wstring(g), {}};
      for (int p = 0; p < kPerGroup; ++p)
        group.phrases.push_back({0, g * kPerGroup + p + 1,
                                 L"亲，您好！Order " + std::to_wstring(g * kPerGroup + p) +
                                     L" 已经为您安排发货，请耐心等待 Delivery，有问题随时联系我们。"});
      groups.push_back(group);
    }
    if (LocalDAL::CFastReply::AddFastReplyGroup(groups) != 0) return;
    Trostel::CPaintManagerUI::SetInstancePath((Utf8ToWide(SourceDir()) + L"/").c_str());
    window = new PageWindow;
    if (!window->Create(nullptr, L"page", WS_POPUP, 0, 0, 0, 260, 600) || !window->page) return;
    popup = new CFastReplyListWnd;
    popup->Init(window->page, window->GetHWND(), 10, 10);
    ok = popup->GetHWND() != nullptr;
  }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

void BM_LoadReplies(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) return state.SkipWithError("no page");
  for (auto _ : state) {
    f.window->page->LoadReplies();
    // Rows taken out are freed after the current message, as in the program.
    state.PauseTiming();
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageW(&msg);
    state.ResumeTiming();
  }
}

void BM_LoadRepliesBaseline(benchmark::State& state) {
  if (!Shared().ok) return state.SkipWithError("no page");
  for (auto _ : state) {
    std::vector<CFastReplyGroupRecord> groups;
    LocalDAL::CFastReply::GetFastReplyGroup(groups);
    for (CFastReplyGroupRecord& group : groups) LocalDAL::CFastReply::GetFastReplyMessage(group.id, group.phrases);
    benchmark::DoNotOptimize(groups);
  }
}

void BM_ShowMatches(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) return state.SkipWithError("no page");
  f.window->page->LoadReplies();
  int i = 0;
  for (auto _ : state) {
    // A keyword with a dozen matches, as a waiter narrows the list down.
    std::wstring typed = L"order 4" + std::to_wstring(90 + i++ % 10);
    const std::vector<std::wstring> matches = MatchQuickReply(f.window->page->Model().Groups(), typed);
    f.popup->FillItems(matches, {});
    f.popup->MoveTo(10, 10);
    ::ShowWindow(f.popup->GetHWND(), SW_SHOWNOACTIVATE);
    ::UpdateWindow(f.popup->GetHWND());
  }
}

void BM_ShowMatchesBaseline(benchmark::State& state) {
  Fixture& f = Shared();
  if (!f.ok) return state.SkipWithError("no page");
  f.window->page->LoadReplies();
  int i = 0;
  for (auto _ : state) {
    std::wstring typed = L"order 4" + std::to_wstring(90 + i++ % 10);
    benchmark::DoNotOptimize(MatchQuickReply(f.window->page->Model().Groups(), typed));
  }
}

}  // namespace

BENCHMARK(BM_LoadReplies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadRepliesBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowMatches)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShowMatchesBaseline)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
