// The program's message box: sizes written into its skin, buttons by type,
// results, the check box and the automatic close.
#include <gtest/gtest.h>

#include <atomic>

#include "UiHarness.h"
#include "ui/main/KwMessageBox.h"

using namespace Trostel;
using trostel_test::UiHarness;

namespace {

// Runs one box at a time. ShowMessageBox blocks the UI thread's task until the box is answered, so
// the test's thread starts it, drives it through the harness and collects the answer from an
// atomic.
class MessageBoxTest : public ::testing::Test {
 protected:
  // Opens the box on the UI thread; its result arrives in `result`.
  CPaintManagerUI* Show(const std::wstring& text, int type, int autoClose = -1, const wchar_t* check = nullptr) {
    // Kept in members because the posted task uses the texts after this call may have returned,
    // when the caller's temporary string is gone.
    m_text = text;
    m_check = check ? check : L"";
    // Null and empty are kept apart: null means no check text was given, while an empty text is
    // still handed to the box as such.
    bool withCheck = check != nullptr;
    // Posted and not run to completion, since waiting for the task would mean waiting for an
    // answer that no one could give yet.
    ui.Post([this, type, autoClose, withCheck] {
      result = ShowMessageBox(nullptr, m_text.c_str(), type, autoClose, withCheck ? m_check.c_str() : nullptr);
    });
    CPaintManagerUI* pm = ui.WaitForWindow(L"CKwMessageBox");
    ui.RunUntilIdle();
    return pm;
  }
  SIZE ClientSize(CPaintManagerUI* pm) {
    return ui.Get<SIZE>([pm] {
      RECT rc;
      GetClientRect(pm->GetPaintWindow(), &rc);
      return SIZE{rc.right, rc.bottom};
    });
  }
  int WaitResult() {
    // If the wait fails, the caller gets kPending back, which matches none of the expected
    // results.
    EXPECT_TRUE(ui.WaitFor([this] { return result.load() != kPending; }));
    return result;
  }
  static constexpr int kPending = -12345;
  std::atomic<int> result{kPending};
  std::wstring m_text, m_check;
  // Declared last, so it is destroyed first, while the texts and the result that its tasks refer
  // to still exist.
  UiHarness ui{20.0};
};

}  // namespace

TEST_F(MessageBoxTest, OneShortLineIsCentredInTheSmallestBox) {
  CPaintManagerUI* pm = Show(L"12345678901234567890", 0);
  ASSERT_NE(pm, nullptr);
  SIZE size = ClientSize(pm);
  EXPECT_EQ(size.cx, 255);
  EXPECT_EQ(size.cy, 122);
  ui.Run([pm] {
    auto* content = static_cast<CRichEditUI*>(pm->FindControl(L"TextUI_Content"));
    PARAFORMAT2 pf{};
    content->GetParaFormat(0, pf);
    EXPECT_EQ(pf.wAlignment, PFA_CENTER);
    EXPECT_STREQ(content->GetText(), L"12345678901234567890");
    EXPECT_TRUE(content->IsReadOnly());
    EXPECT_STREQ(pm->FindControl(L"TextUI_Title")->GetText(), L"提示");
    EXPECT_STREQ(pm->FindControl(L"btnOne")->GetText(), L"确定");
    EXPECT_FALSE(pm->FindControl(L"btnTwo")->IsVisible());
    EXPECT_FALSE(pm->FindControl(L"btnThree")->IsVisible());
    // The check box is missing altogether, whereas the unused buttons exist and are merely hidden.
    EXPECT_EQ(pm->FindControl(L"checkbox1"), nullptr);
  });
  ASSERT_TRUE(ui.Click(pm, L"btnOne"));
  EXPECT_EQ(WaitResult(), 1);
}

TEST_F(MessageBoxTest, FortyFourBytesStillFitOneLine) {
  // 22 Chinese characters are 44 bytes in the ANSI code page.
  CPaintManagerUI* pm = Show(L"一二三四五六七八九十一二三四五六七八九十一二", 1);
  ASSERT_NE(pm, nullptr);
  EXPECT_EQ(ClientSize(pm).cx, 400);
  ui.Run([pm] {
    EXPECT_STREQ(pm->FindControl(L"btnOne")->GetText(), L"确定");
    EXPECT_STREQ(pm->FindControl(L"btnTwo")->GetText(), L"取消");
  });
  ASSERT_TRUE(ui.Click(pm, L"btnTwo"));
  EXPECT_EQ(WaitResult(), 2);
}

TEST_F(MessageBoxTest, LongMessageWithIconHasSixLines) {
  // The type combines an icon, 0x20 for the question mark, with a button set, 4 for Yes and No.
  // The height follows from six lines of 24: 144 for the text and 74 for the rest make 218.
  CPaintManagerUI* pm = Show(std::wstring(200, L'x'), 0x20 | 4);
  ASSERT_NE(pm, nullptr);
  SIZE size = ClientSize(pm);
  EXPECT_EQ(size.cx, 400);
  EXPECT_EQ(size.cy, 218);
  ui.Run([pm] {
    CControlUI* content = pm->FindControl(L"TextUI_Content");
    EXPECT_EQ(content->GetFixedHeight(), 144);
    EXPECT_EQ(content->GetFixedWidth(), 300);
    CControlUI* icon = pm->FindControl(L"Label_MsgIcon");
    EXPECT_STREQ(icon->GetBkImage(), L"file='msgIcon_ask.png'");
    auto* column = static_cast<CContainerUI*>(icon->GetParent());
    EXPECT_EQ(column->GetItemAt(0)->GetFixedHeight(), 30);
  });
  ASSERT_TRUE(ui.Click(pm, L"closebtn"));
  EXPECT_EQ(WaitResult(), 8);
}

// Types and results use the Win32 numbers, for example 2 for Abort, Retry, Ignore with 3, 4, 5.
// Type 6 gives 5 for its third button, 0x4000 adds Help with result 9, and the unknown type 9
// falls back to a plain OK.
TEST_F(MessageBoxTest, ResultsByButtonKind) {
  struct Case {
    int type;
    const wchar_t* button;
    int result;
  } cases[] = {
      {2, L"btnOne", 3},   {2, L"btnTwo", 4},   {2, L"btnThree", 5}, {3, L"btnThree", 2}, {4, L"btnOne", 6},
      {5, L"btnOne", 4},   {6, L"btnOne", 2},   {6, L"btnThree", 5}, {0x4000, L"btnTwo", 9}, {9, L"btnOne", 1},
  };
  for (const auto& c : cases) {
    // Must come before the box is shown; otherwise WaitResult would at once return the previous
    // case's answer.
    result = kPending;
    CPaintManagerUI* pm = Show(L"question", c.type);
    ASSERT_NE(pm, nullptr);
    ASSERT_TRUE(ui.Click(pm, c.button)) << c.type << " " << c.button;
    EXPECT_EQ(WaitResult(), c.result) << c.type << " " << c.button;
    // The next Show looks a box up by its class name and could pick up the old one if it were
    // still closing.
    ui.WaitFor([] { return CPaintManagerUI::GetWindowManagers().empty(); });
  }
}

TEST_F(MessageBoxTest, CheckedBoxAddsToTheResult) {
  CPaintManagerUI* pm = Show(L"remember?", 4, -1, L"不再提示");
  ASSERT_NE(pm, nullptr);
  // Two lines of 24 and 74 for the rest make the smallest height of 122; the check box adds 25,
  // giving 147.
  EXPECT_EQ(ClientSize(pm).cy, 2 * 24 + 74 + 25);
  ASSERT_TRUE(ui.Click(pm, L"checkbox1"));
  ASSERT_TRUE(ui.Click(pm, L"btnTwo"));
  // No is 7, and the tick adds 128.
  EXPECT_EQ(WaitResult(), 135);
}

TEST_F(MessageBoxTest, EmptyCheckTextAddsNothing) {
  CPaintManagerUI* pm = Show(L"x", 0, -1, L"");
  ASSERT_NE(pm, nullptr);
  EXPECT_EQ(ClientSize(pm).cy, 122);
  EXPECT_EQ(ui.Get<CControlUI*>([pm] { return pm->FindControl(L"checkbox1"); }), nullptr);
  ASSERT_TRUE(ui.Click(pm, L"btnOne"));
  EXPECT_EQ(WaitResult(), 1);
}

TEST_F(MessageBoxTest, AutoCloseAfterItsTime) {
  // A long time on the scaled clock, so a slow first paint on a loaded
  // machine cannot use it up before the check.
  CPaintManagerUI* pm = Show(L"passing notice", 0, 20000, L"check");
  ASSERT_NE(pm, nullptr);
  ASSERT_TRUE(ui.Click(pm, L"checkbox1"));
  ui.AdvanceClock(3000);
  EXPECT_EQ(result.load(), kPending);
  // Together with the 3000 above this makes 20500, just past the 20000 allowed. The result is 8,
  // as for the close button, plus 128 for the tick.
  ui.AdvanceClock(17500);
  EXPECT_EQ(WaitResult(), 136);
}

TEST_F(MessageBoxTest, ExtraLinesGrowTheBox) {
  CPaintManagerUI* pm = Show(L"a\nb\nc\nd", 0);
  ASSERT_NE(pm, nullptr);
  // Written for one line; the rich edit shows four.
  EXPECT_EQ(ClientSize(pm).cy, 122 + 3 * 24);
  ui.Run([pm] { EXPECT_EQ(pm->FindControl(L"TextUI_Content")->GetFixedHeight(), 120 + 3 * 24); });
  // A double click on the caption would normally maximise a window; this one must keep its size.
  ui.Run([pm] { SendMessageW(pm->GetPaintWindow(), WM_NCLBUTTONDBLCLK, HTCAPTION, 0); });
  EXPECT_FALSE(ui.Get<bool>([pm] { return IsZoomed(pm->GetPaintWindow()) != FALSE; }));
  ASSERT_TRUE(ui.Click(pm, L"btnOne"));
  EXPECT_EQ(WaitResult(), 1);
}
