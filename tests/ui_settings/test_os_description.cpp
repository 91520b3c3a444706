// The operating-system description of the feedback, record by record.
#include <gtest/gtest.h>

#include "ui/settings/OsDescription.h"
#include "win/sysinfo.h"

namespace {

// Feeds hand-made version records to DescribeOsVersion and compares the whole text, so spacing and
// spelling count as much as the chosen name. Small builders fill the records: Nt for the NT line,
// Six on top of it for 6.x with a product number, Old for records with little more than a version,
// and With for fields the others take no argument for. The tables go by version family, and a last
// test asks GetOsDescription about the system it runs on.
constexpr WORD kX86 = 0, kIa64 = 6, kAmd64 = 9;
// These and the architecture numbers above are the values Windows itself reports, so a record
// looks like one read from a real system.
constexpr BYTE kWorkstation = 1, kServer = 3;

// Fields without a parameter, such as product, mediaCenter and serverR2, stay as the record's
// construction leaves them. The service pack has two parts: sp 2 with spMinor 1 is expected as
// "Service Pack 21", the numbers joined without a dot.
COsVersionRecord Nt(DWORD major, DWORD minor, DWORD build, BYTE type, WORD arch, WORD suite = 0, WORD sp = 0,
                    WORD spMinor = 0) {
  COsVersionRecord v;
  v.platform = 2;
  v.major = major;
  v.minor = minor;
  v.build = build;
  v.productType = type;
  v.architecture = arch;
  v.suiteMask = suite;
  v.servicePackMajor = sp;
  v.servicePackMinor = spMinor;
  return v;
}

// Takes the record by value and returns the changed copy, so a table row can set one more field
// inside its initializer.
COsVersionRecord With(COsVersionRecord v, const std::function<void(COsVersionRecord&)>& change) {
  change(v);
  return v;
}

// Takes the platform as an argument because its rows run from 0 to 4, whereas Nt fixes it at 2.
// Product type, architecture, suite and service pack are not set.
COsVersionRecord Old(DWORD platform, DWORD major, DWORD minor, DWORD build) {
  COsVersionRecord v;
  v.platform = platform;
  v.major = major;
  v.minor = minor;
  v.build = build;
  return v;
}

// Major is fixed at 6, so Six(1, 7601, 3) is version 6.1 with product 3 on a 64-bit workstation.
// Suite and service pack stay 0; a row that needs a service pack adds it through With.
COsVersionRecord Six(DWORD minor, DWORD build, DWORD product, WORD arch = kAmd64, BYTE type = kWorkstation) {
  COsVersionRecord v = Nt(6, minor, build, type, arch);
  v.product = product;
  return v;
}

TEST(OsDescription, NtFive) {
  // Suite values are bit masks: 0x100 alone still gives XP Professionel, while 0x300 gives Home
  // Edition because it contains 0x200. For 5.2 the processor also matters: suite 1024 names the
  // Web Edition on x86 but the Standard x64 Edition on AMD64. The 5.3 row covers a minor version
  // without a name, which falls back to the bare number and leaves out the build.
  const struct {
    COsVersionRecord version;
    const char* text;
  } cases[] = {
      {Nt(5, 0, 2195, kWorkstation, kX86), "Windows 2000 Professionel 32bits"},
      {Nt(5, 0, 2195, kWorkstation, kX86, 0x200), "Windows 2000 Home Edition 32bits"},
      {Nt(5, 0, 2195, kServer, kX86, 2), "Windows 2000 Advanced Server  32bits"},
      {Nt(5, 0, 2195, kServer, kX86, 128), "Windows 2000 DataCenter Server  32bits"},
      {Nt(5, 0, 2195, kServer, kX86, 0x10, 4), "Windows 2000 Server  32bits Service Pack 4"},
      {Nt(5, 1, 2600, kWorkstation, kX86, 0x100, 3), "Windows XP Professionel 32bits Service Pack 3"},
      {Nt(5, 1, 2600, kWorkstation, kX86, 0x300, 2, 1), "Windows XP Home Edition 32bits Service Pack 21"},
      {With(Nt(5, 1, 2600, kWorkstation, kX86, 0x100, 2), [](auto& v) { v.mediaCenter = true; }),
       "Windows XP Professionel 32bits Media Center Service Pack 2"},
      {Nt(5, 2, 3790, kWorkstation, kAmd64), "Microsoft Windows XP Professional x64 Edition 64bits"},
      {Nt(5, 2, 3790, kServer, kX86), "Windows Server 2003 Standard Edition 32bits"},
      {Nt(5, 2, 3790, kServer, kX86, 2), "Windows Server 2003 Enterprise Edition 32bits"},
      {Nt(5, 2, 3790, kServer, kX86, 128), "Windows Server 2003 Datacenter Edition 32bits"},
      {Nt(5, 2, 3790, kServer, kX86, 1024), "Windows Server 2003 Web Edition 32bits"},
      {Nt(5, 2, 3790, kServer, kX86, 0x4000), "Windows Server 2003 Compute Cluster Edition 32bits"},
      {Nt(5, 2, 3790, kServer, kAmd64), "Windows Server 2003 Standard x64 Edition 64bits"},
      {Nt(5, 2, 3790, kServer, kAmd64, 2), "Windows Server 2003 Enterprise x64 Edition 64bits"},
      {Nt(5, 2, 3790, kServer, kAmd64, 128), "Windows Server 2003 Datacenter x64 Edition 64bits"},
      {Nt(5, 2, 3790, kServer, kAmd64, 1024), "Windows Server 2003 Standard x64 Edition 64bits"},
      {Nt(5, 2, 3790, kServer, kIa64, 2), "Windows Server 2003 Enterprise Edition pour Itanium 32bits"},
      {Nt(5, 2, 3790, kServer, kIa64, 128), "Windows Server 2003 Datacenter Edition pour Itanium 32bits"},
      {Nt(5, 2, 3790, kServer, kIa64), "Windows Server 2003 32bits"},
      {Nt(5, 2, 3790, kServer, kX86, 0x2000), "Windows Storage Server 2003 Standard Edition 32bits"},
      {With(Nt(5, 2, 3790, kServer, kX86), [](auto& v) { v.serverR2 = true; }),
       "Windows Server 2003 R2 Standard Edition 32bits"},
      {With(Nt(5, 2, 3790, kServer, kX86, 0x2000), [](auto& v) { v.serverR2 = true; }),
       "Windows Storage Server 2003 R2 Standard Edition 32bits"},
      {Nt(5, 3, 1, kWorkstation, kX86), "Windows NT v5.3 32bits"},
  };
  // EXPECT lets the loop go on after a mismatch, so one run reports all the rows that differ.
  for (const auto& test : cases) EXPECT_EQ(DescribeOsVersion(test.version), test.text);
}

TEST(OsDescription, NtSixNamesEveryProduct) {
  // The index is the product number, so inserting or removing an entry shifts the names after it.
  // Each name brings its own leading space: product 3 gives "Windows 7 64bits" + " Home Premium" +
  // "()".
  const char* const products[] = {
      " Produit inconnu", " Ultimate", " Home Basic", " Home Premium", " Enterprise", " Home Basic N", " Business",
      " Standard", " Datacenter", " Small Business Server", " Server Enterprise", " Starter",
      " Datacenter (core installation)", " Standard (core installation)", " Server Enterprise (core installation)",
      " Enterprise pour Itanium", " Business N", " Web Server", " HPC", "", " Storage Server Express",
      " Storage Server Standard", " Storage Server Workgroup", " Storage Server Enterprise",
      " Windows Essential Server Solutions", "", ""};
  // The bound comes from the array, so a name added at the end is tested without further change.
  // The product number is printed on failure, since the text alone may not tell which entry it
  // was.
  for (DWORD product = 0; product < sizeof products / sizeof products[0]; ++product)
    EXPECT_EQ(DescribeOsVersion(Six(1, 7601, product)), std::string("Windows 7 64bits") + products[product] + "()")
        << product;
}

TEST(OsDescription, NtSixAndLater) {
  // The build number separates early releases from final ones: 6.1 build 6801 gets the preBeta
  // name, and in 6.2 build 7947 is still Milestone2 while 7948 has no milestone. The parentheses
  // are always printed here for named 6.x products, and Media Center goes inside them. Version 6.3
  // has no name of its own and shows only the major number, while 10.0 and 4.0 show major, minor
  // and build.
  const struct {
    COsVersionRecord version;
    const char* text;
  } cases[] = {
      {Six(1, 7600, 1), "Windows 7 64bits Ultimate()"},
      {With(Six(1, 7601, 1), [](auto& v) { v.servicePackMajor = 1; }), "Windows 7 64bits Ultimate() Service Pack 1"},
      {With(Six(1, 7601, 3, kX86), [](auto& v) { v.mediaCenter = true; }), "Windows 7 32bits Home Premium( Media Center)"},
      {Six(1, 6801, 1), "Windows 7 preBeta build M3 PDC 2008 64bits Ultimate()"},
      {Six(0, 6002, 6), "Windows Vista 64bits Business()"},
      {Six(0, 6002, 7, kAmd64, kServer), "Windows Server 2008 64bits Standard()"},
      {Six(2, 9200, 4), "Windows 8 64bits Enterprise()"},  // Windows 10 without a manifest
      {Six(2, 7867, 1), "Windows 8 Milestone1 64bits Ultimate()"},
      {Six(2, 7910, 1), "Windows 8 Milestone2 64bits Ultimate()"},
      {Six(2, 7947, 1), "Windows 8 Milestone2 64bits Ultimate()"},
      {Six(2, 7948, 1), "Windows 8 64bits Ultimate()"},
      {Six(2, 7955, 1), "Windows 8 Milestone3 64bits Ultimate()"},
      {Six(3, 9600, 0), "Windows NT v6 64bits Produit inconnu()"},
      {Nt(10, 0, 19045, kWorkstation, kAmd64), "Windows NT v10.0.19045"},  // with a manifest
      {Nt(4, 0, 1381, kWorkstation, kX86, 0, 6), "Windows NT v4.0.1381 Workstation Service Pack 6"},
      {Nt(4, 0, 1381, kServer, kX86), "Windows NT v4.0.1381"},
  };
  for (const auto& test : cases) EXPECT_EQ(DescribeOsVersion(test.version), test.text);
}

TEST(OsDescription, OlderSystems) {
  // Only the low 16 bits of the build count on platform 1: 0x04000000 | 950 carries the version in
  // its high word and is described just like plain 950. Within 4.0 the build then tells the
  // Windows 95 releases apart, 1111 giving SR2 and 111 giving SR2.5. For NT 3 the minor version
  // must match a known one; 3.50 yields the name without a number.
  const struct {
    COsVersionRecord version;
    const char* text;
  } cases[] = {
      {Old(0, 3, 11, 0), "Win32s"},
      {Old(1, 4, 0, 950), "Windows 95"},
      {Old(1, 4, 0, 0x04000000 | 950), "Windows 95"},
      {Old(1, 4, 0, 111), "Windows 95 SR2.5"},
      {Old(1, 4, 0, 1111), "Windows 95 SR2"},
      {Old(1, 4, 3, 1212), "Windows 95 SR2.x"},
      {Old(1, 4, 10, 1998), "Windows 98"},
      {Old(1, 4, 10, 2222), "Windows 98 Second Edition"},
      {Old(1, 4, 90, 3000), "Windows Me (Millenium)"},
      {Old(1, 4, 20, 5), "Windows v4.20.5"},
      {Old(2, 3, 0, 0), "Windows NT 3"},
      {Old(2, 3, 1, 528), "Windows NT 3.1"},
      {Old(2, 3, 51, 1057), "Windows NT 3.51"},
      {Old(2, 3, 50, 807), "Windows NT"},
      {Old(2, 2, 1, 7), "Windows NT v2.1.7"},
      {Old(3, 5, 0, 0), ""},
      {Old(4, 5, 0, 0), "ERROE"},
  };
  for (const auto& test : cases) EXPECT_EQ(DescribeOsVersion(test.version), test.text);
}

// The layer presents itself as Windows 7 on a workstation without
// GetProductInfo, on the host's processor.
TEST(OsDescription, TheRunningSystem) {
  SYSTEM_INFO system = {};
  // The native call reports the host's processor even when the test is a 32-bit process on 64-bit
  // Windows, where GetSystemInfo would report x86.
  GetNativeSystemInfo(&system);
  const std::string bits = system.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ? "64" : "32";
  // "Produit inconnu" is the text for product 0, and the missing suffix means that no service pack
  // is reported.
  EXPECT_EQ(GetOsDescription(), "Windows 7 " + bits + "bits Produit inconnu()");
}

}  // namespace
