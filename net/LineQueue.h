// A queue of text lines drained by a worker thread of its own. Producers
// append under the queue's lock and release a semaphore of maximum 1, so
// several pushes before the worker wakes collapse into one batch; the worker
// takes the whole batch and hands its lines to the target in push order.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include <windows.h>

struct LineQueueSet;

class CLineQueue {
 public:
  using Target = std::function<void(const std::string& line)>;

  // The process's send and receive queues, started on first use
  // (net/LineQueueSet.h).
  static LineQueueSet& Instance();

  explicit CLineQueue(Target target);
  // Stops the worker after its current batch; lines still queued are dropped.
  ~CLineQueue();
  CLineQueue(const CLineQueue&) = delete;
  CLineQueue& operator=(const CLineQueue&) = delete;

  // Does nothing when already started.
  void Start();
  void Push(const std::string& line);

 private:
  struct Block;
  static DWORD WINAPI Worker(LPVOID self);
  // A block with room for `bytes` more; called under the lock.
  Block* Room(size_t bytes);
  // Keeps emptied blocks for the next pushes.
  void Recycle(Block* blocks);
  // The same under the lock; returns the oversized blocks to unmap after it.
  Block* RecycleLocked(Block* blocks);
  // Gives the blocks back that only a burst needed.
  void TrimSpare();

  // Waiting lines, in blocks of memory taken straight from the system: a
  // burst that the worker could not keep up with grows the chain, and its
  // memory goes back once the queue is quiet instead of staying with the
  // allocator. Pushing and handing over a batch allocate nothing while the
  // kept blocks suffice.
  Block* head_ = nullptr;
  Block* tail_ = nullptr;
  Block* spare_ = nullptr;
  int spareCount_ = 0;
  HANDLE waitHandles_[2] = {nullptr, nullptr};  // stop event, semaphore
  HANDLE worker_ = nullptr;
  // Held only for a copy or a pointer swap: a short spin beats sleeping in
  // the kernel, which cost a futex wake on nearly every push.
  class SpinLock {
   public:
    void Enter();
    void Leave() { held_.store(false, std::memory_order_release); }

   private:
    std::atomic<bool> held_{false};
  };
  SpinLock lock_;
  bool started_ = false;
  // The worker is (about to be) waiting: only then does a push wake it, so a
  // burst of lines costs one wake-up per batch, not one per line.
  bool idle_ = true;
  Target target_;
};
