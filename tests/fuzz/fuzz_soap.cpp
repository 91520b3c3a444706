// libFuzzer target: the SOAP runtime and the reply-settings call reading the
// web service's answer: a loopback server answers with the input. A failed
// or unreadable answer must never pass for success.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ReplyServer.h"
#include "model/InteractiveData.h"
#include "model/ReplyMessages.h"
#include "net/ProfileSyncClient.h"

namespace {
ReplyServer* server = nullptr;
CProfileSyncClient* client = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  server = new ReplyServer;
  if (!server->Start("127.0.0.1", 0)) std::abort();
  client = new CProfileSyncClient;
  client->endpoint = "http://127.0.0.1:" + std::to_string(server->Port()) + "/services/profileSyncService";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  server->SetReply(std::string(reinterpret_cast<const char*>(data), size));
  CInteractiveData request;
  request.type = "setting_reply_update";
  CSettingReplysResponse response;
  SyncReplySettings(request, response, *client);
  if (response.resultCode == -1 && response.message.empty()) std::abort();
  return 0;
}
