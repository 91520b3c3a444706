/*
 * Holds the application's encryption, base64 and inflating against independent implementations,
 * the openssl and Python programs run as child processes. The helpers pass input through standard
 * input and return what the program printed, so both programs must be installed. Keys and the
 * password IV come from BuildSettings, so the comparisons follow the values in force. Many outputs
 * start with leftover text to prove that a call replaces it, even when it fails.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/BuildSettings.h"
#include "app/Cipher.h"
#include "tests/support/TestSupport.h"

namespace {

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    // The char is unsigned so that the shift gives 0 to 15: byte 0x9C becomes "9c". openssl takes
    // this form for keys and IVs.
    out.push_back(digits[c >> 4]);
    out.push_back(digits[c & 15]);
  }
  return out;
}

std::string Upper(std::string text) {
  // toupper is undefined for negative values, hence the detour through unsigned char.
  for (char& c : text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return text;
}

// Runs `openssl enc` on `input`, returning its raw output.
std::string OpenSslEnc(const std::vector<std::string>& args, const std::string& input) {
  std::vector<std::string> argv = {"openssl", "enc"};
  argv.insert(argv.end(), args.begin(), args.end());
  std::string output;
  // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
  // function that returns a string.
  EXPECT_EQ(testsupport::RunCommand(argv, &output, input), 0);
  return output;
}

std::string Python(const std::string& script, const std::string& input) {
  std::string output;
  EXPECT_EQ(testsupport::RunCommand({testsupport::Python(), "-c", script}, &output, input), 0);
  return output;
}

TEST(Cipher, EncryptPasswordMatchesOpenSsl) {
  // Lengths around the block size: PKCS#7 always adds 1-16 bytes.
  const std::vector<std::string> passwords = {"", "a", "\xD6\xD0\xCE\xC4pass", "0123456789abcde",
                                              "0123456789abcdef", std::string(495, 'p')};
  for (const std::string& password : passwords) {
    std::string out = "unchanged";
    EncryptPassword(out, password.c_str());
    const std::string expected = OpenSslEnc(
        {"-aes-192-cbc", "-K", BuildSettings::PasswordKeyHex(), "-iv", Hex(BuildSettings::PasswordIv())}, password);
    // EncryptPassword writes upper-case hex, while Hex gives lower case.
    EXPECT_EQ(out, Upper(Hex(expected))) << password.size();
    // Each 16-byte block is 32 hex digits, and a full last block brings one more: 15 characters
    // give 32 digits, 16 give 64 and 495 give 992.
    EXPECT_EQ(out.size(), 32 * (password.size() / 16 + 1));
  }
}

TEST(Cipher, AesMatchesOpenSslAndRoundTrips) {
  for (size_t length : {1, 15, 16, 17, 100}) {
    std::string plain;
    for (size_t i = 0; i < length; ++i) plain.push_back(static_cast<char>('A' + i % 26));
    std::string cipher;
    AesEncrypt(plain, cipher);
    std::string padded = plain;
    // Zero padding up to the next block, and none when the length already fits: 1 needs 15 bytes,
    // 16 none, 17 again 15 and 100 needs 12. The outer remainder turns 16 into 0.
    padded.append((16 - length % 16) % 16, '\0');
    EXPECT_EQ(cipher, OpenSslEnc({"-aes-256-cbc", "-nopad", "-K", Hex(BuildSettings::StorageKey()), "-iv",
                                  std::string(32, '0')},
                                 padded))
        << length;
    std::string back;
    AesDecrypt(cipher, back);
    // The padding must be gone again after decryption. The plain text holds letters only, so no
    // zero byte of its own can be mistaken for padding.
    EXPECT_EQ(back, plain);
  }
  std::string out = "x";
  AesEncrypt("", out);
  EXPECT_EQ(out, "");
  // Five bytes are not a whole block, so there is nothing to decrypt.
  AesDecrypt("short", out);
  EXPECT_EQ(out, "");
}

TEST(Cipher, Base64MatchesPython) {
  // The explicit length is needed because the sample begins with a zero byte, where a plain
  // literal would end.
  const std::vector<std::string> samples = {"", "a", "ab", "abc", std::string("\x00\xFF\xFE\x01", 4),
                                           std::string(1000, '\x9C')};
  for (const std::string& bytes : samples) {
    std::string encoded;
    EncodeBase64(encoded, bytes);
    EXPECT_EQ(encoded, Python("import base64,sys;sys.stdout.write(base64.b64encode(sys.stdin.buffer.read()).decode())",
                              bytes));
    // Four characters for each started group of three bytes, plus the terminator: 4 bytes need 4 *
    // 2 + 1 = 9. The "x" filling makes the comparison below fail if Base64Encode leaves out the
    // terminator.
    std::vector<char> buffer(4 * ((bytes.size() + 2) / 3) + 1, 'x');
    Base64Encode(buffer.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EXPECT_EQ(std::string(buffer.data()), encoded);
    std::string decoded;
    DecodeBase64(decoded, encoded);
    EXPECT_EQ(decoded, bytes);
  }
}

TEST(Cipher, DecodeBase64StopsAtForeignCharacters) {
  struct {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"YWJj\nZGVm", "abc"},  // a line break ends the text
      {"YWI=YWJj", "ab"},     // so does the first "="
      {"YWJjZA", "abcd"},     // an unpadded final group
      {"YWJjZ", "abc"},       // a single leftover character gives nothing
      {"Y*WJj", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    std::string out = "stale";
    DecodeBase64(out, c.text);
    EXPECT_EQ(out, c.bytes) << c.text;
  }
}

class Unzip : public ::testing::Test {
 protected:
  // Base64 of the zlib stream python makes of `size` bytes of `byte`.
  static std::string Compressed(size_t size, char byte = 'a') {
    // Size and byte value travel as decimal text, such as "10 0". The byte goes through unsigned
    // char because Python's bytes() refuses negative numbers.
    return Python("import base64,sys,zlib;n,b=sys.stdin.read().split();"
                  "sys.stdout.write(base64.b64encode(zlib.compress(bytes([int(b)])*int(n))).decode())",
                  std::to_string(size) + " " + std::to_string(static_cast<unsigned char>(byte)));
  }
};

TEST_F(Unzip, InflatesPythonZlib) {
  const std::string text = Python(
      "import base64,sys,zlib;sys.stdout.write(base64.b64encode(zlib.compress('订单 order'.encode())).decode())", "");
  std::string out;
  UnzipBase64(out, text);
  // The expected text is UTF-8: three bytes for each of the two Chinese characters, then " order".
  EXPECT_EQ(out, "\xE8\xAE\xA2\xE5\x8D\x95 order");
}

TEST_F(Unzip, FailuresGiveEmptyText) {
  std::string stream;
  DecodeBase64(stream, Compressed(5000, 'q'));
  std::string truncated;
  // The first half keeps a valid start, so inflating can begin before the data runs out. The
  // partial text must not be handed back.
  EncodeBase64(truncated, stream.substr(0, stream.size() / 2));
  for (const std::string& text : {truncated, std::string("bm90IHpsaWI="), std::string("")}) {
    std::string out = "stale";
    UnzipBase64(out, text);
    EXPECT_EQ(out, "");
  }
}

TEST_F(Unzip, EightMebibyteLimit) {
  std::string out;
  // The limit excludes its own value: 8388607 bytes pass and 8388608 give an empty text. The
  // second call starts with the long text still in out, so it also shows that a refused stream
  // clears the output.
  UnzipBase64(out, Compressed(8 * 1024 * 1024 - 1));
  EXPECT_EQ(out.size(), 8u * 1024 * 1024 - 1);
  UnzipBase64(out, Compressed(8 * 1024 * 1024));
  EXPECT_EQ(out, "");
  // The text ends at its first zero byte.
  UnzipBase64(out, Compressed(10, '\0'));
  EXPECT_EQ(out, "");
}

}  // namespace
