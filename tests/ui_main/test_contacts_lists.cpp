// The contact and organisation lists built from the skin's row templates:
// unread badges, titles with remarks, folders, head and presence pictures,
// administrators and staff, and the search list's names.
#include <filesystem>

#include <gtest/gtest.h>

#include <trostel/UIlib.h>
#include <win/utf8.h>

#include "OrgMembers.h"
#include "ui/main/FriendsUI.h"
#include "ui/main/OrgsUI.h"

using namespace Trostel;

namespace {

std::wstring SkinFolder() {
  const auto root = std::filesystem::path(__FILE__).parent_path().parent_path().parent_path();
  return platform::Utf8ToWide((root / "skin").string() + "/");
}

struct SkinPath {
  CDuiString previous = CPaintManagerUI::GetResourcePath();
  SkinPath() { CPaintManagerUI::SetResourcePath(SkinFolder().c_str()); }
  ~SkinPath() { CPaintManagerUI::SetResourcePath(previous); }
};

template <class List>
struct ListHost {
  SkinPath skin;
  CPaintManagerUI pm;
  List* list;
  explicit ListHost(List* made) : list(made) {
    pm.AttachDialog(list);
    pm.SetClientSize({290, 400});
  }
  CControlUI* Sub(CListNode* node, LPCTSTR name) { return pm.FindSubControlByName(node->row(), name); }
  std::wstring Text(CListNode* node, LPCTSTR name) { return Sub(node, name)->GetText().GetData(); }
};

struct Friends : ListHost<CFriendsUI> {
  Friends() : ListHost(new CFriendsUI(&pm, 28, nullptr, 1)) {}
  CListNode* Add(const std::wstring& pin, CListNode* parent = nullptr, int unread = 0) {
    FriendListItemInfo item;
    item.pin = pin;
    item.unread = unread;
    return list->AddNode(item, parent);
  }
};

struct Orgs : ListHost<COrgsUI> {
  Orgs() : ListHost(new COrgsUI(&pm)) {}
};

// The text a show-html label prints.
std::wstring Printed(const std::wstring& markup) { return ParseShowHtml(markup.c_str()).PlainText(); }

}  // namespace

TEST(ContactLists, UnreadBadgesBySize) {
  struct Case {
    int count;
    bool visible;
    const wchar_t* image;
    int width;
    const wchar_t* text;
  };
  const Case cases[] = {
      {-1, false, L"", 0, L""},
      {0, false, L"", 0, L""},
      {1, true, L"UnReadCountBk1.png", 16, L"1"},
      {7, true, L"UnReadCountBk1.png", 16, L"7"},
      {9, true, L"UnReadCountBk1.png", 16, L"9"},
      {10, true, L"UnReadCountBk2.png", 30, L"10"},
      {42, true, L"UnReadCountBk2.png", 30, L"42"},
      {99, true, L"UnReadCountBk2.png", 30, L"99"},
      {100, true, L"UnReadCountBk2.png", 30, L"99+"},
      {4321, true, L"UnReadCountBk2.png", 30, L"99+"},
  };
  Friends host;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    CListNode* node = host.Add(L"pin" + std::to_wstring(c.count), nullptr, c.count);
    ASSERT_NE(node, nullptr);
    CControlUI* badge = host.Sub(node, L"lbUnReadMsgCount");
    ASSERT_NE(badge, nullptr);
    EXPECT_EQ(badge->IsVisible(), c.visible);
    if (!c.visible) continue;
    EXPECT_STREQ(badge->GetBkImage(), c.image);
    EXPECT_EQ(badge->GetFixedWidth(), c.width);
    EXPECT_STREQ(badge->GetText(), c.text);
  }
  // An existing row's badge follows the count, and goes with the last message.
  CListNode* node = host.Add(L"later");
  host.list->SetUnreadCount(node, 42);
  EXPECT_STREQ(host.Sub(node, L"lbUnReadMsgCount")->GetText(), L"42");
  host.list->SetUnreadCount(node, 0);
  EXPECT_FALSE(host.Sub(node, L"lbUnReadMsgCount")->IsVisible());
}

TEST(ContactLists, NamesRemarksAndTooltips) {
  Friends host;
  struct Case {
    const wchar_t* pin;
    const wchar_t* nickname;
    const wchar_t* remark;
    const wchar_t* title;
    const wchar_t* tip;
  };
  const Case cases[] = {
      {L"waiter01", L"", L"", L"<b>waiter01</b>", L"waiter01"},
      {L"waiter02", L"小王", L"", L"<b>小王</b>", L"waiter02"},
      {L"buyer03", L"李四", L"老客户", L"<b>李四</b>(老客户)", L"buyer03(老客户)"},
  };
  for (const Case& c : cases) {
    FriendListItemInfo item;
    item.pin = c.pin;
    item.nickname = c.nickname;
    item.remark = c.remark;
    CListNode* node = host.list->AddNode(item, nullptr);
    ASSERT_NE(node, nullptr);
    auto* label = static_cast<CLabelUI*>(host.Sub(node, L"nickname"));
    EXPECT_EQ(std::wstring(label->GetText()), c.title);
    EXPECT_EQ(std::wstring(label->GetToolTip()), c.tip);
    EXPECT_TRUE(label->IsShowHtml());
  }

  // A remark changed later is shown after refreshing the row's title.
  CListNode* node = host.list->GetRoot()->children()[0];
  node->data().text3 = L"同事";
  host.list->UpdateNodeTitle(node->row());
  EXPECT_STREQ(host.Sub(node, L"nickname")->GetText(), L"<b>waiter01</b>(同事)");
  EXPECT_STREQ(host.Sub(node, L"nickname")->GetToolTip(), L"waiter01(同事)");

  // Names from outside print as typed, never as mark-up.
  FriendListItemInfo hostile;
  hostile.pin = L"x";
  hostile.nickname = L"<i c:/etc/passwd>{b}boss";
  hostile.description = L"<b>hi</b>";
  CListNode* odd = host.list->AddNode(hostile, nullptr);
  const std::wstring title = host.Text(odd, L"nickname");
  EXPECT_EQ(Printed(title), L"<i c:/etc/passwd>{b}boss");
  for (const THtmlItem& run : ParseShowHtml(title.c_str()).items) EXPECT_NE(run.kind, THtmlItem::Image);
  EXPECT_EQ(Printed(host.Text(odd, L"description")), L"<b>hi</b>");
}

TEST(ContactLists, FoldersHeadsAndRowHeights) {
  Friends host;
  FriendListItemInfo folder;
  folder.folder = true;
  folder.pin = L"常用联系人";
  folder.unread = -1;
  CListNode* group = host.list->AddNode(folder, nullptr);
  ASSERT_NE(group, nullptr);
  EXPECT_STREQ(host.Sub(group, L"nickname")->GetText(), L"<i list_friend_u.png><x 10>常用联系人");
  EXPECT_FALSE(host.Sub(group, L"logo_container")->IsVisible());
  EXPECT_FALSE(host.Sub(group, L"lbUnReadMsgCount")->IsVisible());
  EXPECT_EQ(group->row()->GetFixedHeight(), 28);

  FriendListItemInfo online;
  online.pin = L"a";
  online.online = true;
  online.typeIcon = L"icon_kw.png";
  CListNode* a = host.list->AddNode(online, group);
  FriendListItemInfo offline;
  offline.pin = L"b";
  CListNode* b = host.list->AddNode(offline, group);
  FriendListItemInfo team;
  team.pin = L"售后小队";
  team.logo = L"grouphead.png";
  CListNode* t = host.list->AddNode(team, nullptr);
  EXPECT_EQ(a->row()->GetFixedHeight(), 46);
  EXPECT_EQ(t->row()->GetFixedHeight(), 28);
  EXPECT_FALSE(a->row()->IsVisible());  // under a collapsed folder
  EXPECT_STREQ(host.Sub(a, L"logo")->GetBkImage(), L"head_male.png");
  EXPECT_STREQ(host.Sub(b, L"logo")->GetBkImage(), L"offlinehead.png");
  EXPECT_STREQ(host.Sub(t, L"logo")->GetBkImage(), L"grouphead.png");
  EXPECT_STREQ(host.Sub(a, L"lbKefuTypeIcon")->GetBkImage(), L"icon_kw.png");
  EXPECT_STREQ(host.Sub(b, L"lbKefuTypeIcon")->GetBkImage(), L"");
  EXPECT_EQ(host.Sub(a, L"logo")->GetTag(), reinterpret_cast<UINT_PTR>(a->row()));

  host.list->SetChildVisible(group, true);
  EXPECT_STREQ(host.Sub(group, L"nickname")->GetText(), L"<i list_friend_d.png><x 10>常用联系人");
  EXPECT_TRUE(a->row()->IsVisible());
  host.list->SetNodeOnline(a, false);
  host.list->SetNodeOnline(b, true);
  EXPECT_STREQ(host.Sub(a, L"logo")->GetBkImage(), L"offlinehead.png");
  EXPECT_STREQ(host.Sub(b, L"logo")->GetBkImage(), L"head_male.png");

  // An empty folder shows no arrow.
  folder.pin = L"空分组";
  folder.empty = true;
  CListNode* empty = host.list->AddNode(folder, nullptr);
  EXPECT_STREQ(host.Sub(empty, L"nickname")->GetText(), L"空分组");
}

TEST(OrganisationLists, PresenceIcons) {
  struct Case {
    bool male;
    int status;
    int kind;
    const wchar_t* icon;
  };
  const Case cases[] = {
      {true, 0, 0, L"toporgz.png"},   {false, 3, 1, L"secondorgz.png"}, {true, 0, 2, L"Leave.png"},
      {true, 1, 2, L"male_0.png"},    {false, 1, 2, L"female_0.png"},   {true, 2, 2, L"male_1.png"},
      {false, 2, 2, L"female_1.png"}, {true, 3, 2, L"male_2.png"},      {false, 3, 2, L"female_2.png"},
      {true, 7, 2, L"Leave.png"},     {false, -1, 2, L"Leave.png"},     {true, 1, 5, L""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PresenceIcon(c.male, c.status, c.kind), c.icon) << c.male << " " << c.status << " " << c.kind;
}

TEST(OrganisationLists, MemberTitlesAdministratorsAndStaff) {
  Orgs host;
  EXPECT_EQ(host.list->GetRoot()->data().num7, -1);
  OrgListItemInfo dept;
  dept.folder = true;
  dept.kind = 0;
  dept.number7 = 12;
  dept.id = L"客服部";
  CListNode* d = host.list->AddNode(dept, nullptr);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(host.Sub(d, L"nickname")->GetText(), L"<i list_icon_a.png><x 5><i toporgz.png><x 5>客服部");
  EXPECT_EQ(d->row()->GetFixedHeight(), 26);
  // The indentation moves the content: the row itself spans the list.
  auto indent = [](CListNode* node) { return node->row()->GetPadding().left + node->row()->GetInset().left; };
  EXPECT_EQ(indent(d), 10);
  EXPECT_EQ(d->row()->GetPadding().left, 0);

  struct Case {
    contactstest::OrgMember member;
    const wchar_t* title;
  };
  const Case cases[] = {
      {{L"w1", L"小王", 1, true, false, L"waiter", L"售前"}, L"<x 5><i male_0.png><x 5>小王售前"},
      {{L"w2", L"小李", 2, false, true, L"waiter", L"售后"}, L"<x 5><i female_1.png><x 5>小李[管理员]售后"},
      {{L"s3", L"老张", 3, true, true, L"staff", L"运营"}, L"<x 5><i male_2.png><x 5>老张[管理员]"},
      {{L"s4", L"", 7, true, false, L"staff", L""}, L"<x 5><i Leave.png><x 5>s4"},
  };
  for (const Case& c : cases) {
    CListNode* node = host.list->AddNode(c.member.Item(), d);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(host.Text(node, L"nickname"), c.title) << c.member.id;
    EXPECT_EQ(indent(node), 20);
    EXPECT_FALSE(node->row()->IsVisible());
  }

  // Presence changes rebuild the title without the folder label; a suffix
  // follows the department's title while it loads.
  CListNode* first = d->children()[0];
  first->data().num1 = 3;
  host.list->UpdateMemberNodeTitle(first);
  EXPECT_EQ(host.Text(first, L"nickname"), L"<x 5><i male_2.png><x 5>小王售前");
  host.list->UpdateNodeTitle(d, L"加载中...");
  EXPECT_EQ(host.Text(d, L"nickname"), L"<i list_icon_a.png><x 5><i toporgz.png><x 5>客服部加载中...");
  host.list->SetChildVisible(d, true);
  EXPECT_EQ(host.Text(d, L"nickname"), L"<i list_icon_b.png><x 5><i toporgz.png><x 5>客服部");
  EXPECT_TRUE(first->row()->IsVisible());

  host.list->RemoveAll();
  EXPECT_EQ(host.list->GetRoot()->data().num7, -1);
  EXPECT_EQ(host.list->GetCount(), 0);
}

TEST(OrganisationLists, SearchListShowsNameAndAccount) {
  SkinPath skin;
  CPaintManagerUI pm;
  auto* list = new CKWSearchPanelUI(&pm);
  pm.AttachDialog(list);
  OrgListItemInfo named;
  named.kind = 2;
  named.status = 1;
  named.male = true;
  named.id = L"waiter07";
  named.name = L"小七";
  OrgListItemInfo bare = named;
  bare.id = L"waiter08";
  bare.name.clear();
  CListNode* a = list->AddNode(named, nullptr);
  CListNode* b = list->AddNode(bare, nullptr);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->data().text6, L"小七(waiter07)");
  EXPECT_EQ(b->data().text6, L"waiter08");
  EXPECT_EQ(list->GetRoot()->data().num7, -1);
  list->UpdateLoadingTitle(a);
  EXPECT_STREQ(pm.FindSubControlByName(a->row(), L"nickname")->GetText(), L"<x 5><i male_0.png><x 5>小七(waiter07)加载中...");
}
