// The conversation view and input box on a real display: a picture and then
// Chinese text that xclip offers paste into the input box through the
// capture library's clipboard reader, and a conversation with pictures and
// a file link looks as its golden picture.
#include "../trostel/EditDisplay.h"

#include "../localdb/LocalDbTestSupport.h"
#include "../trostel/RichEditFixtures.h"
#include "ChatEditFixtures.h"
#include "app/LocalFileManage.h"
#include "Snapshot.h"
#include "ui/chat/ChatRender.h"

using namespace Trostel;
using chatedit::Rich;

namespace {

// Pastes into and renders chat text on a live window, then checks the control's state or a
// snapshot of it. Controls are read and changed inside ui.Run or ui.Get, while keys go through the
// display as x.Key and take effect later, so a key press is followed by a ui.WaitFor on its
// result. The paste test depends on order: the picture goes in first, so the text that follows
// lands behind one object character. The rendering test feeds WriteLandscape, Record and Add into
// ShowRecords, and compares one snapshot with the stored picture.
editdisplay::Environment* const environment = editdisplay::TheEnvironment();

using ConversationDisplay = editdisplay::DisplayTest;

std::string Golden(const char* name) { return testsupport::SourceDir() + "/tests/ui_chat/goldens/" + name; }

// A small landscape: sky over a meadow with a sun, 96 x 60.
bool WriteLandscape(const std::string& path) {
  platform::ImageFrame frame;
  frame.width = 96;
  frame.height = 60;
  frame.pixels.resize(96 * 60);
  for (int y = 0; y < 60; ++y) {
    for (int x = 0; x < 96; ++x) {
      // Opaque ARGB, with red and green growing by row. At y = 59 red is 120 + 118 = 238 and green
      // 180 + 59 = 239, so neither overflows its byte into the next channel.
      uint32_t sky = 0xFF000000u | uint32_t(120 + y * 2) << 16 | uint32_t(180 + y) << 8 | 0xF0;
      int dx = x - 70, dy = y - 15;
      // The meadow test comes first and covers rows 40 to 59. The sun is a disc of radius 8 (8 * 8
      // = 64) around (70, 15), so it spans rows 7 to 23 and stays clear of the meadow.
      uint32_t pixel = y >= 40 ? 0xFF3C9A3Cu : (dx * dx + dy * dy <= 64 ? 0xFFFFD040u : sky);
      frame.pixels[size_t(y) * 96 + x] = pixel;
    }
  }
  return platform::SaveImageFile(platform::Utf8ToWide(path), frame);
}

// The stamp is passed in as text instead of being read from the clock, which keeps the rendered
// picture the same on each run.
CChatMsgRecord Record(int kind, const char* stamp, int size = 12, COLORREF colour = 0) {
  ChatMsgHeader header{"sid-1", stamp, "buyer_li", 0, 1, 0, kind, "", ""};
  CChatMsgRecord record = CChatMsgRecord::InitFromHeader(header);
  record.ownsElements = false;
  record.fontName = "宋体";
  record.fontSize = size;
  record.fontColor = static_cast<int32_t>(colour);
  return record;
}

// The type must be text, image or file: another value would leave the pointer null when the
// content is set below. The name is used for files only.
void Add(CChatMsgRecord& record, int type, const std::string& content, const std::string& name = "") {
  Element* element = nullptr;
  if (type == ELEMENT_TEXT) element = new TextEle;
  if (type == ELEMENT_IMAGE) element = new ImageEle;
  if (type == ELEMENT_FILE) {
    auto* file = new FileEle;
    file->fileName = name;
    element = file;
  }
  element->content = content;
  record.elements.push_back(element);
}

const wchar_t kConversationSkin[] = LR"(<Window size="460,420">
  <VerticalLayout bkcolor="#FFFFFFFF">
    <RichEdit name="view" readonly="true" textcolor="#FF000000" bkcolor="#FFFFFFFF" textpadding="6,4,6,4"/>
  </VerticalLayout>
</Window>)";

}  // namespace

TEST_F(ConversationDisplay, APictureAndChineseTextFromXclipPasteIntoTheInputBox) {
  Open(chatedit::kSkin);
  // The test owns this callback while the controls only point at it, which is why both controls
  // get a null callback before the test body ends.
  std::unique_ptr<IRichEditOleEx> callback = ui.Get<std::unique_ptr<IRichEditOleEx>>(
      [&] { return chatedit::ServePastes(window); });
  testsupport::TempDir dir;
  ASSERT_TRUE(richedit_test::WritePng(dir.file("shot.png"), 14, 10, 0xFF2080C0));
  {
    // The inner block limits this child's lifetime to the picture paste, so it is gone before a
    // second xclip offers the text. With -quiet xclip stays in the foreground, so the child itself
    // is the one serving the clipboard.
    testsupport::ChildProcess xclip;
    ASSERT_TRUE(xclip.Start(
        {"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", dir.file("shot.png")}, {},
        dir.file("xclip-picture.log")));
    // xclip takes the clipboard some time after it starts, so pressing Ctrl+V before the format is
    // offered could paste nothing.
    ASSERT_TRUE(ui.WaitFor([] { return IsClipboardFormatAvailable(CF_BITMAP) != FALSE; }, 10000));
    ASSERT_TRUE(Focus(L"input"));
    x.Key(XK_v, {XK_Control_L});
    ASSERT_TRUE(ui.WaitFor([&] { return Rich(window, L"input")->GetObjectCount() == 1; }, 10000));
  }
  ui.Run([&] {
    TRichEditObject* picture = Rich(window, L"input")->GetObjectAt(0);
    const std::wstring temp = GetTempFolder();
    // A prefix comparison: the pasted picture must be stored somewhere under the temp folder,
    // whatever its file name. The size checks below repeat the 14 x 10 written above, so the
    // picture went in unscaled.
    EXPECT_EQ(picture->sPath.str().compare(0, temp.size(), temp), 0) << picture->sPath.str();
    EXPECT_EQ(picture->szSize.cx, 14);
    EXPECT_EQ(picture->szSize.cy, 10);
  });

  ASSERT_TRUE(richedit_test::WriteFile(dir.file("text.txt"), "您好，已发货", strlen("您好，已发货")));
  testsupport::ChildProcess xclip;
  ASSERT_TRUE(xclip.Start({"xclip", "-quiet", "-selection", "clipboard", "-i", dir.file("text.txt")}, {},
                          dir.file("xclip-text.log")));
  ASSERT_TRUE(ui.WaitFor([] { return CRichEditUI::GetClipboardText() == L"您好，已发货"; }, 10000));
  x.Key(XK_v, {XK_Control_L});
  // Seven is one object character for the picture plus the six characters of the text. The input
  // still has the focus from the first paste.
  ASSERT_TRUE(ui.WaitFor([&] { return Rich(window, L"input")->GetTextLength() == 7; }, 10000));
  ui.Run([&] {
    CRichEditUI* input = Rich(window, L"input");
    EXPECT_EQ(input->GetTextRange(0, -1).str(), L"\xFFFC您好，已发货");
    // Plain text: in the input's own format, no link, no source formatting.
    CHARFORMAT2W first{}, last{};
    first.cbSize = last.cbSize = sizeof first;
    // Index 0 is the picture, so 1 and 6 are the first and last characters of the pasted text.
    input->GetCharFormat(1, first);
    input->GetCharFormat(6, last);
    EXPECT_EQ(first.yHeight, last.yHeight);
    EXPECT_FALSE(last.dwEffects & CFE_LINK);
    input->SetCallback(nullptr);
    Rich(window, L"view")->SetCallback(nullptr);
  });
}

TEST_F(ConversationDisplay, AConversationWithPicturesAndAFileLinkLooksAsItsGolden) {
  Open(kConversationSkin);
  testsupport::TempDir dir;
  ASSERT_TRUE(WriteLandscape(dir.file("photo.png")));
  ASSERT_TRUE(richedit_test::WriteEmoticon(dir.file("smile.png")));
  ui.Run([&] {
    std::vector<CChatMsgRecord> records;
    records.push_back(Record(0, "2026-12-18 09:05:07"));
    Add(records.back(), ELEMENT_TEXT, "您好，请问这件衬衫还有L码吗？");
    records.push_back(Record(0, "2026-12-18 09:05:31", 14, RGB(0x20, 0x40, 0xA0)));
    Add(records.back(), ELEMENT_TEXT, "是这件：");
    Add(records.back(), ELEMENT_IMAGE, dir.file("photo.png"));
    records.push_back(Record(1, "2026-12-18 09:06:02"));
    Add(records.back(), ELEMENT_TEXT, "有的，今天下单明天发货 ");
    Add(records.back(), ELEMENT_IMAGE, dir.file("smile.png"));
    records.push_back(Record(2, "2026-12-18 09:06:40"));
    Add(records.back(), ELEMENT_FILE, dir.file("尺码表.xlsx"), "尺码表.xlsx");
    records.push_back(Record(3, "2026-12-18 09:07:15", 40));
    Add(records.back(), ELEMENT_TEXT, "客户已离开");
    ChatViewContext context;
    context.ownAccount = L"waiter01";
    context.customerAccount = L"buyer_li";
    context.chatFont.cbSize = sizeof context.chatFont;
    // The mask names the members that count, so size, colour and face must all be filled in below.
    // Heights are in twips, 20 to a point, which makes 200 a 10-point font.
    context.chatFont.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE;
    context.chatFont.yHeight = 200;
    context.chatFont.crTextColor = RGB(0, 0, 0);
    wcscpy(context.chatFont.szFaceName, L"宋体");
    context.host = window->GetHWND();
    ShowRecords(Rich(window, L"view"), records, context);
  });
  // Lets queued layout and painting finish, so that the snapshot does not catch a half-drawn
  // conversation.
  ui.RunUntilIdle();
  const std::string shot = dir.file("conversation.png");
  ASSERT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(window->GetHWND(), shot); }));
  EXPECT_TRUE(testsupport::MatchesGolden(shot, Golden("conversation.png")));
}
