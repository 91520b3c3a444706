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
