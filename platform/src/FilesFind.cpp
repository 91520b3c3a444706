// Directory search: FindFirstFileW and friends.
#include "FilesInternal.h"

#include "win/utf8.h"

#include <dirent.h>

#include <algorithm>
#include <vector>

namespace platform {

namespace {

// Only ASCII a to z are folded, so other letters, accented ones included, must match exactly.
wchar_t Fold(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// "*" any run of characters, "?" one character, letters compared without
// regard to case, as the platform matches names.
bool Matches(std::wstring_view mask, std::wstring_view name) {
  // Matches names without a dot too, such as "README", which the general loop would reject.
  if (mask == L"*.*") return true;
  // A greedy scan with one point to return to: `starMask` is the latest star and `starName` the
  // name position where its run ends. Mask "a*b" on "acbb" first lets the star take "c", reaches
  // the end of the mask with one "b" left, then goes back and lets the star take "cb".
  size_t m = 0, n = 0, starMask = std::wstring_view::npos, starName = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == L'*') {
      starMask = m++;
      starName = n;
    } else if (m < mask.size() && (mask[m] == L'?' || Fold(mask[m]) == Fold(name[n]))) {
      ++m;
      ++n;
    } else if (starMask != std::wstring_view::npos) {
      m = starMask + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == L'*') ++m;
  return m == mask.size();
}

bool HasWildcards(std::wstring_view mask) { return mask.find_first_of(L"*?") != std::wstring_view::npos; }

// A snapshot of one search. FindFirstFileW fills `entries` before it hands out the handle, so
// later changes to the folder don't show; `next` is the index of the entry to return next.
struct FindObject : KernelObject {
  std::vector<WIN32_FIND_DATAW> entries;
  size_t next = 0;
};

WIN32_FIND_DATAW EntryFor(const std::wstring& name, const struct stat& info) {
  WIN32_FIND_DATAW data{};
  data.dwFileAttributes = AttributesFromStat(info);
  data.ftCreationTime = FileTimeFromTimespec(info.st_ctim);
  data.ftLastAccessTime = FileTimeFromTimespec(info.st_atim);
  data.ftLastWriteTime = FileTimeFromTimespec(info.st_mtim);
  // Folders report size 0. The size is split into 32-bit halves: 0x140000000 bytes give high 1 and
  // low 0x40000000.
  uint64_t size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
  data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(size);
  // `copy` writes no terminator; the zeroed `data` supplies it, which is why at most MAX_PATH - 1
  // characters are taken.
  name.copy(data.cFileName, std::min<size_t>(name.size(), MAX_PATH - 1));
  return data;
}

}  // namespace

}  // namespace platform

HANDLE WINAPI FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findFileData) {
  if (!fileName || !*fileName || !findFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = platform::NativePath(fileName);
  auto slash = path.rfind('/');
  // "/tmp/a*" searches "/tmp", "/a*" searches "/" and a bare "a*" searches ".".
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::wstring mask = platform::Utf8ToWide(slash == std::string::npos ? path : path.substr(slash + 1));
  auto search = std::make_shared<platform::FindObject>();
  struct stat info;
  if (mask.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  if (!platform::HasWildcards(mask)) {
    if (stat(path.c_str(), &info) != 0) {
      platform::FailFromErrno(path);
      return INVALID_HANDLE_VALUE;
    }
    search->entries.push_back(platform::EntryFor(mask, info));
  } else {
    DIR* dir = opendir(folder.c_str());
    if (!dir) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    // Both forms are kept: the raw bytes for stat, the wide name for matching and for the result.
    std::vector<std::pair<std::string, std::wstring>> names;
    while (dirent* entry = readdir(dir)) {
      std::wstring name = platform::Utf8ToWide(entry->d_name);
      if (platform::Matches(mask, name)) names.emplace_back(entry->d_name, std::move(name));
    }
    closedir(dir);
    // A stable order: callers take the first match.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
      // An entry stat can't reach, such as a dangling link, is skipped, so the list can be empty
      // even after a match.
      if (stat((folder + "/" + name.first).c_str(), &info) == 0) search->entries.push_back(platform::EntryFor(name.second, info));
    }
    if (search->entries.empty()) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
  }
  *findFileData = search->entries[search->next++];
  SetLastError(ERROR_SUCCESS);
  // The first entry is already used up here, so FindNextFileW goes on with the second.
  return platform::InsertHandle(std::move(search));
}

BOOL WINAPI FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findFileData) {
  auto search = platform::LookupHandleAs<platform::FindObject>(findFile);
  if (!search || !findFileData) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (search->next >= search->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  *findFileData = search->entries[search->next++];
  return TRUE;
}

BOOL WINAPI FindClose(HANDLE findFile) {
  // The kind is checked before removal, so a handle of another kind is refused and stays open.
  if (!platform::LookupHandleAs<platform::FindObject>(findFile)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return platform::RemoveHandle(findFile) ? TRUE : FALSE;
}
