// The shell's path helpers, over the path rule of win/file.h.
#pragma once

#include <windows.h>

BOOL WINAPI PathFileExistsW(LPCWSTR path);
BOOL WINAPI PathIsDirectoryW(LPCWSTR path);

#define PathFileExists PathFileExistsW
#define PathIsDirectory PathIsDirectoryW
