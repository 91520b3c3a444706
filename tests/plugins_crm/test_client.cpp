// The CRM service client against the CRM service of tests/peers: paths,
// parameters, sign and agent; de-duplication; page replay; three workers;
// failure answers.
#include <gtest/gtest.h>

#include "windows.h"
#include "winhttp.h"

#include <chrono>
#include <mutex>

#include "CrmPeer.h"
#include "app/StringConvert.h"
#include "plugins/crm/CrmClient.h"
#include "plugins/crm/CrmSettings.h"

using crm_test::CrmPeer;

namespace {

struct Delivery {
  std::string response;
  int kind;
  std::wstring key;
  std::wstring pendingKey;
  DWORD thread;
};

// One lock guards the list because answers arrive on the client's worker threads while a test
// reads, and a replay arrives on the asking thread. Of returns copies in order of arrival, which
// is what lets tests index the first and second answer with [0] and [1].
class RecordingListener : public ICrmDataListener {
 public:
  void OnCrmData(const std::string& response, int kind, const std::wstring& key,
                 const std::wstring& pendingKey) override {
    std::lock_guard<std::mutex> lock(m_lock);
    m_deliveries.push_back({response, kind, key, pendingKey, GetCurrentThreadId()});
  }
  std::vector<Delivery> Of(int kind, const std::wstring& key) {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Delivery> out;
    for (const Delivery& d : m_deliveries) {
      if (d.kind == kind && d.key == key) out.push_back(d);
    }
    return out;
  }
  bool WaitFor(int kind, const std::wstring& key, size_t count, int timeoutMs = 10000) {
    return crm_test::WaitUntil([&] { return Of(kind, key).size() >= count; }, timeoutMs);
  }

 private:
  std::mutex m_lock;
  std::vector<Delivery> m_deliveries;
};

class CrmClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Speeds up the platform layer's time by 20, so a request deadline of 120 s passes in about 6
    // s. WaitUntil uses the steady clock and is not scaled by this call.
    platform::SetTimeScale(20.0);
    // The peer has to come first: its constructor loads the settings that hold its address, and
    // only then do the client's workers start.
    peer = new CrmPeer("127.0.0.120");
    listener = new RecordingListener();
    CCrmClient::Instance().Start(listener);
  }
  static void TearDownTestSuite() {
    // The workers keep running until the process ends: the listener stays.
    delete peer;
    peer = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(peer->Started());
    // Drops the answers the previous test scripted. The peer's record and the listener's list are
    // not cleared, so later tests compare with a count taken at their start or use keys of their
    // own.
    peer->Script("{}");
  }
  CCrmClient& client = CCrmClient::Instance();
  static CrmPeer* peer;
  static RecordingListener* listener;
};

CrmPeer* CrmClientTest::peer = nullptr;
RecordingListener* CrmClientTest::listener = nullptr;

}  // namespace

TEST_F(CrmClientTest, EveryKindSendsItsPathWithEncodedParametersSignAndAgent) {
  // Mixes a non-ASCII character, a blank and characters with a meaning in URLs, so a parameter
  // sent unencoded would reach the peer split or changed.
  const std::wstring odd = L"张 a&b=c+d%/?#~";
  client.QueryWorkNoByPin(odd);
  client.QueryPrivateQueueResult(odd, 7, 20);
  client.QueryEventSummaryResult();
  client.QueryCaseAndLog(odd, 2, L"E1");
  client.QueryWebMessage(L"Q4");
  client.QueryWebMessageDetail(L"1,2,3");
  client.QueryReWork(L"Q6", odd, 3, 10);
  client.SaveLogInfo({L"C7", L"E7", L"已联系客户，\n次日发货", 1, L"O7"});
  client.CloseAndSaveResult(L"C8", L"E8", 3, 11, -12);
  client.SetReaded(L"C9", 4);
  client.QueryLogs(L"O10");
  client.QryCasesByOrderId(L"O11");
  client.QryWosmaininfoByCaseid(L"C12");
  client.QrySubWosByMainid(L"M13");
  client.QryWosoperDetail(L"M14", L"W14");
  ASSERT_TRUE(peer->WaitForRequests("", 15));
  ASSERT_TRUE(listener->WaitFor(CRM_WOS_DETAIL, L"W14", 1));

  const std::string o = WideStringToUtf8(odd);
  std::map<std::string, std::map<std::string, std::string>> expected = {
      {"queryWorkNoByPin", {{"pin", o}}},
      {"queryPrivateQueueResult", {{"workNo", o}, {"pageIndex", "7"}, {"pageSize", "20"}}},
      {"queryEventSummaryResult", {}},
      {"queryCaseAndLog", {{"queryCode", o}, {"codeType", "2"}, {"employeeCode", "E1"}}},
      {"queryWebMessage", {{"queryCode", "Q4"}}},
      {"queryWebMessageDetail", {{"ids", "1,2,3"}}},
      {"queryReWork", {{"queryCode", "Q6"}, {"pin", o}, {"pageIndex", "3"}, {"pageSize", "10"}}},
      {"saveLogInfo",
       {{"caseID", "C7"}, {"employeeCode", "E7"}, {"content", "已联系客户，\n次日发货"}, {"synOrder", "1"}, {"orderId", "O7"}}},
      {"closeAndSaveResult",
       {{"caseID", "C8"}, {"employeeCode", "E8"}, {"operateType", "3"}, {"outlineOneId", "11"}, {"outlineTwoId", "-12"}}},
      {"setReaded", {{"caseId", "C9"}, {"tabId", "4"}}},
      {"queryLogs", {{"orderId", "O10"}}},
      {"qryCasesByOrderId", {{"orderId", "O11"}}},
      {"qryWosmaininfoByCaseid", {{"caseId", "C12"}}},
      {"qrySubWosByMainid", {{"mainId", "M13"}}},
      {"qryWosoperDetail", {{"mainId", "M14"}, {"wosId", "W14"}}},
  };
  // Walks the whole record, not just a part of it, and erases each action once it matched. A
  // repeated action therefore fails the count check, and one that was not sent is left over at the
  // end. This needs a record without requests of earlier tests, so the test has to run first in
  // its process.
  for (const Json::Value& request : peer->Requests()) {
    const std::string action = request["action"].asString();
    EXPECT_TRUE(request["ok"].asBool()) << action << ": " << request["errors"].toStyledString();
    ASSERT_TRUE(expected.count(action)) << action;
    std::map<std::string, std::string> params;
    for (const std::string& name : request["params"].getMemberNames()) params[name] = request["params"][name].asString();
    EXPECT_EQ(params, expected[action]) << action;
    expected.erase(action);
  }
  EXPECT_TRUE(expected.empty());

  // Keys and pending keys as the panel receives them.
  struct Key {
    // The pending key is the key with the kind's number appended: page "7" of kind 1 gives "71",
    // and "W14" of kind 14 gives "W1414". Keys join several arguments without a separator, as in
    // "C8", 11, -12 and "E8" giving "C811-12E8". The event summary has neither key.
    int kind;
    std::wstring key;
    std::wstring pendingKey;
  } keys[] = {
      {CRM_WORKNO, odd, odd + L"0"},           {CRM_PRIVATE_QUEUE, L"7", L"71"},
      {CRM_EVENT_SUMMARY, L"", L""},           {CRM_CASE_AND_LOG, odd + L"2", odd + L"23"},
      {CRM_REWORK, L"Q63", L"Q636"},           {CRM_SAVE_LOG, L"C7E7O7", L"C7E7O77"},
      {CRM_CLOSE_AND_SAVE, L"C811-12E8", L"C811-12E88"}, {CRM_SET_READED, L"C94", L"C949"},
      {CRM_WOS_DETAIL, L"W14", L"W1414"},
  };
  for (const Key& k : keys) {
    ASSERT_TRUE(listener->WaitFor(k.kind, k.key, 1)) << k.kind;
    EXPECT_EQ(listener->Of(k.kind, k.key)[0].pendingKey, k.pendingKey) << k.kind;
  }
}

TEST_F(CrmClientTest, AnIdenticalPendingRequestIsDroppedUntilTheAnswerWasHandled) {
  peer->Script(R"({"queryCaseAndLog":[{"delay":0.4,"json":{"success":1,"caseID":"D1"}}]})");
  const size_t before = peer->Requests("queryCaseAndLog").size();
  const size_t summaries = peer->Requests("queryEventSummaryResult").size();
  // The scripted delay keeps the first request pending while the second is made, so the second is
  // dropped. The answer's key is the query code followed by the code type: "D1" and 1 give "D11".
  client.QueryCaseAndLog(L"D1", 1, L"E");
  client.QueryCaseAndLog(L"D1", 1, L"E");
  ASSERT_TRUE(listener->WaitFor(CRM_CASE_AND_LOG, L"D11", 1));
  Sleep(6000);  // test time: a second answer would be here by now
  EXPECT_EQ(peer->Requests("queryCaseAndLog").size(), before + 1);
  EXPECT_EQ(listener->Of(CRM_CASE_AND_LOG, L"D11").size(), 1u);
  // Once handled, the same request goes out again; kind 2 is never held back.
  client.QueryCaseAndLog(L"D1", 1, L"E");
  client.QueryEventSummaryResult();
  client.QueryEventSummaryResult();
  ASSERT_TRUE(listener->WaitFor(CRM_CASE_AND_LOG, L"D11", 2));
  ASSERT_TRUE(peer->WaitForRequests("queryEventSummaryResult", summaries + 2));
}

TEST_F(CrmClientTest, KeysThatSpellTheSameTextAreStillDifferentRequests) {
  peer->Script(R"({"*":[{"delay":0.3}]})");
  // "ab1" of kind 0 and "ab" of kind 10 both give the pending key "ab10";
  // "12" + page 34 and "123" + page 4 both give the key "1234".
  client.QueryWorkNoByPin(L"ab1");
  client.QueryLogs(L"ab");
  client.QueryReWork(L"12", L"p", 34, 10);
  client.QueryReWork(L"123", L"p", 4, 10);
  // Both rework answers must arrive under the one key. If requests were told apart by their key
  // text alone, the second would be dropped as a duplicate and this wait would time out.
  ASSERT_TRUE(listener->WaitFor(CRM_REWORK, L"1234", 2));
  EXPECT_EQ(listener->Of(CRM_WORKNO, L"ab1")[0].pendingKey, L"ab10");
  ASSERT_TRUE(listener->WaitFor(CRM_QUERY_LOGS, L"ab", 1));
  EXPECT_EQ(listener->Of(CRM_QUERY_LOGS, L"ab")[0].pendingKey, L"ab10");
}

TEST_F(CrmClientTest, AKnownQueuePageIsReplayedAtOnceOnTheAskingThread) {
  peer->Script(R"({"queryPrivateQueueResult":[{"json":{"success":1,"totalPage":5}},
                                              {"delay":0.5,"json":{"success":1,"totalPage":6}}]})");
  client.QueryPrivateQueueResult(L"W", 3, 20);
  ASSERT_TRUE(listener->WaitFor(CRM_PRIVATE_QUEUE, L"3", 1));
  const std::string first = listener->Of(CRM_PRIVATE_QUEUE, L"3")[0].response;
  Sleep(100);  // the page is stored once the listener returned
  client.QueryPrivateQueueResult(L"W", 3, 20);
  // Replayed before the call returned, with empty keys, on this thread.
  std::vector<Delivery> replays = listener->Of(CRM_PRIVATE_QUEUE, L"");
  ASSERT_EQ(replays.size(), 1u);
  EXPECT_EQ(replays[0].response, first);
  EXPECT_EQ(replays[0].pendingKey, L"");
  EXPECT_EQ(replays[0].thread, GetCurrentThreadId());
  // The replay does not stand in for the request: the call also asks the service, and the fresh
  // answer arrives later under the key "3" with the new page total.
  ASSERT_TRUE(listener->WaitFor(CRM_PRIVATE_QUEUE, L"3", 2));
  EXPECT_NE(listener->Of(CRM_PRIVATE_QUEUE, L"3")[1].response.find("\"totalPage\": 6"), std::string::npos);
  // A page never delivered is not replayed; reworks pages are not either.
  client.QueryReWork(L"R", L"p", 3, 10);
  // Page 4 has not been delivered yet, and the rework request for page 3 must not bring back the
  // stored queue page 3, so the count of empty-key deliveries stays at one.
  client.QueryPrivateQueueResult(L"W", 4, 20);
  EXPECT_EQ(listener->Of(CRM_PRIVATE_QUEUE, L"").size(), 1u);
  ASSERT_TRUE(listener->WaitFor(CRM_PRIVATE_QUEUE, L"4", 1));
}

TEST_F(CrmClientTest, ASlowServiceNeverHasMoreThanThreeRequestsInFlight) {
  peer->Script(R"({"queryLogs":[{"delay":0.5}]})");
  const size_t before = peer->Requests("queryLogs").size();
  for (int i = 0; i < 8; ++i) client.QueryLogs(L"S" + std::to_wstring(i));
  for (int i = 0; i < 8; ++i) ASSERT_TRUE(listener->WaitFor(CRM_QUERY_LOGS, L"S" + std::to_wstring(i), 1, 20000));
  const std::vector<Json::Value> requests = peer->Requests("queryLogs");
  ASSERT_EQ(requests.size(), before + 8);
  int most = 0;
  // The record only grows, so the requests from index `before` on are this test's. The peer notes
  // with each request how many it was handling.
  for (size_t i = before; i < requests.size(); ++i) most = std::max(most, requests[i]["in_flight"].asInt());
  // Checks for exactly three, not at most three: eight requests of half a second keep all the
  // workers busy, so a lower peak would mean that they do not run in parallel.
  EXPECT_EQ(most, 3);
}

TEST_F(CrmClientTest, FailuresBecomeTheFailureAnswerAndBodiesPassWhateverTheStatus) {
  peer->Script(R"({"queryWebMessage":[{"body":""}],"qryCasesByOrderId":[{"status":500,"body":"{\"success\":1}"}],
                   "qrySubWosByMainid":[{"drop":true}]})");
  client.QueryWebMessage(L"F1");
  client.QryCasesByOrderId(L"F2");
  client.QrySubWosByMainid(L"F3");
  ASSERT_TRUE(listener->WaitFor(CRM_WEB_MESSAGE, L"F1", 1));
  ASSERT_TRUE(listener->WaitFor(CRM_CASES_BY_ORDER, L"F2", 1));
  ASSERT_TRUE(listener->WaitFor(CRM_WOS_SUB, L"F3", 1));
  // An empty body counts as a failure with code 0, while the body sent with status 500 reaches the
  // listener unchanged.
  EXPECT_EQ(listener->Of(CRM_WEB_MESSAGE, L"F1")[0].response, "{\"errorMsg\":\"http err,code:0\",\"success\":0}\n");
  EXPECT_EQ(listener->Of(CRM_CASES_BY_ORDER, L"F2")[0].response, "{\"success\":1}");
  // A dropped connection: the failure answer with the system's code.
  const std::string dropped = listener->Of(CRM_WOS_SUB, L"F3")[0].response;
  // The code is not fixed here, so it is read back from the text. stoul stops at the first
  // character after the digits, and the text rebuilt from that number must equal the whole answer.
  const size_t code = dropped.find("code:");
  ASSERT_NE(code, std::string::npos) << dropped;
  EXPECT_EQ(dropped, CCrmClient::FailureText(std::stoul(dropped.substr(code + 5)))) << dropped;
}

TEST_F(CrmClientTest, AnUnreachableHostGivesTheSystemErrorCode) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir.file("Tolvane.settings"), "CrmServiceHost=127.0.0.129\n");
  setenv("VANTREL_CRM_SETTINGS", dir.file("Tolvane.settings").c_str(), 1);
  CrmSettings::Reload();
  client.QueryLogs(L"U1");
  // Kept in a variable and asserted only after the shared settings are back. An ASSERT at this
  // point would leave the test early, and the tests after it would still talk to the unreachable
  // address.
  const bool delivered = listener->WaitFor(CRM_QUERY_LOGS, L"U1", 1);
  setenv("VANTREL_CRM_SETTINGS", peer->Dir().file("Tolvane.settings").c_str(), 1);
  CrmSettings::Reload();
  ASSERT_TRUE(delivered);
  EXPECT_EQ(listener->Of(CRM_QUERY_LOGS, L"U1")[0].response,
            CCrmClient::FailureText(ERROR_WINHTTP_CANNOT_CONNECT));
}

// A huge answer is dropped, and a server sending a byte at a time holds a
// worker only until the request's deadline (120 s, a few seconds here):
// three of them leave the queue moving.
TEST_F(CrmClientTest, AnswersAndSlowServersAreBounded) {
  const std::string settings = peer->Dir().file("Tolvane.settings");
  const std::string before = testsupport::ReadFile(settings);
  // The limit of 1048576 bytes lies below the 3000000 bytes of padding in the scripted log answer,
  // so that answer has to be given up while it is being read.
  testsupport::WriteFile(settings, before + "CrmMaxAnswerBytes=1048576\nCrmRequestDeadlineSeconds=120\n");
  CrmSettings::Reload();
  peer->Script(R"({"qryCasesByOrderId": [{"drip": 1.0, "pad": 200}], "queryLogs": [{"pad": 3000000}]})");
  const auto start = std::chrono::steady_clock::now();
  for (const wchar_t* order : {L"D1", L"D2", L"D3"}) client.QryCasesByOrderId(order);
  // Waits until the three slow requests hold all three workers. The log request queued next can
  // then start only when a deadline frees a worker, which is what `waited` measures.
  ASSERT_TRUE(peer->WaitForRequests("qryCasesByOrderId", 3));
  client.QueryLogs(L"Huge");
  const bool huge = listener->WaitFor(CRM_QUERY_LOGS, L"Huge", 1, 60000);
  const auto waited = std::chrono::steady_clock::now() - start;
  bool dripped = true;
  // WaitFor stands before the && so that it runs for each order even after one has failed; no slow
  // request is then left running when the settings change back.
  for (const wchar_t* order : {L"D1", L"D2", L"D3"}) dripped = listener->WaitFor(CRM_CASES_BY_ORDER, order, 1) && dripped;
  // The old settings return before the first ASSERT, so a failure here does not pass the small
  // limit on to other tests.
  testsupport::WriteFile(settings, before);
  CrmSettings::Reload();
  ASSERT_TRUE(huge && dripped);
  EXPECT_LT(waited, std::chrono::seconds(30));
  EXPECT_EQ(listener->Of(CRM_QUERY_LOGS, L"Huge")[0].response, CCrmClient::FailureText(ERROR_NOT_ENOUGH_MEMORY));
  for (const wchar_t* order : {L"D1", L"D2", L"D3"})
    EXPECT_EQ(listener->Of(CRM_CASES_BY_ORDER, order)[0].response, CCrmClient::FailureText(ERROR_WINHTTP_TIMEOUT));
}
