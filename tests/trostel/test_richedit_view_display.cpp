// The rich edit on a real display: text selected with the mouse and copied
// with Ctrl+C is what xclip reads, a PNG that xclip offers pastes in as a
// picture, and the look of a chat line with Chinese text, an emoticon and
// a link stays as its golden picture.
#include "EditDisplay.h"

#include "RichEditFixtures.h"
#include "Snapshot.h"

using namespace Trostel;

namespace {

// Each test opens the skin below, which holds a read-only view above an input, and then works from
// two sides. Mouse and keyboard input goes in through x as real X events, while work on the
// controls is handed to ui as lambdas. Since the events and the xclip process run on their own
// time, the tests wait for a condition before checking results. Files go into a temporary folder
// of each test.
editdisplay::Environment* const environment = editdisplay::TheEnvironment();

const wchar_t kSkin[] = LR"(<Window size="320,200">
  <VerticalLayout bkcolor="#FFFFFFFF">
    <RichEdit name="view" height="100" readonly="true" textcolor="#FF000000" bkcolor="#FFFFFFFF"/>
    <RichEdit name="input" textcolor="#FF000000" bkcolor="#FFF4F8FC"/>
  </VerticalLayout>
</Window>)";

using RichEditViewDisplay = editdisplay::DisplayTest;

CRichEditUI* Rich(trostel_test::SkinWindow* w, LPCTSTR name) { return static_cast<CRichEditUI*>(w->Find(name)); }

}  // namespace

TEST_F(RichEditViewDisplay, TextSelectedWithTheMouseAndCopiedIsWhatXclipReads) {
  Open(kSkin);
  ui.Run([&] { Rich(window, L"view")->AppendText(L"客服: 你好 world\nsecond line"); });
  ui.RunUntilIdle();
  // Turns a character index into a screen point, since x moves the pointer in screen coordinates.
  // The small shift puts the pointer inside the character's line instead of on its corner.
  auto screenOf = [&](LONG cp) {
    return ui.Get<POINT>([&] {
      POINT pt = Rich(window, L"view")->PosFromChar(cp);
      pt.x += 1;
      pt.y += 6;
      ClientToScreen(window->GetHWND(), &pt);
      return pt;
    });
  };
  // Counting from 0, the three characters of the sender's prefix and a space fill 0 to 3, so 4 is
  // the first character of the greeting and 12 the end of "world". The line break and the second
  // line stay outside.
  POINT from = screenOf(4), to = screenOf(12);
  x.MoveTo(from.x, from.y);
  x.Sync();
  ui.AdvanceClock(50);
  x.Press(1);
  // A stop halfway gives the control a move with the button held before the pointer reaches its
  // end point.
  x.MoveTo((from.x + to.x) / 2, to.y);
  x.MoveTo(to.x, to.y);
  x.Release(1);
  x.Sync();
  // Sync does not tell when the control has handled the events, so the selection's end is polled;
  // the start can then be read once.
  ASSERT_TRUE(ui.WaitFor([&] { return Rich(window, L"view")->GetSel().cpMax == 12; }))
      << ui.Get<CHARRANGE>([&] { return Rich(window, L"view")->GetSel(); }).cpMin << "-"
      << ui.Get<CHARRANGE>([&] { return Rich(window, L"view")->GetSel(); }).cpMax << " from " << from.x << ","
      << from.y << " to " << to.x << "," << to.y << " window at " << screenOf(0).x << "," << screenOf(0).y;
  EXPECT_EQ(ui.Get<CHARRANGE>([&] { return Rich(window, L"view")->GetSel(); }).cpMin, 4);
  x.Key(XK_c, {XK_Control_L});
  ASSERT_TRUE(ui.WaitFor([] { return CRichEditUI::GetClipboardText() == L"你好 world"; }));
  testsupport::TempDir dir;
  // Read from this thread: the UI thread must be free to answer xclip.
  EXPECT_EQ(Xclip({"-o", "-selection", "clipboard"}, dir), "你好 world");
}

TEST_F(RichEditViewDisplay, APngOfferedByXclipPastesInAsAPicture) {
  Open(kSkin);
  testsupport::TempDir dir;
  ASSERT_TRUE(richedit_test::WritePng(dir.file("shot.png"), 12, 9, 0xFF2080C0));
  testsupport::ChildProcess xclip;
  // With -quiet xclip stays in the foreground, so the child process goes on owning the selection
  // and can answer when the paste asks for the data.
  ASSERT_TRUE(xclip.Start({"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", dir.file("shot.png")},
                          {}, dir.file("xclip.log")));
  ASSERT_TRUE(ui.WaitFor([] { return IsClipboardFormatAvailable(CF_BITMAP) != FALSE; }, 10000));
  ASSERT_TRUE(Focus(L"input"));
  x.Key(XK_v, {XK_Control_L});
  ASSERT_TRUE(ui.WaitFor([&] { return Rich(window, L"input")->GetObjectCount() == 1; }, 10000));
  ui.Run([&] {
    TRichEditObject* picture = Rich(window, L"input")->GetObjectAt(0);
    EXPECT_EQ(picture->szSize.cx, 12);
    EXPECT_EQ(picture->szSize.cy, 9);
    std::vector<platform::ImageFrame> frames;
    // The pasted picture is read back from the file its object names. Rows are 12 pixels wide, so
    // index 5 lies in the first row.
    ASSERT_TRUE(platform::LoadImageFrames(picture->sPath.str(), &frames));
    EXPECT_EQ(frames[0].pixels[5], 0xFF2080C0u);
  });
}

TEST_F(RichEditViewDisplay, AChatLineWithChineseAnEmoticonAndALinkLooksAsItsGolden) {
  Open(kSkin);
  testsupport::TempDir dir;
  ASSERT_TRUE(richedit_test::WriteEmoticon(dir.file("s31.png")));
  ui.Run([&] {
    CRichEditUI* view = Rich(window, L"view");
    CHARFORMAT2W header{};
    header.cbSize = sizeof header;
    header.dwMask = CFM_COLOR | CFM_FACE;
    header.crTextColor = 13213744;  // the waiter's own header colour
    wcscpy(header.szFaceName, L"宋体");
    view->AppendText(L"客服\t10:20:30 \n");
    view->SetSel(0, view->GetTextLength());
    // The format applies to the selection, so the header is selected first and the selection
    // dropped afterwards.
    view->SetSelectionCharFormat(header);
    view->SetSelNone();
    // Taken after the header and before the body is added, so the formatting further down starts
    // here and leaves the header's colour and face alone.
    LONG body = view->GetTextLength();
    view->AppendText(L"您好，订单已发货 ");
    TRichEditObject emoticon;
    std::string path = dir.file("s31.png");
    // Widens byte by byte, which is right for a path of plain ASCII characters.
    emoticon.sPath = std::wstring(path.begin(), path.end()).c_str();
    view->InsertObject(emoticon);
    view->AppendText(L" 详情 ");
    view->InsertUrl(L"http://127.0.0.1/order", L"查看");
    view->AppendText(L"\n");
    view->SetSel(body, view->GetTextLength());
    CHARFORMAT2W font{};
    font.cbSize = sizeof font;
    // The mask names the fields that count: colour and size are set, the face is not touched.
    font.dwMask = CFM_COLOR | CFM_SIZE;
    font.crTextColor = RGB(0, 0, 0);
    // Heights and indents are in twips, 20 to a point: 200 is 10 points, and the indent of 220
    // below is 11.
    font.yHeight = 200;
    view->SetSelectionCharFormat(font);
    PARAFORMAT2 indent{};
    indent.cbSize = sizeof indent;
    indent.dwMask = PFM_STARTINDENT;
    indent.dxStartIndent = 220;
    view->SetParaFormat(indent);
    view->SetSelNone();
  });
  ui.RunUntilIdle();
  std::string shot = dir.file("richedit.png");
  ASSERT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(window->GetHWND(), shot); }));
  EXPECT_TRUE(testsupport::MatchesGolden(shot, std::string(TROSTEL_GOLDENS) + "/richedit_chinese_emoticon_link.png"));
}
