// The chat window's input on a real display with real keys (XTest): the
// send keys in both send modes, Enter in the member search box, a Chinese
// text and a picture pasted from xclip, the edit menu used with the
// pointer, and the input area and its menu as golden pictures.
#include "../trostel/EditDisplay.h"

#include <trostel/RichEdit.h>

#include "../localdb/LocalDbTestSupport.h"
#include "../trostel/RichEditFixtures.h"
#include "ChatInputFixture.h"
#include "Snapshot.h"
#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "datacenter/DataCenter.h"
#include "ui/chat/ChatRender.h"

using namespace Trostel;
using chatinput::MiniChatWindow;

namespace {

editdisplay::Environment* const environment = editdisplay::TheEnvironment();

std::string Golden(const char* name) { return testsupport::SourceDir() + "/tests/ui_chat/goldens/" + name; }

class ChatInputOnDisplay : public editdisplay::DisplayTest {
 protected:
  void SetUp() override {
    DisplayTest::SetUp();
    if (IsSkipped()) return;
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    SetUserFolderName(std::wstring(name.begin(), name.end()));
    CDataCenter& center = CDataCenter::Instance();
    {
      std::lock_guard<std::mutex> guard(center.dataLock);
      center.accountPin = L"waiter001";
    }
    center.loggedIn = true;
    CPaintManagerUI::SetResourcePath(Utf8ToWide(testsupport::SourceDir() + "/skin/").c_str());
  }
  void TearDown() override {
    DisplayTest::TearDown();
    CDataCenter::Instance().loggedIn = false;
    SetUserFolderName(L"");
  }

  void OpenChat() {
    chat = ui.Get<MiniChatWindow*>([] { return MiniChatWindow::Open(); });
    const unsigned long xid = ui.Get<unsigned long>([&] { return platform::NativeWindowId(chat->GetHWND()); });
    ASSERT_TRUE(ui.WaitFor([&] { return x.Viewable(xid); }));
    POINT last{-1, -1};
    for (int i = 0; i < 40; ++i) {  // until the window manager leaves it in place
      ui.AdvanceClock(50);
      const POINT now = Screen({0, 0});
      if (now.x == last.x && now.y == last.y) break;
      last = now;
    }
  }
  POINT Screen(POINT client) {
    return ui.Get<POINT>([&] {
      POINT pt = client;
      ClientToScreen(chat->GetHWND(), &pt);
      return pt;
    });
  }
  RECT Rect(LPCTSTR name) {
    return ui.Get<RECT>([&] { return chat->Find(name)->GetPos(); });
  }
  void PointAt(LPCTSTR name) {
    const RECT rc = Rect(name);
    const POINT at = Screen({rc.left + 12, (rc.top + rc.bottom) / 2});
    x.MoveTo(at.x, at.y);
  }
  // Clicks only when needed: two clicks at one place in quick succession
  // would make a double click, which selects.
  bool FocusOn(LPCTSTR name) {
    if (ui.Get<bool>([&] { return chat->GetPaintManager().GetFocus() == chat->Find(name); })) return true;
    PointAt(name);
    x.Click();
    x.Sync();
    // Until the release is handled too: it places the caret where it lands.
    return ui.WaitFor([&] {
      return chat->GetPaintManager().GetFocus() == chat->Find(name) && ::GetKeyState(VK_LBUTTON) >= 0;
    });
  }
  std::wstring InputText() {
    return ui.Get<std::wstring>([this] { return std::wstring(chat->Rich(L"input_richedit")->GetText().str()); });
  }
  size_t Shown() {
    return ui.Get<size_t>([this] { return chat->shown.size(); });
  }
  // Every key sent before has been handled once this one shows at the end.
  bool Settled(LPCTSTR edit) {
    x.Key(XK_End, {XK_Control_L});
    x.Key(XK_period);
    x.Sync();
    return ui.WaitFor([&] {
      const std::wstring text = chat->Find(edit)->GetText().str();
      return !text.empty() && text.back() == L'.';
    });
  }

  MiniChatWindow* chat = nullptr;
};

// The send mode is read again at every key press: the table changes it in
// the settings only, as the send-mode menu of another window would.
TEST_F(ChatInputOnDisplay, SendKeysFollowTheSendModeAndAltSAlwaysSends) {
  OpenChat();
  const struct {
    int mode;
    const char* keys;
    unsigned long key;
    std::vector<unsigned long> modifiers;
    LPCTSTR focus;
    bool sends;
  } cases[] = {
      {0, "Enter", XK_Return, {}, L"input_richedit", true},
      {0, "Ctrl+Enter", XK_Return, {XK_Control_L}, L"input_richedit", false},
      {0, "Alt+S", XK_s, {XK_Alt_L}, L"input_richedit", true},
      {1, "Enter", XK_Return, {}, L"input_richedit", false},
      {1, "Ctrl+Enter", XK_Return, {XK_Control_L}, L"input_richedit", true},
      {1, "Alt+S", XK_s, {XK_Alt_L}, L"input_richedit", true},
      {0, "Enter in the search box", XK_Return, {}, L"search_edit", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " in mode " + std::to_string(c.mode));
    SetUserConfigInt(L"SendSetting", L"SendMode", c.mode);
    ui.Run([this] { ClearRichEdit(chat->Rich(L"input_richedit")); });
    ASSERT_TRUE(FocusOn(L"input_richedit"));
    ASSERT_TRUE(x.Type(U"see you"));
    x.Sync();
    ASSERT_TRUE(ui.WaitFor([this] { return InputText() == L"see you"; })) << WideStringToUtf8(InputText());
    ASSERT_EQ(7, ui.Get<LONG>([this] { return chat->Rich(L"input_richedit")->GetSel().cpMin; }));
    if (std::wstring(c.focus) != L"input_richedit") {
      ASSERT_TRUE(FocusOn(c.focus));
    }
    const size_t before = Shown();
    x.Key(c.key, c.modifiers);
    x.Sync();
    if (c.sends) {
      EXPECT_TRUE(ui.WaitFor([&] { return Shown() == before + 1; }));
      EXPECT_TRUE(Settled(L"input_richedit"));
      EXPECT_EQ(L".", InputText());  // nothing of the key stayed behind
      EXPECT_EQ("[see you]", ui.Get<std::string>([this] { return chat->shown.back(); }));
    } else {
      EXPECT_TRUE(Settled(c.focus));
      EXPECT_EQ(before, Shown());
      EXPECT_EQ(0u, InputText().find(L"see you")) << WideStringToUtf8(InputText()) << " / "
                                                << WideStringToUtf8(chat->Find(c.focus)->GetText().str());
    }
    // Read again at the press (the search box's Enter never asks).
    if (std::wstring(c.focus) == L"input_richedit") {
      EXPECT_EQ(c.mode, ui.Get<int>([this] { return chat->input.SendMode(); }));
    }
  }
}

TEST_F(ChatInputOnDisplay, AChineseTextAndAPictureFromXclipPasteIntoTheInput) {
  OpenChat();
  testsupport::TempDir dir;
  ASSERT_TRUE(richedit_test::WritePng(dir.file("shot.png"), 14, 10, 0xFF2080C0));
  ASSERT_TRUE(FocusOn(L"input_richedit"));
  {
    testsupport::ChildProcess xclip;
    ASSERT_TRUE(xclip.Start({"xclip", "-quiet", "-selection", "clipboard", "-t", "image/png", "-i", dir.file("shot.png")},
                            {}, dir.file("xclip-picture.log")));
    ASSERT_TRUE(ui.WaitFor([] { return IsClipboardFormatAvailable(CF_BITMAP) != FALSE; }, 10000));
    x.Key(XK_v, {XK_Control_L});
    ASSERT_TRUE(ui.WaitFor([this] { return chat->Rich(L"input_richedit")->GetObjectCount() == 1; }, 10000));
  }
  ASSERT_TRUE(richedit_test::WriteFile(dir.file("text.txt"), "下午三点开会", strlen("下午三点开会")));
  testsupport::ChildProcess xclip;
  ASSERT_TRUE(xclip.Start({"xclip", "-quiet", "-selection", "clipboard", "-i", dir.file("text.txt")}, {},
                          dir.file("xclip-text.log")));
  ASSERT_TRUE(ui.WaitFor([] { return CRichEditUI::GetClipboardText() == L"下午三点开会"; }, 10000));
  x.Key(XK_v, {XK_Control_L});
  ASSERT_TRUE(ui.WaitFor([this] { return InputText() == L"\xFFFC下午三点开会"; }, 10000)) << WideStringToUtf8(InputText());
  ui.Run([this] {
    const std::wstring temp = GetTempFolder();
    const std::wstring path = chat->Rich(L"input_richedit")->GetObjectAt(0)->sPath.str();
    EXPECT_EQ(0u, path.find(temp)) << WideStringToUtf8(path);
    // Plain text in the input's own font.
    CHARFORMAT2W pasted{};
    pasted.cbSize = sizeof pasted;
    chat->Rich(L"input_richedit")->GetCharFormat(3, pasted);
    EXPECT_EQ(chat->input.InputFont().yHeight, pasted.yHeight);
  });
  // Sent, the picture goes to the storage service first; nobody answers on
  // 127.0.31.103, so the message comes back whole.
  chatinput::UseStorage("127.0.31.103");
  ui.Run([this] { chat->input.SendInput(); });
  EXPECT_TRUE(ui.WaitFor([this] { return InputText() == L"\xFFFC下午三点开会"; }, 20000));
}

// The input area with the font bar, a picture and text; then its edit menu
// opened and used with the pointer.
TEST_F(ChatInputOnDisplay, TheInputAreaAndItsEditMenuLookAsTheirGoldens) {
  SaveChatFont(RGB(0x20, 0x40, 0xA0), L"0", L"2", false, false, false);
  OpenChat();
  testsupport::TempDir dir;
  ASSERT_TRUE(richedit_test::WriteEmoticon(dir.file("smile.png")));
  ui.Run([&] {
    CRichEditUI* view = chat->Rich(L"view_richedit");
    view->AppendText(L"王芳  09:12:05\n  今天的排班表发群里了，大家看一下。\n");
    CRichEditUI* input = chat->Rich(L"input_richedit");
    input->SetFocus();
    input->ReplaceSel(L"收到，下午三点开会 ", true);
    chat->input.InsertImage(Utf8ToWide(dir.file("smile.png")).c_str());
    chat->GetPaintManager().SetFocus(nullptr);
  });
  ui.RunUntilIdle();
  const std::string shot = dir.file("chat_input.png");
  ASSERT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(chat->GetHWND(), shot); }));
  EXPECT_TRUE(testsupport::MatchesGolden(shot, Golden("chat_input.png")));

  PointAt(L"input_richedit");
  x.Click(3);
  x.Sync();
  CMenuWnd* menu = ui.WaitForMenu();
  ASSERT_NE(nullptr, menu);
  ui.RunUntilIdle();
  const std::string menuShot = dir.file("chat_input_menu.png");
  ASSERT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(menu->GetHWND(), menuShot); }));
  EXPECT_TRUE(testsupport::MatchesGolden(menuShot, Golden("chat_input_menu.png")));
  const RECT clear = ui.Get<RECT>([&] { return menu->FindItem(L"MenuClear")->GetPos(); });
  POINT at{(clear.left + clear.right) / 2, (clear.top + clear.bottom) / 2};
  at = ui.Get<POINT>([&] {
    POINT pt = at;
    ClientToScreen(menu->GetHWND(), &pt);
    return pt;
  });
  x.MoveTo(at.x, at.y);
  x.Click();
  x.Sync();
  EXPECT_TRUE(ui.WaitFor([this] { return InputText().empty(); }));
}

}  // namespace
