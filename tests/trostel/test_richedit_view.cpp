// The rich edit's view without a display: what it draws (runs, indents,
// pictures, animated ones on the clock), links, selection by mouse and
// keys, the clipboard for text and pictures, and scrolling.
#include <gtest/gtest.h>

#include <cairo/cairo.h>

#include "RichEditFixtures.h"
#include "SkinWindow.h"
#include "TestSupport.h"
#include "UiHarness.h"

using namespace Trostel;
using trostel_test::SkinWindow;
using trostel_test::UiHarness;

namespace {

// The white background keeps a search for pure red, green or blue from matching an unpainted area.
// Only view is read-only, so the paste test works on input.
const wchar_t kSkin[] = LR"(<Window size="300,200">
  <VerticalLayout bkcolor="#FFFFFFFF">
    <RichEdit name="view" height="120" readonly="true" textcolor="#FF000000"/>
    <RichEdit name="input" textcolor="#FF000000"/>
  </VerticalLayout>
</Window>)";

// SetUp must have run before pm() or Edit() is used, since both go through w; after TearDown the
// window is gone. GoogleTest makes a new fixture for each test, so each has its own window and
// picture directory.
class RichEditView : public ::testing::Test {
 protected:
  void SetUp() override {
    w = ui.Get<SkinWindow*>([] { return SkinWindow::Open(kSkin); });
    ui.RunUntilIdle();
  }
  void TearDown() override { ui.DestroyAllWindows(); }
  CPaintManagerUI* pm() { return &w->GetPaintManager(); }
  CRichEditUI* Edit(LPCTSTR name = L"view") { return static_cast<CRichEditUI*>(w->Find(name)); }
  // The pixel at (x, y) of the window as 0xRRGGBB, after pending paints.
  uint32_t Pixel(POINT pt) {
    ui.RunUntilIdle();
    return ui.Get<uint32_t>([&] {
      cairo_surface_t* surface = platform::WindowBackBuffer(pm()->GetPaintWindow());
      // Cairo may hold back drawing, so it is flushed before the memory is read directly. The
      // stride counts bytes, which is why the row is found before the cast to 32-bit pixels; the
      // mask then drops the top byte.
      cairo_surface_flush(surface);
      auto* row = cairo_image_surface_get_data(surface) + pt.y * cairo_image_surface_get_stride(surface);
      uint32_t pixel = reinterpret_cast<uint32_t*>(row)[pt.x] & 0xFFFFFF;
      cairo_surface_destroy(surface);
      return pixel;
    });
  }
  // The right and bottom edges are exclusive. The match is exact, so smoothed glyph edges do not
  // count and the area has to contain a fully coloured pixel.
  bool AnyPixel(RECT rc, uint32_t rgb) {
    for (int y = rc.top; y < rc.bottom; ++y)
      for (int x = rc.left; x < rc.right; ++x)
        if (Pixel({x, y}) == rgb) return true;
    return false;
  }
  void Send(UINT msg, WPARAM wParam, POINT pt) {
    ui.Run([&] { SendMessageW(pm()->GetPaintWindow(), msg, wParam, MAKELPARAM(pt.x, pt.y)); });
  }
  void Key(UINT vk, bool control = false, bool shift = false) {
    // Shift is released again after the key, or it would still be held for the next one.
    ui.Run([&] { platform::SetKeyState(VK_SHIFT, shift); });
    ui.PressKey(pm(), vk, control);
    ui.Run([&] { platform::SetKeyState(VK_SHIFT, false); });
  }
  // Each byte becomes one wide character, so path must be plain ASCII. szSize is left for the edit
  // to fill in.
  TRichEditObject Picture(const std::string& path, bool animated = false) {
    TRichEditObject object;
    object.sPath = std::wstring(path.begin(), path.end()).c_str();
    object.bAnimated = animated;
    return object;
  }

  UiHarness ui{20.0};
  SkinWindow* w = nullptr;
  testsupport::TempDir dir;
};

}  // namespace

TEST_F(RichEditView, DrawsFormattedRunsIndentedParagraphsAndPicturesAtTheirSize) {
  ASSERT_TRUE(richedit_test::WritePng(dir.file("green.png"), 20, 10, 0xFF00FF00));
  ui.Run([&] {
    CRichEditUI* e = Edit();
    e->AppendText(L"红色 text\n");
    e->SetSel(0, 2);
    CHARFORMAT2W cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR | CFM_BOLD;
    cf.crTextColor = RGB(255, 0, 0);
    cf.dwEffects = CFE_BOLD;
    e->SetSelectionCharFormat(cf);
    e->SetSelNone();
    // The first paragraph takes positions 0 to 7 with its end, so this text starts at 8 and, nine
    // characters long, puts the picture at 17. Appending leaves the insertion point at the end,
    // which is why the indent and the picture go to this paragraph.
    e->AppendText(L"indented ");
    PARAFORMAT2 pf{};
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_STARTINDENT;
    pf.dxStartIndent = 220;
    e->SetParaFormat(pf);
    EXPECT_TRUE(e->InsertObject(Picture(dir.file("green.png"))));
    EXPECT_EQ(e->GetObjectAt(0)->szSize.cx, 20);
    EXPECT_EQ(e->GetObjectAt(0)->szSize.cy, 10);
  });
  RECT view = ui.Get<RECT>([&] { return Edit()->GetPos(); });
  POINT indented = ui.Get<POINT>([&] { return Edit()->PosFromChar(8); });
  // 220 twips at 15 to the pixel (1440 / 96) make 14 pixels in whole numbers.
  EXPECT_EQ(indented.x, view.left + 220 / 15);
  POINT first = ui.Get<POINT>([&] { return Edit()->PosFromChar(0); });
  EXPECT_TRUE(AnyPixel({first.x, first.y, first.x + 24, first.y + 14}, 0xFF0000)) << "no red run";
  LONG pictureCp = 17;
  POINT picture = ui.Get<POINT>([&] { return Edit()->PosFromChar(pictureCp); });
  POINT next = ui.Get<POINT>([&] { return Edit()->PosFromChar(pictureCp + 1); });
  EXPECT_EQ(next.x - picture.x, 20);
  // Standing on the line's foot, below the text's top.
  EXPECT_TRUE(AnyPixel({picture.x + 10, picture.y, picture.x + 11, picture.y + 20}, 0x00FF00));
  // The picture is 10 pixels high in a taller line, so this column is green further down but not
  // at the top.
  EXPECT_NE(Pixel({picture.x + 10, picture.y}), 0x00FF00u);
}

TEST_F(RichEditView, PicturesAreReadOnceUntilTheTextIsReplaced) {
  ASSERT_TRUE(richedit_test::WritePng(dir.file("pic.png"), 20, 10, 0xFF00FF00));
  ASSERT_TRUE(richedit_test::WriteFile(dir.file("bad.png"), "no picture", 10));
  const std::wstring path = platform::Utf8ToWide(dir.file("pic.png"));
  ui.Run([&] {
    CRichEditUI* e = Edit();
    SIZE size{};
    EXPECT_TRUE(e->LoadPicture(path.c_str(), &size));
    EXPECT_EQ(size.cx, 20);
    EXPECT_EQ(size.cy, 10);
    EXPECT_FALSE(e->LoadPicture(platform::Utf8ToWide(dir.file("bad.png")).c_str()));
    EXPECT_FALSE(e->LoadPicture(platform::Utf8ToWide(dir.file("missing.png")).c_str()));
    EXPECT_FALSE(e->LoadPicture(L""));
    EXPECT_TRUE(e->InsertObject(Picture(dir.file("pic.png"))));
  });
  // A file rewritten under the same name: the text on screen keeps what it
  // read; new text reads the file again.
  ASSERT_TRUE(richedit_test::WritePng(dir.file("pic.png"), 30, 12, 0xFF0000FF));
  ui.Run([&] {
    CRichEditUI* e = Edit();
    SIZE size{};
    EXPECT_TRUE(e->LoadPicture(path.c_str(), &size));
    EXPECT_EQ(size.cx, 20);
    // Replacing the text is what drops the pictures read so far; until then the path still gives
    // the old width of 20 although the file now holds 30.
    e->SetText(L"");
    EXPECT_TRUE(e->LoadPicture(path.c_str(), &size));
    EXPECT_EQ(size.cx, 30);
    EXPECT_EQ(size.cy, 12);
  });
}

TEST_F(RichEditView, AnAnimatedPictureAdvancesOnTheClockAndStopsWhenDeletedOrHidden) {
  ASSERT_TRUE(richedit_test::WriteGif(dir.file("smile.gif")));
  ui.Run([&] { EXPECT_TRUE(Edit()->InsertObject(Picture(dir.file("smile.gif"), true))); });
  POINT at = ui.Get<POINT>([&] {
    POINT pt = Edit()->PosFromChar(0);
    return POINT{pt.x + 2, pt.y + 2};
  });
  EXPECT_EQ(ui.Get<int>([&] { return pm()->GetAnimationCount(); }), 1);
  // The two waits need blue and then red at the same point, so a picture that stood still would
  // fail one of them.
  ASSERT_TRUE(ui.WaitFor([&] { return Pixel(at) == 0x0000FFu; }));
  ASSERT_TRUE(ui.WaitFor([&] { return Pixel(at) == 0xFF0000u; }));

  // Deleted: its animation ends at once; hidden: at its next frame.
  ui.Run([&] {
    Edit()->SetReadOnly(false);
    Edit()->SetSel(0, 1);
    Edit()->Clear();
  });
  EXPECT_EQ(ui.Get<int>([&] { return pm()->GetAnimationCount(); }), 0);
  ui.Run([&] { Edit()->InsertObject(Picture(dir.file("smile.gif"), true)); });
  ASSERT_TRUE(ui.WaitFor([&] { return pm()->GetAnimationCount() == 1; }));
  ui.Run([&] { Edit()->SetVisible(false); });
  ui.AdvanceClock(400);
  EXPECT_EQ(ui.Get<int>([&] { return pm()->GetAnimationCount(); }), 0);
}

TEST_F(RichEditView, LinksShowTheHandAndAClickNotifiesWithThePosition) {
  ui.Run([&] {
    Edit()->AppendText(L"file.txt    ");
    Edit()->InsertUrl(L"C:\\files\\file.txt", L"下载");
  });
  POINT link = ui.Get<POINT>([&] {
    POINT pt = Edit()->PosFromChar(13);
    return POINT{pt.x + 2, pt.y + 4};
  });
  auto cursorAt = [&](POINT pt) {
    return ui.Get<HCURSOR>([&] {
      POINT screen = pt;
      ClientToScreen(pm()->GetPaintWindow(), &screen);
      // WM_SETCURSOR carries no position, so the pointer itself is moved first, in screen
      // coordinates, for the window to look up.
      SetCursorPos(screen.x, screen.y);
      SendMessageW(pm()->GetPaintWindow(), WM_SETCURSOR, WPARAM(pm()->GetPaintWindow()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
      return GetCursor();
    });
  };
  EXPECT_EQ(cursorAt(link), LoadCursorW(nullptr, IDC_HAND));
  EXPECT_EQ(cursorAt({link.x - 40, link.y}), LoadCursorW(nullptr, IDC_IBEAM));
  ui.ClearNotifications();
  Send(WM_LBUTTONDOWN, MK_LBUTTON, link);
  Send(WM_LBUTTONUP, 0, link);
  bool clicked = false;
  for (const auto& n : ui.Notifications()) {
    if (n.type == L"urlitemclick") {
      clicked = true;
      EXPECT_EQ(n.wParam, WPARAM(13));
    }
  }
  EXPECT_TRUE(clicked);
}

TEST_F(RichEditView, MouseAndKeysSelectAndCopyPutsTextAndPictureOnTheClipboard) {
  ASSERT_TRUE(richedit_test::WritePng(dir.file("blue.png"), 6, 6, 0xFF0000FF));
  ui.Run([&] {
    Edit()->AppendText(L"hello world\nsecond line");
    Edit()->InsertObject(Picture(dir.file("blue.png")));
  });
  auto pos = [&](LONG cp) { return ui.Get<POINT>([&] { return Edit()->PosFromChar(cp); }); };
  POINT from = pos(0), to = pos(5);
  // The points lie one pixel inside the left edge of a character and so count as before it: the
  // drag from 0 to 5 selects hello.
  Send(WM_LBUTTONDOWN, MK_LBUTTON, {from.x + 1, from.y + 3});
  Send(WM_MOUSEMOVE, MK_LBUTTON, {to.x + 1, to.y + 3});
  Send(WM_LBUTTONUP, 0, {to.x + 1, to.y + 3});
  EXPECT_EQ(ui.Get<CHARRANGE>([&] { return Edit()->GetSel(); }).cpMax, 5);
  // With shift held the start stays at 0: End goes to 11, Down to the second line and End to 24,
  // behind the picture at 23.
  Key(VK_END, false, true);
  Key(VK_DOWN, false, true);
  Key(VK_END, false, true);
  CHARRANGE sel = ui.Get<CHARRANGE>([&] { return Edit()->GetSel(); });
  EXPECT_EQ(sel.cpMin, 0);
  EXPECT_EQ(sel.cpMax, 24);
  Key('C', true);
  // The picture leaves no mark in the text form; it goes on the clipboard beside it as a bitmap.
  EXPECT_EQ(ui.Get<CDuiString>([] { return CRichEditUI::GetClipboardText(); }).str(), L"hello world\r\nsecond line");
  EXPECT_TRUE(ui.Get<bool>([] { return IsClipboardFormatAvailable(CF_BITMAP) != FALSE; }));
  // A double click takes a word.
  POINT word = pos(7);
  Send(WM_LBUTTONDBLCLK, MK_LBUTTON, {word.x + 1, word.y + 3});
  Send(WM_LBUTTONUP, 0, {word.x + 1, word.y + 3});
  sel = ui.Get<CHARRANGE>([&] { return Edit()->GetSel(); });
  EXPECT_EQ(std::make_pair(sel.cpMin, sel.cpMax), std::make_pair(LONG(6), LONG(11)));
}

TEST_F(RichEditView, PastingAPictureInsertsItAsAnObjectUnlessTheOwnerTakesThePaste) {
  ui.Run([&] {
    platform::ImageFrame frame;
    frame.width = 7;
    frame.height = 5;
    frame.pixels.assign(35, 0xFFFF8000);
    OpenClipboard(nullptr);
    EmptyClipboard();
    // The clipboard must be open and emptied before data goes in. It owns the bitmap from here on,
    // so the test does not free it.
    SetClipboardData(CF_BITMAP, platform::CreateBitmapFromFrame(frame));
    CloseClipboard();
    Edit(L"input")->SetFocus();
  });
  Key('V', true);
  ui.Run([&] {
    ASSERT_EQ(Edit(L"input")->GetObjectCount(), 1);
    TRichEditObject* object = Edit(L"input")->GetObjectAt(0);
    EXPECT_EQ(object->szSize.cx, 7);
    EXPECT_EQ(object->szSize.cy, 5);
    std::vector<platform::ImageFrame> frames;
    // The pasted picture has become a file that sPath names; reading it back must give the colour
    // unchanged.
    ASSERT_TRUE(platform::LoadImageFrames(object->sPath.str(), &frames));
    EXPECT_EQ(frames[0].pixels[0], 0xFFFF8000u);
  });
  struct Refuse : IRichEditCallbackUI {
    // Agreeing to the probe and failing the real request means that the owner deals with the
    // paste, so the edit inserts nothing itself and the count stays 1.
    HRESULT QueryAcceptData(UINT, bool really) override { return really ? E_FAIL : S_OK; }
  } refuse;
  ui.Run([&] { Edit(L"input")->SetCallback(&refuse); });
  Key('V', true);
  EXPECT_EQ(ui.Get<int>([&] { return Edit(L"input")->GetObjectCount(); }), 1);
  // The callback goes out of scope before TearDown destroys the window, so the edit must let go of
  // it here.
  ui.Run([&] { Edit(L"input")->SetCallback(nullptr); });
}

TEST_F(RichEditView, AppendingKeepsTheEndInViewAndTheWheelScrollsBack) {
  ui.Run([&] {
    for (int i = 0; i < 40; ++i) Edit()->AppendText((L"line " + std::to_wstring(i) + L"\n").c_str());
  });
  SIZE range = ui.Get<SIZE>([&] { return Edit()->GetScrollRange(); });
  EXPECT_GT(range.cy, 0);
  EXPECT_EQ(ui.Get<SIZE>([&] { return Edit()->GetScrollPos(); }).cy, range.cy);
  RECT view = ui.Get<RECT>([&] { return Edit()->GetPos(); });
  // The wheel message takes screen coordinates, unlike the button messages, hence the conversion.
  // One positive notch scrolls up and must stop short of the top.
  POINT screen{view.left + 10, view.top + 10};
  ui.Run([&] { ClientToScreen(pm()->GetPaintWindow(), &screen); });
  Send(WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), screen);
  LONG after = ui.Get<SIZE>([&] { return Edit()->GetScrollPos(); }).cy;
  EXPECT_LT(after, range.cy);
  EXPECT_GT(after, 0);
  // The first line shown is the one at the scroll position.
  EXPECT_EQ(ui.Get<int>([&] { return Edit()->GetScrollLine(); }),
            ui.Get<int>([&] { return static_cast<int>(Edit()->LineFromChar(Edit()->CharFromPos({view.left + 1, view.top + 1}))); }));
}

// As many wide characters as fill the edit's first line exactly.
int WideCharactersPerLine(CRichEditUI* e) {
  // Tries one character more each time until the text wraps: if 9 take two lines, 8 is the answer.
  // Word wrap must be on or the loop has no end. The trial text stays in the edit, so callers set
  // their own afterwards.
  int fit = 1;
  for (;; ++fit) {
    e->SetText(std::wstring(static_cast<size_t>(fit) + 1, L'字').c_str());
    if (e->GetLineCount() > 1) return fit;
  }
}

TEST_F(RichEditView, ClosingPunctuationNeverStartsAWrappedLine) {
  ui.Run([&] {
    CRichEditUI* e = Edit();
    const int fit = WideCharactersPerLine(e);
    for (const wchar_t* closing : {L"？", L"，", L"。", L"）"}) {
      e->SetText((std::wstring(static_cast<size_t>(fit), L'字') + closing + L"还有字").c_str());
      EXPECT_EQ(e->LineFromChar(fit), 1) << "after " << fit << " characters";
      EXPECT_EQ(e->LineFromChar(fit - 1), 1) << "the character before " << static_cast<int>(*closing) << " goes along";
      EXPECT_EQ(e->LineFromChar(fit - 2), 0);
    }
    // An opening one breaks as any wide character does.
    e->SetText((std::wstring(static_cast<size_t>(fit), L'字') + L"（还有字").c_str());
    EXPECT_EQ(e->LineFromChar(fit - 1), 0);
    EXPECT_EQ(e->LineFromChar(fit), 1);
  });
}

TEST_F(RichEditView, AParagraphNeverEndsOnOneCharacterAlone) {
  ui.Run([&] {
    CRichEditUI* e = Edit();
    const int fit = WideCharactersPerLine(e);
    const std::wstring line(static_cast<size_t>(fit), L'字');
    // The last character, alone or with its punctuation, takes one more along.
    for (const wchar_t* last : {L"试", L"吗？", L"吗？”"}) {
      e->SetText((line + last).c_str());
      EXPECT_EQ(e->GetLineCount(), 2);
      EXPECT_EQ(e->LineFromChar(fit - 1), 1) << "before " << static_cast<int>(*last);
      EXPECT_EQ(e->LineFromChar(fit - 2), 0);
    }
    // Punctuation that would start the line then goes along as well.
    e->SetText((line.substr(1) + L"，" + L"试").c_str());
    EXPECT_EQ(e->LineFromChar(fit - 2), 1);
    EXPECT_EQ(e->LineFromChar(fit - 3), 0);
    // Two characters may end a paragraph.
    e->SetText((line + L"试试\r" + line).c_str());
    EXPECT_EQ(e->LineFromChar(fit - 1), 0);
    EXPECT_EQ(e->LineFromChar(fit), 1);
  });
}
