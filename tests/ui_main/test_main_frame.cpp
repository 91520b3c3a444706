// The main window's reactions to the data centre's notices, driven by real
// window messages from other threads: the update notice under both settings,
// the connection state and the reconnect, the notice boxes (one closes
// itself), conversations, the close button and the exit, after which nothing
// the data centre still says has an effect.
#include "MainFrameFixture.h"

#include <shellapi.h>

#include "app/BuildSettings.h"
#include "app/StringConvert.h"
#include "localdb/DBChecker.h"
#include "localdb/UserLoginInfo.h"
#include "model/ChatMessages.h"
#include "model/ReplyMessages.h"
#include "ui/main/UiMessages.h"

using namespace mainframetest;

namespace {

TEST_F(MainFrameTest, UpdateNoticeFollowsTheUpdateSetting) {
  if (!InCopy()) return;
  const std::wstring offer = L"https://127.0.0.1/setup.exe|4.6.0|0";
  struct Case {
    int update;
    const wchar_t* answer;  // null: no question
    bool updates;
  } cases[] = {
      {1, L"btnOne", true},   // Yes
      {1, L"btnTwo", false},  // No: logs in again without the check
      {0, nullptr, true},     // no question at all
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "Update=" << c.update << " answer " << (c.answer ? c.answer : L"none"));
    SetCommonConfigInt(L"SysSetting", L"Update", c.update);
    {
      CDataCenter& center = CDataCenter::Instance();
      std::lock_guard<std::mutex> guard(center.dataLock);
      center.currentMessage = offer;
    }
    CDataCenter::Instance().RegisterWindow(WID_LOGIN, nullptr);
    const size_t before = StartedSoFar().size();
    ASSERT_TRUE(Open());
    std::thread notice = SendFromWorker(WM_DATACENTER_NOTIFY, DCN_NEW_VERSION, 0);
    if (c.answer) {
      EXPECT_EQ(BoxText(), L"检查到有新版本，是否立即升级？");
      EXPECT_TRUE(ui->AnswerModal(L"CKwMessageBox", c.answer));
    }
    notice.join();
    if (c.updates) {
      EXPECT_TRUE(LoopEnded());
      ui->RunUntilIdle();
      EXPECT_FALSE(Alive());
      const std::vector<Started> now = StartedSoFar();
      ASSERT_EQ(now.size(), before + 1);
      EXPECT_EQ(now.back().file, GetModuleFolder() + L"updater.exe");
      EXPECT_EQ(now.back().parameters, offer);
    } else {
      EXPECT_TRUE(Alive());
      EXPECT_EQ(StartedSoFar().size(), before);
      EXPECT_EQ(CDataCenter::Instance().FindWindowById(WID_LOGIN), hwnd);
      ui->Run([this] { frame->ExitClient(); });
      EXPECT_TRUE(LoopEnded());
    }
  }
}

TEST_F(MainFrameTest, LostConnectionResetsStatesAndReconnectsAfterTheServersCode) {
  if (!InCopy()) return;
  ASSERT_TRUE(Open());
  CDataCenter& center = CDataCenter::Instance();
  struct Case {
    int code;
    bool resets;        // timer 13: organisation offline, workbench's pending offline applied
    bool loginAtOnce;   // code -1
    bool reconnectLater;
  } cases[] = {
      {0, false, false, false},
      {7, true, false, true},
      {-1, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "code " << c.code);
    center.RegisterWindow(WID_LOGIN, nullptr);
    center.RegisterWindow(WID_RECONNECT, nullptr);
    center.loggedIn = false;
    const int applied = ui->Get<int>([this] { return requests().pendingOfflineApplied; });
    SendFromWorker(WM_DATACENTER_NOTIFY, DCN_NET_STATE, c.code).join();
    EXPECT_EQ(center.FindWindowById(WID_LOGIN) == hwnd, c.loginAtOnce);
    EXPECT_EQ(center.FindWindowById(WID_RECONNECT), nullptr) << "the reconnect waits";
    EXPECT_EQ(center.loggedIn.load(), c.code == 0);
    ui->AdvanceClock(100);
    EXPECT_EQ(ui->Get<int>([this] { return requests().pendingOfflineApplied; }), applied + (c.resets ? 1 : 0));
    ui->AdvanceClock(5500);
    EXPECT_EQ(center.FindWindowById(WID_RECONNECT) == hwnd, c.reconnectLater);
  }
  ui->Run([this] { frame->ExitClient(); });
  EXPECT_TRUE(LoopEnded());
}

TEST_F(MainFrameTest, NoticeBoxesShowTheirTextsAndTheTimedOneClosesItself) {
  if (!InCopy()) return;
  ASSERT_TRUE(Open());
  const std::string serverText = "您的账号在别处登录";
  const std::string timedText = "已加入黑名单";
  CSettingReplysResponse refused;
  refused.resultCode = 2;
  refused.message = "快捷回复保存失败";
  {
    CDataCenter& center = CDataCenter::Instance();
    std::lock_guard<std::mutex> guard(center.dataLock);
    center.currentMessage = L"密码错误";
  }
  struct Case {
    WPARAM code;
    LPARAM value;
    const wchar_t* text;
    bool closesItself;
  } cases[] = {
      {DCN_TIMED_TEXT, reinterpret_cast<LPARAM>(timedText.c_str()), L"已加入黑名单", true},
      {DCN_SERVER_MESSAGE, reinterpret_cast<LPARAM>(serverText.c_str()), L"您的账号在别处登录", false},
      {DCN_ERROR_TEXT, reinterpret_cast<LPARAM>(&refused), L"快捷回复保存失败", false},
      {DCN_SERVER_TEXT, 3, L"密码错误", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "sub-code " << c.code);
    std::thread notice = SendFromWorker(WM_DATACENTER_NOTIFY, c.code, c.value);
    EXPECT_EQ(BoxText(), c.text);
    if (c.closesItself) {
      // Its exact time is the box's own matter (and tested with it); on
      // the fast clock here it is only seen to close unanswered.
      ui->AdvanceClock(3500);
      EXPECT_TRUE(ui->WaitFor([] { return !BoxShown(); }));
    } else {
      ui->AdvanceClock(4000);
      ASSERT_TRUE(BoxOpen()) << "stays until answered";
      EXPECT_TRUE(ui->AnswerModal(L"CKwMessageBox", L"btnOne"));
    }
    notice.join();
  }
  // No text, no box.
  SendFromWorker(WM_DATACENTER_NOTIFY, DCN_ERROR_TEXT, 0).join();
  EXPECT_FALSE(BoxOpen());
  ui->Run([this] { frame->ExitClient(); });
  EXPECT_TRUE(LoopEnded());
}

TEST_F(MainFrameTest, ConversationsOpenOnceAndNeverWithTheOwnAccount) {
  if (!InCopy()) return;
  ASSERT_TRUE(Open());
  CDataCenter& center = CDataCenter::Instance();

  // An incoming colleague message makes the chat window hidden.
  CMessageInfo message;
  message.FromUserName = "colleague7";
  SendFromWorker(WM_DATACENTER_NOTIFY, DCN_CHAT_MESSAGE, reinterpret_cast<LPARAM>(&message)).join();
  HWND chat = center.FindChatWindow(L"colleague7");
  ASSERT_NE(chat, nullptr);
  EXPECT_FALSE(ui->Get<bool>([chat] { return IsWindowVisible(chat) != FALSE; }));
  EXPECT_TRUE(center.HasHiddenChatWindow());

  // A later user action shows that same window.
  const std::wstring id = L"colleague7";
  ui->Run([this, &id] { SendMessageW(hwnd, WM_DATACENTER_NOTIFY, 28, reinterpret_cast<LPARAM>(id.c_str())); });
  EXPECT_TRUE(ui->Get<bool>([chat] { return IsWindowVisible(chat) != FALSE; }));
  EXPECT_FALSE(center.HasHiddenChatWindow());

  // The own account, in any letter case, opens nothing.
  for (const wchar_t* own : {L"waiter001", L"WAITER001"}) {
    ui->Run([this, own] { SendMessageW(hwnd, WM_DATACENTER_NOTIFY, 28, reinterpret_cast<LPARAM>(own)); });
  }
  EXPECT_EQ(ui->Get<std::vector<std::wstring>>([this] { return requests().chatsCreated; }),
            std::vector<std::wstring>{L"colleague7"});

  // A customer opens in the workbench, shown and selected.
  const std::wstring customer = L"buyer_01";
  ui->Run([this, &customer] {
    SendMessageW(hwnd, WM_ASSIST_OPEN_CHAT, reinterpret_cast<WPARAM>(customer.c_str()), 1);
  });
  EXPECT_EQ(ui->Get<std::vector<std::wstring>>([this] { return requests().customersSelected; }),
            std::vector<std::wstring>{customer});
  HWND workbench = center.FindWindowById(WID_WORKBENCH);
  ASSERT_NE(workbench, nullptr);
  EXPECT_TRUE(ui->Get<bool>([workbench] { return IsWindowVisible(workbench) != FALSE; }));

  // Unread notices reach the message prompt with their kinds.
  for (WPARAM code : {WPARAM(DCN_NOTICE_SAVED), WPARAM(DCN_ORDER_SAVED), WPARAM(17), WPARAM(DCN_UNIFIED_NOTICE)})
    SendFromWorker(WM_DATACENTER_NOTIFY, code, 0).join();
  EXPECT_EQ(ui->Get<std::vector<int>>([this] { return requests().prompts; }), (std::vector<int>{2, 1, 0, 3}));

  // The exit closes the chat windows.
  ui->Run([this] { frame->ExitClient(); });
  EXPECT_TRUE(LoopEnded());
  ui->RunUntilIdle();
  EXPECT_FALSE(ui->Get<bool>([chat] { return IsWindow(chat) != FALSE; }));
}

TEST_F(MainFrameTest, CloseButtonHidesOrAsksAndRemembersTheAnswer) {
  if (!InCopy()) return;
  struct Case {
    int closeMode, exitConfirm;
    const wchar_t* answer;  // null: no question
    bool tick;
    bool exits;
    int exitConfirmAfter;
  } cases[] = {
      {0, 1, nullptr, false, false, 1},      // only hides: it stays in the tray
      {1, 1, L"btnTwo", false, false, 1},    // Cancel keeps the window
      {1, 1, L"btnOne", true, true, 0},      // OK with "下次不再提示" ticked
      {1, 0, nullptr, false, true, 0},       // no question
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "ColseMode " << c.closeMode << " ExitConfirm " << c.exitConfirm);
    SetUserConfigInt(L"SysSetting", L"ColseMode", c.closeMode);
    SetUserConfigInt(L"SysSetting", L"ExitConfirm", c.exitConfirm);
    ASSERT_TRUE(Open());
    ui->Post([this] {
      // Clicked from a posted task: the question's loop must not hold up
      // the harness.
      pm->SendNotify(pm->FindControl(L"closebtn"), DUI_MSGTYPE_CLICK);
    });
    if (c.answer) {
      EXPECT_EQ(BoxText(), L"确定要退出Kwellan客服平台吗？");
      Trostel::CPaintManagerUI* box = ui->WaitForWindow(L"CKwMessageBox");
      ASSERT_NE(box, nullptr);
      if (c.tick) {
        ASSERT_TRUE(ui->Click(box, L"checkbox1"));
      }
      ASSERT_TRUE(ui->Click(box, c.answer));
    }
    ui->RunUntilIdle();
    if (c.exits) {
      EXPECT_TRUE(LoopEnded());
    } else {
      EXPECT_TRUE(Alive());
      EXPECT_EQ(ui->Get<bool>([this] { return IsWindowVisible(hwnd) != FALSE; }), c.closeMode == 1);
      ui->Run([this] { frame->ExitClient(); });
      EXPECT_TRUE(LoopEnded());
    }
    EXPECT_EQ(GetUserConfigInt(L"SysSetting", L"ExitConfirm", -1), c.exitConfirmAfter);
  }
}

TEST_F(MainFrameTest, NoticesAfterTheExitHaveNoEffect) {
  if (!InCopy()) return;
  ASSERT_TRUE(Open());
  CDataCenter& center = CDataCenter::Instance();
  center.loggedIn = true;
  const std::wstring colleague = L"colleague9";
  const std::string text = "too late";
  ui->Run([&] {
    frame->ExitClient();
    // Still delivered before the window is gone: ignored.
    SendMessageW(hwnd, WM_DATACENTER_NOTIFY, 28, reinterpret_cast<LPARAM>(colleague.c_str()));
    SendMessageW(hwnd, WM_DATACENTER_NOTIFY, DCN_TIMED_TEXT, reinterpret_cast<LPARAM>(text.c_str()));
    frame->ExitClient();  // a second exit does nothing more
  });
  EXPECT_FALSE(BoxOpen());
  EXPECT_TRUE(center.IsClosing());
  EXPECT_FALSE(center.loggedIn.load());
  EXPECT_TRUE(ui->Get<std::vector<std::wstring>>([this] { return requests().chatsCreated; }).empty());
  EXPECT_TRUE(LoopEnded());
  ui->RunUntilIdle();
  EXPECT_FALSE(Alive());
  EXPECT_EQ(platform::TrayIconCount(), 0u);
}

TEST_F(MainFrameTest, PresenceOfAKnownColleagueComesFromTheDirectory) {
  if (!InCopy()) return;
  ASSERT_TRUE(Open());
  COrgUserEntry known;
  known.pin = L"colleague3";
  known.state = 3;
  CDataCenter::Instance().SetUserMap({{"colleague3", known}});
  EXPECT_EQ(ui->Get<int>([this] { return frame->GetOption(L"colleague3"); }), 3);
  EXPECT_EQ(ui->Get<int>([this] { return frame->GetOption(L"stranger"); }), 0);
  EXPECT_EQ(ui->Get<int>([this] { return frame->GetOption(L""); }), 0);
  // The context-menu observer refuses only code 100.
  EXPECT_EQ(ui->Get<int>([this] { return frame->Receive(ContextMenuParam{100, nullptr}); }), 0);
  EXPECT_EQ(ui->Get<int>([this] { return frame->Receive(ContextMenuParam{1, nullptr}); }), 1);
  ui->Run([this] { frame->ExitClient(); });
  EXPECT_TRUE(LoopEnded());
}

}  // namespace
