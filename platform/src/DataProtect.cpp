/*
 * Seals small pieces of data with AES-256-GCM under a key kept in a file of the user, and opens
 * them again. Sealing creates the key file when it is missing, builds the header in the output
 * block, then encrypts behind it and appends the tag. Opening checks sizes and magic, reads the
 * existing key and releases the plain text after the tag has been verified. Results are allocated
 * with LocalAlloc, so the caller releases them with LocalFree.
 */
#include <wincrypt.h>

#include "FilesInternal.h"
#include "win/utf8.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Sealed blob, version 1:
//   "VPD" 0x01 | nonce (12) | description length (4, little-endian) |
//   description (UTF-8) | ciphertext | tag (16)
// Authenticated besides the ciphertext: everything before it, the user id
// and the caller's entropy.
constexpr char kMagic[4] = {'V', 'P', 'D', 1};
constexpr size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;
// 4 + 12 + 4 = 20 bytes, so the smallest valid blob, with no description and no data, has 36.
constexpr size_t kHeaderSize = sizeof kMagic + kNonceSize + 4;

std::string KeyFile() {
  const char* configured = std::getenv("VANTREL_PROTECT_KEY_FILE");
  // A configured path wins over the default. The result is empty when there is no configuration
  // folder either; LoadOrCreateKey tests for that, and ReadKey fails to open an empty path.
  if (configured && *configured) return platform::NativePath(configured);
  std::string config = platform::UserConfigFolder();
  return config.empty() ? "" : config + "/vantrel/protect.key";
}

enum class KeyState { Read, Missing, Unusable };

// Reads the user's key; a file that is foreign or malformed is unusable.
KeyState ReadKey(const std::string& path, unsigned char* key) {
  // O_NOFOLLOW refuses a symbolic link as the last path component. The checks below use fstat on
  // the open descriptor, so they describe the same file that is read, even if the name is replaced
  // meanwhile.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return errno == ENOENT ? KeyState::Missing : KeyState::Unusable;
  struct stat info;
  bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == getuid() && info.st_size == kKeySize &&
            read(fd, key, kKeySize) == static_cast<ssize_t>(kKeySize);
  close(fd);
  return ok ? KeyState::Read : KeyState::Unusable;
}

// The user's key, created on first use. Two processes creating it at once
// agree: the key appears under its name complete or not at all, and the
// loser reads the winner's.
bool LoadOrCreateKey(unsigned char* key) {
  std::string path = KeyFile();
  if (path.empty()) return false;
  KeyState state = ReadKey(path, key);
  // An unusable file is reported and never replaced: a new key could not open what was sealed with
  // the old one.
  if (state != KeyState::Missing) return state == KeyState::Read;
  size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0 && !platform::CreateFolders(path.substr(0, slash))) return false;
  unsigned char fresh[kKeySize];
  if (RAND_bytes(fresh, kKeySize) != 1) return false;
  // The temporary file sits beside the final name because a hard link cannot cross file systems.
  std::string temp = path + ".XXXXXX";
  int fd = mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  bool written = write(fd, fresh, kKeySize) == static_cast<ssize_t>(kKeySize) && fsync(fd) == 0;
  close(fd);
  // link fails when the name already exists, where rename would overwrite the key of a process
  // that was faster. Its result is not needed: the read at the end decides, and picks up whichever
  // key got the name.
  if (written) link(temp.c_str(), path.c_str());
  unlink(temp.c_str());
  OPENSSL_cleanse(fresh, kKeySize);
  return ReadKey(path, key) == KeyState::Read;
}

struct CipherDeleter {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

std::string AssociatedData(const unsigned char* header, size_t headerSize, const DATA_BLOB* entropy) {
  std::string data(reinterpret_cast<const char*>(header), headerSize);
  uint32_t uid = static_cast<uint32_t>(getuid());
  // Little-endian, so user id 1000 adds E8 03 00 00. Sealing and opening must build these bytes in
  // the same order, or the tag does not match. Empty entropy adds nothing and equals no entropy.
  for (int i = 0; i < 4; ++i) data += static_cast<char>(uid >> (8 * i));
  if (entropy && entropy->pbData) data.append(reinterpret_cast<const char*>(entropy->pbData), entropy->cbData);
  return data;
}

// One AES-256-GCM pass; `tag` is written when sealing and checked when
// opening.
bool Gcm(bool seal, const unsigned char* key, const unsigned char* nonce, const std::string& associated,
         const unsigned char* in, size_t size, unsigned char* out, unsigned char* tag) {
  std::unique_ptr<EVP_CIPHER_CTX, CipherDeleter> context(EVP_CIPHER_CTX_new());
  int length = 0;
  // The nonce length is not set because GCM's default is 12 bytes, the same as kNonceSize.
  if (!context || EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, key, nonce, seal ? 1 : 0) != 1) return false;
  // A null output pointer marks the bytes as authenticated but not encrypted; they have to go in
  // before the payload.
  if (EVP_CipherUpdate(context.get(), nullptr, &length, reinterpret_cast<const unsigned char*>(associated.data()),
                       static_cast<int>(associated.size())) != 1) {
    return false;
  }
  if (size > 0 && EVP_CipherUpdate(context.get(), out, &length, in, static_cast<int>(size)) != 1) return false;
  // The expected tag must be in place before the final step, which does the comparison. Until that
  // step succeeds, `out` holds unverified plain text that the caller has to discard.
  if (!seal && EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagSize, tag) != 1) return false;
  if (EVP_CipherFinal_ex(context.get(), out + size, &length) != 1) return false;
  return !seal || EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagSize, tag) == 1;
}

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

}  // namespace

HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
  // Zero bytes become one, so a null result means failure and nothing else. Opening a blob with an
  // empty payload depends on this.
  void* memory = (flags & LMEM_ZEROINIT) ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
  if (!memory) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

HLOCAL WINAPI LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}

BOOL WINAPI CryptProtectData(DATA_BLOB* dataIn, LPCWSTR description, DATA_BLOB* optionalEntropy, PVOID,
                             CRYPTPROTECT_PROMPTSTRUCT*, DWORD, DATA_BLOB* dataOut) {
  if (!dataIn || !dataOut || (dataIn->cbData && !dataIn->pbData)) return Fail(ERROR_INVALID_PARAMETER);
  unsigned char key[kKeySize];
  if (!LoadOrCreateKey(key)) return Fail(ERROR_ACCESS_DENIED);
  std::string text = description ? platform::WideToUtf8(description) : std::string();
  // Ten bytes of data without a description give 20 + 0 + 10 + 16 = 46.
  size_t sealedSize = kHeaderSize + text.size() + dataIn->cbData + kTagSize;
  auto* out = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED, sealedSize));
  if (!out) {
    OPENSSL_cleanse(key, kKeySize);
    return FALSE;
  }
  std::memcpy(out, kMagic, sizeof kMagic);
  unsigned char* nonce = out + sizeof kMagic;
  uint32_t textSize = static_cast<uint32_t>(text.size());
  // The length and the description must be in the block before AssociatedData copies the header,
  // since they are authenticated too.
  for (int i = 0; i < 4; ++i) out[sizeof kMagic + kNonceSize + i] = static_cast<unsigned char>(textSize >> (8 * i));
  std::memcpy(out + kHeaderSize, text.data(), text.size());
  size_t headerSize = kHeaderSize + text.size();
  // The order of the && matters: the nonce is part of the header, so it is filled before
  // AssociatedData reads it. It is drawn anew for each blob, because GCM loses its protection when
  // a nonce repeats under one key.
  bool ok = RAND_bytes(nonce, kNonceSize) == 1 &&
            Gcm(true, key, nonce, AssociatedData(out, headerSize, optionalEntropy), dataIn->pbData, dataIn->cbData,
                out + headerSize, out + headerSize + dataIn->cbData);
  OPENSSL_cleanse(key, kKeySize);
  if (!ok) {
    LocalFree(out);
    return Fail(ERROR_INVALID_DATA);
  }
  dataOut->pbData = out;
  dataOut->cbData = static_cast<DWORD>(sealedSize);
  return TRUE;
}

BOOL WINAPI CryptUnprotectData(DATA_BLOB* dataIn, LPWSTR* description, DATA_BLOB* optionalEntropy, PVOID,
                               CRYPTPROTECT_PROMPTSTRUCT*, DWORD, DATA_BLOB* dataOut) {
  if (!dataIn || !dataOut || (dataIn->cbData && !dataIn->pbData)) return Fail(ERROR_INVALID_PARAMETER);
  const unsigned char* in = dataIn->pbData;
  size_t size = dataIn->cbData;
  // This size check comes first so that the subtractions below cannot wrap.
  if (size < kHeaderSize + kTagSize || std::memcmp(in, kMagic, sizeof kMagic) != 0) return Fail(ERROR_INVALID_DATA);
  size_t textSize = 0;
  for (int i = 0; i < 4; ++i) textSize |= static_cast<size_t>(in[sizeof kMagic + kNonceSize + i]) << (8 * i);
  // Compared by subtraction, so a huge stored length cannot overflow a sum. A blob of 46 bytes
  // allows a description of at most 10.
  if (textSize > size - kHeaderSize - kTagSize) return Fail(ERROR_INVALID_DATA);
  size_t headerSize = kHeaderSize + textSize;
  size_t plainSize = size - headerSize - kTagSize;
  unsigned char key[kKeySize];
  // Reads without creating: a fresh key could not open an existing blob.
  if (ReadKey(KeyFile(), key) != KeyState::Read) return Fail(ERROR_INVALID_DATA);
  auto* out = static_cast<unsigned char*>(LocalAlloc(LMEM_FIXED, plainSize));
  unsigned char tag[kTagSize];
  std::memcpy(tag, in + size - kTagSize, kTagSize);
  bool ok = out && Gcm(false, key, in + sizeof kMagic, AssociatedData(in, headerSize, optionalEntropy), in + headerSize,
                       plainSize, out, tag);
  OPENSSL_cleanse(key, kKeySize);
  if (!ok) {
    // The block may hold decrypted bytes whose tag did not match, so it is wiped before it is
    // freed.
    if (out) OPENSSL_cleanse(out, plainSize);
    LocalFree(out);
    return Fail(ERROR_INVALID_DATA);
  }
  // Handed out after the tag check, which covers the description as well. LPTR zeroes the block,
  // and the extra character stays as the terminator.
  if (description) {
    std::wstring text = platform::Utf8ToWide(
        std::string_view(reinterpret_cast<const char*>(in + kHeaderSize), textSize));
    *description = static_cast<LPWSTR>(LocalAlloc(LPTR, (text.size() + 1) * sizeof(WCHAR)));
    if (*description) text.copy(*description, text.size());
  }
  dataOut->pbData = out;
  dataOut->cbData = static_cast<DWORD>(plainSize);
  return TRUE;
}
