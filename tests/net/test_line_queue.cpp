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

TEST(LineQueue, LinesPushedWhileTheWorkerIsBusyAllArriveInOrder) {
  GatedTarget target;
  auto queue = std::make_unique<CLineQueue>([&target](const std::string& line) { target(line); });
  queue->Start();
  queue->Start();  // a second start changes nothing
  queue->Push("0");
  ASSERT_TRUE(target.WaitFor(1));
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
  auto queue = std::make_unique<CLineQueue>([&target](const std::string& line) { target(line); });
  queue->Start();
  queue->Push("a");
  ASSERT_TRUE(target.WaitFor(1));
  std::thread stopper([&] { queue.reset(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  target.Release();
  stopper.join();
  std::lock_guard<std::mutex> guard(target.lock);
  EXPECT_EQ(std::vector<std::string>{"a"}, target.seen);
}

}  // namespace
