// Structured exceptions over POSIX signals; see win/exception.h.
#include "win/exception.h"

#include "SyncInternal.h"

#include <cxxabi.h>
#include <errno.h>
#include <execinfo.h>
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <exception>
#include <mutex>

namespace {

// InstallHandlers hooks these signals. CodeOfSignal has a case for four of them and lets SIGABRT
// fall to its default, so a signal added here also needs a code there and a way back in
// SignalOfException.
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
// Room for the filter: path formatting, the dump writer and a process start.
constexpr size_t kCrashStackSize = 256 * 1024;

// Atomic because a crashing thread may read it while another thread swaps it. Null sends an
// unclaimed crash straight to EndWithSignal.
std::atomic<LPTOP_LEVEL_EXCEPTION_FILTER> unhandledFilter{nullptr};
// The thread whose crash is being handled, 0 when none.
std::atomic<long> crashingThread{0};

// One TryExcept call in progress. It lives on that call's stack and links to the enclosing one, so
// the handler can walk the guards outwards without allocating.
struct GuardFrame {
  sigjmp_buf jump;
  LPTOP_LEVEL_EXCEPTION_FILTER filter;
  GuardFrame* outer;
};
// Trivial thread-locals only: they are read inside the signal handler.
thread_local GuardFrame* innermostGuard = nullptr;
thread_local bool hasCrashStack = false;

// The kernel's thread id is not 0 for a running thread, which leaves 0 free to mean "no owner" in
// crashingThread.
long ThreadId() { return syscall(SYS_gettid); }

// Dies of the signal itself, so the parent process sees the real cause. The default action comes
// back first, or raise would enter OnFatalSignal again.
[[noreturn]] void EndWithSignal(int sig) {
  struct sigaction fallback = {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(sig, &fallback, nullptr);
  // The kernel blocks a signal while its handler runs. Without unblocking it, raise would only
  // leave it pending.
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, sig);
  pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(sig);
  _exit(128 + sig);
}

// One crash at a time: other threads wait until it is handled (a guard may
// take it and the process go on); a crash inside the filter ends the process.
void EnterCrash(int sig) {
  long me = ThreadId();
  for (;;) {
    // A failed exchange overwrites this with the holder's id, so it is reset each round. That id
    // then tells a nested crash of this thread from another thread's crash.
    long expected = 0;
    if (crashingThread.compare_exchange_strong(expected, me)) return;
    if (expected == me) EndWithSignal(sig);
    // Polls every 10 ms, since nanosleep may be called in a signal handler and waiting on a mutex
    // may not.
    struct timespec pause = {0, 10 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

void LeaveCrash() { crashingThread.store(0); }

DWORD CodeOfSignal(int sig, const siginfo_t* info) {
  switch (sig) {
    case SIGSEGV: return EXCEPTION_ACCESS_VIOLATION;
    case SIGBUS: return EXCEPTION_IN_PAGE_ERROR;
    case SIGILL: return info->si_code == ILL_PRVOPC ? EXCEPTION_PRIV_INSTRUCTION : EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
      switch (info->si_code) {
        case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        // Floating-point overflow, underflow and inexact results have no case of their own and
        // share this code.
        default: return EXCEPTION_FLT_INVALID_OPERATION;
      }
    default: return STATUS_FATAL_APP_EXIT;
  }
}

// Gives filters the registers at the fault. On aarch64 the program counter, stack pointer and x29
// go into the x86-named fields; on other processors nothing is filled, so ExceptionAddress ends up
// null.
void FillContext(CONTEXT& c, const ucontext_t* uc) {
#if defined(__x86_64__)
  const greg_t* r = uc->uc_mcontext.gregs;
  c.Rax = r[REG_RAX], c.Rcx = r[REG_RCX], c.Rdx = r[REG_RDX], c.Rbx = r[REG_RBX];
  c.Rsp = r[REG_RSP], c.Rbp = r[REG_RBP], c.Rsi = r[REG_RSI], c.Rdi = r[REG_RDI];
  c.R8 = r[REG_R8], c.R9 = r[REG_R9], c.R10 = r[REG_R10], c.R11 = r[REG_R11];
  c.R12 = r[REG_R12], c.R13 = r[REG_R13], c.R14 = r[REG_R14], c.R15 = r[REG_R15];
  c.Rip = r[REG_RIP];
  c.EFlags = static_cast<DWORD>(r[REG_EFL]);
#elif defined(__aarch64__)
  c.Rip = uc->uc_mcontext.pc;
  c.Rsp = uc->uc_mcontext.sp;
  c.Rbp = uc->uc_mcontext.regs[29];
#else
  (void)c;
  (void)uc;
#endif
}

// Read, write or execute, for an access violation's first parameter.
ULONG_PTR AccessKind(const ucontext_t* uc) {
#if defined(__x86_64__)
  // In the processor's page-fault code bit 4 marks an instruction fetch and bit 1 a write. Writing
  // to a read-only page gives 0x7: 0x7 & 0x10 is 0, 0x7 & 0x2 is not, so the result is 1.
  greg_t error = uc->uc_mcontext.gregs[REG_ERR];
  if (error & 0x10) return 8;
  return (error & 0x2) ? 1 : 0;
#else
  (void)uc;
  return 0;
#endif
}

// Runs on the crashing thread and asks the guards from the innermost outwards, then the
// process-wide filter. Each way out that lets the process go on must call LeaveCrash first, or
// waiting threads would sleep forever and this thread's next crash would count as nested.
void OnFatalSignal(int sig, siginfo_t* info, void* context) {
  int savedErrno = errno;
  EnterCrash(sig);
  auto* uc = static_cast<ucontext_t*>(context);
  EXCEPTION_RECORD record = {};
  CONTEXT registers = {};
  FillContext(registers, uc);
  record.ExceptionCode = CodeOfSignal(sig, info);
  record.ExceptionAddress = reinterpret_cast<PVOID>(registers.Rip);
  if (sig == SIGSEGV || sig == SIGBUS) {
    record.NumberParameters = 2;
    record.ExceptionInformation[0] = AccessKind(uc);
    record.ExceptionInformation[1] = reinterpret_cast<ULONG_PTR>(info->si_addr);
  }
  EXCEPTION_POINTERS pointers = {&record, &registers};

  for (GuardFrame* guard = innermostGuard; guard; guard = guard->outer) {
    LONG verdict = guard->filter ? guard->filter(&pointers) : EXCEPTION_EXECUTE_HANDLER;
    if (verdict == EXCEPTION_EXECUTE_HANDLER) {
      // Unlinked before the jump, so a crash right afterwards goes to the outer guard and not to a
      // frame already used.
      innermostGuard = guard->outer;
      LeaveCrash();
      // TryExcept saved the signal mask with the jump buffer, so this also unblocks the signal.
      // Destructors between the fault and the guard do not run.
      siglongjmp(guard->jump, 1);
    }
    if (verdict == EXCEPTION_CONTINUE_EXECUTION) {
      LeaveCrash();
      // Returning from a fault runs the same instruction again. The filter saw a copy of the
      // registers, so changing them has no effect; it must have removed the cause, for example by
      // mapping the page.
      errno = savedErrno;
      return;
    }
  }
  LPTOP_LEVEL_EXCEPTION_FILTER filter = unhandledFilter.load();
  LONG verdict = filter ? filter(&pointers) : EXCEPTION_CONTINUE_SEARCH;
  if (verdict == EXCEPTION_CONTINUE_EXECUTION) {
    LeaveCrash();
    errno = savedErrno;
    return;
  }
  EndWithSignal(sig);  // other threads keep waiting until the process is gone
}

// A C++ exception, at the point where it is handled.
void CxxException(EXCEPTION_RECORD& record, CONTEXT& registers) {
  ucontext_t uc;
  if (getcontext(&uc) == 0) FillContext(registers, &uc);
  record.ExceptionCode = EXCEPTION_CPLUSPLUS;
  record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
  record.ExceptionAddress = reinterpret_cast<PVOID>(registers.Rip);
}

// A C++ exception that nothing caught, on any thread.
[[noreturn]] void OnTerminate() {
  EnterCrash(SIGABRT);
  EXCEPTION_RECORD record = {};
  CONTEXT registers = {};
  CxxException(record, registers);
  EXCEPTION_POINTERS pointers = {&record, &registers};
  // The verdict is ignored because a terminate handler may not return to its caller.
  if (LPTOP_LEVEL_EXCEPTION_FILTER filter = unhandledFilter.load()) filter(&pointers);
  EndWithSignal(SIGABRT);
}

void InstallHandlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Loads the unwinder now: its first use allocates, which a handler must not.
    void* warmUp[1];
    backtrace(warmUp, 1);
    tzset();
    struct sigaction action = {};
    action.sa_sigaction = OnFatalSignal;
    // SA_ONSTACK uses the thread's alternate stack when it has one; after a stack overflow the
    // normal stack has no room for a handler.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // Other fatal signals stay unblocked, so a different crash inside a filter reaches EnterCrash
    // and is recognised as nested.
    sigemptyset(&action.sa_mask);
    for (int sig : kFatalSignals) sigaction(sig, &action, nullptr);
    std::set_terminate(OnTerminate);
  });
}

}  // namespace

// Returns the previous filter so the caller can put it back. The handlers serve the whole process,
// but the crash stack is set up for the calling thread alone.
LPTOP_LEVEL_EXCEPTION_FILTER WINAPI SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  InstallHandlers();
  platform::InstallCrashStack();
  return unhandledFilter.exchange(filter);
}

namespace platform {

// An alternate stack belongs to one thread, so each thread has to call this for itself. On failure
// hasCrashStack stays false and signals run on the normal stack.
void InstallCrashStack() {
  if (hasCrashStack) return;
  void* memory = mmap(nullptr, kCrashStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  stack_t stack = {};
  stack.ss_sp = memory;
  stack.ss_size = kCrashStackSize;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, kCrashStackSize);
    return;
  }
  hasCrashStack = true;
}

void RemoveCrashStack() {
  if (!hasCrashStack) return;
  stack_t current = {};
  // A stack in use cannot be unmapped, as this very call would be running on it.
  if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_ONSTACK)) return;
  // Disabled before the unmapping, or the next signal would be delivered onto memory that is gone.
  stack_t disable = {};
  disable.ss_flags = SS_DISABLE;
  if (sigaltstack(&disable, nullptr) != 0) return;
  munmap(current.ss_sp, current.ss_size);
  hasCrashStack = false;
}

// Returns true when body ran to its end and false when a crash or exception was taken here. Calls
// may nest, and each one restores the guard it found.
bool TryExcept(void (*body)(void*), void* argument, LPTOP_LEVEL_EXCEPTION_FILTER filter) {
  InstallHandlers();
  GuardFrame frame;
  frame.filter = filter;
  frame.outer = innermostGuard;
  // Returns 0 at first and 1 when OnFatalSignal jumps back. frame.outer is set before this call
  // and not changed later, so it can be relied on after the jump.
  if (sigsetjmp(frame.jump, 1) != 0) {
    innermostGuard = frame.outer;
    return false;
  }
  // Published only now, because a crash before sigsetjmp has filled the buffer would jump through
  // garbage.
  innermostGuard = &frame;
  try {
    body(argument);
  } catch (abi::__forced_unwind&) {
    innermostGuard = frame.outer;
    throw;  // thread cancellation is no exception of the program's
  } catch (...) {
    innermostGuard = frame.outer;
    EXCEPTION_RECORD record = {};
    CONTEXT registers = {};
    CxxException(record, registers);
    EXCEPTION_POINTERS pointers = {&record, &registers};
    // The body's frames are already unwound here, whereas for a signal the filter runs on top of
    // them. Other verdicts let the exception travel on to an outer catch.
    if (filter && filter(&pointers) == EXCEPTION_EXECUTE_HANDLER) return false;
    throw;
  }
  innermostGuard = frame.outer;
  return true;
}

// Allocates nothing, so filters can use it. size must be at least 1, since a terminator is written
// in every case; null text gives an empty string and true.
bool WideToUtf8Fixed(const wchar_t* text, char* out, size_t size) {
  size_t used = 0;
  for (; text && *text; ++text) {
    uint32_t c = static_cast<uint32_t>(*text);
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    char bytes[4];
    size_t n;
    if (c < 0x80) {
      bytes[0] = static_cast<char>(c), n = 1;
    } else if (c < 0x800) {
      bytes[0] = static_cast<char>(0xC0 | (c >> 6)), bytes[1] = static_cast<char>(0x80 | (c & 0x3F)), n = 2;
    } else if (c < 0x10000) {
      bytes[0] = static_cast<char>(0xE0 | (c >> 12)), bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | (c & 0x3F)), n = 3;
    } else {
      bytes[0] = static_cast<char>(0xF0 | (c >> 18)), bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F)), bytes[3] = static_cast<char>(0x80 | (c & 0x3F)), n = 4;
    }
    // Stops before a character that would not fit whole with the terminator. With size 4, "aé"
    // uses 3 bytes; a following 3-byte "€" gives 3 + 3 >= 4, so the result is "aé" and false.
    if (used + n >= size) {
      out[used] = '\0';
      return false;
    }
    memcpy(out + used, bytes, n);
    used += n;
  }
  out[used] = '\0';
  return true;
}

// Drops a drive prefix, turns backslashes into slashes and merges runs of them: C:\Temp\\a becomes
// /Temp/a. The result is never longer than the input, so writing cannot overtake reading.
void NativePathInPlace(char* path) {
  char* read = path;
  if (((read[0] >= 'A' && read[0] <= 'Z') || (read[0] >= 'a' && read[0] <= 'z')) && read[1] == ':') read += 2;
  char* write = path;
  for (; *read; ++read) {
    char c = *read == '\\' ? '/' : *read;
    if (c == '/' && write > path && write[-1] == '/') continue;
    *write++ = c;
  }
  *write = '\0';
}

void FilterLocalTime(SYSTEMTIME* time) {
  struct timespec now = {};
  clock_gettime(CLOCK_REALTIME, &now);
  struct tm local = {};
  localtime_r(&now.tv_sec, &local);  // the zone was loaded when the handlers were installed
  detail::FillSystemTime(local, now.tv_nsec, time);
}

DWORD FilterThreadId() { return static_cast<DWORD>(ThreadId()); }

// Writes the folder with backslashes and a closing one. What does not fit is dropped silently, and
// a place for the terminator is kept.
void FilterTempPath(wchar_t* buffer, size_t size) {
  if (size == 0) return;
  const char* folder = getenv("TMPDIR");
  if (!folder || !*folder) folder = "/tmp/";
  size_t used = 0;
  auto add = [&](wchar_t c) {
    if (used + 1 < size) buffer[used++] = c;
  };
  // UTF-8 decoded by hand, as nothing may allocate here.
  const auto* p = reinterpret_cast<const unsigned char*>(folder);
  while (*p) {
    uint32_t c = *p++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    // Keeps the payload bits of the lead byte. For C3 A9, more is 1 and the mask 0x1F, so c is 3;
    // the loop then makes (3 << 6) | 0x29 = 0xE9, "é".
    if (more) c &= 0x3F >> more;
    for (; more && (*p & 0xC0) == 0x80; --more) c = (c << 6) | (*p++ & 0x3F);
    if (more) c = 0xFFFD;
    add(c == '/' ? L'\\' : static_cast<wchar_t>(c));
  }
  if (used == 0 || buffer[used - 1] != L'\\') add(L'\\');
  buffer[used] = L'\0';
}

bool FilterCreateFolder(const wchar_t* path) {
  // Sized for MAX_PATH characters at UTF-8's maximum of 4 bytes each; a longer path fails rather
  // than being cut.
  char native[4 * MAX_PATH];
  if (!WideToUtf8Fixed(path, native, sizeof native)) return false;
  NativePathInPlace(native);
  return MakePrivateFolder(native);
}

// Goes the other way from CodeOfSignal, with stack overflow and C++ exceptions added. 0 means that
// no signal matches the code.
int SignalOfException(DWORD code) {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_STACK_OVERFLOW: return SIGSEGV;
    case EXCEPTION_IN_PAGE_ERROR: return SIGBUS;
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION: return SIGILL;
    case EXCEPTION_FLT_DIVIDE_BY_ZERO:
    case EXCEPTION_FLT_INVALID_OPERATION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_INT_OVERFLOW: return SIGFPE;
    case STATUS_FATAL_APP_EXIT:
    case EXCEPTION_CPLUSPLUS: return SIGABRT;
    default: return 0;
  }
}

}  // namespace platform
