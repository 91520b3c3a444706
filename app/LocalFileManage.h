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

// Stores the name and fixes the per-user Config.ini path.
void SetUserFolderName(const std::wstring& name);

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
