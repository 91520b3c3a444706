// ShellExecuteW; see shellapi.h. Everything here works in fixed buffers so
// that the crash path can start the crash reporter from a signal handler.
#include <shellapi.h>

#include "win/exception.h"

#include <atomic>

#include <errno.h>
#include <limits.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr size_t kPathBytes = PATH_MAX;
constexpr size_t kParameterBytes = 32 * 1024;

// Reports the code both as last error and as return value. The codes passed here are at most 32,
// which ShellExecuteW's callers read as failure.
INT_PTR Fail(DWORD code) {
  SetLastError(code);
  return static_cast<INT_PTR>(code);
}

// Only `text` is folded, so `prefix` must be given in lower case. A shorter text fails at its NUL,
// before anything past it is read.
bool StartsWithNoCase(LPCWSTR text, const char* prefix) {
  for (; *prefix; ++prefix, ++text) {
    wchar_t c = *text;
    if (c >= L'A' && c <= L'Z') c = c - L'A' + L'a';
    if (c != static_cast<wchar_t>(*prefix)) return false;
  }
  return true;
}

bool EndsWithNoCase(const char* text, const char* suffix) {
  size_t length = strlen(text), n = strlen(suffix);
  return length >= n && strncasecmp(text + length - n, suffix, n) == 0;
}

// The executable's folder with its final "/".
bool ExecutableFolder(char* out, size_t size) {
  // readlink writes no terminator; the byte held back by "size - 1" leaves room for it.
  ssize_t n = readlink("/proc/self/exe", out, size - 1);
  if (n <= 0) return false;
  out[n] = '\0';
  char* slash = strrchr(out, '/');
  if (!slash) return false;
  slash[1] = '\0';
  return true;
}

bool FindOnPath(const char* name, char* out, size_t size) {
  const char* path = getenv("PATH");
  if (!path) return false;
  size_t nameLength = strlen(name);
  while (*path) {
    const char* end = strchr(path, ':');
    size_t length = end ? static_cast<size_t>(end - path) : strlen(path);
    // The folder, a slash, the name and its NUL must all fit. Entries that are too long are
    // skipped, and so are empty ones, which by convention mean the current folder.
    if (length > 0 && length + 1 + nameLength < size) {
      memcpy(out, path, length);
      out[length] = '/';
      memcpy(out + length + 1, name, nameLength + 1);
      if (access(out, X_OK) == 0) return true;
    }
    if (!end) break;
    path = end + 1;
  }
  return false;
}

// Programs we started and have not reaped yet. Each start reaps the ones that
// have ended, without blocking, so they do not linger as zombies. Fixed slots
// and waitpid only: the crash path comes through here too.
std::atomic<pid_t> startedChildren[64];

void ReapEndedChildren() {
  for (auto& slot : startedChildren) {
    pid_t pid = slot.load();
    // waitpid returns 0 while the child still runs. The exchange clears the slot only if it still
    // holds this pid, so a pid that another thread has put there is left alone.
    if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) slot.compare_exchange_strong(pid, 0);
  }
}

void RememberChild(pid_t pid) {
  for (auto& slot : startedChildren) {
    pid_t empty = 0;
    // Swapping 0 for the pid in one step keeps two threads from claiming the same slot.
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
}

// Starts `program` without a shell. The argument text becomes a single argv entry, not split at
// spaces, and an empty one is left out.
INT_PTR Spawn(const char* program, const char* argument, LPCWSTR directory) {
  ReapEndedChildren();
  char* argv[3] = {const_cast<char*>(program), nullptr, nullptr};
  if (argument && *argument) argv[1] = const_cast<char*>(argument);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_t* useActions = nullptr;
  char folder[kPathBytes];
  if (directory && *directory) {
    if (!platform::WideToUtf8Fixed(directory, folder, sizeof folder)) return Fail(SE_ERR_PNF);
    platform::NativePathInPlace(folder);
    posix_spawn_file_actions_init(&actions);
    // The change of folder happens in the child only, so this process keeps its own working
    // directory.
    posix_spawn_file_actions_addchdir_np(&actions, folder);
    useActions = &actions;
  }
  pid_t pid;
  int rc = posix_spawn(&pid, program, useActions, nullptr, argv, environ);
  if (useActions) posix_spawn_file_actions_destroy(useActions);
  // posix_spawn returns the error number itself instead of setting errno.
  if (rc != 0) return Fail(rc == ENOENT ? SE_ERR_FNF : SE_ERR_ACCESSDENIED);
  RememberChild(pid);
  return 42;  // any value above 32 means success
}

// Expects a name that ends in ".exe", which ShellExecuteW has checked. A name without a slash is
// looked for beside the running executable, not on PATH.
INT_PTR StartProgram(LPCWSTR file, LPCWSTR parameters, LPCWSTR directory) {
  char parameterText[kParameterBytes];
  char program[kPathBytes];
  char name[kPathBytes];
  if (!platform::WideToUtf8Fixed(file, name, sizeof name)) return Fail(SE_ERR_FNF);
  platform::NativePathInPlace(name);
  if (!strchr(name, '/')) {
    // The ">=" leaves room for the terminator that strcat writes.
    if (!ExecutableFolder(program, sizeof program) || strlen(program) + strlen(name) >= sizeof program)
      return Fail(SE_ERR_FNF);
    strcat(program, name);
  } else {
    strcpy(program, name);
  }
  // Cuts the four characters of the suffix: "/opt/tool.exe" becomes "/opt/tool".
  program[strlen(program) - 4] = '\0';  // without ".exe"
  if (access(program, X_OK) != 0) return Fail(SE_ERR_FNF);
  if (!platform::WideToUtf8Fixed(parameters, parameterText, sizeof parameterText)) return Fail(ERROR_BAD_FORMAT);
  return Spawn(program, parameterText, directory);
}

INT_PTR OpenUrl(LPCWSTR url) {
  char urlText[kParameterBytes];
  char opener[kPathBytes];
  if (!FindOnPath("xdg-open", opener, sizeof opener)) return Fail(SE_ERR_NOASSOC);
  // The limit here is kParameterBytes, as a URL may be longer than a path.
  if (!platform::WideToUtf8Fixed(url, urlText, sizeof urlText)) return Fail(ERROR_BAD_FORMAT);
  return Spawn(opener, urlText, nullptr);
}

// A folder the desktop's file manager shows.
INT_PTR OpenFolder(const char* folder) {
  char opener[kPathBytes];
  if (!FindOnPath("xdg-open", opener, sizeof opener)) return Fail(SE_ERR_NOASSOC);
  return Spawn(opener, folder, nullptr);
}

// Makes `path` native in place; true when it names a folder.
bool IsFolder(char* path) {
  platform::NativePathInPlace(path);
  struct stat info;
  return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The platform's "calc": the first desktop calculator found on PATH.
INT_PTR StartCalculator() {
  // The order is the preference. The first one found is started and its result returned, even if
  // the start fails.
  static const char* const kCalculators[] = {"gnome-calculator", "kcalc", "mate-calc", "galculator",
                                             "qalculate-gtk", "xcalc"};
  char program[kPathBytes];
  for (const char* name : kCalculators) {
    if (FindOnPath(name, program, sizeof program)) return Spawn(program, nullptr, nullptr);
  }
  return Fail(SE_ERR_NOASSOC);
}

}  // namespace

HINSTANCE WINAPI ShellExecuteW(HWND, LPCWSTR operation, LPCWSTR file, LPCWSTR parameters, LPCWSTR directory, INT) {
  INT_PTR result;
  // A null or empty operation means "open". Index 4 is read only after the four letters have
  // matched, so it is at most the terminator.
  bool open = !operation || !*operation || (StartsWithNoCase(operation, "open") && operation[4] == L'\0');
  char probe[kPathBytes];
  if (!file || !*file || !open) {
    result = Fail(SE_ERR_NOASSOC);
  } else if (StartsWithNoCase(file, "http://") || StartsWithNoCase(file, "https://")) {
    result = OpenUrl(file);
  } else if (!platform::WideToUtf8Fixed(file, probe, sizeof probe)) {
    result = Fail(SE_ERR_FNF);
  } else if (EndsWithNoCase(probe, ".exe")) {
    result = StartProgram(file, parameters, directory);
  } else if (StartsWithNoCase(file, "calc") && file[4] == L'\0') {
    result = StartCalculator();
  } else if (IsFolder(probe)) {
    // IsFolder has already turned `probe` into a native path.
    result = OpenFolder(probe);
  } else {
    result = Fail(SE_ERR_NOASSOC);
  }
  return reinterpret_cast<HINSTANCE>(result);
}
