// Known folders, the executable's path, the temporary and current folders.
#include <shlobj.h>
#include <shlwapi.h>

#include "FilesInternal.h"
#include "win/utf8.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace {

// An unset variable and an empty one look the same to callers.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// HOME wins over the account database. The result is empty when neither names a folder, and
// callers must test for that before they append to it.
std::string HomeFolder() {
  std::string home = Env("HOME");
  if (!home.empty()) return home;
  struct passwd* entry = getpwuid(getuid());
  return entry && entry->pw_dir ? entry->pw_dir : "";
}

// A real path without trailing separators (the root stays "/").
std::string Trimmed(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The variable counts only when it holds an absolute path. With "conf" in XDG_CONFIG_HOME and a
// home of /home/u, the result is /home/u/.config.
std::string XdgFolder(const char* variable, const char* fallbackBelowHome) {
  std::string folder = Env(variable);
  if (!folder.empty() && folder[0] == '/') return Trimmed(folder);
  std::string home = HomeFolder();
  return home.empty() ? "" : Trimmed(home) + fallbackBelowHome;
}

// Returns a native path, or an empty string for an unsupported folder or a missing home. It
// doesn't check that the folder exists.
std::string KnownFolder(int folder) {
  switch (folder) {
    case CSIDL_PERSONAL: {
      std::string documents = Env("VANTREL_DOCUMENTS");
      if (!documents.empty()) return Trimmed(platform::NativePath(documents));
      std::string home = HomeFolder();
      return home.empty() ? "" : Trimmed(home) + "/Documents";
    }
    case CSIDL_APPDATA: return XdgFolder("XDG_CONFIG_HOME", "/.config");
    case CSIDL_LOCAL_APPDATA: return XdgFolder("XDG_DATA_HOME", "/.local/share");
    default: return "";
  }
}

// Copies `text` and its terminator when it fits in `size` characters and
// returns its length; else returns the size needed, terminator included.
DWORD CopyOut(const std::wstring& text, LPWSTR buffer, DWORD size) {
  // `size` counts the terminator: "abc" fits in 4 and returns 3, while a size of 3 returns 4 and
  // leaves the buffer untouched. A result below `size` therefore means success.
  if (!buffer || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  text.copy(buffer, text.size());
  buffer[text.size()] = L'\0';
  return static_cast<DWORD>(text.size());
}

bool IsRelative(const std::string& nativePath) { return nativePath.empty() || nativePath[0] != '/'; }

}  // namespace

std::string platform::UserConfigFolder() { return KnownFolder(CSIDL_APPDATA); }

HRESULT WINAPI SHGetFolderPathW(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  if (!path) return E_INVALIDARG;
  // Cleared before anything can fail, so the caller finds an empty string after an error.
  path[0] = L'\0';
  // The create flag shares the integer with the folder's number and must be masked off, or no case
  // in KnownFolder would match.
  std::string native = KnownFolder(folder & ~CSIDL_FLAG_CREATE);
  if (native.empty()) return E_FAIL;
  if ((folder & CSIDL_FLAG_CREATE) && !platform::CreateFolders(native)) return E_FAIL;
  std::wstring windows = platform::WindowsPath(native);
  // Leaves room for the terminator: 259 characters are the most that fit, so CopyOut below can't
  // fail.
  if (windows.size() >= MAX_PATH) return E_FAIL;
  CopyOut(windows, path, MAX_PATH);
  return S_OK;
}

BOOL WINAPI SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int folder, BOOL create) {
  return SUCCEEDED(SHGetFolderPathW(owner, folder | (create ? CSIDL_FLAG_CREATE : 0), nullptr, SHGFP_TYPE_CURRENT, path)) ? TRUE
                                                                                                                           : FALSE;
}

// The code returned is also set as the last error, on success too.
int WINAPI SHCreateDirectoryExW(HWND, LPCWSTR path, const SECURITY_ATTRIBUTES*) {
  std::string native = path ? platform::NativePath(path) : "";
  DWORD result = ERROR_SUCCESS;
  struct stat info;
  if (IsRelative(native)) {
    result = ERROR_BAD_PATHNAME;
  } else if (stat(native.c_str(), &info) == 0) {
    // An existing folder gets a code of its own rather than success, so callers that only want the
    // folder to be there must accept ERROR_ALREADY_EXISTS.
    result = S_ISDIR(info.st_mode) ? ERROR_ALREADY_EXISTS : ERROR_FILE_EXISTS;
  } else if (!platform::CreateFolders(native)) {
    result = platform::ErrorFromErrno(errno == EEXIST ? ENOTDIR : errno, native);
  }
  SetLastError(result);
  return static_cast<int>(result);
}

int WINAPI SHCreateDirectory(HWND owner, LPCWSTR path) { return SHCreateDirectoryExW(owner, path, nullptr); }

BOOL WINAPI PathFileExistsW(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  struct stat info;
  // stat follows links, so a link whose target is gone counts as missing.
  return stat(platform::NativePath(path).c_str(), &info) == 0 ? TRUE : FALSE;
}

BOOL WINAPI PathIsDirectoryW(LPCWSTR path) {
  if (!path || !*path) return FALSE;
  struct stat info;
  return stat(platform::NativePath(path).c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? TRUE : FALSE;
}

DWORD WINAPI GetModuleFileNameW(HMODULE, LPWSTR fileName, DWORD size) {
  char buffer[PATH_MAX];
  // readlink adds no terminator; only `length` tells where the path ends, so the view below is
  // built from it.
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length < 0) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::wstring path = platform::WindowsPath(std::string_view(buffer, static_cast<size_t>(length)));
  if (size == 0 || !fileName) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Too small a buffer gets the path cut to size - 1 characters, terminated.
  if (path.size() >= size) {
    // A path of 10 characters in a buffer of 10 becomes 9 characters and a terminator, and the
    // call returns 10. A result equal to `size` thus marks a cut path.
    path.copy(fileName, size - 1);
    fileName[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  SetLastError(ERROR_SUCCESS);
  return CopyOut(path, fileName, size);
}

DWORD WINAPI GetTempPathW(DWORD bufferLength, LPWSTR buffer) {
  std::string folder = Env("TMPDIR");
  if (folder.empty()) folder = "/tmp";
  folder = Trimmed(platform::NativePath(folder));
  std::wstring path = platform::WindowsPath(folder);
  // Callers append a file name directly, so the separator is added when it isn't there yet. It
  // counts towards the length CopyOut reports.
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return CopyOut(path, buffer, bufferLength);
}

DWORD WINAPI GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer) {
  char native[PATH_MAX];
  // FailFromErrno returns FALSE, which serves here as the zero length that signals failure.
  if (!getcwd(native, sizeof native)) return platform::FailFromErrno();
  return CopyOut(platform::WindowsPath(native), buffer, bufferLength);
}

BOOL WINAPI SetCurrentDirectoryW(LPCWSTR pathName) {
  if (!pathName || !*pathName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string path = platform::NativePath(pathName);
  // The current folder belongs to the whole process, so this changes how relative paths resolve in
  // every thread, FindFirstFileW's "." included.
  return chdir(path.c_str()) == 0 ? TRUE : platform::FailFromErrno(path);
}

std::wstring platform::DownloadedProgramFolder() {
  const std::string cache = XdgFolder("XDG_CACHE_HOME", "/.cache");
  if (cache.empty() || !platform::CreateFolders(cache)) return std::wstring();
  const std::string product = cache + "/vantrel", downloads = product + "/downloads";
  // The parent comes before the child, and the first failure stops the chain. Callers get an empty
  // string then, never a partly prepared path.
  if (!platform::MakePrivateFolder(product.c_str()) || !platform::MakePrivateFolder(downloads.c_str()))
    return std::wstring();
  return platform::WindowsPath(downloads) + L"\\";
}
