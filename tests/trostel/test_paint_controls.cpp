// Controls drawn headless: state images and colours of buttons and options,
// progress bars, gradients, focus borders and round corners.
#include <gtest/gtest.h>

#include <trostel/UIlib.h>

#include "../support/TestSupport.h"
#include "PaintCanvas.h"

using namespace Trostel;
using painttest::Canvas;
using painttest::SkinTree;

namespace {

constexpr unsigned kWhite = 0xFFFFFF;

// Supplies one plain picture per control state from a temporary folder. The resource path is
// static and so outlives a test, which is why TearDown empties it again.
class PaintControls : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each picture is a single opaque colour, so one pixel tells which image was drawn, however it
    // was stretched.
    const std::pair<const char*, uint32_t> pictures[] = {
        {"n.png", 0xFFFF0000}, {"h.png", 0xFF00FF00}, {"p.png", 0xFF0000FF}, {"d.png", 0xFF808080},
        {"f.png", 0xFFFF00FF}, {"s.png", 0xFFFFFF00}, {"sh.png", 0xFF00FFFF}, {"fore.png", 0xFF000000}};
    for (const auto& picture : pictures) painttest::SavePlainPicture(m_dir.file(picture.first), 10, 10, picture.second);
    CPaintManagerUI::SetResourcePath(platform::WindowsPath(m_dir.path() + "/").c_str());
  }
  void TearDown() override { CPaintManagerUI::SetResourcePath(L""); }

  // Hands the event straight to the control without hit testing, so the control receives it
  // wherever ptMouse lies.
  static void Send(CControlUI* control, int type, POINT pt = {0, 0}) {
    TEventUI event;
    event.Type = type;
    event.pSender = control;
    event.ptMouse = pt;
    control->Event(event);
  }

  testsupport::TempDir m_dir;
};

TEST_F(PaintControls, ButtonsAndOptionsShowTheirStateImages) {
  // The three controls stand side by side, 40 pixels wide each: x 0 to 39, 40 to 79 and 80 to 119.
  // The samples at x 20, 60 and 100 are their middles, and 150 is bare background.
  SkinTree t(LR"(<Window size="200,100"><HorizontalLayout bkcolor="#FFFFFFFF">
      <Button name="b" width="40" height="40" normalimage="n.png" hotimage="h.png" pushedimage="p.png"
              focusedimage="f.png" disabledimage="d.png" foreimage="file='fore.png' dest='0,0,5,5'" />
      <Option name="o" width="40" height="40" normalimage="n.png" hotimage="h.png" selectedimage="s.png"
              selectedhotimage="sh.png" />
      <Button name="bare" width="40" height="40" normalimage="n.png" hotimage="missing.png" />
    </HorizontalLayout></Window>)",
             {200, 100});
  auto* b = t.Find<CButtonUI>(L"b");
  auto* o = t.Find<COptionUI>(L"o");
  auto* bare = t.Find<CButtonUI>(L"bare");
  // The steps build on each other, so their order matters. "pushed" needs the hover of the step
  // before, and the release at (500, 500) falls outside the button, which stays hot because no
  // mouse leave has been sent yet.
  struct Step {
    const char* what;
    std::function<void()> act;
    unsigned button, option, fallback;
  } steps[] = {
      {"normal", [] {}, 0xFF0000, 0xFF0000, 0xFF0000},
      {"hot", [&] { Send(b, UIEVENT_MOUSEENTER); Send(o, UIEVENT_MOUSEENTER); Send(bare, UIEVENT_MOUSEENTER); },
       0x00FF00, 0x00FF00, 0xFF0000},  // a hot image that does not load falls back to the normal one
      {"pushed", [&] { Send(b, UIEVENT_BUTTONDOWN, POINT{20, 20}); }, 0x0000FF, 0x00FF00, 0xFF0000},
      {"selected and hot", [&] { Send(b, UIEVENT_BUTTONUP, POINT{500, 500}); o->Selected(true); }, 0x00FF00,
       0x00FFFF, 0xFF0000},
      {"selected", [&] { Send(b, UIEVENT_MOUSELEAVE); Send(o, UIEVENT_MOUSELEAVE); }, 0xFF0000, 0xFFFF00,
       0xFF0000},
      {"focused", [&] { Send(b, UIEVENT_SETFOCUS); }, 0xFF00FF, 0xFFFF00, 0xFF0000},
      {"disabled", [&] { b->SetEnabled(false); }, 0x808080, 0xFFFF00, 0xFF0000},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    // A new canvas for each step, so nothing drawn for an earlier state can be taken for this one.
    Canvas canvas(200, 100);
    t.Paint(canvas);
    // The middle of the button also lies outside the 5 x 5 fore image in its corner, which would
    // otherwise hide the state colour.
    EXPECT_EQ(canvas.Pixel(20, 20), step.button);
    EXPECT_EQ(canvas.Pixel(60, 20), step.option);
    EXPECT_EQ(canvas.Pixel(100, 20), step.fallback);
    EXPECT_EQ(canvas.Pixel(2, 2), 0x000000u);  // the fore image over every state
    EXPECT_EQ(canvas.Pixel(150, 20), kWhite);
  }
}

TEST_F(PaintControls, StateTextColours) {
  // The text is made of full blocks, so most of its pixels carry the pure text colour and the
  // blended ones at the edges stay in the minority.
  SkinTree t(LR"(<Window size="200,40"><HorizontalLayout bkcolor="#FFFFFFFF">
      <Button name="b" width="100" text="████" font="0" textcolor="#FF0000FF" hottextcolor="#FF00FF00"
              pushedtextcolor="#FFFF0000" disabledtextcolor="#FF808080" />
      <Option name="o" width="100" text="████" textcolor="#FF0000FF" selectedtextcolor="#FFFF00FF" />
    </HorizontalLayout></Window>)",
             {200, 40});
  auto* b = t.Find<CButtonUI>(L"b");
  auto* o = t.Find<COptionUI>(L"o");
  // The most frequent colour other than white in a control's area.
  auto inkOf = [&](const RECT& rc) {
    // Paints afresh on each call, so the result follows the state the controls have at that
    // moment.
    Canvas canvas(200, 40);
    t.Paint(canvas);
    std::map<unsigned, int> counts;
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x)
        if (canvas.Pixel(x, y) != kWhite) ++counts[canvas.Pixel(x, y)];
    // Stays white when the area holds no ink at all, which then fails every comparison below,
    // since no state uses white text.
    unsigned best = kWhite;
    int most = 0;
    for (const auto& entry : counts)
      if (entry.second > most) best = entry.first, most = entry.second;
    return best;
  };
  EXPECT_EQ(inkOf(b->GetPos()), 0x0000FFu);
  Send(b, UIEVENT_MOUSEENTER);
  EXPECT_EQ(inkOf(b->GetPos()), 0x00FF00u);
  Send(b, UIEVENT_BUTTONDOWN, POINT{50, 20});
  EXPECT_EQ(inkOf(b->GetPos()), 0xFF0000u);
  // The button is released before it is disabled, so the grey that follows is checked without a
  // press still pending.
  Send(b, UIEVENT_BUTTONUP, POINT{50, 20});
  b->SetEnabled(false);
  EXPECT_EQ(inkOf(b->GetPos()), 0x808080u);
  EXPECT_EQ(inkOf(o->GetPos()), 0x0000FFu);
  o->Selected(true);
  EXPECT_EQ(inkOf(o->GetPos()), 0xFF00FFu);
}

TEST_F(PaintControls, APasswordIsNeverDrawnAsTyped) {
  // Both fields have the same text, size and colour and differ only in the password attribute, so
  // any difference in their pixels comes from the masking.
  SkinTree t(LR"(<Window size="200,60"><VerticalLayout bkcolor="#FFFFFFFF">
      <Edit name="plain" height="30" text="iiiiiiii" textcolor="#FF000000" />
      <Edit name="secret" height="30" password="true" text="iiiiiiii" textcolor="#FF000000" />
    </VerticalLayout></Window>)",
             {200, 60});
  Canvas canvas(200, 60);
  t.Paint(canvas);
  // Both rows show ink, but the masked row never shows the letters' shapes.
  EXPECT_GT(canvas.CountNot(RECT{0, 0, 200, 30}, kWhite), 0);
  EXPECT_GT(canvas.CountNot(RECT{0, 30, 200, 60}, kWhite), 0);
  int differing = 0;
  // Each pixel is compared with the one 30 rows lower, the same spot in the second field. Drawn as
  // typed, the two would match, so a clear number of differences is asked for and not just one.
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 200; ++x) differing += canvas.Pixel(x, y) != canvas.Pixel(x, y + 30);
  EXPECT_GT(differing, 20);
}

TEST_F(PaintControls, ProgressShowsItsShareOfTheBar) {
  // The first bar has a range of 0 to 200, so its value 50 is a quarter and fills x 0 to 49. A bar
  // that ignored max and took 50 as a percentage would fill half.
  SkinTree t(LR"(<Window size="200,200"><VerticalLayout bkcolor="#FFFFFFFF">
      <Progress name="h" height="20" foreimage="fore.png" min="0" max="200" value="50" />
      <HorizontalLayout height="100"><Progress name="v" width="20" hor="false" foreimage="fore.png" value="30" /></HorizontalLayout>
    </VerticalLayout></Window>)",
             {200, 200});
  Canvas canvas(200, 200);
  t.Paint(canvas);
  // A quarter of 200 pixels from the left.
  EXPECT_EQ(canvas.Pixel(0, 10), 0x000000u);
  EXPECT_EQ(canvas.Pixel(49, 10), 0x000000u);
  EXPECT_EQ(canvas.Pixel(50, 10), kWhite);
  // 30 of 100 pixels from the bottom.
  EXPECT_EQ(canvas.Pixel(10, 20 + 69), kWhite);
  // The upright bar starts at y 20, below the first one, and is 100 high. It fills from its lower
  // end, so the 30 filled pixels are y 90 to 119 and the one at 89 is still white.
  EXPECT_EQ(canvas.Pixel(10, 20 + 70), 0x000000u);
  EXPECT_EQ(canvas.Pixel(10, 20 + 99), 0x000000u);
  // At the minimum nothing may be drawn, not even a sliver of the fore image.
  t.Find<CProgressUI>(L"h")->SetValue(0);
  Canvas empty(200, 200);
  t.Paint(empty);
  EXPECT_EQ(empty.CountNot(RECT{0, 0, 200, 20}, kWhite), 0);
}

TEST_F(PaintControls, GradientsBordersAndRoundCorners) {
  SkinTree t(LR"(<Window size="200,100"><HorizontalLayout bkcolor="#FFFFFFFF">
      <Control name="g" width="50" bkcolor="#FF000000" bkcolor2="#FFFFFFFF" />
      <Control name="g3" width="50" bkcolor="#FF000000" bkcolor2="#FFFFFFFF" bkcolor3="#FF000000" />
      <Button name="r" width="50" bkcolor="#FFFF0000" borderround="20,20" bordersize="1" bordercolor="#FF0000FF"
              focusbordercolor="#FF00FF00" />
    </HorizontalLayout></Window>)",
             {200, 100});
  Canvas canvas(200, 100);
  t.Paint(canvas);
  // The gradients run between black and white, so the lowest byte alone gives the brightness.
  // Limits are used in place of exact values because the first and last rows need not reach the
  // pure end colours.
  EXPECT_LT(canvas.Pixel(25, 0) & 0xFF, 4u);
  EXPECT_GT(canvas.Pixel(25, 99) & 0xFF, 250u);
  EXPECT_GT(canvas.Pixel(75, 50) & 0xFF, 245u);  // the middle colour halfway down
  EXPECT_LT(canvas.Pixel(75, 99) & 0xFF, 8u);
  // Round corners leave the corner white and the straight edge blue.
  EXPECT_EQ(canvas.Pixel(100, 0), kWhite);
  // Halfway down the left edge is clear of the rounded corners, so x 100 is the one-pixel border
  // itself, while x 125 is the red face inside.
  EXPECT_EQ(canvas.Pixel(100, 50), 0x0000FFu);
  EXPECT_EQ(canvas.Pixel(125, 50), 0xFF0000u);
  TEventUI focus;
  focus.Type = UIEVENT_SETFOCUS;
  t.Find(L"r")->Event(focus);
  Canvas focused(200, 100);
  t.Paint(focused);
  // The same border pixel as before the focus event: only its colour has changed, from the border
  // colour to the focus colour.
  EXPECT_EQ(focused.Pixel(100, 50), 0x00FF00u);
}

}  // namespace
