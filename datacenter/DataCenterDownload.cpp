// Plug-in packages, customers' head images and the storage configuration.
#include "datacenter/DataCenter.h"

#include <algorithm>

#include "app/BuildSettings.h"
#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "brixasdk/BrixaSDK.h"
#include "model/NoticeMessages.h"
#include "net/NetLayerInterface.h"

namespace {

// Names built from server data: letters, digits, '.', '_' and '-' only, and
// never "..", so they cannot leave the folder they are put in.
bool IsPlainName(const std::string& text, bool allowEmpty) {
  // The caller decides about empty text: a pin or serial number must be present, while an
  // extension may be missing.
  if (text.empty()) return allowEmpty;
  if (text.find("..") != std::string::npos) return false;
  return std::all_of(text.begin(), text.end(), [](char c) {
    // The ranges are spelled out, so the locale has no influence and the bytes of non-ASCII UTF-8
    // characters are refused.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
  });
}

// A stored plug-in path is ours to delete only when it names a plain file
// directly inside the plug-in folder.
bool IsInsideFolder(const std::string& path, const std::string& folder) {
  // The folder must end in a separator. Without one, the rest of the path would begin with it and
  // fail the name check. The prefix comparison is case-sensitive.
  return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         IsPlainName(path.substr(folder.size()), false);
}

CPluginPackage PackageOf(const CPluginInfo& plugin) {
  // Every package starts inactive and with the server's address as its URL. The caller carries
  // over the stored active state and swaps the address for a local path.
  CPluginPackage package;
  package.categoryName = plugin.categoryName;
  package.categoryId = plugin.categoryId;
  package.pluginSerialNo = plugin.serialNo;
  package.pluginName = plugin.name;
  package.pluginLogo = plugin.logo;
  package.pluginPublisher = plugin.publisher;
  package.pluginDate = plugin.date;
  package.pluginVersion = plugin.version;
  package.pluginSummary = plugin.summary;
  package.pluginUrl = plugin.url;
  package.pluginType = plugin.type;
  package.pluginDef = plugin.def;
  package.pluginActived = 0;
  return package;
}

}  // namespace

void CDataCenter::DownloadPluginPackage(const CPluginInfos& plugins) {
  // An empty list returns before anything is read or saved, so the stored plug-ins stay as they
  // are.
  if (plugins.items.empty()) return;
  CPluginPackageMap received;
  // Keyed by serial number: if one appears twice, the later entry wins.
  for (const CPluginInfo& plugin : plugins.items) received[plugin.serialNo] = PackageOf(plugin);

  CPluginPackageMap stored;
  LocalDAL::CPluginInfoDal::GetAllPluginMap(stored);
  const std::string folder = LocalDAL::CPluginInfoDal::GetPluginDir();

  // Packages in keep are saved straight away. Those in download are added by OnPluginDownloaded
  // once their file is there.
  CPluginPackageMap keep, download;
  for (auto& entry : received) {
    CPluginPackage& package = entry.second;
    auto old = stored.find(entry.first);
    // Only the type "pkg" has a file to fetch. Other types are kept with their received URL and,
    // if known, their stored active state.
    if (package.pluginType != "pkg") {
      if (old != stored.end()) package.pluginActived = old->second.pluginActived;
      keep[entry.first] = package;
      continue;
    }
    if (old == stored.end()) {
      download[entry.first] = package;
      continue;
    }
    package.pluginActived = old->second.pluginActived;
    const std::string& oldPath = old->second.pluginUrl;
    // A change from 1.0 to 1.1 deletes the old file and fetches the new one. With equal versions
    // the existing file is reused, and it is fetched again only if it is gone.
    if (old->second.pluginVersion != package.pluginVersion) {
      if (IsInsideFolder(oldPath, folder)) {
        DeleteFileW(Utf8ToWide(oldPath).c_str());
      } else {
        RUNLOG(LOG_ERROR, "plug-in file outside the plug-in folder left in place: ", oldPath);
      }
      download[entry.first] = package;
    } else if (LocalDAL::CPluginInfoDal::IsFileExist(oldPath)) {
      package.pluginUrl = oldPath;
      keep[entry.first] = package;
    } else {
      download[entry.first] = package;
    }
  }
  LocalDAL::CPluginInfoDal::SavePluginMap(keep);

  const int window = static_cast<int>(reinterpret_cast<intptr_t>(static_cast<HWND>(mainWindow)));
  for (auto& entry : download) {
    CPluginPackage& package = entry.second;
    if (package.pluginUrl.find('/') == std::string::npos) continue;
    const std::string name = package.pluginSerialNo + "_" + package.pluginVersion + ".dll";
    // Each part is checked because an empty serial number would still give a plain name. The whole
    // is checked because a version "1." passes alone but makes "p1_1..dll", which contains two
    // dots in a row.
    if (!IsPlainName(package.pluginSerialNo, false) || !IsPlainName(package.pluginVersion, false) ||
        !IsPlainName(name, false)) {
      RUNLOG(LOG_ERROR, "plug-in with an unusable serial number or version skipped: ", package.pluginSerialNo);
      continue;
    }
    std::wstring joined;
    if (!JoinInFolder(Utf8ToWide(folder), Utf8ToWide(name), joined)) continue;
    // Copied first, because pluginUrl is about to be overwritten with the local path that is
    // stored later.
    const std::string url = package.pluginUrl;
    const std::string path = WideStringToUtf8(joined);
    package.pluginUrl = path;
    // The id is recorded before the SDK's workers can report on it: the
    // finished download is looked up under the same lock.
    std::lock_guard<std::mutex> guard(pluginDownloadLock);
    const int taskId = DownLoadFileLimited(&url, window, &path,
                                           BuildSettings::ByteCount(BuildSettings::PluginPackageMaxBytes(), 67108864));
    pluginDownloads[taskId] = package;
  }
}

void CDataCenter::OnPluginDownloaded(int taskId) {
  CPluginPackage package;
  {
    std::lock_guard<std::mutex> guard(pluginDownloadLock);
    auto found = pluginDownloads.find(taskId);
    // Downloads not recorded here, such as head images, end at this point. Erasing the entry under
    // the lock means a second report for the same id does nothing.
    if (found == pluginDownloads.end()) return;
    package = std::move(found->second);
    pluginDownloads.erase(found);
  }
  // Checked after the lock is released. Only a package whose file exists is added, so a failed
  // download leaves no entry.
  if (LocalDAL::CPluginInfoDal::IsFileExist(package.pluginUrl)) {
    LocalDAL::CPluginInfoDal::AddAPlugin(package);
  } else {
    RUNLOG(LOG_ERROR, "EXCEPTION:DLL插件下载百分百,但是检查文件不存在！");
  }
}

bool CDataCenter::HasPluginDownload(int taskId) {
  std::lock_guard<std::mutex> guard(pluginDownloadLock);
  return pluginDownloads.count(taskId) > 0;
}

bool CDataCenter::MakeAvatarPath(const std::string& avatarUrl, const std::string& pin, std::string& path) {
  // The query and fragment are no part of the file's extension.
  const std::string address = avatarUrl.substr(0, avatarUrl.find_first_of("?#"));
  const size_t dot = address.rfind('.');
  // "a/b.png?s=2" gives "png". Without any dot the extension is empty, which the name check below
  // allows.
  std::string extension = dot == std::string::npos ? std::string() : address.substr(dot + 1);
  // A dot only in the host or an earlier path segment names no extension.
  if (extension.find('/') != std::string::npos) extension.clear();
  if (!IsPlainName(pin, false) || !IsPlainName(extension, true)) {
    RUNLOG(LOG_ERROR, "head image with an unusable file name not fetched, pin: ", pin);
    return false;
  }
  std::wstring joined;
  // The file is named after the pin, as in "li.png", so a new image with the same extension gets
  // the same path.
  if (!JoinInFolder(GetAvatarFolder(), Utf8ToWide(pin + "." + extension), joined)) return false;
  path = WideStringToUtf8(joined);
  return true;
}

bool CDataCenter::InitBrixaConfig() {
  std::string host, locateUrl, loginUrl, logoutUrl, settingUrl;
  int port = 0;
  // Reads the addresses into local values and hands them to the network layer. The Brixa keys and
  // buckets are not set here but by the DT_BRIXA_CONFIG_MSG notice.
  ReadNetLayerConfig(host, port, locateUrl, loginUrl, logoutUrl, settingUrl);
  CNetLayerInterface::Instance().ApplyNetConfig(host, locateUrl, loginUrl, logoutUrl, settingUrl);
  return true;
}
