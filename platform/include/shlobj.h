// The shell's known folders and folder creation.
//
// CSIDL_PERSONAL (Documents) is $HOME/Documents unless VANTREL_DOCUMENTS
// names another folder; CSIDL_APPDATA is $XDG_CONFIG_HOME (~/.config) and
// CSIDL_LOCAL_APPDATA $XDG_DATA_HOME (~/.local/share). Paths come in the
// backslash form of win/file.h, without a trailing separator.
#pragma once

#include <windows.h>

#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_APPDATA 0x001a
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_FLAG_CREATE 0x8000

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

HRESULT WINAPI SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
BOOL WINAPI SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int folder, BOOL create);

// Creates the folder with every missing parent. ERROR_SUCCESS, or
// ERROR_ALREADY_EXISTS (a folder is there), ERROR_FILE_EXISTS (a file is
// there), ERROR_BAD_PATHNAME (a relative path), ERROR_PATH_NOT_FOUND, ...
int WINAPI SHCreateDirectoryExW(HWND owner, LPCWSTR path, const SECURITY_ATTRIBUTES* security);
int WINAPI SHCreateDirectory(HWND owner, LPCWSTR path);

#define SHGetFolderPath SHGetFolderPathW
#define SHGetSpecialFolderPath SHGetSpecialFolderPathW
#define SHCreateDirectoryEx SHCreateDirectoryExW

// ---- the folder picker ------------------------------------------------------------
// SHBrowseForFolderW runs like the file dialogs of commdlg.h (the desktop's
// chooser in a child process, a modal loop meanwhile, test answers through
// platform::SetFileDialogAnswer). The item list it returns holds the chosen
// folder for SHGetPathFromIDListW and is freed with CoTaskMemFree or ILFree.
typedef struct _SHITEMID {
  USHORT cb;
  BYTE abID[1];
} SHITEMID;
typedef struct _ITEMIDLIST {
  SHITEMID mkid;
} ITEMIDLIST, *LPITEMIDLIST;
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef ITEMIDLIST* PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST* PCIDLIST_ABSOLUTE;

typedef int(CALLBACK* BFFCALLBACK)(HWND hwnd, UINT message, LPARAM lParam, LPARAM data);

typedef struct _browseinfoW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName;  // out: the chosen folder's name (MAX_PATH characters)
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFOW, *LPBROWSEINFOW;

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_EDITBOX 0x00000010
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)

PIDLIST_ABSOLUTE WINAPI SHBrowseForFolderW(LPBROWSEINFOW info);
BOOL WINAPI SHGetPathFromIDListW(PCIDLIST_ABSOLUTE list, LPWSTR path);
void WINAPI ILFree(PIDLIST_ABSOLUTE list);
LPVOID WINAPI CoTaskMemAlloc(SIZE_T bytes);
void WINAPI CoTaskMemFree(LPVOID memory);

#define SHBrowseForFolder SHBrowseForFolderW
#define SHGetPathFromIDList SHGetPathFromIDListW
#define BROWSEINFO BROWSEINFOW
