// The common open and save dialogs of our Win32 layer. With a display they
// run the desktop's file chooser (zenity) as a child process; the calling
// thread meanwhile runs a modal loop, so its sent messages, timers and other
// messages keep being served while the owner window is disabled. A WM_QUIT
// ends the dialog as cancelled and is posted again. Chosen paths come back
// in the layer's backslash form (win/file.h). Without a display, or when a
// test answers through platform::SetFileDialogAnswer, no chooser starts.
#pragma once

#include "win/types.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

typedef UINT_PTR(CALLBACK* LPOFNHOOKPROC)(HWND, UINT, WPARAM, LPARAM);

typedef struct tagOFNW {
  DWORD lStructSize;
  HWND hwndOwner;
  HINSTANCE hInstance;
  LPCWSTR lpstrFilter;  // pairs of display text and patterns ("*.png;*.gif"), each ended by a zero, then one more
  LPWSTR lpstrCustomFilter;
  DWORD nMaxCustFilter;
  DWORD nFilterIndex;  // 1-based; 0 is the first
  LPWSTR lpstrFile;    // in: the initial name or path; out: the chosen path
  DWORD nMaxFile;
  LPWSTR lpstrFileTitle;
  DWORD nMaxFileTitle;
  LPCWSTR lpstrInitialDir;
  LPCWSTR lpstrTitle;
  DWORD Flags;
  WORD nFileOffset;
  WORD nFileExtension;
  LPCWSTR lpstrDefExt;  // added (with a dot) to a chosen name without an extension
  LPARAM lCustData;
  LPOFNHOOKPROC lpfnHook;
  LPCWSTR lpTemplateName;
  void* pvReserved;
  DWORD dwReserved;
  DWORD FlagsEx;
} OPENFILENAMEW, *LPOPENFILENAMEW;

#define OFN_READONLY 0x00000001
#define OFN_OVERWRITEPROMPT 0x00000002
#define OFN_HIDEREADONLY 0x00000004
#define OFN_NOCHANGEDIR 0x00000008
#define OFN_PATHMUSTEXIST 0x00000800
#define OFN_FILEMUSTEXIST 0x00001000
#define OFN_CREATEPROMPT 0x00002000
#define OFN_EXPLORER 0x00080000
#define OFN_ENABLESIZING 0x00800000

#define CDERR_STRUCTSIZE 0x0001
#define CDERR_INITIALIZATION 0x0002
#define FNERR_INVALIDFILENAME 0x3002
#define FNERR_BUFFERTOOSMALL 0x3003

BOOL WINAPI GetOpenFileNameW(LPOPENFILENAMEW dialog);
BOOL WINAPI GetSaveFileNameW(LPOPENFILENAMEW dialog);
// 0 after a cancel, else why the last dialog failed.
DWORD WINAPI CommDlgExtendedError();

#define OPENFILENAME OPENFILENAMEW
#define GetOpenFileName GetOpenFileNameW
#define GetSaveFileName GetSaveFileNameW

namespace platform {

enum class FileDialogKind { Open, Save, Folder };

struct FileDialogRequest {
  FileDialogKind kind;
  HWND owner;
  std::wstring title;
  std::wstring initialFolder;  // as the caller gave it
  std::wstring fileName;       // the initial name or path
  std::vector<std::pair<std::wstring, std::wstring>> filters;  // display text, patterns
  int filterIndex;             // 0-based, into filters
  std::wstring defaultExtension;
  DWORD flags;
  // The 0-based filter the user chose, written by a test's answer when it
  // names one; otherwise the filter whose pattern matches the chosen name's
  // extension is reported, else the first.
  std::shared_ptr<int> chosenFilter = std::make_shared<int>(-1);
};

// Answers the file dialogs in place of the desktop's chooser, as its user
// would: called on a thread of its own while the dialog's caller runs its
// modal loop. The answer is the chosen path (either form), or nothing for a
// cancel. An empty function brings the chooser back.
using FileDialogAnswer = std::function<std::optional<std::wstring>(const FileDialogRequest&)>;
void SetFileDialogAnswer(FileDialogAnswer answer);

}  // namespace platform
