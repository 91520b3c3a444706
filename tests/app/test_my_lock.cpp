/*
 * Checks that a named mutex keeps the writes of two processes apart, passes on when its holder's
 * process ends, and is freed when an exception unwinds the guard. Each name carries the process
 * id, so test runs side by side do not block one another. A helper program plays the other
 * process; within one process a second thread does the probing, because the owning thread could
 * take the mutex again at once.
 */
#include <atomic>
#include <chrono>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>

#include <sys/wait.h>

#include <gtest/gtest.h>

#include "app/MyLock.h"
#include "tests/support/TestSupport.h"

namespace {

// Another thread takes and releases the lock; false if it did not within 5 s.
bool OtherThreadGetsLock(IMyLock& lock) {
  // Shared, not local: the detached thread may set it after this function has given up and
  // returned.
  auto done = std::make_shared<std::atomic<bool>>(false);
  std::thread([&lock, done] {
    CMyLockGuard guard(&lock);
    *done = true;
  }).detach();
  for (int i = 0; i < 500 && !*done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return *done;
}

TEST(MyLock, TwoProcessesWriteInTurn) {
  testsupport::TempDir dir;
  const std::string file = dir.file("statis.txt");
  const std::string name = "VantrelTestLock_" + std::to_string(getpid());
  const std::string helper = testsupport::BinDir() + "/app_helper_mutex_writer";
  testsupport::ChildProcess a, b;
  ASSERT_TRUE(a.Start({helper, name, file, "A", "40"}));
  ASSERT_TRUE(b.Start({helper, name, file, "B", "40"}));
  EXPECT_EQ(a.Wait(std::chrono::seconds(30)), 0);
  EXPECT_EQ(b.Wait(std::chrono::seconds(30)), 0);

  std::istringstream lines(testsupport::ReadFile(file));
  int pairs = 0;
  for (std::string begin, end; std::getline(lines, begin) && std::getline(lines, end); ++pairs) {
    ASSERT_EQ(begin.substr(2, 5), "begin") << begin;
    // After "A begin 7" the line "A end 7" must follow: the same two leading characters, and the
    // same text from index 7 on.
    ASSERT_EQ(end, begin.substr(0, 2) + "end" + begin.substr(7)) << "interleaved at pair " << pairs;
  }
  // 40 pairs from each of the two writers; a lost write shows up here.
  EXPECT_EQ(pairs, 80);
}

TEST(MyLock, HolderThatDiesHandsTheMutexOn) {
  testsupport::TempDir dir;
  const std::string name = "VantrelTestLock_dead_" + std::to_string(getpid());
  testsupport::ChildProcess holder;
  ASSERT_TRUE(holder.Start({testsupport::BinDir() + "/app_helper_mutex_writer", name, dir.file("held"), "X", "0"}));
  const int status = holder.Wait(std::chrono::seconds(30));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
  Mutex lock(std::wstring(name.begin(), name.end()));
  EXPECT_TRUE(OtherThreadGetsLock(lock));
}

TEST(MyLock, ExceptionLeavingTheScopeReleases) {
  Mutex lock(L"VantrelTestLock_scope_" + std::to_wstring(getpid()));
  try {
    CMyLockGuard guard(&lock);
    EXPECT_EQ(lock.Lock(), WAIT_OBJECT_0);  // recursive for the owner
    lock.Unlock();
    throw std::runtime_error("leave");
  } catch (const std::runtime_error&) {
  }
  EXPECT_TRUE(OtherThreadGetsLock(lock));
}

}  // namespace
