/*
 * Sets up what the updater tests download from: key pairs, a settings file, a served folder and
 * the peer process, all but the process inside one temporary folder. Start has to run first,
 * because placing and signing need the folder and keys it makes. Place writes a file and hands
 * over to Sign, which puts a manifest and its signature beside it through the Python signer. The
 * peer records what it is asked for in a file that Requests reads back. Two free functions supply
 * test bytes and check the form of installer names.
 */
#include "InstallerPeer.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// A failure is recorded as a test failure here and also returned, so that Start can stop early.
// The first argument is used in the message, so the list must not be empty.
bool OpenSsl(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {"openssl"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const int status = testsupport::RunCommand(argv);
  EXPECT_EQ(status, 0) << "openssl " << arguments[0];
  return status == 0;
}

// The Base64 body of a PEM file on one line.
std::string PemBody(const std::string& pem) {
  std::string body;
  size_t pos = 0;
  for (size_t end; pos < pem.size(); pos = end + 1) {
    end = pem.find('\n', pos);
    // A last line without a newline ends at the text's end; pos then passes the size and the loop
    // stops.
    if (end == std::string::npos) end = pem.size();
    const std::string line = pem.substr(pos, end - pos);
    // The BEGIN and END lines start with dashes and are dropped; the rest is joined.
    if (line.rfind("-----", 0) != 0) body += line;
  }
  return body;
}

}  // namespace

bool InstallerPeer::Start(const std::string& addr) {
  addr_ = addr;
  std::filesystem::create_directory(dir.file("served"));
  // Only the product's public key reaches the settings. The stranger's signatures are well formed
  // but made with a key the updater is not given.
  for (const char* who : {"product", "stranger"}) {
    const std::string key = dir.file(std::string(who) + ".key");
    if (!OpenSsl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256", "-out", key}) ||
        !OpenSsl({"pkey", "-in", key, "-pubout", "-out", key + ".pub"}))
      return false;
  }
  // The limit is 2 * 1024 * 1024 bytes, which the 3 MiB installer of the download tests exceeds.
  testsupport::WriteFile(SettingsFile(), "# the product's signing key\nInstallerPublicKey = " +
                                             PemBody(testsupport::ReadFile(dir.file("product.key.pub"))) +
                                             "\nInstallerMaxBytes = 2097152\n");
  const bool up = testsupport::StartPeer(process_, "installers", addr, 80,
                                         {"--root", dir.file("served"), "--record", dir.file("requests")});
  EXPECT_TRUE(up) << "installer peer did not start on " << addr;
  return up;
}

void InstallerPeer::Place(const std::string& name, const std::string& bytes, const std::string& signedBy,
                          const std::string& version) {
  testsupport::WriteFile(ServedPath(name), bytes);
  Sign(name, signedBy, version);
}

void InstallerPeer::Sign(const std::string& name, const std::string& signedBy, const std::string& version,
                         const std::vector<std::string>& extra) {
  const std::string path = ServedPath(name);
  // Earlier manifests go first, so signing again replaces them and "none" leaves a formerly signed
  // file without one.
  std::filesystem::remove(path + ".manifest");
  std::filesystem::remove(path + ".manifest.sig");
  if (signedBy == "none") return;
  // The key file is picked by name, so signedBy must be "product" or "stranger" here. The bytecode
  // setting keeps Python from writing caches into the source tree.
  std::vector<std::string> argv = {"env", "PYTHONPATH=" + testsupport::SourceDir() + "/tests",
                                   "PYTHONDONTWRITEBYTECODE=1", testsupport::Python(), "-m", "peers", "signer", path,
                                   "--key", dir.file(signedBy + ".key"), "--version", version};
  argv.insert(argv.end(), extra.begin(), extra.end());
  EXPECT_EQ(testsupport::RunCommand(argv), 0) << "signer " << name;
}

std::string InstallerPeer::Url(const std::string& mode, const std::string& name) const {
  return "http://" + addr_ + "/" + mode + "/" + name;
}

// Reads the whole record at each call, so entries from earlier tests on the same peer are
// included.
std::vector<std::string> InstallerPeer::Requests() const {
  std::vector<std::string> lines;
  const std::string text = testsupport::ReadFile(dir.file("requests"));
  for (size_t pos = 0, end; pos < text.size(); pos = end + 1) {
    end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
  }
  return lines;
}

bool IsFreshInstallerName(const std::string& name, const std::string& extension) {
  // The length is checked first, which keeps the loop below inside the name: with ".exe" it must
  // be 36.
  if (name.size() != 32 + extension.size() || name.compare(32, std::string::npos, extension) != 0) return false;
  for (size_t i = 0; i < 32; ++i)
    if (!isdigit(static_cast<unsigned char>(name[i])) && (name[i] < 'a' || name[i] > 'f')) return false;
  return true;
}

std::string InstallerBytes(size_t size) {
  std::string bytes(size, '\0');
  // The first term repeats every 256 bytes; i / 1024 shifts it by one per kilobyte, so byte 0 is 0
  // and byte 1024 is 1. Misplaced kilobytes thus show in a comparison.
  for (size_t i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 1024) & 0xff);
  return bytes;
}
