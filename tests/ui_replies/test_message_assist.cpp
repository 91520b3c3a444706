// The message box against real per-user stores: the tab it opens on, rows
// per sender and family, messages fetched once and marked read, replying
// and removing with the neighbour selected first, marking all read, the
// toast's refresh with the count rule, captions with their badge offsets,
// and the position kept between openings.
#include <gtest/gtest.h>

#include <memory>

#include "HistoryFixture.h"
#include "localdb/ChatRecord.h"
#include "localdb/SysMessage.h"
#include "ui/main/ListNode.h"
#include "ui/replies/DlgMsgManager.h"
#include "ui/replies/MessageAssist.h"
#include "ui/replies/ResizeBorders.h"

using namespace Trostel;

using namespace historytest;

namespace {

// Fixture for the message box. The helpers read and click on the UI thread through pm, which
// Open() sets; after the box has been closed, Open() must run again before they are used, because
// the new window has its own paint manager.
class MessageAssistTest : public HistoryStoreTest {
 protected:
  void Open() {
    ui->Run([this] { ShowMessageAssist(owner->GetHWND()); });
    // The window can exist before its list does, so both are waited for; Rows() and Selected() use
    // the list without checking it.
    ASSERT_TRUE(ui->WaitFor([] { return CMessageAssist::Current() && CMessageAssist::Current()->List(); }));
    ui->RunUntilIdle();
    pm = ui->Get<CPaintManagerUI*>([] { return &CMessageAssist::Current()->GetPaintManager(); });
  }
  CMessageAssist* Box() { return CMessageAssist::Current(); }
  std::vector<std::wstring> Rows() {
    return ui->Get<std::vector<std::wstring>>([&] {
      std::vector<std::wstring> rows;
      CMessageAssistList* list = Box()->List();
      for (int i = 0; i < list->GetCount(); ++i) {
        // The row's tag holds its CListNode. The result joins the sender or family name with the
        // row's count, as in "alice|2".
        auto* node = reinterpret_cast<CListNode*>(list->GetItemAt(i)->GetTag());
        rows.push_back(node->data().text2 + L"|" + std::to_wstring(node->data().num6));
      }
      return rows;
    });
  }
  int Selected() { return ui->Get<int>([&] { return Box()->List()->GetCurSel(); }); }
  // The one-argument forms of Visible and Text hide the base's versions of the same name, hence
  // the qualified calls.
  bool Visible(LPCTSTR name) { return HistoryStoreTest::Visible(pm, name); }
  std::wstring Text(LPCTSTR name) { return HistoryStoreTest::Text(pm, name); }
  void Click(LPCTSTR name) {
    ASSERT_TRUE(ui->Click(pm, name)) << WideStringToUtf8(name);
    ui->RunUntilIdle();
  }
  void ClickRow(int index) {
    // Sends the notification a click on the row would raise, with no mouse position involved. The
    // index must be that of an existing row.
    ui->Run([&] { pm->SendNotify(Box()->List()->GetItemAt(index), L"itemclick"); });
    ui->RunUntilIdle();
  }

  CPaintManagerUI* pm = nullptr;
};

}  // namespace

// The offset grows by 4 with each digit, starting at 15: 9 gives -15, 10 and 99 give -19, 100
// gives -23. A count of 0 still shows as one digit. A tab that is not current shows another image
// and no number, so its count of 7 appears nowhere.
TEST(MessageAssistCaption, TheBadgeMovesBackByTheWidthOfTheCount) {
  struct Case {
    bool current;
    int count;
    std::wstring caption;
  } cases[] = {
      {true, 0, L"{f 1}会话{/f}<x 5><i msg_count.png><x -15><b><c #FFFFFF>0</c></b>"},
      {true, 9, L"{f 1}会话{/f}<x 5><i msg_count.png><x -15><b><c #FFFFFF>9</c></b>"},
      {true, 10, L"{f 1}会话{/f}<x 5><i msg_count.png><x -19><b><c #FFFFFF>10</c></b>"},
      {true, 99, L"{f 1}会话{/f}<x 5><i msg_count.png><x -19><b><c #FFFFFF>99</c></b>"},
      {true, 100, L"{f 1}会话{/f}<x 5><i msg_count.png><x -23><b><c #FFFFFF>100</c></b>"},
      {false, 7, L"{f 1}会话{/f}<x 5><i msg_count_more.png><x 5>"},
  };
  for (const Case& c : cases) EXPECT_EQ(AssistTabCaption(L"会话", c.current, c.count), c.caption) << c.count;
}

// The box also opens with nothing to list. It then falls back to tab 0, hides the list and the
// message view and shows a placeholder for each. The current tab keeps its badge with a 0.
TEST_F(MessageAssistTest, WithNothingUnreadThePlaceholdersShowOnTheFirstTab) {
  Open();
  EXPECT_EQ(ui->Get<int>([&] { return Box()->CurrentTab(); }), 0);
  EXPECT_FALSE(Visible(L"leaveMsg"));
  EXPECT_FALSE(Visible(L"msgshow"));
  EXPECT_TRUE(Visible(L"emptyGroup"));
  EXPECT_TRUE(Visible(L"emptyDetail"));
  EXPECT_EQ(Text(L"leaveMsgTab"), L"{f 1}会话{/f}<x 5><i msg_count.png><x -15><b><c #FFFFFF>0</c></b>");
  EXPECT_EQ(Text(L"sysMsgTab"), L"{f 1}系统消息{/f}<x 5><i msg_count_more.png><x 5>");
}

TEST_F(MessageAssistTest, OnlyUnreadOrdersOpenTheSystemTabWithTheOrdersShownAndRead) {
  // The first argument is the order type, which picks the heading: 2 is shown as a locked order,
  // and 3 further down as a deleted one.
  Order(2, L"9002", L"2026-12-17 09:00:00");
  Order(1, L"9003", L"2026-12-18 09:00:00");
  Open();
  EXPECT_EQ(ui->Get<int>([&] { return Box()->CurrentTab(); }), 1);
  // Both orders share one family row. Its count stays at 2 although showing the messages has
  // already marked them read in the store, as the check for 0 below proves.
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"订单消息|2"}));
  EXPECT_EQ(Selected(), 0);
  const std::wstring view = Text(L"msgshow");
  EXPECT_NE(view.find(L"锁定订单 \r\n订单9002"), std::wstring::npos) << WideStringToUtf8(view);
  EXPECT_NE(view.find(L"  2026-12-18  "), std::wstring::npos);
  EXPECT_EQ(LocalDAL::CSysMessage::GetNotReadOrderMsgCount(), 0);
  // Two orders were marked read, but the main window is told once for the fetch, not once per
  // message.
  EXPECT_EQ(unreadChanged, 1);
  // Shown again from the cache while its count still matches.
  ClickRow(0);
  // A second fetch would have raised the counter to 2.
  EXPECT_EQ(unreadChanged, 1);
  // The toast's refresh adds a new order to the cached count and fetches it.
  Order(3, L"9004", L"2026-12-18 10:00:00");
  // The two cached orders and the new one make 3. The cache then holds fewer messages than the row
  // counts, so the row is fetched again and the main window is told a second time.
  ui->Run([] { EXPECT_TRUE(RefreshMessageAssistSystemTab()); });
  ui->RunUntilIdle();
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"订单消息|3"}));
  EXPECT_EQ(ui->Get<size_t>([&] { return Box()->Cache().at(L"订单消息").size(); }), 3u);
  EXPECT_NE(Text(L"msgshow").find(L"删除订单 \r\n订单9004"), std::wstring::npos);
  EXPECT_EQ(unreadChanged, 2);
}

TEST_F(MessageAssistTest, ReplyingSelectsTheNeighbourFirstAndTheLastRowLeavesThePlaceholders) {
  LeaveMessage("alice", "2026-12-18 08:00:00", "在吗");
  LeaveMessage("alice", "2026-12-18 08:01:00", "想退货");
  // The last argument is the message type. Type 3 makes the reply open family 2, while alice's
  // default type opens family 1.
  LeaveMessage("bob", "2026-12-18 09:00:00", "<script>", 3);
  Open();
  EXPECT_EQ(ui->Get<int>([&] { return Box()->CurrentTab(); }), 0);
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"alice|2", L"bob|1"}));
  EXPECT_NE(Text(L"msgshow").find(L"想退货"), std::wstring::npos);
  Click(L"btnReply");
  EXPECT_EQ(opened, (std::vector<std::wstring>{L"alice/1"}));
  // Replying removes the row. The neighbour was selected first, so bob's message is already on
  // show and the list is not left without a selection.
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"bob|1"}));
  EXPECT_EQ(Selected(), 0);
  // The text comes out as written, so message content is not taken for mark-up.
  EXPECT_NE(Text(L"msgshow").find(L"<script>"), std::wstring::npos);
  // The badge follows the rows that are left: one sender, one message.
  EXPECT_EQ(Text(L"leaveMsgTab"), L"{f 1}会话{/f}<x 5><i msg_count.png><x -15><b><c #FFFFFF>1</c></b>");
  Click(L"btnReply");
  EXPECT_EQ(opened.back(), L"bob/2");
  // With the last row gone there is no neighbour to select, and the tab returns to its
  // placeholders.
  EXPECT_TRUE(Visible(L"emptyGroup"));
  EXPECT_FALSE(Visible(L"leaveMsg"));
  EXPECT_EQ(LocalDAL::CChatRecord::GetNotReadMsgCount(), 0);
}

TEST_F(MessageAssistTest, MarkingAllReadEmptiesTheTabAndTellsTheMainWindow) {
  LeaveMessage("alice", "2026-12-18 08:00:00", "a");
  Notice(L"公告", L"内容", L"2026-12-18 07:00:00");
  Open();
  // A chat message is unread, so the box opened on tab 0 and the system tab has to be chosen by
  // hand.
  Click(L"sysMsgTab");
  EXPECT_EQ(ui->Get<int>([&] { return Box()->CurrentTab(); }), 1);
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"通知消息|1"}));
  EXPECT_NE(Text(L"msgshow").find(L"公告 \r\n内容"), std::wstring::npos);
  // Opening and switching tabs have already changed the counter, so the button is measured against
  // its value at this point.
  const int before = unreadChanged;
  Click(L"btnFlag");
  EXPECT_EQ(Rows(), std::vector<std::wstring>{});
  EXPECT_EQ(unreadChanged, before + 1);
  EXPECT_TRUE(Visible(L"emptyDetail"));
  Click(L"leaveMsgTab");
  // Marking all read worked on the shown tab alone: alice's row is still there with its count.
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"alice|1"}));
  EXPECT_TRUE(Visible(L"btnReply"));
  // The refresh leaves a shown tab 0 with rows alone.
  ui->Run([] { RefreshMessageAssistSystemTab(); });
  EXPECT_EQ(ui->Get<int>([&] { return Box()->CurrentTab(); }), 0);
}

TEST_F(MessageAssistTest, ThePositionComesBackOnReopening) {
  Open();
  // The handle is fetched first because Box() is read on the UI thread, while the move below is a
  // separate call.
  HWND window = ui->Get<HWND>([&] { return Box()->GetHWND(); });
  ui->Run([&] { SetWindowPos(window, nullptr, 40, 60, 880, 430, SWP_NOZORDER); });
  ui->RunUntilIdle();
  Click(L"closebtn");
  // The old window must be gone before Open() runs again, or the test would measure the window it
  // has just moved instead of a new one.
  ASSERT_TRUE(ui->WaitFor([] { return CMessageAssist::Current() == nullptr; }));
  Open();
  RECT rect = ui->Get<RECT>([&] {
    RECT r{};
    GetWindowRect(Box()->GetHWND(), &r);
    return r;
  });
  EXPECT_EQ(rect.left, 40);
  EXPECT_EQ(rect.top, 60);
  // A RECT holds edges, not sizes: with left at 40, the right edge must be at 920 for a width of
  // 880.
  EXPECT_EQ(rect.right - rect.left, 880);
  EXPECT_EQ(rect.bottom - rect.top, 430);
}

TEST(ResizeBorders, FivePixelsAtTheEdgesSideCornersFirst) {
  // With the right edge at 1000 exclusive, the border covers x 995 to 999; 994 is inside. On the
  // left it covers 100 to 104. The bottom strip is y 545 to 549 and the top one 100 to 104.
  const RECT window{100, 100, 1000, 550};  // right and bottom exclusive
  struct Case {
    POINT at;
    LRESULT hit;
  } cases[] = {
      {{999, 300}, HTRIGHT},       {{995, 300}, HTRIGHT},     {{994, 300}, HTNOWHERE},
      {{999, 549}, HTBOTTOMRIGHT}, {{995, 545}, HTBOTTOMRIGHT}, {{100, 300}, HTLEFT},
      {{104, 300}, HTLEFT},        {{105, 300}, HTNOWHERE},   {{100, 549}, HTBOTTOMLEFT},
      {{500, 549}, HTBOTTOM},      {{500, 545}, HTBOTTOM},    {{500, 544}, HTNOWHERE},
      {{500, 100}, HTTOP},         {{500, 104}, HTTOP},       {{500, 105}, HTNOWHERE},
      {{999, 100}, HTRIGHT},       {{100, 100}, HTLEFT},
  };
  // The order of the checks decides the corners. The lower ones give diagonal hits, but the upper
  // ones count as the side: (999, 100) is HTRIGHT and (100, 100) is HTLEFT, not a top corner.
  for (const Case& c : cases) EXPECT_EQ(ResizeBorderHitAt(window, c.at), c.hit) << c.at.x << "," << c.at.y;
}

TEST_F(MessageAssistTest, AUnifiedFamilyRowOpensTheManagerOnItsMessageType) {
  CUnifiedSysMsgRecord price;
  // The type id is the family's number. The same 2 must come back as SelKind() once the manager
  // has opened.
  price.typeId = 2;
  price.typedesc = L"价格消息";
  price.subtypeid = 10;
  price.subtypedesc = L"Kwellan价修改";
  price.subject = L"调价";
  price.content = L"商品 A 价格已调整";
  price.createtime = L"2026-12-18 10:00:00";
  ASSERT_EQ(LocalDAL::CSysMessage::AddSysMessage(price), 0);
  Open();
  EXPECT_EQ(ui->Get<int>([&] { return Box()->CurrentTab(); }), 1);
  EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"价格消息|1"}));
  EXPECT_NE(Text(L"msgshow").find(L"调价 \r\n商品 A 价格已调整"), std::wstring::npos);
  EXPECT_EQ(LocalDAL::CSysMessage::GetNotReadSysMsgCount(), 0);
  Click(L"btnMore2");
  ASSERT_TRUE(ui->WaitFor([] { return CDlgMsgManager::Current() != nullptr; }));
  ui->RunUntilIdle();
  EXPECT_EQ(ui->Get<std::wstring>([] { return CDlgMsgManager::Current()->SelText(); }), L"价格消息");
  EXPECT_EQ(ui->Get<int>([] { return CDlgMsgManager::Current()->SelKind(); }), 2);
  // The pseudo session id is shared by the unified families, so it does not tell which one is
  // selected; the name and the kind checked above do.
  EXPECT_EQ(ui->Get<std::wstring>([] { return CDlgMsgManager::Current()->SelValue(); }),
            L"__UnifiedSysHistoryMsgSid__");
}
