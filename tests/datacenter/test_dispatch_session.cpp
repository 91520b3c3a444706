// The data centre behind a real session: a login through the data centre
// against the chat-server and chat_http roles on 127.0.0.35 (127.0.0.36 is
// the server list's dead entry), then what the server sends reaches the
// stores and the recording windows, in order. Runs in a fresh copy of this
// program, since the network layer is a process-wide singleton.
#include "test_session_fixture.h"

#include "RecordingWindows.h"
#include "app/LocalFileManage.h"
#include "datacenter/DataCenter.h"
#include "localdb/DiscussGroupInfoDAL.h"
#include "localdb/Organization.h"
#include "localdb/SysMessage.h"

using namespace sessiontest;

namespace {

class DataCenterSession : public SessionTest {
 protected:
  static void SetUpTestSuite() {
    sessionAddress = "127.0.0.35";
    spareHost = "127.0.0.36";
    SessionTest::SetUpTestSuite();
  }

  // Sends one protocol line to the client as the server would.
  void Push(const std::string& line) {
    Json::Value command;
    command["cmd"] = "push";
    command["data"] = line + "\n";
    Control(address(), JsonRule::Write(command));
  }
  static bool Has(RecordingWindows& windows, const std::string& line) {
    return WaitUntil([&] {
      for (const std::string& seen : windows.Lines())
        if (seen == line) return true;
      return false;
    });
  }
};

std::string Line(const std::string& type, const std::string& data) {
  return R"({"msg_id":"e-)" + type + R"(","type":")" + type + R"(","from":"","to":"waiter001","sid":"x","datetime":"","data":)" +
         data + "}";
}

}  // namespace

TEST_F(DataCenterSession, ALoginThroughTheDataCentreStoresAndTellsTheWindows) {
  if (!InCopy()) return;
  setenv("VANTREL_DOCUMENTS", dir->path().c_str(), 1);
  setenv("VANTREL_PROTECT_KEY_FILE", dir->file("protect.key").c_str(), 1);
  RecordingWindows windows({"login", "main", "workbench"});
  windows.SetDescriber([](const RecordingWindows::Entry& e) -> std::string {
    if (e.message == WM_DATACENTER_NOTIFY && e.wParam == DCN_CONVERSATION_MESSAGE)
      return reinterpret_cast<CChat_Msg*>(e.lParam)->json.D;
    if (e.message == WM_DATACENTER_NOTIFY && e.wParam == DCN_SERVER_MESSAGE)
      return reinterpret_cast<const char*>(e.lParam);
    if (e.message == WM_PRESENCE_NOTIFY) return WideStringToUtf8(reinterpret_cast<const wchar_t*>(e.wParam));
    if (e.message == WM_GROUP_CHANGED) return reinterpret_cast<const CDataCenter::GroupChange*>(e.wParam)->gid;
    return "";
  });
  // The layer calls its listener until the process ends.
  CDataCenter& dc = *new CDataCenter;
  dc.SetMainWindow(windows["main"]);
  dc.RegisterWindow(WID_MAIN, windows["main"]);

  HANDLE thread = reinterpret_cast<HANDLE>(
      dc.Login(L"4.5.13240", windows["login"], Utf8ToWide(kAccount), Utf8ToWide(kPassword), true, 1));
  ASSERT_NE(nullptr, thread);
  CloseHandle(thread);
  ASSERT_TRUE(Has(windows, "login:notify:0:0")) << JsonRule::Write(State(address()));
  EXPECT_EQ(dc.accountPin, Utf8ToWide(kAccount));
  EXPECT_TRUE(dc.loggedIn);
  EXPECT_FALSE(dc.sessionId.empty());
  EXPECT_EQ(UserFolderName, Utf8ToWide(kAccount));
  // Connected: the black list and the own card are asked for.
  EXPECT_TRUE(WaitUntil([&] { return CountReceived(address(), "all_black_list") + CountReceived(address(), "black_list") >= 1; }))
      << JsonRule::Write(State(address())["counts"]);

  Push(Line("user_group", R"([{"groupid":5,"groupname":"客服部","users":[{"id":1,"pin":"waiter001","nickname":"me"},{"id":2,"pin":"colleague01","nickname":"同事"}]}])"));
  ASSERT_TRUE(Has(windows, "main:notify:3:-1"));
  COrgGroupRecord group;
  EXPECT_EQ(LocalDAL::COrganization::GetOrgById(5, group), 0);
  EXPECT_EQ(group.GroupName, L"客服部");

  Push(Line("presence_waiter_user", R"({"colleague01":"1|5:忙碌"})"));
  ASSERT_TRUE(Has(windows, "main:presence:ptr:ptr:colleague01"));
  // The main window is told first; the user map follows.
  EXPECT_TRUE(WaitUntil([&] {
    COrgUserEntry colleague;
    return dc.FindDirectoryUser(colleague, "colleague01") && colleague.state == 1 &&
           colleague.statusTexts[5] == L"[忙碌]";
  }));

  dc.RegisterWindow(WID_WORKBENCH, windows["workbench"]);
  Control(address(), R"({"cmd":"customer","text":"第{n}条","from":"cust01","count":1})");
  ASSERT_TRUE(Has(windows, "workbench:notify:4:ptr:第0条")) << ::testing::PrintToString(windows.Lines());

  Control(address(), R"({"cmd":"server_msg","code":20,"text":"系统维护"})");
  ASSERT_TRUE(Has(windows, "main:notify:10:ptr:系统维护"));

  Push(Line("single_notice", R"({"noticeId":77,"title":"公告","createdTime":"2026-01-02 03:04:05"})"));
  ASSERT_TRUE(Has(windows, "main:notify:15:0"));
  CSysMessageRecord newest;
  ASSERT_EQ(LocalDAL::CSysMessage::GetTopMessage(newest), 0);
  EXPECT_EQ(newest.noticeid, 77);

  Push(Line("vender_order_msg", R"({"message_id":"m-1","venderid":"v1","orderId":"1001","content":"新订单",)"
                                R"("handle_pin":"waiter001","time":"2026-12-17 09:00:00","type":1})"));
  ASSERT_TRUE(Has(windows, "main:notify:16:0"));
  COrderMessageRecord order;
  ASSERT_EQ(LocalDAL::CSysMessage::GetTopOrderMsg(order), 0);
  EXPECT_EQ(order.orderId, L"1001");
  EXPECT_EQ(order.content, L"新订单");

  Push(Line("unified_notice_message", R"({"title":"价格通知","content":"内容","url":"https://u.test",)"
                                      R"("time":"2026-12-17 10:00:00","source":2,"type":10,"buzid":"b","extend":"42"})"));
  ASSERT_TRUE(Has(windows, "main:notify:24:0"));

  // The reply settings the server holds become the shop welcome.
  Push(Line("setting_reply_list", R"({"resultCode":1,"sayHello":{"enable":true,"message":"欢迎光临"},)"
                                  R"("autoReplyProfile":{"enable":false,"index":0,"msgSequence":[]},)"
                                  R"("preparedReplyProfile":{"groupList":[{"id":7,"name":"常用","msgList":[{"id":70,"message":"您好"}]}]}})"));
  EXPECT_TRUE(WaitUntil([&] {
    bool enabled = false;
    return dc.GetWelcomeText(enabled) == L"欢迎光临" && enabled;
  }));

  // Teams: a created team is stored and announced; a message of a colleague
  // is receipted to the server and opens the team through the main window.
  const std::string aid = R"("aid":"A1","from":"colleague01","to":"waiter001","version":"1.0")";
  Push(R"(#{"id":"t1",)" + aid + R"(,"type":"iq_group_set","body":{"gid":"g-7","name":"周末值班","kind":"discussion_group"}})");
  ASSERT_TRUE(Has(windows, "main:notify:30:0")) << ::testing::PrintToString(windows.Lines());
  std::wstring teamName;
  EXPECT_EQ(LocalDAL::CDiscussGroupInfoDAL::GetGroupNameByGid("g-7", teamName), 0);
  EXPECT_EQ(teamName, L"周末值班");
  Push(R"(#{"id":"t2",)" + aid + R"(,"type":"message_chat","body":{"gid":"g-7","mid":"9","content":"大家好",)"
       R"("datetime":"2026-12-17 10:00:00"}})");
  ASSERT_TRUE(Has(windows, "main:group-changed:ptr:0:g-7")) << ::testing::PrintToString(windows.Lines());
  EXPECT_TRUE(WaitUntil([&] { return CountReceived(address(), "message_read_receipt") == 1; }));

  // Closing: nothing more is told.
  dc.SetClosing();
  const size_t before = windows.Lines().size();
  Control(address(), R"({"cmd":"server_msg","code":21,"text":"late"})");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  windows.Drain();
  EXPECT_EQ(windows.Lines().size(), before);
}
