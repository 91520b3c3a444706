// What pop-ups look like, compared with golden pictures of their windows as
// they sit on the screen: a menu with an open sub-menu (the menu's colours
// and frame on both levels, the current item highlighted, the disabled one
// greyed) and the face of a combo box whose drop list is open.
#include <gtest/gtest.h>

#include <cairo.h>

#include "SkinWindow.h"
#include "Snapshot.h"
#include "TestSupport.h"
#include "UiHarness.h"

using namespace Trostel;
using trostel_test::SkinWindow;
using trostel_test::UiHarness;

namespace {

// The Parts' menu look with colours in place of its background picture.
const wchar_t kMenu[] = LR"(<Window size="150,200"><Font name="宋体" size="12" default="true"/>
  <Default name="Menu" value="itemselectedbkcolor='#FF378ECE' itemselectedtextcolor='#FFFFFFFF' inset='2,2,2,2' itemtextpadding='30,0,0,0' bkcolor='#FFF5F5F5' bordercolor='#FF8C8C8C' bordersize='1'"/>
  <Menu>
    <MenuElement name="menuSortJion" text="接入时间 " height="25">
      <Label name="arrow" bkcolor="#FF606060" float="true" pos="130,9,134,16"/>
      <MenuElement name="menuSortJionAsc" text="升序 " height="25"/>
      <MenuElement name="menuSortJionDesc" text="降序 " height="25"/>
    </MenuElement>
    <MenuElement name="addBlack" text="添加到黑名单    " height="25" enabled="false"/>
    <MenuElement name="delNode" text="删除离线用户    " height="25"/>
  </Menu></Window>)";

constexpr unsigned kHighlight = 0x378ECE, kMenuBack = 0xF5F5F5, kFrame = 0x8C8C8C;

unsigned PixelOf(HWND hwnd, int x, int y) {
  cairo_surface_t* surface = platform::WindowBackBuffer(hwnd);
  if (!surface) return 0;
  cairo_surface_flush(surface);
  const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
  unsigned pixel = reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
  cairo_surface_destroy(surface);
  return pixel;
}

// Both windows' pictures where they sit relative to each other.
bool Compose(const std::vector<std::pair<std::string, RECT>>& parts, const std::string& out) {
  RECT all = parts[0].second;
  for (const auto& part : parts) {
    all.left = std::min(all.left, part.second.left);
    all.top = std::min(all.top, part.second.top);
    all.right = std::max(all.right, part.second.right);
    all.bottom = std::max(all.bottom, part.second.bottom);
  }
  cairo_surface_t* canvas =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, all.right - all.left, all.bottom - all.top);
  cairo_t* cr = cairo_create(canvas);
  for (const auto& part : parts) {
    cairo_surface_t* picture = cairo_image_surface_create_from_png(part.first.c_str());
    cairo_set_source_surface(cr, picture, part.second.left - all.left, part.second.top - all.top);
    cairo_paint(cr);
    cairo_surface_destroy(picture);
  }
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(canvas, out.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(canvas);
  return ok;
}

}  // namespace

TEST(MenuPaint, AMenuWithAnOpenSubMenu) {
  SkinWindow::Alive() = 0;
  UiHarness ui{20.0};
  trostel_test::WindowsClosedAtScopeEnd closeAll(ui);
  SkinWindow* owner = ui.Get<SkinWindow*>([] { return SkinWindow::Open(L"<Window size=\"100,100\"><VerticalLayout/></Window>"); });
  ui.Run([&] { (new CMenuWnd(owner->GetHWND()))->Init(nullptr, STRINGorID(kMenu), POINT{200, 150}); });
  CMenuWnd* menu = ui.WaitForMenu();
  ASSERT_NE(menu, nullptr);
  CMenuWnd* sub = ui.OpenSubMenu(menu, L"menuSortJion");
  ASSERT_NE(sub, nullptr);
  ui.RunUntilIdle();
  HWND top = menu->GetHWND(), level = sub->GetHWND();

  // Colours by pixel, which hold whatever the golden's fonts draw: the
  // frame, the highlighted element (its sub-menu open), a plain one.
  ui.Run([&] {
    EXPECT_EQ(PixelOf(top, 0, 0), kFrame);
    EXPECT_EQ(PixelOf(top, 10, 2 + 12), kHighlight);
    EXPECT_EQ(PixelOf(top, 10, 2 + 50 + 12), kMenuBack);
    EXPECT_EQ(PixelOf(level, 10, 2 + 12), kMenuBack);  // nothing current there yet
    EXPECT_EQ(PixelOf(level, 0, 10), kFrame);
  });

  testsupport::TempDir dir;
  RECT topRect = ui.Get<RECT>([&] { RECT rc; GetWindowRect(top, &rc); return rc; });
  RECT subRect = ui.Get<RECT>([&] { RECT rc; GetWindowRect(level, &rc); return rc; });
  ASSERT_TRUE(ui.Get<bool>([&] {
    return platform::SaveWindowSnapshot(top, dir.file("top.png")) &&
           platform::SaveWindowSnapshot(level, dir.file("sub.png"));
  }));
  ASSERT_TRUE(Compose({{dir.file("top.png"), topRect}, {dir.file("sub.png"), subRect}}, dir.file("menu.png")));
  EXPECT_TRUE(testsupport::MatchesGolden(dir.file("menu.png"), testsupport::SourceDir() + "/tests/trostel/goldens/menu_submenu.png"));
}

TEST(ComboPaint, TheBoxShowsItsChoiceAndTheListItsRows) {
  SkinWindow::Alive() = 0;
  UiHarness ui{20.0};
  trostel_test::WindowsClosedAtScopeEnd closeAll(ui);
  SkinWindow* w = ui.Get<SkinWindow*>([] {
    return SkinWindow::Open(LR"(<Window size="160,120"><Font name="宋体" size="12" default="true"/>
      <VerticalLayout bkcolor="#FFE8EEF4" inset="10,10,10,10">
        <Combo name="proxytype" height="24" width="120" bkcolor="#FFFFFFFF" bordercolor="#FF8C8C8C" bordersize="1"
               textpadding="6,0,6,0" itemtextcolor="#FF202020">
          <ListLabelElement name="http" text="http代理" height="22"/><ListLabelElement name="socks" text="socks5代理" height="22"/>
        </Combo>
      </VerticalLayout></Window>)");
  });
  ui.Run([&] {
    SetWindowPos(w->GetHWND(), nullptr, 300, 200, -1, -1, SWP_NOSIZE | SWP_NOZORDER);
    static_cast<CComboUI*>(w->Find(L"proxytype")->GetInterface(L"Combo"))->SelectItem(1);
  });
  CComboWnd* drop = ui.OpenDropDown(&w->GetPaintManager(), L"proxytype");
  ASSERT_NE(drop, nullptr);
  ui.RunUntilIdle();
  HWND box = w->GetHWND();
  // Ink of the chosen text in the box; nothing of the rows below it in the
  // box's own window.
  ui.Run([&] {
    bool ink = false;
    for (int x = 16; x < 60 && !ink; ++x)
      for (int y = 14; y < 30 && !ink; ++y) ink = PixelOf(box, x, y) != 0xFFFFFF;
    EXPECT_TRUE(ink);
    for (int x = 10; x < 130; x += 7)
      for (int y = 40; y < 100; y += 5) ASSERT_EQ(PixelOf(box, x, y), 0xE8EEF4u) << x << "," << y;
  });
  // The box alone: the rows' own drawing belongs to the lists.
  testsupport::TempDir dir;
  ASSERT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(box, dir.file("box.png")); }));
  EXPECT_TRUE(testsupport::MatchesGolden(dir.file("box.png"), testsupport::SourceDir() + "/tests/trostel/goldens/combo_box.png"));
}

TEST(ToolTipPaint, ALongTipWrapsInItsFrame) {
  SkinWindow::Alive() = 0;
  UiHarness ui{20.0};
  trostel_test::WindowsClosedAtScopeEnd closeAll(ui);
  SkinWindow* w = ui.Get<SkinWindow*>([] {
    return SkinWindow::Open(LR"(<Window size="200,60"><Font name="宋体" size="12" default="true"/>
      <VerticalLayout><Button name="b" height="40" tooltip="用户:kw01&#10;Kwellan在线客服，一段很长的说明文字在提示框的最大宽度处换行，不会越出屏幕。"/></VerticalLayout></Window>)");
  });
  ASSERT_FALSE(ui.Hover(&w->GetPaintManager(), L"b").empty());
  HWND tip = ui.Get<HWND>([&] { return w->GetPaintManager().GetToolTipWindow(); });
  ui.RunUntilIdle();
  ui.Run([&] {
    EXPECT_EQ(PixelOf(tip, 0, 0), 0x767676u);  // the frame
    EXPECT_EQ(PixelOf(tip, 2, 2), 0xFFFFE1u);  // the paper
  });
  testsupport::TempDir dir;
  ASSERT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(tip, dir.file("tip.png")); }));
  EXPECT_TRUE(testsupport::MatchesGolden(dir.file("tip.png"), testsupport::SourceDir() + "/tests/trostel/goldens/tooltip.png"));
}
