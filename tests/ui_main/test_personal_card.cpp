// The personal card and the profile editor: the editor's checks with their
// exact messages, what a saved profile sends, how the card fills itself for
// the own account and for others, where it opens and when it closes.
#include <gtest/gtest.h>

#include <mutex>

#include "TestSupport.h"
#include "UiHarness.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "PersonalCardData.h"
#include "ui/main/PersonalCard.h"

using namespace Trostel;
using trostel_test::UiHarness;

namespace {

// Drives the card and editor windows through a UI harness and compares what they show, where they
// stand and what they hand to the business card sender. The fixture signs an account in before
// each test and installs Record as the sender, so a saved profile lands in a list the tests can
// read. A test opens a window with OpenCard or OpenEditor, then reads and presses its controls
// through the harness. The expected messages are spelled out in full, so a changed wording fails
// the checks.
const std::wstring kLength = L"昵称长度需为4-20个字符，可由中英文、数字、“_”、“-”组成！";
const std::wstring kDigits = L"昵称不能设置为手机号等纯数字格式，请您更换哦^^";
const std::wstring kChars = L"昵称格式不正确,应为4-20个字符，可由中英文、数字、“_”、“-”组成！";
const std::wstring kEmail = L"邮箱地址格式不正确，请确认！";
const std::wstring kLandline = L"座机号码格式不正确，请确认！";
const std::wstring kMobile = L"手机号码格式不正确，请确认！";

// Guards the list below, which Record appends to from the code under test while the tests clear
// and copy it.
std::mutex sentLock;
std::vector<BusinessCardFields> sent;

void Record(const BusinessCardFields& card) {
  std::lock_guard<std::mutex> guard(sentLock);
  sent.push_back(card);
}

// Copies under the lock, so a test can go through the records without holding it.
std::vector<BusinessCardFields> Sent() {
  std::lock_guard<std::mutex> guard(sentLock);
  return sent;
}

template <int kTimeScale>
class CardFixture : public ::testing::Test {
 protected:
  // Both settings outlast a single test, so they are made once per suite. The teardown takes
  // Record out again, so later suites do not fill this list.
  static void SetUpTestSuite() {
    CPaintManagerUI::SetInstancePath(Utf8ToWide(testsupport::SourceDir() + "/").c_str());
    SetBusinessCardSender(&Record);
  }
  static void TearDownTestSuite() { SetBusinessCardSender(nullptr); }
  void SetUp() override {
    // Type 3 is the starting account; a test that needs another type signs in again before it
    // opens a window.
    SignInForCard(3);
    std::lock_guard<std::mutex> guard(sentLock);
    sent.clear();
  }

  CPaintManagerUI* OpenCard(const std::wstring& pin, int mode, HWND anchor = nullptr) {
    // Captured by value, because the posted call may run after this line and must not depend on
    // the caller's arguments.
    ui.Post([pin, mode, anchor] { ShowPersonalCard(pin, mode, anchor); });
    CPaintManagerUI* pm = ui.WaitForWindow(L"PersonalInfo WINDOW");
    // When the window is already open, the wait above can succeed before the posted call has run;
    // running until idle makes sure a reopening has taken effect.
    ui.RunUntilIdle();
    return pm;
  }
  CPaintManagerUI* OpenEditor() {
    ui.Post([] { ShowPersonalInfoEdit(); });
    CPaintManagerUI* pm = ui.WaitForWindow(L"PersonalInfoEdit");
    ui.RunUntilIdle();
    return pm;
  }
  std::wstring Text(CPaintManagerUI* pm, LPCTSTR name) {
    // The text is copied inside the harness call, so no pointer into the control outlives it. The
    // name must exist in the window, as the found control is used at once.
    return ui.Get<std::wstring>([pm, name] { return std::wstring(pm->FindControl(name)->GetText().GetData()); });
  }
  bool Visible(CPaintManagerUI* pm, LPCTSTR name) {
    return ui.Get<bool>([pm, name] { return pm->FindControl(name)->IsVisible(); });
  }
  // Fills the editor in and presses "btnOK": the text of the box that
  // answers (closed then), or empty when none opened.
  std::wstring Submit(CPaintManagerUI* pm, const std::wstring& nick, const std::wstring& email,
                      const std::wstring& tel, const std::wstring& mobile) {
    // All four boxes are overwritten, so nothing typed by an earlier Submit remains.
    ui.Run([&] {
      pm->FindControl(L"txtNickName")->SetText(nick.c_str());
      pm->FindControl(L"txtEmail")->SetText(email.c_str());
      pm->FindControl(L"txtTel")->SetText(tel.c_str());
      pm->FindControl(L"txtMobile")->SetText(mobile.c_str());
    });
    // Posted rather than run, so that the test can go on to find and close the box which the click
    // may open.
    ui.Post([this, pm] { ui.Click(pm, L"btnOK"); });
    ui.RunUntilIdle();
    // An accepted profile opens no box, so the wait is kept to 500 and its failure is a normal
    // result.
    CPaintManagerUI* box = ui.WaitForWindow(L"CKwMessageBox", 500);
    if (!box) return L"";
    ui.RunUntilIdle();
    const std::wstring text = Text(box, L"TextUI_Content");
    EXPECT_TRUE(ui.Click(box, L"btnOne"));
    ui.RunUntilIdle();
    return text;
  }

  UiHarness ui{double(kTimeScale)};
  // Declared after the harness it refers to, so it is destroyed first, while the harness still
  // exists.
  trostel_test::WindowsClosedAtScopeEnd closer{ui};
};

class PersonalCard : public CardFixture<20> {};
// Timers checked against a slower clock, so that the time the first paint
// takes on a loaded machine does not count for much.
class PersonalCardClock : public CardFixture<4> {};

TEST_F(PersonalCard, ProfileChecksInTheirOrder) {
  // Rows follow the order of the checks: nickname length, digits, characters, then email, landline
  // and mobile. A Chinese character counts as 2 bytes and a Latin one as 1, so "小王ab" is 6 and
  // passes to the contact checks. "[1234" has 5 and draws the digits message, so the bracket
  // counts as a digit there. "12" would fail both nickname checks, but its 2 bytes are refused
  // first.
  const struct {
    const wchar_t *nick, *email, *tel, *mobile;
    const std::wstring& refusal;
  } refused[] = {
      {L"", L"", L"", L"", kLength},
      {L"abc", L"", L"", L"", kLength},
      {L"王", L"", L"", L"", kLength},                          // 2 bytes
      {L"一二三四五六七八九十一", L"", L"", L"", kLength},        // 22 bytes
      {L"abcdefghijklmnopqrstu", L"", L"", L"", kLength},       // 21 bytes
      {L"13812345678", L"", L"", L"", kDigits},
      {L"[1234", L"", L"", L"", kDigits},
      {L"小王 的店", L"", L"", L"", kChars},
      {L"xiao.wang", L"", L"", L"", kChars},
      {L"小王ab", L"wang#shop.cn", L"", L"", kEmail},
      {L"小王ab", L"wang@shop.c", L"", L"", kEmail},
      {L"小王ab", L"", L"telephone", L"", kLandline},
      {L"小王ab", L"", L"12345678", L"", kLandline},
      {L"小王ab", L"", L"", L"17000000000", kMobile},
      {L"小王ab", L"", L"", L"1381234567", kMobile},
      // The first failing check speaks.
      {L"12", L"bad", L"bad", L"bad", kLength},
      {L"小王ab", L"bad", L"bad", L"bad", kEmail},
  };
  for (const auto& c : refused)
    EXPECT_EQ(CheckProfileInput(c.nick, c.email, c.tel, c.mobile), c.refusal) << WideStringToUtf8(c.nick);

  // Empty contacts pass, so the nickname alone is required. The rows also cover both ends of the
  // length range, capitals in an email, and a mobile number with "+86", "86" or no prefix.
  const struct {
    const wchar_t *nick, *email, *tel, *mobile;
  } accepted[] = {
      {L"小王", L"", L"", L""},  // two Chinese characters are 4 bytes
      {L"abcd", L"", L"", L""},
      {L"一二三四五六七八九十", L"", L"", L""},  // 20 bytes
      {L"Wang_xiao-1", L"WANG@SHOP.CN", L"", L""},
      {L"小王ab", L"wang_1@shop2.com", L"(010) 12345678", L"13812345678"},
      {L"小王ab", L"", L"0571-8765432", L"+8614712345678"},
      {L"小王ab", L"", L"021123456", L"8615912345678"},
      {L"小王ab", L"", L"", L"18012345678"},
      {L"小王ab", L"", L"", L"1|000000000"},  // "|" stands in the class of the second digit
  };
  for (const auto& c : accepted)
    EXPECT_EQ(CheckProfileInput(c.nick, c.email, c.tel, c.mobile), L"") << WideStringToUtf8(c.nick);
}

TEST_F(PersonalCard, EditorRefusesWithItsMessageAndSendsTheTrimmedProfile) {
  // Replaces the type 3 account from SetUp, for which the editor hides the contact rows.
  SignInForCard(0);
  CPaintManagerUI* pm = OpenEditor();
  ASSERT_NE(pm, nullptr);
  // A staff account edits its contacts; the basic facts are hidden.
  EXPECT_FALSE(Visible(pm, L"BasicLayout"));
  EXPECT_TRUE(Visible(pm, L"hlemail"));
  EXPECT_EQ(Text(pm, L"txtNickName"), L"小王");
  EXPECT_EQ(Text(pm, L"txtMobile"), L"13812345678");
  EXPECT_EQ(Text(pm, L"txtTel"), L"010-12345678");

  EXPECT_EQ(Submit(pm, L"12345678", L"", L"", L""), kDigits);
  EXPECT_EQ(Submit(pm, L"小王ab", L"", L"words", L""), kLandline);
  // Neither refusal sent anything, and the editor is still there to be corrected.
  EXPECT_TRUE(Sent().empty());
  EXPECT_NE(ui.Get<CPersonalInfoEdit*>([] { return CPersonalInfoEdit::Current(); }), nullptr);

  // The single space in the email box trims to nothing and so passes as an empty contact; the
  // "+86" of the mobile number is kept.
  EXPECT_EQ(Submit(pm, L"  小王ab ", L" ", L"", L" +8613812345678 "), L"");
  ASSERT_TRUE(ui.WaitFor([] { return CPersonalInfoEdit::Current() == nullptr; }));
  const std::vector<BusinessCardFields> cards = Sent();
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].nickName, "小王ab");
  EXPECT_EQ(cards[0].email, "");
  EXPECT_EQ(cards[0].landline, "");
  EXPECT_EQ(cards[0].mobile, "+8613812345678");
  // These three values were not typed in: the record carries the account's own facts along with
  // the edited ones.
  EXPECT_EQ(cards[0].name, "王小二");
  EXPECT_EQ(cards[0].pin, "waiter01");
  EXPECT_EQ(cards[0].avatar, "http://img.example/head.png");
}

TEST_F(PersonalCard, WaiterEditsOnlyTheNicknameAndOneEditorExists) {
  CPaintManagerUI* pm = OpenEditor();
  ASSERT_NE(pm, nullptr);
  EXPECT_TRUE(Visible(pm, L"BasicLayout"));
  EXPECT_FALSE(Visible(pm, L"hlemail"));
  EXPECT_FALSE(Visible(pm, L"hltel"));
  EXPECT_FALSE(Visible(pm, L"hlMobile"));
  EXPECT_EQ(Text(pm, L"lbAccountType"), L"Kwellan客服");
  EXPECT_EQ(Text(pm, L"lbPosition"), L"客服主管");
  EXPECT_EQ(Text(pm, L"lbDeparment"), L"售后部");
  // The first editor stays open during the second call, so an equal pointer means the same object,
  // not a new one at a reused address.
  CPersonalInfoEdit* first = ui.Get<CPersonalInfoEdit*>([] { return CPersonalInfoEdit::Current(); });
  OpenEditor();
  EXPECT_EQ(ui.Get<CPersonalInfoEdit*>([] { return CPersonalInfoEdit::Current(); }), first);
  EXPECT_TRUE(ui.Click(pm, L"btnCancel"));
  EXPECT_TRUE(ui.WaitFor([] { return CPersonalInfoEdit::Current() == nullptr; }));
  EXPECT_TRUE(Sent().empty());
}

TEST_F(PersonalCard, ZoomButtonsFollowTheZoomStateAndTheTitleBarDoesNotZoom) {
  CPaintManagerUI* pm = OpenCard(L"", 0);
  ASSERT_NE(pm, nullptr);
  HWND hwnd = pm->GetPaintWindow();
  // A double click on a caption normally maximises a window, so the card has to swallow this
  // message. It is sent, not posted, so the state can be checked straight after.
  ui.Run([hwnd] { SendMessageW(hwnd, WM_NCLBUTTONDBLCLK, HTCAPTION, 0); });
  EXPECT_FALSE(ui.Get<bool>([hwnd] { return IsZoomed(hwnd) != FALSE; }));
  ASSERT_TRUE(ui.Click(pm, L"BtnMax"));
  EXPECT_TRUE(ui.Get<bool>([hwnd] { return IsZoomed(hwnd) != FALSE; }));
  EXPECT_FALSE(Visible(pm, L"BtnMax"));
  EXPECT_TRUE(Visible(pm, L"restorebtn"));
  ASSERT_TRUE(ui.Click(pm, L"restorebtn"));
  EXPECT_FALSE(ui.Get<bool>([hwnd] { return IsZoomed(hwnd) != FALSE; }));
  EXPECT_TRUE(Visible(pm, L"BtnMax"));
  EXPECT_FALSE(Visible(pm, L"restorebtn"));
  ASSERT_TRUE(ui.Click(pm, L"closebtn"));
  EXPECT_TRUE(ui.WaitFor([] { return CPersonalInfo::Current() == nullptr; }));
}

TEST_F(PersonalCard, OwnCardByAccountType) {
  // Type 3 has a department text of its own. Type 0 shows the position row in place of the
  // nickname row; the other types do the reverse.
  const struct {
    int type;
    std::wstring kind, department;
    bool nickRow, positionRow;
  } cases[] = {
      {3, L"Kwellan客服", L"华北区—客服一组", true, false},
      {0, L"Kwellan员工", L"售后部", false, true},
      {2, L"品牌客服", L"售后部", true, false},
      {7, L"自主客服", L"售后部", true, false},
      {5, L"商家客服", L"售后部", true, false},
  };
  for (const auto& c : cases) {
    SignInForCard(c.type);
    // An empty pin stands for the signed-in account, as the "waiter01" below shows.
    CPaintManagerUI* pm = OpenCard(L"", 0);
    ASSERT_NE(pm, nullptr);
    EXPECT_EQ(Text(pm, L"lbPin"), L"waiter01");
    EXPECT_EQ(Text(pm, L"lbCountType"), c.kind) << c.type;
    EXPECT_EQ(Text(pm, L"lbNickName"), L"小王");
    EXPECT_EQ(Text(pm, L"lbPhone"), L"13812345678");
    EXPECT_EQ(Text(pm, L"lbDeparment"), c.department) << c.type;
    EXPECT_EQ(ui.Get<std::wstring>([pm] { return std::wstring(pm->FindControl(L"lbDeparment")->GetToolTip().GetData()); }),
              c.department);
    EXPECT_TRUE(Visible(pm, L"btnEditInfo"));
    EXPECT_EQ(Visible(pm, L"hlnickName"), c.nickRow) << c.type;
    EXPECT_EQ(Visible(pm, L"hlposition"), c.positionRow) << c.type;
    // Clears the card away, so the next account type starts with a new window.
    ui.DestroyAllWindows();
  }
  // The own card's kind text wins over the account type's.
  {
    CDataCenter& center = CDataCenter::Instance();
    // Held for this block only: keeping it while OpenCard waits would block any UI code that needs
    // the same lock.
    std::lock_guard<std::mutex> guard(center.dataLock);
    center.ownCard.typeName = L"金牌客服";
  }
  CPaintManagerUI* pm = OpenCard(L"waiter01", 0);
  ASSERT_NE(pm, nullptr);
  EXPECT_EQ(Text(pm, L"lbCountType"), L"金牌客服");
  // Its edit button opens the editor and closes the card.
  EXPECT_TRUE(ui.Click(pm, L"btnEditInfo"));
  EXPECT_NE(ui.WaitForWindow(L"PersonalInfoEdit"), nullptr);
  EXPECT_TRUE(ui.WaitFor([] { return CPersonalInfo::Current() == nullptr; }));
}

TEST_F(PersonalCard, AnotherUsersCardFromTheDataCentreOrClosedUntilItArrives) {
  CDataCenter& center = CDataCenter::Instance();
  // Both values start out set, so finding them cleared later proves that the card did it. The
  // handle 42 is a mere marker, not a window.
  center.SetCardRequester(reinterpret_cast<HWND>(42), L"somebody");
  // Called directly instead of through OpenCard, which waits for a window that may already have
  // closed itself.
  ui.Run([] { ShowPersonalCard(L"somebody", 0, nullptr); });
  ui.RunUntilIdle();
  EXPECT_TRUE(ui.WaitFor([] { return CPersonalInfo::Current() == nullptr; }));
  EXPECT_EQ(center.cardRequester, nullptr);
  EXPECT_EQ(center.cardRequestedPin, L"");

  CUserCardRecord staff;
  staff.pin = L"erp.li";
  staff.typeName = L"staff";
  staff.nickname = L"老李";
  staff.staffTitle = L"经理";
  staff.department = L"采销部";
  staff.userType = -1;
  {
    std::lock_guard<std::mutex> guard(center.dataLock);
    // The key equals the record's pin, and the entry must be in place before the card opens, or
    // the card would close as above.
    center.cardMap[L"erp.li"] = staff;
  }
  CPaintManagerUI* pm = OpenCard(L"erp.li", 0);
  ASSERT_NE(pm, nullptr);
  EXPECT_EQ(Text(pm, L"lbPin"), L"erp.li");
  EXPECT_EQ(Text(pm, L"lbCountType"), L"staff");
  EXPECT_EQ(Text(pm, L"lbPosition"), L"经理");
  EXPECT_EQ(Text(pm, L"lbDeparment"), L"采销部");
  EXPECT_FALSE(Visible(pm, L"btnEditInfo"));
  EXPECT_FALSE(Visible(pm, L"hlnickName"));
  EXPECT_TRUE(Visible(pm, L"hlposition"));
  EXPECT_TRUE(Visible(pm, L"hldepartment"));
}

TEST_F(PersonalCardClock, ModeOneClosesItselfUnlessReopenedInModeZero) {
  ASSERT_NE(OpenCard(L"", 1), nullptr);
  ui.AdvanceClock(3000);
  EXPECT_NE(ui.Get<CPersonalInfo*>([] { return CPersonalInfo::Current(); }), nullptr);
  // Brings the total to 6500 ms, so a mode 1 card must close between 3000 and 6500 ms after
  // opening.
  ui.AdvanceClock(3500);
  EXPECT_TRUE(ui.WaitFor([] { return CPersonalInfo::Current() == nullptr; }));

  ASSERT_NE(OpenCard(L"", 1), nullptr);
  CPersonalInfo* card = ui.Get<CPersonalInfo*>([] { return CPersonalInfo::Current(); });
  ui.AdvanceClock(3000);
  ASSERT_NE(OpenCard(L"", 0), nullptr);
  EXPECT_EQ(ui.Get<CPersonalInfo*>([] { return CPersonalInfo::Current(); }), card);  // the same window again
  // 8000 ms is longer than the 6500 above even if counted from the reopening, so the closing was
  // called off, not merely started afresh.
  ui.AdvanceClock(8000);
  EXPECT_EQ(ui.Get<CPersonalInfo*>([] { return CPersonalInfo::Current(); }), card);
}

TEST_F(PersonalCard, PlacedBesideItsAnchor) {
  RECT screen = ui.Get<RECT>([] {
    MONITORINFO info{};
    info.cbSize = sizeof info;
    // The monitor holding the origin, with its full rectangle rather than the work area; cbSize
    // must be set before the call.
    GetMonitorInfoW(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTONEAREST), &info);
    return info.rcMonitor;
  });
  HWND anchor = ui.Get<HWND>([] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"CardAnchor";
    RegisterClassExW(&wc);
    // A popup without caption or border measures exactly 290 by 600, which the expected positions
    // rely on.
    return CreateWindowExW(0, L"CardAnchor", L"anchor", WS_POPUP, 0, 0, 290, 600, nullptr, nullptr, nullptr, nullptr);
  });
  ASSERT_NE(anchor, nullptr);
  const int right = screen.right;
  // Mode 0 prefers the left side and mode 1 the right, each switching when there is no room. With
  // the anchor at 100, the left place would be 100 - 322 = -222, off the screen, so the card goes
  // to 100 + 290 + 2 = 392. At right - 300 the anchor ends 10 short of the edge, so mode 1 turns
  // left.
  const struct {
    int anchorLeft, mode, x, yOffset;
  } cases[] = {
      {400, 0, 400 - 322, 30},           // room on the left
      {100, 0, 100 + 290 + 2, 30},       // near the left edge: right of it
      {400, 1, 400 + 290 + 2, 80},       // room on the right
      {right - 300, 1, right - 300 - 322, 80},
  };
  for (const auto& c : cases) {
    ui.Run([&] { SetWindowPos(anchor, nullptr, c.anchorLeft, 50, 290, 600, SWP_NOZORDER | SWP_NOACTIVATE); });
    CPaintManagerUI* pm = OpenCard(L"", c.mode, anchor);
    ASSERT_NE(pm, nullptr);
    RECT rc = ui.Get<RECT>([pm] {
      RECT r;
      GetWindowRect(pm->GetPaintWindow(), &r);
      return r;
    });
    EXPECT_EQ(rc.left, c.x) << c.anchorLeft << " mode " << c.mode;
    EXPECT_EQ(rc.top, 50 + c.yOffset);
    // The card must be gone before the next case, since an open one would be used again instead of
    // being created.
    ui.Run([pm] { SendMessageW(pm->GetPaintWindow(), WM_CLOSE, 0, 0); });
    ui.WaitFor([] { return CPersonalInfo::Current() == nullptr; });
  }
  // A window can be destroyed only by the thread that created it, so this goes through the harness
  // as the creation did.
  ui.Run([anchor] { DestroyWindow(anchor); });
}

}  // namespace
