/*
 * Checks the small signed text that describes an installer and computes the SHA-256 the installer
 * is compared with. The download code first verifies the signature over the manifest's exact
 * bytes, then parses them, then compares the fields with what it received. Failures come back as
 * false or as an empty digest, without exceptions for malformed text.
 */
#include "updater/InstallerManifest.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <map>

namespace {

constexpr size_t kManifestLimit = 4096;

// Accepts the bare base64 of a key, with or without white space, and wraps it as PEM. The header
// line takes 27 characters, so the first break goes in at 91 and the next ones 65 further on, 64
// characters plus the break just inserted. The caller frees the returned key; null means
// unreadable or neither RSA nor EC.
EVP_PKEY* ReadPublicKey(const std::string& publicKey) {
  std::string pem = "-----BEGIN PUBLIC KEY-----\n";
  for (char c : publicKey)
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') pem += c;
  // PEM readers want lines of at most 64 characters.
  for (size_t at = 27 + 64; at < pem.size(); at += 65) pem.insert(at, 1, '\n');
  pem += "\n-----END PUBLIC KEY-----\n";
  // The BIO reads pem's own memory without copying it, so pem must outlive it.
  BIO* bio = BIO_new_mem_buf(pem.data(), int(pem.size()));
  EVP_PKEY* key = bio ? PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr) : nullptr;
  BIO_free(bio);
  const int type = key ? EVP_PKEY_get_base_id(key) : 0;
  if (type == EVP_PKEY_RSA || type == EVP_PKEY_EC) return key;
  EVP_PKEY_free(key);
  return nullptr;
}

bool AllOf(const std::string& text, const char* alphabet) {
  return !text.empty() && text.find_first_not_of(alphabet) == std::string::npos;
}

// Exactly three non-empty groups of digits: "1.20.3" passes, "1.20", "1..3" and "1.2.3." do not.
bool IsVersion(const std::string& text) {
  int dots = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '.') continue;
    if (i == 0 || i + 1 == text.size() || text[i - 1] == '.') return false;
    ++dots;
  }
  return dots == 2 && AllOf(text, "0123456789.");
}

// The lines as keys and values; false on a malformed or repeated line.
bool SplitLines(const std::string& text, std::map<std::string, std::string>& values) {
  if (text.empty() || text.size() > kManifestLimit || text.back() != '\n') return false;
  for (size_t pos = 0; pos < text.size();) {
    // The text is known to end in a line feed, so this search always finds one.
    const size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find('=');
    if (equals == std::string::npos || !values.emplace(line.substr(0, equals), line.substr(equals + 1)).second)
      return false;
  }
  return true;
}

}  // namespace

bool ParseInstallerManifest(const std::string& text, CInstallerManifest& manifest) {
  std::map<std::string, std::string> values;
  // Four distinct keys and the four names below together rule out any additional key.
  if (!SplitLines(text, values) || values.size() != 4) return false;
  for (const char* key : {"file", "version", "size", "sha256"})
    if (!values.count(key)) return false;
  const std::string& size = values["size"];
  // Eighteen digits always fit 64 bits, so stoull below cannot throw. The digest must be lower
  // case because it is compared as text with HexDigest's result. The manifest is filled in only
  // after every check has passed.
  if (!AllOf(size, "0123456789") || size.size() > 18 || !IsVersion(values["version"]) ||
      values["sha256"].size() != 64 || !AllOf(values["sha256"], "0123456789abcdef") || values["file"].empty() ||
      values["file"].find('/') != std::string::npos)
    return false;
  manifest.file = values["file"];
  manifest.version = values["version"];
  manifest.size = std::stoull(size);
  manifest.sha256 = values["sha256"];
  return true;
}

bool VerifyManifestSignature(const std::string& publicKey, const std::string& text, const std::string& signature) {
  if (publicKey.empty() || signature.empty()) return false;
  EVP_PKEY* key = ReadPublicKey(publicKey);
  if (!key) return false;
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // Only 1 means a good signature; errors may be negative and would count as true without the
  // comparison.
  const bool good = context && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
                    EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()),
                                     signature.size(), reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  return good;
}

CSha256::CSha256() : context_(EVP_MD_CTX_new()) {
  failed_ = !context_ || EVP_DigestInit_ex(context_, EVP_sha256(), nullptr) != 1;
}

CSha256::~CSha256() { EVP_MD_CTX_free(context_); }

// A failure sticks: later blocks are ignored and HexDigest returns an empty string, which cannot
// equal a parsed manifest's 64 digits.
void CSha256::Update(const void* data, size_t size) {
  if (!failed_ && size > 0) failed_ = EVP_DigestUpdate(context_, data, size) != 1;
}

std::string CSha256::HexDigest() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (failed_ || EVP_DigestFinal_ex(context_, digest, &length) != 1) return std::string();
  failed_ = true;  // a context finishes once
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  for (unsigned int i = 0; i < length; ++i) {
    // High half first: byte 0xA7 gives "a7".
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}
