// Our dump file (format in dbghelp.h), written with nothing but write(2):
// the writer runs inside signal handlers.
#include <dbghelp.h>

#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// The tag fills the top byte of a handle and the descriptor its low 32 bits: descriptor 5 becomes
// 0x7D00000000000005.
constexpr uintptr_t kDescriptorTag = uintptr_t(0x7D) << 56;
constexpr int kMaxFrames = 64;

// Buffered text output to a descriptor; remembers whether every write worked.
class Writer {
 public:
  explicit Writer(int fd) : fd_(fd) {}
  ~Writer() { Flush(); }

  Writer& Text(const char* text) {
    while (*text) Put(*text++);
    return *this;
  }
  Writer& Decimal(unsigned long long value) {
    // The largest 64-bit value has 20 decimal digits, so 24 places are enough.
    char digits[24];
    int n = 0;
    // Digits come out lowest first and are put in reverse; testing after the first pass makes zero
    // print as "0".
    do {
      digits[n++] = static_cast<char>('0' + value % 10);
      value /= 10;
    } while (value);
    while (n) Put(digits[--n]);
    return *this;
  }
  // The width is a minimum and never cuts: 0x1f at width 8 prints as 0x0000001f.
  Writer& Hex(unsigned long long value, int width = 1) {
    static const char kHex[] = "0123456789abcdef";
    char digits[16];
    int n = 0;
    do {
      digits[n++] = kHex[value & 15];
      value >>= 4;
    } while (value);
    Text("0x");
    for (int pad = n; pad < width; ++pad) Put('0');
    while (n) Put(digits[--n]);
    return *this;
  }
  Writer& Bytes(const char* data, size_t size) {
    for (size_t i = 0; i < size; ++i) Put(data[i]);
    return *this;
  }
  Writer& End() { return Text("\n"); }
  // Flushes first, because text still in the buffer has not yet been tested by a write.
  bool ok() {
    Flush();
    return ok_;
  }

 private:
  void Put(char c) {
    if (used_ == sizeof(buffer_)) Flush();
    buffer_[used_++] = c;
  }
  void Flush() {
    size_t done = 0;
    while (done < used_) {
      ssize_t n = write(fd_, buffer_ + done, used_ - done);
      // A signal may interrupt the write before any byte went out, so the same range is tried
      // again; a short write goes on from where it stopped.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        // Stays false from here on, even if later writes work, since the output then has a gap.
        ok_ = false;
        break;
      }
      done += static_cast<size_t>(n);
    }
    // Emptied after a failure too; otherwise the next Put would store past the end of the buffer.
    used_ = 0;
  }

  int fd_;
  char buffer_[1024];
  size_t used_ = 0;
  bool ok_ = true;
};

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "none";
  }
}

void WriteRegisters(Writer& out, const CONTEXT& c) {
  struct {
    const char* name;
    DWORD64 value;
  } const registers[] = {{"rip", c.Rip}, {"rsp", c.Rsp}, {"rbp", c.Rbp}, {"rax", c.Rax}, {"rbx", c.Rbx},
                         {"rcx", c.Rcx}, {"rdx", c.Rdx}, {"rsi", c.Rsi}, {"rdi", c.Rdi}, {"r8", c.R8},
                         {"r9", c.R9},   {"r10", c.R10}, {"r11", c.R11}, {"r12", c.R12}, {"r13", c.R13},
                         {"r14", c.R14}, {"r15", c.R15}, {"eflags", c.EFlags}};
  out.Text("registers:").End();
  for (const auto& r : registers) out.Text(r.name).Text(" ").Hex(r.value, 16).End();
}

void WriteModules(Writer& out) {
  out.Text("modules:").End();
  int maps = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  // The module list is optional: without it the heading stands alone and the dump still counts as
  // written.
  if (maps < 0) return;
  char chunk[1024];
  ssize_t n;
  // The text is passed on unparsed, so it does not matter where a chunk splits a line.
  while ((n = read(maps, chunk, sizeof chunk)) != 0) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    out.Bytes(chunk, static_cast<size_t>(n));
  }
  close(maps);
}

int DescriptorOf(HANDLE handle) {
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  // All upper 32 bits must match the tag, which turns away null and INVALID_HANDLE_VALUE as well
  // as handles of other kinds.
  if ((value & ~uintptr_t(0xFFFFFFFF)) != kDescriptorTag) return -1;
  return static_cast<int>(value & 0xFFFFFFFF);
}

}  // namespace

namespace platform {

HANDLE DescriptorHandle(int fd) {
  // Lets CreateDumpFile pass the result of open straight in: a failed open becomes the invalid
  // handle.
  if (fd < 0) return INVALID_HANDLE_VALUE;
  return reinterpret_cast<HANDLE>(kDescriptorTag | static_cast<uint32_t>(fd));
}

HANDLE CreateDumpFile(const wchar_t* path) {
  char native[4 * MAX_PATH];
  if (!WideToUtf8Fixed(path, native, sizeof native)) return INVALID_HANDLE_VALUE;
  NativePathInPlace(native);
  // A symbolic link as the last path component makes the open fail, an existing file is emptied,
  // and a new one is accessible to its owner only.
  return DescriptorHandle(open(native, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
}

void CloseDumpFile(HANDLE file) {
  const int fd = DescriptorOf(file);
  if (fd >= 0) close(fd);
}

}  // namespace platform

BOOL WINAPI MiniDumpWriteDump(HANDLE, DWORD processId, HANDLE hFile, MINIDUMP_TYPE dumpType,
                              PMINIDUMP_EXCEPTION_INFORMATION exceptionParam,
                              PMINIDUMP_USER_STREAM_INFORMATION userStreamParam,
                              PMINIDUMP_CALLBACK_INFORMATION callbackParam) {
  // Only the calling process can be dumped, and extra streams or callbacks are refused rather than
  // silently dropped.
  if (processId != static_cast<DWORD>(getpid()) || userStreamParam || callbackParam) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  int fd = DescriptorOf(hFile);
  if (fd < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Each link of this chain may be null; the parts of the dump that depend on it are then left
  // out.
  const EXCEPTION_POINTERS* pointers = exceptionParam ? exceptionParam->ExceptionPointers : nullptr;
  const EXCEPTION_RECORD* record = pointers ? pointers->ExceptionRecord : nullptr;
  DWORD thread = exceptionParam ? exceptionParam->ThreadId : static_cast<DWORD>(syscall(SYS_gettid));

  Writer out(fd);
  out.Text("VANTREL-DUMP 1").End();
  out.Text("type: ").Hex(static_cast<unsigned>(dumpType), 8).End();
  out.Text("process: ").Decimal(processId).End();
  out.Text("thread: ").Decimal(thread).End();
  // Without a record the line reads "signal: 0 none".
  int sig = record ? platform::SignalOfException(record->ExceptionCode) : 0;
  out.Text("signal: ").Decimal(static_cast<unsigned>(sig)).Text(" ").Text(SignalName(sig)).End();
  if (record) {
    out.Text("code: ").Hex(record->ExceptionCode, 8).End();
    out.Text("address: ").Hex(reinterpret_cast<uintptr_t>(record->ExceptionAddress), 16).End();
    // The first parameter is the kind of access and the second the address touched, so both must
    // be present.
    if (record->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record->NumberParameters >= 2) {
      ULONG_PTR kind = record->ExceptionInformation[0];
      out.Text("fault: ").Text(kind == 1 ? "write" : kind == 8 ? "execute" : "read").Text(" ");
      out.Hex(record->ExceptionInformation[1], 16).End();
    }
  }
  if (pointers && pointers->ContextRecord) WriteRegisters(out, *pointers->ContextRecord);

  out.Text("backtrace:").End();
  void* frames[kMaxFrames];
  // Walks the stack of the thread running this function, which need not be the thread named above.
  int count = backtrace(frames, kMaxFrames);
  for (int i = 0; i < count; ++i) out.Text("#").Decimal(static_cast<unsigned>(i)).Text(" ").Hex(reinterpret_cast<uintptr_t>(frames[i]), 16).End();
  WriteModules(out);
  // The last line written, so a dump without it was cut short.
  out.Text("end").End();
  // This call does the final flush; left to the destructor, a failure there would come too late to
  // be returned.
  if (!out.ok()) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}
