// The edit box in a window without a display: keys, selection, clipboard,
// limits, the caret (blink, input-method spot) and what it draws.
#include <gtest/gtest.h>

#include <cairo/cairo.h>

#include "SkinWindow.h"
#include "UiHarness.h"

using namespace Trostel;
using trostel_test::SkinWindow;
using trostel_test::UiHarness;

namespace {

// Checks edit boxes by sending keys and mouse messages to one window and reading back text,
// selection, caret and pixels. The fixture opens this skin afresh for each test, and its helpers
// look a box up by name and do their work inside ui.Run or ui.Get. Keys go to the box that has the
// focus, so the tests first call ui.Type with a box's name and then press keys. The clipboard is
// shared by the boxes, and one test uses what an earlier copy left there.
const wchar_t kSkin[] = LR"(<Window size="300,200">
  <VerticalLayout bkcolor="#FFFFFFFF">
    <Edit name="edit" height="30" textcolor="#FF000000"/>
    <Edit name="narrow" width="60" height="30" textcolor="#FF000000"/>
    <Edit name="secret" height="30" password="true" passwordchar="●" textcolor="#FF000000"/>
    <Edit name="shown" height="30" textcolor="#FF000000"/>
    <Edit name="digits" height="30" numberonly="true" maxchar="4"/>
    <Edit name="fixed" height="30" readonly="true" text="read only"/>
  </VerticalLayout>
</Window>)";

class EditTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The window is run until idle before a test starts, so the boxes have their positions when a
    // test asks for coordinates.
    w = ui.Get<SkinWindow*>([] { return SkinWindow::Open(kSkin); });
    ui.RunUntilIdle();
  }
  void TearDown() override { ui.DestroyAllWindows(); }
  CPaintManagerUI* pm() { return &w->GetPaintManager(); }
  CEditUI* Edit(LPCTSTR name) { return static_cast<CEditUI*>(w->Find(name)); }
  // Shift is a key state set around the press, while Control is handed to PressKey. Shift is
  // cleared afterwards, or the next arrow key would extend the selection instead of moving the
  // caret.
  void Key(UINT vk, bool control = false, bool shift = false) {
    ui.Run([&] { platform::SetKeyState(VK_SHIFT, shift); });
    ui.PressKey(pm(), vk, control);
    ui.Run([&] { platform::SetKeyState(VK_SHIFT, false); });
  }
  std::wstring Text(LPCTSTR name) {
    return ui.Get<CDuiString>([&] { return Edit(name)->GetText(); }).str();
  }
  std::pair<long, long> Sel(LPCTSTR name) {
    return ui.Get<std::pair<long, long>>([&] {
      long a, b;
      Edit(name)->GetSel(a, b);
      return std::make_pair(a, b);
    });
  }
  // Gives an empty string when the clipboard can't be opened or holds no text. The text is copied
  // into a string before the block is unlocked.
  std::wstring Clipboard() {
    return ui.Get<std::wstring>([] {
      std::wstring text;
      if (OpenClipboard(nullptr)) {
        if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
          text = static_cast<const wchar_t*>(GlobalLock(block));
          GlobalUnlock(block);
        }
        CloseClipboard();
      }
      return text;
    });
  }
  void Mouse(UINT msg, POINT pt) {
    // Moves and presses carry MK_LBUTTON, so a move counts as a drag. A release carries 0, as the
    // button is up by then.
    ui.Run([&] { SendMessageW(pm()->GetPaintWindow(), msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(pt.x, pt.y)); });
  }

  UiHarness ui{20.0};
  SkinWindow* w = nullptr;
};

}  // namespace

TEST_F(EditTest, KeysSelectAndTheClipboardCarriesTheText) {
  ASSERT_TRUE(ui.Type(pm(), L"edit", L"hello 世界"));
  Key(VK_HOME);
  for (int i = 0; i < 5; ++i) Key(VK_RIGHT, false, true);
  EXPECT_EQ(Sel(L"edit"), std::make_pair(0L, 5L));
  Key('C', true);
  EXPECT_EQ(Clipboard(), L"hello");
  Key(VK_END);
  Key(VK_LEFT, true, true);  // Ctrl+Shift+Left: the last word
  // Positions count characters: "hello " takes 0 to 5, and the two Chinese characters take 6 and
  // 7, so the word ends at 8.
  EXPECT_EQ(Sel(L"edit"), std::make_pair(6L, 8L));
  Key('V', true);
  EXPECT_EQ(Text(L"edit"), L"hello hello");
  Key(VK_BACK);  // arrives as a character
  // The key press before this leaves the text alone; this character message deletes one character,
  // turning "hello hello" into "hello hell".
  ui.Run([&] { SendMessageW(pm()->GetPaintWindow(), WM_CHAR, L'\b', 0); });
  EXPECT_EQ(Text(L"edit"), L"hello hell");
  Key('A', true);
  Key('X', true);
  EXPECT_EQ(Text(L"edit"), L"");
  EXPECT_EQ(Clipboard(), L"hello hell");
  // A pasted text keeps its first line only.
  ui.Run([&] {
    OpenClipboard(nullptr);
    EmptyClipboard();
    const wchar_t lines[] = L"first\r\nsecond";
    // The clipboard needs a movable block and takes it over, so it isn't freed here. The size of
    // the array includes the closing zero that ends clipboard text.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof lines);
    memcpy(GlobalLock(block), lines, sizeof lines);
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
  });
  Key('V', true);
  EXPECT_EQ(Text(L"edit"), L"first");
  EXPECT_EQ(ui.NotificationsOf(L"edit").back(), L"textchanged");
}

TEST_F(EditTest, LimitsNumbersReadOnlyAndPasswordsHoldForTypingAndTheClipboard) {
  ASSERT_TRUE(ui.Type(pm(), L"digits", L"1a2b345"));
  // The letters are dropped, which leaves 12345, and maxchar="4" cuts that to 1234.
  EXPECT_EQ(Text(L"digits"), L"1234");
  ASSERT_TRUE(ui.Type(pm(), L"fixed", L"x"));
  Key(VK_DELETE);
  EXPECT_EQ(Text(L"fixed"), L"read only");
  Key('A', true);
  Key('X', true);  // cut copies nothing out of a read-only box
  EXPECT_EQ(Text(L"fixed"), L"read only");
  Key('C', true);
  // Besides showing that a read-only box can be copied from, this leaves a known text on the
  // clipboard for the password check below.
  EXPECT_EQ(Clipboard(), L"read only");
  ASSERT_TRUE(ui.Type(pm(), L"secret", L"pa55"));
  Key('A', true);
  Key('C', true);
  Key('X', true);
  EXPECT_EQ(Clipboard(), L"read only");  // a password never leaves the box
  EXPECT_EQ(Text(L"secret"), L"pa55");
}

TEST_F(EditTest, MouseSetsTheCaretDragsASelectionAndDoubleClickTakesAWord) {
  ASSERT_TRUE(ui.Type(pm(), L"edit", L"abc defg hij"));
  POINT at4 = ui.Get<POINT>([&] {
    CEditUI* e = Edit(L"edit");
    // Character 4 is the "d" of "defg" and 8 is the space after it. One pixel more puts the point
    // just right of the boundary, and 10 below the top lies within the box's height of 30.
    return POINT{e->XFromChar(4) + 1, e->GetPos().top + 10};
  });
  POINT at8 = ui.Get<POINT>([&] { return POINT{Edit(L"edit")->XFromChar(8) + 1, at4.y}; });
  Mouse(WM_LBUTTONDOWN, at4);
  Mouse(WM_MOUSEMOVE, at8);
  Mouse(WM_LBUTTONUP, at8);
  EXPECT_EQ(Sel(L"edit"), std::make_pair(4L, 8L));
  // The caret sits at the end that was dragged, not where the button went down.
  EXPECT_EQ(ui.Get<int>([&] { return Edit(L"edit")->GetCaretIndex(); }), 8);
  Mouse(WM_LBUTTONDOWN, at4);
  Mouse(WM_LBUTTONUP, at4);
  // A click without a move leaves an empty selection at the caret.
  EXPECT_EQ(Sel(L"edit"), std::make_pair(4L, 4L));
  Mouse(WM_LBUTTONDBLCLK, {at4.x + 4, at4.y});
  Mouse(WM_LBUTTONUP, {at4.x + 4, at4.y});
  EXPECT_EQ(Sel(L"edit"), std::make_pair(4L, 8L));
  // The input method's spot follows the caret.
  Key(VK_END);
  POINT caret{}, expected = ui.Get<POINT>([&] { return POINT{Edit(L"edit")->XFromChar(12), 0}; });
  ui.Run([&] { GetCaretPos(&caret); });
  EXPECT_EQ(caret.x, expected.x);
}

TEST_F(EditTest, LongTextScrollsToKeepTheCaretInTheBox) {
  ASSERT_TRUE(ui.Type(pm(), L"narrow", L"a rather long line of text"));
  // Tests the caret's x against the box's own edges, so it holds only if XFromChar takes the
  // scrolling into account.
  auto caretInside = [&] {
    return ui.Get<bool>([&] {
      CEditUI* e = Edit(L"narrow");
      int x = e->XFromChar(e->GetCaretIndex());
      RECT rc = e->GetPos();
      return x >= rc.left && x <= rc.right;
    });
  };
  EXPECT_GT(ui.Get<int>([&] { return Edit(L"narrow")->GetScrollX(); }), 0);
  EXPECT_TRUE(caretInside());
  Key(VK_HOME);
  EXPECT_EQ(ui.Get<int>([&] { return Edit(L"narrow")->GetScrollX(); }), 0);
  EXPECT_TRUE(caretInside());
}

TEST_F(EditTest, TheCaretBlinksOnTheClockOnlyWhileFocused) {
  ASSERT_TRUE(ui.Type(pm(), L"edit", L"x"));
  EXPECT_TRUE(ui.Get<bool>([&] { return pm()->HasTimer(Edit(L"edit"), CEditUI::kCaretTimerId); }));
  bool first = ui.Get<bool>([&] { return Edit(L"edit")->IsCaretShown(); });
  // Waited for, not timed: on a loaded machine the clock may pass two blinks.
  EXPECT_TRUE(ui.WaitFor([&] { return Edit(L"edit")->IsCaretShown() != first; }, 20 * CEditUI::kCaretBlinkTime));
  // Typing nothing still moves the focus, which must stop the timer of the box that loses it and
  // hide its caret.
  ASSERT_TRUE(ui.Type(pm(), L"shown", L""));
  EXPECT_FALSE(ui.Get<bool>([&] { return pm()->HasTimer(Edit(L"edit"), CEditUI::kCaretTimerId); }));
  EXPECT_FALSE(ui.Get<bool>([&] { return Edit(L"edit")->IsCaretShown(); }));
}

TEST_F(EditTest, APasswordIsDrawnAsItsCharactersOnly) {
  // The same four characters: typed into the password box, shown as dots in
  // the plain one. Unfocused, both draw just their text.
  ASSERT_TRUE(ui.Type(pm(), L"secret", L"pa55"));
  ASSERT_TRUE(ui.Type(pm(), L"shown", L"●●●●"));
  // Without this the second box would keep the focus, and its caret could make the two pictures
  // differ.
  ui.Run([&] { pm()->SetFocus(nullptr); });
  ui.RunUntilIdle();
  auto rows = ui.Get<std::pair<std::vector<uint32_t>, std::vector<uint32_t>>>([&] {
    cairo_surface_t* surface = platform::WindowBackBuffer(pm()->GetPaintWindow());
    cairo_surface_flush(surface);
    auto grab = [&](const RECT& rc) {
      std::vector<uint32_t> out;
      auto* data = cairo_image_surface_get_data(surface);
      int stride = cairo_image_surface_get_stride(surface);
      // The stride counts bytes, so the line's address is worked out on the byte pointer before it
      // is read as 32-bit pixels.
      for (int y = rc.top; y < rc.bottom; ++y)
        for (int x = rc.left; x < rc.right; ++x) out.push_back(reinterpret_cast<uint32_t*>(data + y * stride)[x]);
      return out;
    };
    auto result = std::make_pair(grab(Edit(L"secret")->GetPos()), grab(Edit(L"shown")->GetPos()));
    cairo_surface_destroy(surface);
    return result;
  });
  ASSERT_FALSE(rows.first.empty());
  EXPECT_EQ(rows.first, rows.second);
  // Something was drawn at all.
  EXPECT_NE(std::count(rows.first.begin(), rows.first.end(), rows.first.front()), long(rows.first.size()));
}
