// ShellExecuteW of our Win32 layer: it starts our own programs and opens web
// pages, nothing else, and never through a shell.
//
// - A file whose name ends with ".exe" is one of our programs: the program of
//   the same name without ".exe" (a bare name lies beside the executable; a
//   path is read by the path rule of win/file.h). It is started with
//   posix_spawn; the parameter string, when not empty, is its one argument,
//   exactly as given (UTF-8), blanks, quotes, "|" and ";" included.
// - An http:// or https:// URL with the verb "open" (or none) goes to
//   xdg-open as its one argument; without xdg-open on PATH the result is
//   SE_ERR_NOASSOC.
// - "calc" starts the desktop's calculator: the first of gnome-calculator,
//   kcalc, mate-calc, galculator, qalculate-gtk and xcalc found on PATH.
// - An existing folder goes to xdg-open, which shows it in the desktop's file
//   manager; a file is never opened.
// - Anything else is refused with SE_ERR_NOASSOC.
// The result is above 32 on success, an error code otherwise (also set as
// the last error). Safe inside a signal handler: fixed buffers and
// posix_spawn only, as long as no working folder is given. Started programs
// are not waited for.
#pragma once

#include "win/types.h"

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_OOM 8
#define SE_ERR_NOASSOC 31
#define ERROR_BAD_FORMAT 11L

HINSTANCE WINAPI ShellExecuteW(HWND hwnd, LPCWSTR lpOperation, LPCWSTR lpFile, LPCWSTR lpParameters,
                               LPCWSTR lpDirectory, INT nShowCmd);
#define ShellExecute ShellExecuteW

// ---- notification-area icons ----------------------------------------------------
// Shell_NotifyIconW keeps each icon (window, id) in the layer; with a display
// the icon docks in the desktop's system tray (the freedesktop system-tray
// protocol over XEmbed). Clicks come back as the callback message, posted to
// the icon's window with the icon's id in wParam and the mouse message
// (WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, the same for the right and
// middle buttons) in lParam. The tip is the icon's name on the desktop. When
// a tray appears again, every icon is forgotten, as when the platform's task
// bar restarts, and every top-level window gets the registered message
// "TaskbarCreated", so that its owner adds its icon again. The whole record
// is read whatever cbSize says.
#include <string>

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIM_SETFOCUS 0x00000003
#define NIM_SETVERSION 0x00000004

#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004
#define NIF_STATE 0x00000008
#define NIF_INFO 0x00000010
#define NIF_SHOWTIP 0x00000080

#define NIS_HIDDEN 0x00000001
#define NIS_SHAREDICON 0x00000002

typedef struct _NOTIFYICONDATAW {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  WCHAR szTip[128];
  DWORD dwState;
  DWORD dwStateMask;
  WCHAR szInfo[256];
  union {
    UINT uTimeout;
    UINT uVersion;
  };
  WCHAR szInfoTitle[64];
  DWORD dwInfoFlags;
  HICON hBalloonIcon;
} NOTIFYICONDATAW, *PNOTIFYICONDATAW;

BOOL WINAPI Shell_NotifyIconW(DWORD message, PNOTIFYICONDATAW data);

#define NOTIFYICONDATA NOTIFYICONDATAW
#define Shell_NotifyIcon Shell_NotifyIconW

namespace platform {

struct TrayIconState {
  HWND hwnd;
  UINT id;
  UINT callbackMessage;  // 0 until NIF_MESSAGE gives one
  HICON icon;
  std::wstring tip;
  bool docked;  // a tray of the desktop shows it
};

// The icon's state as the layer keeps it; false when there is no such icon.
bool GetTrayIcon(HWND hwnd, UINT id, TrayIconState* state);
size_t TrayIconCount();
// As a click of the user: the icon's window gets its callback message with
// `mouseMessage`. False without such an icon or callback message.
bool ClickTrayIcon(HWND hwnd, UINT id, UINT mouseMessage);
// As a restart of the desktop's tray: every icon is forgotten and the
// top-level windows get "TaskbarCreated".
void RestartTray();

}  // namespace platform

// ---- dropped files -----------------------------------------------------------
// Windows that accept files (WS_EX_ACCEPTFILES or DragAcceptFiles) receive
// files dropped from other programs as WM_DROPFILES, whose wParam is an HDROP
// read with DragQueryFileW and freed with DragFinish.
DECLARE_HANDLE(HDROP);
void WINAPI DragAcceptFiles(HWND hwnd, BOOL accept);
UINT WINAPI DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT count);
BOOL WINAPI DragQueryPoint(HDROP drop, LPPOINT point);
void WINAPI DragFinish(HDROP drop);
#define DragQueryFile DragQueryFileW
