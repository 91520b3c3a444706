// An idle window on a real display costs no CPU: a shown window whose thread
// waits in GetMessageW (with its connection's watcher thread) for 10 s,
// under a private Xvfb. Baseline in the same run: a thread sleeping on a
// condition variable as long. Counters: idle_cpu_ms and baseline_cpu_ms for
// the whole process over the 10 s, and their difference per second.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "Xvfb.h"
#include "test_windows_support.h"

namespace {

constexpr auto kIdle = std::chrono::seconds(10);

double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double BaselineCpuMs() {
  std::mutex lock;
  std::condition_variable never;
  double before = ProcessCpuMs();
  std::thread sleeper([&] {
    std::unique_lock<std::mutex> guard(lock);
    never.wait_for(guard, kIdle);
  });
  sleeper.join();
  return ProcessCpuMs() - before;
}

double IdleWindowCpuMs() {
  windowtest::Recorder recorder;
  windowtest::UiThread ui(&recorder);
  SetWindowPos(ui.hwnd(), nullptr, 100, 100, 400, 300, SWP_NOZORDER | SWP_SHOWWINDOW);
  // Let it map and paint before the quiet starts.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  double before = ProcessCpuMs();
  std::this_thread::sleep_for(kIdle);
  double spent = ProcessCpuMs() - before;
  SendMessageW(ui.hwnd(), WM_CLOSE, 0, 0);
  return spent;
}

void BM_IdleWindow(benchmark::State& state) {
  static testsupport::XvfbServer server;
  if (!testsupport::XvfbServer::Installed() || !server.Start(1280, 800, 24)) {
    state.SkipWithError("Xvfb is not available");
    return;
  }
  double idle = 0, baseline = 0;
  for (auto _ : state) {
    baseline = BaselineCpuMs();
    idle = IdleWindowCpuMs();
  }
  state.counters["idle_cpu_ms"] = idle;
  state.counters["baseline_cpu_ms"] = baseline;
  state.counters["extra_cpu_ms_per_s"] = (idle - baseline) / std::chrono::duration<double>(kIdle).count();
}
BENCHMARK(BM_IdleWindow)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
