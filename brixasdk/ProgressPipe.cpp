#include "ProgressPipe.h"

#include <chrono>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

// How long a side watches for the other before it sleeps: the transfer
// queues a value every few microseconds, and a sleeper costs a wake-up. It
// watches yielding, so that on a busy machine the other side gets to run.
constexpr auto kWatch = std::chrono::microseconds(20);
constexpr uint64_t kDirectValues = 16;

}  // namespace

CProgressPipe::~CProgressPipe() {
  if (!sender_.joinable()) return;
  Drain();
  stop_.store(true);
  Signal(senderParked_, senderWake_);
  sender_.join();
}

// `parked` is stored before `ready` is looked at again under the lock, and
// Signal looks at `parked` after the other side's store: one of the two
// always sees the other (both in sequential consistency).
template <class Ready>
void CProgressPipe::WaitFor(Ready ready, std::atomic<bool>& parked, std::condition_variable& wake) {
  Clock::time_point end = Clock::now() + kWatch;
  for (unsigned i = 1; !ready(); ++i) {
    if (i % 8 == 0 && Clock::now() >= end) {
      std::unique_lock<std::mutex> guard(lock_);
      parked.store(true);
      wake.wait(guard, ready);
      parked.store(false);
      return;
    }
    std::this_thread::yield();
  }
}

void CProgressPipe::Signal(std::atomic<bool>& parked, std::condition_variable& wake) {
  if (!parked.load()) return;
  std::lock_guard<std::mutex> guard(lock_);
  wake.notify_one();
}

void CProgressPipe::Post(long value, uint64_t chunk) {
  if (progress_.window == 0) return;
  // A small file's few values go out directly: a thread of its own would cost
  // more, on a busy machine above all, than it saves.
  if (++values_ <= kDirectValues) return Deliver(Entry{value, chunk});
  if (!sender_.joinable() && !direct_) {
    try {
      sender_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      direct_ = true;  // no thread to spare: the transfer sends its values itself
    }
  }
  if (direct_) return Deliver(Entry{value, chunk});
  uint64_t posted = posted_.load(std::memory_order_relaxed);
  // A full ring waits until it is half empty: one wake-up for many values.
  if (posted - done_.load() == kSlots)
    WaitFor([&] { return posted - done_.load() <= kSlots / 2; }, transferParked_, transferWake_);
  ring_[posted % kSlots] = Entry{value, chunk};
  posted_.store(posted + 1);
  Signal(senderParked_, senderWake_);
}

void CProgressPipe::Drain() {
  uint64_t posted = posted_.load(std::memory_order_relaxed);
  WaitFor([&] { return done_.load() == posted; }, transferParked_, transferWake_);
}

bool CProgressPipe::CancelledBefore(uint64_t lastChunk) {
  Drain();
  return cancelSeen_ && cancelChunk_ < lastChunk;
}

void CProgressPipe::Run() {
  for (uint64_t next = 0;; ++next) {
    WaitFor([&] { return posted_.load() > next || stop_.load(); }, senderParked_, senderWake_);
    if (posted_.load() == next) return;  // stopped, and nothing is left
    Deliver(ring_[next % kSlots]);
    done_.store(next + 1);
    if (posted_.load() - (next + 1) <= kSlots / 2) Signal(transferParked_, transferWake_);
  }
}

void CProgressPipe::Deliver(const Entry& entry) {
  if (!cancelSeen_ && progress_.Cancelled()) {
    cancelSeen_ = true;
    cancelChunk_ = entry.chunk - 1;
  }
  if (cancelSeen_) return;
  progress_.Send(message_, entry.value);
  if (progress_.Cancelled()) {
    cancelSeen_ = true;
    cancelChunk_ = entry.chunk;
  }
}
