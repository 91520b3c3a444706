// The search drop-down: its height for 0, 3 and 12 hits, people left out
// when inactive, the empty text, wrapping arrow keys, and a hit chosen by
// Enter or by the mouse reaching the owner.
#include <gtest/gtest.h>

#include <atomic>

#include <win/utf8.h>

#include "SkinWindow.h"
#include "TestSupport.h"
#include "UiHarness.h"
#include "ui/main/DropDownList.h"
#include "ui/main/SearchUserListWnd.h"
#include "ui/main/UiMessages.h"

using namespace Trostel;

namespace {

// Pins the height rule that the window cases below rely on, without opening a window.
TEST(SearchDropHeight, FollowsTheRows) {
  struct Case {
    int rows;
    bool firstShow;
    int height;
  };
  // Up to nine rows the height is 22 per row plus 18, so 3 rows give 66 + 18 = 84 and 9 give 216.
  // Ten rows would come to 238 by that sum but are expected at 240, so the fixed height starts at
  // ten rows. The first-show flag decides only between 1 and 0 for an empty list; 500 rows with it
  // set still give 240.
  const Case cases[] = {{0, true, 1}, {0, false, 0}, {1, false, 40}, {3, false, 84},
                        {9, false, 216}, {10, false, 240}, {12, false, 240}, {500, true, 240}};
  for (const Case& c : cases) EXPECT_EQ(DropDownHeight(c.rows, c.firstShow), c.height) << c.rows;
}

TEST(SearchDropSkin, NamesItsListAndTakesTheWidth) {
  TSkinReport report;
  ASSERT_TRUE(CheckSkin(DropDownListSkinXml(225).c_str(), report));
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty vector.
  EXPECT_TRUE(report.problems.empty()) << platform::WideToUtf8(report.problems.front());
  EXPECT_EQ(report.names, (std::vector<std::wstring>{kDropDownListName}));
  EXPECT_NE(DropDownListSkinXml(225).find(L"size=\"225,1\""), std::wstring::npos);
}

COrgUserRecord Person(const std::wstring& pin, const std::wstring& nickname, int state, int group = 5) {
  COrgUserRecord user;
  user.pin = pin;
  user.nickname = nickname;
  user.state = state;
  user.GroupID = group;
  return user;
}

// What the owner last received. The handler raises calls after it has written tag and id, so once
// the new count is seen the other two are complete.
struct Chosen {
  std::atomic<int> calls{0};
  WPARAM tag = 0;
  std::wstring id;
};

struct DropFixture : ::testing::Test {
  // Read when the fixture is constructed, before SetUp replaces the path, so that TearDown can
  // restore the process-wide setting.
  CDuiString previous = CPaintManagerUI::GetResourcePath();
  trostel_test::UiHarness ui{1.0};
  trostel_test::SkinWindow* owner = nullptr;
  CSearchUserListWnd* drop = nullptr;
  Chosen chosen;

  void SetUp() override {
    CPaintManagerUI::SetResourcePath(platform::Utf8ToWide(testsupport::SourceDir() + "/skin/").c_str());
    ui.Run([&] {
      owner = trostel_test::SkinWindow::Open(
          L"<Window size=\"300,200\"><VerticalLayout><Edit name=\"search_edit\" height=\"24\" /></VerticalLayout></Window>");
      owner->onMessage = [this](UINT msg, WPARAM wParam, LPARAM lParam) {
        if (msg != WM_SEARCH_ITEM_CHOSEN) return false;
        chosen.tag = wParam;
        // lParam carries a bare pointer, so the text is copied into id while the message is being
        // handled.
        chosen.id = reinterpret_cast<LPCWSTR>(lParam);
        ++chosen.calls;
        return true;
      };
      drop = new CSearchUserListWnd;
      drop->ShowBelow(225, owner->Find(L"search_edit"), owner->GetHWND(), 100, 200);
    });
    ui.RunUntilIdle();
  }
  void TearDown() override {
    ui.DestroyAllWindows();
    CPaintManagerUI::SetResourcePath(previous);
  }
  RECT Rect() {
    return ui.Get<RECT>([&] {
      RECT rc{};
      GetWindowRect(drop->GetHWND(), &rc);
      return rc;
    });
  }
  // Filling the list is followed by this call wherever a new size is checked: ShowBelow runs again
  // with the same width and anchor, then the queue is drained before the rectangle is read.
  void Show() {
    ui.Run([&] { drop->ShowBelow(225, owner->Find(L"search_edit"), owner->GetHWND(), 100, 200); });
    ui.RunUntilIdle();
  }
  // The list window does not take activation, so the key is sent straight to it. SendMessageW
  // returns after the key is handled, which lets a caller check the selection at once.
  void Key(UINT vk) {
    ui.Run([&] { SendMessageW(drop->GetHWND(), WM_KEYUP, vk, 0); });
  }
  int Selected() {
    return ui.Get<int>([&] { return drop->List()->GetCurSel(); });
  }
  // Reads a label through the row's first child. In a hit row the icon is at index 0 and the text
  // at index 2; the empty-text row, recognised by its name, has its label at index 0. A change in
  // the row layout has to be followed here.
  std::wstring RowText(int index) {
    return ui.Get<std::wstring>([&] {
      CControlUI* row = drop->List()->GetItemAt(index);
      CControlUI* label = static_cast<CContainerUI*>(static_cast<CContainerUI*>(row)->GetItemAt(0))->GetItemAt(
          row->GetName() == L"NoResultTip" ? 0 : 2);
      return label->GetText().str();
    });
  }
};

TEST_F(DropFixture, StartsAsOnePixelAndThenSizesToItsRows) {
  RECT rc = Rect();
  EXPECT_EQ(rc.left, 100);
  EXPECT_EQ(rc.top, 200);
  // ShowBelow was asked for 225, but with no rows the window stays one pixel in both directions.
  EXPECT_EQ(rc.right - rc.left, 1);
  EXPECT_EQ(rc.bottom - rc.top, 1);
  // It never takes the activation from the search box.
  EXPECT_TRUE(ui.Get<bool>([&] { return (GetWindowLongW(drop->GetHWND(), GWL_EXSTYLE) & WS_EX_NOACTIVATE) != 0; }));

  std::vector<COrgUserRecord> people;
  for (int i = 0; i < 3; ++i) people.push_back(Person(L"pin" + std::to_wstring(i), L"", 1));
  ui.Run([&] { drop->FillContacts(people, {}, false); });
  Show();
  rc = Rect();
  EXPECT_EQ(rc.right - rc.left, 225);
  EXPECT_EQ(rc.bottom - rc.top, 84);

  for (int i = 3; i < 12; ++i) people.push_back(Person(L"pin" + std::to_wstring(i), L"", 1));
  ui.Run([&] { drop->FillContacts(people, {}, false); });
  Show();
  EXPECT_EQ(Rect().bottom - Rect().top, 240);
  // The height stops at 240 while every row is kept. The count is 12 and not 3 + 12 = 15, so a
  // second fill replaces the earlier rows.
  EXPECT_EQ(ui.Get<int>([&] { return drop->RowCount(); }), 12);
}

TEST_F(DropFixture, InactivePeopleAreLeftOutWhenAskedAndNamesShowTheirPin) {
  std::vector<COrgUserRecord> first{Person(L"a1", L"小安", 1), Person(L"a2", L"", 0), Person(L"a3", L"", 3)};
  std::vector<COrgUserRecord> second{Person(L"b1", L"<b>老白", 2), Person(L"b2", L"", 0)};
  ui.Run([&] { drop->FillContacts(first, second, true); });
  Show();
  // Of the five people a1 (state 1) and b1 (state 2) remain: states 0 and 3 both count as inactive
  // here. Rows from the second list follow those from the first.
  EXPECT_EQ(ui.Get<int>([&] { return drop->RowCount(); }), 2);
  EXPECT_EQ(Rect().bottom - Rect().top, 2 * 22 + 18);
  EXPECT_EQ(RowText(0), L"小安(a1)");
  // The angle brackets must come out as plain text, so a nickname cannot act as markup in the
  // label.
  EXPECT_EQ(RowText(1), L"<b>老白(b1)");
  EXPECT_EQ(Selected(), 0);

  ui.Run([&] { drop->FillContacts(first, second, false); });
  EXPECT_EQ(ui.Get<int>([&] { return drop->RowCount(); }), 5);
  EXPECT_EQ(RowText(1), L"a2");
  auto icon = [&](int index) {
    return ui.Get<std::wstring>([&] {
      auto* row = static_cast<CContainerUI*>(drop->List()->GetItemAt(index));
      return std::wstring(static_cast<CContainerUI*>(row->GetItemAt(0))->GetItemAt(0)->GetBkImage());
    });
  };
  EXPECT_EQ(icon(0), L"file='new_online.png' dest='0,4,16,20'");
  EXPECT_EQ(icon(1), L"file='new_offline.png' dest='0,4,16,20'");
  EXPECT_EQ(icon(2), L"file='new_mute.png' dest='0,4,16,20'");
}

TEST_F(DropFixture, ArrowsWrapAndEnterChoosesForTheOwner) {
  // The first field of a hit comes back as the tag and the second as the id; the third is the
  // display name, which may be empty.
  std::vector<SearchHitRecord> prefix{{11, L"jd_a", L"jd_a", L""}, {12, L"jd_b", L"小b", L"jd_b"}};
  std::vector<SearchHitRecord> further{{13, L"x_jd", L"", L""}};
  ui.Run([&] { drop->FillPlainRows(prefix, further); });
  Show();
  EXPECT_EQ(RowText(0), L"jd_a");  // a name equal to the id shows once
  EXPECT_EQ(RowText(1), L"小b(jd_b)");
  EXPECT_EQ(RowText(2), L"x_jd");
  // The selection starts at row 0, so Up wraps to row 2 and Down wraps back to 0. One more Down
  // reaches row 1, whose tag is 12.
  Key(VK_UP);
  EXPECT_EQ(Selected(), 2);
  Key(VK_DOWN);
  EXPECT_EQ(Selected(), 0);
  Key(VK_DOWN);
  Key(VK_RETURN);
  ASSERT_EQ(chosen.calls.load(), 1);
  EXPECT_EQ(chosen.tag, 12u);
  EXPECT_EQ(chosen.id, L"jd_b");
  // Choosing a hit both empties the list and hides the window, which is why the second Enter finds
  // nothing to send.
  EXPECT_EQ(ui.Get<int>([&] { return drop->RowCount(); }), 0);
  EXPECT_FALSE(ui.Get<bool>([&] { return IsWindowVisible(drop->GetHWND()) != FALSE; }));
  // Nothing left: Enter does nothing.
  Key(VK_RETURN);
  EXPECT_EQ(chosen.calls.load(), 1);
}

TEST_F(DropFixture, NoHitsShowTheEmptyTextWhichCannotBeChosen) {
  ui.Run([&] { drop->FillPlainRows({}, {}); });
  Show();
  // The empty text is a real row, so the count is 1 and the height is 22 + 18 = 40. Code that
  // reads RowCount as the number of hits would be wrong here.
  EXPECT_EQ(ui.Get<int>([&] { return drop->RowCount(); }), 1);
  EXPECT_EQ(RowText(0), L"未找到结果");
  EXPECT_EQ(Rect().bottom - Rect().top, 40);
  Key(VK_RETURN);
  // Raises the list's click notification directly, so the refusal is checked for the mouse path as
  // well as for Enter.
  ui.Run([&] { drop->GetPaintManager().SendNotify(drop->List()->GetItemAt(0), DUI_MSGTYPE_ITEMCLICK); });
  EXPECT_EQ(chosen.calls.load(), 0);
  EXPECT_TRUE(ui.Get<bool>([&] { return IsWindowVisible(drop->GetHWND()) != FALSE; }));
  // Cleared, the window keeps its width and shows nothing.
  ui.Run([&] {
    // Clearing removes the rows and the second call applies the new height. The window has already
    // been shown, so zero rows give 0 and not the one pixel of a first show.
    drop->ClearDropDownRows();
    drop->AdjustDropDownHeight();
  });
  EXPECT_EQ(Rect().bottom - Rect().top, 0);
  EXPECT_EQ(Rect().right - Rect().left, 225);
}

TEST_F(DropFixture, AClickedHitIsChosenAndHidesTheList) {
  std::vector<SearchHitRecord> hits{{21, L"p1", L"", L""}, {22, L"p2", L"", L""}};
  ui.Run([&] { drop->FillPlainRows(hits, {}); });
  Show();
  // Row 1 is clicked while the selection starts at row 0, so tag 22 shows that the clicked row is
  // used and not the selected one.
  ui.Run([&] { drop->GetPaintManager().SendNotify(drop->List()->GetItemAt(1), DUI_MSGTYPE_ITEMCLICK); });
  ASSERT_EQ(chosen.calls.load(), 1);
  EXPECT_EQ(chosen.tag, 22u);
  EXPECT_EQ(chosen.id, L"p2");
  EXPECT_FALSE(ui.Get<bool>([&] { return IsWindowVisible(drop->GetHWND()) != FALSE; }));
}

}  // namespace
