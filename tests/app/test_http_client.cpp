// HttpPostW/HttpPostA against a recording HTTP server on 127.0.0.2:80 and a
// real proxy (tinyproxy with Basic authentication) on 127.0.0.3:8888.
#include "app/HttpClient.h"

#include <gtest/gtest.h>

#include "../platform/test_winhttp_peer.h"
#include "TestSupport.h"

#include <chrono>
#include <string>
#include <vector>

namespace {

using httppeer::LastRequest;
using Headers = std::vector<std::pair<std::string, std::string>>;

// SetUpTestSuite starts the proxy with this pair, and the proxy test repeats it as wide literals,
// so both places have to change together.
constexpr char kProxyUser[] = "waiter";
constexpr char kProxyPassword[] = "s3cret-pass";

// The two peers are started once for all tests of the suite, because every test needs the server
// and only one needs the proxy. What a test may change, the proxy setting, is put back after each
// one.
class HttpClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The folder comes first: Record() reads dir_ for the server's command line, and the proxy is
    // given the folder too.
    dir_ = new testsupport::TempDir;
    server_ = new testsupport::ChildProcess;
    proxy_ = new testsupport::ChildProcess;
    // The port has to be 80, because the client takes a port in a URL as part of the host name and
    // so cannot be sent to another one.
    ASSERT_TRUE(testsupport::StartPeer(*server_, "http_echo", "127.0.0.2", 80, {"--record", Record(), "--lifetime", "300"}));
    ASSERT_TRUE(testsupport::StartTinyproxy(*proxy_, *dir_, "127.0.0.3", 8888, kProxyUser, kProxyPassword));
  }
  static void TearDownTestSuite() {
    // The child processes go before the folder, which holds the record file the server was told to
    // write.
    delete proxy_;
    delete server_;
    delete dir_;
  }
  // The proxy setting is shared by all requests of the process; left in place, it would send the
  // next test's requests through the proxy.
  void TearDown() override { SetHttpProxySettings(HttpProxySettings()); }
  static std::string Record() { return dir_->file("requests.txt"); }

  static testsupport::TempDir* dir_;
  static testsupport::ChildProcess* server_;
  static testsupport::ChildProcess* proxy_;
};
testsupport::TempDir* HttpClient::dir_ = nullptr;
testsupport::ChildProcess* HttpClient::server_ = nullptr;
testsupport::ChildProcess* HttpClient::proxy_ = nullptr;

TEST(HttpUrl, HostAndPathSplitAtTheFirstSlashAfterTheScheme) {
  struct Case {
    const char* url;
    const char* host;
    const char* path;
  } cases[] = {
      {"http://chat.example/clientRoute.action?pin=a%2540b", "chat.example", "/clientRoute.action?pin=a%2540b"},
      {"http://chat.example", "chat.example", ""},
      {"http://", "", ""},
      {"http://host:8080/x", "host:8080", "/x"},
      {"https://chat.example/x", "", ""},
      {"chat.example/x", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetUrlHost(c.url), c.host) << c.url;
    EXPECT_EQ(GetUrlPath(c.url), c.path) << c.url;
  }
}

TEST_F(HttpClient, PostSendsTheFormAsTheEndpointsExpect) {
  // The form is already percent-encoded and must go out unchanged. Its length counts the encoded
  // bytes, 30 here, not the characters they stand for.
  std::string body = "pin=a%40b&advice=%E4%B8%AD%20x";
  EXPECT_EQ(HttpPostW("http://127.0.0.2/client_advice/clientAdvice.action", body),
            "ok:POST /client_advice/clientAdvice.action");
  httppeer::Recorded r = LastRequest(Record());
  EXPECT_EQ(r.line, "POST /client_advice/clientAdvice.action HTTP/1.1");
  Headers expected = {{"Host", "127.0.0.2"},
                      {"User-Agent", "WinHTTP Request Vantrel"},
                      {"Content-type", "application/x-www-form-urlencoded"},
                      {"Content-Length", std::to_string(body.size())}};
  // Comparing the whole list also fixes the order of the headers and fails on an additional one.
  EXPECT_EQ(r.headers, expected);
  EXPECT_EQ(r.length, (long long)body.size());
}

TEST_F(HttpClient, GetCarriesTheFormHeaderAndNoBody) {
  // Despite its name, HttpPostA sends a GET. The second argument leaves no trace: the expected
  // headers below have no Content-Length.
  EXPECT_EQ(HttpPostA("http://127.0.0.2/domainList.action?pin=x&ver=4.5.13240", "ignored"),
            "ok:GET /domainList.action?pin=x&ver=4.5.13240");
  httppeer::Recorded r = LastRequest(Record());
  EXPECT_EQ(r.line, "GET /domainList.action?pin=x&ver=4.5.13240 HTTP/1.1");
  Headers expected = {{"Host", "127.0.0.2"},
                      {"User-Agent", "WinHTTP Request Vantrel"},
                      {"Content-type", "application/x-www-form-urlencoded"}};
  EXPECT_EQ(r.headers, expected);
  // A host without a path asks for the root.
  EXPECT_EQ(HttpPostA("http://127.0.0.2"), "ok:GET /");
}

TEST_F(HttpClient, AnythingButAComplete200BodyIsEmpty) {
  struct Case {
    const char* url;
    std::string result;
  } cases[] = {
      {"http://127.0.0.2/status/404", ""},
      {"http://127.0.0.2/status/500", ""},
      {"http://127.0.0.2/empty", ""},
      {"http://127.0.0.2/nul", "before"},  // a chunk ends at its first zero byte
      {"http://127.0.0.3/nobody-listens", ""},
      {"http://127.0.0.2:8080/x", ""},  // the port is part of the host name
      {"https://127.0.0.2/x", ""},
  };
  // Each URL goes through both functions, so GET and POST must agree. A caller gets the same empty
  // string for an error status, a refused connection and an empty 200 answer, and cannot tell them
  // apart.
  for (const Case& c : cases) {
    EXPECT_EQ(HttpPostA(c.url), c.result) << c.url;
    EXPECT_EQ(HttpPostW(c.url, "a=1"), c.result) << c.url;
  }
}

TEST_F(HttpClient, ASlowServerTimesOut) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpPostA("http://127.0.0.2/slow/15"), "");
  // The bound lies below the 15 in the URL, so the call has to end by its own timeout and not by a
  // late answer.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(14));
}

TEST_F(HttpClient, TheSharedProxyCarriesTheRequestWithBasicCredentials) {
  struct Case {
    const wchar_t* user;
    const wchar_t* password;
    std::string result;
  } cases[] = {
      {L"waiter", L"s3cret-pass", "ok:GET /via-proxy"},
      {L"waiter", L"wrong", ""},  // 407
      {L"", L"s3cret-pass", ""},  // no user name: no credentials at all
  };
  // The server can also be reached directly, so an empty result for the two bad logins proves that
  // the client does not fall back to a direct connection when the proxy refuses it.
  for (const Case& c : cases) {
    HttpProxySettings proxy;
    proxy.enabled = true;
    proxy.proxy = L"127.0.0.3:8888";
    proxy.userName = c.user;
    proxy.password = c.password;
    SetHttpProxySettings(proxy);
    EXPECT_EQ(HttpPostA("http://127.0.0.2/via-proxy"), c.result);
  }
  // Switched off, or without a proxy text, the request goes direct.
  HttpProxySettings off;
  // The address alone is not enough: enabled keeps its default here, and the next case sets
  // enabled without an address. Only both together select the proxy.
  off.proxy = L"127.0.0.3:8888";
  SetHttpProxySettings(off);
  EXPECT_EQ(HttpPostA("http://127.0.0.2/direct"), "ok:GET /direct");
  HttpProxySettings empty;
  empty.enabled = true;
  SetHttpProxySettings(empty);
  EXPECT_EQ(HttpPostA("http://127.0.0.2/direct"), "ok:GET /direct");
}

}  // namespace
