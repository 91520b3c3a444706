/*
 * Sends blocking HTTP requests through WinHTTP and returns the answer's body, or an empty string
 * on failure. HttpPostW and HttpPostA both run Exchange, which splits the URL, opens session,
 * connection and request in that order, applies the proxy, sends, checks the status and collects
 * the body. Each call has its own handles; the proxy settings are the only changing state that
 * calls share, guarded by a mutex and passed out as copies.
 */
#include "app/HttpClient.h"

#include "app/StringConvert.h"

#include <windows.h>
#include <winhttp.h>

#include <cwchar>
#include <mutex>
#include <vector>

namespace {

constexpr wchar_t kUserAgent[] = L"WinHTTP Request Vantrel";
constexpr int kTimeoutMs = 10000;
constexpr wchar_t kFormHeader[] = L"Content-type: application/x-www-form-urlencoded";

std::mutex& ProxyLock() {
  static std::mutex* lock = new std::mutex;  // requests may run while statics are destroyed
  return *lock;
}

// Hold ProxyLock while using the reference. Like the mutex, the object is never deleted.
HttpProxySettings& SharedProxy() {
  static HttpProxySettings* settings = new HttpProxySettings;
  return *settings;
}

// Closes whatever was opened, in reverse order.
struct Handles {
  // Null marks a handle not opened yet, so Exchange can return at any step and only the opened
  // ones are closed.
  HINTERNET session = nullptr, connection = nullptr, request = nullptr;
  ~Handles() {
    if (request) WinHttpCloseHandle(request);
    if (connection) WinHttpCloseHandle(connection);
    if (session) WinHttpCloseHandle(session);
  }
};

bool UseSharedProxy(HINTERNET request) {
  // `info` below points into this copy's text, so the copy has to live until the option is set;
  // the lock is already released by then.
  HttpProxySettings proxy = GetHttpProxySettings();
  // Without a shared proxy the request keeps the session's default proxy setup, which counts as
  // success.
  if (!proxy.enabled || proxy.proxy.empty()) return true;
  WINHTTP_PROXY_INFO info = {WINHTTP_ACCESS_TYPE_NAMED_PROXY, proxy.proxy.data(), nullptr};
  if (!WinHttpSetOption(request, WINHTTP_OPTION_PROXY, &info, sizeof(info))) return false;
  if (!proxy.userName.empty())
    WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, WINHTTP_AUTH_SCHEME_BASIC, proxy.userName.c_str(),
                          proxy.password.c_str(), nullptr);
  return true;
}

// False only when the status could be read and is not 200.
bool StatusIsOk(HINTERNET request) {
  DWORD size = 0;
  // Asks only for the size: the expected result is a failure with ERROR_INSUFFICIENT_BUFFER, and
  // anything else counts as an unreadable status.
  if (WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE, WINHTTP_HEADER_NAME_BY_INDEX, WINHTTP_NO_OUTPUT_BUFFER,
                          &size, WINHTTP_NO_HEADER_INDEX) ||
      GetLastError() != ERROR_INSUFFICIENT_BUFFER)
    return true;
  // The size is in bytes: 8 bytes make 4 wide characters, plus one zero that stops wcstol.
  std::vector<wchar_t> status(size / sizeof(wchar_t) + 1, L'\0');
  if (!WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE, WINHTTP_HEADER_NAME_BY_INDEX, status.data(), &size,
                           WINHTTP_NO_HEADER_INDEX))
    return true;
  return wcstol(status.data(), nullptr, 10) == 200;
}

// A null `body` sends none. Every failure returns an empty string, so callers can't tell it from
// an empty answer.
std::string Exchange(const std::string& url, const wchar_t* verb, const wchar_t* version, const std::string* body) {
  std::wstring host = AnsiToWide(GetUrlHost(url));
  std::wstring path = AnsiToWide(GetUrlPath(url));
  Handles h;
  h.session = WinHttpOpen(kUserAgent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                          WINHTTP_NO_PROXY_BYPASS, 0);
  if (!h.session) return {};
  // The limits for resolving, connecting, sending and receiving are separate, so a whole exchange
  // may take longer than kTimeoutMs.
  WinHttpSetTimeouts(h.session, kTimeoutMs, kTimeoutMs, kTimeoutMs, kTimeoutMs);
  // Port 80 whatever the URL says: the endpoints are plain HTTP.
  h.connection = WinHttpConnect(h.session, host.c_str(), INTERNET_DEFAULT_HTTP_PORT, 0);
  if (!h.connection) return {};
  h.request = WinHttpOpenRequest(h.connection, verb, path.c_str(), version, WINHTTP_NO_REFERER,
                                 WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
  if (!h.request) return {};
  if (!UseSharedProxy(h.request)) return {};
  // The length -1 lets WinHTTP measure the zero-terminated header itself.
  if (!WinHttpAddRequestHeaders(h.request, kFormHeader, static_cast<DWORD>(-1), WINHTTP_ADDREQ_FLAG_ADD)) return {};
  // The whole body goes out with the send call, so the same length serves as the length of this
  // part and as the total.
  DWORD length = body ? static_cast<DWORD>(body->size()) : 0;
  void* data = body && !body->empty() ? const_cast<char*>(body->data()) : WINHTTP_NO_REQUEST_DATA;
  if (!WinHttpSendRequest(h.request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, data, length, length, 0)) return {};
  // Has to finish before the status or any data can be queried.
  if (!WinHttpReceiveResponse(h.request, nullptr)) return {};
  if (!StatusIsOk(h.request)) return {};

  std::string result;
  for (;;) {
    DWORD available = 0;
    // An error midway drops what was collected, so a body cut off by a failed call is not returned
    // as a result.
    if (!WinHttpQueryDataAvailable(h.request, &available)) return {};
    if (available == 0) break;
    // The extra zero byte ends the text for the append below, which takes a plain char pointer.
    std::vector<char> chunk(available + 1, '\0');
    DWORD read = 0;
    if (!WinHttpReadData(h.request, chunk.data(), available, &read)) return {};
    result += chunk.data();  // a chunk counts up to its first zero byte
  }
  return result;
}

}  // namespace

HttpProxySettings GetHttpProxySettings() {
  std::lock_guard<std::mutex> guard(ProxyLock());
  return SharedProxy();
}

void SetHttpProxySettings(const HttpProxySettings& settings) {
  // The copy is made before locking, and after the swap it holds the old settings, which are freed
  // once the lock is released; the lock covers only the swap.
  HttpProxySettings copy = settings;
  std::lock_guard<std::mutex> guard(ProxyLock());
  std::swap(SharedProxy(), copy);
}

std::string GetUrlHost(const std::string& url) {
  if (url.find("http://") == std::string::npos) return {};
  std::string rest = url.size() > 7 ? url.substr(7) : std::string();
  return rest.substr(0, rest.find('/'));
}

std::string GetUrlPath(const std::string& url) {
  if (url.find("http://") == std::string::npos) return {};
  // Starts behind the scheme so that its own slashes are not found.
  size_t slash = url.find('/', 7);
  return slash == std::string::npos ? std::string() : url.substr(slash);
}

std::string HttpPostW(const std::string& url, const std::string& body) {
  return Exchange(url, L"POST", L"HTTP/1.1", &body);
}

// Sends a GET and ignores the body; with a null version WinHTTP uses HTTP/1.1.
std::string HttpPostA(const std::string& url, const std::string& /*body*/) {
  return Exchange(url, L"GET", nullptr, nullptr);
}
