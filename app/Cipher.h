// The password cipher sent to the server, the AES helper for secrets the
// client stores or hands to other programs, Base64 and the inflation of
// Base64-wrapped zlib texts. The keys are deployment settings (BuildSettings.h).
#pragma once

#include <cstddef>
#include <string>

// AES-192-CBC of the password (up to its first zero byte) with PKCS#7 padding
// (1 to 16 bytes always added), as upper-case hexadecimal text. `out` is left
// unchanged when the key cannot be set up.
void EncryptPassword(std::string& out, const char* password);

// AES-256-CBC with a zero IV and zero padding: the output is the input length
// rounded up to a multiple of 16 (empty for an empty input).
void AesEncrypt(const std::string& plain, std::string& out);
// The inverse of AesEncrypt: the plain text up to its first zero byte. A
// trailing partial block is ignored.
void AesDecrypt(const std::string& cipher, std::string& out);

// Standard Base64 with "=" padding and no line breaks.
void EncodeBase64(std::string& out, const unsigned char* bytes, size_t count);
void EncodeBase64(std::string& out, const std::string& bytes);
// The same text written into `out`, which must hold 4 * ceil(count / 3) + 1
// characters.
void Base64Encode(char* out, const unsigned char* bytes, size_t count);
// Decodes up to the first "=" or the first byte outside the alphabet; a final
// group of 2 or 3 characters gives 1 or 2 bytes, a single one nothing.
void DecodeBase64(std::string& out, const std::string& text);

// Base64-decodes and inflates one zlib stream of at most 8,388,607 bytes; the
// text up to its first zero byte, or empty on any failure.
void UnzipBase64(std::string& out, const std::string& text);
