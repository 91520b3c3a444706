// The check a downloaded installer passes before it is handed to the client:
// a detached signature (SHA-256, RSA or ECDSA, as `openssl dgst -sha256
// -sign` writes it) made with the product's key, verified against the public
// key of the deployment settings. The installer's bytes are fed as they
// arrive, so the check costs no second pass over the file.
#pragma once

#include <string>

typedef struct evp_md_ctx_st EVP_MD_CTX;
typedef struct evp_pkey_st EVP_PKEY;

class CInstallerSignature {
 public:
  // publicKey: the Base64 text of a PEM "PUBLIC KEY", on one line or more.
  explicit CInstallerSignature(const std::string& publicKey);
  ~CInstallerSignature();
  CInstallerSignature(const CInstallerSignature&) = delete;
  CInstallerSignature& operator=(const CInstallerSignature&) = delete;

  // False when the key is missing or unusable: nothing verifies then.
  bool Usable() const { return context_ != nullptr; }
  void Update(const void* data, size_t size);
  // Whether `signature` signs every byte fed so far. Once only.
  bool Verify(const std::string& signature);

 private:
  EVP_PKEY* key_ = nullptr;
  EVP_MD_CTX* context_ = nullptr;
  bool failed_ = false;
};
