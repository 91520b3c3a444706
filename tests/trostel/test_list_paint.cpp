// Lists on screen: row backgrounds and text colours per state, cells under
// the header's columns, the scroll bar's colours, hover repainting only the
// rows that change, and the golden picture of a long list.
#include <gtest/gtest.h>

#include <cairo/cairo.h>

#include <cstdlib>
#include <set>

#include <trostel/UIlib.h>

#include "SkinWindow.h"
#include "Snapshot.h"
#include "TestSupport.h"
#include "UiHarness.h"

using namespace Trostel;
using trostel_test::SkinWindow;
using trostel_test::UiHarness;

namespace {

// A row that counts the times it is painted.
class CountingRow : public CListLabelElementUI {
 public:
  // Counts the call first and then paints as usual, so the row looks like a plain one. A test sets
  // the counter back to zero between its steps.
  void DoPaint(HDC hDC, const RECT& rcPaint) override {
    ++painted;
    CListLabelElementUI::DoPaint(hDC, rcPaint);
  }
  int painted = 0;
};

// The largest difference in one colour channel, from 0 to 255, with the top byte ignored. For
// 0xEEEEEE and 0xDDDDDD it is 17. The channels are made signed before subtracting, since an
// unsigned difference would wrap when b is the larger.
unsigned Distance(unsigned a, unsigned b) {
  unsigned d = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int x = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
    d = std::max<unsigned>(d, static_cast<unsigned>(std::abs(x)));
  }
  return d;
}

// Whether every channel of `c` lies between those of `a` and `b`.
bool Between(unsigned c, unsigned a, unsigned b) {
  for (int shift = 0; shift < 24; shift += 8) {
    unsigned x = (c >> shift) & 0xFF, lo = (a >> shift) & 0xFF, hi = (b >> shift) & 0xFF;
    if (lo > hi) std::swap(lo, hi);
    // Allows 24 beyond either end, for rounding in the blend. The 24 is added to x instead of
    // taken from lo, because lo may be 0 and the unsigned result would wrap.
    if (x + 24 < lo || x > hi + 24) return false;
  }
  return true;
}

// Opens a skin with one list and looks at the pixels in the window's back buffer. Open sets
// window_ and list_, so a test calls it before the other helpers. After changing something, a test
// runs the window until idle before it takes a picture, or it would see the old one.
class ListPaint : public ::testing::Test {
 protected:
  void SetUp() override { SkinWindow::Alive() = 0; }
  void TearDown() override { ui.DestroyAllWindows(); }

  // Opens the skin, fills its list "list" and waits until it is painted.
  void Open(const std::wstring& skin, int rows, const std::function<CControlUI*(int)>& makeRow) {
    window_ = ui.Get<SkinWindow*>([&] { return SkinWindow::Open(skin); });
    ui.Run([&] {
      // The skin has to name its list "list"; the pointer found here serves the rest of the test.
      list_ = static_cast<CListUI*>(window_->Find(L"list"));
      for (int i = 0; i < rows; ++i) list_->Add(makeRow(i));
    });
    ui.RunUntilIdle();
  }
  // Rows are 20 high, so in an unscrolled list without a header row i covers y from 20 * i to 20 *
  // i + 19. The tests choose their mouse points by this.
  static CControlUI* LabelRow(int i) {
    auto* row = new CListLabelElementUI;
    row->SetFixedHeight(20);
    row->SetText((L"row " + std::to_wstring(i)).c_str());
    return row;
  }
  CControlUI* Row(int i) { return ui.Get<CControlUI*>([&] { return list_->GetItemAt(i); }); }
  RECT RowRect(int i) { return ui.Get<RECT>([&] { return list_->GetItemAt(i)->GetPos(); }); }
  void Mouse(UINT msg, POINT pt, WPARAM keys = 0) {
    ui.Run([&] { SendMessageW(window_->GetHWND(), msg, keys, MAKELPARAM(pt.x, pt.y)); });
  }

  // What the window painted, as 0xRRGGBB pixels.
  struct Picture {
    int width = 0;
    std::vector<uint32_t> pixels;
    // Pixels lie line after line with no gap, so (x, y) is at y * width + x. The mask drops the
    // alpha byte. The point has to lie inside the picture, as there is no range check.
    unsigned At(int x, int y) const { return pixels[static_cast<size_t>(y * width + x)] & 0xFFFFFF; }
    // Pixels of the rectangle within `near` of the colour.
    int CountNear(const RECT& rc, unsigned color, unsigned near = 40) const {
      int count = 0;
      for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < rc.right; ++x) count += Distance(At(x, y), color) <= near ? 1 : 0;
      }
      return count;
    }
  };
  // Copies the pixels out, so the picture stays as it was while the window goes on painting.
  Picture Painted() {
    return ui.Get<Picture>([&] {
      Picture picture;
      cairo_surface_t* surface = platform::WindowBackBuffer(window_->GetHWND());
      cairo_surface_flush(surface);
      const unsigned char* data = cairo_image_surface_get_data(surface);
      int stride = cairo_image_surface_get_stride(surface);
      picture.width = cairo_image_surface_get_width(surface);
      for (int y = 0; y < cairo_image_surface_get_height(surface); ++y) {
        const auto* line = reinterpret_cast<const uint32_t*>(data + y * stride);
        // A line of the surface may be longer than its pixels, so just the width is copied and At
        // can work without the stride.
        picture.pixels.insert(picture.pixels.end(), line, line + picture.width);
      }
      cairo_surface_destroy(surface);
      return picture;
    });
  }
  // Copies the whole window for a single pixel; a test that reads many points from one moment
  // takes Painted() once instead.
  unsigned Pixel(int x, int y) { return Painted().At(x, y); }

  UiHarness ui{20.0};
  SkinWindow* window_ = nullptr;
  CListUI* list_ = nullptr;
};

// Gives each row state its own background and text colour. The text padding of 20 keeps the left
// edge clear, so a pixel there shows the background alone, and the bold font gives strokes with
// enough pixels in the pure text colour.
const wchar_t kStates[] = LR"(<Window size="200,200">
  <Font name="DejaVu Sans" size="16" bold="true"/>
  <List name="list" bkcolor="#FFFFFFFF" itembkcolor="#FFEEEEEE" itemhotbkcolor="#FF00C000"
        itemselectedbkcolor="#FF0000FF" itemdisabledbkcolor="#FFFF0000" itemlinecolor="#FF000000"
        itemtextcolor="#FF000000" itemhottextcolor="#FFFFFF00" itemselectedtextcolor="#FFFFFFFF"
        itemdisabledtextcolor="#FF808080" itemtextpadding="20,0,0,0" itemfont="0"/>
</Window>)";

}  // namespace

TEST_F(ListPaint, RowsTakeTheBackgroundAndTextColourOfTheirState) {
  Open(kStates, 5, LabelRow);
  // Row 1 is selected and row 3 disabled, and the mouse then makes row 2 hot. Rows 0 and 4 stay
  // normal, one on either side of the changed ones.
  ui.Run([&] {
    list_->SelectItem(1);
    list_->GetItemAt(3)->SetEnabled(false);
  });
  Mouse(WM_MOUSEMOVE, {100, 50});  // onto row 2
  ui.RunUntilIdle();
  const struct {
    int row;
    unsigned background, text;
    const char* what;
  } cases[] = {
      {0, 0xEEEEEE, 0x000000, "normal"},
      {1, 0x0000FF, 0xFFFFFF, "selected"},
      {2, 0x00C000, 0xFFFF00, "hot"},
      {3, 0xFF0000, 0x808080, "disabled"},
      {4, 0xEEEEEE, 0x000000, "normal"},
  };
  const unsigned texts[] = {0x000000, 0xFFFFFF, 0xFFFF00, 0x808080};
  Picture picture = Painted();
  for (const auto& c : cases) {
    RECT rc = RowRect(c.row);
    EXPECT_EQ(picture.At(5, rc.top + 8), c.background) << c.what;
    EXPECT_EQ(picture.At(5, rc.bottom - 1), 0x000000u) << c.what << ": the line under the row";
    // Leaves out the row's last line of pixels, because the dividing line is black and would count
    // as normal text.
    RECT text{20, rc.top, 120, rc.bottom - 1};
    EXPECT_GT(picture.CountNear(text, c.text, 24), 5) << c.what;
    for (unsigned other : texts) {
      // Anti-aliased edges mix text and background: only other colours tell.
      if (Between(other, c.text, c.background)) continue;
      EXPECT_EQ(picture.CountNear(text, other, 24), 0) << c.what << " shows another state's text colour";
    }
  }
  // Leaving the window's rows takes the hot look away.
  Mouse(WM_MOUSEMOVE, {100, 150});
  ui.RunUntilIdle();
  EXPECT_EQ(Pixel(5, RowRect(2).top + 8), 0xEEEEEEu);
}

TEST_F(ListPaint, AlternateRowsShowTheListAndTextCellsStayInTheirColumns) {
  Open(LR"(<Window size="200,200">
  <List name="list" header="hidden" bkcolor="#FFFFFFFF" itembkcolor="#FFDDDDDD" itemaltbk="true" itemtextcolor="#FF000000">
    <ListHeader height="20"><ListHeaderItem width="60"/><ListHeaderItem width="80"/><ListHeaderItem/></ListHeader>
  </List>
</Window>)",
       3, [](int i) {
         auto* row = new CListTextElementUI;
         row->SetFixedHeight(20);
         // Row 1 has twenty wide letters in the first cell, far more than 60 pixels hold, to show
         // the clipping. Row 2 has text in the second cell alone, to show where that column
         // starts.
         row->SetText(0, i == 1 ? L"WWWWWWWWWWWWWWWWWWWW" : L"");
         row->SetText(1, i == 2 ? L"WWWW" : L"");
         return row;
       });
  Picture picture = Painted();
  // The columns are 0 to 59, 60 to 139 and the rest. At x = 150 the third cell has no text, so the
  // pixel shows the background: the item colour in rows 0 and 2, the list's white in row 1.
  EXPECT_EQ(picture.At(150, RowRect(0).top + 5), 0xDDDDDDu);
  EXPECT_EQ(picture.At(150, RowRect(1).top + 5), 0xFFFFFFu);
  EXPECT_EQ(picture.At(150, RowRect(2).top + 5), 0xDDDDDDu);
  EXPECT_EQ(RowRect(0).top, 0);  // no header shown; its items still make the columns
  RECT one = RowRect(1), two = RowRect(2);
  EXPECT_GT(picture.CountNear({0, one.top, 60, one.bottom}, 0x000000), 5);
  EXPECT_EQ(picture.CountNear({60, one.top, 200, one.bottom}, 0x000000), 0) << "the first cell spilt into the second";
  EXPECT_EQ(picture.CountNear({0, two.top, 60, two.bottom}, 0x000000), 0);
  // The text given for index 1 starts in the second column although the cell before it is empty.
  EXPECT_GT(picture.CountNear({60, two.top, 140, two.bottom}, 0x000000), 5);
}

TEST_F(ListPaint, ScrollBarPartsShowTheirColoursAndTheThumbFollowsTheContent) {
  Open(LR"(<Window size="200,200">
  <Default name="VScrollBar" value="width=&quot;9&quot; showbutton1=&quot;false&quot; showbutton2=&quot;false&quot; bkcolor=&quot;#FF202020&quot; thumbcolor=&quot;#FF00FF00&quot; thumbhotcolor=&quot;#FFFF00FF&quot;"/>
  <List name="list" bkcolor="#FFFFFFFF" vscrollbar="true"/>
</Window>)",
       40, LabelRow);
  // The bar is 9 wide at the right of a 200 wide window, so x = 195 is near its middle. Without
  // buttons the thumb can reach both ends. Forty rows of 20 make 800 pixels of content for 200 of
  // view, so the thumb is well short of the track and leaves y = 190 free.
  EXPECT_EQ(Pixel(195, 5), 0x00FF00u);    // the thumb at the top
  EXPECT_EQ(Pixel(195, 190), 0x202020u);  // the track below it
  ui.Run([&] { list_->GetList()->EndDown(); });
  ui.RunUntilIdle();
  EXPECT_EQ(Pixel(195, 5), 0x202020u);
  EXPECT_EQ(Pixel(195, 195), 0x00FF00u);
  // The thumb is at the bottom now, so this point is on it.
  Mouse(WM_MOUSEMOVE, {195, 195});
  ui.RunUntilIdle();
  EXPECT_EQ(Pixel(195, 195), 0xFF00FFu);  // hot under the mouse
}

TEST_F(ListPaint, HoverRepaintsOnlyTheRowsWhoseLookChanged) {
  std::vector<CountingRow*> rows;
  // Nine rows of 20 take 180 of the window's 200 pixels, so they are all in view and a missing
  // number means a row wasn't painted, not that it was out of sight.
  Open(kStates, 9, [&](int i) {
    auto* row = new CountingRow;
    row->SetFixedHeight(20);
    row->SetText((L"row " + std::to_wstring(i)).c_str());
    rows.push_back(row);
    return row;
  });
  // Returns the rows painted since the last call and clears their counters. Calling it and
  // ignoring the result therefore starts a new measurement.
  auto painted = [&] {
    return ui.Get<std::set<int>>([&] {
      std::set<int> which;
      for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i]->painted > 0) which.insert(static_cast<int>(i));
        rows[i]->painted = 0;
      }
      return which;
    });
  };
  // Sends the move and reads the area waiting to be painted in one step, before the window gets to
  // paint and clears it. When nothing is waiting, the rectangle is empty and its bottom is 0.
  auto dirtyAfter = [&](POINT pt) {
    return ui.Get<RECT>([&] {
      SendMessageW(window_->GetHWND(), WM_MOUSEMOVE, 0, MAKELPARAM(pt.x, pt.y));
      RECT rc{0, 0, 0, 0};
      GetUpdateRect(window_->GetHWND(), &rc, FALSE);
      return rc;
    });
  };
  // Drops the counts from the first painting of the window.
  painted();
  RECT dirty = dirtyAfter({100, 70});  // onto row 3
  RECT three = RowRect(3), four = RowRect(4);
  EXPECT_EQ(dirty.top, three.top);
  EXPECT_EQ(dirty.bottom, three.bottom);
  ui.RunUntilIdle();
  EXPECT_EQ(painted(), std::set<int>{3});

  dirty = dirtyAfter({100, 85});  // onto row 4
  // Row 3 loses its hot look and row 4 gains it, so the area runs from the top of one to the
  // bottom of the other, y from 60 to 100.
  EXPECT_EQ(dirty.top, three.top);
  EXPECT_EQ(dirty.bottom, four.bottom);
  ui.RunUntilIdle();
  EXPECT_EQ(painted(), (std::set<int>{3, 4}));

  dirty = dirtyAfter({150, 88});  // within row 4: nothing changes
  EXPECT_EQ(dirty.bottom, 0);
  ui.RunUntilIdle();
  EXPECT_TRUE(painted().empty());

  // A click moves the selection: the old and the new row only.
  ui.Run([&] { list_->SelectItem(1); });
  ui.RunUntilIdle();
  // Drops the painting that the selection of row 1 caused.
  painted();
  Mouse(WM_LBUTTONDOWN, {100, 85}, MK_LBUTTON);
  Mouse(WM_LBUTTONUP, {100, 85});
  ui.RunUntilIdle();
  // The old and the new row are marked together as one rectangle, from y = 20 to 100, so rows 2
  // and 3 are painted although they look the same.
  EXPECT_EQ(painted(), (std::set<int>{1, 2, 3, 4}));  // the box from row 1 to row 4
  EXPECT_EQ(ui.Get<int>([&] { return list_->GetCurSel(); }), 4);
}

TEST_F(ListPaint, GoldenOfAHundredRows) {
  Open(LR"(<Window size="240,300">
  <Default name="VScrollBar" value="width=&quot;9&quot; showbutton1=&quot;false&quot; showbutton2=&quot;false&quot; bkcolor=&quot;#FFF0F0F0&quot; thumbcolor=&quot;#FFB0B0B0&quot;"/>
  <Font name="DejaVu Sans" size="12"/>
  <List name="list" bkcolor="#FFFFFFFF" vscrollbar="true" itemfont="0" itembkcolor="#FFF5F8FC" itemaltbk="true"
        itemhotbkcolor="#FFE3EDF9" itemselectedbkcolor="#FF3A7BD5" itemtextcolor="#FF333333"
        itemselectedtextcolor="#FFFFFFFF" itemlinecolor="#FFE0E0E0" itemtextpadding="8,0,4,0" itemendellipsis="true"
        itemshowhtml="true"/>
</Window>)",
       100, [](int i) {
         // Mark-up in both bracket forms, as the client's rows use it.
         auto* row = new CListLabelElementUI;
         // A hundred rows of 24 make 2400 pixels for a window 300 high, so the picture shows a
         // part of the list and a short thumb.
         row->SetFixedHeight(24);
         // Row 52, for example, carries the number 1000 + 52 * 7 = 1364, so the picture also shows
         // which rows are in view.
         row->SetText((L"{c #1E90FF}客户 " + std::to_wstring(i) + L"{/c}  <b>order " + std::to_wstring(1000 + i * 7) +
                       L"</b> waiting for an answer")
                          .c_str());
         return row;
       });
  ui.Run([&] {
    // Row 52 starts at y = 1248 in the content, far below the first view, so the list has to
    // scroll to show it.
    list_->SelectItem(52);  // scrolls it into view
  });
  // Puts a hot row in the picture beside the selected one.
  Mouse(WM_MOUSEMOVE, {100, 150});
  ui.RunUntilIdle();
  testsupport::TempDir dir;
  std::string png = dir.file("list.png");
  ASSERT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(window_->GetHWND(), png); }));
  EXPECT_TRUE(testsupport::MatchesGolden(png, testsupport::SourceDir() + "/tests/trostel/goldens/list_rows.png"));
}

namespace {

// A control that counts the times it is painted.
class CountingControl : public CControlUI {
 public:
  // Counts before painting, and a control that is skipped keeps its 0, which is what the layout
  // test looks for.
  void DoPaint(HDC hDC, const RECT& rcPaint) override {
    ++painted;
    CControlUI::DoPaint(hDC, rcPaint);
  }
  int painted = 0;
};

struct CountingFactory : IDialogBuilderCallback {
  CControlUI* CreateControl(LPCTSTR className) override {
    // A null answer for other names leaves them to the builder, so the layouts in the same skin
    // are still made as usual.
    return wcscmp(className, L"Counting") == 0 ? new CountingControl : nullptr;
  }
};

// Passes the skin's class names to its own factory, so that "Counting" elements can be used in a
// skin. The factory is a member and lives as long as the window.
class CountingWindow : public SkinWindow {
 public:
  using SkinWindow::SkinWindow;
  CControlUI* CreateControl(LPCTSTR className) override { return factory.CreateControl(className); }
  CountingFactory factory;
};

}  // namespace

TEST(LayoutPaint, TabsPaintTheirPageAndTilesTheCellsInView) {
  UiHarness ui(20.0);
  std::wstring skin = LR"(<Window size="200,200"><VerticalLayout>
    <TabLayout name="tabs" height="100" selectedid="1">
      <Counting name="p0" bkcolor="#FFFF0000"/><Counting name="p1" bkcolor="#FF00FF00"/><Counting name="p2" bkcolor="#FF0000FF"/>
    </TabLayout>
    <TileLayout name="tiles" height="100" itemsize="50,50" vscrollbar="true">)";
  for (int i = 0; i < 24; ++i) skin += L"<Counting name=\"t" + std::to_wstring(i) + L"\" bkcolor=\"#FF808080\"/>";
  skin += L"</TileLayout></VerticalLayout></Window>";
  auto* window = ui.Get<CountingWindow*>([&] {
    // Created by hand, because the window has to be of this class for the skin's "Counting"
    // elements to be made.
    auto* w = new CountingWindow(skin);
    w->Create(nullptr, L"test", WS_VISIBLE | WS_POPUP, 0, 0, 0, 200, 200);
    return w;
  });
  ui.RunUntilIdle();
  auto painted = [&](const std::wstring& name) {
    // The cast is unchecked, so the name must belong to a "Counting" element of the skin.
    return ui.Get<int>([&] { return static_cast<CountingControl*>(window->Find(name.c_str()))->painted; });
  };
  // Pages are counted from 0, so selectedid="1" shows p1. The other two must not be painted at
  // all, not just covered by it.
  EXPECT_EQ(painted(L"p0"), 0);
  EXPECT_GT(painted(L"p1"), 0);
  EXPECT_EQ(painted(L"p2"), 0);
  // 200 wide less the bar: three columns; 100 high: two rows of the eight.
  int cells = 0;
  for (int i = 0; i < 24; ++i) cells += painted(L"t" + std::to_wstring(i)) > 0 ? 1 : 0;
  EXPECT_EQ(cells, 6);
  // With three columns, t5 ends the second row and t6 starts the third, whose top lies exactly at
  // the lower edge of the view. A cell that merely touches the edge must not be painted.
  EXPECT_GT(painted(L"t5"), 0);
  EXPECT_EQ(painted(L"t6"), 0);
  ui.DestroyAllWindows();
}
