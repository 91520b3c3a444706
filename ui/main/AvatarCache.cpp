#include "ui/main/AvatarCache.h"

#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "brixasdk/BrixaSDK.h"
#include "datacenter/DataCenter.h"
#include "model/NoticeMessages.h"

namespace {

constexpr wchar_t kOfflineSuffix[] = L"_offline";

// The first file of the Avatar folder named `name` + ".*", letter case
// ignored, in name order. A name that could widen the search or leave the
// folder finds nothing.
bool FindCached(const std::wstring& name, std::wstring& path) {
  const std::wstring folder = GetAvatarFolder();
  std::wstring pattern;
  if (!JoinInFolder(folder, name, pattern)) return false;
  pattern += L".*";
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool ok = false;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ok = JoinInFolder(folder, found.cFileName, path);
      break;
    }
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return ok;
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
