// The profile-synchronisation call end to end: the SOAP service role of the
// local peers on 127.0.0.22:80 checks every envelope and answers as told, a
// real HTTP proxy (tinyproxy with Basic authentication) on 127.0.0.23:8888.
#include "net/ProfileSyncClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "app/BuildSettings.h"
#include "app/RunLog.h"
#include "model/InteractiveData.h"
#include "model/JsonAdapter.h"
#include "model/ReplyMessages.h"
#include "win/kernel.h"

namespace {

// Runs the client against a peer process that logs each request to a record file and answers in
// the mode it reads from a control file. The suite starts the peer and the proxy once; before each
// test SetUp goes back to mode "ok", empties the record and points a fresh client_ at the peer. A
// test then sets the mode, makes the call and compares the returned text with the record and the
// run log. Since the record only grows during a test, it must be emptied between calls that are
// each checked with OnlyRequest().
constexpr char kAddr[] = "127.0.0.22";
constexpr char kEndpoint[] = "http://127.0.0.22/services/profileSyncService";
constexpr char kProxyAddr[] = "127.0.0.23";
constexpr int kProxyPort = 8888;
constexpr char kProxyUser[] = "soapuser";
constexpr char kProxyPassword[] = "soap-pass";
// Compared byte for byte with the response, so the half-width comma and the full-width exclamation
// mark both count.
constexpr char kSyncFailed[] = "设置快捷回复语失败,请稍后再试！";

class SoapService : public ::testing::Test {
 protected:
  // All three objects exist before the first ASSERT, which leaves this function when it fails, so
  // the tear-down still finds pointers it can delete.
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir;
    peer_ = new testsupport::ChildProcess;
    proxy_ = new testsupport::ChildProcess;
    ASSERT_TRUE(testsupport::StartPeer(*peer_, "soap_service", kAddr, 80,
                                       {"--record", Record(), "--control", dir_->file("mode"), "--lifetime", "300"},
                                       dir_->file("peer.log")));
    ASSERT_TRUE(testsupport::StartTinyproxy(*proxy_, *dir_, kProxyAddr, kProxyPort, kProxyUser, kProxyPassword));
    // The run log is opened once for the suite and SetUp does not empty it, so RunLogText() also
    // returns what earlier tests logged.
    CRunLog::Instance().Open((dir_->path() + "/").c_str());
  }
  static void TearDownTestSuite() {
    delete proxy_;
    delete peer_;
    // Goes last, because the peer's record, mode and log files lie in this directory.
    delete dir_;
  }

  void SetUp() override {
    SetMode("ok");
    testsupport::WriteFile(Record(), "");
    client_.endpoint = kEndpoint;
  }
  // Runs even after a failed ASSERT, so a scale set by one test does not shorten the time-outs of
  // the next.
  void TearDown() override { platform::SetTimeScale(1); }

  static std::string Record() { return dir_->file("requests.jsonl"); }
  // The first line of the file is the mode, the rest is the text: SetMode("answer", "[1,2]")
  // writes "answer", a newline and "[1,2]".
  static void SetMode(const std::string& mode, const std::string& text = "") {
    testsupport::WriteFile(dir_->file("mode"), mode + "\n" + text);
  }
  // What the service received, one object per request.
  static std::vector<Json::Value> Received() {
    std::vector<Json::Value> requests;
    const std::string text = testsupport::ReadFile(Record());
    size_t start = 0;
    // Takes only lines that end in a newline; a last piece without one is ignored, so a record
    // still being written is not parsed by halves.
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      Json::Value request;
      EXPECT_TRUE(JsonRule::Parse(text.substr(start, end - start), request));
      requests.push_back(request);
    }
    return requests;
  }
  // Uses EXPECT because ASSERT cannot stand in a function that returns a value. With no request it
  // returns a null value, on which the callers' lookups give empty strings and false instead of
  // crashing. The peer's "errors" list must be empty.
  static Json::Value OnlyRequest() {
    const std::vector<Json::Value> requests = Received();
    EXPECT_EQ(requests.size(), 1u);
    if (requests.empty()) return Json::Value();
    EXPECT_EQ(requests[0]["errors"], Json::Value(Json::arrayValue)) << JsonRule::Write(requests[0]["errors"]);
    return requests[0];
  }
  static std::string RunLogText() { return testsupport::ReadFile(CRunLog::Instance().GetLogFilePath()); }

  static CInteractiveData ReplyEnvelope() {
    CInteractiveData envelope;
    envelope.type = "setting_reply_update";
    envelope.from = "waiter_7";
    envelope.to = "server";
    envelope.sid = "sid-42";
    envelope.datetime = "2026-12-17 08:30:00";
    CReplyProfileRequest request;
    request.pin = "waiter_7";
    request.ToJson(envelope.data);
    return envelope;
  }

  CProfileSyncClient client_;
  static testsupport::TempDir* dir_;
  static testsupport::ChildProcess* peer_;
  static testsupport::ChildProcess* proxy_;
};
testsupport::TempDir* SoapService::dir_ = nullptr;
testsupport::ChildProcess* SoapService::peer_ = nullptr;
testsupport::ChildProcess* SoapService::proxy_ = nullptr;

TEST(SoapClients, EndpointsStartAtTheDefaultChatHostAndEmptyValuesFallBack) {
  const std::string base = "http://" + BuildSettings::DefaultChatHost() + "/services/";
  CProfileSyncClient sync;
  EXPECT_EQ(sync.endpoint, base + "profileSyncService");
  CLoginServiceClient login;
  EXPECT_EQ(login.loginUrl, base + "ImLoginService");
  EXPECT_EQ(login.locateUrl, base + "ImLocationService");
  EXPECT_EQ(login.logoutUrl, base + "ImLogoutService");

  CWebServiceConfig config;
  // The five arguments are the host, then the locate, login, logout and setting URLs. Joining the
  // fields in that order shows that each value reached its own field; two swapped ones would
  // change the string.
  config.Set("h1", "http://h1/loc", "http://h1/in", "http://h1/out", "http://h1/set");
  EXPECT_EQ(config.host + config.locateUrl + config.loginUrl + config.logoutUrl + config.settingUrl,
            "h1http://h1/lochttp://h1/inhttp://h1/outhttp://h1/set");
  // Called on the object that already holds the h1 values, so this proves that empty arguments
  // bring back the defaults instead of keeping the old ones.
  config.Set("", "", "", "", "");
  const CWebServiceConfig fresh;
  EXPECT_EQ(config.host, BuildSettings::DefaultChatHost());
  EXPECT_EQ(config.locateUrl + config.loginUrl + config.logoutUrl + config.settingUrl,
            fresh.locateUrl + fresh.loginUrl + fresh.logoutUrl + fresh.settingUrl);
  EXPECT_EQ(fresh.settingUrl, base + "profileSyncService");
}

TEST_F(SoapService, FinishSyncCarriesTheTextUnchangedAndReturnsTheAnswer) {
  // Markup characters, a non-ASCII text and the final newline survive both ways.
  const std::string json = "{\"note\":\"a<b>&c 快捷回复 </arg0>\"}\n";
  for (int call = 0; call < 2; ++call) {  // the shared proxy is usable again
    testsupport::WriteFile(Record(), "");
    // A preset value, so that an output parameter left untouched cannot pass for an answer.
    std::string result = "stale";
    EXPECT_EQ(client_.FinishSync(json, result), json);
    EXPECT_EQ(result, json);
    const Json::Value request = OnlyRequest();
    EXPECT_EQ(request["operation"].asString(), "finishSync");
    EXPECT_EQ(request["arg0"].asString(), json);
    EXPECT_FALSE(request["proxied"].asBool());
  }
  EXPECT_NE(RunLogText().find("Service:"), std::string::npos);
  // The answer is logged with its final newline, so the closing bracket stands on the next line of
  // the log.
  EXPECT_NE(RunLogText().find("设置快捷回复的结果！返回值：[" + json + "] "), std::string::npos);
}

TEST_F(SoapService, SyncReplySettingsSendsTheEnvelopeAndReadsTheResult) {
  const CInteractiveData envelope = ReplyEnvelope();
  CSettingReplysResponse response;
  SyncReplySettings(envelope, response, client_);
  EXPECT_EQ(response.resultCode, 0);
  EXPECT_EQ(response.message, "保存成功");

  CInteractiveData copy = envelope;
  Json::Value sent;
  copy.ToJson(sent);
  // The whole envelope travels as one string argument, in exactly the form JsonRule::Write gives
  // it.
  EXPECT_EQ(OnlyRequest()["arg0"].asString(), JsonRule::Write(sent));

  // A SOAP 1.2 answer is read like a SOAP 1.1 one.
  SetMode("soap12");
  CSettingReplysResponse again;
  SyncReplySettings(envelope, again, client_);
  EXPECT_EQ(again.resultCode, 0);
  EXPECT_EQ(again.message, "保存成功");
}

TEST_F(SoapService, ServerVerdictsPassThroughAndUnusableAnswersFail) {
  // Separates a call that fails from one that returns unusable text. "not json" comes back from
  // FinishSync unchanged, yet SyncReplySettings turns it into -1 and the failure message. In the
  // first row "data" is a string that itself holds JSON, and the 3 comes from there; the second
  // row has no "data", so the 5 is read from the top level.
  struct Case {
    const char* mode;
    const char* text;
    bool callSucceeds;  // FinishSync yields a text
    int resultCode;
    const char* message;
  } cases[] = {
      {"answer", "{\"data\":\"{\\\"resultCode\\\":3,\\\"message\\\":\\\"busy\\\"}\"}", true, 3, "busy"},
      {"answer", "{\"resultCode\":5,\"message\":\"top level\"}", true, 5, "top level"},
      {"fault", "", false, -1, kSyncFailed},
      {"noreturn", "", false, -1, kSyncFailed},
      {"garbage", "", false, -1, kSyncFailed},
      {"answer", "not json", true, -1, kSyncFailed},
      {"answer", "[1,2]", true, -1, kSyncFailed},
      {"answer", "{\"data\":\"{\\\"resultCode\\\":[1]}\"}", true, -1, kSyncFailed},
      {"answer", "{\"data\":\"{broken\"}", true, -1, kSyncFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode) + " " + c.text);
    SetMode(c.mode, c.text);
    std::string result = "stale";
    client_.FinishSync("{}\n", result);
    // A failed call must clear the old "stale" text; empty is the sign of failure.
    EXPECT_EQ(!result.empty(), c.callSucceeds);
    if (c.callSucceeds) {
      EXPECT_EQ(result, c.text);
    }

    CSettingReplysResponse response;
    // Values that no row expects, so a response that was not written shows up, on the failure path
    // too.
    response.resultCode = 77;
    response.message = "old";
    SyncReplySettings(ReplyEnvelope(), response, client_);
    EXPECT_EQ(response.resultCode, c.resultCode);
    EXPECT_EQ(response.message, c.message);
  }
  EXPECT_NE(RunLogText().find("调用设置快捷回复webservice失败！错误码：[2] "), std::string::npos)
      << "a Server fault is logged with the runtime's code for it";
}

TEST_F(SoapService, AStalledOrAbsentServiceEndsInTheFailurePath) {
  // 30-second time-outs last one second at this scale.
  platform::SetTimeScale(30);
  SetMode("stall");
  const auto start = std::chrono::steady_clock::now();
  CSettingReplysResponse response;
  SyncReplySettings(ReplyEnvelope(), response, client_);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(response.resultCode, -1);
  EXPECT_EQ(response.message, kSyncFailed);
  // 30 s divided by 30 is 1 s; 900 ms leaves some slack below that. The upper limit of 15 s is
  // generous for a slow machine but still under the unscaled 30 s, so a time-out that ignores the
  // scale fails.
  EXPECT_GE(elapsed, std::chrono::milliseconds(900));
  EXPECT_LT(elapsed, std::chrono::seconds(15));
  // The stalled request did arrive, and the client did not send it a second time.
  EXPECT_EQ(Received().size(), 1u);

  client_.endpoint = "http://127.0.0.22:1/services/profileSyncService";
  std::string result = "stale";
  EXPECT_EQ(client_.FinishSync("{}\n", result), "");
}

TEST_F(SoapService, AnHttpProxyCarriesTheCallWithBasicCredentials) {
  client_.proxySettings.enabled = true;
  client_.proxySettings.kind = 1;
  client_.proxySettings.httpHost = kProxyAddr;
  client_.proxySettings.httpPort = kProxyPort;
  client_.proxySettings.httpUser = kProxyUser;
  client_.proxySettings.httpPassword = kProxyPassword;
  std::string result;
  EXPECT_EQ(client_.FinishSync("{\"via\":\"proxy\"}\n", result), "{\"via\":\"proxy\"}\n");
  // Called for its checks alone: one request reached the service through the proxy, with no
  // envelope errors.
  OnlyRequest();
  EXPECT_NE(RunLogText().find("设置webservice使用代理设置!"), std::string::npos);

  // Without this the successful request above would still be in the record and hide whether the
  // refused one got through.
  testsupport::WriteFile(Record(), "");
  client_.proxySettings.httpPassword = "wrong";
  EXPECT_EQ(client_.FinishSync("{}\n", result), "") << "the proxy refuses other credentials";
  EXPECT_TRUE(Received().empty());
}

TEST_F(SoapService, ProxyAuthorizationIsSentEvenWithoutCredentials) {
  // The service itself plays the proxy here, so the header arrives as sent.
  struct Case {
    const char* user;
    const char* password;
    // Base64 of user, ":" and password. "u:p" is three bytes and gives "dTpw" without padding; a
    // lone ":" is one byte and gives "Og==".
    const char* header;
  } cases[] = {
      {"", "", "Basic Og=="},        // ":"
      {"xxx", "xxx", "Basic Og=="},  // the settings' "none"
      {"u", "p", "Basic dTpw"},
  };
  client_.proxySettings.enabled = true;
  client_.proxySettings.kind = 1;
  client_.proxySettings.httpHost = kAddr;
  client_.proxySettings.httpPort = 80;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    testsupport::WriteFile(Record(), "");
    client_.proxySettings.httpUser = c.user;
    client_.proxySettings.httpPassword = c.password;
    std::string result;
    EXPECT_EQ(client_.FinishSync("{}\n", result), "{}\n");
    const Json::Value request = OnlyRequest();
    EXPECT_TRUE(request["proxied"].asBool());
    EXPECT_EQ(request["headers"]["Proxy-Authorization"].asString(), c.header);
  }
}

TEST_F(SoapService, ASocksOrDisabledProxyLeavesTheCallDirect) {
  // Kind 1 is HTTP and is left disabled, kind 2 is SOCKS5 and is enabled; neither may route the
  // call. The dead proxy port makes an attempt to use it fail instead of passing unnoticed.
  for (int kind : {1, 2}) {
    SCOPED_TRACE(kind);
    testsupport::WriteFile(Record(), "");
    CProxyParam& proxy = client_.proxySettings;
    proxy = CProxyParam();
    proxy.kind = kind;
    proxy.enabled = kind == 2;  // SOCKS5 enabled, or HTTP disabled
    proxy.httpHost = proxy.socks5Host = kProxyAddr;
    proxy.httpPort = proxy.socks5Port = 1;  // nobody listens there
    std::string result;
    EXPECT_EQ(client_.FinishSync("{}\n", result), "{}\n");
    EXPECT_FALSE(OnlyRequest()["proxied"].asBool());
  }
}

}  // namespace
