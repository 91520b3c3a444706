// The frame of a skinned window: tab order, the size box of a maximised
// window, the icon from the skin's files and the caption's double click.
#include <gtest/gtest.h>

#include "SkinWindow.h"
#include "TestSupport.h"
#include "UiHarness.h"

using namespace Trostel;
using trostel_test::SkinWindow;
using trostel_test::UiHarness;

namespace {

// Asks a live window what it does with Tab, hit tests, icon requests and a caption double click.
// The fixture opens this form through the harness, sends the window messages and compares the
// answers. The form mixes controls that take the keyboard with ones that don't, and its 30 pixel
// caption overlaps the 4 pixel size box at the top, so a point there can mean either. The fixture
// also counts living windows from zero, and teardown expects none left.
const wchar_t kForm[] = LR"(<Window size="300,200" caption="0,0,0,30" sizebox="4,4,4,4">
  <VerticalLayout>
    <HorizontalLayout height="30"><Label name="title" text="标题"/><Option name="tab1" width="60" text="页"/></HorizontalLayout>
    <Edit name="first" height="30"/>
    <Button name="second" height="30" text="OK"/>
    <Button name="off" height="30" enabled="false"/>
    <Button name="mouseOnly" height="30" keyboard="false"/>
    <Edit name="last" height="30"/>
  </VerticalLayout>
</Window>)";

class FrameTest : public ::testing::Test {
 protected:
  // The count is static and outlives a test, so it is reset here to keep one test's windows out of
  // the next one's check.
  void SetUp() override { SkinWindow::Alive() = 0; }
  void TearDown() override {
    ui.DestroyAllWindows();
    EXPECT_EQ(SkinWindow::Alive(), 0);
  }
  SkinWindow* Open() {
    SkinWindow* w = ui.Get<SkinWindow*>([] { return SkinWindow::Open(kForm); });
    ui.RunUntilIdle();
    return w;
  }
  std::wstring Focused(SkinWindow* w) {
    return ui.Get<std::wstring>([&] {
      CControlUI* focus = w->GetPaintManager().GetFocus();
      return focus ? focus->GetName().str() : L"";
    });
  }
  LRESULT Hit(SkinWindow* w, int x, int y) {
    return ui.Get<LRESULT>([&] {
      POINT pt{x, y};
      // WM_NCHITTEST carries screen coordinates, while the tests give points within the window.
      ClientToScreen(w->GetHWND(), &pt);
      return SendMessageW(w->GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    });
  }
  UiHarness ui{20.0};
};

}  // namespace

TEST_F(FrameTest, TabAndShiftTabWalkTheEnabledStopsInSkinOrder) {
  SkinWindow* w = Open();
  CPaintManagerUI* pm = &w->GetPaintManager();
  std::vector<std::wstring> order;
  // There are four stops, so the fifth press shows the wrap back to the first. The label, the
  // disabled button and the one with keyboard="false" are passed over.
  for (int i = 0; i < 5; ++i) {
    ui.PressKey(pm, VK_TAB);
    order.push_back(Focused(w));
  }
  EXPECT_EQ(order, (std::vector<std::wstring>{L"tab1", L"first", L"second", L"last", L"tab1"}));
  ui.Run([] { platform::SetKeyState(VK_SHIFT, true); });
  ui.PressKey(pm, VK_TAB);
  ui.Run([] { platform::SetKeyState(VK_SHIFT, false); });
  // Going back from the first stop wraps to the last one.
  EXPECT_EQ(Focused(w), L"last");
  // The focus moves with a "setfocus" to the control and a "killfocus" from the last.
  std::vector<std::wstring> last = ui.NotificationsOf(L"last");
  ASSERT_FALSE(last.empty());
  EXPECT_EQ(last.back(), L"setfocus");
}

TEST_F(FrameTest, CaptionAndSizeBoxByWhatIsUnderThePointer) {
  SkinWindow* w = Open();
  EXPECT_EQ(Hit(w, 100, 15), HTCAPTION);  // a label drags
  // The option is 60 wide at the right end of the 300 wide row, so it covers x from 240 to 299.
  EXPECT_EQ(Hit(w, 260, 15), HTCLIENT);   // an option takes the click
  EXPECT_EQ(Hit(w, 298, 198), HTBOTTOMRIGHT);
  EXPECT_EQ(Hit(w, 298, 100), HTRIGHT);
  // Maximised, the edges are the window's content.
  ui.Run([&] { ShowWindow(w->GetHWND(), SW_MAXIMIZE); });
  ui.RunUntilIdle();
  RECT rc = ui.Get<RECT>([&] { RECT r; GetClientRect(w->GetHWND(), &r); return r; });
  // The right and bottom of a rectangle lie just outside it, so the last pixel is one less. At
  // normal size this corner would resize the window.
  EXPECT_EQ(Hit(w, rc.right - 1, rc.bottom - 1), HTCLIENT);
  EXPECT_EQ(Hit(w, 2, 2), HTCAPTION);
}

TEST_F(FrameTest, TheIconComesFromTheSkinsFileAndTheCaptionsDoubleClickReachesTheWindow) {
  SkinWindow* w = Open();
  {
    // The folder object ends with this block, so the icon must be loaded by SetIcon itself; the
    // checks below run without it.
    trostel_test::IconSkinFolder skin;
    ASSERT_TRUE(skin.ok());
    ui.Run([&] { w->SetIcon(999); });  // no such file: no icon
    EXPECT_EQ(ui.Get<LRESULT>([&] { return SendMessageW(w->GetHWND(), WM_GETICON, ICON_BIG, 0); }), 0);
    ui.Run([&] { w->SetIcon(107); });
  }
  ICONINFO info{};
  ASSERT_TRUE(ui.Get<bool>([&] {
    auto icon = reinterpret_cast<HICON>(SendMessageW(w->GetHWND(), WM_GETICON, ICON_BIG, 0));
    return icon && icon == reinterpret_cast<HICON>(SendMessageW(w->GetHWND(), WM_GETICON, ICON_SMALL, 0)) &&
           GetIconInfo(icon, &info);
  }));
  BITMAP bitmap{};
  ASSERT_TRUE(GetObjectW(info.hbmColor, sizeof bitmap, &bitmap));
  EXPECT_EQ(bitmap.bmWidth, 32);
  // GetIconInfo hands out copies of both bitmaps, which the caller has to delete.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);

  // A window that answers the caption's double click itself keeps its size.
  std::vector<WPARAM> doubleClicks;
  ui.Run([&] {
    w->onMessage = [&](UINT msg, WPARAM wParam, LPARAM) {
      // Returning false passes the other messages on to the window's usual handling.
      if (msg != WM_NCLBUTTONDBLCLK) return false;
      doubleClicks.push_back(wParam);
      return true;
    };
    POINT pt{100, 15};
    ClientToScreen(w->GetHWND(), &pt);
    SendMessageW(w->GetHWND(), WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(pt.x, pt.y));
  });
  EXPECT_EQ(doubleClicks, std::vector<WPARAM>{HTCAPTION});
  EXPECT_FALSE(ui.Get<bool>([&] { return IsZoomed(w->GetHWND()) != FALSE; }));
}
