// The chat store over a history of 200,000 messages in 2,000 sessions:
// storing messages one call each, loading the recent-session list and paging
// a keyword search, each against the same SQL on a raw SQLCipher handle of
// the same file in the same run. Times are thread CPU milliseconds (the
// machine may be shared; wall time mostly measures the scheduler there);
// "ratio" is store time / raw time.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#define SQLITE_HAS_CODEC
#include <sqlcipher/sqlite3.h>

#include "app/LocalFileManage.h"
#include "localdb/ChatRecord.h"
#include "localdb/ChatStoreRows.h"
#include "localdb/DBBuilder.h"
#include "localdb/SQLiteDBPool.h"
#include "win/file.h"

namespace {

constexpr int kSessions = 2000;
constexpr int kHistory = 200000;
const int kStored = std::getenv("CHATBENCH_STORED") ? std::atoi(std::getenv("CHATBENCH_STORED")) : 10000;
const wchar_t kFolder[] = L"bench";

double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string Text(int i) { return "message " + std::to_string(i) + " about order " + std::to_string(i % 997); }
std::string Stamp(int i) {
  time_t t = 1767225600 + i * 7;  // from 2026-01-01, seven seconds apart
  struct tm local {};
  localtime_r(&t, &local);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

void Exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
    std::abort();
  }
}

sqlite3_stmt* Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) std::abort();
  return stmt;
}

// The Message.db of a user folder in a temporary Documents folder, made by
// the pool and filled through a raw handle in one transaction.
struct History {
  std::string dir;
  std::string path;
  std::string key;
  sqlite3* raw = nullptr;

  History() {
    char pattern[] = "/tmp/vantrel-chatbench-XXXXXX";
    dir = mkdtemp(pattern);
    setenv("VANTREL_DOCUMENTS", dir.c_str(), 1);
    setenv("VANTREL_PROTECT_KEY_FILE", (dir + "/protect.key").c_str(), 1);
    SetUserFolderName(kFolder);
    SQLite::CSQLiteDB* db = CSQLiteDBPool::GetInstance().GetDB(DB_MESSAGE);
    path = db->Path();
    CSQLiteDBPool::GetInstance().GiveBack(DB_MESSAGE, db);
    key = LocalDAL::CDBBuilder::DeriveKey(kFolder);
    sqlite3_open(platform::NativePath(path).c_str(), &raw);
    sqlite3_key(raw, key.data(), static_cast<int>(key.size()));
    sqlite3_busy_timeout(raw, 60000);
    Exec(raw, "BEGIN TRANSACTION;");
    sqlite3_stmt* session = Prepare(raw, "INSERT INTO SidInfo(sid, FromUserType, RecentStatus, p_id, pin, userLevel, "
                                         "userAddr) VALUES(?, 1, 0, 0, ?, '', '');");
    for (int i = 0; i < kSessions; ++i) {
      const std::string sid = "s" + std::to_string(i), pin = "p" + std::to_string(i);
      sqlite3_bind_text(session, 1, sid.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(session, 2, pin.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_step(session);
      sqlite3_reset(session);
    }
    sqlite3_finalize(session);
    sqlite3_stmt* message = Prepare(raw, "INSERT INTO Message(sidID, MsgHaveFlag, messageType, stamp, Flag, font, "
                                         "dwSize, dwColor) VALUES(?, 0, ?, ?, ?, 'font', 14, 0);");
    sqlite3_stmt* part =
        Prepare(raw, "INSERT INTO MsgInfo(msgID, message, messageType, MsgEx, isAbsolutePath) VALUES(?, ?, ?, '', 0);");
    for (int i = 0; i < kHistory; ++i) {
      sqlite3_bind_int(message, 1, i % kSessions + 1);
      sqlite3_bind_int(message, 2, i % 5 == 0 ? 1 : 0);
      sqlite3_bind_text(message, 3, Stamp(i).c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int(message, 4, i % 7 == 0 ? 0 : 1);
      sqlite3_step(message);
      sqlite3_reset(message);
      const int id = static_cast<int>(sqlite3_last_insert_rowid(raw));
      for (int k = 0; k < (i % 10 == 0 ? 2 : 1); ++k) {
        sqlite3_bind_int(part, 1, id);
        sqlite3_bind_text(part, 2, k ? "pic.png" : Text(i).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(part, 3, k);
        sqlite3_step(part);
        sqlite3_reset(part);
      }
    }
    sqlite3_finalize(message);
    sqlite3_finalize(part);
    Exec(raw, "COMMIT TRANSACTION;");
  }
};

History& Data() {
  static History* history = new History;
  return *history;
}

CChatMsgRecord NewMessage(int i) {
  CChatMsgRecord r;
  r.ownsElements = true;
  r.sid = "s" + std::to_string(i % kSessions);
  r.pin = "p" + std::to_string(i % kSessions);
  r.stamp = Stamp(kHistory + i);
  auto* text = new TextEle;
  text->content = Text(kHistory + i);
  r.elements.push_back(text);
  return r;
}

void Step(sqlite3* db, sqlite3_stmt* stmt) {
  if (sqlite3_step(stmt) != SQLITE_DONE) {
    std::fprintf(stderr, "%s: %s\n", sqlite3_sql(stmt), sqlite3_errmsg(db));
    std::abort();
  }
}

// What AddMessage runs for one message, on the raw handle, statements
// prepared per call as the store prepares them.
void RawAdd(sqlite3* db, const CChatMsgRecord& r) {
  sqlite3_stmt* select = Prepare(db, "SELECT id FROM SidInfo WHERE sid = ?;");
  sqlite3_bind_text(select, 1, r.sid.c_str(), -1, SQLITE_TRANSIENT);
  const int sidID = sqlite3_step(select) == SQLITE_ROW ? sqlite3_column_int(select, 0) : 0;
  sqlite3_finalize(select);
  sqlite3_stmt* message = Prepare(db, "INSERT INTO Message(sidID, MsgHaveFlag, messageType, stamp, Flag, font, dwSize, "
                                      "dwColor) VALUES(?, ?, ?, ?, ?, ?, ?, ?);");
  sqlite3_stmt* part =
      Prepare(db, "INSERT INTO MsgInfo(msgID, message, messageType, MsgEx, isAbsolutePath) VALUES(?, ?, ?, ?, ?);");
  Exec(db, "BEGIN TRANSACTION;");
  sqlite3_bind_int(message, 1, sidID);
  sqlite3_bind_int(message, 2, r.msgHaveFlag);
  sqlite3_bind_int(message, 3, r.messageType);
  sqlite3_bind_text(message, 4, r.stamp.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(message, 5, r.flag);
  sqlite3_bind_text(message, 6, r.fontName.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(message, 7, r.fontSize);
  sqlite3_bind_int(message, 8, r.fontColor);
  Step(db, message);
  const int id = static_cast<int>(sqlite3_last_insert_rowid(db));
  sqlite3_bind_int(part, 1, id);
  sqlite3_bind_text(part, 2, r.elements[0]->content.c_str(), -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(part, 3, 0);
  sqlite3_bind_text(part, 4, "", -1, SQLITE_TRANSIENT);
  sqlite3_bind_int(part, 5, 0);
  Step(db, part);
  Exec(db, "COMMIT TRANSACTION;");
  sqlite3_finalize(message);
  sqlite3_finalize(part);
}

// Steps through every row of a raw statement, touching each column.
long long RawRows(sqlite3_stmt* stmt) {
  long long sum = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    for (int c = 0; c < sqlite3_column_count(stmt); ++c) sum += sqlite3_column_bytes(stmt, c);
  }
  return sum;
}

void Report(benchmark::State& state, double store, double raw, int calls) {
  state.counters["store_ms"] = benchmark::Counter(store * 1000 / calls);
  state.counters["raw_ms"] = benchmark::Counter(raw * 1000 / calls);
  state.counters["ratio"] = benchmark::Counter(raw > 0 ? store / raw : 0);
}

void BM_Store10000Messages(benchmark::State& state) {
  History& h = Data();
  std::vector<CChatMsgRecord> messages;
  for (int i = 0; i < kStored; ++i) messages.push_back(NewMessage(i));
  double store = 0, raw = 0;
  for (auto _ : state) {
    double start = ThreadSeconds();
    for (const CChatMsgRecord& m : messages) {
      if (LocalDAL::CChatRecord::AddMessage(m) != 0) state.SkipWithError("AddMessage failed");
    }
    store += ThreadSeconds() - start;
    start = ThreadSeconds();
    for (const CChatMsgRecord& m : messages) RawAdd(h.raw, m);
    raw += ThreadSeconds() - start;
  }
  // Milliseconds per run of 10,000 calls.
  Report(state, store, raw, static_cast<int>(state.iterations()));
}
BENCHMARK(BM_Store10000Messages)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RecentList(benchmark::State& state) {
  History& h = Data();
  double store = 0, raw = 0;
  size_t entries = 0;
  for (auto _ : state) {
    std::vector<RecentReferInfo> list;
    double start = ThreadSeconds();
    LocalDAL::CChatRecord::GetALLRecentReferList(0, &list);
    store += ThreadSeconds() - start;
    entries = list.size();
    start = ThreadSeconds();
    sqlite3_stmt* stmt = Prepare(h.raw, LocalDAL::CChatRecord::RecentListSql(0));
    benchmark::DoNotOptimize(RawRows(stmt));
    sqlite3_finalize(stmt);
    raw += ThreadSeconds() - start;
  }
  if (entries != 300) state.SkipWithError("the list does not hold 300 sessions");
  Report(state, store, raw, static_cast<int>(state.iterations()));
}
BENCHMARK(BM_RecentList)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_SearchPage(benchmark::State& state) {
  History& h = Data();
  const LocalDAL::PageSql sql = LocalDAL::PinPageSql(LocalDAL::kLocalChatTables, true, false, false);
  double store = 0, raw = 0;
  size_t found = 0;
  for (auto _ : state) {
    LocalDAL::HistoryQuery query;
    query.keyword = L"order 1";
    query.pageSize = 20;
    query.page = 0;
    std::vector<CChatMsgRecord> page;
    double start = ThreadSeconds();
    LocalDAL::CChatRecord::GetHistoryMsg("p1", query, &page);
    store += ThreadSeconds() - start;
    found = page.size();
    for (CChatMsgRecord& r : page) DeleteElements(r);

    start = ThreadSeconds();
    sqlite3_stmt* count = Prepare(h.raw, sql.count);
    sqlite3_bind_text(count, 1, "%order 1%", -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(count, 2, "p1", -1, SQLITE_TRANSIENT);
    sqlite3_step(count);
    const int total = sqlite3_column_int(count, 0);
    sqlite3_finalize(count);
    sqlite3_stmt* rows = Prepare(h.raw, sql.page);
    sqlite3_bind_text(rows, 1, "%order 1%", -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(rows, 2, "p1", -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(rows, 3, (total - 1) / 20 * 20);
    sqlite3_bind_int(rows, 4, 20);
    benchmark::DoNotOptimize(RawRows(rows));
    sqlite3_finalize(rows);
    raw += ThreadSeconds() - start;
  }
  if (found == 0) state.SkipWithError("the search found nothing");
  state.counters["messages"] = benchmark::Counter(static_cast<double>(found));
  Report(state, store, raw, static_cast<int>(state.iterations()));
}
BENCHMARK(BM_SearchPage)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
