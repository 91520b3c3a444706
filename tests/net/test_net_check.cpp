// The network check against the chat-server role (127.0.0.21, the hosts it
// tests; 127.0.0.19 refuses) and the chat_http role (127.0.0.20:80: server
// list and tracker): the
// result file across days, the report of an earlier day, one check per
// machine and the server-list merge. Each test runs in its own copy of the
// program (own CommonConfig.ini, Documents and named mutex).
#include <wininet.h>

#include <ctime>

#include <gtest/gtest.h>

#include "ChatPeer.h"
#include "HttpPeer.h"
#include "app/StringConvert.h"
#include "net/NetLayerInterface.h"
#include "net/NetStateChecker.h"
#include "net/NetworkMgmt.h"
#include "tests/app/OwnFolder.h"

using namespace nettest;

namespace {

const std::string kHttp = "127.0.0.20";
const std::string kChat = "127.0.0.21";
const std::string kRefusing = "127.0.0.19";  // nothing listens on 6180 there
// Answers; refuses; does not resolve; answers again.
const std::string kBuiltInHosts = kChat + "|" + kRefusing + "|no-such-host.invalid|" + kChat;

// Uses local time and the same year-month-day form as the stored UpdateTime, with which it is
// compared as text.
std::string Yesterday() {
  time_t now = time(nullptr) - 24 * 3600;
  tm local{};
  localtime_r(&now, &local);
  // The formatted date takes 10 characters and a terminator.
  char text[16];
  strftime(text, sizeof(text), "%Y-%m-%d", &local);
  return text;
}

// The suite setup runs in the parent program and again in the copy that a test runs in. The parent
// starts the two peers and keeps them for the whole suite, while a copy talks to the same
// addresses. State held by a peer therefore outlasts a single test, whereas settings, files and
// overrides made in a copy end with it.
class NetCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new testsupport::TempDir;
    PointSettingsAt(*dir, kHttp, kHttp, kBuiltInHosts);
    // The check's machine-wide mutex, in a runtime folder of this run's own.
    setenv("XDG_RUNTIME_DIR", dir->path().c_str(), 1);
    // A copy stops here: the parent's peers already hold these addresses, and a second set could
    // not listen on them.
    if (getenv("VANTREL_TEST_COPY")) {
      setenv("VANTREL_DOCUMENTS", dir->path().c_str(), 1);
      // Makes the result independent of whether the machine running the tests has a network.
      platform::SetConnectedStateOverride(1);
      return;
    }
    http = new testsupport::ChildProcess;
    // These two hosts are the server list handed out by the peer; the merge test at the end looks
    // for both.
    ASSERT_TRUE(StartHttpRole(*http, kHttp, {"--hosts", "127.0.0.21|127.0.0.20"}));
    chat = new testsupport::ChildProcess;
    ASSERT_TRUE(StartChatServer(*chat, kChat, nullptr));
  }
  static void TearDownTestSuite() {
    // In a copy the two peers were never created, and deleting a null pointer does nothing.
    delete http;
    delete chat;
    delete dir;
  }
  // Silence is a state of the shared chat peer, so it is switched off before a test in case an
  // earlier one left it on.
  void SetUp() override { Control(kChat, R"({"cmd":"silent","on":false})"); }

  // Builds a day that has not been reported yet. Hosts, attempts and successes belong together by
  // index, but the lists may differ in length; some tests pass short ones on purpose.
  static CNetCheckResult Stored(const std::string& date, std::vector<std::string> hosts, std::vector<int> attempts,
                                std::vector<int> successes) {
    CNetCheckResult result;
    result.UpdateTime = date;
    result.IsSend = "false";
    result.hosts = std::move(hosts);
    result.attempts = std::move(attempts);
    result.successes = std::move(successes);
    return result;
  }
  static std::string ResultFile() {
    return platform::NativePath(GetNetStateCheckFolder() + L"\\ServerStateCheckResult.xml");
  }

  static testsupport::TempDir* dir;
  static testsupport::ChildProcess* http;
  static testsupport::ChildProcess* chat;
};
testsupport::TempDir* NetCheck::dir = nullptr;
testsupport::ChildProcess* NetCheck::http = nullptr;
testsupport::ChildProcess* NetCheck::chat = nullptr;

TEST_F(NetCheck, AFirstPassCountsEveryBuiltInHostAndWritesTheFile) {
  if (!owntest::InOwnFolder()) return;
  CNetLayerInterface layer;
  CNetStateChecker checker;
  // StartNetCheck prepares the checker (hosts and starting counts) and claims the machine-wide
  // check; RunNetCheck then tries the hosts and writes the file. The tests of a full check need
  // both, in this order.
  ASSERT_TRUE(layer.StartNetCheck(checker));
  layer.RunNetCheck(checker);

  CNetCheckResult stored;
  ASSERT_TRUE(stored.Load());
  EXPECT_EQ(GetTodayString(), stored.UpdateTime);
  EXPECT_EQ("false", stored.IsSend);
  // The chat host is listed twice and stays so: entries are matched by index and not by name, so
  // duplicates keep counts of their own.
  EXPECT_EQ((std::vector<std::string>{kChat, kRefusing, "no-such-host.invalid", kChat}), stored.hosts);
  EXPECT_EQ((std::vector<int>{1, 1, 1, 1}), stored.attempts);
  // An attempt is counted for a host that refuses and for one that does not resolve; just the two
  // entries of the answering host have a success.
  EXPECT_EQ((std::vector<int>{1, 0, 0, 1}), stored.successes);
  // The file as the printer writes it: no declaration, no byte-order mark.
  const std::string text = testsupport::ReadFile(ResultFile());
  EXPECT_EQ(0u, text.find("<ServerConnectCheckResult UpdateTime=\"" + GetTodayString() + "\" IsSend=\"false\">"));
  EXPECT_NE(std::string::npos, text.find("<ServerHost>\n        <Host>127.0.0.21</Host>\n        <TotaleCount>1"));

  // The test line: a server-family "reconnect" of a made-up client.
  const Json::Value state = Control(kChat, R"({"cmd":"state"})");
  Json::Value line;
  // The chat peer keeps the lines it received from other tests too, so the last one is taken as
  // the one sent by this check.
  ASSERT_TRUE(JsonRule::Parse(state["verifications"][state["verifications"].size() - 1].asString(), line));
  EXPECT_EQ("reconnect", line["type"].asString());
  EXPECT_EQ("client_net_check_pin", line["from"].asString());
  EXPECT_EQ("client_net_check_sid", line["sid"].asString());
  EXPECT_EQ("server", line["to"].asString());
  EXPECT_TRUE(line["data"].isNull());
  // With no stored result of an earlier day there is nothing to report.
  EXPECT_EQ(0, CountRequests(kHttp, "/tracker/addTrackerInfo.action"));
}

TEST_F(NetCheck, TheSameDayGoesOnWithTheStoredHostsAndCounts) {
  if (!owntest::InOwnFolder()) return;
  // Three hosts but two success counts. The missing one starts at zero, so after one pass the
  // attempts go from 5, 2, 1 to 6, 3, 2 and the successes from 4, 0 to 5, 0, 0.
  ASSERT_TRUE(Stored(GetTodayString(), {kChat, kRefusing, "x.invalid"}, {5, 2, 1}, {4, 0}).Save());
  CNetLayerInterface layer;
  CNetStateChecker checker;
  ASSERT_TRUE(layer.StartNetCheck(checker));
  // The stored list replaces the built-in one, otherwise the stored counts would be added to the
  // wrong hosts.
  EXPECT_EQ((std::vector<std::string>{kChat, kRefusing, "x.invalid"}), checker.Hosts());
  layer.RunNetCheck(checker);
  EXPECT_EQ((std::vector<int>{6, 3, 2}), checker.Attempts());
  EXPECT_EQ((std::vector<int>{5, 0, 0}), checker.Successes());
  EXPECT_EQ(0, CountRequests(kHttp, "/tracker/addTrackerInfo.action"));
}

TEST_F(NetCheck, AnEarlierDayIsReportedOnceAndCountingStartsAgain) {
  if (!owntest::InOwnFolder()) return;
  ASSERT_TRUE(Stored(Yesterday(), {kChat, "x.invalid"}, {4, 3}, {3, 0}).Save());
  CNetLayerInterface layer;
  layer.SetPin("waiter.01");
  CNetStateChecker checker;
  ASSERT_TRUE(layer.StartNetCheck(checker));
  // The report has already gone out when StartNetCheck returns, before a host has been tried.
  const Json::Value request = LastRequest(kHttp, "/tracker/addTrackerInfo.action");
  ASSERT_FALSE(request.isNull());
  EXPECT_EQ("A4C7E1B9D3F6A2C8E5B0D7F1A3C9E6B2D8F4A0C5E7B1D9F3", request["values"]["token"].asString());
  Json::Value stats;
  ASSERT_TRUE(JsonRule::Parse(request["values"]["trakcerInfo"].asString(), stats));
  // The pin is percent-encoded twice: "." becomes "%2E", and then its "%" becomes "%25".
  EXPECT_EQ("waiter%252E01", stats["pin"].asString());
  // Failures are attempts minus successes: 4 - 3 = 1 and 3 - 0 = 3. The first five characters are
  // compared because the writer ends its text with a newline.
  EXPECT_EQ("[1,3]", JsonRule::Write(stats["failNum"]).substr(0, 5));
  EXPECT_EQ("[3,0]", JsonRule::Write(stats["sucesssNum"]).substr(0, 5));
  EXPECT_EQ(kChat, stats["serverChat"][0].asString());

  layer.RunNetCheck(checker);
  CNetCheckResult stored;
  ASSERT_TRUE(stored.Load());
  EXPECT_EQ(GetTodayString(), stored.UpdateTime);
  // Neither the two old hosts nor their counts are carried over; the four built-in hosts start
  // from zero.
  EXPECT_EQ((std::vector<int>{1, 1, 1, 1}), stored.attempts);
  // Still one: running the check does not send the report again.
  EXPECT_EQ(1, CountRequests(kHttp, "/tracker/addTrackerInfo.action"));
}

TEST_F(NetCheck, OneCheckPerMachine) {
  if (!owntest::InOwnFolder()) return;
  CNetLayerInterface first, second;
  CNetStateChecker checker;
  ASSERT_TRUE(first.StartNetCheck(checker));
  EXPECT_NE(nullptr, first.netCheckMutex);
  // `first` is still in scope and holds the named mutex, which is what turns the second one away.
  EXPECT_FALSE(second.StartNetCheck(checker));
  EXPECT_EQ(nullptr, second.netCheckMutex);
  EXPECT_FALSE(second.netCheckStarted);
}

TEST_F(NetCheck, OfflineSkipsTheCheck) {
  if (!owntest::InOwnFolder()) return;
  // Overrides the connected state set by the suite setup. It ends with this copy of the program,
  // so nothing has to restore it.
  platform::SetConnectedStateOverride(0);
  CNetLayerInterface layer;
  CNetStateChecker checker;
  layer.RunNetCheck(checker);
  CNetCheckResult stored;
  EXPECT_FALSE(stored.Load());
  // The checker knows its four built-in hosts without StartNetCheck. Being offline is not counted
  // as an attempt, so a day without a network does not look like a day of failures.
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), checker.Attempts());
}

TEST_F(NetCheck, AHostThatAcceptsButNeverAnswersCountsAsFailed) {
  if (!owntest::InOwnFolder()) return;
  platform::SetTimeScale(20);
  Control(kChat, R"({"cmd":"silent","on":true})");
  CNetStateChecker checker;
  // The checker is driven directly here, without the interface, so the test has to supply the line
  // to send.
  checker.SetTestLine(BuildNetCheckLine("2026-01-01 00:00:00"));
  checker.RunCheck();
  // Accepting the connection is not enough for a success; the host has to answer the test line.
  EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), checker.Successes());
  EXPECT_EQ((std::vector<int>{1, 1, 1, 1}), checker.Attempts());
}

TEST_F(NetCheck, ResultFileIsReadByPosition) {
  if (!owntest::InOwnFolder()) return;
  testsupport::WriteFile(ResultFile(),
                         "<ServerConnectCheckResult IsSend=\"false\" UpdateTime=\"2026-01-01\">"
                         "<ServerHost><Host>a.test</Host><TotaleCount>3</TotaleCount><Other>9</Other>"
                         "<SuccessCount>2</SuccessCount></ServerHost>"
                         "<ServerHost><Host></Host><TotaleCount>x</TotaleCount></ServerHost>"
                         "</ServerConnectCheckResult>");
  CNetCheckResult stored;
  ASSERT_TRUE(stored.Load());
  // The attributes are taken in the order they stand in, whatever their names. Here IsSend comes
  // first, so its "false" lands in UpdateTime and the date lands in IsSend.
  EXPECT_EQ("false", stored.UpdateTime);
  EXPECT_EQ("2026-01-01", stored.IsSend);
  EXPECT_EQ((std::vector<std::string>{"a.test", ""}), stored.hosts);
  EXPECT_EQ((std::vector<int>{3, 0}), stored.attempts);
  // The additional element before SuccessCount does not shift the value, which is still read as 2.
  // The second host has no SuccessCount and adds no entry, leaving this list shorter than the
  // others, while its unreadable attempt count above became 0.
  EXPECT_EQ((std::vector<int>{2}), stored.successes);

  // Neither reported nor continued: IsSend is not "false".
  CNetLayerInterface layer;
  CNetStateChecker checker;
  ASSERT_TRUE(layer.StartNetCheck(checker));
  EXPECT_EQ(4u, checker.Hosts().size());

  testsupport::WriteFile(ResultFile(), "<ServerConnectCheckResult");
  CNetCheckResult broken;
  EXPECT_FALSE(broken.Load());
  EXPECT_TRUE(broken.hosts.empty());
}

TEST_F(NetCheck, StatisticsOfAStoredDay) {
  struct Case {
    CNetCheckResult stored;
    const char* json;
  };
  // Without hosts the three lists are left out and the pin remains. With attempts 5, 2 and
  // successes 5, 1 the failures are 0 and 1. In the last case the first host has 4 - 0 = 4
  // failures and the second, with no counts at all, has 0.
  const Case cases[] = {
      {Stored("d", {}, {}, {}), "{\"pin\":\"a%252Eb\"}\n"},
      {Stored("d", {"h1", "h2"}, {5, 2}, {5, 1}),
       "{\"failNum\":[0,1],\"pin\":\"a%252Eb\",\"serverChat\":[\"h1\",\"h2\"],\"sucesssNum\":[5,1]}\n"},
      // Counts missing for a host count as zero.
      {Stored("d", {"h1", "h2"}, {4}, {}),
       "{\"failNum\":[4,0],\"pin\":\"a%252Eb\",\"serverChat\":[\"h1\",\"h2\"],\"sucesssNum\":[0,0]}\n"},
  };
  for (const Case& test : cases) EXPECT_EQ(test.json, CNetLayerInterface::BuildConnectStats("a.b", test.stored));
}

TEST_F(NetCheck, AFreshServerListIsMergedIntoTheLiveConnection) {
  if (!owntest::InOwnFolder()) return;
  CNetLayerInterface layer;
  layer.ReplaceConnection(new CNetworkMgmt(&layer));
  // The lock covers both the `connection` pointer and the host list behind it, so it is taken for
  // each access here.
  EnterCriticalSection(&layer.socketLock);
  layer.connection->Connection()->SetHostList({"old.test"});
  LeaveCriticalSection(&layer.socketLock);

  layer.RefreshAndMergeServerList();
  EnterCriticalSection(&layer.socketLock);
  const std::vector<std::string> hosts = layer.connection->Connection()->Hosts();
  LeaveCriticalSection(&layer.socketLock);
  // Looks for the hosts anywhere in the list; their order is left open.
  EXPECT_NE(std::find(hosts.begin(), hosts.end(), kChat), hosts.end());
  EXPECT_NE(std::find(hosts.begin(), hosts.end(), kHttp), hosts.end());

  // A failed refresh changes nothing.
  Script(kHttp, "/domainList.action", 500, "");
  layer.RefreshAndMergeServerList();
  // Other tests use the same HTTP peer, so the scripted failure must not stay in place.
  Script(kHttp, "", 0, "");
  EnterCriticalSection(&layer.socketLock);
  EXPECT_EQ(hosts, layer.connection->Connection()->Hosts());
  LeaveCriticalSection(&layer.socketLock);
}

}  // namespace
