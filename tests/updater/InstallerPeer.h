// The updater's peer: installers served by tests/peers/installers.py from a
// folder of the test, signed with keys made by the openssl command, and the
// settings file that hands the updater the public key.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"

class InstallerPeer {
 public:
  // Makes the keys and starts the peer on addr:80.
  bool Start(const std::string& addr);

  // Places an installer under `name` in the served folder, published with a
  // manifest of `version` signed with the product's key (`signedBy`
  // "product"), another key ("stranger"), or not at all ("none").
  void Place(const std::string& name, const std::string& bytes, const std::string& signedBy = "product",
             const std::string& version = "4.6.0");
  // The same for a file written straight into ServedPath(name); `extra`
  // goes to tests/peers/signer.py as it stands ("--name", "other.exe").
  void Sign(const std::string& name, const std::string& signedBy = "product", const std::string& version = "4.6.0",
            const std::vector<std::string>& extra = {});
  std::string ServedPath(const std::string& name) const { return dir.file("served/" + name); }
  // "http://<addr>/<mode>/<name>".
  std::string Url(const std::string& mode, const std::string& name) const;

  // The settings file (VANTREL_SETTINGS) with the product's public key.
  std::string SettingsFile() const { return dir.file("Vantrel.settings"); }
  // The requests seen, one JSON object per entry.
  std::vector<std::string> Requests() const;

  testsupport::TempDir dir;

 private:
  std::string addr_;
  testsupport::ChildProcess process_;
};

// Whether `name` is 32 lower-case hex digits followed by `extension`.
bool IsFreshInstallerName(const std::string& name, const std::string& extension);

// `size` bytes of a pattern, cheap to make and compare.
std::string InstallerBytes(size_t size);
