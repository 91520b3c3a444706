// How long an input event takes to reach its window's procedure: the real
// pointer moved through XTest over a shown window on a private Xvfb, timed
// from the request to the WM_MOUSEMOVE in the procedure. Two runs of the same
// events: a quiet thread, then another thread posting 10,000 messages a
// second to the same window. Counters: p50/p99 in microseconds for both,
// and the busy run's p99 over the quiet one's.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "Xvfb.h"
#include "test_windows_support.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSamples = 1000;
constexpr UINT kNoise = WM_USER + 77;

struct Arrivals {
  std::mutex lock;
  std::condition_variable changed;
  long moves = 0;
  Clock::time_point last;
};

// Moves the pointer between two places inside the window, one move at a
// time, and returns each move's latency in microseconds, sorted.
std::vector<double> MoveLatencies(testsupport::XClient& x, Arrivals& arrivals, POINT origin) {
  std::vector<double> latencies;
  latencies.reserve(kSamples);
  for (int i = 0; i < kSamples; ++i) {
    long before;
    {
      std::lock_guard<std::mutex> guard(arrivals.lock);
      before = arrivals.moves;
    }
    const Clock::time_point sent = Clock::now();
    x.MoveTo(origin.x + 50 + (i % 2) * 100, origin.y + 50 + (i % 3) * 40);
    std::unique_lock<std::mutex> guard(arrivals.lock);
    if (!arrivals.changed.wait_for(guard, std::chrono::seconds(2), [&] { return arrivals.moves > before; })) continue;
    latencies.push_back(std::chrono::duration<double, std::micro>(arrivals.last - sent).count());
  }
  std::sort(latencies.begin(), latencies.end());
  return latencies;
}

double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return 0;
  return sorted[std::min(sorted.size() - 1, size_t(p * double(sorted.size())))];
}

void BM_InputUnderPosting(benchmark::State& state) {
  static testsupport::XvfbServer server;
  if (!testsupport::XvfbServer::Installed() || !server.Start(1280, 800, 24)) {
    state.SkipWithError("Xvfb is not available");
    return;
  }
  Arrivals arrivals;
  windowtest::Recorder recorder;
  recorder.hook = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message == kNoise) {
      *result = 0;
      return true;
    }
    if (message != WM_MOUSEMOVE) return false;
    {
      std::lock_guard<std::mutex> guard(arrivals.lock);
      ++arrivals.moves;
      arrivals.last = Clock::now();
    }
    arrivals.changed.notify_all();
    return false;
  };
  windowtest::UiThread ui(&recorder);
  const POINT origin{100, 100};
  SetWindowPos(ui.hwnd(), nullptr, origin.x, origin.y, 400, 300, SWP_NOZORDER | SWP_SHOWWINDOW);
  testsupport::XClient x;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // The recorder keeps every message: only the latest matter here.
  std::atomic<bool> posting{false}, stop{false};
  std::atomic<long> posted{0};
  std::thread poster([&] {
    Clock::time_point next = Clock::now();
    while (!stop) {
      if (!posting) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        next = Clock::now();
        continue;
      }
      next += std::chrono::microseconds(100);  // 10,000 a second
      std::this_thread::sleep_until(next);
      if (PostMessageW(ui.hwnd(), kNoise, 0, 0)) ++posted;
    }
  });
  std::vector<double> quiet, busy;
  Clock::time_point busyStart, busyEnd;
  for (auto _ : state) {
    quiet = MoveLatencies(x, arrivals, origin);
    recorder.Clear();
    posting = true;
    busyStart = Clock::now();
    busy = MoveLatencies(x, arrivals, origin);
    busyEnd = Clock::now();
    posting = false;
    recorder.Clear();
  }
  stop = true;
  poster.join();
  SendMessageW(ui.hwnd(), WM_CLOSE, 0, 0);
  state.counters["quiet_p50_us"] = Percentile(quiet, 0.50);
  state.counters["quiet_p99_us"] = Percentile(quiet, 0.99);
  state.counters["busy_p50_us"] = Percentile(busy, 0.50);
  state.counters["busy_p99_us"] = Percentile(busy, 0.99);
  state.counters["busy_over_quiet_p99"] = Percentile(busy, 0.99) / std::max(1.0, Percentile(quiet, 0.99));
  state.counters["posted_per_s"] = double(posted) / std::chrono::duration<double>(busyEnd - busyStart).count();
  state.counters["samples"] = double(std::min(quiet.size(), busy.size()));
}
BENCHMARK(BM_InputUnderPosting)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
