// The panel's result dispatch (failure texts, guards, the refresh label),
// the tabs and what they ask for, click dispatch and the work-order rows.
#include <gtest/gtest.h>

#include "CrmPeer.h"
#include "FrameHost.h"
#include "app/RunLog.h"
#include "win/file.h"

using crm_test::CrmPeer;
using crm_test::FrameHost;
using namespace Trostel;

namespace {

class CrmFrameDispatch : public ::testing::Test {
 protected:
  // One panel for the whole suite: it exists once per process.
  struct Shared {
    // The order of these members matters. Each one is built from those above it, and destruction
    // runs backwards: the windows close while the UI thread still runs, and the peer stops last,
    // after the panel that sends it requests.
    CrmPeer peer{"127.0.0.124"};
    trostel_test::UiHarness ui{20.0};
    trostel_test::WindowsClosedAtScopeEnd closeWindows{ui};
    FrameHost host{ui};
    CCRMFrame* frame = nullptr;
  };
  static void SetUpTestSuite() {
    shared = new Shared();
    shared->frame = shared->host.Attach();
    // A failed attach is not reported here. The frame stays null, and SetUp fails each test on it;
    // SetUp likewise checks the page count whose wait result is ignored below.
    if (!shared->frame) return;
    shared->host.Put({{L"KefuPin", L"waiter"}});
    shared->ui.WaitFor([] { return shared->frame->GetQueuePageCount() == 1; }, 10000);
  }
  static void TearDownTestSuite() {
    delete shared;
    shared = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(peer.Started());
    ASSERT_NE(frame, nullptr);
    ASSERT_EQ(ui.Get<int>([&] { return frame->GetQueuePageCount(); }), 1);
    peer.Script("{}");
    OpenEvent(L"O1", L"C1");
    // Clears a message left by the test before, so that each test begins with order O1 and case C1
    // open and no tip shown.
    TakeTips();
  }
  void OpenEvent(const std::wstring& orderId, const std::wstring& caseId) {
    ui.Run([&] {
      frame->OpenEvent().orderID = orderId;
      frame->OpenEvent().caseID = caseId;
    });
  }
  // The text lbCommonTips shows, empty while hidden; cleared after reading.
  std::wstring TakeTips() {
    return ui.Get<std::wstring>([&] {
      CControlUI* label = host.window->Find(L"lbCommonTips");
      // The text is copied into a string before SetText clears the label.
      std::wstring text = label->IsVisible() ? std::wstring(label->GetText()) : std::wstring();
      label->SetText(L"");
      label->SetVisible(false);
      return text;
    });
  }
  DWORD Color(const wchar_t* name) {
    return ui.Get<DWORD>([&] { return host.window->Find(name)->GetBkColor(); });
  }

  static Shared* shared;
  // These are bound anew for each test object, which is created after SetUpTestSuite has set
  // `shared`.
  CrmPeer& peer = shared->peer;
  trostel_test::UiHarness& ui = shared->ui;
  FrameHost& host = shared->host;
  CCRMFrame* frame = shared->frame;
};

CrmFrameDispatch::Shared* CrmFrameDispatch::shared = nullptr;

const char kFailed[] = R"({"success":0,"errorMsg":"boom"})";

}  // namespace

TEST_F(CrmFrameDispatch, FailuresShowTheirTextOnlyForTheOpenEvent) {
  // What a key means depends on the kind. For reworks "O12" is order O1 with page 2, so its
  // failure belongs to the open event and is shown; for logs the key is the bare order number, so
  // "O12" is another order and stays silent. A failed "set readed", an answer that is not JSON, an
  // empty answer and the unknown kinds 15 and -1 show nothing either.
  struct Case {
    int kind;
    const wchar_t* key;
    std::string json;
    const wchar_t* tips;  // empty: nothing shown
  } cases[] = {
      {CRM_PRIVATE_QUEUE, L"1", kFailed, L"获取个人队列数据失败。"},
      {CRM_EVENT_SUMMARY, L"", kFailed, L"获取事件摘要失败。"},
      {CRM_CASE_AND_LOG, L"O11", kFailed, L"获取事件详细信息失败。"},
      {CRM_WEB_MESSAGE, L"O1", kFailed, L"获取事件网页留言失败。"},
      {CRM_WEB_MESSAGE, L"O2", kFailed, L""},
      {CRM_WEB_MESSAGE_DETAIL, L"7,8", kFailed, L"获取网页留言详细信息失败。"},
      {CRM_REWORK, L"O12", kFailed, L"获取事件返修单信息失败。"},
      {CRM_REWORK, L"X12", kFailed, L""},
      {CRM_SET_READED, L"C11", kFailed, L""},
      {CRM_QUERY_LOGS, L"O1", kFailed, L"查询订单日志失败。"},
      {CRM_QUERY_LOGS, L"O12", kFailed, L""},
      {CRM_CASES_BY_ORDER, L"O1", kFailed, L"查询工单列表失败。"},
      {CRM_WOS_MAIN, L"C1", kFailed, L"查询工单信息失败。"},
      {CRM_WOS_SUB, L"M1", kFailed, L"查询工单信息失败。"},
      {CRM_WOS_SUB, L"M1", R"({"success":1,"type":3})", L""},
      {CRM_WOS_DETAIL, L"W1", "{\"success\":0}", L"查询工单信息失败。"},
      {CRM_WOS_DETAIL, L"W1", "<html>busy</html>", L""},
      {CRM_WOS_DETAIL, L"W1", "", L""},
      {15, L"x", kFailed, L""},
      {-1, L"x", kFailed, L""},
  };
  for (const Case& c : cases) {
    // Deliver returns only after the UI thread has handled the answer, so the label can be read at
    // once, and reading it clears it for the next case.
    host.Deliver(frame, c.kind, c.key, c.json);
    EXPECT_EQ(TakeTips(), c.tips) << c.kind << " " << c.json;
  }
  // Each answer came from a thread of its own, yet the panel must have handled them all on the UI
  // thread.
  EXPECT_EQ(ui.Get<std::set<DWORD>>([&] { return frame->GetResultThreads(); }), std::set<DWORD>{ui.ThreadId()});

  // A queue failure while a refresh runs says so; the button comes back.
  ui.Run([&] { host.window->Find(L"btnRefresh")->SetEnabled(false); });
  host.Deliver(frame, CRM_PRIVATE_QUEUE, L"1", kFailed);
  EXPECT_EQ(TakeTips(), L"刷新个人队列数据失败。");
  EXPECT_TRUE(ui.Get<bool>([&] { return host.window->Find(L"btnRefresh")->IsEnabled(); }));

  // The log has the service's text, and "http error!" where it sent none.
  const std::string log = testsupport::ReadFile(platform::NativePath(frame->GetRunLog()->GetLogFilePath()));
  EXPECT_NE(log.find("CRMFrame:2134 boom"), std::string::npos);
  EXPECT_NE(log.find("CRMFrame:2134 http error!"), std::string::npos);
}

TEST_F(CrmFrameDispatch, TabsSwitchAndLoadTheirDataOnce) {
  CControlUI* mainTab = host.Control<CControlUI>(L"MainTab");
  ASSERT_TRUE(ui.Click(&host.window->GetPaintManager(), L"btnEventDetail"));
  EXPECT_EQ(ui.Get<int>([&] { return static_cast<CTabLayoutUI*>(mainTab)->GetCurSel(); }), 1);
  // The chosen button has the colour with full alpha; the other one keeps the same colour with
  // alpha 0.
  EXPECT_EQ(Color(L"btnEventDetail"), 0xFFD1E9F3u);
  EXPECT_EQ(Color(L"btnPersonalQueue"), 0x00D1E9F3u);
  EXPECT_FALSE(ui.Get<bool>([&] { return host.window->Find(L"btnRefresh")->IsVisible(); }));

  // Reworks: the first load fails, the next click asks again, then no more.
  peer.Script(R"({"queryReWork":[{"json":{"success":0,"errorMsg":"busy"}},{"json":{"success":1,"totalItem":3}}]})");
  ASSERT_TRUE(ui.Click(&host.window->GetPaintManager(), L"btnOrderRework"));
  // TakeTips clears the label, so the poll that reads the text must also be the one that compares
  // it. Seeing the failure also proves that the first answer was handled before the next click.
  ASSERT_TRUE(crm_test::WaitUntil([&] { return TakeTips() == L"获取事件返修单信息失败。"; }));
  std::vector<Json::Value> reworks = peer.Requests("queryReWork");
  // The record spans the whole suite, so the exact count holds only while no earlier test has
  // asked for reworks.
  ASSERT_EQ(reworks.size(), 1u);
  EXPECT_EQ(reworks[0]["params"]["queryCode"].asString(), "O1");
  EXPECT_EQ(reworks[0]["params"]["pin"].asString(), "1");  // no customer yet
  EXPECT_EQ(reworks[0]["params"]["pageSize"].asString(), "10");
  EXPECT_EQ(Color(L"btnOrderRework"), 0xFFD1E9F3u);
  EXPECT_EQ(Color(L"btnOrderLog"), 0u);
  ASSERT_TRUE(ui.Click(&host.window->GetPaintManager(), L"btnOrderRework"));
  ASSERT_TRUE(peer.WaitForRequests("queryReWork", 2));
  // The peer having received the request is not enough: the panel must also have handled the
  // answer, or the next click would find the tab not loaded and could ask a third time.
  Sleep(4000);
  ASSERT_TRUE(ui.Click(&host.window->GetPaintManager(), L"btnOrderRework"));
  ASSERT_TRUE(ui.Click(&host.window->GetPaintManager(), L"btnWebLeaveMsg"));
  ASSERT_TRUE(peer.WaitForRequests("queryWebMessage", 1));
  Sleep(4000);
  ASSERT_TRUE(ui.Click(&host.window->GetPaintManager(), L"btnWebLeaveMsg"));
  ASSERT_TRUE(ui.Click(&host.window->GetPaintManager(), L"btnWOS"));
  Sleep(4000);
  EXPECT_EQ(peer.Requests("queryReWork").size(), 2u);
  EXPECT_EQ(peer.Requests("queryWebMessage").size(), 1u);
  EXPECT_EQ(ui.Get<int>([&] { return static_cast<CTabLayoutUI*>(host.window->Find(L"LogTab"))->GetCurSel(); }), 3);
  EXPECT_EQ(TakeTips(), L"");

  // Back to the queue: the first page is asked for again.
  const size_t pages = peer.Requests("queryPrivateQueueResult").size();
  ASSERT_TRUE(ui.Click(&host.window->GetPaintManager(), L"btnReturn"));
  EXPECT_EQ(ui.Get<int>([&] { return static_cast<CTabLayoutUI*>(mainTab)->GetCurSel(); }), 0);
  ASSERT_TRUE(peer.WaitForRequests("queryPrivateQueueResult", pages + 1));
  EXPECT_EQ(Color(L"btnPersonalQueue"), 0xFFD1E9F3u);
}

TEST_F(CrmFrameDispatch, AnAnswerForAnotherEventIsDroppedEvenWhenItsKeyBeginsWithTheOpenOne) {
  // Asked for order "O1", answered after order "O" was opened: the key
  // "O11" begins with "O", yet the answer is not this event's.
  peer.Script(R"({"queryReWork":[{"delay":0.5,"json":{"success":0,"errorMsg":"late"}}]})");
  ui.Run([&] { frame->RequestReworks(1); });
  OpenEvent(L"O", L"C");
  ASSERT_TRUE(peer.WaitForRequests("queryReWork", 1));
  // Has to outlast the scripted delay of half a second, or the empty label would only mean that
  // the answer is still on its way.
  Sleep(20000);  // test time: the late answer is in
  EXPECT_EQ(TakeTips(), L"");
}

TEST_F(CrmFrameDispatch, ClicksAreDispatchedByNameWhateverTheCase) {
  // This button belongs to no window, so the panel has only the name and the message type to go
  // by.
  CButtonUI named;
  TNotifyUI msg;
  msg.pSender = &named;
  msg.sType = DUI_MSGTYPE_CLICK;
  struct Case {
    const wchar_t* name;
    const wchar_t* type;
    // The value the plug-in's notify export must return. A row name it does not know gives false,
    // and so does a known button name when the message is not a click.
    bool handled;
  } cases[] = {
      {L"BTNEVENTDETAIL", DUI_MSGTYPE_CLICK, true}, {L"btnreturn", DUI_MSGTYPE_CLICK, true},
      {L"btnWOS", DUI_MSGTYPE_CLICK, true},          {L"queueRow", DUI_MSGTYPE_CLICK, false},
      {L"btnSave", DUI_MSGTYPE_SELECTCHANGED, false}, {L"btnTurnPage", DUI_MSGTYPE_CLICK, true},
  };
  for (const Case& c : cases) {
    named.SetName(c.name);
    msg.sType = c.type;
    EXPECT_EQ(ui.Get<bool>([&] { return host.notify(msg); }), c.handled) << c.name;
  }
}

TEST_F(CrmFrameDispatch, SubWorkOrdersAreFoundByTheirOwnId) {
  // Each answer is keyed by an id the previous one brought: order O1 lists event E1, E1 has main
  // order M1, and M1 has the sub-orders S9 and S10. Both carry the same main id, so rows stored by
  // that id would overwrite each other.
  host.Deliver(frame, CRM_CASES_BY_ORDER, L"O1", R"({"success":1,"caseInfo":[{"eventId":"E1"}]})");
  host.Deliver(frame, CRM_WOS_MAIN, L"E1", R"({"success":1,"workOrderInfo":[{"mainId":"M1","wosId":"M1"}]})");
  host.Deliver(frame, CRM_WOS_SUB, L"M1",
               R"({"success":1,"type":2,"workOrderInfo":[{"mainId":"M1","wosId":"S9"},{"mainId":"M1","wosId":"S10"}]})");
  host.Deliver(frame, CRM_WOS_DETAIL, L"S9", R"({"success":1,"operDetail":[{"woContent":"a"},{"woContent":"b"}]})");
  std::map<std::wstring, UINT_PTR> tags = ui.Get<std::map<std::wstring, UINT_PTR>>([&] {
    std::map<std::wstring, UINT_PTR> out;
    for (const auto& [id, row] : frame->GetSubWorkOrderRows()) out[id] = row->GetTag();
    return out;
  });
  // S9 received a detail with two entries and its tag is 2; S10 received none and stays at 0.
  EXPECT_EQ(tags, (std::map<std::wstring, UINT_PTR>{{L"S9", 2}, {L"S10", 0}}));
  EXPECT_EQ(TakeTips(), L"");
}

TEST_F(CrmFrameDispatch, AnOrderNumberFromTheHostOpensItsEvent) {
  // Blanks around the number go; only blanks is no number.
  ui.Post([&] {
    // This is posted, not run, because the message box is modal: the call does not return until
    // the box is answered, and this thread has to answer it. The map is built inside the lambda,
    // so it lives as long as the call.
    PluginParamMap params{{L"UserPin", L"buyer"}, {L"OrderID", L"   "}};
    host.put(&params);
  });
  Trostel::CPaintManagerUI* box = ui.WaitForWindow(L"CKwMessageBox");
  ASSERT_NE(box, nullptr);
  EXPECT_TRUE(ui.WaitFor([&] { return box->FindControl(L"TextUI_Content")->GetText() == L"订单号不能为空"; }));
  ASSERT_TRUE(ui.AnswerModal(L"CKwMessageBox", L"btnOne"));

  peer.Script(R"({"queryCaseAndLog":[{"json":{"success":1,"caseID":"C77","orderID":"700001","caseStatus":"处理中"}}]})");
  host.Put({{L"UserPin", L"buyer"}, {L"OrderID", L" 700001 "}});
  // Read without waiting: the detail tab must open with the call itself, not with the service's
  // answer.
  EXPECT_EQ(ui.Get<int>([&] { return static_cast<CTabLayoutUI*>(host.window->Find(L"MainTab"))->GetCurSel(); }), 1);
  ASSERT_TRUE(peer.WaitForRequests("queryCaseAndLog", 1));
  ASSERT_TRUE(peer.WaitForRequests("qryCasesByOrderId", 1));
  const Json::Value detail = peer.Requests("queryCaseAndLog")[0]["params"];
  EXPECT_EQ(detail["queryCode"].asString(), "700001");
  EXPECT_EQ(detail["codeType"].asString(), "1");
  // The suite put in "waiter" as KefuPin; the employee code is that name with a "W" in front.
  EXPECT_EQ(detail["employeeCode"].asString(), "Wwaiter");
  EXPECT_EQ(peer.Requests("qryCasesByOrderId")[0]["params"]["orderId"].asString(), "700001");
  // The labels are filled only when the answer is handled. Once the order number shows, the case
  // number and the status of the same answer are read directly.
  ASSERT_TRUE(ui.WaitFor([&] { return host.window->Find(L"lbDetailOrderNum")->GetText() == L"700001"; }));
  EXPECT_EQ(ui.Get<std::wstring>([&] { return std::wstring(host.window->Find(L"lbDetailEventNum")->GetText()); }),
            L"{u}C77{/u}");
  EXPECT_EQ(ui.Get<std::wstring>([&] { return frame->GetCustomerAccount(); }), L"buyer");
  EXPECT_EQ(ui.Get<std::wstring>([&] { return frame->GetOpenEvent().caseStatus; }), L"处理中");
}
