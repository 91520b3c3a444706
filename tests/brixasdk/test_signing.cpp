// SHA-1, HMAC-SHA1 and Base64 against Python's hashlib/hmac/base64 and the
// signature headers against a signature computed by the openssl command.
#include <gtest/gtest.h>

#include <random>

#include "Signing.h"
#include "TestSupport.h"

namespace {

// The loop variable is unsigned so that a byte of 0x80 or more stays positive; as a signed char it
// would shift to a negative index into `digits`. Byte 0xAF gives index 10, then 15: "af".
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

template <size_t N>
std::string Hex(const std::array<uint8_t, N>& digest) {
  return Hex(std::string(digest.begin(), digest.end()));
}

// Asks Python for sha1(message), hmac-sha1(key, message) and the Base64 of
// the message, one line each; key and message travel as hex.
std::vector<std::string> PythonReference(const std::string& key, const std::string& message) {
  // Hex lets line feeds and zero bytes travel through line-based text input. An empty key or
  // message becomes an empty line, which `split` keeps and `fromhex` turns into zero bytes.
  const std::string script =
      "import sys,hashlib,hmac,base64\n"
      "k,m=(bytes.fromhex(l.strip()) for l in sys.stdin.read().split('\\n')[:2])\n"
      "print(hashlib.sha1(m).hexdigest())\n"
      "print(hmac.new(k,m,hashlib.sha1).hexdigest())\n"
      "print(base64.b64encode(m).decode())\n";
  std::string out;
  EXPECT_EQ(testsupport::RunCommand({testsupport::Python(), "-c", script}, &out, Hex(key) + "\n" + Hex(message) + "\n"), 0);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t end = out.find('\n', pos);
    lines.push_back(out.substr(pos, end - pos));
    pos = end + 1;
  }
  // The caller reads entries 0 to 2 unchecked. If Python fails, the missing ones become empty
  // strings, so comparisons fail instead of reading past the end.
  lines.resize(3);
  return lines;
}

// The standard fixes the output of mt19937 for a given seed, so a failing case fails again with
// the same bytes.
std::string RandomBytes(size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string out(size, '\0');
  for (auto& c : out) c = char(gen());
  return out;
}

}  // namespace

TEST(Signing, DigestsAndBase64MatchPython) {
  struct Case { const char* what; std::string key, message; };
  // SHA-1 appends one marker byte and an eight-byte length: 55 + 9 fills a 64-byte block exactly,
  // 56 + 9 needs a second one. HMAC hashes a key first only when it is longer than that block,
  // hence 64 against 65.
  const Case cases[] = {
      {"empty", "", ""},
      {"abc", "key", "abc"},
      {"55 bytes: padding fits the block", "k", std::string(55, 'a')},
      {"56 bytes: padding spills a block", "k", std::string(56, 'a')},
      {"64-byte key used as is", std::string(64, 'K'), "message"},
      {"65-byte key hashed first", std::string(65, 'K'), "message"},
      {"40 hex digits, the client's keys", "0123456789abcdef0123456789abcdef01234567", "PUT\n\n\nnull\n/x"},
      {"binary, several blocks", RandomBytes(33, 1), RandomBytes(1000, 2)},
      {"one and two bytes of Base64 padding", "k", "ab"},
      {"megabyte", "k", RandomBytes(1 << 20, 3)},
  };
  for (const Case& c : cases) {
    auto reference = PythonReference(c.key, c.message);
    EXPECT_EQ(Hex(Sha1(c.message)), reference[0]) << c.what;
    EXPECT_EQ(Hex(HmacSha1(c.key, c.message)), reference[1]) << c.what;
    EXPECT_EQ(EncodeBase64(reinterpret_cast<const uint8_t*>(c.message.data()), c.message.size()), reference[2]) << c.what;
  }
}

TEST(Signing, ShortKeyEndsAtItsFirstNul) {
  // The explicit length, 6 + 1 + 4, keeps the zero byte and the tail; without it the constructor
  // would stop at "secret" and both sides would get the same key. HMAC pads short keys with zeros,
  // so it is the tail that shows the cut.
  const std::string withNul("secret\0tail", 11);
  EXPECT_EQ(HmacSha1Base64(withNul, "text"), HmacSha1Base64("secret", "text"));
  // Guards against the equality above holding merely because the key is ignored.
  EXPECT_NE(HmacSha1Base64("secreu", "text"), HmacSha1Base64("secret", "text"));
}

TEST(Signing, HeadersMatchOpensslAndKeepTheSecretOut) {
  const BrixaCredentials credentials{"http://127.0.0.4/", "AK0123", "s3cr3t-key"};
  const std::wstring path = L"/platform/img/photo20140122%5F091858%2Epng";
  struct Case { std::string header, prefix, stringToSign; };
  // The two kinds of header differ in the space after "Token:", and a link request signs an empty
  // content type. The signed path has no host and keeps its percent escapes.
  const Case cases[] = {
      {SignPut(path, "image/png", credentials), "Token: kwellan AK0123:",
       "PUT\n\nimage/png\nnull\n/platform/img/photo20140122%5F091858%2Epng"},
      {SignPut(path, "application/octet-stream", credentials), "Token: kwellan AK0123:",
       "PUT\n\napplication/octet-stream\nnull\n/platform/img/photo20140122%5F091858%2Epng"},
      {SignOutLink(L"/outLinkServicePoint/img/x", credentials), "Token:kwellan AK0123:",
       "PUT\n\n\nnull\n/outLinkServicePoint/img/x"},
  };
  for (const Case& c : cases) {
    std::string expected;
    // The shell returns the status of `base64`, the last command in the pipe, so a failing
    // `openssl` shows up in the size check below instead.
    ASSERT_EQ(testsupport::RunCommand({"sh", "-c", "openssl dgst -sha1 -hmac s3cr3t-key -binary | base64"}, &expected,
                                      c.stringToSign),
              0);
    expected.erase(expected.find_last_not_of('\n') + 1);
    EXPECT_EQ(c.header, c.prefix + expected);
    // A digest has 20 bytes: 18 make 24 characters, the other two make three more and one '='.
    EXPECT_EQ(expected.size(), 28u);
    EXPECT_EQ(expected.back(), '=');
    EXPECT_EQ(c.header.find(credentials.secretKey), std::string::npos);
  }
  // No time or randomness: the same request always signs the same.
  EXPECT_EQ(SignPut(path, "image/png", credentials), cases[0].header);
}
