// Windows for the window, message and timer tests: a class whose procedure
// records what it receives and lets each test answer messages itself, and a
// thread that owns such a window and runs a message loop.
#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace windowtest {

struct Seen {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct Recorder {
  std::mutex lock;
  std::vector<Seen> seen;
  // Answers a message when it returns true; DefWindowProcW handles the rest.
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> hook;

  std::vector<UINT> Messages(HWND hwnd = nullptr) {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<UINT> result;
    for (const Seen& s : seen) {
      if (!hwnd || s.hwnd == hwnd) result.push_back(s.message);
    }
    return result;
  }
  // The messages among `interesting`, in order.
  std::vector<UINT> Only(std::initializer_list<UINT> interesting, HWND hwnd = nullptr) {
    std::vector<UINT> result;
    for (UINT m : Messages(hwnd)) {
      for (UINT i : interesting) {
        if (m == i) result.push_back(m);
      }
    }
    return result;
  }
  size_t Count(UINT message) {
    size_t n = 0;
    for (UINT m : Messages()) n += m == message;
    return n;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(lock);
    seen.clear();
  }
};

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* recorder = reinterpret_cast<Recorder*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (recorder) {
    {
      std::lock_guard<std::mutex> guard(recorder->lock);
      recorder->seen.push_back({hwnd, message, wParam, lParam});
    }
    LRESULT result = 0;
    if (recorder->hook && recorder->hook(hwnd, message, wParam, lParam, &result)) return result;
  }
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

inline const wchar_t* ClassName() {
  static ATOM atom = [] {
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    info.lpfnWndProc = RecordingProc;
    info.cbWndExtra = 2 * sizeof(LONG_PTR);
    info.lpszClassName = L"VantrelTestWindow";
    return RegisterClassExW(&info);
  }();
  (void)atom;
  return L"VantrelTestWindow";
}

inline HWND MakeWindow(Recorder* recorder, DWORD style = WS_POPUP, HWND parent = nullptr, DWORD exStyle = 0,
                       RECT rect = {10, 20, 110, 70}) {
  return CreateWindowExW(exStyle, ClassName(), L"test", style, rect.left, rect.top, rect.right - rect.left,
                         rect.bottom - rect.top, parent, nullptr, nullptr, recorder);
}

// A thread owning one recording window, running a GetMessageW loop until
// Stop (or WM_QUIT) ends it.
class UiThread {
 public:
  explicit UiThread(Recorder* recorder) {
    std::promise<void> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, recorder, &ready] {
      tid_ = GetCurrentThreadId();
      hwnd_ = MakeWindow(recorder);
      ready.set_value();
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      loopEnded_ = true;
      // Stays alive (with its window) until asked to end.
      while (!finish_) Sleep(1);
    });
    started.wait();
  }
  ~UiThread() { Stop(); }
  HWND hwnd() const { return hwnd_; }
  DWORD tid() const { return tid_; }
  bool loopEnded() const { return loopEnded_; }
  void EndLoop() { PostThreadMessageW(tid_, WM_QUIT, 0, 0); }
  void Stop() {
    if (!thread_.joinable()) return;
    EndLoop();
    finish_ = true;
    thread_.join();
  }

 private:
  std::thread thread_;
  HWND hwnd_ = nullptr;
  DWORD tid_ = 0;
  std::atomic<bool> loopEnded_{false};
  std::atomic<bool> finish_{false};
};

// Polls `done` every millisecond for at most `limit`.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

}  // namespace windowtest
