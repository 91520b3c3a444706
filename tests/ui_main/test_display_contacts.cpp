// The contact tabs on a real display (a private Xvfb) with real input
// through XTest: a 2,000-person organisation opened and closed with the
// mouse, scrolled with the wheel, hovered and selected; right-click menus
// per row kind; double-click; the unread toast's corner. Screenshots go to
// the test's output folder (VANTREL_SHOTS names another).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "ContactsFixture.h"
#include "Snapshot.h"
#include "XvfbEnvironment.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "localdb/RemarkCustomer.h"
#include "localdb/ServerGroup.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>

using namespace contactstest;

namespace {

testsupport::XvfbEnvironment* const theDisplay = testsupport::UseXvfb();

constexpr int kLeft = 200;
constexpr int kTop = 40;

std::string ShotPath(const std::string& name) {
  const char* folder = std::getenv("VANTREL_SHOTS");
  return std::string(folder ? folder : ".") + "/contacts_" + name + ".png";
}

class ContactsOnDisplay : public TabsTest {
 protected:
  void SetUp() override {
    if (!theDisplay->ok) GTEST_SKIP() << "no Xvfb";
    TabsTest::SetUp();
    // Real input needs the real clock: a double click is two clicks within
    // the double-click time.
    ui.reset();
    ui = std::make_unique<trostel_test::UiHarness>(1.0);
    x = std::make_unique<testsupport::XClient>();
    ASSERT_TRUE(x->ok());
  }

  // 100 departments of 20 people, the organisation tab shown at (kLeft, kTop).
  void OpenOrganisation() {
    std::vector<std::wstring> none;
    for (int d = 1; d <= 100; ++d) {
      std::vector<std::wstring> members;
      for (int m = 0; m < 20; ++m) {
        const std::wstring pin = L"w" + std::to_wstring(d * 100 + m);
        members.push_back(pin);
        COrgUserEntry user = User(pin, L"客服" + std::to_wstring(d) + L"-" + std::to_wstring(m), m % 4, m % 3 != 0,
                                  "waiter", m == 0 ? 3 : 0);
        user.statusTexts[d] = m % 4 == 2 ? L"[忙碌]" : L"";
        PutUser(user);
      }
      PutDepartment(d, L"第" + std::to_wstring(d) + L"部门", -1, members);
    }
    Open();
    ui->Run([&] {
      SetWindowPos(frame->GetHWND(), nullptr, kLeft, kTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      dynamic_cast<Trostel::CTabLayoutUI*>(pm->FindControl(L"tabs"))->SelectItem(1);
      frame->FillDepartment(nullptr, false);
    });
    ui->RunUntilIdle();
  }
  // Screen point in the middle of a row, left part (the name).
  POINT RowPoint(CListNode* node) {
    RECT r = ui->Get<RECT>([&] { return node->row()->GetPos(); });
    return POINT{kLeft + r.left + 60, kTop + (r.top + r.bottom) / 2};
  }
  void ClickRow(CListNode* node, unsigned button = 1) {
    // Far enough from the last click not to make a double click of it.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    POINT p = RowPoint(node);
    x->MoveTo(p.x, p.y);
    x->Click(button);
    x->Sync();
    ui->RunUntilIdle();
    ui->RunUntilIdle();
  }
  void Shot(const std::string& name) {
    ui->RunUntilIdle();
    EXPECT_TRUE(ui->Get<bool>([&] { return platform::SaveWindowSnapshot(frame->GetHWND(), ShotPath(name)); }));
  }
  int ScrollY() {
    return ui->Get<int>([&] { return dynamic_cast<Trostel::CListUI*>(pm->FindControl(L"organization"))->GetScrollPos().cy; });
  }
  int ItemClicks() {
    int clicks = 0;
    for (const auto& n : ui->Notifications())
      if (n.type == DUI_MSGTYPE_ITEMCLICK) ++clicks;
    return clicks;
  }

  std::unique_ptr<testsupport::XClient> x;
};

}  // namespace

TEST_F(ContactsOnDisplay, ExpandCollapseScrollHoverAndSelectInALargeOrganisation) {
  OpenOrganisation();
  EXPECT_EQ(ListRows(L"organization", true).size(), 100u);
  // A hundred folders overflow the list: its bar shows; the few friends fit.
  auto barShown = [&](LPCTSTR list) {
    return ui->Get<bool>([&] {
      pm->UpdateLayout();
      auto* bar = dynamic_cast<Trostel::CListUI*>(pm->FindControl(list))->GetList()->GetVerticalScrollBar();
      return bar && bar->IsVisible();
    });
  };
  EXPECT_TRUE(barShown(L"organization"));
  EXPECT_FALSE(barShown(L"friends"));
  Shot("org_folders");

  // A click on a department that has no rows yet loads it and opens it.
  CListNode* first = Row(L"organization", L"第1部门");
  ClickRow(first);
  EXPECT_GE(ItemClicks(), 1);
  ASSERT_TRUE(ui->WaitFor([&] { return first->num_children() == 20 && first->data().childVisible; }));
  EXPECT_EQ(ListRows(L"organization", true).size(), 120u);
  EXPECT_EQ(Label(first, L"nickname"), L"<i list_icon_b.png><x 5><i toporgz.png><x 5>第1部门");
  Shot("org_expanded");

  // Clicking it again closes it, and once more opens it.
  ClickRow(first);
  EXPECT_EQ(ListRows(L"organization", true).size(), 100u);
  ClickRow(first);
  EXPECT_EQ(ListRows(L"organization", true).size(), 120u);

  // Open the others too: 2,100 rows.
  ui->Run([&] {
    for (int d = 2; d <= 100; ++d) {
      CListNode* department = nullptr;
      auto* org = dynamic_cast<Trostel::CListUI*>(pm->FindControl(L"organization"));
      for (int i = 0; i < org->GetCount() && !department; ++i) {
        auto* node = reinterpret_cast<CListNode*>(org->GetItemAt(i)->GetTag());
        if (node->data().text1 == L"第" + std::to_wstring(d) + L"部门") department = node;
      }
      frame->FillDepartment(department, true);
      frame->ContactList(L"organization")->SetChildVisible(department, true);
    }
  });
  EXPECT_EQ(ListRows(L"organization", true).size(), 2100u);

  // The wheel scrolls smoothly down, and back up to the top.
  POINT p = RowPoint(first);
  x->MoveTo(p.x, p.y + 60);
  for (int i = 0; i < 3; ++i) x->Click(5);
  x->Sync();
  ASSERT_TRUE(ui->WaitFor([&] { return ScrollY() > 100; }));
  ui->AdvanceClock(2000);
  const int down = ScrollY();
  Shot("org_scrolled");
  for (int i = 0; i < 6; ++i) x->Click(4);
  x->Sync();
  ASSERT_TRUE(ui->WaitFor([&] { return ScrollY() < down; }));
  ui->AdvanceClock(3000);
  EXPECT_EQ(ScrollY(), 0);

  // Hover marks one member; a click selects it.
  CListNode* member = Row(L"organization", L"w102");
  p = RowPoint(member);
  x->MoveTo(p.x, p.y);
  x->Sync();
  ASSERT_TRUE(ui->WaitFor([&] {
    return static_cast<Trostel::CListContainerElementUI*>(member->row())->IsHot();
  }));
  Shot("org_hover");
  ClickRow(member);
  EXPECT_TRUE(ui->Get<bool>([&] { return member->row()->IsSelected(); }));
  // Hover elsewhere: the selected row stays marked, the hover moves.
  CListNode* next = Row(L"organization", L"w103");
  p = RowPoint(next);
  x->MoveTo(p.x, p.y);
  x->Sync();
  ASSERT_TRUE(ui->WaitFor([&] { return static_cast<Trostel::CListContainerElementUI*>(next->row())->IsHot(); }));
  EXPECT_FALSE(static_cast<Trostel::CListContainerElementUI*>(member->row())->IsHot());
  Shot("org_selected");
  const unsigned long window = platform::NativeWindowId(frame->GetHWND());
  const RECT selected = ui->Get<RECT>([&] { return member->row()->GetPos(); });
  const RECT hot = ui->Get<RECT>([&] { return next->row()->GetPos(); });
  EXPECT_EQ(x->Pixel(window, selected.right - 4, selected.top + 2), 0xCCE4F7u);
  EXPECT_EQ(x->Pixel(window, hot.right - 4, hot.top + 2), 0xE8F1FBu);
  // Both marks span the row from the list's left edge, indentation aside.
  const RECT list = ui->Get<RECT>([&] { return pm->FindControl(L"organization")->GetPos(); });
  EXPECT_EQ(x->Pixel(window, list.left + 2, selected.top + 2), 0xCCE4F7u);
  EXPECT_EQ(x->Pixel(window, list.left + 2, hot.top + 2), 0xE8F1FBu);
}

TEST_F(ContactsOnDisplay, RightClickMenusPerRowKindAndDoubleClick) {
  PutDepartment(5, L"客服部", -1, {L"me", L"c1"});
  PutUser(User(L"me", L"我", 1));
  PutUser(User(L"c1", L"小一", 1));
  ASSERT_EQ(0, LocalDAL::CServerGroup::AddServerGroupUser(L"c1"));
  Open();
  ui->Run([&] {
    SetWindowPos(frame->GetHWND(), nullptr, kLeft, kTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    frame->LoadFriendList();
    frame->FillDepartment(nullptr, false);
    frame->FillDepartment(frame->ContactList(L"organization")->GetRoot()->children()[0], true);
    frame->ContactList(L"friends")->SetChildVisible(frame->ContactList(L"friends")->GetRoot()->children()[0], true);
  });
  ui->RunUntilIdle();

  CListNode* friendRow = Row(L"friends", L"c1");
  ClickRow(friendRow, 3);
  Trostel::CMenuWnd* menu = ui->WaitForMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::wstring> items = ui->Get<std::vector<std::wstring>>([&] {
    std::vector<std::wstring> names;
    for (auto* item : menu->GetItems()) names.push_back(item->GetName().GetData());
    return names;
  });
  EXPECT_EQ(items, (std::vector<std::wstring>{L"sendMsg2", L"menuRemark", L"seePersonalInfo2", L"removefri"}));
  // The menu stands where the mouse was.
  POINT p = RowPoint(friendRow);
  RECT at{};
  ui->Run([&] { GetWindowRect(menu->GetHWND(), &at); });
  EXPECT_LE(std::abs(at.left - p.x), 2);
  EXPECT_LE(std::abs(at.top - p.y), 2);
  EXPECT_TRUE(ui->Get<bool>([&] { return friendRow->row()->IsSelected(); }));
  ui->Run([&] { platform::SaveWindowSnapshot(menu->GetHWND(), ShotPath("menu_friend")); });
  x->Key(0xff1b /* Escape */);
  x->Sync();
  ASSERT_TRUE(ui->WaitFor([] { return Trostel::CMenuWnd::OpenMenus().empty(); }));

  // A double click asks the window core to open the conversation.
  p = RowPoint(friendRow);
  x->MoveTo(p.x, p.y);
  x->Click(1);
  x->Click(1);
  x->Sync();
  // Idle does not wait for mouse input still on its way from the display.
  EXPECT_TRUE(ui->WaitFor([&] {
    for (const auto& n : ui->Notifications())
      if (n.type == DUI_MSGTYPE_ITEMACTIVATE) return true;
    return false;
  }));
  ui->WaitFor([&] { return !windows.Opened().empty(); });
  ui->RunUntilIdle();
  EXPECT_EQ(windows.Opened(), (std::vector<std::wstring>{L"chat:c1"}));
}

TEST_F(ContactsOnDisplay, UnreadToastStandsAtTheWorkAreasCorner) {
  using chattest::Msg;
  ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Msg("s1", "2026-01-02 08:00:00", {"0:在吗"}, 1, 0, "buyer1")));
  // The window's first paint counts the unread messages and shows the toast.
  Open();
  ASSERT_TRUE(ui->WaitFor([&] { return !windows.Toasts().empty(); }));
  ui->RunUntilIdle();
  ASSERT_EQ(windows.Toasts().size(), 1u);
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  // The display is 1280 x 800 without panels: the toast's corner touches
  // the bottom and stands 2 pixels off the right edge.
  EXPECT_EQ(work.right, 1280);
  EXPECT_EQ(windows.Toasts()[0].at.x, 1280 - 264 - 2);
  EXPECT_EQ(windows.Toasts()[0].at.y, work.bottom - 135);
}

TEST_F(ContactsOnDisplay, FriendsTeamsAndRecentRowsLookRight) {
  using chattest::Msg;
  PutUser(User(L"c1", L"小一", 1, true, "staff"));
  PutUser(User(L"c2", L"小二", 0, false, "waiter"));
  ASSERT_EQ(0, LocalDAL::CServerGroup::AddServerGroupUser(L"c1"));
  ASSERT_EQ(0, LocalDAL::CServerGroup::AddServerGroupUser(L"c2"));
  ASSERT_EQ(0, LocalDAL::CRemarkCustomer::remarkCustomer(L"c2", L"售后"));
  {
    std::lock_guard<std::mutex> guard(CDataCenter::Instance().dataLock);
    CDataCenter::Instance().blackList.resize(1);
    CDataCenter::Instance().blackList[0].pin = "spammer";
  }
  for (int i = 0; i < 12; ++i)
    ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(Msg("c1", "2026-01-02 08:00:00", {"0:今天的排班已经更新，请查收"}, 0, 0, "c1")));
  ASSERT_EQ(0, LocalDAL::CChatRecord::AddMessage(
                   Msg("sess-9", "2026-01-03 09:30:00", {"1:a.png", "0:发货了吗？我等了好几天了"}, 0, 0, "buyer1")));
  std::vector<CDiscussGroupRecord> groups(1);
  groups[0].gid = "g1";
  groups[0].name = "售前小队";
  groups[0].owner = "c1";
  groups[0].sercreatetime = "2026-01-01 10:00:00";
  ASSERT_EQ(0, LocalDAL::CDiscussGroupInfoDAL::AddGroups(&groups));
  Open();
  ui->Run([&] {
    SetWindowPos(frame->GetHWND(), nullptr, kLeft, kTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    frame->LoadFriendList();
    frame->LoadGroupList(false);
    CNodeListUI* friends = frame->ContactList(L"friends");
    for (CListNode* folder : friends->GetRoot()->children()) friends->SetChildVisible(folder, true);
  });
  Shot("friends");
  ShowTab(2);
  Shot("groups");
  ShowTab(3);
  ui->Run([&] { frame->StartRecentLoader(); });
  ASSERT_TRUE(ui->WaitFor([&] { return ListRows(L"recent").size() == 2; }));
  Shot("recent");
  CListNode* colleague = Row(L"recent", L"c1");
  EXPECT_EQ(Label(colleague, L"lbUnReadMsgCount"), L"12");
}
