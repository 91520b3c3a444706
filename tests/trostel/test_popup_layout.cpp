// Where pop-ups go and how menus answer keys: menus, sub-menus, drop lists
// and tool tips inside the work area of a 1920 x 1080 screen, menus sized
// from their shown items, and the keys of a menu with sub-menus.
#include <gtest/gtest.h>

#include "SkinWindow.h"
#include "UiHarness.h"

using namespace Trostel;
using trostel_test::SkinWindow;
using trostel_test::UiHarness;

namespace {

// Three commands, a sub-menu of two and a hidden command: 2 + 4 x 25 + 2 tall.
const wchar_t kMenu[] = LR"(<Window size="150,200"><Font name="宋体" size="12" default="true"/>
  <Menu inset="2,2,2,2">
    <MenuElement name="delNode" text="删除离线用户    " height="25"/>
    <MenuElement name="sort" text="排序" height="25">
      <MenuElement name="asc" text="升序 " height="25"/><MenuElement name="desc" text="降序 " height="25"/>
    </MenuElement>
    <MenuElement name="hidden" text="隐藏" height="25" visible="false"/>
    <MenuElement name="addBlack" text="添加到黑名单    " height="25" enabled="false"/>
    <MenuElement name="refresh" text="刷新" height="25"/>
  </Menu></Window>)";
constexpr int kMenuHeight = 2 + 4 * 25 + 2;

const wchar_t kForm[] = LR"(<Window size="160,100">
  <VerticalLayout>
    <Combo name="box" height="24" width="120" dropboxsize="200,60">
      <ListLabelElement name="r1" text="一"/><ListLabelElement name="r2" text="二"/>
    </Combo>
    <Button name="tip" height="30" tooltip="很长的提示文字很长的提示文字很长的提示文字很长的提示文字很长的提示文字很长的提示文字很长的提示文字"/>
  </VerticalLayout>
</Window>)";

class PopupLayoutTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ui.DestroyAllWindows();
    EXPECT_TRUE(CMenuWnd::OpenMenus().empty());
  }
  SkinWindow* Open(POINT at = {0, 0}) {
    SkinWindow* w = ui.Get<SkinWindow*>([&] {
      SkinWindow* window = SkinWindow::Open(kForm);
      SetWindowPos(window->GetHWND(), nullptr, at.x, at.y, -1, -1, SWP_NOSIZE | SWP_NOZORDER);
      return window;
    });
    ui.RunUntilIdle();
    return w;
  }
  CMenuWnd* OpenMenu(SkinWindow* owner, POINT at, std::vector<std::wstring>* clicked = nullptr) {
    ui.Run([&] {
      owner->onMessage = [clicked](UINT msg, WPARAM, LPARAM lParam) {
        if (msg != WM_MENU_ITEM_CLICK) return false;
        if (clicked) clicked->push_back(reinterpret_cast<CControlUI*>(lParam)->GetName().str());
        return true;
      };
      (new CMenuWnd(owner->GetHWND()))->Init(nullptr, STRINGorID(kMenu), at);
    });
    return ui.WaitForMenu();
  }
  RECT ScreenRect(HWND hwnd) {
    return ui.Get<RECT>([&] { RECT rc{}; GetWindowRect(hwnd, &rc); return rc; });
  }
  std::wstring Current(CMenuWnd* menu) {
    return ui.Get<std::wstring>([&] { return menu->GetCurrent() ? menu->GetCurrent()->GetName().str() : L""; });
  }
  UiHarness ui{20.0};
};

}  // namespace

TEST_F(PopupLayoutTest, MenusStayInTheWorkAreaOpeningLeftOrUpAtItsEdges) {
  SkinWindow* owner = Open();
  struct Case {
    POINT at;
    POINT expected;
  };
  const Case cases[] = {
      {{100, 100}, {100, 100}},
      {{1900, 100}, {1900 - 150, 100}},                        // right edge: to the left
      {{100, 1070}, {100, 1070 - kMenuHeight}},                 // bottom edge: upwards
      {{1900, 1070}, {1900 - 150, 1070 - kMenuHeight}},         // the corner
      {{100, 1080 + 50}, {100, 1080 - kMenuHeight}},            // below the screen
      {{-40, -30}, {0, 0}},                                     // left of and above it
  };
  for (const Case& c : cases) {
    CMenuWnd* menu = OpenMenu(owner, c.at);
    ASSERT_NE(menu, nullptr);
    RECT rc = ScreenRect(menu->GetHWND());
    EXPECT_EQ(rc.left, c.expected.x) << c.at.x << "," << c.at.y;
    EXPECT_EQ(rc.top, c.expected.y) << c.at.x << "," << c.at.y;
    // As tall as its shown items, as wide as its skin.
    EXPECT_EQ(rc.bottom - rc.top, kMenuHeight);
    EXPECT_EQ(rc.right - rc.left, 150);
    ui.Run([&] { DestroyWindow(menu->GetHWND()); });
    ui.RunUntilIdle();
  }

  // Near the right edge a sub-menu opens on the left of its menu, level
  // with its element.
  CMenuWnd* menu = OpenMenu(owner, {1800, 1080 - kMenuHeight});
  ASSERT_NE(menu, nullptr);
  CMenuWnd* sub = ui.OpenSubMenu(menu, L"sort");
  ASSERT_NE(sub, nullptr);
  RECT parent = ScreenRect(menu->GetHWND()), beside = ScreenRect(sub->GetHWND());
  EXPECT_EQ(beside.right, parent.left);
  EXPECT_EQ(beside.top, parent.top + 27);
  EXPECT_EQ(beside.bottom - beside.top, 2 + 25 + 25 + 2);
}

TEST_F(PopupLayoutTest, KeysWalkTheEnabledItemsAndTheSubMenus) {
  SkinWindow* owner = Open();
  std::vector<std::wstring> clicked;
  CMenuWnd* menu = OpenMenu(owner, {100, 100}, &clicked);
  ASSERT_NE(menu, nullptr);
  CPaintManagerUI* pm = &menu->GetManager();
  ui.PressKey(pm, VK_DOWN);
  EXPECT_EQ(Current(menu), L"delNode");
  ui.PressKey(pm, VK_UP);  // wraps, over the disabled and hidden ones
  EXPECT_EQ(Current(menu), L"refresh");
  ui.PressKey(pm, VK_UP);
  EXPECT_EQ(Current(menu), L"sort");
  // Right opens the sub-menu on its first item; the keys act there now.
  ui.PressKey(pm, VK_RIGHT);
  CMenuWnd* sub = ui.Get<CMenuWnd*>([&] { return menu->GetSubMenu(); });
  ASSERT_NE(sub, nullptr);
  EXPECT_EQ(Current(sub), L"asc");
  ui.PressKey(pm, VK_DOWN);
  EXPECT_EQ(Current(sub), L"desc");
  // Left closes only the sub-menu, with its item still current above.
  ui.PressKey(pm, VK_LEFT);
  EXPECT_EQ(ui.Get<CMenuWnd*>([&] { return menu->GetSubMenu(); }), nullptr);
  EXPECT_EQ(Current(menu), L"sort");
  EXPECT_EQ(CMenuWnd::OpenMenus().size(), 1u);
  // Enter on an item with a sub-menu opens it; Enter there chooses.
  ui.PressKey(pm, VK_RETURN);
  ui.PressKey(pm, VK_DOWN);
  ui.PressKey(pm, VK_RETURN);
  ui.RunUntilIdle();
  EXPECT_EQ(clicked, std::vector<std::wstring>{L"desc"});
  EXPECT_TRUE(CMenuWnd::OpenMenus().empty());
}

TEST_F(PopupLayoutTest, DropListAndToolTipStayInTheWorkArea) {
  // The box near the right and bottom edges: the list (wider than the box)
  // is pulled left and opens upwards.
  SkinWindow* w = Open({1920 - 150, 1080 - 60});
  CComboWnd* drop = ui.OpenDropDown(&w->GetPaintManager(), L"box");
  ASSERT_NE(drop, nullptr);
  RECT list = ScreenRect(drop->GetHWND());
  EXPECT_EQ(list.right, 1920);
  EXPECT_EQ(list.right - list.left, 200);
  EXPECT_EQ(list.bottom, 1080 - 60);  // the box's top edge
  ui.PressKey(&drop->GetManager(), VK_ESCAPE);
  ASSERT_TRUE(ui.WaitFor([] { return CComboWnd::OpenLists().empty(); }));

  // A long tip wraps, and keeps left of the right edge and above the
  // cursor at the bottom.
  ASSERT_FALSE(ui.Hover(&w->GetPaintManager(), L"tip").empty());
  HWND tip = ui.Get<HWND>([&] { return w->GetPaintManager().GetToolTipWindow(); });
  RECT rc = ScreenRect(tip);
  POINT cursor = ui.Get<POINT>([] { POINT p; GetCursorPos(&p); return p; });
  EXPECT_LE(rc.right, 1920);
  EXPECT_GE(rc.left, 0);
  EXPECT_LE(rc.right - rc.left, 400 + 8);
  EXPECT_LE(rc.bottom, cursor.y);
  EXPECT_GT(rc.bottom - rc.top, 40);  // more than one line
}

TEST_F(PopupLayoutTest, AnAlphaMenuAndItsSubMenusAreTranslucent) {
  SkinWindow* owner = Open();
  std::wstring skin = kMenu;
  skin.replace(skin.find(L"size=\"150,200\""), 14, L"size=\"150,200\" alpha=\"210\"");
  ui.Run([&] { (new CMenuWnd(owner->GetHWND()))->Init(nullptr, STRINGorID(skin.c_str()), POINT{100, 100}); });
  CMenuWnd* menu = ui.WaitForMenu();
  ASSERT_NE(menu, nullptr);
  CMenuWnd* sub = ui.OpenSubMenu(menu, L"sort");
  ASSERT_NE(sub, nullptr);
  for (HWND hwnd : {menu->GetHWND(), sub->GetHWND()}) {
    BYTE alpha = 0;
    DWORD flags = 0;
    EXPECT_TRUE(ui.Get<bool>([&] {
      return (GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) && GetLayeredWindowAttributes(hwnd, nullptr, &alpha, &flags);
    }));
    EXPECT_EQ(alpha, 210);
    EXPECT_TRUE(flags & LWA_ALPHA);
  }
}

TEST_F(PopupLayoutTest, APressOnTheBoxOnlyClosesItsOpenList) {
  SkinWindow* w = Open({200, 200});
  CPaintManagerUI* pm = &w->GetPaintManager();
  ASSERT_NE(ui.OpenDropDown(pm, L"box"), nullptr);
  // The press lands on the box: the list loses the keyboard with the
  // button down there, and the release that follows opens nothing.
  ui.Run([&] {
    platform::SetKeyState(VK_LBUTTON, true);
    SetFocus(w->GetHWND());
    platform::SetKeyState(VK_LBUTTON, false);
  });
  ASSERT_TRUE(ui.WaitFor([] { return CComboWnd::OpenLists().empty(); }));
  ASSERT_TRUE(ui.Click(pm, L"box"));
  ui.RunUntilIdle();
  EXPECT_TRUE(CComboWnd::OpenLists().empty());
  // The next click opens it again.
  ASSERT_NE(ui.OpenDropDown(pm, L"box"), nullptr);
}
