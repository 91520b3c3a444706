// LoadLibraryW and friends over dlopen, with a library built beside the tests.
#include <windows.h>
#include "win/utf8.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace {

TEST(Loader, ADllNameLoadsTheLibraryBesideTheExecutable) {
  HMODULE module = LoadLibraryW(L"LoaderProbe.dll");
  ASSERT_NE(module, nullptr);
  auto answer = reinterpret_cast<int (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "LoaderProbeAnswer")));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  EXPECT_EQ(GetProcAddress(module, "NoSuchExport"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetModuleHandleW(L"LoaderProbe.dll"), module);

  // The same library by a path in the layer's backslash form, any case of ".dll".
  std::wstring path = platform::WindowsPath(testsupport::BinDir() + "/LoaderProbe.DLL");
  HMODULE again = LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  EXPECT_EQ(again, module);
  EXPECT_TRUE(FreeLibrary(again));
  EXPECT_TRUE(FreeLibrary(module));
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
}

TEST(Loader, LibrariesWeDoNotShipAreNotFound) {
  const wchar_t* names[] = {L"User32.dll", L"Riched20.dll", L"ImageEx.dll", L"LoaderProbe.txt", L"Missing"};
  for (const wchar_t* name : names) {
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(name), nullptr) << platform::WideToUtf8(name);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  }
  EXPECT_EQ(GetModuleHandleW(L"Riched20.dll"), nullptr);
}

}  // namespace
