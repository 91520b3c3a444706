// Strings, rectangles, colours, image strings and the label mark-up.
#include <gtest/gtest.h>

#include <trostel/UIlib.h>

using namespace Trostel;

TEST(DuiString, FormatReadsPercentSAsWideString) {
  CDuiString s;
  // In a wide format %s takes a wide string and %S a narrow one. The width in %5.2f pads 3.14 to
  // five characters, hence the two spaces before it in the expected text.
  s.Format(L"<b>%s</b>(%s) %d %c %S %5.2f%%", L"名字", L"remark", 42, L'字', "narrow", 3.14159);
  EXPECT_STREQ(s, L"<b>名字</b>(remark) 42 字 narrow  3.14%");
  // Long results grow the buffer.
  std::wstring big(5000, L'x');
  s.Format(L"[%s]", big.c_str());
  // 5000 characters and the two brackets.
  EXPECT_EQ(s.GetLength(), 5002);
}

TEST(DuiString, EditingOperations) {
  CDuiString s(L"Hello World");
  EXPECT_EQ(s.Find(L"World"), 6);
  EXPECT_EQ(s.Find(L'z'), -1);
  // A start beyond the 11 characters finds nothing instead of reading past the end.
  EXPECT_EQ(s.Find(L'o', 20), -1);
  EXPECT_EQ(s.ReverseFind(L'o'), 7);
  EXPECT_STREQ(s.Left(5), L"Hello");
  EXPECT_STREQ(s.Mid(6), L"World");
  // A negative start counts as 0, and a count beyond the end is cut to what is there.
  EXPECT_STREQ(s.Mid(-3, 100), L"Hello World");
  EXPECT_STREQ(s.Right(3), L"rld");
  EXPECT_STREQ(s.Right(50), L"Hello World");
  EXPECT_EQ(s.CompareNoCase(L"hello world"), 0);
  EXPECT_EQ(s.Replace(L"o", L"oo"), 2);  // replaced text is not searched again
  EXPECT_STREQ(s, L"Helloo Woorld");
  CDuiString nulls(static_cast<LPCTSTR>(nullptr));
  EXPECT_TRUE(nulls.IsEmpty());
  EXPECT_STREQ(CDuiString(L"abcdef", 3), L"abc");
}

TEST(DuiRect, GeometryHelpers) {
  CDuiRect rc(10, 20, 110, 70);
  EXPECT_EQ(rc.GetWidth(), 100);
  EXPECT_EQ(rc.GetHeight(), 50);
  EXPECT_TRUE(rc.Contains({10, 20}));
  EXPECT_FALSE(rc.Contains({110, 20}));  // right and bottom are outside
  rc.Join(RECT{0, 0, 5, 5});
  EXPECT_EQ(rc.left, 0);
  // Moves the rectangle to the origin and keeps its size. After the join it spans 0,0 to 110,70,
  // so the right edge stays at 110.
  rc.ResetOffset();
  EXPECT_EQ(rc.right, 110);
  CDuiRect cut;
  // The two rectangles share just the corner point 10,10. As right and bottom lie outside, they
  // have no area in common, and the result is emptied.
  EXPECT_FALSE(cut.Intersect(RECT{0, 0, 10, 10}, RECT{10, 10, 20, 20}));
  EXPECT_TRUE(cut.IsNull());
}

// Six digits get full opacity, so #1E90FF reads as 0xFF1E90FF, while eight digits bring their own
// alpha. Other lengths and digits that are not hexadecimal are refused.
TEST(Colors, ParseForms) {
  struct Case {
    const wchar_t* text;
    bool ok;
    DWORD value;
  } cases[] = {
      {L"#FF1E90FF", true, 0xFF1E90FF}, {L"0xff378ece", true, 0xFF378ECE}, {L"#00000000", true, 0},
      {L"#1E90FF", true, 0xFF1E90FF},   {L"#FFFFFF", true, 0xFFFFFFFF},    {L"red", false, 0},
      {L"#12345", false, 0},            {L"#123456789", false, 0},        {L"#GG000000", false, 0},
      {L"", false, 0},
  };
  for (const auto& c : cases) {
    // The preset differs from every expected value, so a parse that reports success without
    // writing a colour is caught.
    DWORD value = 0x12345678;
    EXPECT_EQ(ParseColor(c.text, &value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(DrawInfo, ImageStrings) {
  TDrawInfo info;
  ASSERT_TRUE(info.Parse(L"file='sys_check_btn.png' source='12,0,24,12' dest='0,3,12,15' corner='5,5,5,5' mask='#FFFF00FF'"));
  EXPECT_STREQ(info.sFile, L"sys_check_btn.png");
  EXPECT_EQ(info.rcSource.left, 12);
  EXPECT_EQ(info.rcDest.bottom, 15);
  EXPECT_EQ(info.rcCorner.top, 5);
  EXPECT_EQ(info.dwMask, 0xFFFF00FFu);
  // A string without any key is taken as the file name as a whole. The same object is parsed
  // again, so the new name has to replace the old one.
  ASSERT_TRUE(info.Parse(L"bg14.png"));
  EXPECT_STREQ(info.sFile, L"bg14.png");
  EXPECT_FALSE(info.Parse(L"file='unterminated"));
  EXPECT_FALSE(info.Parse(L""));
  EXPECT_FALSE(info.Parse(L"dest='0,0,1,1'"));  // no file
}

namespace {
// Writes the parsed items as one line of text, so that a whole parse can be compared at once. The
// style stands in brackets before each text run, with its letters in the order b, i, u, c, a.
std::wstring Describe(const THtmlText& html) {
  std::wstring out;
  for (const auto& item : html.items) {
    switch (item.kind) {
      case THtmlItem::Text:
        out += L"[";
        if (item.style.bold) out += L"b";
        if (item.style.italic) out += L"i";
        if (item.style.underline) out += L"u";
        // The alpha byte is masked off and the rest printed in decimal: 0x1E90FF becomes c2003199.
        if (item.style.hasColor) out += L"c" + std::to_wstring(item.style.color & 0xFFFFFF);
        // A link is an index counted from 0, and a negative one means that the text is no link.
        if (item.style.link >= 0) out += L"a" + std::to_wstring(item.style.link);
        out += L"]" + item.text;
        break;
      case THtmlItem::Image: out += L"{img " + item.text + L"}"; break;
      case THtmlItem::NewLine: out += L"{n}"; break;
      case THtmlItem::Offset: out += L"{x" + std::to_wstring(item.offset) + L"}"; break;
    }
  }
  return out;
}
}  // namespace

// The closing {/p} gives a line break even when no paragraph was open, whereas a stray </b> or
// </c> gives nothing. The {y 22} tag leaves no item behind, only a new text run after it.
TEST(ShowHtml, MarkUpForms) {
  struct Case {
    const wchar_t* markup;
    const wchar_t* expected;
  } cases[] = {
      {L"<b>name</b>(remark)", L"[b]name[](remark)"},
      // Both bracket forms in one string.
      {L"{b}a{/b}<i>b</i>", L"[b]a[i]b"},
      // Wrong nesting: each tag kind closes on its own.
      {L"{b}{c #1E90FF}7.{/b}x{/c}y", L"[bc2003199]7.[c2003199]x[]y"},
      // A bare {c} ends the colour.
      {L"{c #FF3030}red{c}plain", L"[c16724016]red[]plain"},
      {L"<i msg_number.png><x -35><b><c #FFFFFF>3条</c></b>",
       L"{img msg_number.png}{x-35}[bc16777215]3条"},
      {L"{p 5}head{n}{b}body{/b}{/p}tail", L"[]head{n}[b]body{n}[]tail"},
      {L"部    门：{y 22}dept{/y}", L"[]部    门：[]dept"},
      {L"{a http://x/}link{/a} after", L"[a0]link[] after"},
      // Broken or unknown tags print as text.
      {L"a <b unclosed", L"[]a <b unclosed"},
      {L"{zz}x{/zz}", L"[]{zz}x{/zz}"},
      {L"<c notacolor>x</c>", L"[]<c notacolor>x"},
      {L"<x abc>", L"[]<x abc>"},
      {L"1 < 2 and {3}", L"[]1 < 2 and {3}"},
      {L"</b></c>{/p}", L"{n}"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(ParseShowHtml(c.markup)), c.expected) << c.markup;
}

TEST(ShowHtml, LabelShowsTagsOnlyWithMarkUpOn) {
  CLabelUI label;
  label.SetText(L"<b>%s</b>{c #1E90FF}x{/c}");
  // Without mark-up the text is shown as it was set. The tags stay in the stored text, so
  // switching mark-up on later needs no new SetText.
  EXPECT_STREQ(label.GetShownText(), L"<b>%s</b>{c #1E90FF}x{/c}");
  label.SetShowHtml(true);
  EXPECT_STREQ(label.GetShownText(), L"%sx");
}

TEST(ShowHtml, MeasuredWidthCountsOffsetsAndFonts) {
  TFontInfo font;
  font.iSize = 12;
  // 4 narrow characters at 6 pixels, two wide at 12, an offset of 10.
  SIZE size = MeasureShowHtml(ParseShowHtml(L"<b>abcd</b><x 10>中文"), &font);
  // 24 for the letters, 10 for the offset and 24 for the wide characters make 58.
  EXPECT_EQ(size.cx, 4 * 6 + 10 + 2 * 12);
  EXPECT_EQ(size.cy, 16);
  size = MeasureShowHtml(ParseShowHtml(L"ab{n}abcd"), &font);
  // The widest line counts: 12 for the first and 24 for the second. The height adds up instead,
  // two lines of 16.
  EXPECT_EQ(size.cx, 24);
  EXPECT_EQ(size.cy, 32);
}

TEST(Receiver, BroadcastReachesEveryReceiverUntilItLeaves) {
  struct Counter : ReceiverImpl<int, int> {
    int sum = 0;
    int Receive(int value) override {
      sum += value;
      return 0;
    }
  };
  // Declared before the receivers, so it is destroyed after them and is still there when they
  // leave it.
  ObserverImpl<int, int> observer;
  Counter a;
  {
    Counter b;
    observer.AddReceiver(&a);
    observer.AddReceiver(&b);
    observer.AddReceiver(&a);  // once only
    observer.Broadcast(2);
    EXPECT_EQ(b.sum, 2);
  }
  // b left on destruction.
  observer.Broadcast(3);
  // 2 from the first broadcast and 3 from the second. Had the repeated AddReceiver counted, the
  // sum would be 10.
  EXPECT_EQ(a.sum, 5);
}
