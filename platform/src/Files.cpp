/*
 * Implements the Windows file calls, and helpers for streams, locked rewrites and private folders,
 * on top of POSIX descriptors. Windows share modes are emulated inside the process by a table of
 * open files keyed by device and inode, which opens enter and deletes, renames and copies consult.
 * CreateFileW checks the table, records the open and wraps the descriptor in a FileObject behind a
 * handle; destroying that object takes the record out again. One mutex guards the table and is
 * held across a check and the action it allows, so functions that lock it themselves must not be
 * called with it held. New contents are written to a temporary file beside the target and renamed
 * over it, so readers see the old file or the new one, not a half-written one.
 */
#include "FilesInternal.h"

#include "win/utf8.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace platform {

namespace {

// What an open of a file may do, in the platform's share-mode sense.
enum AccessBits : DWORD { kRead = 1, kWrite = 2, kDelete = 4 };
// Used for actions that deny others nothing, such as a delete or a copy's read. It makes the
// second test in Allows pass, so only the share modes of the existing opens decide.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// An inode number is unique only within its device, so both are compared. Hard links and different
// spellings of a path give the same id.
struct FileId {
  dev_t device;
  ino_t inode;
  bool operator==(const FileId& other) const { return device == other.device && inode == other.inode; }
};

FileId IdOf(const struct stat& info) { return FileId{info.st_dev, info.st_ino}; }

struct OpenEntry {
  FileId file;
  DWORD access;
  DWORD share;
};

// This process's open files, by identity rather than name, so a file stays
// "open" whatever path reaches it.
class OpenFiles {
 public:
  // Callers hold lock() across the check and the action it guards.
  std::mutex& lock() { return lock_; }

  // True when a new open with `access` and `share` is compatible with every
  // open of the file, as the platform decides it.
  bool Allows(const FileId& file, DWORD access, DWORD share) const {
    // The test runs both ways: the earlier open must share what the new one wants, and the new one
    // must share what the earlier one already has. A reader that shares only reading therefore
    // blocks a later writer.
    for (const auto& entry : entries_) {
      const OpenEntry& open = entry.second;
      if (!(open.file == file)) continue;
      if (!Covers(open.share, access) || !Covers(share, open.access)) return false;
    }
    return true;
  }
  // The caller holds lock(). Ids start at 1 because next_ is raised first, which leaves 0 free to
  // mean "no mark".
  unsigned long long Add(const FileId& file, DWORD access, DWORD share) {
    unsigned long long id = ++next_;
    entries_.emplace(id, OpenEntry{file, access, share});
    return id;
  }
  // Takes the lock itself, so the caller must not hold it. An unknown id, 0 included, does
  // nothing. When the last open of a file ends, its parked descriptors are closed as well.
  void Remove(unsigned long long id) {
    std::vector<int> closing;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto it = entries_.find(id);
      if (it == entries_.end()) return;
      FileId file = it->second.file;
      entries_.erase(it);
      if (!IsOpen(file)) closing = TakeParked(file);
    }
    for (int fd : closing) close(fd);
  }
  // Closing any descriptor of a file drops every POSIX lock the process
  // holds on it, SQLite's included: while the file is open elsewhere in the
  // process, our descriptors of it are closed only once the last open ends.
  void Close(int fd, const FileId& file) {
    std::lock_guard<std::mutex> guard(lock_);
    CloseLocked(fd, file);
  }
  // For callers that already hold lock(); the mutex is not recursive, so calling Close there would
  // deadlock. A parked descriptor stays open until Remove ends the file's last open.
  void CloseLocked(int fd, const FileId& file) {
    if (IsOpen(file)) {
      parked_.emplace_back(file, fd);
    } else {
      close(fd);
    }
  }

 private:
  // Each access bit needs its share bit. Access kRead | kWrite against FILE_SHARE_READ fails on
  // the write part, while access 0 is covered by any share mode.
  static bool Covers(DWORD share, DWORD access) {
    return (!(access & kRead) || (share & FILE_SHARE_READ)) && (!(access & kWrite) || (share & FILE_SHARE_WRITE)) &&
           (!(access & kDelete) || (share & FILE_SHARE_DELETE));
  }
  bool IsOpen(const FileId& file) const {
    for (const auto& entry : entries_) {
      if (entry.second.file == file) return true;
    }
    return false;
  }
  std::vector<int> TakeParked(const FileId& file) {
    std::vector<int> fds;
    for (auto it = parked_.begin(); it != parked_.end();) {
      if (it->first == file) {
        fds.push_back(it->second);
        it = parked_.erase(it);
      } else {
        ++it;
      }
    }
    return fds;
  }
  std::mutex lock_;
  std::unordered_map<unsigned long long, OpenEntry> entries_;
  // Descriptors whose closing is put off; one file may have several.
  std::vector<std::pair<FileId, int>> parked_;
  unsigned long long next_ = 0;
};

// Leaked: never-joined threads may close files while static destructors run.
OpenFiles& Opens() {
  static OpenFiles* opens = new OpenFiles;
  return *opens;
}

// Deleting, renaming or replacing needs every open of the file to share
// deletion. Caller holds Opens().lock().
bool MayRemove(const std::string& nativePath) {
  struct stat info;
  // A name that cannot be looked up has no open to respect, so the answer is yes and the call that
  // follows reports the real error.
  if (stat(nativePath.c_str(), &info) != 0) return true;
  return Opens().Allows(IdOf(info), kDelete, kShareAll);
}

// Returns FALSE so that a caller can set the error and leave in one statement.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The C library's mark of an open stream, for FClose.
std::mutex streamLock;
std::map<FILE*, unsigned long long>& StreamMarks() {
  static auto* marks = new std::map<FILE*, unsigned long long>;
  return *marks;
}

// Enters a descriptor opened elsewhere as a reader and writer that does not share deletion, so
// deletes and renames through this layer are refused while it is open. Returns 0 when the
// descriptor cannot be examined.
unsigned long long MarkFd(int fd) {
  struct stat info;
  if (fd < 0 || fstat(fd, &info) != 0) return 0;
  std::lock_guard<std::mutex> guard(Opens().lock());
  return Opens().Add(IdOf(info), kRead | kWrite, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

// Closes a descriptor we opened ourselves, see OpenFiles::Close.
void CloseOwn(int fd) {
  struct stat info;
  if (fstat(fd, &info) == 0) {
    Opens().Close(fd, IdOf(info));
  } else {
    close(fd);
  }
}

struct FileObject : KernelObject {
  FileObject(int fd, DWORD access, unsigned long long mark) : fd(fd), access(access), mark(mark) {}
  ~FileObject() override {
    // The object's own mark goes first; otherwise CloseOwn would find the file still open and park
    // the descriptor.
    Opens().Remove(mark);
    CloseOwn(fd);
  }
  int fd;
  DWORD access;
  unsigned long long mark;
};

// The open file behind a handle, when it was opened with `needed` access.
std::shared_ptr<FileObject> LookupFile(HANDLE handle, DWORD needed = 0) {
  auto file = LookupHandleAs<FileObject>(handle);
  if (!file) {
    SetLastError(ERROR_INVALID_HANDLE);
  } else if ((file->access & needed) != needed) {
    SetLastError(ERROR_ACCESS_DENIED);
    file.reset();
  }
  return file;
}

// Rights outside these groups leave the result at 0. Such an open, for example one made to query
// attributes, conflicts with no share mode.
DWORD AccessFrom(DWORD desired) {
  DWORD access = 0;
  if (desired & (GENERIC_READ | GENERIC_ALL | FILE_READ_DATA)) access |= kRead;
  if (desired & (GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA | FILE_APPEND_DATA)) access |= kWrite;
  if (desired & (DELETE | GENERIC_ALL)) access |= kDelete;
  return access;
}

// write may take only part of the data, so it goes on from where the last call stopped. On failure
// errno is left for the caller, and some data may already be written.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Gives "/tmp" for "/tmp/x", "/" for "/x" and "." for "x", so the result can be opened or joined
// in each case.
std::string FolderOf(const std::string& nativePath) {
  auto slash = nativePath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : nativePath.substr(0, slash);
}

std::string BaseOf(const std::string& nativePath) {
  auto slash = nativePath.rfind('/');
  return slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
}

// Reads from the current position to the end.
bool ReadAll(int fd, std::string* contents) {
  contents->clear();
  char buffer[1 << 14];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailFromErrno();
    if (n == 0) return true;
    contents->append(buffer, static_cast<size_t>(n));
  }
}

// A fresh temporary file beside `nativePath`; its fd and name.
int MakeTempBeside(const std::string& nativePath, std::string* tempName) {
  // In the same folder, so the later rename stays within one file system and is atomic. For
  // "/d/log" the pattern is "/d/.log.XXXXXX", and mkostemp fills in the last six letters.
  std::string pattern = FolderOf(nativePath) + "/." + BaseOf(nativePath) + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  int fd = mkostemp(buffer.data(), O_CLOEXEC);
  if (fd >= 0) *tempName = buffer.data();
  return fd;
}

// rename(2) without replacing an existing target.
int RenameNoReplace(const std::string& from, const std::string& to) {
  // The kernel checks and renames in one step, so a target created by another process in between
  // is not overwritten.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without the flag: a hard link fails on an existing name.
  if (link(from.c_str(), to.c_str()) != 0) return -1;
  unlink(from.c_str());
  return 0;
}

// Copies the contents of `fromFd` into a temporary file beside `to` and
// renames it there. Sets the last error and returns false on failure.
bool CopyInto(int fromFd, mode_t mode, const std::string& to, bool replace) {
  std::string temp;
  int toFd = MakeTempBeside(to, &temp);
  if (toFd < 0) return FailFromErrno(to);
  std::vector<char> buffer(1 << 16);
  bool ok = true;
  for (;;) {
    ssize_t n = read(fromFd, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!WriteAll(toFd, buffer.data(), static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  int savedErrno = errno;
  // mkostemp creates the file for the owner alone; this gives it the source's permissions. The
  // mask removes the file-type bits that st_mode also carries.
  fchmod(toFd, mode & 07777);
  // Some file systems report a failed write only at close, so the copy counts as good only after
  // this. An earlier error is kept in preference to this one.
  if (close(toFd) != 0 && ok) {
    ok = false;
    savedErrno = errno;
  }
  if (!ok) {
    unlink(temp.c_str());
    SetLastError(ErrorFromErrno(savedErrno, to));
    return false;
  }
  // Locked only for the check and the rename, so a long copy does not hold up other file calls.
  std::lock_guard<std::mutex> guard(Opens().lock());
  if (replace && !MayRemove(to)) {
    unlink(temp.c_str());
    return Fail(ERROR_SHARING_VIOLATION);
  }
  int rc = replace ? rename(temp.c_str(), to.c_str()) : RenameNoReplace(temp, to);
  if (rc != 0) {
    int error = errno;
    unlink(temp.c_str());
    // An existing target is reported as ERROR_FILE_EXISTS, where ErrorFromErrno would give
    // ERROR_ALREADY_EXISTS.
    SetLastError(error == EEXIST ? ERROR_FILE_EXISTS : ErrorFromErrno(error, to));
    return false;
  }
  return true;
}

}  // namespace

DWORD ErrorFromErrno(int error, const std::string& nativePath) {
  switch (error) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: {
      struct stat info;
      std::string folder = FolderOf(nativePath);
      // ENOENT does not say which part is missing, so the parent is looked up. For "/a/b/c.txt"
      // the path is not found if "/a/b" is missing; if it is there, the file is not found. An
      // empty path gives the latter.
      if (!nativePath.empty() && (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))) return ERROR_PATH_NOT_FOUND;
      return ERROR_FILE_NOT_FOUND;
    }
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF: return ERROR_INVALID_HANDLE;
    default: return ERROR_ACCESS_DENIED;
  }
}

// Reads errno, so it has to come right after the failed call, before anything that could change
// it.
BOOL FailFromErrno(const std::string& nativePath) { return Fail(ErrorFromErrno(errno, nativePath)); }

FILETIME FileTimeFromTimespec(const struct timespec& time) {
  // 100-ns ticks since 1601-01-01.
  constexpr uint64_t kEpochDelta = 116444736000000000ull;
  // The epoch itself gives 116444736000000000 ticks, and one second later adds 10000000.
  // Nanoseconds are cut down to whole ticks, so 250 becomes 2. For times before 1970 the unsigned
  // arithmetic wraps around and still gives the right sum.
  uint64_t ticks = kEpochDelta + static_cast<uint64_t>(time.tv_sec) * 10000000ull + static_cast<uint64_t>(time.tv_nsec) / 100;
  return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

DWORD AttributesFromStat(const struct stat& info) {
  DWORD attributes = 0;
  if (S_ISDIR(info.st_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
  // Read-only depends on the owner's write bit alone, whoever is asking.
  if (!(info.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL is valid only by itself, so it is used when no other attribute applies.
  return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

// Takes a plain C string and allocates nothing, as FilterCreateFolder calls it from crash filters.
// True means a folder of this user that group and others cannot enter, whether new or already
// there.
bool MakePrivateFolder(const char* nativePath) {
  if (mkdir(nativePath, kPrivateFolderMode) != 0 && errno != EEXIST) return false;
  struct stat info;
  // lstat does not follow a link, so a symbolic link in the folder's place is refused even when it
  // leads to a suitable folder.
  return lstat(nativePath, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
         (info.st_mode & 077) == 0;
}

bool CreateFolders(const std::string& nativePath) {
  struct stat info;
  if (nativePath.empty()) return false;
  if (stat(nativePath.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
  std::string parent = FolderOf(nativePath);
  // Parents come first, from the top down. The recursion ends at a folder that exists, at "/" or
  // at ".".
  if (parent != nativePath && parent != "." && parent != "/" && !CreateFolders(parent)) return false;
  if (mkdir(nativePath.c_str(), kPrivateFolderMode) == 0) return true;
  // Another thread or process may have made the folder in the meantime. A trailing slash also
  // leads here: for "a/b/" the parent "a/b" is created first, and mkdir then finds it existing.
  return errno == EEXIST && stat(nativePath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool ReadWholeFile(const std::string& nativePath, std::string* contents) {
  int fd = open(nativePath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailFromErrno(nativePath);
  bool ok = ReadAll(fd, contents);
  close(fd);
  return ok;
}

// edit gets the current contents and returns true to have its changes saved. Returning false
// leaves the file as it was, and the call still succeeds. Since edit runs under an exclusive
// flock, it must not rewrite the same file itself, or it would wait for its own lock.
bool RewriteFileLocked(const std::string& nativePath, const std::function<bool(std::string&)>& edit) {
  for (;;) {
    struct stat before;
    // Remembered so that an empty file created just below to have something to lock can be removed
    // again if edit declines.
    bool existed = stat(nativePath.c_str(), &before) == 0;
    int fd = open(nativePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kPrivateFileMode);
    if (fd < 0) return FailFromErrno(nativePath);
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    // A writer that held the lock before us may have renamed a new file over
    // the one we locked: start again on the current one.
    struct stat locked, current;
    if (fstat(fd, &locked) != 0 || stat(nativePath.c_str(), &current) != 0 || !(IdOf(locked) == IdOf(current))) {
      close(fd);
      continue;
    }
    std::string contents;
    bool ok = ReadAll(fd, &contents);
    if (!ok) {
      close(fd);
      return false;
    }
    if (!edit(contents)) {
      if (!existed && locked.st_size == 0) unlink(nativePath.c_str());
      close(fd);
      return true;
    }
    std::string temp;
    int out = MakeTempBeside(nativePath, &temp);
    ok = out >= 0 && WriteAll(out, contents.data(), contents.size());
    int savedErrno = errno;
    if (out >= 0) {
      // The replacement is a new file, so the permissions of the old one are carried over.
      fchmod(out, locked.st_mode & 07777);
      if (close(out) != 0 && ok) {
        ok = false;
        savedErrno = errno;
      }
    }
    // Renamed while the old file is still locked. Waiting writers then get a lock on a replaced
    // file, notice the different inode and start again.
    if (ok && rename(temp.c_str(), nativePath.c_str()) != 0) {
      ok = false;
      savedErrno = errno;
    }
    if (!ok) {
      if (out >= 0) unlink(temp.c_str());
      SetLastError(ErrorFromErrno(savedErrno, nativePath));
    }
    // Closing the descriptor releases the lock, so it comes after the rename and the cleanup.
    close(fd);
    return ok;
  }
}

// Works out the open flags from the mode itself, so a new file gets kPrivateFileMode. fdopen
// neither creates nor truncates, which is why O_CREAT and O_TRUNC must be set here. On failure it
// returns null with the reason in errno, not in the last error.
FILE* FOpen(std::string_view utf8Path, const char* mode) {
  // fopen would create files readable by everyone the umask lets through.
  int flags = O_CLOEXEC;
  const bool both = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r': flags |= both ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (both ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags |= (both ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: errno = EINVAL; return nullptr;
  }
  if (std::strchr(mode, 'x')) flags |= O_EXCL;
  int fd = open(NativePath(utf8Path).c_str(), flags, kPrivateFileMode);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, mode);
  if (!stream) {
    close(fd);
    return nullptr;
  }
  unsigned long long mark = MarkFd(fileno(stream));
  // The table's lock was already released inside MarkFd. The two mutexes are not held together, so
  // their order cannot cause a deadlock.
  std::lock_guard<std::mutex> guard(streamLock);
  StreamMarks()[stream] = mark;
  return stream;
}

FILE* FOpen(std::wstring_view path, const char* mode) { return FOpen(std::string_view(WideToUtf8(path)), mode); }

int FClose(FILE* stream) {
  if (!stream) return EOF;
  unsigned long long mark = 0;
  {
    // The entry goes before fclose: once the stream is freed, another thread's FOpen may get the
    // same address, and a later erase would remove that stream's mark.
    std::lock_guard<std::mutex> guard(streamLock);
    auto it = StreamMarks().find(stream);
    if (it != StreamMarks().end()) {
      mark = it->second;
      StreamMarks().erase(it);
    }
  }
  int rc = fclose(stream);
  if (mark) Opens().Remove(mark);
  return rc;
}

bool MarkOwnProgram(std::wstring_view path, FileStamp* stamp) {
  // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from hanging on a named pipe
  // until the type can be checked.
  const int fd = open(NativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FailFromErrno();
  struct stat info;
  // Type, owner and mode are handled through the descriptor, so they concern one file even if its
  // name is moved meanwhile. The second fstat takes the stamp after the change of mode.
  const bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid() &&
                  fchmod(fd, 0700) == 0 && fstat(fd, &info) == 0;
  close(fd);
  if (!ok) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  if (stamp) {
    stamp->size = static_cast<unsigned long long>(info.st_size);
    // Nanoseconds since 1970 in one number, so two stamps can be compared directly.
    stamp->modified = static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec;
  }
  return true;
}

bool IsOwnFileInPrivateFolder(std::wstring_view path, std::wstring_view folder) {
  std::string base = NativePath(folder);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  const std::string native = NativePath(path);
  // The path must continue with a slash and at least one character after the folder. With the
  // folder "/tmp/x", "/tmp/x/a" passes, while "/tmp/xy" and "/tmp/x/" do not.
  if (base.empty() || native.size() <= base.size() + 1 || native.compare(0, base.size(), base) != 0 ||
      native[base.size()] != '/')
    return false;
  const std::string name = native.substr(base.size() + 1);
  // Only a direct child counts; a further slash or ".." could lead out of the folder.
  if (name.find('/') != std::string::npos || name == "." || name == "..") return false;
  const int directory = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (directory < 0) return false;
  struct stat info;
  bool ok = fstat(directory, &info) == 0 && info.st_uid == geteuid() && (info.st_mode & 077) == 0;
  // Opened relative to the folder's descriptor, so the file is looked up in the very folder just
  // checked, even if its path now leads elsewhere.
  const int fd = ok ? openat(directory, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC) : -1;
  close(directory);
  ok = fd >= 0 && fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid();
  if (fd >= 0) close(fd);
  return ok;
}

OpenFileMark::OpenFileMark(std::wstring_view path) { MarkNative(NativePath(path)); }
OpenFileMark::OpenFileMark(std::string_view utf8Path) { MarkNative(NativePath(utf8Path)); }
OpenFileMark::OpenFileMark(int fd) : id_(MarkFd(fd)) {}

void OpenFileMark::MarkNative(const std::string& nativePath) {
  struct stat info;
  // A file that does not exist leaves no mark, and the destructor then has nothing to remove.
  if (stat(nativePath.c_str(), &info) != 0) return;
  std::lock_guard<std::mutex> guard(Opens().lock());
  id_ = Opens().Add(IdOf(info), kRead | kWrite, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

OpenFileMark::~OpenFileMark() {
  if (id_) Opens().Remove(id_);
}

// Leaves the source with 0, so a mark is removed once, by its last holder.
OpenFileMark::OpenFileMark(OpenFileMark&& other) noexcept : id_(other.id_) { other.id_ = 0; }

OpenFileMark& OpenFileMark::operator=(OpenFileMark&& other) noexcept {
  if (this != &other) {
    // The mark held so far ends before the new one is taken over; the self-assignment test keeps
    // an object from ending its own mark.
    if (id_) Opens().Remove(id_);
    id_ = other.id_;
    other.id_ = 0;
  }
  return *this;
}

}  // namespace platform

using platform::Fail;
using platform::FailFromErrno;
using platform::NativePath;
using platform::Opens;

namespace {

// The open(2) flags of an access, a creation disposition and the flags.
int OpenFlags(DWORD access, DWORD creationDisposition, DWORD flagsAndAttributes) {
  int flags = O_CLOEXEC | O_NOCTTY;
  bool read = access & platform::kRead, write = access & platform::kWrite;
  // Without write access the file is opened read-only, even if reading was not asked for, since
  // open(2) has no mode for neither.
  flags |= write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY;
  // O_TRUNC is not set for any disposition, because CreateFileW may empty the file only after the
  // share check. OPEN_EXISTING and TRUNCATE_EXISTING add no flag, so a missing file makes the open
  // fail.
  if (creationDisposition == CREATE_NEW) flags |= O_CREAT | O_EXCL;
  if (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS) flags |= O_CREAT;
  if (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) flags |= O_DSYNC;
  return flags;
}

}  // namespace

HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE) {
  if (!fileName || !*fileName || creationDisposition < CREATE_NEW || creationDisposition > TRUNCATE_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  DWORD access = platform::AccessFrom(desiredAccess);
  if (creationDisposition == TRUNCATE_EXISTING && !(access & platform::kWrite)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string path = NativePath(fileName);
  int flags = OpenFlags(access, creationDisposition, flagsAndAttributes);

  // Held from the lookup until the open is recorded; otherwise two threads could both pass the
  // share check with modes that exclude each other.
  std::lock_guard<std::mutex> guard(Opens().lock());
  struct stat before;
  bool existed = stat(path.c_str(), &before) == 0;
  if (existed && S_ISDIR(before.st_mode) && !(flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  // open(2) refuses a folder for writing, so a folder is opened read-only whatever was asked for,
  // and the creation flags go.
  if (existed && S_ISDIR(before.st_mode)) flags = (flags & ~(O_WRONLY | O_RDWR | O_CREAT | O_EXCL)) | O_RDONLY;
  int fd = open(path.c_str(), flags, platform::kPrivateFileMode);
  if (fd < 0) {
    SetLastError(errno == EEXIST ? ERROR_FILE_EXISTS : platform::ErrorFromErrno(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  struct stat info;
  fstat(fd, &info);
  // Checked on the file actually opened, and before any truncation.
  if (!Opens().Allows(platform::IdOf(info), access, shareMode)) {
    // The lock is already held, hence the Locked form. The refusal means the file is open
    // elsewhere in the process, so the descriptor is parked and not closed.
    Opens().CloseLocked(fd, platform::IdOf(info));
    SetLastError(ERROR_SHARING_VIOLATION);
    return INVALID_HANDLE_VALUE;
  }
  bool truncate = existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == TRUNCATE_EXISTING);
  if (truncate && ftruncate(fd, 0) != 0) {
    // Saved first, because closing the descriptor may change errno.
    int error = errno;
    Opens().CloseLocked(fd, platform::IdOf(info));
    SetLastError(platform::ErrorFromErrno(error, path));
    return INVALID_HANDLE_VALUE;
  }
  unsigned long long mark = Opens().Add(platform::IdOf(info), access, shareMode);
  HANDLE handle = platform::InsertHandle(std::make_shared<platform::FileObject>(fd, access, mark));
  bool reportsExisting = existed && (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS);
  // The last error is set on success too: callers tell from ERROR_ALREADY_EXISTS that
  // CREATE_ALWAYS or OPEN_ALWAYS found a file.
  SetLastError(reportsExisting ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL WINAPI ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED) {
  if (bytesRead) *bytesRead = 0;
  auto file = platform::LookupFile(handle, platform::kRead);
  if (!file) return FALSE;
  DWORD done = 0;
  char* out = static_cast<char*>(buffer);
  // Continues after short reads, so fewer bytes than asked for mean the end of the file. At the
  // end the call succeeds with a count of 0.
  while (done < bytesToRead) {
    ssize_t n = read(file->fd, out + done, bytesToRead - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return FailFromErrno();
    if (n == 0) break;
    done += static_cast<DWORD>(n);
  }
  if (bytesRead) *bytesRead = done;
  return TRUE;
}

BOOL WINAPI WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED) {
  if (bytesWritten) *bytesWritten = 0;
  auto file = platform::LookupFile(handle, platform::kWrite);
  if (!file) return FALSE;
  if (!platform::WriteAll(file->fd, static_cast<const char*>(buffer), bytesToWrite)) return FailFromErrno();
  if (bytesWritten) *bytesWritten = bytesToWrite;
  return TRUE;
}

BOOL WINAPI SetFilePointerEx(HANDLE handle, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod) {
  auto file = platform::LookupFile(handle);
  if (!file) return FALSE;
  static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // Checked before moveMethod is used as an index into kWhence.
  if (moveMethod > FILE_END) return Fail(ERROR_INVALID_PARAMETER);
  off_t base = moveMethod == FILE_BEGIN ? 0 : lseek(file->fd, 0, kWhence[moveMethod]);
  if (base < 0) return FailFromErrno();
  // The target is worked out first so that a negative one gets its own error. In a 100-byte file,
  // FILE_END with -30 gives 100 - 30 = 70, while -130 gives -30 and fails.
  if (base + distance.QuadPart < 0) return Fail(ERROR_NEGATIVE_SEEK);
  off_t position = lseek(file->fd, base + distance.QuadPart, SEEK_SET);
  if (position < 0) return FailFromErrno();
  if (newPosition) newPosition->QuadPart = position;
  return TRUE;
}

DWORD WINAPI SetFilePointer(HANDLE handle, LONG distance, PLONG distanceHigh, DWORD moveMethod) {
  LARGE_INTEGER move;
  // Without the high part the distance is a signed 32-bit value.
  move.QuadPart = distanceHigh ? static_cast<LONGLONG>((static_cast<ULONGLONG>(static_cast<DWORD>(*distanceHigh)) << 32) |
                                                      static_cast<DWORD>(distance))
                               : distance;
  LARGE_INTEGER position;
  if (!SetFilePointerEx(handle, move, &position, moveMethod)) return INVALID_SET_FILE_POINTER;
  if (distanceHigh) *distanceHigh = position.u.HighPart;
  // INVALID_SET_FILE_POINTER can also be the low half of a valid position, so callers need the
  // last error to tell success from failure.
  SetLastError(ERROR_SUCCESS);
  return position.u.LowPart;
}

BOOL WINAPI GetFileSizeEx(HANDLE handle, PLARGE_INTEGER fileSize) {
  auto file = platform::LookupFile(handle);
  if (!file) return FALSE;
  struct stat info;
  if (fstat(file->fd, &info) != 0) return FailFromErrno();
  fileSize->QuadPart = info.st_size;
  return TRUE;
}

DWORD WINAPI GetFileSize(HANDLE handle, LPDWORD fileSizeHigh) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(handle, &size)) return INVALID_FILE_SIZE;
  if (fileSizeHigh) *fileSizeHigh = static_cast<DWORD>(size.u.HighPart);
  // As in SetFilePointer, a valid low half may equal the error value, and the cleared last error
  // tells them apart.
  SetLastError(ERROR_SUCCESS);
  return size.u.LowPart;
}

BOOL WINAPI FlushFileBuffers(HANDLE handle) {
  auto file = platform::LookupFile(handle);
  if (!file) return FALSE;
  return fsync(file->fd) == 0 ? TRUE : FailFromErrno();
}

BOOL WINAPI SetEndOfFile(HANDLE handle) {
  auto file = platform::LookupFile(handle, platform::kWrite);
  if (!file) return FALSE;
  // The file ends at the current position: it is cut if it was longer and filled with zeros if it
  // was shorter.
  off_t position = lseek(file->fd, 0, SEEK_CUR);
  if (position < 0 || ftruncate(file->fd, position) != 0) return FailFromErrno();
  return TRUE;
}

BOOL WINAPI DeleteFileW(LPCWSTR fileName) {
  if (!fileName) return Fail(ERROR_INVALID_PARAMETER);
  std::string path = NativePath(fileName);
  std::lock_guard<std::mutex> guard(Opens().lock());
  struct stat info;
  // lstat looks at the name itself, so a link to a folder is not taken for a folder; unlink
  // removes the link and not its target.
  if (lstat(path.c_str(), &info) != 0) return FailFromErrno(path);
  if (S_ISDIR(info.st_mode)) return Fail(ERROR_ACCESS_DENIED);
  if (!platform::MayRemove(path)) return Fail(ERROR_SHARING_VIOLATION);
  return unlink(path.c_str()) == 0 ? TRUE : FailFromErrno(path);
}

BOOL WINAPI CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists) {
  if (!existingFileName || !newFileName) return Fail(ERROR_INVALID_PARAMETER);
  std::string from = NativePath(existingFileName), to = NativePath(newFileName);
  int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailFromErrno(from);
  struct stat info, target;
  fstat(fd, &info);
  bool targetExists = stat(to.c_str(), &target) == 0;
  DWORD error = ERROR_SUCCESS;
  if (S_ISDIR(info.st_mode) || (targetExists && S_ISDIR(target.st_mode))) {
    error = ERROR_ACCESS_DENIED;
  } else if (targetExists && failIfExists) {
    error = ERROR_FILE_EXISTS;
  } else if (targetExists && platform::IdOf(info) == platform::IdOf(target)) {
    error = ERROR_SHARING_VIOLATION;  // the source is open for reading
  } else {
    // Ends with this block, because CopyInto takes the same lock later and the mutex is not
    // recursive.
    std::lock_guard<std::mutex> guard(Opens().lock());
    if (!Opens().Allows(platform::IdOf(info), platform::kRead, platform::kShareAll)) error = ERROR_SHARING_VIOLATION;
  }
  if (error != ERROR_SUCCESS) {
    platform::CloseOwn(fd);
    return Fail(error);
  }
  // With failIfExists set, a target that appears after the test above still makes the final rename
  // fail.
  bool ok = platform::CopyInto(fd, info.st_mode, to, !failIfExists);
  platform::CloseOwn(fd);
  return ok ? TRUE : FALSE;
}

BOOL WINAPI MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags) {
  if (!existingFileName || !newFileName) return Fail(ERROR_INVALID_PARAMETER);
  std::string from = NativePath(existingFileName), to = NativePath(newFileName);
  bool replace = flags & MOVEFILE_REPLACE_EXISTING;
  struct stat info, target;
  {
    std::lock_guard<std::mutex> guard(Opens().lock());
    if (lstat(from.c_str(), &info) != 0) return FailFromErrno(from);
    bool targetExists = lstat(to.c_str(), &target) == 0;
    // Renaming a file to its own name is no conflict, so it needs neither the replace flag nor the
    // test of the target.
    bool sameFile = targetExists && platform::IdOf(info) == platform::IdOf(target);
    if (targetExists && !sameFile) {
      if (!replace) return Fail(ERROR_ALREADY_EXISTS);
      if (S_ISDIR(target.st_mode) || S_ISDIR(info.st_mode)) return Fail(ERROR_ACCESS_DENIED);
      if (!platform::MayRemove(to)) return Fail(ERROR_SHARING_VIOLATION);
    }
    if (!platform::MayRemove(from)) return Fail(ERROR_SHARING_VIOLATION);
    int rc = replace || sameFile ? rename(from.c_str(), to.c_str()) : platform::RenameNoReplace(from, to);
    if (rc == 0) return TRUE;
    if (errno == EEXIST) return Fail(ERROR_ALREADY_EXISTS);
    // Only a regular file is moved by copying, and only when the caller allows it; a folder cannot
    // move to another file system this way.
    if (errno != EXDEV || !(flags & MOVEFILE_COPY_ALLOWED) || !S_ISREG(info.st_mode)) return FailFromErrno(to);
  }
  // Another file system: copy, then remove the original, as the platform
  // does across volumes.
  int fd = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return FailFromErrno(from);
  bool ok = platform::CopyInto(fd, info.st_mode, to, replace);
  platform::CloseOwn(fd);
  if (!ok) return FALSE;
  // The lock was free during the copy, so the original may have been opened since and is checked
  // again before it is removed.
  std::lock_guard<std::mutex> guard(Opens().lock());
  if (!platform::MayRemove(from)) return Fail(ERROR_SHARING_VIOLATION);
  unlink(from.c_str());
  return TRUE;
}

BOOL WINAPI MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName) {
  return MoveFileExW(existingFileName, newFileName, MOVEFILE_COPY_ALLOWED);
}

BOOL WINAPI CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES) {
  if (!pathName || !*pathName) return Fail(ERROR_PATH_NOT_FOUND);
  std::string path = NativePath(pathName);
  // Creates one level only, unlike CreateFolders, and an existing folder is an error: EEXIST
  // becomes ERROR_ALREADY_EXISTS.
  return mkdir(path.c_str(), platform::kPrivateFolderMode) == 0 ? TRUE : FailFromErrno(path);
}

BOOL WINAPI RemoveDirectoryW(LPCWSTR pathName) {
  if (!pathName || !*pathName) return Fail(ERROR_PATH_NOT_FOUND);
  std::string path = NativePath(pathName);
  if (rmdir(path.c_str()) == 0) return TRUE;
  // rmdir on a file gives ENOTDIR, which gets its own code here because ErrorFromErrno would
  // report a path not found.
  return errno == ENOTDIR ? Fail(ERROR_DIRECTORY) : FailFromErrno(path);
}

DWORD WINAPI GetFileAttributesW(LPCWSTR fileName) {
  WIN32_FILE_ATTRIBUTE_DATA data;
  return GetFileAttributesExW(fileName, GetFileExInfoStandard, &data) ? data.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

BOOL WINAPI GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS infoLevel, LPVOID fileInformation) {
  if (!fileName || !*fileName || infoLevel != GetFileExInfoStandard || !fileInformation) return Fail(ERROR_INVALID_PARAMETER);
  std::string path = NativePath(fileName);
  struct stat info;
  if (stat(path.c_str(), &info) != 0) return FailFromErrno(path);
  auto* data = static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(fileInformation);
  data->dwFileAttributes = platform::AttributesFromStat(info);
  data->ftCreationTime = platform::FileTimeFromTimespec(info.st_ctim);
  data->ftLastAccessTime = platform::FileTimeFromTimespec(info.st_atim);
  data->ftLastWriteTime = platform::FileTimeFromTimespec(info.st_mtim);
  // Folders report 0, since the st_size of a folder depends on the file system. The size is then
  // split in two: 5368709120 bytes give a high part of 1 and a low part of 1073741824.
  uint64_t size = S_ISDIR(info.st_mode) ? 0 : static_cast<uint64_t>(info.st_size);
  data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data->nFileSizeLow = static_cast<DWORD>(size);
  return TRUE;
}
