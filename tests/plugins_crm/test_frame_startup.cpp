// The panel's start-up chain against the CRM service: case summaries asked
// for and cached, the work number, then the first queue page; every result
// handled on the UI thread; the waiter's account taken once.
#include <gtest/gtest.h>

#include "CrmPeer.h"
#include "FrameHost.h"
#include "app/StringConvert.h"
#include "plugins/crm/CrmClient.h"

using crm_test::CrmPeer;
using crm_test::FrameHost;

TEST(CrmFrameStartup, SummariesWorkNumberAndFirstQueuePage) {
  CrmPeer peer("127.0.0.121");
  ASSERT_TRUE(peer.Started());
  trostel_test::UiHarness ui(20.0);
  trostel_test::WindowsClosedAtScopeEnd closeWindows(ui);
  FrameHost host(ui);
  CCRMFrame* frame = host.Attach();
  ASSERT_NE(frame, nullptr);
  // Built from its skin into the host's tree, on the host's manager.
  EXPECT_NE(host.Control<Trostel::CControlUI>(L"PersonalQueue"), nullptr);
  EXPECT_EQ(ui.Get<int>([&] { return host.Control<Trostel::CTabLayoutUI>(L"MainTab")->GetCurSel(); }), 0);
  ASSERT_TRUE(ui.Get<bool>([&] { return IsWindow(frame->GetMessageWindow()) != FALSE; }));

  // No cached summaries yet: the panel asks for them as it is built.
  ASSERT_TRUE(peer.WaitForRequests("queryEventSummaryResult", 1));
  ASSERT_TRUE(ui.WaitFor([&] { return frame->GetSummaryIndex().size() == 2; }));
  const std::string cache =
      testsupport::ReadFile(peer.DocumentsFolder() + "/Kwellan/Vantrel/CRMFile/casesummary.xml");
  EXPECT_NE(cache.find("UpdateTime=\"" + GetTodayString() + "\""), std::string::npos) << cache;
  EXPECT_NE(cache.find("未发货"), std::string::npos);
  EXPECT_TRUE(ui.Get<bool>([&] { return host.Control<Trostel::CControlUI>(L"btnSelectCaseSummary")->IsEnabled(); }));

  host.Put({{L"KefuPin", L"客服01"}});
  ASSERT_TRUE(ui.WaitFor([&] { return frame->GetQueuePageCount() == 1; }, 10000));
  EXPECT_EQ(ui.Get<std::wstring>([&] { return frame->GetWorkNumber(); }), L"W客服01");
  std::vector<Json::Value> workNo = peer.Requests("queryWorkNoByPin");
  ASSERT_EQ(workNo.size(), 1u);
  EXPECT_EQ(workNo[0]["params"]["pin"].asString(), "客服01");
  std::vector<Json::Value> queue = peer.Requests("queryPrivateQueueResult");
  ASSERT_EQ(queue.size(), 1u);
  EXPECT_EQ(queue[0]["params"]["workNo"].asString(), "W客服01");
  EXPECT_EQ(queue[0]["params"]["pageIndex"].asString(), "1");
  EXPECT_EQ(queue[0]["params"]["pageSize"].asString(), "20");
  for (const Json::Value& request : peer.Requests()) EXPECT_TRUE(request["ok"].asBool()) << request.toStyledString();

  // A second account in another map is ignored; an order without a
  // customer opens nothing.
  host.Put({{L"KefuPin", L"other"}, {L"OrderID", L"700001"}});
  Sleep(4000);
  EXPECT_EQ(ui.Get<std::wstring>([&] { return frame->GetWaiterAccount(); }), L"客服01");
  EXPECT_EQ(peer.Requests("queryWorkNoByPin").size(), 1u);
  EXPECT_TRUE(peer.Requests("queryCaseAndLog").empty());
  host.Put({{L"UserPin", L"buyer"}});
  EXPECT_EQ(ui.Get<std::wstring>([&] { return frame->GetCustomerAccount(); }), L"buyer");

  // Every answer was handled on the UI thread, never on a worker.
  EXPECT_EQ(ui.Get<std::set<DWORD>>([&] { return frame->GetResultThreads(); }), std::set<DWORD>{ui.ThreadId()});
  // Later export calls reach the same panel.
  EXPECT_EQ(host.create(L"plugin", nullptr), frame);
  EXPECT_FALSE(ui.Get<bool>([&] { return host.Control<Trostel::CControlUI>(L"lbCommonTips")->IsVisible(); }));

  // The workbench goes, with the panel; an answer still on its way finds
  // no panel and does no harm.
  ui.DestroyAllWindows();
  EXPECT_EQ(CCRMFrame::Existing(), nullptr);
  CCrmClient::Instance().QueryEventSummaryResult();
  ASSERT_TRUE(peer.WaitForRequests("queryEventSummaryResult", 2));
  Sleep(4000);
}
