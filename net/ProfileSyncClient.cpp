// Placeholder until the SOAP clients are built: every call fails.
#include "net/ProfileSyncClient.h"

#include "app/BuildSettings.h"
#include "model/InteractiveData.h"
#include "model/ReplyMessages.h"

class LoginServiceImplServiceSoapBindingProxy {};

namespace {
std::string ServiceUrl(const char* path) { return "http://" + BuildSettings::DefaultChatHost() + path; }
}  // namespace

CProfileSyncClient::CProfileSyncClient() : endpoint(ServiceUrl("/services/profileSyncService")) {}
CProfileSyncClient::~CProfileSyncClient() = default;
std::string CProfileSyncClient::FinishSync(const std::string&, std::string& result) {
  result.clear();
  return result;
}

CWebServiceConfig::CWebServiceConfig() {}
void CWebServiceConfig::Set(const std::string&, const std::string&, const std::string&, const std::string&,
                            const std::string&) {}

CLoginServiceClient::CLoginServiceClient() {}
CLoginServiceClient::~CLoginServiceClient() = default;

CSettingReplysResponse& SyncReplySettings(const CInteractiveData&, CSettingReplysResponse& response,
                                          CProfileSyncClient&) {
  return response;
}
