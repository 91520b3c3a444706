// The built Vantrel in a folder of its own, as an installation: a copy of the
// program, the skins beside it, a settings file pointing every host at
// loopback, and Documents, temporary and runtime folders of the run's own, so
// that CommonConfig.ini, the run log and the databases of one test never meet
// another's.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tests/support/TestSupport.h"

namespace clienttest {

class ClientInstall {
 public:
  // Every host of the settings at `address`.
  explicit ClientInstall(const std::string& address);
  bool ok() const { return ok_; }

  std::string file(const std::string& name) const { return dir_.file(name); }
  const std::string& path() const { return dir_.path(); }
  // The temporary folder the program sees (the updater's download folder).
  std::string TempFolder() const { return dir_.file("tmp"); }
  void AddSetting(const std::string& key, const std::string& value);
  // Replaces CommonConfig.ini beside the program.
  void WriteCommonConfig(const std::string& text);

  // Starts the program with these arguments; output to "client.out".
  bool Start(testsupport::ChildProcess& child, const std::vector<std::string>& arguments,
             const std::map<std::string, std::string>& extraEnvironment = {});
  // Every run-log file's text, oldest first; empty when there is none.
  std::string RunLogText() const;
  bool HasRunLogFolder() const;
  std::string Output() const { return testsupport::ReadFile(file("client.out")); }

 private:
  testsupport::TempDir dir_;
  bool ok_ = false;
};

// What the program that starts the client puts behind "login?param=<account>&":
// the password encrypted with AES-256-CBC under the storage key (zero IV,
// zero padding) and Base64-encoded, made by the openssl command; empty when
// openssl fails.
std::string EncryptAsTheOtherProgram(const std::string& password);

// Seconds of the wait for a starting client: a sanitizer build under load is
// slow to show its first window.
constexpr int kStartSeconds = 60;

}  // namespace clienttest
