// What both local-database benchmarks share: a Documents folder on the real
// disk, a raw SQLCipher handle set up as the pool sets up its connections,
// and the wall and thread CPU time of the two sides, summed over the runs and
// reported as means and ratios against raw SQLCipher.
#pragma once

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#define SQLITE_HAS_CODEC
#include <sqlcipher/sqlite3.h>

#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "win/file.h"

namespace benchside {

inline void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
    std::abort();
  }
}

// A fresh Documents folder below $BENCH_DIR (else /var/tmp, never a memory
// file system), with the run log open in it as in the client, so trace
// scopes cost a level check; `user` is logged in. Returns the folder.
inline std::string MakeDocuments(const char* name, const wchar_t* user) {
  std::string pattern = std::getenv("BENCH_DIR") ? std::getenv("BENCH_DIR") : "/var/tmp";
  pattern += std::string("/vantrel-") + name + "-XXXXXX";
  const std::string dir = mkdtemp(pattern.data());
  setenv("VANTREL_DOCUMENTS", dir.c_str(), 1);
  setenv("VANTREL_PROTECT_KEY_FILE", (dir + "/protect.key").c_str(), 1);
  CRunLog::Instance().Open((dir + "/").c_str());
  SetUserFolderName(user);
  return dir;
}

// A raw handle on a file of the pool, keyed, with the pool's modes and
// `more` settings (the cache of the message files).
inline sqlite3* OpenRaw(const std::string& path, const std::string& key, const char* more = nullptr) {
  sqlite3* raw = nullptr;
  sqlite3_open(platform::NativePath(path).c_str(), &raw);
  sqlite3_key(raw, key.data(), static_cast<int>(key.size()));
  sqlite3_busy_timeout(raw, 60000);
  Exec(raw, "PRAGMA journal_mode=WAL;");
  Exec(raw, "PRAGMA synchronous=NORMAL;");
  Exec(raw, "PRAGMA journal_size_limit=4194304;");
  if (more) Exec(raw, more);
  return raw;
}

struct Times {
  double wall = 0;
  double cpu = 0;
};

inline double ThreadCpu() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Adds the wall and thread CPU time of `run` to `total`.
template <class Run>
void Time(Times& total, Run&& run) {
  const double cpu = ThreadCpu();
  const auto start = std::chrono::steady_clock::now();
  run();
  total.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  total.cpu += ThreadCpu() - cpu;
}

// <side>_ms and raw_ms (wall, per run), <side>_cpu_ms and raw_cpu_ms, ratio
// (wall, side over raw) and cpu_ratio.
inline void Report(benchmark::State& state, const std::string& side, const Times& ours, const Times& raw) {
  const double runs = static_cast<double>(state.iterations());
  state.counters[side + "_ms"] = ours.wall * 1000 / runs;
  state.counters["raw_ms"] = raw.wall * 1000 / runs;
  state.counters[side + "_cpu_ms"] = ours.cpu * 1000 / runs;
  state.counters["raw_cpu_ms"] = raw.cpu * 1000 / runs;
  state.counters["ratio"] = raw.wall > 0 ? ours.wall / raw.wall : 0;
  state.counters["cpu_ratio"] = raw.cpu > 0 ? ours.cpu / raw.cpu : 0;
}

}  // namespace benchside
