// Shared inside the layer: the one lock over waitable objects, message
// queues and windows, the per-thread state and the scaled clock.
#pragma once

#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::detail {

using SteadyClock = std::chrono::steady_clock;

// Guards every waitable object, every message queue and every window: a wait
// over several objects, or over objects and a message queue, needs one view.
std::mutex& GlobalLock();

// Real time that `milliseconds` of (scaled) program time last.
std::chrono::nanoseconds RealDuration(DWORD milliseconds);
// The moment a wait of `milliseconds` ends; far in the future for INFINITE.
SteadyClock::time_point DeadlineAfter(DWORD milliseconds);

struct Queue;
class ThreadObject;

// A mutex: owned by one thread at a time, recursively. The named kind adds a
// lock file shared with other processes through the hooks at the end.
class MutexObject : public Waitable, public std::enable_shared_from_this<MutexObject> {
 public:
  // Gives up one level of ownership; false when `tid` does not own it.
  bool Release(DWORD tid);
  // The owning thread ended: the next owner is told the mutex was abandoned.
  void Abandon();

  DWORD owner = 0;
  int count = 0;

 protected:
  bool Ready(DWORD tid) override;
  bool Take(DWORD tid) override;
  void Unreserve() override;

  // The process-wide part of ownership. ReserveProcess may take it ahead of
  // TakeProcess (which returns true when another process died holding it).
  virtual bool ReserveProcess() { return true; }
  virtual bool TakeProcess() { return false; }
  virtual void ReleaseProcess(bool /*abandoned*/) {}
  virtual void UnreserveProcess() {}

 private:
  bool abandoned_ = false;
};

struct ThreadState {
  DWORD tid = 0;
  // Every blocking wait of this thread sleeps on it, under GlobalLock.
  std::condition_variable wake;
  // The message queue, made on the thread's first use of messages.
  std::shared_ptr<Queue> queue;
  // The handle object of this thread (made on demand for threads the layer
  // did not start).
  std::shared_ptr<ThreadObject> self;
  std::vector<std::weak_ptr<MutexObject>> ownedMutexes;  // under GlobalLock
  // Window procedures the layer is running on this thread: a loop that ends
  // inside one is nested, and the outer loop still runs.
  int procDepth = 0;
  DWORD exitCode = 0;
  bool ended = false;

  ~ThreadState();
  // Releases what the thread holds: queue, windows, owned mutexes.
  void End();
};

ThreadState& CurrentThread();

// Run by ThreadState::End with GlobalLock held; the mutexes come back so that
// the last reference is dropped after the lock.
std::vector<std::shared_ptr<MutexObject>> AbandonOwnedMutexes(ThreadState& thread);
// Run without the lock held.
void ReleaseThreadQueue(ThreadState& thread);

// The waiting core shared by the wait functions and MsgWaitForMultipleObjects.
// `queueReady`, when given, is checked (under GlobalLock) like one more object
// after the handles; it may bring forward the next look (a timer due).
// Returns a WAIT_* value.
using QueueCheck = std::function<bool(SteadyClock::time_point* nextLook)>;
struct WaitAccess {
  static DWORD Wait(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll,
                    SteadyClock::time_point deadline, const QueueCheck* queueReady,
                    std::unique_lock<std::mutex>& lock);

 private:
  static bool TrySatisfy(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD tid,
                         DWORD* result);
};

// Resolves a handle, pseudo handles included, to a waitable object.
std::shared_ptr<Waitable> LookupWaitable(HANDLE handle);
// Resolves the handles of a wait; false (with the error set) when one is not
// waitable, or when a wait for all names one object twice.
bool LookupWaitables(DWORD count, const HANDLE* handles, bool waitAll,
                     std::vector<std::shared_ptr<Waitable>>* objects);
// The handle object of the calling thread.
std::shared_ptr<Waitable> CurrentThreadWaitable();

// A broken-down time (localtime_r, gmtime_r) as the platform's record;
// allocates nothing, so crash filters use it too.
void FillSystemTime(const struct tm& parts, long nanoseconds, SYSTEMTIME* time);

}  // namespace platform::detail
