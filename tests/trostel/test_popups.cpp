// Pop-ups of the library: combo drop lists, sub-menus and tool tips,
// driven through the harness on a UI thread.
#include <gtest/gtest.h>

#include "SkinWindow.h"
#include "UiHarness.h"

using namespace Trostel;
using trostel_test::SkinWindow;
using trostel_test::UiHarness;

namespace {

const wchar_t kComboForm[] = LR"(<Window size="300,200">
  <VerticalLayout name="root">
    <Combo name="cbMonth" height="24" width="120" dropboxsize="0,60">
      <ListLabelElement name="m1" text="1月"/><ListLabelElement name="m2" text="2月"/>
      <ListLabelElement name="m3" text="3月"/><ListLabelElement name="m4" text="4月"/>
    </Combo>
    <Button name="btn" text="OK" height="30" tooltip="保存设置"/>
    <Button name="plain" text="none" height="30"/>
    <Label name="multi" height="30"/>
  </VerticalLayout>
</Window>)";

// The workbench's sort menu: three sub-menus of two commands each.
const wchar_t kSortMenu[] = LR"(<Window size="150,200"><Font name="宋体" size="12" default="true"/>
  <Menu inset="2,2,2,2">
    <MenuElement name="menuSortJion" text="接入时间 " height="25">
      <Label name="arrow" bkimage="submark.png" width="4"/>
      <MenuElement name="menuSortJionAsc" text="升序 "/><MenuElement name="menuSortJionDesc" text="降序 "/>
    </MenuElement>
    <MenuElement name="menuSortWait" text="等待时间    " height="25">
      <MenuElement name="menuSortWaitAsc" text="升序 "/><MenuElement name="menuSortWaitDesc" text="降序 "/>
    </MenuElement>
    <MenuElement name="plainItem" text="刷新" height="25"/>
  </Menu></Window>)";

class PopupTest : public ::testing::Test {
 protected:
  void SetUp() override { SkinWindow::Alive() = 0; }
  void TearDown() override {
    ui.DestroyAllWindows();
    EXPECT_EQ(SkinWindow::Alive(), 0);
    EXPECT_TRUE(CComboWnd::OpenLists().empty());
    EXPECT_TRUE(CMenuWnd::OpenMenus().empty());
  }
  SkinWindow* Open(const std::wstring& skin = kComboForm) {
    SkinWindow* w = ui.Get<SkinWindow*>([&] { return SkinWindow::Open(skin); });
    ui.RunUntilIdle();
    return w;
  }
  CComboUI* Combo(SkinWindow* w) {
    return ui.Get<CComboUI*>([&] { return static_cast<CComboUI*>(w->Find(L"cbMonth")->GetInterface(L"Combo")); });
  }
  // A control's box on the screen.
  RECT OnScreen(SkinWindow* w, LPCTSTR name) {
    return ui.Get<RECT>([&] {
      RECT rc = w->Find(name)->GetPos();
      ClientToScreen(w->GetHWND(), reinterpret_cast<POINT*>(&rc.left));
      ClientToScreen(w->GetHWND(), reinterpret_cast<POINT*>(&rc.right));
      return rc;
    });
  }
  RECT ScreenRect(HWND hwnd) {
    return ui.Get<RECT>([&] { RECT rc{}; GetWindowRect(hwnd, &rc); return rc; });
  }
  // Opens the sort menu owned by `owner`, recording the clicks it gets.
  CMenuWnd* OpenSortMenu(SkinWindow* owner, std::vector<std::wstring>* clicked, POINT at = {100, 100}) {
    ui.Run([&] {
      owner->onMessage = [clicked](UINT msg, WPARAM, LPARAM lParam) {
        if (msg != WM_MENU_ITEM_CLICK) return false;
        clicked->push_back(reinterpret_cast<CControlUI*>(lParam)->GetName().str());
        return true;
      };
      (new CMenuWnd(owner->GetHWND()))->Init(nullptr, STRINGorID(kSortMenu), at);
    });
    return ui.WaitForMenu();
  }
  UiHarness ui{20.0};
};

}  // namespace

TEST_F(PopupTest, PickingFromTheDropListSelectsInTheBoxAndGivesTheRowsBack) {
  SkinWindow* w = Open();
  CPaintManagerUI* pm = &w->GetPaintManager();
  ui.Run([&] { Combo(w)->SelectItem(0); });
  ui.ClearNotifications();
  CComboWnd* drop = ui.OpenDropDown(pm, L"cbMonth");
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(ui.NotificationsOf(L"cbMonth").back(), L"dropdown");
  // Below the box, as wide as it, no taller than the drop box.
  RECT box = OnScreen(w, L"cbMonth");
  RECT list = ScreenRect(drop->GetHWND());
  EXPECT_EQ(list.left, box.left);
  EXPECT_EQ(list.top, box.bottom);
  EXPECT_EQ(list.right - list.left, 120);
  EXPECT_EQ(list.bottom - list.top, 60);
  // The rows live in the list's window meanwhile; the box alone is hit in its own.
  EXPECT_EQ(ui.Get<CPaintManagerUI*>([&] { return Combo(w)->GetItemAt(1)->GetManager(); }), &drop->GetManager());
  EXPECT_EQ(ui.Get<CControlUI*>([&] { return pm->FindControl(POINT{5, 5}); }), Combo(w));
  // The box's window lost the keyboard with the cursor still on the box.
  EXPECT_EQ(ui.Get<HWND>([] { return GetFocus(); }), drop->GetHWND());
  POINT cursor = ui.Get<POINT>([] { POINT p; GetCursorPos(&p); return p; });
  EXPECT_TRUE(cursor.x >= box.left && cursor.x < box.right && cursor.y >= box.top && cursor.y < box.bottom);

  ASSERT_TRUE(ui.PickDropDownItem(pm, L"cbMonth", 2));
  ui.RunUntilIdle();
  EXPECT_TRUE(CComboWnd::OpenLists().empty());
  std::vector<trostel_test::NotifyRecord> selects;
  for (const auto& r : ui.Notifications()) {
    if (r.type == L"itemselect") selects.push_back(r);
  }
  ASSERT_EQ(selects.size(), 1u);
  EXPECT_EQ(selects[0].sender, L"cbMonth");
  EXPECT_EQ(selects[0].wParam, 2u);
  EXPECT_EQ(selects[0].lParam, 0);
  EXPECT_EQ(selects[0].manager, pm);
  EXPECT_EQ(ui.Get<std::wstring>([&] { return Combo(w)->GetText().str(); }), L"3月");
  EXPECT_TRUE(ui.Get<bool>([&] {
    CControlUI* row = Combo(w)->GetItemAt(2);
    return row->GetManager() == pm && row->GetParent() == Combo(w) && pm->FindControl(L"m3") == row;
  }));
  EXPECT_EQ(ui.Get<HWND>([] { return GetFocus(); }), w->GetHWND());
}

TEST_F(PopupTest, DropListKeysFocusLossAndChangedRowsCloseIt) {
  SkinWindow* w = Open();
  SkinWindow* other = Open();
  CPaintManagerUI* pm = &w->GetPaintManager();
  // Down selects the next row and keeps the list; Escape closes it.
  CComboWnd* drop = ui.OpenDropDown(pm, L"cbMonth");
  ASSERT_NE(drop, nullptr);
  ui.PressKey(&drop->GetManager(), VK_DOWN);
  ui.PressKey(&drop->GetManager(), VK_DOWN);
  EXPECT_EQ(ui.Get<int>([&] { return Combo(w)->GetCurSel(); }), 1);
  EXPECT_FALSE(CComboWnd::OpenLists().empty());
  ui.PressKey(&drop->GetManager(), VK_ESCAPE);
  EXPECT_TRUE(ui.WaitFor([] { return CComboWnd::OpenLists().empty(); }));

  // Another window taking the keyboard closes it.
  ASSERT_NE(ui.OpenDropDown(pm, L"cbMonth"), nullptr);
  ui.Run([&] { SetFocus(other->GetHWND()); });
  EXPECT_TRUE(ui.WaitFor([] { return CComboWnd::OpenLists().empty(); }));

  // Rows added or removed while it is open: it closes first and the rows
  // stay the box's.
  ASSERT_NE(ui.OpenDropDown(pm, L"cbMonth"), nullptr);
  ui.Run([&] {
    auto* row = new CListLabelElementUI;
    row->SetText(L"13月");
    Combo(w)->Add(row);
  });
  EXPECT_TRUE(CComboWnd::OpenLists().empty());
  EXPECT_TRUE(ui.Get<bool>([&] { return Combo(w)->GetItemAt(4)->GetManager() == pm && Combo(w)->GetItemAt(0)->GetManager() == pm; }));

  // The box's window going away with the list open takes the list along.
  ASSERT_NE(ui.OpenDropDown(pm, L"cbMonth"), nullptr);
  ui.Run([&] { DestroyWindow(w->GetHWND()); });
  ui.RunUntilIdle();
  EXPECT_TRUE(CComboWnd::OpenLists().empty());
}

TEST_F(PopupTest, DropListOpensAboveTheBoxAtTheScreenBottom) {
  SkinWindow* w = Open();
  ui.Run([&] { SetWindowPos(w->GetHWND(), nullptr, 100, GetSystemMetrics(SM_CYSCREEN) - 40, -1, -1, SWP_NOSIZE | SWP_NOZORDER); });
  ui.RunUntilIdle();
  CComboWnd* drop = ui.OpenDropDown(&w->GetPaintManager(), L"cbMonth");
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(ScreenRect(drop->GetHWND()).bottom, OnScreen(w, L"cbMonth").top);
}

TEST_F(PopupTest, SubMenuOpensOnHoverAndItsChoiceReachesTheTopMenusOwner) {
  SkinWindow* owner = Open();
  std::vector<std::wstring> clicked;
  CMenuWnd* menu = OpenSortMenu(owner, &clicked);
  ASSERT_NE(menu, nullptr);
  // The sub-menu's elements take no room and no clicks in the top menu.
  EXPECT_EQ(ui.Get<LONG>([&] { return menu->GetManager().FindControl(L"menuSortWait")->GetPos().top; }), 27);
  EXPECT_TRUE(ui.Get<bool>([&] { return menu->EnableMenuItem(L"menuSortJionDesc", false); }));

  CMenuWnd* sub = ui.OpenSubMenu(menu, L"menuSortJion");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(sub->GetSubMenuOwner(), ui.Get<CControlUI*>([&] { return menu->GetManager().FindControl(L"menuSortJion"); }));
  RECT parent = ScreenRect(menu->GetHWND()), beside = ScreenRect(sub->GetHWND());
  EXPECT_EQ(beside.left, parent.left + 150 - 2);  // the element's right edge (inside the inset)
  EXPECT_EQ(beside.bottom - beside.top, 2 + 25 + 25 + 2);
  // Moving to another element swaps the sub-menu.
  CMenuWnd* wait = ui.OpenSubMenu(menu, L"menuSortWait");
  ASSERT_NE(wait, nullptr);
  EXPECT_EQ(ui.Get<std::wstring>([&] { return wait->GetSubMenuOwner()->GetName().str(); }), L"menuSortWait");
  EXPECT_EQ(CMenuWnd::OpenMenus().size(), 2u);
  EXPECT_EQ(ui.Get<CPaintManagerUI*>([&] { return menu->GetManager().FindControl(L"menuSortJionAsc")->GetManager(); }),
            &menu->GetManager());
  // A disabled element of a sub-menu does nothing; a plain one chooses.
  sub = ui.OpenSubMenu(menu, L"menuSortJion");
  ASSERT_NE(sub, nullptr);
  EXPECT_TRUE(ui.Click(&sub->GetManager(), L"menuSortJionDesc"));
  ui.RunUntilIdle();
  EXPECT_TRUE(clicked.empty());
  EXPECT_TRUE(ui.Click(&sub->GetManager(), L"menuSortJionAsc"));
  ui.RunUntilIdle();
  EXPECT_EQ(clicked, std::vector<std::wstring>{L"menuSortJionAsc"});
  EXPECT_TRUE(CMenuWnd::OpenMenus().empty());
}

TEST_F(PopupTest, EscapeClosesOneMenuLevelAtATime) {
  SkinWindow* owner = Open();
  std::vector<std::wstring> clicked;
  // At the screen's right edge the sub-menu opens on the left.
  CMenuWnd* menu = OpenSortMenu(owner, &clicked, POINT{GetSystemMetrics(SM_CXSCREEN) - 160, 100});
  ASSERT_NE(menu, nullptr);
  CMenuWnd* sub = ui.OpenSubMenu(menu, L"menuSortWait");
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(ScreenRect(sub->GetHWND()).right, ScreenRect(menu->GetHWND()).left);
  ui.PressKey(&menu->GetManager(), VK_ESCAPE);
  EXPECT_EQ(CMenuWnd::OpenMenus().size(), 1u);
  EXPECT_EQ(menu->GetSubMenu(), nullptr);
  // Clicking an element with a sub-menu opens it rather than choosing it.
  EXPECT_TRUE(ui.Click(&menu->GetManager(), L"menuSortWait"));
  ui.RunUntilIdle();
  EXPECT_NE(menu->GetSubMenu(), nullptr);
  ui.PressKey(&menu->GetManager(), VK_ESCAPE);
  ui.PressKey(&menu->GetManager(), VK_ESCAPE);
  EXPECT_TRUE(ui.WaitFor([] { return CMenuWnd::OpenMenus().empty(); }));
  EXPECT_TRUE(clicked.empty());
}

TEST_F(PopupTest, MenuClosesWhenAnotherWindowIsActivated) {
  SkinWindow* owner = Open();
  std::vector<std::wstring> clicked;
  ASSERT_NE(OpenSortMenu(owner, &clicked), nullptr);
  ui.Run([&] { SetActiveWindow(owner->GetHWND()); });
  EXPECT_TRUE(ui.WaitFor([] { return CMenuWnd::OpenMenus().empty(); }));
  EXPECT_TRUE(clicked.empty());
}

TEST_F(PopupTest, ToolTipShowsAfterTheHoverTimeBelowTheCursor) {
  SkinWindow* w = Open();
  CPaintManagerUI* pm = &w->GetPaintManager();
  int hovers = 0;
  ui.Run([&] {
    w->Find(L"plain")->OnEvent += CDelegate([&hovers](void* p) {
      if (static_cast<TEventUI*>(p)->Type == UIEVENT_MOUSEHOVER) ++hovers;
      return true;
    }, nullptr, nullptr, 0);
  });
  EXPECT_EQ(ui.Hover(pm, L"plain"), L"");
  EXPECT_EQ(hovers, 1);
  EXPECT_EQ(ui.Hover(pm, L"btn"), L"保存设置");
  HWND tip = ui.Get<HWND>([&] { return pm->GetToolTipWindow(); });
  POINT cursor = ui.Get<POINT>([] { POINT p; GetCursorPos(&p); return p; });
  RECT rc = ScreenRect(tip);
  EXPECT_EQ(rc.left, cursor.x);
  EXPECT_GT(rc.top, cursor.y);
  // It does not take the keyboard from the window.
  EXPECT_EQ(ui.Get<HWND>([] { return GetActiveWindow(); }), w->GetHWND());
  // Two lines make it taller than one.
  LONG oneLine = rc.bottom - rc.top;
  ui.Run([&] { w->Find(L"multi")->SetToolTip(L"用户:kw01\nKwellan在线客服"); });
  EXPECT_EQ(ui.Hover(pm, L"multi"), L"用户:kw01\nKwellan在线客服");
  rc = ScreenRect(tip);
  EXPECT_GT(rc.bottom - rc.top, oneLine);
  // Moving to a control without one hides it; so does a click.
  EXPECT_EQ(ui.Hover(pm, L"plain"), L"");
  EXPECT_EQ(ui.Hover(pm, L"btn"), L"保存设置");
  ASSERT_TRUE(ui.Click(pm, L"btn"));
  EXPECT_EQ(ui.Get<std::wstring>([&] { return pm->GetToolTipText().str(); }), L"");
}
