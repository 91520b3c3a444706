/*
 * Turns the type text of a received envelope into a kind and the kind into a filled payload
 * record, in parallel for the server family and the group family. A lookup searches its map and
 * hands the kind to the family's factory, which finds a table row and calls the row's build
 * function; payloads are created in Deliver. Rows name generic adapters where reading the JSON is
 * enough, and functions of their own where kind, payload or alert depends on the content. Several
 * of those compare the envelope with the session identity, the one state here that is guarded by a
 * lock.
 */
#include "model/NoticeFactory.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <type_traits>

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

// Account and session id change together under one lock. Each getter locks for itself, so two
// getter calls in a row may see values from before and after a change.
struct SessionIdentity {
  std::mutex lock;
  std::string account;
  std::string sessionId;
};

SessionIdentity& Identity() {
  static SessionIdentity* identity = new SessionIdentity;
  return *identity;
}

// True for null, [] and {}; an empty string, 0 and false count as content, because
// Json::Value::empty() looks at the size only for null, arrays and objects.
bool IsEmptyValue(const Json::Value& value) { return value.empty(); }

// Sets kind and label, builds the record, fills it and stores it as the
// payload; a fill that throws leaves no payload and frees the record.
template <class Notice, class Record, class Fill>
Record* Deliver(Notice& notice, int kind, const wchar_t* label, Fill fill) {
  // Kind and label are written before the fill runs, so after a throw the notice already names the
  // new kind while its payload is still the null the factory set.
  notice.kind = kind;
  notice.label = label;
  auto record = std::make_unique<Record>();
  fill(*record);
  // The notice takes over the record here; the pointer returned below is a second view for callers
  // that inspect it, and must not be used once the payload is deleted.
  notice.payload = record.get();
  return record.release();
}

// Withdraws a payload already delivered. The factory still returns the notice, with kind and label
// set and a null payload, so receivers must test the payload. The delete goes through a CSubData
// pointer and needs that type's destructor to be virtual.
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
    // Only pointers into the protocol table are held here; the map copies the texts. Several texts
    // may share a kind: blackList and allBlackList both give 3. DT_TEST_DATA and DT_HISTORY_MSG
    // are mapped but have no row in kNoticeRows, so their lookup yields a notice without payload
    // instead of null.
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
  // Null means the type is unknown. A known type gives a notice even when its payload is null, so
  // callers have two cases to test.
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

namespace {

// What the factory does for one kind: the kind it delivers (some kinds come
// out as another), the label, and how the payload record is built.
struct NoticeRow;
using NoticeBuild = void (*)(CNetNotice&, const NoticeRow&, const CInteractiveData&);
struct NoticeRow {
  int kind;
  // Goes into the notice in place of kind, unless the build function picks its own. Kind 45, an
  // evaluation request, leaves as 20 with a CChat_Msg payload, like a web chat message.
  int delivered;
  const wchar_t* label;
  NoticeBuild build;
};

// Decides when FromJson is called: kWhole passes even null, kUnlessNull skips null, kUnlessEmpty
// also skips [] and {}. So {} reaches FromJson under the first two and not under the third.
enum class Reading { kWhole, kUnlessNull, kUnlessEmpty };

// Delivers a record even when the value is skipped; its fields then hold their initial values. The
// record is returned for build functions that must look at it afterwards.
template <class Record, Reading reading>
Record* DeliverRead(CNetNotice& n, const NoticeRow& row, const CInteractiveData& envelope) {
  return Deliver<CNetNotice, Record>(n, row.delivered, row.label, [&](Record& record) {
    const Json::Value& data = envelope.data;
    if (reading == Reading::kWhole || (reading == Reading::kUnlessNull && !data.isNull()) ||
        (reading == Reading::kUnlessEmpty && !IsEmptyValue(data)))
      record.FromJson(data);
  });
}

template <class Record, Reading reading>
void Read(CNetNotice& n, const NoticeRow& row, const CInteractiveData& envelope) {
  DeliverRead<Record, reading>(n, row, envelope);
}

// `fill` takes the envelope and the record, in either order.
template <class Record, auto fill>
Record* DeliverFilled(CNetNotice& n, const NoticeRow& row, const CInteractiveData& envelope) {
  return Deliver<CNetNotice, Record>(n, row.delivered, row.label, [&](Record& record) {
    // Chosen while compiling, and the branch not taken is not instantiated, so
    // ReadQueueList(envelope, list) and FillWebChatMsg(msg, envelope) both fit. A function passed
    // as fill must not be overloaded, since auto could not deduce which one is meant.
    if constexpr (std::is_invocable_v<decltype(fill), const CInteractiveData&, Record&>)
      fill(envelope, record);
    else
      fill(record, envelope);
  });
}

template <class Record, auto fill>
void Filled(CNetNotice& n, const NoticeRow& row, const CInteractiveData& envelope) {
  DeliverFilled<Record, fill>(n, row, envelope);
}

void UserGroups(CNetNotice& n, const NoticeRow& row, const CInteractiveData& envelope) {
  // Three types share this row. userGroup stays 9, while userGroupHomevender and
  // userGroupHomewaiter become 15, so the row's delivered value is not used. The text is taken
  // from the envelope, not from the lookup's argument.
  const int kind = envelope.type == GetProtocolConstTable().userGroup ? DT_USER_GROUP_MSG : DT_USER_GROUP_HOME_MSG;
  Deliver<CNetNotice, CUserGroup>(n, kind, row.label, [&](CUserGroup& list) { ReadUserGroups(envelope, list); });
}

// The waiter's own idle state is no news.
template <auto fill>
void WaiterPresence(CNetNotice& n, const NoticeRow& row, const CInteractiveData& envelope) {
  // The reference points into the payload, so both comparisons must be made before Drop deletes
  // it.
  const CWaiter_Presence& presence = *DeliverFilled<CWaiter_Presence, fill>(n, row, envelope);
  if (presence.state == 0 && presence.pin == NoticeLoggedInAccount()) Drop(n);
}

// About the waiter's own session it is his card; else a customer's panel.
void Panel(CNetNotice& n, const NoticeRow& row, const CInteractiveData& envelope) {
  if (envelope.sid != NoticeSessionId()) {
    DeliverFilled<CUserPanelMsg, FillUserPanelMsg>(n, row, envelope);
    return;
  }
  // Delivered as 26 instead of the row's 22, because the payload is a CKwUserMsg here and a
  // CUserPanelMsg above; the kind tells the receiver which record type it holds.
  Deliver<CNetNotice, CKwUserMsg>(n, DT_KW_USER_MSG, row.label, [&](CKwUserMsg& card) {
    if (!IsEmptyValue(envelope.data)) card.FromJson(envelope.data);
  });
}

void EvaluateResult(CNetNotice& n, const NoticeRow& row, const CInteractiveData& envelope) {
  Deliver<CNetNotice, CChat_Msg>(n, row.delivered, row.label, [&](CChat_Msg& msg) {
    // FillEvaluateResult also copies sender, session and time from the envelope, so with null data
    // those keep their initial values too and an unfilled chat message is delivered.
    if (!envelope.data.isNull()) FillEvaluateResult(envelope, msg, envelope.data);
  });
}

void SystemChat(CNetNotice& n, const NoticeRow& row, const CInteractiveData& envelope) {
  // A failure report about the waiter's own session concerns no chat.
  if (envelope.sid == NoticeSessionId()) return;
  Deliver<CNetNotice, CChat_Msg>(n, row.delivered, row.label, [&](CChat_Msg& msg) {
    FillWebChatMsg(msg, envelope);
    // Both changes must follow FillWebChatMsg: the flags are replaced, not added to, and the
    // failure text is appended to what the fill left in D.
    msg.json.flags = MF_SEND_FAILED;
    msg.json.D += "  消息发送失败！";
  });
}

// Only the customers who left are news.
void ActiveSession(CNetNotice& n, const NoticeRow& row, const CInteractiveData& envelope) {
  // Whether the customer is online is known only after reading, so the record is built first and
  // then thrown away. With online false it goes out as kind 17, the same as a customer presence.
  if (DeliverRead<CUser_Presence, Reading::kWhole>(n, row, envelope)->online) Drop(n);
}

// The payload uses other keys than CKwUserMsg::FromJson reads, such as imgUrl and mobile, hence
// ReadBusinessCard. Without the empty check, {} would take its erp branch.
void BusinessCard(CNetNotice& n, const NoticeRow& row, const CInteractiveData& envelope) {
  Deliver<CNetNotice, CKwUserMsg>(n, row.delivered, row.label, [&](CKwUserMsg& card) {
    if (!IsEmptyValue(envelope.data)) ReadBusinessCard(card, envelope.data);
  });
}

constexpr Reading kWhole = Reading::kWhole, kUnlessNull = Reading::kUnlessNull, kUnlessEmpty = Reading::kUnlessEmpty;

// A kind should have one row; FindNoticeRow lets a later duplicate replace an earlier one, and
// otherwise the order is free. The record type must match what receivers expect for the delivered
// kind, since the payload travels as a plain CSubData pointer.
const NoticeRow kNoticeRows[] = {
    {DT_BLACK_LIST_MSG, DT_BLACK_LIST_MSG, L"黑名单", Filled<CBlackList, ReadBlackList>},
    {DT_PUSH_INTO_BLACKLIST_MSG, DT_PUSH_INTO_BLACKLIST_MSG, L"黑名单", Filled<CBlackList, ReadBlackList>},
    {DT_REMOVE_FROM_BLACKLIST_MSG, DT_REMOVE_FROM_BLACKLIST_MSG, L"黑名单", Filled<CBlackList, ReadBlackList>},
    {DT_BRIXA_CONFIG_MSG, DT_BRIXA_CONFIG_MSG, L"云存储配置", Read<CBrixa_Config, kUnlessNull>},
    {DT_USER_GROUP_MSG, DT_USER_GROUP_MSG, L"组织架构", UserGroups},
    {DT_STAFF_GROUP_MSG, DT_STAFF_GROUP_MSG, L"运营组织架构", Filled<CUserGroup, ReadUserGroups>},
    {DT_ROOT_STAFF_GROUP_MSG, DT_ROOT_STAFF_GROUP_MSG, L"运营root组织架构", Filled<CUserGroup, ReadUserGroups>},
    {DT_PRESENCE_WAITER_USER_MSG, DT_PRESENCE_WAITER_USER_MSG, L"客服状态", WaiterPresence<FillWaiterPresence>},
    {DT_PRESENCE_WEB_CUSTOMER_MSG, DT_PRESENCE_WEB_CUSTOMER_MSG, L"web用户状态", Read<CUser_Presence, kWhole>},
    {DT_SERVER_MSG, DT_SERVER_MSG, L"服务端消息", Read<CServer_Msg, kWhole>},
    {DT_SEND_WEB_MSG, DT_SEND_WEB_MSG, L"web用户消息", Filled<CChat_Msg, FillWebChatMsg>},
    {DT_SEND_STS_MSG, DT_SEND_STS_MSG, L"同事聊天消息", Filled<CMessageInfo, FillColleagueMsg>},
    {DT_ORDER_MSG, DT_ORDER_MSG, L"用户面板信息", Panel},
    {DT_TRANSFER_OLD_MSG, DT_TRANSFER_OLD_MSG, L"转接历史信息", Filled<CTransfer_MsgList, FillTransferHistory>},
    {DT_QEL_WELCOME_MSG, DT_QEL_WELCOME_MSG, L"店铺欢迎语", Read<CQelWelcomeGetAndSet, kUnlessNull>},
    {DT_SETTING_REPLY_LIST_MSG, DT_SETTING_REPLY_LIST_MSG, L"转接历史信息", Read<CQuickReplyModel, kWhole>},
    {DT_STATUS_ACCEPT_LEAVE_MSG, DT_STATUS_ACCEPT_LEAVE_MSG, L"是否允许店铺离线留言", Read<CSimpleData, kUnlessNull>},
    {DT_WAITER_MAX_CSU_MSG, DT_WAITER_MAX_CSU_MSG, L"客服最大接待量", Read<CSimpleData, kUnlessNull>},
    {DT_PRESENCE_SERVER_USER_SUPEND_RESPONSE_MSG, DT_PRESENCE_SERVER_USER_SUPEND_RESPONSE_MSG, L"客服请求挂起的结果",
     Read<CSimpleData, kUnlessNull>},
    {DT_TRANSFER_TO_KW_MSG, DT_TRANSFER_TO_KW_MSG, L"Kwellan技能组", Filled<CKwGroupList, ReadKwGroupList>},
    {DT_SINGLE_NOTICE_MSG, DT_SINGLE_NOTICE_MSG, L"来自服务端的消息通知", Read<CNoticeMsg, kWhole>},
    {DT_RECONNECT_MSG, DT_RECONNECT_MSG, L"掉线重连返回消息", Read<CSimpleData, kUnlessNull>},
    {DT_WAITER_PERSONAL_INFO_MSG, DT_WAITER_PERSONAL_INFO_MSG, L"用户头像信息",
     Filled<CPersonalInfoResult, ReadPersonalInfo>},
    {DT_VENDER_ORDER_MSG, DT_VENDER_ORDER_MSG, L"订单消息", Read<COrderMsg, kUnlessNull>},
    {DT_MSG_MANAGER_SYC_LIST_MSG, DT_MSG_MANAGER_SYC_LIST_MSG, L"消息管理器列表", Read<CMsgManagerList, kUnlessNull>},
    {DT_MSG_MANAGER_SYN_MSG, DT_MSG_MANAGER_SYN_MSG, L"消息管理器列表", Read<CMsgManagerMsg, kUnlessNull>},
    {DT_EVALUATE_REQUEST_MSG, DT_SEND_WEB_MSG, L"邀评结果", EvaluateResult},
    {DT_GET_QUEUING_NUM_MSG, DT_GET_QUEUING_NUM_MSG, L"店铺排队信息", Filled<CQueueMsgList, ReadQueueList>},
    {DT_UNIFIED_NOTICE_MSG, DT_UNIFIED_NOTICE_MSG, L"通知信息", Read<CUniformNotice, kWhole>},
    {DT_SYSTEM_CHAT_MSG, DT_SEND_WEB_MSG, L"web用户消息", SystemChat},
    {DT_SWITCH_HOST_MSG, DT_SWITCH_HOST_MSG, L"切换服务器信息", Read<CServerChangeMsg, kUnlessEmpty>},
    {DT_ACTIVE_SESSION_LIST_MSG, DT_PRESENCE_WEB_CUSTOMER_MSG, L"web用户状态", ActiveSession},
    {DT_SEARCH_MSG, DT_SEARCH_MSG, L"在线搜索结果", Read<CSearchResult, kUnlessEmpty>},
    {DT_GET_STATUS_MSG, DT_GET_STATUS_MSG, L"搜索后查询状态的结果", Read<CSearchStatusResult, kUnlessEmpty>},
    {DT_SEARCH_GROUP_MSG, DT_SEARCH_GROUP_MSG, L"搜索商家组织架构", Filled<CUserGroup, ReadUserGroups>},
    {DT_BUSINESS_CARD_SET_MSG, DT_BUSINESS_CARD_SET_MSG, L"个人资料编辑", BusinessCard},
    {DT_WAITER_STATE_MSG, DT_PRESENCE_WAITER_USER_MSG, L"登录后返回状态", WaiterPresence<FillWaiterState>},
};

// Must be the highest kind that has a row. It sizes the index in FindNoticeRow, and a row above it
// would be written past the end of the array.
constexpr int kLastNoticeKind = DT_WAITER_STATE_MSG;

const NoticeRow* FindNoticeRow(int kind) {
  // Indexed on the first call: 58 slots for the kinds 0 to 57, null where no row exists. Kind 7
  // finds a null slot, kind 60 is turned away by the range test.
  static const std::array<const NoticeRow*, kLastNoticeKind + 1> byKind = [] {
    std::array<const NoticeRow*, kLastNoticeKind + 1> rows{};
    for (const NoticeRow& row : kNoticeRows) rows[row.kind] = &row;
    return rows;
  }();
  return kind < 0 || kind > kLastNoticeKind ? nullptr : byKind[kind];
}

}  // namespace

CNetNotice* BuildNoticePayload(int kind, const CInteractiveData& envelope) {
  static CNetNotice* notice = new CNetNotice;  // one record, overwritten by every call
  // The old pointer is forgotten, not freed, as it belongs to the caller. Clearing it first is
  // also what leaves the payload null when a build function throws or returns early.
  notice->payload = nullptr;
  // Without a row: no payload; kind and label stay as the last call left them.
  if (const NoticeRow* row = FindNoticeRow(kind)) row->build(*notice, *row, envelope);
  return notice;
}

namespace {

// What the factory does for one kind of the group session: the label and
// how the payload record is built.
struct GroupRow;
using GroupBuild = void (*)(CGroupNetNotice&, const GroupRow&, const CSInteractiveData&);
// Unlike NoticeRow it has no delivered kind: a group notice goes out under the kind it was looked
// up with.
struct GroupRow {
  int kind;
  const wchar_t* label;
  GroupBuild build;
};

template <class Record>
void GroupRead(CGroupNetNotice& n, const GroupRow& row, const CSInteractiveData& envelope) {
  Deliver<CGroupNetNotice, Record>(n, row.kind, row.label, [&](Record& record) { FillFromPayload(envelope, record); });
}

template <class Record, auto fill>
Record* DeliverGroupFilled(CGroupNetNotice& n, const GroupRow& row, const CSInteractiveData& envelope) {
  return Deliver<CGroupNetNotice, Record>(n, row.kind, row.label, [&](Record& record) { fill(envelope, record); });
}

template <class Record, auto fill>
void GroupFilled(CGroupNetNotice& n, const GroupRow& row, const CSInteractiveData& envelope) {
  DeliverGroupFilled<Record, fill>(n, row, envelope);
}

// The waiter's own messages come back to him; they need no alert.
template <class Record, auto fill>
void GroupChat(CGroupNetNotice& n, const GroupRow& row, const CSInteractiveData& envelope) {
  // Unlike the waiter's own idle presence, his own message is still delivered, with notify false.
  // If the fill throws, notify keeps the true set by the factory.
  n.notify = DeliverGroupFilled<Record, fill>(n, row, envelope)->sender != NoticeLoggedInAccount();
}

void RosterDelete(CGroupNetNotice& n, const GroupRow& row, const CSInteractiveData& envelope) {
  Deliver<CGroupNetNotice, CGroupRosterDelete>(n, row.kind, row.label, [&](CGroupRosterDelete& removal) {
    removal.isSelf = false;
    FillFromPayload(envelope, removal);
    // Computed after the fill, because user.uid comes from the body.
    removal.isSelf = removal.user.uid == NoticeLoggedInAccount();
  });
}

// "message_ack" has no row: no payload, kind and label as the last call
// left them.
const GroupRow kGroupRows[] = {
    {SDT_FAILURE, L"验证失败信息！", GroupRead<CFailureMsg>},
    {SDT_AUTH_RESULT, L"认证结果！", GroupFilled<CAuthResult, FillAuthResult>},
    {SDT_MESSAGE_CHAT, L"聊天消息!", GroupChat<CGroupChatMsg, FillGroupChatMsg>},
    {SDT_MESSAGE_FILE, L"聊天消息!", GroupChat<CGroupChatFileMsg, FillGroupChatFileMsg>},
    {SDT_IQ_GROUP_SET, L"创建群结果！", GroupRead<CDiscussGroupInfo>},
    {SDT_MESSAGE_GROUP_INVITE, L"群邀请！", GroupRead<CGroupMemberInviteMsg>},
    {SDT_IQ_ROSTER_ITEM_SET, L"群成员增加或者更新！", GroupRead<CRosterChangeMsg>},
    {SDT_IQ_GROUP_GET_RESULT, L"拉取群列表结果!", GroupRead<CDiscussDroupInfoList>},
    {SDT_IQ_GROUP_ROSTER_GET_RESULT, L"群成员列表！", GroupRead<CGroupRosterList>},
    {SDT_IQ_ROSTER_ITEM_DELETE, L"群成员退出！", RosterDelete},
    {SDT_IQ_GROUP_DELETE, L"解散讨论消息！", GroupRead<CDiscussGroupInfo>},
    {SDT_PRESENCE_GROUP_KICK, L"被提出讨论消息！", GroupFilled<CKickMsg, FillKickMsg>},
    {SDT_PRESENCE, L"查询状态消息！", GroupFilled<CPresenceMsg, FillPresenceMsg>},
};

}  // namespace

CGroupNetNotice* BuildGroupNoticePayload(int kind, const CSInteractiveData& envelope) {
  static CGroupNetNotice* notice = new CGroupNetNotice;  // one record, overwritten by every call
  notice->payload = nullptr;
  // Reset on every call; otherwise the false left by the waiter's own chat message would silence
  // the notices after it.
  notice->notify = true;
  // Stops at the first match, so here an earlier duplicate would win, the opposite of the server
  // table.
  for (const GroupRow& row : kGroupRows) {
    if (row.kind != kind) continue;
    row.build(*notice, row, envelope);
    break;
  }
  return notice;
}

void SetNoticeSessionIdentity(const std::string& account, const std::string& sessionId) {
  SessionIdentity& identity = Identity();
  std::lock_guard<std::mutex> guard(identity.lock);
  identity.account = account;
  identity.sessionId = sessionId;
}

// Returns a copy made while the lock is held; a reference would be read after the guard has
// released it.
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
