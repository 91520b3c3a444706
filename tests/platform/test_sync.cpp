/*
 * Checks the Win32 waitable objects, critical sections and interlocked operations against the
 * behaviour Windows code relies on. Tests create an object, change its state and then probe it,
 * mostly with a zero time-out that reads the state without blocking. Such a probe is not neutral:
 * a successful wait consumes an auto-reset event or a semaphore count and takes ownership of a
 * mutex, so the order of the checks matters. Where ownership or blocking is at stake, a second
 * thread does the waiting and is joined before the objects it uses go away.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// Closes the handle when the scope ends, also when an ASSERT leaves the test early. Null is
// skipped, so the result of a failed creation can be held too.
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE h) : h(h) {}
  ~Handle() {
    if (h) CloseHandle(h);
  }
  operator HANDLE() const { return h; }
};

// Runs `body` on another thread and returns its result.
template <class F>
auto OnOtherThread(F body) {
  // Value-initialised, so the result type needs a default constructor. The join comes before the
  // return, which keeps everything `body` captured by reference alive and makes its result visible
  // here.
  decltype(body()) result{};
  std::thread([&] { result = body(); }).join();
  return result;
}

TEST(Events, ManualResetReleasesEveryWaitAndAutoResetOnlyOne) {
  struct Case {
    BOOL manual;
    DWORD secondWait;
  } cases[] = {{TRUE, WAIT_OBJECT_0}, {FALSE, WAIT_TIMEOUT}};
  // Both kinds pass the first wait. The second one tells them apart: the manual-reset event is
  // still set, the auto-reset event was cleared by the first wait.
  for (const Case& c : cases) {
    Handle event(CreateEventW(nullptr, c.manual, FALSE, nullptr));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << c.manual;
    EXPECT_EQ(WaitForSingleObject(event, 0), c.secondWait) << c.manual;
    ASSERT_TRUE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  }
  Handle initiallySet(CreateEventW(nullptr, TRUE, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(initiallySet, 0), WAIT_OBJECT_0);
}

TEST(Events, AutoResetWakesExactlyOneOfSeveralWaiters) {
  Handle event(CreateEventW(nullptr, FALSE, FALSE, nullptr));
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      // The 500 ms limit lets the two waiters that get nothing finish, so the joins below return.
      if (WaitForSingleObject(event, 500) == WAIT_OBJECT_0) ++woken;
    });
  }
  // Gives the threads time to block first. A late thread does not change the count, since the
  // event stays set until one wait takes it.
  Sleep(50);
  SetEvent(event);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken, 1);
}

TEST(Events, NamedEventsAreRefused) {
  EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, L"shared"), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
}

TEST(Semaphores, CountsStayWithinTheMaximum) {
  // The maximum must be at least 1 and the initial count must lie between 0 and the maximum; each
  // pair breaks one of these rules.
  struct Bad {
    LONG initial, maximum;
  } bad[] = {{0, 0}, {-1, 1}, {2, 1}, {0, -5}};
  for (const Bad& b : bad) {
    EXPECT_EQ(CreateSemaphoreW(nullptr, b.initial, b.maximum, nullptr), nullptr) << b.initial << "/" << b.maximum;
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  }
  Handle semaphore(CreateSemaphoreW(nullptr, 1, 3, nullptr));
  // A count cannot be -1, so reading 1 later proves that the call wrote the value.
  LONG previous = -1;
  // The count goes from 1 to 3. One more would make 4, above the maximum, so that release fails as
  // a whole and leaves 3 for the loop of waits below.
  ASSERT_TRUE(ReleaseSemaphore(semaphore, 2, &previous));
  EXPECT_EQ(previous, 1);
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, &previous)) << "would pass the maximum";
  EXPECT_EQ(GetLastError(), DWORD(ERROR_TOO_MANY_POSTS));
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 0, nullptr));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0) << i;
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT) << "the failed release added nothing";
}

TEST(Semaphores, MaximumOfOneCoalescesSignals) {
  // A work queue's wake-up: several releases before the worker looks count once.
  Handle semaphore(CreateSemaphoreW(nullptr, 0, 1, nullptr));
  EXPECT_TRUE(ReleaseSemaphore(semaphore, 1, nullptr));
  // Failure here only means that a wake-up is already pending, so one wait succeeds and the next
  // times out.
  EXPECT_FALSE(ReleaseSemaphore(semaphore, 1, nullptr));
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
}

TEST(Waits, WaitAnyReportsTheLowestSignalledIndex) {
  Handle a(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Handle b(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  Handle c(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // The position in this array decides the result. The events are manual-reset, so a wait leaves
  // them set for the next check.
  HANDLE all[] = {a, b, c};
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 10), WAIT_TIMEOUT);
  SetEvent(c);
  // With only c set the result is index 2. Once b is set too, index 1 wins although c was
  // signalled earlier.
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 2);
  SetEvent(b);
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 0), WAIT_OBJECT_0 + 1);
  std::thread setter([&] {
    Sleep(30);
    SetEvent(a);
  });
  // Both are cleared before the long wait, which would otherwise return index 1 at once. It makes
  // no difference if the other thread sets a first, because a stays set.
  ResetEvent(b);
  ResetEvent(c);
  EXPECT_EQ(WaitForMultipleObjects(3, all, FALSE, 10000), WAIT_OBJECT_0);
  setter.join();
}

TEST(Waits, WaitAllTakesNothingUntilEverythingIsSignalled) {
  Handle event(CreateEventW(nullptr, FALSE, TRUE, nullptr));
  Handle semaphore(CreateSemaphoreW(nullptr, 0, 1, nullptr));
  HANDLE both[] = {event, semaphore};
  // The event is set but the semaphore is at 0. The wait must time out without taking the event,
  // which the next line checks by taking it.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 20), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "the auto-reset event was not consumed";
  // The check above consumed the event, so it is set again and only the semaphore is lacking.
  SetEvent(event);
  std::thread releaser([&] {
    Sleep(30);
    ReleaseSemaphore(semaphore, 1, nullptr);
  });
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10000), WAIT_OBJECT_0);
  releaser.join();
  // The successful wait took both objects together: the event is cleared and the count is back at
  // 0.
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(semaphore, 0), WAIT_TIMEOUT);
}

TEST(Waits, BadArgumentsFail) {
  Handle event(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  // The second case passes a count of MAXIMUM_WAIT_OBJECTS + 1 with this array of two, so the
  // count has to be rejected before the handles are read.
  HANDLE twice[] = {event, event};
  HANDLE unknown[] = {reinterpret_cast<HANDLE>(0x7770)};
  struct Case {
    DWORD count;
    const HANDLE* handles;
    BOOL all;
    DWORD error;
  } cases[] = {{0, twice, FALSE, ERROR_INVALID_PARAMETER},
               {MAXIMUM_WAIT_OBJECTS + 1, twice, FALSE, ERROR_INVALID_PARAMETER},
               {2, twice, TRUE, ERROR_INVALID_PARAMETER},
               {1, unknown, FALSE, ERROR_INVALID_HANDLE}};
  for (const Case& c : cases) {
    EXPECT_EQ(WaitForMultipleObjects(c.count, c.handles, c.all, 0), WAIT_FAILED) << c.count;
    EXPECT_EQ(GetLastError(), c.error) << c.count;
  }
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_TIMEOUT) << "one object twice is fine for any";
}

TEST(Mutexes, OwnershipIsRecursivePerThreadAndExcludesOthers) {
  // Created owned, so the hold count starts at 1. The wait below makes it 2, the two releases
  // bring it to 0 and a third release fails.
  Handle mutex(CreateMutexW(nullptr, TRUE, nullptr));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "the owner takes it again";
  EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mutex, 10); }), WAIT_TIMEOUT);
  EXPECT_EQ(OnOtherThread([&] { return ReleaseMutex(mutex) ? 0u : GetLastError(); }), DWORD(ERROR_NOT_OWNER));
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mutex, 10); }), WAIT_TIMEOUT) << "still held once";
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_FALSE(ReleaseMutex(mutex));
  std::atomic<bool> taken{false};
  std::thread other([&] {
    taken = WaitForSingleObject(mutex, 10000) == WAIT_OBJECT_0;
    // Released before the thread ends, otherwise the mutex would be abandoned.
    ReleaseMutex(mutex);
  });
  other.join();
  EXPECT_TRUE(taken);
}

TEST(Mutexes, AnOwnerThatEndsAbandonsTheMutexToTheNextWaiter) {
  Handle mutex(CreateMutexW(nullptr, FALSE, nullptr));
  // The thread takes the mutex and ends without releasing it.
  std::thread([&] { WaitForSingleObject(mutex, 0); }).join();
  // WAIT_ABANDONED_0 still grants ownership. The wait after it raises the hold count to 2, which
  // is why two releases follow.
  EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_ABANDONED_0);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0) << "owned now, recursively";
  ReleaseMutex(mutex);
  ReleaseMutex(mutex);
  EXPECT_EQ(OnOtherThread([&] { return WaitForSingleObject(mutex, 0); }), WAIT_OBJECT_0) << "abandoned only once";
}

TEST(CriticalSections, AreRecursiveAndExcludeOtherThreads) {
  CRITICAL_SECTION section;
  ASSERT_TRUE(InitializeCriticalSectionAndSpinCount(&section, 4000));
  EnterCriticalSection(&section);
  EXPECT_TRUE(TryEnterCriticalSection(&section));
  // Tried from another thread because the owner's own attempt would succeed recursively. After the
  // first leave the section is still held once, so the second attempt fails as well.
  EXPECT_FALSE(OnOtherThread([&] { return bool(TryEnterCriticalSection(&section)); }));
  LeaveCriticalSection(&section);
  EXPECT_FALSE(OnOtherThread([&] { return bool(TryEnterCriticalSection(&section)); }));
  LeaveCriticalSection(&section);
  EXPECT_TRUE(OnOtherThread([&] {
    bool entered = TryEnterCriticalSection(&section);
    // The section must be left on the thread that entered it, and before it is deleted below.
    if (entered) LeaveCriticalSection(&section);
    return entered;
  }));
  DeleteCriticalSection(&section);
}

TEST(Interlocked, OperationsAreAtomicAndReturnThePlatformsValues) {
  volatile LONG counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      // Each pass adds 1 + 2 - 1 = 2, so 4 threads with 10000 passes give 80000. A lost update
      // would leave a different total.
      for (int i = 0; i < 10000; ++i) {
        InterlockedIncrement(&counter);
        InterlockedExchangeAdd(&counter, 2);
        InterlockedDecrement(&counter);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 80000);
  EXPECT_EQ(InterlockedExchange(&counter, 5), 80000) << "returns the old value";
  // The counter holds 5, not the expected 4, so it stays 5. The call returns the value it found,
  // which is how a caller tells whether the exchange took place.
  EXPECT_EQ(InterlockedCompareExchange(&counter, 9, 4), 5) << "no exchange";
  EXPECT_EQ(InterlockedCompareExchange(&counter, 9, 5), 5);
  EXPECT_EQ(counter, 9);
  EXPECT_EQ(InterlockedIncrement(&counter), 10) << "returns the new value";
}

}  // namespace
