// Brixa.SDK's three workers with nothing to do: how often they wake over an
// idle stretch, counted as the kernel's voluntary context switches of the
// threads InitBrixa started. Baseline in the same run: a thread waiting as
// long on a condition variable. Counters: sdk_wakeups_per_s (all three
// workers together) and baseline_wakeups_per_s.
#include <benchmark/benchmark.h>

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "BrixaSDK.h"

namespace {

constexpr auto kIdle = std::chrono::seconds(5);

std::set<std::string> Threads() {
  std::set<std::string> ids;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(dir))
      if (entry->d_name[0] != '.') ids.insert(entry->d_name);
    closedir(dir);
  }
  return ids;
}

long Switches(const std::set<std::string>& ids) {
  long total = 0;
  for (const std::string& id : ids) {
    std::ifstream status("/proc/self/task/" + id + "/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("voluntary_ctxt_switches:", 0) == 0) total += std::stol(line.substr(24));
  }
  return total;
}

// Context switches of the threads `ids` over the idle stretch.
long IdleSwitches(const std::set<std::string>& ids) {
  const long before = Switches(ids);
  std::this_thread::sleep_for(kIdle);
  return Switches(ids) - before;
}

void BM_IdleWorkers(benchmark::State& state) {
  const std::set<std::string> before = Threads();
  std::string endpoint = "http://127.0.0.1", access = "a", secret = "s", files = "f", images = "i";
  InitBrixaEx(&endpoint, &access, &secret, &files, &images, 3);
  std::set<std::string> workers;
  for (const std::string& id : Threads())
    if (!before.count(id)) workers.insert(id);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past their first look at the queue
  long sdk = 0, baseline = 0;
  for (auto _ : state) {
    sdk += IdleSwitches(workers);
    std::mutex lock;
    std::condition_variable never;
    bool stop = false;
    const std::set<std::string> others = Threads();
    std::thread waiter([&] {
      std::unique_lock<std::mutex> guard(lock);
      never.wait(guard, [&] { return stop; });
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::set<std::string> waiting;
    for (const std::string& id : Threads())
      if (!others.count(id)) waiting.insert(id);
    baseline += IdleSwitches(waiting);
    {
      std::lock_guard<std::mutex> guard(lock);
      stop = true;
    }
    never.notify_all();
    waiter.join();
  }
  const double seconds = std::chrono::duration<double>(kIdle).count() * double(state.iterations());
  state.counters["workers"] = double(workers.size());
  state.counters["sdk_wakeups_per_s"] = double(sdk) / seconds;
  state.counters["baseline_wakeups_per_s"] = double(baseline) / seconds;
}
BENCHMARK(BM_IdleWorkers)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
