// The signature header that proves a request was made with the secret key:
// HMAC-SHA1 over a short description of the request, Base64-encoded.
#pragma once

#include <array>
#include <cstdint>
#include <string>

struct BrixaCredentials {
  std::string endpoint;   // always ends with "/"
  std::string accessKey;  // travels in the clear in the header
  std::string secretKey;  // the HMAC key, never sent
};

std::array<uint8_t, 20> Sha1(const std::string& data);
std::array<uint8_t, 20> HmacSha1(const std::string& key, const std::string& message);
std::string EncodeBase64(const uint8_t* data, size_t size);
// 28 characters for the 20-byte digest.
std::string HmacSha1Base64(const std::string& key, const std::string& message);

// Header lines for an upload ("Token: kwellan ...") and a public-link request
// ("Token:kwellan ..."); the path is the escaped request path of the URL.
std::string SignPut(const std::wstring& requestPath, const std::string& contentType, const BrixaCredentials& credentials);
std::string SignOutLink(const std::wstring& requestPath, const BrixaCredentials& credentials);
