// The toast raised by the prompt for a customer's message while 1,000
// customer messages wait unread in the store, on this thread (headless:
// windows paint into memory):
//   BM_ToastRaised   the prompt's call until the toast has painted
//                    (raise_ms); goal under 16 ms.
//   BM_FadeLateness  the UI loop's longest wait beyond a 2-ms tick while the
//                    toast waits its five seconds and fades (fade_late_max_ms),
//                    against the same loop with nothing shown
//                    (idle_late_max_ms); goal under 16 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "localdb/ChatRecord.h"
#include "model/ChatMsgRecord.h"
#include "ui/replies/MessagePopDlg.h"
#include "ui/replies/MessagePrompt.h"
#include "ui/replies/MessageToast.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void SetUpOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* source = std::getenv("VANTREL_SOURCE_DIR");
  const std::string root = source ? source : SOURCE_DIR;
  Trostel::CPaintManagerUI::SetInstancePath(Trostel::CDuiString((Utf8ToWide(root) + L"/").c_str()));
  const auto documents =
      std::filesystem::temp_directory_path() / ("vantrel-bench-toast-" + std::to_string(GetCurrentProcessId()));
  std::filesystem::create_directories(documents);
  setenv("VANTREL_DOCUMENTS", documents.c_str(), 1);
  SetUserFolderName(L"bench");
  SaveMessageSettings({1, false, 1, false});
  for (int i = 0; i < 1000; ++i) {
    CChatMsgRecord record;
    record.ownsElements = true;
    record.sid = "sid-" + std::to_string(i % 20);
    record.pin = "buyer" + std::to_string(i % 20);
    record.stamp = "2026-12-18 09:00:00";
    auto* text = new TextEle;
    text->content = "第" + std::to_string(i) + "条消息：请问这件衣服有L码吗？";
    record.elements.push_back(text);
    LocalDAL::CChatRecord::AddMessage(record);
  }
}

// Runs the loop for `span`; the longest a 2-ms tick came late.
double LoopLateness(Clock::duration span) {
  double worst = 0;
  const auto end = Clock::now() + span;
  while (Clock::now() < end) {
    const auto before = Clock::now();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    worst = std::max(worst, Ms(Clock::now() - before) - 2.0);
  }
  return worst;
}

void BM_ToastRaised(benchmark::State& state) {
  SetUpOnce();
  CMessagePrompt prompt(nullptr, PromptTray{});
  double total = 0, worst = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    prompt.PopNewChatMessage(0);
    ::UpdateWindow(g_messageToast->GetHWND());
    const double ms = Ms(Clock::now() - start);
    total += ms;
    worst = std::max(worst, ms);
  }
  state.counters["raise_ms"] = total / static_cast<double>(state.iterations());
  state.counters["raise_max_ms"] = worst;
}
BENCHMARK(BM_ToastRaised)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_FadeLateness(benchmark::State& state) {
  SetUpOnce();
  CMessagePrompt prompt(nullptr, PromptTray{});
  double fade = 0, idle = 0;
  for (auto _ : state) {
    idle = std::max(idle, LoopLateness(std::chrono::milliseconds(6000)));
    prompt.PopNewChatMessage(0);
    const auto start = Clock::now();
    double worst = 0;
    while (::IsWindowVisible(g_messageToast->GetHWND()) && Clock::now() - start < std::chrono::seconds(10))
      worst = std::max(worst, LoopLateness(std::chrono::milliseconds(100)));
    fade = std::max(fade, worst);
  }
  state.counters["fade_late_max_ms"] = fade;
  state.counters["idle_late_max_ms"] = idle;
}
BENCHMARK(BM_FadeLateness)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
