// MiniDumpWriteDump of our Win32 layer: it writes a dump file of our own
// format, safe to write from a signal handler (no allocation, fixed buffers,
// write(2) only).
//
// The file is UTF-8 text, one "key: value" per line, numbers in decimal
// unless written 0x... (hexadecimal):
//   VANTREL-DUMP 1
//   type: 0x<dump type>
//   process: <process id>
//   thread: <faulting thread id>
//   signal: <number> <name>            (0 none when no exception was given)
//   code: 0x<exception code>
//   address: 0x<exception address>
//   fault: <read|write|execute> 0x<address>   (access violations only)
//   registers:
//   <name> 0x<value>                   (rip rsp rbp rax rbx rcx rdx rsi rdi r8-r15 eflags)
//   backtrace:
//   #<n> 0x<return address>            (the dumping thread's stack, innermost first)
//   modules:
//   <the lines of /proc/self/maps, as the kernel gives them>
//   end
// The dump type is recorded only: data segments are not copied (the
// module map locates them).
//
// hFile comes from platform::CreateDumpFile (or wraps a descriptor with
// platform::DescriptorHandle): the layer's own file handles allocate.
#pragma once

#include "win/exception.h"
#include "win/types.h"

typedef enum _MINIDUMP_TYPE {
  MiniDumpNormal = 0x00000000,
  MiniDumpWithDataSegs = 0x00000001,
  MiniDumpWithFullMemory = 0x00000002,
  MiniDumpWithHandleData = 0x00000004,
  MiniDumpWithThreadInfo = 0x00001000,
} MINIDUMP_TYPE;

typedef struct _MINIDUMP_EXCEPTION_INFORMATION {
  DWORD ThreadId;
  PEXCEPTION_POINTERS ExceptionPointers;
  BOOL ClientPointers;
} MINIDUMP_EXCEPTION_INFORMATION, *PMINIDUMP_EXCEPTION_INFORMATION;

typedef struct _MINIDUMP_USER_STREAM_INFORMATION* PMINIDUMP_USER_STREAM_INFORMATION;
typedef struct _MINIDUMP_CALLBACK_INFORMATION* PMINIDUMP_CALLBACK_INFORMATION;

// Writes the dump of the calling process (hProcess and processId must name
// it: ERROR_NOT_SUPPORTED otherwise). User streams and callbacks are not
// supported and must be null.
BOOL WINAPI MiniDumpWriteDump(HANDLE hProcess, DWORD processId, HANDLE hFile, MINIDUMP_TYPE dumpType,
                              PMINIDUMP_EXCEPTION_INFORMATION exceptionParam,
                              PMINIDUMP_USER_STREAM_INFORMATION userStreamParam,
                              PMINIDUMP_CALLBACK_INFORMATION callbackParam);

namespace platform {

// A file descriptor as the file handle of MiniDumpWriteDump; -1 gives
// INVALID_HANDLE_VALUE.
HANDLE DescriptorHandle(int fd);

// CreateFileW and CloseHandle for a dump written by a filter, which must not
// allocate: a new file private to the user (an existing one is truncated, a
// symbolic link is not followed), INVALID_HANDLE_VALUE when it cannot be made.
HANDLE CreateDumpFile(const wchar_t* path);
void CloseDumpFile(HANDLE file);

}  // namespace platform
