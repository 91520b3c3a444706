// Scrolling a long list of container rows moves only the rows that were or
// are in view; the others catch up when asked. Whatever happened while the
// list was scrolled (wheel, jumps, rows hidden, shown, inserted, removed or
// moved, selection by keyboard, a resize), every row must then report,
// hit-test and paint where the layout puts it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <trostel/UIlib.h>

#include "PaintCanvas.h"

using namespace Trostel;

namespace {

// The list fills this window, so kHeight is also the height of the view, and the checks below take
// it as that.
constexpr int kWidth = 300;
constexpr int kHeight = 200;

// A container row with one coloured cell that names the row, counting the
// times it is placed.
class ProbeRow : public CListContainerElementUI {
 public:
  explicit ProbeRow(int id) : id(id) {
    // Ids cycle through heights 20, 25 and 30, so three rows take 75 pixels and a row placed by a
    // neighbour's height or by an average ends up visibly off.
    SetFixedHeight(20 + (id % 3) * 5);
    auto* layout = new CHorizontalLayoutUI;
    cell = new CLabelUI;
    cell->SetFixedWidth(40);
    // The id is split over two channels so that more than 256 rows stay distinct: id 1000 is 3 *
    // 256 + 232, giving red 0x13, green 0xE8 and the fixed blue 0x80.
    cell->SetBkColor(0xFF000080 | static_cast<DWORD>(0x10 + (id >> 8)) << 16 | static_cast<DWORD>(id & 0xFF) << 8);
    layout->Add(cell);
    Add(layout);
  }
  void SetPos(RECT rc, bool needInvalidate = true) override {
    // Each call counts, even one that leaves the row where it was, because the last test limits
    // the work done and not the distance moved.
    ++placed;
    CListContainerElementUI::SetPos(rc, needInvalidate);
  }
  // Undoes the colour made in the constructor: 0x13E880 gives 3 * 256 + 232 = 1000. A white pixel
  // gives 61439, which no row here has, so bare background cannot pass for a row.
  static int IdOfColour(unsigned rgb) { return ((rgb >> 16) - 0x10) * 256 + ((rgb >> 8) & 0xFF); }

  const int id;
  CLabelUI* cell = nullptr;
  int placed = 0;
};

// A list laid out through the paint manager alone, with rows driven by direct calls. Nothing here
// waits for a pending layout: a step that needs one calls pm.UpdateLayout() itself, and some steps
// leave it out on purpose.
struct ListScreen {
  CPaintManagerUI pm;
  CDialogBuilder builder;
  CListUI* list = nullptr;
  int nextId = 0;

  explicit ListScreen(int rows) {
    CControlUI* root = builder.Create(STRINGorID(L"<Window><List name=\"list\" vscrollbar=\"true\"/></Window>"),
                                      nullptr, nullptr, &pm);
    pm.AttachDialog(root);
    list = static_cast<CListUI*>(pm.FindControl(L"list"));
    // At first a row's id equals its index. Rows inserted later go on from nextId, so ids stay
    // unique while indexes shift.
    for (int i = 0; i < rows; ++i) list->Add(new ProbeRow(nextId++));
    pm.SetClientSize({kWidth, kHeight});
    pm.UpdateLayout();
  }
  // The cast is unchecked, so the index must be in range and hold a ProbeRow. In the test with a
  // plain heading at index 0, rows are asked for from 1 on.
  ProbeRow* Row(int index) const { return static_cast<ProbeRow*>(list->GetItemAt(index)); }
  CContainerUI* Body() const { return list->GetList(); }
  void Scroll(int y) { list->SetScrollPos({0, y}); }
  void Notches(int count) {
    // A positive count steps down and a negative one up, one line at a time, so each step is a
    // scroll of its own and not one long jump.
    for (int i = 0; i < std::abs(count); ++i) count > 0 ? Body()->LineDown() : Body()->LineUp();
  }
  void Key(WPARAM key) {
    TEventUI event;
    event.Type = UIEVENT_KEYDOWN;
    event.chKey = static_cast<TCHAR>(key);
    event.pSender = list;
    list->DoEvent(event);
  }
  // Finds the row at a window height from row heights, visibility and scroll alone, never from a
  // row's own position, so it can serve as the expected value. With the body at 0 and a scroll of
  // 30, row 0 spans -30 to -10 and row 1 spans -10 to 15, so y 0 gives 1. Below the last row the
  // answer is -1.
  int RowAt(int y) const {
    for (int i = 0, top = Body()->GetPos().top - list->GetScrollPos().cy; i < list->GetCount(); ++i) {
      if (!Row(i)->IsVisible()) continue;
      const int bottom = top + Row(i)->GetFixedHeight();
      if (y >= top && y < bottom) return i;
      top = bottom;
    }
    return -1;
  }
};

// Where the rows must be, from their heights and the scroll alone, against
// what they report, what the mouse finds and what is painted.
void ExpectRowsWhereTheyBelong(ListScreen& s, const std::string& what) {
  SCOPED_TRACE(what);
  // The mouse and the painting first: asking rows for their places must
  // not be what puts them right.
  for (int y = 0; y < kHeight; y += 3) {
    const int index = s.RowAt(y);
    // At x 10 the point lies in the 40-pixel cell, so the control found may be the label or the
    // layout around it. The climb through the parents ends at the list item, or at null where
    // there is none.
    CControlUI* hit = s.pm.FindControl(POINT{10, y});
    while (hit && !hit->GetInterface(L"ListItem")) hit = hit->GetParent();
    EXPECT_EQ(hit, index < 0 ? nullptr : s.Row(index)) << "hit test at y " << y;
  }
  painttest::Canvas canvas(kWidth, kHeight);
  s.pm.GetRoot()->DoPaint(canvas.dc(), canvas.rect());
  for (int y = 0; y < kHeight; y += 3) {
    const int index = s.RowAt(y);
    if (index < 0) continue;
    EXPECT_EQ(ProbeRow::IdOfColour(canvas.Pixel(10, y)), s.Row(index)->id) << "painted at y " << y;
  }
  const LONG bodyTop = s.Body()->GetPos().top;
  LONG top = bodyTop - s.list->GetScrollPos().cy;
  int wrong = 0;
  for (int i = 0; i < s.list->GetCount(); ++i) {
    ProbeRow* row = s.Row(i);
    if (!row->IsVisible()) continue;
    const LONG bottom = top + row->GetFixedHeight();
    const RECT& pos = row->GetPos();
    // The count goes up only for a misplaced row, and just the first three are spelled out, so one
    // wrong offset does not print a thousand failures. The total is checked after the loop.
    if ((pos.top != top || pos.bottom != bottom) && wrong++ < 3)
      ADD_FAILURE() << "row " << i << " at " << pos.top << ".." << pos.bottom << ", belongs at " << top << ".."
                    << bottom;
    // A row in view has its cell laid out inside it.
    if (top < bodyTop + kHeight && bottom > bodyTop) {
      const RECT& cell = row->cell->GetPos();
      EXPECT_TRUE(cell.top == top && cell.bottom == bottom && cell.left == pos.left)
          << "cell of row " << i << " at " << cell.top << ".." << cell.bottom;
    }
    // The next row is expected below where this one belongs, not below where it reported to be, so
    // one misplaced row does not make those after it look wrong.
    top = bottom;
  }
  EXPECT_EQ(wrong, 0) << "rows out of place";
}

// Each case starts with a fresh list of 1000 rows, 24995 pixels in all, so the scroll positions
// used lie well inside the range.
TEST(ListScroll, RowsReportHitTestAndPaintWhereTheyBelongAfterWhateverHappenedWhileScrolled) {
  const struct {
    const char* what;
    std::function<void(ListScreen&)> steps;
  } cases[] = {
      {"notches down, then fewer up", [](ListScreen& s) { s.Notches(40), s.Notches(-15); }},
      {"far down and back near the top", [](ListScreen& s) { s.Scroll(15000), s.Scroll(120); }},
      {"to the end, home, a notch", [](ListScreen& s) { s.Body()->EndDown(), s.Body()->HomeUp(), s.Notches(1); }},
      {"page by page, then one jump back",
       [](ListScreen& s) {
         for (int i = 0; i < 12; ++i) s.Body()->PageDown();
         s.Scroll(700);
       }},
      {"a row in view hidden and one above shown again",
       [](ListScreen& s) {
         s.Scroll(9000);
         s.Row(3)->SetVisible(false);
         s.pm.UpdateLayout();
         s.Notches(3);
         // RowAt is asked after the notches, so the row hidden here is one in view at this moment.
         // Row 3, far above, was hidden earlier and comes back in the same layout.
         s.Row(s.RowAt(50))->SetVisible(false);
         s.Row(3)->SetVisible(true);
         s.pm.UpdateLayout();
         s.Notches(-2);
       }},
      {"rows inserted above and in view while scrolled",
       [](ListScreen& s) {
         s.Scroll(9000);
         s.list->AddAt(new ProbeRow(s.nextId++), 5);
         // RowAt already counts the row just added at index 5, although no layout has run since,
         // because it sums over the list's current order.
         s.list->AddAt(new ProbeRow(s.nextId++), s.RowAt(100));
         s.pm.UpdateLayout();
         s.Notches(2);
       }},
      {"a row removed in view and one moved into view",
       [](ListScreen& s) {
         s.Scroll(9000);
         s.Notches(1);
         s.list->RemoveAt(s.RowAt(60));
         s.list->SetItemIndex(s.Row(2), s.RowAt(120));
         s.pm.UpdateLayout();
         s.Notches(-1);
       }},
      {"scrolled again before the layout of an insertion ran",
       [](ListScreen& s) {
         s.Scroll(5000);
         s.list->AddAt(new ProbeRow(s.nextId++), 0);
         // These notches scroll while the insertion at the top still awaits its layout, which runs
         // only afterwards.
         s.Notches(2);
         s.pm.UpdateLayout();
       }},
      {"keyboard selection of far rows",
       [](ListScreen& s) {
         s.list->SelectItem(900);
         s.Key(VK_UP), s.Key(VK_UP);
         s.list->SelectItem(2);
         s.Key(VK_END), s.Key(VK_HOME), s.Key(VK_DOWN);
         s.list->SelectItem(450);
       }},
      {"a long group collapsed and expanded while scrolled",
       [](ListScreen& s) {
         s.Scroll(3000);
         // Row 100 starts at 2495, so a scroll of 3000 is inside the group being hidden. Its 800
         // rows take 20005 pixels, leaving 4990, and EndDown then works on the short list before
         // the group returns.
         for (int i = 100; i < 900; ++i) s.Row(i)->SetVisible(false);
         s.pm.UpdateLayout();
         s.Body()->EndDown();
         for (int i = 100; i < 900; ++i) s.Row(i)->SetVisible(true);
         s.pm.UpdateLayout();
         s.Notches(-3);
       }},
      {"the window grows while scrolled",
       [](ListScreen& s) {
         s.Scroll(12000);
         s.pm.SetClientSize({kWidth, kHeight + 100});
         s.pm.UpdateLayout();
         s.Scroll(20);
         // The window goes back to its first size because the checks assume a view of kHeight.
         s.pm.SetClientSize({kWidth, kHeight});
         s.pm.UpdateLayout();
         s.Notches(5);
       }},
  };
  for (const auto& c : cases) {
    ListScreen s(1000);
    c.steps(s);
    // Settles whatever layout a case left pending before the rows are checked.
    s.pm.UpdateLayout();
    ExpectRowsWhereTheyBelong(s, c.what);
  }
}

TEST(ListScroll, EnsureVisibleBringsAFarRowToTheEdgeItWasBeyond) {
  ListScreen s(1000);
  s.Scroll(6000);  // rows near either end have not moved since the layout
  s.list->EnsureVisible(950);
  // Row 950 was below the view, so it stops at the bottom edge; row 10 is then above it and stops
  // at the top edge.
  EXPECT_EQ(s.Row(950)->GetPos().bottom, s.Body()->GetPos().bottom);
  s.list->EnsureVisible(10);
  EXPECT_EQ(s.Row(10)->GetPos().top, s.Body()->GetPos().top);
  ExpectRowsWhereTheyBelong(s, "after both");
}

TEST(ListScroll, AListHoldingAPlainControlMovesEveryRowAsBefore) {
  ListScreen s(300);
  // A plain control is not a list container row. The common check casts each item to ProbeRow, so
  // this test adds up the tops itself, starting with the heading's 40 pixels.
  auto* heading = new CControlUI;
  heading->SetFixedHeight(40);
  s.list->AddAt(heading, 0);
  s.pm.UpdateLayout();
  s.Scroll(4000);
  s.Notches(-3);
  LONG top = s.Body()->GetPos().top - s.list->GetScrollPos().cy;
  EXPECT_EQ(heading->GetPos().top, top);
  top += 40;
  for (int i = 1; i < s.list->GetCount(); ++i) {
    ASSERT_EQ(s.Row(i)->GetPos().top, top) << "row " << i;
    top += s.Row(i)->GetFixedHeight();
  }
}

TEST(ListScroll, AScrollPlacesOnlyTheRowsThatWereOrAreInView) {
  ListScreen s(1000);
  // Clears the counters, runs one scroll and returns the sum of placements over all rows, so the
  // layout done while building the list is not counted.
  auto placedSince = [&](const std::function<void()>& scroll) {
    for (int i = 0; i < s.list->GetCount(); ++i) s.Row(i)->placed = 0;
    scroll();
    int placed = 0;
    for (int i = 0; i < s.list->GetCount(); ++i) placed += s.Row(i)->placed;
    return placed;
  };
  // At most 10 rows of 20 or more pixels meet the 200-pixel view, before
  // and after.
  EXPECT_LE(placedSince([&] { s.Notches(1); }), 22);
  // The limit is the same for a jump as for one notch: ten rows before, ten after and two to
  // spare, however far apart the two views are.
  EXPECT_LE(placedSince([&] { s.Scroll(15000); }), 22);
  EXPECT_LE(placedSince([&] { s.Body()->EndDown(); }), 22);
  ExpectRowsWhereTheyBelong(s, "at the end");
}

}  // namespace
