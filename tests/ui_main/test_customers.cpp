// The workbench's customer rows: badge texts and backgrounds, the marks and
// their display options, flags, online look, detail mode, bold and cleared
// alerts, moving up past repeat customers, and names shown as typed.
#include <gtest/gtest.h>

#include <win/utf8.h>

#include "TestSupport.h"
#include "ui/main/CustomersUI.h"

using namespace Trostel;

namespace {

// These tests drive the customer list without a window on screen: the fixture points the resource
// path at the source tree's skin, makes the list the root of a paint manager and gives it a fixed
// client size. Each test then adds rows, calls the list's setters on the returned nodes and reads
// the outcome from two places, the node's data fields and the named controls inside its row. The
// skin must be set before rows are added, and the list is new for each test, so options or rows
// from one test do not reach the next.
struct CustomersFixture : ::testing::Test {
  CPaintManagerUI pm;
  CCustomersUI* list = nullptr;
  // Member initialisers run before SetUp, so this keeps the path as it was before the fixture
  // changes it. The path is set through a static call and outlives the test, which is why TearDown
  // puts it back.
  CDuiString previousPath = CPaintManagerUI::GetResourcePath();

  void SetUp() override {
    CPaintManagerUI::SetResourcePath(platform::Utf8ToWide(testsupport::SourceDir() + "/skin/").c_str());
    list = new CCustomersUI(&pm);
    pm.AttachDialog(list);
    pm.SetClientSize({260, 400});
  }
  void TearDown() override { CPaintManagerUI::SetResourcePath(previousPath); }

  // Derives the value from the name ("buyer_a" gives "sid-buyer_a") and fixes the number at 7, so
  // tests can predict the node's fields. The null check is not fatal: a failed add is reported
  // here and the null still goes back to the caller.
  CListNode* Add(const std::wstring& name, const std::wstring& description = L"咨询中", bool top = false, int kind = 0) {
    CustomerListItemInfo item;
    item.name = name;
    item.value = L"sid-" + name;
    item.number = 7;
    item.description = description;
    item.logo = L"head_male.png";
    item.kind = kind;
    CListNode* node = top ? list->AddNodeAtTop(item) : list->AddNode(item);
    EXPECT_NE(node, nullptr);
    return node;
  }
  CControlUI* Part(CListNode* node, LPCTSTR name) { return pm.FindSubControlByName(node->row(), name); }
  // False for a part that the row does not have as well as for a hidden one, so a misspelt name
  // also reads as not shown.
  bool Shown(CListNode* node, LPCTSTR name) { return Part(node, name) && Part(node, name)->IsVisible(); }
  // Parses the control's text as markup and drops the styling, which gives the text a user would
  // read and not the stored string. The part must exist, since its pointer is used unchecked.
  std::wstring Plain(CListNode* node, LPCTSTR name) { return ParseShowHtml(Part(node, name)->GetText()).PlainText(); }
};

TEST(CustomerBadge, CountsReadAsTheWorkbenchShowsThem) {
  // The pairs sit on the borders: 9 still gets two leading spaces and 10 gets none, while 98 is
  // the last number shown exactly because 99 already reads "99+".
  const std::pair<int, const wchar_t*> cases[] = {{1, L"  1"},  {5, L"  5"},  {9, L"  9"},   {10, L"10"},
                                                  {37, L"37"},  {98, L"98"},  {99, L"99+"},  {1000, L"99+"}};
  for (const auto& [count, text] : cases) EXPECT_EQ(CCustomersUI::UnreadText(count), text) << count;
}

TEST_F(CustomersFixture, RowsCarryTheItemAndTheBadgeBackgroundFollowsTheKind) {
  CListNode* added = Add(L"buyer_a");
  // The item's number lands in num3, its name in text1 and its value in text2. Both rows of this
  // test pass kind 0, yet num1 is 1 here and 0 for the row added at the top; the badge picture is
  // repeat.png for the first and leave_msgnum.png for the second.
  EXPECT_EQ(added->data().num1, 1);
  EXPECT_EQ(added->data().num3, 7);
  EXPECT_EQ(added->data().text1, L"buyer_a");
  EXPECT_EQ(added->data().text2, L"sid-buyer_a");
  EXPECT_EQ(added->row()->GetFixedHeight(), 53);
  list->SetUnreadCount(added, 5, true);
  EXPECT_TRUE(Shown(added, L"msgnum"));
  EXPECT_STREQ(Part(added, L"msgnum")->GetText(), L"  5");
  EXPECT_STREQ(Part(added, L"msgnum")->GetBkImage(), L"repeat.png");

  CListNode* top = Add(L"buyer_b", L"", true, 0);
  EXPECT_EQ(list->GetItemIndex(top->row()), 0);
  EXPECT_EQ(top->data().num1, 0);
  list->SetUnreadCount(top, 120, true);
  EXPECT_STREQ(Part(top, L"msgnum")->GetText(), L"99+");
  EXPECT_STREQ(Part(top, L"msgnum")->GetBkImage(), L"leave_msgnum.png");

  // Nothing unread, or showing switched off: hidden, the count kept as text.
  list->SetUnreadCount(top, 0, true);
  EXPECT_FALSE(Shown(top, L"msgnum"));
  EXPECT_STREQ(Part(top, L"msgnum")->GetText(), L"0");
  list->SetUnreadCount(added, 42, false);
  EXPECT_FALSE(Shown(added, L"msgnum"));
  EXPECT_STREQ(Part(added, L"msgnum")->GetText(), L"42");
}

TEST_F(CustomersFixture, EventsShowTheirMarksOnlyWhereTheOptionsAllow) {
  // The count is what the repeat event reports, and flag marks the current session for the shake
  // event. One optionOn value is applied to all four display options.
  struct Case {
    int kind;
    int count;
    bool flag;
    bool optionOn;
    LPCTSTR mark;
    bool shown;
  };
  const Case cases[] = {
      {kCustomerShake, 0, false, true, L"shakeflag", true},
      {kCustomerShake, 0, true, true, L"shakeflag", false},  // the current session does not shake
      {kCustomerShake, 0, false, false, L"shakeflag", false},
      {kCustomerTransferred, 0, false, true, L"adaptflag", true},
      {kCustomerTransferred, 0, false, false, L"adaptflag", false},
      {kCustomerLeftMessage, 0, false, true, L"leaveflag", true},
      {kCustomerLeftMessage, 0, false, false, L"leaveflag", false},
      {kCustomerRepeat, 2, false, true, L"repeatflag", true},
      {kCustomerRepeat, 2, false, false, L"repeatflag", false},
  };
  for (const Case& c : cases) {
    list->SetShowShakeMark(c.optionOn);
    list->SetShowTransferMark(c.optionOn);
    list->SetShowLeftMessageMark(c.optionOn);
    list->SetShowRepeatMark(c.optionOn);
    // A new row for each case, so a mark left visible by an earlier case cannot decide the result.
    // The rows pile up under the same name, which the list accepts.
    CListNode* node = Add(L"c");
    list->ShowNodeEvent(node, c.kind, L"10:25", c.count, c.flag);
    EXPECT_EQ(Shown(node, c.mark), c.shown) << c.kind << " option " << c.optionOn << " flag " << c.flag;
    // The time is expected in every case, whether or not the mark may show.
    EXPECT_STREQ(Part(node, L"time")->GetText(), L"10:25");
  }
  // A repeat count below 1 hides the mark even with the option off.
  list->SetShowRepeatMark(true);
  CListNode* node = Add(L"r");
  list->ShowNodeEvent(node, kCustomerRepeat, L"", 1, false);
  // Fatal on purpose: the hiding checked below proves something only if the mark was visible
  // first.
  ASSERT_TRUE(Shown(node, L"repeatflag"));
  list->SetShowRepeatMark(false);
  list->ShowNodeEvent(node, kCustomerRepeat, L"11:00", 0, false);
  EXPECT_FALSE(Shown(node, L"repeatflag"));
  // An unknown event only sets the time.
  list->ShowNodeEvent(node, 2, L"11:05", 3, false);
  EXPECT_STREQ(Part(node, L"time")->GetText(), L"11:05");
}

TEST_F(CustomersFixture, FlagsOnlineLookDetailModeAndAlerts) {
  CListNode* node = Add(L"buyer");
  const std::pair<int, const wchar_t*> flags[] = {{1, L"file='redflag.png' source='0,0,16,16'"},
                                                  {2, L"file='redflag.png' source='48,0,65,16'"},
                                                  {0, L"file='redflag.png' source='32,0,48,16'"},
                                                  {7, L"file='redflag.png' source='32,0,48,16'"}};
  // Index 7 has no picture of its own and falls back to the one for 0, but num7 still keeps the 7
  // as given.
  for (const auto& [index, image] : flags) {
    list->SetNodeFlag(node, index);
    EXPECT_STREQ(Part(node, L"flag")->GetBkImage(), image) << index;
    EXPECT_EQ(node->data().num7, index);
  }

  auto* logo = static_cast<CButtonUI*>(Part(node, L"logo"));
  auto* name = static_cast<CLabelUI*>(Part(node, L"nickname"));
  EXPECT_STREQ(logo->GetNormalImage(), L"head_male.png");
  // Offline swaps the head for offlinehead.png and greys the name; going online again must bring
  // the name's colour back to 0.
  list->SetNodeOnline(node, false);
  EXPECT_STREQ(logo->GetNormalImage(), L"offlinehead.png");
  EXPECT_EQ(name->GetTextColor(), 0xCBCBCBu);
  list->SetNodeOnline(node, true);
  EXPECT_EQ(name->GetTextColor(), 0u);

  EXPECT_TRUE(Shown(node, L"description"));
  EXPECT_EQ(logo->GetFixedWidth(), 45);
  // Leaving detail mode hides the description and shrinks the head from 45 to 24 pixels with a
  // matching corner overlay. Switching back must undo the sizes as well as the visibility.
  list->SetNodeDetailMode(node, false);
  EXPECT_FALSE(Shown(node, L"description"));
  EXPECT_EQ(logo->GetFixedWidth(), 24);
  EXPECT_EQ(logo->GetFixedHeight(), 24);
  EXPECT_STREQ(logo->GetForeImage(), L"corner24.png");
  list->SetNodeDetailMode(node, true);
  EXPECT_TRUE(Shown(node, L"description"));
  EXPECT_EQ(logo->GetFixedHeight(), 45);

  list->ShowReplyFlag(node, true);
  EXPECT_TRUE(Shown(node, L"replyflag"));
  list->ShowNodeEvent(node, kCustomerShake, L"", 0, false);
  list->ShowNodeEvent(node, kCustomerTransferred, L"", 0, false);
  list->SetUnreadCount(node, 3, true);
  // Set by hand so the two clearing calls below can be told apart: with true the 3 survives and
  // the name is bold, with false it drops to 0 and the name is plain.
  node->data().num6 = 3;
  list->ClearNodeAlert(node, true);
  EXPECT_FALSE(Shown(node, L"msgnum"));
  EXPECT_FALSE(Shown(node, L"shakeflag"));
  EXPECT_FALSE(Shown(node, L"adaptflag"));
  EXPECT_EQ(node->data().num6, 3);
  // GetText returns the markup, so bold shows up as literal tags around the name.
  EXPECT_STREQ(name->GetText(), L"<b>buyer</b>");
  list->ClearNodeAlert(node, false);
  EXPECT_EQ(node->data().num6, 0);
  EXPECT_STREQ(name->GetText(), L"buyer");
  list->SetNodeBold(node, true);
  EXPECT_STREQ(name->GetText(), L"<b>buyer</b>");
}

TEST_F(CustomersFixture, NamesAndTextsFromTheServerShowAsTyped) {
  // Both strings carry tags, braces and a format specifier. They must come back character for
  // character, so none of it may be taken as markup or as a format.
  const std::wstring name = L"<b>买家{c #FF0000}</c>%s";
  const std::wstring said = L"{i evil.png}<x 200>你好";
  CListNode* node = Add(name, said);
  EXPECT_EQ(Plain(node, L"nickname"), name);
  EXPECT_EQ(Plain(node, L"description"), said);
  list->SetNodeBold(node, true);
  THtmlText bold = ParseShowHtml(Part(node, L"nickname")->GetText());
  EXPECT_EQ(bold.PlainText(), name);
  // Checks the parsed pieces too: the bold added by the list has to cover the whole name,
  // including the parts that look like tags.
  for (const THtmlItem& item : bold.items) {
    EXPECT_NE(item.kind, THtmlItem::Image);
    if (item.kind == THtmlItem::Text) {
      EXPECT_TRUE(item.style.bold);
    }
  }
  list->SetNodeDescription(node, L"<i x.png>");
  EXPECT_EQ(Plain(node, L"description"), L"<i x.png>");
}

TEST_F(CustomersFixture, MovingUpPassesOnlyTheRepeatCustomersRightAbove) {
  CListNode* first = Add(L"first");
  CListNode* second = Add(L"second");
  CListNode* third = Add(L"third");
  CListNode* moved = Add(L"moved");
  // Rows from Add start with num1 at 1, which makes them repeat customers; setting 0 turns the
  // first into a plain row. The moved row therefore passes third and second and stops behind
  // first, going from index 3 to 1.
  first->data().num1 = 0;
  list->MoveNodeUp(moved);
  auto order = [&] {
    std::vector<std::wstring> keys;
    // Each row control keeps its node pointer in its tag, so this reads the order of the controls
    // on screen.
    for (int i = 0; i < list->GetCount(); ++i) keys.push_back(reinterpret_cast<CListNode*>(list->GetItemAt(i)->GetTag())->data().text1);
    return keys;
  };
  EXPECT_EQ(order(), (std::vector<std::wstring>{L"first", L"moved", L"second", L"third"}));
  std::vector<CListNode*> expected{first, moved, second, third};
  // The node tree is a second record of the order and must agree with the controls after a move.
  EXPECT_EQ(list->GetRoot()->children(), expected);
  // Already behind a plain row: nothing moves.
  list->MoveNodeUp(moved);
  EXPECT_EQ(order(), (std::vector<std::wstring>{L"first", L"moved", L"second", L"third"}));
}

TEST_F(CustomersFixture, SelectingShowsTheOperationPartOfTheSelectedRowOnly) {
  CListNode* a = Add(L"a");
  CListNode* b = Add(L"b");
  EXPECT_TRUE(list->SelectItem(0));
  EXPECT_TRUE(Shown(a, L"operation"));
  EXPECT_TRUE(list->SelectItem(1));
  EXPECT_FALSE(Shown(a, L"operation"));
  EXPECT_TRUE(Shown(b, L"operation"));
  EXPECT_EQ(b->row()->GetFixedHeight(), 53);
  // An index of -1 returns false but still clears the selection and hides the open operation part.
  // Index 9 is past the two rows and is refused as well.
  EXPECT_FALSE(list->SelectItem(-1));
  EXPECT_FALSE(Shown(b, L"operation"));
  EXPECT_EQ(list->GetCurSel(), -1);
  EXPECT_FALSE(list->SelectItem(9));
}

TEST_F(CustomersFixture, SortingGivesRowsTheirNewPlaces) {
  for (auto* name : {L"c", L"a", L"b"}) Add(name);
  // Sorts ascending by name, so rows added as c, a, b must end as a, b, c; the tags are read back
  // to prove that the controls moved.
  list->SortNodes([](CListNode* x, CListNode* y) { return x->data().text1 < y->data().text1; });
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(reinterpret_cast<CListNode*>(list->GetItemAt(i)->GetTag())->data().text1, std::wstring(1, L"abc"[i]));
}

TEST_F(CustomersFixture, ItemsWithoutAPictureHideTheHeadAndFoldersShowTheirCaption) {
  CustomerListItemInfo item;
  item.name = L"no head";
  CListNode* node = list->AddNode(item);
  EXPECT_FALSE(Shown(node, L"logo_container"));
  // The same item is reused, so the folder has no picture or description either. Its caption has
  // angle brackets to show that folder names are also kept from being read as markup.
  item.folder = true;
  item.name = L"<folder>";
  CListNode* folder = list->AddNode(item);
  EXPECT_EQ(Plain(folder, L"nickname"), L"<folder>");
  EXPECT_FALSE(Shown(folder, L"description"));
}

}  // namespace
