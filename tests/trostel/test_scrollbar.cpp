// Scroll bars: the thumb's size and place, the bars containers make and
// style, and the bar driven by the mouse (drag, track, buttons, wheel) in a
// window on the UI thread, always in step with the content.
#include <gtest/gtest.h>

#include <trostel/UIlib.h>

#include "SkinWindow.h"
#include "UiHarness.h"

using namespace Trostel;
using trostel_test::UiHarness;

namespace {

// Checks scroll bars at three levels. Bare bars are given a rectangle, range and position and
// asked for their thumb; window-less trees show how a container's layout, scroll position and bar
// follow each other; and a list in a real window receives mouse messages. The first two run on the
// test's own thread and need an explicit layout before positions can be read. The window tests go
// through the harness, because window, list and bar belong to its UI thread. Expected numbers
// follow from content size, view size and bar thickness.
bool Same(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Text(const RECT& rc) {
  return std::to_string(rc.left) + "," + std::to_string(rc.top) + "," + std::to_string(rc.right) + "," +
         std::to_string(rc.bottom);
}

// A window-less tree laid out in a client area.
struct Tree {
  CPaintManagerUI pm;
  CDialogBuilder builder;
  CControlUI* root = nullptr;
  // Builds and lays out in one go, so positions can be read as soon as the constructor returns.
  // Later changes to the tree need another UpdateLayout. If the XML gives no root, nothing is
  // attached.
  Tree(const wchar_t* xml, SIZE client) {
    root = builder.Create(STRINGorID(xml), nullptr, nullptr, &pm);
    if (root) pm.AttachDialog(root);
    pm.SetClientSize(client);
    pm.UpdateLayout();
  }
  template <class T = CControlUI>
  T* Get(const wchar_t* name) {
    // The cast is unchecked: the caller must name a control that really is a T.
    return static_cast<T*>(pm.FindControl(name));
  }
};

// A vertical layout of `rows` rows of 30 pixels.
std::wstring Rows(int rows, const std::wstring& layoutAttributes, const std::wstring& head = L"") {
  // The head goes in ahead of the layout, which lets a test put Default elements there. Rows are
  // named r0, r1 and so on, for lookup by index.
  std::wstring xml = L"<Window>" + head + L"<VerticalLayout name=\"box\" " + layoutAttributes + L">";
  for (int i = 0; i < rows; ++i) xml += L"<Control name=\"r" + std::to_wstring(i) + L"\" height=\"30\"/>";
  return xml + L"</VerticalLayout></Window>";
}

}  // namespace

// The thumb's length is track * track / (track + range), but at least the bar's thickness, and its
// offset is (track - thumb) * pos / range, rounded down. In the horizontal case that is 100 * 100
// / 400 = 25 long and 75 * 150 / 300 = 37 along. With buttons, two ends of 9 leave a track of 82
// from 9 to 91, so the thumb is 82 * 82 / 164 = 41 long and ends at 91.
TEST(ScrollBarGeometry, ThumbLengthIsTheVisibleShareAndItsPlaceThePositionsShare) {
  const struct {
    const char* what;
    RECT bar;
    bool horizontal, buttons;
    int range, pos;
    RECT thumb;
  } cases[] = {
      {"nothing to scroll: the whole track", {0, 0, 9, 100}, false, false, 0, 0, {0, 0, 9, 100}},
      {"half visible, at the top", {0, 0, 9, 100}, false, false, 100, 0, {0, 0, 9, 50}},
      {"half visible, halfway", {0, 0, 9, 100}, false, false, 100, 50, {0, 25, 9, 75}},
      {"half visible, at the end", {0, 0, 9, 100}, false, false, 100, 100, {0, 50, 9, 100}},
      {"long content: never thinner than the bar", {0, 0, 9, 100}, false, false, 10000, 0, {0, 0, 9, 9}},
      {"long content at the end", {0, 0, 9, 100}, false, false, 10000, 10000, {0, 91, 9, 100}},
      {"buttons take square ends", {0, 0, 9, 100}, false, true, 82, 82, {0, 50, 9, 91}},
      {"offset bar", {50, 20, 59, 120}, false, false, 100, 100, {50, 70, 59, 120}},
      {"horizontal", {0, 0, 100, 9}, true, false, 300, 150, {37, 0, 62, 9}},
      {"too short for its buttons: no thumb", {0, 0, 9, 12}, false, true, 50, 0, {0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    CScrollBarUI bar;
    bar.SetHorizontal(c.horizontal);
    bar.SetShowButton1(c.buttons);
    bar.SetShowButton2(c.buttons);
    bar.SetPos(c.bar, false);
    // The range goes in before the position, because a position is clamped to the range in force.
    bar.SetScrollRange(c.range);
    bar.SetScrollPos(c.pos);
    EXPECT_TRUE(Same(bar.GetThumbRect(), c.thumb)) << c.what << ": " << Text(bar.GetThumbRect());
  }
  CScrollBarUI bar;
  bar.SetPos({0, 0, 9, 100}, false);
  bar.SetScrollRange(100);
  bar.SetScrollPos(500);
  EXPECT_EQ(bar.GetScrollPos(), 100);  // clamped to the range
  // Shrinking the range pulls the position along, from 100 down to 40.
  bar.SetScrollRange(40);
  EXPECT_EQ(bar.GetScrollPos(), 40);
}

TEST(ScrollBarContainer, ShowsOnlyWhileContentOverflowsAndTakesItsWidthFromTheContent) {
  // Ten rows of 30 make 300 in a view of 100, which leaves a range of 200.
  Tree t(Rows(10, L"vscrollbar=\"true\"").c_str(), {200, 100});
  auto* box = t.Get<CContainerUI>(L"box");
  CScrollBarUI* bar = box->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->IsVisible());
  EXPECT_EQ(box->GetScrollRange().cy, 200);
  EXPECT_EQ(bar->GetScrollRange(), 200);
  EXPECT_TRUE(Same(bar->GetPos(), {191, 0, 200, 100})) << Text(bar->GetPos());
  EXPECT_EQ(t.Get(L"r0")->GetPos().right, 191);  // the rows leave the bar its strip

  // 120 is four rows of 30, so r4 comes to the top edge. The container is scrolled here and the
  // bar has to follow.
  box->SetScrollPos({0, 120});
  EXPECT_EQ(bar->GetScrollPos(), 120);
  EXPECT_EQ(t.Get(L"r4")->GetPos().top, 0);
  box->LineDown();
  EXPECT_EQ(bar->GetScrollPos(), box->GetScrollPos().cy);
  box->EndDown();
  EXPECT_EQ(bar->GetScrollPos(), 200);
  EXPECT_EQ(t.Get(L"r9")->GetPos().bottom, 100);

  // Fewer rows: no bar, the whole width, back at the top.
  for (int i = 9; i >= 3; --i) box->RemoveAt(i);
  // Three rows of 30 take 90 of the 100 pixels, so nothing overflows. This layout hides the bar,
  // resets the position from 200 to 0 and gives the strip back to the rows.
  t.pm.UpdateLayout();
  EXPECT_FALSE(bar->IsVisible());
  EXPECT_EQ(box->GetScrollPos().cy, 0);
  EXPECT_EQ(t.Get(L"r0")->GetPos().right, 200);
  // The hit test finds no hidden bar.
  EXPECT_EQ(t.pm.FindControl(POINT{195, 50}), t.Get(L"r1"));
}

TEST(ScrollBarContainer, WindowDefaultsThenTheContainersOwnStyle) {
  // The value is itself an attribute list inside an attribute, so its inner quotes are written as
  // &quot;.
  const std::wstring head =
      L"<Default name=\"VScrollBar\" value=\"width=&quot;12&quot; showbutton1=&quot;false&quot; "
      L"showbutton2=&quot;false&quot; thumbcolor=&quot;#FF00FF00&quot; linesize=&quot;7&quot;\"/>";
  Tree t(Rows(10, L"vscrollbar=\"true\" vscrollbarstyle=\"linesize=&quot;5&quot;\"", head).c_str(), {200, 100});
  auto* box = t.Get<CContainerUI>(L"box");
  CScrollBarUI* bar = box->GetVerticalScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(bar->GetThickness(), 12);
  EXPECT_FALSE(bar->GetShowButton1());
  EXPECT_EQ(bar->GetLineSize(), 5);  // the container's style wins over the window's default
  EXPECT_EQ(box->GetScrollLineSize(), 5);
  EXPECT_TRUE(Same(bar->GetPos(), {188, 0, 200, 100}));
  EXPECT_TRUE(Same(bar->GetThumbRect(), {188, 0, 200, 33})) << Text(bar->GetThumbRect());  // 100*100/300
  // A skin naming the defaults' class passes the skin check.
  TSkinReport report;
  ASSERT_TRUE(CheckSkin(Rows(1, L"vscrollbar=\"true\"", head).c_str(), report));
  // The problems are checked apart from the return value, because a skin that parses can still
  // have some.
  EXPECT_TRUE(report.problems.empty()) << (report.problems.empty() ? "" : std::string(report.problems[0].begin(), report.problems[0].end()));
}

TEST(ScrollBarContainer, EndAndEnsureVisibleAskedBeforeTheLayoutApplyAfterIt) {
  Tree t(L"<Window><List name=\"list\" vscrollbar=\"true\"/></Window>", {200, 100});
  auto* list = t.Get<CListUI>(L"list");
  // The rows arrive after the tree was laid out, so they have no positions until the next
  // UpdateLayout.
  for (int i = 0; i < 20; ++i) {
    auto* row = new CListLabelElementUI;
    row->SetFixedHeight(20);
    list->Add(row);
  }
  list->GetList()->EndDown();  // rows not laid out yet
  t.pm.UpdateLayout();
  // 20 rows of 20 make 400; less the view of 100, the end is at 300. The request made before the
  // layout must not be worked out from the old, empty content.
  EXPECT_EQ(list->GetScrollPos().cy, 300);
  EXPECT_EQ(list->GetList()->GetVerticalScrollBar()->GetScrollPos(), 300);

  auto* added = new CListLabelElementUI;
  added->SetFixedHeight(20);
  // The list still stands at 300 when the row goes in at the top, so selecting it has to scroll
  // all the way back once the layout has placed it.
  list->AddAt(added, 0);
  list->SelectItem(0);  // brings a row without a position yet into view
  t.pm.UpdateLayout();
  EXPECT_EQ(list->GetScrollPos().cy, 0);
  EXPECT_EQ(added->GetPos().top, 0);
  // Index 20 is the last of now 21 rows and already has a position, so the scroll applies without
  // another layout. The row ends up flush with the bottom of the view.
  list->SelectItem(20);
  EXPECT_EQ(list->GetItemAt(20)->GetPos().bottom, 100);
  EXPECT_EQ(list->GetList()->GetVerticalScrollBar()->GetScrollPos(), list->GetScrollPos().cy);
}

namespace {

// The control above pushes the list down by 20, so the list's rectangle differs from the client
// area and a repaint of the whole window can be told from one of the list.
const wchar_t kListWindow[] = LR"(<Window size="200,220">
  <Default name="VScrollBar" value="width=&quot;10&quot; thumbcolor=&quot;#FF808080&quot;"/>
  <VerticalLayout>
    <Control name="above" height="20"/>
    <List name="list" height="200" vscrollbar="true" vscrollbarstyle="linesize=&quot;10&quot;"/>
  </VerticalLayout>
</Window>)";

// Holds a window with a list of 100 rows of 20. The raw pointers belong to objects on the UI
// thread, so the helpers read and drive them through ui.
class ScrollBarInput : public ::testing::Test {
 protected:
  void SetUp() override {
    trostel_test::SkinWindow::Alive() = 0;
    window_ = ui.Get<trostel_test::SkinWindow*>([] { return trostel_test::SkinWindow::Open(kListWindow); });
    ui.Run([&] {
      list_ = static_cast<CListUI*>(window_->Find(L"list"));
      for (int i = 0; i < 100; ++i) {
        auto* row = new CListLabelElementUI;
        row->SetFixedHeight(20);
        row->SetText((L"row " + std::to_wstring(i)).c_str());
        list_->Add(row);
      }
    });
    // Lets the pending layout finish, so the tests start with the rows and the bar in place.
    ui.RunUntilIdle();
    bar_ = ui.Get<CScrollBarUI*>([&] { return list_->GetList()->GetVerticalScrollBar(); });
  }
  void TearDown() override { ui.DestroyAllWindows(); }

  void Mouse(UINT msg, POINT pt, WPARAM keys = 0) {
    // SendMessageW returns after the window has handled the message, so a test can check the
    // result right away. Points are client coordinates.
    ui.Run([&] { SendMessageW(window_->GetHWND(), msg, keys, MAKELPARAM(pt.x, pt.y)); });
  }
  int Pos() { return ui.Get<int>([&] { return list_->GetScrollPos().cy; }); }
  int BarPos() { return ui.Get<int>([&] { return bar_->GetScrollPos(); }); }
  RECT Thumb() { return ui.Get<RECT>([&] { return bar_->GetThumbRect(); }); }
  // The area waiting for WM_PAINT after `fn`, before it is painted.
  RECT DirtyAfter(const std::function<void()>& fn) {
    // Clears out earlier painting first, so the rectangle holds what fn invalidated. Running fn
    // and reading the update area in one task keeps a WM_PAINT from slipping in between and
    // emptying it.
    ui.RunUntilIdle();
    return ui.Get<RECT>([&] {
      fn();
      RECT rc{0, 0, 0, 0};
      GetUpdateRect(window_->GetHWND(), &rc, FALSE);
      return rc;
    });
  }

  UiHarness ui{20.0};
  trostel_test::SkinWindow* window_ = nullptr;
  CListUI* list_ = nullptr;
  CScrollBarUI* bar_ = nullptr;
};

}  // namespace

TEST_F(ScrollBarInput, DraggingTheThumbScrollsByTheContentsShareOfTheMouseMove) {
  ASSERT_NE(bar_, nullptr);
  RECT bar = ui.Get<RECT>([&] { return bar_->GetPos(); });
  EXPECT_TRUE(Same(bar, {190, 20, 200, 220})) << Text(bar);
  RECT thumb = Thumb();
  // 2000 of content in a view of 200: range 1800; buttons of 10 leave a
  // track of 180, a thumb of 180*180/1980 = 16, so 164 pixels of travel.
  EXPECT_EQ(thumb.bottom - thumb.top, 16);
  // At the top the thumb runs from 30, below the list's offset of 20 and the button of 10, to 46,
  // so it is grabbed at 38.
  POINT grab{195, (thumb.top + thumb.bottom) / 2};
  Mouse(WM_MOUSEMOVE, grab);
  Mouse(WM_LBUTTONDOWN, grab, MK_LBUTTON);
  EXPECT_TRUE(ui.Get<bool>([&] { return bar_->IsThumbDragging(); }));
  Mouse(WM_MOUSEMOVE, {grab.x, grab.y + 41}, MK_LBUTTON);
  // 41 pixels of the 164 are a quarter of the travel, so the result is exactly 450 and the thumb
  // moves back to the same 41 pixels without rounding.
  EXPECT_EQ(Pos(), 41 * 1800 / 164);
  EXPECT_EQ(BarPos(), Pos());
  EXPECT_EQ(Thumb().top, thumb.top + 41);
  // Past the end and off the bar: the drag goes on, clamped.
  Mouse(WM_MOUSEMOVE, {50, 400}, MK_LBUTTON);
  EXPECT_EQ(Pos(), 1800);
  Mouse(WM_LBUTTONUP, {50, 400});
  EXPECT_FALSE(ui.Get<bool>([&] { return bar_->IsThumbDragging(); }));
  Mouse(WM_MOUSEMOVE, {195, 120});
  // After the release a move over the bar must leave the position alone.
  EXPECT_EQ(Pos(), 1800);
}

TEST_F(ScrollBarInput, TrackPagesButtonsStepLinesAndHoldingRepeats) {
  // The thumb covers 30 to 46, so the click lands at 76, in the track and well above the down
  // button at 210 to 220.
  RECT thumb = Thumb();
  Mouse(WM_LBUTTONDOWN, {195, thumb.bottom + 30}, MK_LBUTTON);  // below the thumb
  Mouse(WM_LBUTTONUP, {195, thumb.bottom + 30});
  EXPECT_EQ(Pos(), 200 - 10);  // a page is the view less one line
  Mouse(WM_LBUTTONDOWN, {195, 215}, MK_LBUTTON);  // the down button
  Mouse(WM_LBUTTONUP, {195, 215});
  EXPECT_EQ(Pos(), 200);
  Mouse(WM_LBUTTONDOWN, {195, 25}, MK_LBUTTON);  // the up button
  Mouse(WM_LBUTTONUP, {195, 25});
  EXPECT_EQ(Pos(), 190);
  EXPECT_EQ(BarPos(), 190);

  // Held down, the button repeats until it is released.
  Mouse(WM_LBUTTONDOWN, {195, 215}, MK_LBUTTON);
  // Starting from 190, the press itself gives 200 and five repeats of 10 reach 250. Waiting for
  // several repeats tells repeating from a single step.
  EXPECT_TRUE(ui.WaitFor([&] { return list_->GetScrollPos().cy >= 200 + 5 * 10; },
                         20 * (CScrollBarUI::kRepeatFirstDelay + 10 * CScrollBarUI::kRepeatDelay)));
  Mouse(WM_LBUTTONUP, {195, 215});
  int held = Pos();
  EXPECT_GE(held, 200 + 5 * 10);
  // Time for ten more repeats passes without a change, which shows that the release ended them.
  ui.AdvanceClock(10 * CScrollBarUI::kRepeatDelay);
  EXPECT_EQ(Pos(), held);
}

TEST_F(ScrollBarInput, WheelAndProgramScrollsRepaintTheListOnly) {
  POINT onRow{80, 100};
  RECT listRect = ui.Get<RECT>([&] { return list_->GetPos(); });
  RECT dirty = DirtyAfter([&] {
    // WM_MOUSEWHEEL carries screen coordinates, unlike the button and move messages, so the client
    // point is converted first.
    POINT screen = onRow;
    ClientToScreen(window_->GetHWND(), &screen);
    SendMessageW(window_->GetHWND(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)),
                 MAKELPARAM(screen.x, screen.y));
  });
  // One notch moves by one line, which the list's style sets to 10.
  EXPECT_EQ(Pos(), 10);
  EXPECT_EQ(BarPos(), 10);
  EXPECT_TRUE(Same(dirty, listRect)) << Text(dirty);

  dirty = DirtyAfter([&] { list_->EnsureVisible(60); });
  // Row 60 spans 1200 to 1220 in the content. Scrolling just far enough to show it puts its lower
  // edge at the bottom of the view: 1220 - 200 = 1020.
  EXPECT_EQ(Pos(), 61 * 20 - 200);
  EXPECT_EQ(BarPos(), Pos());
  EXPECT_TRUE(Same(dirty, listRect)) << Text(dirty);
  // The wheel over the bar scrolls the list too.
  POINT screen{195, 100};
  ui.Run([&] {
    ClientToScreen(window_->GetHWND(), &screen);
    SendMessageW(window_->GetHWND(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(screen.x, screen.y));
  });
  // One notch up from 1020 gives 1010.
  EXPECT_EQ(Pos(), 61 * 20 - 200 - 10);
}
