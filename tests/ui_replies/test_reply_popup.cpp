// The quick-reply pop-up in the workbench: a "/" and a keyword typed into
// the input box offer the matching phrases of live groups, numbered; the
// arrows wrap, Enter and a click put the phrase in place of what was typed,
// Esc hides and empties the pop-up, which the workbench keeps using.
#include <gtest/gtest.h>

#include <trostel/RichEdit.h>

#include "ReplyWorkbench.h"

using namespace replytest;

namespace {

class ReplyPopup : public ReplyWorkbenchTest {
 protected:
  bool OpenWithPopup() {
    if (!OpenWithReplies()) return false;
    return ui->WaitFor([this] { return WindowOf(wb->ReplyPopup()) != nullptr; });
  }
  // Types into the input box and lets the key-up of the last key arrive.
  void TypeInput(const std::wstring& text) {
    ASSERT_TRUE(ui->Type(pm, L"input_richedit", text));
    ui->Run([this, text] { ::SendMessageW(hwnd, WM_KEYUP, static_cast<WPARAM>(towupper(text.back())), 0); });
    ui->RunUntilIdle();
  }
  std::wstring Input() {
    return ui->Get<std::wstring>([this] { return pm->FindControl(L"input_richedit")->GetText().str(); });
  }
  std::vector<std::wstring> PopupRows() {
    return ui->Get<std::vector<std::wstring>>([this] {
      std::vector<std::wstring> rows;
      CFastReplyListWnd* popup = WindowOf(wb->ReplyPopup());
      for (int i = 0; i < popup->RowCount(); ++i) {
        Trostel::CControlUI* row = popup->List()->GetItemAt(i);
        rows.push_back(popup->GetPaintManager().FindSubControlByName(row, L"number")->GetText().str() + L" " +
                       popup->RowText(i));
      }
      return rows;
    });
  }
  bool PopupShown() {
    return ui->Get<bool>([this] { return wb->ReplyPopup()->IsVisible(); });
  }
  RECT PopupRect() {
    return ui->Get<RECT>([this] {
      RECT rc{};
      ::GetWindowRect(WindowOf(wb->ReplyPopup())->GetHWND(), &rc);
      return rc;
    });
  }
  int Selection() {
    return ui->Get<int>([this] { return WindowOf(wb->ReplyPopup())->Selection(); });
  }
};

TEST_F(ReplyPopup, SlashAndKeywordOfferMatchesAndEnterReplacesThem) {
  ASSERT_TRUE(OpenWithPopup());
  TypeInput(L"好的 /HeLLo");
  EXPECT_EQ(PopupRows(), (std::vector<std::wstring>{L"{b}{c #1E90FF}1.{/b}{/c} Hello, how can I help?",
                                                    L"{b}{c #1E90FF}2.{/b}{/c} say HELLO to the courier"}));
  EXPECT_TRUE(PopupShown());
  EXPECT_EQ(PopupRect().bottom - PopupRect().top, 2 * 22 + 18);
  EXPECT_TRUE(ui->Get<bool>([this] { return pm->GetFocus() == pm->FindControl(L"input_richedit"); }))
      << "the input box keeps the focus";
  // Down wraps from the last row to the first, up from the first to the last.
  const struct {
    WPARAM key;
    int selected;
  } steps[] = {{VK_DOWN, 1}, {VK_DOWN, 0}, {VK_UP, 1}};
  for (const auto& step : steps) {
    ui->Run([this, step] { ::SendMessageW(hwnd, WM_KEYUP, step.key, 0); });
    EXPECT_EQ(Selection(), step.selected) << step.key;
  }
  ui->PressKey(pm, VK_RETURN);
  EXPECT_EQ(Input(), L"好的 say HELLO to the courier");
  EXPECT_FALSE(PopupShown());
  EXPECT_EQ(PopupRows().size(), 0u);
}

TEST_F(ReplyPopup, DeletedPhrasesAndGroupsAreNeverOffered) {
  ASSERT_TRUE(OpenWithPopup());
  ui->Run([this] {
    Page()->DeleteRow(Node(L"问候"));
    Page()->DeleteRow(Node(L"今天下单明天发货"));
  });
  TypeInput(L"/");
  EXPECT_EQ(PopupRows(), (std::vector<std::wstring>{L"{b}{c #1E90FF}1.{/b}{/c} say HELLO to the courier"}));
}

TEST_F(ReplyPopup, TwelveMatchesShowTenNumbersAndAFullHeight) {
  std::vector<CFastReplyGroupRecord> groups{{1, L"多", {}}};
  for (int i = 1; i <= 12; ++i) groups[0].phrases.push_back({0, 100 + i, L"短语x" + std::to_wstring(i)});
  ASSERT_EQ(0, LocalDAL::CFastReply::AddFastReplyGroup(groups));
  ASSERT_TRUE(OpenWithPopup());
  TypeInput(L"/x");
  const std::vector<std::wstring> rows = PopupRows();
  ASSERT_EQ(rows.size(), 12u);
  EXPECT_EQ(rows[8], L"{b}{c #1E90FF}9.{/b}{/c} 短语x9");
  EXPECT_EQ(rows[9], L"{b}{c #1E90FF}0.{/b}{/c} 短语x10");
  EXPECT_EQ(rows[10], L" 短语x11");
  EXPECT_EQ(PopupRect().bottom - PopupRect().top, 240);
  // A digit chooses its row: "/x0" has no match, so the rows stay and "0"
  // picks the tenth.
  TypeInput(L"0");
  EXPECT_EQ(Selection(), 9);
  EXPECT_EQ(PopupRows().size(), 12u);
}

TEST_F(ReplyPopup, EscHidesAndEmptiesThePopupWhichStaysUsable) {
  ASSERT_TRUE(OpenWithPopup());
  TypeInput(L"/hello");
  HWND popup = ui->Get<HWND>([this] { return WindowOf(wb->ReplyPopup())->GetHWND(); });
  ui->Run([popup] { ::SendMessageW(popup, WM_KEYDOWN, VK_ESCAPE, 0); });
  EXPECT_FALSE(PopupShown());
  EXPECT_EQ(PopupRows().size(), 0u);
  EXPECT_TRUE(ui->Get<bool>([popup] { return ::IsWindow(popup) != FALSE; }));
  TypeInput(L" /courier");
  EXPECT_TRUE(PopupShown());
  EXPECT_EQ(PopupRows().size(), 1u);
}

TEST_F(ReplyPopup, AClickChoosesAndShrinksThePopup) {
  ASSERT_TRUE(OpenWithPopup());
  TypeInput(L"/您好");
  ASSERT_EQ(PopupRows().size(), 1u);
  Trostel::CPaintManagerUI* popupPm = ui->Get<Trostel::CPaintManagerUI*>(
      [this] { return &WindowOf(wb->ReplyPopup())->GetPaintManager(); });
  ASSERT_TRUE(ui->ClickAt(popupPm, ui->Get<POINT>([this] {
    const RECT rc = WindowOf(wb->ReplyPopup())->List()->GetItemAt(0)->GetPos();
    return POINT{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
  })));
  ui->RunUntilIdle();
  EXPECT_EQ(Input(), L"您好，请问有什么可以帮您？");
  EXPECT_EQ(PopupRect().right - PopupRect().left, 0);
}

}  // namespace
