// Quick replies in the workbench on a real display (a private Xvfb with
// openbox) with real input through XTest: "/" and a keyword typed into the
// input box open the numbered pop-up beside the caret while the input keeps
// the focus; arrows, Enter and Esc (a click on a row: test_reply_popup); a "、" from an input method
// before the slash key's release becomes "/". The page, its row menu and
// both editors by real clicks and keys. Pictures are compared with the
// goldens in goldens/.
#include <chrono>
#include <thread>

#include "ReplyWorkbench.h"
#include "Snapshot.h"
#include "app/IniConfig.h"
#include "tests/support/Xvfb.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace replytest;

namespace {

struct WithWindowManager : ::testing::Environment {
  bool ok = false;
  void SetUp() override { ok = testsupport::StartProgramDisplay(true); }
};
WithWindowManager* const theDisplay =
    static_cast<WithWindowManager*>(::testing::AddGlobalTestEnvironment(new WithWindowManager));

std::string Golden(const std::string& name) { return testsupport::SourceDir() + "/tests/ui_replies/goldens/" + name; }

class QuickRepliesOnDisplay : public ReplyWorkbenchTest {
 protected:
  void SetUp() override {
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(theDisplay->ok);
    setenv("TZ", "UTC", 1);
    SetCommonConfigInt(L"CustomList", L"showsimple", 0);
    ReplyWorkbenchTest::SetUp();
    x = std::make_unique<testsupport::XClient>();
    ASSERT_TRUE(x->ok());
  }

  // The workbench with one customer, its quick replies shown, at (20, 20).
  void OpenWithCustomer() {
    ASSERT_TRUE(OpenWithReplies());
    Push({"sid-1", "顾客甲_buyer", "你好，在吗？"});
    ASSERT_TRUE(ViewShows(L"你好，在吗？"));
    ui->Run([this] { ::SetWindowPos(hwnd, nullptr, 20, 20, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
    ui->RunUntilIdle();
  }
  POINT Centre(const std::function<Trostel::CControlUI*()>& find, int dx = 0) {
    return ui->Get<POINT>([&] {
      RECT window{};
      ::GetWindowRect(find()->GetManager()->GetPaintWindow(), &window);
      RECT rc = find()->GetPos();
      return POINT{window.left + (rc.left + rc.right) / 2 + dx, window.top + (rc.top + rc.bottom) / 2};
    });
  }
  void ClickAt(POINT p, unsigned button = 1) {
    x->MoveTo(p.x, p.y);
    x->Click(button);
    x->Sync();
    ui->RunUntilIdle();
  }
  void Keys(std::initializer_list<unsigned long> keys) {
    for (unsigned long key : keys) x->Key(key);
    x->Sync();
    ui->RunUntilIdle();
  }
  std::string Snap(HWND window, const std::string& name) {
    ui->RunUntilIdle();
    const std::string png = shots.file(name);
    EXPECT_TRUE(ui->Get<bool>([&] { return platform::SaveWindowSnapshot(window, png); }));
    EXPECT_TRUE(testsupport::MatchesGolden(png, Golden(name)));
    return png;
  }
  std::wstring Input() {
    return ui->Get<std::wstring>([this] { return pm->FindControl(L"input_richedit")->GetText().str(); });
  }
  int PopupRows() {
    return ui->Get<int>([this] { return WindowOf(wb->ReplyPopup()) ? WindowOf(wb->ReplyPopup())->RowCount() : -1; });
  }
  bool PopupShown() {
    return ui->Get<bool>([this] { return wb->ReplyPopup()->IsVisible(); });
  }
  HWND PopupWindow() {
    return ui->Get<HWND>([this] { return WindowOf(wb->ReplyPopup())->GetHWND(); });
  }
  int Selection() {
    return ui->Get<int>([this] { return WindowOf(wb->ReplyPopup())->Selection(); });
  }
  bool InputFocused() {
    return ui->Get<bool>([this] { return pm->GetFocus() == pm->FindControl(L"input_richedit"); });
  }
  // Clears the input box and clicks into it.
  void FreshInput() {
    ui->Run([this] { pm->FindControl(L"input_richedit")->SetText(L""); });
    ClickAt(Centre([this] { return pm->FindControl(L"input_richedit"); }));
  }

  std::unique_ptr<testsupport::XClient> x;
  testsupport::TempDir shots;
};

TEST_F(QuickRepliesOnDisplay, SlashAndKeywordOfferPhrasesChosenByKeysAndClicks) {
  OpenWithCustomer();
  FreshInput();
  ASSERT_TRUE(x->Type(U"好的 /"));
  x->Sync();
  ASSERT_TRUE(ui->WaitFor([this] { return PopupShown() && PopupRows() == 4; }));
  EXPECT_TRUE(InputFocused()) << "the pop-up never takes the focus";
  // Beside the caret: right of the window's left edge, below its top.
  const RECT popup = ui->Get<RECT>([this] {
    RECT rc{};
    ::GetWindowRect(PopupWindow(), &rc);
    return rc;
  });
  EXPECT_EQ(popup.right - popup.left, 500);
  EXPECT_EQ(popup.bottom - popup.top, 4 * 22 + 18);
  Snap(PopupWindow(), "reply_popup_all.png");

  ASSERT_TRUE(x->Type(U"hello"));
  x->Sync();
  ASSERT_TRUE(ui->WaitFor([this] { return PopupRows() == 2; }));
  Keys({XK_Down});
  EXPECT_EQ(Selection(), 1);
  Keys({XK_Down});
  EXPECT_EQ(Selection(), 0) << "down wraps to the first row";
  Keys({XK_Up});
  EXPECT_EQ(Selection(), 1) << "up wraps to the last row";
  Keys({XK_Return});
  EXPECT_TRUE(ui->WaitFor([this] { return Input() == L"好的 say HELLO to the courier"; })) << WideStringToUtf8(Input());
  EXPECT_FALSE(PopupShown());
  EXPECT_EQ(OnUi<int>([this] { return wb->SendKindHint(wb->CurrentSession()); }), 2)
      << "the answer goes out as a quick reply";

  // An input method turns the slash key into "、" and lets only its release
  // through; the server drops a fake release of a key that is up, so that
  // release is handed to the window as the layer delivers it.
  ASSERT_TRUE(x->Type(U" 、"));
  x->Sync();
  ui->RunUntilIdle();
  ui->Run([this] { ::SendMessageW(hwnd, WM_KEYUP, 0xBF, LPARAM(0xC0000001)); });
  ASSERT_TRUE(x->Type(U"courier"));
  x->Sync();
  ASSERT_TRUE(ui->WaitFor([this] { return Input() == L"好的 say HELLO to the courier /courier"; }))
      << WideStringToUtf8(Input());
  ASSERT_TRUE(ui->WaitFor([this] { return PopupShown() && PopupRows() == 1; }));
  Keys({XK_Escape});
  EXPECT_FALSE(PopupShown());
  EXPECT_EQ(PopupRows(), 0);
}

TEST_F(QuickRepliesOnDisplay, TwelvePhrasesShowTenNumbersAndAScrollBar) {
  std::vector<CFastReplyGroupRecord> groups = StoredGroups();
  groups.push_back({3, L"售后", {}});
  for (int i = 1; i <= 8; ++i) groups[2].phrases.push_back({0, 30 + i, L"亲，售后第" + std::to_wstring(i) + L"条回复"});
  ASSERT_EQ(0, LocalDAL::CFastReply::AddFastReplyGroup(groups));
  OpenWithCustomer();
  FreshInput();
  ASSERT_TRUE(x->Type(U"/"));
  x->Sync();
  ASSERT_TRUE(ui->WaitFor([this] { return PopupShown() && PopupRows() == 12; }));
  ui->Run([this] { WindowOf(wb->ReplyPopup())->SelectItem(2); });
  Snap(PopupWindow(), "reply_popup_twelve.png");
}

TEST_F(QuickRepliesOnDisplay, PageMenuAndEditorsByRealClicks) {
  OpenWithCustomer();
  // Open the second group with a click on its row.
  ClickAt(Centre([this] { return Node(L"物流")->row(); }));
  ASSERT_TRUE(ui->WaitFor([this] { return Node(L"物流")->data().childVisible; }));
  ui->Run([this] { pm->SetFocus(nullptr); });
  Snap(hwnd, "reply_page.png");

  ClickAt(Centre([this] { return Node(L"问候")->row(); }), 3);
  Trostel::CMenuWnd* menu = ui->WaitForMenu();
  ASSERT_NE(menu, nullptr);
  Snap(ui->Get<HWND>([menu] { return menu->GetHWND(); }), "reply_row_menu.png");
  Keys({XK_Escape});

  // A new phrase, typed with the input method, in the group of the selected
  // row.
  ClickAt(Centre([this] { return pm->FindControl(L"quickreply_new"); }));
  Trostel::CPaintManagerUI* dialog = ui->WaitForWindow(L"NewQuickReply");
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(ui->WaitFor([dialog] { return dialog->GetFocus() == dialog->FindControl(L"comment"); }));
  ASSERT_TRUE(x->Type(U"亲，感谢您的惠顾"));
  x->Sync();
  ui->RunUntilIdle();
  ui->Run([dialog] { dialog->SetFocus(nullptr); });  // no blinking caret in the picture
  Snap(dialog->GetPaintWindow(), "reply_new_phrase.png");
  ClickAt(Centre([dialog] { return dialog->FindControl(L"ok"); }));
  ASSERT_TRUE(ui->WaitFor([this] { return Node(L"亲，感谢您的惠顾") != nullptr; }));
  EXPECT_NE(Model().find("物流:0[今天下单明天发货:0,say HELLO to the courier:0,亲，感谢您的惠顾:1]"), std::string::npos)
      << Model();

  // Edit it through the row menu.
  ClickAt(Centre([this] { return Node(L"亲，感谢您的惠顾")->row(); }), 3);
  menu = ui->WaitForMenu();
  ASSERT_NE(menu, nullptr);
  auto edit = [menu] { return menu->GetManager().FindControl(L"quickreply_Edit"); };
  ASSERT_TRUE(ui->WaitFor([&edit] { return edit()->GetPos().bottom > edit()->GetPos().top; }));
  ui->RunUntilIdle();
  ClickAt(Centre(edit));
  Trostel::CPaintManagerUI* editor = ui->WaitForWindow(L"REPLY WINDOW");
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(ui->WaitFor([editor] { return editor->GetFocus() == editor->FindControl(L"content3"); }));
  x->Key(XK_End);
  ASSERT_TRUE(x->Type(U"！"));
  x->Sync();
  ui->RunUntilIdle();
  ui->Run([editor] { editor->SetFocus(nullptr); });
  Snap(editor->GetPaintWindow(), "reply_editor.png");
  ClickAt(Centre([editor] { return editor->FindControl(L"sendbtn"); }));
  EXPECT_TRUE(ui->WaitFor([this] { return Node(L"亲，感谢您的惠顾！") != nullptr; }));
  EXPECT_NE(Model().find("亲，感谢您的惠顾！:1]"), std::string::npos) << Model();
}

}  // namespace
