// 100,000 calls through the data-access layer as every data-access method
// makes them (trace scope, pooled connection, statement compiled per call,
// transaction guard around each write) against a raw SQLCipher handle doing
// the same per-call work on the same file: prepare, bind, step, finalize,
// BEGIN and COMMIT around each write. Opening and keying happen outside the
// timed region on both sides; both run with the modes the pool sets
// (write-ahead log, normal synchronisation), and the sides take turns in
// chunks of calls, alternating which goes first. The files lie on the real disk: $BENCH_DIR, else /var/tmp.
//
// Counters per benchmark: dal_ms and raw_ms (wall time of one side's 100,000
// calls), dal_cpu_ms and raw_cpu_ms (its thread CPU time), ratio (wall, dal
// over raw, goal below 1.15) and cpu_ratio.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#define SQLITE_HAS_CODEC
#include <sqlcipher/sqlite3.h>

#include "BenchSides.h"
#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "localdb/DALCommon.h"
#include "localdb/DBBuilder.h"
#include "localdb/SQLiteDBPool.h"
#include "win/file.h"

namespace {

constexpr int kCalls = 100000;
const wchar_t kFolder[] = L"bench";
const char kInsert[] = "INSERT INTO bench_rows(pin, n) VALUES(?, ?);";
const char kSelect[] = "SELECT pin, n FROM bench_rows WHERE id = ?;";

using benchside::Time;
using benchside::Times;

using benchside::Exec;

std::string Pin(int i) { return "waiter_" + std::to_string(i); }

// UserData.db of a user folder in a Documents folder on the real disk, made
// by the pool; the raw handle is opened and keyed once, with the pool's modes.
struct Store {
  std::string dir;
  sqlite3* raw = nullptr;

  Store() {
    dir = benchside::MakeDocuments("dalbench", kFolder);
    SQLite::CSQLiteDB* db = CSQLiteDBPool::GetInstance().GetDB(DB_BASE);
    db->ExecDML("CREATE TABLE bench_rows(id INTEGER PRIMARY KEY, pin TEXT, n INTEGER);");
    const std::string path = db->Path();
    CSQLiteDBPool::GetInstance().GiveBack(DB_BASE, db);
    raw = benchside::OpenRaw(path, LocalDAL::CDBBuilder::DeriveKey(kFolder));
  }
  void Remove() {
    sqlite3_close(raw);
    CSQLiteDBPool::GetInstance().CloseAll();
    std::filesystem::remove_all(dir);
  }
};

Store* store = nullptr;

Store& Data() {
  if (!store) store = new Store;
  return *store;
}

const LocalDAL::DALMethod kWrite = {"LocalDAL::CBench::AddRow", "Bench", 10, 11};
const LocalDAL::DALMethod kRead = {"LocalDAL::CBench::GetRow", "Bench", 20, 21};

int DalAdd(const std::string& pin, int n) {
  return LocalDAL::CallDataAccess(DB_BASE, kWrite, [&](SQLite::CSQLiteDB& db) {
    CTransactionGuard guard(&db);
    guard.Begin();
    std::unique_ptr<SQLite::CSQLiteStatement> insert(db.CompileStatement(kInsert));
    insert->BindText(1, pin.c_str());
    insert->BindInt(2, n);
    insert->ExecDML();
    guard.Commit();
  });
}

int DalGet(int id, long long& sum) {
  return LocalDAL::CallDataAccess(DB_BASE, kRead, [&](SQLite::CSQLiteDB& db) {
    std::unique_ptr<SQLite::CSQLiteStatement> select(db.CompileStatement(kSelect));
    select->BindInt(1, id);
    SQLite::CSQLiteQuery* row = select->ExecQuery();
    if (row->Eof()) return;
    sum += row->GetIntField(1) + static_cast<long long>(std::string(row->GetStringField(0)).size());
  });
}

int RawAdd(sqlite3* db, const std::string& pin, int n) {
  Exec(db, "BEGIN TRANSACTION;");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, kInsert, -1, &insert, nullptr);
  sqlite3_bind_text(insert, 1, pin.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(insert, 2, n);
  const int rc = sqlite3_step(insert);
  sqlite3_finalize(insert);
  Exec(db, "COMMIT TRANSACTION;");
  return rc == SQLITE_DONE ? 0 : rc;
}

void RawGet(sqlite3* db, int id, long long& sum) {
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db, kSelect, -1, &select, nullptr);
  sqlite3_bind_int(select, 1, id);
  if (sqlite3_step(select) == SQLITE_ROW) {
    sum += sqlite3_column_int(select, 1) +
           static_cast<long long>(std::string(reinterpret_cast<const char*>(sqlite3_column_text(select, 0))).size());
  }
  sqlite3_finalize(select);
}

// The 100,000 calls of each side run in chunks of 1,000, the sides taking
// turns chunk by chunk and in the other order every second chunk, so a
// change of the machine's load hits both alike.
constexpr int kChunk = 1000;

template <class DalCall, class RawCall>
void Alternate(Times& dal, Times& raw, int round, DalCall&& dalCall, RawCall&& rawCall) {
  for (int chunk = 0; chunk < kCalls / kChunk; ++chunk) {
    const int first = chunk * kChunk;
    auto runDal = [&] { Time(dal, [&] { for (int i = first; i < first + kChunk; ++i) dalCall(i); }); };
    auto runRaw = [&] { Time(raw, [&] { for (int i = first; i < first + kChunk; ++i) rawCall(i); }); };
    if ((chunk + round) % 2 == 0) {
      runRaw();
      runDal();
    } else {
      runDal();
      runRaw();
    }
  }
}

// Each call stores one row in its own transaction.
void BM_WriteCalls(benchmark::State& state) {
  Store& store = Data();
  Times dal, raw;
  int round = 0;
  for (auto _ : state) {
    Alternate(
        dal, raw, round++,
        [&](int i) {
          if (DalAdd(Pin(i), i) != 0) state.SkipWithError("a data-access write failed");
        },
        [&](int i) {
          if (RawAdd(store.raw, Pin(i), i) != 0) state.SkipWithError("a raw write failed");
        });
  }
  benchside::Report(state, "dal", dal, raw);
}
BENCHMARK(BM_WriteCalls)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// Each call reads one row by its key, from the rows the writes left.
void BM_ReadCalls(benchmark::State& state) {
  Store& store = Data();
  Times dal, raw;
  long long dalSum = 0, rawSum = 0;
  int round = 0;
  for (auto _ : state) {
    Alternate(
        dal, raw, round++, [&](int i) { DalGet(i + 1, dalSum); }, [&](int i) { RawGet(store.raw, i + 1, rawSum); });
  }
  if (dalSum != rawSum || dalSum == 0) state.SkipWithError("the two sides read different rows");
  benchside::Report(state, "dal", dal, raw);
}
BENCHMARK(BM_ReadCalls)->Unit(benchmark::kMillisecond)->Iterations(4)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (store) store->Remove();
  return 0;
}
