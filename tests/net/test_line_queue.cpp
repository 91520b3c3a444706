// The line queue: one worker per queue, batches in push order.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "net/LineQueue.h"

namespace {

// A target whose first line blocks until released, so that the test can
// push while the worker is busy.
struct GatedTarget {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> seen;
  bool open = false;

  void operator()(const std::string& line) {
    std::unique_lock<std::mutex> guard(lock);
    seen.push_back(line);
    changed.notify_all();
    changed.wait(guard, [this] { return open; });
  }
  void Release() {
    std::lock_guard<std::mutex> guard(lock);
    open = true;
    changed.notify_all();
  }
  bool WaitFor(size_t count) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::seconds(10), [&] { return seen.size() >= count; });
  }
};

// A started queue whose worker is held in the target by `first`.
std::unique_ptr<CLineQueue> BusyQueue(GatedTarget& target, const std::string& first) {
  auto queue = std::make_unique<CLineQueue>([&target](const std::string& line) { target(line); });
  queue->Start();
  queue->Push(first);
  EXPECT_TRUE(target.WaitFor(1));
  return queue;
}

TEST(LineQueue, LinesPushedWhileTheWorkerIsBusyAllArriveInOrder) {
  GatedTarget target;
  auto queue = BusyQueue(target, "0");
  queue->Start();  // a second start changes nothing
  std::vector<std::string> expected{"0"};
  for (int i = 1; i <= 200; ++i) expected.push_back(std::to_string(i));
  // The producer blocks on the queue's lock until the batch is done.
  std::thread producer([&] {
    for (int i = 1; i <= 200; ++i) queue->Push(std::to_string(i));
  });
  target.Release();
  producer.join();
  ASSERT_TRUE(target.WaitFor(expected.size()));
  std::lock_guard<std::mutex> guard(target.lock);
  EXPECT_EQ(expected, target.seen);
}

TEST(LineQueue, StoppingDuringABatchEndsAfterThatBatch) {
  GatedTarget target;
  auto queue = BusyQueue(target, "a");
  std::thread stopper([&] { queue.reset(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  target.Release();
  stopper.join();
  std::lock_guard<std::mutex> guard(target.lock);
  EXPECT_EQ(std::vector<std::string>{"a"}, target.seen);
}

// Lines of every size, including ones that fill the queue's storage exactly
// or outgrow it, queued in a burst while the worker is busy.
TEST(LineQueue, ABurstOfLinesOfEverySizeArrivesWholeAndInOrder) {
  GatedTarget target;
  auto queue = BusyQueue(target, "first");
  std::vector<std::string> expected{"first"};
  const size_t sizes[] = {0, 1, 500, 128 * 1024 - 40, 128 * 1024 - 32, 128 * 1024 - 31, 128 * 1024, 300 * 1024, 0};
  for (size_t size : sizes) {
    expected.push_back(std::string(size, char('a' + expected.size() % 26)));
    for (int i = 0; i < 3000; ++i) expected.push_back(std::to_string(expected.size()) + std::string(400, 'x'));
  }
  for (size_t i = 1; i < expected.size(); ++i) queue->Push(expected[i]);
  target.Release();
  ASSERT_TRUE(target.WaitFor(expected.size()));
  std::lock_guard<std::mutex> guard(target.lock);
  ASSERT_EQ(expected.size(), target.seen.size());
  EXPECT_TRUE(expected == target.seen);
}

// Lines queued quietly (the rest of a read) go to the worker with the next
// wake-up, or once so many wait that the worker should start on them.
TEST(LineQueue, QuietLinesGoWithTheNextWakeOrOnceABatchIsFull) {
  GatedTarget target;
  target.Release();
  CLineQueue queue([&target](const std::string& line) { target(line); });
  queue.Start();
  queue.PushQuietly("q1");
  queue.PushQuietly("q2");
  queue.Push("loud");
  ASSERT_TRUE(target.WaitFor(3));
  queue.PushQuietly("q3");
  queue.WakeWorker();
  ASSERT_TRUE(target.WaitFor(4));
  std::vector<std::string> expected{"q1", "q2", "loud", "q3"};
  for (int i = 0; i < 256; ++i) {
    expected.push_back("many" + std::to_string(i));
    queue.PushQuietly(expected.back());
  }
  ASSERT_TRUE(target.WaitFor(expected.size()));
  std::lock_guard<std::mutex> guard(target.lock);
  EXPECT_EQ(expected, target.seen);
}

}  // namespace
