// Window and thread timers. A timer is no queued message: WM_TIMER is made
// when the queue holds nothing else, so re-setting an id restarts it and
// KillTimer leaves no tick behind.
#include "WindowsInternal.h"

#include <algorithm>

using namespace platform::detail;

namespace platform::detail {

// A null window removes the thread timers, which are stored with no window.
void RemoveTimersLocked(Queue& queue, HWND hwnd) {
  auto& timers = queue.timers;
  timers.erase(std::remove_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd; }),
               timers.end());
}

// Finds the timer that has been due longest; on a tie the earlier entry wins. The result points
// into the vector, so adding or removing a timer invalidates it.
Timer* DueTimerLocked(Queue& queue, HWND filter, SteadyClock::time_point now) {
  Timer* due = nullptr;
  for (Timer& timer : queue.timers) {
    if (timer.due > now || (due && due->due <= timer.due)) continue;
    // A null filter accepts every timer, -1 only those without a window, and a window accepts its
    // own and its descendants'.
    bool matches = !filter || (filter == reinterpret_cast<HWND>(LONG_PTR(-1)) ? !timer.hwnd
                                                                               : IsSelfOrDescendantLocked(timer.hwnd, filter));
    if (matches) due = &timer;
  }
  return due;
}

// With no timers the result is the maximum time point, which never shortens a wait.
SteadyClock::time_point NextTimerDueLocked(const Queue& queue) {
  SteadyClock::time_point next = SteadyClock::time_point::max();
  for (const Timer& timer : queue.timers) next = std::min(next, timer.due);
  return next;
}

}  // namespace platform::detail

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC timerProc) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  Queue* queue;
  if (hwnd) {
    auto window = FindWindowLocked(hwnd);
    if (!window) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    // The timer belongs to the window's queue, even when another thread sets it.
    queue = window->queue.get();
  } else {
    queue = &QueueOf(CurrentThread());
  }
  elapse = std::clamp<UINT>(elapse, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  auto& timers = queue->timers;
  auto existing = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) {
    return t.hwnd == hwnd && t.id == id;
  });
  if (!hwnd && existing == timers.end()) {
    // A thread timer gets a fresh id unless it names one of its own.
    do {
      // Skips zero, which callers read as failure, and ids still in use after the counter wraps.
      id = queue->nextThreadTimerId++;
    } while (std::any_of(timers.begin(), timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id; }) ||
             id == 0);
  }
  // The clamped period is program time; due times are kept on the real clock.
  std::chrono::nanoseconds interval = RealDuration(elapse);
  Timer timer{hwnd, id, timerProc, interval, SteadyClock::now() + interval};
  if (existing != timers.end()) {
    *existing = timer;
  } else {
    timers.push_back(timer);
  }
  // A sleeping owner must look again, as the new timer may be due before its current wake-up.
  queue->Wake();
  // A window timer with id 0 is stored as 0 but reported as 1, since 0 would mean failure.
  return (hwnd && id == 0) ? 1 : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  Queue* queue = nullptr;
  if (hwnd) {
    if (auto window = FindWindowLocked(hwnd)) queue = window->queue.get();
  } else {
    // Reads the pointer as it is: a thread without a queue has no timer to kill.
    queue = CurrentThread().queue.get();
  }
  if (queue) {
    auto& timers = queue->timers;
    auto it = std::find_if(timers.begin(), timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it != timers.end()) {
      timers.erase(it);
      return TRUE;
    }
  }
  SetLastError(hwnd && !queue ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_PARAMETER);
  return FALSE;
}
