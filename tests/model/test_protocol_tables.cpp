/*
 * Compares the texts held in two shared tables, one for the server protocol and one for the group
 * protocol, with the literals expected on the wire. The entry tests pair the address of a member
 * with its text and walk the pairs in one loop, then use the size of the struct to notice members
 * that were added or removed. The getters hand out one long-lived object that callers may change,
 * so the last test, which overwrites the versions, fills both tables again before it ends.
 */
#include "model/ProtocolConstTable.h"

#include <gtest/gtest.h>

TEST(ProtocolTables, ServerEntries) {
  const CProtocolConstTable& t = GetProtocolConstTable();
  // Equal addresses prove that both calls return the same object, which is why a write through one
  // reference shows up for every other caller.
  EXPECT_EQ(&t, &GetProtocolConstTable());
  // These 32 members and serverDomain make up the 33 texts of the size check below; the 46 further
  // strings are counted there, but their texts are not compared in this test. Two members,
  // transferToKw and transferToKwAgain, carry the same text.
  const std::pair<const std::string*, const char*> entries[] = {
      {&t.server, "server"}, {&t.clientVersion, "1.3.21100"}, {&t.loginNew, "login_new"}, {&t.loginOut, "login_out"},
      {&t.relieveBlackList, "relieve_black_list"}, {&t.allBlackList, "all_black_list"},
      {&t.rootWaiterGroup, "root_waiter_group"}, {&t.brixaConfig, "brixa_config"}, {&t.transferToKw, "transfer_to_kw"},
      {&t.presenceWebCustomer, "presence_web_customer"}, {&t.sendStsMsg, "send_sts_msg"},
      {&t.confirmMsg, "confirm_msg"}, {&t.clientHeartbeat, "client_heartbeat"},
      {&t.userGroupQelassistance, "user_group_qelassistance"}, {&t.userGroupHomevender, "user_group_homevender"},
      {&t.settingReplyUpdate, "setting_reply_update"}, {&t.waiterMaxCsuSet, "waiter_max_csu_set"},
      {&t.presenceServerUserSupendResponse, "presence_server_user_supend_response"}, {&t.supendMsg, "supend_msg"},
      {&t.transferToKwlevel, "transfer_to_kwlevel"}, {&t.transferUser, "transfer_user"},
      {&t.transferToKwAgain, "transfer_to_kw"}, {&t.leaveMsg, "leave_msg"},
      {&t.sendWebMsgUserOffline, "send_web_msg_user_offline"}, {&t.reconnect, "reconnect"},
      {&t.venderOrderMsg, "vender_order_msg"}, {&t.msgManagerSycList, "msg_manager_syc_list"},
      {&t.msgManagerSynMsg, "msg_manager_syn_msg"}, {&t.systemChatMsg, "system_chat_msg"},
      {&t.activeSessionList, "active_session_list"}, {&t.businessCardSet, "business_card_set"},
      {&t.waiterState, "waiter_state"},
  };
  for (const auto& [entry, text] : entries) EXPECT_EQ(*entry, text);
  // Only required to be non-empty, so a different domain does not fail the test.
  EXPECT_FALSE(t.serverDomain.empty());

  // 46 texts, six fonts and 33 texts, nothing else.
  EXPECT_EQ(sizeof(CProtocolConstTable), (46 + 6 + 33) * sizeof(std::string));
}

TEST(ProtocolTables, Fonts) {
  const CProtocolConstTable& t = GetProtocolConstTable();
  const char* fonts[] = {"宋体", "黑体", "仿宋", "楷体", "隶书", "幼圆"};
  // ASSERT ends the test on a different count, so the loop with its fixed six never indexes past a
  // shorter array.
  ASSERT_EQ(CProtocolConstTable::kFontCount, 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(t.fontNames[i], fonts[i]);
}

TEST(ProtocolTables, GroupEntries) {
  const CGroupProtocolConstTable& g = GetGroupProtocolConstTable();
  const std::pair<const std::string*, const char*> entries[] = {
      {&g.discussionGroup, "discussion_group"}, {&g.preapproval, "preapproval"}, {&g.clientType, "pc"},
      {&g.clientKind, "waiter"}, {&g.clientVersion, "4.2.09200"}, {&g.version, "1.0"}, {&g.pc, "pc"},
      {&g.auth, "auth"}, {&g.authResult, "auth_result"}, {&g.failure, "failure"}, {&g.messageChat, "message_chat"},
      {&g.messageReadReceipt, "message_read_receipt"}, {&g.messageFile, "message_file"},
      {&g.messageAck, "message_ack"}, {&g.iqGroupSet, "iq_group_set"}, {&g.iqGroupGet, "iq_group_get"},
      {&g.iqGroupGetResult, "iq_group_get_result"}, {&g.messageGroupInvite, "message_group_invite"},
      {&g.iqRosterItemSet, "iq_roster_item_set"}, {&g.iqGroupRosterGet, "iq_group_roster_get"},
      {&g.iqGroupRosterGetResult, "iq_group_roster_get_result"}, {&g.presenceGroupOut, "presence_group_out"},
      {&g.iqRosterItemDelete, "iq_roster_item_delete"}, {&g.iqGroupDelete, "iq_group_delete"},
      {&g.presenceGroupKick, "presence_group_kick"}, {&g.presence, "presence"},
      {&g.iqPresenceGet, "iq_presence_get"},
  };
  for (const auto& [entry, text] : entries) EXPECT_EQ(*entry, text);
  // The 27 entries above plus serverDomain give 28 strings; a new string member fails here until
  // the count is raised.
  EXPECT_EQ(sizeof(CGroupProtocolConstTable), 28 * sizeof(std::string));
  EXPECT_FALSE(g.serverDomain.empty());
}

TEST(ProtocolTables, VersionEntriesAreWritable) {
  CProtocolConstTable& t = GetProtocolConstTable();
  CGroupProtocolConstTable& g = GetGroupProtocolConstTable();
  // The assignment runs from right to left: the group version takes the literal first, and the
  // server version then copies it.
  t.clientVersion = g.clientVersion = "9.9.9";
  EXPECT_EQ(GetProtocolConstTable().clientVersion, "9.9.9");
  EXPECT_EQ(GetGroupProtocolConstTable().clientVersion, "9.9.9");
  // Both tables outlive this test, so without the refill an entry test running later in the same
  // process would read 9.9.9.
  FillProtocolConstTable(t);
  FillGroupProtocolConstTable(g);
  EXPECT_EQ(t.clientVersion, "1.3.21100");
}
