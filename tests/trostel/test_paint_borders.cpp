// Borders given per side ("left,top,right,bottom"), as skins draw separator
// lines, against the all-round size; in the border colour or, focused, in
// the focus colour.
#include <gtest/gtest.h>

#include <string>

#include <trostel/UIlib.h>

#include "PaintCanvas.h"

using namespace Trostel;
using painttest::Canvas;
using painttest::SkinTree;

namespace {

// Colours without alpha, as Canvas::Pixel is compared. They must agree with the colours written
// out in Skin().
constexpr unsigned kBorder = 0x0000FF;
constexpr unsigned kFocus = 0x00C000;
constexpr unsigned kFace = 0xF0F0F0;

// The control sits at (10, 10) and is 40 x 30.
constexpr RECT kControl{10, 10, 50, 40};

// Whether (x, y) lies in the border the four widths make.
bool InBorder(const RECT& sides, int x, int y) {
  if (x < kControl.left || x >= kControl.right || y < kControl.top || y >= kControl.bottom) return false;
  return x < kControl.left + sides.left || x >= kControl.right - sides.right || y < kControl.top + sides.top ||
         y >= kControl.bottom - sides.bottom;
}

std::wstring Skin(const wchar_t* size) {
  return std::wstring(LR"(<Window size="60,50"><VerticalLayout bkcolor="#FFFFFFFF" inset="10,10,10,10">)") +
         LR"(<Button name="b" width="40" height="30" bkcolor="#FFF0F0F0" bordercolor="#FF0000FF" )" +
         LR"(focusbordercolor="#FF00C000" bordersize=")" + size + LR"(" /></VerticalLayout></Window>)";
}

TEST(PaintBorders, EachSideAloneAndAllFourAsTheirWidthsSay) {
  const struct {
    const wchar_t* size;
    RECT sides;
  } cases[] = {
      {L"1,0,0,0", {1, 0, 0, 0}}, {L"0,1,0,0", {0, 1, 0, 0}}, {L"0,0,1,0", {0, 0, 1, 0}},
      {L"0,0,0,1", {0, 0, 0, 1}}, {L"2,3,4,5", {2, 3, 4, 5}}, {L"0,0,0,0", {0, 0, 0, 0}},
      {L"2", {2, 2, 2, 2}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "bordersize=\"" << std::string(c.size, c.size + wcslen(c.size)) << "\"");
    SkinTree t(Skin(c.size).c_str(), {60, 50});
    ASSERT_NE(t.root, nullptr);
    // The unfocused state must come first, since the focus given to the button is not taken away
    // again within the same tree.
    for (bool focused : {false, true}) {
      if (focused) {
        TEventUI focus;
        focus.Type = UIEVENT_SETFOCUS;
        t.Find(L"b")->Event(focus);
      }
      Canvas canvas(60, 50);
      t.Paint(canvas);
      int wrong = 0;
      for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x) {
          const bool inside = x >= kControl.left && x < kControl.right && y >= kControl.top && y < kControl.bottom;
          // The border is asked first because it lies inside the control's rectangle and covers
          // the face. What is outside the control is the white of the layout.
          const unsigned want = InBorder(c.sides, x, y) ? (focused ? kFocus : kBorder) : inside ? kFace : 0xFFFFFFu;
          if (canvas.Pixel(x, y) != want && wrong++ < 3)
            ADD_FAILURE() << (focused ? "focused: " : "") << "pixel " << x << "," << y << " is " << std::hex
                          << canvas.Pixel(x, y) << ", not " << want;
        }
      EXPECT_EQ(wrong, 0) << (focused ? "focused" : "not focused");
    }
  }
}

TEST(PaintBorders, TheLastSizeGivenHolds) {
  SkinTree t(Skin(L"0,0,0,1").c_str(), {60, 50});
  CControlUI* b = t.Find(L"b");
  // Either setter cancels the other: the all-round size clears the side widths from the skin, and
  // side widths given later set the all-round size back to 0.
  b->SetBorderSize(3);
  EXPECT_EQ(b->GetBorderSides().bottom, 0);
  Canvas all(60, 50);
  t.Paint(all);
  // The innermost pixel of a left border three wide. At y 20 it is clear of the top and bottom
  // borders, so only the left side can colour it.
  EXPECT_EQ(all.Pixel(kControl.left + 2, 20), kBorder);
  b->SetBorderSize(RECT{0, 1, 0, 0});
  EXPECT_EQ(b->GetBorderSize(), 0);
  Canvas top(60, 50);
  t.Paint(top);
  EXPECT_EQ(top.Pixel(kControl.left, 20), kFace);
  EXPECT_EQ(top.Pixel(20, kControl.top), kBorder);
}

}  // namespace
