// Queues the download of chat pictures and offered files into the ChatFile
// folder of the logged-in account through Brixa.SDK; progress reaches the
// given window as WM_BRIXA_DOWNLOAD_PROGRESS.
#pragma once

#include <string>
#include <vector>

// The local file name for an address: its last non-empty "/" piece with
// separators, "..", control and wildcard characters made harmless. A name
// already taken (on disk, or by another address in `taken`) gets a suffix
// derived from the address, so no other address's file is overwritten.
std::wstring ChatFileLocalName(const std::string& url, const std::wstring& folder,
                               std::vector<std::pair<std::wstring, std::string>>* taken = nullptr);
// The user folder + "\ChatFile\", created when missing.
std::wstring GetChatFileFolder();

int DownloadChatImages(std::vector<std::string>& relativePaths, const std::vector<std::string>& urls, int window);
int DownloadChatFile(const std::string& url, std::string& savePath, int window);
