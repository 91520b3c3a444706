/*
 * Runs a window on a thread of its own and collects the progress messages sent to it, so that a
 * test on another thread can wait for them. The window procedure hands each progress message to
 * Record, which stores it, wakes the waiters and then calls the hook. The record and the hook are
 * shared between the threads and guarded by lock_.
 */
#include "ProgressWindow.h"

#include <algorithm>
#include <chrono>
#include <future>

#include "BrixaSDK.h"

namespace {
ProgressWindow* g_owner = nullptr;  // one progress window per test program
}

ProgressWindow::ProgressWindow(bool keepMessages) : keepMessages_(keepMessages) {
  // Set before the thread starts, because the window procedure reads it without a lock.
  g_owner = this;
  std::promise<int> created;
  auto ready = created.get_future();
  thread_ = std::thread([this, &created] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = L"BrixaProgressTestWindow";
    RegisterClassExW(&wc);
    HWND hwnd = CreateWindowExW(0, wc.lpszClassName, L"progress", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    created.set_value(static_cast<int>(reinterpret_cast<intptr_t>(hwnd)));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  });
  // Blocks until the thread has created its window, so handle() is ready when the constructor
  // returns.
  handle_ = ready.get();
}

ProgressWindow::~ProgressWindow() {
  // A window can be destroyed only by its own thread, so the close is posted; WM_CLOSE leads to
  // WM_DESTROY, whose quit message ends the loop and lets join return.
  PostMessageW(reinterpret_cast<HWND>(static_cast<intptr_t>(handle_)), WM_CLOSE, 0, 0);
  thread_.join();
  g_owner = nullptr;
}

LRESULT CALLBACK ProgressWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_BRIXA_UPLOAD_PROGRESS:
    case WM_BRIXA_DOWNLOAD_PROGRESS:
      g_owner->Record({message, static_cast<int>(wParam), static_cast<long>(lParam)});
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

void ProgressWindow::Record(const Message& message) {
  // The hook is copied under the lock but called after its release, so it may itself call ValuesOf
  // or SetHook without a deadlock.
  Hook hook;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (keepMessages_) messages_.push_back(message);
    hook = hook_;
  }
  changed_.notify_all();
  if (hook) hook(message);
}

void ProgressWindow::SetHook(Hook hook) {
  std::lock_guard<std::mutex> guard(lock_);
  hook_ = std::move(hook);
}

std::vector<long> ProgressWindow::ValuesOf(int taskId) {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<long> values;
  for (const Message& m : messages_)
    if (m.taskId == taskId) values.push_back(m.value);
  return values;
}

std::vector<long> ProgressWindow::WaitForTask(int taskId, std::initializer_list<long> finals, int seconds) {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate searches the whole record, so a final value that came before this call ends the
  // wait at once. A timeout is not reported; the caller sees it from the missing final value.
  changed_.wait_for(guard, std::chrono::seconds(seconds), [&] {
    return std::any_of(messages_.begin(), messages_.end(), [&](const Message& m) {
      return m.taskId == taskId && std::find(finals.begin(), finals.end(), m.value) != finals.end();
    });
  });
  // ValuesOf locks the same non-recursive mutex, so it must be free here.
  guard.unlock();
  return ValuesOf(taskId);
}
