// Splitters: a layout's edge strip dragged with the size cursor resizes the
// layout within its limits and its neighbour takes the rest.
#include <gtest/gtest.h>

#include <trostel/UIlib.h>

#include "SkinWindow.h"
#include "UiHarness.h"

using namespace Trostel;
using trostel_test::SkinWindow;
using trostel_test::UiHarness;

namespace {

const wchar_t kSkin[] = LR"(<Window size="300,200">
  <VerticalLayout>
    <HorizontalLayout>
      <HorizontalLayout name="left" width="100" minwidth="50" maxwidth="150" sepwidth="4" bkcolor="#FFDDDDDD"/>
      <Control name="right" bkcolor="#FFFFFFFF"/>
    </HorizontalLayout>
    <VerticalLayout name="bottom" height="50" sepheight="-3" minheight="30" maxheight="120"/>
  </VerticalLayout>
</Window>)";

class Splitter : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = ui.Get<SkinWindow*>([] { return SkinWindow::Open(kSkin); });
    ui.RunUntilIdle();
  }
  void TearDown() override { ui.DestroyAllWindows(); }
  void Mouse(UINT msg, POINT pt, WPARAM keys = 0) {
    ui.Run([&] { SendMessageW(window_->GetHWND(), msg, keys, MAKELPARAM(pt.x, pt.y)); });
    ui.RunUntilIdle();
  }
  void Drag(POINT from, POINT to) {
    Mouse(WM_MOUSEMOVE, from);
    Mouse(WM_LBUTTONDOWN, from, MK_LBUTTON);
    Mouse(WM_MOUSEMOVE, to, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, to);
  }
  RECT Pos(LPCTSTR name) { return ui.Get<RECT>([&] { return window_->Find(name)->GetPos(); }); }
  // The cursor the window sets with the mouse at `pt`.
  HCURSOR CursorAt(POINT pt) {
    return ui.Get<HCURSOR>([&] {
      POINT screen = pt;
      ClientToScreen(window_->GetHWND(), &screen);
      SetCursorPos(screen.x, screen.y);
      SendMessageW(window_->GetHWND(), WM_SETCURSOR, reinterpret_cast<WPARAM>(window_->GetHWND()),
                   MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      return GetCursor();
    });
  }

  UiHarness ui{20.0};
  SkinWindow* window_ = nullptr;
};

}  // namespace

TEST_F(Splitter, DraggingTheStripResizesTheLayoutWithinItsLimits) {
  EXPECT_EQ(CursorAt({98, 60}), LoadCursor(nullptr, IDC_SIZEWE));
  EXPECT_EQ(CursorAt({50, 60}), LoadCursor(nullptr, IDC_ARROW));
  EXPECT_EQ(CursorAt({150, 151}), LoadCursor(nullptr, IDC_SIZENS));  // the bottom layout's top edge

  Drag({98, 60}, {128, 70});
  EXPECT_EQ(Pos(L"left").right, 130);
  EXPECT_EQ(Pos(L"right").left, 130);
  Drag({128, 60}, {290, 60});  // past the maximum
  EXPECT_EQ(Pos(L"left").right, 150);
  Drag({148, 60}, {0, 60});  // past the minimum
  EXPECT_EQ(Pos(L"left").right, 50);
  // Away from the strip the layout takes no drag.
  Drag({20, 60}, {120, 60});
  EXPECT_EQ(Pos(L"left").right, 50);

  // A strip on the top edge: dragging up makes the layout taller.
  Drag({150, 151}, {150, 131});
  EXPECT_EQ(Pos(L"bottom").top, 130);
  EXPECT_EQ(Pos(L"bottom").bottom, 200);
}
