// The registry, as a file-backed store per hive: one file each for
// HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE in $VANTREL_REGISTRY_DIR, else
// $XDG_CONFIG_HOME/vantrel/registry (~/.config/vantrel/registry). It never
// touches the system.
//
// HKEY_LOCAL_MACHINE behaves as for a user without administrator rights:
// opening or creating one of its keys for writing fails with
// ERROR_ACCESS_DENIED, unless VANTREL_REGISTRY_HKLM_WRITABLE is "1".
// Key paths and value names match without regard to case. Changes are
// locked read-modify-writes of the hive file, safe across processes.
#pragma once

#include "win/types.h"

typedef LONG LSTATUS;
typedef DWORD REGSAM;
typedef REGSAM* PREGSAM;

#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)((LONG)0x80000002))

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
#define KEY_WOW64_64KEY 0x0100u
#define KEY_WOW64_32KEY 0x0200u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_EXECUTE KEY_READ
#define KEY_ALL_ACCESS 0xF003Fu

#define ERROR_KEY_DELETED 1018L

#define REG_OPTION_NON_VOLATILE 0x0u

#define REG_CREATED_NEW_KEY 0x1u
#define REG_OPENED_EXISTING_KEY 0x2u

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

LSTATUS WINAPI RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM desired, PHKEY result);
LSTATUS WINAPI RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR keyClass, DWORD options, REGSAM desired,
                               const SECURITY_ATTRIBUTES* security, PHKEY result, LPDWORD disposition);
// Strings (REG_SZ, REG_EXPAND_SZ) are counted in bytes of WCHAR, as given.
LSTATUS WINAPI RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
// A null name is the key's default value. A buffer too small gets
// ERROR_MORE_DATA and the size needed; a null buffer only the size.
LSTATUS WINAPI RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
LSTATUS WINAPI RegDeleteValueW(HKEY key, LPCWSTR valueName);
LSTATUS WINAPI RegCloseKey(HKEY key);

#define RegOpenKeyEx RegOpenKeyExW
#define RegCreateKeyEx RegCreateKeyExW
#define RegSetValueEx RegSetValueExW
#define RegQueryValueEx RegQueryValueExW
#define RegDeleteValue RegDeleteValueW
