/*
 * Turns a pass phrase into the raw key text that SQLCipher 3 accepts, so that connections to one
 * file can share a single slow derivation. The salt comes from the file's first bytes, or is
 * chosen for a file still to be made, and the key is kept in a process-wide cache under salt and
 * pass phrase. DeriveAhead can start derivations on threads, and a later KeyFor waits for the same
 * result. Where no raw key can be made, KeyFor hands back the pass phrase.
 */
#include "localdb/CipherKeys.h"

#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "win/file.h"

#define SQLITE_HAS_CODEC
#include <sqlcipher/sqlite3.h>

namespace SQLite {

namespace {

constexpr size_t kSaltBytes = 16;
constexpr size_t kKeyBytes = 32;

// SQLCipher 3 derives with PBKDF2-HMAC-SHA1; the round count is the
// library's own default, asked once. Any other library keeps the pass phrase.
int DerivationRounds() {
  // The function-local static runs the probe once, even with several threads calling. It stays 0
  // when the library is not SQLCipher 3, and both public methods then derive nothing.
  static const int rounds = [] {
    sqlite3* db = nullptr;
    int found = 0;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK) {
      std::string version;
      sqlite3_stmt* stmt = nullptr;
      if (sqlite3_prepare_v2(db, "PRAGMA cipher_version;", -1, &stmt, nullptr) == SQLITE_OK &&
          sqlite3_step(stmt) == SQLITE_ROW && sqlite3_column_text(stmt, 0))
        version = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      sqlite3_finalize(stmt);
      // Clearing the pointer matters when the version test fails: the second prepare is then
      // skipped, and the finalize below gets null, which does nothing, instead of a statement
      // already freed.
      stmt = nullptr;
      if (version.rfind("3.", 0) == 0 &&
          sqlite3_prepare_v2(db, "PRAGMA cipher_default_kdf_iter;", -1, &stmt, nullptr) == SQLITE_OK &&
          sqlite3_step(stmt) == SQLITE_ROW)
        found = sqlite3_column_int(stmt, 0);
      sqlite3_finalize(stmt);
    }
    // Needed after a failed open too, since SQLite can hand out a handle even then.
    sqlite3_close(db);
    return found;
  }();
  return rounds;
}

std::string Hex(const unsigned char* bytes, size_t count) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string text;
  text.reserve(count * 2);
  for (size_t i = 0; i < count; ++i) {
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 15];
  }
  return text;
}

// The raw-key text, or empty when the derivation failed.
std::string Derive(const std::string& passphrase, const std::string& salt, int rounds) {
  unsigned char key[kKeyBytes];
  if (PKCS5_PBKDF2_HMAC_SHA1(passphrase.data(), int(passphrase.size()),
                             reinterpret_cast<const unsigned char*>(salt.data()), int(salt.size()), rounds,
                             int(sizeof key), key) != 1)
    return std::string();
  // The key's 32 bytes give 64 hex digits and the salt's 16 give 32 more, so SQLCipher gets key
  // and salt together as 96 digits between x' and '.
  std::string raw = "x'" + Hex(key, sizeof key) + Hex(reinterpret_cast<const unsigned char*>(salt.data()), salt.size()) +
                    "'";
  OPENSSL_cleanse(key, sizeof key);
  return raw;
}

enum class SaltState { kRead, kNewFile, kUnknown };

// The salt SQLCipher keeps in a file's first bytes; a missing or empty file
// is one SQLCipher will make.
SaltState ReadSalt(const std::string& path, std::string* salt) {
  FILE* file = platform::FOpen(std::string_view(path), "rb");
  if (!file) return SaltState::kNewFile;
  char bytes[kSaltBytes];
  const size_t count = fread(bytes, 1, sizeof bytes, file);
  platform::FClose(file);
  if (count == 0) return SaltState::kNewFile;
  // Between 1 and 15 bytes hold no full salt, so KeyFor stays with the pass phrase.
  if (count != sizeof bytes) return SaltState::kUnknown;
  // The length is given because a salt may contain zero bytes.
  salt->assign(bytes, sizeof bytes);
  return SaltState::kRead;
}

// Raw keys by pass phrase and salt. A key being derived is a future, so a
// second connection of the file waits for that derivation instead of
// starting its own.
class KeyCache {
 public:
  static KeyCache& Instance() {
    static KeyCache* cache = new KeyCache();  // never destroyed: deriving threads may outlive exit
    return *cache;
  }

  std::shared_future<std::string> Get(const std::string& passphrase, const std::string& salt, bool inBackground) {
    std::promise<std::string> promise;
    std::shared_future<std::string> result;
    {
      std::lock_guard<std::mutex> guard(lock_);
      auto found = keys_.find(Entry(passphrase, salt));
      if (found != keys_.end()) return found->second;
      result = promise.get_future().share();
      // The future is entered under the lock before the work begins, so a second caller finds it
      // and waits. The derivation itself runs outside the lock and does not hold up lookups for
      // other keys.
      keys_.emplace(Entry(passphrase, salt), result);
    }
    const int rounds = DerivationRounds();
    if (inBackground) {
      // The thread takes copies of its inputs and owns the promise, so the caller may return at
      // once.
      std::thread([promise = std::move(promise), passphrase, salt, rounds]() mutable {
        promise.set_value(Derive(passphrase, salt, rounds));
      }).detach();
    } else {
      promise.set_value(Derive(passphrase, salt, rounds));
    }
    return result;
  }

 private:
  static std::string Entry(const std::string& passphrase, const std::string& salt) {
    // With 16 bytes of salt in front, two different pairs cannot give the same entry.
    return salt + passphrase;  // the salt has a fixed length
  }

  std::mutex lock_;
  std::map<std::string, std::shared_future<std::string>> keys_;
};

std::string RandomSalt() {
  unsigned char bytes[kSaltBytes];
  if (RAND_bytes(bytes, sizeof bytes) != 1) return std::string();
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace

std::string CCipherKeys::KeyFor(const std::string& path, const std::string& passphrase,
                                const std::string& newFileSalt, std::string* salt) {
  // The salt stays empty whenever the pass phrase is returned, which tells the caller which of the
  // two it got.
  salt->clear();
  if (passphrase.empty() || DerivationRounds() <= 0) return passphrase;
  std::string found;
  switch (ReadSalt(path, &found)) {
    case SaltState::kRead: break;
    case SaltState::kNewFile: found = newFileSalt.size() == kSaltBytes ? newFileSalt : RandomSalt(); break;
    case SaltState::kUnknown: return passphrase;
  }
  // Catches the empty string RandomSalt gives when no random bytes could be had.
  if (found.size() != kSaltBytes) return passphrase;
  std::string raw = KeyCache::Instance().Get(passphrase, found, false).get();
  if (raw.empty()) return passphrase;
  *salt = found;
  return raw;
}

void CCipherKeys::DeriveAhead(const std::vector<std::string>& paths, const std::string& passphrase) {
  if (passphrase.empty() || DerivationRounds() <= 0) return;
  for (const std::string& path : paths) {
    std::string salt;
    // Files without a salt yet are passed over, as there is nothing to derive from. The returned
    // future can be dropped: the cache keeps its own copy, and letting go of one made from a
    // promise does not block.
    if (ReadSalt(path, &salt) == SaltState::kRead) KeyCache::Instance().Get(passphrase, salt, true);
  }
}

}  // namespace SQLite
