// The emoticon table: lookups both ways, web tags and feeding an input box.
#include <gtest/gtest.h>


#include "app/StringConvert.h"
#include "model/EmoticonTable.h"

namespace {

class Emoticons : public ::testing::Test {
 protected:
  // Runs once before the first test of the suite, because both maps are global and the tests below
  // only read them.
  static void SetUpTestSuite() { BuildEmoticonTable(); }
};

TEST_F(Emoticons, LookupsBothWays) {
  EXPECT_EQ(CodeToFileMap.size(), 104u);
  EXPECT_EQ(FileToCodeMap.size(), 104u);
  // Equal sizes plus this round trip show that no two codes share a picture: a shared file could
  // lead back to only one of them.
  for (const auto& entry : CodeToFileMap) EXPECT_EQ(FileToCodeMap.at(entry.second), entry.first);

  const struct {
    const wchar_t* code;
    const wchar_t* file;
  } cases[] = {{L"#E-爱心", L"s01.gif"},       {L"#E-震惊", L"s72.gif"}, {L"#E-微笑", L"s31.gif"},
               {L"#E-b16", L"zindle\\b16.gif"}, {L"#E-j01", L"vexo\\j01.gif"}, {L"#E-b17", L""},
               {L"#E-爱", L""},                 {L"", L""}};
  // A miss gives an empty name, also for "#E-爱", which is just the beginning of a real code. Codes
  // such as "#E-b16" give a name with its subfolder.
  for (const auto& c : cases) EXPECT_EQ(FindEmoticonFile(c.code), c.file) << WideStringToUtf8(c.code);
  EXPECT_EQ(GetEmoticonFileByCode("#E-鼓掌"), "s09.gif");

  // The marker text shows whether the output argument was written; a miss has to leave it alone.
  std::wstring code = L"unchanged";
  FindEmoticonCode(GetEmoticonsFolder() + L"\\vexo\\j01.gif", code);
  EXPECT_EQ(code, L"#E-j01");
  code = L"unchanged";
  // Three misses: a path shorter than the folder, the folder with no file name after it, and a
  // file that is not in the table.
  FindEmoticonCode(L"short", code);
  FindEmoticonCode(GetEmoticonsFolder() + L"\\", code);
  FindEmoticonCode(GetEmoticonsFolder() + L"\\s99.gif", code);
  EXPECT_EQ(code, L"unchanged");
}

TEST_F(Emoticons, FiveCharacterCodesWinAndUnknownCodesStay) {
  size_t at = 0, length = 0;
  std::wstring file;
  // The "#E-" at index 1 is followed by "#E-b01", which makes no code, so the search moves on to
  // index 4 and finds the six characters "#E-b01".
  ASSERT_TRUE(FindNextEmoticonCode(L"x#E-#E-b01y", 0, at, length, file));
  EXPECT_EQ(at, 4u);
  EXPECT_EQ(length, 6u);
  EXPECT_EQ(file, L"zindle\\b01.gif");
  EXPECT_FALSE(FindNextEmoticonCode(L"#E-b0", 0, at, length, file));
  // Starting at index 1 skips the "#", so the code is no longer seen.
  EXPECT_FALSE(FindNextEmoticonCode(L"#E-爱心", 1, at, length, file));
}

TEST_F(Emoticons, CodesBecomeWebTags) {
  const std::wstring host = Utf8ToWide(EmoticonImageHost());
  // "#E-xyz" stays as text and does not stop the replacement of the code after it.
  std::wstring text = L"a#E-爱心b#E-xyz#E-b01";
  EmoticonCodesToWebHtml(text, 0);
  EXPECT_EQ(text, L"a<img src=\"http://" + host + L"/chat/im/pic/s01.gif\" />b#E-xyz<img src=\"http://" + host +
                      L"/chat/im/pic/zindle\\b01.gif\" />");
  std::wstring skipped = L"#E-爱心";
  EmoticonCodesToWebHtml(skipped, 1);
  EXPECT_EQ(skipped, L"#E-爱心");
}

// An input box on a UI thread of its own that records what it is fed.
struct InputBox {
  std::vector<std::pair<UINT, std::wstring>> received;
  HWND window = nullptr;

  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INSERT_TEXT || message == WM_INSERT_IMAGE) {
      // Messages that arrive during creation, before the pointer is stored, take the default path
      // and never reach this line.
      auto* box = reinterpret_cast<InputBox*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
      EXPECT_EQ(wParam, 1u);
      // The text is copied here, so the record does not depend on the sender's buffer.
      box->received.emplace_back(message, reinterpret_cast<const wchar_t*>(lParam));
      return 0;
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
  }
};

TEST_F(Emoticons, TextWithCodesFeedsTextAndPictures) {
  WNDCLASSW wc = {};
  wc.lpfnWndProc = InputBox::Proc;
  wc.lpszClassName = L"EmoticonInputBox";
  RegisterClassW(&wc);
  const std::wstring folder = GetEmoticonsFolder() + L"\\";
  // A picture splits the text in two, and both halves are sent even when empty: "#E-j16" alone
  // gives empty text, picture, empty text.
  const struct {
    std::wstring text;
    std::vector<std::pair<UINT, std::wstring>> expected;
  } cases[] = {
      {L"", {{WM_INSERT_TEXT, L""}}},
      {L"plain #E-zz", {{WM_INSERT_TEXT, L"plain #E-zz"}}},
      {L"你好#E-震惊world",
       {{WM_INSERT_TEXT, L"你好"}, {WM_INSERT_IMAGE, folder + L"s72.gif"}, {WM_INSERT_TEXT, L"world"}}},
      {L"#E-j16",
       {{WM_INSERT_TEXT, L""}, {WM_INSERT_IMAGE, folder + L"vexo\\j16.gif"}, {WM_INSERT_TEXT, L""}}},
  };
  for (const auto& c : cases) {
    InputBox box;
    box.window = CreateWindowExW(0, L"EmoticonInputBox", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(box.window, nullptr);
    SetWindowLongPtrW(box.window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&box));
    SendTextWithEmoticons(c.text, box.window, 0);
    // No message loop runs in between, so a message that was merely posted would be absent here.
    EXPECT_EQ(box.received, c.expected) << WideStringToUtf8(c.text);
    DestroyWindow(box.window);
  }
}

}  // namespace
