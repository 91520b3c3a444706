// libFuzzer target: the storage SDK's reading of the service's replies. A
// loopback server answers with the input (after its first byte, which picks
// the call): an upload's reply and its error text, a public link's reply,
// and a download's status, length and body. A download that fails leaves no
// file behind.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <windows.h>
#include <win/utf8.h>

#include "BrixaClient.h"
#include "BrixaException.h"
#include "ReplyServer.h"
#include "TestSupport.h"

namespace {

struct Peer {
  testsupport::TempDir folder;
  ReplyServer server;
  ReplyServer downloads;  // downloads go to port 80
  bool hasDownloads = false;
  BrixaCredentials credentials;
  std::string upload;
};

Peer* peer = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  peer = new Peer;
  if (!peer->server.Start("127.0.0.1", 0)) std::abort();
  peer->hasDownloads = peer->downloads.Start("127.0.0.1", 80);
  peer->credentials = {"http://127.0.0.1:" + std::to_string(peer->server.Port()) + "/", "access", "secret"};
  peer->upload = peer->folder.file("upload.txt");
  testsupport::WriteFile(peer->upload, std::string(3000, 'u'));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string reply(reinterpret_cast<const char*>(data) + 1, size - 1);
  TransferProgress quiet;
  switch (data[0] % 3) {
    case 0:
      peer->server.SetReply(reply);
      try {
        PutObject(peer->credentials, "bucket", "upload.txt", peer->upload, quiet);
      } catch (const CBrixaException& failure) {
        if (failure.ErrorText().empty()) std::abort();
      }
      break;
    case 1:
      peer->server.SetReply(reply);
      try {
        RequestOutLink(peer->credentials, "bucket", "upload.txt");
      } catch (const CBrixaException& failure) {
        if (failure.ErrorText().empty()) std::abort();
      }
      break;
    default: {
      if (!peer->hasDownloads) return 0;
      peer->downloads.SetReply(reply);
      const std::string saved = peer->folder.file("saved.bin");
      DeleteFileW(platform::Utf8ToWide(saved).c_str());
      const int code = DownloadObject("http://127.0.0.1/file.bin", saved, quiet);
      const DWORD attributes = GetFileAttributesW(platform::Utf8ToWide(saved).c_str());
      if ((code == DOWNLOAD_OK) != (attributes != INVALID_FILE_ATTRIBUTES)) std::abort();
      break;
    }
  }
  return 0;
}
