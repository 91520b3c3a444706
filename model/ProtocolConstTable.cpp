/*
 * Supplies the two tables of protocol words and guards the one entry in each that changes at run
 * time. The first call of a getter creates its table on the heap and fills it; later calls return
 * the same object. The version functions fetch the tables first and then take one mutex shared by
 * both. The other entries are read without a lock, which works only while nobody writes to them
 * after the fill.
 */
#include "model/ProtocolConstTable.h"

#include <mutex>

#include "model/ModelSettings.h"

// A member added to the struct needs a line here too. Without one it stays an empty string, which
// would be sent as an empty word and would match an envelope with an empty type.
void FillProtocolConstTable(CProtocolConstTable& t) {
  t.server = "server";
  // Copied once, when the table is built. The setting must be in place before the first
  // GetProtocolConstTable call, including the indirect ones through the version functions; a later
  // change doesn't reach the table.
  t.serverDomain = ModelSettings::ServerDomain();
  // Holds until the first SetClientVersion. The group table starts with a different text, but
  // after that call both hold the same one.
  t.clientVersion = "1.3.21100";
  t.loginNew = "login_new";
  t.login = "login";
  t.loginOut = "login_out";
  t.blackList = "black_list";
  t.relieveBlackList = "relieve_black_list";
  t.pushIntoBlacklist = "push_into_blacklist";
  t.removeFromBlacklist = "remove_from_blacklist";
  t.allBlackList = "all_black_list";
  t.staffGroup = "staff_group";
  t.rootStaffGroup = "root_staff_group";
  t.waiterGroup = "waiter_group";
  t.rootWaiterGroup = "root_waiter_group";
  t.userGroup = "user_group";
  t.testData = "test_data";
  t.brixaConfig = "brixa_config";
  t.transferToKw = "transfer_to_kw";
  t.presenceWaiterUser = "presence_waiter_user";
  t.presenceWebCustomer = "presence_web_customer";
  t.sendWebMsg = "send_web_msg";
  t.sendStsMsg = "send_sts_msg";
  t.confirmMsg = "confirm_msg";
  t.serverMsg = "server_msg";
  t.promptMsg = "prompt_msg";
  t.orderMsg = "order_msg";
  t.reworkMsg = "rework_msg";
  t.browseMsg = "browse_msg";
  t.historyMsg = "history_msg";
  t.clientHeartbeat = "client_heartbeat";
  t.transferOldMsg = "transfer_old_msg";
  t.userGroupQelassistance = "user_group_qelassistance";
  t.userGroupHomewaiter = "user_group_homewaiter";
  t.userGroupHomevender = "user_group_homevender";
  t.qelWelcomeSet = "qel_welcome_set";
  t.qelWelcomeGet = "qel_welcome_get";
  t.settingReplyList = "setting_reply_list";
  t.settingReplyRequest = "setting_reply_request";
  t.settingReplyUpdate = "setting_reply_update";
  t.statusAcceptLeaveMsgGet = "status_accept_leave_msg_get";
  t.statusAcceptLeaveMsgSet = "status_accept_leave_msg_set";
  t.waiterMaxCsuGet = "waiter_max_csu_get";
  t.waiterMaxCsuSet = "waiter_max_csu_set";
  t.presenceServerUserSupendResponse = "presence_server_user_supend_response";
  t.supendMsg = "supend_msg";

  // The order is data: moving a name changes its font code, so code 3 must stay 楷体. A further font
  // also needs a larger kFontCount, since index 6 lies outside the array.
  t.fontNames[0] = "宋体";
  t.fontNames[1] = "黑体";
  t.fontNames[2] = "仿宋";
  t.fontNames[3] = "楷体";
  t.fontNames[4] = "隶书";
  t.fontNames[5] = "幼圆";

  t.transferToKwlevel = "transfer_to_kwlevel";
  t.transferToKwserver = "transfer_to_kwserver";
  t.transferUser = "transfer_user";
  t.transferRequestUpgrade = "transfer_request_upgrade";
  t.transferRequestKw = "transfer_request_kw";
  // Comparing text can't tell this entry from transferToKw; in an if-else chain that tests both,
  // the later branch would never run.
  t.transferToKwAgain = "transfer_to_kw";
  t.leaveMsg = "leave_msg";
  t.sendWebMsgAutoreply = "send_web_msg_autoreply";
  t.sendWebMsgFirstreply = "send_web_msg_firstreply";
  t.sendWebMsgQuickreply = "send_web_msg_quickreply";
  t.sendWebMsgUserOffline = "send_web_msg_user_offline";
  t.singleNotice = "single_notice";
  t.reconnect = "reconnect";
  t.customerChatHistory = "customer_chat_history";
  t.sendMsgError = "send_msg_error";
  t.waiterPersonalInfo = "waiter_personal_info";
  t.venderOrderMsg = "vender_order_msg";
  t.msgManagerSycList = "msg_manager_syc_list";
  t.msgManagerSynMsg = "msg_manager_syn_msg";
  t.evaluateRequest = "evaluate_request";
  t.getQueuingNum = "get_queuing_num";
  t.unifiedNoticeMessage = "unified_notice_message";
  t.systemChatMsg = "system_chat_msg";
  t.switchHost = "switch_host";
  t.iqRecommendProduct = "iq_recommend_product";
  t.iqPersonalInfo = "iq_personal_info";
  t.waiterStatus = "waiter_status";
  t.activeSessionList = "active_session_list";
  t.search = "search";
  t.getStatus = "get_status";
  t.searchGroup = "search_group";
  t.businessCardSet = "business_card_set";
  t.waiterState = "waiter_state";
}

void FillGroupProtocolConstTable(CGroupProtocolConstTable& t) {
  t.discussionGroup = "discussion_group";
  t.preapproval = "preapproval";
  t.clientType = "pc";
  t.clientKind = "waiter";
  // Read once like the server domain, so it too must be set before this table is first used.
  t.serverDomain = ModelSettings::GroupServerDomain();
  t.clientVersion = "4.2.09200";
  // Independent of clientVersion; SetClientVersion leaves it alone.
  t.version = "1.0";
  t.pc = "pc";
  t.auth = "auth";
  t.authResult = "auth_result";
  t.failure = "failure";
  t.messageChat = "message_chat";
  t.messageReadReceipt = "message_read_receipt";
  t.messageFile = "message_file";
  t.messageAck = "message_ack";
  t.iqGroupSet = "iq_group_set";
  t.iqGroupGet = "iq_group_get";
  t.iqGroupGetResult = "iq_group_get_result";
  t.messageGroupInvite = "message_group_invite";
  t.iqRosterItemSet = "iq_roster_item_set";
  t.iqGroupRosterGet = "iq_group_roster_get";
  t.iqGroupRosterGetResult = "iq_group_roster_get_result";
  t.presenceGroupOut = "presence_group_out";
  t.iqRosterItemDelete = "iq_roster_item_delete";
  t.iqGroupDelete = "iq_group_delete";
  t.presenceGroupKick = "presence_group_kick";
  t.presence = "presence";
  t.iqPresenceGet = "iq_presence_get";
}

// Each call makes a new table that the caller owns. Code that wants the shared one must use
// GetProtocolConstTable, because SetClientVersion doesn't reach a separately made table.
CProtocolConstTable* InitProtocolConstTable() {
  auto* table = new CProtocolConstTable;
  FillProtocolConstTable(*table);
  return table;
}

CGroupProtocolConstTable* InitGroupProtocolConstTable() {
  auto* table = new CGroupProtocolConstTable;
  FillGroupProtocolConstTable(*table);
  return table;
}

namespace {
// Never destroyed, like the tables.
std::mutex& VersionLock() {
  // The language runs this initialization once even when threads race for the first call, and a
  // plain pointer has no destructor, so the mutex can still be locked during process exit.
  static std::mutex* const lock = new std::mutex;
  return *lock;
}
}  // namespace

// Returns a copy made while the lock is held. A reference would let the caller read the string
// while SetClientVersion is replacing it.
std::string GetClientVersion() {
  // Fetched before locking, so that a first call doesn't build the table and read the settings
  // under the version lock.
  CProtocolConstTable& table = GetProtocolConstTable();
  std::lock_guard<std::mutex> guard(VersionLock());
  return table.clientVersion;
}

std::string GetGroupClientVersion() {
  CGroupProtocolConstTable& table = GetGroupProtocolConstTable();
  std::lock_guard<std::mutex> guard(VersionLock());
  return table.clientVersion;
}

// Both entries change under one lock, but a reader that calls the two getters in turn releases it
// in between and may get the old version from one and the new one from the other.
void SetClientVersion(const std::string& version) {
  CProtocolConstTable& table = GetProtocolConstTable();
  CGroupProtocolConstTable& group = GetGroupProtocolConstTable();
  std::lock_guard<std::mutex> guard(VersionLock());
  table.clientVersion = version;
  group.clientVersion = version;
}

// Nothing that runs during the fill may call this function again: re-entering the initialization
// of a static local is undefined behavior.
CProtocolConstTable& GetProtocolConstTable() {
  static CProtocolConstTable* const table = InitProtocolConstTable();
  return *table;
}

// Built independently of the server table, on its own first use; SetClientVersion touches both and
// so builds whichever is still absent.
CGroupProtocolConstTable& GetGroupProtocolConstTable() {
  static CGroupProtocolConstTable* const table = InitGroupProtocolConstTable();
  return *table;
}
