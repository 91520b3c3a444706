// The panel without a waiter account asks for one; a failing work-number
// request is repeated three times, then the panel gives up with its
// message, which it logs without any secret.
#include <gtest/gtest.h>

#include "CrmPeer.h"
#include "FrameHost.h"
#include "app/RunLog.h"
#include "win/file.h"

using crm_test::CrmPeer;
using crm_test::FrameHost;

TEST(CrmFrameRetry, WorkNumberFailuresRetryThreeTimesThenShowTheMessage) {
  CrmPeer peer("127.0.0.123");
  ASSERT_TRUE(peer.Started());
  peer.Script(R"({"queryWorkNoByPin":[{"json":{"success":0,"errorMsg":"工号不存在: pin unknown"}}]})");
  trostel_test::UiHarness ui(20.0);
  trostel_test::WindowsClosedAtScopeEnd closeWindows(ui);
  FrameHost host(ui);
  CCRMFrame* frame = host.Attach();
  ASSERT_NE(frame, nullptr);

  // Without "KefuPin" the panel asks for it in a box, and reads no customer.
  ui.Post([&] {
    PluginParamMap params{{L"UserPin", L"buyer"}};
    host.put(&params);
  });
  Trostel::CPaintManagerUI* box = ui.WaitForWindow(L"CKwMessageBox");
  ASSERT_NE(box, nullptr);
  // The box fills itself once shown.
  EXPECT_TRUE(ui.WaitFor([&] { return box->FindControl(L"TextUI_Content")->GetText() == L"CRM插件需要设置客服用户名"; }));
  ASSERT_TRUE(ui.AnswerModal(L"CKwMessageBox", L"btnOne"));
  ui.RunUntilIdle();
  EXPECT_EQ(ui.Get<std::wstring>([&] { return frame->GetCustomerAccount(); }), L"buyer");

  auto tips = [&] {
    return ui.Get<std::wstring>([&] {
      Trostel::CControlUI* label = host.window->Find(L"lbCommonTips");
      return label->IsVisible() ? std::wstring(label->GetText()) : std::wstring();
    });
  };
  host.Put({{L"KefuPin", L"waiter"}});
  ASSERT_TRUE(crm_test::WaitUntil([&] { return tips() == L"未能成功获取客服工号信息，CRM初始化失败。"; }));
  EXPECT_EQ(ui.Get<int>([&] { return frame->GetWorkNumberRetries(); }), 3);
  Sleep(6000);  // test time: a further attempt would be here by now
  EXPECT_EQ(peer.Requests("queryWorkNoByPin").size(), 4u);
  EXPECT_TRUE(peer.Requests("queryPrivateQueueResult").empty());

  // Without a work number an order opens nothing.
  ui.Post([&] {
    PluginParamMap params{{L"UserPin", L"buyer"}, {L"OrderID", L"7001"}};
    host.put(&params);
  });
  Trostel::CPaintManagerUI* refused = ui.WaitForWindow(L"CKwMessageBox");
  ASSERT_NE(refused, nullptr);
  EXPECT_TRUE(ui.WaitFor(
      [&] { return refused->FindControl(L"TextUI_Content")->GetText() == L"未获取到客服“waiter”的工号"; }));
  ASSERT_TRUE(ui.AnswerModal(L"CKwMessageBox", L"btnOne"));
  EXPECT_TRUE(peer.Requests("queryCaseAndLog").empty());

  // A refresh without a work number tries once more and fails at once.
  ASSERT_TRUE(ui.Click(&host.window->GetPaintManager(), L"btnRefresh"));
  ASSERT_TRUE(peer.WaitForRequests("queryWorkNoByPin", 5));
  Sleep(6000);
  EXPECT_EQ(peer.Requests("queryWorkNoByPin").size(), 5u);
  EXPECT_EQ(ui.Get<int>([&] { return frame->GetWorkNumberRetries(); }), 3);

  // The log holds the service's text under the panel's head, and no secret.
  ASSERT_NE(frame->GetRunLog(), nullptr);
  const std::string path = frame->GetRunLog()->GetLogFilePath();
  EXPECT_NE(path.find("CRMLog/debug"), std::string::npos) << path;
  const std::string log = testsupport::ReadFile(platform::NativePath(path));
  EXPECT_NE(log.find("CRMFrame:2134 工号不存在: pin unknown"), std::string::npos) << log;
  for (const std::string& secret : {std::string(crm_test::kTestToken), std::string("Qa7%26b"), std::string("sign=")})
    EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}
