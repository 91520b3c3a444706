/*
 * Answers the Windows version and hardware queries from uname and sysconf, with fixed fallbacks
 * where the host gives no answer. The version query reports a constant NT 6.1 and carries the host
 * kernel's release in the service pack text. The hardware query turns the machine string into an
 * architecture constant and passes it to one fill routine that derives the other fields. No state
 * is kept, so calls do not depend on each other.
 */
#include "win/sysinfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

WORD HostArchitecture(const char* machine) {
  const std::string name = machine;
  if (name == "x86_64") return PROCESSOR_ARCHITECTURE_AMD64;
  if (name == "aarch64" || name == "arm64") return PROCESSOR_ARCHITECTURE_ARM64;
  // Must follow the test for "arm64", which starts with the same three letters.
  if (name.compare(0, 3, "arm") == 0) return PROCESSOR_ARCHITECTURE_ARM;
  // Matches i386 through i686; the second character is left unchecked.
  if (name.size() == 4 && name[0] == 'i' && name.compare(2, 2, "86") == 0) return PROCESSOR_ARCHITECTURE_INTEL;
  if (name == "ia64") return PROCESSOR_ARCHITECTURE_IA64;
  return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

void FillSystemInfo(LPSYSTEM_INFO info, WORD architecture) {
  std::memset(info, 0, sizeof(*info));
  const long page = sysconf(_SC_PAGESIZE);
  const long processors = sysconf(_SC_NPROCESSORS_ONLN);
  info->wProcessorArchitecture = architecture;
  info->dwPageSize = page > 0 ? static_cast<DWORD>(page) : 4096;
  // The range starts one page up, which leaves null and small offsets from it outside.
  info->lpMinimumApplicationAddress = reinterpret_cast<LPVOID>(static_cast<uintptr_t>(info->dwPageSize));
  info->lpMaximumApplicationAddress = reinterpret_cast<LPVOID>(~static_cast<uintptr_t>(0) >> 1);
  info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 1;
  const unsigned bits = sizeof(DWORD_PTR) * 8;
  // Shifting by the full width of the type is undefined, hence the all-ones case. Four processors
  // give (1 << 4) - 1 = 0xF.
  info->dwActiveProcessorMask =
      info->dwNumberOfProcessors >= bits ? ~DWORD_PTR(0) : (DWORD_PTR(1) << info->dwNumberOfProcessors) - 1;
  info->dwAllocationGranularity = 65536;
}

}  // namespace

BOOL WINAPI GetVersionExW(LPOSVERSIONINFOW info) {
  // The size field tells which of the two structures was passed; with any other size nothing is
  // written.
  if (!info || (info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOW) &&
                info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOEXW))) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const bool extended = info->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXW);
  info->dwMajorVersion = 6;
  info->dwMinorVersion = 1;
  info->dwBuildNumber = 7601;
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  std::wstring host = L"Linux";
  struct utsname names;
  if (uname(&names) == 0) {
    host += L' ';
    // The release is ASCII ("6.1.0-18-amd64").
    for (const char* c = names.release; *c; ++c) host += static_cast<wchar_t>(static_cast<unsigned char>(*c));
  }
  // Leaves one element for the terminator, which the memset supplies because copy() appends none.
  host.resize(std::min<size_t>(host.size(), 127));
  std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
  host.copy(info->szCSDVersion, host.size());
  if (extended) {
    auto* ex = reinterpret_cast<LPOSVERSIONINFOEXW>(info);
    ex->wServicePackMajor = 0;
    ex->wServicePackMinor = 0;
    ex->wSuiteMask = VER_SUITE_SINGLEUSERTS;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return TRUE;
}

void WINAPI GetNativeSystemInfo(LPSYSTEM_INFO info) {
  if (!info) return;
  struct utsname names;
  FillSystemInfo(info, uname(&names) == 0 ? HostArchitecture(names.machine) : PROCESSOR_ARCHITECTURE_UNKNOWN);
}

// A process of this layer runs natively, never under emulation.
void WINAPI GetSystemInfo(LPSYSTEM_INFO info) { GetNativeSystemInfo(info); }
