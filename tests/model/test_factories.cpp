/*
 * Checks which kind and payload the two notice factories make from an incoming envelope. Each
 * lookup picks a handler by type name, fills one record that it reuses for every call, and hands
 * over a heap payload that the caller must free. The result also depends on the account and
 * session id set beforehand, which decide what counts as the waiter's own. A null payload with a
 * valid record means that there is nothing to deliver.
 */
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "PythonJson.h"
#include "model/ChatMessages.h"
#include "model/GroupMessages.h"
#include "model/LoginMessages.h"
#include "model/NoticeFactory.h"
#include "model/NoticeMessages.h"
#include "model/PanelMessages.h"

using modeltest::J;

namespace {

class NoticeFactory : public ::testing::Test {
 protected:
  // Runs before each test, so the identity is known again after a test that changes it. The type
  // maps are built before the first lookup.
  void SetUp() override {
    BuildTypeKindMap();
    BuildGroupTypeKindMap();
    SetNoticeSessionIdentity("waiter01", "aid-1");
  }

  // The server notice for `type` with `data`; its payload is kept in `owned_`.
  CNetNotice* Server(const std::string& type, const std::string& data, const std::string& sid = "sid-9") {
    CInteractiveData envelope;
    envelope.type = type;
    envelope.from = "cust01";
    envelope.to = "waiter01";
    envelope.sid = sid;
    envelope.data = J(data);
    CNetNotice* notice = LookupNoticeKind(type, envelope);
    // The notice holds a raw pointer and the next lookup overwrites it, so ownership is taken at
    // once. A dropped notice adds just an empty pointer.
    if (notice) owned_.emplace_back(notice->payload);
    return notice;
  }

  CGroupNetNotice* Group(const std::string& type, const std::string& body, const std::string& from = "colleague") {
    CSInteractiveData envelope;
    envelope.type = type;
    envelope.from = from;
    envelope.to = "waiter01";
    // Unlike the server helper, this one lets the tests choose the sender, because the `notify`
    // flag depends on it.
    envelope.body = J(body);
    CGroupNetNotice* notice = LookupGroupNoticeKind(type, envelope);
    if (notice) owned_.emplace_back(notice->payload);
    return notice;
  }

  std::vector<std::unique_ptr<CSubData>> owned_;
};

}  // namespace

TEST_F(NoticeFactory, OrderMessageOfTheOwnSessionIsACard) {
  // The sid equals the session id given in SetUp. All checks on `own` must come before the next
  // call, since `other` points to the same record.
  CNetNotice* own = Server("order_msg", R"({"pin":"c1","nickname":"n"})", "aid-1");
  EXPECT_EQ(own->kind, DT_KW_USER_MSG);
  auto* card = dynamic_cast<CKwUserMsg*>(own->payload);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(card->pin, "c1");

  CNetNotice* other = Server("order_msg", "{}", "sid-9");
  EXPECT_EQ(other->kind, DT_ORDER_MSG);
  EXPECT_NE(dynamic_cast<CUserPanelMsg*>(other->payload), nullptr);
}

TEST_F(NoticeFactory, SystemChatMessageMarksFailedSendsOfOtherSessions) {
  CNetNotice* failed = Server("system_chat_msg", R"({"msgtext":"{\"D\":\"你好\"}"})", "sid-9");
  EXPECT_EQ(failed->kind, DT_SEND_WEB_MSG);
  auto* chat = dynamic_cast<CChat_Msg*>(failed->payload);
  ASSERT_NE(chat, nullptr);
  // The message text is JSON inside JSON; its "D" is unpacked first and the failure note is then
  // added to it.
  EXPECT_EQ(chat->json.D, "你好  消息发送失败！");
  EXPECT_EQ(chat->json.flags, 0x11100000);

  // Puts a known kind into the shared record, so that the next call can show it was not replaced.
  Server("single_notice", "{}");
  CNetNotice* own = Server("system_chat_msg", R"({"msgtext":"{\"D\":\"x\"}"})", "aid-1");
  EXPECT_EQ(own->payload, nullptr);
  // With a null payload the kind says nothing about the current notice, so a caller has to test
  // the payload first.
  EXPECT_EQ(own->kind, DT_SINGLE_NOTICE_MSG);  // left from the previous call
}

TEST_F(NoticeFactory, EvaluationWithoutDataIsAnEmptyChatMessage) {
  // Null data still produces a payload, unlike a dropped notice; it is an ordinary chat message
  // with empty text and zero flags.
  CNetNotice* notice = Server("evaluate_request", "null");
  EXPECT_EQ(notice->kind, DT_SEND_WEB_MSG);
  auto* chat = dynamic_cast<CChat_Msg*>(notice->payload);
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(chat->json.D, "");
  EXPECT_EQ(chat->json.flags, 0);
}

TEST_F(NoticeFactory, DropRulesForOwnIdlePresenceAndOnlineSessions) {
  struct Case {
    const char* type;
    const char* data;
    const char* to;
    bool delivered;
  };
  // For presence and waiter state, a zero is dropped only if it concerns the logged-in account:
  // "waiter01" with state 0 is dropped, "colleague" with the same state is delivered. For the
  // session list the value decides: 1 is dropped, 0 delivered.
  const Case cases[] = {
      {"presence_waiter_user", R"({"waiter01":"0|0:离线"})", "", false},
      {"presence_waiter_user", R"({"waiter01":"1|0:在线"})", "", true},
      {"presence_waiter_user", R"({"colleague":"0|0:离线"})", "", true},
      {"waiter_state", "0", "waiter01", false},
      {"waiter_state", "\"1\"", "waiter01", true},
      {"waiter_state", "0", "colleague", true},
      {"active_session_list", R"({"cust01":1})", "", false},
      {"active_session_list", R"({"cust01":0})", "", true},
  };
  for (const Case& c : cases) {
    CInteractiveData envelope;
    envelope.type = c.type;
    envelope.to = c.to;
    envelope.data = J(c.data);
    CNetNotice* notice = LookupNoticeKind(c.type, envelope);
    ASSERT_NE(notice, nullptr);
    // These lookups bypass the helper, so each payload is freed here at the end of its round.
    std::unique_ptr<CSubData> owned(notice->payload);
    EXPECT_EQ(notice->payload != nullptr, c.delivered) << c.type << " " << c.data << " " << c.to;
    EXPECT_NE(notice->label, L"");  // set before the record is judged
  }
}

TEST_F(NoticeFactory, OneRecordPerFactoryOverwrittenByEveryCall) {
  CNetNotice* first = Server("black_list", "[]");
  // Saved now because the record is about to be overwritten. `owned_` keeps the first payload
  // alive, so the second cannot be given the same address and the comparison below means
  // something.
  CSubData* firstPayload = first->payload;
  CNetNotice* second = Server("server_msg", R"({"code":1,"msgtext":"m"})");
  EXPECT_EQ(first, second);
  EXPECT_NE(second->payload, firstPayload);
  EXPECT_EQ(second->kind, DT_SERVER_MSG);

  CGroupNetNotice* own = Group("message_chat", R"({"gid":"g","content":"c"})", "waiter01");
  // Chats and files sent by the account itself do not notify, while an ack from the same account
  // does.
  EXPECT_FALSE(own->notify);
  CGroupNetNotice* other = Group("message_file", R"({"gid":"g","name":"f"})", "colleague");
  EXPECT_EQ(own, other);
  EXPECT_TRUE(other->notify);
  EXPECT_FALSE(Group("message_file", "{}", "waiter01")->notify);
  EXPECT_TRUE(Group("message_ack", "{}", "waiter01")->notify);
}

TEST_F(NoticeFactory, RosterRemovalOfTheWaiterHimself) {
  auto* self = dynamic_cast<CGroupRosterDelete*>(Group("iq_roster_item_delete", R"({"gid":"g","user":{"uid":"waiter01"}})")->payload);
  ASSERT_NE(self, nullptr);
  EXPECT_TRUE(self->isSelf);
  auto* other = dynamic_cast<CGroupRosterDelete*>(Group("iq_roster_item_delete", R"({"gid":"g","user":{"uid":"x"}})")->payload);
  ASSERT_NE(other, nullptr);
  EXPECT_FALSE(other->isSelf);
}

TEST_F(NoticeFactory, MalformedPayloadRaisesAndLeavesNoPayload) {
  // A number where a text is read: the caller gets the error, the half-built
  // record is freed (the leak checker would report it) and not kept.
  CNetNotice* record = Server("single_notice", "{}");
  for (const char* type : {"vender_order_msg", "unified_notice_message", "business_card_set"}) {
    CInteractiveData envelope;
    envelope.type = type;
    // Every text member that one of the three types might read first is a number, so one object
    // makes all of them fail.
    envelope.data = J(R"({"pin":5,"erp":5,"title":5,"message_id":5})");
    std::string error = modeltest::ErrorOf([&] { LookupNoticeKind(type, envelope); });
    EXPECT_EQ(error, JsonRule::kNotString) << type;
    // The lookup threw and returned nothing, so the shared record is examined through the pointer
    // from the earlier call.
    EXPECT_EQ(record->payload, nullptr) << type;
  }

  CSInteractiveData envelope;
  envelope.type = "failure";
  envelope.body = J(R"({"code":"x"})");
  EXPECT_EQ(modeltest::ErrorOf([&] { LookupGroupNoticeKind("failure", envelope); }), JsonRule::kNotInt);
  // A null body is not an error: the payload is created and left unfilled.
  envelope.body = J("null");
  CGroupNetNotice* notice = LookupGroupNoticeKind("failure", envelope);
  std::unique_ptr<CSubData> owned(notice->payload);
  EXPECT_NE(dynamic_cast<CFailureMsg*>(notice->payload), nullptr);
}

TEST_F(NoticeFactory, SessionIdentityIsReadableWhileItChanges) {
  std::thread writer([] {
    // Odd rounds write waiter01 and even ones waiter02. SetUp has already stored waiter01, so a
    // read before the first write also gives one of the two names, and a half-written text would
    // give neither.
    for (int i = 0; i < 2000; ++i) SetNoticeSessionIdentity(i % 2 ? "waiter01" : "waiter02", i % 2 ? "aid-1" : "aid-2");
  });
  for (int i = 0; i < 2000; ++i) {
    const std::string account = NoticeLoggedInAccount();
    EXPECT_TRUE(account == "waiter01" || account == "waiter02") << account;
  }
  writer.join();
  // Set after the join, so that no write from the other thread can follow it.
  SetNoticeSessionIdentity("waiter01", "aid-1");
  EXPECT_EQ(NoticeSessionId(), "aid-1");
}
