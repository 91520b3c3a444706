#include "app/UpdateHandOver.h"

#include <atomic>
#include <filesystem>
#include <cstdio>
#include <cstdlib>

#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "shellapi.h"
#include "shlwapi.h"
#include "windows.h"
#include "win/file.h"

const char kClientVersion[] = "4.5.13240";

namespace {

std::atomic<UpdateMessageBox> messageBox{nullptr};

// Without a registered box, only a forced update goes on.
int Ask(LPCWSTR text, int type) {
  UpdateMessageBox show = messageBox.load();
  return show ? show(nullptr, text, type, -1, nullptr) : (type == 0 ? 1 : 0);
}

struct UpdateRecord {
  std::wstring file;
  std::wstring version;
  int forced = 0;
};

UpdateRecord ReadUpdateRecord() {
  UpdateRecord record;
  GetCommonConfigString(L"UpdateInfo", record.file, L"UpdateFile");
  GetCommonConfigString(L"UpdateInfo", record.version, L"Version");
  record.forced = static_cast<int>(
      GetPrivateProfileIntW(L"UpdateInfo", L"IsForce", 0, GetCommonConfigIniPath().c_str()));
  return record;
}

bool NewerThanRunning(const std::wstring& version) {
  return version.empty() || CompareVersion(kClientVersion, WideStringToUtf8(version)) < 0;
}

// The folder with every link resolved; empty when it does not exist.
std::string RealFolder(const std::string& path) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(path, error);
  return error ? std::string() : resolved.string();
}

// The updater downloads into the temporary folder; an INI entry pointing
// anywhere else is not ours to run.
bool InDownloadFolder(const std::wstring& installer) {
  wchar_t temp[MAX_PATH] = {};
  if (GetTempPathW(MAX_PATH, temp) == 0) return false;
  const std::string native = platform::NativePath(installer);
  const size_t slash = native.rfind('/');
  if (slash == std::string::npos) return false;
  const std::string folder = RealFolder(native.substr(0, slash + 1));
  return !folder.empty() && folder == RealFolder(platform::NativePath(std::wstring(temp)));
}

}  // namespace

int CompareVersion(const std::string& a, const std::string& b) {
  int left[3] = {0, 0, 0};
  int right[3] = {0, 0, 0};
  sscanf(a.c_str(), "%d.%d.%d", &left[0], &left[1], &left[2]);
  sscanf(b.c_str(), "%d.%d.%d", &right[0], &right[1], &right[2]);
  for (int i = 0; i < 3; ++i)
    if (left[i] != right[i]) return left[i] - right[i];
  return 0;
}

void StartUpdateDownload(const std::wstring& parameters) {
  const UpdateRecord record = ReadUpdateRecord();
  if (PathFileExistsW(record.file.c_str()) && !record.version.empty() &&
      CompareVersion(WideStringToUtf8(record.version), kClientVersion) <= 0)
    return;
  ShellExecuteW(nullptr, L"open", (GetModuleFolder() + L"updater.exe").c_str(), parameters.c_str(), nullptr,
                SW_SHOWNORMAL);
}

void SetUpdateMessageBox(UpdateMessageBox show) { messageBox.store(show); }

bool RunDownloadedUpdate() {
  const UpdateRecord record = ReadUpdateRecord();
  if (record.file.empty() || !PathFileExistsW(record.file.c_str()) || !NewerThanRunning(record.version))
    return false;
  if (!InDownloadFolder(record.file)) {
    RUNLOG(LOG_ERROR, "refused installer outside the download folder: [", record.file, "]");
    return false;
  }
  if (record.forced != 0) {
    Ask(L"检测到已下载的新版本客户端强制更新,程序将会强制安装更新！", 0);
  } else if (Ask(L"检测到已下载的新版本客户端更新，点击“确定”将安装新版本的客户端,点击“取消”将放弃更新", 1) != 1) {
    return false;
  }
  ShellExecuteW(nullptr, L"open", record.file.c_str(), nullptr, nullptr, SW_SHOW);
  exit(0);
}
