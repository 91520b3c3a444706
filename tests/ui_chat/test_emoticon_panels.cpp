// The emoticon strip, the picker and its grid without a display: the shipped
// pictures, the grid's hit test and preview boxes, the strip's hover and
// click, the picker's choice, close rules and animation on the clock.
#include <gtest/gtest.h>

#include "SkinWindow.h"
#include "UiHarness.h"
#include "app/StringConvert.h"
#include "model/EmoticonTable.h"
#include "tests/support/TestSupport.h"
#include "ui/chat/DlgFace.h"
#include "ui/chat/EmotionButton.h"
#include "ui/chat/HotEmotion.h"
#include "ui/chat/WorkbenchNeighbours.h"

using namespace Trostel;

namespace {

// Exercises the emoticon controls by handing them events directly, with no real pointer. The
// fixture opens a plain owner window whose message hook collects each WM_INSERT_IMAGE in inserted,
// so a test can see which picture a click sent and how often. OpenPicker opens the picker with
// that owner and remembers its window, and Event builds a TEventUI and delivers it on the UI
// thread. Teardown destroys the windows while the harness still exists, because their hook refers
// to the fixture. The tests of files, hit testing and preview boxes need no window and do without
// the fixture.
class EmoticonPanels : public ::testing::Test {
 protected:
  void SetUp() override {
    CPaintManagerUI::SetInstancePath(CDuiString((Utf8ToWide(testsupport::SourceDir()) + L"/").c_str()));
    ui = std::make_unique<trostel_test::UiHarness>();
    ui->Run([this] {
      owner = trostel_test::SkinWindow::Open(L"<Window size=\"600,300\"><VerticalLayout/></Window>");
      owner->onMessage = [this](UINT message, WPARAM wParam, LPARAM lParam) {
        if (message != WM_INSERT_IMAGE) return false;
        // The path is copied into a wstring here, so later checks do not depend on the sender's
        // buffer outliving the message.
        inserted.push_back({wParam, reinterpret_cast<LPCWSTR>(lParam)});
        return true;
      };
    });
  }
  void TearDown() override {
    ui->DestroyAllWindows();
    ui.reset();
  }

  // The picker opened as the workbench opens it, and its window.
  CDlgFace* OpenPicker() {
    ui->Run([this] { Emoticons().ShowPicker(owner->GetHWND(), 1, {400, 400}); });
    CPaintManagerUI* pm = ui->WaitForWindow(L"emotion");
    if (!pm) return nullptr;
    picker = ui->Get<HWND>([pm] { return pm->GetPaintWindow(); });
    return ui->Get<CDlgFace*>([pm] {
      // The window's user data holds a CWindowWnd pointer, so it is first read back as that base
      // and only then cast down to the picker.
      return static_cast<CDlgFace*>(reinterpret_cast<CWindowWnd*>(GetWindowLongPtrW(pm->GetPaintWindow(), GWLP_USERDATA)));
    });
  }
  void Event(CControlUI* control, int type, POINT pt = {0, 0}, WPARAM wParam = 0) {
    ui->Run([=] {
      TEventUI event;
      event.Type = type;
      event.pSender = control;
      event.ptMouse = pt;
      event.wParam = wParam;
      control->DoEvent(event);
    });
  }

  struct Insert {
    WPARAM wParam;
    std::wstring path;
  };
  std::unique_ptr<trostel_test::UiHarness> ui;
  trostel_test::SkinWindow* owner = nullptr;
  HWND picker = nullptr;
  std::vector<Insert> inserted;
};

TEST(EmoticonFiles, EveryCodeHasAnAnimatedPictureOfItsSetsSize) {
  int checked = 0;
  for (int i = 1; i <= 72; ++i) {
    wchar_t name[16];
    // Numbers are padded to two digits, so 5 gives s05.gif. All 72 files are checked, although the
    // grid offers only 71 cells in set 0.
    swprintf(name, 16, L"s%.2d.gif", i);
    std::vector<platform::ImageFrame> frames;
    ASSERT_TRUE(platform::LoadImageFrames(GetEmoticonsFolder() + L"\\" + name, &frames)) << i;
    EXPECT_EQ(24, frames[0].width);
    EXPECT_GE(frames.size(), 2u);
    EXPECT_LE(frames.size(), 4u);
    ++checked;
  }
  for (const auto& [folder, letter] : {std::pair<std::wstring, wchar_t>{L"zindle", L'b'}, {L"vexo", L'j'}}) {
    for (int i = 1; i <= 16; ++i) {
      wchar_t name[16];
      swprintf(name, 16, L"%lc%.2d.gif", letter, i);
      std::vector<platform::ImageFrame> frames;
      ASSERT_TRUE(platform::LoadImageFrames(GetEmoticonsFolder() + L"\\" + folder + L"\\" + name, &frames));
      EXPECT_EQ(60, frames[0].width);
      EXPECT_EQ(60, frames[0].height);
      EXPECT_GE(frames.size(), 2u);
      // Two pictures of one animation differ.
      EXPECT_NE(frames[0].pixels, frames[1].pixels);
      ++checked;
    }
  }
  // 72 + 16 + 16 = 104, which proves that the loops really went through all three sets.
  EXPECT_EQ(104, checked);
}

TEST(EmoticonGrid, HitTestFollowsTheCellFormula) {
  // The expected values for set 0 fit y / 30 * 12 + (x - 1) / 30: the point (301, 150) gives 5 *
  // 12 + 10 = 70. Column 0 thus covers x = 1 to 30, and x = 0 hits nothing. Sets 1 and 2 use
  // 60-pixel cells, six to a row, so (61, 61) in set 2 gives 6 + 1 = 7. In set 1 the point (181,
  // 120) would be cell 15, which is past the last one offered.
  struct Case {
    int set;
    POINT pt;
    int index;
  } cases[] = {
      {0, {1, 0}, 0},     {0, {0, 0}, -1},   {0, {31, 0}, 1},    {0, {30, 29}, 0},
      {0, {359, 0}, 11},  // the grid's last pixel column
      {0, {361, 0}, 12},  // beyond the 360-pixel window: the next row's first cell
      {0, {372, 0}, 12},  {0, {373, 0}, -1}, {0, {1, 179}, 60}, {0, {1, 180}, -1},
      {0, {331, 150}, -1},  // cell 71 has no picture: 71 are offered
      {0, {301, 150}, 70},
      {1, {1, 0}, 0},     {1, {359, 119}, 11}, {1, {1, 120}, 12}, {1, {121, 179}, 14}, {1, {181, 120}, -1},
      {2, {61, 61}, 7},
  };
  // The first grid keeps the set it is constructed with, which the cases count as set 0.
  CEmotionButton grids[3] = {CEmotionButton(nullptr), CEmotionButton(nullptr), CEmotionButton(nullptr)};
  grids[1].LoadSet(1);
  grids[2].LoadSet(2);
  for (const Case& c : cases)
    EXPECT_EQ(c.index, grids[c.set].HitTest(c.pt)) << c.set << " (" << c.pt.x << "," << c.pt.y << ")";
}

TEST(EmoticonGrid, PreviewBoxesSitOnTheSideAwayFromTheCursor) {
  CEmotionButton grid(nullptr);
  // Only the right edge is compared. Together with the next two checks it leaves the space from 91
  // to 272 free between the boxes.
  EXPECT_EQ((RECT{2, 1, 91, 90}).right, grid.LeftBox().right);
  EXPECT_EQ(272, grid.RightBox().left);
  EXPECT_EQ(361, grid.RightBox().right);
  grid.LoadSet(1);
  EXPECT_EQ(121, grid.LeftBox().right);
  EXPECT_EQ(120, grid.LeftBox().bottom);
  EXPECT_EQ(242, grid.RightBox().left);
  // Set 0: state, hover, column, previous column -> state.
  struct Step {
    // State 0 shows no preview, 1 uses the left box and 2 the right. The switch has slack so that
    // the preview does not flip at one border: from the right box it moves at column 7, or at 6
    // when the previous column was also 6, and from the left box it returns at column 3, or at 4
    // after another 4.
    int state;
    bool hover;
    int column, previous, next;
  } steps[] = {
      {0, true, 2, -1, 2},  {0, true, 7, -1, 1},  {0, true, 6, -1, 2}, {0, false, -1, 3, 0},
      {2, true, 6, 5, 2},   {2, true, 7, 6, 1},   // reaching column 7 moves it left
      {2, true, 6, 6, 1},   {2, false, -1, 7, 0},
      {1, true, 4, 5, 1},   {1, true, 3, 4, 2},   // back right at column 3
      {1, true, 4, 4, 2},   // a second cell of column 4 right after one
      {1, true, 11, 10, 1}, {1, false, -1, 1, 0},
  };
  // The last argument is the number of columns in set 0.
  for (const Step& s : steps)
    EXPECT_EQ(s.next, NextPreviewState(s.state, s.hover, s.column, s.previous, 12))
        << s.state << " " << s.column << " after " << s.previous;
}

TEST_F(EmoticonPanels, StripFramesTheHoveredCellAndSendsItsPicture) {
  CHotEmotion* strip = ui->Get<CHotEmotion*>([this] {
    auto* s = static_cast<CHotEmotion*>(Emoticons().CreateHotStrip(&owner->GetPaintManager(), owner->GetHWND()));
    static_cast<CContainerUI*>(owner->GetPaintManager().GetRoot())->Add(s);
    s->SetStripPos(10, 100, 560, 130);
    return s;
  });
  auto frameAt = [&](int index) {
    // Samples one pixel inside the cell's left edge, where the hover frame is drawn. The bitmap
    // starts at the strip's own left edge, so the strip's offset of 10 is not added: cell 14 is
    // read at x = 365.
    return ui->Get<COLORREF>([&] { return GetPixel(strip->ShownStrip(), index * 26 + 1, 5); });
  };
  const COLORREF hover = RGB(76, 160, 217);
  Event(strip, UIEVENT_MOUSEMOVE, {10 + 14 * 26 + 3, 110});
  EXPECT_EQ(14, ui->Get<int>([&] { return strip->HoverIndex(); }));
  EXPECT_EQ(hover, frameAt(14));
  // Cell 14 is the last one. Index 15 still lies inside the strip's rectangle but has no picture,
  // so the hover ends and the button release that follows must send nothing.
  Event(strip, UIEVENT_MOUSEMOVE, {10 + 15 * 26 + 3, 110});
  EXPECT_EQ(-1, ui->Get<int>([&] { return strip->HoverIndex(); }));
  EXPECT_NE(hover, frameAt(14));
  Event(strip, UIEVENT_BUTTONUP, {10 + 15 * 26 + 3, 110});
  EXPECT_TRUE(inserted.empty());

  Event(strip, UIEVENT_MOUSEMOVE, {10 + 3, 110});
  Event(strip, UIEVENT_BUTTONUP, {10 + 3, 110});
  ASSERT_EQ(1u, inserted.size());
  EXPECT_EQ(1u, inserted[0].wParam);
  // The strip has its own order: its first cell sends s05.gif, not the first file of the set.
  EXPECT_EQ(GetEmoticonsFolder() + L"\\s05.gif", inserted[0].path);
  Event(strip, UIEVENT_MOUSELEAVE);
  EXPECT_EQ(-1, ui->Get<int>([&] { return strip->HoverIndex(); }));
}

TEST_F(EmoticonPanels, ChoosingAPictureSendsItOnceAndClosesThePicker) {
  CDlgFace* face = OpenPicker();
  ASSERT_TRUE(face);
  RECT at = ui->Get<RECT>([this] {
    RECT r{};
    ::GetWindowRect(picker, &r);
    return r;
  });
  // The picker is placed from the anchor (400, 400) given in OpenPicker: 50 pixels to its left and
  // 208 above it.
  EXPECT_EQ(350, at.left);
  EXPECT_EQ(400 - 208, at.top);
  EXPECT_EQ(360, at.right - at.left);
  CEmotionButton* grid = ui->Get<CEmotionButton*>([face] { return face->Grid(); });
  ASSERT_TRUE(grid);
  ASSERT_TRUE(ui->Click(&face->GetPaintManager(), L"vexo"));
  EXPECT_EQ(2, ui->Get<int>([grid] { return grid->Set(); }));
  // With 60-pixel cells the point (65, 65) is column 1 of row 1, index 6 + 1 = 7. File numbers
  // start at 1, hence j08.gif below.
  Event(grid, UIEVENT_MOUSEMOVE, {65, 65});
  Event(grid, UIEVENT_BUTTONUP, {65, 65});
  ui->RunUntilIdle();
  ASSERT_EQ(1u, inserted.size());
  EXPECT_EQ(1u, inserted[0].wParam);
  EXPECT_EQ(GetEmoticonsFolder() + L"\\vexo\\j08.gif", inserted[0].path);
  // The window may go away only after the click has been handled, so its end is waited for.
  EXPECT_TRUE(ui->WaitFor([this] { return !::IsWindow(picker); }));
}

TEST_F(EmoticonPanels, SystemCloseLeavesThePickerOpenAndLosingFocusClosesIt) {
  ASSERT_TRUE(OpenPicker());
  ui->Run([this] { ::SendMessageW(picker, WM_SYSCOMMAND, SC_CLOSE, 0); });
  ui->RunUntilIdle();
  EXPECT_TRUE(ui->Get<bool>([this] { return ::IsWindow(picker) != FALSE; }));
  // Sent by hand, since no real focus change takes place here. The picker must close without
  // having sent a picture.
  ui->Run([this] { ::SendMessageW(picker, WM_KILLFOCUS, 0, 0); });
  EXPECT_TRUE(ui->WaitFor([this] { return !::IsWindow(picker); }));
  EXPECT_TRUE(inserted.empty());
}

TEST_F(EmoticonPanels, HoverPlaysTheHoveredPictureOnTheClock) {
  CDlgFace* face = OpenPicker();
  ASSERT_TRUE(face);
  CEmotionButton* grid = ui->Get<CEmotionButton*>([face] { return face->Grid(); });
  // Column 10 of set 0: the preview goes to the left box.
  const DWORD start = GetTickCount();
  // x = 305 falls in column (305 - 1) / 30 = 10. The start time is taken before this event, so the
  // time measured below cannot come out shorter than the real wait.
  Event(grid, UIEVENT_MOUSEMOVE, {10 * 30 + 5, 5});
  EXPECT_EQ(10, ui->Get<int>([grid] { return grid->Hover(); }));
  EXPECT_EQ(1, ui->Get<int>([grid] { return grid->PreviewState(); }));
  // Reads a pixel near the picture's left edge, about halfway down the left box, where that box's
  // frame runs.
  EXPECT_EQ(RGB(0, 138, 255), ui->Get<COLORREF>([grid] { return GetPixel(grid->ShownPicture(), 2, 45); }));
  // The stored delays are tenths of a second, taken as milliseconds: the
  // next frame comes after 200 ms, never sooner.
  EXPECT_TRUE(ui->WaitFor([grid] { return grid->Frame() == 1; }));
  EXPECT_GE(GetTickCount() - start, 200u);
  // Leaving must both hide the preview and set the animation back to its first frame.
  Event(grid, UIEVENT_MOUSELEAVE);
  EXPECT_EQ(0, ui->Get<int>([grid] { return grid->PreviewState(); }));
  EXPECT_EQ(0, ui->Get<int>([grid] { return grid->Frame(); }));
}

}  // namespace
