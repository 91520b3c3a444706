// Installs the crash-dump filter as the client does and crashes as asked:
//   segv        a write to the first page on the main thread
//   thread      an exception that nothing catches on a second thread
//   login       the account and session are set, then segv
//   overflow    unbounded recursion on a thread of the layer (CreateThread)
//   guard       segv inside the guard around the body; the process goes on,
//               prints "after guard" and ends with 0
#include "app/CrashDump.h"
#include "datacenter/DataCenter.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace {

// Address 16: an unmapped page, and no null pointer for the sanitizer to stop at first.
volatile uintptr_t firstPage = 16;

void WriteToFirstPage(void*) {
  volatile int* nowhere = reinterpret_cast<volatile int*>(firstPage);
  *nowhere = 1;
}

// Each frame keeps a buffer alive so the recursion reaches the guard page fast.
volatile bool deeper = true;

int Recurse(int depth) {
  volatile char frame[512];
  frame[depth % sizeof frame] = static_cast<char>(depth);
  return deeper ? Recurse(depth + 1) + frame[0] : frame[0];
}

DWORD WINAPI Overflow(LPVOID) { return static_cast<DWORD>(Recurse(0)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  SetUnhandledExceptionFilter(WriteCrashDump);
  const char* mode = argv[1];
  if (!strcmp(mode, "thread")) {
    std::thread([] { throw std::runtime_error("nobody catches this"); }).join();
  } else if (!strcmp(mode, "login")) {
    CDataCenter::SetCrashReportAccount(L"shop-waiter@\u4e2d", L"sid 42");
    WriteToFirstPage(nullptr);
  } else if (!strcmp(mode, "overflow")) {
    HANDLE thread = CreateThread(nullptr, 0, Overflow, nullptr, 0, nullptr);
    WaitForSingleObject(thread, INFINITE);
  } else if (!strcmp(mode, "guard")) {
    if (!platform::TryExcept(WriteToFirstPage, nullptr, WriteCrashDump)) std::puts("after guard");
    return 0;
  } else {
    WriteToFirstPage(nullptr);
  }
  return 3;
}
