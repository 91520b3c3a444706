// Received envelopes become notices: the type text is looked up in its
// family's type-to-kind map, and the family's factory builds the payload
// record of the kind, fills it from the envelope and returns it with the
// kind that is delivered and a label.
//
// Threads: the lookups and factories run only on the receive worker, one
// line at a time. Each factory keeps a single notice record and overwrites it
// on every call, so a caller must hand a notice on and delete its payload
// before asking for the next one. Only the session identity below may be
// written from other threads.
#pragma once

#include <string>

#include "model/InteractiveData.h"
#include "model/JsonSerializable.h"
#include "model/SInteractiveData.h"

enum ENoticeKind : int {
  DT_TEST_DATA = 0,
  DT_LOGIN_RESULT = 1,
  DT_CONNECT_STATUS = 2,
  DT_BLACK_LIST_MSG = 3,
  DT_PUSH_INTO_BLACKLIST_MSG = 4,
  DT_REMOVE_FROM_BLACKLIST_MSG = 5,
  DT_BRIXA_CONFIG_MSG = 6,
  DT_AUTH_LOST = 8,
  DT_USER_GROUP_MSG = 9,
  DT_STAFF_GROUP_MSG = 10,
  DT_ROOT_STAFF_GROUP_MSG = 11,
  DT_USER_GROUP_HOME_MSG = 15,
  DT_PRESENCE_WAITER_USER_MSG = 16,
  DT_PRESENCE_WEB_CUSTOMER_MSG = 17,
  DT_SERVER_MSG = 18,
  DT_SEND_WEB_MSG = 20,
  DT_SEND_STS_MSG = 21,
  DT_ORDER_MSG = 22,
  DT_HISTORY_MSG = 23,
  DT_TRANSFER_OLD_MSG = 25,
  DT_KW_USER_MSG = 26,
  DT_QEL_WELCOME_MSG = 29,
  DT_SETTING_REPLY_LIST_MSG = 30,
  DT_SETTING_REPLY_SYNC_RESULT = 31,  // raised by the network layer itself
  DT_STATUS_ACCEPT_LEAVE_MSG = 32,
  DT_WAITER_MAX_CSU_MSG = 33,
  DT_PRESENCE_SERVER_USER_SUPEND_RESPONSE_MSG = 34,
  DT_TRANSFER_TO_KW_MSG = 38,
  DT_SINGLE_NOTICE_MSG = 39,
  DT_RECONNECT_MSG = 40,
  DT_WAITER_PERSONAL_INFO_MSG = 41,
  DT_VENDER_ORDER_MSG = 42,
  DT_MSG_MANAGER_SYC_LIST_MSG = 43,
  DT_MSG_MANAGER_SYN_MSG = 44,
  DT_EVALUATE_REQUEST_MSG = 45,
  DT_GET_QUEUING_NUM_MSG = 46,
  DT_UNIFIED_NOTICE_MSG = 47,
  DT_SYSTEM_CHAT_MSG = 48,
  DT_SWITCH_HOST_MSG = 49,
  DT_ACTIVE_SESSION_LIST_MSG = 50,
  DT_SEARCH_MSG = 51,
  DT_GET_STATUS_MSG = 52,
  DT_SEARCH_GROUP_MSG = 53,
  DT_CHECK_ONLINE_STATUS = 54,
  DT_PLUGIN_LIST_MSG = 55,
  DT_BUSINESS_CARD_SET_MSG = 56,
  DT_WAITER_STATE_MSG = 57,
};

enum EGroupNoticeKind : int {
  SDT_FAILURE = 0,
  SDT_AUTH_RESULT = 1,
  SDT_MESSAGE_CHAT = 2,
  SDT_MESSAGE_FILE = 3,
  SDT_MESSAGE_ACK = 4,
  SDT_IQ_GROUP_SET = 6,
  SDT_MESSAGE_GROUP_INVITE = 7,
  SDT_IQ_ROSTER_ITEM_SET = 8,
  SDT_IQ_GROUP_GET_RESULT = 10,
  SDT_IQ_GROUP_ROSTER_GET_RESULT = 12,
  SDT_IQ_ROSTER_ITEM_DELETE = 14,
  SDT_IQ_GROUP_DELETE = 15,
  SDT_PRESENCE_GROUP_KICK = 16,
  SDT_PRESENCE = 17,
};

// The payload belongs to the caller once the factory returns; the record
// itself belongs to the factory.
struct CNetNotice {
  int kind = 0;
  CSubData* payload = nullptr;
  std::wstring label;
};

struct CGroupNetNotice {
  int kind = 0;
  CSubData* payload = nullptr;
  std::wstring label;
  bool notify = true;
};

// Fill the maps once from the protocol tables; later calls change nothing.
void BuildTypeKindMap();
void BuildGroupTypeKindMap();

// Null when the map is still empty or does not hold the type; otherwise the
// factory's notice for the mapped kind. Conversion errors of a malformed
// payload propagate to the caller and leave no payload behind.
CNetNotice* LookupNoticeKind(const std::string& type, const CInteractiveData& envelope);
CGroupNetNotice* LookupGroupNoticeKind(const std::string& type, const CSInteractiveData& envelope);

CNetNotice* BuildNoticePayload(int kind, const CInteractiveData& envelope);
CGroupNetNotice* BuildGroupNoticePayload(int kind, const CSInteractiveData& envelope);

// Reads the envelope's payload value into `record` unless it is null.
void FillFromPayload(const CInteractiveData& envelope, IJsonSerializable& record);
void FillFromPayload(const CSInteractiveData& envelope, IJsonSerializable& record);

// The logged-in account and the group session id, set when the group
// authentication succeeds; both empty until then. Safe from any thread.
void SetNoticeSessionIdentity(const std::string& account, const std::string& sessionId);
std::string NoticeLoggedInAccount();
std::string NoticeSessionId();
