// The chat store over a history of 200,000 messages in 2,000 sessions, all
// with one customer, so that the message manager's keyword search of that
// customer looks through every stored message: storing messages one call
// each, loading the recent-session list and the search, each against the
// same SQL on a raw SQLCipher handle of the same file in the same run. The
// file lies on the real disk ($BENCH_DIR, else /var/tmp), and the raw handle
// runs with the settings the pool gives Message.db (write-ahead log, normal
// sync, 64 MiB page cache), so both sides pay the same for durability. The
// sides take turns, alternating which goes first.
//
// Counters: store_ms and raw_ms (wall time of one run), store_cpu_ms and
// raw_cpu_ms (thread CPU time), ratio (wall, store over raw) and cpu_ratio;
// the storing benchmark also gives messages_per_s (store side, wall).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#define SQLITE_HAS_CODEC
#include <sqlcipher/sqlite3.h>

#include "BenchSides.h"
#include "app/LocalFileManage.h"
#include "app/RunLog.h"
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

const char kCustomer[] = "customer";

using benchside::Time;
using benchside::Times;

// Runs both sides, the raw one first in even rounds.
template <class Store, class Raw>
void Alternate(int round, Store&& store, Raw&& raw) {
  if (round % 2 == 0) {
    raw();
    store();
  } else {
    store();
    raw();
  }
}

// Every third text is Chinese, so a search meets multi-byte text as well.
std::string Text(int i) {
  if (i % 3 == 0) return "您好，订单 " + std::to_string(i % 997) + " 已发货，第 " + std::to_string(i) + " 条消息";
  return "message " + std::to_string(i) + " about Order " + std::to_string(i % 997);
}
std::string Stamp(int i) {
  time_t t = 1767225600 + i * 7;  // from 2026-01-01, seven seconds apart
  struct tm local {};
  localtime_r(&t, &local);
  char text[32];
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

using benchside::Exec;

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
    dir = benchside::MakeDocuments("chatbench", kFolder);
    SQLite::CSQLiteDB* db = CSQLiteDBPool::GetInstance().GetDB(DB_MESSAGE);
    path = db->Path();
    CSQLiteDBPool::GetInstance().GiveBack(DB_MESSAGE, db);
    key = LocalDAL::CDBBuilder::DeriveKey(kFolder);
    raw = benchside::OpenRaw(path, key, "PRAGMA cache_size=-65536;");
    Exec(raw, "BEGIN TRANSACTION;");
    sqlite3_stmt* session = Prepare(raw, "INSERT INTO SidInfo(sid, FromUserType, RecentStatus, p_id, pin, userLevel, "
                                         "userAddr) VALUES(?, 1, 0, 0, ?, '', '');");
    for (int i = 0; i < kSessions; ++i) {
      const std::string sid = "s" + std::to_string(i);
      sqlite3_bind_text(session, 1, sid.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(session, 2, kCustomer, -1, SQLITE_TRANSIENT);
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

  void Remove() {
    sqlite3_close(raw);
    CSQLiteDBPool::GetInstance().CloseAll();
    std::filesystem::remove_all(dir);
  }
};

History* history = nullptr;

History& Data() {
  if (!history) history = new History;
  return *history;
}

CChatMsgRecord NewMessage(int i) {
  CChatMsgRecord r;
  r.ownsElements = true;
  r.sid = "s" + std::to_string(i % kSessions);
  r.pin = kCustomer;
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

// Each side stores the messages one call each, in turns of 500 calls.
void BM_Store10000Messages(benchmark::State& state) {
  History& h = Data();
  std::vector<CChatMsgRecord> messages;
  for (int i = 0; i < kStored; ++i) messages.push_back(NewMessage(i));
  constexpr int kTurn = 500;
  Times store, raw;
  for (auto _ : state) {
    for (int first = 0, turn = 0; first < kStored; first += kTurn, ++turn) {
      const int last = std::min(first + kTurn, kStored);
      Alternate(
          turn,
          [&] {
            Time(store, [&] {
              for (int i = first; i < last; ++i) {
                if (LocalDAL::CChatRecord::AddMessage(messages[i]) != 0) state.SkipWithError("AddMessage failed");
              }
            });
          },
          [&] { Time(raw, [&] { for (int i = first; i < last; ++i) RawAdd(h.raw, messages[i]); }); });
    }
  }
  benchside::Report(state, "store", store, raw);
  state.counters["messages_per_s"] = store.wall > 0 ? kStored * static_cast<double>(state.iterations()) / store.wall : 0;
}
BENCHMARK(BM_Store10000Messages)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RecentList(benchmark::State& state) {
  History& h = Data();
  Times store, raw;
  size_t entries = 0;
  int round = 0;
  for (auto _ : state) {
    Alternate(
        round++,
        [&] {
          std::vector<RecentReferInfo> list;
          Time(store, [&] { LocalDAL::CChatRecord::GetALLRecentReferList(0, &list); });
          entries = list.size();
        },
        [&] {
          Time(raw, [&] {
            sqlite3_stmt* stmt = Prepare(h.raw, LocalDAL::CChatRecord::RecentListSql(0));
            benchmark::DoNotOptimize(RawRows(stmt));
            sqlite3_finalize(stmt);
          });
        });
  }
  if (entries != 300) state.SkipWithError("the list does not hold 300 sessions");
  benchside::Report(state, "store", store, raw);
}
BENCHMARK(BM_RecentList)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// The message manager's search: the customer's last page of 60 messages
// whose text holds the keyword, over all 200,000 stored messages.
void BM_SearchAllMessages(benchmark::State& state, const wchar_t* keyword, const char* pattern) {
  History& h = Data();
  const LocalDAL::PageSql sql = LocalDAL::PinPageSql(LocalDAL::kLocalChatTables, true, false, false);
  Times store, raw;
  size_t found = 0, rawFound = 0;
  int total = 0, round = 0;
  for (auto _ : state) {
    Alternate(
        round++,
        [&] {
          LocalDAL::HistoryQuery query;
          query.keyword = keyword;
          query.pageSize = 60;
          query.page = 0;  // the last page, where the manager starts
          std::vector<CChatMsgRecord> page;
          Time(store, [&] { LocalDAL::CChatRecord::GetHistoryMsg(kCustomer, query, &page); });
          found = page.size();
          for (CChatMsgRecord& r : page) DeleteElements(r);
        },
        [&] {
          Time(raw, [&] {
            sqlite3_stmt* matches = Prepare(h.raw, sql.matches);
            sqlite3_bind_text(matches, 1, pattern, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(matches, 2, kCustomer, -1, SQLITE_TRANSIENT);
            std::vector<int> ids;
            while (sqlite3_step(matches) == SQLITE_ROW) ids.push_back(sqlite3_column_int(matches, 0));
            sqlite3_finalize(matches);
            total = static_cast<int>(ids.size());
            sqlite3_stmt* message = Prepare(h.raw, sql.message);
            rawFound = 0;
            for (size_t i = ids.empty() ? 0 : (ids.size() - 1) / 60 * 60; i < ids.size(); ++i) {
              sqlite3_bind_int(message, 1, ids[i]);
              rawFound += RawRows(message) > 0;
              sqlite3_reset(message);
            }
            sqlite3_finalize(message);
          });
        });
  }
  if (found == 0 || found != rawFound) state.SkipWithError("the search found nothing, or not what raw SQL found");
  state.counters["matches"] = total;
  state.counters["page_messages"] = static_cast<double>(found);
  benchside::Report(state, "store", store, raw);
}
BENCHMARK_CAPTURE(BM_SearchAllMessages, latin, L"order 1", "%order 1%")
    ->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK_CAPTURE(BM_SearchAllMessages, chinese, L"已发货", "%已发货%")
    ->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (history) history->Remove();
  return 0;
}
