// Cross-thread SendMessageW round trips to a window on a UI thread blocked in
// GetMessageW, as a worker reports progress to a chat window. Baseline in
// the same run: two threads handing a turn back and forth over one mutex and
// two condition variables, the least a blocking hand-off costs. Counters:
// send_ns and pingpong_ns per round trip, ratio = send / ping-pong.
#include <benchmark/benchmark.h>

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "test_windows_support.h"

namespace {

constexpr UINT kPing = WM_APP + 7;
constexpr int kRounds = 20000;

using Clock = std::chrono::steady_clock;

double NanosPer(Clock::duration d, int rounds) {
  return std::chrono::duration<double, std::nano>(d).count() / rounds;
}

// The baseline: each side waits for its turn and hands it back.
double PingPongNanos(int rounds) {
  std::mutex lock;
  std::condition_variable toServer, toClient;
  int served = 0, asked = 0;
  bool stop = false;
  std::thread server([&] {
    std::unique_lock<std::mutex> guard(lock);
    for (;;) {
      toServer.wait(guard, [&] { return asked > served || stop; });
      if (stop) return;
      ++served;
      toClient.notify_one();
    }
  });
  auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    std::unique_lock<std::mutex> guard(lock);
    ++asked;
    toServer.notify_one();
    toClient.wait(guard, [&] { return served == asked; });
  }
  auto elapsed = Clock::now() - start;
  {
    std::lock_guard<std::mutex> guard(lock);
    stop = true;
  }
  toServer.notify_one();
  server.join();
  return NanosPer(elapsed, rounds);
}

// The window answers each ping with its wParam plus one.
struct PingWindow {
  windowtest::Recorder recorder;
  windowtest::UiThread ui{&recorder};
  PingWindow() {
    recorder.hook = [](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
      *result = LRESULT(wParam + 1);
      return message == kPing;
    };
  }
  HWND hwnd() const { return ui.hwnd(); }
};

double SendNanos(HWND hwnd, int rounds) {
  auto start = Clock::now();
  for (int i = 0; i < rounds; ++i) {
    if (SendMessageW(hwnd, kPing, WPARAM(i), 0) != LRESULT(i + 1)) throw std::runtime_error("lost a reply");
  }
  return NanosPer(Clock::now() - start, rounds);
}

// `work` loops of the sender between sends stand for the bytes a transfer
// moves between two progress messages (0: back to back).
void BM_SendMessageRoundTrip(benchmark::State& state) {
  PingWindow ui;
  const int work = int(state.range(0));
  double send = 0, pingpong = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
      for (volatile int spin = 0; spin < work; spin = spin + 1) {
      }
      if (SendMessageW(ui.hwnd(), kPing, WPARAM(i), 0) != LRESULT(i + 1)) state.SkipWithError("lost a reply");
    }
    double nanos = NanosPer(Clock::now() - start, kRounds);
    state.SetIterationTime(nanos * kRounds / 1e9);
    send += nanos;
    pingpong += PingPongNanos(kRounds);
  }
  double runs = double(state.iterations());
  state.counters["send_ns"] = send / runs;
  state.counters["pingpong_ns"] = pingpong / runs;
  state.counters["ratio"] = send / pingpong;
}

// The same round trips with nothing in between, to a UI thread that was idle
// for a while before each: the first send pays for waking a sleeping thread.
void BM_SendMessageAfterIdle(benchmark::State& state) {
  PingWindow ui;
  double total = 0;
  for (auto _ : state) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    total += SendNanos(ui.hwnd(), 1);
  }
  state.counters["send_ns"] = total / double(state.iterations());
}

BENCHMARK(BM_SendMessageRoundTrip)->Arg(0)->Arg(2000)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendMessageAfterIdle)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
