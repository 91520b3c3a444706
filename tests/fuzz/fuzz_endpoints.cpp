// libFuzzer target: the answers of the chat service's HTTP endpoints as the
// client reads them: login route, version check, server list, login ticket,
// plug-in list, sub-accounts and the usage-statistics upload. A loopback
// server on 127.0.36.1:80 (the endpoints' fixed port; build.sh and ctest give
// the target a network of its own) answers every request with the input as
// an HTTP body; the first byte picks the endpoint.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ReplyServer.h"
#include "TestSupport.h"
#include "app/UsageStatistics.h"
#include "model/LoginMessages.h"
#include "net/NetLayerInterface.h"

namespace {

constexpr char kAddress[] = "127.0.36.1";
ReplyServer* server = nullptr;

void Ask(unsigned endpoint) {
  CNetLayerInterface& net = CNetLayerInterface::Instance();
  switch (endpoint % 7) {
    case 0: {
      std::string host, port;
      net.QueryLoginRoute("waiter01", host, port);
      break;
    }
    case 1: {
      CVersionChkResult result;
      net.CheckVersion("waiter01", "4.5.13240", result);
      break;
    }
    case 2: net.RefreshServerList("4.5.13240"); break;
    case 3: {
      std::wstring ticket;
      CNetLayerInterface::GetLoginToken(L"sid1", L"waiter01", ticket);
      break;
    }
    case 4: net.RequestPluginList(); break;
    case 5: {
      std::wstring result;
      net.SubAccountRequest(L"子账号01", result, (endpoint / 7) % 2 == 0);
      break;
    }
    default: CUsageStatistics::GetInstance()->Upload({{"{\"k\":1}", "1"}}, 0); break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static const testsupport::TempDir folder;
  const std::string settings = folder.file("Vantrel.settings");
  const std::string host = kAddress;
  testsupport::WriteFile(settings, "DefaultChatHost=" + host + "\nShopWebHost=" + host + "\nSupportWebHost=" + host +
                                       "\nStatisticsHost=" + host + "\n");
  setenv("VANTREL_SETTINGS", settings.c_str(), 1);
  setenv("VANTREL_DOCUMENTS", folder.path().c_str(), 1);
  server = new ReplyServer;
  if (!server->Start(kAddress, 80)) std::abort();
  CNetLayerInterface& net = CNetLayerInterface::Instance();
  net.currentHost = host;
  net.waiterType = 1;
  net.SetPin("waiter01");
  net.SetSid("sid1");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string body(reinterpret_cast<const char*>(data) + 1, size - 1);
  server->SetReply("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
  Ask(data[0]);
  return 0;
}
