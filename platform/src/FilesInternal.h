// Pieces shared by the file, profile, registry and data-protection sources.
#pragma once

#include "win/file.h"

#include <sys/stat.h>

#include <functional>
#include <string>

namespace platform {

// The platform's error code for an errno of a file call on `nativePath`
// (ENOENT becomes ERROR_PATH_NOT_FOUND when the parent folder is missing).
DWORD ErrorFromErrno(int error, const std::string& nativePath = std::string());
// Sets the last error from errno and returns FALSE.
BOOL FailFromErrno(const std::string& nativePath = std::string());

FILETIME FileTimeFromTimespec(const struct timespec& time);
DWORD AttributesFromStat(const struct stat& info);

// Files and folders this layer creates are the user's alone, whatever the
// umask, as files in a user's profile are on the platform.
constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;

// Creates a folder and its missing parents (private to the user, as every
// folder this layer creates), true when it exists afterwards.
bool CreateFolders(const std::string& nativePath);

// Rewrites a file under an exclusive lock: `edit` gets the current contents
// (empty when the file is missing) and returns false to leave the file
// untouched. The new contents go to a temporary file renamed over the old
// one, so readers never see half a file, and concurrent rewrites by other
// processes or threads are serialised. Sets the last error on failure.
bool RewriteFileLocked(const std::string& nativePath, const std::function<bool(std::string& contents)>& edit);

// The user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), where
// the registry and the data-protection key live; empty when there is none.
std::string UserConfigFolder();

// Reads a whole file; false (with the last error set) when it cannot.
bool ReadWholeFile(const std::string& nativePath, std::string* contents);

}  // namespace platform
