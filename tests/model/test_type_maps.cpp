/*
 * Checks how the type text of an incoming message is turned into a notice with a kind number, a
 * label and a payload object. There are two families, server and group, each with its own map that
 * has to be built before lookups find anything. Tables of rows drive the lookups, and lists of
 * other texts must give null. The tests take over and free each payload, but never the notice that
 * carries it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "PythonJson.h"
#include "model/ChatMessages.h"
#include "model/GroupMessages.h"
#include "model/LoginMessages.h"
#include "model/NoticeFactory.h"
#include "model/NoticeMessages.h"
#include "model/PanelMessages.h"
#include "model/ReplyMessages.h"

using modeltest::J;

namespace {

using IsPayload = std::function<bool(CSubData*)>;

// Makes a check that passes if the payload is a T or derives from it. A null payload fails,
// because dynamic_cast on null gives null.
template <class T>
IsPayload Is() {
  return [](CSubData* payload) { return dynamic_cast<T*>(payload) != nullptr; };
}

// For types that are known, and so return a notice, but bring no payload with them.
const IsPayload kNone = [](CSubData* payload) { return payload == nullptr; };

// A type text, the kind delivered for it, its label (null: the notice keeps
// the last call's kind and label) and the payload class.
struct Row {
  const char* type;
  // In rows without a label this is -1 as a filler and is never compared.
  int kind;
  const wchar_t* label;
  IsPayload payload;
};

}  // namespace

TEST(TypeMaps, EveryServerTypeResolvesToItsKindLabelAndPayload) {
  // Receiver and sid differ from the identity set further down, so the rows describe messages that
  // do not name this session's own user.
  CInteractiveData envelope;
  envelope.sid = "sid-other";
  envelope.to = "someone";
  // Has to run before the map is built in this process; afterwards the same text finds a notice of
  // kind 20.
  EXPECT_EQ(LookupNoticeKind("send_web_msg", envelope), nullptr);  // nothing before the first line
  BuildTypeKindMap();
  BuildTypeKindMap();  // a second build changes nothing
  SetNoticeSessionIdentity("waiter01", "aid-1");

  // Neither kind nor label identifies a type by itself. Kinds 3, 4 and 5 share one label, as do 43
  // and 44, while kind 20 appears with two labels and kind 16 as well. Code that needs the exact
  // type has to look at the type text.
  const Row rows[] = {
      {"test_data", -1, nullptr, kNone},
      {"black_list", 3, L"黑名单", Is<CBlackList>()},
      {"all_black_list", 3, L"黑名单", Is<CBlackList>()},
      {"push_into_blacklist", 4, L"黑名单", Is<CBlackList>()},
      {"remove_from_blacklist", 5, L"黑名单", Is<CBlackList>()},
      {"brixa_config", 6, L"云存储配置", Is<CBrixa_Config>()},
      {"user_group", 9, L"组织架构", Is<CUserGroup>()},
      {"user_group_homevender", 15, L"组织架构", Is<CUserGroup>()},
      {"user_group_homewaiter", 15, L"组织架构", Is<CUserGroup>()},
      {"staff_group", 10, L"运营组织架构", Is<CUserGroup>()},
      {"waiter_group", 10, L"运营组织架构", Is<CUserGroup>()},
      {"root_staff_group", 11, L"运营root组织架构", Is<CUserGroup>()},
      {"root_waiter_group", 11, L"运营root组织架构", Is<CUserGroup>()},
      {"presence_waiter_user", 16, L"客服状态", Is<CWaiter_Presence>()},
      {"presence_web_customer", 17, L"web用户状态", Is<CUser_Presence>()},
      {"server_msg", 18, L"服务端消息", Is<CServer_Msg>()},
      {"prompt_msg", 18, L"服务端消息", Is<CServer_Msg>()},
      {"send_web_msg", 20, L"web用户消息", Is<CChat_Msg>()},
      {"leave_msg", 20, L"web用户消息", Is<CChat_Msg>()},
      {"send_sts_msg", 21, L"同事聊天消息", Is<CMessageInfo>()},
      {"order_msg", 22, L"用户面板信息", Is<CUserPanelMsg>()},
      {"rework_msg", 22, L"用户面板信息", Is<CUserPanelMsg>()},
      {"browse_msg", 22, L"用户面板信息", Is<CUserPanelMsg>()},
      {"iq_recommend_product", 22, L"用户面板信息", Is<CUserPanelMsg>()},
      {"iq_personal_info", 22, L"用户面板信息", Is<CUserPanelMsg>()},
      {"history_msg", -1, nullptr, kNone},
      {"transfer_old_msg", 25, L"转接历史信息", Is<CTransfer_MsgList>()},
      {"qel_welcome_get", 29, L"店铺欢迎语", Is<CQelWelcomeGetAndSet>()},
      {"qel_welcome_set", 29, L"店铺欢迎语", Is<CQelWelcomeGetAndSet>()},
      {"setting_reply_list", 30, L"转接历史信息", Is<CQuickReplyModel>()},
      {"status_accept_leave_msg_get", 32, L"是否允许店铺离线留言", Is<CSimpleData>()},
      {"status_accept_leave_msg_set", 32, L"是否允许店铺离线留言", Is<CSimpleData>()},
      {"waiter_max_csu_get", 33, L"客服最大接待量", Is<CSimpleData>()},
      {"waiter_max_csu_set", 33, L"客服最大接待量", Is<CSimpleData>()},
      {"presence_server_user_supend_response", 34, L"客服请求挂起的结果", Is<CSimpleData>()},
      {"transfer_to_kw", 38, L"Kwellan技能组", Is<CKwGroupList>()},
      {"transfer_request_upgrade", 38, L"Kwellan技能组", Is<CKwGroupList>()},
      {"transfer_request_kw", 38, L"Kwellan技能组", Is<CKwGroupList>()},
      {"single_notice", 39, L"来自服务端的消息通知", Is<CNoticeMsg>()},
      {"reconnect", 40, L"掉线重连返回消息", Is<CSimpleData>()},
      {"waiter_personal_info", 41, L"用户头像信息", Is<CPersonalInfoResult>()},
      {"vender_order_msg", 42, L"订单消息", Is<COrderMsg>()},
      {"msg_manager_syc_list", 43, L"消息管理器列表", Is<CMsgManagerList>()},
      {"msg_manager_syn_msg", 44, L"消息管理器列表", Is<CMsgManagerMsg>()},
      {"evaluate_request", 20, L"邀评结果", Is<CChat_Msg>()},
      {"get_queuing_num", 46, L"店铺排队信息", Is<CQueueMsgList>()},
      {"unified_notice_message", 47, L"通知信息", Is<CUniformNotice>()},
      {"system_chat_msg", 20, L"web用户消息", Is<CChat_Msg>()},
      {"switch_host", 49, L"切换服务器信息", Is<CServerChangeMsg>()},
      {"active_session_list", 17, L"web用户状态", Is<CUser_Presence>()},
      {"search", 51, L"在线搜索结果", Is<CSearchResult>()},
      {"get_status", 52, L"搜索后查询状态的结果", Is<CSearchStatusResult>()},
      {"search_group", 53, L"搜索商家组织架构", Is<CUserGroup>()},
      {"business_card_set", 56, L"个人资料编辑", Is<CKwUserMsg>()},
      {"waiter_state", 16, L"登录后返回状态", Is<CWaiter_Presence>()},
  };
  // The array takes its length from the list, so this fixed number is what reveals a row that was
  // dropped or added.
  EXPECT_EQ(std::size(rows), 55u);
  for (const Row& row : rows) {
    // The type is passed on its own and also stands in the envelope; both are kept equal, as in a
    // real message.
    envelope.type = row.type;
    CNetNotice* notice = LookupNoticeKind(row.type, envelope);
    // The notice is dereferenced next, so a type missing from the map must end the test here.
    ASSERT_NE(notice, nullptr) << row.type;
    // The caller owns the payload. It is freed at the end of each round, before the next lookup,
    // and a null payload needs no special case.
    std::unique_ptr<CSubData> owned(notice->payload);
    EXPECT_TRUE(row.payload(notice->payload)) << row.type;
    if (row.label == nullptr) continue;  // kind and label stay as the last call left them
    EXPECT_EQ(notice->kind, row.kind) << row.type;
    EXPECT_EQ(notice->label, row.label) << row.type;
  }

  // Server types that are sent or answered elsewhere, and texts of no family.
  for (const char* type : {"login_new", "login", "login_out", "relieve_black_list", "confirm_msg", "client_heartbeat",
                           "user_group_qelassistance", "setting_reply_request", "setting_reply_update", "supend_msg",
                           "transfer_to_kwlevel", "transfer_to_kwserver", "transfer_user", "send_web_msg_autoreply",
                           "send_web_msg_firstreply", "send_web_msg_quickreply", "send_web_msg_user_offline",
                           "customer_chat_history", "send_msg_error", "waiter_status", "", "SEND_WEB_MSG",
                           "send_web_msg ", "auth_result", "message_chat"}) {
    // Matching is exact: upper case, a trailing space and the empty text find nothing. The group
    // types auth_result and message_chat are unknown here as well, since the families do not share
    // their entries.
    envelope.type = type;
    EXPECT_EQ(LookupNoticeKind(type, envelope), nullptr) << type;
  }
}

TEST(TypeMaps, EveryGroupTypeResolvesToItsKindLabelAndPayload) {
  CSInteractiveData envelope;
  envelope.from = "colleague";
  // An empty object gives the payload classes valid JSON to read without any fields in it.
  envelope.body = J("{}");
  // Null is expected even if the server map was already built by the test above, because building
  // that one does not fill the group map.
  EXPECT_EQ(LookupGroupNoticeKind("message_chat", envelope), nullptr);
  BuildGroupTypeKindMap();
  SetNoticeSessionIdentity("waiter01", "aid-1");

  // Kind numbers count only within their family: 3 is a file message here but a black list among
  // the server types. Creating and deleting a group use the same payload class and differ in kind
  // and label.
  const Row rows[] = {
      {"failure", 0, L"验证失败信息！", Is<CFailureMsg>()},
      {"auth_result", 1, L"认证结果！", Is<CAuthResult>()},
      {"message_chat", 2, L"聊天消息!", Is<CGroupChatMsg>()},
      {"message_file", 3, L"聊天消息!", Is<CGroupChatFileMsg>()},
      {"message_ack", -1, nullptr, kNone},
      {"iq_group_set", 6, L"创建群结果！", Is<CDiscussGroupInfo>()},
      {"message_group_invite", 7, L"群邀请！", Is<CGroupMemberInviteMsg>()},
      {"iq_roster_item_set", 8, L"群成员增加或者更新！", Is<CRosterChangeMsg>()},
      {"iq_group_get_result", 10, L"拉取群列表结果!", Is<CDiscussDroupInfoList>()},
      {"iq_group_roster_get_result", 12, L"群成员列表！", Is<CGroupRosterList>()},
      {"iq_roster_item_delete", 14, L"群成员退出！", Is<CGroupRosterDelete>()},
      {"iq_group_delete", 15, L"解散讨论消息！", Is<CDiscussGroupInfo>()},
      {"presence_group_kick", 16, L"被提出讨论消息！", Is<CKickMsg>()},
      {"presence", 17, L"查询状态消息！", Is<CPresenceMsg>()},
  };
  for (const Row& row : rows) {
    envelope.type = row.type;
    CGroupNetNotice* notice = LookupGroupNoticeKind(row.type, envelope);
    ASSERT_NE(notice, nullptr) << row.type;
    std::unique_ptr<CSubData> owned(notice->payload);
    EXPECT_TRUE(row.payload(notice->payload)) << row.type;
    // Checked before rows without a label are skipped, so message_ack must ask for notification
    // too, although it has no payload.
    EXPECT_TRUE(notice->notify) << row.type;
    if (row.label == nullptr) continue;
    EXPECT_EQ(notice->kind, row.kind) << row.type;
    EXPECT_EQ(notice->label, row.label) << row.type;
  }

  for (const char* type : {"message_read_receipt", "auth", "iq_group_get", "iq_group_roster_get", "presence_group_out",
                           "iq_presence_get", "send_web_msg", "Presence", ""}) {
    // The server type send_web_msg is unknown to this map, and Presence with a capital letter does
    // not match presence.
    envelope.type = type;
    EXPECT_EQ(LookupGroupNoticeKind(type, envelope), nullptr) << type;
  }
}
