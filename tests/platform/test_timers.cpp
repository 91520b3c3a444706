/*
 * Checks window and thread timers together with the order in which the message queue hands out
 * posted messages, paints and ticks. Each test gets a fresh hidden window whose procedure reports
 * to a recorder, sets timers with short periods and pumps messages itself. No tick is delivered
 * unless a loop is running, so sleeping without one makes ticks fall due unseen. Lower time limits
 * check that a tick is not early, while upper limits are wide to allow for a busy machine.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "test_windows_support.h"

namespace {

using windowtest::MakeWindow;
using windowtest::Recorder;

using Clock = std::chrono::steady_clock;
// In the range for private messages, so it cannot be mistaken for a system message.
constexpr UINT WM_PING = WM_USER + 1;

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override { window_ = MakeWindow(&recorder_); }
  void TearDown() override {
    // A test may have destroyed the window itself.
    if (IsWindow(window_)) DestroyWindow(window_);
    // The time scale is shared by the whole process. It is reset and the queue is emptied so that
    // neither reaches the next test.
    platform::SetTimeScale(1.0);
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
  }

  // Runs a message loop until `ticks` WM_TIMER messages with `id` arrived or
  // the limit passes; returns when each arrived.
  std::vector<Clock::time_point> RunUntilTicks(UINT_PTR id, size_t ticks,
                                               std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::vector<Clock::time_point> seen;
    auto end = Clock::now() + limit;
    MSG msg;
    while (seen.size() < ticks && Clock::now() < end) {
      // With no handles given, WAIT_OBJECT_0 means that messages are there. Waiting in slices of
      // 10 ms lets the loop notice the limit when nothing arrives.
      if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT) != WAIT_OBJECT_0) continue;
      // Empties the queue before waiting again, since the wait reports new input and may not wake
      // for messages it has already reported.
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_TIMER && msg.wParam == id) seen.push_back(Clock::now());
        // Dispatching also runs timer callbacks and the window procedure, which the recorder
        // counts depend on.
        DispatchMessageW(&msg);
      }
    }
    return seen;
  }

  Recorder recorder_;
  HWND window_ = nullptr;
};

TEST_F(TimerTest, ATimerRepeatsUntilKilled) {
  ASSERT_EQ(SetTimer(window_, 100, 20, nullptr), 100u);
  auto ticks = RunUntilTicks(100, 3);
  EXPECT_EQ(ticks.size(), 3u);
  EXPECT_EQ(recorder_.Count(WM_TIMER), 3u) << "dispatched to the window";
  EXPECT_TRUE(KillTimer(window_, 100));
  // The timer is already gone, so a second kill reports failure.
  EXPECT_FALSE(KillTimer(window_, 100));
  EXPECT_TRUE(RunUntilTicks(100, 1, std::chrono::milliseconds(100)).empty());
}

TEST_F(TimerTest, SettingAnIdAgainRestartsIt) {
  auto start = Clock::now();
  SetTimer(window_, 7, 150, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto restarted = Clock::now();
  SetTimer(window_, 7, 150, nullptr);
  auto ticks = RunUntilTicks(7, 1);
  ASSERT_EQ(ticks.size(), 1u);
  // Set at 0 and again at about 100 ms, the timer is due near 250 ms, not 150. The limits of 145
  // and 245 leave 5 ms for rounding.
  EXPECT_GE(ticks[0] - restarted, std::chrono::milliseconds(145)) << "not 150 ms after the first SetTimer";
  EXPECT_GE(ticks[0] - start, std::chrono::milliseconds(245));
}

TEST_F(TimerTest, KillTimerDropsATickThatIsAlreadyDue) {
  SetTimer(window_, 3, 10, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  MSG msg;
  // PM_NOREMOVE leaves the tick where it is, so KillTimer has something to drop.
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE)) << "the tick is due";
  KillTimer(window_, 3);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE));
}

TEST_F(TimerTest, TimerMessagesComeAfterEverythingPosted) {
  // Long enough that a loaded machine cannot let a fresh tick fall due
  // between taking the collapsed one and the final check.
  SetTimer(window_, 1, 100, nullptr);
  // Three periods of 100 ms pass without a loop, yet only one WM_TIMER may come out, behind the
  // three posted messages.
  std::this_thread::sleep_for(std::chrono::milliseconds(350));
  for (int i = 0; i < 3; ++i) PostMessageW(window_, WM_PING, i, 0);
  InvalidateRect(window_, nullptr, FALSE);  // hidden: no paint
  std::vector<UINT> order;
  MSG msg;
  while (order.size() < 4 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) order.push_back(msg.message);
  EXPECT_EQ(order, (std::vector<UINT>{WM_PING, WM_PING, WM_PING, WM_TIMER}));
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_TIMER, WM_TIMER, PM_NOREMOVE)) << "missed ticks collapse into one";
}

TEST_F(TimerTest, PaintComesAfterPostedMessagesAndBeforeTimers) {
  // Shown because a hidden window gets no paint. The loop below uses up the first paint, so the
  // one in the result comes from InvalidateRect.
  ShowWindow(window_, SW_SHOWNA);
  MSG msg;
  while (PeekMessageW(&msg, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) DispatchMessageW(&msg);
  SetTimer(window_, 1, 10, nullptr);
  // The tick falls due first, then the message is posted and the paint requested. The expected
  // order therefore comes from priority, not from age.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  PostMessageW(window_, WM_PING, 0, 0);
  InvalidateRect(window_, nullptr, TRUE);
  std::vector<UINT> order;
  while (order.size() < 3 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    order.push_back(msg.message);
    DispatchMessageW(&msg);  // DefWindowProcW validates on WM_PAINT
  }
  EXPECT_EQ(order, (std::vector<UINT>{WM_PING, WM_PAINT, WM_TIMER}));
}

TEST_F(TimerTest, CallbacksThreadTimersAndHiddenWindows) {
  // Static because the callback must be a plain function pointer and so cannot capture a local.
  static std::vector<UINT_PTR> called;
  called.clear();
  TIMERPROC proc = [](HWND hwnd, UINT message, UINT_PTR id, DWORD) {
    EXPECT_EQ(message, UINT(WM_TIMER));
    EXPECT_EQ(hwnd, nullptr);
    called.push_back(id);
  };
  UINT_PTR first = SetTimer(nullptr, 0, 15, proc);
  UINT_PTR second = SetTimer(nullptr, 0, 15, proc);
  EXPECT_NE(first, 0u);
  EXPECT_NE(first, second) << "a thread timer gets a new id";
  // The timer exists already, so its id is kept rather than replaced by a new one.
  EXPECT_EQ(SetTimer(nullptr, first, 15, proc), first) << "naming its own id re-sets it";
  EXPECT_FALSE(IsWindowVisible(window_));
  SetTimer(window_, 9, 15, nullptr);
  EXPECT_EQ(RunUntilTicks(9, 1).size(), 1u) << "hidden windows keep their timers";
  KillTimer(window_, 9);
  ASSERT_TRUE(windowtest::WaitUntil([&] {
    // No timer here has id 0, so this simply pumps messages for 20 ms and lets the callbacks run.
    RunUntilTicks(0, 1, std::chrono::milliseconds(20));
    return called.size() >= 2;
  }));
  KillTimer(nullptr, first);
  KillTimer(nullptr, second);
  // Thread timers go to their callback and not to the window, so only the single tick of timer 9
  // was recorded.
  EXPECT_EQ(recorder_.Count(WM_TIMER), 1u);
}

TEST_F(TimerTest, TimersOfADestroyedWindowStop) {
  SetTimer(window_, 4, 10, nullptr);
  DestroyWindow(window_);
  EXPECT_FALSE(KillTimer(window_, 4));
  // A destroyed window cannot own a timer, and 0 reports the failure.
  EXPECT_EQ(SetTimer(window_, 4, 10, nullptr), 0u);
  EXPECT_TRUE(RunUntilTicks(4, 1, std::chrono::milliseconds(60)).empty());
}

TEST_F(TimerTest, IntervalsFollowTheTimeScale) {
  // At scale 40 a 30000 ms interval lasts 750 ms, so two ticks take about 1.5 seconds.
  platform::SetTimeScale(40);
  auto start = Clock::now();
  SetTimer(window_, 30, 30000, nullptr);  // a heartbeat's 30 seconds
  auto ticks = RunUntilTicks(30, 2);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_LT(ticks[1] - start, std::chrono::seconds(5));
}

TEST_F(TimerTest, TimersRunInsideANestedLoop) {
  int ticksInside = 0;
  recorder_.hook = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
    if (message == WM_PING) {
      // This runs inside the window procedure. The loop below then dispatches ticks to the same
      // procedure while the outer call is still in progress.
      SetTimer(hwnd, 5, 10, nullptr);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    }
    if (message == WM_TIMER && wParam == 5 && ++ticksInside == 2) {
      // Killed on the second tick so that no third is counted. The quit message makes GetMessageW
      // return 0 and ends the inner loop.
      KillTimer(hwnd, 5);
      PostQuitMessage(0);
    }
    return false;
  };
  // Returns only when the nested loop has ended, so the count is final.
  SendMessageW(window_, WM_PING, 0, 0);
  EXPECT_EQ(ticksInside, 2);
}

}  // namespace
