// Carries a transfer's progress values to its window in order, on a thread of
// its own: every value is a SendMessageW that waits until the window's thread
// has handled it, and the file goes on moving meanwhile.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "BrixaClient.h"

class CProgressPipe {
 public:
  CProgressPipe(const TransferProgress& progress, unsigned message) : progress_(progress), message_(message) {}
  // Waits for the values still on their way.
  ~CProgressPipe();
  CProgressPipe(const CProgressPipe&) = delete;
  CProgressPipe& operator=(const CProgressPipe&) = delete;

  // Queues the value the transfer reached with chunk `chunk` (counted from 1).
  // Once the task's cancel flag is seen no further value is sent, just as a
  // transfer that sends its values itself stops at its next check.
  void Post(long value, uint64_t chunk);
  // Waits until every value is sent or dropped.
  void Drain();
  // Drains, then tells whether a cancel came while a value was on its way
  // early enough that a transfer sending its own values would have seen it
  // at one of its checks, the last of which comes before chunk `lastChunk`.
  bool CancelledBefore(uint64_t lastChunk);

 private:
  struct Entry {
    long value;
    uint64_t chunk;
  };
  static constexpr uint64_t kSlots = 256;

  void Run();
  // Sends one value unless a cancel was seen, and looks for one after it.
  void Deliver(const Entry& entry);
  template <class Ready>
  void WaitFor(Ready ready, std::atomic<bool>& parked, std::condition_variable& wake);
  void Signal(std::atomic<bool>& parked, std::condition_variable& wake);

  const TransferProgress progress_;
  const unsigned message_;
  Entry ring_[kSlots];
  std::atomic<uint64_t> posted_{0};  // values queued
  std::atomic<uint64_t> done_{0};    // values sent or dropped
  std::atomic<bool> stop_{false};
  std::mutex lock_;  // only for sleeping; the ring needs none
  std::condition_variable senderWake_, transferWake_;
  std::atomic<bool> senderParked_{false}, transferParked_{false};
  uint64_t values_ = 0;  // posted so far
  bool direct_ = false;  // no thread could be started
  // The sending thread's; read by the transfer after Drain.
  bool cancelSeen_ = false;
  // The cancel counts as seen after this chunk: the chunk of the value whose
  // handling it came in, or the one before a value it stopped.
  uint64_t cancelChunk_ = 0;
  std::thread sender_;
};
