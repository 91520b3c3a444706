/*
 * Picks local names for chat pictures and files and hands addresses and target paths to Brixa.SDK.
 * A name is the last part of the address with unsuitable characters replaced, plus a hash of the
 * address if the name is already in use. Both download functions return the SDK's result
 * unchanged.
 */
#include "model/ChatPictureDownload.h"

#include <cstdint>
#include <cstdio>

#include <shlwapi.h>
#include <windows.h>

#include "BrixaSDK.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"

namespace {

std::wstring LastPiece(const std::string& url) {
  std::vector<std::string> pieces;
  SplitString(pieces, url, "/");
  std::string last;
  for (const std::string& piece : pieces)
    if (!piece.empty()) last = piece;
  return Utf8ToWide(last);
}

// Replacing goes on until no \"..\" is left, so \"a..b\" becomes \"a_b\". An empty name or a lone
// dot becomes \"_\", since either would denote the folder itself.
std::wstring Harmless(std::wstring name) {
  for (wchar_t& c : name)
    if (c < 0x20 || c == 0x7F || std::wstring(L"\\:*?\"<>|").find(c) != std::wstring::npos) c = L'_';
  size_t dots;
  while ((dots = name.find(L"..")) != std::wstring::npos) name.replace(dots, 2, L"_");
  if (name.empty() || name == L".") name = L"_";
  return name;
}

// The suffix goes before the last dot to keep the extension: \"pic.png\" becomes \"pic_\", eight
// hex digits and \".png\". One address always gives the same suffix.
std::wstring WithSuffix(const std::wstring& name, const std::string& url) {
  uint32_t hash = 2166136261u;  // FNV-1a of the whole address
  for (unsigned char c : url) hash = (hash ^ c) * 16777619u;
  wchar_t suffix[16];
  swprintf(suffix, 16, L"_%08x", hash);
  const size_t dot = name.rfind(L'.');
  if (dot == std::wstring::npos || dot == 0) return name + suffix;
  return name.substr(0, dot) + suffix + name.substr(dot);
}

}  // namespace

std::wstring GetChatFileFolder() {
  const std::wstring folder = GetProductFolder() + L"\\" + UserFolderName + L"\\ChatFile\\";
  CreateFolder(folder);
  return folder;
}

std::wstring ChatFileLocalName(const std::string& url, const std::wstring& folder,
                               std::vector<std::pair<std::wstring, std::string>>* taken) {
  const std::wstring name = Harmless(LastPiece(url));
  bool clash = PathFileExistsW((folder + name).c_str()) != FALSE;
  if (taken) {
    for (const auto& entry : *taken)
      if (entry.first == name && entry.second != url) clash = true;
  }
  const std::wstring chosen = clash ? WithSuffix(name, url) : name;
  if (taken) taken->emplace_back(chosen, url);
  return chosen;
}

int DownloadChatImages(std::vector<std::string>& relativePaths, const std::vector<std::string>& urls, int window) {
  const std::wstring folder = GetChatFileFolder();
  std::vector<std::string> savePaths;
  // Files of this batch may not be on disk yet, so their names are remembered here to tell apart
  // addresses that end alike.
  std::vector<std::pair<std::wstring, std::string>> taken;
  for (const std::string& url : urls) {
    const std::wstring name = ChatFileLocalName(url, folder, &taken);
    relativePaths.push_back("ChatFile\\" + WideStringToUtf8(name));
    savePaths.push_back(WideStringToUtf8(folder + name));
  }
  return DownLoadFiles(&urls, window, &savePaths);
}

int DownloadChatFile(const std::string& url, std::string& savePath, int window) {
  // A path given by the caller is used as it is; otherwise the chosen one is returned through
  // `savePath`.
  if (savePath.empty()) {
    const std::wstring folder = GetChatFileFolder();
    savePath = WideStringToUtf8(folder + ChatFileLocalName(url, folder));
  }
  return DownLoadFile(&url, window, &savePath);
}
