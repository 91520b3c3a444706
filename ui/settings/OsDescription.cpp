/*
 * Turns the Windows version data into one line of text for the feedback. ReadOsVersion fills a
 * COsVersionRecord from the system, and DescribeOsVersion works from that record alone, so the
 * text for another system can be had from a record filled by hand. NT systems with a major version
 * above 3 go to Nt, which picks NtFive or NtSix and then adds the service pack; the others go to
 * Old. The helpers share no state beyond the constants and the product table.
 */
#include "ui/settings/OsDescription.h"

#include "win/loader.h"
#include "win/sysinfo.h"

namespace {

// Bits of suiteMask, tested with & because one record may have several of them set.
constexpr WORD kPersonal = 0x200;
constexpr WORD kEnterprise = 2;
constexpr WORD kDatacenter = 128;
constexpr WORD kBlade = 1024;
constexpr WORD kStorageServer = 0x2000;
constexpr WORD kComputeServer = 0x4000;

using ProductInfoFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);

// NtSix indexes this table with the product number, so a text's position matters: entry 1 is
// Ultimate, entry 11 Starter. The empty entry 19 keeps the later ones in place.
const char* const kProducts[] = {
    " Produit inconnu",
    " Ultimate",
    " Home Basic",
    " Home Premium",
    " Enterprise",
    " Home Basic N",
    " Business",
    " Standard",
    " Datacenter",
    " Small Business Server",
    " Server Enterprise",
    " Starter",
    " Datacenter (core installation)",
    " Standard (core installation)",
    " Server Enterprise (core installation)",
    " Enterprise pour Itanium",
    " Business N",
    " Web Server",
    " HPC",
    "",
    " Storage Server Express",
    " Storage Server Standard",
    " Storage Server Workgroup",
    " Storage Server Enterprise",
    " Windows Essential Server Solutions",
};

std::string Number(DWORD value) { return std::to_string(value); }

std::string Bits(const COsVersionRecord& v) {
  return v.architecture == PROCESSOR_ARCHITECTURE_AMD64 ? " 64bits" : " 32bits";
}

// Any other product type counts as a server, a domain controller included, and so does the 0 of a
// record nobody filled.
bool Workstation(const COsVersionRecord& v) { return v.productType == VER_NT_WORKSTATION; }

std::string HomeOrProfessional(const COsVersionRecord& v) {
  return (v.suiteMask & kPersonal) ? " Home Edition" : " Professionel";
}

// The edition of a Windows Server 2003 by processor and suite.
std::string Server2003Edition(const COsVersionRecord& v) {
  if (v.architecture == PROCESSOR_ARCHITECTURE_IA64) {
    if (v.suiteMask & kEnterprise) return " Enterprise Edition pour Itanium";
    if (v.suiteMask & kDatacenter) return " Datacenter Edition pour Itanium";
    return "";
  }
  if (v.architecture == PROCESSOR_ARCHITECTURE_AMD64) {
    if (v.suiteMask & kEnterprise) return " Enterprise x64 Edition";
    if (v.suiteMask & kDatacenter) return " Datacenter x64 Edition";
    return " Standard x64 Edition";
  }
  if (v.suiteMask & kEnterprise) return " Enterprise Edition";
  if (v.suiteMask & kDatacenter) return " Datacenter Edition";
  if (v.suiteMask & kBlade) return " Web Edition";
  if (v.suiteMask & kComputeServer) return " Compute Cluster Edition";
  return " Standard Edition";
}

std::string NtFive(const COsVersionRecord& v) {
  std::string text;
  switch (v.minor) {
    case 0:
      text = "Windows 2000";
      if (Workstation(v)) {
        text += HomeOrProfessional(v);
      } else if (v.suiteMask & kEnterprise) {
        text += " Advanced Server ";
      } else if (v.suiteMask & kDatacenter) {
        text += " DataCenter Server ";
      } else {
        text += " Server ";
      }
      break;
    case 1:
      text = "Windows XP" + HomeOrProfessional(v);
      break;
    case 2:
      // The R2 and storage tests come before the workstation test, so the XP x64 name is reached
      // only when neither applies.
      if (v.serverR2) {
        text = (v.suiteMask & kStorageServer) ? "Windows Storage Server 2003 R2" : "Windows Server 2003 R2";
      } else if (v.suiteMask & kStorageServer) {
        text = "Windows Storage Server 2003";
      } else if (Workstation(v) && v.architecture == PROCESSOR_ARCHITECTURE_AMD64) {
        text = "Microsoft Windows XP Professional x64 Edition";
      } else {
        text = "Windows Server 2003";
      }
      // The XP x64 name already holds its edition; only the server names still need one.
      if (!Workstation(v)) text += Server2003Edition(v);
      break;
    default:
      text = "Windows NT v" + Number(v.major) + "." + Number(v.minor);
  }
  // The fallback name for an unlisted minor version gets these endings too.
  return text + Bits(v) + (v.mediaCenter ? " Media Center" : "");
}

// The parentheses appear even when empty. Minor 0 on a 32-bit workstation with product 3 gives
// "Windows Vista 32bits Home Premium()", and with the media center flag "Windows Vista 32bits Home
// Premium( Media Center)".
std::string NtSix(const COsVersionRecord& v) {
  std::string text;
  switch (v.minor) {
    case 0:
      text = Workstation(v) ? "Windows Vista" : "Windows Server 2008";
      break;
    case 1:
      text = v.build == 6801 ? "Windows 7 preBeta build M3 PDC 2008" : "Windows 7";
      break;
    case 2:
      // Only these builds get a milestone name. Both ends of the range 7910 to 7947 belong to it,
      // while a build between the groups, such as 7950, is plain Windows 8.
      if (v.build == 7867) {
        text = "Windows 8 Milestone1";
      } else if (v.build >= 7910 && v.build <= 7947) {
        text = "Windows 8 Milestone2";
      } else if (v.build == 7955) {
        text = "Windows 8 Milestone3";
      } else {
        text = "Windows 8";
      }
      break;
    default:
      text = "Windows NT v" + Number(v.major);
  }
  const std::size_t products = sizeof kProducts / sizeof kProducts[0];
  // The bound check keeps the index inside the 25 entries: product numbers from 25 up add no text,
  // whereas 0 adds the entry for an unknown product.
  text += Bits(v) + (v.product < products ? kProducts[v.product] : "");
  return text + "(" + (v.mediaCenter ? " Media Center" : "") + ")";
}

std::string Nt(const COsVersionRecord& v) {
  std::string text;
  if (v.major == 5) {
    text = NtFive(v);
  } else if (v.major == 6) {
    text = NtSix(v);
  } else {
    // Major versions other than 5 and 6 are given by number, so 10.0 with build 19045 becomes
    // "Windows NT v10.0.19045".
    text = "Windows NT v" + Number(v.major) + "." + Number(v.minor) + "." + Number(v.build);
    if (v.major == 4 && Workstation(v)) text += " Workstation";
  }
  if (v.servicePackMajor != 0) {
    text += " Service Pack " + Number(v.servicePackMajor);
    if (v.servicePackMinor != 0) text += Number(v.servicePackMinor);
  }
  return text;
}

// DescribeOsVersion sends NT systems here only with a major version of 3 or less. The platform is
// tested first because the minor version means something different on each.
std::string Old(const COsVersionRecord& v) {
  const std::string numbered = "v" + Number(v.major) + "." + Number(v.minor) + "." + Number(v.build);
  switch (v.platform) {
    case VER_PLATFORM_WIN32s:
      return "Win32s";
    case VER_PLATFORM_WIN32_WINDOWS:
      // The builds of these systems carry the version in their high word.
      switch (v.minor) {
        case 0:
          return (v.build & 0xFFFF) == 111 ? "Windows 95 SR2.5" : (v.build & 0xFFFF) == 950 ? "Windows 95" : "Windows 95 SR2";
        case 3:
          return "Windows 95 SR2.x";
        case 10:
          // With build 0x040A08AE the low word is 0x08AE, or 2222, so the result is the Second
          // Edition; comparing the whole number would never match.
          return (v.build & 0xFFFF) == 2222 ? "Windows 98 Second Edition" : "Windows 98";
        case 90:
          return "Windows Me (Millenium)";
        default:
          return "Windows " + numbered;
      }
    case VER_PLATFORM_WIN32_NT:
      if (v.major != 3) return "Windows NT " + numbered;
      switch (v.minor) {
        case 0: return "Windows NT 3";
        case 1: return "Windows NT 3.1";
        case 51: return "Windows NT 3.51";
        default: return "Windows NT";
      }
    case 3:
      return "";
    default:
      return "ERROE";
  }
}

}  // namespace

std::string DescribeOsVersion(const COsVersionRecord& version) {
  return version.major > 3 && version.platform == VER_PLATFORM_WIN32_NT ? Nt(version) : Old(version);
}

COsVersionRecord ReadOsVersion() {
  COsVersionRecord record;
  OSVERSIONINFOEXW info = {};
  // The size tells GetVersionExW that it was handed the extended structure. It must be set before
  // the call, or the call fails.
  info.dwOSVersionInfoSize = sizeof info;
  // On failure the record keeps its defaults, and platform 0 is VER_PLATFORM_WIN32s, so the
  // description reads "Win32s". Windows 8.1 and later report version 6.2 here unless the program's
  // manifest declares support for them.
  if (!GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&info))) return record;
  record.major = info.dwMajorVersion;
  record.minor = info.dwMinorVersion;
  record.build = info.dwBuildNumber;
  record.platform = info.dwPlatformId;
  record.servicePackMajor = info.wServicePackMajor;
  record.servicePackMinor = info.wServicePackMinor;
  record.suiteMask = info.wSuiteMask;
  record.productType = info.wProductType;
  SYSTEM_INFO system = {};
  // The native call matters in a 32-bit process on 64-bit Windows, where GetSystemInfo would
  // report the emulated 32-bit processor.
  GetNativeSystemInfo(&system);
  record.architecture = system.wProcessorArchitecture;
  record.serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
  record.mediaCenter = GetSystemMetrics(SM_MEDIACENTER) != 0;
  // GetProductInfo exists only from Windows Vista on, so it is looked up at run time; a direct
  // import would keep the program from starting on older systems. GetModuleHandleW adds no
  // reference to the module, so there is nothing to release. If the lookup or the call fails,
  // product stays 0.
  if (HMODULE kernel = GetModuleHandleW(L"kernel32.dll")) {
    if (auto productInfo =
            reinterpret_cast<ProductInfoFn>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetProductInfo")))) {
      DWORD product = 0;
      if (productInfo(record.major, record.minor, record.servicePackMajor, record.servicePackMinor, &product))
        record.product = product;
    }
  }
  return record;
}

std::string GetOsDescription() { return DescribeOsVersion(ReadOsVersion()); }
