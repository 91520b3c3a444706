// The emoticon picker on this thread (headless: windows paint into memory),
// each measure beside its baseline from the same run:
//   BM_PickerOpen   a picker opened as a click opens it, until its window
//                   has painted the 71 classic pictures (open_ms), against
//                   decoding those 71 GIFs alone (decode_ms); goal under 50
//                   ms and within 2x.
//   BM_HoverFrame   the pointer moving to another cell, the frame and the
//                   preview drawn and the window painted (hover_ms); goal
//                   under 16 ms.
// Run from the build tree: the skins of the source tree are found from the
// program's path (or VANTREL_SOURCE_DIR), the emoticons beside the program.
#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/StringConvert.h"
#include "model/EmoticonTable.h"
#include "ui/chat/DlgFace.h"
#include "ui/chat/EmotionButton.h"
#include "ui/chat/EmotionPicture.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// This thread's processor time: what a loaded machine does not inflate.
double CpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void UseSourceSkins() {
  static bool done = false;
  if (done) return;
  done = true;
  const char* source = std::getenv("VANTREL_SOURCE_DIR");
  std::filesystem::path root = source ? std::filesystem::path(source) : std::filesystem::path(SOURCE_DIR);
  Trostel::CPaintManagerUI::SetInstancePath(Trostel::CDuiString((Utf8ToWide(root.string()) + L"/").c_str()));
}

void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

CDlgFace* OpenPainted() {
  auto* picker = new CDlgFace(nullptr, 1, 400, 400);
  ::UpdateWindow(picker->GetHWND());
  return picker;
}

void BM_PickerOpen(benchmark::State& state) {
  UseSourceSkins();
  double open = 0, decode = 0, openCpu = 0, decodeCpu = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    double cpu = CpuMs();
    CDlgFace* picker = OpenPainted();
    open += Ms(Clock::now() - start);
    openCpu += CpuMs() - cpu;
    ::DestroyWindow(picker->GetHWND());
    Pump();
    const auto before = Clock::now();
    cpu = CpuMs();
    std::vector<std::unique_ptr<CEmotionPicture>> pictures;
    for (int n = 1; n <= 71; ++n) {
      wchar_t name[16];
      swprintf(name, 16, L"\\s%.2d.gif", n);
      pictures.push_back(std::make_unique<CEmotionPicture>(GetEmoticonsFolder() + name));
    }
    decode += Ms(Clock::now() - before);
    decodeCpu += CpuMs() - cpu;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["open_cpu_ms"] = openCpu / n;
  state.counters["decode_cpu_ms"] = decodeCpu / n;
  state.counters["cpu_ratio"] = openCpu / decodeCpu;
  state.counters["open_ms"] = open / n;
  state.counters["decode_ms"] = decode / n;
  state.counters["ratio"] = open / decode;
}
BENCHMARK(BM_PickerOpen)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_HoverFrame(benchmark::State& state) {
  UseSourceSkins();
  CDlgFace* picker = OpenPainted();
  CEmotionButton* grid = picker->Grid();
  double total = 0, worst = 0;
  int cell = 0;
  for (auto _ : state) {
    Trostel::TEventUI event;
    event.Type = Trostel::UIEVENT_MOUSEMOVE;
    event.ptMouse = {(cell % 12) * 30 + 15, (cell / 12) * 30 + 15};
    cell = (cell + 13) % 71;
    const auto start = Clock::now();
    grid->DoEvent(event);
    ::UpdateWindow(picker->GetHWND());
    const double ms = Ms(Clock::now() - start);
    total += ms;
    worst = std::max(worst, ms);
  }
  state.counters["hover_ms"] = total / static_cast<double>(state.iterations());
  state.counters["hover_max_ms"] = worst;
  ::DestroyWindow(picker->GetHWND());
  Pump();
}
BENCHMARK(BM_HoverFrame)->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace

BENCHMARK_MAIN();
