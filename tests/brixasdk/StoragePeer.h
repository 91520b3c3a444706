// The object-storage peer (tests/peers/storage.py) on a loopback address of
// this folder's tests, with helpers to steer its faults and read its log,
// and the test data the transfers move.
#pragma once

#include <string>
#include <vector>

#include "TestSupport.h"

class StoragePeer {
 public:
  static constexpr const char* kAccessKey = "0123456789abcdef0123456789abcdef01234567";
  static constexpr const char* kSecretKey = "89abcdef0123456789abcdef0123456789abcdef";

  // Starts the peer on addr:80; false (with a test failure) when it does not come up.
  bool Start(const std::string& addr);
  const std::string& addr() const { return addr_; }
  std::string Endpoint() const { return "http://" + addr_ + "/"; }

  // Sends one control command (a JSON object) to the peer.
  void Control(const std::string& json);
  void Reset() { Control(R"({"op":"reset"})"); }
  void Rule(const std::string& kind, const std::string& actionJson) {
    Control(R"({"op":"rule","kind":")" + kind + R"(",)" + actionJson + "}");
  }
  // The requests seen so far, one JSON object per entry.
  std::vector<std::string> Log();
  // Requests of one kind ("upload", "link", "download") seen so far.
  size_t Count(const std::string& kind);
  // The keys (bucket/name) of the stored objects.
  std::vector<std::string> Objects();
  // A plain GET through the peer's own port; returns the body.
  std::string Get(const std::string& path, int* status = nullptr);

 private:
  std::vector<std::string> Lines(const std::string& path);
  std::string Exchange(const std::string& request, int* status);

  testsupport::ChildProcess process_;
  std::string addr_;
};

// Test data: `size` bytes of a repeating pattern that starts at `seed`.
std::string Pattern(size_t size, char seed = 'a');
// The names in a folder, hidden ones left out.
std::vector<std::string> FilesIn(const std::string& dir);
