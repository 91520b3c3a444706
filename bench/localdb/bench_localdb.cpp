// Inserting 100,000 rows and reading them back through the SQLite wrapper,
// against the same statements on a raw SQLCipher handle in the same run.
// The ratio counter is wrapper time / raw time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <ctime>
#include <cstdlib>
#include <memory>
#include <string>

#define SQLITE_HAS_CODEC
#include <sqlcipher/sqlite3.h>

#include "localdb/SQLiteDB.h"

namespace {

constexpr int kRows = 100000;
const char kKey[] = "bench-key";
const char kCreate[] = "CREATE TABLE rows(id INTEGER PRIMARY KEY, pin TEXT, n INTEGER);";
const char kInsert[] = "INSERT INTO rows(pin, n) VALUES(?, ?);";
const char kSelect[] = "SELECT pin, n FROM rows;";

std::string FreshFile(const char* name) {
  std::string path = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/" + name + "-" +
                     std::to_string(getpid()) + ".db";
  unlink(path.c_str());
  return path;
}

std::string Pin(int i) { return "waiter_" + std::to_string(i); }

long long RunRaw(const std::string& path) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_key(db, kKey, sizeof kKey - 1);
  sqlite3_exec(db, kCreate, nullptr, nullptr, nullptr);
  sqlite3_exec(db, "BEGIN TRANSACTION;", nullptr, nullptr, nullptr);
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
  for (int i = 0; i < kRows; ++i) {
    sqlite3_bind_text(insert, 1, Pin(i).c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(insert, 2, i);
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite3_exec(db, "COMMIT TRANSACTION;", nullptr, nullptr, nullptr);
  long long sum = 0;
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr);
  while (sqlite3_step(select) == SQLITE_ROW) {
    sum += sqlite3_column_int(select, 1) + static_cast<long long>(std::string(
        reinterpret_cast<const char*>(sqlite3_column_text(select, 0))).size());
  }
  sqlite3_finalize(select);
  sqlite3_close(db);
  return sum;
}

long long RunWrapper(const std::string& path) {
  SQLite::CSQLiteDB db(path, 0);
  db.Open(kKey);
  db.ExecDML(kCreate);
  db.ExecDML("BEGIN TRANSACTION;");
  {
    std::unique_ptr<SQLite::CSQLiteStatement> insert(db.CompileStatement(kInsert));
    for (int i = 0; i < kRows; ++i) {
      insert->BindText(1, Pin(i).c_str());
      insert->BindInt(2, i);
      insert->ExecDML();
      insert->Reset();
    }
  }
  db.ExecDML("COMMIT TRANSACTION;");
  long long sum = 0;
  std::unique_ptr<SQLite::CSQLiteQuery> rows(db.ExecQuery(kSelect));
  for (; !rows->Eof(); rows->NextRow()) {
    sum += rows->GetIntField(1) + static_cast<long long>(std::string(rows->GetStringField(0)).size());
  }
  return sum;
}

// CPU time of this thread: on a loaded machine wall time mostly measures
// the scheduler, and both runs are single-threaded.
double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

double Seconds(long long (*run)(const std::string&), const char* name, long long& checksum) {
  const std::string path = FreshFile(name);
  double start = ThreadSeconds();
  checksum = run(path);
  double seconds = ThreadSeconds() - start;
  unlink(path.c_str());
  return seconds;
}

void BM_InsertAndReadBack(benchmark::State& state) {
  double raw = 0, wrapper = 0;
  for (auto _ : state) {
    long long rawSum = 0, wrapperSum = 0;
    // Alternate the order so neither side always runs on a warm cache.
    if (state.iterations() % 2 == 0) {
      raw += Seconds(RunRaw, "bench-raw", rawSum);
      wrapper += Seconds(RunWrapper, "bench-wrapper", wrapperSum);
    } else {
      wrapper += Seconds(RunWrapper, "bench-wrapper", wrapperSum);
      raw += Seconds(RunRaw, "bench-raw", rawSum);
    }
    if (rawSum != wrapperSum) state.SkipWithError("the two runs read different rows");
  }
  // Milliseconds of thread CPU time per run of 100,000 rows each way.
  state.counters["raw_ms"] = benchmark::Counter(raw * 1000 / state.iterations());
  state.counters["wrapper_ms"] = benchmark::Counter(wrapper * 1000 / state.iterations());
  state.counters["ratio"] = benchmark::Counter(raw > 0 ? wrapper / raw : 0);
}
BENCHMARK(BM_InsertAndReadBack)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
