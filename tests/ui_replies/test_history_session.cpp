// The message manager behind a real session: a login against the chat-server
// and chat_http roles on 127.0.32.2 (127.0.32.3 is the server list's dead
// entry), the server seeded with a history; "btnSyncList" asks for the
// customers and then the colleagues and rebuilds the tree once, opening on
// a customer fetches and shows its server history, and a refusal's text
// shows in the tip line. Runs in a fresh copy of this program, since the
// network layer is a process-wide singleton.
#include "tests/net/test_session_fixture.h"

#include "UiHarness.h"
#include "app/LocalFileManage.h"
#include "datacenter/DataCenter.h"
#include "localdb/DBBuilder.h"
#include "localdb/HistoryChatRecord.h"
#include "ui/main/ListNode.h"
#include "ui/replies/DlgMsgManager.h"

using namespace sessiontest;

namespace {

class HistorySession : public SessionTest {
 protected:
  static void SetUpTestSuite() {
    sessionAddress = "127.0.32.2";
    spareHost = "127.0.32.3";
    SessionTest::SetUpTestSuite();
  }

  void OpenWindows() {
    setenv("VANTREL_PROTECT_KEY_FILE", dir->file("protect.key").c_str(), 1);
    SetUserFolderName(Utf8ToWide(kAccount));
    LocalDAL::CDBBuilder::SetAccountTypeSource([] { return 1; });
    CDataCenter& center = CDataCenter::Instance();
    {
      std::lock_guard<std::mutex> guard(center.dataLock);
      center.accountPin = Utf8ToWide(kAccount);
    }
    layer().listener = &center;
    Trostel::CPaintManagerUI::SetInstancePath((Utf8ToWide(testsupport::SourceDir()) + L"/").c_str());
    ui = std::make_unique<trostel_test::UiHarness>();
  }
  void Open(const std::wstring& key) {
    ui->Run([&] { OpenMsgManager(key, -1, 0); });
    ASSERT_TRUE(ui->WaitFor([] { return CDlgMsgManager::Current() != nullptr; }));
    ui->RunUntilIdle();
    pm = ui->Get<Trostel::CPaintManagerUI*>([] { return &CDlgMsgManager::Current()->GetPaintManager(); });
  }
  std::wstring Tip() {
    return ui->Get<std::wstring>([&] {
      return pm->FindControl(L"tipLayout")->IsVisible() ? pm->FindControl(L"lblTip")->GetText().str()
                                                       : std::wstring(L"<hidden>");
    });
  }
  std::vector<std::string> Asked(const char* type, const char* member) {
    std::vector<std::string> asked;
    for (const Json::Value& line : ReceivedOfType(address(), type)) asked.push_back(line["data"][member].asString());
    return asked;
  }

  void TearDown() override {
    if (ui) ui->DestroyAllWindows();
    ui.reset();
  }

  std::unique_ptr<trostel_test::UiHarness> ui;
  Trostel::CPaintManagerUI* pm = nullptr;
};

}  // namespace

TEST_F(HistorySession, TheManagerFetchesListsAndMessagesFromTheServer) {
  if (!InCopy()) return;
  LogIn();
  OpenWindows();
  // One line: the control channel reads a command per line.
  Control(address(),
          R"({"cmd":"history","lists":{"1":["srv_customer","buyer_ab"],"2":["srv_colleague"]},)"
          R"("messages":{"buyer_ab":[{"content":"服务器上的&lt;记录&gt;","created":"2026-12-01 10:00:00",)"
          R"("waiter":"waiter001","customer":"buyer_ab","servicesend":0,"channel":1},)"
          R"({"content":"已为您处理","created":"2026-12-01 10:01:00","waiter":"waiter001",)"
          R"("customer":"buyer_ab","servicesend":1,"channel":1}]}})");
  Open(L"");
  ASSERT_TRUE(ui->Click(pm, L"btnSyncList"));
  ASSERT_TRUE(ui->WaitFor([&] { return Tip() == L"同步历史聊天列表完成！"; }, 20000)) << WideStringToUtf8(Tip());
  EXPECT_EQ(Asked("msg_manager_syc_list", "cType"), (std::vector<std::string>{"1", "2"}));
  auto kinds = ui->Get<std::map<std::wstring, int>>([] {
    std::map<std::wstring, int> found;
    for (const auto& entry : CDlgMsgManager::Current()->KeyMap()) found[entry.first] = entry.second->data().num2;
    return found;
  });
  EXPECT_EQ(kinds[L"srv_customer"], 1);
  EXPECT_EQ(kinds[L"buyer_ab"], 1);
  EXPECT_EQ(kinds[L"srv_colleague"], 2);

  // Opened on a customer from the chat-history tab: the server's history.
  ui->Run([] { OpenMsgManager(L"buyer_ab", -1, 0); });
  ASSERT_TRUE(ui->WaitFor([&] {
    return pm->FindControl(L"msgshow")->GetText().str().find(L"服务器上的<记录>") != std::wstring::npos;
  }, 20000)) << WideStringToUtf8(Tip());
  EXPECT_GE(Asked("msg_manager_syn_msg", "toPin").size(), 2u);
  EXPECT_NE(ui->Get<std::wstring>([&] { return pm->FindControl(L"msgshow")->GetText().str(); })
                .find(Utf8ToWide(kAccount) + L"\t2026-12-01 10:01:00"),
            std::wstring::npos);

  Control(address(), R"({"cmd":"history","refusal":"请求过于频繁"})");
  ASSERT_TRUE(ui->Click(pm, L"btnSyncList"));
  EXPECT_TRUE(ui->WaitFor([&] { return Tip() == L"请求过于频繁"; }, 20000)) << WideStringToUtf8(Tip());
  ExpectNoChecks();
}
