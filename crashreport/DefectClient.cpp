/*
 * Sends one text report to the defect service in a blocking SOAP call and reduces the outcome to
 * true or false. The endpoint is built separately from the configured chat host and passed in by
 * the caller.
 */
#include "crashreport/DefectClient.h"

#include "app/BuildSettings.h"
#include "winsock2.h"
#include "soapIMClientDefectServiceImplServiceSoapBindingProxy.h"

const char kDefectServiceNamespace[] = "http://impl.support.kwellan.com/";

// The program's namespace table: the envelope declares exactly these.
SOAP_NMAC struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope", nullptr},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding", nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance", nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"ns2", kDefectServiceNamespace, nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr}};

namespace {

constexpr int kTimeoutSeconds = 10;

}  // namespace

std::string DefectServiceEndpoint() { return "http://" + BuildSettings::DefaultChatHost() + "/services/defectService"; }

bool SaveErrorInforFromClient(const std::string& endpoint, const std::string& report) {
  // A peer that closes early must fail the call, not end the process.
  WSADATA data;
  WSAStartup(MAKEWORD(2, 2), &data);
  IMClientDefectServiceImplServiceSoapBindingProxy proxy(SOAP_C_UTFSTRING, SOAP_C_UTFSTRING);
  soap_set_namespaces(proxy.soap, namespaces);
  // The SOAP runtime reads positive values as seconds. Each limit covers its own phase, so a slow
  // call can last longer than ten seconds in total.
  proxy.soap->connect_timeout = proxy.soap->send_timeout = proxy.soap->recv_timeout = kTimeoutSeconds;
  ns2__saveErrorInforFromClient request;
  // The request borrows the buffer of the report, which outlives the call. The text ends at the
  // first NUL character.
  request.arg0 = const_cast<char*>(report.c_str());
  ns2__saveErrorInforFromClientResponse response;
  const int code = proxy.saveErrorInforFromClient(endpoint.c_str(), nullptr, &request, &response);
  // Only the result code, already copied into a local, is needed after this.
  proxy.destroy();
  return code == SOAP_OK;
}
