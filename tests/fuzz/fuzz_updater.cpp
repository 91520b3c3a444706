// libFuzzer target: what the updater reads from its server. An even first
// byte: the rest is an installer manifest, parsed. An odd one: the rest is
// the whole HTTP answer (status line, headers, body) that a loopback server
// on 127.0.36.2:80 gives to each of the download's requests (installer,
// manifest, signature). Nothing may crash, no answer may pass the signature
// check, and what a failed download leaves is never runnable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <win/utf8.h>

#include "ReplyServer.h"
#include "TestSupport.h"
#include "updater/Download.h"
#include "updater/InstallerManifest.h"

namespace {

ReplyServer* server = nullptr;
const testsupport::TempDir* folder = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  folder = new testsupport::TempDir;
  server = new ReplyServer;
  if (!server->Start("127.0.36.2", 80)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    CInstallerManifest manifest;
    if (ParseInstallerManifest(rest, manifest) && manifest.sha256.size() != 64) std::abort();
    return 0;
  }
  server->SetReply(rest);
  CDownloadControl control;
  const std::wstring target = platform::Utf8ToWide(folder->path()) + L"\\";
  const int code = DownloadInstaller(L"http://127.0.36.2/v/setup.sh", L"", target, L"setup.sh", nullptr, &control);
  // No key signs what the server said, so nothing is ever accepted or runnable.
  namespace fs = std::filesystem;
  const fs::path left = folder->file("setup.sh");
  const bool runnable = fs::exists(left) && (fs::status(left).permissions() & fs::perms::owner_exec) != fs::perms::none;
  if (code == UPDATE_OK || runnable) std::abort();
  return 0;
}
