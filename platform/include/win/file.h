// Files, folders and paths of our Win32 layer.
//
// Path rule: the system keeps Windows-style paths ("C:\\Users\\x\\a.db",
// "folder\\\\Temp", "//skin//border.bmp"). Every file function here maps a
// path through platform::NativePath before it touches the disk:
//   - "\\" becomes "/", and runs of separators collapse into one;
//   - a drive prefix ("C:" followed by a separator, or alone) resolves to the
//     root "/";
//   - names are written on disk as UTF-8;
//   - relative paths stay relative to the current directory.
// Paths the layer hands out (GetModuleFileNameW, GetTempPathW, the Documents
// folder) use the backslash form, so code that cuts after the last backslash
// works, and mapping them back gives the real path. Code that hands a path
// to a C library (fopen, TinyXML, SQLite) converts it with NativePath first.
//
// Open files: as on the platform, deleting, moving, renaming or copying over
// a file that this process has open fails with ERROR_SHARING_VIOLATION, and
// CreateFileW honours the share modes of the handles already open. Files
// opened through CreateFileW are tracked by themselves; files a C library
// opens are marked with platform::FOpen/FClose or an OpenFileMark (which
// count as opened for reading and writing, shared for reading and writing,
// the way the C runtime and SQLite open files there). Only this process's
// own opens are tracked. Closing any descriptor of a file drops the POSIX
// locks the process holds on it (SQLite's): the layer's own descriptors of a
// file that is open elsewhere in the process are closed only once the last
// of those opens ends.
#pragma once

#include "win/types.h"
#include "win/handles.h"

#include <cstdio>
#include <string>
#include <string_view>

#define ERROR_NOT_SAME_DEVICE 17L
#define ERROR_DISK_FULL 112L
#define ERROR_NEGATIVE_SEEK 131L
#define ERROR_BAD_PATHNAME 161L
#define ERROR_FILENAME_EXCED_RANGE 206L
#define ERROR_DIRECTORY 267L

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define DELETE 0x00010000u

#define FILE_SHARE_READ 0x1u
#define FILE_SHARE_WRITE 0x2u
#define FILE_SHARE_DELETE 0x4u

#define CREATE_NEW 1u
#define CREATE_ALWAYS 2u
#define OPEN_EXISTING 3u
#define OPEN_ALWAYS 4u
#define TRUNCATE_EXISTING 5u

#define FILE_ATTRIBUTE_READONLY 0x1u
#define FILE_ATTRIBUTE_HIDDEN 0x2u
#define FILE_ATTRIBUTE_SYSTEM 0x4u
#define FILE_ATTRIBUTE_DIRECTORY 0x10u
#define FILE_ATTRIBUTE_ARCHIVE 0x20u
#define FILE_ATTRIBUTE_NORMAL 0x80u
#define FILE_ATTRIBUTE_TEMPORARY 0x100u
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u
#define FILE_FLAG_WRITE_THROUGH 0x80000000u

#define FILE_BEGIN 0u
#define FILE_CURRENT 1u
#define FILE_END 2u
#define INVALID_SET_FILE_POINTER ((DWORD)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)

#define MOVEFILE_REPLACE_EXISTING 0x1u
#define MOVEFILE_COPY_ALLOWED 0x2u
#define MOVEFILE_WRITE_THROUGH 0x8u

typedef struct _OVERLAPPED OVERLAPPED, *LPOVERLAPPED;

typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  WCHAR cFileName[MAX_PATH];
  WCHAR cAlternateFileName[14];
} WIN32_FIND_DATAW, *PWIN32_FIND_DATAW, *LPWIN32_FIND_DATAW;
typedef WIN32_FIND_DATAW WIN32_FIND_DATA;

typedef enum _GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard, GetFileExMaxInfoLevel } GET_FILEEX_INFO_LEVELS;
typedef struct _WIN32_FILE_ATTRIBUTE_DATA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
} WIN32_FILE_ATTRIBUTE_DATA, *LPWIN32_FILE_ATTRIBUTE_DATA;

namespace platform {

// The path gate (see the rule above). The narrow form takes UTF-8.
std::string NativePath(std::wstring_view path);
std::string NativePath(std::string_view utf8Path);
inline std::string NativePath(const wchar_t* path) { return NativePath(std::wstring_view(path ? path : L"")); }
inline std::string NativePath(const char* utf8Path) { return NativePath(std::string_view(utf8Path ? utf8Path : "")); }
inline std::string NativePath(const std::wstring& path) { return NativePath(std::wstring_view(path)); }
inline std::string NativePath(const std::string& utf8Path) { return NativePath(std::string_view(utf8Path)); }
// The backslash form of a real (UTF-8) path, as the layer hands paths out.
std::wstring WindowsPath(std::string_view nativePath);

// fopen/fclose through the path gate, marking the file open meanwhile. The
// stream must be closed with FClose.
FILE* FOpen(std::wstring_view path, const char* mode);
FILE* FOpen(std::string_view utf8Path, const char* mode);
int FClose(FILE* stream);

// A folder for files no one else may read or plant: created 0700 when
// missing; an existing one is used only when it is a real folder of this
// user that gives others no access. Safe in a signal handler.
bool MakePrivateFolder(const char* nativePath);

// A file's size and modification time (nanoseconds since the epoch): what
// one program records of a file for another that must find it unchanged.
struct FileStamp {
  unsigned long long size = 0;
  long long modified = 0;
};

// The folder where programs downloaded for this user wait until they run:
// "vantrel/downloads" below the user's cache folder ($XDG_CACHE_HOME, else
// ~/.cache), both levels private (MakePrivateFolder), in the layer's
// backslash form with a trailing separator. Empty when it cannot be made so.
std::wstring DownloadedProgramFolder();
// Makes a checked download a program that only its owner may read, write or
// run (0700) and returns its stamp. Only a regular file of this user, never
// through a link.
bool MarkOwnProgram(std::wstring_view path, FileStamp* stamp);

// True when `path` names a regular file of this user right inside `folder`,
// a folder of this user that gives others no access (so the file stays what
// it is until this user changes it). The file is opened to look: never
// through a link, and a pipe or device there never blocks.
bool IsOwnFileInPrivateFolder(std::wstring_view path, std::wstring_view folder);

// Marks a file that a C library keeps open (an SQLite database, say) for as
// long as the mark lives, by path or by one of its open descriptors. A mark
// of a path that does not exist marks nothing.
class OpenFileMark {
 public:
  OpenFileMark() = default;
  explicit OpenFileMark(std::wstring_view path);
  explicit OpenFileMark(std::string_view utf8Path);
  explicit OpenFileMark(int fd);
  ~OpenFileMark();
  OpenFileMark(OpenFileMark&& other) noexcept;
  OpenFileMark& operator=(OpenFileMark&& other) noexcept;
  OpenFileMark(const OpenFileMark&) = delete;
  OpenFileMark& operator=(const OpenFileMark&) = delete;
  bool active() const { return id_ != 0; }

 private:
  void MarkNative(const std::string& nativePath);
  unsigned long long id_ = 0;
};

}  // namespace platform

HANDLE WINAPI CreateFileW(LPCWSTR fileName, DWORD desiredAccess, DWORD shareMode, LPSECURITY_ATTRIBUTES security,
                          DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
BOOL WINAPI ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead, LPOVERLAPPED overlapped);
BOOL WINAPI WriteFile(HANDLE file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten, LPOVERLAPPED overlapped);
DWORD WINAPI SetFilePointer(HANDLE file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
BOOL WINAPI SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, PLARGE_INTEGER newPosition, DWORD moveMethod);
DWORD WINAPI GetFileSize(HANDLE file, LPDWORD fileSizeHigh);
BOOL WINAPI GetFileSizeEx(HANDLE file, PLARGE_INTEGER fileSize);
BOOL WINAPI FlushFileBuffers(HANDLE file);
BOOL WINAPI SetEndOfFile(HANDLE file);

BOOL WINAPI DeleteFileW(LPCWSTR fileName);
BOOL WINAPI CopyFileW(LPCWSTR existingFileName, LPCWSTR newFileName, BOOL failIfExists);
BOOL WINAPI MoveFileW(LPCWSTR existingFileName, LPCWSTR newFileName);
BOOL WINAPI MoveFileExW(LPCWSTR existingFileName, LPCWSTR newFileName, DWORD flags);
BOOL WINAPI CreateDirectoryW(LPCWSTR pathName, LPSECURITY_ATTRIBUTES security);
BOOL WINAPI RemoveDirectoryW(LPCWSTR pathName);
DWORD WINAPI GetFileAttributesW(LPCWSTR fileName);
BOOL WINAPI GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS infoLevel, LPVOID fileInformation);

// Wildcards "*" and "?" in the last component, matched without regard to
// case; entries come sorted by name, "." and ".." included as the platform
// lists them.
HANDLE WINAPI FindFirstFileW(LPCWSTR fileName, LPWIN32_FIND_DATAW findFileData);
BOOL WINAPI FindNextFileW(HANDLE findFile, LPWIN32_FIND_DATAW findFileData);
BOOL WINAPI FindClose(HANDLE findFile);

// Every module handle names the running executable: our libraries are built
// into it or lie beside it.
DWORD WINAPI GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size);
// $TMPDIR, else /tmp, with a trailing separator.
DWORD WINAPI GetTempPathW(DWORD bufferLength, LPWSTR buffer);
DWORD WINAPI GetCurrentDirectoryW(DWORD bufferLength, LPWSTR buffer);
BOOL WINAPI SetCurrentDirectoryW(LPCWSTR pathName);

#define CreateFile CreateFileW
#define DeleteFile DeleteFileW
#define CopyFile CopyFileW
#define MoveFile MoveFileW
#define MoveFileEx MoveFileExW
#define CreateDirectory CreateDirectoryW
#define RemoveDirectory RemoveDirectoryW
#define GetFileAttributes GetFileAttributesW
#define GetFileAttributesEx GetFileAttributesExW
#define FindFirstFile FindFirstFileW
#define FindNextFile FindNextFileW
#define GetModuleFileName GetModuleFileNameW
#define GetTempPath GetTempPathW
#define GetCurrentDirectory GetCurrentDirectoryW
#define SetCurrentDirectory SetCurrentDirectoryW
