// The toast: its content rules as tables (the 37-character budget, link
// captions, the subject cut, which links open), each kind filled from real
// stores and placed at the corner, the timer on the layer's clock, and the
// buttons.
#include "NotifyFixture.h"

using namespace notifytest;

namespace {

// The budget counts what the reader sees. A link takes the 4 characters of its caption, however
// long its target is: 33 characters and a link make 37 and fit, while 34 and a link make 38, so
// the link is dropped whole and "..." follows. A caption is not cut in the middle.
TEST(ToastContent, FormatContentKeepsTheBudgetAndCaptionsLinks) {
  const std::wstring a33(33, L'字'), a34(34, L'字'), a37(37, L'字'), a38(38, L'字');
  const std::wstring link = L"<a http://www.example.com>点此查看</a>";
  struct Case {
    std::wstring content, shown;
  } cases[] = {
      {L"", L""},
      {a37, a37},
      {a38, a37 + L"..."},
      {a33 + L"http://www.example.com", a33 + link},
      {a33 + L"http://www.example.com/x?y=1", a33 + link + L"..."},  // the path is no part of a domain link
      {a34 + L"http://www.example.com", a34 + L"..."},
      {a37 + L"www.example.com", a37 + L"..."},
      {L"看 WWW.Example.COM 和 ftp://files.example.org",
       L"看 <a WWW.Example.COM>点此查看</a> 和 <a ftp://files.example.org>点此查看</a>"},
      // A scheme goes only with a domain: an address is linked from its digits.
      {L"后台 http://192.168.1.20:8080/orders/1 ok", L"后台 http://<a 192.168.1.20:8080/orders/1>点此查看</a> ok"},
      {L"本机 localhost 上", L"本机 <a localhost>点此查看</a> 上"},
      {L"a<b>{c}", L"a<<x 0>b>{{x 0}c}"},  // outside text never becomes tags
  };
  // By default the text counts as foreign: an opening < or { is followed by an "x 0" tag of its
  // own bracket kind, and the closing brackets stay as they are. Passing true, as below, switches
  // this off for text built by the program.
  for (const Case& c : cases) EXPECT_EQ(c.shown, FormatContent(c.content)) << c.content;
  // Our own mark-up keeps its tags.
  EXPECT_EQ(L"收到{b}buyer{/b}的新消息", FormatContent(L"收到{b}buyer{/b}的新消息", true));
}

// The limit and the cut differ on purpose of the rule: 16 characters stay whole, while 17 become
// 15 and "...".
TEST(ToastContent, SubjectsOver16CharactersAreCutTo15) {
  EXPECT_EQ(L"{f 1}{b}" + std::wstring(16, L'题') + L"{/b}{/f}", SubjectMarkup(std::wstring(16, L'题')));
  EXPECT_EQ(L"{f 1}{b}" + std::wstring(15, L'题') + L"...{/b}{/f}", SubjectMarkup(std::wstring(17, L'题')));
}

TEST(ToastContent, OnlyWebLinksOpen) {
  struct Case {
    std::wstring target, url;
    bool opens;
  } cases[] = {
      {L"http://www.example.com", L"http://www.example.com", true},
      {L"HTTPS://shop.example.com", L"HTTPS://shop.example.com", true},
      {L"www.example.com", L"http://www.example.com", true},
      {L"mailto://a.example.com", L"", false},
      {L"ssh://host.example.com", L"", false},
      {L"ftp://files.example.org", L"", false},
      {L"localhost", L"", false},
      {L"http://a.com x", L"", false},
  };
  for (const Case& c : cases) {
    std::wstring url;
    EXPECT_EQ(c.opens, LinkToOpen(c.target, url)) << c.target;
    // The url is compared just for targets that open; for a refused one, the result is the return
    // value alone.
    if (c.opens) {
      EXPECT_EQ(c.url, url);
    }
  }
}

// Fixture for tests that need the real toast window. Durations in these tests are in the layer's
// time, which runs ten times as fast as real time.
class MessageToast : public NotifyTest {
 protected:
  // Five seconds pass in half a second.
  MessageToast() : NotifyTest(10.0) {}
  // The text matters for kind 6, which shows what the caller passes. Kinds 0 to 4 are filled from
  // the stores, so their tests add a record first.
  void Show(int kind, const std::wstring& text = L"") {
    ui->Run([&] { ShowMessageToast(kind, main->GetHWND(), text); });
    ui->RunUntilIdle();
  }
  RECT ToastRect() {
    return ui->Get<RECT>([] {
      RECT r{};
      ::GetWindowRect(g_messageToast->GetHWND(), &r);
      return r;
    });
  }
  void ClickToast(LPCTSTR name) {
    // The pointer is fetched on the UI thread, which creates and destroys the toast; the click
    // then goes through that window's paint manager.
    ASSERT_TRUE(ui->Click(&ui->Get<CMessagePopDlg*>([] { return g_messageToast; })->GetPaintManager(), name));
  }
};

TEST_F(MessageToast, EachKindShowsItsTextsAndButtonsAtTheCorner) {
  AddLeave("alice", 3);
  AddOrder(L"订单 1001 已付款，请尽快发货", 2);
  // The subject has 17 characters, one over the limit, so the table expects its first 15 and
  // "...".
  AddNotice(L"平台规则调整通知（十二月版）细则说", L"详见 http://www.example.com 公告");
  AddUnified(L"店铺公告", L"规则更新", L"请查看");
  AddChat("bob", 2);
  struct Case {
    int kind;
    std::wstring title, subject, content;
    bool open, ignore, reply;
    int height;
  } cases[] = {
      {0, L"离线消息", L"", L"您有{b}alice{/b}的留言", false, false, true, 83},
      {1, L"锁定订单", L"", L"订单 1001 已付款，请尽快发货", true, true, false, 97},
      {2, L"系统通知", L"{f 1}{b}平台规则调整通知（十二月版）细...{/b}{/f}", L"详见 <a http://www.example.com>点此查看</a> 公告",
       true, true, false, 135},
      {3, L"店铺公告", L"{f 1}{b}规则更新{/b}{/f}", L"请查看", true, true, false, 97},
      {4, L"您有新消息", L"", L"收到{b}bob{/b}的新消息", false, false, true, 83},
      {6, L"温馨提醒", L"", L"您有未读消息！", false, false, false, 75},
  };
  for (const Case& c : cases) {
    // The kinds follow one another with no closing in between, so this also checks that parts
    // shown for one kind, such as the subject of kind 2, are hidden again for the next.
    Show(c.kind, c.kind == 6 ? L"您有未读消息！" : L"");
    EXPECT_TRUE(ToastShown());
    EXPECT_EQ(L"{b}" + c.title + L"{/b}", ToastText(L"lblTitle")) << c.kind;
    EXPECT_EQ(!c.subject.empty(), ToastPartVisible(L"lblSubject")) << c.kind;
    if (!c.subject.empty()) {
      EXPECT_EQ(c.subject, ToastText(L"lblSubject"));
    }
    EXPECT_EQ(L"{p}{f 2}" + c.content + L"{/f}{/p}", ToastText(L"txtMsgContent")) << c.kind;
    EXPECT_EQ(c.open, ToastPartVisible(L"btnOpen")) << c.kind;
    EXPECT_EQ(c.ignore, ToastPartVisible(L"btnIgnore")) << c.kind;
    EXPECT_EQ(c.reply, ToastPartVisible(L"btnReply")) << c.kind;
    // The bottom panel is there for its buttons. Kind 6 has none, so the panel goes too and the
    // toast is at its lowest, 75 pixels.
    EXPECT_EQ(c.open || c.reply, ToastPartVisible(L"bottomPanel")) << c.kind;
    const RECT r = ToastRect();
    EXPECT_EQ(c.height, r.bottom - r.top) << c.kind;
    EXPECT_EQ(264, r.right - r.left);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN) - 264 - 2, r.left);
    // The bottom edge stays 42 pixels above the screen's lower edge whatever the height: a toast
    // of 97 pixels starts 139 above it, one of 135 starts 177 above it.
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN) - c.height - 42, r.top);
  }
}

// The lookup comes before any change to the window. When it finds nothing, or kind 6 gets an empty
// text, the earlier title stays.
TEST_F(MessageToast, ALookupThatFindsNothingKeepsWhatWasShown) {
  Show(6, L"您有未读消息！");
  Show(1);  // no order message
  EXPECT_EQ(L"{b}温馨提醒{/b}", ToastText(L"lblTitle"));
  // -1 means that the toast stands for no stored message.
  EXPECT_EQ(-1, ui->Get<int>([] { return g_messageToast->MessageId(); }));
  Show(6, L"");
  EXPECT_EQ(L"{b}温馨提醒{/b}", ToastText(L"lblTitle"));
}

TEST_F(MessageToast, ASecondNotificationReplacesTheFirstAndRestartsItsTime) {
  AddOrder(L"订单");
  Show(6, L"第一条");
  ui->AdvanceClock(3000);
  // Taken before the second Show(), so the measured span can't come out shorter than the time the
  // toast really had.
  const DWORD second = GetTickCount();
  Show(1);
  EXPECT_EQ(1, ToastKind());
  // If the first toast's timer had gone on, this would end about 2 seconds after the second Show()
  // and miss the bound of 5500, which is 5000 on show and 500 of fading.
  EXPECT_TRUE(ui->WaitFor([this] { return !ToastShown(); }, 5000));
  // Five seconds and the fade after the second, never sooner; hidden, not
  // destroyed.
  EXPECT_GE(GetTickCount() - second, 5500u);
  EXPECT_TRUE(ui->Get<bool>([] { return g_messageToast && ::IsWindow(g_messageToast->GetHWND()); }));
  Show(6, L"again");
  EXPECT_TRUE(ToastShown());
}

TEST_F(MessageToast, IgnoreMarksTheShownMessageReadAndReplyOpensTheConversation) {
  AddOrder(L"订单");
  Show(1);
  // Read elsewhere: the toast keeps its looks but has nothing to mark.
  std::vector<MsgReadStat> stats;
  std::vector<COrderMessageRecord> read;
  // Fetching the unread orders also marks them read, so this stands in for another window that has
  // shown them.
  LocalDAL::CSysMessage::GetNotReadOrderMsg(stats, read);
  Show(1);
  // The lookup found nothing, so the id of the first order is dropped even though its text is
  // still on show.
  EXPECT_EQ(-1, ui->Get<int>([] { return g_messageToast->MessageId(); }));
  ClickToast(L"btnIgnore");
  // With id -1 the button has nothing to mark, and the main window is not told.
  EXPECT_EQ(0, unreadChanged);
  AddOrder(L"订单2");
  Show(1);
  EXPECT_GT(ui->Get<int>([] { return g_messageToast->MessageId(); }), 0);
  ClickToast(L"btnIgnore");
  EXPECT_EQ(1, unreadChanged);
  EXPECT_EQ(0, LocalDAL::CSysMessage::GetNotReadOrderMsgCount());
  AddLeave("carol", 3);
  Show(0);
  ClickToast(L"btnReply");
  ASSERT_EQ(1u, opened.size());
  EXPECT_EQ(L"carol", opened[0].pin);
  // The message was left with type 3, which opens as family 2.
  EXPECT_EQ(2, opened[0].family);
  EXPECT_TRUE(ui->WaitFor([this] { return !ToastShown(); }, 3000));
}

// Stands in for the message box's hook: returning true means that the box shows the message itself
// and no toast is needed.
bool TheBoxTakesIt(int) { return true; }

TEST_F(MessageToast, AnOpenMessageBoxTakesNoticesButNotChats) {
  AddOrder(L"订单");
  AddChat("dave");
  SetMessageBoxTakesNotice(&TheBoxTakesIt);
  Show(1);
  EXPECT_FALSE(ToastShown());
  // Kind 4 is a chat message, and it gets its toast even though the hook would accept any kind.
  Show(4);
  EXPECT_TRUE(ToastShown());
  // The hook is set for the whole process, so it is taken off again or later tests would see no
  // toast for their notices.
  SetMessageBoxTakesNotice(nullptr);
}

TEST_F(MessageToast, ADestroyedToastIsForgottenAndTheNextOneIsNew) {
  Show(6, L"提醒");
  ui->Run([] { ::DestroyWindow(g_messageToast->GetHWND()); });
  // The global pointer must be cleared when the window goes. Otherwise the next Show() would use a
  // window that no longer exists.
  EXPECT_TRUE(ui->WaitFor([] { return g_messageToast == nullptr; }, 3000));
  Show(6, L"提醒");
  EXPECT_TRUE(ToastShown());
}

}  // namespace
