// The chat window on a real display (Xvfb with openbox, input through
// XTest): a one-to-one window with the colleague's panel, pictures and an
// emoticon, and a team window with its history panel on page 2 opened by
// real clicks, each as its golden picture; Esc leaves the window open.
#include "../trostel/EditDisplay.h"

#include "../localdb/LocalDbTestSupport.h"
#include "../trostel/RichEditFixtures.h"
#include "ChatDialogFixture.h"
#include "Snapshot.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "ui/chat/ChatDialog.h"

using namespace Trostel;

namespace {

// Fetched during static initialisation, before main, so the environment is known when the first
// test starts.
editdisplay::Environment* const environment = editdisplay::TheEnvironment();

std::string Golden(const char* name) { return testsupport::SourceDir() + "/tests/ui_chat/goldens/" + name; }

// Adds a chat window on the display to the user database fixture. A test calls Open once, then
// feeds messages with Message and Add, works the window with Click and compares the picture saved
// by Shot.
class ChatDisplay : public localdbtest::UserDbTest {
 protected:
  void SetUp() override {
    if (!environment->ok) GTEST_SKIP() << "no Xvfb or openbox";
    ASSERT_TRUE(x.ok());
    UserDbTest::SetUp();
    CDataCenter& center = CDataCenter::Instance();
    {
      // The lock covers `accountPin` and is released at the closing brace; `cardMap` is filled
      // under the same lock below.
      std::lock_guard<std::mutex> guard(center.dataLock);
      center.accountPin = L"waiter001";
    }
    center.accountType = 1;
    CPaintManagerUI::SetInstancePath(CDuiString((Utf8ToWide(testsupport::SourceDir()) + L"/").c_str()));
  }
  // Windows are destroyed first, while the data center and the database are still there. The maps
  // and the cascade counter outlive a test, so they are reset for the next one.
  void TearDown() override {
    ui.DestroyAllWindows();
    CDataCenter::Instance().chatWindows.clear();
    CDataCenter::Instance().keyedWindows.clear();
    ChatDialog::CascadeCounter() = 0;
    // GoogleTest runs TearDown after a skipped SetUp too. In that case the base class was never
    // set up, so it must not be torn down.
    if (environment->ok) UserDbTest::TearDown();
  }

  // The type of the first argument picks the constructor: a std::string opens a team, a
  // std::wstring a colleague. An ASSERT in here leaves just this function, so tests wrap the call
  // in ASSERT_NO_FATAL_FAILURE.
  void Open(bool team) {
    ui.Run([&] {
      chat = team ? new ChatDialog(std::string("team-77"), L"售后小队", &prompt, &online)
                  : new ChatDialog(std::wstring(L"colleague_li"), &prompt, &online);
      hwnd = chat->CreateChat(nullptr, team ? L"售后小队" : L"小李");
      ::ShowWindow(hwnd, SW_SHOW);
    });
    // Real pointer and key events need a window that the X server shows, so Open waits for that
    // and not just for ShowWindow.
    const unsigned long xid = ui.Get<unsigned long>([&] { return platform::NativeWindowId(hwnd); });
    ASSERT_TRUE(ui.WaitFor([&] { return x.Viewable(xid); }));
    ui.AdvanceClock(700);
  }
  // Clicks a control of the window with the real pointer.
  void Click(LPCTSTR name) {
    // Takes the middle of the control in client coordinates and converts it, since the pointer
    // moves in screen coordinates. The control must be visible at that moment.
    const POINT screen = ui.Get<POINT>([&] {
      const RECT rc = chat->GetPaintManager().FindControl(name)->GetPos();
      POINT pt{(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
      ClientToScreen(hwnd, &pt);
      return pt;
    });
    x.MoveTo(screen.x, screen.y);
    x.Click();
    x.Sync();
    ui.RunUntilIdle();
  }
  // `origin` is 0 for a received message and 1 for an own one. The record owns its elements from
  // the start, so those made by Add need no other owner.
  CChatMsgRecord Message(int origin, const std::string& stamp, const std::string& from = "") {
    CChatMsgRecord record;
    record.ownsElements = true;
    record.msgHaveFlag = origin;
    record.stamp = stamp;
    record.from = from;
    record.fontName = "宋体";
    record.fontSize = 12;
    return record;
  }
  static void Add(CChatMsgRecord& record, int type, const std::string& content) {
    // The cast gives both branches of the conditional a common type. A type other than
    // ELEMENT_TEXT becomes a picture.
    Element* element = type == ELEMENT_TEXT ? static_cast<Element*>(new TextEle) : new ImageEle;
    element->content = content;
    record.elements.push_back(element);
  }
  bool Shot(const std::string& path) {
    // Pending work is finished first, so that the picture shows the window at rest.
    ui.RunUntilIdle();
    return ui.Get<bool>([&] { return platform::SaveWindowSnapshot(hwnd, path); });
  }

  trostel_test::UiHarness ui{1.0};
  testsupport::XClient x;
  // The dialog receives pointers to `prompt` and `online`. Both are destroyed before `ui`, so
  // TearDown has to destroy the windows while they still exist.
  chatdialogtest::RecordingPrompt prompt;
  chatdialogtest::Presence online;
  ChatDialog* chat = nullptr;
  HWND hwnd = nullptr;
};

TEST_F(ChatDisplay, AOneToOneWindowWithThePersonPanelPicturesAndAnEmoticon) {
  CUserCardRecord card;
  card.pin = L"colleague_li";
  card.nickname = L"小李";
  card.name = L"李明";
  card.typeName = L"商家客服";
  card.email = L"li@example.com";
  card.landline = L"010-62345678";
  card.phone = L"13800000000";
  {
    CDataCenter& center = CDataCenter::Instance();
    std::lock_guard<std::mutex> guard(center.dataLock);
    // The card is stored before the window opens, so its data is at hand when the dialog is built.
    center.cardMap[L"colleague_li"] = card;
  }
  testsupport::TempDir dir;
  ASSERT_TRUE(richedit_test::WritePng(dir.file("photo.png"), 96, 60, 0xFF3C9A3C));
  ASSERT_TRUE(richedit_test::WriteEmoticon(dir.file("smile.png")));
  ASSERT_NO_FATAL_FAILURE(Open(false));
  ui.Run([&] {
    CChatMsgRecord first = Message(0, "2026-12-18 09:05:07");
    Add(first, ELEMENT_TEXT, "你好，这位客户的退款单帮我看一下：");
    Add(first, ELEMENT_IMAGE, dir.file("photo.png"));
    chat->AppendMessage(first);
    CChatMsgRecord second = Message(0, "2026-12-18 09:05:31");
    Add(second, ELEMENT_TEXT, "谢谢！");
    chat->AppendMessage(second);
    CChatMsgRecord own = Message(1, "2026-12-18 09:06:02");
    Add(own, ELEMENT_TEXT, "好的，马上处理 ");
    Add(own, ELEMENT_IMAGE, dir.file("smile.png"));
    chat->AppendMessage(own);
  });
  // Esc with the real keyboard leaves the window open.
  x.Key(XK_Escape);
  x.Sync();
  ui.RunUntilIdle();
  EXPECT_TRUE(ui.Get<bool>([&] { return ::IsWindowVisible(hwnd) != FALSE; }));
  const std::string shot = dir.file("chat_one_to_one.png");
  ASSERT_TRUE(Shot(shot));
  EXPECT_TRUE(testsupport::MatchesGolden(shot, Golden("chat_one_to_one.png")));

  // The title-bar buttons maximise and restore through the window manager.
  auto shown = [&](LPCTSTR name) { return ui.Get<bool>([&] { return chat->GetPaintManager().FindControl(name)->IsVisible(); }); };
  Click(L"maxbtn");
  // The window manager changes the size in its own time, so the state is awaited, not read right
  // after the click.
  ASSERT_TRUE(ui.WaitFor([&] { return ::IsZoomed(hwnd) != FALSE; }, 10000));
  // This wait also keeps the next click from aiming at a restore button that is not shown yet.
  EXPECT_TRUE(ui.WaitFor([&] { return shown(L"restorebtn") && !shown(L"maxbtn"); }));
  Click(L"restorebtn");
  ASSERT_TRUE(ui.WaitFor([&] { return ::IsZoomed(hwnd) == FALSE; }, 10000));
  EXPECT_TRUE(ui.WaitFor([&] { return shown(L"maxbtn") && !shown(L"restorebtn"); }));
}

TEST_F(ChatDisplay, ATeamWindowWithItsHistoryPanelOnPageTwo) {
  for (int n = 0; n < 130; ++n) {
    CChatMsgRecord record = Message(0, "", n % 2 ? "zhang_san" : "wang_wu");
    char stamp[32];
    // One message a minute from 08:00, with the hour carried: n = 129 gives 8 + 2 and 9, so 10:09.
    // The rising stamps give the stored messages a definite order.
    std::snprintf(stamp, sizeof stamp, "2026-12-01 %02d:%02d:00", 8 + n / 60, n % 60);
    record.stamp = stamp;
    // Must match the id that Open passes for a team, as this ties the stored messages to the
    // window.
    record.sid = "team-77";
    record.flag = 1;
    Add(record, ELEMENT_TEXT, "第" + std::to_string(n + 1) + "条：今天的售后单已处理。");
    ASSERT_EQ(LocalDAL::CDiscussGroupInfoDAL::AddGroupMessage(record), 0);
  }
  ASSERT_NO_FATAL_FAILURE(Open(true));
  ui.Run([&] {
    // This message goes straight to the open window, while the 130 before it were written to the
    // database.
    CChatMsgRecord live = Message(0, "2026-12-18 10:00:00", "zhang_san");
    Add(live, ELEMENT_TEXT, "下午三点开会，别忘了。");
    chat->AppendMessage(live);
  });
  Click(L"btnHistoryMsg");
  ui.AdvanceClock(300);
  // The history opens on page 3, so page 2 has a page on either side. The click on btnPrev waits
  // until that page is current.
  ASSERT_TRUE(ui.WaitFor([&] { return chat->Pager().currentPage == 3; }));
  Click(L"btnPrev");
  ASSERT_TRUE(ui.WaitFor([&] { return chat->Pager().currentPage == 2; }));
  // Scrolled to the top of the page, as a reader starts it.
  ui.Run([&] { chat->HistoryView()->HomeUp(); });
  testsupport::TempDir dir;
  const std::string shot = dir.file("chat_team_history.png");
  ASSERT_TRUE(Shot(shot));
  EXPECT_TRUE(testsupport::MatchesGolden(shot, Golden("chat_team_history.png")));
}

}  // namespace
