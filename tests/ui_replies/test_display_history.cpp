// The message manager and the message box on a real display (a private
// Xvfb with openbox), driven by real input through XTest: tree clicks, the
// search typed with Down and Enter, both calendar fields, the pager arrows,
// the local and server options, an export through the dialog the test
// answers; in the message box reply, delete, mark all read, the tabs and
// the position on reopening. Pictures are compared with goldens/.
#include <commdlg.h>
#include <win/file.h>

#include <chrono>
#include <thread>

#include "../trostel/RichEditFixtures.h"
#include "HistoryFixture.h"
#include "Snapshot.h"
#include "Xvfb.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "ui/main/ListNode.h"
#include "ui/main/MsgUsersUI.h"
#include "ui/main/SearchUserListWnd.h"
#include "ui/replies/DlgMsgManager.h"
#include "ui/replies/MessageAssist.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace Trostel;
using namespace historytest;

namespace {

// Drives the history windows with X input and checks the controls, the stores' effects and the
// pictures. One global environment starts the display for the whole program, and HistoryOnDisplay
// adds an X client to the fixture with the stores. OpenManager or OpenBox must come first in a
// test, because they set window and pm, which the click, snapshot and text helpers use. Each click
// travels through the X server, so the helpers sync with it and then let the UI thread run idle
// before anything is read.
struct DisplayEnvironment : ::testing::Environment {
  bool ok = false;
  // Without Xvfb the second call is not made and ok stays false.
  void SetUp() override { ok = testsupport::XvfbServer::Installed() && testsupport::StartProgramDisplay(true); }
};
// GoogleTest takes ownership of the environment, so nothing here deletes it. Registration happens
// during static initialisation, ahead of the test run.
DisplayEnvironment* const theDisplay =
    static_cast<DisplayEnvironment*>(::testing::AddGlobalTestEnvironment(new DisplayEnvironment));

std::string Golden(const std::string& name) { return testsupport::SourceDir() + "/tests/ui_replies/goldens/" + name; }

class HistoryOnDisplay : public HistoryStoreTest {
 protected:
  void SetUp() override {
    // A machine without Xvfb skips the test, while an installed Xvfb that does not start fails it
    // in the next line. Both return before the base SetUp, which leaves ui null for TearDown.
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(theDisplay->ok) << "no Xvfb or openbox";
    HistoryStoreTest::SetUp();
    x = std::make_unique<testsupport::XClient>();
    ASSERT_TRUE(x->ok());
  }
  void TearDown() override {
    // The export test installs an answer that refers to its local variables. They are gone by now,
    // so the answer must not stay behind for a later test.
    platform::SetFileDialogAnswer(nullptr);
    HistoryStoreTest::TearDown();
  }

  // Two days of a customer's chat with pictures, notices, orders and a team.
  void Seed() {
    ASSERT_TRUE(richedit_test::WritePng(pictures.file("photo.png"), 120, 80, 0xFF4A90D9));
    ASSERT_TRUE(richedit_test::WritePng(pictures.file("label.png"), 60, 40, 0xFFE8A33C));
    // ASSERT_EQ returns only from this lambda; Seed goes on with the next row after a failure.
    auto add = [](const CChatMsgRecord& record) { ASSERT_EQ(LocalDAL::CChatRecord::AddMessage(record), 0); };
    add(Message("sid-1", "buyer_ab", 0, "2026-12-17 09:12:30", "你好，我昨天买的外套有点大，可以换小一号吗？"));
    add(Message("sid-1", "buyer_ab", 1, "2026-12-17 09:13:02", "可以的，请把吊牌拍给我看一下。"));
    add(Message("sid-1", "buyer_ab", 0, "2026-12-18 10:01:45", "这是吊牌：", 1, {pictures.file("label.png")}));
    add(Message("sid-1", "buyer_ab", 0, "2026-12-18 10:02:10", "还有衣服的照片", 1, {pictures.file("photo.png")}));
    add(Message("sid-1", "buyer_ab", 1, "2026-12-18 10:03:00", "收到，已为您登记换货，快递员明天上门取件。"));
    // This pin contains "ab" just as buyer_ab does, which gives the search test its two hits.
    add(Message("sid-2", "xab_shop", 0, "2026-12-18 11:00:00", "在吗"));
    for (int i = 0; i < 70; ++i) {
      char stamp[32];
      // Gives each message its own second: i = 0 is 08:00:00 and i = 69 is 08:01:09, so the order
      // by time is the order of the numbers.
      snprintf(stamp, sizeof stamp, "2026-12-10 08:%02d:%02d", i / 60, i % 60);
      add(Message("sid-3", "many_pages", i % 2, stamp, "第" + std::to_string(i + 1) + "条"));
    }
    Notice(L"系统维护通知", L"今晚 23:00-24:00 系统维护，期间消息可能延迟。", L"2026-12-16 18:00:00", 1);
    Notice(L"新功能上线", L"消息管理器支持导出聊天记录。", L"2026-12-17 08:30:00", 1);
    Order(1, L"80012345", L"2026-12-17 10:20:00", 1);
    Order(2, L"80012346", L"2026-12-18 14:05:00", 1);
    Order(3, L"80012347", L"2026-12-18 15:40:00", 1);
    CDiscussGroupRecord group;
    group.gid = "g77";
    group.name = "售后小队";
    ASSERT_EQ(LocalDAL::CDiscussGroupInfoDAL::AddAGroup(group), 0);
    // A team message carries the group id as its sid and no pin; the sender goes into from.
    CChatMsgRecord team = Message("g77", "", 4, "2026-12-18 13:00:00", "今天的退货单都处理完了吗？");
    team.from = "colleague_li";
    ASSERT_EQ(LocalDAL::CDiscussGroupInfoDAL::AddGroupMessage(team), 0);
  }

  void OpenManager(const std::wstring& key, int value, int type) {
    ui->Run([&] { OpenMsgManager(key, value, type); });
    ASSERT_TRUE(ui->WaitFor([] { return CDlgMsgManager::Current() != nullptr; }));
    window = ui->Get<HWND>([] { return CDlgMsgManager::Current()->GetHWND(); });
    // SWP_NOSIZE makes the two zeros irrelevant, so only the position changes.
    ui->Run([&] { ::SetWindowPos(window, nullptr, 60, 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
    // The server has to have handled the move before the UI thread is drained, since later clicks
    // are computed from the window's position.
    x->Sync();
    ui->RunUntilIdle();
    pm = ui->Get<CPaintManagerUI*>([] { return &CDlgMsgManager::Current()->GetPaintManager(); });
  }
  void OpenBox() {
    ui->Run([&] { ShowMessageAssist(owner->GetHWND()); });
    // Waits for the list as well as the window, because the tests use List() without a null check.
    ASSERT_TRUE(ui->WaitFor([] { return CMessageAssist::Current() && CMessageAssist::Current()->List(); }));
    window = ui->Get<HWND>([] { return CMessageAssist::Current()->GetHWND(); });
    ui->RunUntilIdle();
    pm = ui->Get<CPaintManagerUI*>([] { return &CMessageAssist::Current()->GetPaintManager(); });
  }

  std::string Snap(const std::string& name) {
    // Taking the focus away keeps a blinking caret out of the picture.
    ui->Run([this] { pm->SetFocus(nullptr); });
    ui->RunUntilIdle();
    const std::string png = shots.file(name);
    EXPECT_TRUE(ui->Get<bool>([&] { return platform::SaveWindowSnapshot(window, png); }));
    EXPECT_TRUE(testsupport::MatchesGolden(png, Golden(name)));
    return png;
  }
  POINT Centre(CControlUI* control, HWND in = nullptr) {
    // Adds the control's centre to the window's corner. With the window at (60, 60) and a control
    // from (100, 20) to (140, 44), the result is (180, 92). Pass `in` for a control of a window
    // other than the current one, such as the calendar.
    return ui->Get<POINT>([&] {
      RECT frame{};
      ::GetWindowRect(in ? in : window, &frame);
      RECT rc = control->GetPos();
      return POINT{frame.left + (rc.left + rc.right) / 2, frame.top + (rc.top + rc.bottom) / 2};
    });
  }
  void ClickAt(POINT p) {
    x->MoveTo(p.x, p.y);
    x->Click(1);
    x->Sync();
    ui->RunUntilIdle();
    // Two clicks in a row would make a double click.
    std::this_thread::sleep_for(std::chrono::milliseconds(::GetDoubleClickTime() + 50));
  }
  void ClickOn(LPCTSTR name) {
    CControlUI* control = ui->Get<CControlUI*>([&] { return pm->FindControl(name); });
    ASSERT_NE(control, nullptr) << WideStringToUtf8(name);
    ClickAt(Centre(control));
  }
  void ClickLeaf(const std::wstring& key) {
    // The key is a pin or one of the special keys used in the tests; a team's key is its gid after
    // "TaoLunZu_Group_ID_". An unknown key makes at() throw.
    CControlUI* row = ui->Get<CControlUI*>([&] { return CDlgMsgManager::Current()->KeyMap().at(key)->row(); });
    ui->Run([&] {
      auto* tree = static_cast<CListUI*>(pm->FindControl(L"usersView"));
      // A row scrolled out of view has no point to click, so it is brought into view and the
      // layout settles before its centre is taken.
      tree->EnsureVisible(tree->GetItemIndex(row));
    });
    ui->RunUntilIdle();
    ClickAt(Centre(row));
  }
  std::wstring Sel() { return ui->Get<std::wstring>([] { return CDlgMsgManager::Current()->SelText(); }); }
  // Returns "<hidden>" while the tip is not shown, so text left in the label is not taken for a
  // current tip.
  std::wstring Tip() { return Visible(pm, L"tipLayout") ? Text(pm, L"lblTip") : L"<hidden>"; }

  std::unique_ptr<testsupport::XClient> x;
  testsupport::TempDir shots;
  // Stored messages refer to these files by path, so the folder has to last as long as the test.
  testsupport::TempDir pictures;
  HWND window = nullptr;
  // Belongs to the window opened last. After that window closes, the pointer is of no use until
  // OpenManager or OpenBox sets it again.
  CPaintManagerUI* pm = nullptr;
};

}  // namespace

TEST_F(HistoryOnDisplay, ManagerPagesOfACustomerATeamNoticesAndOrders) {
  Seed();
  OpenManager(L"", -1, 0);
  ClickLeaf(L"buyer_ab");
  EXPECT_EQ(Sel(), L"buyer_ab");
  // Waits for the shop's last answer to appear, so the picture is not taken of a half-filled view.
  ASSERT_TRUE(ui->WaitFor([&] { return Text(pm, L"msgshow").find(L"收到") != std::wstring::npos; }));
  Snap("msgmanager_customer.png");
  ClickLeaf(L"TaoLunZu_Group_ID_g77");
  EXPECT_EQ(Sel(), L"售后小队");
  Snap("msgmanager_team.png");
  ClickLeaf(L"__SysHistoryMsgSid__");
  Snap("msgmanager_notices.png");
  ClickLeaf(L"__OrderHistoryMsgSid__");
  EXPECT_NE(Text(pm, L"msgshow").find(L"删除订单 80012347"), std::wstring::npos);
  Snap("msgmanager_orders.png");
}

TEST_F(HistoryOnDisplay, ManagerSearchCalendarPagerSourcesAndExportByHand) {
  Seed();
  OpenManager(L"", -1, 0);
  // Search: typed, Down to the second hit, Enter.
  ClickOn(L"search_tip");
  ASSERT_TRUE(x->Type(U"ab"));
  x->Sync();
  // Down and Enter act on the drop-down, so both hits must be listed before the keys are sent.
  ASSERT_TRUE(ui->WaitFor([] {
    CSearchUserListWnd* list = CDlgMsgManager::Current()->DropDown();
    return list && list->RowCount() == 2;
  }));
  x->Key(XK_Down);
  x->Key(XK_Return);
  x->Sync();
  EXPECT_TRUE(ui->WaitFor([&] { return Sel() == L"xab_shop"; })) << WideStringToUtf8(Sel());

  // Pager: 70 messages make two pages; the last shows first.
  ClickLeaf(L"many_pages");
  // Two pages for 70 messages hold only for a page size from 35 to 69; change the count in Seed
  // along with the page size.
  EXPECT_EQ(Text(pm, L"txtIdx"), L"2");
  EXPECT_EQ(Text(pm, L"lblTotal"), L"页/共2页");
  ClickOn(L"btnFirst");
  EXPECT_EQ(Text(pm, L"txtIdx"), L"1");
  // The closing character makes the match exact: the tenth message reads "第10条", which does not
  // contain "第1条".
  EXPECT_NE(Text(pm, L"msgshow").find(L"第1条"), std::wstring::npos);
  ClickOn(L"btnNext");
  EXPECT_EQ(Text(pm, L"txtIdx"), L"2");

  // Both calendar fields: a day clicked in the month shown.
  for (LPCTSTR field : {L"btnStartDate", L"btnEndDate"}) {
    ClickOn(field);
    CPaintManagerUI* calendar = ui->WaitForWindow(L"MessageAssistWindow");
    ASSERT_NE(calendar, nullptr);
    HWND calendarWindow = ui->Get<HWND>([&] { return calendar->GetPaintWindow(); });
    // A month grid can also show days of the next month. This month's 10th lies within the first
    // three weeks, while a 10 of the next month comes at least 28 tiles after it, so the limit of
    // 21 picks the right one.
    CControlUI* day = ui->Get<CControlUI*>([&] {
      auto* tiles = static_cast<CContainerUI*>(calendar->FindControl(L"ContainerUI3"));
      for (int i = 0; i < tiles->GetCount(); ++i)
        if (tiles->GetItemAt(i)->GetText() == L"10" && i < 21) return tiles->GetItemAt(i);
      // The cast gives both returns of the lambda the same type, which return type deduction
      // requires.
      return static_cast<CControlUI*>(nullptr);
    });
    ASSERT_NE(day, nullptr);
    // The calendar is a window of its own, so its corner is used instead of the manager's.
    ClickAt(Centre(day, calendarWindow));
  }
  const std::wstring start = Text(pm, L"txtStartDate");
  EXPECT_EQ(start.size(), 10u);
  // The month depends on what the calendar shows, so only the shape is checked: ten characters,
  // with the day after index 7, as in "2026-12-10".
  EXPECT_EQ(start.substr(7), L"-10");
  EXPECT_EQ(Text(pm, L"txtEndDate"), start);
  ClickOn(L"btnClear");
  EXPECT_EQ(Text(pm, L"txtStartDate"), L"");

  // Sources: the server option offers fetching.
  ClickLeaf(L"buyer_ab");
  EXPECT_FALSE(Visible(pm, L"btnSync"));
  ClickOn(L"opServerMsg");
  EXPECT_TRUE(Visible(pm, L"btnSync"));
  // The customer has five messages in the local store, so an empty view shows that the server
  // option does not list those.
  EXPECT_EQ(Tip(), L"消息记录为空！");
  ClickOn(L"opLoclMsg");
  EXPECT_FALSE(Visible(pm, L"btnSync"));

  // Export through the save dialog, answered as its user would.
  testsupport::TempDir out;
  // The answer names a file without an extension, and the test then reads buyer_ab.xml, so the
  // export has to add it.
  platform::SetFileDialogAnswer([&](const platform::FileDialogRequest& request) -> std::optional<std::wstring> {
    *request.chosenFilter = 1;
    return Utf8ToWide(out.file("buyer_ab"));
  });
  ClickOn(L"btnExport");
  // A result of 0 from find means the tip begins with this text; whatever follows it is not
  // checked.
  EXPECT_TRUE(ui->WaitFor([&] { return Tip().find(L"导出聊天记录成功") == 0; })) << WideStringToUtf8(Tip());
  const std::string xml = testsupport::ReadFile(out.file("buyer_ab.xml"));
  // A picture part is exported as its path, directly after the text part and with no separator.
  EXPECT_NE(xml.find("<Content>还有衣服的照片" + pictures.file("photo.png") + "</Content>"), std::string::npos) << xml;
}

TEST_F(HistoryOnDisplay, MessageBoxTabsRepliesDeletesMarksReadAndKeepsItsPlace) {
  OpenBox();
  // Moves the box to a place that the reopened one is compared with further down.
  ui->Run([&] { ::SetWindowPos(window, nullptr, 80, 70, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  ui->RunUntilIdle();
  Snap("message_box_empty.png");
  ClickOn(L"closebtn");
  // OpenBox waits for Current(), so the old box must be gone or its window could be taken for the
  // new one.
  ASSERT_TRUE(ui->WaitFor([] { return CMessageAssist::Current() == nullptr; }));

  LeaveMessage("buyer_ab", "2026-12-18 08:00:00", "你好，请问这件外套还有黑色的吗？");
  LeaveMessage("buyer_ab", "2026-12-18 08:01:00", "有的话我想要一件 L 码。");
  // Kind 3 next to the kind 1 messages, with markup characters in the text that the picture has to
  // show correctly.
  LeaveMessage("buyer_cd", "2026-12-18 09:30:00", "<b>发货</b> & 物流什么时候更新？", 3);
  LeaveMessage("buyer_ef", "2026-12-17 21:15:00", "在吗？");
  Notice(L"系统维护通知", L"今晚 23:00-24:00 系统维护，期间消息可能延迟。", L"2026-12-18 18:00:00");
  Order(2, L"80012346", L"2026-12-18 14:05:00");
  OpenBox();
  // Back where it was left.
  RECT frame = ui->Get<RECT>([&] {
    RECT r{};
    ::GetWindowRect(window, &r);
    return r;
  });
  EXPECT_EQ(frame.left, 80);
  EXPECT_EQ(frame.top, 70);
  Snap("message_box_leave.png");

  ClickOn(L"btnDel");  // buyer_ab goes, buyer_cd is shown
  EXPECT_NE(Text(pm, L"msgshow").find(L"物流什么时候更新"), std::wstring::npos);
  ClickOn(L"btnReply");
  EXPECT_EQ(opened, (std::vector<std::wstring>{L"buyer_cd/2"}));
  ClickOn(L"sysMsgTab");
  EXPECT_EQ(ui->Get<int>([] { return CMessageAssist::Current()->CurrentTab(); }), 1);
  Snap("message_box_system.png");
  ClickOn(L"btnFlag");
  EXPECT_TRUE(Visible(pm, L"emptyGroup"));
  ClickOn(L"leaveMsgTab");
  // Three customers left messages. Deleting took buyer_ab and replying took buyer_cd, so buyer_ef
  // remains; marking read on the system tab did not touch this list.
  EXPECT_EQ(ui->Get<int>([] { return CMessageAssist::Current()->List()->GetCount(); }), 1);
}
