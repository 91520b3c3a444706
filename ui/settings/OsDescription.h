// The operating system as the feedback names it, e.g.
// "Windows 7 64bits Ultimate() Service Pack 1".
#pragma once

#include <string>

#include "windows.h"

// What the description is made of: the extended version record, the native
// processor architecture, two system metrics and the product kind.
struct COsVersionRecord {
  DWORD major = 0;
  DWORD minor = 0;
  DWORD build = 0;
  DWORD platform = 0;
  WORD servicePackMajor = 0;
  WORD servicePackMinor = 0;
  WORD suiteMask = 0;
  BYTE productType = 0;
  WORD architecture = 0;     // of GetNativeSystemInfo
  bool serverR2 = false;     // SM_SERVERR2
  bool mediaCenter = false;  // SM_MEDIACENTER
  DWORD product = 0;         // of GetProductInfo; 0 when it is missing
};

// The description of a record (ASCII).
std::string DescribeOsVersion(const COsVersionRecord& version);
// The running system's record.
COsVersionRecord ReadOsVersion();
// DescribeOsVersion(ReadOsVersion()).
std::string GetOsDescription();
