// The organisation tab behind a real session: the data centre logs in to the
// chat-server role on 127.0.0.65 (127.0.0.66 is the server list's dead
// entry), the server's member list fills the tree and its presence pushes
// change exactly the rows of that colleague. Runs in a fresh copy of this
// program, since the network layer is a process-wide singleton.
#include "../net/test_session_fixture.h"

#include "ContactsFixture.h"
#include "datacenter/DataCenter.h"
#include "localdb/Organization.h"

using namespace sessiontest;

namespace {

class ContactsSession : public SessionTest {
 protected:
  static void SetUpTestSuite() {
    sessionAddress = "127.0.0.65";
    spareHost = "127.0.0.66";
    SessionTest::SetUpTestSuite();
  }
  void Push(const std::string& type, const std::string& data) {
    Json::Value command;
    command["cmd"] = "push";
    command["data"] = R"({"msg_id":"e-)" + type + R"(","type":")" + type +
                      R"(","from":"","to":"waiter001","sid":"x","datetime":"","data":)" + data + "}\n";
    Control(address(), JsonRule::Write(command));
  }
};

}  // namespace

TEST_F(ContactsSession, MemberListsAndPresenceFromTheServerUpdateTheirRows) {
  if (!InCopy()) return;
  setenv("VANTREL_PROTECT_KEY_FILE", dir->file("protect.key").c_str(), 1);
  CDataCenter& dc = CDataCenter::Instance();
  layer().listener = &dc;
  contactstest::RecordingWindows windows;
  SetClientWindows(&windows);
  Trostel::CPaintManagerUI::SetInstancePath(
      platform::Utf8ToWide(contactstest::SourceRoot().string() + "/").c_str());
  trostel_test::UiHarness ui{1.0};
  MainFrame* frame = ui.Get<MainFrame*>([] {
    auto* window = new MainFrame;
    window->Create(nullptr, L"Kwellan在线客服", WS_POPUP | WS_VISIBLE, 0, 0, 0, 290, 696);
    return window;
  });
  Trostel::CPaintManagerUI* pm = ui.WaitForWindow(L"KWGuiWindow");
  ASSERT_NE(pm, nullptr);
  dc.SetMainWindow(frame->GetHWND());
  dc.RegisterWindow(WID_MAIN, frame->GetHWND());

  HANDLE thread = reinterpret_cast<HANDLE>(
      dc.Login(Utf8ToWide(kVersion), frame->GetHWND(), Utf8ToWide(kAccount), Utf8ToWide(kPassword), true, 1));
  ASSERT_NE(nullptr, thread);
  CloseHandle(thread);
  ASSERT_TRUE(WaitUntil([&] { return dc.loggedIn.load(); })) << JsonRule::Write(State(address()));

  Push("user_group", R"([{"groupid":5,"groupname":"客服部","users":[)"
                     R"({"id":1,"pin":"waiter001","nickname":"me"},)"
                     R"({"id":2,"pin":"colleague01","nickname":"同事一"},)"
                     R"({"id":3,"pin":"colleague02","nickname":"同事二"}]}])");
  ASSERT_TRUE(WaitUntil([&] {
    COrgGroupRecord group;
    return dc.GetOrgById(5, group);
  }));
  // What the window core does for DCN_ORG_CHANGED: the root, then the click.
  ui.Run([&] { frame->FillDepartment(nullptr, false); });
  ui.Run([&] {
    CNodeListUI* org = frame->ContactList(L"organization");
    ASSERT_EQ(org->GetRoot()->num_children(), 1);
    frame->FillDepartment(org->GetRoot()->children()[0], true);
  });
  auto row = [&](const std::wstring& pin) {
    return ui.Get<CListNode*>([&]() -> CListNode* {
      auto* list = dynamic_cast<Trostel::CListUI*>(pm->FindControl(L"organization"));
      for (int i = 0; i < list->GetCount(); ++i) {
        auto* node = reinterpret_cast<CListNode*>(list->GetItemAt(i)->GetTag());
        if (node->data().text1 == pin) return node;
      }
      return nullptr;
    });
  };
  CListNode* one = row(L"colleague01");
  CListNode* two = row(L"colleague02");
  ASSERT_TRUE(one && two);
  auto title = [&](CListNode* node) {
    return ui.Get<std::wstring>([&] {
      return std::wstring(pm->FindSubControlByName(node->row(), L"nickname")->GetText().GetData());
    });
  };
  EXPECT_NE(title(one).find(L"Leave.png"), std::wstring::npos) << platform::WideToUtf8(title(one));
  EXPECT_NE(title(one).find(L"同事一"), std::wstring::npos);

  Push("presence_waiter_user", R"({"colleague01":"1|5:忙碌"})");
  ASSERT_TRUE(ui.WaitFor([&] { return one->data().num1 == 1; }, 10000));
  EXPECT_NE(title(one).find(L"_0.png"), std::wstring::npos) << platform::WideToUtf8(title(one));
  EXPECT_NE(title(one).find(L"忙碌"), std::wstring::npos) << platform::WideToUtf8(title(one));
  EXPECT_EQ(two->data().num1, 0);
  EXPECT_NE(title(two).find(L"Leave.png"), std::wstring::npos);

  Push("presence_waiter_user", R"({"colleague01":"0|5:"})");
  ASSERT_TRUE(ui.WaitFor([&] { return one->data().num1 == 0; }, 10000));
  EXPECT_NE(title(one).find(L"Leave.png"), std::wstring::npos);
  EXPECT_EQ(title(one).find(L"忙碌"), std::wstring::npos);

  ui.DestroyAllWindows();
  SetClientWindows(nullptr);
}
