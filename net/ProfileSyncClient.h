// Clients of the chat servers' web services. Only the profile-synchronisation
// call is used; the SOAP runtime stays behind this header.
#pragma once

#include "net/ProxyParam.h"

#include <memory>
#include <string>

class CInteractiveData;
class CSettingReplysResponse;
class LoginServiceImplServiceSoapBindingProxy;

class CProfileSyncClient {
 public:
  CProfileSyncClient();
  ~CProfileSyncClient();
  CProfileSyncClient(const CProfileSyncClient&) = delete;
  CProfileSyncClient& operator=(const CProfileSyncClient&) = delete;

  // Blocking; returns the service's answer text (also stored in result),
  // empty on any failure. Two calls on one client must not overlap.
  std::string FinishSync(const std::string& json, std::string& result);

  std::string endpoint;
  CProxyParam proxySettings;
  std::unique_ptr<LoginServiceImplServiceSoapBindingProxy> soapProxy;
};

class CWebServiceConfig {
 public:
  CWebServiceConfig();
  // Empty values fall back to their construction values.
  void Set(const std::string& host, const std::string& locateUrl, const std::string& loginUrl,
           const std::string& logoutUrl, const std::string& settingUrl);

  std::string host;
  std::string loginUrl;
  std::string settingUrl;
  std::string locateUrl;
  std::string logoutUrl;
};

class CLoginServiceClient {
 public:
  CLoginServiceClient();
  ~CLoginServiceClient();
  CLoginServiceClient(const CLoginServiceClient&) = delete;
  CLoginServiceClient& operator=(const CLoginServiceClient&) = delete;

  std::string loginUrl;
  std::string locateUrl;
  std::string logoutUrl;
  CProxyParam proxySettings;
  std::unique_ptr<LoginServiceImplServiceSoapBindingProxy> soapProxy;
};

// Sends the reply-settings envelope and reads the answer into response.
CSettingReplysResponse& SyncReplySettings(const CInteractiveData& request, CSettingReplysResponse& response,
                                          CProfileSyncClient& client);
