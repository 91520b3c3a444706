// The main window's contact search: the local search of type-3 accounts with
// its order, the empty result and the keys that wrap around the rows, and
// the server search sent once after a burst of keys, as the chat-server
// role on 127.0.0.61 receives it.
#include <gtest/gtest.h>

#include "TrayFrame.h"
#include "model/NoticeMessages.h"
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
  ASSERT_TRUE(nettest::StartChatServer(server, kServer, nullptr));
  CNetLayerInterface& layer = CNetLayerInterface::Instance();
  nettest::Recorder recorder;
  ASSERT_TRUE(sendtest::Connect(layer, recorder, kServer));
  layer.SetPin("waiter.01");
  layer.SetSid("sid-0001");
  EnterCriticalSection(&layer.loggedOutLock);
  layer.loggedOut = false;
  LeaveCriticalSection(&layer.loggedOutLock);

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
  CSearchVender shop;
  shop.name = "Kefu旗舰店";
  shop.venderId = 77;
  result.venders.push_back(shop);
  ui.Run([&] { SendMessageW(frame->GetHWND(), WM_SEARCH_RESULT, 1, reinterpret_cast<LPARAM>(&result)); });
  EXPECT_EQ(Results(), (std::vector<std::wstring>{L"kefu01", L"staff.kf", L"店铺", L"Kefu旗舰店"}));
  EXPECT_EQ(Index(), 0);

  layer.ReplaceConnection(nullptr);
}

}  // namespace
