// The lists, the calendar and the search drop-down on a real display (a
// private Xvfb): what they draw, golden pictures of the calendar and the
// customer list, and the real pointer hovering and clicking them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <win/utf8.h>

#include "SkinWindow.h"
#include "Snapshot.h"
#include "TestSupport.h"
#include "UiHarness.h"
#include "XvfbEnvironment.h"
#include "ui/main/CalendarPicker.h"
#include "ui/main/CustomersUI.h"
#include "ui/main/MessageAssistList.h"
#include "ui/main/MsgUsersUI.h"
#include "ui/main/QuickReplyUI.h"
#include "ui/main/SearchUserListWnd.h"
#include "ui/main/UiMessages.h"

using namespace Trostel;

namespace {

// Shows the lists, the calendar and the search drop-down in small host windows on a private X
// server and works them with a real pointer. Windows are created, filled and queried on the UI
// thread through the harness, while the X client moves the pointer and reads pixels and window
// geometry from the server. Pictures are compared with golden files or kept for a look. The skin
// paths and the text measurer are process-wide, so the fixture sets them before each test and puts
// them back afterwards. Callbacks write into locals of the test, which is why the windows are
// closed before those locals go away.
testsupport::XvfbEnvironment* const theDisplay = testsupport::UseXvfb();

// Tries up to 300 times with 10 ms between tries, so about three seconds plus the time the
// condition itself takes, then once more for the result. It is used for what the X server shows;
// conditions on controls go through ui.WaitFor instead.
bool Eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 300; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

std::string Golden(const char* name) { return testsupport::SourceDir() + "/tests/ui_main/goldens/" + name; }

// Keeps a copy of a picture for people to look at when VANTREL_SHOT_DIR names
// a folder.
void KeepShot(const std::string& png, const char* name) {
  const char* dir = getenv("VANTREL_SHOT_DIR");
  // An unset and an empty variable both mean that nothing is kept.
  if (!dir || !*dir) return;
  std::filesystem::create_directories(dir);
  // Overwriting matters on a second run, when copy_file would otherwise throw on the existing
  // picture. The source must already have been saved.
  std::filesystem::copy_file(png, std::string(dir) + "/" + name, std::filesystem::copy_options::overwrite_existing);
}

// A window holding the program's lists by their skin tags.
class ListHostWindow : public trostel_test::SkinWindow {
 public:
  using SkinWindow::SkinWindow;
  // Lets the skin text of a test create the program's own list controls. The tags are compared
  // exactly, including case, and ReplayList is the one that gives a CQuickReplyUI. Other tags
  // yield nullptr, as this host has no control of its own for them.
  CControlUI* CreateControl(LPCTSTR className) override {
    std::wstring tag(className);
    if (tag == L"CustomerList") return new CCustomersUI(&m_PaintManager);
    if (tag == L"MessageAssistList") return new CMessageAssistList(&m_PaintManager);
    if (tag == L"MsgUsers") return new CMsgUsersUI(&m_PaintManager);
    if (tag == L"ReplayList") return new CQuickReplyUI(&m_PaintManager);
    return nullptr;
  }
};

// Attributes shared by the list tags. The text has no leading space, so the skins that splice it
// in must end with one. The hover and selection colours checked by the customer test come from the
// two item images.
const wchar_t kListLook[] =
    L"bkcolor=\"#FFFFFFFF\" itemhotimage=\"list_item_hot.png\" itemselectedimage=\"list_item_sel.png\" vscrollbar=\"true\"";

struct DisplayFixture : ::testing::Test {
  // Both old paths are read while the fixture is constructed, before SetUp replaces them, so
  // TearDown has the right values to put back.
  CDuiString previousResources = CPaintManagerUI::GetResourcePath();
  CDuiString previousInstance = CPaintManagerUI::GetInstancePath();
  testsupport::TempDir dir;
  void SetUp() override {
    if (!testsupport::XvfbServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(theDisplay->ok);
    CPaintManagerUI::SetResourcePath(platform::Utf8ToWide(testsupport::SourceDir() + "/skin/").c_str());
    CPaintManagerUI::SetInstancePath(platform::Utf8ToWide(testsupport::SourceDir() + "/").c_str());
    // Chosen explicitly so that text is measured the same way whichever test ran before; the
    // golden pictures depend on text widths.
    SetTextMeasurer(&CGdiTextMeasurer::Instance());
  }
  // Also runs when SetUp skipped or failed, which works because the saved paths were filled at
  // construction.
  void TearDown() override {
    SetTextMeasurer(nullptr);
    CPaintManagerUI::SetResourcePath(previousResources);
    CPaintManagerUI::SetInstancePath(previousInstance);
  }
};

TEST_F(DisplayFixture, CustomerRowsLookRightAndAnswerThePointer) {
  trostel_test::UiHarness ui{1.0};
  std::vector<std::wstring> clicks;
  std::wstring skin = L"<Window size=\"260,230\"><VerticalLayout bkcolor=\"#FFFFFFFF\"><CustomerList name=\"customerlist\" ";
  skin += kListLook;
  skin += L" /></VerticalLayout></Window>";
  auto* host = ui.Get<ListHostWindow*>([&] {
    auto* w = new ListHostWindow(skin, L"CustomerHost");
    // Installed before the window is created, so no notification is missed. It runs on the UI
    // thread and records the class of the list that was clicked.
    w->onNotify = [&](TNotifyUI& msg) {
      if (msg.sType == DUI_MSGTYPE_ITEMCLICK) clicks.push_back(msg.pSender->GetClass());
    };
    w->Create(nullptr, L"customers", WS_VISIBLE | WS_POPUP, 0, 0, 0, 260, 230);
    // Fixes the window's place and size, which leaves room on the screen to move the pointer off
    // it later.
    SetWindowPos(w->GetHWND(), nullptr, 60, 60, 260, 230, SWP_NOZORDER);
    return w;
  });
  // Locals are destroyed in reverse order, so this guard closes the windows while the harness and
  // the clicks vector captured by the callback still exist. Declaring it above them would break
  // that.
  trostel_test::WindowsClosedAtScopeEnd closeAll(ui);
  auto* list = ui.Get<CCustomersUI*>([&] { return static_cast<CCustomersUI*>(host->Find(L"customerlist")); });
  ASSERT_NE(list, nullptr);
  ui.Run([&] {
    struct Row {
      const wchar_t* name;
      const wchar_t* said;
      int unread;
      int flag;
      int event;
      const wchar_t* time;
    };
    // The rows mix cases that are easy to draw wrongly: names holding what looks like text markup,
    // unread counts of none, one, two and three digits, and a different event for each row. The
    // golden picture fixes how they look.
    const Row rows[] = {{L"jd_小明<b>", L"这件衣服有L码吗？", 3, 1, kCustomerShake, L"10:21"},
                        {L"buyer_2048", L"好的，谢谢", 0, 0, kCustomerTransferred, L"10:18"},
                        {L"买家{c red}", L"[图片]", 120, 2, kCustomerLeftMessage, L"09:55"},
                        {L"老顾客", L"还是上次那个地址", 12, 0, kCustomerRepeat, L"09:40"}};
    for (const Row& r : rows) {
      CustomerListItemInfo item;
      item.name = r.name;
      item.description = r.said;
      CListNode* node = list->AddNode(item);
      list->SetUnreadCount(node, r.unread, true);
      list->SetNodeFlag(node, r.flag);
      list->ShowNodeEvent(node, r.event, r.time, 2, false);
    }
    // Child indexes start at 0, so this takes the second customer offline.
    list->SetNodeOnline(CListNode::ChildAt(list->GetRoot(), 1), false);
  });
  ui.RunUntilIdle();
  const std::string png = dir.file("customers.png");
  ASSERT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(host->GetHWND(), png); }));
  KeepShot(png, "customers.png");
  // Compared before the pointer is moved or clicked, so that neither the hover nor the selection
  // look of the later steps is in the picture.
  EXPECT_TRUE(testsupport::MatchesGolden(png, Golden("pickers_customers.png")));

  testsupport::XClient x;
  ASSERT_TRUE(x.ok());
  const unsigned long xid = ui.Get<unsigned long>([&] { return platform::NativeWindowId(host->GetHWND()); });
  ASSERT_TRUE(Eventually([&] { return x.Viewable(xid); }));
  int wx = 0, wy = 0, ww = 0, wh = 0;
  // The pointer is placed in screen coordinates but pixels are read in window coordinates, so the
  // window's origin is added for MoveTo only.
  ASSERT_TRUE(x.Geometry(xid, &wx, &wy, &ww, &wh));
  // The second row's free space right of its name.
  RECT second = ui.Get<RECT>([&] { return list->GetItemAt(1)->GetPos(); });
  const int px = 150, py = second.top + 4;
  // Kept only for the failure message, to tell a row that never changed from one that took a wrong
  // colour.
  const unsigned long plain = x.Pixel(xid, px, py);
  x.MoveTo(wx + px, wy + py);
  // The probed pixel is the one under the pointer, and it must take the hover colour. The server's
  // picture is polled because the repaint follows the movement.
  EXPECT_TRUE(Eventually([&] { return x.Pixel(xid, px, py) == 0xEAF3FDu; })) << std::hex << x.Pixel(xid, px, py) << " was " << plain;
  x.Click(1);
  EXPECT_TRUE(ui.WaitFor([&] { return list->GetCurSel() == 1; }));
  EXPECT_TRUE(ui.WaitFor([&] { return !clicks.empty(); }));
  EXPECT_TRUE(ui.Get<bool>([&] {
    // The row's tag holds the address of its list node, which leads back to the row's own
    // controls. The selected row must show its operation part.
    auto* node = reinterpret_cast<CListNode*>(list->GetItemAt(1)->GetTag());
    return host->GetPaintManager().FindSubControlByName(node->row(), L"operation")->IsVisible();
  }));
  x.MoveTo(wx + 400, wy + 400);
  // The pointer is now 400 pixels right and down of the origin of a 260 by 230 window, so it is
  // outside. With the hover gone, the same pixel must show the selection colour, which differs
  // from the hover one.
  EXPECT_TRUE(Eventually([&] { return x.Pixel(xid, px, py) == 0xCFE3F8u; })) << std::hex << x.Pixel(xid, px, py);
  const std::string selected = dir.file("customers_selected.png");
  ui.RunUntilIdle();
  // The result is ignored because this picture is only for a look and decides nothing.
  ui.Get<bool>([&] { return platform::SaveWindowSnapshot(host->GetHWND(), selected); });
  KeepShot(selected, "customers_selected.png");
}

// Has no golden picture: it checks that the three lists can be filled, drawn and saved, and leaves
// the judgement of their look to people.
TEST_F(DisplayFixture, MessageConversationAndPhraseListsForALook) {
  trostel_test::UiHarness ui{1.0};
  std::wstring skin = L"<Window size=\"840,260\"><HorizontalLayout bkcolor=\"#FFE8EDF2\" childpadding=\"4\">";
  // Each tag is used as the control's name as well, so the lists can be found below by the same
  // string.
  for (const wchar_t* tag : {L"MessageAssistList", L"MsgUsers", L"ReplayList"}) {
    skin += L"<";
    skin += tag;
    skin += L" name=\"";
    skin += tag;
    skin += L"\" ";
    skin += kListLook;
    skin += L" />";
  }
  skin += L"</HorizontalLayout></Window>";
  auto* host = ui.Get<ListHostWindow*>([&] {
    auto* w = new ListHostWindow(skin, L"ListsHost");
    w->Create(nullptr, L"lists", WS_VISIBLE | WS_POPUP, 0, 0, 0, 840, 260);
    SetWindowPos(w->GetHWND(), nullptr, 20, 360, 840, 260, SWP_NOZORDER);
    return w;
  });
  trostel_test::WindowsClosedAtScopeEnd closeAll(ui);
  ui.Run([&] {
    auto* assist = static_cast<CMessageAssistList*>(host->Find(L"MessageAssistList"));
    // One record is filled and changed between the calls, so fields not set again carry over. All
    // three senders share the logo and the time, and the third keeps the unread count of 1 from
    // the second although it is marked read.
    MessageAssistItemInfo sender;
    sender.account = L"jd_buyer_20140301";
    sender.lastText = L"请问什么时候发货？我昨天下午就付款了，一直没有物流信息";
    sender.timeText = L"2014-03-01 12:30:45";
    sender.unreadCount = 3;
    sender.logo = L"custom_repeat.png";
    assist->AddNode(sender);
    sender.account = L"系统消息";
    sender.senderKind = 101;
    sender.lastText = L"您有一条新的订单";
    sender.unreadCount = 1;
    assist->AddNode(sender);
    sender.account = L"小王";
    sender.senderKind = 1;
    sender.read = true;
    sender.lastText = L"好的";
    assist->AddNode(sender);

    auto* users = static_cast<CMsgUsersUI*>(host->Find(L"MsgUsers"));
    MsgUserListItemInfo folder;
    folder.folder = true;
    folder.name = L"客户";
    // The node returned for the folder is the parent for the two people added next. The second
    // folder, added at the end, stays empty.
    CListNode* customers = users->AddNode(folder);
    MsgUserListItemInfo person;
    person.name = L"jd_小明";
    person.logo = L"custom_adapt.png";
    person.description = L"03-01";
    users->AddNode(person, customers);
    person.name = L"buyer_2048";
    users->AddNode(person, customers);
    folder.name = L"小队";
    users->AddNode(folder);

    auto* replies = static_cast<CQuickReplyUI*>(host->Find(L"ReplayList"));
    QuickReplyItemInfo group;
    group.folder = true;
    group.text = L"常用语";
    CListNode* common = replies->AddNode(group);
    QuickReplyItemInfo phrase;
    // The phrases sit one level below their group, and the same record serves all three with only
    // its text replaced.
    phrase.level = 1;
    for (const wchar_t* text : {L"您好，请问有什么可以帮您？", L"亲，已经为您催促发货了", L"感谢光临，欢迎下次再来！"}) {
      phrase.text = text;
      replies->AddNode(phrase, common);
    }
    // The group is opened after its phrases have been added and before a row is selected.
    replies->SetChildVisible(common, true);
    replies->SelectItem(2);
    assist->SelectItem(2);
  });
  ui.RunUntilIdle();
  const std::string png = dir.file("lists.png");
  ASSERT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(host->GetHWND(), png); }));
  KeepShot(png, "lists.png");
}

TEST_F(DisplayFixture, CalendarLooksRightAndAClickedDayReachesTheOpener) {
  trostel_test::UiHarness ui{1.0};
  // Counted up on the UI thread and read on the test's thread, hence atomic.
  std::atomic<int> picked{0};
  SYSTEMTIME date{};
  HWND calendarWindow = nullptr;
  trostel_test::SkinWindow* owner = nullptr;
  ui.Run([&] {
    owner = trostel_test::SkinWindow::Open(L"<Window size=\"200,100\"><VerticalLayout bkcolor=\"#FFFFFFFF\" /></Window>");
    owner->onMessage = [&](UINT msg, WPARAM wParam, LPARAM) {
      if (msg != WM_CALENDAR_PICKED) return false;
      // wParam carries the address of the chosen date. The date is copied here, within the
      // message, and before the counter goes up, so a test that sees 1 finds the date complete.
      date = *reinterpret_cast<SYSTEMTIME*>(wParam);
      ++picked;
      return true;
    };
  });
  ui.RunUntilIdle();
  ui.Run([&] { calendarWindow = ShowCalendarPicker(owner->GetHWND(), L"2014-03-20", 1, 500, 400)->GetHWND(); });
  trostel_test::WindowsClosedAtScopeEnd closeAll(ui);
  CPaintManagerUI* pm = ui.WaitForWindow(L"MessageAssistWindow");
  ASSERT_NE(pm, nullptr);
  ui.RunUntilIdle();
  // Catches a calendar that closes itself while the windows are still settling after it opened.
  ASSERT_TRUE(ui.Get<bool>([&] { return IsWindow(calendarWindow) != FALSE; })) << "closed at once";
  // The grid has 42 cells, six weeks of seven days, so index 41 is the last. Its bottom must stay
  // at least two pixels above the client area's bottom, or the last week would be cut off.
  RECT lastCell = ui.Get<RECT>([&] { return static_cast<CContainerUI*>(pm->FindControl(L"ContainerUI3"))->GetItemAt(41)->GetPos(); });
  RECT firstCell = ui.Get<RECT>([&] { return static_cast<CContainerUI*>(pm->FindControl(L"ContainerUI3"))->GetItemAt(0)->GetPos(); });
  RECT client = ui.Get<RECT>([&] {
    RECT rc{};
    GetClientRect(calendarWindow, &rc);
    return rc;
  });
  EXPECT_LE(lastCell.bottom, client.bottom - 2) << firstCell.top << " " << firstCell.bottom << " " << lastCell.top << " client "
                                                << client.right << "x" << client.bottom;
  const std::string png = dir.file("calendar.png");
  ASSERT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(calendarWindow, png); }));
  KeepShot(png, "calendar.png");
  EXPECT_TRUE(testsupport::MatchesGolden(png, Golden("pickers_calendar.png")));

  testsupport::XClient x;
  ASSERT_TRUE(x.ok());
  const unsigned long xid = ui.Get<unsigned long>([&] { return platform::NativeWindowId(calendarWindow); });
  ASSERT_TRUE(Eventually([&] { return x.Viewable(xid); }));
  int wx = 0, wy = 0, ww = 0, wh = 0;
  ASSERT_TRUE(x.Geometry(xid, &wx, &wy, &ww, &wh));
  // The calendar was opened for the point 500, 400 and lies to the left of it and above: its right
  // edge is at 500 and its bottom edge at 396, four pixels higher.
  EXPECT_EQ(wx + ww, 500);
  EXPECT_EQ(wy + wh, 396);
  // Weeks start on Sunday and 1 March 2014 is a Saturday, so the first day is cell 6. Fourteen
  // cells on, index 20 is the 15th, the day expected after the click.
  RECT cell = ui.Get<RECT>([&] { return static_cast<CContainerUI*>(pm->FindControl(L"ContainerUI3"))->GetItemAt(6 + 14)->GetPos(); });
  // Aims three pixels below the cell's top, away from the number in its middle, so that a changed
  // pixel comes from the hover look.
  const int cx = (cell.left + cell.right) / 2, cy = cell.top + 3;
  x.MoveTo(wx + cx, wy + cy);
  // Hovered, the day shows its frame.
  EXPECT_TRUE(Eventually([&] { return x.Pixel(xid, cx, cy) != 0xFFFFFFu; })) << std::hex << x.Pixel(xid, cx, cy);
  const std::string hover = dir.file("calendar_hover.png");
  ui.RunUntilIdle();
  ui.Get<bool>([&] { return platform::SaveWindowSnapshot(calendarWindow, hover); });
  KeepShot(hover, "calendar_hover.png");
  x.Click(1);
  ASSERT_TRUE(ui.WaitFor([&] { return picked.load() == 1; }));
  EXPECT_EQ(date.wYear, 2014);
  EXPECT_EQ(date.wMonth, 3);
  EXPECT_EQ(date.wDay, 15);
  // Choosing a day also closes the calendar, without any further input.
  EXPECT_TRUE(ui.WaitFor([&] { return !IsWindow(calendarWindow); }));
}

TEST_F(DisplayFixture, CalendarStaysOpenForItsMonthListAndClosesForAnotherWindow) {
  trostel_test::UiHarness ui{1.0};
  HWND calendarWindow = nullptr;
  trostel_test::SkinWindow* owner = nullptr;
  ui.Run([&] {
    owner = trostel_test::SkinWindow::Open(L"<Window size=\"200,100\"><VerticalLayout bkcolor=\"#FFFFFFFF\" /></Window>");
    // Places the owner from 700, 500 to 900, 600, clear of the calendar, whose right edge is at
    // 500. The click at 780, 540 that ends the test then lands on the owner.
    SetWindowPos(owner->GetHWND(), nullptr, 700, 500, 200, 100, SWP_NOZORDER);
  });
  ui.RunUntilIdle();
  ui.Run([&] { calendarWindow = ShowCalendarPicker(owner->GetHWND(), L"2014-03-20", 1, 500, 400)->GetHWND(); });
  trostel_test::WindowsClosedAtScopeEnd closeAll(ui);
  CPaintManagerUI* pm = ui.WaitForWindow(L"MessageAssistWindow");
  ASSERT_NE(pm, nullptr);
  ui.RunUntilIdle();
  testsupport::XClient x;
  ASSERT_TRUE(x.ok());
  const unsigned long xid = ui.Get<unsigned long>([&] { return platform::NativeWindowId(calendarWindow); });
  ASSERT_TRUE(Eventually([&] { return x.Viewable(xid); }));
  int wx = 0, wy = 0, ww = 0, wh = 0;
  ASSERT_TRUE(x.Geometry(xid, &wx, &wy, &ww, &wh));
  auto* combo = ui.Get<CComboUI*>([&] { return static_cast<CComboUI*>(pm->FindControl(L"cbMonth")); });
  RECT box = ui.Get<RECT>([&] { return combo->GetPos(); });
  x.MoveTo(wx + (box.left + box.right) / 2, wy + (box.top + box.bottom) / 2);
  x.Click(1);
  // The list is a window of its own and exists only while it is open, so its handle must not be
  // asked for before this holds.
  ASSERT_TRUE(ui.WaitFor([&] { return combo->GetDropWindow() != nullptr; }));
  ui.RunUntilIdle();
  // Opening the list brings up another window, and the calendar must not take that for a click
  // elsewhere and close.
  EXPECT_TRUE(ui.Get<bool>([&] { return IsWindow(calendarWindow) != FALSE; }));
  // April from the open list: the month is drawn and the calendar stays.
  const unsigned long listXid = ui.Get<unsigned long>([&] { return platform::NativeWindowId(combo->GetDropWindow()->GetHWND()); });
  ASSERT_TRUE(Eventually([&] { return x.Viewable(listXid); }));
  int lx = 0, ly = 0, lw = 0, lh = 0;
  ASSERT_TRUE(x.Geometry(listXid, &lx, &ly, &lw, &lh));
  // Items count from 0, so index 3 is April. Its position is relative to the list's window, which
  // is why the list's origin is added below and not the calendar's.
  RECT april = ui.Get<RECT>([&] { return combo->GetItemAt(3)->GetPos(); });
  x.MoveTo(lx + (april.left + april.right) / 2, ly + (april.top + april.bottom) / 2);
  x.Click(1);
  EXPECT_TRUE(ui.WaitFor([&] { return pm->FindControl(L"cbMonth")->GetText() == L"4月"; }));
  // The drop window pointer becomes null once the list has closed. Waiting for it makes the next
  // check cover the moment after the list is gone, not only the time it was open.
  EXPECT_TRUE(ui.WaitFor([&] { return combo->GetDropWindow() == nullptr; }));
  ui.RunUntilIdle();
  EXPECT_TRUE(ui.Get<bool>([&] { return IsWindow(calendarWindow) != FALSE; }));
  EXPECT_EQ(ui.Get<std::wstring>([&] {
              return static_cast<CContainerUI*>(pm->FindControl(L"ContainerUI3"))->GetItemAt(2)->GetText().str();
            }),
            L"1");  // 1 April 2014 is a Tuesday
  // A click on another window closes it.
  x.MoveTo(780, 540);
  x.Click(1);
  // The same calendar that survived its own list must go when a foreign window is clicked.
  EXPECT_TRUE(ui.WaitFor([&] { return !IsWindow(calendarWindow); }));
}

TEST_F(DisplayFixture, SearchDropDownShowsHitsAndAClickChoosesOne) {
  trostel_test::UiHarness ui{1.0};
  std::atomic<int> chosen{0};
  std::wstring chosenId;
  CSearchUserListWnd* drop = nullptr;
  trostel_test::SkinWindow* owner = nullptr;
  ui.Run([&] {
    owner = trostel_test::SkinWindow::Open(
        L"<Window size=\"300,60\"><VerticalLayout bkcolor=\"#FFFFFFFF\" inset=\"8,8,8,8\"><Edit name=\"search_edit\" height=\"24\" "
        L"bordercolor=\"#FFB4BDC8\" bordersize=\"1\" text=\"jd\" /></VerticalLayout></Window>");
    SetWindowPos(owner->GetHWND(), nullptr, 600, 40, 300, 60, SWP_NOZORDER);
    owner->onMessage = [&](UINT msg, WPARAM, LPARAM lParam) {
      if (msg != WM_SEARCH_ITEM_CHOSEN) return false;
      // lParam points to the chosen id. It is copied into the string within the message, before
      // the counter tells the test's thread that it can be read.
      chosenId = reinterpret_cast<LPCWSTR>(lParam);
      ++chosen;
      return true;
    };
    drop = new CSearchUserListWnd;
    // Called once while the list is still empty and again after it has been filled. The height
    // checked below is the one after the second call.
    drop->ShowBelow(264, owner->Find(L"search_edit"), owner->GetHWND(), 600, 92);
    // The loop below puts the first three people into one list and the fourth into the other, so
    // both contact groups have rows. Between them they cover an empty nickname, one holding markup
    // and four different states.
    std::vector<COrgUserRecord> first, second;
    const std::tuple<const wchar_t*, const wchar_t*, int> people[] = {
        {L"jd_xiaoming", L"小明", 1}, {L"jd_waiter01", L"", 0}, {L"jd_busy", L"忙碌的客服", 3}, {L"sh_jd", L"<b>售后", 2}};
    for (const auto& [pin, name, state] : people) {
      COrgUserRecord user;
      user.pin = pin;
      user.nickname = name;
      user.state = state;
      (first.size() < 3 ? first : second).push_back(user);
    }
    drop->FillContacts(first, second, false);
    drop->ShowBelow(264, owner->Find(L"search_edit"), owner->GetHWND(), 600, 92);
  });
  trostel_test::WindowsClosedAtScopeEnd closeAll(ui);
  ui.RunUntilIdle();
  testsupport::XClient x;
  ASSERT_TRUE(x.ok());
  const unsigned long xid = ui.Get<unsigned long>([&] { return platform::NativeWindowId(drop->GetHWND()); });
  ASSERT_TRUE(Eventually([&] { return x.Viewable(xid); }));
  int wx = 0, wy = 0, ww = 0, wh = 0;
  ASSERT_TRUE(x.Geometry(xid, &wx, &wy, &ww, &wh));
  // Four rows of 22 pixels and 18 more make 106.
  EXPECT_EQ(wh, 4 * 22 + 18);
  const std::string png = dir.file("search_drop.png");
  ASSERT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(drop->GetHWND(), png); }));
  KeepShot(png, "search_drop.png");
  // Index 2 is the third person added, whose id must reach the owner.
  RECT third = ui.Get<RECT>([&] { return drop->List()->GetItemAt(2)->GetPos(); });
  x.MoveTo(wx + 120, wy + (third.top + third.bottom) / 2);
  x.Click(1);
  ASSERT_TRUE(ui.WaitFor([&] { return chosen.load() == 1; }));
  EXPECT_EQ(chosenId, L"jd_busy");
  // The window is hidden and not destroyed, so the same object and the same X window serve the
  // second half of the test.
  EXPECT_TRUE(Eventually([&] { return !x.Viewable(xid); }));

  // Twelve hits: the list scrolls inside its 240 pixels.
  ui.Run([&] {
    std::vector<SearchHitRecord> hits;
    // Twelve rows with ids jd_0 to jd_11, enough to outgrow the window's greatest height.
    for (int i = 0; i < 12; ++i) hits.push_back({static_cast<UINT_PTR>(i), L"jd_" + std::to_wstring(i), L"买家" + std::to_wstring(i), L"jd_" + std::to_wstring(i)});
    drop->FillPlainRows(hits, {});
    drop->ShowBelow(264, owner->Find(L"search_edit"), owner->GetHWND(), 600, 92);
  });
  // Waits on the id obtained earlier, which is still valid because the drop-down was only hidden.
  ASSERT_TRUE(Eventually([&] { return x.Viewable(xid); }));
  ASSERT_TRUE(x.Geometry(xid, &wx, &wy, &ww, &wh));
  // Twelve rows of 22 pixels would need 264, so the height stops at 240.
  EXPECT_EQ(wh, 240);
  ui.RunUntilIdle();
  const std::string twelve = dir.file("search_drop_12.png");
  ASSERT_TRUE(ui.Get<bool>([&] { return platform::SaveWindowSnapshot(drop->GetHWND(), twelve); }));
  KeepShot(twelve, "search_drop_12.png");
}

}  // namespace
