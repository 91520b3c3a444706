// The workbench's consulting list as customer messages and presence notices
// change it: new rows, badges, marks, offline rows replaced, the first
// customer selected and shown, automatic replies, and the window appearing.
#include "WorkbenchFixture.h"

#include "app/IniConfig.h"

using namespace workbenchtest;
using namespace customer;

namespace {

using WorkbenchLists = WorkbenchTest;

// The window is opened hidden, and the first message has to bring it up. Each of the two recorded
// lists must hold exactly one entry, so the main window and the prompt are told once and not
// repeatedly.
TEST_F(WorkbenchLists, FirstCustomerShowsTheWindowSelectsTheRowAndTheText) {
  ASSERT_TRUE(Open());
  EXPECT_FALSE(Visible());
  Push({"sid-1", "buyer_a", "你好，请问有货吗？"});
  EXPECT_TRUE(Visible());
  ASSERT_EQ(1, RowCount());
  EXPECT_EQ(0, OnUi<int>([this] { return wb->ConsultingList()->GetCurSel(); }));
  EXPECT_EQ(L"sid-1", OnUi<std::wstring>([this] { return wb->CurrentSession(); }));
  EXPECT_TRUE(ViewShows(L"你好，请问有货吗？"));
  EXPECT_EQ(std::vector<std::wstring>{L"buyer_a"}, OnUi<std::vector<std::wstring>>([this] { return onlineChanges; }));
  EXPECT_EQ(std::vector<int>{0}, OnUi<std::vector<int>>([this] { return prompt.newMessages; }));
}

TEST_F(WorkbenchLists, AddressesInACustomersMessageAreLinksAndTheInputUndoesTwentySteps) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "看看这个 https://shop.example/item?id=7 可以吗"});
  ASSERT_TRUE(ViewShows(L"https://shop.example/item?id=7"));
  const std::wstring link = OnUi<std::wstring>([this] {
    auto* view = static_cast<Trostel::CRichEditUI*>(pm->FindControl(L"view_richedit"));
    const size_t at = view->GetText().str().find(L"shop.example");
    return view->GetLinkAt(static_cast<LONG>(at)).str();
  });
  EXPECT_EQ(L"https://shop.example/item?id=7", link);
  EXPECT_EQ(20, OnUi<int>([this] {
              return static_cast<Trostel::CRichEditUI*>(pm->FindControl(L"input_richedit"))->GetUndoLimit();
            }));
}

// sid-1 comes first and so becomes the current session. sid-2 stays in the background and collects
// the badge.
TEST_F(WorkbenchLists, MessagesLandInTheirRowsWithBadgesExceptTheCurrentOne) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "first"});
  for (int i = 0; i < 3; ++i) Push({"sid-2", "buyer_b", "b" + std::to_string(i)});
  Push({"sid-1", "buyer_a", "again"});
  ASSERT_EQ(2, RowCount());
  CustomerNode* a = Consulting("sid-1");
  CustomerNode* b = Consulting("sid-2");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(3, OnUi<int>([b] { return Unanswered(b); }));
  EXPECT_TRUE(PartVisible(b, L"msgnum"));
  // A single digit is padded with two spaces in front, as the badge text has it.
  EXPECT_EQ(L"  3", PartText(b, L"msgnum"));
  // sid-1 is on screen: counted, never badged.
  EXPECT_EQ(2, OnUi<int>([a] { return Unanswered(a); }));
  EXPECT_FALSE(PartVisible(a, L"msgnum"));
  EXPECT_TRUE(PartVisible(a, L"replyflag"));
  EXPECT_EQ(L" 09:30", PartText(b, L"time"));
  EXPECT_EQ(L"b2", OnUi<std::wstring>([b] { return LastMessage(b); }));
  EXPECT_TRUE(ViewShows(L"again"));
  // Messages of a background session must not leak into the conversation on screen.
  EXPECT_EQ(std::wstring::npos, ViewText().find(L"b1"));
}

TEST_F(WorkbenchLists, LeaveMessageTurnsTheRowOfflineAndTheNextMessageMakesANewRowWithItsMarker) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "first"});
  Push({"sid-2", "buyer_b", "hello"});
  CustomerNode* old = Consulting("sid-2");
  // The marker is set while the row is still online, so that the row replacing it can be seen to
  // take the marker over.
  ui->Run([&] { wb->ConsultingList()->SetNodeFlag(old, 2); });
  Push({"sid-2", "buyer_b", "我先走了，留言", 0x100000});
  EXPECT_EQ(0, OnUi<int>([old] { return Online(old); }));
  Push({"sid-2", "buyer_b", "我又回来了"});
  ASSERT_EQ(2, RowCount());
  // The row is looked up again because the earlier pointer belongs to the row that was replaced.
  // There are still two rows in total, so the offline one is gone.
  CustomerNode* again = Consulting("sid-2");
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(again, NodeAt(0));
  EXPECT_EQ(1, OnUi<int>([again] { return Online(again); }));
  EXPECT_EQ(2, OnUi<int>([again] { return Marker(again); }));
  // Counting starts afresh with the new row: the two messages of the old one are not carried over.
  EXPECT_EQ(1, OnUi<int>([again] { return Unanswered(again); }));
}

// Both the session and the sender are needed for a row; either one being empty is enough to drop
// the message from the list.
TEST_F(WorkbenchLists, MessageWithoutSessionOrSenderMakesNoRow) {
  ASSERT_TRUE(Open());
  Push({"", "buyer_a", "no session"});
  Push({"sid-9", "", "no sender"});
  EXPECT_EQ(0, RowCount());
}

TEST_F(WorkbenchLists, BodyCommandsSetTheirMarks) {
  ASSERT_TRUE(Open());
  // Takes the place of the current session first, so that the sessions under test are all in the
  // background, where marks and the unread colour are shown.
  Push({"sid-0", "current", "on screen"});
  Push({"sid-1", "shaker", "抖一抖", 1});
  Push({"sid-2", "moved", "转接", 0x100});
  Push({"sid-3", "again", "回头客", 0x10000000, Today("10:01:00"), 3});
  Push({"sid-4", "leaver", "留言", 0x100000});
  EXPECT_TRUE(PartVisible(Consulting("sid-1"), L"shakeflag"));
  EXPECT_TRUE(PartVisible(Consulting("sid-2"), L"adaptflag"));
  EXPECT_TRUE(PartVisible(Consulting("sid-3"), L"repeatflag"));
  EXPECT_TRUE(PartVisible(Consulting("sid-4"), L"leaveflag"));
  EXPECT_EQ(0, OnUi<int>([this] { return Online(Consulting("sid-4")); }));
  EXPECT_EQ(L" 10:01", PartText(Consulting("sid-3"), L"time"));
  // A leave message for another session while a customer is on screen.
  EXPECT_EQ(std::vector<int>{0}, OnUi<std::vector<int>>([this] { return prompt.prompts; }));
  // Online rows of other sessions are marked as unread.
  EXPECT_EQ(0xFFFFEB7Fu, OnUi<DWORD>([this] { return Consulting("sid-3")->row()->GetBkColor(); }));
}

TEST_F(WorkbenchLists, TransferredHistoryIsOnlyStored) {
  ASSERT_TRUE(Open());
  // History handed over with a transfer goes through a notice of its own: the message is written
  // to the database, but the list gets no row.
  Push({"sid-5", "moved", "之前的对话"}, DCN_TRANSFER_HISTORY);
  EXPECT_EQ(0, RowCount());
  EXPECT_EQ("1", Rows(DB_MESSAGE, "SELECT count(*) FROM Message;").substr(0, 1));
}

TEST_F(WorkbenchLists, PresenceDrawsTheRowOfflineAndTellsTheMainWindow) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "hi"});
  EXPECT_TRUE(OnUi<bool>([this] { return wb->IsCustomerOnline(L"buyer_a"); }));
  CUser_Presence presence;
  // The notice names the customer by session, while IsCustomerOnline asks by account name, so the
  // workbench has to connect the two.
  presence.pin = "sid-1";
  presence.online = false;
  HWND target = hwnd;
  // The notice carries a pointer to a local variable. SendMessageW returns only once it has been
  // handled, and join waits for that, so the object outlives its use.
  std::thread([&] {
    ::SendMessageW(target, WM_DATACENTER_NOTIFY, DCN_CUSTOMER_PRESENCE, reinterpret_cast<LPARAM>(&presence));
  }).join();
  ui->RunUntilIdle();
  EXPECT_FALSE(OnUi<bool>([this] { return wb->IsCustomerOnline(L"buyer_a"); }));
  EXPECT_EQ(0, OnUi<int>([this] { return Online(Consulting("sid-1")); }));
  // One change for the arrival with the first message and one for the departure.
  EXPECT_EQ(2u, OnUi<size_t>([this] { return onlineChanges.size(); }));
  // The customer on screen went: no transfer for them.
  EXPECT_FALSE(OnUi<bool>([this] { return pm->FindControl(L"newadapter")->IsEnabled(); }));
}

TEST_F(WorkbenchLists, AFlagClickCyclesTheMarkerAndStoresIt) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "hi"});
  CustomerNode* node = Consulting("sid-1");
  // Starting from 0, four clicks go once round the cycle and one step further. The last value, 1,
  // is what the database must hold afterwards; ending on 0 could not be told from a marker that
  // was never stored.
  for (int expected : {1, 2, 0, 1}) {
    ui->Run([&] { wb->CycleMarker(pm->FindSubControlByName(node->row(), L"flag")); });
    EXPECT_EQ(expected, OnUi<int>([node] { return Marker(node); }));
  }
  EXPECT_EQ("1\n", Rows(DB_MESSAGE, "SELECT RecentStatus FROM SidInfo WHERE sid = 'sid-1';"));
}

TEST_F(WorkbenchLists, DisplayFlagsOfTheSettingsHideTheirMarks) {
  ASSERT_TRUE(Open());
  SetUserConfigInt(L"SessionFlag", L"showShake", 0);
  // The workbench is already open when the setting changes, so it is told about it before the
  // messages arrive.
  ui->Run([this] { ::SendMessageW(hwnd, WM_SESSION_FLAGS_CHANGED, 0, 0); });
  Push({"sid-0", "current", "on screen"});
  Push({"sid-1", "shaker", "抖一抖", 1});
  Push({"sid-2", "moved", "转接", 0x100});
  EXPECT_FALSE(PartVisible(Consulting("sid-1"), L"shakeflag"));
  // Switching off one mark must leave the others alone.
  EXPECT_TRUE(PartVisible(Consulting("sid-2"), L"adaptflag"));
  // Put back, so that whoever reads these settings next finds the shake mark switched on.
  SetUserConfigInt(L"SessionFlag", L"showShake", 1);
}

TEST_F(WorkbenchLists, FirstMessageReplyGoesOutOnceAndIsStored) {
  {
    // The lock is held only within this block. std::mutex cannot be taken twice by one thread, and
    // other code that needs the shared data would wait, so it has to be released before the window
    // opens.
    CDataCenter& center = CDataCenter::Instance();
    std::lock_guard<std::mutex> guard(center.dataLock);
    center.welcomeFlag = true;
    center.welcomeText = L"您好，欢迎光临";
  }
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "hi"});
  // The second message of the same session must not set off another greeting.
  Push({"sid-1", "buyer_a", "hi again"});
  // Counts only the rows flagged as 1. The customer's own two messages are stored as well, but
  // must not be among them, or the count would be 3.
  const std::string rows = Rows(DB_MESSAGE, "SELECT count(*) FROM Message WHERE MsgHaveFlag = 1;");
  EXPECT_EQ("1", rows.substr(0, 1)) << rows;
}

}  // namespace
