// Fonts and text: the height sign rule, the Chinese faces served by the CJK
// fonts, measuring that agrees between DrawTextW and GetTextExtentPoint32W
// for Chinese, mixed and emoji strings, and where the text lands.
#include <cairo.h>
#include <pango/pangocairo.h>

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "DisplayInternal.h"
#include "windows.h"

namespace {

struct Canvas {
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap;
  HGDIOBJ old;
  int width, height;
  Canvas(int w = 200, int h = 60) : bitmap(CreateCompatibleBitmap(dc, w, h)), old(SelectObject(dc, bitmap)), width(w), height(h) {
    const RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
  // The box around every pixel that is not white.
  RECT Ink() {
    RECT box{width, height, 0, 0};
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        if (GetPixel(dc, x, y) != RGB(255, 255, 255)) {
          box.left = std::min<LONG>(box.left, x);
          box.top = std::min<LONG>(box.top, y);
          box.right = std::max<LONG>(box.right, x + 1);
          box.bottom = std::max<LONG>(box.bottom, y + 1);
        }
    return box;
  }
};

struct Font {
  HFONT handle;
  explicit Font(int height, const wchar_t* face = L"宋体", int weight = FW_NORMAL)
      : handle(CreateFontW(height, 0, 0, 0, weight, 0, 0, 0, GB2312_CHARSET, 0, 0, 0, 0, face)) {}
  ~Font() { DeleteObject(handle); }
};

TEST(GdiText, HeightSignRule) {
  Canvas canvas;
  for (const wchar_t* face : {L"宋体", L"微软雅黑", L"黑体"}) {
    SCOPED_TRACE(std::to_wstring(reinterpret_cast<uintptr_t>(face)));
    for (int size : {12, 16, 24}) {
      TEXTMETRICW character{}, cell{};
      {
        Font font(-size, face);
        HGDIOBJ old = SelectObject(canvas.dc, font.handle);
        ASSERT_TRUE(GetTextMetricsW(canvas.dc, &character));
        SelectObject(canvas.dc, old);
      }
      {
        Font font(size, face);
        HGDIOBJ old = SelectObject(canvas.dc, font.handle);
        ASSERT_TRUE(GetTextMetricsW(canvas.dc, &cell));
        SelectObject(canvas.dc, old);
      }
      // Negative: the character is `size` high and the cell is taller.
      EXPECT_EQ(character.tmHeight - character.tmInternalLeading, size);
      EXPECT_GT(character.tmHeight, size);
      EXPECT_EQ(character.tmHeight, character.tmAscent + character.tmDescent);
      // Positive: the cell is `size` high.
      EXPECT_EQ(cell.tmHeight, size);
      EXPECT_LT(cell.tmHeight - cell.tmInternalLeading, size);
    }
  }
}

// The faces the program names come out of the CJK fonts: its window faces
// sans, the book styles serif.
TEST(GdiText, ChineseFacesMapToCjkFonts) {
  Canvas canvas;
  TEXTMETRICW tm;
  GetTextMetricsW(canvas.dc, &tm);  // the layer's text set-up comes first
  struct { const char* face; const char* family; } table[] = {
      {"宋体", "Noto Sans CJK SC"},  {"SimSun", "Noto Sans CJK SC"},   {"新宋体", "Noto Sans CJK SC"},
      {"黑体", "Noto Sans CJK SC"},  {"微软雅黑", "Noto Sans CJK SC"}, {"幼圆", "Noto Sans CJK SC"},
      {"楷体", "Noto Serif CJK SC"}, {"仿宋", "Noto Serif CJK SC"},   {"隶书", "Noto Serif CJK SC"},
  };
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  for (const auto& row : table) {
    SCOPED_TRACE(row.face);
    PangoFontDescription* desc = pango_font_description_from_string((std::string(row.face) + " 12px").c_str());
    PangoFont* font = pango_font_map_load_font(map, context, desc);
    ASSERT_NE(font, nullptr);
    PangoFontDescription* loaded = pango_font_describe(font);
    EXPECT_STREQ(pango_font_description_get_family(loaded), row.family);
    pango_font_description_free(loaded);
    g_object_unref(font);
    pango_font_description_free(desc);
  }
  g_object_unref(context);
}

TEST(GdiText, DrawTextMeasuresAsGetTextExtent) {
  Canvas canvas;
  const wchar_t* texts[] = {L"你好，世界", L"Vantrel 客服 123 OK", L"谢谢😀👍好的", L"A", L"订单 #8213 已发货 ✓"};
  struct { int height; const wchar_t* face; int weight; } fonts[] = {
      {-12, L"宋体", FW_NORMAL}, {-14, L"微软雅黑", FW_BOLD}, {16, L"黑体", FW_NORMAL}, {-20, L"楷体", FW_NORMAL}};
  for (const auto& f : fonts) {
    Font font(f.height, f.face, f.weight);
    HGDIOBJ old = SelectObject(canvas.dc, font.handle);
    TEXTMETRICW tm;
    GetTextMetricsW(canvas.dc, &tm);
    for (const wchar_t* text : texts) {
      SCOPED_TRACE(std::to_string(f.height));
      SIZE size{};
      ASSERT_TRUE(GetTextExtentPoint32W(canvas.dc, text, static_cast<int>(wcslen(text)), &size));
      EXPECT_GT(size.cx, 0);
      EXPECT_EQ(size.cy, tm.tmHeight);
      RECT rect{5, 7, 5, 7};
      const int height = DrawTextW(canvas.dc, text, -1, &rect, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
      EXPECT_EQ(height, size.cy);
      EXPECT_EQ(rect.right - rect.left, size.cx);
      EXPECT_EQ(rect.bottom - rect.top, size.cy);
      EXPECT_EQ(rect.left, 5);
      // Measured piecewise, a run is as wide as its parts (whole-pixel advances).
      SIZE head{}, tail{};
      const int n = static_cast<int>(wcslen(text)), half = n / 2;
      GetTextExtentPoint32W(canvas.dc, text, half, &head);
      GetTextExtentPoint32W(canvas.dc, text + half, n - half, &tail);
      EXPECT_NEAR(head.cx + tail.cx, size.cx, 2);
    }
    SelectObject(canvas.dc, old);
  }
}

TEST(GdiText, DrawTextLinesPrefixesAndEllipsis) {
  Canvas canvas;
  Font font(-12);
  SelectObject(canvas.dc, font.handle);
  TEXTMETRICW tm;
  GetTextMetricsW(canvas.dc, &tm);
  SIZE file, ampFile;
  GetTextExtentPoint32W(canvas.dc, L"File", 4, &file);
  GetTextExtentPoint32W(canvas.dc, L"&File", 5, &ampFile);

  struct Row {
    const wchar_t* text;
    UINT format;
    int boxWidth;
    int expectLines;  // 0: do not check
    int expectWidth;  // -1: do not check; else the measured width
  } table[] = {
      {L"&File", DT_SINGLELINE, 100, 1, static_cast<int>(file.cx)},
      {L"&File", DT_SINGLELINE | DT_NOPREFIX, 100, 1, static_cast<int>(ampFile.cx)},
      {L"a&&b", DT_SINGLELINE, 100, 1, -1},
      {L"第一行\r\n第二行\n第三行", 0, 100, 3, -1},
      {L"第一行\r\n第二行", DT_SINGLELINE, 300, 1, -1},
      {L"快递已经发出，请您耐心等待，如有问题请随时联系客服，谢谢！", DT_WORDBREAK, 100, 0, -1},
  };
  for (const Row& row : table) {
    SCOPED_TRACE(testing::Message() << std::hex << row.format);
    RECT rect{0, 0, row.boxWidth, 0};
    const int height = DrawTextW(canvas.dc, row.text, -1, &rect, row.format | DT_CALCRECT);
    if (row.expectLines) {
      EXPECT_EQ(height, row.expectLines * tm.tmHeight);
    }
    if (row.expectWidth >= 0) {
      EXPECT_EQ(rect.right, row.expectWidth);
    }
    if (row.format & DT_WORDBREAK) {
      EXPECT_GT(height, 2 * tm.tmHeight);
      EXPECT_EQ(height % tm.tmHeight, 0);
      EXPECT_LE(rect.right, row.boxWidth);
    }
  }
  // "a&&b" shows one ampersand.
  SIZE ab;
  GetTextExtentPoint32W(canvas.dc, L"a&b", 3, &ab);
  RECT rect{0, 0, 100, 0};
  DrawTextW(canvas.dc, L"a&&b", -1, &rect, DT_CALCRECT | DT_SINGLELINE);
  EXPECT_EQ(rect.right, ab.cx);

  // An end ellipsis keeps a long line inside its box.
  const wchar_t* longText = L"这是一段很长很长的客户留言，需要被截断显示";
  RECT plain{0, 0, 80, 20}, cut{0, 0, 80, 20};
  DrawTextW(canvas.dc, longText, -1, &plain, DT_CALCRECT | DT_SINGLELINE);
  DrawTextW(canvas.dc, longText, -1, &cut, DT_CALCRECT | DT_SINGLELINE | DT_END_ELLIPSIS);
  EXPECT_GT(plain.right, 80);
  EXPECT_LE(cut.right, 80);
  EXPECT_GT(cut.right, 40);
  SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
}

TEST(GdiText, TextLandsInItsCellInTheTextColour) {
  Canvas canvas;
  Font font(-16, L"黑体");
  SelectObject(canvas.dc, font.handle);
  TEXTMETRICW tm;
  GetTextMetricsW(canvas.dc, &tm);
  const wchar_t* text = L"客服Abc";
  SIZE size;
  GetTextExtentPoint32W(canvas.dc, text, 5, &size);

  // Transparent: only glyph pixels change, all inside the cell.
  SetBkMode(canvas.dc, TRANSPARENT);
  SetTextColor(canvas.dc, RGB(255, 0, 0));
  ASSERT_TRUE(TextOutW(canvas.dc, 10, 20, text, 5));
  RECT ink = canvas.Ink();
  EXPECT_GE(ink.left, 10);
  EXPECT_GE(ink.top, 20);
  EXPECT_LE(ink.right, 10 + size.cx + 1);
  EXPECT_LE(ink.bottom, 20 + tm.tmHeight);
  EXPECT_GT(ink.right - ink.left, size.cx / 2);
  bool red = false;
  for (int y = ink.top; y < ink.bottom; ++y)
    for (int x = ink.left; x < ink.right; ++x) red = red || GetPixel(canvas.dc, x, y) == RGB(255, 0, 0);
  EXPECT_TRUE(red);

  // Opaque: the whole cell takes the background colour.
  Canvas second;
  SelectObject(second.dc, font.handle);
  SetBkMode(second.dc, OPAQUE);
  SetBkColor(second.dc, RGB(0, 0, 255));
  TextOutW(second.dc, 10, 20, text, 5);
  EXPECT_EQ(GetPixel(second.dc, 10, 20), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(second.dc, 10 + size.cx - 1, 20 + tm.tmHeight - 1), RGB(0, 0, 255));
  EXPECT_EQ(GetPixel(second.dc, 10 + size.cx, 20), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(second.dc, 9, 20), RGB(255, 255, 255));
  SelectObject(second.dc, GetStockObject(SYSTEM_FONT));

  // Centred in both directions, a single line sits in the middle of its box.
  Canvas third;
  SelectObject(third.dc, font.handle);
  SetBkMode(third.dc, TRANSPARENT);
  RECT box{0, 0, 200, 60};
  DrawTextW(third.dc, text, -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  RECT centred = third.Ink();
  EXPECT_NEAR((centred.left + centred.right) / 2.0, 100, 3);
  EXPECT_NEAR((centred.top + centred.bottom) / 2.0, 30, 4);
  SelectObject(third.dc, GetStockObject(SYSTEM_FONT));
  SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
}

// Threads draw text at the same time, each into its own DC with a shared
// font, and all get the picture one thread alone gets.
TEST(GdiText, ThreadsDrawTheSameText) {
  Font font(-13, L"微软雅黑");
  auto draw = [&font](std::vector<COLORREF>* pixels) {
    Canvas canvas(120, 24);
    SelectObject(canvas.dc, font.handle);
    SetBkMode(canvas.dc, TRANSPARENT);
    for (int round = 0; round < 20; ++round) {
      RECT box{0, 0, 120, 24};
      DrawTextW(canvas.dc, L"并发绘制 Text 42", -1, &box, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 120; ++x) pixels->push_back(GetPixel(canvas.dc, x, y));
    SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
  };
  std::vector<COLORREF> alone;
  draw(&alone);
  std::vector<std::vector<COLORREF>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back(draw, &result);
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_EQ(result, alone);
}

// Text is laid out once and kept: a kept run serves only the same font,
// box width, format and text, in any order, and however many other runs
// came between.
TEST(GdiText, AKeptLayoutServesOnlyTheSameFontWidthFormatAndText) {
  Font small(-12), large(-24), bold(-12, L"宋体", FW_BOLD);
  HFONT underlined = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, TRUE, 0, GB2312_CHARSET, 0, 0, 0, 0, L"宋体");
  const wchar_t* words = L"客服 Vantrel 您好，订单已发货 &Wait";
  struct Case {
    HFONT font;
    UINT format;
    int width;
  };
  const Case cases[] = {
      {small.handle, DT_SINGLELINE, 300},      {large.handle, DT_SINGLELINE, 300},
      {bold.handle, DT_SINGLELINE, 300},       {underlined, DT_SINGLELINE, 300},
      {small.handle, DT_WORDBREAK, 60},        {small.handle, DT_WORDBREAK, 120},
      {small.handle, DT_SINGLELINE | DT_END_ELLIPSIS, 80},
      {small.handle, DT_SINGLELINE | DT_NOPREFIX, 300},
  };
  // What a case measures and draws: its rectangle, height and pixels.
  auto run = [&](const Case& c) {
    Canvas canvas(300, 80);
    SelectObject(canvas.dc, c.font);
    SetBkMode(canvas.dc, TRANSPARENT);
    RECT measured{0, 0, c.width, 80};
    std::vector<LONG> result{DrawTextW(canvas.dc, words, -1, &measured, c.format | DT_CALCRECT), measured.right,
                             measured.bottom};
    RECT box{0, 0, c.width, 80};
    DrawTextW(canvas.dc, words, -1, &box, c.format);
    for (int y = 0; y < 80; ++y)
      for (int x = 0; x < 300; ++x) result.push_back(static_cast<LONG>(GetPixel(canvas.dc, x, y)));
    SelectObject(canvas.dc, GetStockObject(SYSTEM_FONT));
    return result;
  };
  std::vector<std::vector<LONG>> forward, backward;
  for (const Case& c : cases) forward.push_back(run(c));
  for (size_t i = std::size(cases); i-- > 0;) backward.insert(backward.begin(), run(cases[i]));
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(forward[i], backward[i]);
    for (size_t j = 0; j < i; ++j) EXPECT_NE(forward[i], forward[j]) << "case " << j;
  }
  // Many other texts later, the first case lays out as it did.
  Canvas other;
  SelectObject(other.dc, small.handle);
  for (int i = 0; i < 400; ++i) {
    const std::wstring text = L"行 " + std::to_wstring(i);
    RECT box{0, 0, 200, 60};
    DrawTextW(other.dc, text.c_str(), -1, &box, DT_SINGLELINE);
  }
  SelectObject(other.dc, GetStockObject(SYSTEM_FONT));
  EXPECT_EQ(run(cases[0]), forward[0]);
  DeleteObject(underlined);
}

}  // namespace
