// SQLCipher turns a pass phrase into a file's key with tens of thousands of
// hash rounds over the salt kept in the file's first 16 bytes, and does so
// again for every connection it opens. The process does it once per pass
// phrase and salt instead, and keys later connections with the result in
// SQLCipher's raw-key form ("x'" key salt "'"). That form makes exactly the
// file the pass phrase makes, so files stay readable with the pass phrase by
// any other SQLCipher program.
#pragma once

#include <string>
#include <vector>

namespace SQLite {

class CCipherKeys {
 public:
  // What to key a connection of the file at `path` (the client's UTF-8
  // path) with: the raw key of the file's salt, derived at most once per
  // process. A file that is missing or empty gets `newFileSalt`, or a fresh
  // random salt when that is empty. Falls back to the pass phrase itself
  // when the file's salt cannot be read or the library derives keys in
  // another way. `salt` receives the salt used (empty with the fallback).
  static std::string KeyFor(const std::string& path, const std::string& passphrase, const std::string& newFileSalt,
                            std::string* salt);

  // Starts deriving the keys of these existing files side by side on
  // threads of their own: a caller that opens them one after another then
  // waits about as long as for one of them.
  static void DeriveAhead(const std::vector<std::string>& paths, const std::string& passphrase);
};

}  // namespace SQLite
