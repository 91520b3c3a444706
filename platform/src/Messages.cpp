// Per-thread message queues: posted and sent messages, retrieval with its
// order (sent, posted, quit, paint, timers) and the waits on a queue.
#include "X11Internal.h"

#include <algorithm>
#include <cwctype>
#include <thread>

using namespace platform::detail;

namespace {

// Queues by thread id, for PostThreadMessageW (GlobalLock).
std::map<DWORD, std::weak_ptr<Queue>>& Queues() {
  static auto* queues = new std::map<DWORD, std::weak_ptr<Queue>>;
  return *queues;
}

// The platform's limit on posted messages waiting in one queue.
constexpr size_t kPostedLimit = 10000;

const HWND kThreadMessagesOnly = reinterpret_cast<HWND>(LONG_PTR(-1));

void Complete(SentMessage& sent, LRESULT result) {
  sent.result = result;
  sent.done.store(true, std::memory_order_release);
  if (sent.sender) sent.sender->wake.notify_all();
}

// A thread about to sleep for a reply, or for the next message right after
// it was sent one, first watches for it a little while: waking a sleeping
// thread costs more than handling a message, and a thread that reports
// progress sends the next message within microseconds. The watch is short,
// so a slow window procedure or a busy machine costs little more than the
// sleep it would have cost anyway.
constexpr auto kWatch = std::chrono::microseconds(10);
// Tries at GlobalLock before sleeping on it: it is held for bookkeeping only.
constexpr int kLockTries = 100;

bool WatchingPays() {
  static const bool pays = std::thread::hardware_concurrency() > 1;
  return pays;
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#endif
}

// Watches `seen` (GlobalLock not held) until it holds, kWatch has passed or
// `deadline` has come.
template <class Seen>
bool Watch(Seen seen, SteadyClock::time_point deadline) {
  if (seen()) return true;
  if (!WatchingPays()) return false;
  SteadyClock::time_point end = std::min(deadline, SteadyClock::now() + kWatch);
  for (unsigned i = 1;; ++i) {
    CpuRelax();
    if (seen()) return true;
    if (i % 64 == 0 && SteadyClock::now() >= end) return false;
  }
}

void LockGlobal(std::unique_lock<std::mutex>& lock) {
  if (WatchingPays()) {
    for (int i = 0; i < kLockTries; ++i) {
      if (lock.try_lock()) return;
      CpuRelax();
    }
  }
  lock.lock();
}

BOOL PostLocked(Queue& queue, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!queue.alive) {
    SetLastError(hwnd ? ERROR_INVALID_WINDOW_HANDLE : ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  if (queue.posted.size() >= kPostedLimit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return FALSE;
  }
  queue.posted.push_back(MSG{hwnd, message, wParam, lParam, GetTickCount(), CursorLocked()});
  queue.newBits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  queue.Wake();
  return TRUE;
}

// Handles the oldest message sent to this thread; the lock is released while
// the window procedure runs.
void ServeOneSentLocked(Queue& queue, std::unique_lock<std::mutex>& lock) {
  std::shared_ptr<SentMessage> sent = queue.sent.front();
  queue.sent.pop_front();
  auto window = FindWindowLocked(sent->hwnd);
  WNDPROC proc = window ? window->proc : nullptr;
  // However the procedure ends, the sender is released.
  struct Finish {
    Queue& queue;
    std::unique_lock<std::mutex>& lock;
    SentMessage& sent;
    LRESULT result = 0;
    ~Finish() {
      if (!lock.owns_lock()) lock.lock();
      --queue.servingSent;
      Complete(sent, result);
    }
  } finish{queue, lock, *sent};
  ++queue.servingSent;
  if (!proc) return;
  lock.unlock();
  finish.result = CallProc(proc, sent->hwnd, sent->message, sent->wParam, sent->lParam);
}

void ServeAllSentLocked(Queue& queue, std::unique_lock<std::mutex>& lock) {
  while (!queue.sent.empty()) ServeOneSentLocked(queue, lock);
}

bool InRange(UINT message, UINT filterMin, UINT filterMax) {
  return (filterMin == 0 && filterMax == 0) || (message >= filterMin && message <= filterMax);
}

bool WindowMatches(HWND hwnd, HWND filter) {
  if (!filter) return true;
  if (filter == kThreadMessagesOnly) return !hwnd;
  return hwnd && IsSelfOrDescendantLocked(hwnd, filter);
}

bool PaintPendingLocked(Queue& queue, HWND filter, HWND* which) {
  for (HWND hwnd : queue.windows) {
    auto window = FindWindowLocked(hwnd);
    if (window && window->needsPaint && IsVisibleLocked(*window) && WindowMatches(hwnd, filter)) {
      if (which) *which = hwnd;
      return true;
    }
  }
  return false;
}

// Takes the next message in the platform's order after sent messages:
// posted, the quit request, paint, timers. `kinds` is a QS_* mask.
bool RetrieveLocked(Queue& queue, MSG* msg, HWND filter, UINT filterMin, UINT filterMax, bool remove, UINT kinds) {
  if (kinds & QS_POSTMESSAGE) {
    auto it = std::find_if(queue.posted.begin(), queue.posted.end(), [&](const MSG& m) {
      // WM_QUIT passes every filter.
      return m.message == WM_QUIT || (WindowMatches(m.hwnd, filter) && InRange(m.message, filterMin, filterMax));
    });
    if (it != queue.posted.end()) {
      *msg = *it;
      if (remove) queue.posted.erase(it);
      return true;
    }
  }
  if (kinds & QS_INPUT) {
    auto it = std::find_if(queue.input.begin(), queue.input.end(), [&](const MSG& m) {
      return WindowMatches(m.hwnd, filter) && InRange(m.message, filterMin, filterMax);
    });
    if (it != queue.input.end()) {
      *msg = *it;
      if (remove) {
        queue.input.erase(it);
        ApplyInputStateLocked(*msg);
      }
      return true;
    }
  }
  if (kinds & QS_POSTMESSAGE) {
    if (queue.quitPending) {
      *msg = MSG{nullptr, WM_QUIT, WPARAM(queue.quitCode), 0, GetTickCount(), CursorLocked()};
      if (remove) queue.quitPending = false;
      return true;
    }
  }
  HWND paint;
  if ((kinds & QS_PAINT) && InRange(WM_PAINT, filterMin, filterMax) && PaintPendingLocked(queue, filter, &paint)) {
    *msg = MSG{paint, WM_PAINT, 0, 0, GetTickCount(), CursorLocked()};
    return true;
  }
  if ((kinds & QS_TIMER) && InRange(WM_TIMER, filterMin, filterMax)) {
    SteadyClock::time_point now = SteadyClock::now();
    if (Timer* timer = DueTimerLocked(queue, filter, now)) {
      *msg = MSG{timer->hwnd, WM_TIMER, timer->id, reinterpret_cast<LPARAM>(timer->proc), GetTickCount(),
                 CursorLocked()};
      if (remove) {
        // Ticks missed while the thread was busy collapse into this one.
        while (timer->due <= now) timer->due += timer->interval;
      }
      return true;
    }
  }
  return false;
}

DWORD CurrentKindsLocked(Queue& queue) {
  DWORD kinds = 0;
  if (!queue.posted.empty() || queue.quitPending) kinds |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  if (!queue.sent.empty()) kinds |= QS_SENDMESSAGE;
  for (const MSG& m : queue.input) {
    kinds |= (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ? QS_KEY
             : (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) ? QS_MOUSEMOVE
                                                                          : QS_MOUSEBUTTON;
  }
  if (DisplayPendingLocked(queue)) kinds |= QS_INPUT;
  if (PaintPendingLocked(queue, nullptr, nullptr)) kinds |= QS_PAINT;
  if (DueTimerLocked(queue, nullptr, SteadyClock::now())) kinds |= QS_TIMER;
  return kinds;
}

bool ValidFilter(HWND filter) { return !filter || filter == kThreadMessagesOnly || IsWindow(filter); }

}  // namespace

namespace platform::detail {

Queue& QueueOf(ThreadState& thread) {
  if (!thread.queue) {
    thread.queue = std::make_shared<Queue>();
    thread.queue->tid = thread.tid;
    thread.queue->thread = &thread;
    Queues()[thread.tid] = thread.queue;
  }
  return *thread.queue;
}

LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ThreadState& me = CurrentThread();
  struct Depth {
    ThreadState& me;
    explicit Depth(ThreadState& me) : me(me) { ++me.procDepth; }
    ~Depth() { --me.procDepth; }
  } depth(me);
  return proc(hwnd, message, wParam, lParam);
}

void FailPendingSendsLocked(Queue& queue, HWND hwnd) {
  auto& sent = queue.sent;
  for (auto it = sent.begin(); it != sent.end();) {
    if (!hwnd || (*it)->hwnd == hwnd) {
      Complete(**it, 0);
      it = sent.erase(it);
    } else {
      ++it;
    }
  }
}

void ForgetWindowLocked(Queue& queue, HWND hwnd) {
  RemoveTimersLocked(queue, hwnd);
  auto& posted = queue.posted;
  posted.erase(std::remove_if(posted.begin(), posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
               posted.end());
  auto& input = queue.input;
  input.erase(std::remove_if(input.begin(), input.end(), [&](const MSG& m) { return m.hwnd == hwnd; }), input.end());
  FailPendingSendsLocked(queue, hwnd);
}

void ReleaseThreadQueue(ThreadState& thread) {
  std::unique_lock<std::mutex> lock(GlobalLock());
  if (!thread.queue) return;
  Queue& queue = *thread.queue;
  if (queue.connection) {
    lock.unlock();
    CloseDisplayConnection(queue);
    lock.lock();
  }
  queue.alive = false;
  FailPendingSendsLocked(queue, nullptr);
  queue.posted.clear();
  queue.input.clear();
  queue.timers.clear();
  DropThreadWindowsLocked(queue);
  auto it = Queues().find(thread.tid);
  if (it != Queues().end() && it->second.lock() == thread.queue) Queues().erase(it);
}

}  // namespace platform::detail

// ---- posting -----------------------------------------------------------------

BOOL WINAPI PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return PostThreadMessageW(GetCurrentThreadId(), message, wParam, lParam);
  std::lock_guard<std::mutex> guard(GlobalLock());
  if (hwnd == HWND_BROADCAST) {
    for (auto& [handle, window] : TheDesktop().windows) {
      if (!window->parent && !window->messageOnly) PostLocked(*window->queue, window->hwnd, message, wParam, lParam);
    }
    return TRUE;
  }
  auto window = FindWindowLocked(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return PostLocked(*window->queue, hwnd, message, wParam, lParam);
}

BOOL WINAPI PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  if (threadId == GetCurrentThreadId()) QueueOf(CurrentThread());
  auto it = Queues().find(threadId);
  std::shared_ptr<Queue> queue = it == Queues().end() ? nullptr : it->second.lock();
  if (!queue) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return PostLocked(*queue, nullptr, message, wParam, lParam);
}

void WINAPI PostQuitMessage(int exitCode) {
  std::lock_guard<std::mutex> guard(GlobalLock());
  Queue& queue = QueueOf(CurrentThread());
  queue.quitPending = true;
  queue.quitCode = exitCode;
  queue.newBits |= QS_POSTMESSAGE;
}

// ---- sending ---------------------------------------------------------------------

namespace {

// The record of a send: the thread's last one again once nobody else holds
// it (a queue keeps the record of a send that timed out, and nested sends
// need records of their own).
std::shared_ptr<SentMessage> SpareSentMessage() {
  thread_local std::shared_ptr<SentMessage> spare;
  if (!spare || spare.use_count() != 1) {
    spare = std::make_shared<SentMessage>();
  } else {
    // Whoever let go of it last is done with it before it is written again.
    std::atomic_thread_fence(std::memory_order_acquire);
    spare->result = 0;
    spare->done.store(false, std::memory_order_relaxed);
  }
  return spare;
}

// Sends and waits; false when the message could not be handled in time.
bool Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, DWORD timeout, LRESULT* result) {
  *result = 0;
  ThreadState& me = CurrentThread();
  std::unique_lock<std::mutex> lock(GlobalLock(), std::defer_lock);
  LockGlobal(lock);
  auto window = FindWindowLocked(hwnd);
  if (!window) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  if (window->tid == me.tid) {
    WNDPROC proc = window->proc;
    lock.unlock();
    *result = proc ? CallProc(proc, hwnd, message, wParam, lParam) : 0;
    return true;
  }
  // Held: the target thread may end, and its queue with it, while we wait.
  std::shared_ptr<Queue> targetQueue = window->queue;
  Queue& target = *targetQueue;
  window.reset();
  // Nobody will ever handle it: a dead thread, or one whose loop has ended.
  if (!target.alive || target.loopEnded) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  std::shared_ptr<SentMessage> sent = SpareSentMessage();
  sent->hwnd = hwnd;
  sent->message = message;
  sent->wParam = wParam;
  sent->lParam = lParam;
  sent->sender = &me;
  target.sent.push_back(sent);
  target.newBits |= QS_SENDMESSAGE;
  target.Wake();
  SteadyClock::time_point deadline = DeadlineAfter(timeout);
  Queue* mine = me.queue.get();
  bool watched = false;
  while (!sent->done) {
    // Messages sent to this thread meanwhile are handled, or two threads
    // sending to each other would wait for ever.
    if (mine && !(flags & SMTO_BLOCK) && !mine->sent.empty()) {
      ServeOneSentLocked(*mine, lock);
      continue;
    }
    if (!watched) {
      watched = true;
      // Anything sent to or posted for this thread meanwhile ends the watch.
      unsigned wakes = mine ? mine->wakes.load(std::memory_order_acquire) : 0;
      lock.unlock();
      bool answered = Watch(
          [&] {
            return sent->done.load(std::memory_order_acquire) ||
                   (mine && mine->wakes.load(std::memory_order_acquire) != wakes);
          },
          deadline);
      if (answered && sent->done.load(std::memory_order_acquire)) {
        *result = sent->result;
        return true;
      }
      LockGlobal(lock);
      continue;
    }
    if (SteadyClock::now() >= deadline) {
      auto& pending = target.sent;
      pending.erase(std::remove(pending.begin(), pending.end(), sent), pending.end());
      sent->sender = nullptr;
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    if (deadline == SteadyClock::time_point::max()) {
      me.wake.wait(lock);
    } else {
      me.wake.wait_until(lock, deadline);
    }
  }
  *result = sent->result;
  return true;
}

}  // namespace

LRESULT WINAPI SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result;
  Send(hwnd, message, wParam, lParam, SMTO_NORMAL, INFINITE, &result);
  return result;
}

LRESULT WINAPI SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeout,
                                   PDWORD_PTR result) {
  LRESULT value;
  bool handled = Send(hwnd, message, wParam, lParam, flags, timeout, &value);
  if (result) *result = DWORD_PTR(value);
  return handled ? TRUE : FALSE;
}

BOOL WINAPI InSendMessage() {
  ThreadState& me = CurrentThread();
  std::lock_guard<std::mutex> guard(GlobalLock());
  return me.queue && me.queue->servingSent > 0 ? TRUE : FALSE;
}

// ---- retrieving -----------------------------------------------------------------

BOOL WINAPI GetMessageW(LPMSG msg, HWND filter, UINT filterMin, UINT filterMax) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!ValidFilter(filter)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  ThreadState& me = CurrentThread();
  std::unique_lock<std::mutex> lock(GlobalLock(), std::defer_lock);
  LockGlobal(lock);
  Queue& queue = QueueOf(me);
  queue.loopEnded = false;
  for (;;) {
    if (queue.connection) {
      lock.unlock();
      DrainDisplay();
      lock.lock();
    }
    bool served = !queue.sent.empty();
    ServeAllSentLocked(queue, lock);
    queue.newBits = 0;
    if (RetrieveLocked(queue, msg, filter, filterMin, filterMax, true, QS_ALLINPUT)) break;
    SteadyClock::time_point next = NextTimerDueLocked(queue);
    if (served) {
      // A thread that was just sent a message is often sent the next soon.
      unsigned wakes = queue.wakes.load(std::memory_order_acquire);
      lock.unlock();
      Watch([&] { return queue.wakes.load(std::memory_order_acquire) != wakes; }, next);
      LockGlobal(lock);
      continue;
    }
    // The connection's watcher may have found data after the drain above
    // and woken nobody: it waits for this thread to read it.
    if (DisplayPendingLocked(queue)) continue;
    if (next == SteadyClock::time_point::max()) {
      me.wake.wait(lock);
    } else {
      me.wake.wait_until(lock, next);
    }
  }
  if (msg->message != WM_QUIT) return TRUE;
  // A loop inside a window procedure (a modal box) ends back into an outer
  // loop; the outermost one ends the thread's message handling.
  if (me.procDepth == 0) {
    queue.loopEnded = true;
    FailPendingSendsLocked(queue, nullptr);
  }
  return FALSE;
}

BOOL WINAPI PeekMessageW(LPMSG msg, HWND filter, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!ValidFilter(filter)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  UINT kinds = HIWORD(removeFlags) ? HIWORD(removeFlags) : QS_ALLINPUT;
  DrainDisplay();
  std::unique_lock<std::mutex> lock(GlobalLock());
  Queue& queue = QueueOf(CurrentThread());
  queue.loopEnded = false;
  if (kinds & QS_SENDMESSAGE) ServeAllSentLocked(queue, lock);
  queue.newBits = 0;
  return RetrieveLocked(queue, msg, filter, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0, kinds) ? TRUE
                                                                                                       : FALSE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return FALSE;
  std::u32string text;
  if (TakeKeyText(*msg, &text)) {
    // The characters the display's keyboard map gave this press.
    UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    for (char32_t c : text) PostMessageW(msg->hwnd, message, WPARAM(c), msg->lParam);
    return TRUE;
  }
  if (msg->message != WM_KEYDOWN) return FALSE;
  WPARAM key = msg->wParam;
  wchar_t character = 0;
  bool shift = GetKeyState(VK_SHIFT) < 0;
  bool capital = (GetKeyState(VK_CAPITAL) & 1) != 0;
  if (key >= 'A' && key <= 'Z') {
    character = (shift != capital) ? wchar_t(key) : wchar_t(std::towlower(wchar_t(key)));
  } else if (key >= '0' && key <= '9' && !shift) {
    character = wchar_t(key);
  } else if (key >= VK_NUMPAD0 && key <= VK_NUMPAD9) {
    character = wchar_t('0' + (key - VK_NUMPAD0));
  } else if (key == VK_SPACE || key == VK_RETURN || key == VK_BACK || key == VK_TAB || key == VK_ESCAPE) {
    character = wchar_t(key);
  }
  if (!character) return FALSE;
  PostMessageW(msg->hwnd, WM_CHAR, WPARAM(character), msg->lParam);
  return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
  if (!msg) return 0;
  std::unique_lock<std::mutex> lock(GlobalLock());
  ThreadState& me = CurrentThread();
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only a callback this thread's own timer carries is called: a posted
    // WM_TIMER could name any address.
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    const auto& timers = QueueOf(me).timers;
    bool known = std::any_of(timers.begin(), timers.end(), [&](const Timer& t) {
      return t.hwnd == msg->hwnd && t.id == msg->wParam && t.proc == proc;
    });
    lock.unlock();
    if (known) {
      ++me.procDepth;
      proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
      --me.procDepth;
    }
    return 0;
  }
  auto window = FindWindowLocked(msg->hwnd);
  if (!window || window->tid != me.tid) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  WNDPROC proc = window->proc;
  lock.unlock();
  return proc ? CallProc(proc, msg->hwnd, msg->message, msg->wParam, msg->lParam) : 0;
}

// ---- waiting on the queue ------------------------------------------------------------

DWORD WINAPI MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD milliseconds, DWORD wakeMask,
                                         DWORD flags) {
  if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  if (flags & MWMO_WAITALL) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<platform::Waitable>> objects;
  if (!LookupWaitables(count, handles, false, &objects)) return WAIT_FAILED;
  ThreadState& me = CurrentThread();
  SteadyClock::time_point deadline = DeadlineAfter(milliseconds);
  DrainDisplay();
  std::unique_lock<std::mutex> lock(GlobalLock());
  Queue& queue = QueueOf(me);
  queue.loopEnded = false;
  bool available = (flags & MWMO_INPUTAVAILABLE) != 0;
  QueueCheck inputReady = [&](SteadyClock::time_point* nextLook) {
    if (!queue.sent.empty()) return true;
    // What the display sent is read by the retrieval call that follows.
    if (DisplayPendingLocked(queue) && (wakeMask & QS_INPUT)) return true;
    if (wakeMask & QS_TIMER) *nextLook = std::min(*nextLook, NextTimerDueLocked(queue));
    // Without MWMO_INPUTAVAILABLE only input that arrived since the thread
    // last looked at its queue counts, as on the platform.
    DWORD kinds = CurrentKindsLocked(queue) & (available ? ~0u : (queue.newBits | QS_TIMER));
    return (kinds & wakeMask & ~DWORD(QS_SENDMESSAGE)) != 0;
  };
  for (;;) {
    bool served = !queue.sent.empty();
    ServeAllSentLocked(queue, lock);
    if (served && (wakeMask & QS_SENDMESSAGE)) return WAIT_OBJECT_0 + count;
    if (served && queue.connection) {
      // The handlers may have read events into Xlib's queue, where the
      // watcher no longer sees them, or left requests unsent.
      lock.unlock();
      DrainDisplay();
      lock.lock();
      continue;
    }
    DWORD result = WaitAccess::Wait(objects, false, deadline, &inputReady, lock);
    if (result == WAIT_OBJECT_0 + count && !queue.sent.empty()) continue;
    return result;
  }
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                       DWORD wakeMask) {
  return MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wakeMask, waitAll ? MWMO_WAITALL : 0);
}

BOOL WINAPI WaitMessage() {
  return MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, 0) == WAIT_FAILED ? FALSE : TRUE;
}

DWORD WINAPI GetQueueStatus(UINT flags) {
  DrainDisplay();
  std::lock_guard<std::mutex> guard(GlobalLock());
  Queue& queue = QueueOf(CurrentThread());
  DWORD current = CurrentKindsLocked(queue) & flags;
  DWORD added = queue.newBits & current;
  queue.newBits &= ~flags;
  return MAKELONG(added, current);
}

UINT WINAPI RegisterWindowMessageW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  static auto* registered = new std::map<std::wstring, UINT>;  // under GlobalLock
  std::wstring key(name);
  for (auto& c : key) c = wchar_t(std::towlower(c));
  std::lock_guard<std::mutex> guard(GlobalLock());
  auto it = registered->find(key);
  if (it != registered->end()) return it->second;
  if (registered->size() >= 0x4000) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  UINT message = UINT(0xC000 + registered->size());
  registered->emplace(key, message);
  return message;
}
