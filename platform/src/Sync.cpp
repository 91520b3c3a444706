/*
 * Implements events, semaphores, mutexes and the waits on them, and maps critical sections
 * straight to pthread mutexes. One process-wide lock guards the waitable objects: a wait enters
 * its thread in each object's waiter list, tests the objects, and sleeps on the thread's own
 * condition variable until a state change notifies it. Ready tells whether an object can be had,
 * Take claims it, and Unreserve gives back what Ready may have set aside. Test and claim happen
 * under the same lock, so a wait for all objects claims either all of them or none.
 */
#include "SyncInternal.h"

#include <algorithm>

using platform::detail::GlobalLock;
using platform::detail::SteadyClock;

namespace platform {

namespace detail {

std::mutex& GlobalLock() {
  static std::mutex* lock = new std::mutex;  // leaked: detached threads use it during exit
  return *lock;
}

}  // namespace detail

// Returning true means the object was abandoned by its last owner. This default suits objects that
// a wait leaves unchanged.
bool Waitable::Take(DWORD) { return false; }
void Waitable::Unreserve() {}
// An object that returns true makes Wait look again every kPollInterval instead of relying on
// notifications alone.
bool Waitable::Polled() { return false; }

// The caller must hold GlobalLock. All waiters are woken and test again for themselves; if one
// takes the object first, the others go back to sleep.
void Waitable::WakeWaiters() {
  for (void* waiter : waiters_) static_cast<detail::ThreadState*>(waiter)->wake.notify_all();
}

void SignalObject::Signal() {
  std::lock_guard<std::mutex> guard(GlobalLock());
  signaled_ = true;
  WakeWaiters();
}

bool SignalObject::IsSignaled() {
  std::lock_guard<std::mutex> guard(GlobalLock());
  return signaled_;
}

// Runs inside a wait, which already holds GlobalLock. Calling IsSignaled here would lock that
// non-recursive mutex a second time.
bool SignalObject::Ready(DWORD) { return signaled_; }

namespace detail {

namespace {
// A state change in another process wakes nobody here: look again this often.
constexpr std::chrono::milliseconds kPollInterval(5);
}  // namespace

bool WaitAccess::TrySatisfy(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll, DWORD tid,
                            DWORD* result) {
  if (!waitAll) {
    // The lowest ready index wins, and later objects are neither tested nor changed. An abandoned
    // mutex at index 2 gives WAIT_ABANDONED_0 + 2.
    for (size_t i = 0; i < objects.size(); ++i) {
      if (objects[i]->Ready(tid)) {
        *result = (objects[i]->Take(tid) ? WAIT_ABANDONED_0 : WAIT_OBJECT_0) + DWORD(i);
        return true;
      }
    }
    return false;
  }
  bool all = std::all_of(objects.begin(), objects.end(), [&](const auto& o) { return o->Ready(tid); });
  if (!all) {
    // all_of stops at the first object that is not ready, but earlier ones may have been reserved
    // by their Ready. Unreserve goes to the whole list, including objects that were not asked.
    for (const auto& object : objects) object->Unreserve();
    return false;
  }
  *result = WAIT_OBJECT_0;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Take stands first in the condition so that it runs for every object, even after an abandoned
    // one was found. Only the first abandoned index is reported.
    if (objects[i]->Take(tid) && *result == WAIT_OBJECT_0) *result = WAIT_ABANDONED_0 + DWORD(i);
  }
  return true;
}

// The caller passes `lock` held on GlobalLock; it is released only while sleeping and is held
// again on return.
DWORD WaitAccess::Wait(const std::vector<std::shared_ptr<Waitable>>& objects, bool waitAll,
                       SteadyClock::time_point deadline, const QueueCheck* queueReady,
                       std::unique_lock<std::mutex>& lock) {
  ThreadState& me = CurrentThread();
  bool polled = false;
  for (const auto& object : objects) {
    // Registered before the first test and under the lock, so a signal cannot slip in between the
    // test and the sleep.
    object->waiters_.push_back(&me);
    polled = polled || object->Polled();
  }
  DWORD result;
  for (;;) {
    // Tested before the deadline, so a wait with a zero timeout still takes an object that is
    // ready.
    if (TrySatisfy(objects, waitAll, me.tid, &result)) break;
    SteadyClock::time_point until = deadline;
    // The check may also set an earlier time to look again. Success is reported as the index after
    // the last object: 2 when waiting on two.
    if (queueReady && (*queueReady)(&until)) {
      result = WAIT_OBJECT_0 + DWORD(objects.size());
      break;
    }
    SteadyClock::time_point now = SteadyClock::now();
    if (now >= deadline) {
      result = WAIT_TIMEOUT;
      break;
    }
    until = std::min(until, deadline);
    if (polled) until = std::min(until, now + kPollInterval);
    // The maximum time point means no deadline, so the thread sleeps until notified. Spurious
    // wake-ups are harmless, as the loop tests everything again.
    if (until == SteadyClock::time_point::max()) {
      me.wake.wait(lock);
    } else {
      me.wake.wait_until(lock, until);
    }
  }
  for (const auto& object : objects) {
    auto& list = object->waiters_;
    // Removes one entry per registration, so an object listed twice in a wait for any is cleaned
    // up in two steps.
    list.erase(std::find(list.begin(), list.end(), &me));
  }
  return result;
}

// The shared pointers keep the objects alive through the wait even if their handles are closed. On
// failure `objects` may be partly filled and is not meant for use.
bool LookupWaitables(DWORD count, const HANDLE* handles, bool waitAll,
                     std::vector<std::shared_ptr<Waitable>>* objects) {
  for (DWORD i = 0; i < count; ++i) {
    auto object = LookupWaitable(handles[i]);
    if (!object) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    // Waiting for all of one object twice can never be satisfied atomically.
    if (waitAll && std::find(objects->begin(), objects->end(), object) != objects->end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return false;
    }
    objects->push_back(std::move(object));
  }
  return true;
}

std::shared_ptr<Waitable> LookupWaitable(HANDLE handle) {
  // The two pseudo handles are handled before the table lookup because they stand for the caller
  // itself.
  if (handle == GetCurrentProcess()) {
    static auto* process = new std::shared_ptr<SignalObject>(std::make_shared<SignalObject>());
    return *process;  // this process never ends while it waits on itself
  }
  if (handle == GetCurrentThread()) return CurrentThreadWaitable();
  return LookupHandleAs<Waitable>(handle);
}

}  // namespace detail

// ---- mutexes ---------------------------------------------------------------

namespace detail {

// Has a side effect for a free mutex: a successful ReserveProcess must be followed by Take or
// Unreserve. The owner is ready at once, which allows recursive locking.
bool MutexObject::Ready(DWORD tid) { return owner == tid || (owner == 0 && ReserveProcess()); }

bool MutexObject::Take(DWORD tid) {
  if (owner == tid) {
    ++count;
    return false;
  }
  owner = tid;
  count = 1;
  // A weak reference, so the thread's list does not keep a mutex alive after its last handle is
  // closed.
  CurrentThread().ownedMutexes.push_back(weak_from_this());
  // TakeProcess stands first so that it runs even when abandoned_ is already true. The flag is
  // then cleared, so only one taker is told.
  bool abandoned = TakeProcess() || abandoned_;
  abandoned_ = false;
  return abandoned;
}

void MutexObject::Unreserve() {
  // An owned mutex was not reserved by Ready, so there is nothing to give back.
  if (owner == 0) UnreserveProcess();
}

// Must run on the owning thread, since it edits that thread's list. After three takes, the first
// two releases only lower the count and the third frees the mutex.
bool MutexObject::Release(DWORD tid) {
  if (owner != tid || count == 0) return false;
  if (--count > 0) return true;
  owner = 0;
  auto& owned = CurrentThread().ownedMutexes;
  owned.erase(std::remove_if(owned.begin(), owned.end(), [this](const auto& o) { return o.lock().get() == this; }),
              owned.end());
  ReleaseProcess(false);
  WakeWaiters();
  return true;
}

// Drops all recursion levels at once. It leaves the thread's list alone because
// AbandonOwnedMutexes is iterating over it.
void MutexObject::Abandon() {
  owner = 0;
  count = 0;
  abandoned_ = true;
  ReleaseProcess(true);
  WakeWaiters();
}

// Returns strong references so that no mutex is destroyed in here; the caller decides when they
// are dropped.
std::vector<std::shared_ptr<MutexObject>> AbandonOwnedMutexes(ThreadState& thread) {
  std::vector<std::shared_ptr<MutexObject>> owned;
  for (const auto& weak : thread.ownedMutexes) {
    if (auto mutex = weak.lock()) {
      mutex->Abandon();
      owned.push_back(std::move(mutex));
    }
  }
  thread.ownedMutexes.clear();
  return owned;
}

}  // namespace detail
}  // namespace platform

namespace {

using platform::detail::CurrentThread;
using platform::detail::LookupWaitable;
using platform::detail::WaitAccess;

// Take makes the difference: an auto-reset event is consumed by the one wait that gets it, while a
// manual-reset event stays set until ResetEvent.
class EventObject : public platform::Waitable {
 public:
  EventObject(bool manualReset, bool signaled) : manualReset(manualReset), signaled(signaled) {}
  void Set() {
    signaled = true;
    WakeWaiters();
  }
  const bool manualReset;
  bool signaled;

 protected:
  bool Ready(DWORD) override { return signaled; }
  bool Take(DWORD) override {
    if (!manualReset) signaled = false;
    return false;
  }
};

// The count stays between 0 and maximum: Take runs only after Ready saw it above 0, and
// ReleaseSemaphore checks the upper bound before calling Add, which does not check.
class SemaphoreObject : public platform::Waitable {
 public:
  SemaphoreObject(LONG count, LONG maximum) : count(count), maximum(maximum) {}
  LONG count;
  const LONG maximum;

  void Add(LONG n) {
    count += n;
    WakeWaiters();
  }

 protected:
  bool Ready(DWORD) override { return count > 0; }
  bool Take(DWORD) override {
    --count;
    return false;
  }
};

bool RejectName(LPCWSTR name) {
  if (name && *name) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return true;
  }
  return false;
}

HANDLE Created(std::shared_ptr<platform::KernelObject> object) {
  HANDLE handle = platform::InsertHandle(std::move(object));
  // Clears a stale error, since callers often test GetLastError after a successful create to learn
  // whether the object already existed.
  SetLastError(ERROR_SUCCESS);
  return handle;
}

template <class T>
std::shared_ptr<T> Lookup(HANDLE handle) {
  auto object = platform::LookupHandleAs<T>(handle);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// `objects` is a parameter and so outlives the local `lock`: references held here are dropped
// after the mutex is released.
DWORD WaitFor(std::vector<std::shared_ptr<platform::Waitable>> objects, bool waitAll, DWORD milliseconds) {
  std::unique_lock<std::mutex> lock(GlobalLock());
  return WaitAccess::Wait(objects, waitAll, platform::detail::DeadlineAfter(milliseconds), nullptr, lock);
}

}  // namespace

HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (RejectName(name)) return nullptr;
  return Created(std::make_shared<EventObject>(manualReset != FALSE, initialState != FALSE));
}

BOOL WINAPI SetEvent(HANDLE event) {
  auto object = Lookup<EventObject>(event);
  if (!object) return FALSE;
  std::lock_guard<std::mutex> guard(GlobalLock());
  object->Set();
  return TRUE;
}

BOOL WINAPI ResetEvent(HANDLE event) {
  auto object = Lookup<EventObject>(event);
  if (!object) return FALSE;
  std::lock_guard<std::mutex> guard(GlobalLock());
  object->signaled = false;
  return TRUE;
}

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  if (RejectName(name)) return nullptr;
  if (maximumCount <= 0 || initialCount < 0 || initialCount > maximumCount) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Created(std::make_shared<SemaphoreObject>(initialCount, maximumCount));
}

BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount) {
  auto object = Lookup<SemaphoreObject>(semaphore);
  if (!object) return FALSE;
  std::lock_guard<std::mutex> guard(GlobalLock());
  if (releaseCount <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Written as a subtraction because count + releaseCount could overflow. With a maximum of 5 and
  // a count of 3, releasing 2 passes and 3 is refused with the count unchanged.
  if (releaseCount > object->maximum - object->count) {
    SetLastError(ERROR_TOO_MANY_POSTS);
    return FALSE;
  }
  if (previousCount) *previousCount = object->count;
  object->Add(releaseCount);
  return TRUE;
}

namespace platform::detail {
// The unnamed kind; NamedMutex.cpp makes the named one.
HANDLE CreateNamedMutex(BOOL initialOwner, LPCWSTR name);
}

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  if (name && *name) return platform::detail::CreateNamedMutex(initialOwner, name);
  auto mutex = std::make_shared<platform::detail::MutexObject>();
  if (initialOwner) {
    // Takes the mutex through an ordinary wait so that owner, count and the thread's list are set
    // together. No other thread knows the mutex yet, so a zero timeout is enough.
    WaitFor({mutex}, false, 0);
  }
  return Created(mutex);
}

BOOL WINAPI ReleaseMutex(HANDLE mutex) {
  auto object = Lookup<platform::detail::MutexObject>(mutex);
  if (!object) return FALSE;
  std::lock_guard<std::mutex> guard(GlobalLock());
  // Fails when another thread owns the mutex and also when nobody does.
  if (!object->Release(CurrentThread().tid)) {
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  return TRUE;
}

// ---- waits -----------------------------------------------------------------

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return WaitForMultipleObjects(1, &handle, FALSE, milliseconds);
}

// The alertable flag is ignored, here and in WaitForMultipleObjectsEx.
DWORD WINAPI WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL) {
  return WaitForSingleObject(handle, milliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<platform::Waitable>> objects;
  if (!platform::detail::LookupWaitables(count, handles, waitAll != FALSE, &objects)) return WAIT_FAILED;
  return WaitFor(objects, waitAll != FALSE, milliseconds);
}

DWORD WINAPI WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                      BOOL) {
  return WaitForMultipleObjects(count, handles, waitAll, milliseconds);
}

// ---- critical sections ---------------------------------------------------------

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  // Windows lets the owning thread enter a critical section again, which a default pthread mutex
  // does not promise. Each enter then needs its own leave.
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&section->Lock, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD) {
  InitializeCriticalSection(section);
  return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_lock(&section->Lock); }

// Does not block. It also succeeds for a thread that is already inside, because the mutex is
// recursive.
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section) {
  return pthread_mutex_trylock(&section->Lock) == 0 ? TRUE : FALSE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_unlock(&section->Lock); }

// The section must not be held at this point, as POSIX leaves destroying a locked mutex undefined.
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_destroy(&section->Lock); }
