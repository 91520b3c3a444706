/*
 * Builds the program's folder paths and creates the folders on the way, checks names before they
 * enter a path, and turns images grey. The product, account and log getters start from the
 * Documents or executable folder, append names and pass the result through Created, which tidies
 * the separators and calls CreateFolder. The temp and avatar paths read the global UserFolderName,
 * so SetUserFolderName has to run before they can point into an account's folder.
 */
#include "app/LocalFileManage.h"

#include "app/IniConfig.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "atlimage.h"
#include "shlobj.h"
#include "shlwapi.h"
#include "windows.h"
#include "win/file.h"

std::wstring UserFolderName;

namespace {

// Empty name parts must not leave doubled separators behind
// ("…\\Vantrel\\\\Temp" before login).
std::wstring Collapsed(const std::wstring& path) {
  std::wstring out;
  out.reserve(path.size());
  for (wchar_t c : path)
    if (!(c == L'\\' && !out.empty() && out.back() == L'\\')) out.push_back(c);
  return out;
}

std::wstring Created(const std::wstring& path) {
  const std::wstring folder = Collapsed(path);
  CreateFolder(folder);
  return folder;
}

// With no user set this ends in a backslash, and adding "\Temp" doubles it; Created reduces the
// pair to one.
std::wstring UserFolder() { return GetProductFolder() + L"\\" + UserFolderName; }

}  // namespace

bool SetUserFolderName(const std::wstring& name) {
  // Empty is the state before login.
  if (!name.empty() && !IsFolderEntryName(name)) {
    RUNLOG(LOG_ERROR, "account unusable as a folder name refused: [", name, "]");
    return false;
  }
  UserFolderName = name;
  // Called for its effect, not its result: it reads the name just stored, so it must come after
  // the assignment.
  GetUserConfigIniPath();
  return true;
}

bool IsFolderEntryName(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..") return false;
  for (wchar_t c : name) {
    if (c < 0x20 || c == 0x7F || std::wstring_view(L"\\/:*?\"<>|").find(c) != std::wstring_view::npos) return false;
  }
  return true;
}

bool JoinInFolder(const std::wstring& folder, const std::wstring& name, std::wstring& path) {
  if (!IsFolderEntryName(name)) return false;
  // A folder given as "C:\a" or "C:\a\" leads to the same "C:\a\b" for the name "b".
  const bool separated = !folder.empty() && (folder.back() == L'\\' || folder.back() == L'/');
  path = folder + (separated ? L"" : L"\\") + name;
  return true;
}

std::wstring GetModuleFolder() {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // A length of MAX_PATH means the path was cut, and it is then treated as empty. Without a
  // backslash npos + 1 wraps to 0 and the folder is empty; in "C:\App\x.exe" the last one is at
  // index 6, so 7 characters are kept.
  std::wstring folder(path, length < MAX_PATH ? length : 0);
  return folder.substr(0, folder.rfind(L'\\') + 1);
}

std::wstring GetDocumentsFolder() {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path))) return std::wstring();
  return path;
}

std::wstring GetProductFolder() {
  std::wstring documents = GetDocumentsFolder();
  // The executable's folder stands in: never the file-system root.
  if (documents.empty()) documents = GetModuleFolder();
  return Created(documents + L"\\Kwellan\\Vantrel");
}

std::wstring GetProductSubFolder(const std::wstring& name) { return Created(GetProductFolder() + L"\\" + name); }

std::wstring GetTempFolder() { return Created(UserFolder() + L"\\Temp"); }

std::wstring GetAvatarFolder() { return Created(UserFolder() + L"\\Avatar"); }

std::wstring GetDataBaseFolder(const std::wstring& name) {
  return Created(GetProductFolder() + L"\\" + name + L"\\DataBase");
}

std::wstring GetPluginDataBaseFolder(const std::wstring& name) {
  return Created(GetProductFolder() + L"\\" + name + L"\\DataBase\\Plugin");
}

std::wstring GetBackupDataBaseFolder(const std::wstring& name) {
  return Created(GetProductFolder() + L"\\" + name + L"\\DataBase\\Backup");
}

std::string GetLogFolder() { return WideStringToUtf8(Created(GetModuleFolder() + L"log")) + "/"; }

void CreateFolder(const std::wstring& path) {
  if (PathFileExistsW(path.c_str())) return;
  const int result = SHCreateDirectoryExW(nullptr, path.c_str(), nullptr);
  // Another thread or process may create the folder after the check above; that counts as success.
  if (result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS) return;
  RUNLOG(LOG_ERROR, "创建文件夹失败，错误码：[", result, "]，文件夹:[", path, "]");
}

void EnsureFileExists(const std::wstring& path) {
  if (PathFileExistsW(path.c_str())) return;
  // CREATE_NEW fails when the file has appeared since the check, so existing content is never
  // emptied.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

void LoadImageGray(const std::wstring& source, const std::wstring& destination) {
  CImage image;
  if (FAILED(image.Load(source.c_str()))) return;
  MakeImageGray(image);
  image.Save(destination.c_str());
}

void MakeImageGray(CImage& image) {
  if (image.IsNull()) return;
  if (image.GetBPP() <= 8) {
    // Up to 8 bits the pixels are indexes, so changing the table recolours the whole picture: 16
    // entries at 4 bits, 256 at 8.
    const UINT count = 1u << image.GetBPP();
    std::vector<RGBQUAD> table(count);
    image.GetColorTable(0, count, table.data());
    for (RGBQUAD& entry : table) {
      // The sum is computed as int and does not overflow a byte: 200, 100 and 30 give 330 / 3 =
      // 110.
      const BYTE grey = static_cast<BYTE>((entry.rgbRed + entry.rgbGreen + entry.rgbBlue) / 3);
      entry.rgbRed = entry.rgbGreen = entry.rgbBlue = grey;
    }
    image.SetColorTable(0, count, table.data());
    return;
  }
  for (int x = 0; x < image.GetWidth(); ++x) {
    for (int y = 0; y < image.GetHeight(); ++y) {
      const COLORREF color = image.GetPixel(x, y);
      const BYTE grey = static_cast<BYTE>((GetRValue(color) + GetGValue(color) + GetBValue(color)) / 3);
      image.SetPixel(x, y, RGB(grey, grey, grey));
    }
  }
}
