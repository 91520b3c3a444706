// Chat records drawn into a real rich edit: the header line per sender kind,
// the font rule of received messages, indents, pictures as objects with
// their files, "下载" links to the local path, clearing that stops the
// animations, the two edit menus and the copy of "另存为".
#include <gtest/gtest.h>

#include <commdlg.h>

#include <fstream>
#include <sstream>

#include "../trostel/RichEditFixtures.h"
#include "SkinWindow.h"
#include "TestSupport.h"
#include "UiHarness.h"
#include "ui/chat/ChatRender.h"
#include "ui/chat/RichEditOleEx.h"

using namespace Trostel;

namespace {

// A rich edit laid out 400 x 200 pixels in a paint manager of its own.
struct View {
  // Fixture for the tests that need layout but no window. `edit` is created with new and handed to
  // `pm` through AttachDialog, and View itself never deletes it. The fixed position matters for
  // scrolling: whether text overflows depends on the 200 pixels of height.
  CPaintManagerUI pm;
  CRichEditUI* edit = new CRichEditUI;
  View() {
    pm.AttachDialog(edit);
    edit->SetPos({0, 0, 400, 200});
  }
  CRichEditUI* operator->() { return edit; }
};

// The chat font differs from the font in Record in size, colour, face and weight, so a test can
// tell which of the two was applied. Heights are in twips, twenty to a point: 280 here is 14
// points, against 12 points in a record. The dwMask bits name the fields that count; a value whose
// bit is missing is ignored by the rich edit.
ChatViewContext Context() {
  ChatViewContext context;
  context.ownAccount = L"waiter01";
  context.customerAccount = L"cust01";
  context.chatFont.cbSize = sizeof context.chatFont;
  context.chatFont.dwMask = CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_BOLD;
  context.chatFont.dwEffects = CFE_BOLD;
  context.chatFont.yHeight = 280;
  context.chatFont.crTextColor = RGB(1, 2, 3);
  wcscpy(context.chatFont.szFaceName, L"黑体");
  return context;
}

// `kind` decides which header and font the record gets. The sender name is left empty, so a header
// falls back to the account names or fixed titles unless a test fills `from`.
CChatMsgRecord Record(int kind, const std::string& stamp = "2026-12-18 09:05:07") {
  ChatMsgHeader header{"sid-1", stamp, "cust01", 0, 1, 0, kind, "", ""};
  CChatMsgRecord record = CChatMsgRecord::InitFromHeader(header);
  record.ownsElements = false;  // as read from the store
  record.fontName = "楷体";
  record.fontSize = 12;
  record.fontColor = RGB(200, 10, 20);
  return record;
}

// Like Picture and File below, returns an element made with new that the caller must push into a
// record's `elements`; the helpers keep no pointer to it.
Element* Text(const std::string& text) {
  auto* element = new TextEle;
  element->content = text;
  return element;
}

Element* Picture(const std::string& path) {
  auto* element = new ImageEle;
  element->content = path;
  return element;
}

// `path` is the link target and `name` the visible text. The path does not have to exist.
Element* File(const std::string& path, const std::string& name) {
  auto* element = new FileEle;
  element->content = path;
  element->fileName = name;
  return element;
}

// cbSize tells the control which version of the structure it is filling, so it is set before the
// call. EXPECT is used because the fatal ASSERT macros of GoogleTest cannot stand in a function
// that returns a value; after a failure the caller goes on with the format as it is.
CHARFORMAT2W FormatAt(CRichEditUI* edit, LONG cp) {
  CHARFORMAT2W format{};
  format.cbSize = sizeof format;
  EXPECT_TRUE(edit->GetCharFormat(cp, format));
  return format;
}

// The indent is in twips, so the 220 expected of message bodies is 11 points.
LONG StartIndentAt(CRichEditUI* edit, LONG cp) {
  PARAFORMAT2 para{};
  para.cbSize = sizeof para;
  EXPECT_TRUE(edit->GetParaFormat(cp, para));
  return para.dxStartIndent;
}

// Returns the first match, or -1 when the text is missing, since npos becomes -1 in the cast. The
// offset is used directly as a character position, which is why it is searched in the whole range
// text and not in GetText.
LONG Find(CRichEditUI* edit, const std::wstring& text) {
  return static_cast<LONG>(edit->GetTextRange(0, -1).str().find(text));
}

}  // namespace

// Kind 0 shows the record's `from` if there is one and the customer account otherwise, kind 1 the
// own account, kind 2 a fixed title. Kind 7 stands for a value without a case of its own and must
// look like kind 3. A COLORREF keeps red in its low byte, so 255 is pure red and 10066329, or
// 0x999999, a grey.
TEST(ChatRender, HeaderNameAndColourFollowTheSenderKind) {
  struct Case {
    int kind;
    std::string from;
    std::wstring name;
    COLORREF colour;
  } cases[] = {
      {0, "", L"cust01", 3915354},          {0, "张三", L"张三", 3915354}, {1, "", L"waiter01", 13213744},
      {2, "", L"客服", 255},                {3, "", L"系统", 10066329},   {7, "", L"系统", 10066329},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    View view;
    std::vector<CChatMsgRecord> records;
    records.push_back(Record(c.kind));
    records.back().from = c.from;
    records.back().elements.push_back(Text("hi"));
    ShowRecords(view.edit, records, Context());
    // A record begins with a line break of its own, then come name, tab, stamp and a space, and
    // the body ends with another break.
    EXPECT_EQ(view->GetText().str(), L"\r\n" + c.name + L"\t2026-12-18 09:05:07 \r\nhi\r\n");
    CHARFORMAT2W header = FormatAt(view.edit, 1);
    EXPECT_EQ(header.crTextColor, c.colour);
    EXPECT_STREQ(header.szFaceName, L"宋体");
    // Record cleared this flag; ShowRecords has to set it, so that the elements allocated by Text
    // have an owner afterwards.
    EXPECT_TRUE(records[0].ownsElements);
  }
}

// Both limits are inclusive: 9 gives 9 * 20 = 180 twips and 32 gives 640. The neighbours 8 and 33,
// as well as zero and negative sizes, fall back to 10 points, which is 200 twips, and are not
// clamped to the nearer limit.
TEST(ChatRender, ReceivedFontsOutsideNineToThirtyTwoPointsShowAtTen) {
  struct Case {
    int size;
    LONG twips;
  } cases[] = {{8, 200}, {9, 180}, {32, 640}, {33, 200}, {0, 200}, {-4, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    CChatMsgRecord record = Record(0);
    record.fontSize = c.size;
    CHARFORMAT2W format{};
    ApplyRecordFont(format, record);
    EXPECT_EQ(format.yHeight, c.twips);
    // The three top bits are CFM_SIZE, CFM_COLOR and CFM_FACE. Without them the rich edit would
    // ignore the values checked around this line.
    EXPECT_EQ(format.dwMask & 0xE0000000u, 0xE0000000u);
    EXPECT_EQ(format.crTextColor, static_cast<COLORREF>(RGB(200, 10, 20)));
    EXPECT_STREQ(format.szFaceName, L"楷体");
  }
  // A record without a font name gets the same face that the header lines use.
  CChatMsgRecord faceless = Record(0);
  faceless.fontName.clear();
  CHARFORMAT2W format{};
  ApplyRecordFont(format, faceless);
  EXPECT_STREQ(format.szFaceName, L"宋体");
}

TEST(ChatRender, BodiesAreIndentedInTheirFontAndOwnMessagesUseTheChatFont) {
  View view;
  std::vector<CChatMsgRecord> records;
  records.push_back(Record(0));
  records.back().elements.push_back(Text("你好"));
  // A second text element in the same record must continue on the same line and in the same font.
  records.back().elements.push_back(Text(" world"));
  records.push_back(Record(1));
  records.back().elements.push_back(Text("own"));
  ShowRecords(view.edit, records, Context());

  const LONG customerBody = Find(view.edit, L"你好");
  EXPECT_EQ(StartIndentAt(view.edit, 2), 0);  // header line
  EXPECT_EQ(StartIndentAt(view.edit, customerBody), 220);
  // The offset 3 skips the two Chinese characters and the space, landing on the "w" of the second
  // element. This shows that the font reaches past the first element.
  CHARFORMAT2W body = FormatAt(view.edit, customerBody + 3);
  EXPECT_EQ(body.yHeight, 240);
  EXPECT_EQ(body.crTextColor, static_cast<COLORREF>(RGB(200, 10, 20)));
  EXPECT_STREQ(body.szFaceName, L"楷体");

  const LONG own = Find(view.edit, L"own");
  CHARFORMAT2W ownFormat = FormatAt(view.edit, own);
  // The own record carries the 12 point font from Record too, yet the chat font from Context wins:
  // 280 twips, its colour, bold and its face.
  EXPECT_EQ(ownFormat.yHeight, 280);
  EXPECT_EQ(ownFormat.crTextColor, static_cast<COLORREF>(RGB(1, 2, 3)));
  EXPECT_TRUE(ownFormat.dwEffects & CFE_BOLD);
  EXPECT_STREQ(ownFormat.szFaceName, L"黑体");
  // This header follows an indented body, so it shows that the indent is taken back for the next
  // header and set again for the next body.
  EXPECT_EQ(StartIndentAt(view.edit, Find(view.edit, L"waiter01")), 0);
  EXPECT_EQ(StartIndentAt(view.edit, own), 220);
  // Equal ends mean that drawing left no text selected.
  CHARRANGE selection = view->GetSel();
  EXPECT_EQ(selection.cpMin, selection.cpMax);
}

// The first record mixes text with one good picture and two that cannot be loaded, one for its
// content and one because it is absent. The second holds a file that is nowhere on disk.
TEST(ChatRender, PicturesAreObjectsOfTheirFilesAndFilesLinkToTheirLocalPath) {
  testsupport::TempDir dir;
  ASSERT_TRUE(richedit_test::WritePng(dir.file("pic.png"), 30, 20, 0xFF2080C0));
  ASSERT_TRUE(richedit_test::WriteFile(dir.file("bad.png"), "not a picture", 13));
  View view;
  std::vector<CChatMsgRecord> records;
  records.push_back(Record(0));
  records.back().elements.push_back(Text("看"));
  records.back().elements.push_back(Picture(dir.file("pic.png")));
  records.back().elements.push_back(Picture(dir.file("bad.png")));
  records.back().elements.push_back(Picture(dir.file("missing.png")));
  records.push_back(Record(0));
  // The link works whether or not the file was ever downloaded there.
  records.back().elements.push_back(File(dir.file("never/报价.xlsx"), "报价.xlsx"));
  ShowRecords(view.edit, records, Context());

  // Unreadable pictures are skipped, the readable one shows at its size.
  ASSERT_EQ(view->GetObjectCount(), 1);
  LONG at = -1;
  // GetObjectAt also reports the object's character position. It must be one past the text before
  // it, so the picture stands in the text flow as a character.
  TRichEditObject* object = view->GetObjectAt(0, &at);
  EXPECT_EQ(object->sPath.str(), platform::Utf8ToWide(dir.file("pic.png")));
  EXPECT_TRUE(object->bAnimated);
  EXPECT_EQ(object->szSize.cx, 30);
  EXPECT_EQ(at, Find(view.edit, L"看") + 1);

  const LONG name = Find(view.edit, L"报价.xlsx    下载");
  ASSERT_GE(name, 0);
  // The name has 7 characters and 4 spaces follow, so the link starts at offset 11. It covers the
  // two characters of "下载", hence the checks at `link` and `link + 1` and the range length of 2;
  // the name itself is no link.
  const LONG link = name + 11;
  EXPECT_EQ(view->GetLinkAt(link).str(), platform::Utf8ToWide(dir.file("never/报价.xlsx")));
  EXPECT_EQ(view->GetLinkAt(link + 1).str(), platform::Utf8ToWide(dir.file("never/报价.xlsx")));
  EXPECT_TRUE(view->GetLinkAt(name).IsEmpty());
  CHARRANGE range{};
  ASSERT_TRUE(view->GetLinkRange(link, range));
  EXPECT_EQ(range.cpMax - range.cpMin, 2);
  // The file line keeps the message's font, the link its effect.
  CHARFORMAT2W nameFormat = FormatAt(view.edit, name);
  EXPECT_EQ(nameFormat.crTextColor, static_cast<COLORREF>(RGB(200, 10, 20)));
  EXPECT_TRUE(FormatAt(view.edit, link).dwEffects & CFE_LINK);
  EXPECT_FALSE(nameFormat.dwEffects & CFE_LINK);
  // The view ends scrolled to its end.
  EXPECT_EQ(view->GetScrollPos().cy, view->GetScrollRange().cy);
}

// Each header checked here follows a different kind of body: plain 12 point text, a 30 point
// message ending in a link, and bold 14 point own text. None of these formats may leak into the
// header after it.
TEST(ChatRender, HeadersLookTheSameWhateverTheMessageBeforeThem) {
  View view;
  std::vector<CChatMsgRecord> records;
  records.push_back(Record(0));
  records.back().elements.push_back(Text("first"));
  records.push_back(Record(0));
  records.back().fontSize = 30;
  records.back().elements.push_back(File("/tmp/a.txt", "a.txt"));
  records.push_back(Record(1));
  records.back().elements.push_back(Text("own"));
  records.push_back(Record(3));
  records.back().elements.push_back(Text("system"));
  ShowRecords(view.edit, records, Context());
  std::vector<LONG> heights;
  for (const wchar_t* name : {L"cust01", L"waiter01", L"系统"}) {
    LONG at = -1;
    // Finds the last occurrence. The name cust01 appears in two headers, and the second is the one
    // with a message before it. The search resumes one past each hit and ends when npos turns into
    // -1.
    for (LONG cp = 0; (cp = static_cast<LONG>(view->GetTextRange(0, -1).str().find(name, cp))) >= 0; ++cp) at = cp;
    ASSERT_GE(at, 0) << name;
    CHARFORMAT2W header = FormatAt(view.edit, at);
    heights.push_back(header.yHeight);
    EXPECT_EQ(header.dwEffects & (CFE_LINK | CFE_BOLD | CFE_UNDERLINE), 0u) << name;
    EXPECT_TRUE(view->GetLinkAt(at).IsEmpty()) << name;
  }
  EXPECT_EQ(heights[0], heights[1]);
  EXPECT_EQ(heights[0], heights[2]);
  // The text after a link is no link either.
  EXPECT_TRUE(view->GetLinkAt(Find(view.edit, L"system")).IsEmpty());
}

// The thirty messages must overflow the view first. With a scroll range of 0 the position would
// equal both the top and the end, and neither check would tell anything.
TEST(ChatRender, ShowRecordScrollsOnlyWhenAsked) {
  View view;
  for (int i = 0; i < 30; ++i) {
    CChatMsgRecord record = Record(1);
    record.elements.push_back(Text("line " + std::to_string(i)));
    ShowRecord(view.edit, record, Context(), false);
  }
  ASSERT_GT(view->GetScrollRange().cy, 0);
  EXPECT_EQ(view->GetScrollPos().cy, 0);
  CChatMsgRecord last = Record(1);
  last.elements.push_back(Text("last"));
  ShowRecord(view.edit, last, Context(), true);
  EXPECT_EQ(view->GetScrollPos().cy, view->GetScrollRange().cy);
  EXPECT_EQ(FormatAt(view.edit, Find(view.edit, L"last")).yHeight, 280);
}

TEST(ChatRender, ClearingStopsTheAnimationsAndForgetsTextAndLinks) {
  testsupport::TempDir dir;
  ASSERT_TRUE(richedit_test::WriteGif(dir.file("anim.gif")));
  trostel_test::UiHarness ui;
  trostel_test::WindowsClosedAtScopeEnd closer(ui);
  auto* window = ui.Get<trostel_test::SkinWindow*>([] {
    return trostel_test::SkinWindow::Open(L"<Window size=\"300,200\"><VerticalLayout>"
                                          L"<RichEdit name=\"view\" readonly=\"true\" /></VerticalLayout></Window>");
  });
  // Looks the edit up by name at each call, and the calls are made inside the functions handed to
  // `ui`.
  auto view = [&] { return static_cast<CRichEditUI*>(window->Find(L"view")); };
  // Declared after `closer`, so it is destroyed before the window is closed. The edit would then
  // still point at it, which is why the callback is detached at the end of the test.
  IRichEditOleEx callback(window->GetHWND());
  ui.Run([&] {
    view()->SetCallback(&callback);
    std::vector<CChatMsgRecord> records;
    records.push_back(Record(0));
    records.back().elements.push_back(Picture(dir.file("anim.gif")));
    records.back().elements.push_back(File(dir.file("a.txt"), "a.txt"));
    ShowRecords(view(), records, Context());
  });
  ui.RunUntilIdle();
  // The count has to reach 1 before the clear, or the 0 expected afterwards would prove nothing.
  ASSERT_TRUE(ui.WaitFor([&] { return window->GetPaintManager().GetAnimationCount() == 1; }));
  TRichEditObject* object = ui.Get<TRichEditObject*>([&] { return view()->GetObjectAt(0); });
  ASSERT_NE(object, nullptr);
  ui.Run([&] { ClearRichEdit(view()); });
  EXPECT_EQ(ui.Get<int>([&] { return window->GetPaintManager().GetAnimationCount(); }), 0);
  ui.Run([&] {
    EXPECT_EQ(view()->GetTextLength(), 0);
    EXPECT_EQ(view()->GetObjectCount(), 0);
    // Text added to the emptied view must not inherit the link effect of the file line that stood
    // there before.
    view()->AppendText(L"plain text after the clear");
    EXPECT_TRUE(view()->GetLinkAt(3).IsEmpty());
    view()->SetCallback(nullptr);
  });
}

// With true the view menu offers SaveAs and leaves out the plugin entries passed in; with false it
// is the other way round. The input menu adds cutting and pasting.
TEST(ChatRender, EditMenusBuildWithTheirItems) {
  CPaintManagerUI::SetResourcePath(platform::Utf8ToWide(testsupport::SourceDir() + "/skin/").c_str());
  trostel_test::UiHarness ui;
  trostel_test::WindowsClosedAtScopeEnd closer(ui);
  const std::wstring plugin = L"<MenuElement name=\"plugin_x\" text=\"插件\" />";
  struct Case {
    std::wstring xml;
    std::vector<const wchar_t*> present, absent;
  } cases[] = {
      {ViewMenuXml(true, plugin), {L"MenuCopy", L"MenuClear", L"SaveAs"}, {L"plugin_x", L"MenuPaste"}},
      {ViewMenuXml(false, plugin), {L"MenuCopy", L"MenuClear", L"plugin_x"}, {L"SaveAs"}},
      {InputMenuXml(), {L"MenuCopy", L"MenuCut", L"MenuPaste", L"MenuClear"}, {L"SaveAs"}},
  };
  for (const Case& c : cases) {
    ui.Run([&] {
      auto* menu = new CMenuWnd(nullptr);
      menu->Init(nullptr, c.xml.c_str(), POINT{100, 100});
      for (const wchar_t* name : c.present) EXPECT_NE(menu->FindItem(name), nullptr) << name;
      for (const wchar_t* name : c.absent) EXPECT_EQ(menu->FindItem(name), nullptr) << name;
      EXPECT_STREQ(menu->FindItem(L"MenuCopy")->GetText(), L"复制(C)");
      ::DestroyWindow(menu->GetHWND());
    });
    ui.RunUntilIdle();
  }
  // Both menus use the item name MenuClear, so only the captions tell clearing the input from
  // clearing the view.
  EXPECT_NE(InputMenuXml().find(L"text=\"清除全部\""), std::wstring::npos);
  EXPECT_NE(ViewMenuXml(false, L"").find(L"text=\"清屏\""), std::wstring::npos);
}

// The text is "ab", the picture at position 2, then "cd". The selection 0 to 2 ends just before
// the picture and yields an empty path; 1 to 4 covers "b", the picture and "c" and yields its
// file.
TEST(ChatRender, SelectedPictureIsFoundInTheSelection) {
  testsupport::TempDir dir;
  ASSERT_TRUE(richedit_test::WritePng(dir.file("pic.png"), 8, 8, 0xFF00FF00));
  View view;
  view->AppendText(L"ab");
  ASSERT_TRUE(InsertImageObject(view.edit, platform::Utf8ToWide(dir.file("pic.png")).c_str(), nullptr, 0));
  view->AppendText(L"cd");
  view->SetSel(0, 2);
  EXPECT_EQ(SelectedPicturePath(view.edit), L"");
  view->SetSel(1, 4);
  EXPECT_EQ(SelectedPicturePath(view.edit), platform::Utf8ToWide(dir.file("pic.png")));
}

// The three outcomes are told apart by the result: an existing target is refused with its content
// untouched, a free name gets a loadable copy while the source stays, and a missing source fails.
TEST(ChatRender, SavingAPictureCopiesItAndNeverReplacesAFile) {
  testsupport::TempDir dir;
  ASSERT_TRUE(richedit_test::WritePng(dir.file("cached.png"), 4, 4, 0xFF112233));
  ASSERT_TRUE(richedit_test::WriteFile(dir.file("taken.png"), "mine", 4));
  const std::wstring cached = platform::Utf8ToWide(dir.file("cached.png"));
  EXPECT_EQ(CopyPictureTo(cached, platform::Utf8ToWide(dir.file("taken.png"))), PictureCopy::kTargetExists);
  std::ifstream taken(dir.file("taken.png"));
  std::stringstream kept;
  kept << taken.rdbuf();
  EXPECT_EQ(kept.str(), "mine");
  EXPECT_EQ(CopyPictureTo(cached, platform::Utf8ToWide(dir.file("saved.png"))), PictureCopy::kCopied);
  std::vector<platform::ImageFrame> frames;
  EXPECT_TRUE(platform::LoadImageFrames(platform::Utf8ToWide(dir.file("saved.png")), &frames));
  // Later views still find the picture where it was.
  EXPECT_TRUE(platform::LoadImageFrames(cached, &frames));
  EXPECT_EQ(CopyPictureTo(platform::Utf8ToWide(dir.file("gone.png")), platform::Utf8ToWide(dir.file("x.png"))),
            PictureCopy::kFailed);
}

// Runs the whole command, from the file dialog to the message box, with a chosen name that is
// already taken.
TEST(ChatRender, SaveAsOntoAnExistingNameSaysSoAndKeepsThePicture) {
  CPaintManagerUI::SetResourcePath(platform::Utf8ToWide(testsupport::SourceDir() + "/skin/").c_str());
  testsupport::TempDir dir;
  ASSERT_TRUE(richedit_test::WritePng(dir.file("cached.png"), 4, 4, 0xFF112233));
  ASSERT_TRUE(richedit_test::WriteFile(dir.file("taken.png"), "mine", 4));
  std::wstring initial;
  // Stands in for the user in the file dialog: it notes the name the dialog was opened with and
  // picks the existing file.
  platform::SetFileDialogAnswer([&](const platform::FileDialogRequest& request) -> std::optional<std::wstring> {
    initial = request.fileName;
    return platform::Utf8ToWide(dir.file("taken.png"));
  });
  trostel_test::UiHarness ui;
  trostel_test::WindowsClosedAtScopeEnd closer(ui);
  const std::wstring cached = platform::Utf8ToWide(dir.file("cached.png"));
  // Posted, because the command ends in a modal box that this test has to wait for and answer
  // itself further down.
  ui.Post([&] { SaveImageAs(nullptr, cached); });
  CPaintManagerUI* box = ui.WaitForWindow(L"CKwMessageBox");
  ASSERT_NE(box, nullptr);
  ui.RunUntilIdle();
  EXPECT_EQ(ui.Get<std::wstring>([box] { return std::wstring(box->FindControl(L"TextUI_Content")->GetText()); }),
            L"该文件名已存在！");
  EXPECT_TRUE(ui.AnswerModal(L"CKwMessageBox", L"btnOne"));
  // The answer function refers to locals of this test, so it is removed before they go out of
  // scope.
  platform::SetFileDialogAnswer(nullptr);
  // The dialog is opened with the full path of the picture as its suggested name.
  EXPECT_EQ(initial, cached);
  std::vector<platform::ImageFrame> frames;
  EXPECT_TRUE(platform::LoadImageFrames(cached, &frames));
}
