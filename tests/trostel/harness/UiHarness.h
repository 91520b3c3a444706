// Drives windows of the UI library from a test: a UI thread with its message
// loop, actions by control name (click, right-click, double-click, typing,
// keys), the clock, waiting until idle, modal dialogs and the log of every
// notification.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <trostel/UIlib.h>

namespace trostel_test {

struct NotifyRecord {
  Trostel::CPaintManagerUI* manager;
  std::wstring type;
  std::wstring sender;  // the sender's name
  WPARAM wParam;
  LPARAM lParam;
};

class UiHarness {
 public:
  // Starts the UI thread. `timeScale` speeds up the clock of the whole
  // process (timers, time-outs) for the harness's lifetime.
  explicit UiHarness(double timeScale = 1.0);
  ~UiHarness();
  UiHarness(const UiHarness&) = delete;
  UiHarness& operator=(const UiHarness&) = delete;

  // Runs `fn` on the UI thread and waits for it; served also inside modal
  // loops, since it arrives as a sent message.
  void Run(const std::function<void()>& fn);
  template <class T>
  T Get(const std::function<T()>& fn) {
    T value{};
    Run([&] { value = fn(); });
    return value;
  }
  // Runs `fn` on the UI thread without waiting (to open a modal loop).
  void Post(std::function<void()> fn);
  DWORD ThreadId() const { return m_threadId; }

  // Waits until the UI thread has nothing left to do now (posted messages
  // and paints handled). Timers that are not due yet do not count.
  void RunUntilIdle();
  // Lets `ms` of the (scaled) clock pass while the UI thread runs, then
  // waits until idle.
  void AdvanceClock(DWORD ms);
  // Destroys every window of the library left open (pop-ups go with their
  // owners) and waits until idle.
  void DestroyAllWindows();
  // Polls `condition` on the UI thread until it holds; false on time-out.
  bool WaitFor(const std::function<bool()>& condition, DWORD timeoutMs = 5000);

  // Actions on a control found by name in the window of `pm` (lays the
  // window out first). False when the control is missing or hidden.
  bool Click(Trostel::CPaintManagerUI* pm, LPCTSTR name);
  bool RightClick(Trostel::CPaintManagerUI* pm, LPCTSTR name);
  bool DoubleClick(Trostel::CPaintManagerUI* pm, LPCTSTR name);
  bool ClickAt(Trostel::CPaintManagerUI* pm, POINT pt);
  // Focuses the control and types the text as WM_CHAR messages.
  bool Type(Trostel::CPaintManagerUI* pm, LPCTSTR name, const std::wstring& text);
  // Key down and up at the window of `pm`, with Ctrl held when asked.
  void PressKey(Trostel::CPaintManagerUI* pm, UINT vk, bool control = false);

  // The paint manager of the first visible window of that class, waiting
  // for it to appear; null on time-out.
  Trostel::CPaintManagerUI* WaitForWindow(LPCTSTR className, DWORD timeoutMs = 5000);
  // Waits for a window of that class and clicks a control of it.
  bool AnswerModal(LPCTSTR className, LPCTSTR controlName, DWORD timeoutMs = 5000);
  // The menu open now, waiting for it to appear; null on time-out.
  Trostel::CMenuWnd* WaitForMenu(DWORD timeoutMs = 5000);
  // Moves the mouse onto a menu element and waits for its sub-menu; null
  // when none opens.
  Trostel::CMenuWnd* OpenSubMenu(Trostel::CMenuWnd* menu, LPCTSTR elementName, DWORD timeoutMs = 5000);

  // Clicks the combo box and waits for its drop list; null when none opens.
  Trostel::CComboWnd* OpenDropDown(Trostel::CPaintManagerUI* pm, LPCTSTR comboName, DWORD timeoutMs = 5000);
  // Opens the drop list when needed and clicks its row `index`.
  bool PickDropDownItem(Trostel::CPaintManagerUI* pm, LPCTSTR comboName, int index);

  // Rests the mouse on the control until the hover time has passed on the
  // test clock; the tool tip shown then, empty when none is.
  std::wstring Hover(Trostel::CPaintManagerUI* pm, LPCTSTR name, DWORD timeoutMs = 5000);

  std::vector<NotifyRecord> Notifications();
  // Types of the notifications of one sender, in order.
  std::vector<std::wstring> NotificationsOf(LPCTSTR sender);
  void ClearNotifications();

 private:
  static void Observe(Trostel::CPaintManagerUI* manager, const Trostel::TNotifyUI& msg, void* context);
  bool MouseOn(Trostel::CPaintManagerUI* pm, LPCTSTR name, const std::vector<UINT>& messages);
  // The same for a control found by `find` on the UI thread.
  bool MouseOnControl(Trostel::CPaintManagerUI* pm, const std::function<Trostel::CControlUI*()>& find,
                      const std::vector<UINT>& messages);
  void ThreadMain();

  std::thread m_thread;
  DWORD m_threadId = 0;
  HWND m_taskWindow = nullptr;
  // Set once the UI thread's loop has ended, under `m_postLock`: no task is
  // queued after it, so the thread can free every queued one.
  std::mutex m_postLock;
  bool m_loopEnded = false;
  std::mutex m_logLock;
  std::vector<NotifyRecord> m_log;
  double m_previousScale = 1.0;
};

// Destroys every window of the library when it goes out of scope. Declared
// after the locals that window handlers capture, it ends the windows (and
// their timers) before those locals die, also when an assertion returns early.
class WindowsClosedAtScopeEnd {
 public:
  explicit WindowsClosedAtScopeEnd(UiHarness& ui) : m_ui(ui) {}
  ~WindowsClosedAtScopeEnd() { m_ui.DestroyAllWindows(); }
  WindowsClosedAtScopeEnd(const WindowsClosedAtScopeEnd&) = delete;
  WindowsClosedAtScopeEnd& operator=(const WindowsClosedAtScopeEnd&) = delete;

 private:
  UiHarness& m_ui;
};

}  // namespace trostel_test
