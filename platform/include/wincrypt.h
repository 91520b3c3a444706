// Per-user data protection (CryptProtectData) and the local memory the
// results live in.
//
// Data is sealed with AES-256-GCM under a random key kept in a file only the
// user can read: $VANTREL_PROTECT_KEY_FILE, else
// $XDG_CONFIG_HOME/vantrel/protect.key (~/.config/vantrel/protect.key),
// created on first use with mode 0600. The user id and the optional entropy
// are bound to the sealed data, so data sealed for another user, under
// another key, with other entropy, or altered in any way fails to unprotect
// with ERROR_INVALID_DATA. Results are allocated with LocalAlloc; free them
// with LocalFree.
#pragma once

#include <windows.h>

#define LMEM_FIXED 0x0000u
#define LMEM_ZEROINIT 0x0040u
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes);
HLOCAL WINAPI LocalFree(HLOCAL memory);

typedef struct _CRYPTOAPI_BLOB {
  DWORD cbData;
  BYTE* pbData;
} DATA_BLOB, *PDATA_BLOB, CRYPT_INTEGER_BLOB, *PCRYPT_INTEGER_BLOB;

typedef struct _CRYPTPROTECT_PROMPTSTRUCT {
  DWORD cbSize;
  DWORD dwPromptFlags;
  HWND hwndApp;
  LPCWSTR szPrompt;
} CRYPTPROTECT_PROMPTSTRUCT, *PCRYPTPROTECT_PROMPTSTRUCT;

#define CRYPTPROTECT_UI_FORBIDDEN 0x1u
#define CRYPTPROTECT_LOCAL_MACHINE 0x4u
#define CRYPTPROTECT_AUDIT 0x10u

BOOL WINAPI CryptProtectData(DATA_BLOB* dataIn, LPCWSTR description, DATA_BLOB* optionalEntropy, PVOID reserved,
                             CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* dataOut);
// `description`, when given, receives the text sealed with the data
// (LocalAlloc'ed; free it with LocalFree).
BOOL WINAPI CryptUnprotectData(DATA_BLOB* dataIn, LPWSTR* description, DATA_BLOB* optionalEntropy, PVOID reserved,
                               CRYPTPROTECT_PROMPTSTRUCT* prompt, DWORD flags, DATA_BLOB* dataOut);
