// WinHTTP layer against a real HTTP server on loopback (tests/peers/http_echo.py).
#include <windows.h>
#include <winhttp.h>
#include "win/utf8.h"

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "test_winhttp_peer.h"

#include <openssl/evp.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using httppeer::LastRequest;
using httppeer::Recorded;

// Runs WinHTTP requests against a live HTTP peer and checks both sides: what the calls return, and
// what the peer wrote down about the request it received. The fixture starts one peer for the
// whole suite; a test opens an Exchange, sends, reads the reply, then fetches the newest entry of
// the shared record file with LastRequest. Since that entry is simply the last one, an exchange
// has to finish before the next begins. The URL-splitting test at the end uses no peer.
constexpr wchar_t kHost[] = L"127.0.0.2";
constexpr INTERNET_PORT kPort = 8080;
// The fixture starts its peer on kPort only. The connect-failure test relies on nothing listening
// here.
constexpr INTERNET_PORT kNobodyPort = 8081;

// Lower-case hex, two digits per byte, high half first: 0xAF becomes "af". The result is compared
// as text with the peer's digest, so the letter case matters.
std::string Sha256(const std::string& data) {
  unsigned char digest[32];
  unsigned int size = 0;
  EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr);
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

// Session, connection and request, closed in reverse order.
struct Exchange {
  HINTERNET session = nullptr, connection = nullptr, request = nullptr;
  // Nothing is checked here: a call that fails leaves a null handle, which shows up when the
  // test's own send fails. The agent string reappears as the User-Agent header the tests expect.
  Exchange(const wchar_t* verb, const wchar_t* path, INTERNET_PORT port = kPort, const wchar_t* agent = L"test agent") {
    session = WinHttpOpen(agent, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0);
    connection = WinHttpConnect(session, kHost, port, 0);
    request = WinHttpOpenRequest(connection, verb, path, nullptr, WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES, 0);
  }
  ~Exchange() {
    if (request) WinHttpCloseHandle(request);
    if (connection) WinHttpCloseHandle(connection);
    if (session) WinHttpCloseHandle(session);
  }
  // The body size is passed twice, as the data supplied now and as the total, so no
  // WinHttpWriteData may follow. Returns once the response headers are in; the body is still to be
  // read.
  bool Send(const std::string& body = "") {
    return WinHttpSendRequest(request, WINHTTP_NO_ADDITIONAL_HEADERS, 0, body.empty() ? nullptr : (void*)body.data(),
                              (DWORD)body.size(), (DWORD)body.size(), 0) &&
           WinHttpReceiveResponse(request, nullptr);
  }
  // Asks twice: the first call fails but reports the size in bytes, terminator included; the
  // second fills the text and reports the size without it. For "404" that is 4 characters, then 3,
  // so the final resize drops the terminator. A header that cannot be read gives "?", with the
  // error code left for GetLastError.
  std::wstring Header(DWORD level) {
    DWORD size = 0;
    WinHttpQueryHeaders(request, level, nullptr, nullptr, &size, nullptr);
    std::wstring text(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(request, level, nullptr, text.data(), &size, nullptr)) return L"?";
    text.resize(size / sizeof(wchar_t));
    return text;
  }
  // Ends at zero available bytes or at the first failing call, and returns what arrived until
  // then. A caller cannot tell the two endings apart from the result.
  std::string Body() {
    std::string body;
    DWORD available = 0;
    while (WinHttpQueryDataAvailable(request, &available) && available > 0) {
      std::string chunk(available, '\0');
      DWORD read = 0;
      if (!WinHttpReadData(request, chunk.data(), available, &read)) break;
      // A read may deliver less than was available, so only the bytes reported as read are kept.
      body.append(chunk, 0, read);
    }
    return body;
  }
};

class WinHttp : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The directory has to exist before Record() is called for the peer's arguments, because
    // Record() goes through dir_.
    dir_ = new testsupport::TempDir;
    peer_ = new testsupport::ChildProcess;
    ASSERT_TRUE(testsupport::StartPeer(*peer_, "http_echo", "127.0.0.2", kPort, {"--record", Record(), "--lifetime", "300"}));
  }
  static void TearDownTestSuite() {
    // The peer goes before the directory that holds its record file.
    delete peer_;
    delete dir_;
  }
  static std::string Record() { return dir_->file("requests.jsonl"); }
  static testsupport::TempDir* dir_;
  static testsupport::ChildProcess* peer_;
};
testsupport::TempDir* WinHttp::dir_ = nullptr;
testsupport::ChildProcess* WinHttp::peer_ = nullptr;

TEST_F(WinHttp, SendsOnlyTheHeadersTheCallerAdds) {
  // Proxy variables of the environment are never the session's proxy.
  setenv("http_proxy", "http://127.0.0.3:9", 1);
  Exchange x(L"GET", L"/plain?a=1&b=2");
  ASSERT_TRUE(WinHttpAddRequestHeaders(x.request, L"Content-type: application/x-www-form-urlencoded", (DWORD)-1,
                                       WINHTTP_ADDREQ_FLAG_ADD));
  ASSERT_TRUE(x.Send());
  unsetenv("http_proxy");
  EXPECT_EQ(x.Body(), "ok:GET /plain?a=1&b=2");
  Recorded r = LastRequest(Record());
  EXPECT_EQ(r.line, "GET /plain?a=1&b=2 HTTP/1.1");
  // The complete list is compared, in order, so an additional header such as Accept would fail the
  // test.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Host", "127.0.0.2:8080"}, {"User-Agent", "test agent"}, {"Content-type", "application/x-www-form-urlencoded"}};
  EXPECT_EQ(r.headers, expected);
}

TEST_F(WinHttp, PostSendsTheBodyWithItsLengthAndNoExpect) {
  std::string body = "name=%E4%B8%AD&x=1";
  Exchange x(L"POST", L"/form");
  ASSERT_TRUE(x.Send(body));
  EXPECT_EQ(x.Body(), "ok:POST /form");
  Recorded r = LastRequest(Record());
  EXPECT_EQ(r.line, "POST /form HTTP/1.1");
  EXPECT_EQ(r.sha256, Sha256(body));
  // The body is 18 bytes, so Content-Length must read "18". No Content-Type is expected because
  // the caller added none.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"Host", "127.0.0.2:8080"}, {"User-Agent", "test agent"}, {"Content-Length", std::to_string(body.size())}};
  EXPECT_EQ(r.headers, expected);
}

// Spaces, quotes, line feeds, braces, bars and "#" become percent escapes, and U+4E2D becomes its
// UTF-8 bytes E4 B8 AD. An existing "%41" is not escaped again, dot segments stay unresolved, and
// an empty name is requested as "/".
TEST_F(WinHttp, ObjectNamesAreEscapedOnlyWhereARequestLineCannotCarryThem) {
  struct Case {
    const wchar_t* object;
    const char* line;
  } cases[] = {
      {L"", "GET / HTTP/1.1"},
      {L"/a b\"c\n{x}|#", "GET /a%20b%22c%0A%7Bx%7D%7C%23 HTTP/1.1"},
      {L"/q?json={\"k\":1}&p=%41", "GET /q?json=%7B%22k%22:1%7D&p=%41 HTTP/1.1"},
      {L"/x/../y/./z", "GET /x/../y/./z HTTP/1.1"},
      {L"/\u4e2d", "GET /%E4%B8%AD HTTP/1.1"},
  };
  for (const Case& c : cases) {
    Exchange x(L"GET", c.object);
    ASSERT_TRUE(x.Send());
    x.Body();
    EXPECT_EQ(LastRequest(Record()).line, c.line);
  }
}

TEST_F(WinHttp, StatusAndHeadersFollowTheBufferSizeRule) {
  Exchange x(L"GET", L"/status/404");
  ASSERT_TRUE(x.Send());
  DWORD size = 0;
  EXPECT_FALSE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_STATUS_CODE, nullptr, nullptr, &size, nullptr));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  // The size is in bytes and counts the terminator: three digits and a null make four characters.
  EXPECT_EQ(size, 4 * sizeof(wchar_t));
  EXPECT_EQ(x.Header(WINHTTP_QUERY_STATUS_CODE), L"404");
  // With the number flag the value arrives as a DWORD instead of text, so the buffer is a DWORD
  // too.
  DWORD status = 0, statusSize = sizeof(status);
  ASSERT_TRUE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, nullptr, &status,
                                  &statusSize, nullptr));
  EXPECT_EQ(status, 404u);
  DWORD length = 0, lengthSize = sizeof(length);
  ASSERT_TRUE(WinHttpQueryHeaders(x.request, WINHTTP_QUERY_CONTENT_LENGTH | WINHTTP_QUERY_FLAG_NUMBER, nullptr,
                                  &length, &lengthSize, nullptr));
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(x.Header(WINHTTP_QUERY_VERSION), L"HTTP/1.1");
  EXPECT_EQ(x.Header(WINHTTP_QUERY_STATUS_TEXT), L"Not Found");
  std::wstring raw = x.Header(WINHTTP_QUERY_RAW_HEADERS_CRLF);
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(raw.rfind(L"HTTP/1.1 404 Not Found\r\n", 0), 0u) << platform::WideToUtf8(raw);
  EXPECT_EQ(raw.substr(raw.size() - 4), L"\r\n\r\n");
  EXPECT_NE(raw.find(L"\r\nContent-Length: 10\r\n"), std::wstring::npos);
  // The error code checked next comes from the query inside Header, so no other call may come
  // between.
  EXPECT_EQ(x.Header(WINHTTP_QUERY_LOCATION), L"?");
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_WINHTTP_HEADER_NOT_FOUND);
  EXPECT_EQ(x.Body(), "status 404");
}

TEST_F(WinHttp, BodiesArriveAsSentAndEndAtTheirClose) {
  struct Case {
    const wchar_t* path;
    // A std::string with an explicit length keeps the zero byte in the first case: 6 + 1 + 5 = 12
    // bytes.
    std::string body;
  } cases[] = {
      {L"/nul", std::string("before\0after", 12)},
      {L"/empty", ""},
      {L"/redirect", "ok:GET /landed"},
      {L"/short", "0123456789"},  // 100 bytes announced: the body simply ends
  };
  for (const Case& c : cases) {
    Exchange x(L"GET", c.path);
    ASSERT_TRUE(x.Send());
    // The redirect case also expects 200, since the redirect is followed before the response
    // reaches the caller.
    EXPECT_EQ(x.Header(WINHTTP_QUERY_STATUS_CODE), L"200");
    EXPECT_EQ(x.Body(), c.body) << platform::WideToUtf8(c.path);
  }
}

TEST_F(WinHttp, LargeBodiesStreamBothWays) {
  // Upload: announced length, 1024-byte writes, no copy of the whole body.
  const size_t total = 32u << 20;
  std::string block(1024, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 7);
  Exchange up(L"PUT", L"/upload");
  ASSERT_TRUE(up.request);
  // Sends the headers alone but announces the full 33554432 bytes; the loop below supplies them in
  // 32768 writes.
  ASSERT_TRUE(WinHttpSendRequest(up.request, L"Content-Type: application/octet-stream\r\n", (DWORD)-1, nullptr, 0,
                                 (DWORD)total, 0));
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  for (size_t sent = 0; sent < total; sent += block.size()) {
    DWORD written = 0;
    ASSERT_TRUE(WinHttpWriteData(up.request, block.data(), (DWORD)block.size(), &written));
    ASSERT_EQ(written, block.size());
    // Hashes the blocks in the order they are written, so the digest can be compared with the
    // peer's.
    EVP_DigestUpdate(ctx, block.data(), block.size());
  }
  unsigned char digest[32];
  EVP_DigestFinal_ex(ctx, digest, nullptr);
  EVP_MD_CTX_free(ctx);
  // Past the announced length nothing more is taken.
  EXPECT_FALSE(WinHttpWriteData(up.request, "x", 1, nullptr));
  ASSERT_TRUE(WinHttpReceiveResponse(up.request, nullptr));
  EXPECT_EQ(up.Body(), "ok:PUT /upload");
  Recorded r = LastRequest(Record());
  EXPECT_EQ(r.line, "PUT /upload HTTP/1.1");
  EXPECT_EQ(r.length, (long long)total);
  char hex[65];
  // Every call writes two digits and a terminator that the next one overwrites. The last starts at
  // 62 and puts its terminator at 64, the end of the buffer.
  for (int i = 0; i < 32; ++i) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  EXPECT_EQ(r.sha256, hex);
  for (const auto& h : r.headers) EXPECT_NE(h.first, "Expect");

  // Download read in 1024-byte pieces, as the updater reads.
  Exchange down(L"GET", L"/big/5000000");
  ASSERT_TRUE(down.Send());
  size_t received = 0;
  unsigned char buffer[1024];
  bool patternHolds = true;
  for (;;) {
    DWORD read = 0;
    ASSERT_TRUE(WinHttpReadData(down.request, buffer, sizeof buffer, &read));
    // A successful read of zero bytes marks the end of the body.
    if (read == 0) break;
    // The expected byte depends on its offset in the whole body, however the reads are split: with
    // 1024 bytes received, index 5 is offset 1029 and must hold 5.
    for (DWORD i = 0; i < read; ++i) patternHolds &= buffer[i] == static_cast<unsigned char>((received + i) % 256);
    received += read;
  }
  EXPECT_EQ(received, 5000000u);
  EXPECT_TRUE(patternHolds);
}

TEST_F(WinHttp, FailuresCarryThePlatformsErrorCodes) {
  {
    Exchange x(L"GET", L"/", kNobodyPort);
    EXPECT_FALSE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_WINHTTP_CANNOT_CONNECT);
  }
  {
    Exchange x(L"GET", L"/slow/5");
    // One second for each phase. The send still succeeds; the wait for the response is what runs
    // out.
    ASSERT_TRUE(WinHttpSetTimeouts(x.request, 1000, 1000, 1000, 1000));
    ASSERT_TRUE(WinHttpSendRequest(x.request, nullptr, 0, nullptr, 0, 0, 0));
    EXPECT_FALSE(WinHttpReceiveResponse(x.request, nullptr));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_WINHTTP_TIMEOUT);
  }
  {
    HINTERNET session = WinHttpOpen(L"a", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0);
    EXPECT_EQ(WinHttpConnect(session, L"", 80, 0), nullptr);
    // A session is passed where a connection is required, hence the handle type error.
    EXPECT_EQ(WinHttpOpenRequest(session, L"GET", L"/", nullptr, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_WINHTTP_INCORRECT_HANDLE_TYPE);
    EXPECT_TRUE(WinHttpCloseHandle(session));
    EXPECT_FALSE(WinHttpCloseHandle(session));
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_INVALID_HANDLE);
  }
}

TEST(WinHttpCrackUrl, SplitsIntoTheCallersBuffers) {
  struct Case {
    const wchar_t* url;
    bool ok;
    INTERNET_SCHEME scheme;
    const wchar_t* host;
    INTERNET_PORT port;
    const wchar_t* path;
  } cases[] = {
      {L"http://store.example/platform/img/a%5Fb%2Epng", true, INTERNET_SCHEME_HTTP, L"store.example", 80,
       L"/platform/img/a%5Fb%2Epng"},
      {L"https://store.example/x?y=1", true, INTERNET_SCHEME_HTTPS, L"store.example", 443, L"/x?y=1"},
      {L"http://127.0.0.4:8080", true, INTERNET_SCHEME_HTTP, L"127.0.0.4", 8080, L""},
      {L"ftp://host/x", false, 0, L"", 0, L""},
      {L"http:///nohost", false, 0, L"", 0, L""},
      {L"http://host:99999/", false, 0, L"", 0, L""},
  };
  for (const Case& c : cases) {
    wchar_t scheme[512], host[512], path[512];
    // Zeroed, so components without a buffer, such as the extra info, are not requested. The query
    // therefore stays in the path, as in "/x?y=1".
    URL_COMPONENTS parts = {};
    parts.dwStructSize = sizeof(parts);
    parts.lpszScheme = scheme;
    parts.dwSchemeLength = 512;
    parts.lpszHostName = host;
    parts.dwHostNameLength = 512;
    parts.lpszUrlPath = path;
    parts.dwUrlPathLength = 512;
    EXPECT_EQ(WinHttpCrackUrl(c.url, 0, 0, &parts), c.ok) << platform::WideToUtf8(c.url);
    // The buffers start uninitialised and are read only after a successful split.
    if (!c.ok) continue;
    EXPECT_EQ(parts.nScheme, c.scheme);
    EXPECT_EQ(std::wstring(host), c.host);
    EXPECT_EQ(parts.nPort, c.port);
    EXPECT_EQ(std::wstring(path), c.path);
  }
  // A buffer too small reports the size needed.
  wchar_t tiny[4];
  URL_COMPONENTS parts = {};
  parts.dwStructSize = sizeof(parts);
  parts.lpszHostName = tiny;
  parts.dwHostNameLength = 4;
  EXPECT_FALSE(WinHttpCrackUrl(L"http://longhost/", 0, 0, &parts));
  EXPECT_EQ(GetLastError(), (DWORD)ERROR_INSUFFICIENT_BUFFER);
  // "longhost" has 8 characters, and the terminator makes 9.
  EXPECT_EQ(parts.dwHostNameLength, 9u);
}

}  // namespace
