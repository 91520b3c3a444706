// A queue of text lines drained by a worker thread of its own. Producers
// append under the queue's lock and wake the worker only when it waits, so
// several pushes before it wakes collapse into one batch; the worker takes
// the whole batch and hands its lines to the target in push order.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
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
  // The same without waking the worker, which wakes at the next WakeWorker
  // or once many lines wait: a producer with more lines at hand (the rest
  // of a read) queues them all for one wake-up.
  void PushQuietly(const std::string& line);
  // Wakes the worker for the lines queued quietly.
  void WakeWorker();

 private:
  struct Block;
  static DWORD WINAPI Worker(LPVOID self);
  void Append(const std::string& line, bool wake);
  // Takes the waiting lines out, giving the blocks of the last batch back in
  // the same turn of the lock; null, the worker then idle, when none wait.
  Block* TakeBatch(Block* done);
  bool WaitForLines();
  // A block with room for `bytes` more; called under the lock.
  Block* Room(size_t bytes);
  // Keeps emptied blocks for the next pushes, under the lock; returns the
  // oversized blocks to unmap after it.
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
  HANDLE worker_ = nullptr;
  // Held only for a copy or a pointer swap.
  std::mutex lock_;
  std::condition_variable wake_;
  bool started_ = false;
  bool stop_ = false;
  // The worker waits (or is about to): only then does a push wake it, so a
  // burst of lines costs one wake-up per batch, not one per line.
  bool idle_ = true;
  // Lines queued quietly since the worker last woke.
  size_t quiet_ = 0;
  Target target_;
};
