/*
 * Encrypts and decrypts strings with AES-CBC through OpenSSL and converts between bytes, Base64
 * and zlib-compressed text. The three AES functions fetch their key from BuildSettings on each
 * call, bring the text to whole blocks themselves and share AesCbc. AesDecrypt mirrors AesEncrypt:
 * one fills up with zero bytes, the other cuts at the first one. UnzipBase64 chains DecodeBase64
 * and zlib's uncompress. Nothing here keeps state between calls.
 */
#include "app/Cipher.h"

#include <cstring>
#include <memory>

#include <openssl/evp.h>
#include <zlib.h>

#include "app/BuildSettings.h"
#include "app/StringConvert.h"

namespace {

const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr size_t kAesBlock = 16;
constexpr size_t kInflateLimit = 8 * 1024 * 1024;

// One CBC pass without OpenSSL's padding (callers pad by hand). The input is a
// multiple of the block size.
bool AesCbc(const EVP_CIPHER* cipher, const unsigned char* key, const unsigned char* iv, bool encrypt,
            const std::string& in, std::string& out) {
  // The smart pointer frees the context on every return path.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  if (!ctx || EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key, iv, encrypt ? 1 : 0) != 1) return false;
  // With padding off the output is as long as the input, which is why `out` is sized to it below;
  // a leftover partial block makes EVP_CipherFinal_ex fail.
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  out.resize(in.size());
  int written = 0;
  int last = 0;
  auto* dst = reinterpret_cast<unsigned char*>(out.data());
  if (EVP_CipherUpdate(ctx.get(), dst, &written, reinterpret_cast<const unsigned char*>(in.data()),
                       static_cast<int>(in.size())) != 1 ||
      EVP_CipherFinal_ex(ctx.get(), dst + written, &last) != 1)
    return false;
  out.resize(static_cast<size_t>(written + last));
  return true;
}

// Reads two digits per byte, the high one first: "7F" gives 7, then 7 * 16 + 15 = 127. A wrong
// length or a character that is no hex digit fails, possibly with part of the key already written.
bool DecodeHexKey(const std::string& hex, unsigned char* key, size_t size) {
  if (hex.size() != 2 * size) return false;
  for (size_t i = 0; i < size; ++i) {
    unsigned value = 0;
    for (char c : hex.substr(2 * i, 2)) {
      value <<= 4;
      if (c >= '0' && c <= '9') value |= c - '0';
      else if (c >= 'A' && c <= 'F') value |= c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') value |= c - 'a' + 10;
      else return false;
    }
    key[i] = static_cast<unsigned char>(value);
  }
  return true;
}

// The characters themselves are the key bytes, with no hex decoding, so the setting must be
// exactly 32 bytes long.
bool StorageKey(unsigned char key[32]) {
  const std::string& text = BuildSettings::StorageKey();
  if (text.size() != 32) return false;
  std::memcpy(key, text.data(), 32);
  return true;
}

int Base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::string UpToFirstZero(const char* data, size_t size) {
  return std::string(data, strnlen(data, size));
}

}  // namespace

void EncryptPassword(std::string& out, const char* password) {
  unsigned char key[24];
  const std::string& iv = BuildSettings::PasswordIv();
  // AesCbc takes the IV as a bare pointer and OpenSSL reads a whole block from it, so its length
  // has to be checked here.
  if (!DecodeHexKey(BuildSettings::PasswordKeyHex(), key, sizeof(key)) || iv.size() != kAesBlock) return;
  std::string padded(password ? password : "");
  // The pad is 1 to 16, never 0: 5 bytes get 11 bytes of value 11, and 16 bytes get a whole extra
  // block of value 16.
  const size_t pad = kAesBlock - padded.size() % kAesBlock;
  padded.append(pad, static_cast<char>(pad));
  std::string cipher;
  if (!AesCbc(EVP_aes_192_cbc(), key, reinterpret_cast<const unsigned char*>(iv.data()), true, padded, cipher))
    return;
  // Two digits per byte plus one spare character at the end, which pop_back drops again. Working
  // in a local string leaves `out` alone until everything has succeeded.
  std::string hex(cipher.size() * 2 + 1, '\0');
  BytesToHex(hex.data(), reinterpret_cast<const unsigned char*>(cipher.data()), static_cast<int>(cipher.size()));
  hex.pop_back();
  out.swap(hex);
}

void AesEncrypt(const std::string& plain, std::string& out) {
  out.clear();
  unsigned char key[32];
  if (plain.empty() || !StorageKey(key)) return;
  std::string padded(plain);
  // The outer modulo keeps a text of whole blocks from growing: 20 bytes get 12 zeros, 16 bytes
  // get none.
  padded.append((kAesBlock - padded.size() % kAesBlock) % kAesBlock, '\0');
  const unsigned char iv[kAesBlock] = {};
  if (!AesCbc(EVP_aes_256_cbc(), key, iv, true, padded, out)) out.clear();
}

void AesDecrypt(const std::string& cipher, std::string& out) {
  out.clear();
  unsigned char key[32];
  // AesCbc needs whole blocks: of 35 bytes 32 are used, and fewer than 16 leave nothing to
  // decrypt.
  const std::string whole = cipher.substr(0, cipher.size() - cipher.size() % kAesBlock);
  if (whole.empty() || !StorageKey(key)) return;
  const unsigned char iv[kAesBlock] = {};
  std::string plain;
  if (AesCbc(EVP_aes_256_cbc(), key, iv, false, whole, plain)) out = UpToFirstZero(plain.data(), plain.size());
}

void EncodeBase64(std::string& out, const unsigned char* bytes, size_t count) {
  // Base64Encode also writes a closing zero, which falls on the string's own terminator, so
  // counting the characters is enough: 4 bytes give 4 * ((4 + 2) / 3) = 8.
  out.assign(4 * ((count + 2) / 3), '\0');
  Base64Encode(out.data(), bytes, count);
  out.resize(4 * ((count + 2) / 3));
}

void EncodeBase64(std::string& out, const std::string& bytes) {
  EncodeBase64(out, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

void Base64Encode(char* out, const unsigned char* bytes, size_t count) {
  size_t i = 0;
  for (; i + 3 <= count; i += 3) {
    // Three bytes form 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, which gives 19,
    // 22, 5, 46 and so "TWFu".
    const unsigned group = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    *out++ = kBase64Alphabet[(group >> 18) & 63];
    *out++ = kBase64Alphabet[(group >> 12) & 63];
    *out++ = kBase64Alphabet[(group >> 6) & 63];
    *out++ = kBase64Alphabet[group & 63];
  }
  // One or two bytes are left over; the missing ones count as zero bits and "=" fills the group:
  // "M" gives "TQ==", "Ma" gives "TWE=".
  if (i < count) {
    const bool two = i + 1 < count;
    const unsigned group = (bytes[i] << 16) | (two ? bytes[i + 1] << 8 : 0);
    *out++ = kBase64Alphabet[(group >> 18) & 63];
    *out++ = kBase64Alphabet[(group >> 12) & 63];
    *out++ = two ? kBase64Alphabet[(group >> 6) & 63] : '=';
    *out++ = '=';
  }
  *out = '\0';
}

void DecodeBase64(std::string& out, const std::string& text) {
  out.clear();
  out.reserve(text.size() / 4 * 3 + 2);
  unsigned group = 0;
  int filled = 0;
  for (unsigned char c : text) {
    const int value = Base64Value(c);
    if (value < 0) break;  // "=" and every byte outside the alphabet end the text
    group = (group << 6) | static_cast<unsigned>(value);
    if (++filled == 4) {
      // The cast keeps the low 8 bits, so the shifted group needs no mask.
      out.push_back(static_cast<char>(group >> 16));
      out.push_back(static_cast<char>(group >> 8));
      out.push_back(static_cast<char>(group));
      group = 0;
      filled = 0;
    }
  }
  // A short last group is moved up to 24 bits so that the same shifts apply: "TWE" holds 18 bits,
  // moves by 6 and gives "Ma". A single character carries only 6 bits, too few for a byte.
  if (filled >= 2) {
    group <<= 6 * (4 - filled);
    out.push_back(static_cast<char>(group >> 16));
    if (filled == 3) out.push_back(static_cast<char>(group >> 8));
  }
}

void UnzipBase64(std::string& out, const std::string& text) {
  out.clear();
  std::string compressed;
  DecodeBase64(compressed, text);
  std::unique_ptr<Bytef[]> buffer(new Bytef[kInflateLimit]);
  // Goes in as the buffer's capacity and comes back as the inflated length. A result that fills
  // the whole buffer is refused, even when zlib reports success.
  uLongf size = kInflateLimit;
  if (uncompress(buffer.get(), &size, reinterpret_cast<const Bytef*>(compressed.data()),
                 static_cast<uLong>(compressed.size())) != Z_OK ||
      size >= kInflateLimit)
    return;
  out = UpToFirstZero(reinterpret_cast<const char*>(buffer.get()), size);
}
