/*
 * Compares versions, starts the updater and runs an installer that the updater left behind. The
 * INI section UpdateInfo links the two programs, and both entry points read it afresh.
 * RunDownloadedUpdate goes from that record through the version test, the file check and the
 * question to the start, and a failed check or start clears the record. Until a message box is
 * registered, Ask answers by itself.
 */
#include "app/UpdateHandOver.h"

#include <atomic>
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
  // One load serves both the test and the call, so a change from another thread cannot slip a null
  // pointer in between.
  UpdateMessageBox show = messageBox.load();
  return show ? show(nullptr, text, type, -1, nullptr) : (type == 0 ? 1 : 0);
}

struct UpdateRecord {
  std::wstring file;
  std::wstring version;
  int forced = 0;
  platform::FileStamp stamp;
};

long long ReadNumber(const wchar_t* key) {
  std::wstring text;
  GetCommonConfigString(L"UpdateInfo", text, key);
  wchar_t* end = nullptr;
  const long long value = wcstoll(text.c_str(), &end, 10);
  // Only a text that is a number to its end counts: "123" gives 123, while "12a" and an empty
  // entry give -1.
  return !text.empty() && end && *end == L'\0' ? value : -1;
}

UpdateRecord ReadUpdateRecord() {
  UpdateRecord record;
  GetCommonConfigString(L"UpdateInfo", record.file, L"UpdateFile");
  GetCommonConfigString(L"UpdateInfo", record.version, L"Version");
  record.forced = static_cast<int>(
      GetPrivateProfileIntW(L"UpdateInfo", L"IsForce", 0, GetCommonConfigIniPath().c_str()));
  // A missing size turns -1 into the largest unsigned value, which no real file has.
  record.stamp.size = static_cast<unsigned long long>(ReadNumber(L"FileSize"));
  record.stamp.modified = ReadNumber(L"FileTime");
  return record;
}

bool NewerThanRunning(const std::wstring& version) {
  return version.empty() || CompareVersion(kClientVersion, WideStringToUtf8(version)) < 0;
}

// A record whose installer cannot run is dropped and the user told once, so
// a forced update never keeps anyone from working; the next version check
// downloads it again.
bool DropUpdateRecord(const std::wstring& file, const char* why) {
  RUNLOG(LOG_ERROR, "the downloaded installer ", why, ": [", file, "]");
  const std::wstring ini = GetCommonConfigIniPath();
  // A null value removes the key; without UpdateFile the next RunDownloadedUpdate stops at its
  // first test.
  for (const wchar_t* key : {L"UpdateFile", L"IsForce", L"Version", L"FileSize", L"FileTime"})
    WritePrivateProfileStringW(L"UpdateInfo", key, nullptr, ini.c_str());
  Ask(L"新版本安装程序无法启动，本次将继续使用当前版本，稍后将重新下载更新。", 0);
  return false;
}

}  // namespace

int CompareVersion(const std::string& a, const std::string& b) {
  int left[3] = {0, 0, 0};
  int right[3] = {0, 0, 0};
  sscanf(a.c_str(), "%d.%d.%d", &left[0], &left[1], &left[2]);
  sscanf(b.c_str(), "%d.%d.%d", &right[0], &right[1], &right[2]);
  // Parts are compared as numbers from the left: 4.10.0 against 4.9.9 gives 1, and 4.5 against
  // 4.5.13240 gives -13240.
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
  // These cases leave the record in place, unlike the failures below.
  if (record.file.empty() || !PathFileExistsW(record.file.c_str()) || !NewerThanRunning(record.version))
    return false;
  // Only the file the updater checked, where it left it, runs.
  if (!platform::DownloadedProgramIntact(record.file, record.stamp))
    return DropUpdateRecord(record.file, "is not the one the updater checked");
  if (record.forced != 0) {
    Ask(L"检测到已下载的新版本客户端强制更新,程序将会强制安装更新！", 0);
  } else if (Ask(L"检测到已下载的新版本客户端更新，点击“确定”将安装新版本的客户端,点击“取消”将放弃更新", 1) != 1) {
    return false;
  }
  if (!platform::StartDownloadedProgram(record.file, record.stamp))
    return DropUpdateRecord(record.file, "could not be started");
  // Success does not come back to the caller, and exit does not run the destructors of local
  // objects on the stack.
  exit(0);
}
