// Opening a keyed connection of an existing store and running its first
// statement, as the start-up checks and every new pooled connection do:
// through the wrapper (the file's key derived once per process) against a
// raw SQLCipher handle keyed with the pass phrase, which derives the key
// again for every connection. The sides take turns, alternating which goes
// first; the wrapper's first open, which derives, is part of its total.
//
// Counters: client_ms and raw_ms (wall per connection), client_cpu_ms and
// raw_cpu_ms (thread CPU per connection), ratio and cpu_ratio (client over raw).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#define SQLITE_HAS_CODEC
#include <sqlcipher/sqlite3.h>

#include "BenchSides.h"
#include "localdb/SQLiteDB.h"

namespace {

constexpr int kOpens = 10;
const char kPass[] = "7bee5899f9976c00510b4dbf9db0a46a";
const char kFirst[] = "SELECT count(*) FROM sqlite_master;";

void OpenRaw(const std::string& path) {
  sqlite3* raw = nullptr;
  sqlite3_open(path.c_str(), &raw);
  sqlite3_key(raw, kPass, static_cast<int>(sizeof kPass - 1));
  benchside::Exec(raw, kFirst);
  sqlite3_close(raw);
}

void OpenClient(const std::string& path) {
  SQLite::CSQLiteDB db(path, 0);
  db.Open(kPass);
  benchmark::DoNotOptimize(db.ExecScalar(kFirst));
}

void BM_OpenKeyedConnection(benchmark::State& state) {
  const std::string dir = benchside::MakeDocuments("open", L"bench");
  const std::string path = dir + "/store.db";
  sqlite3* made = nullptr;
  sqlite3_open(path.c_str(), &made);
  sqlite3_key(made, kPass, static_cast<int>(sizeof kPass - 1));
  benchside::Exec(made, "CREATE TABLE t(a); INSERT INTO t VALUES(1);");
  sqlite3_close(made);
  benchside::Times client, raw;
  bool clientFirst = true;
  for (auto _ : state) {
    for (int i = 0; i < kOpens; ++i) {
      if (clientFirst) benchside::Time(client, [&] { OpenClient(path); });
      benchside::Time(raw, [&] { OpenRaw(path); });
      if (!clientFirst) benchside::Time(client, [&] { OpenClient(path); });
      clientFirst = !clientFirst;
    }
  }
  state.SetItemsProcessed(state.iterations() * kOpens);
  for (benchside::Times* side : {&client, &raw}) side->wall /= kOpens, side->cpu /= kOpens;
  benchside::Report(state, "client", client, raw);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OpenKeyedConnection)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
