// The data centre object: its window registries, the closing flag, unknown
// notices, and the locks a window handler may meet while the listener sends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "LocalDbTestSupport.h"
#include "RecordingWindows.h"
#include "datacenter/DataCenter.h"
#include "model/ChatMessages.h"
#include "model/LoginMessages.h"
#include "app/StringConvert.h"

using Lines = std::vector<std::string>;

namespace {

// Gives a test one data centre and six named recording windows over the user database fixture.
// Members are destroyed in reverse order, so the windows are gone before the data centre is.
class DataCenterCore : public localdbtest::UserDbTest {
 protected:
  // These names are the keys for windows_["..."] and the first field of a recorded line, as in
  // "team:close:0:0". A test that needs another window has to add its name here.
  DataCenterCore() : windows_({"main", "workbench", "transfer", "chatA", "chatB", "team"}) {}

  CDataCenter dc_;
  RecordingWindows windows_;
};

}  // namespace

TEST_F(DataCenterCore, ChatWindowsAreKeyedByLowerCasePinAndReplacedByANewerWindow) {
  dc_.RegisterChatWindow(windows_["chatA"], L"Colleague01");
  EXPECT_EQ(dc_.FindChatWindow(L"COLLEAGUE01"), windows_["chatA"]);

  // The same pin in another case counts as the same entry, so chatB takes chatA's place instead of
  // standing beside it.
  dc_.RegisterChatWindow(windows_["chatB"], L"colleague01");
  EXPECT_EQ(dc_.FindChatWindow(L"Colleague01"), windows_["chatB"]);
  // The first window's own unregistration must not remove its successor.
  dc_.UnregisterChatWindow(windows_["chatA"], L"COLLEAGUE01");
  // Unregistering compares the handle as well as the pin: chatA named the right pin, but the entry
  // already held chatB, so it stayed.
  EXPECT_EQ(dc_.FindChatWindow(L"colleague01"), windows_["chatB"]);
  dc_.UnregisterChatWindow(windows_["chatB"], L"colleague01");
  EXPECT_EQ(dc_.FindChatWindow(L"colleague01"), nullptr);

  dc_.RegisterWindowByKey(windows_["team"], "gid-1");
  EXPECT_EQ(dc_.FindChatWindowByKey("gid-1"), windows_["team"]);
  EXPECT_EQ(dc_.FindChatWindowByKey("GID-1"), nullptr);  // keys are used as given
  // Unregistering by key takes no handle, so nothing checks which window asks for the removal,
  // unlike with chat pins.
  dc_.UnregisterWindowByKey("gid-1");
  EXPECT_EQ(dc_.FindChatWindowByKey("gid-1"), nullptr);
}

TEST_F(DataCenterCore, OnlyTheTransferDialogIsEverUnregistered) {
  dc_.RegisterWindow(WID_TRANSFER, windows_["transfer"]);
  dc_.RegisterWindow(WID_MAIN, windows_["main"]);
  // The call is accepted but has no effect for the main window, which the next checks show by
  // still finding it registered.
  dc_.UnregisterWindow(WID_MAIN);
  dc_.UnregisterWindow(WID_TRANSFER);
  EXPECT_TRUE(dc_.IsWindowRegistered(WID_MAIN));
  EXPECT_FALSE(dc_.IsWindowRegistered(WID_TRANSFER));
}

TEST_F(DataCenterCore, ANoticeForAWindowNeverRegisteredIsDroppedAndRegistersNothing) {
  CServer_Msg* message = new CServer_Msg;
  // Code 5 is one that a registered main window would be told of, so the silence below comes from
  // the missing registration and not from the code.
  message->code = 5;
  message->msgtext = "hello";
  OwnedNotice notice = MakeNotice(DT_SERVER_MSG, message);
  dc_.OnData(notice.notice);
  // Posted messages arrive later than sent ones. Draining first lets a late one show up, otherwise
  // an empty list would prove nothing.
  windows_.Drain();
  EXPECT_TRUE(windows_.Entries().empty());
  EXPECT_FALSE(dc_.IsWindowRegistered(WID_MAIN));
  // Looking up the missing window must not leave an entry behind, so both the check and the lookup
  // still answer that there is none.
  EXPECT_EQ(dc_.FindWindowById(WID_MAIN), nullptr);
}

TEST_F(DataCenterCore, CloseAllChatWindowsClosesKeyedThenChatWindowsThenTheWorkbench) {
  // The windows are registered in the order workbench, chat, team, which differs from the closing
  // order, so the expected lines cannot come from the order of registration.
  dc_.RegisterWindow(WID_WORKBENCH, windows_["workbench"]);
  dc_.RegisterChatWindow(windows_["chatA"], L"a");
  dc_.RegisterWindowByKey(windows_["team"], "gid-1");
  dc_.CloseAllChatWindows();
  EXPECT_EQ(windows_.Lines(), (Lines{"team:close:0:0", "chatA:close:0:0", "workbench:close:0:0"}));
}

TEST_F(DataCenterCore, HiddenChatWindowsAreFoundAndShown) {
  dc_.RegisterChatWindow(windows_["chatA"], L"a");
  dc_.RegisterWindowByKey(windows_["team"], "gid-1");
  EXPECT_FALSE(dc_.HasHiddenChatWindow());
  // Hiding the keyed window alone is enough: the search for hidden windows has to cover the key
  // registry as well as the pins.
  ShowWindow(windows_["team"], SW_HIDE);
  EXPECT_TRUE(dc_.HasHiddenChatWindow());
  dc_.ShowRegisteredWindow();
  EXPECT_TRUE(IsWindowVisible(windows_["team"]));
  EXPECT_FALSE(dc_.HasHiddenChatWindow());
}

TEST_F(DataCenterCore, OwnUserInfoBeforeAnyOrganisationIsAnEmptyRecord) {
  dc_.accountPin = L"waiter01";
  // The account pin is set but no directory has been received. The record comes back wholly empty,
  // without even the known pin filled in.
  COrgUserRecord own = dc_.GetOwnUserInfo();
  EXPECT_TRUE(own.pin.empty());
  EXPECT_EQ(own.GroupID, 0);
}

TEST_F(DataCenterCore, AfterTheClosingFlagNothingIsStoredOrSent) {
  dc_.RegisterWindow(WID_MAIN, windows_["main"]);
  dc_.RegisterWindow(WID_WORKBENCH, windows_["workbench"]);
  // The database is created before the flag is set, so the row count at the end has a table to
  // read.
  Create(DB_BASE);
  // Both windows are registered by now, so what stays silent below does so because of the flag and
  // not for lack of a receiver.
  dc_.SetClosing();
  OwnedNotice customer = NoticeFromLine(
      R"({"msg_id":"m1","type":"send_web_msg","from":"cust01","to":"waiter01","sid":"s1","datetime":"2026-01-02 03:04:05","data":{"msgtext":"{\"D\":\"hi\"}"}})");
  OwnedNotice panel = NoticeFromLine(
      R"({"msg_id":"m2","type":"browse_msg","from":"cust01","to":"waiter01","sid":"s1","datetime":"","data":[{"url":"u"}]})");
  OwnedNotice groups = NoticeFromLine(
      R"({"msg_id":"m3","type":"user_group","from":"","to":"waiter01","sid":"","datetime":"","data":[{"groupid":7,"groupname":"g","users":[{"id":1,"pin":"w1"}]}]})");
  // A line that failed to parse would also leave no trace, so the three notices must be valid for
  // the empty results to mean anything.
  ASSERT_TRUE(customer.valid && panel.valid && groups.valid);
  for (OwnedNotice* notice : {&customer, &panel, &groups}) dc_.OnData(notice->notice);
  windows_.Drain();
  EXPECT_TRUE(windows_.Entries().empty());
  // The browse notice for s1 would otherwise open this session, and the group notice would make w1
  // known to the lookup below.
  EXPECT_FALSE(dc_.HasCustomerSession(L"s1"));
  COrgUserRecord user;
  EXPECT_FALSE(dc_.FindUserInfoUtf8(user, "w1"));
  EXPECT_EQ(Rows(DB_BASE, "SELECT count(*) FROM UserReferInfoEx;"), "0\n");
}

TEST_F(DataCenterCore, NoticesOfUnknownOrUnhandledKindsAreIgnored) {
  dc_.RegisterWindow(WID_MAIN, windows_["main"]);
  dc_.RegisterWindow(WID_WORKBENCH, windows_["workbench"]);
  // The list mixes zero, a negative number and 99 with values in between. Every round carries a
  // payload with code 5, which would be shown if its kind were taken for a server message.
  for (int kind : {0, 7, 12, 19, 23, 24, 27, 34, 40, 45, 48, 50, 56, 57, 99, -3}) {
    CServer_Msg* payload = new CServer_Msg;
    payload->code = 5;
    OwnedNotice notice = MakeNotice(kind, payload);
    dc_.OnData(notice.notice);
  }
  // The kind is a handled one here, but the payload is null, so it has to be tested before any
  // field is read.
  CNetNotice empty{DT_SERVER_MSG, nullptr, L""};
  dc_.OnData(empty);
  // A payload of the wrong record for its kind is not read as that record.
  OwnedNotice mismatched = MakeNotice(DT_SEND_WEB_MSG, new CServer_Msg);
  dc_.OnData(mismatched.notice);
  windows_.Drain();
  EXPECT_TRUE(windows_.Entries().empty());
}

// A team window that registers itself while the presence broadcast sends to
// the windows must not wait for the sending thread.
TEST_F(DataCenterCore, AWindowRegisteringDuringThePresenceBroadcastDoesNotDeadlock) {
  dc_.RegisterWindow(WID_MAIN, windows_["main"]);
  dc_.RegisterWindowByKey(windows_["team"], "gid-1");
  dc_.RegisterChatWindow(windows_["chatA"], L"colleague01");
  // The reaction calls back into the data centre while the broadcasting thread is still inside
  // OnData. If that thread held the registry's lock during a send, it would wait for the handler
  // and the handler for the lock.
  windows_.SetReaction([this](const RecordingWindows::Entry& entry) {
    if (entry.message == WM_PRESENCE_NOTIFY) {
      // The key is made from the receiver's name, so chatB ends up under gid-main, gid-chatA,
      // gid-team and gid-chatB. It is still expected to be told just once.
      dc_.RegisterWindowByKey(windows_["chatB"], "gid-" + entry.window);
      // No transfer dialog was registered, so this changes nothing, but it takes the handler
      // through the unregistering call during a send too.
      dc_.UnregisterWindow(WID_TRANSFER);
    }
  });
  // The recorder shows pointers as "ptr". Reading the text behind wParam adds the pin to the line,
  // so the comparison covers who the broadcast was about.
  windows_.SetDescriber([](const RecordingWindows::Entry& entry) {
    return entry.message == WM_PRESENCE_NOTIFY ? WideStringToUtf8(reinterpret_cast<const wchar_t*>(entry.wParam))
                                               : std::string();
  });
  OwnedNotice presence = NoticeFromLine(
      R"({"msg_id":"p1","type":"presence_waiter_user","from":"","to":"waiter01","sid":"","datetime":"","data":{"Colleague01":"1|0:在线"}})");
  ASSERT_TRUE(presence.valid);
  // The task uses presence and the fixture by reference. The future is declared after presence and
  // waits for its task when destroyed, so the notice outlives the thread that reads it.
  auto done = std::async(std::launch::async, [&] { dc_.OnData(presence.notice); });
  ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Main window first, then the pin's chat window, then every keyed window,
  // including the one the main window registered while it was told.
  EXPECT_EQ(windows_.Lines(), (Lines{"main:presence:ptr:ptr:Colleague01", "chatA:presence:ptr:ptr:Colleague01",
                                     "team:presence:ptr:ptr:Colleague01", "chatB:presence:ptr:ptr:Colleague01"}));
  // This key was added by the team window's own handler, so registering also works while the keyed
  // windows are being told.
  EXPECT_EQ(dc_.FindChatWindowByKey("gid-team"), windows_["chatB"]);
}
