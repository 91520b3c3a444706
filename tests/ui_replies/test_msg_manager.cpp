// The message manager against real per-user stores (SQLCipher): the tree
// with its folders and keys, the open types to selections (system leaves
// told by their pseudo session id), pages from every store, the tips, the
// search order, the data centre's sub-codes and an export answered by the
// test's save dialog.
#include <gtest/gtest.h>

#include <commdlg.h>
#include <win/file.h>

#include <memory>
#include <thread>

#include "HistoryFixture.h"
#include "datacenter/DataCenterMessages.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "localdb/HistoryChatRecord.h"
#include "ui/main/ListNode.h"
#include "ui/main/MsgUsersUI.h"
#include "ui/main/SearchUserListWnd.h"
#include "ui/replies/DlgMsgManager.h"

using namespace Trostel;

using namespace historytest;

namespace {

// Fixture for the message manager. Each test starts from the same small set of records, so the
// expected rows, pages and exports below can be traced back to Seed().
class MsgManagerTest : public HistoryStoreTest {
 protected:
  void SetUp() override {
    // The base comes first: Seed() writes into the stores it prepares.
    HistoryStoreTest::SetUp();
    Seed();
  }
  void TearDown() override {
    // The answer is a lambda that refers to locals of the test body, which are gone by now, so it
    // must not stay installed.
    platform::SetFileDialogAnswer(nullptr);
    HistoryStoreTest::TearDown();
  }

  static void Seed() {
    // "abc" is both fetched and local: listed once.
    ASSERT_EQ(LocalDAL::CChatRecord::AddMessage(Message("sid-abc", "abc", 0, "2026-12-17 09:00:00", "你好 <b>")), 0);
    // The third argument is the direction: 0 came from the customer, 1 was sent by the waiter. The
    // export test relies on it, as this message is written there under waiter001.
    ASSERT_EQ(LocalDAL::CChatRecord::AddMessage(Message("sid-abc", "abc", 1, "2026-12-18 10:00:00", "在的")), 0);
    // Mixed case, with the searched letters in the middle: the search test needs a hit that is no
    // prefix and differs in case.
    ASSERT_EQ(LocalDAL::CChatRecord::AddMessage(Message("sid-xabc", "xABc", 0, "2026-12-18 11:00:00", "x")), 0);
    // The last argument files this message under the colleagues instead of the customers.
    ASSERT_EQ(LocalDAL::CChatRecord::AddMessage(Message("co-1", "colleague1", 0, "2026-12-18 12:00:00", "co", 2)), 0);
    // "fetched9" has no local message at all, so its leaf can come from the fetched list alone.
    ASSERT_EQ(LocalDAL::CHistoryChatRecord::SyncPin({"abc", "fetched9"}, 1), 0);
    CSysMessageRecord notice;
    notice.title = L"停机公告";
    notice.summary = L"今晚维护";
    notice.createtime = L"2026-12-16 08:00:00";
    notice.flag = 1;
    ASSERT_EQ(LocalDAL::CSysMessage::AddMessage(notice), 0);
    COrderMessageRecord order;
    order.type = 2;
    order.orderId = L"9002";
    order.content = L"订单已锁定";
    order.createtime = L"2026-12-16 09:00:00";
    ASSERT_EQ(LocalDAL::CSysMessage::AddOrderMessage(order), 0);
    // The family's number, used as the value when a test opens the manager on this family.
    CUnifiedSysMsgRecord price;
    price.typeId = 2;
    price.typedesc = L"价格消息";
    price.subtypeid = 10;
    price.subtypedesc = L"Kwellan价修改";
    price.content = L"价格已调整";
    price.createtime = L"2026-12-16 10:00:00";
    ASSERT_EQ(LocalDAL::CSysMessage::AddSysMessage(price), 0);
    CDiscussGroupRecord group;
    group.gid = "g77";
    group.name = "售后小队";
    ASSERT_EQ(LocalDAL::CDiscussGroupInfoDAL::AddAGroup(group), 0);
    CChatMsgRecord teamMessage = Message("g77", "member7", 4, "2026-12-18 13:00:00", "小队消息");
    // In a team the session is the group and the sender one of its members, so the sender is set
    // separately from the session id.
    teamMessage.from = "member7";
    ASSERT_EQ(LocalDAL::CDiscussGroupInfoDAL::AddGroupMessage(teamMessage), 0);
  }

  void Open(const std::wstring& key, int value, int type) {
    // The key and the value depend on the type: a family name with its number for type 3, a group
    // id for type 4. The other types used here pass an empty key and -1.
    ui->Run([&] { OpenMsgManager(key, value, type); });
    ASSERT_TRUE(ui->WaitFor([] { return CDlgMsgManager::Current() != nullptr; }));
    ui->RunUntilIdle();
    pm = ui->Get<CPaintManagerUI*>([] { return &CDlgMsgManager::Current()->GetPaintManager(); });
  }
  CDlgMsgManager* Dlg() { return CDlgMsgManager::Current(); }
  std::wstring Text(LPCTSTR name) { return HistoryStoreTest::Text(pm, name); }
  bool Visible(LPCTSTR name) { return HistoryStoreTest::Visible(pm, name); }
  // Line ends as "\n".
  std::wstring View() {
    std::wstring text = Text(L"msgshow"), plain;
    for (size_t i = 0; i < text.size(); ++i) {
      // Of a "\r\n" pair the "\r" is skipped and the "\n" kept, while a lone "\r" becomes "\n".
      // Both "a\r\nb" and "a\rb" therefore read as "a\nb".
      if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') continue;
      plain += text[i] == L'\r' ? L'\n' : text[i];
    }
    return plain;
  }
  // A visible tip with no text and a hidden one are different results, so the hidden one gets its
  // own marker.
  std::wstring Tip() { return Visible(L"tipLayout") ? Text(L"lblTip") : L"<hidden>"; }
  void Click(LPCTSTR name) {
    ASSERT_TRUE(ui->Click(pm, name)) << WideStringToUtf8(name);
    ui->RunUntilIdle();
  }
  // Clicks the row of the leaf filed under `key`.
  void ClickLeaf(const std::wstring& key) {
    ui->Run([&] {
      // at() throws for a key that is not in the tree, so a leaf that was not built can't pass
      // unnoticed.
      CListNode* node = Dlg()->KeyMap().at(key);
      pm->SendNotify(node->row(), L"itemclick");
    });
    ui->RunUntilIdle();
  }

  CPaintManagerUI* pm = nullptr;
};

}  // namespace

TEST_F(MsgManagerTest, TheTreeListsFoldersInOrderWithEveryLeafUnderItsKey) {
  Open(L"", -1, 0);
  std::vector<std::wstring> rows = ui->Get<std::vector<std::wstring>>([&] {
    std::vector<std::wstring> out;
    auto* tree = static_cast<CMsgUsersUI*>(pm->FindControl(L"usersView"));
    for (int i = 0; i < tree->GetCount(); ++i) {
      auto* node = reinterpret_cast<CListNode*>(tree->GetItemAt(i)->GetTag());
      // A row reads as name, session id and kind, with "+" in front of a folder.
      out.push_back((node->data().folder ? L"+" : L"") + node->data().text1 + L"|" + node->data().text2 + L"|" +
                    std::to_wstring(node->data().num2));
    }
    return out;
  });
  // A fetched session has its pin as session id, while a local one keeps its own, as in
  // "sid-xabc". The four unified families share one pseudo id and differ in name and kind, 2 to 5.
  const std::vector<std::wstring> expected = {
      L"+  客户||0",
      L"abc|abc|1",  // the fetched session comes first
      L"fetched9|fetched9|1",
      L"xABc|sid-xabc|1",
      L"+  同事||0",
      L"colleague1|co-1|2",
      L"+  系统消息||0",
      L"通知消息|__SysHistoryMsgSid__|0",
      L"订单消息|__OrderHistoryMsgSid__|1",
      L"价格消息|__UnifiedSysHistoryMsgSid__|2",
      L"工单消息|__UnifiedSysHistoryMsgSid__|3",
      L"售后消息|__UnifiedSysHistoryMsgSid__|4",
      L"其他消息|__UnifiedSysHistoryMsgSid__|5",
      L"+  小队||0",
      L"售后小队|g77|3",
  };
  EXPECT_EQ(rows, expected);
  std::vector<std::wstring> keys = ui->Get<std::vector<std::wstring>>([&] {
    std::vector<std::wstring> out;
    for (const auto& entry : Dlg()->KeyMap()) out.push_back(entry.first);
    return out;
  });
  // The shared pseudo id could file just one of the unified families, so these are filed under
  // their names, and a team under its id with a prefix. The order is by character code: capital T,
  // the underscore, small letters, then Chinese.
  EXPECT_EQ(keys, (std::vector<std::wstring>{L"TaoLunZu_Group_ID_g77", L"__OrderHistoryMsgSid__",
                                             L"__SysHistoryMsgSid__", L"abc", L"colleague1", L"fetched9", L"xABc",
                                             L"价格消息", L"其他消息", L"售后消息", L"工单消息"}));
  // A plain opening selects nothing and asks nothing.
  EXPECT_EQ(ui->Get<std::wstring>([&] { return Dlg()->SelText(); }), L"");
  EXPECT_EQ(Tip(), L"<hidden>");
  // The data centre finds the window by this id, so its replies depend on the window having
  // registered itself.
  EXPECT_EQ(ui->Get<HWND>([] { return CDataCenter::Instance().FindWindowById(WID_MSG_MANAGER); }),
            ui->Get<HWND>([&] { return Dlg()->GetHWND(); }));
}

TEST_F(MsgManagerTest, OpenTypesSelectTheirSessionAndShowItsLastPage) {
  struct Case {
    std::wstring key;
    int value, type;
    std::wstring selText;
    int selKind;
    std::wstring shown;
    bool sourceShown;
  } cases[] = {
      {L"", -1, 1, L"通知消息", 0, L"停机公告 \n今晚维护", false},
      {L"", -1, 2, L"订单消息", 1, L"锁定订单 9002 \n订单已锁定", false},
      {L"价格消息", 2, 3, L"价格消息", 2, L"价格已调整", false},
      {L"g77", -1, 4, L"售后小队", 3, L"小队消息", true},
  };
  // The manager is not closed between the cases, so an opening must also move the selection of a
  // window that is already there and load the new session's page.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Open(c.key, c.value, c.type);
    EXPECT_EQ(ui->Get<std::wstring>([&] { return Dlg()->SelText(); }), c.selText);
    EXPECT_EQ(ui->Get<int>([&] { return Dlg()->SelKind(); }), c.selKind);
    EXPECT_NE(View().find(c.shown), std::wstring::npos) << WideStringToUtf8(View());
    // The choice between local and server messages is offered for the team but not for system
    // leaves.
    EXPECT_EQ(Visible(L"tabLayout"), c.sourceShown);
    EXPECT_EQ(Text(L"txtIdx"), L"1");
    // Each of these sessions holds a single message, so the last page is also page 1 of 1.
    EXPECT_EQ(Text(L"lblTotal"), L"页/共1页");
  }
  // Only the team hides the export; the notices offer fetching, the
  // unified families do not.
  Open(L"", -1, 1);
  EXPECT_TRUE(Visible(L"btnSync"));
  EXPECT_TRUE(Visible(L"btnExport"));
  Open(L"价格消息", 2, 3);
  EXPECT_FALSE(Visible(L"btnSync"));
  EXPECT_TRUE(Visible(L"btnExport"));
  Open(L"g77", -1, 4);
  EXPECT_FALSE(Visible(L"btnExport"));
  EXPECT_FALSE(Visible(L"opServerMsg"));
}

TEST_F(MsgManagerTest, ACustomerPageShowsBothDaysAndTheSourceDecidesTheStore) {
  Open(L"", -1, 0);
  ClickLeaf(L"abc");
  // The two messages for "abc" lie on different days, and the page puts a date line above each
  // day.
  const std::wstring view = View();
  EXPECT_NE(view.find(L"  2026-12-17  "), std::wstring::npos);
  EXPECT_NE(view.find(L"  2026-12-18  "), std::wstring::npos);
  EXPECT_NE(view.find(L"你好 <b>"), std::wstring::npos);
  EXPECT_TRUE(Visible(L"tabLayout"));
  // Fetching belongs to the server's messages. While the local source is chosen, there is nothing
  // to fetch for a customer.
  EXPECT_FALSE(Visible(L"btnSync"));
  // The fetched history holds nothing for "abc" yet.
  ui->Run([&] { static_cast<COptionUI*>(pm->FindControl(L"opServerMsg"))->Selected(true); });
  ui->RunUntilIdle();
  EXPECT_TRUE(Visible(L"btnSync"));
  // Changing the source loads the page again from the other store. The local messages must not
  // stay on show when that store has none.
  EXPECT_EQ(View(), L"");
  EXPECT_EQ(Tip(), L"消息记录为空！");
  // An empty result has page number 0, not 1.
  EXPECT_EQ(Text(L"txtIdx"), L"0");
  // A folder click clears the selection.
  ClickLeaf(L"abc");
  ui->Run([&] {
    auto* tree = static_cast<CMsgUsersUI*>(pm->FindControl(L"usersView"));
    // Row 0 is the customers' folder. It has no session behind it, so the earlier selection must
    // go, or the buttons below would still act on "abc".
    pm->SendNotify(tree->GetItemAt(0), L"itemclick");
  });
  ui->RunUntilIdle();
  EXPECT_EQ(ui->Get<std::wstring>([&] { return Dlg()->SelText(); }), L"");
  Click(L"btnQuery");
  // Without a selection, both buttons stop with a tip of their own instead of using an empty key.
  EXPECT_EQ(Tip(), L"请选择查询条目！");
  Click(L"btnSync");
  EXPECT_EQ(Tip(), L"请选择要同步的条目！");
}

TEST_F(MsgManagerTest, SearchListsPrefixHitsFirstIgnoringAsciiCase) {
  Open(L"", -1, 0);
  ui->Run([&] {
    // The edit is made visible and focused by hand, and its text is set in one go instead of being
    // typed.
    CControlUI* edit = pm->FindControl(L"search_edit");
    edit->SetVisible(true);
    edit->SetFocus();
    edit->SetText(L"AB");
  });
  // Setting the text is not typing, so the key release that would follow the last letter is sent
  // to the window to make it search.
  ui->Run([&] { ::SendMessageW(Dlg()->GetHWND(), WM_KEYUP, 'B', 0); });
  ui->RunUntilIdle();
  std::vector<std::wstring> hits = ui->Get<std::vector<std::wstring>>([&] {
    std::vector<std::wstring> out;
    CListUI* list = Dlg()->DropDown()->List();
    for (int i = 0; i < list->GetCount(); ++i) {
      auto* node = reinterpret_cast<CListNode*>(list->GetItemAt(i)->GetTag());
      // A row without a node shows up as "?" in the comparison instead of crashing the test.
      out.push_back(node ? node->data().text1 : L"?");
    }
    return out;
  });
  // "AB" matches both names without regard to case: "abc" at its start, "xABc" from its second
  // letter, so the prefix hit comes first.
  EXPECT_EQ(hits, (std::vector<std::wstring>{L"abc", L"xABc"}));
  // Enter takes the selected hit.
  ui->Run([&] { ::SendMessageW(Dlg()->GetHWND(), WM_KEYUP, VK_RETURN, 0); });
  ui->RunUntilIdle();
  // Taking a hit does the same as clicking its leaf: the session is selected and its messages are
  // loaded.
  EXPECT_EQ(ui->Get<std::wstring>([&] { return Dlg()->SelText(); }), L"abc");
  EXPECT_NE(View().find(L"在的"), std::wstring::npos);
}

TEST_F(MsgManagerTest, TheDataCentresRepliesRebuildTipAndShowTheirText) {
  Open(L"", -1, 1);
  HWND window = ui->Get<HWND>([&] { return Dlg()->GetHWND(); });
  std::wstring refusal = L"操作过于频繁,请稍后再试。";
  // SendMessage from another thread returns once the window has handled the message, so the
  // pointer to the local string is valid for the whole call.
  std::thread([&] { ::SendMessageW(window, WM_DATACENTER_NOTIFY, DCN_SYNC_REFUSED, (LPARAM)&refusal); }).join();
  // The tip is checked after the string has changed. A window that kept the pointer instead of the
  // text would show the new words.
  refusal = L"changed after the call";
  ui->RunUntilIdle();
  EXPECT_EQ(Tip(), L"操作过于频繁,请稍后再试。");
  // Written straight to the store, as the data centre would have done before it reports. The
  // notification carries only the kind, so the new leaf must come from reading the store again.
  ASSERT_EQ(LocalDAL::CHistoryChatRecord::SyncPin({"newcomer"}, 2), 0);
  std::thread([&] { ::SendMessageW(window, WM_DATACENTER_NOTIFY, DCN_HISTORY_LIST_SYNCED, 2); }).join();
  ui->RunUntilIdle();
  EXPECT_EQ(Tip(), L"同步历史聊天列表完成！");
  EXPECT_EQ(ui->Get<size_t>([&] { return Dlg()->KeyMap().count(L"newcomer"); }), 1u);
  std::thread([&] { ::SendMessageW(window, WM_DATACENTER_NOTIFY, DCN_HISTORY_SYNCED, 3); }).join();
  ui->RunUntilIdle();
  EXPECT_EQ(Tip(), L"同步消息完成！");
  // The tip goes after two seconds.
  ui->AdvanceClock(2100);
  // The clock is moved past the 2 seconds, but the timer message still has to be handled, hence
  // the wait.
  EXPECT_TRUE(ui->WaitFor([&] { return Tip() == L"<hidden>"; }));
}

TEST_F(MsgManagerTest, ExportWritesWhatTheSearchMatchesWhereTheDialogSays) {
  testsupport::TempDir dir;
  Open(L"", -1, 0);
  ClickLeaf(L"abc");
  // The start date leaves out the message of the 17th, so the exported file must hold one item out
  // of two.
  ui->Run([&] { pm->FindControl(L"txtStartDate")->SetText(L"2026-12-18"); });
  platform::SetFileDialogAnswer([&](const platform::FileDialogRequest& request) -> std::optional<std::wstring> {
    *request.chosenFilter = 1;
    // The name is returned without an extension. The chosen filter, 1, makes it ".xml", as the tip
    // and the file show.
    return Utf8ToWide(dir.file("导出"));
  });
  Click(L"btnExport");
  ASSERT_TRUE(ui->WaitFor([&] { return Tip().find(L"导出聊天记录成功") == 0; })) << WideStringToUtf8(Tip());
  EXPECT_EQ(Tip(), L"导出聊天记录成功，导出位置：\r\n" + Utf8ToWide(dir.file("导出.xml")));
  // Compared byte for byte: line ends, indentation and the root name are part of the format.
  EXPECT_EQ(testsupport::ReadFile(dir.file("导出.xml")),
            "<ChatMessage>\r\n    <Item pin=\"waiter001\" time=\"2026-12-18 10:00:00\">\r\n"
            "        <Content>在的</Content>\r\n    </Item>\r\n</ChatMessage>\r\n");
  // Nothing matched: the tip says so and no dialog opens.
  ui->Run([&] { pm->FindControl(L"txtStartDate")->SetText(L"2030-01-01"); });
  // The export searches with the dates in the fields, not with the page on show, so a start date
  // after the last message finds nothing.
  Click(L"btnExport");
  EXPECT_EQ(Tip(), L"未查询到相关的历史聊天记录，不能导出。");
}

TEST_F(MsgManagerTest, ARefusedOverwriteLeavesTheFileAndAnAcceptedOneReplacesIt) {
  testsupport::TempDir dir;
  const std::string target = dir.file("old.xml");
  testsupport::WriteFile(target, "keep me");
  Open(L"", -1, 1);
  platform::SetFileDialogAnswer([&](const platform::FileDialogRequest& request) -> std::optional<std::wstring> {
    *request.chosenFilter = 1;
    // This name already has its extension, and the tip at the end shows that no second one is
    // added.
    return Utf8ToWide(target);
  });
  // The refusal comes first, while the old content is still there to be checked; the accepted
  // round then replaces it.
  for (const wchar_t* answer : {L"btnTwo", L"btnOne"}) {
    // Posted, not run: the click opens a modal box and returns after it has been answered. Waiting
    // for it here would keep the test from ever reaching AnswerModal().
    ui->Post([this] { pm->SendNotify(pm->FindControl(L"btnExport"), L"click"); });
    ASSERT_TRUE(ui->AnswerModal(L"CKwMessageBox", answer)) << WideStringToUtf8(answer);
    ui->RunUntilIdle();
    if (std::wstring(answer) == L"btnTwo") {
      EXPECT_EQ(testsupport::ReadFile(target), "keep me");
      // A refusal ends the export quietly, with no tip for success or failure.
      EXPECT_EQ(Tip(), L"<hidden>");
    }
  }
  // Comparing the start is enough to tell the new file from the old. Notices are written under a
  // root of their own, SystemMessage instead of ChatMessage.
  EXPECT_EQ(testsupport::ReadFile(target).rfind("<SystemMessage>\r\n    <Item time=\"2026-12-16 08:00:00\">", 0), 0u);
  EXPECT_EQ(Tip(), L"导出通知消息成功，导出位置：\r\n" + Utf8ToWide(target));
}
