// Shared inside the layer: windows, message queues and timers. Everything
// here is guarded by GlobalLock; window procedures are always called with it
// released.
#pragma once

#include "SyncInternal.h"

#include <atomic>
#include <deque>
#include <map>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace platform::detail {

struct Connection;
struct NativeWindow;

// A cross-thread SendMessageW on its way.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  // Set after `result`; the sender may read both without GlobalLock.
  std::atomic<bool> done{false};
  ThreadState* sender = nullptr;  // woken when done; null once the sender gave up
};

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  TIMERPROC proc;
  std::chrono::nanoseconds interval;
  SteadyClock::time_point due;
};

struct Queue {
  DWORD tid = 0;
  ThreadState* thread = nullptr;  // valid while alive
  bool alive = true;
  // The thread's outermost loop has seen WM_QUIT and no retrieval call has
  // run since: sends fail at once instead of waiting for ever.
  bool loopEnded = false;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<SentMessage>> sent;
  bool quitPending = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  UINT_PTR nextThreadTimerId = 0x7FF0;
  DWORD newBits = 0;  // QS_* kinds that arrived since the thread last looked
  // Mouse and keyboard messages from the display, after posted messages.
  std::deque<MSG> input;
  // The thread's display connection (null when headless or unused) and
  // whether it has data the thread has not read yet.
  std::shared_ptr<Connection> connection;
  bool displayPending = false;
  std::vector<HWND> windows;  // the thread's windows, oldest first
  int servingSent = 0;        // sent messages being handled on the thread
  // Counts the wake-ups, so the thread can watch for the next one without
  // GlobalLock before it goes to sleep.
  std::atomic<unsigned> wakes{0};

  void Wake() {
    wakes.fetch_add(1, std::memory_order_release);
    if (alive) thread->wake.notify_all();
  }
};

struct WindowClass {
  std::wstring name;
  WNDCLASSEXW info;  // lpszClassName and lpszMenuName are not kept
  ATOM atom;
};

struct Window {
  HWND hwnd;
  std::shared_ptr<WindowClass> windowClass;
  WNDPROC proc;
  LONG_PTR userData = 0;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // null: top level (the desktop)
  HWND owner = nullptr;
  bool messageOnly = false;
  std::wstring text;
  // In the parent's client coordinates for child windows, else on screen.
  RECT rect{};
  RECT restoreRect{};  // before minimising or maximising
  std::vector<BYTE> extra;
  std::vector<HWND> children;  // oldest first
  std::shared_ptr<Queue> queue;
  DWORD tid = 0;
  bool destroying = false;
  bool needsPaint = false;
  bool eraseBackground = false;
  RECT invalid{};  // the bounding box of the invalid area, client coordinates
  // What the window last painted, copied to the screen by EndPaint; made on
  // first use, also headless, so painting can be looked at anywhere.
  cairo_surface_t* backBuffer = nullptr;
  bool backBufferPainted = false;  // holds a whole picture of the window
  std::shared_ptr<NativeWindow> native;  // the X window of a top-level window
  BYTE alpha = 255;                      // SetLayeredWindowAttributes
  bool layeredAttributes = false;        // SetLayeredWindowAttributes was called
  bool perPixelAlpha = false;            // UpdateLayeredWindow: the buffer's alpha is shown
  DWORD trackFlags = 0;                  // TrackMouseEvent
  HICON bigIcon = nullptr, smallIcon = nullptr;
  int flashCount = 0;
  bool flashing = false;
  DWORD flashFlags = 0;
};

// The desktop: every window of the process and the input state.
struct Desktop {
  std::map<uintptr_t, std::shared_ptr<Window>> windows;  // by handle, so oldest first
  uintptr_t nextHandle = 0x10002;  // 0x10000 is the desktop window itself
  std::vector<std::shared_ptr<WindowClass>> classes;
  ATOM nextAtom = 0xC000;
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND foreground = nullptr;
  HWND capture = nullptr;
};
Desktop& TheDesktop();
constexpr uintptr_t kDesktopHandle = 0x10000;

std::shared_ptr<Window> FindWindowLocked(HWND hwnd);
// The top-level window above `hwnd` (itself when it is one).
HWND RootLocked(HWND hwnd);
// Sends the message only when the window belongs to the calling thread:
// focus and activation news never wait for another thread.
void SendIfLocal(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Makes `root` the active and foreground window.
void Activate(HWND root);
// The calling thread's queue, made on first use (GlobalLock held).
Queue& QueueOf(ThreadState& thread);
// Calls a window procedure on this thread, GlobalLock not held.
LRESULT CallProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Whether `hwnd` is `ancestor` or lies below it.
bool IsSelfOrDescendantLocked(HWND hwnd, HWND ancestor);
bool IsVisibleLocked(const Window& window);
// Completes the sends waiting on `hwnd` (every window when null) with 0.
void FailPendingSendsLocked(Queue& queue, HWND hwnd);
// Drops the window's timers and posted messages when it is destroyed.
void ForgetWindowLocked(Queue& queue, HWND hwnd);
void RemoveTimersLocked(Queue& queue, HWND hwnd);
// The earliest due timer that passes the filter, or null.
Timer* DueTimerLocked(Queue& queue, HWND filter, SteadyClock::time_point now);
// When the next timer of the queue is due (max when none).
SteadyClock::time_point NextTimerDueLocked(const Queue& queue);
// Removes every window of an ending thread from the desktop, without messages.
void DropThreadWindowsLocked(Queue& queue);
void DropHotKeysLocked(HWND hwnd);
POINT CursorLocked();

}  // namespace platform::detail
