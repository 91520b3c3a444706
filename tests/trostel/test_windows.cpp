// Windows of the library on the platform's windows: notifications, focus,
// timers, default keys, hit tests, menus and modal loops, driven through
// the harness on a UI thread.
#include <gtest/gtest.h>

#include <atomic>

#include "SkinWindow.h"
#include "UiHarness.h"

using namespace Trostel;
using trostel_test::UiHarness;
using trostel_test::WindowsClosedAtScopeEnd;

namespace {

using TestWindow = trostel_test::SkinWindow;

// The tests depend on these sizes. The rows stack as 0-30 caption, 30-60 options, 60-90 edit1,
// 90-120 edit2 and 120-140 the disabled button, and the caption height of 30 matches the first
// row.
const wchar_t kForm[] = LR"(<Window size="300,200" caption="0,0,0,30" sizebox="4,4,4,4">
  <VerticalLayout name="root">
    <HorizontalLayout height="30"><Button name="okbtn" text="OK" width="60"/><Label name="caption" text="title"/></HorizontalLayout>
    <HorizontalLayout height="30">
      <Option name="opt1" group="g" selected="true" width="50"/><Option name="opt2" group="g" width="50"/>
      <CheckBox name="check" width="50"/>
    </HorizontalLayout>
    <Edit name="edit1" height="30"/><Edit name="edit2" height="30"/>
    <Button name="off" text="disabled" enabled="false" height="20"/>
  </VerticalLayout>
</Window>)";

class WindowTest : public ::testing::Test {
 protected:
  // The count is shared by all tests in the process, so it is reset here to make the check in
  // TearDown speak for this test alone.
  void SetUp() override { TestWindow::Alive() = 0; }
  void TearDown() override {
    ui.DestroyAllWindows();
    EXPECT_EQ(TestWindow::Alive(), 0);  // every window deleted itself
  }
  // Creates the window on the UI thread and hands its pointer to the test thread. Calls that touch
  // its controls go back through ui.Run or ui.Get.
  TestWindow* Open(const std::wstring& skin = kForm, HWND owner = nullptr, bool visible = true) {
    return ui.Get<TestWindow*>([&] { return TestWindow::Open(skin, owner, visible); });
  }
  // Keeps the recorded order and drops other senders, giving entries such as "click:okbtn". Name
  // each sender once, since a repeated name would repeat its entries.
  std::vector<std::wstring> Log(const std::vector<std::wstring>& senders) {
    std::vector<std::wstring> out;
    for (const auto& r : ui.Notifications()) {
      for (const auto& s : senders) {
        if (r.sender == s) out.push_back(r.type + L":" + r.sender);
      }
    }
    return out;
  }
  UiHarness ui{20.0};
};

}  // namespace

TEST_F(WindowTest, WindowInitComesAfterTheFirstPaintEvenWhenShownLater) {
  TestWindow* hidden = Open(kForm, nullptr, false);
  ui.RunUntilIdle();
  // A window that was created but never shown has not painted, so no windowinit may have been sent
  // yet.
  EXPECT_TRUE(ui.NotificationsOf(L"root").empty());
  ui.Run([&] { hidden->ShowWindow(); });
  ui.RunUntilIdle();
  // Hiding and showing again must not send a second windowinit; the comparison below accepts
  // exactly one.
  ui.Run([&] { hidden->ShowWindow(false); hidden->ShowWindow(); });
  ui.RunUntilIdle();
  EXPECT_EQ(ui.NotificationsOf(L"root"), std::vector<std::wstring>{L"windowinit"});
  // The skin's size was applied to the window.
  RECT rc = ui.Get<RECT>([&] { RECT r; GetClientRect(hidden->GetHWND(), &r); return r; });
  EXPECT_EQ(rc.right, 300);
  // Two rows of 30 lie above edit1, which puts its top at 60 once the layout has run.
  EXPECT_EQ(ui.Get<LONG>([&] { return hidden->Find(L"edit1")->GetPos().top; }), 60);
}

TEST_F(WindowTest, ClicksOptionsAndProgrammaticSelectionNotifyInOrder) {
  TestWindow* w = Open();
  // Drops whatever opening the window recorded, so the expected list starts with the first click.
  ui.ClearNotifications();
  ASSERT_TRUE(ui.Click(&w->GetPaintManager(), L"okbtn"));
  ASSERT_TRUE(ui.Click(&w->GetPaintManager(), L"opt2"));
  ASSERT_TRUE(ui.Click(&w->GetPaintManager(), L"opt2"));  // stays selected
  ASSERT_TRUE(ui.Click(&w->GetPaintManager(), L"off"));   // disabled: nothing
  // Selecting from code notifies as a click does, but without a click entry: opt2 reports its loss
  // first, then opt1 its gain.
  ui.Run([&] { static_cast<COptionUI*>(w->Find(L"opt1"))->Selected(true); });
  // With false as the second argument the box changes silently. No entry for it is expected below,
  // and the last check shows that the state did change.
  ui.Run([&] { static_cast<CCheckBoxUI*>(w->Find(L"check"))->SetCheck(true, false); });
  // The second click on opt2 adds only a click, as the selection does not change. The disabled
  // button adds nothing and does not take the focus from opt2 either.
  EXPECT_EQ(Log({L"okbtn", L"opt1", L"opt2", L"off", L"check"}),
            (std::vector<std::wstring>{L"setfocus:okbtn", L"click:okbtn", L"killfocus:okbtn", L"setfocus:opt2",
                                       L"selectchanged:opt1", L"selectchanged:opt2", L"click:opt2", L"click:opt2",
                                       L"selectchanged:opt2", L"selectchanged:opt1"}));
  EXPECT_TRUE(ui.Get<bool>([&] { return static_cast<CCheckBoxUI*>(w->Find(L"check"))->GetCheck(); }));
}

TEST_F(WindowTest, FocusTypingAndDefaultKeys) {
  TestWindow* w = Open();
  ui.ClearNotifications();
  ASSERT_TRUE(ui.Type(&w->GetPaintManager(), L"edit1", L"中a"));
  ui.PressKey(&w->GetPaintManager(), VK_ESCAPE);  // consumed by the window
  ui.PressKey(&w->GetPaintManager(), VK_RETURN);  // reaches the edit
  // Sends the carriage return as a character too. It must not be typed into the edit or reported
  // again: the log holds one return, and the text stays as typed.
  ui.Run([&] { SendMessageW(w->GetHWND(), WM_CHAR, L'\r', 0); });
  ASSERT_TRUE(ui.Type(&w->GetPaintManager(), L"edit2", L"x"));
  // Typing notifies once per character, so two characters give two textchanged entries before the
  // return.
  EXPECT_EQ(Log({L"edit1", L"edit2"}),
            (std::vector<std::wstring>{L"setfocus:edit1", L"textchanged:edit1", L"textchanged:edit1", L"return:edit1",
                                       L"killfocus:edit1", L"setfocus:edit2", L"textchanged:edit2"}));
  EXPECT_EQ(ui.Get<CDuiString>([&] { return w->Find(L"edit1")->GetText(); }), CDuiString(L"中a"));
  // Escape must not have closed the window.
  EXPECT_TRUE(ui.Get<bool>([&] { return IsWindow(w->GetHWND()) != FALSE; }));
}

TEST_F(WindowTest, HitTestsFindCaptionSizeBoxAndButtons) {
  TestWindow* w = Open();
  ui.RunUntilIdle();
  // WM_NCHITTEST takes screen coordinates, so the client point is converted first and the result
  // does not depend on where the window stands.
  auto hit = [&](int x, int y) {
    return ui.Get<LRESULT>([&] {
      POINT pt{x, y};
      ClientToScreen(w->GetHWND(), &pt);
      return SendMessageW(w->GetHWND(), WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
    });
  };
  // The point lies within 4 pixels of both the left and the top edge, and the size box wins over
  // the caption there.
  EXPECT_EQ(hit(2, 2), HTTOPLEFT);
  EXPECT_EQ(hit(150, 198), HTBOTTOM);
  EXPECT_EQ(hit(150, 15), HTCAPTION);  // the caption label
  // The button spans x 0 to 60 inside the caption strip. It must stay clickable, so the strip
  // counts as caption only where no such control lies.
  EXPECT_EQ(hit(30, 15), HTCLIENT);    // the button in the caption
  EXPECT_EQ(hit(150, 100), HTCLIENT);
}

TEST_F(WindowTest, TimersRepeatRestartAndStop) {
  TestWindow* w = Open();
  ui.RunUntilIdle();
  std::atomic<int> ticks{0}, other{0};
  // Declared after the counters and so destroyed before them, because the handler set below
  // captures them by reference.
  WindowsClosedAtScopeEnd closed(ui);
  ui.Run([&] {
    w->onNotify = [&](TNotifyUI& msg) {
      if (msg.sType == L"timer" && msg.wParam == 7) ++ticks;
      if (msg.sType == L"timer" && msg.wParam == 8) ++other;
    };
    CPaintManagerUI& pm = w->GetPaintManager();
    EXPECT_TRUE(pm.SetTimer(w->Find(L"okbtn"), 7, 1000));
    EXPECT_TRUE(pm.SetTimer(w->Find(L"caption"), 8, 1000));
    CPaintManagerUI windowless;
    // A paint manager without a window refuses a timer, and so does one with a window when given
    // no control.
    EXPECT_FALSE(windowless.SetTimer(w->Find(L"okbtn"), 1, 10));
    EXPECT_FALSE(pm.SetTimer(nullptr, 1, 10));
  });
  ui.AdvanceClock(3500);
  // A 1000 ms timer should fire three times in 3500 ms; the bounds allow one tick either way.
  EXPECT_GE(ticks.load(), 2);
  EXPECT_LE(ticks.load(), 4);
  // Setting it again restarts the period.
  int before = ticks;
  // The five rounds add up to 1500 ms, more than a period, but no stretch between two SetTimer
  // calls exceeds 300 ms. A restarted timer therefore never fires, while one that kept its old
  // period would.
  for (int i = 0; i < 5; ++i) {
    ui.Run([&] { w->GetPaintManager().SetTimer(w->Find(L"okbtn"), 7, 1000); });
    ui.AdvanceClock(300);
  }
  EXPECT_EQ(ticks.load(), before);
  // Timers are addressed by control and id together, so stopping 7 on the button leaves 8 on the
  // label running.
  ui.Run([&] { EXPECT_TRUE(w->GetPaintManager().KillTimer(w->Find(L"okbtn"), 7)); });
  int otherBefore = other;
  ui.AdvanceClock(2500);
  EXPECT_EQ(ticks.load(), before);
  EXPECT_GT(other.load(), otherBefore);  // the other control's timer goes on
  // A removed control takes its timers with it.
  ui.Run([&] {
    auto* row = static_cast<CContainerUI*>(w->Find(L"caption")->GetParent());
    row->Remove(w->Find(L"caption"));
    EXPECT_EQ(w->Find(L"caption"), nullptr);
  });
  // Read again after the removal, since timer 8 kept counting until then.
  otherBefore = other;
  ui.AdvanceClock(2500);
  EXPECT_EQ(other.load(), otherBefore);
}

TEST_F(WindowTest, AHandlerMayRemoveItsSender) {
  TestWindow* w = Open();
  // Static because the destroy callback is a plain function pointer and cannot capture locals. It
  // is reset on the next line, as it outlives a single run of the test.
  static std::atomic<bool> destroyed;
  destroyed = false;
  // Starts as true, so the later check for false also proves that the handler ran.
  std::atomic<bool> destroyedInHandler{true};
  WindowsClosedAtScopeEnd closed(ui);
  ui.Run([&] {
    // The unary plus turns the captureless lambda into the function pointer that MakeDelegate is
    // given.
    w->Find(L"okbtn")->OnDestroy += MakeDelegate(+[](void*) {
      destroyed = true;
      return true;
    });
    w->onNotify = [&](TNotifyUI& msg) {
      if (msg.sType == L"click" && msg.pSender->GetName() == L"okbtn") {
        // Takes the button out of its row while its own click is still being delivered.
        // Destruction has to wait, as the caller still holds the sender.
        static_cast<CContainerUI*>(msg.pSender->GetParent())->Remove(msg.pSender);
        destroyedInHandler = destroyed.load();
        // The sender stays usable until the message is over.
        EXPECT_STREQ(msg.pSender->GetName(), L"okbtn");
      }
    };
  });
  ASSERT_TRUE(ui.Click(&w->GetPaintManager(), L"okbtn"));
  ui.RunUntilIdle();
  EXPECT_FALSE(destroyedInHandler);
  EXPECT_TRUE(destroyed);
  // The name no longer leads to a control, so there is nothing to click.
  EXPECT_FALSE(ui.Click(&w->GetPaintManager(), L"okbtn"));
}

TEST_F(WindowTest, ModalLoopKeepsTimersPostedAndSentMessagesRunning) {
  TestWindow* owner = Open();
  ui.RunUntilIdle();
  std::atomic<int> ownerTicks{0}, posted{0};
  // 12345 marks a result that is not set yet; the box closes with 6, so the two cannot be
  // confused.
  std::atomic<UINT> result{12345};
  WindowsClosedAtScopeEnd closed(ui);
  ui.Run([&] {
    owner->onNotify = [&](TNotifyUI& msg) {
      if (msg.sType == L"timer") ++ownerTicks;
    };
    // Returning true marks the message as handled; other messages return false and take their
    // normal way.
    owner->onMessage = [&](UINT msg, WPARAM, LPARAM) {
      if (msg != WM_APP + 5) return false;
      ++posted;
      return true;
    };
    owner->GetPaintManager().SetTimer(owner->Find(L"okbtn"), 1, 50);
  });
  HWND ownerWnd = owner->GetHWND();
  // Posted rather than run, because ShowModal returns only when the box closes, and this thread
  // must be free to click its button. The window handle is captured by copy, the result by
  // reference.
  ui.Post([&, ownerWnd] {
    // No delete follows: windows delete themselves when destroyed, and TearDown's count would show
    // one left over.
    auto* box = new TestWindow(L"<Window size=\"200,100\"><VerticalLayout><Button name=\"yes\" text=\"yes\" height=\"40\"/>"
                               L"</VerticalLayout></Window>",
                               L"ModalBox");
    box->onNotify = [box](TNotifyUI& msg) {
      if (msg.sType == L"click" && msg.pSender->GetName() == L"yes") box->Close(6);
    };
    box->Create(ownerWnd, L"box", WS_POPUP, 0, 0, 0, 200, 100);
    box->CenterWindow();
    result = box->ShowModal();
  });
  CPaintManagerUI* boxPm = ui.WaitForWindow(L"ModalBox");
  ASSERT_NE(boxPm, nullptr);
  // Sent from this thread, served inside the modal loop.
  EXPECT_FALSE(ui.Get<bool>([&] { return IsWindowEnabled(ownerWnd) != FALSE; }));
  PostMessageW(ownerWnd, WM_APP + 5, 0, 0);
  int before = ownerTicks;
  // At a 50 ms period, 300 ms leaves room for several ticks, all of them served by the modal loop.
  ui.AdvanceClock(300);
  EXPECT_GT(ownerTicks.load(), before);
  EXPECT_EQ(posted.load(), 1);
  // Still the marker, so ShowModal has not returned and the ticks and the posted message were
  // handled inside its loop.
  EXPECT_EQ(result.load(), 12345u);
  ASSERT_TRUE(ui.Click(boxPm, L"yes"));
  ASSERT_TRUE(ui.WaitFor([&] { return result.load() != 12345u; }));
  EXPECT_EQ(result.load(), 6u);
  EXPECT_TRUE(ui.Get<bool>([&] { return IsWindowEnabled(ownerWnd) != FALSE; }));
  EXPECT_EQ(ui.Get<size_t>([] { return CPaintManagerUI::GetWindowManagers().size(); }), 1u);  // the box is gone
}

TEST_F(WindowTest, ShowModalOfAMissingWindowFails) {
  UINT result = ui.Get<UINT>([] {
    // Never created, so it has no window to run a loop for. It may live on the stack because no
    // final message will delete it.
    TestWindow never(L"<Window/>");
    return never.ShowModal();
  });
  EXPECT_EQ(result, static_cast<UINT>(-1));
}

TEST_F(WindowTest, MenuClickReachesTheOwnerWithTheElement) {
  TestWindow* owner = Open();
  ui.RunUntilIdle();
  // Written on the UI thread without a lock; this thread reads it only after RunUntilIdle.
  std::vector<std::wstring> clicked;
  WindowsClosedAtScopeEnd closed(ui);
  ui.Run([&] {
    owner->onMessage = [&, owner](UINT msg, WPARAM wParam, LPARAM lParam) {
      if (msg != WM_MENU_ITEM_CLICK || !lParam) return false;
      auto* element = reinterpret_cast<CControlUI*>(lParam);
      clicked.push_back(element->GetName().str() + L"/" + element->GetUserData().str());
      // Sends the choice on as a notification from the element itself, which is how it gets into
      // the harness's log under the element's name.
      owner->GetPaintManager().SendNotify(element, DUI_MSGTYPE_MENUCLICK, wParam, lParam);
      return true;
    };
    POINT pt{50, 50};
    ClientToScreen(owner->GetHWND(), &pt);
    auto* menu = new CMenuWnd(owner->GetHWND());
    menu->Init(nullptr,
               STRINGorID(L"<?xml version=\"1.0\" encoding=\"utf-8\"?><Window size=\"150,200\" roundcorner=\"4,4,4,4\" alpha=\"210\">"
                          L"<Font name=\"宋体\" size=\"12\" default=\"true\"/><Menu itemselectedbkcolor=\"0xff378ece\" inset=\"2,2,2,2\">"
                          L"<MenuElement name=\"quickreply_Edit\" text=\"修改    \"/>"
                          L"<MenuElement name=\"quickreply_up\" text=\"上移    \" enabled=\"false\"/>"
                          L"<MenuElement name=\"hidden\" text=\"x\" visible=\"false\"/>"
                          L"<MenuElement name=\"quickreply_Del\" text=\"删除    \"><HorizontalLayout><Label width=\"20\"/></HorizontalLayout></MenuElement>"
                          L"</Menu></Window>"),
               L"xml", pt);
    // The result tells whether the item was found, not whether it is enabled.
    EXPECT_TRUE(menu->EnableMenuItem(L"quickreply_Edit", true));
    EXPECT_FALSE(menu->EnableMenuItem(L"nothing", false));
  });
  CMenuWnd* menu = ui.WaitForMenu();
  ASSERT_NE(menu, nullptr);
  // The click is delivered, hence true, but a disabled item makes no choice and leaves the menu
  // open.
  EXPECT_TRUE(ui.Click(&menu->GetManager(), L"quickreply_up"));  // disabled: stays open
  EXPECT_FALSE(ui.Click(&menu->GetManager(), L"hidden"));
  ui.RunUntilIdle();
  EXPECT_TRUE(clicked.empty());
  EXPECT_TRUE(ui.Click(&menu->GetManager(), L"quickreply_Del"));
  ui.RunUntilIdle();
  // The skin sets no user data, so the element's name is expected in both halves.
  EXPECT_EQ(clicked, std::vector<std::wstring>{L"quickreply_Del/quickreply_Del"});
  EXPECT_TRUE(CMenuWnd::OpenMenus().empty());
  EXPECT_EQ(ui.NotificationsOf(L"quickreply_Del").back(), L"MenuClick");
}

TEST_F(WindowTest, EscapeClosesAMenuWithoutAChoice) {
  TestWindow* owner = Open();
  ui.Run([&] {
    auto* menu = new CMenuWnd(owner->GetHWND());
    // The point is 20 pixels from the right and 10 from the bottom of a 1920 by 1080 screen, so a
    // menu opened down and to the right would not fit.
    menu->Init(nullptr, STRINGorID(L"<Window><Menu><MenuElement name=\"a\" text=\"a\"/></Menu></Window>"), L"xml", POINT{1900, 1070});
    RECT rc;
    GetWindowRect(menu->GetHWND(), &rc);
    // Opened to the left and upwards at the screen's corner.
    EXPECT_LE(rc.right, 1920);
    EXPECT_LE(rc.bottom, 1080);
  });
  CMenuWnd* menu = ui.WaitForMenu();
  ASSERT_NE(menu, nullptr);
  ui.PressKey(&menu->GetManager(), VK_ESCAPE);
  EXPECT_TRUE(ui.WaitFor([] { return CMenuWnd::OpenMenus().empty(); }));
}
