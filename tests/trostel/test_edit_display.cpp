// The edit box on a real display: Chinese committed by the input method
// arrives as characters and lands at the caret, which tells the input
// method where its pre-edit goes; selected text goes to other programs.
#include "EditDisplay.h"

using namespace Trostel;

namespace {

editdisplay::Environment* const environment = editdisplay::TheEnvironment();

const wchar_t kSkin[] = LR"(<Window size="300,120">
  <VerticalLayout bkcolor="#FFFFFFFF">
    <Edit name="name" height="30" textcolor="#FF000000"/>
    <Edit name="password" height="30" password="true" passwordchar="●" textcolor="#FF000000"/>
  </VerticalLayout>
</Window>)";

using EditDisplay = editdisplay::DisplayTest;

}  // namespace

TEST_F(EditDisplay, ChineseFromTheInputMethodArrivesAtTheCaretWhichPlacesThePreEdit) {
  Open(kSkin);
  ASSERT_TRUE(Focus(L"name"));
  ASSERT_TRUE(x.Type(U"ab"));
  ASSERT_TRUE(ui.WaitFor([&] { return window->Find(L"name")->GetText() == L"ab"; }));
  ASSERT_TRUE(x.Type(U"中文"));
  auto* edit = ui.Get<CEditUI*>([&] { return static_cast<CEditUI*>(window->Find(L"name")); });
  ASSERT_TRUE(ui.WaitFor([&] { return edit->GetText() == L"ab中文"; }));
  // Home, then more Chinese goes in front.
  x.Key(XK_Home);
  ASSERT_TRUE(x.Type(U"你"));
  ASSERT_TRUE(ui.WaitFor([&] { return edit->GetText() == L"你ab中文"; }));
  POINT caret{}, expected = ui.Get<POINT>([&] { return POINT{edit->XFromChar(1), 0}; });
  ui.Run([&] { GetCaretPos(&caret); });
  EXPECT_EQ(caret.x, expected.x);

  // Select all and copy: another program reads it.
  x.Key(XK_a, {XK_Control_L});
  x.Key(XK_c, {XK_Control_L});
  ASSERT_TRUE(ui.WaitFor([] { return CRichEditUI::GetClipboardText() == L"你ab中文"; }));
  testsupport::TempDir dir;
  EXPECT_EQ(Xclip({"-o", "-selection", "clipboard"}, dir), "你ab中文");
}

TEST_F(EditDisplay, APasswordTypedOnTheKeyboardStaysInTheBoxAndShowsOnlyDots) {
  Open(kSkin);
  ASSERT_TRUE(Focus(L"password"));
  ASSERT_TRUE(x.Type(U"pa55"));
  auto* edit = ui.Get<CEditUI*>([&] { return static_cast<CEditUI*>(window->Find(L"password")); });
  ASSERT_TRUE(ui.WaitFor([&] { return edit->GetText() == L"pa55"; }));
  EXPECT_EQ(ui.Get<TCHAR>([&] { return edit->GetPasswordChar(); }), L'●');
  x.Key(XK_a, {XK_Control_L});
  x.Key(XK_c, {XK_Control_L});
  // Typing over the selection shows the copy has been handled.
  ASSERT_TRUE(x.Type(U"x"));
  ASSERT_TRUE(ui.WaitFor([&] { return edit->GetText() == L"x"; }));
  testsupport::TempDir dir;
  EXPECT_NE(Xclip({"-o", "-selection", "clipboard"}, dir), "pa55");
}
