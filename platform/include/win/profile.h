// The profile (INI file) functions.
//
// Section and key names match without regard to case, and blanks around
// names and values are ignored ("IsForce " is the key "IsForce"); a value in
// matching quotes loses them on reading. Files are UTF-8 (a UTF-8 byte-order
// mark and UTF-16LE files with a mark are read too); lines end in CR LF, and
// lines that are neither sections nor "key=value" are kept as they are. Every
// write is one locked read-modify-write of the whole file, renamed into
// place, so several processes may write one file and readers never see half
// a file. Keys and values holding a line break are refused
// (ERROR_INVALID_PARAMETER): they would smuggle other keys into the file.
#pragma once

#include "win/types.h"

// Copies at most size - 1 characters and returns their number. A null key
// lists the section's keys, a null section the section names (each
// terminated, the list ending in an extra terminator; a cut list returns
// size - 2). A missing key gives the default.
DWORD WINAPI GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR returned, DWORD size,
                                      LPCWSTR fileName);
// Leading blanks, a sign and decimal digits up to the first other character;
// the default when the key is missing or holds no number.
UINT WINAPI GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
// Creates the file, section and key as needed; a null value deletes the key,
// a null key the whole section.
BOOL WINAPI WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);

#define GetPrivateProfileString GetPrivateProfileStringW
#define GetPrivateProfileInt GetPrivateProfileIntW
#define WritePrivateProfileString WritePrivateProfileStringW
