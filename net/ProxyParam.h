// Proxy settings of the chat connection and of the web-service calls.
#pragma once

#include <string>

// The codes of CProxyParam::kind (the connection counts differently:
// CNetworkConnection::ProxyKind).
enum EProxyParamKind { PROXY_PARAM_NONE = 0, PROXY_PARAM_HTTP = 1, PROXY_PARAM_SOCKS5 = 2 };

struct CProxyParam {
  int kind = PROXY_PARAM_NONE;  // an EProxyParamKind
  std::string httpUser;
  std::string httpVersion;  // "1.0" or "1.1"
  std::string httpPassword;
  std::string socks5User;
  std::string socks5Password;
  std::string httpHost;
  int httpPort = 0;
  std::string socks5Host;
  int socks5Port = 0;
  bool enabled = false;
};
