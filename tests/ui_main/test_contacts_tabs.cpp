// The main window's contact tabs over real stores and the data centre's
// maps: default folders per account type, black-list changes, the
// organisation tree with a member in two departments and its presence,
// teams, the recent list read on its worker, unread counts and the toast,
// context menus per row kind, and opening a conversation.
#include <gtest/gtest.h>

#include "ContactsFixture.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "localdb/RemarkCustomer.h"
#include "localdb/ServerGroup.h"
#include "localdb/SysMessage.h"
#include "model/LoginMessages.h"
#include "ui/main/ContactTabs.h"
#include "ui/main/UiMessages.h"

using namespace contactstest;
using Keys = std::vector<std::wstring>;

namespace {

constexpr WPARAM kBlackListChanged = 18;
constexpr WPARAM kGroupsChanged = 30;

CBlackUser Black(const std::string& pin) {
  CBlackUser user;
  user.pin = pin;
  return user;
}

class ContactTabs : public TabsTest {};

}  // namespace

TEST_F(ContactTabs, FriendsListHasTheDefaultFoldersOfItsAccountType) {
  ASSERT_EQ(0, LocalDAL::CServerGroup::AddServerGroupUser(L"colleague01"));
  ASSERT_EQ(0, LocalDAL::CRemarkCustomer::remarkCustomer(L"colleague01", L"老同事"));
  PutUser(User(L"colleague01", L"同事一", 1));
  for (int accountType : {1, 3}) {
    SCOPED_TRACE(accountType);
    ResetCenter(accountType);
    PutUser(User(L"colleague01", L"同事一", 1));
    {
      std::lock_guard<std::mutex> guard(CDataCenter::Instance().dataLock);
      CDataCenter::Instance().blackList = {Black("buyer9")};
    }
    Open();
    ui->Run([&] { frame->LoadFriendList(); });
    if (accountType == 3) {
      EXPECT_EQ(ListRows(L"friends"), (Keys{L"3:常用联系人", L"  5:colleague01"}));
    } else {
      EXPECT_EQ(ListRows(L"friends"), (Keys{L"3:常用联系人", L"  5:colleague01", L"0:黑名单", L"  6:buyer9"}));
    }
    CListNode* colleague = Row(L"friends", L"colleague01");
    ASSERT_NE(colleague, nullptr);
    EXPECT_EQ(Label(colleague, L"nickname"), L"<b>同事一</b>(老同事)");
    EXPECT_EQ(ui->Get<std::wstring>([&] {
                return std::wstring(pm->FindSubControlByName(colleague->row(), L"lbKefuTypeIcon")->GetBkImage());
              }),
              L"icon_shop.png");
    ui->DestroyAllWindows();
  }
}

TEST_F(ContactTabs, BlackListChangesApplyWhenTheDataCentreSays) {
  {
    std::lock_guard<std::mutex> guard(CDataCenter::Instance().dataLock);
    CDataCenter::Instance().blackList = {Black("buyer1"), Black("buyer2")};
  }
  Open();
  ui->Run([&] { frame->LoadFriendList(); });
  {
    std::lock_guard<std::mutex> guard(CDataCenter::Instance().dataLock);
    CDataCenter::Instance().blackListAdded = {Black("buyer3")};
    CDataCenter::Instance().blackListRemoved = {Black("buyer1"), Black("unknown")};
  }
  Post(WM_DATACENTER_NOTIFY, kBlackListChanged, 0);
  EXPECT_EQ(ListRows(L"friends"), (Keys{L"3:常用联系人", L"0:黑名单", L"  6:buyer2", L"  6:buyer3"}));
  {
    std::lock_guard<std::mutex> guard(CDataCenter::Instance().dataLock);
    EXPECT_TRUE(CDataCenter::Instance().blackListAdded.empty());
    EXPECT_TRUE(CDataCenter::Instance().blackListRemoved.empty());
  }

  // Lifting a block asks the server; the row goes when the data centre says.
  CListNode* buyer2 = Row(L"friends", L"buyer2");
  ui->Run([&] {
    CNodeListUI* friends = frame->ContactList(L"friends");
    friends->SetChildVisible(buyer2->parent(), true);
    friends->SelectItem(friends->GetItemIndex(buyer2->row()));
  });
  EXPECT_TRUE(ui->Get<bool>([&] { return frame->OnContactMenuCommand(L"cancelBlack"); }));
  std::lock_guard<std::mutex> guard(CDataCenter::Instance().dataLock);
  EXPECT_EQ(CDataCenter::Instance().pendingBlackListRemove, 1);
  EXPECT_NE(Row(L"friends", L"buyer2"), nullptr);
}

TEST_F(ContactTabs, OrganisationFillsOnClickAndPresenceReachesEveryRowOfAMember) {
  PutDepartment(5, L"客服部", -1, {L"me", L"c1", L"c2"});
  PutDepartment(6, L"售后组", 5, {L"c2"});
  PutUser(User(L"me", L"我", 0));
  COrgUserEntry admin = User(L"c1", L"小一", 1, true, "waiter", 3);
  admin.statusTexts[5] = L"[忙碌]";
  PutUser(admin);
  PutUser(User(L"c2", L"", 0, false, "staff"));
  Open();
  ShowTab(1);
  ui->Run([&] { frame->FillDepartment(nullptr, false); });
  EXPECT_EQ(ListRows(L"organization"), (Keys{L"2:客服部"}));

  // A click on a department without rows loads it, then opens it.
  CListNode* department = Row(L"organization", L"客服部");
  ui->Run([&] { dynamic_cast<Trostel::CListUI*>(pm->FindControl(L"organization"))->SelectItem(0); });
  Notify(department, DUI_MSGTYPE_ITEMCLICK);
  EXPECT_EQ(ListRows(L"organization", true),
            (Keys{L"2:客服部", L"  2:售后组", L"  1:me", L"  1:c1", L"  1:c2"}));
  EXPECT_EQ(Label(department, L"nickname"), L"<i list_icon_b.png><x 5><i toporgz.png><x 5>客服部");
  EXPECT_EQ(Label(Row(L"organization", L"c1"), L"nickname"), L"<x 5><i male_0.png><x 5>小一[管理员][忙碌]");
  EXPECT_EQ(Label(Row(L"organization", L"c2"), L"nickname"), L"<x 5><i Leave.png><x 5>c2");

  // The member of two departments gets a second row under the other one, once.
  CListNode* sub = Row(L"organization", L"售后组");
  Notify(sub, DUI_MSGTYPE_ITEMCLICK);
  Notify(sub, DUI_MSGTYPE_ITEMCLICK);
  ui->Run([&] {
    frame->RefillDepartment(6);
    frame->RefillDepartment(77);  // no such department: nothing
  });
  EXPECT_EQ(ListRows(L"organization"),
            (Keys{L"2:客服部", L"  2:售后组", L"    1:c2", L"  1:me", L"  1:c1", L"  1:c2"}));

  CWaiter_Presence presence;
  presence.pin = "c2";
  presence.state = 2;
  presence.subState = 6;
  presence.statusText = "[午休]";
  const std::wstring account = L"c2";
  ui->Run([&] {
    SendMessageW(frame->GetHWND(), WM_PRESENCE_NOTIFY, reinterpret_cast<WPARAM>(account.c_str()),
                 reinterpret_cast<LPARAM>(&presence));
  });
  CListNode* inSub = Row(L"organization", L"c2", 0);
  CListNode* inTop = Row(L"organization", L"c2", 1);
  EXPECT_EQ(inSub->data().num1, 2);
  EXPECT_EQ(inTop->data().num1, 2);
  // Staff members show no department text.
  EXPECT_EQ(Label(inSub, L"nickname"), L"<x 5><i female_1.png><x 5>c2");
  EXPECT_EQ(inSub->data().text4, L"[午休]");
  EXPECT_EQ(inTop->data().text4, L"");

  // Offline: every row back to status 0.
  ui->Run([&] { frame->MarkOrganisationOffline(); });
  EXPECT_EQ(Label(inSub, L"nickname"), L"<x 5><i Leave.png><x 5>c2");
  EXPECT_EQ(Row(L"organization", L"c1")->data().num1, 0);
}

TEST_F(ContactTabs, TeamsAreAddedRenamedAndRemoved) {
  PutUser(User(L"c1", L"小一", 1));
  auto group = [](const std::string& gid, const std::string& name) {
    CDiscussGroupRecord g;
    g.gid = gid;
    g.name = name;
    g.owner = "c1";
    g.sercreatetime = "2026-01-01 10:00:00";
    return g;
  };
  std::vector<CDiscussGroupRecord> groups = {group("g1", "售前小队")};
  ASSERT_EQ(0, LocalDAL::CDiscussGroupInfoDAL::AddGroups(&groups));
  Open();
  ui->Run([&] { frame->LoadGroupList(false); });
  CListNode* g1 = Row(L"groups", L"售前小队");
  ASSERT_NE(g1, nullptr);
  EXPECT_EQ(Label(g1, L"description"), L"<c #808080>小一创建于01-01</c>");
  EXPECT_EQ(g1->data().text2, L"g1");
  EXPECT_EQ(g1->data().num8, 2);

  groups = {group("g1", "售前二队"), group("g2", "新小队")};
  ASSERT_EQ(0, LocalDAL::CDiscussGroupInfoDAL::AddGroups(&groups));
  Post(WM_DATACENTER_NOTIFY, kGroupsChanged, 0);
  EXPECT_EQ(ListRows(L"groups"), (Keys{L"7:新小队", L"7:售前二队"}));
  EXPECT_EQ(Label(g1, L"nickname"), L"<b>售前二队</b>");

  // A team message read or arrived elsewhere: the team's badge follows.
  ASSERT_EQ("", Rows(DB_DISCUSSGROUP,
                     "INSERT INTO DiscussGroupMessage (gidID, [from], stamp, Flag, isShare) VALUES "
                     "('g2', 'c1', '2026-01-02 12:00:00', 0, 0);"
                     "INSERT INTO DiscussGroupMsgInfo (msgID, message, messageType) VALUES (last_insert_rowid(), '开会', 0);"));
  const std::string gid = "g2";
  ui->Run([&] { SendMessageW(frame->GetHWND(), WM_CONVERSATION_UPDATED, 2, reinterpret_cast<LPARAM>(gid.c_str())); });
  EXPECT_EQ(Label(Row(L"groups", L"新小队"), L"lbUnReadMsgCount"), L"1");

  groups = {group("g2", "新小队")};
  ASSERT_EQ(0, LocalDAL::CDiscussGroupInfoDAL::AddGroups(&groups));
  Post(WM_DATACENTER_NOTIFY, kGroupsChanged, 0);
  EXPECT_EQ(ListRows(L"groups"), (Keys{L"7:新小队"}));
}

TEST(RecentMerge, NewestFirstWithSubtitlesTimesAndOneRowPerAccount) {
  RecentLoad load;
  auto session = [](const wchar_t* pin, const wchar_t* sid, int64_t time, const wchar_t* text, const wchar_t* stamp,
                    int unread) {
    RecentReferInfo info;
    info.pin = pin;
    info.sid = sid;
    info.LastMsgTime = time;
    info.message = text;
    info.stamp = stamp;
    info.Number = unread;
    return info;
  };
  load.sessions = {session(L"c1", L"c1", 100, L"你好", L"09:00", 0),
                   session(L"buyer", L"sess-2", 300, L"[图片]在吗", L"10:30", 3),
                   session(L"buyer", L"sess-1", 50, L"older", L"01-02", 1)};
  CRecentGroupRecord team;
  team.gid = "g1";
  team.name = L"售前小队";
  team.LastMsgTime = 200;
  team.message = L"[文件]";
  team.stamp = L"10:00";
  team.Number = 2;
  CRecentGroupRecord undated = team;
  undated.gid = "g2";
  undated.LastMsgTimeValid = false;
  load.teams = {undated, team};
  load.remarks[L"buyer"] = L"老客户";

  const std::vector<RecentEntry> merged = MergeRecent(load);
  ASSERT_EQ(merged.size(), 4u);
  EXPECT_EQ(merged[0].id, L"buyer");
  EXPECT_TRUE(merged[0].customer);
  EXPECT_EQ(merged[0].sid, L"sess-2");
  EXPECT_EQ(merged[0].text, L"[图片]在吗");
  EXPECT_EQ(merged[0].time, L"10:30");
  EXPECT_EQ(merged[0].remark, L"老客户");
  EXPECT_EQ(merged[0].unread, 3);
  EXPECT_TRUE(merged[1].team);
  EXPECT_EQ(merged[1].gid, "g1");
  EXPECT_EQ(merged[2].id, L"c1");
  EXPECT_FALSE(merged[2].customer);
  EXPECT_EQ(merged[3].gid, "g2");
}

TEST_F(ContactTabs, RecentTabLoadsOnItsWorkerFromTheStores) {
  using chattest::Msg;
  PutUser(User(L"c1", L"小一", 1));
  ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Msg("c1", "2026-01-02 08:00:00", {"0:早上好"}, 0, 1, "c1")));
  ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Msg("sess-9", "2026-01-03 09:30:00", {"1:a.png", "0:发货了吗"}, 0, 0,
                                                     "buyer1")));
  ASSERT_EQ(0, LocalDAL::CRemarkCustomer::remarkCustomer(L"buyer1", L"老客户"));
  ASSERT_EQ("", Rows(DB_DISCUSSGROUP,
                     "INSERT INTO DiscussGroupInfo (gid, name) VALUES ('g1', '售前小队');"
                     "INSERT INTO DiscussGroupMessage (gidID, [from], stamp, Flag, isShare) VALUES "
                     "('g1', 'c1', '2026-01-02 12:00:00', 0, 0);"
                     "INSERT INTO DiscussGroupMsgInfo (msgID, message, messageType) VALUES (last_insert_rowid(), '开会', 0);"));
  Open();
  ui->Run([&] {
    dynamic_cast<Trostel::CTabLayoutUI*>(pm->FindControl(L"tabs"))->SelectItem(3);
    frame->StartRecentLoader();
  });
  ASSERT_TRUE(ui->WaitFor([&] {
    auto* list = dynamic_cast<Trostel::CListUI*>(pm->FindControl(L"recent"));
    return list && list->GetCount() == 3;
  }));
  EXPECT_EQ(ListRows(L"recent"), (Keys{L"4:buyer1", L"7:售前小队", L"4:c1"}));
  CListNode* buyer = Row(L"recent", L"buyer1");
  EXPECT_EQ(buyer->data().num8, 1);
  EXPECT_EQ(Label(buyer, L"nickname"), L"<b>buyer1</b>(老客户)");
  EXPECT_EQ(Label(buyer, L"description"), L"<c #808080>[图片]发货了吗</c>");
  EXPECT_EQ(Label(buyer, L"time"), L"01-03");
  EXPECT_EQ(Label(buyer, L"lbUnReadMsgCount"), L"1");
  CListNode* team = Row(L"recent", L"售前小队");
  EXPECT_EQ(team->data().text2, L"g1");
  EXPECT_EQ(Label(team, L"time"), L"01-02");
  EXPECT_EQ(Label(team, L"lbUnReadMsgCount"), L"1");
  CListNode* colleague = Row(L"recent", L"c1");
  EXPECT_EQ(colleague->data().num8, 0);
  EXPECT_EQ(Label(colleague, L"nickname"), L"<b>小一</b>");
  EXPECT_FALSE(ui->Get<bool>([&] { return pm->FindSubControlByName(colleague->row(), L"lbUnReadMsgCount")->IsVisible(); }));

  // Removing a person deletes the conversation and reads the list again.
  ui->Run([&] {
    CNodeListUI* recent = frame->ContactList(L"recent");
    recent->SelectItem(recent->GetItemIndex(colleague->row()));
  });
  EXPECT_TRUE(ui->Get<bool>([&] { return frame->OnContactMenuCommand(L"removeRecent"); }));
  ASSERT_TRUE(ui->WaitFor([&] { return ListRows(L"recent").size() == 2; }));
  EXPECT_EQ(ListRows(L"recent"), (Keys{L"4:buyer1", L"7:售前小队"}));
  buyer = Row(L"recent", L"buyer1");

  // A read conversation clears its badge.
  ASSERT_EQ(0, LocalDAL::CChatRecord::SetWaiterChatMsg("sess-9"));
  const std::string id = "buyer1";
  ui->Run([&] { SendMessageW(frame->GetHWND(), WM_CONVERSATION_UPDATED, 1, reinterpret_cast<LPARAM>(id.c_str())); });
  EXPECT_FALSE(ui->Get<bool>([&] { return pm->FindSubControlByName(buyer->row(), L"lbUnReadMsgCount")->IsVisible(); }));
}

TEST(UnreadBadge, TextsForTotals) {
  EXPECT_EQ(UnreadBadgeText(0), L"<i MsgBox.png>");
  EXPECT_EQ(UnreadBadgeText(1), L"<i MsgBox.png><b>(1)</b>");
  EXPECT_EQ(UnreadBadgeText(12), L"<i MsgBox.png><b>(12)</b>");
  EXPECT_EQ(UnreadBadgeText(150), L"<i MsgBox.png><b>(150)</b>");
  const POINT at = UnreadToastPosition(RECT{0, 0, 1280, 770});
  EXPECT_EQ(at.x, 1280 - 264 - 2);
  EXPECT_EQ(at.y, 770 - 135);
}

TEST_F(ContactTabs, UnreadButtonCountsAndTheToastComesOnlyWhenAskedAndNeeded) {
  Open();
  ui->Run([&] { frame->UpdateUnreadBadge(true); });
  EXPECT_EQ(ui->Get<std::wstring>([&] { return std::wstring(pm->FindControl(L"msgbox")->GetText()); }),
            L"<i MsgBox.png>");
  EXPECT_TRUE(windows.Toasts().empty());

  // Two customers left messages, and one notice is unread: 3.
  using chattest::Msg;
  ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Msg("s1", "2026-01-02 08:00:00", {"0:在吗"}, 1, 0, "buyer1")));
  ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Msg("s2", "2026-01-02 08:00:00", {"0:在吗"}, 3, 0, "buyer2")));
  ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Msg("s3", "2026-01-02 08:00:00", {"0:hi"}, 0, 0, "buyer3")));
  CSysMessageRecord notice;
  notice.type = 0;
  notice.flag = 0;
  notice.createtime = L"2026-01-02 08:00:00";
  ASSERT_EQ(0, LocalDAL::CSysMessage::AddMessage(notice));
  Post(WM_UNREAD_CHANGED, 0, 0);
  EXPECT_EQ(ui->Get<std::wstring>([&] { return std::wstring(pm->FindControl(L"msgbox")->GetText()); }),
            L"<i MsgBox.png><b>(3)</b>");
  EXPECT_TRUE(windows.Toasts().empty());
  ui->Run([&] { frame->UpdateUnreadBadge(true); });
  ASSERT_EQ(windows.Toasts().size(), 1u);
  EXPECT_EQ(windows.Toasts()[0].text, L"您有未读消息！");
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(windows.Toasts()[0].at.x, UnreadToastPosition(work).x);
  EXPECT_EQ(windows.Toasts()[0].at.y, UnreadToastPosition(work).y);
}

TEST_F(ContactTabs, ContextMenusPerRowKind) {
  PutDepartment(5, L"客服部", -1, {L"me", L"c1"});
  PutUser(User(L"me", L"我", 1));
  PutUser(User(L"c1", L"小一", 1));
  ASSERT_EQ(0, LocalDAL::CServerGroup::AddServerGroupUser(L"c1"));
  {
    std::lock_guard<std::mutex> guard(CDataCenter::Instance().dataLock);
    CDataCenter::Instance().blackList = {Black("buyer9")};
  }
  std::vector<CDiscussGroupRecord> groups(1);
  groups[0].gid = "g1";
  groups[0].name = "售前小队";
  ASSERT_EQ(0, LocalDAL::CDiscussGroupInfoDAL::AddGroups(&groups));
  Open();
  ui->Run([&] {
    frame->LoadFriendList();
    frame->LoadGroupList(false);
    frame->FillDepartment(nullptr, false);
    frame->FillDepartment(frame->ContactList(L"organization")->GetRoot()->children()[0], true);
  });

  auto menuOf = [&](LPCTSTR list, const std::wstring& key) {
    CListNode* node = Row(list, key);
    EXPECT_NE(node, nullptr) << key.size();
    if (!node) return std::wstring(L"<no row>");
    Notify(node, DUI_MSGTYPE_ITEMRCLICK);
    std::wstring items;
    ui->Run([&] {
      auto menus = Trostel::CMenuWnd::OpenMenus();
      if (menus.empty()) {
        items = L"<none>";
        return;
      }
      for (Trostel::CMenuElementUI* item : menus.back()->GetItems())
        items += std::wstring(item->GetName().GetData()) + L"=" + item->GetText().GetData() + L";";
      for (Trostel::CMenuWnd* menu : menus) menu->Close();
    });
    ui->RunUntilIdle();
    return items;
  };
  EXPECT_EQ(menuOf(L"friends", L"c1"),
            L"sendMsg2=发送即时消息;menuRemark=添加备注;seePersonalInfo2=查看个人资料;removefri=删除联系人;");
  EXPECT_EQ(menuOf(L"friends", L"buyer9"), L"cancelBlack=解除黑名单;");
  EXPECT_EQ(menuOf(L"friends", L"常用联系人"), L"<none>");
  EXPECT_EQ(menuOf(L"organization", L"c1"),
            L"sendMsg1=发送即时消息;seePersonalInfo1=查看个人资料;addFriend=添加到常用联系人;refreshOrgs=刷新组织架构;");
  EXPECT_EQ(menuOf(L"organization", L"me"), L"<none>");
  EXPECT_EQ(menuOf(L"organization", L"客服部"), L"refreshOrgs=刷新组织架构;");
  EXPECT_EQ(menuOf(L"groups", L"售前小队"), L"sendGroupMsg=发送小队消息;renameGroup=修改主题;quitGroup=退出小队;");
}

TEST_F(ContactTabs, MenuCommandsChangeFriendsAndRemarks) {
  PutDepartment(5, L"客服部", -1, {L"c1", L"c2"});
  PutUser(User(L"c1", L"小一", 1));
  PutUser(User(L"c2", L"小二", 0));
  ASSERT_EQ(0, LocalDAL::CServerGroup::AddServerGroupUser(L"c1"));
  Open();
  ui->Run([&] {
    frame->LoadFriendList();
    frame->FillDepartment(nullptr, false);
    CNodeListUI* org = frame->ContactList(L"organization");
    frame->FillDepartment(org->GetRoot()->children()[0], true);
    org->SetChildVisible(org->GetRoot()->children()[0], true);
    CNodeListUI* friends = frame->ContactList(L"friends");
    friends->SetChildVisible(friends->GetRoot()->children()[0], true);
  });
  auto select = [&](LPCTSTR list, const std::wstring& key) {
    ShowTab(std::wstring(list) == L"organization" ? 1 : 0);
    CListNode* node = Row(list, key);
    ASSERT_NE(node, nullptr);
    ui->Run([&] {
      auto* owner = dynamic_cast<Trostel::CListUI*>(pm->FindControl(list));
      owner->SelectItem(owner->GetItemIndex(node->row()));
    });
  };
  auto command = [&](LPCTSTR item) { return ui->Get<bool>([&] { return frame->OnContactMenuCommand(item); }); };

  select(L"organization", L"c2");
  EXPECT_TRUE(command(L"addFriend"));
  EXPECT_EQ(ListRows(L"friends"), (Keys{L"3:常用联系人", L"  5:c1", L"  5:c2", L"0:黑名单"}));
  std::vector<RecentReferInfo> stored;
  LocalDAL::CServerGroup::GetServerGroupUserList(L"常用联系人", stored);
  EXPECT_EQ(stored.size(), 2u);

  select(L"friends", L"c1");
  windows.phraseAnswer = L"好同事";
  EXPECT_TRUE(command(L"menuRemark"));
  EXPECT_EQ(Label(Row(L"friends", L"c1"), L"nickname"), L"<b>小一</b>(好同事)");
  std::map<std::wstring, std::wstring> remarks;
  LocalDAL::CRemarkCustomer::GetAllCustomerRemark(remarks);
  EXPECT_EQ(remarks[L"c1"], L"好同事");
  ASSERT_FALSE(windows.Opened().empty());
  EXPECT_EQ(windows.Opened().back(), L"edit:编辑备注|备注（20字以内）:|20|");

  EXPECT_TRUE(command(L"removefri"));
  EXPECT_EQ(ListRows(L"friends"), (Keys{L"3:常用联系人", L"  5:c2", L"0:黑名单"}));
  stored.clear();
  LocalDAL::CServerGroup::GetServerGroupUserList(L"常用联系人", stored);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].pin, L"c2");
  EXPECT_FALSE(command(L"Online"));

  // "refreshOrgs" on a member asks for the members of its department.
  CDataCenter::Instance().staffOrganisation = true;
  Notify(Row(L"organization", L"c2"), DUI_MSGTYPE_ITEMRCLICK);
  ui->Run([] {
    for (Trostel::CMenuWnd* menu : Trostel::CMenuWnd::OpenMenus()) menu->Close();
  });
  EXPECT_TRUE(command(L"refreshOrgs"));
  std::lock_guard<std::mutex> guard(CDataCenter::Instance().dataLock);
  EXPECT_EQ(CDataCenter::Instance().groupRequestTimes.count(5), 1u);
}

TEST_F(ContactTabs, DoubleClickOpensTheSelectedConversation) {
  PutUser(User(L"c1", L"小一", 1));
  ASSERT_EQ(0, LocalDAL::CServerGroup::AddServerGroupUser(L"c1"));
  Open();
  ui->Run([&] { frame->LoadFriendList(); });
  CListNode* c1 = Row(L"friends", L"c1");
  ASSERT_NE(c1, nullptr);
  // Folders start collapsed: only a shown row can be selected.
  ui->Run([&] {
    CNodeListUI* friends = frame->ContactList(L"friends");
    friends->SetChildVisible(c1->parent(), true);
    friends->SelectItem(friends->GetItemIndex(c1->row()));
  });
  Notify(c1, DUI_MSGTYPE_ITEMACTIVATE);
  EXPECT_EQ(windows.Opened(), (Keys{L"chat:c1"}));
}
