// Fetching history from the server: the requests as the chat-server role on
// 127.0.32.1 receives them, and the server's answers (in the wire form the
// network layer reads) going through the layer's receive worker, the data
// centre and the history store back to the open message manager.
#include <gtest/gtest.h>

#include <mutex>

#include "HistoryFixture.h"
#include "localdb/HistoryChatRecord.h"
#include "tests/net/test_send_support.h"
#include "ui/main/ListNode.h"
#include "ui/replies/DlgMsgManager.h"

using namespace historytest;

namespace {

// A loopback address of its own, used for starting the server, for connecting and for reading back
// the lines it received, so the three must agree.
const std::string kServer = "127.0.32.1";
const std::string kSid = "sid-0001";

// Fixture that puts the real network layer between the message manager and a chat server running
// as a child process. Requests are read from what that server logged; answers are not sent by it
// but fed into the layer by Answer(), so a test decides when each one arrives.
class HistorySync : public HistoryStoreTest {
 protected:
  static void SetUpTestSuite() {
    server_ = new testsupport::ChildProcess;
    // One server serves the whole suite, so its log keeps growing from test to test. That is why
    // each test counts from mark_ instead of from the start.
    ASSERT_TRUE(nettest::StartChatServer(*server_, kServer, nullptr));
  }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    HistoryStoreTest::SetUp();
    CNetLayerInterface& layer = Layer();
    // Without the data centre as listener, the answers would be received but would never reach the
    // store or the window.
    layer.listener = &CDataCenter::Instance();
    ASSERT_TRUE(sendtest::Connect(layer, recorder_, kServer));
    layer.SetPin(WideStringToUtf8(kOwn));
    layer.SetSid(kSid);
    // The flag is written under the layer's own lock, as it belongs to an object that works with
    // threads of its own.
    EnterCriticalSection(&layer.loggedOutLock);
    layer.loggedOut = false;
    LeaveCriticalSection(&layer.loggedOutLock);
    // Taken last, so lines sent while connecting do not count as requests of the test.
    mark_ = sendtest::LineCount(kServer);
  }
  void TearDown() override {
    HistoryStoreTest::TearDown();
    // The layer is one shared instance. The listener and the connection set in SetUp are taken off
    // again, or the next test would start with them.
    Layer().listener = nullptr;
    Layer().ReplaceConnection(nullptr);
  }
  static CNetLayerInterface& Layer() { return CNetLayerInterface::Instance(); }

  void Open(const std::wstring& key, int type) {
    // The window is created on the UI thread. The wait and the idle run after it let the selection
    // and the messages it raises finish before a test looks at anything.
    ui->Run([&] { OpenMsgManager(key, -1, type); });
    ASSERT_TRUE(ui->WaitFor([] { return CDlgMsgManager::Current() != nullptr; }));
    ui->RunUntilIdle();
    pm = ui->Get<Trostel::CPaintManagerUI*>([] { return &CDlgMsgManager::Current()->GetPaintManager(); });
  }
  // What reached the server since the last look, as "type:member".
  std::vector<std::string> Requests(const char* member) {
    std::vector<std::string> seen;
    for (const Json::Value& line : sendtest::SentSince(Layer(), kServer, mark_)) {
      const std::string type = line["type"].asString();
      // rfind with position 0 is a prefix test: other traffic on the connection, whatever its
      // type, is left out.
      if (type.rfind("msg_manager", 0) == 0) seen.push_back(type + ":" + line["data"][member].asString());
    }
    // Moving the mark makes a call consume what it returns: the same request is not seen twice,
    // and an empty result means nothing new was sent.
    mark_ = sendtest::LineCount(kServer);
    return seen;
  }
  // A server answer as it arrives on the connection.
  void Answer(const std::string& type, const Json::Value& data) {
    Json::Value envelope;
    envelope["msg_id"] = "";
    envelope["type"] = type;
    envelope["from"] = "server";
    envelope["to"] = WideStringToUtf8(kOwn);
    envelope["sid"] = kSid;
    envelope["datetime"] = "2026-12-18 12:00:00";
    envelope["data"] = data;
    // The envelope goes in as a written line, not as a parsed object, so the layer's own parsing
    // is part of the path under test.
    Layer().PushRecvLine(JsonRule::Write(envelope));
    Layer().FlushRecvLines();
  }
  std::wstring Tip() {
    // A hidden tip gets a text of its own, so it can't be mistaken for a visible tip that is
    // empty.
    return Visible(pm, L"tipLayout") ? Text(pm, L"lblTip") : L"<hidden>";
  }

  static testsupport::ChildProcess* server_;
  nettest::Recorder recorder_;
  size_t mark_ = 0;
  Trostel::CPaintManagerUI* pm = nullptr;
};
testsupport::ChildProcess* HistorySync::server_ = nullptr;

// Builds a successful list answer (code 1) for one kind: 1 for customers, 2 for colleagues.
Json::Value List(int kind, std::vector<std::string> pins) {
  Json::Value data;
  data["code"] = 1;
  data["cType"] = kind;
  data["index"] = 1;
  data["pageSize"] = 200;
  // Made an array before the loop, so that an empty pin list would still be sent as [] and not as
  // null.
  data["data"] = Json::Value(Json::arrayValue);
  for (const std::string& pin : pins) data["data"].append(pin);
  return data;
}

}  // namespace

// The second request is driven by the first answer: cType 2 goes out once the customers have
// arrived, and the tip appears after the colleagues. The empty request list at the end shows that
// the chain stops there.
TEST_F(HistorySync, TheListButtonAsksForCustomersThenColleaguesAndRebuildsTheTree) {
  Open(L"", 0);
  ASSERT_TRUE(ui->Click(pm, L"btnSyncList"));
  ui->RunUntilIdle();
  EXPECT_EQ(Requests("cType"), (std::vector<std::string>{"msg_manager_syc_list:1"}));
  Answer("msg_manager_syc_list", List(1, {"srv_customer"}));
  // Polling with Requests() works because a poll that comes too early consumes nothing; the one
  // that finds the request ends the wait.
  ASSERT_TRUE(ui->WaitFor([&] { return Requests("cType") == std::vector<std::string>{"msg_manager_syc_list:2"}; }));
  EXPECT_EQ(Tip(), L"<hidden>");
  Answer("msg_manager_syc_list", List(2, {"srv_colleague"}));
  ASSERT_TRUE(ui->WaitFor([&] { return Tip() == L"同步历史聊天列表完成！"; }));
  auto keys = ui->Get<std::map<std::wstring, int>>([] {
    std::map<std::wstring, int> kinds;
    for (const auto& entry : CDlgMsgManager::Current()->KeyMap()) kinds[entry.first] = entry.second->data().num2;
    return kinds;
  });
  // operator[] gives 0 for a missing key, so a leaf that was not built fails here as kind 0.
  EXPECT_EQ(keys[L"srv_customer"], 1);
  EXPECT_EQ(keys[L"srv_colleague"], 2);
  EXPECT_TRUE(Requests("cType").empty());
}

TEST_F(HistorySync, OpeningOnACustomerFetchesAndShowsItsServerHistory) {
  // The pin is put into the fetched list first, so that the tree has a leaf for the opening to
  // select.
  ASSERT_EQ(LocalDAL::CHistoryChatRecord::SyncPin({"buyer_ab"}, 1), 0);
  Open(L"buyer_ab", 0);
  // The selection asks once, the raised "btnSync" once more.
  EXPECT_EQ(Requests("toPin"),
            (std::vector<std::string>{"msg_manager_syn_msg:buyer_ab", "msg_manager_syn_msg:buyer_ab"}));
  EXPECT_TRUE(ui->Get<bool>([&] { return static_cast<Trostel::COptionUI*>(pm->FindControl(L"opServerMsg"))->IsSelected(); }));
  Json::Value data;
  data["code"] = 1;
  data["mType"] = 1;
  data["toPin"] = "buyer_ab";
  Json::Value record;
  // The server sends the text with its entities escaped; the view below must show the plain angle
  // brackets.
  record["content"] = "服务器上的&lt;记录&gt;";
  record["created"] = "2026-12-01 10:00:00";
  record["waiter"] = WideStringToUtf8(kOwn);
  record["customer"] = "buyer_ab";
  record["servicesend"] = 0;
  record["channel"] = 1;
  data["data"].append(record);
  // append() stored a copy, so the same object can be changed for the second record. It keeps
  // waiter, customer and channel from the first.
  record["content"] = "已为您处理";
  record["created"] = "2026-12-01 10:01:00";
  // With servicesend 1 the record counts as sent by the waiter, so its heading carries the own
  // name and not the customer's.
  record["servicesend"] = 1;
  data["data"].append(record);
  Answer("msg_manager_syn_msg", data);
  ASSERT_TRUE(ui->WaitFor([&] { return Tip() == L"同步消息完成！"; })) << WideStringToUtf8(Tip());
  const std::wstring view = Text(pm, L"msgshow");
  EXPECT_NE(view.find(L"服务器上的<记录>"), std::wstring::npos) << WideStringToUtf8(view);
  EXPECT_NE(view.find(std::wstring(kOwn) + L"\t2026-12-01 10:01:00"), std::wstring::npos);
}

TEST_F(HistorySync, ARefusalsTextShowsInTheTipLine) {
  Open(L"", 0);
  ASSERT_TRUE(ui->Click(pm, L"btnSyncList"));
  ui->RunUntilIdle();
  Json::Value refused;
  refused["code"] = 0;
  // In a refusal (code 0) "data" is the text itself, not a list, and it reaches the tip unchanged.
  refused["data"] = "请求过于频繁";
  Answer("msg_manager_syc_list", refused);
  EXPECT_TRUE(ui->WaitFor([&] { return Tip() == L"请求过于频繁"; })) << WideStringToUtf8(Tip());
}
