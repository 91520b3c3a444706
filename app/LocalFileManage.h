// The program's folders: the executable folder (CommonConfig.ini, the run
// log, the helper programs) and the per-account folders below the user's
// Documents folder. Every getter creates its folder with all missing parents
// and never fails; a folder that cannot be created is only logged. Paths are
// wide, in backslash form, without a trailing backslash unless said.
#pragma once

#include <string>

class CImage;

// Name of the logged-in user's folder below the product folder; empty until
// the data centre sets it after login. Written once, before any worker reads it.
extern std::wstring UserFolderName;

// Stores the name and fixes the per-user Config.ini path; empty goes back to
// the state before login. A name that is no single folder name (see
// IsFolderEntryName) is refused, logged, and leaves the user folder as it
// was: false.
bool SetUserFolderName(const std::wstring& name);

// Names from outside (the server, a URL) that become part of a path go
// through these. A usable name is one entry of a folder: not empty, not "."
// or "..", and without separators, a drive colon, control characters or the
// other characters the platform refuses in file names (*?"<>|).
bool IsFolderEntryName(const std::wstring& name);
// `folder` + "\" + `name` (one separator, whether or not the folder ends
// with one) into `path`; false, with `path` untouched, when the name is not
// usable, so the result never leaves the folder.
bool JoinInFolder(const std::wstring& folder, const std::wstring& name, std::wstring& path);

// With a trailing backslash.
std::wstring GetModuleFolder();
// The user's Documents folder; empty when the system cannot name it.
std::wstring GetDocumentsFolder();
// Documents + "\Kwellan\Vantrel". Without a Documents folder the executable
// folder stands in, never the file-system root.
std::wstring GetProductFolder();
// Product folder + "\" + name (a trailing backslash of the name is kept).
std::wstring GetProductSubFolder(const std::wstring& name);
// The current user's folder + "\Temp" and + "\Avatar"; before login the user
// folder is the product folder.
std::wstring GetTempFolder();
std::wstring GetAvatarFolder();
// Product folder + "\" + name + "\DataBase" (+ "\Plugin", + "\Backup").
std::wstring GetDataBaseFolder(const std::wstring& name);
std::wstring GetPluginDataBaseFolder(const std::wstring& name);
std::wstring GetBackupDataBaseFolder(const std::wstring& name);
// Executable folder + "log" as UTF-8 text ending in "/".
std::string GetLogFolder();

// Creates the folder and its missing parents when it does not exist; logs a
// failure at level ERROR.
void CreateFolder(const std::wstring& path);
// Creates an empty file when none exists.
void EnsureFileExists(const std::wstring& path);

// Writes a grey copy of the source image in the format the destination's
// extension names; nothing when the source does not load.
void LoadImageGray(const std::wstring& source, const std::wstring& destination);
// Palette images: every entry becomes (r + g + b) / 3; deeper images: every pixel.
void MakeImageGray(CImage& image);
