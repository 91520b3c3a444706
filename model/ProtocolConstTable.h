// The protocol's fixed words: message types, addressees, version texts and
// chat font names, each written in exactly one place. The server table
// serves the server family (CInteractiveData), the group table the
// discussion-group family (CSInteractiveData). Members are declared in table
// order.
#pragma once

#include <string>

struct CProtocolConstTable {
  // First run.
  std::string server;         // "to" of requests addressed to the server
  std::string serverDomain;   // "to" of messages for the server domain (a setting)
  std::string clientVersion;  // replaced by the login record's version at every login
  std::string loginNew;
  std::string login;
  std::string loginOut;
  std::string blackList;
  std::string relieveBlackList;
  std::string pushIntoBlacklist;
  std::string removeFromBlacklist;
  std::string allBlackList;
  std::string staffGroup;
  std::string rootStaffGroup;
  std::string waiterGroup;
  std::string rootWaiterGroup;
  std::string userGroup;
  std::string testData;
  std::string brixaConfig;
  std::string transferToKw;
  std::string presenceWaiterUser;
  std::string presenceWebCustomer;
  std::string sendWebMsg;
  std::string sendStsMsg;
  std::string confirmMsg;
  std::string serverMsg;
  std::string promptMsg;
  std::string orderMsg;
  std::string reworkMsg;
  std::string browseMsg;
  std::string historyMsg;
  std::string clientHeartbeat;
  std::string transferOldMsg;
  std::string userGroupQelassistance;
  std::string userGroupHomewaiter;
  std::string userGroupHomevender;
  std::string qelWelcomeSet;
  std::string qelWelcomeGet;
  std::string settingReplyList;
  std::string settingReplyRequest;
  std::string settingReplyUpdate;
  std::string statusAcceptLeaveMsgGet;
  std::string statusAcceptLeaveMsgSet;
  std::string waiterMaxCsuGet;
  std::string waiterMaxCsuSet;
  std::string presenceServerUserSupendResponse;
  std::string supendMsg;

  // Chat fonts; a font's position is its font code.
  static constexpr int kFontCount = 6;
  std::string fontNames[kFontCount];

  // Second run.
  std::string transferToKwlevel;
  std::string transferToKwserver;
  std::string transferUser;
  std::string transferRequestUpgrade;
  std::string transferRequestKw;
  std::string transferToKwAgain;  // same text as transferToKw
  std::string leaveMsg;
  std::string sendWebMsgAutoreply;
  std::string sendWebMsgFirstreply;
  std::string sendWebMsgQuickreply;
  std::string sendWebMsgUserOffline;
  std::string singleNotice;
  std::string reconnect;
  std::string customerChatHistory;
  std::string sendMsgError;
  std::string waiterPersonalInfo;
  std::string venderOrderMsg;
  std::string msgManagerSycList;
  std::string msgManagerSynMsg;
  std::string evaluateRequest;
  std::string getQueuingNum;
  std::string unifiedNoticeMessage;
  std::string systemChatMsg;
  std::string switchHost;
  std::string iqRecommendProduct;
  std::string iqPersonalInfo;
  std::string waiterStatus;
  std::string activeSessionList;
  std::string search;
  std::string getStatus;
  std::string searchGroup;
  std::string businessCardSet;
  std::string waiterState;
};

struct CGroupProtocolConstTable {
  std::string discussionGroup;  // default kind of a discussion group
  std::string preapproval;      // approval rule of groups the client creates
  std::string clientType;       // "clientType" of the authentication
  std::string clientKind;       // "clientKind" of the authentication
  std::string serverDomain;     // "to" of every group envelope (a setting)
  std::string clientVersion;    // replaced by the login record's version at every login
  std::string version;          // "version" of every envelope but the authentication
  std::string pc;
  std::string auth;
  std::string authResult;
  std::string failure;
  std::string messageChat;
  std::string messageReadReceipt;
  std::string messageFile;
  std::string messageAck;
  std::string iqGroupSet;
  std::string iqGroupGet;
  std::string iqGroupGetResult;
  std::string messageGroupInvite;
  std::string iqRosterItemSet;
  std::string iqGroupRosterGet;
  std::string iqGroupRosterGetResult;
  std::string presenceGroupOut;
  std::string iqRosterItemDelete;
  std::string iqGroupDelete;
  std::string presenceGroupKick;
  std::string presence;
  std::string iqPresenceGet;
};

// Built on the first call (thread-safe) and kept to the end of the process:
// threads that are never joined still read them while the process exits.
// Only the login start writes to them, and only the two version entries,
// which is why those are read and written through the calls below.
CProtocolConstTable& GetProtocolConstTable();
CGroupProtocolConstTable& GetGroupProtocolConstTable();

// The version entries of the server and the group table: the login thread
// replaces both at every login while the network check and the connect
// threads read them.
std::string GetClientVersion();
std::string GetGroupClientVersion();
void SetClientVersion(const std::string& version);

CProtocolConstTable* InitProtocolConstTable();
void FillProtocolConstTable(CProtocolConstTable& table);
CGroupProtocolConstTable* InitGroupProtocolConstTable();
void FillGroupProtocolConstTable(CGroupProtocolConstTable& table);
