/*
 * Checks that a settings file named by the environment replaces built-in values, and that
 * encryption follows the replaced key. The order matters: the variable is set before Reload, and
 * the end removes it and reloads so that later tests in the process see the defaults again.
 */
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "app/BuildSettings.h"
#include "app/Cipher.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(BuildSettings, FileOverridesBuiltInValues) {
  EXPECT_EQ(BuildSettings::StorageKey(), "8E2A4D6F1B3C5E7A9D0F2B4C6E8A1D3F");
  EXPECT_EQ(BuildSettings::PasswordIv(), "5179283746392817");
  // Ciphertext under the built-in key, kept to show below that the new key really changes the
  // result.
  std::string before;
  AesEncrypt("secret", before);

  testsupport::TempDir dir;
  testsupport::WriteFile(dir.file("Vantrel.settings"),
                         "# deployment of the test\r\n"
                         "  StorageKey =  0123456789abcdef0123456789abcdef \r\n"
                         "DefaultChatHost=127.0.0.9\n"
                         "no equals sign\n"
                         "UnknownKey=ignored\n"
                         "DefaultChatHost=127.0.0.10\n");
  setenv("VANTREL_SETTINGS", dir.file("Vantrel.settings").c_str(), 1);
  BuildSettings::Reload();
  EXPECT_EQ(BuildSettings::StorageKey(), "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(BuildSettings::DefaultChatHost(), "127.0.0.10");  // the last line wins
  EXPECT_EQ(BuildSettings::Get("DefaultChatHost"), "127.0.0.10");
  EXPECT_EQ(BuildSettings::Get("UnknownKey"), "");
  EXPECT_EQ(BuildSettings::PasswordIv(), "5179283746392817");  // untouched keys keep their default

  std::string after;
  AesEncrypt("secret", after);
  EXPECT_NE(after, before);
  std::string expected;
  // The hex given to -K spells the characters of the new key, "0" as 30 up to "f" as 66: the 32
  // characters themselves are the AES-256 key, not the 16 bytes they could denote. With -nopad the
  // input must fill whole blocks, hence 6 + 10 = 16 bytes.
  ASSERT_EQ(testsupport::RunCommand({"openssl", "enc", "-aes-256-cbc", "-nopad", "-K",
                                     "3031323334353637383961626364656630313233343536373839616263646566", "-iv",
                                     std::string(32, '0')},
                                    &expected, std::string("secret") + std::string(10, '\0')),
            0);
  EXPECT_EQ(after, expected);

  unsetenv("VANTREL_SETTINGS");
  BuildSettings::Reload();
  EXPECT_EQ(BuildSettings::StorageKey(), "8E2A4D6F1B3C5E7A9D0F2B4C6E8A1D3F");
}

}  // namespace
