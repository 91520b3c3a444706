// A window's thread asleep in its message loop wakes for every input event
// the server sends it, however the event's arrival races the loop's own
// reading of the connection.
#include "test_display_support.h"

#include <X11/extensions/XTest.h>

#include <atomic>
#include <condition_variable>
#include <random>
#include <thread>

namespace displaytest {
DisplayEnvironment* const theEnvironment = UseDisplay(false);
DisplayEnvironment* Environment() { return theEnvironment; }
}  // namespace displaytest

namespace {

using namespace displaytest;
using Wakeup = DisplayTest;

constexpr auto kPatience = std::chrono::seconds(3);

// Counts the button releases a window's thread has handled and lets another
// thread wait for the next one.
struct Releases {
  std::mutex lock;
  std::condition_variable changed;
  unsigned count = 0;
  std::atomic<unsigned> spinAfterPress{0};

  void Add() {
    std::lock_guard<std::mutex> guard(lock);
    ++count;
    changed.notify_all();
  }
  bool WaitFor(unsigned target) {
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, kPatience, [&] { return count >= target; });
  }
};

Releases* theReleases = nullptr;

LRESULT CALLBACK CountingProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_LBUTTONDOWN) {
    // A window procedure busy for a moment, so the release lands while the
    // loop is between reading the connection and going to sleep.
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(theReleases->spinAfterPress.load());
    while (std::chrono::steady_clock::now() < until) {
    }
  }
  if (message == WM_LBUTTONUP) theReleases->Add();
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

const wchar_t* CountingClass() {
  static ATOM atom = [] {
    WNDCLASSEXW info{};
    info.cbSize = sizeof info;
    info.lpfnWndProc = CountingProc;
    info.lpszClassName = L"VantrelWakeupWindow";
    return RegisterClassExW(&info);
  }();
  (void)atom;
  return L"VantrelWakeupWindow";
}

// Sends the window's thread nothing but X input for `rounds` clicks and
// counts the clicks it did not see in time. Each lost one is released with
// a posted message so the run goes on.
TEST_F(Wakeup, EveryClickRacingTheLoopIsHandledWithoutAnotherWakeUp) {
  int rounds = 10000;
  if (const char* asked = std::getenv("VANTREL_WAKEUP_ROUNDS")) rounds = std::max(1, std::atoi(asked));
  Releases releases;
  theReleases = &releases;
  std::atomic<HWND> window{nullptr};
  std::atomic<DWORD> windowThread{0};
  std::thread owner([&] {
    windowThread = GetCurrentThreadId();
    HWND hwnd = CreateWindowExW(0, CountingClass(), L"wakeup", WS_POPUP, 50, 50, 200, 150, nullptr, nullptr,
                                nullptr, nullptr);
    ShowWindow(hwnd, SW_SHOW);
    window = hwnd;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    DestroyWindow(hwnd);
  });
  while (!window) std::this_thread::yield();
  unsigned long xid = platform::NativeWindowId(window);
  for (int i = 0; i < 500 && !x_.Viewable(xid); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(x_.Viewable(xid));
  x_.MoveTo(150, 120);

  std::mt19937 random(44);
  std::uniform_int_distribution<unsigned> gap(0, 60);
  int lost = 0;
  for (int round = 1; round <= rounds; ++round) {
    releases.spinAfterPress = gap(random);
    XTestFakeButtonEvent(x_.display(), 1, True, CurrentTime);
    XFlush(x_.display());
    auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(gap(random));
    while (std::chrono::steady_clock::now() < until) {
    }
    XTestFakeButtonEvent(x_.display(), 1, False, CurrentTime);
    XFlush(x_.display());
    if (!releases.WaitFor(unsigned(round))) {
      ++lost;
      PostThreadMessageW(windowThread, WM_NULL, 0, 0);
      ASSERT_TRUE(releases.WaitFor(unsigned(round))) << "round " << round << ": not even a posted message woke it";
    }
  }
  PostThreadMessageW(windowThread, WM_QUIT, 0, 0);
  owner.join();
  theReleases = nullptr;
  EXPECT_EQ(lost, 0) << "of " << rounds << " clicks";
}

}  // namespace
