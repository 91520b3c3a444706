/*
 * Checks the registry calls against a store kept in a folder named by an environment variable. The
 * fixture gives each test an empty temporary store and clears the switch that makes the machine
 * hive writable. One test takes values through create, write, reopen, query and delete, and the
 * other checks which rights the machine hive grants without that switch.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"

namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("VANTREL_REGISTRY_DIR", temp.path().c_str(), 1);
    // Cleared here as well as afterwards, since a value inherited from the caller's environment
    // would make the machine hive writable.
    unsetenv("VANTREL_REGISTRY_HKLM_WRITABLE");
  }
  void TearDown() override {
    unsetenv("VANTREL_REGISTRY_DIR");
    unsetenv("VANTREL_REGISTRY_HKLM_WRITABLE");
  }
  // The size is in bytes and includes the terminator, because text is stored with exactly the
  // length it is given.
  static LSTATUS SetText(HKEY key, const wchar_t* name, const std::wstring& text) {
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
  }
  testsupport::TempDir temp;
};

TEST_F(RegistryTest, ValuesRoundTripWithThePlatformsSizeRules) {
  HKEY key = nullptr;
  DWORD disposition = 0;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  std::wstring exe = L"\\opt\\vantrel\\Vantrel.exe";
  ASSERT_EQ(SetText(key, L"Vantrel", exe), ERROR_SUCCESS);
  DWORD number = 0x12345678;
  ASSERT_EQ(RegSetValueExW(key, L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number), ERROR_SUCCESS);
  // A null name stands for the key's default value. The tab, percent sign, line break and
  // non-ASCII text check that the store keeps such characters intact.
  ASSERT_EQ(SetText(key, nullptr, L"默认\t%值\n"), ERROR_SUCCESS);
  RegCloseKey(key);

  // Read back through a fresh handle, names matched without regard to case.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"software\\MICROSOFT\\Windows\\CurrentVersion\\run", 0, KEY_READ | KEY_WOW64_64KEY, &key),
            ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // With no data buffer the call reports only type and size. The path has 24 characters, so 25
  // places are needed, counted in bytes.
  ASSERT_EQ(RegQueryValueExW(key, L"vantrel", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, (exe.size() + 1) * sizeof(wchar_t));
  wchar_t small[4];
  DWORD smallSize = sizeof small;
  // A buffer that is too small yields an error and not cut text, and the size variable then holds
  // the bytes needed.
  EXPECT_EQ(RegQueryValueExW(key, L"Vantrel", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &smallSize), ERROR_MORE_DATA);
  EXPECT_EQ(smallSize, size);
  // Sized to include the stored terminator, which is why the comparison goes through c_str() to
  // stop at it.
  std::wstring text(size / sizeof(wchar_t), L'#');
  ASSERT_EQ(RegQueryValueExW(key, L"Vantrel", nullptr, nullptr, reinterpret_cast<BYTE*>(text.data()), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(text.c_str()), exe);
  DWORD readNumber = 0;
  // The size is both input and output. It has to be set to the buffer's capacity before each read,
  // or the length of the previous value would be taken for it.
  size = sizeof readNumber;
  ASSERT_EQ(RegQueryValueExW(key, L"Count", nullptr, &type, reinterpret_cast<BYTE*>(&readNumber), &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(readNumber, number);
  wchar_t fallback[32];
  size = sizeof fallback;
  // An empty name reaches the same default value that was written with a null one.
  ASSERT_EQ(RegQueryValueExW(key, L"", nullptr, nullptr, reinterpret_cast<BYTE*>(fallback), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(fallback), L"默认\t%值\n");
  EXPECT_EQ(RegQueryValueExW(key, L"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  // Opened for reading only.
  EXPECT_EQ(RegDeleteValueW(key, L"Vantrel"), ERROR_ACCESS_DENIED);
  RegCloseKey(key);

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(key, L"VANTREL"), ERROR_SUCCESS);
  // The delete before used another case, so not finding the value now shows that it removed this
  // very one. The neighbouring value must still be there.
  EXPECT_EQ(RegDeleteValueW(key, L"Vantrel"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key, L"Vantrel", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key, L"Count", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // A closed handle has to be recognised as invalid, not closed twice.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);

  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Missing", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  // The variable still held the closed handle from above, so null here shows that a failed open
  // clears it.
  EXPECT_EQ(key, nullptr);
  // Creating a key that exists opens it, and only the disposition tells the two cases apart.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_READ, nullptr, &key, &disposition), ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  RegCloseKey(key);
}

TEST_F(RegistryTest, MachineHiveIsReadOnlyWithoutRights) {
  // An administrator (the switch) puts a value there first.
  setenv("VANTREL_REGISTRY_HKLM_WRITABLE", "1", 1);
  HKEY key = nullptr;
  const wchar_t kAppPaths[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Assistant.exe";
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kAppPaths, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, nullptr, L"\\opt\\assistant\\Assistant.exe"), ERROR_SUCCESS);
  RegCloseKey(key);
  // The switch is looked up when a call is made, so clearing it takes effect at once in the
  // running process.
  unsetenv("VANTREL_REGISTRY_HKLM_WRITABLE");

  // The refusal comes when write access is asked for, before any value is written. The same key
  // opens for reading just below.
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAppPaths, 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_ACCESS_DENIED);
  // The predefined root can be used without opening it first, so it needs the same check.
  EXPECT_EQ(SetText(HKEY_LOCAL_MACHINE, L"x", L"y"), ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAppPaths, 0, KEY_READ | KEY_WOW64_64KEY, &key), ERROR_SUCCESS);
  wchar_t path[MAX_PATH];
  DWORD size = sizeof path;
  ASSERT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size), ERROR_SUCCESS);
  EXPECT_EQ(std::wstring(path), L"\\opt\\assistant\\Assistant.exe");
  // A handle opened for reading must refuse a write even though the value exists and can be read
  // through it.
  EXPECT_EQ(SetText(key, nullptr, L"other"), ERROR_ACCESS_DENIED);
  RegCloseKey(key);

  // The user's hive is a separate store.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kAppPaths, 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
}

}  // namespace
