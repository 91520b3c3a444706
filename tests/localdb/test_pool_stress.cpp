// Eight threads reading and writing through the pool for a bounded time: no
// connection is ever held by two threads, no row is lost, no call fails.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "LocalDbTestSupport.h"
#include "app/LocalFileManage.h"
#include "localdb/DALCommon.h"

namespace {

constexpr int kThreads = 8;
constexpr auto kRunFor = std::chrono::milliseconds(1500);

std::mutex g_heldLock;
std::set<SQLite::CSQLiteDB*> g_held;

// Marks the connection as held by the calling thread for the body's duration.
class HoldMark {
 public:
  explicit HoldMark(SQLite::CSQLiteDB* db) : db_(db) {
    std::lock_guard<std::mutex> lock(g_heldLock);
    shared_ = !g_held.insert(db).second;
  }
  ~HoldMark() {
    std::lock_guard<std::mutex> lock(g_heldLock);
    if (!shared_) g_held.erase(db_);
  }
  bool shared() const { return shared_; }

 private:
  SQLite::CSQLiteDB* db_;
  bool shared_;
};

TEST(PoolStress, EightThreadsLoseNoRowAndNeverShareAConnection) {
  SetUserFolderName(L"stress");
  const LocalDAL::DALMethod method = {"LocalDAL::CStress::Run", "Stress", 1, 2};
  std::atomic<int> sharedSeen{0};
  std::atomic<int> failures{0};
  std::atomic<bool> stop{false};
  std::vector<int> written(kThreads, 0);
  std::vector<std::thread> threads;

  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const std::string key = "t" + std::to_string(t);
      EDBType kind = t % 2 ? DB_BASE : DB_MESSAGE;
      while (!stop.load()) {
        // Three rows in one transaction, then read back this thread's total.
        int result = LocalDAL::CallDataAccess(kind, method, [&](SQLite::CSQLiteDB& db) {
          HoldMark mark(&db);
          if (mark.shared()) ++sharedSeen;
          CTransactionGuard guard(&db);
          guard.Begin();
          std::unique_ptr<SQLite::CSQLiteStatement> insert(db.CompileStatement(
              kind == DB_BASE ? "INSERT INTO Configuation([key], [value]) VALUES(?, 'v');"
                              : "INSERT INTO SidInfo([pin]) VALUES(?);"));
          for (int row = 0; row < 3; ++row) {
            insert->BindText(1, key.c_str());
            insert->ExecDML();
            insert->Reset();
          }
          guard.Commit();
        });
        if (result != 0) {
          ++failures;
          continue;
        }
        written[t] += 3;
        int counted = LocalDAL::CallDataAccess(kind, method, [&](SQLite::CSQLiteDB& db) {
          HoldMark mark(&db);
          if (mark.shared()) ++sharedSeen;
          std::unique_ptr<SQLite::CSQLiteStatement> count(db.CompileStatement(
              kind == DB_BASE ? "SELECT count(*) FROM Configuation WHERE [key] = ?;"
                              : "SELECT count(*) FROM SidInfo WHERE [pin] = ?;"));
          count->BindText(1, key.c_str());
          return count->ExecScalar();
        });
        if (counted != written[t]) ++failures;
      }
    });
  }
  std::this_thread::sleep_for(kRunFor);
  stop = true;
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(0, sharedSeen.load());
  EXPECT_EQ(0, failures.load());
  int total = 0;
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_GT(written[t], 0) << "thread " << t << " never got through";
    total += written[t];
  }
  int stored = 0;
  for (EDBType kind : {DB_BASE, DB_MESSAGE}) {
    stored += LocalDAL::CallDataAccess(kind, method, [kind](SQLite::CSQLiteDB& db) {
      return db.ExecScalar(kind == DB_BASE ? "SELECT count(*) FROM Configuation;" : "SELECT count(*) FROM SidInfo;");
    });
  }
  EXPECT_EQ(total, stored);
}

}  // namespace
