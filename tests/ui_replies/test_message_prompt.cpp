// The message prompt against real stores: which tone, toast and blinking
// each setting and kind gives, the five-second holds, the repeated toast,
// the tray's blinking as the layer keeps it, and a settings reload.
#include "NotifyFixture.h"
#include "app/RunLog.h"

using namespace notifytest;

namespace {

class MessagePrompt : public NotifyTest {};

TEST_F(MessagePrompt, NewChatMessagesFollowTheRemindSettings) {
  struct Case {
    int chatMode;
    bool workmate, tone;
    int kind;
    bool sound, toast;
    int toastKind;
  } cases[] = {
      {0, false, true, 0, true, false, -1},   // the tone whatever the remind mode
      {1, false, true, 0, true, true, 4},     {1, false, false, 0, false, true, 4},
      {0, true, false, 1, false, true, 5},    {0, false, true, 1, true, false, -1},
      {1, true, true, 2, true, false, -1},    // no other kind toasts
  };
  for (const Case& c : cases) {
    ui->Run([] {
      if (g_messageToast) ::DestroyWindow(g_messageToast->GetHWND());
    });
    Settings(c.chatMode, c.workmate, 1, c.tone);
    prompt.reset();
    platform::ClearSoundRequests();
    AddChat("buyer");
    ui->Run([&] { Prompt().PopNewChatMessage(c.kind); });
    EXPECT_EQ(c.sound ? std::vector<std::wstring>{L"BELL7.wav"} : std::vector<std::wstring>{}, Sounds())
        << c.chatMode << c.workmate << c.tone << c.kind;
    EXPECT_EQ(c.toast, ToastShown()) << c.chatMode << c.workmate << c.kind;
    if (c.toast) {
      EXPECT_EQ(c.toastKind, ToastKind());
      EXPECT_EQ(L"{p}{f 2}收到{b}buyer{/b}的新消息{/f}{/p}", ToastText(L"txtMsgContent"));
    }
  }
}

TEST_F(MessagePrompt, ABurstOfOneKindPromptsOnceUntilItsHoldEnds) {
  Settings(0, false, 1, true);
  AddOrder(L"订单1");
  AddOrder(L"订单2");
  ForwardTimers();
  ui->Run([this] {
    Prompt().Prompt(1);
    Prompt().Prompt(1);
  });
  EXPECT_EQ(std::vector<std::wstring>{L"notice.wav"}, Sounds());
  EXPECT_EQ(1, unreadChanged);
  EXPECT_EQ(4, Prompt().HoldFlags());
  EXPECT_EQ(1, Prompt().Mode());
  EXPECT_EQ(1, ToastKind());
  // Another kind is not held by it.
  AddLeave("alice");
  ui->Run([this] { Prompt().Prompt(0); });
  EXPECT_EQ(2, unreadChanged);
  EXPECT_EQ(5, Prompt().HoldFlags());
  // Hold timers 206 and 208 clear their bits after five seconds.
  EXPECT_TRUE(ui->WaitFor([this] { return Prompt().HoldFlags() == 0; }, 8000));
  ui->Run([this] { Prompt().Prompt(1); });
  EXPECT_EQ(3, unreadChanged);
}

TEST_F(MessagePrompt, NothingUnreadPromptsNothingAndNoticesCountUnifiedMessages) {
  Settings(0, false, 1, true);
  ui->Run([this] {
    for (int kind = 0; kind < 4; ++kind) Prompt().Prompt(kind);
  });
  EXPECT_TRUE(Sounds().empty());
  EXPECT_EQ(0, unreadChanged);
  EXPECT_EQ(3, Prompt().Mode());
  EXPECT_EQ(7, Prompt().CurrentKind());
  // No notice, one unified system message: a notice prompt still happens.
  AddUnified(L"店铺公告", L"规则更新", L"请查看");
  ui->Run([this] { Prompt().Prompt(2); });
  EXPECT_EQ(1, unreadChanged);
  EXPECT_EQ(2, Prompt().HoldFlags());
  EXPECT_EQ(2, Prompt().CurrentKind());
}

TEST_F(MessagePrompt, BlinkingAlternatesTheTrayIconWithAnEmptySlotUntilStopped) {
  Settings(0, false, 0, false);
  AddNotice(L"通知", L"内容");
  ForwardTimers();
  ui->Run([this] { Prompt().Prompt(2); });
  EXPECT_EQ(0, Prompt().Mode());
  EXPECT_TRUE(ui->WaitFor([this] { return TrayIcon() == nullptr; }, 3000));
  EXPECT_TRUE(ui->WaitFor([this] { return TrayIcon() == normal; }, 3000));
  // The tip stays the main window's.
  EXPECT_EQ(L"用户:waiter001", TrayTip());
  EXPECT_FALSE(ToastShown());
  ui->Run([this] {
    Prompt().SetOwnStatus(0);
    Prompt().StopFlash();
    Prompt().SetMode(3);
  });
  EXPECT_EQ(offline, TrayIcon());
  ui->AdvanceClock(700);
  EXPECT_EQ(offline, TrayIcon());
}

TEST_F(MessagePrompt, AReloadWhileBlinkingResumesTheBlinkingWhileItemsAreUnread) {
  Settings(0, false, 0, false);
  AddOrder(L"订单");
  ForwardTimers();
  ui->Run([this] { Prompt().Prompt(1); });
  // The hold has ended when the settings are saved again.
  FireTimer(208);
  ui->Run([this] { Prompt().ReloadSetting(); });
  EXPECT_EQ(0, Prompt().Mode());
  EXPECT_TRUE(ui->WaitFor([this] { return TrayIcon() == nullptr; }, 3000));
  // Toasts chosen now: the reload shows one and the blinking stops.
  Settings(0, false, 1, false);
  FireTimer(208);
  ui->Run([this] { Prompt().ReloadSetting(); });
  EXPECT_EQ(1, Prompt().Mode());
  EXPECT_EQ(1, ToastKind());
  EXPECT_EQ(normal, TrayIcon());
}

TEST_F(MessagePrompt, WithoutTheTimerHostTheTimersAreLoggedAndSkipped) {
  testsupport::TempDir logs;
  CRunLog::Instance().Open((logs.path() + "/").c_str());
  Settings(0, false, 0, false);
  AddOrder(L"订单");
  ui->Run([this] {
    Trostel::CPaintManagerUI bare;
    CMessagePrompt without(&bare, PromptTray{&tray, normal, offline});
    without.Prompt(1);
    EXPECT_EQ(0, without.Mode());
    without.StopFlash();
  });
  const std::string log = testsupport::ReadFile(CRunLog::Instance().GetLogFilePath());
  EXPECT_NE(std::string::npos, log.find("start timer fiald. timer id:208")) << log;
  EXPECT_NE(std::string::npos, log.find("start timer fiald. timer id:204"));
  EXPECT_NE(std::string::npos, log.find("kill timer fiald.timer id:204"));
  EXPECT_EQ(normal, TrayIcon());
}

class RepeatingPrompt : public NotifyTest {
 protected:
  // Ten minutes pass in 0.6 s.
  RepeatingPrompt() : NotifyTest(1000.0) {}
};

TEST_F(RepeatingPrompt, TheToastComesBackUntilNothingIsUnread) {
  Settings(0, false, 2, false);
  AddOrder(L"订单");
  ForwardTimers();
  ui->Run([this] { Prompt().Prompt(1); });
  EXPECT_EQ(2, Prompt().Mode());
  EXPECT_EQ(1, ToastKind());
  // The toast fades by itself; the repeat brings it back.
  EXPECT_TRUE(ui->WaitFor([this] { return !ToastShown(); }, 10000));
  EXPECT_TRUE(ui->WaitFor([this] { return ToastShown(); }, 10000));
  std::vector<MsgReadStat> stats;
  std::vector<COrderMessageRecord> read;
  LocalDAL::CSysMessage::GetNotReadOrderMsg(stats, read);
  EXPECT_TRUE(ui->WaitFor([this] { return Prompt().Mode() == 3; }, 10000));
}

}  // namespace
