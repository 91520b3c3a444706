/*
 * The tests seal bytes with CryptProtectData, open them with CryptUnprotectData and check what
 * must make opening fail. The key comes from a file named by an environment variable, which the
 * fixture points into a temporary directory. Pointing it at another name in the middle of a test
 * plays the part of another user. Two helpers turn strings into blobs and copy the results back,
 * so the tests compare plain strings.
 */
#include <windows.h>
#include <wincrypt.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "TestSupport.h"

namespace {

class DataProtectTest : public ::testing::Test {
 protected:
  // This only names the file. The first Protect call has to create it, which the round-trip test
  // confirms on disk.
  void SetUp() override { UseKeyFile("keys/protect.key"); }
  void TearDown() override { unsetenv("VANTREL_PROTECT_KEY_FILE"); }
  // The last argument lets a later call replace the value, which
  // RefusesAlteredForeignAndMaskedData needs when it changes keys and back.
  void UseKeyFile(const std::string& name) { setenv("VANTREL_PROTECT_KEY_FILE", temp.file(name).c_str(), 1); }

  // The blob points into `bytes` without copying, so the string must live as long as the blob. The
  // const_cast is there because DATA_BLOB has no const form, and the blobs made here are used as
  // input only.
  static DATA_BLOB Blob(const std::string& bytes) {
    return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
  }
  // Protects `plain` and returns the sealed bytes.
  static std::string Protect(const std::string& plain, const std::string* entropy = nullptr, const wchar_t* description = nullptr) {
    DATA_BLOB in = Blob(plain), out{}, extra = entropy ? Blob(*entropy) : DATA_BLOB{};
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_TRUE(CryptProtectData(&in, description, entropy ? &extra : nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out));
    std::string sealed(reinterpret_cast<char*>(out.pbData), out.cbData);
    // The call allocates the output and the caller frees it with LocalFree, after the bytes have
    // been copied out.
    LocalFree(out.pbData);
    return sealed;
  }
  // The unprotected bytes, or "<failed>" with the last error checked.
  static std::string Unprotect(const std::string& sealed, const std::string* entropy = nullptr, std::wstring* description = nullptr) {
    DATA_BLOB in = Blob(sealed), out{}, extra = entropy ? Blob(*entropy) : DATA_BLOB{};
    LPWSTR text = nullptr;
    // A refusal for any reason must report ERROR_INVALID_DATA, so each "<failed>" in the tests
    // also checks the error code.
    if (!CryptUnprotectData(&in, description ? &text : nullptr, entropy ? &extra : nullptr, nullptr, nullptr, 0, &out)) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_DATA));
      return "<failed>";
    }
    std::string plain(reinterpret_cast<char*>(out.pbData), out.cbData);
    LocalFree(out.pbData);
    if (description) {
      *description = text;
      // The description is an allocation of its own, made only when it was asked for, and is freed
      // apart from the data.
      LocalFree(text);
    }
    return plain;
  }
  testsupport::TempDir temp;
};

TEST_F(DataProtectTest, RoundTripsUnderAPrivateKeyFile) {
  // The length of 10 counts the two-byte character and the zero in the middle; without it the
  // string would end at that zero.
  std::string password("p\xC3\xA4ss\0word", 10), empty;
  std::string sealed = Protect(password, nullptr, L"登录密码");
  EXPECT_EQ(sealed.find("p\xC3\xA4ss"), std::string::npos);
  std::wstring description;
  EXPECT_EQ(Unprotect(sealed, nullptr, &description), password);
  EXPECT_EQ(description, L"登录密码");
  // Empty data comes back as an empty string, which differs from the "<failed>" of a refusal.
  EXPECT_EQ(Unprotect(Protect(empty)), empty);
  EXPECT_NE(Protect(password), Protect(password));  // a fresh nonce each time

  struct stat info;
  ASSERT_EQ(stat(temp.file("keys/protect.key").c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
}

TEST_F(DataProtectTest, RefusesAlteredForeignAndMaskedData) {
  std::string entropy = "salt";
  // Extra entropy is part of the seal: leaving it out or changing only its case must fail.
  std::string sealed = Protect("secret", &entropy);
  EXPECT_EQ(Unprotect(sealed, &entropy), "secret");
  EXPECT_EQ(Unprotect(sealed), "<failed>");
  std::string otherEntropy = "SALT";
  EXPECT_EQ(Unprotect(sealed, &otherEntropy), "<failed>");
  // One bit is flipped at the start, near the start, in the middle and at the end, so no region of
  // the sealed bytes may go unchecked.
  for (size_t at : {size_t{0}, size_t{5}, sealed.size() / 2, sealed.size() - 1}) {
    std::string altered = sealed;
    altered[at] ^= 0x01;
    EXPECT_EQ(Unprotect(altered, &entropy), "<failed>") << "byte " << at;
  }
  EXPECT_EQ(Unprotect(sealed.substr(0, sealed.size() - 1), &entropy), "<failed>");
  EXPECT_EQ(Unprotect(""), "<failed>");
  // A password masked byte by byte, as older stores kept it.
  std::string masked = "secret";
  // For example 's', 0x73, becomes 0x29.
  for (char& c : masked) c ^= 0x5A;
  EXPECT_EQ(Unprotect(masked), "<failed>");

  // Another user's key, and no key at all.
  UseKeyFile("other.key");
  EXPECT_EQ(Unprotect(sealed, &entropy), "<failed>");
  EXPECT_TRUE(testsupport::ReadFile(temp.file("other.key")).empty());  // unprotecting creates no key
  // Protect now creates the second key, and data sealed under it opens.
  EXPECT_EQ(Unprotect(Protect("mine")), "mine");
  UseKeyFile("keys/protect.key");
  // Back under the first key the same bytes open again, so the refusal above was due to the key
  // alone.
  EXPECT_EQ(Unprotect(sealed, &entropy), "secret");
}

}  // namespace
