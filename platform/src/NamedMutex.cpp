// Named mutexes shared between the processes of one user. Each name has two
// lock files in a private folder:
//   <name>.name  every process with a handle open holds a shared flock on it,
//                so "does the name exist" is "is another holder there";
//   <name>.lock  the process whose thread owns the mutex holds an exclusive
//                flock; its first byte is '1' while owned, so a process that
//                died owning it leaves '1' behind and the next owner learns
//                that the mutex was abandoned.
// Creating, opening and the last close run under one gate file, so that the
// existence check and taking the shared lock are one step for other
// processes. Within a process, threads are told apart by MutexObject.

#include "SyncInternal.h"
#include "win/utf8.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace {

using platform::detail::MutexObject;

// Keeps names of any text a plain file name inside the folder.
std::string EncodeName(const std::wstring& name) {
  std::string utf8 = platform::WideToUtf8(name);
  std::string encoded;
  for (unsigned char c : utf8) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                 c == '-' || (c == '.' && !encoded.empty());
    if (plain) {
      encoded += char(c);
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", c);
      encoded += escape;
    }
  }
  if (encoded.size() > 200) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : utf8) hash = (hash ^ c) * 1099511628211ull;
    char tail[20];
    std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(hash));
    encoded = encoded.substr(0, 150) + tail;
  }
  return encoded;
}

int OpenLockFile(const std::string& path) {
  return open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// The in-process registry of open names. Its lock also keeps threads of this
// process apart on the gate (flock does not tell them apart).
struct Registry {
  std::mutex lock;
  std::map<std::string, std::weak_ptr<MutexObject>> names;
  int gate = -1;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;  // leaked: handles close during exit
  return *registry;
}

// Holds the gate file; the registry lock must be held.
class GateGuard {
 public:
  explicit GateGuard(Registry& registry, const std::string& folder) {
    if (registry.gate < 0) registry.gate = OpenLockFile(folder + "/.gate");
    fd_ = registry.gate;
    if (fd_ >= 0) flock(fd_, LOCK_EX);
  }
  ~GateGuard() {
    if (fd_ >= 0) flock(fd_, LOCK_UN);
  }
  GateGuard(const GateGuard&) = delete;
  GateGuard& operator=(const GateGuard&) = delete;

 private:
  int fd_;
};

class NamedMutex : public MutexObject {
 public:
  NamedMutex(std::string folder, std::string key, int nameFd, int lockFd)
      : folder_(std::move(folder)), key_(std::move(key)), nameFd_(nameFd), lockFd_(lockFd) {}

  ~NamedMutex() override {
    Registry& registry = TheRegistry();
    std::lock_guard<std::mutex> guard(registry.lock);
    auto it = registry.names.find(key_);
    if (it != registry.names.end() && it->second.expired()) registry.names.erase(it);
    {
      GateGuard gate(registry, folder_);
      // Nobody else holds the name: its files can go.
      if (flock(nameFd_, LOCK_EX | LOCK_NB) == 0) {
        unlink((folder_ + "/" + key_ + ".name").c_str());
        unlink((folder_ + "/" + key_ + ".lock").c_str());
      }
    }
    close(lockFd_);
    close(nameFd_);
  }

 protected:
  bool Polled() override { return true; }

  bool ReserveProcess() override {
    if (held_) return true;
    if (flock(lockFd_, LOCK_EX | LOCK_NB) != 0) return false;
    held_ = true;
    char mark = 0;
    deadHolder_ = pread(lockFd_, &mark, 1, 0) == 1 && mark == '1';
    return true;
  }

  bool TakeProcess() override {
    Mark('1');
    bool abandoned = deadHolder_;
    deadHolder_ = false;
    return abandoned;
  }

  void ReleaseProcess(bool abandoned) override {
    if (!held_) return;
    if (!abandoned) Mark('0');
    flock(lockFd_, LOCK_UN);
    held_ = false;
  }

  void UnreserveProcess() override {
    if (!held_) return;
    flock(lockFd_, LOCK_UN);
    held_ = false;
  }

 private:
  void Mark(char mark) {
    if (pwrite(lockFd_, &mark, 1, 0) != 1) {
      // A full folder only loses the abandoned-mutex report, not the lock.
    }
  }

  const std::string folder_;
  const std::string key_;
  const int nameFd_;
  const int lockFd_;
  bool held_ = false;        // this process holds the .lock flock (GlobalLock)
  bool deadHolder_ = false;  // the flock was taken over from a dead process
};

// Someone else's folder, or one others may write to, would let them take or
// fake our locks.
std::string MakeFolder(const std::string& path) { return platform::MakePrivateFolder(path.c_str()) ? path : ""; }

enum class OpenMode { kCreate, kOpenExisting };

// Returns the object and whether the name existed before, or null.
std::shared_ptr<MutexObject> OpenName(LPCWSTR name, OpenMode mode, bool* existed) {
  std::string folder = platform::NamedObjectFolder();
  if (folder.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  std::string key = EncodeName(name);
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> guard(registry.lock);
  auto known = registry.names.find(key);
  if (known != registry.names.end()) {
    if (auto object = known->second.lock()) {
      *existed = true;
      return object;
    }
  }
  GateGuard gate(registry, folder);
  std::string base = folder + "/" + key;
  int nameFd = OpenLockFile(base + ".name");
  if (nameFd < 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  *existed = flock(nameFd, LOCK_EX | LOCK_NB) != 0;
  if (!*existed && mode == OpenMode::kOpenExisting) {
    unlink((base + ".name").c_str());
    close(nameFd);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  int lockFd = OpenLockFile(base + ".lock");
  if (lockFd < 0) {
    close(nameFd);
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  // A new name starts clean, whatever its last holder left in the file.
  if (!*existed && ftruncate(lockFd, 0) != 0) {
  }
  flock(nameFd, LOCK_SH);
  auto object = std::make_shared<NamedMutex>(folder, key, nameFd, lockFd);
  registry.names[key] = object;
  return object;
}

}  // namespace

namespace platform {

std::string NamedObjectFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    std::string folder = MakeFolder(std::string(runtime) + "/vantrel");
    if (!folder.empty()) return folder;
  }
  // Without a runtime folder, one of our own under the temporary folder the
  // user chose.
  const char* temporary = std::getenv("TMPDIR");
  const std::string base = temporary && temporary[0] == '/' ? temporary : "/tmp";
  return MakeFolder(base + "/vantrel-" + std::to_string(getuid()));
}

namespace detail {

HANDLE CreateNamedMutex(BOOL initialOwner, LPCWSTR name) {
  bool existed = false;
  std::shared_ptr<MutexObject> object = OpenName(name, OpenMode::kCreate, &existed);
  if (!object) return nullptr;
  if (initialOwner && !existed) {
    std::unique_lock<std::mutex> lock(GlobalLock());
    WaitAccess::Wait({object}, false, SteadyClock::now(), nullptr, lock);
  }
  HANDLE handle = InsertHandle(object);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace detail
}  // namespace platform

HANDLE WINAPI OpenMutexW(DWORD, BOOL, LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool existed = false;
  std::shared_ptr<MutexObject> object = OpenName(name, OpenMode::kOpenExisting, &existed);
  if (!object) return nullptr;
  HANDLE handle = platform::InsertHandle(object);
  SetLastError(ERROR_SUCCESS);
  return handle;
}
