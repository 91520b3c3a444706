// What makes a downloaded installer ours: the manifest it is published with.
//
// Beside the installer at its URL lie two files:
//   <url>.manifest      UTF-8 lines "key=value", each ended by "\n" (a "\r"
//                       before it is allowed), every key below exactly once
//                       and nothing else, at most 4096 bytes:
//                         file=<the installer's name: the URL's text after
//                              its last "/">
//                         version=<its version, three numbers "4.6.0">
//                         size=<its size in bytes, decimal>
//                         sha256=<its SHA-256, 64 lower-case hex digits>
//   <url>.manifest.sig  the detached signature of the manifest's bytes:
//                       SHA-256 with the product's key (RSA or ECDSA), as
//                       `openssl dgst -sha256 -sign <key>` writes it.
// The signature binds the bytes to a name and a version, so a file signed
// once cannot come back as another version or under another name.
// tests/peers/signer.py writes both files.
#pragma once

#include <string>

typedef struct evp_md_ctx_st EVP_MD_CTX;

struct CInstallerManifest {
  std::string file;
  std::string version;
  unsigned long long size = 0;
  std::string sha256;
};

// False unless `text` has exactly the form above.
bool ParseInstallerManifest(const std::string& text, CInstallerManifest& manifest);

// Whether `signature` signs `text` with the key whose public half is
// `publicKey` (the Base64 text of a PEM "PUBLIC KEY", RSA or EC, on one line
// or more). An empty or unusable key verifies nothing.
bool VerifyManifestSignature(const std::string& publicKey, const std::string& text, const std::string& signature);

// SHA-256 of bytes fed as they arrive, so the download needs no second pass.
class CSha256 {
 public:
  CSha256();
  ~CSha256();
  CSha256(const CSha256&) = delete;
  CSha256& operator=(const CSha256&) = delete;
  void Update(const void* data, size_t size);
  // 64 lower-case hex digits; empty when hashing failed. Once only.
  std::string HexDigest();

 private:
  EVP_MD_CTX* context_ = nullptr;
  bool failed_ = false;
};
