// The open, save and folder dialogs: the desktop's file chooser (zenity) in
// a child process, or a test's answer, while the caller's thread runs a modal
// loop with its owner disabled.
#include "DisplayInternal.h"
#include "WindowsInternal.h"
#include "commdlg.h"
#include "shlobj.h"
#include "win/file.h"
#include "win/utf8.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <thread>

// Answers the Win32 file and folder dialog calls by turning them into a FileDialogRequest and
// translating the chosen path back into the caller's structures. FileDialog and SHBrowseForFolderW
// both go through RunDialog, which starts a worker thread and pumps the caller's messages until
// the worker signals `done`. The worker asks the function set by SetFileDialogAnswer, or else lets
// RunChooser start the child process. Both threads hold the same Pending, whose result is read
// only after that signal. Folders are returned as an item list carrying a private tag, which
// SHGetPathFromIDListW checks before it decodes the path.
extern char** environ;

using namespace platform::detail;

namespace {

// Allocated on first use and not freed, so it stays usable during static construction and
// destruction.
std::mutex& AnswerLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
platform::FileDialogAnswer& Answer() {
  static auto* answer = new platform::FileDialogAnswer;  // under AnswerLock
  return *answer;
}

// Kept per thread, so CommDlgExtendedError must be called on the thread that showed the dialog.
// Zero after a FALSE result means the user cancelled.
thread_local DWORD lastDialogError = 0;

// One dialog on its way: the chooser's process, and what came back.
struct Pending {
  HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  // Holds -1 while there is no process to end. Atomic because the worker writes it while the
  // caller's thread may read it on a quit.
  std::atomic<pid_t> chooser{-1};
  // Written by the worker before it sets `done`. Without a value the dialog was cancelled.
  std::optional<std::wstring> answer;
  bool failed = false;
  ~Pending() { CloseHandle(done); }
};

// A bare drive root ("C:\\") names no folder here: such dialogs start in
// the user's Documents.
std::wstring StartFolder(LPCWSTR folder) {
  std::wstring start = folder ? folder : L"";
  if (start.size() == 3 && iswalpha(start[0]) && start[1] == L':' && (start[2] == L'\\' || start[2] == L'/')) {
    wchar_t documents[MAX_PATH] = {};
    // If the Documents folder cannot be found, the drive root is used as given.
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, documents))) return documents;
  }
  return start;
}

std::vector<std::string> ChooserArguments(const platform::FileDialogRequest& request) {
  std::vector<std::string> args = {"zenity", "--file-selection"};
  if (request.kind == platform::FileDialogKind::Save) args.push_back("--save");
  if (request.kind == platform::FileDialogKind::Save && (request.flags & OFN_OVERWRITEPROMPT))
    args.push_back("--confirm-overwrite");
  if (request.kind == platform::FileDialogKind::Folder) args.push_back("--directory");
  if (!request.title.empty()) args.push_back("--title=" + platform::WideToUtf8(request.title));
  std::string start;
  // A file name that is already an absolute native path wins over the initial folder.
  if (!request.fileName.empty() && platform::NativePath(request.fileName).front() == '/') {
    start = platform::NativePath(request.fileName);
  } else {
    const std::wstring initial = StartFolder(request.initialFolder.c_str());
    std::string folder = initial.empty() ? std::string() : platform::NativePath(initial);
    // The slash separates folder and name, and with no name it makes the chooser open the folder
    // rather than select it: "/home/me" becomes "/home/me/".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    start = folder + (request.fileName.empty() ? std::string() : platform::NativePath(request.fileName));
  }
  if (!start.empty()) args.push_back("--filename=" + start);
  // The chooser starts with its first filter: the selected one goes first.
  std::vector<std::pair<std::wstring, std::wstring>> filters = request.filters;
  // Moves one filter to the front and keeps the others in order: index 2 turns A B C D into C A B
  // D. Index 0 is already in front, and an index past the end changes nothing.
  if (request.filterIndex > 0 && size_t(request.filterIndex) < filters.size())
    std::rotate(filters.begin(), filters.begin() + request.filterIndex, filters.begin() + request.filterIndex + 1);
  // The chooser wants "name | pattern pattern", so "Images" with "*.png;*.jpg" becomes "Images |
  // *.png *.jpg". A bar inside the name would be read as the separator and is replaced. Empty
  // pieces between semicolons are skipped.
  for (auto& [name, patterns] : filters) {
    std::string filter = platform::WideToUtf8(name);
    std::replace(filter.begin(), filter.end(), '|', '/');
    filter += " |";
    std::string list = platform::WideToUtf8(patterns);
    size_t at = 0;
    while (at <= list.size()) {
      size_t end = std::min(list.find(';', at), list.size());
      if (end > at) filter += " " + list.substr(at, end - at);
      at = end + 1;
    }
    args.push_back("--file-filter=" + filter);
  }
  return args;
}

// Runs the chooser and reads the chosen path from its output. False when it
// could not run; a cancel is a success without an answer.
bool RunChooser(const platform::FileDialogRequest& request, Pending& pending) {
  std::vector<std::string> args = ChooserArguments(request);
  std::vector<char*> argv;
  // These pointers lead into the strings of `args`, which must neither change nor go away before
  // the spawn.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.emplace_back("NO_AT_BRIDGE=1");  // no accessibility bus to wait for
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps the pipe out of other children; a stray copy of the write end would hold
  // back the end of file awaited below. The duplicate made as descriptor 1 does not inherit the
  // flag.
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, "zenity", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go as well, or the read loop would never see the end of the
  // output.
  close(out[1]);
  if (rc != 0) {
    close(out[0]);
    return false;
  }
  pending.chooser = pid;
  std::string chosen;
  char buffer[4096];
  // The output is read to its end before waiting for the exit, so a child blocked on a full pipe
  // cannot hang both sides.
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    chosen.append(buffer, size_t(n));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The process has been reaped and its id may be reused, so a quit from here on must not signal
  // it.
  pending.chooser = -1;
  if (!WIFEXITED(status)) return true;  // ended by us: a cancel
  int code = WEXITSTATUS(status);
  // The chooser ends the path with a newline that is not part of it. If nothing else remains, this
  // counts as a cancel.
  if (code == 0) {
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
    if (!chosen.empty()) pending.answer = platform::Utf8ToWide(chosen);
    return true;
  }
  return code == 1;  // 1 is the chooser's cancel; anything else, it did not work
}

// Shows the dialog and runs the caller's messages until it is answered.
// False when no dialog could be shown.
bool RunDialog(const platform::FileDialogRequest& request, std::optional<std::wstring>* answer) {
  platform::FileDialogAnswer answerer;
  {
    std::lock_guard<std::mutex> guard(AnswerLock());
    // Copied so that the function runs without the lock and may itself call SetFileDialogAnswer; a
    // later change does not affect this dialog.
    answerer = Answer();
  }
  if (!answerer && !HasDisplay()) {
    static std::once_flag logged;
    std::call_once(logged, [] { std::fprintf(stderr, "vantrel: no display: file dialogs answer as cancelled\n"); });
    return false;
  }
  auto pending = std::make_shared<Pending>();
  HWND owner = request.owner ? GetAncestor(request.owner, GA_ROOT) : nullptr;
  // Remembered so that an owner which was already disabled, perhaps by another modal dialog, is
  // left disabled afterwards.
  bool disabled = owner && IsWindowEnabled(owner);
  if (disabled) EnableWindow(owner, FALSE);

  // Everything is captured by value because the thread may outlive this call when a quit ends the
  // loop early.
  std::thread([pending, request, answerer] {
    if (answerer) {
      pending->answer = answerer(request);
    } else if (!RunChooser(request, *pending)) {
      pending->failed = true;
    }
    // Must come last, since the caller reads `answer` and `failed` as soon as the event is set.
    SetEvent(pending->done);
  }).detach();

  bool quit = false;
  WPARAM quitCode = 0;
  // Only the event ends the wait with this value. Any other return leads to emptying the message
  // queue, which keeps the caller's windows painting and responding.
  while (!quit && MsgWaitForMultipleObjects(1, &pending->done, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        quit = true;
        quitCode = msg.wParam;
        break;
      }
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  if (disabled) EnableWindow(owner, TRUE);
  if (quit) {
    // The test for a positive id matters: kill with -1 would signal every process the user may
    // reach. The quit is then posted again for the caller's own loop, and the unset answer makes
    // the dialog look cancelled.
    pid_t chooser = pending->chooser;
    if (chooser > 0) kill(chooser, SIGTERM);
    PostQuitMessage(int(quitCode));
    return true;
  }
  if (pending->failed) return false;
  *answer = pending->answer;
  return true;
}

// The input is a run of null-terminated strings in pairs, ended by an empty one:
// "Text\0*.txt\0All\0*.*\0\0" gives two filters. A name with no pattern after it is dropped, and a
// null pointer gives an empty list.
std::vector<std::pair<std::wstring, std::wstring>> ParseFilters(LPCWSTR filter) {
  std::vector<std::pair<std::wstring, std::wstring>> filters;
  while (filter && *filter) {
    std::wstring name = filter;
    filter += name.size() + 1;
    if (!*filter) break;
    std::wstring patterns = filter;
    filter += patterns.size() + 1;
    filters.emplace_back(std::move(name), std::move(patterns));
  }
  return filters;
}

// The chooser cannot say which filter the user chose: the first filter
// (0-based) with a pattern "*.<ext>" for the chosen name's extension, in any
// case, stands for it, else the one preselected.
int FilterOfName(const std::vector<std::pair<std::wstring, std::wstring>>& filters, const std::wstring& path,
                 int preselected) {
  const size_t name = path.find_last_of(L'\\');
  const size_t dot = path.find_last_of(L'.');
  // A dot before the last backslash belongs to a folder: in "C:\a.b\readme" the dot is at 4 and
  // the backslash at 6, so there is no extension to match.
  if (dot == std::wstring::npos || (name != std::wstring::npos && dot < name)) return preselected;
  auto lower = [](std::wstring text) {
    for (wchar_t& c : text) c = static_cast<wchar_t>(towlower(static_cast<wint_t>(c)));
    return text;
  };
  const std::wstring wanted = L"*" + lower(path.substr(dot));
  for (size_t i = 0; i < filters.size(); ++i) {
    // The added semicolon ends the last pattern like the others. Whole patterns are compared, so
    // "photo.JPG" picks the second of "*.png" and "*.jpeg;*.jpg", while "*.*" does not match it.
    std::wstring patterns = lower(filters[i].second) + L";";
    for (size_t start = 0, end; (end = patterns.find(L';', start)) != std::wstring::npos; start = end + 1) {
      if (patterns.compare(start, end - start, wanted) == 0) return int(i);
    }
  }
  return preselected;
}

BOOL FileDialog(LPOPENFILENAMEW dialog, platform::FileDialogKind kind) {
  lastDialogError = 0;
  if (!dialog || dialog->lStructSize != sizeof(OPENFILENAMEW) || !dialog->lpstrFile || dialog->nMaxFile == 0) {
    lastDialogError = CDERR_STRUCTSIZE;
    return FALSE;
  }
  platform::FileDialogRequest request{kind, dialog->hwndOwner, {}, {}, {}, {}, 0, {}, dialog->Flags};
  if (dialog->lpstrTitle) request.title = dialog->lpstrTitle;
  if (dialog->lpstrInitialDir) request.initialFolder = dialog->lpstrInitialDir;
  // Stops at the buffer's end if the caller left no terminator in it.
  request.fileName.assign(dialog->lpstrFile, std::find(dialog->lpstrFile, dialog->lpstrFile + dialog->nMaxFile, L'\0'));
  request.filters = ParseFilters(dialog->lpstrFilter);
  // The structure counts filters from 1 and the request from 0; both 0 and 1 select the first.
  request.filterIndex = dialog->nFilterIndex > 0 ? int(dialog->nFilterIndex) - 1 : 0;
  if (dialog->lpstrDefExt) request.defaultExtension = dialog->lpstrDefExt;

  std::optional<std::wstring> answer;
  if (!RunDialog(request, &answer)) {
    lastDialogError = CDERR_INITIALIZATION;
    return FALSE;
  }
  if (!answer || answer->empty()) return FALSE;
  std::wstring path = platform::WindowsPath(platform::NativePath(*answer));
  size_t name = path.find_last_of(L'\\');
  name = name == std::wstring::npos ? 0 : name + 1;
  size_t dot = path.find_last_of(L'.');
  // With default extension "txt", "C:\a.b\notes" becomes "C:\a.b\notes.txt", because the only dot
  // lies before the name. The dot is then looked up again for the offsets below.
  if ((dot == std::wstring::npos || dot < name) && !request.defaultExtension.empty()) {
    path += L"." + request.defaultExtension;
    dot = path.find_last_of(L'.');
  }
  // The terminator counts too, so a path of 260 characters needs room for 261. On failure the
  // caller's buffer keeps its old text.
  if (path.size() + 1 > dialog->nMaxFile) {
    lastDialogError = FNERR_BUFFERTOOSMALL;
    return FALSE;
  }
  std::copy(path.c_str(), path.c_str() + path.size() + 1, dialog->lpstrFile);
  if (!request.filters.empty()) {
    // A test's answer may name the filter its user chose.
    const int chosen = *request.chosenFilter;
    dialog->nFilterIndex = DWORD((chosen >= 0 && size_t(chosen) < request.filters.size()
                                      ? chosen
                                      : FilterOfName(request.filters, path, request.filterIndex)) +
                                 1);
  }
  // For "C:\dir\a.txt" the name starts at 7 and the extension at 9, just past the dot. Without an
  // extension the second offset points at the terminator.
  dialog->nFileOffset = WORD(name);
  dialog->nFileExtension = WORD(dot == std::wstring::npos || dot < name ? path.size() : dot + 1);
  if (dialog->lpstrFileTitle && dialog->nMaxFileTitle > 0) {
    std::wstring title = path.substr(name).substr(0, dialog->nMaxFileTitle - 1);
    std::copy(title.c_str(), title.c_str() + title.size() + 1, dialog->lpstrFileTitle);
  }
  return TRUE;
}

// Our item lists: a tag, then the folder's path, then the empty item that
// ends every list.
constexpr char kListTag[4] = {'V', 'f', 'l', 'd'};

}  // namespace

namespace platform {

// An empty function brings the real chooser back.
void SetFileDialogAnswer(FileDialogAnswer answer) {
  std::lock_guard<std::mutex> guard(AnswerLock());
  Answer() = std::move(answer);
}

}  // namespace platform

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW dialog) { return FileDialog(dialog, platform::FileDialogKind::Open); }

BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW dialog) { return FileDialog(dialog, platform::FileDialogKind::Save); }

DWORD WINAPI CommDlgExtendedError() { return lastDialogError; }

// Null stands for a cancel and for a failure alike, and the dialog error is not touched. The
// caller releases the returned list with ILFree or CoTaskMemFree.
PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderW(LPBROWSEINFOW info) {
  if (!info) return nullptr;
  platform::FileDialogRequest request{platform::FileDialogKind::Folder, info->hwndOwner, {}, {}, {}, {}, 0, {}, info->ulFlags};
  if (info->lpszTitle) request.title = info->lpszTitle;
  std::optional<std::wstring> answer;
  if (!RunDialog(request, &answer) || !answer || answer->empty()) return nullptr;
  std::wstring path = platform::WindowsPath(platform::NativePath(*answer));
  while (path.size() > 1 && path.back() == L'\\') path.pop_back();
  // Trailing backslashes are gone by now, so the text after the last one is the folder's name. A
  // drive root has become "C:", which has no backslash and is shown whole.
  if (info->pszDisplayName) {
    size_t name = path.find_last_of(L'\\');
    std::wstring display = path.substr(name == std::wstring::npos ? 0 : name + 1).substr(0, MAX_PATH - 1);
    std::copy(display.c_str(), display.c_str() + display.size() + 1, info->pszDisplayName);
  }
  // Counts the size field, the tag and the path with its terminator, but not the closing empty
  // item: "C:\Music" takes 2 + 4 + 9 * 4 = 42 bytes where wchar_t has four. The total must fit the
  // 16-bit size field.
  size_t bytes = sizeof(USHORT) + sizeof kListTag + (path.size() + 1) * sizeof(wchar_t);
  if (bytes > 0xFFFF) return nullptr;
  auto* list = static_cast<BYTE*>(CoTaskMemAlloc(bytes + sizeof(USHORT)));
  if (!list) return nullptr;
  USHORT size = USHORT(bytes), end = 0;
  std::memcpy(list, &size, sizeof size);
  std::memcpy(list + sizeof size, kListTag, sizeof kListTag);
  std::memcpy(list + sizeof size + sizeof kListTag, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  std::memcpy(list + bytes, &end, sizeof end);
  return reinterpret_cast<PIDLIST_ABSOLUTE>(list);
}

BOOL WINAPI SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path) {
  if (!list || !path) return FALSE;
  auto* bytes = reinterpret_cast<const BYTE*>(list);
  USHORT size;
  std::memcpy(&size, bytes, sizeof size);
  // The size is tested first so that the tag is read only from an item long enough to hold it. An
  // empty list has size 0 and ends here, as does a list with another tag.
  if (size < sizeof size + sizeof kListTag + sizeof(wchar_t) || std::memcmp(bytes + sizeof size, kListTag, sizeof kListTag) != 0) {
    path[0] = L'\0';
    return FALSE;
  }
  size_t count = (size - sizeof size - sizeof kListTag) / sizeof(wchar_t);
  std::wstring folder(count, L'\0');
  std::memcpy(folder.data(), bytes + sizeof size + sizeof kListTag, count * sizeof(wchar_t));
  // Cuts at the first null. The string's own terminator bounds the search even if the item has
  // none.
  folder.resize(std::wcslen(folder.c_str()));
  // The caller's buffer is taken to hold MAX_PATH characters including the terminator, so a longer
  // path is refused rather than cut.
  if (folder.size() >= MAX_PATH) {
    path[0] = L'\0';
    return FALSE;
  }
  std::copy(folder.c_str(), folder.c_str() + folder.size() + 1, path);
  return TRUE;
}

void WINAPI ILFree(PIDLIST_ABSOLUTE list) { CoTaskMemFree(list); }

// Asks for at least one byte, because malloc(0) may return null and that would look like a
// failure.
LPVOID WINAPI CoTaskMemAlloc(SIZE_T bytes) { return std::malloc(bytes ? bytes : 1); }

void WINAPI CoTaskMemFree(LPVOID memory) { std::free(memory); }
