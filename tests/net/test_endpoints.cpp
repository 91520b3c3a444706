// The chat servers' HTTP endpoints against the chat_http role: what each
// request carries, how answers are read, and every failure path (empty
// body, "null", bad JSON, 404, time-out). Binds 127.0.0.18 (chat host) and
// 127.0.0.19 (shop, support and tracker host).
#include <windows.h>

#include <gtest/gtest.h>

#include "HttpPeer.h"
#include "app/IniConfig.h"
#include "app/StringConvert.h"
#include "model/LoginMessages.h"
#include "model/NoticeMessages.h"
#include "model/ProtocolConstTable.h"
#include "net/NetLayerInterface.h"
#include "tests/app/OwnFolder.h"

using namespace nettest;

namespace {

// The chat and web roles have separate addresses and separate request logs, so a request sent to
// the wrong host shows up as missing from one and counted in the other.
const std::string kChat = "127.0.0.18";
const std::string kWeb = "127.0.0.19";

// Keeps the kind and label of each notice in order of arrival. pluginCount stays -1 until a plugin
// payload comes, which tells "no list" from an empty list. There is no lock: the tests read the
// fields straight after the call that raises the notice.
struct NoticeRecorder : IDataLisener {
  void OnData(CNetNotice& notice) override {
    kinds.push_back(notice.kind);
    labels.push_back(notice.label);
    if (auto* plugins = dynamic_cast<CPluginInfos*>(notice.payload)) pluginCount = int(plugins->items.size());
  }
  void OnGroupData(CNetNotice&) override {}
  std::vector<int> kinds;
  std::vector<std::wstring> labels;
  int pluginCount = -1;
};

// The roles are started once for the suite, while each test gets a new layer with the same pin,
// session id and waiter type. Tests steer the answers with Script, call the layer, then read back
// what the role received.
class Endpoints : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new testsupport::TempDir;
    // Comes before the return for copies, because each process has to load its own settings to
    // reach the loopback hosts.
    PointSettingsAt(*dir, kChat, kWeb, "c1.test|c2.test|c3.test|c4.test");
    // Copies that run one test each reuse the roles of the original.
    if (getenv("VANTREL_TEST_COPY")) return;
    chat = new testsupport::ChildProcess;
    ASSERT_TRUE(StartHttpRole(*chat, kChat, {"--hosts", "127.0.0.20|127.0.0.21"}));
    web = new testsupport::ChildProcess;
    ASSERT_TRUE(StartHttpRole(*web, kWeb));
  }
  static void TearDownTestSuite() {
    // In a copy, chat and web are still null here, and deleting a null pointer does nothing.
    delete chat;
    delete web;
    delete dir;
  }
  void SetUp() override {
    // Scripted answers live in the role's process and would carry over to the next test, so both
    // roles go back to their defaults first. With an empty path the status and body are not sent.
    Script(kChat, "", 0, "");
    Script(kWeb, "", 0, "");
    layer.SetPin("waiter.01");
    layer.SetSid("SID-7");
    layer.waiterType = 1;
  }

  // Reads one field as the role decoded it, so tests can compare plain text instead of the encoded
  // form.
  static std::string Value(const Json::Value& request, const char* key) { return request["values"][key].asString(); }
  static std::wstring CachedServerList() {
    wchar_t value[300] = {};
    GetPrivateProfileStringW(L"ServerInfo", L"ServerHostList", L"<none>", value, 300,
                             GetCommonConfigIniPath().c_str());
    return value;
  }

  CNetLayerInterface layer;
  static testsupport::TempDir* dir;
  static testsupport::ChildProcess* chat;
  static testsupport::ChildProcess* web;
};
testsupport::TempDir* Endpoints::dir = nullptr;
testsupport::ChildProcess* Endpoints::chat = nullptr;
testsupport::ChildProcess* Endpoints::web = nullptr;

// The dot shows the double encoding: "a.b" becomes "a%2Eb", and encoding the percent sign again
// gives "a%252Eb".
TEST_F(Endpoints, LoginRouteSendsTheAccountEncodedTwiceAndReadsHostAndPort) {
  GetProtocolConstTable().clientVersion = "4.2.09200";
  std::string host, port;
  ASSERT_TRUE(layer.QueryLoginRoute("a.b", host, port));
  EXPECT_EQ(kChat, host);
  EXPECT_EQ("6180", port);
  const Json::Value request = LastRequest(kChat, "/clientRoute.action");
  EXPECT_EQ("pin=a%252Eb&clientVer=4.2.09200&clientType=QEL", request["query"].asString());
  EXPECT_EQ("GET", request["method"].asString());
}

// An answer is split at its colon and accepted up to 19 bytes. A port of 0 or an empty one makes
// the call fail, yet host and port are still written; an empty host with a usable port passes.
// Answers that are too long, have no colon or come with a 404 leave both outputs alone.
TEST_F(Endpoints, LoginRouteAnswers) {
  struct Case {
    int status;
    const char* body;
    bool ok;
    const char* host;  // null: outputs untouched
    const char* port;
  };
  const Case cases[] = {
      {200, "chat9.test:6280", true, "chat9.test", "6280"},
      {200, ":80", true, "", "80"},
      {200, "chat9.test:0", false, "chat9.test", "0"},
      {200, "chat9.test:", false, "chat9.test", ""},
      {200, "abcdefghijklmn:6280", true, "abcdefghijklmn", "6280"},  // 19 bytes
      {200, "abcdefghijklmno:6280", false, nullptr, nullptr},        // 20 bytes
      {200, "no colon here", false, nullptr, nullptr},
      {200, "", false, nullptr, nullptr},
      {404, "chat9.test:6280", false, nullptr, nullptr},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.body);
    Script(kChat, "/clientRoute.action", test.status, test.body);
    // The marker text shows whether a failed call wrote to its outputs.
    std::string host = "before", port = "before";
    EXPECT_EQ(test.ok, layer.QueryLoginRoute("waiter", host, port));
    EXPECT_EQ(test.host ? test.host : "before", host);
    EXPECT_EQ(test.port ? test.port : "before", port);
  }
}

// The scripted answer is well formed and would be accepted at once, so only its 12 second delay
// can make the call fail.
TEST_F(Endpoints, LoginRouteGivesUpAfterTheTimeOut) {
  Script(kChat, "/clientRoute.action", 200, "late.test:6180", 12);
  std::string host, port;
  EXPECT_FALSE(layer.QueryLoginRoute("waiter", host, port));
  EXPECT_TRUE(host.empty());
}

// The code may be a number or a string, and the whole object may itself be wrapped in a JSON
// string. A 403 whose url ends in .html comes back as 401, while .exe and .zip links keep their
// code. An unusable answer gives 400 and an empty url. Only the 404 clears routeResolved; a bad
// body under status 200 leaves it set.
TEST_F(Endpoints, VersionCheckAsksTheRoutedHost) {
  struct Case {
    int status;
    const char* body;
    int code;
    const char* url;
  };
  const Case cases[] = {
      {200, R"({"code":403,"url":"http://dl.test/setup.exe","info":"must","version":"5.0"})", 403,
       "http://dl.test/setup.exe"},
      {200, R"({"code":"402","url":"http://dl.test/a.b/setup.zip"})", 402, "http://dl.test/a.b/setup.zip"},
      {200, R"({"code":403,"url":"http://dl.test/notes.html"})", 401, "http://dl.test/notes.html"},
      {200, R"("{\"code\":404,\"url\":\"u.exe\"}")", 404, "u.exe"},  // JSON inside a string
      {200, "not json", 400, ""},
      {200, R"({"code":403,"url":5})", 400, ""},
      {404, R"({"code":403,"url":"x.exe"})", 400, ""},
  };
  layer.currentHost = kWeb;  // the routed login server
  for (const Case& test : cases) {
    SCOPED_TRACE(test.body);
    Script(kWeb, "/clientApi/checkVersion.action", test.status, test.body);
    // Set again in each round, since a failed request clears it.
    layer.routeResolved = true;
    CVersionChkResult result;
    // No case expects 7, so a call that left the code untouched would be noticed.
    result.code = 7;
    layer.CheckVersion("a.b", "4.2.09200", result);
    EXPECT_EQ(test.code, result.code);
    EXPECT_EQ(test.url, result.url);
    EXPECT_EQ(test.status == 200, layer.routeResolved.load());
  }
  EXPECT_EQ("pin=a%252Eb&version=4.2.09200&clientType=QEL",
            LastRequest(kWeb, "/clientApi/checkVersion.action")["query"].asString());
  // The chat host from the settings must not be asked once currentHost names another server.
  EXPECT_EQ(0, CountRequests(kChat, "/clientApi/checkVersion.action"));
}

TEST_F(Endpoints, ServerListFillsHostsAndTheCache) {
  // The body runs only where InOwnFolder() holds, as the calls below rewrite the common config
  // ini.
  if (!owntest::InOwnFolder()) return;
  GetProtocolConstTable().clientVersion = "4.2.09200";
  layer.QueryServerList();
  EXPECT_EQ((std::vector<std::string>{"127.0.0.20", "127.0.0.21"}), layer.GetServerHosts());
  EXPECT_EQ(L"127.0.0.20|127.0.0.21", CachedServerList());
  EXPECT_EQ("token=7B1E4A9C2F5D8B3E6A0C1F7D4B9E2A5C&clientVer=4.2.09200&clientType=QEL",
            LastRequest(kChat, "/domainList.action")["query"].asString());

  // Valid JSON that yields no hosts, such as an empty array or an object, empties the layer's
  // list. An empty body, broken JSON, a non-string entry or a 404 keeps the old one. In all these
  // cases the cache goes back to the four hosts of the settings.
  struct Case {
    int status;
    const char* body;
    std::vector<std::string> hosts;
  };
  const std::vector<std::string> kept = {"127.0.0.20", "127.0.0.21"};
  const Case cases[] = {
      {200, "[]", {}},
      {200, "{\"a\":1}", {}},
      {200, "", kept},
      {200, "not json", kept},
      {200, "[\"h1\",7]", kept},
      {404, "[\"h1\"]", kept},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.body);
    // Starting from the role's two hosts makes "kept" and "emptied" look different afterwards. It
    // needs the default answer, which is why each round ends by clearing the script.
    layer.QueryServerList();  // back to the role's list
    Script(kChat, "/domainList.action", test.status, test.body);
    layer.QueryServerList();
    EXPECT_EQ(test.hosts, layer.GetServerHosts());
    EXPECT_EQ(L"c1.test|c2.test|c3.test|c4.test", CachedServerList());
    Script(kChat, "", 0, "");
  }
}

// An empty version leaves both clientVer and clientType out of the query. The result tells whether
// the body could be parsed, not whether it held a list: "7" is valid JSON, so the call succeeds
// but stores the default hosts, while an empty or broken body returns false. The layer's own host
// list stays empty throughout.
TEST_F(Endpoints, ServerListRefreshTouchesOnlyTheCache) {
  if (!owntest::InOwnFolder()) return;
  EXPECT_TRUE(layer.RefreshServerList(""));
  EXPECT_EQ("token=7B1E4A9C2F5D8B3E6A0C1F7D4B9E2A5C", LastRequest(kChat, "/domainList.action")["query"].asString());
  EXPECT_EQ(L"127.0.0.20|127.0.0.21", CachedServerList());
  EXPECT_TRUE(layer.GetServerHosts().empty());

  Script(kChat, "/domainList.action", 200, "7");
  EXPECT_TRUE(layer.RefreshServerList("4.2.09200"));
  EXPECT_EQ(L"c1.test|c2.test|c3.test|c4.test", CachedServerList());
  Script(kChat, "/domainList.action", 200, "");
  EXPECT_FALSE(layer.RefreshServerList("4.2.09200"));
  Script(kChat, "/domainList.action", 200, "[oops");
  EXPECT_FALSE(layer.RefreshServerList("4.2.09200"));
}

// The stored text is cut at each bar and empty pieces are kept, so a trailing bar adds an empty
// host and an empty value gives one. In the long case "a|" takes 2 of the 259 characters read,
// which leaves 257 of the 300 x's.
TEST_F(Endpoints, CachedServerListLoadsAtEveryBar) {
  if (!owntest::InOwnFolder()) return;
  using Hosts = std::vector<std::string>;
  struct Case {
    std::wstring stored;
    Hosts hosts;
  };
  const std::string longName(300, 'x');
  const Case cases[] = {
      {L"a.test|b.test|", {"a.test", "b.test", ""}},
      {L"", {""}},
      {L"only.test", {"only.test"}},
      {Utf8ToWide("a|" + longName), {"a", std::string(257, 'x')}},  // reads stop at 259 characters
  };
  for (const Case& test : cases) {
    WritePrivateProfileStringW(L"ServerInfo", L"ServerHostList", test.stored.c_str(),
                               GetCommonConfigIniPath().c_str());
    Hosts hosts;
    CNetLayerInterface::LoadServerHostList(hosts);
    EXPECT_EQ(test.hosts, hosts);
  }
  // A null value deletes the key. Unlike a key stored empty, a missing one brings in the default
  // list.
  WritePrivateProfileStringW(L"ServerInfo", L"ServerHostList", nullptr, GetCommonConfigIniPath().c_str());
  Hosts hosts;
  CNetLayerInterface::LoadServerHostList(hosts);
  EXPECT_EQ((Hosts{"c1.test", "c2.test", "c3.test", "c4.test"}), hosts);
  EXPECT_EQ(L"c1.test|c2.test|c3.test|c4.test", CachedServerList());  // the default is written back
}

// Success depends on loginToken, compared without regard to case; a missing token then gives an
// empty ticket. The answer may be percent-encoded as a whole. On failure the ticket tells two
// groups apart: "null", an empty body or a 404 clear it, while a refusal, broken JSON or an array
// leave the caller's value.
TEST_F(Endpoints, LoginTicket) {
  std::wstring ticket = L"old";
  // The values travel encoded once and arrive as they were.
  ASSERT_TRUE(CNetLayerInterface::GetLoginToken(L"SID 7+&x=1", L"店铺 客服", ticket));
  EXPECT_EQ(L"T-店铺 客服", ticket);
  const Json::Value request = LastRequest(kWeb, "/token/getLoginToken.action");
  EXPECT_EQ("POST", request["method"].asString());
  EXPECT_EQ("SID 7+&x=1", Value(request, "clientsid"));
  EXPECT_EQ("店铺 客服", Value(request, "clientPin"));

  struct Case {
    int status;
    const char* body;
    bool ok;
    const wchar_t* ticket;
  };
  const Case cases[] = {
      {200, "%7B%22loginToken%22%3A%22SUCCESS%22%2C%22token%22%3A%22abc%22%7D", true, L"abc"},
      {200, R"({"loginToken":"Success"})", true, L""},
      {200, R"({"loginToken":"failure","token":"abc"})", false, L"old"},
      {200, "null", false, L""},
      {200, "", false, L""},
      {404, R"({"loginToken":"success","token":"abc"})", false, L""},
      {200, "{broken", false, L"old"},
      {200, "[1,2]", false, L"old"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.body);
    Script(kWeb, "/token/getLoginToken.action", test.status, test.body);
    // Put back each round, because several cases expect the old value to survive.
    ticket = L"old";
    EXPECT_EQ(test.ok, CNetLayerInterface::GetLoginToken(L"sid", L"pin", ticket));
    EXPECT_EQ(test.ticket, ticket);
  }
}

// The advice travels as JSON inside one form field, so it is parsed a second time here. The test
// sets only the content; advicePin has to come from the layer's pin. The percent sign and
// ampersand in the text would be damaged by a missing or extra round of encoding.
TEST_F(Endpoints, Feedback) {
  CSuggestMsg advice;
  advice.adviceContent = "界面 100% 好用 & 快";
  std::wstring result;
  layer.SubmitAdvice(advice, result);
  EXPECT_EQ(L"感谢您的反馈！", result);
  const Json::Value request = LastRequest(kWeb, "/client_advice/clientAdvice.action");
  Json::Value sent;
  ASSERT_TRUE(JsonRule::Parse(Value(request, "adviceClient"), sent));
  EXPECT_EQ("waiter.01", sent["advicePin"].asString());
  EXPECT_EQ("界面 100% 好用 & 快", sent["adviceContent"].asString());
  EXPECT_EQ("3A7E1C9B5D2F8A4E6C0B3D7F1A9E5C2B8D4F6A0E3C7B1D95", Value(request, "token"));

  struct Case {
    int status;
    const char* body;
    const wchar_t* result;
  };
  // The user sees the server's info text, or an empty result when the object has none. Answers
  // without a usable object, and a 404 even with a good body, give the fixed failure text.
  const Case cases[] = {
      {200, R"({"info":"已收到"})", L"已收到"},
      {200, R"({"code":1})", L""},
      {200, "null", L"提交建议失败！"},
      {200, "", L"提交建议失败！"},
      {200, "<html>", L"提交建议失败！"},
      {404, R"({"info":"已收到"})", L"提交建议失败！"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.body);
    Script(kWeb, "/client_advice/clientAdvice.action", test.status, test.body);
    layer.SubmitAdvice(advice, result);
    EXPECT_EQ(test.result, result);
  }
}

TEST_F(Endpoints, PluginListReachesTheListenerForWaitersOnly) {
  NoticeRecorder recorder;
  layer.listener = &recorder;
  layer.RequestPluginList();
  ASSERT_EQ(1u, recorder.kinds.size());
  EXPECT_EQ(DT_PLUGIN_LIST_MSG, recorder.kinds[0]);
  EXPECT_EQ(L"获取插件信息！", recorder.labels[0]);
  EXPECT_EQ(1, recorder.pluginCount);  // the withdrawn one is left out
  const Json::Value request = LastRequest(kWeb, "/plugins/list.action");
  EXPECT_EQ("waiter.01", Value(request, "clientPin"));
  EXPECT_EQ("SID-7", Value(request, "clientsid"));

  // The count so far is the baseline: neither of the next two calls may add a request. Each breaks
  // one condition alone, first the waiter type with a session id set, then the session id with the
  // waiter type restored.
  const int asked = CountRequests(kWeb, "/plugins/list.action");
  layer.waiterType = 0;  // staff
  layer.RequestPluginList();
  layer.waiterType = 1;
  layer.SetSid("");
  layer.RequestPluginList();
  EXPECT_EQ(asked, CountRequests(kWeb, "/plugins/list.action"));

  // With a session id again the requests do go out, so it is the unusable answers that must keep
  // the listener from being called.
  layer.SetSid("SID");
  for (const char* body : {"null", "", "{broken"}) {
    Script(kWeb, "/plugins/list.action", 200, body);
    layer.RequestPluginList();
  }
  Script(kWeb, "/plugins/list.action", 404, "[]");
  layer.RequestPluginList();
  // Still just the notice from the first, good answer.
  EXPECT_EQ(1u, recorder.kinds.size());
}

// Granting and withdrawing use different paths and encodings. A grant's fields arrive as they
// were, while a withdrawal puts them in the query, with newPin encoded twice ("old.2" becomes
// "old%252E2") and the layer's own pin left plain.
TEST_F(Endpoints, SubAccountRight) {
  std::wstring result;
  layer.SubAccountRequest(L"新 客服.1", result, true);
  EXPECT_EQ(L"已授权新 客服.1", result);
  Json::Value request = LastRequest(kWeb, "/storeAccount/imAdd.action");
  EXPECT_EQ("SID-7", Value(request, "clientsid"));
  EXPECT_EQ("waiter.01", Value(request, "clientPin"));
  EXPECT_EQ("新 客服.1", Value(request, "newPin"));

  layer.SubAccountRequest(L"old.2", result, false);
  EXPECT_EQ(L"已取消old.2", result);
  request = LastRequest(kWeb, "/storeAccount/cancleAuthorize.action");
  EXPECT_EQ("sid=SID-7&newPin=old%252E2&clientPin=waiter.01", request["query"].asString());

  struct Case {
    bool add;
    int status;
    const char* body;
    const wchar_t* result;
  };
  // Other text from the server is percent-decoded and handed on as the result. "null", an empty
  // body or a 404 give a fixed failure text, which differs between granting and withdrawing.
  const Case cases[] = {
      {true, 200, "%E8%B4%A6%E5%8F%B7%E4%B8%8D%E5%AD%98%E5%9C%A8", L"账号不存在"},  // an error in its own words
      {true, 200, "null", L"添加失败！"},
      {true, 404, "", L"添加失败！"},
      {false, 200, "", L"取消客服权限失败！"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.body);
    Script(kWeb, test.add ? "/storeAccount/imAdd.action" : "/storeAccount/cancleAuthorize.action", test.status,
           test.body);
    layer.SubAccountRequest(L"x", result, test.add);
    EXPECT_EQ(test.result, result);
  }
}

}  // namespace
