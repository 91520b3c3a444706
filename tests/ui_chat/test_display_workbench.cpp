// The workbench on a real display (a private Xvfb) with real input through
// XTest: twenty customers in both list modes, the list and sort menus, the
// close box, a marker cycled and a row selected with the mouse, the splitter
// dragged. Pictures are compared with the goldens in goldens/.
#include <chrono>
#include <thread>

#include "Snapshot.h"
#include "app/IniConfig.h"
#include "ui/chat/ChatRender.h"
#include "ui/main/SearchUserListWnd.h"
#include "WorkbenchFixture.h"
#include "XvfbEnvironment.h"

// After gtest: Xlib defines None, Bool and Status as macros.
#include <X11/Xlib.h>
#include <X11/keysym.h>

using namespace workbenchtest;
using namespace customer;

namespace {

// Drives the whole workbench window with synthetic mouse and keyboard input and checks session
// state, control state and pictures. A test calls Open, fills the list by Push or TwentyCustomers,
// turns a control into a screen point with Centre and passes it to ClickAt. Input travels through
// the display server and arrives later, so results are mostly polled with WaitFor, while direct
// reads go to the UI thread through OnUi or ui->Get. Snap brings the window into a repeatable
// state before it compares a picture.
testsupport::XvfbEnvironment* const theDisplay = testsupport::UseXvfb();

std::string Golden(const std::string& name) { return testsupport::SourceDir() + "/tests/ui_chat/goldens/" + name; }

class WorkbenchOnDisplay : public WorkbenchTest {
 protected:
  void SetUp() override {
    // The skip must come first: without Xvfb the display check on the next line would report a
    // failure instead of a skipped test.
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(theDisplay->ok);
    // A fixed zone keeps displayed times independent of the machine. Both this and the list mode
    // are set before the base SetUp runs.
    setenv("TZ", "UTC", 1);
    // The list mode of CommonConfig.ini beside the program: detailed.
    SetCommonConfigInt(L"CustomList", L"showsimple", 0);
    WorkbenchTest::SetUp();
    x = std::make_unique<testsupport::XClient>();
    ASSERT_TRUE(x->ok());
  }

  // Twenty customers, some offline, some with several messages, one marked.
  void TwentyCustomers() {
    for (int i = 0; i < 20; ++i) {
      Message m{"sid-" + std::to_string(i), "顾客" + std::to_string(i) + "_buyer", "第" + std::to_string(i) + "位顾客：这件衣服有L码吗？"};
      // Pads the minute to two digits, so customer 3 writes at 09:03:00 and customer 13 at
      // 09:13:00.
      m.datetime = Today("09:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00");
      // Customers 3, 10 and 17 get 0x100000, customers 1, 6, 11 and 16 get 1, and the rest get 0.
      m.command = i % 7 == 3 ? 0x100000 : i % 5 == 1 ? 1 : 0;
      Push(m);
      // Zero to three follow-ups, giving each customer one to four messages: sid-18 has 18 % 4 = 2
      // extra and so three in all, sid-15 has four.
      for (int k = 0; k < i % 4; ++k) Push({m.sid, m.from, "还在吗？"});
    }
    ui->Run([this] {
      ::SetWindowPos(hwnd, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
      wb->ConsultingList()->SetNodeFlag(wb->ConsultingMap().at(L"sid-2"), 1);
    });
    ui->RunUntilIdle();
  }
  // Both checks are expectations, so a differing picture is recorded and the test carries on.
  // Taking the focus away also means that a test which types afterwards has to click a control
  // first.
  std::string Snap(HWND window, const std::string& name) {
    // The same picture whenever it is taken: the title's counts as the
    // 5-second timer writes them, no blinking caret.
    ui->Run([this] {
      wb->RefreshCounts();
      pm->SetFocus(nullptr);
    });
    ui->RunUntilIdle();
    const std::string png = shots.file(name);
    EXPECT_TRUE(ui->Get<bool>([&] { return platform::SaveWindowSnapshot(window, png); }));
    EXPECT_TRUE(testsupport::MatchesGolden(png, Golden(name)));
    return png;
  }
  // A control's centre on the screen.
  POINT Centre(const std::function<Trostel::CControlUI*()>& find, int dx = 0) {
    return ui->Get<POINT>([&] {
      RECT window{};
      ::GetWindowRect(hwnd, &window);
      RECT rc = find()->GetPos();
      return POINT{window.left + (rc.left + rc.right) / 2 + dx, window.top + (rc.top + rc.bottom) / 2};
    });
  }
  // Buttons follow X numbering: 1 is left, 3 is right.
  void ClickAt(POINT p, unsigned button = 1) {
    x->MoveTo(p.x, p.y);
    x->Click(button);
    x->Sync();
    ui->RunUntilIdle();
  }
  // Gives null when no menu appears, which callers must assert before using the handle.
  HWND OpenMenuWindow() {
    Trostel::CMenuWnd* menu = ui->WaitForMenu();
    return menu ? ui->Get<HWND>([menu] { return menu->GetHWND(); }) : nullptr;
  }

  std::unique_ptr<testsupport::XClient> x;
  testsupport::TempDir shots;
};

TEST_F(WorkbenchOnDisplay, TwentyCustomersInBothListModes) {
  ASSERT_TRUE(Open());
  TwentyCustomers();
  // The conversation shows today's date; its own golden is the conversation's.
  ASSERT_TRUE(ViewShows(L"第0位顾客"));
  // Cleared only after ViewShows has seen the first customer's message, since clearing earlier
  // could let that message still arrive and end up in the picture.
  ui->Run([this] { ClearRichEdit(static_cast<Trostel::CRichEditUI*>(pm->FindControl(L"view_richedit"))); });
  Snap(hwnd, "workbench_detailed.png");
  ui->Run([this] { wb->ToggleListMode(); });
  Snap(hwnd, "workbench_simple.png");
  ui->Run([this] { wb->ToggleListMode(); });
  // Two toggles must bring the stored mode back to 0. The default of 7 tells a missing key from a
  // stored 0.
  EXPECT_EQ(0, GetPrivateProfileIntW(L"CustomList", L"showsimple", 7, GetCommonConfigIniPath().c_str()));
}

TEST_F(WorkbenchOnDisplay, MouseSelectsARowAndCyclesItsMarker) {
  ASSERT_TRUE(Open());
  TwentyCustomers();
  CustomerNode* node = Consulting("sid-15");
  ClickAt(Centre([&] { return node->row(); }, -40));
  EXPECT_TRUE(ui->WaitFor([this] { return wb->CurrentSession() == L"sid-15"; }));
  EXPECT_TRUE(ViewShows(L"第15位顾客"));
  // The marker is looked up inside this row because each row has a control of that name.
  // TwentyCustomers marks only sid-2, so this row's first click leads to 1 and its second to 2.
  ClickAt(Centre([&] { return pm->FindSubControlByName(node->row(), L"flag"); }));
  EXPECT_TRUE(ui->WaitFor([node] { return Marker(node) == 1; }));
  // A second click soon after would be a double click.
  std::this_thread::sleep_for(std::chrono::milliseconds(::GetDoubleClickTime() + 100));
  ClickAt(Centre([&] { return pm->FindSubControlByName(node->row(), L"flag"); }));
  EXPECT_TRUE(ui->WaitFor([node] { return Marker(node) == 2; })) << OnUi<int>([node] { return Marker(node); });
}

TEST_F(WorkbenchOnDisplay, TypingInTheSearchBoxOffersAndSelectsCustomers) {
  ASSERT_TRUE(Open());
  TwentyCustomers();
  ClickAt(Centre([this] { return pm->FindControl(L"search_tip"); }));
  EXPECT_TRUE(OnUi<bool>([this] { return pm->FindControl(L"search_edit")->IsVisible(); }));
  // The number makes the match unique: 顾客1 alone would fit eleven customers, 1 and 10 to 19, while
  // 顾客13 fits one.
  ASSERT_TRUE(x->Type(U"顾客13"));
  x->Sync();
  // The drop-down pointer may still be null while the typed text is being handled, so it is tested
  // before the row count.
  EXPECT_TRUE(ui->WaitFor([this] { return wb->SearchDropDown() && wb->SearchDropDown()->RowCount() == 1; }));
  EXPECT_TRUE(OnUi<bool>([this] { return ::IsWindowVisible(wb->SearchDropDown()->GetHWND()) != FALSE; }));
  x->Key(XK_Return);
  x->Sync();
  EXPECT_TRUE(ui->WaitFor([this] { return wb->CurrentSession() == L"sid-13"; }));
}

// Typed with XTest; Enter while the client is offline keeps the answer and
// says why in the tip bar. The picture holds the font bar, the tip and an
// upload's progress bar.
TEST_F(WorkbenchOnDisplay, EnterOfAnAnswerWhileOfflineKeepsItAndShowsTheTip) {
  // Set before the window opens, so the workbench starts out offline.
  CDataCenter::Instance().loggedIn = false;
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "请问这件有货吗？"});
  ui->Run([this] { ::SetWindowPos(hwnd, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  ClickAt(Centre([this] { return pm->FindControl(L"fontbtn"); }));
  EXPECT_TRUE(OnUi<bool>([this] { return pm->FindControl(L"fontbar")->IsVisible(); }));
  ClickAt(Centre([this] { return pm->FindControl(L"input_richedit"); }));
  ASSERT_TRUE(x->Type(U"有的，亲，今天下单明天发货"));
  x->Key(XK_Return);
  x->Sync();
  EXPECT_TRUE(ui->WaitFor([this] { return Text(L"lblTip") == L"您已经离线，无法发送消息！"; }));
  EXPECT_EQ(L"有的，亲，今天下单明天发货", Text(L"input_richedit"));
  // Clears the message with its time of day and sets tip and progress again right before the
  // picture, so that it does not depend on how long the typing took.
  ui->Run([this] {
    ClearRichEdit(static_cast<Trostel::CRichEditUI*>(pm->FindControl(L"view_richedit")));
    wb->ShowTip(L"您已经离线，无法发送消息！");
    wb->ShowUploadProgress(40);
  });
  Snap(hwnd, "workbench_composing.png");
}

TEST_F(WorkbenchOnDisplay, CtrlShiftDTogglesTheQuickRepliesUnlessTheSearchBoxHasTheFocus) {
  ASSERT_TRUE(Open());
  Push({"sid-1", "buyer_a", "hi"});
  ui->Run([this] { ::SetWindowPos(hwnd, nullptr, 40, 40, 0, 0, SWP_NOSIZE | SWP_NOZORDER); });
  // Puts the focus outside the search box, so that the first shortcut is expected to work.
  ClickAt(Centre([this] { return pm->FindControl(L"view_richedit"); }));
  auto quickShown = [this] { return OnUi<bool>([this] { return pm->FindControl(L"quickview")->IsVisible(); }); };
  ASSERT_FALSE(quickShown());
  x->Key(XK_d, {XK_Control_L, XK_Shift_L});
  x->Sync();
  EXPECT_TRUE(ui->WaitFor([this] { return pm->FindControl(L"quickview")->IsVisible(); }));
  ClickAt(Centre([this] { return pm->FindControl(L"search_tip"); }));
  x->Key(XK_d, {XK_Control_L, XK_Shift_L});
  x->Sync();
  // The second shortcut should change nothing, so there is no result to wait for. The queue is
  // drained and the panel must still be visible.
  ui->RunUntilIdle();
  EXPECT_TRUE(quickShown());
}

TEST_F(WorkbenchOnDisplay, ListAndSortMenus) {
  ASSERT_TRUE(Open());
  TwentyCustomers();
  Push({"sid-18", "顾客18_buyer", "我先下线了", 0x100000});
  CustomerNode* offline = Consulting("sid-18");
  // A right click on the row opens the list menu. It is closed with Escape after its picture,
  // before the sort menu is opened.
  ClickAt(Centre([&] { return offline->row(); }), 3);
  HWND menu = OpenMenuWindow();
  ASSERT_NE(nullptr, menu);
  Snap(menu, "workbench_list_menu.png");
  x->Key(XK_Escape);
  ui->RunUntilIdle();
  ClickAt(Centre([&] { return pm->FindControl(L"customtab"); }, 52));
  menu = OpenMenuWindow();
  ASSERT_NE(nullptr, menu);
  Trostel::CMenuWnd* top = ui->WaitForMenu();
  ASSERT_NE(nullptr, ui->OpenSubMenu(top, L"menuSortReply"));
  ui->RunUntilIdle();
  Snap(menu, "workbench_sort_menu.png");
  Trostel::CMenuWnd* sub = ui->Get<Trostel::CMenuWnd*>([top] { return top->GetSubMenu(); });
  ASSERT_NE(nullptr, sub);
  // Centre works from the main window, but the submenu is a window of its own, so the point is
  // computed from that window's rectangle.
  POINT item = ui->Get<POINT>([sub] {
    RECT window{};
    ::GetWindowRect(sub->GetHWND(), &window);
    RECT rc = sub->FindItem(L"menuSortReplyDesc")->GetPos();
    return POINT{window.left + (rc.left + rc.right) / 2, window.top + (rc.top + rc.bottom) / 2};
  });
  ClickAt(item);
  ui->RunUntilIdle();
  // Most unanswered first among the online rows: sid-18 has four messages.
  EXPECT_EQ(4, OnUi<int>([this] { return Unanswered(NodeAt(0)); }));
  // The count alone does not identify the row: sid-18 reaches 1 + 2 + 1 = 4 messages, and so do
  // sid-7, sid-15 and sid-19 with three follow-ups each. This check makes sure that the top row is
  // an online one.
  EXPECT_EQ(1, OnUi<int>([this] { return Online(NodeAt(0)); }));
}

TEST_F(WorkbenchOnDisplay, CloseBoxAndSplitter) {
  ASSERT_TRUE(Open());
  TwentyCustomers();
  const int before = OnUi<int>([this] { return pm->FindControl(L"chatPanel")->GetPos().right; });
  POINT edge = ui->Get<POINT>([this] {
    RECT window{};
    ::GetWindowRect(hwnd, &window);
    RECT rc = pm->FindControl(L"chatPanel")->GetPos();
    return POINT{window.left + rc.right, window.top + (rc.top + rc.bottom) / 2};
  });
  x->MoveTo(edge.x, edge.y);
  x->Sync();
  ui->RunUntilIdle();
  x->Press(1);
  // Six moves of 10 pixels with the button held, each handled before the next, make a gradual drag
  // of 60 pixels to the left. The check below allows 2 pixels of deviation.
  for (int step = 1; step <= 6; ++step) {
    x->MoveTo(edge.x - step * 10, edge.y);
    x->Sync();
    ui->RunUntilIdle();
  }
  x->Release(1);
  x->Sync();
  ui->RunUntilIdle();
  const int after = OnUi<int>([this] { return pm->FindControl(L"chatPanel")->GetPos().right; });
  EXPECT_NEAR(before - 60, after, 2);

  ClickAt(Centre([this] { return pm->FindControl(L"closebtn"); }));
  Trostel::CPaintManagerUI* box = ui->WaitForWindow(L"CKwMessageBox");
  ASSERT_NE(nullptr, box);
  Snap(box->GetPaintWindow(), "workbench_close_box.png");
  ClickAt(ui->Get<POINT>([box] {
    RECT window{};
    ::GetWindowRect(box->GetPaintWindow(), &window);
    RECT rc = box->FindControl(L"btnOne")->GetPos();
    return POINT{window.left + (rc.left + rc.right) / 2, window.top + (rc.top + rc.bottom) / 2};
  }));
  // IsWindowVisible is false for a hidden window and for a destroyed one, so this accepts either
  // way of closing.
  EXPECT_TRUE(ui->WaitFor([this] { return !::IsWindowVisible(hwnd); }));
}

}  // namespace
