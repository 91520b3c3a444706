// Virtual memory and the run-time's case-blind comparison.
#include <windows.h>

#include <gtest/gtest.h>

namespace {

// The request is rounded up to whole pages, so the test measures against the system's page size
// and not the ten bytes it asked for.
TEST(VirtualMemory, WholeZeroedPagesUntilReleased) {
  SYSTEM_INFO info;
  GetSystemInfo(&info);
  auto* bytes = static_cast<unsigned char*>(VirtualAlloc(nullptr, 10, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
  ASSERT_NE(bytes, nullptr);
  // Ten bytes asked, the whole page usable and zero.
  for (DWORD i = 0; i < info.dwPageSize; ++i) ASSERT_EQ(bytes[i], 0) << i;
  bytes[info.dwPageSize - 1] = 7;
  EXPECT_TRUE(VirtualFree(bytes, 0, MEM_RELEASE));
  // Clearing the last error first means that the code read below can only come from the refused
  // second release.
  SetLastError(0);
  EXPECT_FALSE(VirtualFree(bytes, 0, MEM_RELEASE));  // released once only
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_ADDRESS));
}

TEST(VirtualMemory, RefusesWhatItDoesNotDo) {
  int local = 0;
  struct {
    LPVOID address;
    SIZE_T size;
    DWORD type, protect, error;
  } cases[] = {
      {&local, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE, ERROR_INVALID_ADDRESS},
      {nullptr, 0, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
      {nullptr, 4096, 0, PAGE_READWRITE, ERROR_INVALID_PARAMETER},
      {nullptr, 4096, MEM_COMMIT, 0x40 /* execute */, ERROR_INVALID_PARAMETER},
  };
  // Each row spoils one argument of a call that would otherwise be accepted: the address, the
  // size, the allocation type, then the protection.
  for (const auto& c : cases) {
    SetLastError(0);
    EXPECT_EQ(VirtualAlloc(c.address, c.size, c.type, c.protect), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
  void* region = VirtualAlloc(nullptr, 4096, MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(region, nullptr);
  EXPECT_FALSE(VirtualFree(region, 4096, MEM_RELEASE));  // a size with MEM_RELEASE
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
  EXPECT_FALSE(VirtualFree(static_cast<char*>(region) + 16, 0, MEM_RELEASE));  // not the base
  // The two refused calls must leave the region intact, since the proper release still succeeds
  // here.
  EXPECT_TRUE(VirtualFree(region, 0, MEM_RELEASE));
}

TEST(CaseBlindCompare, FoldsAsciiLettersWithinTheCount) {
  EXPECT_EQ(_strnicmp("HTTP/1.1 200 OK", "http/1.1 200", 12), 0);
  // A count of 2 stops before c and D are reached; a count of 3 compares them folded, and c sorts
  // before d.
  EXPECT_EQ(_strnicmp("abc", "ABD", 2), 0);
  EXPECT_LT(_strnicmp("abc", "ABD", 3), 0);
  EXPECT_GT(_strnicmp("b", "A", 1), 0);
  EXPECT_NE(_strnicmp("\xc3\xa4", "\xc3\x84", 2), 0);  // only ASCII folds
}

}  // namespace
