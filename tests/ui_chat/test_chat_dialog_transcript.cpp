// The chat window's message view on a real rich edit: one header per sender
// and minute (61 s apart, or another sender, or an earlier time, starts a
// new one), colours, the font rule and indents, file lines, and the last 80
// messages kept, counted in characters with one per picture.
#include <gtest/gtest.h>

#include "../trostel/RichEditFixtures.h"
#include "TestSupport.h"
#include "app/StringConvert.h"
#include "ui/chat/ChatDialog.h"
#include "ui/chat/ChatRender.h"

using namespace Trostel;

namespace {

// Builds messages by hand, appends them to a chat transcript and compares the characters, formats
// and counts that end up in the edit. Each test, or each case of a table, makes a fresh View,
// because the transcript carries its last sender and last header time from one append to the next.
// Record, From and Body prepare what an append needs, and Append bundles them where just sender,
// time and text matter. Raw gives the text by which positions are found for format queries; Text
// turns its line ends into newlines for readable comparisons.
struct View {
  CPaintManagerUI pm;
  CRichEditUI* edit = new CRichEditUI;
  CChatTranscript transcript;
  View() {
    pm.AttachDialog(edit);
    edit->SetPos({0, 0, 400, 200});
    edit->SetLimitText(16 * 1024 * 1024);
    transcript.Attach(edit, nullptr);
  }
  // Character positions as the edit counts them: one '\r' per line end.
  std::wstring Raw() const { return edit->GetTextRange(0, -1).str(); }
  std::wstring Text() const {
    std::wstring text = Raw();
    for (wchar_t& c : text)
      if (c == L'\r') c = L'\n';
    return text;
  }
};

// The size is in points. The default of 12 lies inside the range that is written as it stands, so
// tests that don't look at sizes get 240 twips.
CChatMsgRecord Record(const std::string& stamp, const std::string& text, int size = 12) {
  CChatMsgRecord record;
  // Nothing in these tests deletes the elements they allocate with new, so the record has to be
  // marked as their owner.
  record.ownsElements = true;
  record.stamp = stamp;
  record.fontName = "宋体";
  record.fontSize = size;
  record.fontColor = RGB(1, 2, 3);
  auto* element = new TextEle;
  element->content = text;
  record.elements.push_back(element);
  return record;
}

// The nickname is the account plus a fixed suffix. That suffix followed by a tab occurs in headers
// and in no message text here, which lets a test count headers by searching for it.
CChatTranscript::Header From(const std::wstring& account, COLORREF colour = RGB(90, 190, 59)) {
  return {account, account + L"昵称", colour};
}

CHARFORMAT2W Body(const CChatMsgRecord& record) {
  CHARFORMAT2W format{};
  // The rich edit tells the versions of this structure apart by its size, so it must be set before
  // the format is used.
  format.cbSize = sizeof format;
  ApplyRecordFont(format, record);
  return format;
}

void Append(View& view, const std::wstring& account, const std::string& stamp, const std::string& text) {
  CChatMsgRecord record = Record(stamp, text);
  view.transcript.Append(record, From(account), Body(record), L"waiter001", L"发送了一个文件：");
}

size_t Count(const std::wstring& text, const std::wstring& part) {
  size_t count = 0;
  // The search resumes one character after the last match's start, so overlapping matches count
  // too: "aa" is found twice in "aaa". An empty part would match at every position.
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(ChatTranscript, HeadersMergeOnlyForOneSenderWithinAMinute) {
  struct Case {
    const char* name;
    std::wstring secondSender;
    std::string secondStamp;
    size_t headers;
  } cases[] = {
      {"same sender 60 s later", L"li", "2026-12-18 09:01:00", 1},
      {"same sender 61 s later", L"li", "2026-12-18 09:01:01", 2},
      {"same sender, same second", L"li", "2026-12-18 09:00:00", 1},
      {"other sender, same second", L"wang", "2026-12-18 09:00:00", 2},
      {"same sender, an earlier time", L"li", "2026-12-18 08:59:59", 2},
      {"same sender, a day later", L"li", "2026-12-19 09:00:00", 2},
  };
  for (const Case& c : cases) {
    // A new view per case, since a header time left from the case before would decide whether the
    // first message gets a header.
    View view;
    Append(view, L"li", "2026-12-18 09:00:00", "first");
    Append(view, c.secondSender, c.secondStamp, "second");
    const std::wstring text = view.Text();
    EXPECT_EQ(Count(text, L"昵称\t"), c.headers) << c.name << ": " << WideStringToUtf8(text);
    EXPECT_EQ(view.transcript.LastSender(), c.secondSender) << c.name;
  }
}

TEST(ChatTranscript, ThreeMessagesInAMinuteStandUnderTheFirstHeader) {
  View view;
  Append(view, L"li", "2026-12-18 09:00:00", "one");
  Append(view, L"li", "2026-12-18 09:00:40", "two");
  // Measured from the header, not from the message before.
  Append(view, L"li", "2026-12-18 09:01:01", "three");
  // "three" comes 21 s after "two" but 61 s after the header, so its own header shows which of the
  // two is measured. A header starts with an empty line and ends its own line with a space.
  EXPECT_EQ(view.Text(), L"\nli昵称\t2026-12-18 09:00:00 \none\ntwo\n\nli昵称\t2026-12-18 09:01:01 \nthree\n");
}

TEST(ChatTranscript, HeaderColourAndFaceBodyFontAndIndents) {
  struct Case {
    int size;
    LONG twips;
  } cases[] = {{8, 200}, {9, 180}, {12, 240}, {32, 640}, {40, 200}};
  for (const Case& c : cases) {
    View view;
    // The first message is made bold and 30 points (600 twips) on purpose: if the next header
    // inherited the format at the end of the text, the checks below would see it.
    CChatMsgRecord bold = Record("2026-12-18 09:00:00", "before");
    CHARFORMAT2W big = Body(bold);
    // The effect bit counts only when its mask bit is set as well.
    big.dwMask |= CFM_BOLD;
    big.dwEffects |= CFE_BOLD;
    big.yHeight = 600;
    view.transcript.Append(bold, From(L"li"), big, L"waiter001", L"");
    CChatMsgRecord record = Record("2026-12-18 10:00:00", "正文", c.size);
    // Another sender an hour later, so this message is certain to bring its own header to inspect.
    view.transcript.Append(record, From(L"own", RGB(11, 92, 173)), Body(record), L"waiter001", L"");
    const std::wstring text = view.Raw();
    const LONG header = static_cast<LONG>(text.find(L"own昵称"));
    const LONG body = static_cast<LONG>(text.find(L"正文"));
    CHARFORMAT2W format{};
    format.cbSize = sizeof format;
    ASSERT_TRUE(view.edit->GetCharFormat(header, format));
    EXPECT_EQ(format.crTextColor, RGB(11, 92, 173));
    EXPECT_STREQ(format.szFaceName, L"宋体");
    EXPECT_FALSE(format.dwEffects & CFE_BOLD) << "a header never takes the message before's effects";
    EXPECT_NE(format.yHeight, 600) << "nor its size";
    ASSERT_TRUE(view.edit->GetCharFormat(body, format));
    EXPECT_EQ(format.yHeight, c.twips) << c.size;
    EXPECT_EQ(format.crTextColor, RGB(1, 2, 3));
    PARAFORMAT2 para{};
    para.cbSize = sizeof para;
    ASSERT_TRUE(view.edit->GetParaFormat(header, para));
    EXPECT_EQ(para.dxStartIndent, 0);
    ASSERT_TRUE(view.edit->GetParaFormat(body, para));
    // The indent is in twips and belongs to the body's paragraph; the header above it stays at 0.
    EXPECT_EQ(para.dxStartIndent, 220);
  }
}

TEST(ChatTranscript, TheEightyFirstMessageRemovesExactlyTheFirst) {
  testsupport::TempDir dir;
  ASSERT_TRUE(richedit_test::WritePng(dir.file("pic.png"), 12, 10, 0xFF2080C0));
  View view;
  // Messages from two senders in turn, so each has its header; every fifth
  // carries a picture, which counts as one character.
  size_t firstLength = 0;
  std::wstring eighty;
  for (int n = 0; n < 81; ++n) {
    CChatMsgRecord record = Record("2026-12-18 09:00:00", "m" + std::to_string(n) + ";");
    if (n % 5 == 0) {
      auto* picture = new ImageEle;
      picture->content = dir.file("pic.png");
      record.elements.push_back(picture);
    }
    // All stamps are equal, so it is the alternation of s0 and s1 alone that gives each message a
    // header.
    view.transcript.Append(record, From(L"s" + std::to_wstring(n % 2)), Body(record), L"waiter001", L"");
    // Measured as the growth of the real text, so header, line ends and picture are counted just
    // as the edit counts them.
    if (n == 0) firstLength = view.Raw().size();
    // n counts from 0, so this is the text with eighty messages, the last state before anything is
    // removed.
    if (n == 79) eighty = view.Raw();
  }
  EXPECT_EQ(view.transcript.MessageCount(), 80u);
  const std::wstring text = view.Raw();
  EXPECT_EQ(text.find(L"m0;"), std::wstring::npos);
  // Exactly the first message's characters (header and picture included)
  // went from the front; the rest is as it was.
  EXPECT_EQ(text.substr(0, eighty.size() - firstLength), eighty.substr(firstLength));
  // A reverse search from position 0 can match only at the very start. With m0 from s0 gone, the
  // text must open with the header of m1, sent by s1.
  EXPECT_EQ(text.rfind(L"\rs1昵称\t", 0), 0u) << WideStringToUtf8(text.substr(0, 40));
  EXPECT_NE(text.find(L"m80;"), std::wstring::npos);
  // Seventeen messages carried a picture, 0 to 80 in steps of five; the one in message 0 left with
  // it.
  EXPECT_EQ(view.edit->GetObjectCount(), 16);  // pictures of messages 5, 10, ... 80
}

TEST(ChatTranscript, FileLinesNameTheSenderOrMe) {
  View view;
  FileEle file;
  file.fileName = "报价单.xlsx";
  file.link = "http://127.0.31.1/files/a.xlsx";
  AppendFileLine(L"小李", view.edit, file, L"waiter001", L"发送了一个文件：");
  AppendFileLine(L"waiter001", view.edit, file, L"waiter001", L"共享了一个文件：");
  // The two lines stand directly behind each other because the function adds no line end of its
  // own. The second sender equals the own account, so its name is replaced.
  EXPECT_EQ(view.Text(), L"小李发送了一个文件：报价单.xlsx( http://127.0.31.1/files/a.xlsx )"
                         L"我共享了一个文件：报价单.xlsx( http://127.0.31.1/files/a.xlsx )");
}

TEST(ChatTranscript, ClearingForgetsTheHeaderTimeButNotTheSender) {
  View view;
  Append(view, L"li", "2026-12-18 09:00:00", "one");
  view.transcript.Clear();
  EXPECT_EQ(view.Text(), L"");
  EXPECT_EQ(view.transcript.MessageCount(), 0u);
  EXPECT_EQ(view.transcript.LastHeaderTime(), 0);
  EXPECT_EQ(view.transcript.LastSender(), L"li");
  // The same sender right after: the header time starts again from this
  // message, so no header.
  Append(view, L"li", "2026-12-18 09:00:05", "two");
  EXPECT_EQ(view.Text(), L"two\n");
}

}  // namespace
