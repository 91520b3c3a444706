// Show-html and plain text drawn headless: styles, colours, links, breaks,
// spacing, offsets, fonts by index, wrapping and ellipsis.
#include <gtest/gtest.h>

#include <trostel/UIlib.h>

#include "../support/TestSupport.h"
#include "PaintCanvas.h"

using namespace Trostel;
using painttest::Canvas;
using painttest::SkinTree;

namespace {

constexpr unsigned kWhite = 0xFFFFFF;

// A manager with two fonts: 0 of 12 pixels, 1 of 24.
struct Fonts {
  CPaintManagerUI pm;
  Fonts() {
    // The default font has the same face and size as font 0, so text without a font tag can be
    // compared with measurements of GetFont(0).
    pm.SetDefaultFont(L"宋体", 12, false, false, false);
    pm.AddFont(L"宋体", 12, false, false, false);
    pm.AddFont(L"宋体", 24, false, false, false);
  }
  // Measures markup without looking at pixels: DT_CALCRECT makes the call write the needed size
  // back into rc. The small canvas just supplies a DC, and the default width of 1000 leaves short
  // strings room on one line.
  SIZE Size(const wchar_t* markup, int width = 1000, UINT style = DT_SINGLELINE) {
    RECT rc{0, 0, width, 1000};
    int links = 0;
    Canvas canvas(4, 4);
    CRenderEngine::DrawHtmlText(canvas.dc(), &pm, rc, markup, 0xFF000000, nullptr, nullptr, links, 0,
                                style | DT_CALCRECT);
    return SIZE{rc.right - rc.left, rc.bottom - rc.top};
  }
};

// The bounding box of the pixels of one colour (within a channel distance).
RECT InkOf(const Canvas& canvas, const RECT& area, unsigned rgb, int slack = 60) {
  // The box starts inside out. If no pixel matches, left stays INT_MAX and right INT_MIN, so
  // callers can test left < right or compare left with INT_MAX.
  RECT box{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      unsigned p = canvas.Pixel(x, y);
      bool near = true;
      // Each channel is compared separately. With red and a slack of 60, 0xFF3030 matches (48 off)
      // and 0xFF5050 does not (80 off). The slack lets in the softened edge pixels of glyphs.
      for (int shift : {0, 8, 16}) near = near && std::abs(int((p >> shift) & 0xFF) - int((rgb >> shift) & 0xFF)) <= slack;
      if (!near) continue;
      // The explicit LONG is needed because the box holds LONG and the loop counts in int, which
      // std::min cannot deduce to one type.
      box.left = std::min<LONG>(box.left, x);
      box.top = std::min<LONG>(box.top, y);
      // Right and bottom are exclusive: a single pixel at (5,7) gives the box 5,7,6,8, so right
      // minus left is the width in pixels.
      box.right = std::max<LONG>(box.right, x + 1);
      box.bottom = std::max<LONG>(box.bottom, y + 1);
    }
  }
  return box;
}

TEST(PaintText, MarkupSizes) {
  Fonts f;
  // Most sizes below are compared with this one, so the test does not depend on the exact metrics
  // of the installed font.
  const SIZE plain = f.Size(L"Hello");
  EXPECT_GT(plain.cx, 0);
  // The drawing layer's measurer agrees with what is drawn.
  CGdiTextMeasurer& gdi = CGdiTextMeasurer::Instance();
  EXPECT_EQ(gdi.MeasureText(f.pm.GetFont(0), L"Hello", -1).cx, plain.cx);
  EXPECT_EQ(gdi.LineHeight(f.pm.GetFont(0)), plain.cy);
  EXPECT_GT(f.Size(L"{b}Hello{/b}").cx, plain.cx);              // bold is wider
  EXPECT_EQ(f.Size(L"<b>Hello</b>").cx, f.Size(L"{b}Hello{/b}").cx);  // both bracket forms
  // A colour tag takes no room in the line.
  EXPECT_EQ(f.Size(L"{c #FFFF0000}Hello{/c}").cx, plain.cx);
  EXPECT_EQ(f.Size(L"<x 20>Hello").cx, plain.cx + 20);
  EXPECT_GT(f.Size(L"{q}Hello").cx, plain.cx);  // an unknown tag prints as text
  EXPECT_GT(f.Size(L"{b Hello").cx, plain.cx);  // so does an unclosed one
  // "{n}" starts a line, "{p n}" adds space above a paragraph, "{y n}" fixes the line height.
  EXPECT_EQ(f.Size(L"Hello{n}World").cy, 2 * plain.cy);
  // Both paragraphs ask for 5 pixels, but the total holds one gap: with lines of 16 pixels the
  // height is 37, not 42.
  EXPECT_EQ(f.Size(L"{p 5}Hello{/p}{p 5}World{/p}").cy, 2 * plain.cy + 5);
  // The fixed height replaces the font's own line height instead of adding to it.
  EXPECT_EQ(f.Size(L"{y 30}Hello{/y}").cy, 30);
  // Fonts by index.
  EXPECT_GT(f.Size(L"{f 1}Hello{/f}").cy, plain.cy);
  EXPECT_GT(f.Size(L"{f 1}Hello{/f}").cx, plain.cx);
  // Mis-nested tags and a bare "{c}" close do not throw.
  EXPECT_GT(f.Size(L"{b}{c #1E90FF}1.{/b}{/c} x {c #FF000000}y{c}").cx, 0);
  // Words wrap at the width when the text breaks lines.
  const SIZE wrapped = f.Size(L"one two three four five six", plain.cx * 2, DT_WORDBREAK);
  EXPECT_LE(wrapped.cx, plain.cx * 2);
  // The text has 27 characters and the width holds about two times "Hello", so it needs at least
  // three lines.
  EXPECT_GE(wrapped.cy, 3 * plain.cy);
  // So does Chinese text, between characters.
  EXPECT_GE(f.Size(L"客服工作台消息记录客服工作台", 60, DT_WORDBREAK).cy, 3 * plain.cy);
}

TEST(PaintText, ColoursAndLinksAreDrawnWhereTheyAreReported) {
  Fonts f;
  Canvas canvas(400, 40);
  RECT rc{10, 0, 400, 40};
  RECT links[4];
  CDuiString targets[4];
  // The count goes in as the capacity of both arrays and comes back as the number of links found.
  int count = 4;
  // Full block characters give solid areas of colour, so the ink boxes can be compared closely
  // with the link rectangles. The second link is written in braces and has its own colour inside.
  CRenderEngine::DrawHtmlText(canvas.dc(), &f.pm, rc, L"plain {c #FF0000}██{/c} <a http://x>██</a> {a y}{c #00FF00}██{/c}{/a}",
                              0xFF000000, links, targets, count, 0, DT_SINGLELINE | DT_VCENTER);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(targets[0], L"http://x");
  EXPECT_STREQ(targets[1], L"y");
  const RECT red = InkOf(canvas, canvas.rect(), 0xFF0000);
  const RECT blue = InkOf(canvas, canvas.rect(), 0x0000FF);
  const RECT green = InkOf(canvas, canvas.rect(), 0x00FF00);
  // An empty box would satisfy some of the comparisons below, so red and blue ink must be found
  // first.
  ASSERT_LT(red.left, red.right);
  ASSERT_LT(blue.left, blue.right);
  // Red before the first link, the link (default link colour) inside its rectangle, a coloured link keeps its colour.
  EXPECT_LT(red.right, links[0].left + 1);
  EXPECT_GE(blue.left, links[0].left);
  EXPECT_LE(blue.right, links[0].right);
  EXPECT_GE(green.left, links[1].left);
  EXPECT_LE(green.right, links[1].right);
  // The space between the two links belongs to neither rectangle.
  EXPECT_GT(links[1].left, links[0].right);
  // Vertically centred in the 40 pixels.
  EXPECT_GT(red.top, 5);
  // Text of 12 pixels centred in 40 leaves about 14 above and below; text set against the top or
  // bottom edge would break one of the two limits.
  EXPECT_LT(red.bottom, 35);
  // The hot link takes the hot colour.
  Canvas hot(400, 40);
  RECT rc2{10, 0, 400, 40};
  // The first call left 2 here, so the capacity has to be set again.
  count = 4;
  // The final 0 is the index of the hot link; the first drawing left this argument out.
  CRenderEngine::DrawHtmlText(hot.dc(), &f.pm, rc2, L"plain {c #FF0000}██{/c} <a http://x>██</a>", 0xFF000000, links,
                              targets, count, 0, DT_SINGLELINE | DT_VCENTER, 0);
  // INT_MAX means that no pixel near the normal link colour was found. The slack is small so that
  // the hot colour is not taken for plain blue.
  EXPECT_EQ(InkOf(hot, hot.rect(), 0x0000FF, 10).left, INT_MAX);
  // Canvas pixels are compared as 0xRRGGBB, so the alpha byte is masked off.
  const DWORD hotColor = CRenderEngine::kHotLinkColor & 0xFFFFFF;
  EXPECT_GE(InkOf(hot, hot.rect(), hotColor, 10).left, links[0].left);
}

TEST(PaintText, InlineImagesTakeTheirPlaceInTheLine) {
  testsupport::TempDir dir;
  painttest::SavePlainPicture(dir.file("dot.png"), 10, 10, 0xFFFF0000);
  // The resource path is static and outlasts this test's manager, so it is cleared again at the
  // end. The directory must exist as long as the picture may be loaded.
  CPaintManagerUI::SetResourcePath(platform::WindowsPath(dir.path() + "/").c_str());
  Fonts f;
  EXPECT_EQ(f.Size(L"ab{i dot.png}cd").cx, f.Size(L"abcd").cx + 10);
  // The dest size counts in place of the picture's own: 20 pixels are added here, 10 without it.
  EXPECT_EQ(f.Size(L"ab<i file='dot.png' dest='0,0,20,20'>cd").cx, f.Size(L"abcd").cx + 20);
  Canvas canvas(200, 40);
  RECT rc{0, 0, 200, 40};
  int links = 0;
  CRenderEngine::DrawHtmlText(canvas.dc(), &f.pm, rc, L"ab{i dot.png}cd", 0xFF000000, nullptr, nullptr, links, 0,
                              DT_SINGLELINE | DT_VCENTER);
  const RECT dot = InkOf(canvas, canvas.rect(), 0xFF0000, 10);
  // Without a dest the picture is drawn unscaled, 10 by 10.
  EXPECT_EQ(dot.right - dot.left, 10);
  EXPECT_EQ(dot.bottom - dot.top, 10);
  // The canvas is split at the picture's edges, so ink in both parts shows that text stands before
  // and after it.
  const RECT ab = InkOf(canvas, RECT{0, 0, dot.left, 40}, 0x000000, 100);
  const RECT cd = InkOf(canvas, RECT{dot.right, 0, 200, 40}, 0x000000, 100);
  EXPECT_LT(ab.left, ab.right);
  EXPECT_LT(cd.left, cd.right);
  CPaintManagerUI::SetResourcePath(L"");
}

TEST(PaintText, EachRunStartsWhereTheRunBeforeItEnds) {
  Fonts f;
  Canvas canvas(300, 40);
  RECT rc{0, 0, 300, 40};
  int links = 0;
  CRenderEngine::DrawHtmlText(canvas.dc(), &f.pm, rc, L"abc{c #FF0000}def{/c}<x 30>{c #0000FF}ghi{/c}", 0xFF000000,
                              nullptr, nullptr, links, 0, DT_SINGLELINE | DT_VCENTER);
  // Thin strokes may never reach the full colour, hence the wide slack of 100. The three colours
  // still stay apart, as they differ by 255 in at least one channel.
  const RECT black = InkOf(canvas, canvas.rect(), 0x000000, 100);
  const RECT red = InkOf(canvas, canvas.rect(), 0xFF0000, 100);
  const RECT blue = InkOf(canvas, canvas.rect(), 0x0000FF, 100);
  ASSERT_LT(black.left, black.right);
  ASSERT_LT(red.left, red.right);
  ASSERT_LT(blue.left, blue.right);
  // Ink may overlap by a pixel from edge smoothing, or stand up to 4 pixels apart because of the
  // blank space around glyphs.
  EXPECT_GE(red.left, black.right - 1);
  EXPECT_LE(red.left, black.right + 4);
  // The gap of 30 gets a similar tolerance: if the red ink ends at 50, the blue ink must start
  // between 78 and 84.
  EXPECT_GE(blue.left, red.right + 28);
  EXPECT_LE(blue.left, red.right + 34);
}

TEST(PaintText, EllipsisAndAlignmentStayInsideTheBox) {
  Fonts f;
  Canvas canvas(200, 60);
  CLabelUI label;
  // The label has no parent or window; the test sets its position and calls DoPaint itself.
  label.SetManager(&f.pm, nullptr, false);
  label.SetText(L"a long line of text that cannot fit in the box");
  label.SetAttribute(L"endellipsis", L"true");
  label.SetAttribute(L"textcolor", L"#FF000000");
  // The box is 100 pixels wide, x 10 to 110, on a canvas of 200, so text running past either side
  // would show up.
  label.SetPos(RECT{10, 10, 110, 30}, false);
  label.DoPaint(canvas.dc(), canvas.rect());
  const RECT ink = InkOf(canvas, canvas.rect(), 0x000000, 100);
  EXPECT_GE(ink.left, 10);
  EXPECT_LE(ink.right, 110);
  EXPECT_GT(ink.right, 95);  // the dots reach the end
  // So does show-html cut with dots.
  Canvas cut(200, 60);
  // The same label is used on, so the box, colour and ellipsis setting carry over. A new canvas
  // keeps the earlier ink out of the measurement.
  label.SetShowHtml(true);
  label.SetText(L"{b}a long line{/b} of text that cannot fit in the box");
  label.DoPaint(cut.dc(), cut.rect());
  const RECT dots = InkOf(cut, cut.rect(), 0x000000, 100);
  EXPECT_GE(dots.left, 10);
  EXPECT_LE(dots.right, 110);
  EXPECT_GT(dots.right, 95);
  // Right-aligned show-html ends at the right edge.
  Canvas right(200, 60);
  label.SetText(L"{b}ab{/b}");
  label.SetAttribute(L"align", L"right");
  label.DoPaint(right.dc(), right.rect());
  const RECT ab = InkOf(right, right.rect(), 0x000000, 100);
  // Two letters are far narrower than the box, so starting beyond 80 rules out left and centred
  // text.
  EXPECT_GT(ab.left, 80);
  EXPECT_LE(ab.right, 110);
  // Up to 5 pixels may stay blank at the right edge, as a glyph need not fill its whole advance.
  EXPECT_GE(ab.right, 105);
}

TEST(PaintText, TextControlsNotifyTheLinkUnderTheMouseAsDrawn) {
  SkinTree t(LR"(<Window size="300,40"><HorizontalLayout bkcolor="#FFFFFFFF">
      <Text name="t" showhtml="true" text="see {a first}one{/a} and {a second}two{/a}" />
    </HorizontalLayout></Window>)",
             {300, 40});
  auto* text = t.Find<CTextUI>(L"t");
  Canvas canvas(300, 40);
  // Painting comes first, because the mouse positions below are taken from the link rectangles as
  // drawn.
  t.Paint(canvas);
  const RECT second = text->GetLinkRect(1);
  // An empty rectangle would give no point inside the link to aim at.
  ASSERT_LT(second.left, second.right);
  EXPECT_GT(second.left, text->GetLinkRect(0).right);
  std::vector<WPARAM> clicked;
  struct Catch : INotifyUI {
    std::vector<WPARAM>* out;
    void Notify(TNotifyUI& msg) override {
      // Other notifications are ignored; for a link, wParam carries its index from zero.
      if (msg.sType == DUI_MSGTYPE_LINK) out->push_back(msg.wParam);
    }
  } catcher;
  catcher.out = &clicked;
  t.pm.AddNotifier(&catcher);
  TEventUI event;
  // The centre of the second link. The event object is used again below with the same point and
  // another type.
  event.ptMouse = POINT{(second.left + second.right) / 2, (second.top + second.bottom) / 2};
  event.Type = UIEVENT_MOUSEMOVE;
  text->Event(event);
  // The move alone makes the link hot; the notification is expected once the button is released.
  EXPECT_EQ(text->GetHotLink(), 1);
  event.Type = UIEVENT_BUTTONUP;
  text->Event(event);
  // One release must give exactly one notification, and this check also guards the access to
  // clicked[0].
  ASSERT_EQ(clicked.size(), 1u);
  EXPECT_EQ(clicked[0], 1u);
  EXPECT_STREQ(text->GetLinkContent(1), L"second");
  event.Type = UIEVENT_MOUSELEAVE;
  text->Event(event);
  // -1 stands for no hot link, since 0 is the first link.
  EXPECT_EQ(text->GetHotLink(), -1);
  // The catcher is destroyed before the tree, so the manager must drop its pointer first.
  t.pm.RemoveNotifier(&catcher);
}

}  // namespace
