// Libraries of our Win32 layer over dlopen.
//
// Name rule: "Name.dll" (any case of ".dll"; a name without extension gets
// it, as on the platform) is the shared library "libName.so": a bare name
// beside the executable, a path in its own folder (read by the path rule of
// win/file.h). A name ending in ".so" is loaded as it is. System libraries
// the client loads ("User32.dll", "Riched20.dll", "ImageEx.dll") have no
// library of that name beside the executable and so fail with
// ERROR_MOD_NOT_FOUND, which callers treat as "not available".
// Libraries are loaded RTLD_NOW | RTLD_LOCAL; module handles are dlopen
// handles, and GetModuleHandleW(NULL) is the executable's.
#pragma once

#include "win/types.h"

#define LOAD_LIBRARY_AS_DATAFILE 0x00000002
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000

HMODULE WINAPI LoadLibraryW(LPCWSTR fileName);
// The flags are accepted and ignored: every load searches as above.
HMODULE WINAPI LoadLibraryExW(LPCWSTR fileName, HANDLE file, DWORD flags);
FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR procName);
BOOL WINAPI FreeLibrary(HMODULE module);
// Only a library already loaded; it is not loaded again.
HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName);

#define LoadLibrary LoadLibraryW
#define LoadLibraryEx LoadLibraryExW
#define GetModuleHandle GetModuleHandleW
