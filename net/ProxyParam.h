// Proxy settings of the chat connection and of the web-service calls.
#pragma once

#include <string>

struct CProxyParam {
  int kind = 0;  // 1 HTTP CONNECT proxy, 2 SOCKS5 proxy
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
