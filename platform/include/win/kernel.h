// Kernel side of our Win32 layer: the clock, threads, waits, events,
// semaphores, mutexes (named ones work across processes), critical sections
// and the Interlocked functions.
#pragma once

#include "win/types.h"
#include "win/handles.h"

#include <pthread.h>

#include <string>
#include <vector>

// ---- errors and wait results ----------------------------------------------
#ifndef ERROR_NOT_OWNER
#define ERROR_NOT_OWNER 288L
#endif
#ifndef ERROR_TOO_MANY_POSTS
#define ERROR_TOO_MANY_POSTS 298L
#endif
#ifndef ERROR_ABANDONED_WAIT_0
#define ERROR_ABANDONED_WAIT_0 735L
#endif
#ifndef ERROR_INVALID_THREAD_ID
#define ERROR_INVALID_THREAD_ID 1444L
#endif

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_IO_COMPLETION 0x000000C0u
#define WAIT_TIMEOUT 258u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64
#define STILL_ACTIVE 259u

#define CREATE_SUSPENDED 0x00000004u
#define STACK_SIZE_PARAM_IS_A_RESERVATION 0x00010000u

#define SYNCHRONIZE 0x00100000u
#define MUTEX_ALL_ACCESS 0x001F0001u
#define MUTANT_QUERY_STATE 0x0001u
#define EVENT_ALL_ACCESS 0x001F0003u
#define EVENT_MODIFY_STATE 0x0002u
#define SEMAPHORE_ALL_ACCESS 0x001F0003u
#define SEMAPHORE_MODIFY_STATE 0x0002u

// ---- clock -----------------------------------------------------------------
// Milliseconds since start-up, wrapping at 2^32 (about 49.7 days).
DWORD WINAPI GetTickCount();
ULONGLONG WINAPI GetTickCount64();
void WINAPI Sleep(DWORD milliseconds);
void WINAPI GetLocalTime(LPSYSTEMTIME time);   // follows TZ
void WINAPI GetSystemTime(LPSYSTEMTIME time);  // UTC
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency);

namespace platform {

// Test time: with a scale of 10 the tick count runs ten times faster than
// real time, and Sleep, wait time-outs and timer intervals last a tenth as
// long. Start-up reads VANTREL_TIME_SCALE; values not above 0 mean 1.
void SetTimeScale(double scale);
double TimeScale();
// Added to every tick count from now on (GetTickCount64, GetTickCount and the
// performance counter stay continuous otherwise). Tests put the 32-bit tick
// count just before its wrap with SetTickOffset(0xFFFFFF00 - GetTickCount()).
void SetTickOffset(LONGLONG milliseconds);

}  // namespace platform

// ---- waitable objects --------------------------------------------------------
namespace platform {

namespace detail {
struct WaitAccess;
}

// Anything a wait function can wait on. All state of waitable objects is kept
// under one lock of the layer; the hooks below are called with it held.
class Waitable : public KernelObject {
 protected:
  friend struct detail::WaitAccess;
  // Whether a wait by thread `tid` would be satisfied now.
  virtual bool Ready(DWORD tid) = 0;
  // Satisfies a wait of thread `tid` (an auto-reset event resets, a mutex
  // becomes owned). Returns true when the wait ends as abandoned.
  virtual bool Take(DWORD tid);
  // Gives back what Ready may have reserved when the wait was not satisfied.
  virtual void Unreserve();
  // True when the state may change without a wake-up from this process.
  virtual bool Polled();
  // Wakes the threads waiting on this object; the layer's lock must be held.
  void WakeWaiters();

 private:
  std::vector<void*> waiters_;
};

// A signal that, once set, stays set: other areas derive their waitable
// objects from it (a child process that ends, say).
class SignalObject : public Waitable {
 public:
  void Signal();
  bool IsSignaled();

 protected:
  bool Ready(DWORD tid) override;

 private:
  bool signaled_ = false;
};

}  // namespace platform

DWORD WINAPI WaitForSingleObject(HANDLE handle, DWORD milliseconds);
DWORD WINAPI WaitForSingleObjectEx(HANDLE handle, DWORD milliseconds, BOOL alertable);
DWORD WINAPI WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
DWORD WINAPI WaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                      BOOL alertable);

// ---- events, semaphores, mutexes ----------------------------------------------
// Events and semaphores are unnamed (a name fails with ERROR_NOT_SUPPORTED);
// mutexes may be named and are then shared with other processes of the user.
HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES security, BOOL manualReset, BOOL initialState, LPCWSTR name);
BOOL WINAPI SetEvent(HANDLE event);
BOOL WINAPI ResetEvent(HANDLE event);
HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES security, LONG initialCount, LONG maximumCount, LPCWSTR name);
BOOL WINAPI ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LPLONG previousCount);
HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES security, BOOL initialOwner, LPCWSTR name);
HANDLE WINAPI OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL WINAPI ReleaseMutex(HANDLE mutex);

#define CreateEvent CreateEventW
#define CreateSemaphore CreateSemaphoreW
#define CreateMutex CreateMutexW
#define OpenMutex OpenMutexW

namespace platform {
// The folder of the named mutexes' lock files: $XDG_RUNTIME_DIR/vantrel, else
// $TMPDIR/vantrel-<uid> (/tmp without TMPDIR); created 0700, and empty when
// it belongs to another user or others may write to it.
std::string NamedObjectFolder();
}  // namespace platform

// ---- threads -------------------------------------------------------------------
typedef DWORD(WINAPI* LPTHREAD_START_ROUTINE)(LPVOID parameter);
typedef LPTHREAD_START_ROUTINE PTHREAD_START_ROUTINE;

// Threads run detached: a thread nobody waits for is safe at process exit.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES security, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                           LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
DWORD WINAPI ResumeThread(HANDLE thread);
[[noreturn]] void WINAPI ExitThread(DWORD exitCode);
BOOL WINAPI GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
DWORD WINAPI GetThreadId(HANDLE thread);
DWORD WINAPI GetCurrentThreadId();
DWORD WINAPI GetCurrentProcessId();
// Pseudo handles: they need no CloseHandle.
HANDLE WINAPI GetCurrentThread();
HANDLE WINAPI GetCurrentProcess();
BOOL WINAPI SwitchToThread();

// ---- critical sections -----------------------------------------------------------
// Recursive, as on the platform.
typedef struct _RTL_CRITICAL_SECTION {
  pthread_mutex_t Lock;
} CRITICAL_SECTION, *PCRITICAL_SECTION, *LPCRITICAL_SECTION;

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION section);
BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD spinCount);
void WINAPI EnterCriticalSection(LPCRITICAL_SECTION section);
BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION section);
void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION section);
void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION section);

// ---- interlocked operations (sequentially consistent) --------------------------------
inline LONG InterlockedIncrement(LONG volatile* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedDecrement(LONG volatile* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
inline LONG InterlockedExchange(LONG volatile* target, LONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedExchangeAdd(LONG volatile* target, LONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
inline LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline LONGLONG InterlockedIncrement64(LONGLONG volatile* value) {
  return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedDecrement64(LONGLONG volatile* value) {
  return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchange64(LONGLONG volatile* target, LONGLONG value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedExchangeAdd64(LONGLONG volatile* target, LONGLONG value) {
  return __atomic_fetch_add(target, value, __ATOMIC_SEQ_CST);
}
inline LONGLONG InterlockedCompareExchange64(LONGLONG volatile* target, LONGLONG exchange, LONGLONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
inline PVOID InterlockedExchangePointer(PVOID volatile* target, PVOID value) {
  return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST);
}
inline PVOID InterlockedCompareExchangePointer(PVOID volatile* target, PVOID exchange, PVOID comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
