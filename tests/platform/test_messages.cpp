/*
 * Exercises the message queue through posts, sends, quits, waits and timeouts, made on the test's
 * own thread and on others. Windows from MakeWindow report to a Recorder, whose hook can answer a
 * message by setting a result and returning true, or run a nested loop inside the handler. The
 * testing thread owns window_, so a send from elsewhere stays pending until that thread makes a
 * call that serves sends. The tests share one thread's queue, which is why the fixture drains it
 * before and after each of them.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "test_windows_support.h"

namespace {

using windowtest::MakeWindow;
using windowtest::Recorder;
using windowtest::UiThread;
using windowtest::WaitUntil;

using Messages = std::vector<UINT>;
constexpr UINT WM_PING = WM_USER + 1;
constexpr UINT WM_NESTED = WM_USER + 2;

// Sends from another thread; returns once the send is under way.
std::future<LRESULT> SendFromAnotherThread(HWND hwnd, UINT message) {
  // The flag is shared by value because the worker can still be using its copy after this function
  // has returned.
  auto sending = std::make_shared<std::atomic<bool>>(false);
  // A future from std::async blocks in its destructor until the task ends, so a caller must let
  // the send finish before dropping the result.
  auto result = std::async(std::launch::async, [=] {
    *sending = true;
    return SendMessageW(hwnd, message, 0, 0);
  });
  WaitUntil([&] { return sending->load(); });
  // The flag only shows that the worker is about to send; the pause gives it time to enter the
  // call.
  Sleep(20);
  return result;
}

// Drains what is waiting without blocking.
void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
}

class MessageTest : public ::testing::Test {
 protected:
  void SetUp() override { Pump(); }
  void TearDown() override {
    // Some tests never set window_ or destroy it themselves, so the handle is checked first.
    if (IsWindow(window_)) DestroyWindow(window_);
    Pump();
  }
  // Windows are given a pointer to this recorder, so it has to outlive them; TearDown destroys
  // window_ before the members go.
  Recorder recorder_;
  HWND window_ = nullptr;
};

TEST_F(MessageTest, PostedMessagesComeInOrderAndFiltersPickAmongThem) {
  window_ = MakeWindow(&recorder_);
  HWND child = MakeWindow(&recorder_, WS_CHILD, window_);
  HWND other = MakeWindow(&recorder_);
  struct Case {
    const char* what;
    HWND filter;
    UINT min, max;
    HWND expectedWindow;
    UINT expectedMessage;
  } cases[] = {
      {"everything", nullptr, 0, 0, other, WM_USER + 10},
      {"a window and its children", window_, 0, 0, child, WM_USER + 11},
      {"thread messages only", reinterpret_cast<HWND>(-1), 0, 0, nullptr, WM_USER + 13},
      {"a message range", nullptr, WM_USER + 12, WM_USER + 12, window_, WM_USER + 12},
  };
  // The same four messages are posted for each row, so the result depends on the filter alone.
  // With window_ as the filter, other's +10 is skipped and the child's +11 comes out, being posted
  // before window_'s own +12.
  for (const Case& c : cases) {
    PostMessageW(other, WM_USER + 10, 0, 0);
    PostMessageW(child, WM_USER + 11, 0, 0);
    PostMessageW(window_, WM_USER + 12, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_USER + 13, 0, 0);
    MSG msg;
    // Peeking with PM_NOREMOVE must leave the message in place, so the GetMessageW below has to
    // return the same one.
    ASSERT_TRUE(PeekMessageW(&msg, c.filter, c.min, c.max, PM_NOREMOVE)) << c.what;
    EXPECT_EQ(msg.message, c.expectedMessage) << c.what;
    ASSERT_EQ(GetMessageW(&msg, c.filter, c.min, c.max), TRUE) << c.what;
    EXPECT_EQ(msg.hwnd, c.expectedWindow) << c.what;
    EXPECT_EQ(msg.message, c.expectedMessage) << c.what;
    // Clears the three messages the filter passed over, so the next row starts with an empty
    // queue.
    Pump();
  }
  // This window is not a child of window_, so TearDown would not take it down.
  DestroyWindow(other);
}

TEST_F(MessageTest, BadArgumentsAndDeadTargets) {
  MSG msg;
  // An error gives -1, apart from the 0 that means WM_QUIT; this is why the loops in these tests
  // run while the result is above 0.
  EXPECT_EQ(GetMessageW(nullptr, nullptr, 0, 0), -1);
  EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x99), 0, 0), -1);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  HWND dead = MakeWindow(&recorder_);
  DestroyWindow(dead);
  EXPECT_FALSE(PostMessageW(dead, WM_PING, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
  DWORD queueless = 0;
  // The thread has been joined before its id is used, so the id names no running thread with a
  // queue.
  std::thread([&] { queueless = GetCurrentThreadId(); }).join();
  EXPECT_FALSE(PostThreadMessageW(queueless, WM_PING, 0, 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_THREAD_ID));
}

TEST_F(MessageTest, PostQuitMessageEndsOnlyTheInnermostLoopAfterWhatIsPosted) {
  window_ = MakeWindow(&recorder_);
  Messages handled;
  int nestedResult = -1;
  recorder_.hook = [&](HWND hwnd, UINT message, WPARAM wParam, LPARAM, LRESULT*) {
    if (message == WM_PING) handled.push_back(UINT(wParam));
    if (message == WM_NESTED) {
      // A modal loop inside a handler, as a message box runs one.
      PostQuitMessage(5);
      // Posted after the quit request yet handled before it: the quit is held back until no posted
      // message is left. The inner loop therefore handles 1 and then ends with 5.
      PostMessageW(hwnd, WM_PING, 1, 0);
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
      nestedResult = int(msg.wParam);
      // The inner loop has used up the first quit, so the outer loop goes on, handles 2 and ends
      // on the second quit.
      PostMessageW(hwnd, WM_PING, 2, 0);
      PostQuitMessage(0);
    }
    return false;
  };
  PostMessageW(window_, WM_NESTED, 0, 0);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  EXPECT_EQ(nestedResult, 5);
  EXPECT_EQ(handled, (Messages{1, 2})) << "posted messages come before the quit";
  EXPECT_EQ(msg.message, UINT(WM_QUIT));
}

TEST_F(MessageTest, APostedQuitMessageEndsTheLoopInItsTurn) {
  window_ = MakeWindow(&recorder_);
  // Unlike PostQuitMessage, this puts WM_QUIT in the queue as an ordinary entry, so it comes out
  // ahead of the WM_PING posted after it.
  PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 3, 0);
  PostMessageW(window_, WM_PING, 0, 0);
  MSG msg;
  EXPECT_EQ(GetMessageW(&msg, window_, WM_PING, WM_PING), FALSE) << "WM_QUIT passes any filter";
  EXPECT_EQ(msg.wParam, 3u);
  // The quit was removed by the call before, and the queue stays usable: the ping is still there
  // to read.
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);
  EXPECT_EQ(msg.message, UINT(WM_PING));
}

TEST_F(MessageTest, CrossThreadSendWaitsUntilANestedLoopHandlesIt) {
  window_ = MakeWindow(&recorder_);
  std::atomic<bool> inNestedLoop{false};
  DWORD handledOn = 0;
  recorder_.hook = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message == WM_PING) {
      handledOn = GetCurrentThreadId();
      EXPECT_TRUE(InSendMessage());
      *result = LRESULT(wParam * 2);
      // Ends the nested loop, which has no other way out; without it the WM_NESTED send below
      // would never return.
      PostQuitMessage(0);
      return true;
    }
    if (message == WM_NESTED) {
      inNestedLoop = true;
      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    }
    return false;
  };
  auto sender = std::async(std::launch::async, [&] {
    // Holding the send back until the flag is set makes sure that the ping meets a thread already
    // busy inside a handler.
    WaitUntil([&] { return inNestedLoop.load(); });
    return SendMessageW(window_, WM_PING, 21, 0);
  });
  // A send to a window of the same thread calls the hook directly, so this line stays in the
  // nested loop until the ping has been handled. The other thread sent 21 and gets 42 back.
  SendMessageW(window_, WM_NESTED, 0, 0);
  EXPECT_FALSE(InSendMessage()) << "a same-thread send is a plain call";
  EXPECT_EQ(sender.get(), 42);
  EXPECT_EQ(handledOn, GetCurrentThreadId());
}

TEST_F(MessageTest, SentMessagesWaitThroughSleepAndPlainWaits) {
  window_ = MakeWindow(&recorder_);
  auto sender = SendFromAnotherThread(window_, WM_PING);
  Sleep(50);
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // The event is never set, so the wait runs its full 50 ms with the send pending; a plain wait
  // must neither serve the message nor be woken by it.
  EXPECT_EQ(WaitForSingleObject(event, 50), WAIT_TIMEOUT);
  CloseHandle(event);
  EXPECT_EQ(recorder_.Count(WM_PING), 0u);
  ASSERT_TRUE(WaitUntil([&] {
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // serves it
    return recorder_.Count(WM_PING) == 1;
  }));
  sender.get();
}

TEST_F(MessageTest, SendsThatCanNeverBeHandledReturnAtOnce) {
  Recorder remote;
  struct Case {
    const char* what;
    // Each preparation leaves a handle behind which nothing will handle a message any more, and
    // returns it as the target.
    std::function<HWND(UiThread&)> prepare;
  } cases[] = {
      {"destroyed window",
       [](UiThread& ui) {
         HWND hwnd = ui.hwnd();
         // Sent and not posted, so the window has handled the close before its handle is returned.
         SendMessageW(hwnd, WM_CLOSE, 0, 0);
         return hwnd;
       }},
      {"thread ended", [](UiThread& ui) {
         ui.Stop();
         EXPECT_FALSE(IsWindow(ui.hwnd())) << "a thread's windows end with it";
         return ui.hwnd();
       }},
      {"loop ended", [](UiThread& ui) {
         ui.EndLoop();
         // The ping must come after the loop has ended, or the loop could still serve it.
         WaitUntil([&] { return ui.loopEnded(); });
         return ui.hwnd();
       }},
  };
  for (const Case& c : cases) {
    UiThread ui(&remote);
    HWND target = c.prepare(ui);
    auto send = SendFromAnotherThread(target, WM_PING);
    ASSERT_EQ(send.wait_for(std::chrono::seconds(10)), std::future_status::ready) << c.what;
    // Zero is the answer to a send that no window procedure handled.
    EXPECT_EQ(send.get(), 0) << c.what;
  }
}

TEST_F(MessageTest, APendingSendEndsWhenItsWindowIsDestroyed) {
  window_ = MakeWindow(&recorder_);
  auto sender = SendFromAnotherThread(window_, WM_PING);
  // The owner destroys the window without having pumped, so the sender has to be released with 0
  // and the ping must not be delivered on the way.
  DestroyWindow(window_);
  ASSERT_EQ(sender.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(sender.get(), 0);
  EXPECT_EQ(recorder_.Count(WM_PING), 0u);
}

TEST_F(MessageTest, ThreadsSendingToEachOtherServeEachOtherWhileWaiting) {
  Recorder remote;
  window_ = MakeWindow(&recorder_);
  recorder_.hook = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
    *result = 7;
    return message == WM_PING;
  };
  UiThread ui(&remote);
  HWND mine = window_;
  remote.hook = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != WM_NESTED) return false;
    *result = SendMessageW(mine, WM_PING, 0, 0) + 1;  // back to the waiting sender
    return true;
  };
  // The remote handler answers only after its own WM_PING to our window returns. This thread is
  // not serving sends yet, so that ping stays pending and the answer times out below.
  auto answer = std::async(std::launch::async, [&] { return SendMessageW(ui.hwnd(), WM_NESTED, 0, 0); });
  EXPECT_EQ(answer.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout)
      << "our thread has not looked at its queue yet";
  // While this send waits, our thread serves the pings from the remote handler, first for the
  // earlier send and then for this one. Each ping returns 7 and the handler adds 1, giving 8 to
  // both senders.
  EXPECT_EQ(SendMessageW(ui.hwnd(), WM_NESTED, 0, 0), 8) << "served ours while waiting";
  while (answer.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) Pump();
  EXPECT_EQ(answer.get(), 8);
}

TEST_F(MessageTest, SendMessageTimeoutGivesUpAndTheMessageIsNeverDelivered) {
  window_ = MakeWindow(&recorder_);
  DWORD_PTR result = 99;
  BOOL ok = TRUE;
  DWORD error = 0;
  // The owner is blocked in join and serves nothing, so the 30 ms must run out. The error is read
  // inside the thread because the last error is kept per thread.
  std::thread([&] {
    ok = BOOL(SendMessageTimeoutW(window_, WM_PING, 0, 0, SMTO_NORMAL, 30, &result));
    error = GetLastError();
  }).join();
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, DWORD(ERROR_TIMEOUT));
  // If the abandoned message were still queued, this would deliver it and the count would be 1.
  Pump();
  EXPECT_EQ(recorder_.Count(WM_PING), 0u);
  recorder_.hook = [](HWND, UINT, WPARAM, LPARAM, LRESULT* r) {
    *r = 5;
    return true;
  };
  // The window belongs to this thread, so the hook runs directly and its 5 comes back through the
  // result pointer.
  EXPECT_TRUE(SendMessageTimeoutW(window_, WM_PING, 0, 0, SMTO_BLOCK, 30, &result));
  EXPECT_EQ(result, 5u);
}

TEST_F(MessageTest, MsgWaitWakesForObjectsNewInputAndSentMessages) {
  window_ = MakeWindow(&recorder_);
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);
  SetEvent(event);
  // The event resets itself when a wait takes it, so the later waits can be woken only by
  // messages.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);

  std::thread poster([&] {
    Sleep(30);
    PostMessageW(window_, WM_PING, 0, 0);
  });
  // Message input is reported as the index after the last handle, which is 1 with a single handle.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  poster.join();
  MSG msg;
  // Looking at the queue marks its input as seen though the message stays, which sets up the
  // timeout that follows.
  EXPECT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT)
      << "input already seen does not wake";
  // MWMO_INPUTAVAILABLE also counts input that was already seen, so the same message satisfies the
  // wait even with a timeout of 0.
  EXPECT_EQ(MsgWaitForMultipleObjectsEx(1, &event, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE), WAIT_OBJECT_0 + 1);
  Pump();
  std::thread later([&] {
    Sleep(20);
    PostMessageW(window_, WM_PING, 0, 0);
  });
  EXPECT_TRUE(WaitMessage());
  later.join();
  Pump();

  auto sender = std::async(std::launch::async, [&] { return SendMessageW(window_, WM_NESTED, 0, 0); });
  // The sender can finish without a Pump here, because the wait itself handles the sent message
  // before it returns.
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 10000, QS_SENDMESSAGE), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(sender.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "served inside the wait";
  EXPECT_EQ(recorder_.Count(WM_NESTED), 1u);
  CloseHandle(event);
}

TEST_F(MessageTest, QueueStatusTellsWhatIsWaitingAndWhatIsNew) {
  window_ = MakeWindow(&recorder_);
  // Reading the status clears the record of what is new, so the call after it starts from a known
  // state.
  GetQueueStatus(QS_ALLINPUT);
  EXPECT_EQ(GetQueueStatus(QS_ALLINPUT), 0u);
  PostMessageW(window_, WM_PING, 0, 0);
  DWORD status = GetQueueStatus(QS_POSTMESSAGE);
  // The high word tells what is in the queue and the low word what has arrived since the last
  // reading; reading clears only the low word.
  EXPECT_EQ(HIWORD(status), UINT(QS_POSTMESSAGE));
  EXPECT_EQ(LOWORD(status), UINT(QS_POSTMESSAGE));
  status = GetQueueStatus(QS_POSTMESSAGE);
  EXPECT_EQ(HIWORD(status), UINT(QS_POSTMESSAGE)) << "still there";
  EXPECT_EQ(LOWORD(status), 0u) << "but no longer new";
}

TEST_F(MessageTest, RegisteredMessagesAreSharedByName) {
  UINT first = RegisterWindowMessageW(L"TaskbarCreated");
  // Registered messages take numbers from 0xC000 to 0xFFFF, apart from those built on WM_USER.
  EXPECT_GE(first, 0xC000u);
  EXPECT_LE(first, 0xFFFFu);
  EXPECT_EQ(RegisterWindowMessageW(L"taskbarcreated"), first);
  EXPECT_NE(RegisterWindowMessageW(L"Other"), first);
  EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
}

TEST_F(MessageTest, TranslateMessagePostsCharacters) {
  window_ = MakeWindow(&recorder_);
  MSG key{window_, WM_KEYDOWN, 'A', 0, 0, {0, 0}};
  EXPECT_TRUE(TranslateMessage(&key));
  // The same key message gives a different character depending on the shift state, so it is set
  // only for the second call and put back before F1 is tried.
  platform::SetKeyState(VK_SHIFT, true);
  EXPECT_TRUE(TranslateMessage(&key));
  platform::SetKeyState(VK_SHIFT, false);
  key.wParam = VK_F1;
  EXPECT_FALSE(TranslateMessage(&key));
  // The characters are posted and not sent, so the recorder sees them only once the queue has been
  // pumped.
  Pump();
  std::vector<WPARAM> chars;
  for (const auto& seen : recorder_.seen) {
    if (seen.message == WM_CHAR) chars.push_back(seen.wParam);
  }
  EXPECT_EQ(chars, (std::vector<WPARAM>{L'a', L'A'}));
}

TEST_F(MessageTest, ManyThreadsPostingAndSendingLoseNothing) {
  window_ = MakeWindow(&recorder_);
  std::atomic<int> posted{0}, sent{0};
  recorder_.hook = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message == WM_PING) ++posted;
    if (message == WM_NESTED) {
      ++sent;
      *result = 1;
      return true;
    }
    return false;
  };
  constexpr int kThreads = 4, kEach = 300;
  std::atomic<int> answered{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&] {
      for (int i = 0; i < kEach; ++i) {
        PostMessageW(window_, WM_PING, 0, 0);
        // Each worker blocks here until the window's thread answers, so that thread has to keep
        // serving while the workers run.
        answered += int(SendMessageW(window_, WM_NESTED, 0, 0));
      }
    });
  }
  // With no handles, WAIT_OBJECT_0 means message input. The 10 ms limit lets the totals be checked
  // again when nothing new is posted; both must reach 4 * 300 = 1200.
  ASSERT_TRUE(WaitUntil([&] {
    if (MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT) == WAIT_OBJECT_0) Pump();
    return answered == kThreads * kEach && posted == kThreads * kEach;
  }, std::chrono::seconds(60)));
  // Joining before all the answers are in would block the only thread that can give them.
  for (auto& w : workers) w.join();
  EXPECT_EQ(sent, kThreads * kEach);
}

TEST_F(MessageTest, BackToBackSendsEachGetTheAnswerToTheirOwnMessage) {
  Recorder remote;
  remote.hook = [](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message == WM_NESTED) Sleep(60);  // still being handled when its sender gives up
    *result = LRESULT(wParam) * 2 + 1;
    return message == WM_PING || message == WM_NESTED;
  };
  UiThread ui(&remote);
  // A send that timed out while its message was being handled, then the
  // same thread's next send: the late answer must not become the new one's.
  std::thread([&] {
    DWORD_PTR late = 0;
    // The handler sleeps 60 ms and the sender gives up after 20. The late answer would be 100 * 2
    // + 1 = 201, while the next send must get its own 7 * 2 + 1 = 15.
    EXPECT_FALSE(SendMessageTimeoutW(ui.hwnd(), WM_NESTED, 100, 0, SMTO_NORMAL, 20, &late));
    EXPECT_EQ(SendMessageW(ui.hwnd(), WM_PING, 7, 0), 15);
  }).join();
  // Senders that send back to back and end right after their last answer.
  std::atomic<int> wrong{0};
  for (int round = 0; round < 10; ++round) {
    std::vector<std::thread> senders;
    for (int t = 0; t < 3; ++t) {
      senders.emplace_back([&, t] {
        for (int i = 0; i < 300; ++i) {
          // The values of the three threads never overlap (0 to 299, 1000 to 1299, 2000 to 2299),
          // so an answer that reaches the wrong sender shows up as a mismatch.
          WPARAM value = WPARAM(t * 1000 + i);
          if (SendMessageW(ui.hwnd(), WM_PING, value, 0) != LRESULT(value * 2 + 1)) ++wrong;
        }
      });
    }
    for (auto& sender : senders) sender.join();
  }
  EXPECT_EQ(wrong, 0);
  // The 1 is the ping sent after the timeout, which makes 9001 in all.
  EXPECT_EQ(remote.Count(WM_PING), 1u + 10 * 3 * 300);
}

TEST_F(MessageTest, AForgedTimerMessageCallsNothing) {
  // Static, so that the lambda needs no capture and can convert to a plain TIMERPROC.
  static int calls = 0;
  TIMERPROC proc = [](HWND, UINT, UINT_PTR, DWORD) { ++calls; };
  // The message carries a procedure address, but no timer was ever set with it, so dispatching
  // must not call that address.
  MSG forged{nullptr, WM_TIMER, 1, reinterpret_cast<LPARAM>(proc), 0, {0, 0}};
  DispatchMessageW(&forged);
  EXPECT_EQ(calls, 0);
}

}  // namespace
