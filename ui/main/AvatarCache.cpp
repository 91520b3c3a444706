#include "ui/main/AvatarCache.h"

#include <chrono>
#include <mutex>
#include <unordered_map>

#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "brixasdk/BrixaSDK.h"
#include "datacenter/DataCenter.h"
#include "model/NoticeMessages.h"

namespace {

constexpr wchar_t kOfflineSuffix[] = L"_offline";
// 100-ns steps of FILETIME.
constexpr ULONGLONG kSecond = 10000000ULL;
// FILETIME of the Unix epoch.
constexpr ULONGLONG kUnixEpoch = 116444736000000000ULL;

// Names compared as the platform's directory search compares them.
std::wstring Folded(const std::wstring& text) {
  std::wstring folded(text);
  for (wchar_t& c : folded)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
  return folded;
}

ULONGLONG Now() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return kUnixEpoch + static_cast<ULONGLONG>(std::chrono::duration_cast<std::chrono::microseconds>(since).count()) * 10;
}

// The Avatar folder's listing, kept while the folder's modification time
// stays the same: the lists ask for a head on every row they build, and a
// directory search per row would read the whole folder each time. A change
// in the same clock tick as the last one would not move the time, so a
// listing made within a second of the folder's last change is read again
// once it is 50 ms old.
class FolderIndex {
 public:
  // The first file in name order called `stem` + "." + anything, letter
  // case ignored: what a search for `stem` + ".*" finds first.
  bool Find(const std::wstring& folder, const std::wstring& stem, std::wstring& name) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(folder.c_str(), GetFileExInfoStandard, &data)) return false;
    const ULONGLONG stamp = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                            data.ftLastWriteTime.dwLowDateTime;
    std::lock_guard<std::mutex> guard(lock_);
    if (stamp != stamp_ || folder != folder_ || (!trusted_ && Now() > listed_ + kSecond / 20)) Rebuild(folder, stamp);
    auto found = first_.find(Folded(stem));
    if (found == first_.end()) return false;
    name = found->second;
    return true;
  }
  void Forget() {
    std::lock_guard<std::mutex> guard(lock_);
    folder_.clear();
  }

 private:
  void Rebuild(const std::wstring& folder, ULONGLONG stamp) {
    first_.clear();
    folder_ = folder;
    stamp_ = stamp;
    listed_ = Now();
    trusted_ = listed_ > stamp + kSecond;
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      const std::wstring name = found.cFileName;
      const std::wstring folded = Folded(name);
      // Entries come in name order, so the first one per stem stays.
      for (size_t dot = folded.find(L'.'); dot != std::wstring::npos; dot = folded.find(L'.', dot + 1))
        first_.emplace(folded.substr(0, dot), name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }

  std::mutex lock_;
  std::wstring folder_;
  ULONGLONG stamp_ = 0;
  ULONGLONG listed_ = 0;
  bool trusted_ = false;
  std::unordered_map<std::wstring, std::wstring> first_;
};

FolderIndex& Index() {
  static FolderIndex* index = new FolderIndex;  // asked from rows until the very end
  return *index;
}

// The cached file of `name` in the Avatar folder. A name that could widen
// the search or leave the folder finds nothing.
bool FindCached(const std::wstring& name, std::wstring& path) {
  const std::wstring folder = GetAvatarFolder();
  std::wstring file;
  if (!IsFolderEntryName(name) || !Index().Find(folder, name, file)) return false;
  return JoinInFolder(folder, file, path);
}

}  // namespace

bool GetHeadImagePath(const std::wstring& pin, std::wstring& path, bool offline) {
  path.clear();
  const bool found = FindCached(offline ? pin + kOfflineSuffix : pin, path);
  if (!found && offline) MakeGreyAvatar(pin, path);
  if (path.empty()) GetDefaultHeadImage(pin, offline, path);
  return found;
}

void GetDefaultHeadImage(const std::wstring& pin, bool offline, std::wstring& name) {
  if (offline) {
    name = L"offlinehead.png";
    return;
  }
  COrgUserRecord user;
  // Male as long as no record says otherwise.
  if (pin.empty() || !CDataCenter::Instance().FindUserInfo(user, pin)) user.bMale = true;
  name = user.bMale ? L"head_male.png" : L"head_female.png";
}

void MakeGreyAvatar(const std::wstring& pin, std::wstring& path) {
  std::wstring source, target;
  if (!FindCached(pin, source) || !JoinInFolder(GetAvatarFolder(), pin + kOfflineSuffix + L".jpg", target)) return;
  LoadImageGray(source, target);
  Index().Forget();
  // A picture that does not load leaves no copy behind; the default shows.
  if (GetFileAttributesW(target.c_str()) != INVALID_FILE_ATTRIBUTES) path = target;
}

int DownloadWaiterAvatars(const std::vector<CWaiterPersonalInfo>& records, HWND window) {
  std::vector<std::string> urls, paths;
  for (const CWaiterPersonalInfo& record : records) {
    if (record.avatar.empty()) continue;
    std::string path;
    // Pins and addresses come from the server: only plain names inside the
    // Avatar folder are written.
    if (!CDataCenter::Instance().MakeAvatarPath(record.avatar, record.pin, path)) continue;
    urls.push_back(record.avatar);
    paths.push_back(path);
  }
  if (urls.empty()) return 0;
  return DownLoadFiles(&urls, static_cast<int>(reinterpret_cast<intptr_t>(window)), &paths);
}

bool RequestAvatarIfMissing(const std::wstring& pin) {
  if (pin.empty()) return false;
  std::wstring cached;
  if (!FindCached(pin, cached)) CDataCenter::Instance().RequestWaiterPersonalInfo({WideStringToUtf8(pin)});
  return true;
}
