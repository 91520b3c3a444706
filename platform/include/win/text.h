// Code-page conversions. Wide strings are UTF-32 here (wchar_t is 32-bit);
// the ANSI code page is 936 (GBK), converted through iconv, and characters
// it cannot hold become '?'.
#pragma once

#include "win/types.h"

#define CP_ACP 0
#define CP_OEMCP 1
#define CP_THREAD_ACP 3
#define CP_GBK 936
#define CP_UTF8 65001

#define MB_PRECOMPOSED 0x00000001
#define MB_ERR_INVALID_CHARS 0x00000008
#define WC_NO_BEST_FIT_CHARS 0x00000400
#define WC_ERR_INVALID_CHARS 0x00000080

// Lengths follow the platform: -1 means zero-terminated (the terminator is
// converted and counted), 0 is an invalid length, an output size of 0 asks
// for the size needed, and a too-small output fails with
// ERROR_INSUFFICIENT_BUFFER. Unknown code pages fail with
// ERROR_INVALID_PARAMETER.
int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCSTR multiByte, int multiByteCount,
                               LPWSTR wide, int wideCount);
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWSTR wide, int wideCount, LPSTR multiByte,
                               int multiByteCount, LPCSTR defaultChar, LPBOOL usedDefaultChar);

UINT WINAPI GetACP();
UINT WINAPI GetOEMCP();

// The C run-time's case-blind comparison of at most `count` bytes, folding
// ASCII letters only.
int _strnicmp(const char* a, const char* b, size_t count);
