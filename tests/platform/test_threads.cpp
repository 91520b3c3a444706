/*
 * Checks how threads start, suspend, end and report their exit codes through the Win32 and C
 * runtime calls. The thread functions talk to the tests through a shared structure or a counter:
 * they note that they ran, then block on an event or end themselves early. A test that reads the
 * results waits on the thread handle first, since the handle is signalled only after the thread
 * has finished.
 */
#include <process.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>

namespace {

// Shared by a test and its thread. It must outlive the thread, which still uses `go` while it
// waits. The event is manual-reset, so setting it before the thread starts also works.
struct Probe {
  std::atomic<bool> ran{false};
  std::atomic<DWORD> tid{0};
  HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  ~Probe() { CloseHandle(go); }
};

DWORD WINAPI WaitThenReturn(LPVOID parameter) {
  auto* probe = static_cast<Probe*>(parameter);
  // Both fields are written before the thread blocks, so `ran` tells whether the body was entered
  // at all.
  probe->tid = GetCurrentThreadId();
  probe->ran = true;
  WaitForSingleObject(probe->go, INFINITE);
  return 42;
}

std::atomic<int> unwound{0};

struct CountsUnwinding {
  ~CountsUnwinding() { ++unwound; }
};

// ExitThread does not return. It unwinds this frame and then the caller's, so one early exit
// destroys two counting objects.
void ExitFromNestedCall() {
  CountsUnwinding local;
  ExitThread(7);
}

DWORD WINAPI ExitEarly(LPVOID) {
  CountsUnwinding outer;
  ExitFromNestedCall();
  // Not reached; the exit code the test expects is the 7 given to ExitThread.
  return 0;
}

unsigned __stdcall RuntimeThread(void* parameter) {
  *static_cast<int*>(parameter) += 1;
  _endthreadex(9);
}

TEST(Threads, HandleIsSignalledWithTheExitCodeWhenTheThreadEnds) {
  Probe probe;
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, WaitThenReturn, &probe, 0, &id);
  ASSERT_NE(thread, nullptr);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // `go` is not set yet, so the thread cannot have ended.
  EXPECT_EQ(WaitForSingleObject(thread, 20), WAIT_TIMEOUT);
  SetEvent(probe.go);
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0) << "stays signalled";
  ASSERT_TRUE(GetExitCodeThread(thread, &code));
  EXPECT_EQ(code, 42u);
  EXPECT_EQ(probe.tid.load(), id);
  EXPECT_EQ(GetThreadId(thread), id);
  EXPECT_NE(id, GetCurrentThreadId());
  EXPECT_TRUE(CloseHandle(thread));
  // The first close removed the handle, so the same value is now invalid.
  EXPECT_FALSE(CloseHandle(thread));
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
  Probe probe;
  // Set in advance, so only the suspension can keep the thread from finishing.
  SetEvent(probe.go);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, WaitThenReturn, &probe, CREATE_SUSPENDED, &id);
  ASSERT_NE(thread, nullptr);
  EXPECT_NE(id, 0u) << "the id is known while suspended";
  EXPECT_EQ(WaitForSingleObject(thread, 50), WAIT_TIMEOUT);
  EXPECT_FALSE(probe.ran);
  // Returns the suspend count from before the call: 1 for a thread created suspended, 0 further
  // down when it has already ended.
  EXPECT_EQ(ResumeThread(thread), 1u);
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(probe.ran);
  EXPECT_EQ(ResumeThread(thread), 0u);
  CloseHandle(thread);
}

TEST(Threads, ExitThreadAndEndThreadexSetTheExitCode) {
  HANDLE early = CreateThread(nullptr, 0, ExitEarly, nullptr, 0, nullptr);
  int calls = 0;
  unsigned id = 0;
  auto runtime = reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, RuntimeThread, &calls, 0, &id));
  ASSERT_NE(early, nullptr);
  ASSERT_NE(runtime, nullptr);
  HANDLE both[] = {early, runtime};
  // Also guards `calls`, a local that the runtime thread changes through a pointer; it is read
  // only after both threads have ended.
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(early, &code);
  EXPECT_EQ(code, 7u);
  GetExitCodeThread(runtime, &code);
  EXPECT_EQ(code, 9u);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(unwound, 2) << "ExitThread runs the destructors on its way out";
  EXPECT_NE(id, 0u);
  CloseHandle(early);
  CloseHandle(runtime);
}

TEST(Threads, PseudoHandlesNameTheCallerAndNeverSignal) {
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(GetCurrentThread(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(GetThreadId(GetCurrentThread()), GetCurrentThreadId());
  // The caller is still running, so a wait on itself can only time out.
  EXPECT_EQ(WaitForSingleObject(GetCurrentThread(), 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(GetCurrentProcess(), 0), WAIT_TIMEOUT);
  EXPECT_EQ(GetCurrentProcessId(), DWORD(getpid()));
}

// The probe is static because its thread blocks on it for good, after this function has returned.
// Closing the handle gives up the reference and does not end the thread.
TEST(Threads, ThreadsNobodyWaitsForAreSafeAtExit) {
  // Left running past the end of the test program on purpose.
  static Probe probe;
  HANDLE thread = CreateThread(nullptr, 0, WaitThenReturn, &probe, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  CloseHandle(thread);
  ASSERT_TRUE(WaitForSingleObject(GetCurrentThread(), 0) == WAIT_TIMEOUT);
}

TEST(Threads, BadArgumentsFail) {
  EXPECT_EQ(CreateThread(nullptr, 0, nullptr, nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  DWORD code;
  EXPECT_FALSE(GetExitCodeThread(reinterpret_cast<HANDLE>(0x7777), &code));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_EQ(ResumeThread(reinterpret_cast<HANDLE>(0x7777)), DWORD(-1));
}

}  // namespace
