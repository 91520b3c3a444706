// The workbench's frame and list actions: closing only hides it (asking
// once, remembering the answer), Esc does nothing, the title counts, kept
// inputs, the black-list limit, deleting, clearing offline customers,
// sorting, searching and the recent list.
#include "WorkbenchFixture.h"

#include "app/IniConfig.h"
#include "localdb/ChatRecord.h"
#include "ui/main/SearchUserListWnd.h"

using namespace workbenchtest;
using namespace customer;

namespace {

using WorkbenchFrame = WorkbenchTest;

// A call that may open the message box goes through Post, because the box runs its own loop until
// it is answered and this thread has to do the answering. Run serves for calls that are expected
// to come straight back.
TEST_F(WorkbenchFrame, CloseAsksUntilToldNotToThenHides) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "hi"});
  ASSERT_TRUE(Visible());
  // Cancel keeps the window.
  ui->Post([this] { wb->CloseOrHide(); });
  ASSERT_TRUE(ui->AnswerModal(L"CKwMessageBox", L"btnTwo"));
  ui->RunUntilIdle();
  EXPECT_TRUE(Visible());
  // Confirmed with the box ticked: hidden, and never asked again.
  ui->Post([this] { wb->CloseOrHide(); });
  Trostel::CPaintManagerUI* box = ui->WaitForWindow(L"CKwMessageBox");
  ASSERT_NE(nullptr, box);
  ui->RunUntilIdle();
  ASSERT_TRUE(ui->Click(box, L"checkbox1"));
  ASSERT_TRUE(ui->Click(box, L"btnOne"));
  ui->RunUntilIdle();
  EXPECT_FALSE(Visible());
  // Two closes have been asked for so far, but the cancelled one must not have told anybody, so
  // the count is one.
  EXPECT_EQ(1, OnUi<int>([this] { return closedTold; }));
  // The fallback passed here is 1, so a key that was never written would fail the check; only a
  // stored 0 passes.
  EXPECT_EQ(0, GetUserConfigInt(L"BaseConfig", L"WorkbenchCloseType", 1));
  // Shown directly, past the workbench's own logic, so that the next close starts from a visible
  // window. Nobody answers a box this time: the window gets hidden only if the stored choice is
  // used.
  ui->Run([this] { ::ShowWindow(hwnd, SW_SHOW); });
  ui->Run([this] { wb->CloseOrHide(); });
  EXPECT_FALSE(Visible());
  // Hiding must leave the window handle alive, since later messages are still sent to it.
  EXPECT_TRUE(IsWindow(hwnd));
}

// The box's nested loop has to keep serving the workbench: messages sent to it, work posted by
// loads, and calls run on the UI thread all arrive before the box is answered.
TEST_F(WorkbenchFrame, MessagesLoadsAndTheRecentListArriveWhileABoxIsOpen) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "before the box"});
  ASSERT_TRUE(ViewShows(L"before the box"));
  ui->Post([this] { wb->CloseOrHide(); });
  Trostel::CPaintManagerUI* box = ui->WaitForWindow(L"CKwMessageBox");
  ASSERT_NE(nullptr, box);
  // Sent from another thread while the box's loop runs: served there.
  Push({"sid-1", "buyer_a", "during the box"});
  Push({"sid-2", "buyer_b", "another customer"});
  EXPECT_TRUE(ViewShows(L"during the box"));
  EXPECT_EQ(2, RowCount());
  // Run has to return although the box is still open. The argument 0 loads without a marker
  // filter, so both sessions pushed above are expected in the recent map.
  ui->Run([this] { wb->StartRecentLoader(0); });
  EXPECT_TRUE(ui->WaitFor([this] { return wb->RecentMap().size() == 2; }));
  ASSERT_TRUE(ui->Click(box, L"btnTwo"));
  ui->RunUntilIdle();
  EXPECT_TRUE(Visible());
}

TEST_F(WorkbenchFrame, SystemCloseHidesAndEscapeDoesNothing) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "hi"});
  ui->PressKey(pm, VK_ESCAPE);
  ui->RunUntilIdle();
  EXPECT_TRUE(Visible());
  // SendMessageW returns only after the window has handled the command, so the visibility can be
  // read at once.
  ui->Run([this] { ::SendMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); });
  EXPECT_FALSE(Visible());
  EXPECT_TRUE(OnUi<bool>([this] { return ::IsWindow(hwnd) != FALSE; }));
}

// The arguments are customers being served, customers queueing and unread messages, in that order,
// while the title prints the unread count first: (2, 5, 3) reads as 3 unread, 2 served, 5
// queueing.
TEST_F(WorkbenchFrame, TitleChangesOnlyWhenACountChanges) {
  ASSERT_TRUE(Open());
  ui->Run([this] { wb->UpdateTitle(2, 5, 3); });
  const std::wstring title = Text(L"title");
  EXPECT_EQ(L"  客服工作台--waiter001  未读3条，正在咨询2人，排队5人", title);
  // A foreign text is put into the title control as a tell-tale, because any rewrite would replace
  // it. A count of -1 means "leave as it is", and 5 equals the queue count already held, so
  // neither call may touch the control.
  ui->Run([this] {
    pm->FindControl(L"title")->SetText(L"marked");
    wb->UpdateTitle(-1, -1, -1);
    wb->UpdateTitle(-1, 5, -1);
  });
  EXPECT_EQ(L"marked", Text(L"title"));
  // The new title still shows 3 and 2, which proves that the -1 arguments did not overwrite the
  // counts held from the first call.
  ui->Run([this] { wb->UpdateTitle(-1, 6, -1); });
  EXPECT_EQ(L"  客服工作台--waiter001  未读3条，正在咨询2人，排队6人", Text(L"title"));
}

TEST_F(WorkbenchFrame, CountsSumOnlineCustomersAndUnansweredMessages) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "1"});
  Push({"sid-2", "buyer_b", "1"});
  Push({"sid-2", "buyer_b", "2"});
  // This customer's leave message makes the row offline. It still adds to the unread sum, 1 + 2 +
  // 1 = 4, but not to the customers being served, which stay at 2.
  Push({"sid-3", "buyer_c", "bye", 0x100000});
  ui->Run([this] { wb->RefreshCounts(); });
  EXPECT_EQ(L"  客服工作台--waiter001  未读4条，正在咨询2人，排队0人", Text(L"title"));
}

TEST_F(WorkbenchFrame, TenthKeptInputDropsTheFirst) {
  ASSERT_TRUE(Open());
  for (int i = 0; i <= 10; ++i) Push({"sid-" + std::to_string(i), "buyer_" + std::to_string(i), "hi"});
  // Rows are at the top in reverse order; type into each of the first ten
  // sessions, then move on.
  for (int i = 0; i <= 10; ++i) {
    // The row index is looked up from the session each time, since positions in the list depend on
    // the order of arrival.
    ui->Run([this, i] {
      const std::wstring sid = L"sid-" + std::to_wstring(i);
      wb->ConsultingList()->SelectItem(wb->ConsultingList()->GetItemIndex(wb->ConsultingMap().at(sid)->row()));
    });
    ui->RunUntilIdle();
    // The eleventh pass only selects. Moving to sid-10 is what leaves sid-9 behind with its draft,
    // so ten drafts have been left in total.
    if (i < 10) {
      ui->Run([this, i] {
        static_cast<Trostel::CRichEditUI*>(pm->FindControl(L"input_richedit"))
            ->SetText((L"draft " + std::to_wstring(i)).c_str());
      });
    }
  }
  // Ten drafts against a limit of nine: keeping the one of sid-9 pushes out the oldest, sid-0, and
  // sid-1 becomes the oldest one left.
  EXPECT_EQ(9u, OnUi<size_t>([this] { return wb->UnsentInputCount(); }));
  EXPECT_FALSE(OnUi<bool>([this] { return wb->HasUnsentInput(L"sid-0"); }));
  EXPECT_TRUE(OnUi<bool>([this] { return wb->HasUnsentInput(L"sid-1"); }));
  EXPECT_TRUE(OnUi<bool>([this] { return wb->HasUnsentInput(L"sid-9"); }));
  // Back to a kept session: its text comes back.
  ui->Run([this] {
    wb->ConsultingList()->SelectItem(wb->ConsultingList()->GetItemIndex(wb->ConsultingMap().at(L"sid-5")->row()));
  });
  ui->RunUntilIdle();
  EXPECT_EQ(L"draft 5", Text(L"input_richedit"));
}

TEST_F(WorkbenchFrame, BlackListTakesTheTwoHundredthButNotMore) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "hi"});
  // Sets the size of the list under the lock that guards the shared data, and zeroes the pending
  // counter so that each half of the test starts from nothing.
  auto fill = [](size_t count) {
    CDataCenter& center = CDataCenter::Instance();
    std::lock_guard<std::mutex> guard(center.dataLock);
    center.blackList.assign(count, CBlackUser());
    center.pendingBlackListAdd = 0;
  };
  auto pending = [] {
    CDataCenter& center = CDataCenter::Instance();
    std::lock_guard<std::mutex> guard(center.dataLock);
    return center.pendingBlackListAdd;
  };
  // With 199 entries one place is left. The call may run to its end without a box, and the pending
  // counter goes from 0 to 1.
  fill(199);
  ui->Run([this] {
    wb->SetRightClickedForTest(wb->ConsultingMap().at(L"sid-1"));
    wb->AddToBlackList();
  });
  EXPECT_EQ(1, pending());
  // Refilling also clears the 1 left by the first half, so a 0 at the end means that the refused
  // attempt added nothing.
  fill(200);
  ui->Post([this] {
    wb->SetRightClickedForTest(wb->ConsultingMap().at(L"sid-1"));
    wb->AddToBlackList();
  });
  Trostel::CPaintManagerUI* box = ui->WaitForWindow(L"CKwMessageBox");
  ASSERT_NE(nullptr, box);
  ui->RunUntilIdle();
  EXPECT_EQ(L"您店铺的黑名单数量已经达到200位，无法继续添加！",
            OnUi<std::wstring>([box] { return box->FindControl(L"TextUI_Content")->GetText().str(); }));
  ASSERT_TRUE(ui->Click(box, L"btnOne"));
  EXPECT_EQ(0, pending());
}

// The only customer was selected on arrival, so deleting the row also has to empty the current
// session. No box is answered here, unlike the deletion of a recent customer, and the message
// stays in the database.
TEST_F(WorkbenchFrame, DeletingAConsultingRowKeepsTheStoreAndClearsTheCurrentCustomer) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "hi"});
  ui->Run([this] {
    wb->SetRightClickedForTest(wb->ConsultingMap().at(L"sid-1"));
    wb->DeleteContact();
  });
  EXPECT_EQ(0, RowCount());
  EXPECT_EQ(L"", OnUi<std::wstring>([this] { return wb->CurrentSession(); }));
  // Only the first character is compared, because the query result ends with a line break.
  EXPECT_EQ("1", Rows(DB_MESSAGE, "SELECT count(*) FROM Message;").substr(0, 1));
}

TEST_F(WorkbenchFrame, ClearOfflineKeepsRowsStillWaitingForAnAnswer) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "online", "hi"});
  Push({"sid-2", "left_waiting", "bye", 0x100000});
  Push({"sid-3", "left_answered", "bye", 0x100000});
  // sid-2 and sid-3 went offline in the same way and would both count as waiting. Resetting this
  // one by hand makes it the only row that is offline and answered, so 3 rows become 2.
  ui->Run([this] { WaitingSince(wb->ConsultingMap().at(L"sid-3")) = kNothingWaiting; });
  ui->Post([this] { wb->ClearOfflineCustomers(); });
  ASSERT_TRUE(ui->AnswerModal(L"CKwMessageBox", L"btnOne"));
  ui->RunUntilIdle();
  EXPECT_EQ(2, RowCount());
  EXPECT_EQ(nullptr, Consulting("sid-3"));
  EXPECT_NE(nullptr, Consulting("sid-2"));
}

TEST_F(WorkbenchFrame, SortByUnansweredKeepsOnlineRowsFirst) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "a", "1"});
  for (int i = 0; i < 3; ++i) Push({"sid-2", "b", "x"});
  Push({"sid-3", "c", "1"});
  Push({"sid-3", "c", "2"});
  Push({"sid-4", "gone", "bye", 0x100000});
  // Six messages in all, more than any other customer. Sorted by the count alone this row would
  // come first; being offline it has to end up last, behind 3, 2 and 1.
  for (int i = 0; i < 5; ++i) Push({"sid-4", "gone", "more", 0x100000});
  ui->Run([this] { wb->SortConsulting(L"menuSortReplyDesc"); });
  std::vector<std::wstring> order;
  for (int i = 0; i < RowCount(); ++i) order.push_back(OnUi<std::wstring>([&] { return SessionOf(NodeAt(i)); }));
  ASSERT_EQ(4u, order.size());
  EXPECT_EQ(L"sid-2", order[0]);
  EXPECT_EQ(L"sid-4", order[3]);
}

TEST_F(WorkbenchFrame, SearchOffersMatchingAccountsOfTheVisibleList) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "Buyer_Apple", "1"});
  Push({"sid-2", "buyer_banana", "1"});
  Push({"sid-3", "seller", "1"});
  // The search ignores case and matches parts of an account name: "BUYER" finds Buyer_Apple and
  // buyer_banana, and "apple" further down matches in the middle of a name.
  ui->Run([this] { wb->SearchCustomers(L"BUYER"); });
  EXPECT_EQ(2, OnUi<int>([this] { return wb->SearchDropDown()->RowCount(); }));
  ui->Run([this] { wb->SearchCustomers(L"apple"); });
  EXPECT_EQ(1, OnUi<int>([this] { return wb->SearchDropDown()->RowCount(); }));
}

TEST_F(WorkbenchFrame, RecentListLoadsFromTheStoreWithMarkersAndFilters) {
  ASSERT_TRUE(Open());
  // The records go straight into the database and no message reaches the window, so rows can only
  // come from the loader.
  for (int i = 1; i <= 3; ++i) {
    ChatMsgHeader header{"r-" + std::to_string(i), "2026-12-17 10:00:00", "old_" + std::to_string(i), 0, 1, 0, 0,
                         "", ""};
    CChatMsgRecord record = CChatMsgRecord::InitFromHeader(header);
    record.elements.push_back(new TextEle);
    record.elements.back()->content = "stored " + std::to_string(i);
    ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(record));
  }
  // Only r-2 gets marker 1, which makes it the single row that passes the loader's filter 1 below.
  LocalDAL::CChatRecord::UpdateRecentReferStatus(L"r-2", 1);
  ui->Run([this] { wb->StartRecentLoader(0); });
  EXPECT_TRUE(ui->WaitFor([this] { return wb->RecentMap().size() == 3; }));
  EXPECT_EQ(1, OnUi<int>([this] { return Marker(wb->RecentMap().at(L"r-2")); }));
  ui->Run([this] { wb->StartRecentLoader(1); });
  // The loader works in the background, so the map is polled. Checking the key as well as the size
  // rules out a list that shrank to the wrong row.
  EXPECT_TRUE(ui->WaitFor([this] { return wb->RecentMap().size() == 1 && wb->RecentMap().count(L"r-2"); }));
  // The recent row shows all messages of its session.
  ui->Run([this] { static_cast<Trostel::COptionUI*>(pm->FindControl(L"recenttab"))->Selected(true); });
  EXPECT_TRUE(ui->WaitFor([this] { return wb->RecentMap().size() == 1 && wb->RecentMap().count(L"r-2"); }));
  ui->Run([this] {
    wb->RecentList()->SelectItem(wb->RecentList()->GetItemIndex(wb->RecentMap().at(L"r-2")->row()));
  });
  EXPECT_TRUE(ViewShows(L"stored 2"));
}

TEST_F(WorkbenchFrame, TheMainWindowOpensARecentCustomerAndDeletingItAsksFirst) {
  ASSERT_TRUE(Open());
  ChatMsgHeader header{"r-1", Today("08:00:00"), "old_1", 0, 1, 0, 0, "", ""};
  CChatMsgRecord record = CChatMsgRecord::InitFromHeader(header);
  record.elements.push_back(new TextEle);
  record.elements.back()->content = "last week's question";
  ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(record));
  // The recent tab and "all" are chosen, the list reloads, then the row is
  // selected and its whole conversation shown.
  ui->Run([this] { wb->SelectCustomer(L"old_1"); });
  EXPECT_TRUE(ui->WaitFor([this] { return wb->CurrentSession() == L"r-1"; }));
  EXPECT_TRUE(ViewShows(L"last week's question"));
  ui->Post([this] {
    wb->SetRightClickedForTest(wb->RecentMap().at(L"r-1"));
    wb->DeleteContact();
  });
  Trostel::CPaintManagerUI* box = ui->WaitForWindow(L"CKwMessageBox");
  ASSERT_NE(nullptr, box);
  ui->RunUntilIdle();
  EXPECT_EQ(L"确定删除当前联系人的聊天记录？",
            OnUi<std::wstring>([box] { return box->FindControl(L"TextUI_Content")->GetText().str(); }));
  ASSERT_TRUE(ui->Click(box, L"btnOne"));
  ui->RunUntilIdle();
  EXPECT_EQ(0u, OnUi<size_t>([this] { return wb->RecentMap().size(); }));
  EXPECT_EQ(L"", OnUi<std::wstring>([this] { return wb->CurrentSession(); }));
  // Deleting a recent customer removes the stored messages too, whereas deleting a consulting row
  // keeps them.
  EXPECT_EQ("0\n", Rows(DB_MESSAGE, "SELECT count(*) FROM Message;"));
}

TEST_F(WorkbenchFrame, RapidSelectionShowsOnlyTheLastConversation) {
  ASSERT_TRUE(Open());
  for (int i = 1; i <= 4; ++i) Push({"sid-" + std::to_string(i), "b" + std::to_string(i), "text of " + std::to_string(i)});
  // All three selections happen within one call on the UI thread, so nothing posted to it can be
  // handled in between. The loop starts at 2 because sid-1, the first customer, is already
  // selected.
  ui->Run([this] {
    for (int i = 2; i <= 4; ++i) {
      const std::wstring sid = L"sid-" + std::to_wstring(i);
      wb->ConsultingList()->SelectItem(wb->ConsultingList()->GetItemIndex(wb->ConsultingMap().at(sid)->row()));
    }
  });
  EXPECT_TRUE(ViewShows(L"text of 4"));
  // Results that come in late are let through first; otherwise the checks for absent texts could
  // pass too early.
  ui->RunUntilIdle();
  const std::wstring view = ViewText();
  EXPECT_EQ(std::wstring::npos, view.find(L"text of 2"));
  EXPECT_EQ(std::wstring::npos, view.find(L"text of 3"));
}

}  // namespace
