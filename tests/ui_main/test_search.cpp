// The main window's contact search: the local search of type-3 accounts with
// its order, the empty result and the keys that wrap around the rows, the
// server search sent once after a burst of keys, as the chat-server role on
// 127.0.0.61 receives it, and a shop opened from the server's answer.
#include <gtest/gtest.h>

#include <algorithm>

#include "SearchPanelView.h"
#include "TrayFrame.h"
#include "model/LoginMessages.h"
#include "model/NoticeMessages.h"
#include "ui/main/OrgsUI.h"
#include "tests/net/test_send_support.h"

using namespace Trostel;
using trostel_test::UiHarness;
using traytest::TrayFrame;

namespace {

const std::string kServer = "127.0.0.61";

COrgUserEntry User(const wchar_t* pin, const wchar_t* nickname, int state = 1) {
  COrgUserEntry user;
  user.pin = pin;
  user.nickname = nickname;
  user.state = state;
  return user;
}

// The server's answer to "kefu": a waiter, a colleague and the given shops.
CSearchResult ServerAnswer(const std::vector<std::pair<const char*, int>>& shops) {
  CSearchResult result;
  result.code = 0;
  CSearchWaiter waiter;
  waiter.userName = "kefu01";
  waiter.nickName = "客服一号";
  result.waiters.push_back(waiter);
  CSearchStaff staff;
  staff.erp = "staff.kf";
  staff.name = "运营";
  result.staffs.push_back(staff);
  for (const auto& [name, id] : shops) {
    CSearchVender shop;
    shop.name = name;
    shop.venderId = id;
    result.venders.push_back(shop);
  }
  return result;
}

class Search : public ::testing::Test {
 protected:
  void Open(int accountType) {
    CDataCenter::Instance().accountType = accountType;
    frame = traytest::OpenFrame(ui);
    ASSERT_NE(frame, nullptr);
    pm = &frame->GetPaintManager();
    ASSERT_TRUE(ui.Click(pm, L"search_tip"));
    ui.RunUntilIdle();
  }
  void TearDown() override { traytest::CloseFrame(ui); }

  // Types `text` as the new content of the box and releases the last key.
  void TypeText(const std::wstring& text) {
    ui.Run([&] { frame->Find(L"search_edit")->SetText(L""); });
    ASSERT_TRUE(ui.Type(pm, L"search_edit", text));
    ui.PressKey(pm, 'A');
  }
  std::vector<std::wstring> Results() {
    return ui.Get<std::vector<std::wstring>>([&] { return frame->SearchResultIds(); });
  }
  int Index() { return ui.Get<int>([&] { return frame->SearchIndex(); }); }
  bool Shown(LPCTSTR name) { return ui.Get<bool>([&] { return frame->Find(name)->IsVisible(); }); }

  CKWSearchPanelUI* Panel() { return dynamic_cast<CKWSearchPanelUI*>(frame->Find(L"SearchPanel")); }
  // The panel's rows in list order: account or caption, title, shown.
  struct RowView {
    std::wstring id;
    std::wstring title;
    bool shown;
  };
  std::vector<RowView> Rows() {
    return ui.Get<std::vector<RowView>>([&] {
      std::vector<RowView> rows;
      CKWSearchPanelUI* panel = Panel();
      for (int i = 0; i < panel->GetCount(); ++i) {
        CControlUI* row = panel->GetItemAt(i);
        auto* node = row->GetInterface(L"ListItem") ? reinterpret_cast<CListNode*>(row->GetTag()) : nullptr;
        if (!node) continue;
        CControlUI* title = pm->FindSubControlByName(row, L"nickname");
        rows.push_back({node->data().text1, title ? title->GetText().str() : L"", row->IsVisible()});
      }
      return rows;
    });
  }
  // The account or caption of the row the panel shows selected.
  std::wstring SelectedId() {
    return ui.Get<std::wstring>([&] {
      CControlUI* row = Panel()->GetItemAt(Panel()->GetCurSel());
      auto* node = row ? reinterpret_cast<CListNode*>(row->GetTag()) : nullptr;
      return node ? node->data().text1 : L"(none)";
    });
  }
  std::wstring TitleOf(const std::wstring& id) {
    for (const RowView& row : Rows())
      if (row.id == id) return row.title;
    return L"(no row)";
  }
  // Connects the network layer to the chat-server role, logged in.
  void ConnectToChatServer(testsupport::ChildProcess& server) {
    ASSERT_TRUE(nettest::StartChatServer(server, kServer, nullptr));
    CNetLayerInterface& layer = CNetLayerInterface::Instance();
    ASSERT_TRUE(sendtest::Connect(layer, recorder, kServer));
    layer.SetPin("waiter.01");
    layer.SetSid("sid-0001");
    EnterCriticalSection(&layer.loggedOutLock);
    layer.loggedOut = false;
    LeaveCriticalSection(&layer.loggedOutLock);
  }

  nettest::Recorder recorder;
  // Real time: a scaled clock would stretch the test's own steps between the
  // keys past the pause.
  UiHarness ui{1.0};
  TrayFrame* frame = nullptr;
  CPaintManagerUI* pm = nullptr;
};

TEST_F(Search, LocalSearchPutsPrefixMatchesFirstAndWrapsWithTheKeys) {
  traytest::Environment();
  CDataCenter::Instance().SetUserMap({
      {"azhu", User(L"azhu", L"阿朱")},
      {"wang", User(L"wang", L"Zhang Wei")},
      {"waiter.01", User(L"waiter.01", L"zhself")},  // the own account is never a result
      {"zhao.li", User(L"zhao.li", L"赵丽")},
      {"zz", User(L"zz", L"Liu")},
  });
  Open(3);
  TypeText(L"zh");
  EXPECT_TRUE(Shown(L"SearchLayout"));
  EXPECT_FALSE(Shown(L"MainLayout"));
  EXPECT_TRUE(Results().empty());  // not before the typing pauses
  ui.AdvanceClock(450);
  ASSERT_TRUE(ui.WaitFor([&] { return !frame->SearchResultIds().empty(); }));
  EXPECT_EQ(Results(), (std::vector<std::wstring>{L"wang", L"zhao.li", L"azhu"}));
  EXPECT_EQ(Index(), 0);
  EXPECT_FALSE(Shown(L"searchEmpty"));

  // Up from the first row goes to the last, Down from the last to the first.
  ui.PressKey(pm, VK_UP);
  EXPECT_EQ(Index(), 2);
  ui.PressKey(pm, VK_DOWN);
  EXPECT_EQ(Index(), 0);
  ui.PressKey(pm, VK_DOWN);
  EXPECT_EQ(Index(), 1);

  // A longer text keeps the order of those still found.
  TypeText(L"zha");
  ui.AdvanceClock(450);
  ASSERT_TRUE(ui.WaitFor([&] { return frame->SearchResultIds().size() == 2; }));
  EXPECT_EQ(Results(), (std::vector<std::wstring>{L"wang", L"zhao.li"}));
  EXPECT_EQ(Index(), 0);

  TypeText(L"nobody");
  ui.AdvanceClock(450);
  ASSERT_TRUE(ui.WaitFor([&] { return frame->SearchResultIds().empty(); }));
  EXPECT_TRUE(Shown(L"searchEmpty"));

  // An emptied box brings the tabs back at once.
  ui.Run([&] { frame->Find(L"search_edit")->SetText(L""); });
  ui.PressKey(pm, VK_BACK);
  EXPECT_FALSE(Shown(L"SearchLayout"));
  EXPECT_TRUE(Shown(L"MainLayout"));
  EXPECT_FALSE(Shown(L"searchEmpty"));

  ASSERT_TRUE(ui.Click(pm, L"btnCloseSearch"));
  EXPECT_TRUE(Shown(L"search_tip"));
  EXPECT_FALSE(Shown(L"search_edit"));
  EXPECT_EQ(ui.Get<std::wstring>([&] { return frame->Find(L"search_tip")->GetText().str(); }), L"输入关键字搜索联系人");
}

TEST_F(Search, ABurstOfKeysSendsOneRequestAfterTheLastKey) {
  testsupport::ChildProcess server;
  ASSERT_NO_FATAL_FAILURE(ConnectToChatServer(server));
  CNetLayerInterface& layer = CNetLayerInterface::Instance();
  Open(1);
  std::vector<Json::Value> sent = sendtest::Sent(layer, kServer, [&] {
    std::wstring text;
    for (wchar_t c : std::wstring(L"kefu")) {
      text += c;
      TypeText(text);
      ui.AdvanceClock(100);  // faster than the pause
    }
    ui.AdvanceClock(1500);
  });
  std::vector<std::string> searches;
  for (const Json::Value& envelope : sent) {
    if (envelope["type"].asString() == "search") searches.push_back(envelope["data"].asString());
  }
  EXPECT_EQ(searches, (std::vector<std::string>{"kefu"}));

  // The answer fills the panel: people first, then the shops under a heading.
  CSearchResult result = ServerAnswer({{"Kefu旗舰店", 77}});
  ui.Run([&] { SendMessageW(frame->GetHWND(), WM_SEARCH_RESULT, 1, reinterpret_cast<LPARAM>(&result)); });
  EXPECT_EQ(Results(), (std::vector<std::wstring>{L"kefu01", L"staff.kf", L"店铺", L"Kefu旗舰店"}));
  EXPECT_EQ(Index(), 0);

  layer.ReplaceConnection(nullptr);
}

using searchview::Expected;

class LongSearch : public Search {
 protected:
  void SetUp() override {
    traytest::Environment();
    searchview::FillLongDirectory();
    Open(3);
  }
  void SearchFor(const std::wstring& text, size_t hits) {
    TypeText(text);
    ui.AdvanceClock(450);
    ASSERT_TRUE(ui.WaitFor([&] { return frame->SearchText() == text && frame->SearchResultIds().size() == hits; }));
    ui.RunUntilIdle();
  }
  // The view of the list: its rectangle, scroll position and range.
  RECT View() { return ui.Get<RECT>([&] { return Panel()->GetList()->GetPos(); }); }
  SIZE ScrollPos() { return ui.Get<SIZE>([&] { return Panel()->GetScrollPos(); }); }
  SIZE ScrollRange() { return ui.Get<SIZE>([&] { return Panel()->GetScrollRange(); }); }
  std::vector<std::wstring> InView() {
    return ui.Get<std::vector<std::wstring>>([&] { return searchview::InView(Panel()); });
  }
  // Whether `ids` is a run of `expected`, in its order, with nothing left out.
  static ::testing::AssertionResult RunOf(const std::vector<std::wstring>& ids,
                                          const std::vector<std::wstring>& expected) {
    if (ids.empty()) return ::testing::AssertionFailure() << "no rows";
    const auto at = std::find(expected.begin(), expected.end(), ids.front());
    if (at == expected.end() || expected.end() - at < static_cast<long>(ids.size()) ||
        !std::equal(ids.begin(), ids.end(), at))
      return ::testing::AssertionFailure() << "not a run of the hits, from " << std::string(ids.front().begin(), ids.front().end());
    return ::testing::AssertionSuccess();
  }
  std::vector<std::wstring> RowIds() {
    std::vector<std::wstring> ids;
    for (const RowView& row : Rows()) ids.push_back(row.id);
    return ids;
  }
};

TEST_F(LongSearch, TheScrollBarCoversEveryHitAndTheEndShowsTheLastOnes) {
  ASSERT_NO_FATAL_FAILURE(SearchFor(L"p", 300));
  const std::vector<std::wstring> expected = Expected("p");
  EXPECT_EQ(Results(), expected);
  const RECT view = View();
  const LONG viewHeight = view.bottom - view.top;
  ASSERT_GT(viewHeight, 26 * 5);
  EXPECT_EQ(ScrollRange().cy + viewHeight, 300 * 26);
  const long fit = (viewHeight - 13 + 25) / 26;  // rows whose middle lies in the view
  EXPECT_EQ(InView(), std::vector<std::wstring>(expected.begin(), expected.begin() + fit));

  // Dragging the bar to its end, as the scroll bar does it.
  ui.Run([&] { Panel()->SetScrollPos({0, Panel()->GetScrollRange().cy}); });
  ui.RunUntilIdle();
  EXPECT_EQ(ScrollRange().cy + viewHeight, 300 * 26);
  EXPECT_EQ(ScrollPos().cy, ScrollRange().cy);
  const std::vector<std::wstring> seen = InView();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), expected.back());
  EXPECT_TRUE(RunOf(seen, expected));
  EXPECT_TRUE(RunOf(RowIds(), expected));
  EXPECT_NE(TitleOf(expected.back()).find(L"(" + expected.back() + L")"), std::wstring::npos);

  // Back at the top, the first hit, whose row was built again, still shows
  // as the selection.
  ui.Run([&] { Panel()->SetScrollPos({0, 0}); });
  ui.RunUntilIdle();
  EXPECT_EQ(Index(), 0);
  EXPECT_EQ(SelectedId(), expected.front());

  // Back to the middle and line by line up and down from there: the rows
  // shown follow on from each other all the way.
  ui.Run([&] { Panel()->SetScrollPos({0, Panel()->GetScrollRange().cy / 2}); });
  ui.RunUntilIdle();
  EXPECT_TRUE(RunOf(InView(), expected));
  // And the list comes to rest: no rows asked for over and over.
  EXPECT_EQ(HIWORD(ui.Get<DWORD>([] { return GetQueueStatus(QS_POSTMESSAGE | QS_PAINT | QS_SENDMESSAGE); })), 0);
  for (bool up : {true, false}) {
    for (int step = 0; step < 12; ++step) {
      ui.Run([&] {
        for (int line = 0; line < 5; ++line) up ? Panel()->GetList()->LineUp() : Panel()->GetList()->LineDown();
      });
      ui.RunUntilIdle();
      ASSERT_TRUE(RunOf(InView(), expected)) << (up ? "up " : "down ") << step;
    }
  }
  EXPECT_TRUE(RunOf(RowIds(), expected));
  EXPECT_EQ(ScrollRange().cy + viewHeight, 300 * 26);
}

TEST_F(LongSearch, UpFromTheFirstHitSelectsTheLastAndBringsItIntoView) {
  ASSERT_NO_FATAL_FAILURE(SearchFor(L"p", 300));
  const std::vector<std::wstring> expected = Expected("p");
  ui.PressKey(pm, VK_UP);
  EXPECT_EQ(Index(), 299);
  ui.RunUntilIdle();
  EXPECT_EQ(SelectedId(), expected.back());
  const std::vector<std::wstring> seen = InView();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), expected.back());
  EXPECT_TRUE(RunOf(seen, expected));
  ui.PressKey(pm, VK_DOWN);
  EXPECT_EQ(Index(), 0);
  ui.RunUntilIdle();
  EXPECT_EQ(InView().front(), expected.front());
  EXPECT_TRUE(RunOf(RowIds(), expected));
  // Up from the first row and back up the list from the end, a row at a
  // time: the one selected is the one shown selected.
  ui.PressKey(pm, VK_UP);
  for (int step = 0; step < 30; ++step) ui.PressKey(pm, VK_UP);
  ui.RunUntilIdle();
  EXPECT_EQ(Index(), 269);
  EXPECT_EQ(SelectedId(), expected[269]);
  EXPECT_EQ(InView().front(), expected[269]);
  EXPECT_TRUE(RunOf(InView(), expected));
}

TEST_F(LongSearch, ANewSearchReplacesTheRowsAndANarrowerOneKeepsTheirOrder) {
  ASSERT_NO_FATAL_FAILURE(SearchFor(L"p1", 100));
  ASSERT_NO_FATAL_FAILURE(SearchFor(L"p2", 100));
  const std::vector<std::wstring> second = Expected("p2");
  EXPECT_EQ(Results(), second);
  ui.Run([&] { Panel()->SetScrollPos({0, Panel()->GetScrollRange().cy}); });
  ui.RunUntilIdle();
  EXPECT_TRUE(RunOf(RowIds(), second));  // nothing left of the first search
  EXPECT_EQ(InView().back(), second.back());
  EXPECT_EQ(ScrollRange().cy + View().bottom - View().top, 100 * 26);

  // Narrowing to people far down the list, whose rows were never shown.
  ASSERT_NO_FATAL_FAILURE(SearchFor(L"p", 300));
  ASSERT_NO_FATAL_FAILURE(SearchFor(L"p29", 10));
  const std::vector<std::wstring> narrow = Expected("p29");
  EXPECT_EQ(Results(), narrow);
  EXPECT_EQ(RowIds(), narrow);
  EXPECT_EQ(InView(), narrow);
  EXPECT_EQ(ScrollRange().cy, 0);
  EXPECT_EQ(Index(), 0);
  ui.PressKey(pm, VK_UP);
  EXPECT_EQ(Index(), 9);
  EXPECT_EQ(SelectedId(), narrow.back());

  // Narrowed from a long list down to nothing: an empty panel that does not
  // scroll.
  ASSERT_NO_FATAL_FAILURE(SearchFor(L"p", 300));
  ASSERT_NO_FATAL_FAILURE(SearchFor(L"px", 0));
  EXPECT_TRUE(Shown(L"searchEmpty"));
  EXPECT_TRUE(RowIds().empty());
  EXPECT_EQ(ScrollRange().cy, 0);
}

// The data centre hands an answer over as the main window's message, the
// record in lParam, synchronously.
template <class Record>
void Deliver(UiHarness& ui, TrayFrame* frame, UINT message, Record& record) {
  ui.Run([&] { SendMessageW(frame->GetHWND(), message, 1, reinterpret_cast<LPARAM>(&record)); });
}

CInit_Data Group(int id, const char* name, std::vector<std::pair<const char*, int>> members = {}) {
  CInit_Data group;
  group.groupid = id;
  group.groupname = name;
  for (const auto& member : members) {
    CUser user;
    user.pin = member.first;
    user.nickname = std::string(member.first) + "昵称";
    user.presence = member.second;
    group.users.push_back(user);
  }
  return group;
}

TEST_F(Search, AShopOpensWithItsGroupsAndWaitersFromTheServersAnswer) {
  testsupport::ChildProcess server;
  ASSERT_NO_FATAL_FAILURE(ConnectToChatServer(server));
  CNetLayerInterface& layer = CNetLayerInterface::Instance();
  Open(1);
  TypeText(L"kefu");
  CSearchResult result = ServerAnswer({{"Kefu旗舰店", 77}, {"Kefu专营店", 78}});
  Deliver(ui, frame, WM_SEARCH_RESULT, result);
  ASSERT_EQ(Results(), (std::vector<std::wstring>{L"kefu01", L"staff.kf", L"店铺", L"Kefu旗舰店", L"Kefu专营店"}));

  // A click on a shop asks the server for its groups and shows it loading.
  auto clickRow = [&](const std::wstring& id) {
    ui.Run([&] {
      CKWSearchPanelUI* panel = Panel();
      for (int i = 0; i < panel->GetCount(); ++i) {
        CControlUI* row = panel->GetItemAt(i);
        auto* node = reinterpret_cast<CListNode*>(row->GetTag());
        if (row->GetInterface(L"ListItem") && node && node->data().text1 == id) pm->SendNotify(row, L"itemclick");
      }
    });
  };
  // The heading starts closed; a click opens it and asks nothing.
  clickRow(L"店铺");
  std::vector<Json::Value> sent = sendtest::Sent(layer, kServer, [&] {
    clickRow(L"Kefu旗舰店");
    clickRow(L"Kefu专营店");
  });
  std::vector<std::pair<std::string, int>> asked;
  for (const Json::Value& envelope : sent) {
    if (envelope["type"].asString() != "search_group") continue;
    EXPECT_EQ(envelope["data"]["groupType"].asString(), "waiter");
    asked.emplace_back(envelope["data"]["groupname"].asString(), envelope["data"]["groupid"].asInt());
  }
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{{"Kefu旗舰店", 77}, {"Kefu专营店", 78}}));
  EXPECT_NE(TitleOf(L"Kefu旗舰店").find(L"加载中..."), std::wstring::npos);

  // The filled answer: the shop opens, a folder per group (closed, its
  // members hidden) and a row per waiter of the shop itself; a group unknown
  // to the panel is passed over.
  CUserGroup answer;
  CInit_Data shop = Group(77, "Kefu旗舰店", {{"kefu.a", 1}});
  shop.group.push_back(Group(501, "售前", {{"kefu.b", 2}}));
  answer.items.push_back(shop);
  answer.items.push_back(Group(999, "别家", {{"other.c", 1}}));
  Deliver(ui, frame, WM_SEARCH_GROUP_RESULT, answer);
  EXPECT_EQ(Results(), (std::vector<std::wstring>{L"kefu01", L"staff.kf", L"店铺", L"Kefu旗舰店", L"售前", L"kefu.b",
                                                  L"kefu.a", L"Kefu专营店"}));
  std::vector<std::pair<std::wstring, bool>> shown;
  for (const RowView& row : Rows()) shown.emplace_back(row.id, row.shown);
  EXPECT_EQ(shown, (std::vector<std::pair<std::wstring, bool>>{{L"kefu01", true},
                                                                {L"staff.kf", true},
                                                                {L"店铺", true},
                                                                {L"Kefu旗舰店", true},
                                                                {L"售前", true},
                                                                {L"kefu.b", false},
                                                                {L"kefu.a", true},
                                                                {L"Kefu专营店", true}}));
  const std::wstring opened = TitleOf(L"Kefu旗舰店");
  EXPECT_EQ(opened.find(L"加载中..."), std::wstring::npos);
  EXPECT_EQ(opened.rfind(L"<i list_icon_b.png>", 0), 0u) << std::string(opened.begin(), opened.end());
  EXPECT_EQ(TitleOf(L"售前").rfind(L"<i list_icon_a.png>", 0), 0u);
  EXPECT_NE(TitleOf(L"kefu.a").find(L"<i male_0.png>"), std::wstring::npos);
  EXPECT_NE(TitleOf(L"kefu.a").find(L"kefu.a昵称(kefu.a)"), std::wstring::npos);

  // The keys walk the rows as shown: Up from the first reaches the last shop,
  // once more the shop's waiter, and Enter would open the row selected.
  ui.PressKey(pm, VK_UP);
  EXPECT_EQ(SelectedId(), L"Kefu专营店");
  ui.PressKey(pm, VK_UP);
  EXPECT_EQ(Index(), 6);
  EXPECT_EQ(SelectedId(), L"kefu.a");

  // Status answers reach the people the search found, not a shop's waiters.
  CSearchStatusResult states;
  states.waiterStates = {{"kefu01", 3}, {"kefu.a", 3}};
  Deliver(ui, frame, WM_SEARCH_STATUS_RESULT, states);
  EXPECT_NE(TitleOf(L"kefu01").find(L"<i male_2.png>"), std::wstring::npos);
  EXPECT_NE(TitleOf(L"kefu.a").find(L"<i male_0.png>"), std::wstring::npos);

  // The empty answer: the shop stays closed, gains no rows and no longer
  // reads as loading.
  CUserGroup none;
  none.items.push_back(Group(78, "Kefu专营店"));
  Deliver(ui, frame, WM_SEARCH_GROUP_RESULT, none);
  EXPECT_EQ(Results().size(), 8u);
  const std::wstring empty = TitleOf(L"Kefu专营店");
  EXPECT_EQ(empty.find(L"加载中..."), std::wstring::npos);
  EXPECT_EQ(empty.rfind(L"<i list_icon_a.png>", 0), 0u);

  layer.ReplaceConnection(nullptr);
}

}  // namespace
