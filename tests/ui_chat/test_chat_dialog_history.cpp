// The history panel of the chat window over a real store: the button widens
// the window and opens the last local page; the arrows page through 60
// records at a time, each under its own header; the server source asks the
// data centre and starts from a fresh pager; "更多记录" opens the manager.
#include "ChatDialogFixture.h"

#include "localdb/ChatRecord.h"

using namespace chatdialogtest;

namespace {

// The tests put records into the local store, open the chat window, click the history button and
// move the harness clock on so the panel can open and load; then they compare text, page number,
// arrows and sizes. RecordingWindows replaces the client's window factory, so opening the message
// manager leaves a string to compare instead of a window. SetClientWindows is given the address of
// a local object, so the tests set it back to null before that object goes. Seed has to run before
// the panel loads, because the page count comes from what is stored then.
class RecordingWindows : public IClientWindows {
 public:
  std::unique_ptr<IMessagePrompt> CreateMessagePrompt(Trostel::CPaintManagerUI*, const PromptTray&) override {
    return nullptr;
  }
  IWorkbench* CreateWorkbench(const HotKeySetting&, IMessagePrompt*, HWND, IGetOption*) override { return nullptr; }
  HWND CreateChatDialog(const std::wstring&, const std::wstring&, IMessagePrompt*, IGetOption*, HWND) override {
    return nullptr;
  }
  HWND CreateTeamChatDialog(const std::string&, const std::wstring&, IMessagePrompt*, IGetOption*, HWND) override {
    return nullptr;
  }
  HWND ShowCreateGroupDialog(IGetOption*) override { return nullptr; }
  void OpenMsgManager(const std::wstring& key, int value, int type) override {
    // The three arguments joined by commas, for example "colleague_li,-1,0".
    opened.push_back(WideStringToUtf8(key) + "," + std::to_string(value) + "," + std::to_string(type));
  }
  void ShowMessageAssist(HWND) override {}
  void ShowSysSettingDlg(int, HWND) override {}
  void ShowSuggestionDlg() override {}
  void ShowReminder(HWND, const std::wstring&) override {}
  std::vector<std::string> opened;
};

class ChatHistory : public ChatDialogTest {
 protected:
  // `count` messages with the colleague, every third one the user's own.
  void Seed(int count) {
    for (int n = 0; n < count; ++n) {
      ChatMsgHeader header;
      header.sid = "colleague_li";
      header.pin = "colleague_li";
      char stamp[32];
      // One minute apart from 08:00, so the order of the stamps is the order of n: n = 63 gives
      // 09:03:00 and n = 129 gives 10:09:00. The hour stays valid for counts up to 960.
      std::snprintf(stamp, sizeof stamp, "2026-12-01 %02d:%02d:00", 8 + n / 60, n % 60);
      header.stamp = stamp;
      header.flag = 1;
      // 1 marks the user's own message: n = 0, 3, 6 and so on.
      header.msgHaveFlag = n % 3 == 0 ? 1 : 0;
      CChatMsgRecord record(header);
      auto* text = new TextEle;
      text->content = "记录" + std::to_string(n) + "。";
      record.elements.push_back(text);
      // A failed ASSERT leaves only Seed, not the test that called it.
      ASSERT_EQ(LocalDAL::CChatRecord::AddMessage(record), 0);
    }
  }
  std::wstring HistoryText() {
    return ui->Get<std::wstring>([this] { return chatdialogtest::Lines(chat->HistoryView()); });
  }
  // The control must exist; unlike the text helpers, this one has no fallback for a wrong name.
  bool Enabled(LPCTSTR name) {
    return ui->Get<bool>([&] { return pm->FindControl(name)->IsEnabled(); });
  }
  // One digit per arrow in the order first, previous, next, last, 1 for enabled. "1100" is thus
  // the last page and "0011" the first.
  std::string Arrows() {
    std::string arrows;
    for (LPCTSTR name : {L"btnFirst", L"btnPrev", L"btnNext", L"btnLast"}) arrows += Enabled(name) ? '1' : '0';
    return arrows;
  }
  SIZE ClientSize() {
    return ui->Get<SIZE>([this] {
      RECT client{};
      ::GetClientRect(hwnd, &client);
      return SIZE{client.right - client.left, client.bottom - client.top};
    });
  }
  // The width set on the control, which is what the panel changes.
  int Width(LPCTSTR name) {
    return ui->Get<int>([&] { return pm->FindControl(name)->GetFixedWidth(); });
  }
};

size_t Count(const std::wstring& text, const std::wstring& part) {
  size_t count = 0;
  // The search moves on by one character, so overlapping matches count too: "aa" occurs twice in
  // "aaa".
  for (size_t at = text.find(part); at != std::wstring::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(ChatHistory, TheButtonWidensTheWindowAndShowsTheLastLocalPage) {
  // Gives pages of records 0-59, 60-119 and 120-129.
  Seed(130);
  Open();
  ASSERT_TRUE(ui->Click(pm, L"btnHistoryMsg"));
  ui->AdvanceClock(200);
  ASSERT_TRUE(ui->WaitFor([this] { return !chat->HistoryView()->GetText().IsEmpty(); }));
  // Opening adds 200 to the window and to both parts: 645 becomes 845, `right_part` goes from 175
  // to 375 and `blanksp` from 79 to 279. The checks at the end expect the smaller values again.
  EXPECT_EQ(ClientSize().cx, 845);
  EXPECT_EQ(ClientSize().cy, 506);
  EXPECT_EQ(Width(L"right_part"), 375);
  EXPECT_EQ(Width(L"blanksp"), 279);
  EXPECT_TRUE(Visible(L"chatInfo"));
  EXPECT_TRUE(Visible(L"historyView"));
  // 130 records: pages of 60, the last holds 10, each with its header.
  std::wstring text = HistoryText();
  EXPECT_EQ(Count(text, L"记录"), 10u) << WideStringToUtf8(text);
  EXPECT_NE(text.find(L"记录129。"), std::wstring::npos);
  // The tab separates sender and stamp in a header line, so this counts headers, not dates in
  // message texts.
  EXPECT_EQ(Count(text, L"\t2026-12-01 "), 10u);
  EXPECT_EQ(Text(L"txtIdx"), L"3");
  EXPECT_EQ(Text(L"lblTotal"), L"页/共3页");
  EXPECT_EQ(Arrows(), "1100");

  ASSERT_TRUE(ui->Click(pm, L"btnPrev"));
  text = HistoryText();
  EXPECT_EQ(Count(text, L"记录"), 60u);
  EXPECT_NE(text.find(L"记录60。"), std::wstring::npos);
  EXPECT_NE(text.find(L"记录119。"), std::wstring::npos);
  EXPECT_EQ(Text(L"txtIdx"), L"2");
  EXPECT_EQ(Arrows(), "1111");
  // Own messages in the history colour, colleagues' in green.
  ui->Run([this] {
    auto* view = chat->HistoryView();
    // Positions found in this string are passed to GetCharFormat as character positions, so it has
    // to come from the view's own range and not from a text with other line ends.
    const std::wstring all = view->GetTextRange(0, -1).str();
    CHARFORMAT2W format{};
    // The control tells the CHARFORMAT versions apart by this size, so it must be set before the
    // call.
    format.cbSize = sizeof format;
    // Record 63: 63 is divisible by 3, so it is the user's own, and it lies on page 2. Record 61,
    // at 09:01, is the colleague's.
    const std::wstring own = std::wstring(kOwnAccount) + L"\t2026-12-01 09:03:00";
    ASSERT_NE(all.find(own), std::wstring::npos);
    view->GetCharFormat(static_cast<LONG>(all.find(own)), format);
    EXPECT_EQ(format.crTextColor, RGB(48, 160, 201));
    view->GetCharFormat(static_cast<LONG>(all.find(L"colleague_li\t2026-12-01 09:01:00")), format);
    EXPECT_EQ(format.crTextColor, RGB(90, 190, 59));
  });
  ASSERT_TRUE(ui->Click(pm, L"btnFirst"));
  EXPECT_EQ(Text(L"txtIdx"), L"1");
  EXPECT_EQ(Arrows(), "0011");
  // Clicked although the arrow is disabled, to show that the page number doesn't go below 1.
  ASSERT_TRUE(ui->Click(pm, L"btnPrev"));
  EXPECT_EQ(Text(L"txtIdx"), L"1") << "previous on page 1 stays there";
  ASSERT_TRUE(ui->Click(pm, L"btnLast"));
  ASSERT_TRUE(ui->Click(pm, L"btnNext"));
  EXPECT_EQ(Text(L"txtIdx"), L"3") << "next on the last page stays there";

  // Closed again: narrow, and the person page is back.
  ASSERT_TRUE(ui->Click(pm, L"btnHistoryMsg"));
  EXPECT_EQ(ClientSize().cx, 645);
  EXPECT_EQ(Width(L"right_part"), 175);
  EXPECT_EQ(Width(L"blanksp"), 79);
  EXPECT_FALSE(Visible(L"chatInfo"));
  // Page 1 is the person page; a team window shows page 0.
  EXPECT_EQ(ui->Get<int>([this] { return static_cast<Trostel::CTabLayoutUI*>(pm->FindControl(L"tabs"))->GetCurSel(); }),
            1);
}

TEST_F(ChatHistory, TheServerSourceStartsFromAFreshPagerAndMoreOpensTheManager) {
  RecordingWindows windows;
  SetClientWindows(&windows);
  Seed(5);
  Open();
  ASSERT_TRUE(ui->Click(pm, L"btnHistoryMsg"));
  ui->AdvanceClock(200);
  // Waits for the page number to show that the local load is done, before the source is switched.
  ASSERT_TRUE(ui->WaitFor([this] { return Text(L"txtIdx") == L"1"; }));
  EXPECT_EQ(Arrows(), "0000") << "a single page";
  // Nothing fetched from the server yet: page and count stay 0.
  ASSERT_TRUE(ui->Click(pm, L"opServerMsg"));
  EXPECT_EQ(HistoryText(), L"");
  EXPECT_EQ(Text(L"txtIdx"), L"0");
  EXPECT_EQ(Text(L"lblTotal"), L"页/共0页");
  // With page 0 of 0 the page equals the count, so the forward arrows are off, but it isn't page
  // 1, so the backward ones stay on. On page 1 of 1 both conditions hold and all four are off.
  EXPECT_EQ(Arrows(), "1100");
  ASSERT_TRUE(ui->Click(pm, L"moreHistoryMsg"));
  SetClientWindows(nullptr);
  EXPECT_EQ(windows.opened, (std::vector<std::string>{"colleague_li,-1,0"}));
}

TEST_F(ChatHistory, ATeamReadsItsOwnStoreAndOpensTheManagerOnTheTeam) {
  RecordingWindows windows;
  SetClientWindows(&windows);
  Open(true);
  // Stored by the open window itself as the messages arrive; Seed would write to the colleague's
  // store, which a team window doesn't read.
  PushTeam("一号", "zhang_san", Today("10:00:00"));
  PushTeam("二号", "wang_wu", Today("10:00:10"));
  ASSERT_TRUE(ui->Click(pm, L"btnHistoryMsg"));
  ui->AdvanceClock(200);
  ASSERT_TRUE(ui->WaitFor([this] { return !chat->HistoryView()->GetText().IsEmpty(); }));
  const std::wstring text = HistoryText();
  EXPECT_NE(text.find(L"zhang_san\t"), std::wstring::npos) << WideStringToUtf8(text);
  EXPECT_NE(text.find(L"二号"), std::wstring::npos);
  ASSERT_TRUE(ui->Click(pm, L"moreHistoryMsg"));
  SetClientWindows(nullptr);
  // The team's key is passed with type 4, where a colleague's window passes its account with type
  // 0.
  EXPECT_EQ(windows.opened, (std::vector<std::string>{kTeam + ",-1,4"}));
}

}  // namespace
