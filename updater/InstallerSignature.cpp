/*
 * Checks a detached signature over data that arrives in pieces. The constructor rebuilds PEM text
 * from the bare Base64 key and opens an OpenSSL SHA-256 verify context. If a step there fails,
 * context_ stays null, Update does nothing and Verify returns false.
 */
#include "updater/InstallerSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

CInstallerSignature::CInstallerSignature(const std::string& publicKey) {
  if (publicKey.empty()) return;
  std::string pem = "-----BEGIN PUBLIC KEY-----\n";
  // Old line breaks are dropped so the new ones land evenly: the header fills indexes 0 to 26, the
  // first 64 key characters end at 90, and breaks go in at 91, 156 and so on.
  for (char c : publicKey)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') pem += c;
  // PEM readers want lines of at most 64 characters.
  for (size_t at = 27 + 64; at < pem.size(); at += 65) pem.insert(at, 1, '\n');
  pem += "\n-----END PUBLIC KEY-----\n";
  BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
  key_ = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  const int type = key_ ? EVP_PKEY_get_base_id(key_) : 0;
  // Only keys that sign a digest fed piece by piece.
  if (type != EVP_PKEY_RSA && type != EVP_PKEY_EC) return;
  context_ = EVP_MD_CTX_new();
  if (context_ && EVP_DigestVerifyInit(context_, nullptr, EVP_sha256(), nullptr, key_) != 1) {
    EVP_MD_CTX_free(context_);
    context_ = nullptr;
  }
}

CInstallerSignature::~CInstallerSignature() {
  EVP_MD_CTX_free(context_);
  EVP_PKEY_free(key_);
}

void CInstallerSignature::Update(const void* data, size_t size) {
  if (context_ && !failed_ && size > 0) failed_ = EVP_DigestVerifyUpdate(context_, data, size) != 1;
}

bool CInstallerSignature::Verify(const std::string& signature) {
  if (!context_ || failed_ || signature.empty()) return false;
  failed_ = true;  // a context verifies once
  return EVP_DigestVerifyFinal(context_, reinterpret_cast<const unsigned char*>(signature.data()),
                               signature.size()) == 1;
}
