/*
 * Runs windows of the UI library on a thread of their own and lets a test drive them from outside.
 * Work crosses over as a function pointer in a message to a message-only window: a sent message
 * makes the caller wait, a posted one hands the function object to the UI thread. Lookups, clicks
 * and condition checks take the sent path, so they see controls between two steps of the UI
 * thread, not in the middle of one. Notifications come back through an observer into a log with
 * its own mutex.
 */
#include "UiHarness.h"

#include <condition_variable>

namespace trostel_test {

namespace {

constexpr UINT kRunTask = WM_APP + 0x3F0;
constexpr UINT kPostTask = WM_APP + 0x3F1;
constexpr wchar_t kTaskClass[] = L"TrostelHarnessTasks";

LRESULT CALLBACK TaskProc(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A task from Run is only borrowed: the caller's function object stays alive because
  // SendMessageW does not return before this handler does.
  if (msg == kRunTask) {
    (*reinterpret_cast<const std::function<void()>*>(wParam))();
    return 1;
  }
  if (msg == kPostTask) {
    // A posted task belongs to this thread from here on, and the unique_ptr frees it even when the
    // task throws.
    std::unique_ptr<std::function<void()>> task(reinterpret_cast<std::function<void()>*>(wParam));
    (*task)();
    return 1;
  }
  return DefWindowProcW(hWnd, msg, wParam, lParam);
}

POINT Center(Trostel::CControlUI* control) {
  const RECT& rc = control->GetPos();
  return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
}

}  // namespace

// Returns only once the task window exists, because Run and Post read m_taskWindow from the
// calling thread.
UiHarness::UiHarness(double timeScale) {
  m_previousScale = platform::TimeScale();
  platform::SetTimeScale(timeScale);
  Trostel::CPaintManagerUI::SetNotifyObserver(&UiHarness::Observe, this);
  std::mutex lock;
  std::condition_variable ready;
  bool started = false;
  m_thread = std::thread([&] {
    {
      std::lock_guard<std::mutex> guard(lock);
      m_threadId = GetCurrentThreadId();
      WNDCLASSW wc{};
      wc.lpfnWndProc = TaskProc;
      wc.lpszClassName = kTaskClass;
      RegisterClassW(&wc);
      // A window belongs to the thread that creates it, so this has to happen here for the tasks
      // to run on the UI thread.
      m_taskWindow = CreateWindowExW(0, kTaskClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
      started = true;
      // Under the lock: once it is released the constructor may return and
      // take `ready` with it.
      ready.notify_one();
    }
    ThreadMain();
  });
  std::unique_lock<std::mutex> guard(lock);
  // The predicate covers a wake-up without cause as well as a thread that was ready before the
  // wait began.
  ready.wait(guard, [&] { return started; });
}

UiHarness::~UiHarness() {
  // PostQuitMessage ends the loop of the thread that calls it, so it must run as a task. If the
  // loop is over already, Post frees the task and the join still succeeds.
  Post([] { PostQuitMessage(0); });
  m_thread.join();
  // Cleared after the join: until then the UI thread may still report notifications with this
  // object as the context.
  Trostel::CPaintManagerUI::SetNotifyObserver(nullptr, nullptr);
  platform::SetTimeScale(m_previousScale);
}

void UiHarness::ThreadMain() {
  MSG msg{};
  // GetMessageW gives 0 for WM_QUIT and -1 for an error, and both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // Windows left open by a test go with the thread.
  for (auto* manager : Trostel::CPaintManagerUI::GetWindowManagers()) {
    if (IsWindow(manager->GetPaintWindow()) && GetWindowThreadProcessId(manager->GetPaintWindow(), nullptr) == m_threadId)
      DestroyWindow(manager->GetPaintWindow());
  }
  // A window under test may end the loop itself (a main window's exit posts
  // the quit): the tasks still queued are never run.
  {
    // Post checks the flag and queues under the same lock. A task is therefore either queued
    // before this point and drained below, or it meets the flag and Post frees it.
    std::lock_guard<std::mutex> guard(m_postLock);
    m_loopEnded = true;
  }
  // The queued message holds the only pointer to its task, so the queue is emptied before the
  // window is destroyed.
  while (PeekMessageW(&msg, m_taskWindow, kPostTask, kPostTask, PM_REMOVE))
    delete reinterpret_cast<std::function<void()>*>(msg.wParam);
  DestroyWindow(m_taskWindow);
}

// On the UI thread itself SendMessageW calls TaskProc directly, so a Run inside a task does not
// deadlock.
void UiHarness::Run(const std::function<void()>& fn) {
  SendMessageW(m_taskWindow, kRunTask, reinterpret_cast<WPARAM>(&fn), 0);
}

void UiHarness::Post(std::function<void()> fn) {
  auto* task = new std::function<void()>(std::move(fn));
  std::lock_guard<std::mutex> guard(m_postLock);
  // The queue takes ownership only when the post succeeds; otherwise the task is freed here
  // without having run.
  if (m_loopEnded || !PostMessageW(m_taskWindow, kPostTask, reinterpret_cast<WPARAM>(task), 0)) delete task;
}

void UiHarness::RunUntilIdle() {
  // Twice idle in a row: a handler may have posted more work meanwhile.
  int idle = 0;
  // The limit of rounds ends the wait without an error when a window keeps producing work.
  for (int round = 0; round < 10000 && idle < 2; ++round) {
    // GetQueueStatus reports on the calling thread's queue, so it has to run as a task. Its high
    // word tells what is waiting now, its low word what has arrived since the last call.
    DWORD status = Get<DWORD>([] { return GetQueueStatus(QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE); });
    // Any waiting work starts the count again: idle, busy, idle, idle gives 1, 0, 1, 2 and ends
    // after four rounds.
    idle = HIWORD(status) == 0 ? idle + 1 : 0;
    if (idle == 0) std::this_thread::yield();
  }
}

void UiHarness::AdvanceClock(DWORD ms) {
  // The unsigned difference below stays right even when the tick count wraps round to zero in
  // between.
  DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) Sleep(std::min<DWORD>(10, ms));
  RunUntilIdle();
}

void UiHarness::DestroyAllWindows() {
  Run([] {
    // Handles first: a window takes its pop-ups (and their managers) along.
    std::vector<HWND> windows;
    for (auto* manager : Trostel::CPaintManagerUI::GetWindowManagers()) windows.push_back(manager->GetPaintWindow());
    for (HWND hwnd : windows) {
      if (IsWindow(hwnd)) DestroyWindow(hwnd);
    }
  });
  RunUntilIdle();
}

bool UiHarness::WaitFor(const std::function<bool()>& condition, DWORD timeoutMs) {
  // The deadline is kept on steady_clock, not on the GetTickCount that AdvanceClock reads. With a
  // time-out of 0 the condition is not tried at all.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (Get<bool>(condition)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

bool UiHarness::MouseOn(Trostel::CPaintManagerUI* pm, LPCTSTR name, const std::vector<UINT>& messages) {
  return MouseOnControl(pm, [&] { return pm->FindControl(name); }, messages);
}

// Lookup, mouse move and button messages share one task, so the position is used in the same step
// that reads it. An empty message list just moves the mouse, which is what Hover and OpenSubMenu
// need.
bool UiHarness::MouseOnControl(Trostel::CPaintManagerUI* pm, const std::function<Trostel::CControlUI*()>& find,
                               const std::vector<UINT>& messages) {
  RunUntilIdle();
  return Get<bool>([&] {
    pm->UpdateLayout();
    Trostel::CControlUI* control = find();
    if (!control || !control->IsVisible()) return false;
    POINT pt = Center(control);
    HWND hwnd = pm->GetPaintWindow();
    // The cursor is where the mouse messages say (windows read it on focus
    // changes).
    POINT screen = pt;
    ClientToScreen(hwnd, &screen);
    SetCursorPos(screen.x, screen.y);
    SendMessageW(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
    for (UINT msg : messages) {
      // The key flags describe the buttons held during the message, so a release carries 0.
      WPARAM keys = msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK ? MK_LBUTTON : msg == WM_RBUTTONDOWN ? MK_RBUTTON : 0;
      SendMessageW(hwnd, msg, keys, MAKELPARAM(pt.x, pt.y));
    }
    return true;
  });
}

bool UiHarness::Click(Trostel::CPaintManagerUI* pm, LPCTSTR name) {
  return MouseOn(pm, name, {WM_LBUTTONDOWN, WM_LBUTTONUP});
}

bool UiHarness::RightClick(Trostel::CPaintManagerUI* pm, LPCTSTR name) {
  return MouseOn(pm, name, {WM_RBUTTONDOWN, WM_RBUTTONUP});
}

bool UiHarness::DoubleClick(Trostel::CPaintManagerUI* pm, LPCTSTR name) {
  // Windows reports the second press of a double-click as WM_LBUTTONDBLCLK in place of another
  // WM_LBUTTONDOWN.
  return MouseOn(pm, name, {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP});
}

// The point is in client coordinates and is sent as given, with no lookup, layout or mouse move,
// so the result is true in every case.
bool UiHarness::ClickAt(Trostel::CPaintManagerUI* pm, POINT pt) {
  RunUntilIdle();
  Run([&] {
    HWND hwnd = pm->GetPaintWindow();
    SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    SendMessageW(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
  });
  return true;
}

bool UiHarness::Type(Trostel::CPaintManagerUI* pm, LPCTSTR name, const std::wstring& text) {
  RunUntilIdle();
  return Get<bool>([&] {
    Trostel::CControlUI* control = pm->FindControl(name);
    if (!control || !control->IsVisible() || !control->IsEnabled()) return false;
    if (pm->GetFocus() != control) control->SetFocus();
    for (wchar_t ch : text) SendMessageW(pm->GetPaintWindow(), WM_CHAR, static_cast<WPARAM>(ch), 0);
    return true;
  });
}

void UiHarness::PressKey(Trostel::CPaintManagerUI* pm, UINT vk, bool control) {
  RunUntilIdle();
  Run([&] {
    // WM_KEYDOWN does not say whether Ctrl is held, so the key state is set first and kept until
    // both messages have been handled.
    if (control) platform::SetKeyState(VK_CONTROL, true);
    SendMessageW(pm->GetPaintWindow(), WM_KEYDOWN, vk, 0);
    SendMessageW(pm->GetPaintWindow(), WM_KEYUP, vk, 0);
    if (control) platform::SetKeyState(VK_CONTROL, false);
  });
  RunUntilIdle();
}

Trostel::CPaintManagerUI* UiHarness::WaitForWindow(LPCTSTR className, DWORD timeoutMs) {
  Trostel::CPaintManagerUI* found = nullptr;
  WaitFor(
      [&] {
        for (auto* manager : Trostel::CPaintManagerUI::GetWindowManagers()) {
          HWND hwnd = manager->GetPaintWindow();
          wchar_t name[256] = {};
          if (IsWindow(hwnd) && IsWindowVisible(hwnd) && GetClassNameW(hwnd, name, 256) > 0 &&
              wcscmp(name, className) == 0) {
            found = manager;
            return true;
          }
        }
        return false;
      },
      timeoutMs);
  return found;
}

bool UiHarness::AnswerModal(LPCTSTR className, LPCTSTR controlName, DWORD timeoutMs) {
  Trostel::CPaintManagerUI* pm = WaitForWindow(className, timeoutMs);
  return pm && Click(pm, controlName);
}

Trostel::CMenuWnd* UiHarness::WaitForMenu(DWORD timeoutMs) {
  Trostel::CMenuWnd* menu = nullptr;
  WaitFor(
      [&] {
        auto menus = Trostel::CMenuWnd::OpenMenus();
        menu = menus.empty() ? nullptr : menus.back();
        return menu != nullptr;
      },
      timeoutMs);
  return menu;
}

Trostel::CMenuWnd* UiHarness::OpenSubMenu(Trostel::CMenuWnd* menu, LPCTSTR elementName, DWORD timeoutMs) {
  if (!MouseOn(&menu->GetManager(), elementName, {})) return nullptr;
  Trostel::CMenuWnd* sub = nullptr;
  WaitFor(
      [&] {
        sub = menu->GetSubMenu();
        return sub != nullptr;
      },
      timeoutMs);
  return sub;
}

Trostel::CComboWnd* UiHarness::OpenDropDown(Trostel::CPaintManagerUI* pm, LPCTSTR comboName, DWORD timeoutMs) {
  auto dropOf = [pm, comboName]() -> Trostel::CComboWnd* {
    // The interface lookup checks the kind of control before the cast, so a missing name and a
    // control that is no combo box both end in null.
    auto* combo = static_cast<Trostel::CComboUI*>(pm->FindControl(comboName) ? pm->FindControl(comboName)->GetInterface(L"Combo") : nullptr);
    return combo ? combo->GetDropWindow() : nullptr;
  };
  if (Trostel::CComboWnd* open = Get<Trostel::CComboWnd*>(dropOf)) return open;
  if (!Click(pm, comboName)) return nullptr;
  Trostel::CComboWnd* drop = nullptr;
  WaitFor(
      [&] {
        drop = dropOf();
        return drop != nullptr;
      },
      timeoutMs);
  return drop;
}

bool UiHarness::PickDropDownItem(Trostel::CPaintManagerUI* pm, LPCTSTR comboName, int index) {
  Trostel::CComboWnd* drop = OpenDropDown(pm, comboName);
  if (!drop) return false;
  return MouseOnControl(
      &drop->GetManager(),
      [&]() -> Trostel::CControlUI* {
        // Scrolling comes before MouseOnControl reads the row's position, so the click lands where
        // the row is then shown.
        Trostel::CControlUI* row = drop->GetOwner() ? drop->GetOwner()->GetItemAt(index) : nullptr;
        Trostel::CControlUI* root = drop->GetManager().GetRoot();
        auto* list = root ? static_cast<Trostel::CContainerUI*>(root->GetInterface(L"Container")) : nullptr;
        if (row && list) list->EnsureVisible(row);  // scrolled into the list's view first
        return row;
      },
      {WM_LBUTTONDOWN, WM_LBUTTONUP});
}

std::wstring UiHarness::Hover(Trostel::CPaintManagerUI* pm, LPCTSTR name, DWORD timeoutMs) {
  if (!MouseOn(pm, name, {})) return std::wstring();
  WaitFor([pm] { return !pm->IsHoverPending(); }, timeoutMs);
  RunUntilIdle();
  return Get<std::wstring>([pm] { return pm->GetToolTipText().str(); });
}

void UiHarness::Observe(Trostel::CPaintManagerUI* manager, const Trostel::TNotifyUI& msg, void* context) {
  auto* self = static_cast<UiHarness*>(context);
  std::lock_guard<std::mutex> guard(self->m_logLock);
  // The strings are copied, but the manager is a bare pointer that must not be followed once its
  // window is gone.
  self->m_log.push_back({manager, msg.sType.str(), msg.pSender ? msg.pSender->GetName().str() : std::wstring(),
                         msg.wParam, msg.lParam});
}

// Hands out a copy, so the caller can walk it while the UI thread goes on logging.
std::vector<NotifyRecord> UiHarness::Notifications() {
  std::lock_guard<std::mutex> guard(m_logLock);
  return m_log;
}

std::vector<std::wstring> UiHarness::NotificationsOf(LPCTSTR sender) {
  std::vector<std::wstring> types;
  for (const auto& record : Notifications()) {
    if (record.sender == sender) types.push_back(record.type);
  }
  return types;
}

void UiHarness::ClearNotifications() {
  std::lock_guard<std::mutex> guard(m_logLock);
  m_log.clear();
}

}  // namespace trostel_test
