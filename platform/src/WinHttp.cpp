// WinHTTP over libcurl; see winhttp.h for the behaviour kept.
#include <winhttp.h>

#include "win/handles.h"
#include "win/utf8.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Before any thread: libcurl's global set-up is not thread-safe.
struct CurlGlobal {
  CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
} curlGlobal;

// Body bytes held for the caller or for the network before the other side
// must catch up: a transfer's memory does not follow its size.
constexpr size_t kMaxBuffered = 256 * 1024;
// What curl reads from or writes to the socket at a time; below the size at
// which the C library maps fresh pages for every allocation.
constexpr long kCurlBuffer = 64 * 1024;
// Idle curl handles a session keeps, each with its open connections.
constexpr size_t kPooledHandles = 4;
// Longest wait for the network between two looks at time-outs and closes.
constexpr int kPollMs = 100;
constexpr long kMaxRedirects = 10;

struct Timeouts {
  int resolve = 0;
  int connect = 60000;
  int send = 30000;
  int receive = 30000;
};

struct ProxySetting {
  DWORD access = WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
  std::string proxy;   // "host:port" as curl takes it
  std::string bypass;  // curl's no-proxy list
};

enum class Kind { Session, Connection, Request };

// Sessions, connections and requests live in the layer's handle table.
struct Internet : platform::KernelObject {
  explicit Internet(Kind kind) : kind(kind) {}
  const Kind kind;
  std::mutex lock;  // guards the settings below in the derived objects
  Timeouts timeouts;
  ProxySetting proxy;
  bool followRedirects = true;
};

// A request's curl handles: the multi handle holds the open connections.
// The body buffers travel with them, so a session's requests reuse memory
// already touched instead of faulting in fresh pages each time.
struct CurlPair {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  std::string body, queued;
  void Release() {
    if (multi) curl_multi_cleanup(multi);
    if (easy) curl_easy_cleanup(easy);
    multi = nullptr;
    easy = nullptr;
  }
};

// A session keeps the curl handles of its finished requests, and with them
// their open connections, so that the next request to the same server goes
// out on a connection that is already there.
struct Session : Internet {
  Session() : Internet(Kind::Session) {}
  ~Session() override {
    for (CurlPair& pair : idle) pair.Release();
  }

  CurlPair TakeHandles() {
    {
      std::lock_guard<std::mutex> guard(lock);
      if (!idle.empty()) {
        CurlPair pair = idle.back();
        idle.pop_back();
        return pair;
      }
    }
    CurlPair pair{curl_multi_init(), curl_easy_init(), {}, {}};
    if (!pair.multi || !pair.easy) pair.Release();
    return pair;
  }

  void ReturnHandles(CurlPair pair) {
    // A fresh easy handle, not a reset one: libcurl 7.88 keeps a pointer to
    // the last response's freed header in the handle, and a reply opening
    // with a folded header line reads through it. The open connections stay
    // with the multi handle.
    curl_easy_cleanup(pair.easy);
    pair.easy = curl_easy_init();
    if (!pair.easy) {
      pair.Release();
      return;
    }
    pair.body.clear();
    pair.queued.clear();
    {
      std::lock_guard<std::mutex> guard(lock);
      if (idle.size() < kPooledHandles) {
        idle.push_back(pair);
        return;
      }
    }
    pair.Release();
  }

  std::string agent;
  std::vector<CurlPair> idle;
};

struct Connection : Internet {
  Connection() : Internet(Kind::Connection) {}
  std::shared_ptr<Session> session;
  std::string host;
  INTERNET_PORT port = 0;
};

// A transfer runs on the thread of the caller waiting for it: curl moves
// bytes only inside the WinHttp* calls, so nothing is handed between threads.
// Another thread may only close the request: it sets `aborted`, wakes the
// caller out of its wait and takes `driving` once the caller has let go.
struct Transfer {
  std::mutex driving;  // held by the caller using curl and the fields below
  std::atomic<bool> aborted{false};
  CurlPair curl;
  bool follow = true;

  // Request body: first the optional data, then what WinHttpWriteData
  // queued (at most kMaxBuffered bytes wait at a time).
  std::string optional;
  size_t optionalPos = 0;
  std::string queued;
  size_t queuedPos = 0;
  bool bodyEnded = false;
  bool bodySent = false;
  bool queuedTaken = false;  // bytes of WinHttpWriteData have gone out

  // Response.
  std::string current;      // headers of the response being received
  std::string lastHeaders;  // last complete header block
  std::string headers;      // the final response's, once headersReady
  bool headersReady = false;
  std::string body;
  size_t bodyPos = 0;

  bool connected = false;
  bool done = false;
  bool timedOut = false;
  bool dropped = false;  // the server closed the connection without an answer
  bool readPaused = false, writePaused = false;
  CURLcode result = CURLE_OK;

  Clock::time_point lastActivity = Clock::now();
  curl_off_t lastUp = 0, lastDown = 0;
  int sendTimeout = 0, receiveTimeout = 0;
};

struct Request : Internet {
  Request() : Internet(Kind::Request) {}
  ~Request() override { Finish(); }

  // The transfer under way, or null. Another thread may close the request
  // (Finish) while its own thread is inside a call: the pointer itself is
  // only read and replaced atomically.
  std::shared_ptr<Transfer> Current() const { return std::atomic_load(&transfer); }
  void Start(std::shared_ptr<Transfer> fresh) { std::atomic_store(&transfer, std::move(fresh)); }

  void Finish() {
    if (std::shared_ptr<Transfer> ending = std::atomic_exchange(&transfer, std::shared_ptr<Transfer>())) {
      ending->aborted = true;
      curl_multi_wakeup(ending->curl.multi);
      std::lock_guard<std::mutex> guard(ending->driving);
      // An unfinished transfer leaves with its connection closed; a finished
      // one leaves its connection to the session's next request.
      curl_multi_remove_handle(ending->curl.multi, ending->curl.easy);
      ending->curl.body.swap(ending->body);
      ending->curl.queued.swap(ending->queued);
      connection->session->ReturnHandles(std::move(ending->curl));
    }
    if (headerList) curl_slist_free_all(headerList);
    headerList = nullptr;
  }

  std::shared_ptr<Connection> connection;
  std::string verb, path, version, referrer;
  std::vector<std::string> acceptTypes;
  bool secure = false;
  // Added headers in order, names as given.
  std::vector<std::pair<std::string, std::string>> added;
  std::string proxyUser, proxyPassword, serverUser, serverPassword;
  DWORD serverScheme = 0;
  uint64_t totalLength = 0;
  uint64_t written = 0;  // by WinHttpWriteData

  std::shared_ptr<Transfer> transfer;
  curl_slist* headerList = nullptr;
};

HINTERNET Insert(std::shared_ptr<Internet> object) { return platform::InsertHandle(std::move(object)); }

std::shared_ptr<Internet> LookupAny(HINTERNET handle) {
  auto object = platform::LookupHandleAs<Internet>(handle);
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

template <class T>
std::shared_ptr<T> Lookup(HINTERNET handle, Kind kind) {
  std::shared_ptr<Internet> object = LookupAny(handle);
  if (object && object->kind != kind) {
    SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    return nullptr;
  }
  return std::static_pointer_cast<T>(object);
}

std::string Narrow(LPCWSTR text, size_t length = std::wstring::npos) {
  if (!text) return {};
  if (length == std::wstring::npos) length = wcslen(text);
  return platform::WideToUtf8(std::wstring_view(text, length));
}

// Header bytes widen one to one, so a status line compares byte for byte.
std::wstring Latin1ToWide(const std::string& text) {
  std::wstring wide(text.size(), L'\0');
  for (size_t i = 0; i < text.size(); ++i) wide[i] = static_cast<unsigned char>(text[i]);
  return wide;
}

bool EqualsNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return tolower(x) == tolower(y); });
}

std::string Trim(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

// The entries of a WinHTTP proxy or bypass list, separated by ";" or blanks.
std::vector<std::string> ListEntries(const std::string& list) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start < list.size()) {
    size_t end = list.find_first_of("; ", start);
    if (end == std::string::npos) end = list.size();
    if (end > start) entries.push_back(list.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

// A proxy list ("host:port", "http=host:port;https=...") to the proxy curl
// uses for plain HTTP; the platform's default port is 80.
std::string ProxyFromList(const std::string& list) {
  std::string chosen;
  for (std::string entry : ListEntries(list)) {
    size_t equals = entry.find('=');
    if (equals != std::string::npos) {
      if (!EqualsNoCase(entry.substr(0, equals), "http")) continue;
      entry = entry.substr(equals + 1);
    }
    chosen = entry;
    break;
  }
  if (chosen.empty()) return {};
  size_t scheme = chosen.find("://");
  if (scheme != std::string::npos) chosen = chosen.substr(scheme + 3);
  if (chosen.find(':') == std::string::npos) chosen += ":80";
  return "http://" + chosen;
}

std::string BypassFromList(const std::string& list) {
  std::string hosts;
  for (const std::string& entry : ListEntries(list)) {
    if (entry == "<local>") continue;
    if (!hosts.empty()) hosts += ",";
    hosts += entry;
  }
  return hosts;
}

ProxySetting MakeProxy(DWORD access, LPCWSTR proxy, LPCWSTR bypass) {
  ProxySetting setting;
  setting.access = access;
  if (access == WINHTTP_ACCESS_TYPE_NAMED_PROXY) {
    setting.proxy = ProxyFromList(Narrow(proxy));
    setting.bypass = BypassFromList(Narrow(bypass));
  }
  return setting;
}

// Bytes a request line cannot carry, and the ones the platform escapes.
std::string EscapeObjectName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    if (c <= 0x20 || c >= 0x7F || strchr("\"#<>\\^`{|}", c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  if (out.empty() || out[0] != '/') out.insert(out.begin(), '/');
  return out;
}

DWORD ErrorFromCurl(CURLcode code, bool timedOut) {
  if (timedOut) return ERROR_WINHTTP_TIMEOUT;
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return ERROR_WINHTTP_TIMEOUT;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ERROR_WINHTTP_NAME_NOT_RESOLVED;
    case CURLE_COULDNT_CONNECT: return ERROR_WINHTTP_CANNOT_CONNECT;
    case CURLE_URL_MALFORMAT: return ERROR_WINHTTP_INVALID_URL;
    case CURLE_UNSUPPORTED_PROTOCOL: return ERROR_WINHTTP_UNRECOGNIZED_SCHEME;
    case CURLE_TOO_MANY_REDIRECTS: return ERROR_WINHTTP_REDIRECT_FAILED;
    case CURLE_WEIRD_SERVER_REPLY: return ERROR_WINHTTP_INVALID_SERVER_RESPONSE;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE: return ERROR_WINHTTP_SECURE_FAILURE;
    case CURLE_ABORTED_BY_CALLBACK: return ERROR_WINHTTP_OPERATION_CANCELLED;
    default: return ERROR_WINHTTP_CONNECTION_ERROR;
  }
}

// Drops the bytes before `pos` once they are at least half the buffer, so a
// buffer that is never quite emptied still does not grow.
void Compact(std::string& buffer, size_t& pos) {
  if (pos == 0 || pos * 2 < buffer.size()) return;
  buffer.erase(0, pos);
  pos = 0;
}

// --- libcurl callbacks, on the thread driving the transfer -----------------

void Touch(Transfer& t) { t.lastActivity = Clock::now(); }

// curl sends a request again on a fresh connection when a kept one closed
// before any answer. That is also how a server that drops the request looks,
// which the caller must hear of as it would on a connection of its own; only
// a redirect (headers already received) goes out again.
int OnConnected(void* user, char*, char*, int, int) {
  auto* t = static_cast<Transfer*>(user);
  if (t->connected && t->lastHeaders.empty()) {
    t->dropped = true;
    return CURL_PREREQFUNC_ABORT;
  }
  t->connected = true;
  Touch(*t);
  return CURL_PREREQFUNC_OK;
}

// Pauses when the caller has not yet written the next bytes.
size_t OnReadBody(char* buffer, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t room = size * count;
  if (t->aborted) return CURL_READFUNC_ABORT;
  if (t->optionalPos < t->optional.size()) {
    size_t n = std::min(room, t->optional.size() - t->optionalPos);
    memcpy(buffer, t->optional.data() + t->optionalPos, n);
    t->optionalPos += n;
    return n;
  }
  size_t n = std::min(room, t->queued.size() - t->queuedPos);
  if (n == 0) {
    if (!t->bodyEnded) {
      t->readPaused = true;
      return CURL_READFUNC_PAUSE;
    }
    t->bodySent = true;
    return 0;
  }
  Touch(*t);
  memcpy(buffer, t->queued.data() + t->queuedPos, n);
  t->queuedPos += n;
  t->queuedTaken = true;
  Compact(t->queued, t->queuedPos);
  return n;
}

// curl rewinds the body to send it again on a fresh connection when a kept
// one turned out closed; only bytes still held can be sent again.
int OnSeekBody(void* user, curl_off_t offset, int origin) {
  auto* t = static_cast<Transfer*>(user);
  if (offset != 0 || origin != SEEK_SET || t->queuedTaken) return CURL_SEEKFUNC_CANTSEEK;
  t->optionalPos = 0;
  t->bodySent = false;
  return CURL_SEEKFUNC_OK;
}

// The final response's headers: not a 1xx, nor a redirect about to be followed.
bool IsFinalResponse(Transfer& t, bool follow) {
  long code = 0;
  curl_easy_getinfo(t.curl.easy, CURLINFO_RESPONSE_CODE, &code);
  if (code < 200) return false;  // 1xx, or a proxy's CONNECT answer
  if (follow && code >= 300 && code < 400 && code != 304) {
    std::string lower = t.current;
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    if (lower.find("\r\nlocation:") != std::string::npos) return false;
  }
  return true;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  Transfer& t = *static_cast<Transfer*>(user);
  size_t length = size * count;
  std::string line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  Touch(t);
  if (line.compare(0, 5, "HTTP/") == 0) t.current.clear();
  t.current += line + "\r\n";
  if (line.empty()) {
    t.lastHeaders = t.current;
    if (!t.headersReady && IsFinalResponse(t, t.follow)) {
      t.headers = t.current;
      t.headersReady = true;
    }
  }
  return length;
}

// Pauses while the caller has a full buffer still to read.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t length = size * count;
  if (t->aborted) return 0;
  if (!t->headersReady) {
    t->headers = t->lastHeaders;
    t->headersReady = true;
  }
  if (t->body.size() - t->bodyPos >= kMaxBuffered) {
    t->writePaused = true;
    return CURL_WRITEFUNC_PAUSE;
  }
  Compact(t->body, t->bodyPos);
  t->body.append(data, length);
  Touch(*t);
  return length;
}

// Time-outs bound each wait for the network; the caller's own time between
// calls does not count (see Drive).
int OnProgress(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* t = static_cast<Transfer*>(user);
  if (t->aborted) return 1;
  if (down != t->lastDown || up != t->lastUp) {
    t->lastDown = down;
    t->lastUp = up;
    Touch(*t);
    return 0;
  }
  if (!t->connected) return 0;  // curl's own connect time-out applies
  int limit = t->bodySent || t->bodyEnded ? t->receiveTimeout : t->sendTimeout;
  if (limit <= 0) return 0;
  auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t->lastActivity);
  if (idle.count() >= limit) {
    t->timedOut = true;
    return 1;
  }
  return 0;
}

int Effective(int timeout) { return timeout < 0 ? 0 : timeout; }

bool ValidTimeout(int value) { return value >= -1; }

void SetTimeouts(Internet& object, int resolve, int connect, int send, int receive) {
  std::lock_guard<std::mutex> guard(object.lock);
  object.timeouts = {resolve, connect, send, receive};
}

bool ParseHeaderLines(Request& request, const std::string& text, DWORD modifiers) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (Trim(line).empty()) continue;
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) {
      SetLastError(ERROR_WINHTTP_INVALID_HEADER);
      return false;
    }
    std::string name = Trim(line.substr(0, colon));
    std::string value = Trim(line.substr(colon + 1));
    auto existing = std::find_if(request.added.begin(), request.added.end(),
                                 [&](const auto& h) { return EqualsNoCase(h.first, name); });
    if (modifiers & WINHTTP_ADDREQ_FLAG_REPLACE) {
      request.added.erase(std::remove_if(request.added.begin(), request.added.end(),
                                         [&](const auto& h) { return EqualsNoCase(h.first, name); }),
                          request.added.end());
      if (!value.empty()) request.added.emplace_back(name, value);
    } else if (modifiers & (WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA | WINHTTP_ADDREQ_FLAG_COALESCE_WITH_SEMICOLON)) {
      if (existing == request.added.end()) {
        request.added.emplace_back(name, value);
      } else {
        existing->second += (modifiers & WINHTTP_ADDREQ_FLAG_COALESCE_WITH_COMMA) ? ", " : "; ";
        existing->second += value;
      }
    } else if (modifiers & WINHTTP_ADDREQ_FLAG_ADD_IF_NEW) {
      if (existing != request.added.end()) {
        SetLastError(ERROR_WINHTTP_HEADER_ALREADY_EXISTS);
        return false;
      }
      request.added.emplace_back(name, value);
    } else {
      request.added.emplace_back(name, value);
    }
  }
  return true;
}

bool HasHeader(const Request& request, const char* name) {
  return std::any_of(request.added.begin(), request.added.end(),
                     [&](const auto& h) { return EqualsNoCase(h.first, name); });
}

// The URL and the options of every request.
void SetTarget(CURL* easy, const Request& request, const Transfer& transfer, const std::string& agent) {
  const Connection& connection = *request.connection;
  std::string host = connection.host;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  INTERNET_PORT port = connection.port;
  if (port == INTERNET_DEFAULT_PORT) port = request.secure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
  std::string url = (request.secure ? "https://" : "http://") + host + ":" + std::to_string(port) +
                    EscapeObjectName(request.path);
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kCurlBuffer);
  curl_easy_setopt(easy, CURLOPT_UPLOAD_BUFFERSIZE, kCurlBuffer);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, transfer.follow ? 1L : 0L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  if (!agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
  if (!request.referrer.empty()) curl_easy_setopt(easy, CURLOPT_REFERER, request.referrer.c_str());
  if (request.version == "HTTP/1.0") curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
  else curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
}

void SetProxyAndCredentials(CURL* easy, const Request& request, const ProxySetting& proxy) {
  // The platform's system proxy setting is ours: none, and never the environment's.
  if (proxy.access == WINHTTP_ACCESS_TYPE_NAMED_PROXY && !proxy.proxy.empty()) {
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.bypass.c_str());
    if (!request.proxyUser.empty()) {
      curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, request.proxyUser.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, request.proxyPassword.c_str());
      curl_easy_setopt(easy, CURLOPT_PROXYAUTH, static_cast<long>(CURLAUTH_BASIC));
    }
  } else {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
  }
  if (!request.serverUser.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERNAME, request.serverUser.c_str());
    curl_easy_setopt(easy, CURLOPT_PASSWORD, request.serverPassword.c_str());
    long schemes = request.serverScheme == WINHTTP_AUTH_SCHEME_DIGEST ? CURLAUTH_DIGEST : CURLAUTH_BASIC;
    curl_easy_setopt(easy, CURLOPT_HTTPAUTH, schemes);
  }
}

// The verb, and the body that POST, PUT and any request with a length send.
void SetMethod(CURL* easy, const Request& request, Transfer& transfer) {
  const std::string& verb = request.verb;
  bool hasBody = request.totalLength > 0 || verb == "POST" || verb == "PUT";
  if (hasBody) {
    curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.totalLength));
    curl_easy_setopt(easy, CURLOPT_READFUNCTION, OnReadBody);
    curl_easy_setopt(easy, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, OnSeekBody);
    curl_easy_setopt(easy, CURLOPT_SEEKDATA, &transfer);
    if (verb != "PUT") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
  } else if (verb == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    if (verb != "GET") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
  }
}

void SetHeaders(CURL* easy, Request& request) {
  for (const auto& header : request.added) {
    std::string line = header.first + ": " + header.second;
    request.headerList = curl_slist_append(request.headerList, line.c_str());
  }
  if (!request.acceptTypes.empty() && !HasHeader(request, "Accept")) {
    std::string line = "Accept: ";
    for (size_t i = 0; i < request.acceptTypes.size(); ++i) line += (i ? ", " : "") + request.acceptTypes[i];
    request.headerList = curl_slist_append(request.headerList, line.c_str());
  }
  // Headers curl would add on its own and the platform does not send.
  if (!HasHeader(request, "Accept") && request.acceptTypes.empty())
    request.headerList = curl_slist_append(request.headerList, "Accept:");
  if (!HasHeader(request, "Expect")) request.headerList = curl_slist_append(request.headerList, "Expect:");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request.headerList);
}

void SetCallbacks(CURL* easy, Transfer& transfer) {
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnConnected);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
}

void BuildEasy(Request& request, Transfer& transfer) {
  Session& session = *request.connection->session;
  CURL* easy = transfer.curl.easy;
  Timeouts timeouts;
  ProxySetting proxy;
  std::string agent;
  {
    std::lock_guard<std::mutex> guard(request.lock);
    timeouts = request.timeouts;
    proxy = request.proxy;
  }
  {
    std::lock_guard<std::mutex> guard(session.lock);
    agent = session.agent;
  }

  SetTarget(easy, request, transfer, agent);
  SetProxyAndCredentials(easy, request, proxy);
  long connectMs = timeouts.connect > 0 ? timeouts.connect : 0;
  if (connectMs > 0 && timeouts.resolve > 0) connectMs += timeouts.resolve;
  // curl reads 0 as its own default of 300 s; "none" is a day here.
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, connectMs > 0 ? connectMs : 24L * 3600 * 1000);
  transfer.sendTimeout = Effective(timeouts.send);
  transfer.receiveTimeout = Effective(timeouts.receive);
  SetMethod(easy, request, transfer);
  SetHeaders(easy, request);
  SetCallbacks(easy, transfer);
}

// Lets curl go on where a callback paused it, once there is something to
// send or room to receive.
void Resume(Transfer& t) {
  bool read = t.readPaused && (t.queuedPos < t.queued.size() || t.bodyEnded);
  bool write = t.writePaused && t.body.size() - t.bodyPos < kMaxBuffered;
  if (!read && !write) return;
  if (read) t.readPaused = false;
  if (write) t.writePaused = false;
  // The new state: receiving stays paused while the caller's buffer is full,
  // sending while there is nothing to send.
  curl_easy_pause(t.curl.easy, (t.writePaused ? CURLPAUSE_RECV : 0) | (t.readPaused ? CURLPAUSE_SEND : 0));
}

// One round of curl's work: what the sockets take or have, without waiting.
void Pump(Transfer& t) {
  int running = 0;
  curl_multi_perform(t.curl.multi, &running);
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(t.curl.multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    t.result = message->data.result;
    t.done = true;
    if (!t.headersReady && !t.lastHeaders.empty()) {
      t.headers = t.lastHeaders;
      t.headersReady = true;
    }
  }
}

// Runs the transfer on this thread until `ready` holds, it ends, or another
// thread closes the request. The caller holds `driving`.
template <class Ready>
void Drive(Transfer& t, Ready ready) {
  Touch(t);  // the caller's own time since its last call is not the network's
  while (!ready() && !t.done && !t.aborted) {
    Pump(t);
    if (ready() || t.done || t.aborted) break;
    curl_multi_poll(t.curl.multi, nullptr, 0, kPollMs, nullptr);
  }
}

DWORD TransferError(const Transfer& t) {
  if (t.aborted && !t.done) return ERROR_WINHTTP_OPERATION_CANCELLED;
  return t.dropped ? ERROR_WINHTTP_CONNECTION_ERROR : ErrorFromCurl(t.result, t.timedOut);
}

// Drives the transfer until `ready`; false (with the error set) when it
// ended in a failure, or was closed, before `ready` became true.
template <class Ready>
bool WaitFor(Transfer& t, Ready ready) {
  Drive(t, ready);
  if (ready()) return true;
  SetLastError(TransferError(t));
  return false;
}

// Drives until response bytes are buffered or the transfer has ended; false
// (with the error set) when it failed with nothing left to read.
bool WaitForBody(Transfer& t, size_t* buffered) {
  Drive(t, [&] { return t.body.size() > t.bodyPos; });
  *buffered = t.body.size() - t.bodyPos;
  if (*buffered == 0 && t.aborted && !t.done) {
    SetLastError(ERROR_WINHTTP_OPERATION_CANCELLED);
    return false;
  }
  // A body cut short of its Content-Length ends like a closed one.
  if (*buffered == 0 && t.result != CURLE_OK && t.result != CURLE_PARTIAL_FILE) {
    SetLastError(TransferError(t));
    return false;
  }
  return true;
}

// A request closed by another thread while this call ran.
BOOL Closed() {
  SetLastError(ERROR_WINHTTP_OPERATION_CANCELLED);
  return FALSE;
}

std::shared_ptr<Request> StartedRequest(HINTERNET handle) {
  auto request = Lookup<Request>(handle, Kind::Request);
  if (request && !request->Current()) {
    SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    return nullptr;
  }
  return request;
}

// One header of the final response, by name and index.
bool FindHeader(const std::string& headers, const std::string& name, DWORD index, std::string* value) {
  DWORD seen = 0;
  size_t start = headers.find("\r\n");
  while (start != std::string::npos && start + 2 < headers.size()) {
    start += 2;
    size_t end = headers.find("\r\n", start);
    if (end == std::string::npos) end = headers.size();
    std::string line = headers.substr(start, end - start);
    size_t colon = line.find(':');
    if (colon != std::string::npos && EqualsNoCase(Trim(line.substr(0, colon)), name) && seen++ == index) {
      *value = Trim(line.substr(colon + 1));
      return true;
    }
    start = end;
  }
  return false;
}

const char* HeaderName(DWORD level) {
  switch (level) {
    case WINHTTP_QUERY_CONTENT_TYPE: return "Content-Type";
    case WINHTTP_QUERY_CONTENT_LENGTH: return "Content-Length";
    case WINHTTP_QUERY_DATE: return "Date";
    case WINHTTP_QUERY_CONTENT_ENCODING: return "Content-Encoding";
    case WINHTTP_QUERY_LOCATION: return "Location";
    case WINHTTP_QUERY_SERVER: return "Server";
    case WINHTTP_QUERY_TRANSFER_ENCODING: return "Transfer-Encoding";
    default: return nullptr;
  }
}

}  // namespace

HINTERNET WINAPI WinHttpOpen(LPCWSTR agent, DWORD accessType, LPCWSTR proxy, LPCWSTR bypass, DWORD flags) {
  if (flags & WINHTTP_FLAG_ASYNC) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  auto session = std::make_shared<Session>();
  session->agent = Narrow(agent);
  session->proxy = MakeProxy(accessType, proxy, bypass);
  SetLastError(ERROR_SUCCESS);
  return Insert(session);
}

HINTERNET WINAPI WinHttpConnect(HINTERNET hSession, LPCWSTR server, INTERNET_PORT port, DWORD) {
  auto session = Lookup<Session>(hSession, Kind::Session);
  if (!session) return nullptr;
  std::string host = Narrow(server);
  if (host.empty()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto connection = std::make_shared<Connection>();
  connection->session = session;
  connection->host = host;
  connection->port = port;
  {
    std::lock_guard<std::mutex> guard(session->lock);
    connection->timeouts = session->timeouts;
    connection->proxy = session->proxy;
    connection->followRedirects = session->followRedirects;
  }
  SetLastError(ERROR_SUCCESS);
  return Insert(connection);
}

HINTERNET WINAPI WinHttpOpenRequest(HINTERNET hConnect, LPCWSTR verb, LPCWSTR objectName, LPCWSTR version,
                                    LPCWSTR referrer, LPCWSTR* acceptTypes, DWORD flags) {
  auto connection = Lookup<Connection>(hConnect, Kind::Connection);
  if (!connection) return nullptr;
  auto request = std::make_shared<Request>();
  request->connection = connection;
  request->verb = verb && *verb ? Narrow(verb) : "GET";
  request->path = Narrow(objectName);
  request->version = version && *version ? Narrow(version) : "HTTP/1.1";
  request->referrer = Narrow(referrer);
  for (LPCWSTR* type = acceptTypes; type && *type; ++type) request->acceptTypes.push_back(Narrow(*type));
  request->secure = (flags & WINHTTP_FLAG_SECURE) != 0;
  {
    std::lock_guard<std::mutex> guard(connection->lock);
    request->timeouts = connection->timeouts;
    request->proxy = connection->proxy;
    request->followRedirects = connection->followRedirects;
  }
  SetLastError(ERROR_SUCCESS);
  return Insert(request);
}

BOOL WINAPI WinHttpAddRequestHeaders(HINTERNET hRequest, LPCWSTR headers, DWORD length, DWORD modifiers) {
  auto request = Lookup<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  if (!headers) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string text = Narrow(headers, length == static_cast<DWORD>(-1) ? std::wstring::npos : length);
  return ParseHeaderLines(*request, text, modifiers) ? TRUE : FALSE;
}

BOOL WINAPI WinHttpSendRequest(HINTERNET hRequest, LPCWSTR headers, DWORD headersLength, LPVOID optional,
                               DWORD optionalLength, DWORD totalLength, DWORD_PTR) {
  auto request = Lookup<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  if (request->Current()) request->Finish();  // sent again: a fresh transfer
  if (headers && headersLength != 0) {
    size_t length = headersLength == static_cast<DWORD>(-1) ? std::wstring::npos : headersLength;
    if (!ParseHeaderLines(*request, Narrow(headers, length), WINHTTP_ADDREQ_FLAG_ADD)) return FALSE;
  }
  if (!optional) optionalLength = 0;
  request->totalLength = std::max(totalLength, optionalLength);
  request->written = 0;

  auto transfer = std::make_shared<Transfer>();
  transfer->optional.assign(static_cast<const char*>(optional), optionalLength);
  transfer->bodyEnded = request->totalLength == optionalLength;
  transfer->follow = request->followRedirects;
  transfer->curl = request->connection->session->TakeHandles();
  if (!transfer->curl.easy) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  transfer->body.swap(transfer->curl.body);
  transfer->queued.swap(transfer->curl.queued);
  BuildEasy(*request, *transfer);
  curl_multi_add_handle(transfer->curl.multi, transfer->curl.easy);
  request->Start(transfer);

  bool connected;
  {
    std::lock_guard<std::mutex> guard(transfer->driving);
    connected = WaitFor(*transfer, [&] { return transfer->connected; });
  }
  if (!connected) {
    DWORD error = GetLastError();
    request->Finish();
    SetLastError(error);
    return FALSE;
  }
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI WinHttpWriteData(HINTERNET hRequest, LPCVOID buffer, DWORD toWrite, LPDWORD written) {
  auto request = StartedRequest(hRequest);
  if (!request) return FALSE;
  if (written) *written = 0;
  std::shared_ptr<Transfer> transfer = request->Current();
  if (!transfer) return Closed();
  Transfer& t = *transfer;
  uint64_t room = request->totalLength - t.optional.size() - request->written;
  if (!buffer || toWrite > room) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> guard(t.driving);
  if (t.bodyEnded) {
    SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
    return FALSE;
  }
  // Queued bytes are copied: the caller may reuse its buffer at once.
  const char* bytes = static_cast<const char*>(buffer);
  for (DWORD done = 0; done < toWrite;) {
    if (!WaitFor(t, [&] { return t.queued.size() - t.queuedPos < kMaxBuffered; })) return FALSE;
    size_t n = std::min<size_t>(toWrite - done, kMaxBuffered - (t.queued.size() - t.queuedPos));
    t.queued.append(bytes + done, n);
    done += static_cast<DWORD>(n);
    Resume(t);
  }
  request->written += toWrite;
  if (toWrite == room) t.bodyEnded = true;
  Resume(t);
  // Once a socket write's worth is queued, what the socket takes goes out
  // now, while the caller does other work; small writes gather first.
  if (t.queued.size() - t.queuedPos >= static_cast<size_t>(kCurlBuffer) || t.bodyEnded) Pump(t);
  if (written) *written = toWrite;
  return TRUE;
}

BOOL WINAPI WinHttpReceiveResponse(HINTERNET hRequest, LPVOID) {
  auto request = StartedRequest(hRequest);
  if (!request) return FALSE;
  std::shared_ptr<Transfer> transfer = request->Current();
  if (!transfer) return Closed();
  Transfer& t = *transfer;
  std::lock_guard<std::mutex> guard(t.driving);
  t.bodyEnded = true;
  Resume(t);
  if (!WaitFor(t, [&] { return t.headersReady; })) return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

namespace {

// The value of one query of the received headers; false with the error set
// when there is none.
bool SelectHeader(const std::string& headers, DWORD level, LPCWSTR name, DWORD wanted, std::string* value) {
  std::string statusLine = headers.substr(0, headers.find("\r\n"));
  size_t firstBlank = statusLine.find(' ');
  size_t secondBlank = firstBlank == std::string::npos ? std::string::npos : statusLine.find(' ', firstBlank + 1);
  bool found = true;
  switch (level) {
    case WINHTTP_QUERY_STATUS_CODE:
      *value = statusLine.substr(firstBlank + 1, secondBlank - firstBlank - 1);
      break;
    case WINHTTP_QUERY_VERSION: *value = statusLine.substr(0, firstBlank); break;
    case WINHTTP_QUERY_STATUS_TEXT:
      *value = secondBlank == std::string::npos ? std::string() : statusLine.substr(secondBlank + 1);
      break;
    case WINHTTP_QUERY_RAW_HEADERS_CRLF: *value = headers; break;
    case WINHTTP_QUERY_RAW_HEADERS: {
      // Lines each ended by a NUL, the block by one more.
      size_t start = 0;
      while (start < headers.size()) {
        size_t end = headers.find("\r\n", start);
        if (end == std::string::npos) end = headers.size();
        if (end > start) *value += headers.substr(start, end - start) + '\0';
        start = end + 2;
      }
      *value += '\0';
      break;
    }
    case WINHTTP_QUERY_CUSTOM: found = FindHeader(headers, Narrow(name), wanted, value); break;
    default: {
      const char* header = HeaderName(level);
      if (!header) {
        SetLastError(ERROR_WINHTTP_INVALID_QUERY_REQUEST);
        return false;
      }
      found = FindHeader(headers, header, wanted, value);
    }
  }
  bool statusPart = level == WINHTTP_QUERY_VERSION || level == WINHTTP_QUERY_STATUS_CODE || level == WINHTTP_QUERY_STATUS_TEXT;
  if (!found || (statusPart && firstBlank == std::string::npos)) {
    SetLastError(ERROR_WINHTTP_HEADER_NOT_FOUND);
    return false;
  }
  return true;
}

// Hands a header value out as a number or as text, or tells the size needed.
bool CopyHeaderValue(const std::string& value, DWORD infoLevel, LPVOID buffer, LPDWORD bufferLength) {
  if (infoLevel & WINHTTP_QUERY_FLAG_NUMBER) {
    char* end = nullptr;
    unsigned long number = strtoul(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0') {
      SetLastError(ERROR_WINHTTP_INVALID_QUERY_REQUEST);
      return false;
    }
    if (!buffer || *bufferLength < sizeof(DWORD)) {
      *bufferLength = sizeof(DWORD);
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return false;
    }
    *static_cast<DWORD*>(buffer) = static_cast<DWORD>(number);
    *bufferLength = sizeof(DWORD);
    return true;
  }
  std::wstring wide = Latin1ToWide(value);
  DWORD needed = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
  if (!buffer || *bufferLength < needed) {
    *bufferLength = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  memcpy(buffer, wide.c_str(), needed);
  *bufferLength = needed - sizeof(wchar_t);
  return true;
}

}  // namespace

BOOL WINAPI WinHttpQueryHeaders(HINTERNET hRequest, DWORD infoLevel, LPCWSTR name, LPVOID buffer,
                                LPDWORD bufferLength, LPDWORD index) {
  auto request = StartedRequest(hRequest);
  if (!request) return FALSE;
  if (!bufferLength) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string headers;
  const std::shared_ptr<Transfer> transfer = request->Current();
  if (!transfer) return Closed();
  {
    std::lock_guard<std::mutex> guard(transfer->driving);
    if (!transfer->headersReady || (infoLevel & WINHTTP_QUERY_FLAG_REQUEST_HEADERS)) {
      SetLastError(infoLevel & WINHTTP_QUERY_FLAG_REQUEST_HEADERS ? ERROR_WINHTTP_HEADER_NOT_FOUND
                                                                   : ERROR_WINHTTP_INCORRECT_HANDLE_STATE);
      return FALSE;
    }
    headers = transfer->headers;
  }
  std::string value;
  if (!SelectHeader(headers, infoLevel & WINHTTP_QUERY_HEADER_MASK, name, index ? *index : 0, &value) ||
      !CopyHeaderValue(value, infoLevel, buffer, bufferLength))
    return FALSE;
  if (index) ++*index;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

BOOL WINAPI WinHttpQueryDataAvailable(HINTERNET hRequest, LPDWORD available) {
  auto request = StartedRequest(hRequest);
  if (!request) return FALSE;
  std::shared_ptr<Transfer> transfer = request->Current();
  if (!transfer) return Closed();
  Transfer& t = *transfer;
  std::lock_guard<std::mutex> guard(t.driving);
  size_t buffered = 0;
  if (!WaitForBody(t, &buffered)) return FALSE;
  if (available) *available = static_cast<DWORD>(std::min<size_t>(buffered, 0xFFFFFFFFu));
  return TRUE;
}

BOOL WINAPI WinHttpReadData(HINTERNET hRequest, LPVOID buffer, DWORD toRead, LPDWORD read) {
  auto request = StartedRequest(hRequest);
  if (!request) return FALSE;
  if (read) *read = 0;
  if (!buffer && toRead) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::shared_ptr<Transfer> transfer = request->Current();
  if (!transfer) return Closed();
  Transfer& t = *transfer;
  std::lock_guard<std::mutex> guard(t.driving);
  size_t buffered = 0;
  if (!WaitForBody(t, &buffered)) return FALSE;
  size_t n = std::min<size_t>(buffered, toRead);
  memcpy(buffer, t.body.data() + t.bodyPos, n);
  t.bodyPos += n;
  if (read) *read = static_cast<DWORD>(n);
  Resume(t);
  return TRUE;
}

BOOL WINAPI WinHttpSetTimeouts(HINTERNET handle, int resolve, int connect, int send, int receive) {
  auto object = LookupAny(handle);
  if (!object) return FALSE;
  if (!ValidTimeout(resolve) || !ValidTimeout(connect) || !ValidTimeout(send) || !ValidTimeout(receive)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SetTimeouts(*object, resolve, connect, send, receive);
  return TRUE;
}

BOOL WINAPI WinHttpSetOption(HINTERNET handle, DWORD option, LPVOID buffer, DWORD length) {
  auto object = LookupAny(handle);
  if (!object) return FALSE;
  auto text = [&] { return Narrow(static_cast<LPCWSTR>(buffer), length ? length : std::wstring::npos); };
  switch (option) {
    case WINHTTP_OPTION_RESOLVE_TIMEOUT:
    case WINHTTP_OPTION_CONNECT_TIMEOUT:
    case WINHTTP_OPTION_SEND_TIMEOUT:
    case WINHTTP_OPTION_RECEIVE_TIMEOUT:
    case WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT: {
      if (!buffer || length < sizeof(DWORD)) break;
      int value = static_cast<int>(*static_cast<DWORD*>(buffer));
      std::lock_guard<std::mutex> guard(object->lock);
      Timeouts& t = object->timeouts;
      int& slot = option == WINHTTP_OPTION_RESOLVE_TIMEOUT ? t.resolve
                  : option == WINHTTP_OPTION_CONNECT_TIMEOUT ? t.connect
                  : option == WINHTTP_OPTION_SEND_TIMEOUT    ? t.send
                                                             : t.receive;
      slot = value;
      return TRUE;
    }
    case WINHTTP_OPTION_PROXY: {
      if (!buffer || length < sizeof(WINHTTP_PROXY_INFO)) break;
      auto* info = static_cast<WINHTTP_PROXY_INFO*>(buffer);
      std::lock_guard<std::mutex> guard(object->lock);
      object->proxy = MakeProxy(info->dwAccessType, info->lpszProxy, info->lpszProxyBypass);
      return TRUE;
    }
    case WINHTTP_OPTION_REDIRECT_POLICY: {
      if (!buffer || length < sizeof(DWORD)) break;
      std::lock_guard<std::mutex> guard(object->lock);
      object->followRedirects = *static_cast<DWORD*>(buffer) != WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
      return TRUE;
    }
    case WINHTTP_OPTION_USER_AGENT: {
      if (object->kind != Kind::Session || !buffer) break;
      auto& session = static_cast<Session&>(*object);
      std::lock_guard<std::mutex> guard(session.lock);
      session.agent = text();
      return TRUE;
    }
    case WINHTTP_OPTION_PROXY_USERNAME:
    case WINHTTP_OPTION_PROXY_PASSWORD:
    case WINHTTP_OPTION_USERNAME:
    case WINHTTP_OPTION_PASSWORD: {
      if (object->kind != Kind::Request) {
        SetLastError(ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
        return FALSE;
      }
      auto& request = static_cast<Request&>(*object);
      std::string value = buffer ? text() : std::string();
      if (option == WINHTTP_OPTION_PROXY_USERNAME) request.proxyUser = value;
      else if (option == WINHTTP_OPTION_PROXY_PASSWORD) request.proxyPassword = value;
      else if (option == WINHTTP_OPTION_USERNAME) request.serverUser = value;
      else request.serverPassword = value;
      if (option == WINHTTP_OPTION_USERNAME && !request.serverScheme) request.serverScheme = WINHTTP_AUTH_SCHEME_BASIC;
      return TRUE;
    }
    default:
      SetLastError(ERROR_WINHTTP_INVALID_OPTION);
      return FALSE;
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL WINAPI WinHttpSetCredentials(HINTERNET hRequest, DWORD targets, DWORD scheme, LPCWSTR user, LPCWSTR password,
                                  LPVOID) {
  auto request = Lookup<Request>(hRequest, Kind::Request);
  if (!request) return FALSE;
  if (scheme != WINHTTP_AUTH_SCHEME_BASIC && scheme != WINHTTP_AUTH_SCHEME_DIGEST) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  if (targets == WINHTTP_AUTH_TARGET_PROXY) {
    if (scheme != WINHTTP_AUTH_SCHEME_BASIC) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    request->proxyUser = Narrow(user);
    request->proxyPassword = Narrow(password);
  } else {
    request->serverUser = Narrow(user);
    request->serverPassword = Narrow(password);
    request->serverScheme = scheme;
  }
  return TRUE;
}

BOOL WINAPI WinHttpCloseHandle(HINTERNET handle) {
  // A request's transfer ends after the handle has left the table.
  std::shared_ptr<Internet> doomed = LookupAny(handle);
  if (!doomed || !platform::RemoveHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (doomed->kind == Kind::Request) static_cast<Request&>(*doomed).Finish();
  return TRUE;
}

namespace {

// Hands one cracked part to the caller: a pointer into the URL when the
// caller gave a length but no buffer, else a NUL-terminated copy.
bool GivePart(LPCWSTR url, size_t start, size_t length, LPWSTR* field, DWORD* fieldLength) {
  if (*fieldLength == 0 && !*field) return true;
  if (!*field) {
    *field = const_cast<LPWSTR>(url + start);
    *fieldLength = static_cast<DWORD>(length);
    return true;
  }
  if (*fieldLength <= length) {
    *fieldLength = static_cast<DWORD>(length + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  wmemcpy(*field, url + start, length);
  (*field)[length] = L'\0';
  *fieldLength = static_cast<DWORD>(length);
  return true;
}

}  // namespace

namespace {

// The parts of a URL between "://" and its path, as offsets into the URL.
struct UrlAuthority {
  size_t userStart = 0, userLength = 0, passStart = 0, passLength = 0;
  size_t hostStart = 0, hostEnd = 0;
  INTERNET_PORT port = 0;
};

// Splits [authority, pathStart) into user, password, host and port; false
// with the error set for a bad port or an empty host.
bool CrackAuthority(const std::wstring& text, size_t authority, size_t pathStart, INTERNET_PORT defaultPort,
                    UrlAuthority* out) {
  UrlAuthority a;
  a.hostStart = a.userStart = a.passStart = authority;
  size_t at = text.rfind(L'@', pathStart);
  if (at != std::wstring::npos && at >= authority) {
    a.hostStart = at + 1;
    size_t colon = text.find(L':', authority);
    if (colon != std::wstring::npos && colon < at) {
      a.userLength = colon - authority;
      a.passStart = colon + 1;
      a.passLength = at - a.passStart;
    } else {
      a.userLength = at - authority;
    }
  }
  a.hostEnd = pathStart;
  a.port = defaultPort;
  size_t portColon = text.rfind(L':', pathStart == 0 ? 0 : pathStart - 1);
  size_t bracket = text.find(L']', a.hostStart);
  if (portColon != std::wstring::npos && portColon >= a.hostStart &&
      (bracket == std::wstring::npos || bracket < portColon)) {
    std::wstring digits = text.substr(portColon + 1, pathStart - portColon - 1);
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of(L"0123456789") != std::wstring::npos ||
        std::stoul(digits) > 65535) {
      SetLastError(ERROR_WINHTTP_INVALID_URL);
      return false;
    }
    a.port = static_cast<INTERNET_PORT>(std::stoul(digits));
    a.hostEnd = portColon;
  }
  if (a.hostEnd == a.hostStart) {
    SetLastError(ERROR_WINHTTP_INVALID_URL);
    return false;
  }
  *out = a;
  return true;
}

}  // namespace

BOOL WINAPI WinHttpCrackUrl(LPCWSTR url, DWORD urlLength, DWORD, LPURL_COMPONENTS parts) {
  if (!url || !parts) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::wstring text(url, urlLength ? urlLength : wcslen(url));
  size_t schemeEnd = text.find(L"://");
  if (schemeEnd == std::wstring::npos) {
    SetLastError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    return FALSE;
  }
  std::string scheme = Narrow(text.substr(0, schemeEnd).c_str());
  INTERNET_SCHEME kind;
  INTERNET_PORT defaultPort;
  if (EqualsNoCase(scheme, "http")) {
    kind = INTERNET_SCHEME_HTTP;
    defaultPort = INTERNET_DEFAULT_HTTP_PORT;
  } else if (EqualsNoCase(scheme, "https")) {
    kind = INTERNET_SCHEME_HTTPS;
    defaultPort = INTERNET_DEFAULT_HTTPS_PORT;
  } else {
    SetLastError(ERROR_WINHTTP_UNRECOGNIZED_SCHEME);
    return FALSE;
  }
  size_t authority = schemeEnd + 3;
  size_t pathStart = text.find_first_of(L"/?#", authority);
  if (pathStart == std::wstring::npos) pathStart = text.size();
  UrlAuthority a;
  if (!CrackAuthority(text, authority, pathStart, defaultPort, &a)) return FALSE;
  size_t extraStart = text.find_first_of(L"?#", pathStart);
  if (extraStart == std::wstring::npos) extraStart = text.size();
  bool wantsExtra = parts->dwExtraInfoLength != 0 || parts->lpszExtraInfo;
  size_t pathEnd = wantsExtra ? extraStart : text.size();

  parts->nScheme = kind;
  parts->nPort = a.port;
  if (!GivePart(url, 0, schemeEnd, &parts->lpszScheme, &parts->dwSchemeLength) ||
      !GivePart(url, a.hostStart, a.hostEnd - a.hostStart, &parts->lpszHostName, &parts->dwHostNameLength) ||
      !GivePart(url, a.userStart, a.userLength, &parts->lpszUserName, &parts->dwUserNameLength) ||
      !GivePart(url, a.passStart, a.passLength, &parts->lpszPassword, &parts->dwPasswordLength) ||
      !GivePart(url, pathStart, pathEnd - pathStart, &parts->lpszUrlPath, &parts->dwUrlPathLength) ||
      !GivePart(url, extraStart, wantsExtra ? text.size() - extraStart : 0, &parts->lpszExtraInfo,
                &parts->dwExtraInfoLength))
    return FALSE;
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}
