/*
 * Puts an object whose destructor sets a flag into the handle table, then checks what the handle
 * does before and after it is closed.
 */
#include <windows.h>

#include <gtest/gtest.h>

namespace {
struct Probe : platform::KernelObject {
  explicit Probe(bool* gone) : gone(gone) {}
  ~Probe() override { *gone = true; }
  bool* gone;
};
}  // namespace

TEST(Handles, ValuesAreNeverReusedAndCloseOnlyOnce) {
  bool gone = false;
  HANDLE first = platform::InsertHandle(std::make_shared<Probe>(&gone));
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(platform::LookupHandleAs<Probe>(first));
  EXPECT_TRUE(CloseHandle(first));
  // The shared_ptr was handed over as a temporary, so no reference is left here and closing must
  // destroy the probe.
  EXPECT_TRUE(gone);
  EXPECT_FALSE(CloseHandle(first));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  bool gone2 = false;
  HANDLE second = platform::InsertHandle(std::make_shared<Probe>(&gone2));
  EXPECT_NE(first, second);
  EXPECT_FALSE(platform::LookupHandle(first));
  CloseHandle(second);
}
