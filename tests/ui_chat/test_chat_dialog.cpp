// The colleague and team chat window: where new windows cascade, the resize
// border, registration and closing (only its own entry goes), the person
// panel before and after the card arrives, the team set-up, the tip line,
// Esc, and being removed from a team.
#include "ChatDialogFixture.h"

using namespace chatdialogtest;

namespace {

// The first two tests check pure arithmetic of ChatDialog without a window; the others drive a
// real one through ChatDialogTest. A window test creates or opens the dialog, acts on it on the UI
// thread, lets the queue run empty, and then reads controls, window rectangles or the data
// centre's registrations. Registrations and the cascade counter are shared by the whole process,
// so the closing tests also check that both are given back.
TEST(ChatCascade, ElevenWindowsStepDownTheTwelfthStartsOver) {
  int counter = 0;
  for (int n = 1; n <= 13; ++n) {
    const POINT offset = ChatDialog::NextCascadeOffset(counter);
    // Window 1 is already offset, by (5, 20); window 11 reaches (55, 220), window 12 has step 0
    // and sits at (0, 0), and window 13 is at (5, 20) again. The counter is carried from call to
    // call.
    const int step = n <= 11 ? n : n - 12;
    EXPECT_EQ(offset.x, 5 * step) << "window " << n;
    EXPECT_EQ(offset.y, 20 * step) << "window " << n;
  }
}

TEST(ChatEdges, TwoPixelsOnEverySideAndCornerResize) {
  // A RECT's right and bottom lie just outside it, so the last pixels are 744 and 605. With a
  // two-pixel border, x = 743 still hits and 742 doesn't.
  const RECT window{100, 100, 745, 606};
  struct Case {
    POINT at;
    // 0 stands for a point that is not on the border.
    LRESULT hit;
  } cases[] = {
      {{100, 300}, HTLEFT},       {{101, 300}, HTLEFT},        {{102, 300}, 0},
      {{744, 300}, HTRIGHT},      {{743, 300}, HTRIGHT},       {{742, 300}, 0},
      {{400, 100}, HTTOP},        {{400, 605}, HTBOTTOM},      {{100, 100}, HTTOPLEFT},
      {{744, 101}, HTTOPRIGHT},   {{101, 605}, HTBOTTOMLEFT},  {{744, 604}, HTBOTTOMRIGHT},
      {{400, 300}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ChatDialog::EdgeHit(window, c.at), c.hit) << c.at.x << "," << c.at.y;
}

using ChatWindow = ChatDialogTest;

TEST_F(ChatWindow, OpensRegisteredCascadedAndTellsTheMainWindow) {
  ASSERT_NE(nullptr, Create(false));
  EXPECT_EQ(CDataCenter::Instance().FindChatWindow(kPeer), hwnd);
  EXPECT_EQ(ui->Get<std::wstring>([this] {
              wchar_t name[64] = {};
              ::GetClassNameW(hwnd, name, 64);
              return std::wstring(name);
            }),
            L"ChatWindow");
  // Taken while the window is still hidden: the cascade offset is applied on showing, so the
  // difference between the two rectangles is the first step, 5 and 20. The equal widths show that
  // it was moved, not resized.
  const RECT created = WindowRect();
  Show();
  const RECT shown = WindowRect();
  EXPECT_EQ(shown.left - created.left, 5);
  EXPECT_EQ(shown.top - created.top, 20);
  EXPECT_EQ(shown.right - shown.left, created.right - created.left);
  EXPECT_TRUE(ui->WaitFor([this] { return log.activated > 0; }));
  // No card has been stored for the colleague, so the account name stands in for the nickname.
  EXPECT_EQ(Text(L"usernickname"), kPeer);
}

TEST_F(ChatWindow, ClosingUnregistersOnlyItsOwnEntryAndTellsTheOwner) {
  Open();
  CDataCenter& center = CDataCenter::Instance();
  ASSERT_EQ(center.FindChatWindow(kPeer), hwnd);
  EXPECT_EQ(ChatDialog::CascadeCounter(), 1);
  // A newer window of the same colleague took the entry: it stays.
  const HWND newer = owner->GetHWND();
  // Any other live window handle would do here; the owner's is at hand.
  center.RegisterChatWindow(newer, kPeer);
  ui->Run([this] { ::SendMessageW(hwnd, WM_CLOSE, 0, 0); });
  ui->RunUntilIdle();
  EXPECT_EQ(center.FindChatWindow(kPeer), newer);
  EXPECT_EQ(ui->Get<int>([this] { return log.closed; }), 1);
  // Closing gives the cascade step back even though the registry entry belonged to another window.
  EXPECT_EQ(ChatDialog::CascadeCounter(), 0);
  // Its own entry goes.
  Open();
  ui->Run([this] { ::SendMessageW(hwnd, WM_CLOSE, 0, 0); });
  ui->RunUntilIdle();
  // The second Open took the entry back from `newer`, so this close removes it, and the earlier
  // window doesn't return.
  EXPECT_EQ(center.FindChatWindow(kPeer), nullptr);
}

TEST_F(ChatWindow, TeamWindowsRegisterByTeamAndShowTheTeamPage) {
  Open(true);
  CDataCenter& center = CDataCenter::Instance();
  EXPECT_EQ(center.FindChatWindowByKey(kTeam), hwnd);
  // A team window is found by its team key only; looking up the colleague finds nothing.
  EXPECT_EQ(center.FindChatWindow(kPeer), nullptr);
  EXPECT_TRUE(Visible(L"groupInfo"));
  EXPECT_TRUE(Visible(L"quitGroup"));
  EXPECT_FALSE(Visible(L"personInfo"));
  EXPECT_FALSE(Visible(L"opServerMsg"));
  EXPECT_EQ(ui->Get<int>([this] { return static_cast<Trostel::CTabLayoutUI*>(pm->FindControl(L"tabs"))->GetCurSel(); }),
            0);
  ui->Run([this] { chat->Close(); });
  ui->RunUntilIdle();
  EXPECT_EQ(center.FindChatWindowByKey(kTeam), nullptr);
}

TEST_F(ChatWindow, RemovedFromTheTeamSaysSoOnlyWhenVisibleAndClosesEitherWay) {
  // Hidden: no box, closed.
  ASSERT_NE(nullptr, Create(true));
  // Nothing has to be dismissed here, so the message can be sent directly and the window is gone
  // once the queue is empty.
  Send(DCN_GROUP_KICKED, nullptr);
  ui->RunUntilIdle();
  EXPECT_FALSE(ui->Get<bool>([this] { return ::IsWindow(hwnd) != FALSE; }));
  // Visible: the box first.
  Open(true);
  // Copied by value into the lambdas, so they keep naming this window.
  const HWND team = hwnd;
  // Posted, not run: the handler stays with the message box until its button is clicked, and a
  // blocking call would keep the test from ever reaching that click.
  ui->Post([team] { ::SendMessageW(team, WM_DATACENTER_NOTIFY, DCN_GROUP_KICKED, 0); });
  Trostel::CPaintManagerUI* box = ui->WaitForWindow(L"CKwMessageBox");
  ASSERT_NE(nullptr, box);
  ASSERT_TRUE(ui->Click(box, L"btnOne"));
  ui->RunUntilIdle();
  EXPECT_TRUE(ui->WaitFor([team] { return !::IsWindow(team); }));
}

TEST_F(ChatWindow, PersonPanelShowsTheAccountUntilTheCardArrives) {
  CDataCenter& center = CDataCenter::Instance();
  Open();
  EXPECT_EQ(Text(L"pin"), std::wstring(L"账 户 名：") + kPeer);
  EXPECT_EQ(Text(L"email"), L"");
  struct Case {
    // Type 1 shows the nickname and hides position and department; type -1 does the opposite.
    int userType;
    bool nick, position, department;
  } cases[] = {{1, true, false, false}, {-1, false, true, true}};
  for (const Case& c : cases) {
    CUserCardRecord card;
    card.pin = kPeer;
    card.nickname = L"小李";
    card.name = L"李明";
    card.typeName = L"商家客服";
    card.email = L"li@example.com";
    card.landline = L"010-1234";
    card.phone = L"13800000000";
    card.staffTitle = L"组长";
    card.department = L"售后<部>";
    card.userType = c.userType;
    {
      // The lock ends with this block, before the message is sent. Held across the synchronous
      // send, it would block a handler that needs the same mutex.
      std::lock_guard<std::mutex> guard(center.dataLock);
      center.cardMap[kPeer] = card;
    }
    // Makes the open window read the card again; the second round reuses the same window, so parts
    // hidden in the first must come back.
    ui->Run([this] { ::SendMessageW(hwnd, WM_DATACENTER_CHAT, 0, 0); });
    // The texts are the same in both rounds: a field is filled even when its row is hidden, and
    // only the visibility depends on the type.
    EXPECT_EQ(Text(L"nick"), L"昵    称：小李");
    EXPECT_EQ(Text(L"name"), L"姓    名：李明");
    EXPECT_EQ(Text(L"countType"), L"账户类型：商家客服");
    EXPECT_EQ(Text(L"email"), L"邮    箱：li@example.com");
    EXPECT_EQ(Text(L"tel"), L"座    机：010-1234");
    EXPECT_EQ(Text(L"phone"), L"手    机：13800000000");
    EXPECT_EQ(Text(L"position"), L"岗    位：组长");
    // Outside text never becomes mark-up.
    EXPECT_EQ(Text(L"department").find(L"<部>"), std::wstring::npos);
    EXPECT_EQ(Visible(L"nick"), c.nick) << c.userType;
    EXPECT_EQ(Visible(L"position"), c.position) << c.userType;
    EXPECT_EQ(Visible(L"department"), c.department) << c.userType;
  }
}

TEST_F(ChatWindow, TipLineShowsForThreeSecondsAndANewTipReplacesIt) {
  Open();
  ui->Run([this] { chat->ShowTip(L"第一条"); });
  ui->Run([this] { chat->ShowTip(L"您已经离线，无法发送消息！"); });
  EXPECT_TRUE(Visible(L"tipLayout"));
  EXPECT_EQ(Text(L"lblTip"), L"您已经离线，无法发送消息！");
  // 2500 ms is still within the three seconds; the 600 below bring it to 3100, just past them.
  ui->AdvanceClock(2500);
  EXPECT_TRUE(Visible(L"tipLayout"));
  ui->AdvanceClock(600);
  EXPECT_TRUE(ui->WaitFor([this] { return !Visible(L"tipLayout"); }));
}

TEST_F(ChatWindow, EscapeIsSwallowedAndTheFontButtonTogglesTheBar) {
  Open();
  ui->PressKey(pm, VK_ESCAPE);
  ui->RunUntilIdle();
  EXPECT_TRUE(ui->Get<bool>([this] { return ::IsWindowVisible(hwnd) != FALSE; }));
  EXPECT_EQ(ui->Get<LRESULT>([this] { return chat->HandleDefaultKey(VK_RETURN); }), 0);
  // Compared with its opposite after the click, so the test doesn't depend on whether the bar
  // starts open.
  const bool bar = Visible(L"fontbar");
  ASSERT_TRUE(ui->Click(pm, L"fontbtn"));
  EXPECT_NE(Visible(L"fontbar"), bar);
}

}  // namespace
