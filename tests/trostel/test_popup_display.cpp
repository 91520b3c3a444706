// Pop-ups and the window frame on a real display (Xvfb with openbox), with
// real input through XTest: a menu and its sub-menu by mouse and by keys, a
// click outside closing it, a drop list picked by mouse, a window dragged
// by its caption and resized by its size box.
#include <gtest/gtest.h>

#include "SkinWindow.h"
#include "TestSupport.h"
#include "UiHarness.h"
#include "Xvfb.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/keysym.h>

using namespace Trostel;
using testsupport::XClient;
using trostel_test::SkinWindow;
using trostel_test::UiHarness;

namespace {

struct DisplayEnvironment : ::testing::Environment {
  bool ok = false;
  void SetUp() override { ok = testsupport::StartProgramDisplay(true); }
};
DisplayEnvironment* const theDisplay =
    static_cast<DisplayEnvironment*>(::testing::AddGlobalTestEnvironment(new DisplayEnvironment));

const wchar_t kSortMenu[] = LR"(<Window size="150,200"><Font name="宋体" size="12" default="true"/>
  <Default name="Menu" value="itemselectedbkcolor='#FF378ECE' inset='2,2,2,2' itemtextpadding='30,0,0,0' bkcolor='#FFF5F5F5'"/>
  <Menu>
    <MenuElement name="menuSortJion" text="接入时间 " height="25">
      <MenuElement name="menuSortJionAsc" text="升序 " height="25"/><MenuElement name="menuSortJionDesc" text="降序 " height="25"/>
    </MenuElement>
    <MenuElement name="plainItem" text="刷新" height="25"/>
  </Menu></Window>)";

const wchar_t kForm[] = LR"(<Window size="300,200" caption="0,0,0,30" sizebox="6,6,6,6" mininfo="200,150">
  <VerticalLayout bkcolor="#FFFFFFFF">
    <HorizontalLayout height="30" bkcolor="#FF2080C0"><Label name="title" text="标题"/><Button name="closebtn" width="30" text="X"/></HorizontalLayout>
    <Combo name="cbMonth" height="24" width="120" dropboxsize="0,100">
      <ListLabelElement name="m1" text="1月" height="22"/><ListLabelElement name="m2" text="2月" height="22"/>
      <ListLabelElement name="m3" text="3月" height="22"/>
    </Combo>
  </VerticalLayout>
</Window>)";

class PopupDisplay : public ::testing::Test {
 public:
  void SetUp() override {
    if (!theDisplay->ok) GTEST_SKIP() << "no Xvfb or openbox";
    SkinWindow::Alive() = 0;
    ui = std::make_unique<UiHarness>(1.0);
    x = std::make_unique<XClient>();
    ASSERT_TRUE(x->ok());
    owner = ui->Get<SkinWindow*>([] {
      SkinWindow* w = SkinWindow::Open(kForm);
      SetWindowPos(w->GetHWND(), nullptr, 100, 100, -1, -1, SWP_NOSIZE | SWP_NOZORDER);
      return w;
    });
    // Mapped, placed and focused by the window manager, which would take
    // the focus from a menu opened before it is done.
    ASSERT_TRUE(ui->WaitFor([&] {
      RECT rc;
      GetWindowRect(owner->GetHWND(), &rc);
      return IsWindowVisible(owner->GetHWND()) && rc.left == 100 && rc.top == 100 &&
             GetActiveWindow() == owner->GetHWND();
    }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ui->RunUntilIdle();
  }
  void TearDown() override {
    if (ui) ui->DestroyAllWindows();
    EXPECT_TRUE(CMenuWnd::OpenMenus().empty());
    EXPECT_TRUE(CComboWnd::OpenLists().empty());
  }
  CMenuWnd* OpenMenu(POINT at) {
    // The window manager gives the focus back to the owner after a pop-up
    // closed; a menu opened before that would lose it at once.
    ui->WaitFor([&] { return GetActiveWindow() == owner->GetHWND(); }, 1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ui->Run([&] {
      owner->onMessage = [this](UINT msg, WPARAM, LPARAM lParam) {
        if (msg != WM_MENU_ITEM_CLICK) return false;
        std::lock_guard<std::mutex> lock(clickedLock);
        clicked.push_back(reinterpret_cast<CControlUI*>(lParam)->GetName().str());
        return true;
      };
      (new CMenuWnd(owner->GetHWND()))->Init(nullptr, STRINGorID(kSortMenu), at);
    });
    CMenuWnd* menu = ui->WaitForMenu();
    // Shown and holding the pointer before input comes.
    ui->RunUntilIdle();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return menu;
  }
  std::vector<std::wstring> Clicked() {
    std::lock_guard<std::mutex> lock(clickedLock);
    return clicked;
  }
  // The centre of a named control on the screen.
  POINT CentreOf(CPaintManagerUI* pm, LPCTSTR name) {
    return ui->Get<POINT>([&] {
      pm->UpdateLayout();
      CControlUI* control = pm->FindControl(name);
      if (!control) return POINT{-1, -1};
      RECT rc = control->GetPos();
      POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
      ClientToScreen(pm->GetPaintWindow(), &pt);
      return pt;
    });
  }
  RECT WindowRect(HWND hwnd) {
    return ui->Get<RECT>([&] { RECT rc{}; GetWindowRect(hwnd, &rc); return rc; });
  }
  // Rests the pointer at `at` until `done` holds: the window manager may
  // hold the pointer for a moment when windows come and go, as it does
  // for a hand's first movement.
  bool HoverUntil(POINT at, const std::function<bool()>& done) {
    for (int attempt = 0; attempt < 25; ++attempt) {
      x->MoveTo(at.x + attempt % 2, at.y);
      if (ui->WaitFor(done, 200)) return true;
    }
    return false;
  }
  // Whether the pointer is free, waiting for the window manager's brief
  // grabs to pass.
  bool PointerFree() {
    for (int attempt = 0; attempt < 50; ++attempt) {
      if (x->PointerGrabbable()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }
  // Presses at `from`, moves to `to` in steps and releases there.
  void Drag(POINT from, POINT to) {
    x->MoveTo(from.x, from.y);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    x->Press(1);
    // The window manager takes the pointer over once the program asks it.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    for (int i = 1; i <= 10; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      x->MoveTo(from.x + (to.x - from.x) * i / 10, from.y + (to.y - from.y) * i / 10);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    x->Release(1);
  }

  std::unique_ptr<UiHarness> ui;
  std::unique_ptr<XClient> x;
  SkinWindow* owner = nullptr;
  std::mutex clickedLock;
  std::vector<std::wstring> clicked;
};

}  // namespace

TEST_F(PopupDisplay, HoverOpensTheSubMenuAndAClickThereChoosesIt) {
  CMenuWnd* menu = OpenMenu({500, 300});
  ASSERT_NE(menu, nullptr);
  POINT element = CentreOf(&menu->GetManager(), L"menuSortJion");
  ASSERT_TRUE(HoverUntil(element, [&] { return menu->GetSubMenu() != nullptr; }));
  CMenuWnd* sub = ui->Get<CMenuWnd*>([&] { return menu->GetSubMenu(); });
  ui->RunUntilIdle();
  // What the server shows: the highlighted element, the plain one below it.
  unsigned long menuXid = ui->Get<unsigned long>([&] { return platform::NativeWindowId(menu->GetHWND()); });
  EXPECT_TRUE(ui->WaitFor([&] { return x->Pixel(menuXid, 10, 2 + 12) == 0x378ECE; }));
  EXPECT_EQ(x->Pixel(menuXid, 10, 2 + 25 + 12), 0xF5F5F5u);
  POINT item = CentreOf(&sub->GetManager(), L"menuSortJionDesc");
  // Through the sub-menu's first item, as a hand would.
  x->MoveTo(item.x, item.y - 25);
  x->MoveTo(item.x, item.y);
  ASSERT_TRUE(ui->WaitFor([&] { return sub->GetCurrent() && sub->GetCurrent()->GetName() == L"menuSortJionDesc"; }));
  EXPECT_EQ(menu->GetSubMenu(), sub);  // still open, its element still highlighted
  EXPECT_EQ(ui->Get<CMenuElementUI*>([&] { return menu->GetCurrent(); })->GetName(), CDuiString(L"menuSortJion"));
  x->Click(1);
  ASSERT_TRUE(ui->WaitFor([] { return CMenuWnd::OpenMenus().empty(); }));
  ui->RunUntilIdle();
  EXPECT_EQ(Clicked(), std::vector<std::wstring>{L"menuSortJionDesc"});
  // The pointer is free again.
  EXPECT_TRUE(PointerFree());
}

TEST_F(PopupDisplay, KeysChooseThroughTheSubMenu) {
  ASSERT_NE(OpenMenu({500, 300}), nullptr);
  for (unsigned long key : {XK_Down, XK_Right, XK_Down, XK_Return}) {
    x->Key(key);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
  ASSERT_TRUE(ui->WaitFor([] { return CMenuWnd::OpenMenus().empty(); }));
  ui->RunUntilIdle();
  EXPECT_EQ(Clicked(), std::vector<std::wstring>{L"menuSortJionDesc"});
}

TEST_F(PopupDisplay, AClickOutsideClosesEveryLevelWithoutAChoice) {
  struct Case {
    const char* where;
    POINT (*at)(PopupDisplay&);
  };
  const Case cases[] = {
      {"the desktop", [](PopupDisplay&) { return POINT{1100, 700}; }},
      {"the owner window", [](PopupDisplay& t) {
         RECT rc = t.WindowRect(t.owner->GetHWND());
         return POINT{rc.left + 250, rc.top + 120};
       }},
  };
  for (const Case& c : cases) {
    CMenuWnd* menu = OpenMenu({500, 300});
    ASSERT_NE(menu, nullptr) << c.where;
    POINT element = CentreOf(&menu->GetManager(), L"menuSortJion");
    ASSERT_TRUE(HoverUntil(element, [&] { return menu->GetSubMenu() != nullptr; })) << c.where;
    POINT outside = c.at(*this);
    x->MoveTo(outside.x, outside.y);
    x->Click(1);
    EXPECT_TRUE(ui->WaitFor([] { return CMenuWnd::OpenMenus().empty(); })) << c.where;
    ui->RunUntilIdle();
    EXPECT_TRUE(Clicked().empty()) << c.where;
    EXPECT_TRUE(PointerFree()) << c.where;
  }
}

TEST_F(PopupDisplay, AButtonCoolsOnceItsMenuClosedWithEscapeAndThePointerIsElsewhere) {
  auto* button = ui->Get<CControlUI*>([&] { return owner->GetPaintManager().FindControl(L"closebtn"); });
  const POINT onButton = CentreOf(&owner->GetPaintManager(), L"closebtn");
  ASSERT_TRUE(HoverUntil(onButton, [&] { return ui->Get<bool>([&] { return static_cast<CButtonUI*>(button)->IsHot(); }); }));
  CMenuWnd* menu = OpenMenu({500, 300});
  ASSERT_NE(menu, nullptr);
  // Through the menu and off to the desktop, then Escape.
  const POINT item = CentreOf(&menu->GetManager(), L"plainItem");
  ASSERT_TRUE(HoverUntil(item, [&] { return menu->GetCurrent() != nullptr; }));
  x->MoveTo(1100, 700);
  x->Sync();
  ui->RunUntilIdle();
  x->Key(XK_Escape);
  ASSERT_TRUE(ui->WaitFor([] { return CMenuWnd::OpenMenus().empty(); }));
  EXPECT_TRUE(ui->WaitFor([&] { return !ui->Get<bool>([&] { return static_cast<CButtonUI*>(button)->IsHot(); }); }));
  EXPECT_TRUE(Clicked().empty());
}

TEST_F(PopupDisplay, TheDropListOpensBelowTheBoxAndAClickPicksARow) {
  CPaintManagerUI* pm = &owner->GetPaintManager();
  POINT box = CentreOf(pm, L"cbMonth");
  x->MoveTo(box.x, box.y);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  x->Click(1);
  ASSERT_TRUE(ui->WaitFor([] { return CComboWnd::OpenLists().size() == 1; }));
  CComboWnd* drop = CComboWnd::OpenLists()[0];
  ui->RunUntilIdle();
  RECT list = WindowRect(drop->GetHWND());
  EXPECT_EQ(list.top, box.y + 12);  // the box's bottom edge
  POINT row = CentreOf(&drop->GetManager(), L"m3");
  x->MoveTo(row.x, row.y);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  x->Click(1);
  ASSERT_TRUE(ui->WaitFor([] { return CComboWnd::OpenLists().empty(); }));
  ui->RunUntilIdle();
  EXPECT_EQ(ui->Get<std::wstring>([&] { return pm->FindControl(L"cbMonth")->GetText().str(); }), L"3月");
}

TEST_F(PopupDisplay, TheCaptionDragsTheWindowAndTheSizeBoxResizesIt) {
  RECT before = WindowRect(owner->GetHWND());
  Drag({before.left + 100, before.top + 15}, {before.left + 220, before.top + 95});
  ASSERT_TRUE(ui->WaitFor([&] {
    RECT rc = WindowRect(owner->GetHWND());
    return rc.left == before.left + 120 && rc.top == before.top + 80;
  })) << WindowRect(owner->GetHWND()).left << "," << WindowRect(owner->GetHWND()).top;
  RECT moved = WindowRect(owner->GetHWND());
  EXPECT_EQ(moved.right - moved.left, 300);

  // The bottom-right corner of the size box; the skin's least size holds.
  Drag({moved.right - 2, moved.bottom - 2}, {moved.right + 58, moved.bottom + 38});
  ASSERT_TRUE(ui->WaitFor([&] {
    RECT rc = WindowRect(owner->GetHWND());
    return rc.right - rc.left == 360 && rc.bottom - rc.top == 240;
  })) << WindowRect(owner->GetHWND()).right - WindowRect(owner->GetHWND()).left;
  RECT grown = WindowRect(owner->GetHWND());
  EXPECT_EQ(grown.left, moved.left);
  Drag({grown.right - 2, grown.bottom - 2}, {grown.left + 50, grown.top + 50});
  ASSERT_TRUE(ui->WaitFor([&] {
    RECT rc = WindowRect(owner->GetHWND());
    return rc.right - rc.left == 200 && rc.bottom - rc.top == 150;
  })) << WindowRect(owner->GetHWND()).right - WindowRect(owner->GetHWND()).left;
}

TEST_F(PopupDisplay, TheTitleAndTheIconReachTheWindowManager) {
  unsigned long xid = ui->Get<unsigned long>([&] { return platform::NativeWindowId(owner->GetHWND()); });
  ASSERT_NE(xid, 0u);
  EXPECT_EQ(x->Utf8Property(xid, "_NET_WM_NAME"), "test");
  {
    trostel_test::IconSkinFolder skin;
    ASSERT_TRUE(skin.ok());
    ui->Run([&] { owner->SetIcon(107); });
  }
  ASSERT_TRUE(ui->WaitFor([&] { return x->CardinalProperty(xid, "_NET_WM_ICON").size() >= 2; }));
  std::vector<unsigned long> icon = x->CardinalProperty(xid, "_NET_WM_ICON");
  EXPECT_EQ(icon[0], 32u);
  EXPECT_EQ(icon[1], 32u);
  EXPECT_EQ(icon[2] & 0xFFFFFFFFu, trostel_test::IconSkinFolder::kColour);
}
