/*
 * Builds a header line from a prefix, the access key, a colon and the Base64 HMAC-SHA1 of a short
 * text. SignPut and SignOutLink compose that text and hand it to Sign, which goes through
 * HmacSha1Base64 to HmacSha1 and its two Sha1State runs. A signature matches only when the same
 * bytes are hashed, so the newlines and empty lines in the text are part of the format.
 */
#include "Signing.h"

#include <algorithm>
#include <cstring>

#include "win/utf8.h"

namespace {

constexpr size_t kBlock = 64;

uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Hashes data that arrives in pieces of any size. Call Update as often as needed, then Finish
// once: Finish sends its padding through Update and so changes the state.
class Sha1State {
 public:
  void Update(const uint8_t* data, size_t size) {
    length_ += size;
    while (size > 0) {
      // Fills the block before compressing it. With 60 bytes waiting and 10 arriving, 4 complete
      // the block and the other 6 start the next.
      size_t take = std::min(size, kBlock - filled_);
      std::memcpy(buffer_ + filled_, data, take);
      filled_ += take;
      data += take;
      size -= take;
      if (filled_ == kBlock) {
        Compress(buffer_);
        filled_ = 0;
      }
    }
  }

  std::array<uint8_t, 20> Finish() {
    // Taken before the padding, because Update adds the padding bytes to length_ too.
    uint64_t bits = length_ * 8;
    uint8_t pad = 0x80;
    Update(&pad, 1);
    // Zeros run up to byte 56 and leave 8 for the length. A 60-byte message is 61 with the marker,
    // so 3 zeros finish that block and 56 more go into another.
    uint8_t zero = 0;
    while (filled_ != 56) Update(&zero, 1);
    uint8_t tail[8];
    // Highest byte first, as SHA-1 reads its words.
    for (int i = 0; i < 8; ++i) tail[i] = uint8_t(bits >> (56 - 8 * i));
    Update(tail, 8);
    std::array<uint8_t, 20> digest;
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j < 4; ++j) digest[4 * i + j] = uint8_t(h_[i] >> (24 - 8 * j));
    return digest;
  }

 private:
  void Compress(const uint8_t* block) {
    uint32_t w[80];
    for (int i = 0; i < 16; ++i)
      w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 | uint32_t(block[4 * i + 2]) << 8 |
             uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i) w[i] = Rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    uint32_t a = h_[0], b = h_[1], c = h_[2], d = h_[3], e = h_[4];
    for (int i = 0; i < 80; ++i) {
      uint32_t f, k;
      if (i < 20) {
        f = (b & c) | (~b & d);
        k = 0x5A827999;
      } else if (i < 40) {
        f = b ^ c ^ d;
        k = 0x6ED9EBA1;
      } else if (i < 60) {
        f = (b & c) | (b & d) | (c & d);
        k = 0x8F1BBCDC;
      } else {
        f = b ^ c ^ d;
        k = 0xCA62C1D6;
      }
      uint32_t t = Rotl(a, 5) + f + e + k + w[i];
      e = d;
      d = c;
      c = Rotl(b, 30);
      b = a;
      a = t;
    }
    // Adding to the old values instead of replacing them chains each block to the ones before it.
    h_[0] += a;
    h_[1] += b;
    h_[2] += c;
    h_[3] += d;
    h_[4] += e;
  }

  uint32_t h_[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
  uint8_t buffer_[kBlock];
  size_t filled_ = 0;
  uint64_t length_ = 0;
};

std::string Sign(const std::string& prefix, const std::string& stringToSign, const BrixaCredentials& credentials) {
  return prefix + credentials.accessKey + ":" + HmacSha1Base64(credentials.secretKey, stringToSign);
}

}  // namespace

std::array<uint8_t, 20> Sha1(const std::string& data) {
  Sha1State state;
  state.Update(reinterpret_cast<const uint8_t*>(data.data()), data.size());
  return state.Finish();
}

std::array<uint8_t, 20> HmacSha1(const std::string& key, const std::string& message) {
  uint8_t padded[kBlock] = {};
  // A key of exactly 64 bytes is used as it is; a longer one is replaced by its 20-byte digest.
  // Whatever the key leaves unfilled stays zero.
  if (key.size() > kBlock) {
    auto digest = Sha1(key);
    std::memcpy(padded, digest.data(), digest.size());
  } else {
    // Short keys end at their first NUL, as C-string keys always have.
    std::memcpy(padded, key.data(), strnlen(key.c_str(), kBlock));
  }
  uint8_t inner[kBlock], outer[kBlock];
  for (size_t i = 0; i < kBlock; ++i) {
    inner[i] = padded[i] ^ 0x36;
    outer[i] = padded[i] ^ 0x5C;
  }
  // The inner digest covers the message and the outer one covers the inner digest, each starting
  // with its own full block made from the key.
  Sha1State first;
  first.Update(inner, kBlock);
  first.Update(reinterpret_cast<const uint8_t*>(message.data()), message.size());
  auto innerDigest = first.Finish();
  Sha1State second;
  second.Update(outer, kBlock);
  second.Update(innerDigest.data(), innerDigest.size());
  return second.Finish();
}

std::string EncodeBase64(const uint8_t* data, size_t size) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((size + 2) / 3 * 4);
  for (size_t i = 0; i < size; i += 3) {
    // Three bytes become four characters of 6 bits each. A 20-byte digest has six full groups and
    // 2 bytes over, which give three characters and one "=", 28 in all.
    uint32_t group = uint32_t(data[i]) << 16;
    if (i + 1 < size) group |= uint32_t(data[i + 1]) << 8;
    if (i + 2 < size) group |= data[i + 2];
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    out += i + 1 < size ? kAlphabet[(group >> 6) & 63] : '=';
    out += i + 2 < size ? kAlphabet[group & 63] : '=';
  }
  return out;
}

std::string HmacSha1Base64(const std::string& key, const std::string& message) {
  auto digest = HmacSha1(key, message);
  return EncodeBase64(digest.data(), digest.size());
}

std::string SignPut(const std::wstring& requestPath, const std::string& contentType, const BrixaCredentials& credentials) {
  // For type "text/plain" and path "/a" the signed text is "PUT\n\ntext/plain\nnull\n/a".
  return Sign("Token: kwellan ", "PUT\n\n" + contentType + "\nnull\n" + platform::WideToUtf8(requestPath), credentials);
}

std::string SignOutLink(const std::wstring& requestPath, const BrixaCredentials& credentials) {
  // The content type is empty here, but its line stays, so the path is still the fifth line.
  return Sign("Token:kwellan ", "PUT\n\n\nnull\n" + platform::WideToUtf8(requestPath), credentials);
}
