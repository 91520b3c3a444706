/*
 * Runs Windows threads on detached pthreads. CreateThread hands a heap record to RunThread, which
 * publishes its id and state under GlobalLock, wakes the creator and sleeps while suspended before
 * it calls the start routine. A Finisher on the new thread's stack then ends the per-thread state
 * and signals the handle. The handle and the running thread share one ThreadObject, so the exit
 * code outlives the thread. Threads started elsewhere get such an object when they first ask for
 * it.
 */
#include <process.h>

#include "win/exception.h"
#include "SyncInternal.h"

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

using platform::detail::CurrentThread;
using platform::detail::GlobalLock;
using platform::detail::ThreadState;

namespace platform::detail {

class ThreadObject : public SignalObject {
 public:
  // All under GlobalLock.
  DWORD tid = 0;
  DWORD exitCode = STILL_ACTIVE;
  DWORD suspendCount = 0;
  bool started = false;
  // Lets ResumeThread reach the condition variable the thread sleeps on.
  ThreadState* state = nullptr;  // while the thread runs

  // Stores the code before signalling, so a waiter that wakes reads the final value and not
  // STILL_ACTIVE. Clearing the state first keeps ResumeThread from touching a ThreadState that is
  // about to be destroyed.
  void Finish(DWORD code) {
    {
      std::lock_guard<std::mutex> guard(GlobalLock());
      exitCode = code;
      state = nullptr;
    }
    Signal();
  }
};

ThreadState& CurrentThread() {
  thread_local ThreadState state;
  // Zero means the kernel id has not been fetched yet; later calls reuse it.
  if (state.tid == 0) state.tid = DWORD(syscall(SYS_gettid));
  return state;
}

ThreadState::~ThreadState() { End(); }

// Reached twice on threads started here, from Finisher and from the thread_local destructor; the
// flag makes the second call do nothing.
void ThreadState::End() {
  if (ended) return;
  ended = true;
  ReleaseThreadQueue(*this);
  // Declared ahead of the guard because locals are destroyed in reverse order: the lock is
  // released first, then the references.
  std::vector<std::shared_ptr<MutexObject>> abandoned;
  std::lock_guard<std::mutex> guard(GlobalLock());
  abandoned = AbandonOwnedMutexes(*this);
}

std::shared_ptr<Waitable> CurrentThreadWaitable() {
  ThreadState& me = CurrentThread();
  std::lock_guard<std::mutex> guard(GlobalLock());
  // RunThread has already set this for threads it started; others, such as the main thread, get an
  // object that counts as started.
  if (!me.self) {
    me.self = std::make_shared<ThreadObject>();
    me.self->tid = me.tid;
    me.self->started = true;
    me.self->state = &me;
  }
  return me.self;
}

}  // namespace platform::detail

namespace {

using platform::detail::ThreadObject;

struct StartInfo {
  std::shared_ptr<ThreadObject> object;
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
  // Stays valid for the handshake, since the creator blocks in CreateThread until `started` is
  // set.
  ThreadState* creator;
};

// Signals the thread's handle however the thread ends: by returning, or by
// ExitThread unwinding the stack.
struct Finisher {
  ThreadState& me;
  std::shared_ptr<ThreadObject> object;
  // End comes first, so queue and mutexes are released before anyone waiting on the handle wakes.
  // The exit code must already be stored in the thread's state.
  ~Finisher() {
    me.End();
    object->Finish(me.exitCode);
  }
};

void* RunThread(void* raw) {
  // Takes ownership of the record from CreateThread, which frees it itself only when no thread was
  // made.
  std::unique_ptr<StartInfo> info(static_cast<StartInfo*>(raw));
  ThreadState& me = CurrentThread();
  std::shared_ptr<ThreadObject> object = info->object;
  {
    // The suspend count is tested and the sleep entered under one lock, so a ResumeThread in
    // between cannot be missed.
    std::unique_lock<std::mutex> lock(GlobalLock());
    object->tid = me.tid;
    object->state = &me;
    object->started = true;
    me.self = object;
    info->creator->wake.notify_all();
    while (object->suspendCount > 0) me.wake.wait(lock);
  }
  // Each thread needs its own stack to report a stack overflow on.
  struct CrashStack {
    CrashStack() { platform::InstallCrashStack(); }
    ~CrashStack() { platform::RemoveCrashStack(); }
  } crashStack;
  // Built after the crash stack and so destroyed before it: the clean-up still runs with that
  // stack installed.
  Finisher finisher{me, object};
  me.exitCode = info->start(info->parameter);
  return nullptr;
}

std::shared_ptr<ThreadObject> LookupThread(HANDLE thread) {
  std::shared_ptr<platform::Waitable> object =
      thread == GetCurrentThread() ? platform::detail::CurrentThreadWaitable() : platform::LookupHandleAs<ThreadObject>(thread);
  // The static cast holds because both branches yield a ThreadObject or null.
  auto result = std::static_pointer_cast<ThreadObject>(object);
  if (!result) SetLastError(ERROR_INVALID_HANDLE);
  return result;
}

}  // namespace

HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                           DWORD creationFlags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  ThreadState& me = CurrentThread();
  auto object = std::make_shared<ThreadObject>();
  // Starts at one, so a single ResumeThread lets the thread run.
  object->suspendCount = (creationFlags & CREATE_SUSPENDED) ? 1 : 0;
  auto* info = new StartInfo{object, start, parameter, &me};

  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  // A smaller stack than the default is only a hint on the platform; keep
  // the default so deep call chains (and sanitizers) have room.
  size_t defaultSize = 0;
  pthread_attr_getstacksize(&attributes, &defaultSize);
  if (stackSize > defaultSize) pthread_attr_setstacksize(&attributes, stackSize);
  pthread_t thread;
  int error = pthread_create(&thread, &attributes, RunThread, info);
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    delete info;
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    // The id must be known before CreateThread returns, even when suspended.
    std::unique_lock<std::mutex> lock(GlobalLock());
    while (!object->started) me.wake.wait(lock);
    if (threadId) *threadId = object->tid;
  }
  HANDLE handle = platform::InsertHandle(object);
  SetLastError(ERROR_SUCCESS);
  return handle;
}

DWORD WINAPI ResumeThread(HANDLE thread) {
  auto object = LookupThread(thread);
  if (!object) return DWORD(-1);
  std::lock_guard<std::mutex> guard(GlobalLock());
  DWORD previous = object->suspendCount;
  // A count of 2 drops to 1 and the thread sleeps on; 1 drops to 0 and wakes it; 0 stays 0 rather
  // than wrapping.
  if (previous > 0 && --object->suspendCount == 0 && object->state) object->state->wake.notify_all();
  return previous;
}

// The code is stored first because Finisher reads it while pthread_exit unwinds the stack.
void WINAPI ExitThread(DWORD exitCode) {
  CurrentThread().exitCode = exitCode;
  pthread_exit(nullptr);
}

BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode) {
  auto object = LookupThread(thread);
  if (!object || !exitCode) return FALSE;
  std::lock_guard<std::mutex> guard(GlobalLock());
  *exitCode = object->exitCode;
  return TRUE;
}

DWORD WINAPI GetThreadId(HANDLE thread) {
  auto object = LookupThread(thread);
  if (!object) return 0;
  std::lock_guard<std::mutex> guard(GlobalLock());
  return object->tid;
}

DWORD WINAPI GetCurrentThreadId() { return CurrentThread().tid; }

DWORD WINAPI GetCurrentProcessId() { return DWORD(getpid()); }

// A constant that LookupThread resolves to whichever thread uses it, not to the one that obtained
// it.
HANDLE WINAPI GetCurrentThread() { return reinterpret_cast<HANDLE>(LONG_PTR(-2)); }

HANDLE WINAPI GetCurrentProcess() { return reinterpret_cast<HANDLE>(LONG_PTR(-1)); }

BOOL WINAPI SwitchToThread() { return sched_yield() == 0 ? TRUE : FALSE; }

uintptr_t _beginthreadex(void* security, unsigned stackSize, unsigned(__stdcall* start)(void*), void* argument,
                         unsigned initFlag, unsigned* threadId) {
  DWORD id = 0;
  HANDLE thread = CreateThread(static_cast<LPSECURITY_ATTRIBUTES>(security), stackSize, start, argument, initFlag, &id);
  if (!thread) {
    // Only a null start routine counts as a bad argument; other failures are reported as lack of
    // resources.
    errno = start ? EAGAIN : EINVAL;
    return 0;
  }
  if (threadId) *threadId = id;
  return reinterpret_cast<uintptr_t>(thread);
}

void _endthreadex(unsigned exitCode) { ExitThread(exitCode); }
