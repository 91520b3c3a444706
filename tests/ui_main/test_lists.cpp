// The message-assist, conversation, phrase, skill-group and member lists:
// the sender name's cut, texts shown as typed, badges that go when a sender
// is read, folders open or closed, tool tips, progress and row moves.
#include <gtest/gtest.h>

#include <win/utf8.h>

#include "TestSupport.h"
#include "ui/main/MessageAssistList.h"
#include "ui/main/MsgUsersUI.h"
#include "ui/main/QuickReplyUI.h"
#include "ui/main/SkillGroupNode.h"
#include "ui/main/UserList.h"

using namespace Trostel;

namespace {

// Lists in a paint manager without a window, reading the tree's skin.
template <class List>
struct ListHost {
  CPaintManagerUI pm;
  List* list;
  // The resource path is static and shared by all paint managers. It is read here, in the
  // initialiser, before the constructor's body replaces it, and the destructor puts it back for
  // the tests that follow.
  CDuiString previousPath = CPaintManagerUI::GetResourcePath();
  // The skin path is set before the list is built, so it is in place for whatever the list loads
  // from the skin. Further arguments follow the manager into the list's constructor: host(32)
  // becomes new CUIUserList(&pm, 32).
  template <class... Args>
  explicit ListHost(Args... args) {
    CPaintManagerUI::SetResourcePath(platform::Utf8ToWide(testsupport::SourceDir() + "/skin/").c_str());
    list = new List(&pm, args...);
    pm.AttachDialog(list);
    pm.SetClientSize({260, 400});
  }
  ~ListHost() { CPaintManagerUI::SetResourcePath(previousPath); }
  // The result is null when the row has no part of that name. Shown turns this into false, while
  // Plain and Text need the part to exist.
  CControlUI* Part(CListNode* node, LPCTSTR name) { return pm.FindSubControlByName(node->row(), name); }
  bool Shown(CListNode* node, LPCTSTR name) { return Part(node, name) && Part(node, name)->IsVisible(); }
  // Gives the text as a reader sees it, with markup removed, so a name typed with <b> in it must
  // come back with those letters. Text returns the raw markup instead, for checks on pictures and
  // colours.
  std::wstring Plain(CListNode* node, LPCTSTR name) { return ParseShowHtml(Part(node, name)->GetText()).PlainText(); }
  std::wstring Text(CListNode* node, LPCTSTR name) { return Part(node, name)->GetText().str(); }
};

// A Latin letter counts one column and a Chinese character two. Characters are kept while the sum
// stays within twelve, and the dots come as soon as twelve is reached, even if nothing was cut. In
// the fourth case five Chinese characters and the a make 11; the next would make 13, so the name
// ends there.
TEST(MessageAssistName, IsCutWhereItReachesTwelveColumns) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"abcdefghijkl", L"abcdefghijkl..."},        // twelve columns exactly
      {L"abcdefghijk", L"abcdefghijk"},             // never reaches twelve
      {L"abcdefghijklmn", L"abcdefghijkl..."},
      {L"一二三四五a六", L"一二三四五a..."},        // the sixth would pass twelve
      {L"一二三四五六", L"一二三四五六..."},        // twelve exactly
      {L"一二三四五六七", L"一二三四五六..."},
      {L"a一二三四五六", L"a一二三四五..."},
      {L"", L""},
  };
  for (const auto& [account, shown] : cases)
    EXPECT_EQ(CMessageAssistList::ShortenName(account), shown) << platform::WideToUtf8(account);
}

TEST(MessageAssistList, RowsShowTheSenderTheCutTextAndTheTimeParts) {
  ListHost<CMessageAssistList> host;
  MessageAssistItemInfo item;
  // The <b> is part of the account and has to show as typed, not turn the rest bold.
  item.account = L"jd_<b>buyer_1234";
  item.lastText = L"123456789012345678901234567890";
  item.timeText = L"2014-03-01 12:30:45";
  item.unreadCount = 3;
  item.senderKind = 1;
  item.logo = L"some.png";
  CListNode* node = host.list->AddNode(item);
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->row()->GetFixedHeight(), 49);
  EXPECT_EQ(node->data().num6, 3);
  // The cut counts the typed letters, not their escaped form: jd_<b>buyer_ is twelve columns. The
  // badge text follows in the same label.
  EXPECT_EQ(host.Plain(node, L"nickname"), L"jd_<b>buyer_...3条");
  EXPECT_NE(host.Text(node, L"nickname").find(L"<i msg_number.png><x -35><b><c #FFFFFF>3条</c></b>"), std::wstring::npos);
  // The tip keeps the whole account, since the row shows only its start.
  EXPECT_EQ(host.Part(node, L"nickname")->GetToolTip().str(), item.account);
  // The thirty digits are cut to 25 before the dots.
  EXPECT_EQ(host.Plain(node, L"description"), L"1234567890123456789012345...");
  // The time is split after its sixteenth character: date, hour and minute go to one label, and
  // the seconds with their colon to the other.
  EXPECT_EQ(host.Text(node, L"lblDate"), L"<c #808080>2014-03-01 12:30</c>");
  EXPECT_EQ(host.Text(node, L"lblTime"), L"<c #808080>:45</c>");

  // The same item, now of kind 101 and marked read, gets neither logo nor badge, though its
  // unreadCount is still 3.
  item.senderKind = 101;
  item.read = true;
  CListNode* system = host.list->AddNode(item);
  EXPECT_FALSE(host.Shown(system, L"logo_container"));
  EXPECT_EQ(host.Text(system, L"nickname").find(L"msg_number"), std::wstring::npos);
}

// Selecting a row sets its node's flag2 to 1 and rewrites the nickname without the badge. Nothing
// here sets it back: the first sender stays read when the second is selected, and the second when
// the selection is cleared.
TEST(MessageAssistList, SelectingASenderReadsItForGood) {
  ListHost<CMessageAssistList> host;
  MessageAssistItemInfo item;
  item.unreadCount = 4;
  item.account = L"first";
  CListNode* first = host.list->AddNode(item);
  item.account = L"second";
  CListNode* second = host.list->AddNode(item);
  EXPECT_EQ(host.list->GetSelectedNode(), nullptr);
  EXPECT_TRUE(host.list->SelectItem(0));
  EXPECT_EQ(host.list->GetSelectedNode(), first);
  EXPECT_EQ(first->data().flag2, 1);
  EXPECT_EQ(host.Text(first, L"nickname").find(L"条"), std::wstring::npos);
  EXPECT_NE(host.Text(second, L"nickname").find(L"<i msg_number.png>"), std::wstring::npos);
  EXPECT_TRUE(host.list->SelectItem(1));
  EXPECT_EQ(host.Text(first, L"nickname").find(L"条"), std::wstring::npos);
  EXPECT_EQ(host.Text(second, L"nickname").find(L"条"), std::wstring::npos);
  // An index of -1 clears the selection and yet returns false, so false does not mean that nothing
  // changed.
  EXPECT_FALSE(host.list->SelectItem(-1));
  EXPECT_EQ(host.list->GetSelectedNode(), nullptr);
  EXPECT_EQ(second->data().flag2, 1);
}

// A folder added without a parent starts open, one added under another folder starts closed. The
// nested folder's own row therefore shows at once, while the person inside it stays hidden until
// that folder is opened.
TEST(MsgUsersList, TopFoldersStartOpenNestedOnesClosed) {
  ListHost<CMsgUsersUI> host;
  MsgUserListItemInfo folder;
  folder.folder = true;
  folder.name = L"客户";
  CListNode* top = host.list->AddNode(folder);
  folder.name = L"2014";
  CListNode* nested = host.list->AddNode(folder, top);
  MsgUserListItemInfo person;
  // The braces look like markup and must come out as typed.
  person.name = L"{b}buyer";
  person.logo = L"head_male.png";
  person.description = L"最近联系";
  CListNode* leaf = host.list->AddNode(person, nested);
  EXPECT_TRUE(top->data().childVisible);
  EXPECT_FALSE(nested->data().childVisible);
  EXPECT_EQ(host.Text(top, L"nickname"), L"<x 5><i list_friend_d.png>客户");
  EXPECT_EQ(host.Text(nested, L"nickname"), L"<x 5><i list_friend_u.png>2014");
  // The depth decides the height too: 23 for a top folder, 30 for a nested one.
  EXPECT_EQ(top->row()->GetFixedHeight(), 23);
  EXPECT_EQ(nested->row()->GetFixedHeight(), 30);
  EXPECT_TRUE(nested->row()->IsVisible());
  EXPECT_FALSE(leaf->row()->IsVisible());
  // The leading space comes from the row, not from the name.
  EXPECT_EQ(host.Plain(leaf, L"nickname"), L" {b}buyer");
  EXPECT_EQ(host.Text(leaf, L"description"), L"<c #808080>最近联系</c>");
  host.list->SetChildVisible(nested, true);
  EXPECT_TRUE(leaf->row()->IsVisible());
  EXPECT_TRUE(host.Shown(leaf, L"span"));
  EXPECT_EQ(host.Text(nested, L"nickname"), L"<x 5><i list_friend_d.png>2014");
  // SelectItem takes a row index, so the leaf's place is looked up first. Being selected is what
  // brings up its operation part.
  EXPECT_TRUE(host.list->SelectItem(host.list->GetItemIndex(leaf->row())));
  EXPECT_TRUE(host.Shown(leaf, L"operation"));
}

// The bullet is a dot put before the shown text only; the stored text and the tip stay without it.
// The phrase of twenty characters gets a tip with its full text, the short one none.
TEST(QuickReplyList, PhrasesGetABulletAndLongOnesATip) {
  ListHost<CQuickReplyUI> host;
  QuickReplyItemInfo group;
  group.folder = true;
  group.text = L"常用";
  CListNode* folder = host.list->AddNode(group);
  QuickReplyItemInfo phrase;
  phrase.text = L"您好，欢迎光临本店，请问有什么可以帮您？";  // 20 characters
  phrase.level = 1;
  CListNode* longOne = host.list->AddNode(phrase, folder);
  phrase.text = L"亲，<在的>";
  CListNode* shortOne = host.list->AddNode(phrase, folder);
  // The folder's num1 counts the phrases added under it.
  EXPECT_EQ(folder->data().num1, 2);
  // Unlike the top folders of CMsgUsersUI, a phrase group starts closed, with the closed picture
  // before its name.
  EXPECT_EQ(host.Text(folder, L"nickname"), L"<x 8><i list_friend_u.png><x 4>常用");
  EXPECT_EQ(host.Plain(longOne, L"nickname"), L".您好，欢迎光临本店，请问有什么可以帮您？");
  EXPECT_EQ(host.Part(longOne, L"nickname")->GetToolTip().str(), L"您好，欢迎光临本店，请问有什么可以帮您？");
  EXPECT_TRUE(host.Part(shortOne, L"nickname")->GetToolTip().IsEmpty());
  EXPECT_EQ(host.Plain(shortOne, L"nickname"), L".亲，<在的>");
  EXPECT_EQ(longOne->row()->GetFixedHeight(), 24);
  // The new text replaces the stored one, the label and the tip together. The short text needs no
  // tip, and the old one must go, or it would go on showing the former phrase.
  host.list->SetNodeText(longOne, L"好的");
  EXPECT_EQ(longOne->data().text1, L"好的");
  EXPECT_EQ(host.Plain(longOne, L"nickname"), L".好的");
  EXPECT_TRUE(host.Part(longOne, L"nickname")->GetToolTip().IsEmpty());
  host.list->SetChildVisible(folder, true);
  EXPECT_EQ(host.Text(folder, L"nickname"), L"<x 8><i list_friend_d.png><x 4>常用");
}

// AddSkillGroupNode is a free function that puts rows into a CFriendsUI built for contacts. Its
// rows bring their own layout and are 52 high, although the list was constructed with 40.
TEST(SkillGroupRows, JoinAContactListWithTheirOwnTemplate) {
  CPaintManagerUI pm;
  CDuiString previous = CPaintManagerUI::GetResourcePath();
  CPaintManagerUI::SetResourcePath(platform::Utf8ToWide(testsupport::SourceDir() + "/skin/").c_str());
  auto* list = new CFriendsUI(&pm, 40, nullptr, 0);
  pm.AttachDialog(list);
  SkillGroupItemInfo item;
  item.name = L"售前<组>";
  item.value = L"12";
  item.logo = L"group_logo.png";
  item.number = 3;
  CListNode* first = AddSkillGroupNode(item, list);
  item.name = L"售后";
  CListNode* second = AddSkillGroupNode(item, list);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(list->GetItemIndex(second->row()), 1);
  EXPECT_EQ(first->row()->GetFixedHeight(), 52);
  // The group's value and number travel in the node's general fields text2 and num3, where readers
  // of the node must look for them.
  EXPECT_EQ(first->data().text2, L"12");
  EXPECT_EQ(first->data().num3, 3);
  EXPECT_EQ(ParseShowHtml(pm.FindSubControlByName(first->row(), L"nickname")->GetText()).PlainText(), L"售前<组>");
  EXPECT_STREQ(static_cast<CButtonUI*>(pm.FindSubControlByName(first->row(), L"logo"))->GetNormalImage(), L"group_logo.png");
  // Without a list there is nowhere to add the row, and the result is null.
  EXPECT_EQ(AddSkillGroupNode(item, nullptr), nullptr);
  CPaintManagerUI::SetResourcePath(previous);
}

// The list finds the parts by these names, so a caller's template has to use them. The flag starts
// hidden here, which lets the test see ShowNodeFlag bring it up.
const wchar_t kMemberRow[] =
    L"<ListContainerElement height=\"32\"><HorizontalLayout>"
    L"<Button name=\"logo\" width=\"24\" /><Label name=\"lbKefuTypeIcon\" width=\"16\" />"
    L"<Label name=\"nickname\" /><Label name=\"descpri\" /><Progress name=\"progress\" width=\"60\" />"
    L"<Label name=\"percent\" width=\"40\" /><Button name=\"flag\" width=\"16\" visible=\"false\" />"
    L"</HorizontalLayout></ListContainerElement>";

TEST(UserList, RowsFromTheCallersTemplateFillAndMove) {
  ListHost<CUIUserList> host(32);
  UserListItemInfo item;
  item.id = L"waiter_1";
  item.description = L"在线";
  item.typeIcon = L"icon_kw.png";
  CListNode* first = host.list->AddNode(item, kMemberRow);
  ASSERT_NE(first, nullptr);
  // No name is set, so the nickname falls back to the id; the second row has a name and shows that
  // instead.
  EXPECT_EQ(host.Text(first, L"nickname"), L"waiter_1");
  EXPECT_EQ(host.Text(first, L"descpri"), L"在线");
  EXPECT_STREQ(host.Part(first, L"lbKefuTypeIcon")->GetBkImage(), L"icon_kw.png");
  EXPECT_EQ(first->row()->GetFixedHeight(), 32);

  // Later rows reuse the first template, whatever the caller passes.
  item.id = L"waiter_2";
  item.name = L"小<b>王";
  item.typeIcon.clear();
  // This markup could not be parsed, so a row can only come from the template kept since the first
  // call.
  CListNode* second = host.list->AddNode(item, L"<broken");
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(host.Plain(second, L"nickname"), L"小<b>王");
  // An empty typeIcon hides the label.
  EXPECT_FALSE(host.Shown(second, L"lbKefuTypeIcon"));

  // One call sets both the bar's value and the percent text, which keeps the two in agreement.
  host.list->SetNodeProgress(second, 45);
  EXPECT_EQ(host.Text(second, L"percent"), L"45%");
  EXPECT_EQ(static_cast<CProgressUI*>(host.Part(second, L"progress"))->GetValue(), 45);
  host.list->ShowNodeFlag(second, true);
  EXPECT_TRUE(host.Shown(second, L"flag"));
  host.list->ShowNodePart(L"percent", second, false);
  EXPECT_FALSE(host.Shown(second, L"percent"));
  // An empty logo is accepted and does not stop a later picture from being set.
  host.list->SetNodeLogo(second, L"");
  host.list->SetNodeLogo(second, L"head_female.png");
  EXPECT_STREQ(static_cast<CButtonUI*>(host.Part(second, L"logo"))->GetNormalImage(), L"head_female.png");

  // The last row goes to index 0 and then back to 1. Since the root's children keep their order
  // throughout, only GetItemIndex tells where a row now stands.
  host.list->MoveNodeToTop(second);
  EXPECT_EQ(host.list->GetItemIndex(second->row()), 0);
  host.list->MoveNodeToBottom(second);
  EXPECT_EQ(host.list->GetItemIndex(second->row()), 1);
  // Moves change the places of rows, never the node order.
  EXPECT_EQ(host.list->GetRoot()->children(), (std::vector<CListNode*>{first, second}));
  // New rows still go to the end.
  host.list->MoveNodeToTop(second);
  item.id = L"waiter_3";
  CListNode* third = host.list->AddNode(item, nullptr);
  // The rows are now second, first. Placed right behind the row of the last node, which is second
  // at index 0, the new row would get index 1; the expected 2 puts it behind all rows.
  EXPECT_EQ(host.list->GetItemIndex(third->row()), 2);
}

// A single row is already at the bottom, so the move must neither drop nor double it. RemoveNode
// then still finds the row through its node.
TEST(UserList, MovingTheOnlyRowDownDoesNothing) {
  ListHost<CUIUserList> host(0);
  UserListItemInfo item;
  item.id = L"only";
  CListNode* node = host.list->AddNode(item, kMemberRow);
  host.list->MoveNodeToBottom(node);
  EXPECT_EQ(host.list->GetItemIndex(node->row()), 0);
  EXPECT_EQ(host.list->GetCount(), 1);
  EXPECT_TRUE(host.list->RemoveNode(node));
  EXPECT_EQ(host.list->GetCount(), 0);
}

}  // namespace
