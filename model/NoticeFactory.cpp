#include "model/NoticeFactory.h"

#include <map>
#include <memory>
#include <mutex>

#include "model/ChatMessages.h"
#include "model/GroupMessages.h"
#include "model/LoginMessages.h"
#include "model/NoticeMessages.h"
#include "model/PanelMessages.h"
#include "model/ProtocolConstTable.h"
#include "model/ReplyMessages.h"

namespace {

using TypeKindMap = std::map<std::string, int>;

// Read only on the receive worker once filled. Like the notice records they
// are never freed: threads that are not joined may still use them while the
// process exits.
TypeKindMap& ServerMap() {
  static TypeKindMap* map = new TypeKindMap;
  return *map;
}

TypeKindMap& GroupMap() {
  static TypeKindMap* map = new TypeKindMap;
  return *map;
}

struct SessionIdentity {
  std::mutex lock;
  std::string account;
  std::string sessionId;
};

SessionIdentity& Identity() {
  static SessionIdentity* identity = new SessionIdentity;
  return *identity;
}

bool IsEmptyValue(const Json::Value& value) { return value.empty(); }

// Sets kind and label, builds the record, fills it and stores it as the
// payload; a fill that throws leaves no payload and frees the record.
template <class Notice, class Record, class Fill>
Record* Deliver(Notice& notice, int kind, const wchar_t* label, Fill fill) {
  notice.kind = kind;
  notice.label = label;
  auto record = std::make_unique<Record>();
  fill(*record);
  notice.payload = record.get();
  return record.release();
}

template <class Notice>
void Drop(Notice& notice) {
  delete notice.payload;
  notice.payload = nullptr;
}

}  // namespace

void BuildTypeKindMap() {
  static std::once_flag once;
  std::call_once(once, [] {
    const CProtocolConstTable& t = GetProtocolConstTable();
    const std::pair<const std::string*, int> entries[] = {
        {&t.testData, DT_TEST_DATA},
        {&t.blackList, DT_BLACK_LIST_MSG},
        {&t.allBlackList, DT_BLACK_LIST_MSG},
        {&t.pushIntoBlacklist, DT_PUSH_INTO_BLACKLIST_MSG},
        {&t.removeFromBlacklist, DT_REMOVE_FROM_BLACKLIST_MSG},
        {&t.brixaConfig, DT_BRIXA_CONFIG_MSG},
        {&t.userGroup, DT_USER_GROUP_MSG},
        {&t.userGroupHomevender, DT_USER_GROUP_MSG},
        {&t.userGroupHomewaiter, DT_USER_GROUP_MSG},
        {&t.staffGroup, DT_STAFF_GROUP_MSG},
        {&t.waiterGroup, DT_STAFF_GROUP_MSG},
        {&t.rootStaffGroup, DT_ROOT_STAFF_GROUP_MSG},
        {&t.rootWaiterGroup, DT_ROOT_STAFF_GROUP_MSG},
        {&t.presenceWaiterUser, DT_PRESENCE_WAITER_USER_MSG},
        {&t.presenceWebCustomer, DT_PRESENCE_WEB_CUSTOMER_MSG},
        {&t.serverMsg, DT_SERVER_MSG},
        {&t.promptMsg, DT_SERVER_MSG},
        {&t.sendWebMsg, DT_SEND_WEB_MSG},
        {&t.leaveMsg, DT_SEND_WEB_MSG},
        {&t.sendStsMsg, DT_SEND_STS_MSG},
        {&t.orderMsg, DT_ORDER_MSG},
        {&t.reworkMsg, DT_ORDER_MSG},
        {&t.browseMsg, DT_ORDER_MSG},
        {&t.iqRecommendProduct, DT_ORDER_MSG},
        {&t.iqPersonalInfo, DT_ORDER_MSG},
        {&t.historyMsg, DT_HISTORY_MSG},
        {&t.transferOldMsg, DT_TRANSFER_OLD_MSG},
        {&t.qelWelcomeGet, DT_QEL_WELCOME_MSG},
        {&t.qelWelcomeSet, DT_QEL_WELCOME_MSG},
        {&t.settingReplyList, DT_SETTING_REPLY_LIST_MSG},
        {&t.statusAcceptLeaveMsgGet, DT_STATUS_ACCEPT_LEAVE_MSG},
        {&t.statusAcceptLeaveMsgSet, DT_STATUS_ACCEPT_LEAVE_MSG},
        {&t.waiterMaxCsuGet, DT_WAITER_MAX_CSU_MSG},
        {&t.waiterMaxCsuSet, DT_WAITER_MAX_CSU_MSG},
        {&t.presenceServerUserSupendResponse, DT_PRESENCE_SERVER_USER_SUPEND_RESPONSE_MSG},
        {&t.transferToKw, DT_TRANSFER_TO_KW_MSG},
        {&t.transferRequestUpgrade, DT_TRANSFER_TO_KW_MSG},
        {&t.transferRequestKw, DT_TRANSFER_TO_KW_MSG},
        {&t.singleNotice, DT_SINGLE_NOTICE_MSG},
        {&t.reconnect, DT_RECONNECT_MSG},
        {&t.waiterPersonalInfo, DT_WAITER_PERSONAL_INFO_MSG},
        {&t.venderOrderMsg, DT_VENDER_ORDER_MSG},
        {&t.msgManagerSycList, DT_MSG_MANAGER_SYC_LIST_MSG},
        {&t.msgManagerSynMsg, DT_MSG_MANAGER_SYN_MSG},
        {&t.evaluateRequest, DT_EVALUATE_REQUEST_MSG},
        {&t.getQueuingNum, DT_GET_QUEUING_NUM_MSG},
        {&t.unifiedNoticeMessage, DT_UNIFIED_NOTICE_MSG},
        {&t.systemChatMsg, DT_SYSTEM_CHAT_MSG},
        {&t.switchHost, DT_SWITCH_HOST_MSG},
        {&t.activeSessionList, DT_ACTIVE_SESSION_LIST_MSG},
        {&t.search, DT_SEARCH_MSG},
        {&t.getStatus, DT_GET_STATUS_MSG},
        {&t.searchGroup, DT_SEARCH_GROUP_MSG},
        {&t.businessCardSet, DT_BUSINESS_CARD_SET_MSG},
        {&t.waiterState, DT_WAITER_STATE_MSG},
    };
    for (const auto& entry : entries) ServerMap()[*entry.first] = entry.second;
  });
}

void BuildGroupTypeKindMap() {
  static std::once_flag once;
  std::call_once(once, [] {
    const CGroupProtocolConstTable& t = GetGroupProtocolConstTable();
    const std::pair<const std::string*, int> entries[] = {
        {&t.failure, SDT_FAILURE},
        {&t.authResult, SDT_AUTH_RESULT},
        {&t.messageChat, SDT_MESSAGE_CHAT},
        {&t.messageFile, SDT_MESSAGE_FILE},
        {&t.messageAck, SDT_MESSAGE_ACK},
        {&t.iqGroupSet, SDT_IQ_GROUP_SET},
        {&t.messageGroupInvite, SDT_MESSAGE_GROUP_INVITE},
        {&t.iqRosterItemSet, SDT_IQ_ROSTER_ITEM_SET},
        {&t.iqGroupGetResult, SDT_IQ_GROUP_GET_RESULT},
        {&t.iqGroupRosterGetResult, SDT_IQ_GROUP_ROSTER_GET_RESULT},
        {&t.iqRosterItemDelete, SDT_IQ_ROSTER_ITEM_DELETE},
        {&t.iqGroupDelete, SDT_IQ_GROUP_DELETE},
        {&t.presenceGroupKick, SDT_PRESENCE_GROUP_KICK},
        {&t.presence, SDT_PRESENCE},
    };
    for (const auto& entry : entries) GroupMap()[*entry.first] = entry.second;
  });
}

CNetNotice* LookupNoticeKind(const std::string& type, const CInteractiveData& envelope) {
  const TypeKindMap& map = ServerMap();
  auto found = map.find(type);
  if (found == map.end()) return nullptr;
  return BuildNoticePayload(found->second, envelope);
}

CGroupNetNotice* LookupGroupNoticeKind(const std::string& type, const CSInteractiveData& envelope) {
  const TypeKindMap& map = GroupMap();
  auto found = map.find(type);
  if (found == map.end()) return nullptr;
  return BuildGroupNoticePayload(found->second, envelope);
}

void FillFromPayload(const CInteractiveData& envelope, IJsonSerializable& record) {
  if (!envelope.data.isNull()) record.FromJson(envelope.data);
}

void FillFromPayload(const CSInteractiveData& envelope, IJsonSerializable& record) {
  if (!envelope.body.isNull()) record.FromJson(envelope.body);
}

CNetNotice* BuildNoticePayload(int kind, const CInteractiveData& envelope) {
  static CNetNotice* notice = new CNetNotice;  // one record, overwritten by every call
  CNetNotice& n = *notice;
  n.payload = nullptr;

  const Json::Value& data = envelope.data;
  auto read = [&](IJsonSerializable& record) { record.FromJson(data); };
  auto readUnlessNull = [&](IJsonSerializable& record) { FillFromPayload(envelope, record); };
  auto readUnlessEmpty = [&](IJsonSerializable& record) {
    if (!IsEmptyValue(data)) record.FromJson(data);
  };
  auto readUserGroups = [&](CUserGroup& list) { ReadUserGroups(envelope, list); };
  auto isOwnIdle = [](const CWaiter_Presence& presence) {
    return presence.state == 0 && presence.pin == NoticeLoggedInAccount();
  };
  const CProtocolConstTable& table = GetProtocolConstTable();

  switch (kind) {
    case DT_BLACK_LIST_MSG:
    case DT_PUSH_INTO_BLACKLIST_MSG:
    case DT_REMOVE_FROM_BLACKLIST_MSG:
      Deliver<CNetNotice, CBlackList>(n, kind, L"黑名单", [&](CBlackList& list) { ReadBlackList(envelope, list); });
      break;
    case DT_BRIXA_CONFIG_MSG:
      Deliver<CNetNotice, CBrixa_Config>(n, kind, L"云存储配置", readUnlessNull);
      break;
    case DT_USER_GROUP_MSG:
      Deliver<CNetNotice, CUserGroup>(n, envelope.type == table.userGroup ? DT_USER_GROUP_MSG : DT_USER_GROUP_HOME_MSG,
                                      L"组织架构", readUserGroups);
      break;
    case DT_STAFF_GROUP_MSG:
      Deliver<CNetNotice, CUserGroup>(n, kind, L"运营组织架构", readUserGroups);
      break;
    case DT_ROOT_STAFF_GROUP_MSG:
      Deliver<CNetNotice, CUserGroup>(n, kind, L"运营root组织架构", readUserGroups);
      break;
    case DT_PRESENCE_WAITER_USER_MSG:
      if (isOwnIdle(*Deliver<CNetNotice, CWaiter_Presence>(
              n, kind, L"客服状态", [&](CWaiter_Presence& p) { FillWaiterPresence(p, envelope); })))
        Drop(n);
      break;
    case DT_PRESENCE_WEB_CUSTOMER_MSG:
      Deliver<CNetNotice, CUser_Presence>(n, kind, L"web用户状态", read);
      break;
    case DT_SERVER_MSG:
      Deliver<CNetNotice, CServer_Msg>(n, kind, L"服务端消息", read);
      break;
    case DT_SEND_WEB_MSG:
      Deliver<CNetNotice, CChat_Msg>(n, kind, L"web用户消息", [&](CChat_Msg& msg) { FillWebChatMsg(msg, envelope); });
      break;
    case DT_SEND_STS_MSG:
      Deliver<CNetNotice, CMessageInfo>(n, kind, L"同事聊天消息",
                                        [&](CMessageInfo& msg) { FillColleagueMsg(msg, envelope); });
      break;
    case DT_ORDER_MSG:
      if (envelope.sid == NoticeSessionId()) {
        Deliver<CNetNotice, CKwUserMsg>(n, DT_KW_USER_MSG, L"用户面板信息", readUnlessEmpty);
      } else {
        Deliver<CNetNotice, CUserPanelMsg>(n, kind, L"用户面板信息",
                                           [&](CUserPanelMsg& msg) { FillUserPanelMsg(envelope, msg); });
      }
      break;
    case DT_TRANSFER_OLD_MSG:
      Deliver<CNetNotice, CTransfer_MsgList>(n, kind, L"转接历史信息",
                                             [&](CTransfer_MsgList& list) { FillTransferHistory(list, envelope); });
      break;
    case DT_QEL_WELCOME_MSG:
      Deliver<CNetNotice, CQelWelcomeGetAndSet>(n, kind, L"店铺欢迎语", readUnlessNull);
      break;
    case DT_SETTING_REPLY_LIST_MSG:
      Deliver<CNetNotice, CQuickReplyModel>(n, kind, L"转接历史信息", read);
      break;
    case DT_STATUS_ACCEPT_LEAVE_MSG:
      Deliver<CNetNotice, CSimpleData>(n, kind, L"是否允许店铺离线留言", readUnlessNull);
      break;
    case DT_WAITER_MAX_CSU_MSG:
      Deliver<CNetNotice, CSimpleData>(n, kind, L"客服最大接待量", readUnlessNull);
      break;
    case DT_PRESENCE_SERVER_USER_SUPEND_RESPONSE_MSG:
      Deliver<CNetNotice, CSimpleData>(n, kind, L"客服请求挂起的结果", readUnlessNull);
      break;
    case DT_TRANSFER_TO_KW_MSG:
      Deliver<CNetNotice, CKwGroupList>(n, kind, L"Kwellan技能组",
                                        [&](CKwGroupList& list) { ReadKwGroupList(envelope, list); });
      break;
    case DT_SINGLE_NOTICE_MSG:
      Deliver<CNetNotice, CNoticeMsg>(n, kind, L"来自服务端的消息通知", read);
      break;
    case DT_RECONNECT_MSG:
      Deliver<CNetNotice, CSimpleData>(n, kind, L"掉线重连返回消息", readUnlessNull);
      break;
    case DT_WAITER_PERSONAL_INFO_MSG:
      Deliver<CNetNotice, CPersonalInfoResult>(n, kind, L"用户头像信息",
                                               [&](CPersonalInfoResult& result) { ReadPersonalInfo(envelope, result); });
      break;
    case DT_VENDER_ORDER_MSG:
      Deliver<CNetNotice, COrderMsg>(n, kind, L"订单消息", readUnlessNull);
      break;
    case DT_MSG_MANAGER_SYC_LIST_MSG:
      Deliver<CNetNotice, CMsgManagerList>(n, kind, L"消息管理器列表", readUnlessNull);
      break;
    case DT_MSG_MANAGER_SYN_MSG:
      Deliver<CNetNotice, CMsgManagerMsg>(n, kind, L"消息管理器列表", readUnlessNull);
      break;
    case DT_EVALUATE_REQUEST_MSG:
      Deliver<CNetNotice, CChat_Msg>(n, DT_SEND_WEB_MSG, L"邀评结果", [&](CChat_Msg& msg) {
        if (!data.isNull()) FillEvaluateResult(envelope, msg, data);
      });
      break;
    case DT_GET_QUEUING_NUM_MSG:
      Deliver<CNetNotice, CQueueMsgList>(n, kind, L"店铺排队信息",
                                         [&](CQueueMsgList& list) { ReadQueueList(envelope, list); });
      break;
    case DT_UNIFIED_NOTICE_MSG:
      Deliver<CNetNotice, CUniformNotice>(n, kind, L"通知信息", read);
      break;
    case DT_SYSTEM_CHAT_MSG:
      // A failure report about the waiter's own session concerns no chat.
      if (envelope.sid == NoticeSessionId()) break;
      Deliver<CNetNotice, CChat_Msg>(n, DT_SEND_WEB_MSG, L"web用户消息", [&](CChat_Msg& msg) {
        FillWebChatMsg(msg, envelope);
        msg.json.flags = MF_SEND_FAILED;
        msg.json.D += "  消息发送失败！";
      });
      break;
    case DT_SWITCH_HOST_MSG:
      Deliver<CNetNotice, CServerChangeMsg>(n, kind, L"切换服务器信息", readUnlessEmpty);
      break;
    case DT_ACTIVE_SESSION_LIST_MSG:
      if (Deliver<CNetNotice, CUser_Presence>(n, DT_PRESENCE_WEB_CUSTOMER_MSG, L"web用户状态", read)->online) Drop(n);
      break;
    case DT_SEARCH_MSG:
      Deliver<CNetNotice, CSearchResult>(n, kind, L"在线搜索结果", readUnlessEmpty);
      break;
    case DT_GET_STATUS_MSG:
      Deliver<CNetNotice, CSearchStatusResult>(n, kind, L"搜索后查询状态的结果", readUnlessEmpty);
      break;
    case DT_SEARCH_GROUP_MSG:
      Deliver<CNetNotice, CUserGroup>(n, kind, L"搜索商家组织架构", readUserGroups);
      break;
    case DT_BUSINESS_CARD_SET_MSG:
      Deliver<CNetNotice, CKwUserMsg>(n, kind, L"个人资料编辑", [&](CKwUserMsg& card) {
        if (!IsEmptyValue(data)) ReadBusinessCard(card, data);
      });
      break;
    case DT_WAITER_STATE_MSG:
      if (isOwnIdle(*Deliver<CNetNotice, CWaiter_Presence>(
              n, DT_PRESENCE_WAITER_USER_MSG, L"登录后返回状态",
              [&](CWaiter_Presence& p) { FillWaiterState(envelope, p); })))
        Drop(n);
      break;
    default:
      break;  // no payload; kind and label stay as the last call left them
  }
  return notice;
}

CGroupNetNotice* BuildGroupNoticePayload(int kind, const CSInteractiveData& envelope) {
  static CGroupNetNotice* notice = new CGroupNetNotice;  // one record, overwritten by every call
  CGroupNetNotice& n = *notice;
  n.payload = nullptr;
  n.notify = true;

  auto readUnlessNull = [&](IJsonSerializable& record) { FillFromPayload(envelope, record); };
  // The waiter's own messages come back to him; they need no alert.
  auto notifyUnlessOwn = [&](const std::string& sender) { n.notify = sender != NoticeLoggedInAccount(); };

  switch (kind) {
    case SDT_FAILURE:
      Deliver<CGroupNetNotice, CFailureMsg>(n, kind, L"验证失败信息！", readUnlessNull);
      break;
    case SDT_AUTH_RESULT:
      Deliver<CGroupNetNotice, CAuthResult>(n, kind, L"认证结果！",
                                            [&](CAuthResult& result) { FillAuthResult(envelope, result); });
      break;
    case SDT_MESSAGE_CHAT:
      notifyUnlessOwn(Deliver<CGroupNetNotice, CGroupChatMsg>(n, kind, L"聊天消息!", [&](CGroupChatMsg& msg) {
                        FillGroupChatMsg(envelope, msg);
                      })->sender);
      break;
    case SDT_MESSAGE_FILE:
      notifyUnlessOwn(Deliver<CGroupNetNotice, CGroupChatFileMsg>(n, kind, L"聊天消息!", [&](CGroupChatFileMsg& msg) {
                        FillGroupChatFileMsg(envelope, msg);
                      })->sender);
      break;
    case SDT_IQ_GROUP_SET:
      Deliver<CGroupNetNotice, CDiscussGroupInfo>(n, kind, L"创建群结果！", readUnlessNull);
      break;
    case SDT_MESSAGE_GROUP_INVITE:
      Deliver<CGroupNetNotice, CGroupMemberInviteMsg>(n, kind, L"群邀请！", readUnlessNull);
      break;
    case SDT_IQ_ROSTER_ITEM_SET:
      Deliver<CGroupNetNotice, CRosterChangeMsg>(n, kind, L"群成员增加或者更新！", readUnlessNull);
      break;
    case SDT_IQ_GROUP_GET_RESULT:
      Deliver<CGroupNetNotice, CDiscussDroupInfoList>(n, kind, L"拉取群列表结果!", readUnlessNull);
      break;
    case SDT_IQ_GROUP_ROSTER_GET_RESULT:
      Deliver<CGroupNetNotice, CGroupRosterList>(n, kind, L"群成员列表！", readUnlessNull);
      break;
    case SDT_IQ_ROSTER_ITEM_DELETE:
      Deliver<CGroupNetNotice, CGroupRosterDelete>(n, kind, L"群成员退出！", [&](CGroupRosterDelete& removal) {
        removal.isSelf = false;
        readUnlessNull(removal);
        removal.isSelf = removal.user.uid == NoticeLoggedInAccount();
      });
      break;
    case SDT_IQ_GROUP_DELETE:
      Deliver<CGroupNetNotice, CDiscussGroupInfo>(n, kind, L"解散讨论消息！", readUnlessNull);
      break;
    case SDT_PRESENCE_GROUP_KICK:
      Deliver<CGroupNetNotice, CKickMsg>(n, kind, L"被提出讨论消息！",
                                         [&](CKickMsg& kick) { FillKickMsg(envelope, kick); });
      break;
    case SDT_PRESENCE:
      Deliver<CGroupNetNotice, CPresenceMsg>(n, kind, L"查询状态消息！",
                                             [&](CPresenceMsg& presence) { FillPresenceMsg(envelope, presence); });
      break;
    default:
      break;  // "message_ack" too: no payload, kind and label as before
  }
  return notice;
}

void SetNoticeSessionIdentity(const std::string& account, const std::string& sessionId) {
  SessionIdentity& identity = Identity();
  std::lock_guard<std::mutex> guard(identity.lock);
  identity.account = account;
  identity.sessionId = sessionId;
}

std::string NoticeLoggedInAccount() {
  SessionIdentity& identity = Identity();
  std::lock_guard<std::mutex> guard(identity.lock);
  return identity.account;
}

std::string NoticeSessionId() {
  SessionIdentity& identity = Identity();
  std::lock_guard<std::mutex> guard(identity.lock);
  return identity.sessionId;
}
