// Synchronous HTTP exchanges with the chat servers' web endpoints: a form
// POST and a GET, each on its own session, always on port 80, with 10-second
// time-outs and the shared HTTP proxy. An empty result means failure.
#pragma once

#include <string>

// The shared HTTP proxy, written by the network layer when it loads the proxy
// configuration and read by every request. Readers take a copy, so a writer
// never changes the strings under a request in flight.
struct HttpProxySettings {
  bool enabled = false;
  std::wstring proxy;     // "host:port"
  std::wstring userName;  // empty: no credentials
  std::wstring password;  // in clear: never log it
};

HttpProxySettings GetHttpProxySettings();
void SetHttpProxySettings(const HttpProxySettings& settings);

// The text after "http://" up to the first "/", empty without "http://".
std::string GetUrlHost(const std::string& url);
// From that first "/" to the end, query included; empty without one.
std::string GetUrlPath(const std::string& url);

// POST with HTTP/1.1; the body (already form-encoded) is sent as it is.
std::string HttpPostW(const std::string& url, const std::string& body);
// GET; every caller passes an empty body, which is not sent.
std::string HttpPostA(const std::string& url, const std::string& body = std::string());
