// Structured exceptions of our Win32 layer, over POSIX signals.
//
// SetUnhandledExceptionFilter installs handlers for SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT (on an alternate stack, so a stack overflow is caught
// too) and a std::terminate handler for C++ exceptions that nothing catches,
// on any thread. The filter runs on the faulting thread inside the signal
// handler: it must only do what is safe there (no allocation, no locks that
// the faulting code may hold). Crashes are serialised: a second thread that
// faults meanwhile waits for the process to end; a fault inside the filter
// ends the process at once.
//
// What follows the filter:
//   EXCEPTION_EXECUTE_HANDLER / EXCEPTION_CONTINUE_SEARCH, or no filter: the
//     process ends with the signal's own status (SIGABRT for a C++ exception),
//     as the platform ends a process after its last filter;
//   EXCEPTION_CONTINUE_EXECUTION: the faulting instruction runs again.
//
// Every thread that may crash needs its own alternate stack: the thread that
// installs the filter gets one; platform::InstallCrashStack gives one to the
// calling thread (thread starts of the layer call it). Without one, a crash is
// still caught unless it is a stack overflow.
//
// A structured exception guard (__try/__except) is platform::TryExcept: the
// body runs; a fatal signal on the same thread, or a C++ exception leaving the
// body, goes to the guard's filter first; EXCEPTION_EXECUTE_HANDLER abandons
// the body (siglongjmp back to the guard: objects of the abandoned frames are
// not destroyed, as with the platform's guard) and TryExcept returns false.
#pragma once

#include "win/types.h"

#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0
#define EXCEPTION_CONTINUE_EXECUTION (-1)

#define EXCEPTION_NONCONTINUABLE 0x1
#define EXCEPTION_MAXIMUM_PARAMETERS 15

#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_IN_PAGE_ERROR 0xC0000006u
#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_FLT_DIVIDE_BY_ZERO 0xC000008Eu
#define EXCEPTION_FLT_INVALID_OPERATION 0xC0000090u
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_INT_OVERFLOW 0xC0000095u
#define EXCEPTION_PRIV_INSTRUCTION 0xC0000096u
#define EXCEPTION_STACK_OVERFLOW 0xC00000FDu
#define STATUS_FATAL_APP_EXIT 0x40000015u
// A C++ exception that nothing caught.
#define EXCEPTION_CPLUSPLUS 0xE06D7363u

typedef struct _EXCEPTION_RECORD {
  DWORD ExceptionCode;
  DWORD ExceptionFlags;
  struct _EXCEPTION_RECORD* ExceptionRecord;
  PVOID ExceptionAddress;
  DWORD NumberParameters;
  // Access violations: [0] 0 read, 1 write, 8 execute; [1] the address.
  ULONG_PTR ExceptionInformation[EXCEPTION_MAXIMUM_PARAMETERS];
} EXCEPTION_RECORD, *PEXCEPTION_RECORD;

// The faulting thread's registers (x86-64 names; other machines fill Rip,
// Rsp and Rbp with their program counter, stack and frame pointers).
typedef struct _CONTEXT {
  DWORD ContextFlags;
  DWORD EFlags;
  DWORD64 Rax, Rcx, Rdx, Rbx, Rsp, Rbp, Rsi, Rdi;
  DWORD64 R8, R9, R10, R11, R12, R13, R14, R15;
  DWORD64 Rip;
} CONTEXT, *PCONTEXT;

typedef struct _EXCEPTION_POINTERS {
  PEXCEPTION_RECORD ExceptionRecord;
  PCONTEXT ContextRecord;
} EXCEPTION_POINTERS, *PEXCEPTION_POINTERS, *LPEXCEPTION_POINTERS;

typedef LONG(WINAPI* PTOP_LEVEL_EXCEPTION_FILTER)(EXCEPTION_POINTERS* exceptionInfo);
typedef PTOP_LEVEL_EXCEPTION_FILTER LPTOP_LEVEL_EXCEPTION_FILTER;

// Returns the filter installed before.
LPTOP_LEVEL_EXCEPTION_FILTER WINAPI SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER filter);

namespace platform {

// Gives the calling thread an alternate signal stack (once). Threads of the
// layer get one at start and hand it back with RemoveCrashStack as they end;
// a thread that installed one itself may keep it for its whole life.
void InstallCrashStack();
void RemoveCrashStack();

// __try { body(argument); } __except (filter(GetExceptionInformation())) {}
// True when the body returned normally.
bool TryExcept(void (*body)(void*), void* argument, LPTOP_LEVEL_EXCEPTION_FILTER filter);

// The signal behind an exception code of this layer (SIGABRT for
// EXCEPTION_CPLUSPLUS and STATUS_FATAL_APP_EXIT), 0 for others.
int SignalOfException(DWORD code);

// For filters, which must not allocate: wide text to UTF-8 in a fixed
// buffer, NUL-terminated (false, and nothing written past `size`, when it
// does not fit); and the path rule of win/file.h applied in place to a UTF-8
// path ("\\" is "/", separators collapse, a drive prefix is the root).
bool WideToUtf8Fixed(const wchar_t* text, char* out, size_t size);
void NativePathInPlace(char* path);

// What a filter needs of GetLocalTime, GetCurrentThreadId, GetTempPathW and
// CreateDirectoryW, without allocating or taking locks (GetCurrentProcessId
// is safe as it is): the local time in the zone read when the filter was
// installed; the calling thread's id as GetCurrentThreadId gives it; the
// temporary folder ($TMPDIR, else /tmp) in the backslash form ending with
// "\\", cut to fit `size` characters; a folder private to the user (true
// when it exists afterwards, also when it existed before, but only when it is
// the user's own real folder that no one else may enter).
void FilterLocalTime(SYSTEMTIME* time);
DWORD FilterThreadId();
void FilterTempPath(wchar_t* buffer, size_t size);
bool FilterCreateFolder(const wchar_t* path);

}  // namespace platform
