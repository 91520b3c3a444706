#include "net/ProfileSyncClient.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>

#include "app/BuildSettings.h"
#include "app/RunLog.h"
#include "model/InteractiveData.h"
#include "model/JsonAdapter.h"
#include "model/ReplyMessages.h"
#include "win/kernel.h"
#include "winsock2.h"
#include "soapLoginServiceImplServiceSoapBindingProxy.h"

namespace {

constexpr double kServiceTimeoutSeconds = 30;
constexpr char kUserAgent[] = "Mozilla/4.0 (compatible; MSIE 6.0; MS Web Services Client Protocol 2.0.50727.5466)";
constexpr char kSyncFailed[] = "设置快捷回复语失败,请稍后再试！";

std::string ServiceUrl(const char* path) { return "http://" + BuildSettings::DefaultChatHost() + path; }

#define SERVICE_LOG(...) CRunLog::Instance().WriteLine("Service", __LINE__, LOG_CRITICAL, __VA_ARGS__)

// gSOAP counts positive time-outs in seconds and negative ones in
// microseconds; under a test time scale the seconds shrink below one.
int ScaledTimeout(double seconds) {
  const double scaled = seconds / platform::TimeScale();
  if (scaled >= 1) return int(std::min(std::lround(scaled), long(INT_MAX)));
  return -int(std::max(1L, std::lround(scaled * 1e6)));
}

// The runtime writes its own agent text; the service expects this one.
using PostHeaderFn = int (*)(struct soap*, const char*, const char*);
std::atomic<PostHeaderFn> runtimePostHeader{nullptr};

int PostHeader(struct soap* context, const char* key, const char* value) {
  if (key != nullptr && strcmp(key, "User-Agent") == 0) value = kUserAgent;
  return runtimePostHeader.load()(context, key, value);
}

// "xxx" is the settings' placeholder for no credentials.
const char* Credential(const std::string& text) { return text == "xxx" ? "" : text.c_str(); }

// Points the shared proxy at a per-call context and gives its own back after.
class ProxyBinding {
 public:
  ProxyBinding(LoginServiceImplServiceSoapBindingProxy& proxy, struct soap* context, const char* endpoint)
      : proxy_(proxy), soap_(proxy.soap), own_(proxy.soap_own), endpoint_(proxy.soap_endpoint) {
    proxy.soap = context;
    proxy.soap_own = false;
    proxy.soap_endpoint = endpoint;
  }
  ~ProxyBinding() {
    proxy_.soap = soap_;
    proxy_.soap_own = own_;
    proxy_.soap_endpoint = endpoint_;
  }
  ProxyBinding(const ProxyBinding&) = delete;
  ProxyBinding& operator=(const ProxyBinding&) = delete;

 private:
  LoginServiceImplServiceSoapBindingProxy& proxy_;
  struct soap* soap_;
  bool own_;
  const char* endpoint_;
};

}  // namespace

CProfileSyncClient::CProfileSyncClient()
    : endpoint(ServiceUrl("/services/profileSyncService")),
      soapProxy(std::make_unique<LoginServiceImplServiceSoapBindingProxy>()) {}

CProfileSyncClient::~CProfileSyncClient() = default;

std::string CProfileSyncClient::FinishSync(const std::string& json, std::string& result) {
  result.clear();
  struct soap* context = soap_new1(SOAP_C_UTFSTRING);
  if (context == nullptr) {
    SERVICE_LOG("调用设置快捷回复webservice失败！错误码：[", SOAP_EOM, "] ");
    return result;
  }
  // Fresh contexts start with this table already; naming it here also keeps
  // it linked into every program that calls the service.
  soap_set_namespaces(context, namespaces);
  runtimePostHeader.store(context->fposthdr);  // the same function in every context
  context->fposthdr = PostHeader;
  // Winsock started, as gSOAP starts it on the platform: a peer that closes
  // early then fails the call instead of ending the process.
  static const bool winsockStarted = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  (void)winsockStarted;
  context->connect_timeout = context->send_timeout = context->recv_timeout = ScaledTimeout(kServiceTimeoutSeconds);

  // SOCKS5 is for the chat connection only.
  const CProxyParam proxy = proxySettings;
  if (proxy.enabled && proxy.kind == PROXY_PARAM_HTTP) {
    SERVICE_LOG("设置webservice使用代理设置!");
    context->proxy_host = proxy.httpHost.c_str();
    context->proxy_port = proxy.httpPort;
    context->proxy_userid = Credential(proxy.httpUser);
    context->proxy_passwd = Credential(proxy.httpPassword);
  }

  {
    ProxyBinding binding(*soapProxy, context, endpoint.c_str());
    ns2__finishSync request;
    request.arg0 = const_cast<char*>(json.c_str());
    ns2__finishSyncResponse response;
    const int code = soapProxy->finishSync(&request, &response);
    if (code != SOAP_OK) {
      SERVICE_LOG("调用设置快捷回复webservice失败！错误码：[", code, "] ");
    } else if (response.return_ != nullptr) {
      result = response.return_;
      SERVICE_LOG("设置快捷回复的结果！返回值：[", result, "] ");
    }
  }
  soap_destroy(context);
  soap_end(context);
  soap_free(context);
  return result;
}

CWebServiceConfig::CWebServiceConfig()
    : host(BuildSettings::DefaultChatHost()),
      loginUrl(ServiceUrl("/services/ImLoginService")),
      settingUrl(ServiceUrl("/services/profileSyncService")),
      locateUrl(ServiceUrl("/services/ImLocationService")),
      logoutUrl(ServiceUrl("/services/ImLogoutService")) {}

void CWebServiceConfig::Set(const std::string& newHost, const std::string& locate, const std::string& login,
                            const std::string& logout, const std::string& setting) {
  const CWebServiceConfig defaults;
  host = newHost.empty() ? defaults.host : newHost;
  locateUrl = locate.empty() ? defaults.locateUrl : locate;
  loginUrl = login.empty() ? defaults.loginUrl : login;
  logoutUrl = logout.empty() ? defaults.logoutUrl : logout;
  settingUrl = setting.empty() ? defaults.settingUrl : setting;
}

CLoginServiceClient::CLoginServiceClient()
    : loginUrl(ServiceUrl("/services/ImLoginService")),
      locateUrl(ServiceUrl("/services/ImLocationService")),
      logoutUrl(ServiceUrl("/services/ImLogoutService")),
      soapProxy(std::make_unique<LoginServiceImplServiceSoapBindingProxy>()) {}

CLoginServiceClient::~CLoginServiceClient() = default;

CSettingReplysResponse& SyncReplySettings(const CInteractiveData& request, CSettingReplysResponse& response,
                                          CProfileSyncClient& client) {
  CInteractiveData envelope = request;
  Json::Value value;
  envelope.ToJson(value);
  std::string result;
  client.FinishSync(JsonRule::Write(value), result);

  response = CSettingReplysResponse();
  response.resultCode = -1;
  Json::Value answer;
  // An answer that is no object, or whose members have the wrong types,
  // carries no result and must not pass for success.
  bool answered = JsonRule::Parse(result, answer) && answer.isObject();
  if (answered) {
    try {
      response.FromJson(answer);
    } catch (const std::exception&) {
      answered = false;
    }
  }
  if (!answered || (response.resultCode == -1 && response.message.empty())) {
    response.resultCode = -1;
    response.message = kSyncFailed;
  }
  return response;
}
