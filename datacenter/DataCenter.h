// The data centre: the hub between the network layer, the local database and
// the windows.
//
// Threads. OnData and OnGroupData run on the network layer's threads; every
// other operation runs on the UI thread. Two small locks keep the shared
// state consistent, and neither is ever held across SendMessageW,
// PostMessageW or a data-access call, so a window handler can always take
// them:
//   lock      the window registries (window map, chat-window map, keyed-window
//             map); senders copy the handle under it and send after leaving.
//   dataLock  everything else the listener threads write and the windows
//             read: users, organisation, cards, customer sessions, black
//             lists, panel text, group-request times, service values.
//   pluginDownloadLock  the plug-in downloads; held across queueing a
//             download and recording its task id, which never waits for a
//             window, so a finished download always finds its id.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

#include "datacenter/DataCenterMessages.h"
#include "net/DataLisener.h"
#include "datacenter/DisGroupManger.h"
#include "datacenter/LocalManager.h"
#include "datacenter/NetRequest.h"
#include "localdb/Organization.h"
#include "localdb/PluginInfoDal.h"
#include "model/GroupMessages.h"
#include "model/LoginMessages.h"
#include "model/ReplyMessages.h"

class CErrData;
class CKwUserMsg;
class CPluginInfos;
class CChat_Msg;
class CMessageInfo;
class CUserPanelMsg;
class CWaiter_Presence;
class CUser_Presence;
class CServer_Msg;
class CLoginBackInfo;

// A personal card as the windows show it.
struct CUserCardRecord {
  std::wstring pin;
  int uclass = 0;
  std::wstring nickname;
  std::wstring avatar;
  int sex = 0;
  std::wstring sexText;  // "女" when sex is 1, else "男"
  std::wstring grade;
  std::wstring birthday;
  std::wstring address;
  int userType = 0;
  std::wstring typeName;
  std::wstring email;
  std::wstring landline;
  std::wstring phone;
  std::wstring staffTitle;
  std::wstring department;
  std::wstring name;

  void Fill(const CKwUserMsg& card);
};

// A customer conversation's panel data; only the workbench gives it meaning.
struct CCustomerSessionRecord {
  std::wstring texts[5];
  bool flags[4] = {false, false, false, false};
};

// A department of the organisation map: the stored fields plus its members
// (pins in listed order) and its child departments.
struct COrgGroupEntry : COrgGroupRecord {
  std::vector<std::wstring> members;
  std::vector<int> children;
};

// A colleague of the user map: the stored fields plus the session id and the
// status text per department (keyed by the department the status belongs to).
struct COrgUserEntry : COrgUserRecord {
  std::wstring sid;
  std::map<int, std::wstring> statusTexts;
};

class CDataCenter : public IDataLisener, public CLocalManager, public CNetRequest, public CDisGroupManger {
 public:
  // The process-wide instance, built on first use. It is never destroyed:
  // network threads may still deliver notices while the process exits.
  static CDataCenter& Instance();

  // Registers itself as the network layer's listener; starts nothing.
  // Tests build their own instances.
  CDataCenter();
  virtual ~CDataCenter();
  CDataCenter(const CDataCenter&) = delete;
  CDataCenter& operator=(const CDataCenter&) = delete;

  // ---- listener --------------------------------------------------------------
  void OnData(CNetNotice& notice) override;
  // Discussion-group notices (defined with the groups).
  void OnGroupData(CNetNotice& notice) override;

  // Set once at shutdown; from then on both listener operations do nothing.
  void SetClosing() { closing = true; }
  bool IsClosing() const { return closing; }

  // ---- window registries -------------------------------------------------------
  void SetMainWindow(HWND window);
  HWND GetMainWindow() const { return mainWindow; }
  // Stores the handle under its EWindowId, replacing an older one.
  void RegisterWindow(int id, HWND window);
  // The handle under the id, or null; never creates an entry.
  HWND FindWindowById(int id);
  bool IsWindowRegistered(int id) { return FindWindowById(id) != nullptr; }
  // Removes only the transfer dialog's entry; other ids stay registered.
  void UnregisterWindow(int id);
  HWND FindChatWindow(const std::wstring& pin);
  void RegisterChatWindow(HWND window, const std::wstring& pin);
  // Removes the entry only while it still holds this handle.
  void UnregisterChatWindow(HWND window, const std::wstring& pin);
  void RegisterWindowByKey(HWND window, const std::string& key);
  void UnregisterWindowByKey(const std::string& key);
  HWND FindChatWindowByKey(const std::string& key);
  // Sends WM_CLOSE to every keyed window, every chat window, then the workbench.
  void CloseAllChatWindows();
  bool HasHiddenChatWindow();
  void ShowRegisteredWindow();

  // Sends or posts to a registered window; dropped when the id was never
  // registered (the result is then 0 or false).
  LRESULT SendToWindow(int id, UINT message, WPARAM wParam, LPARAM lParam);
  bool PostToWindow(int id, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT SendToMainHandle(UINT message, WPARAM wParam, LPARAM lParam);
  bool PostToMainHandle(UINT message, WPARAM wParam, LPARAM lParam);

  // ---- session ---------------------------------------------------------------
  // Registers the login window and starts the network layer's login.
  uintptr_t Login(const std::wstring& version, HWND loginWindow, const std::wstring& pin,
                  const std::wstring& password, bool checkVersion, int status);
  void ReConnect(HWND window);
  void SetCardRequester(HWND window, const std::wstring& pin);
  // Copies of the state the windows read.
  int GetReceptionLimit();
  int GetAcceptLeaveMessage();
  std::wstring GetLatestPanelText();
  CUserCardRecord GetOwnCard();
  bool GetCard(const std::wstring& pin, CUserCardRecord& card);
  std::vector<CBlackUser> GetBlackList();
  std::vector<CBlackUser> GetAddedBlackUsers();
  std::vector<CBlackUser> GetRemovedBlackUsers();
  bool HasCustomerSession(const std::wstring& sid);
  void EraseCustomerSession(const std::wstring& sid);
  CQelWelcomeGetAndSet GetWelcomeSettings();
  std::wstring GetCurrentMessage();

  // ---- organisation and user directory ---------------------------------------
  void FillOrgz(const std::vector<CInit_Data>& groups, bool home, bool root, bool staff);
  bool RequestGroupMembers(int groupId, const std::string& groupType, const std::string& groupName);
  bool GetOrgList(int parentId, std::vector<COrgGroupRecord>& groups, bool cacheOnly);
  bool GetOrgUserList(int groupId, std::vector<COrgUserRecord>& users, bool cacheOnly);
  bool GetOrgById(int id, COrgGroupRecord& group);
  bool FindUserInfo(COrgUserRecord& user, const std::wstring& pin);
  bool FindUserInfoUtf8(COrgUserRecord& user, const std::string& pin);
  // The full user-map entry (status texts, sid); false when not in the map.
  bool FindDirectoryUser(COrgUserEntry& user, const std::string& pin);
  void GetUserDepartmentPath(std::wstring& path, const std::wstring& pin);
  void SearchLocalUsers(const std::string& text, std::vector<COrgUserRecord>& prefixMatches,
                        std::vector<COrgUserRecord>& otherMatches);
  // The own record of the user map, created empty when absent.
  COrgUserRecord GetOwnUserInfo();
  void SetUserMap(const std::map<std::string, COrgUserEntry>& users);
  void ResetUserStates();

  // ---- downloads, crash reporter, storage configuration ------------------------
  void DownloadPluginPackage(const CPluginInfos& plugins);
  void OnPluginDownloaded(int taskId);
  // False (and no path) when the pin or the URL's extension is not a plain
  // file-name part.
  bool MakeAvatarPath(const std::string& avatarUrl, const std::string& pin, std::string& path);
  bool InitBrixaConfig();
  bool HasPluginDownload(int taskId);

  // Starts the crash reporter Mireth from the executable's folder with the
  // parameters dump path, account and session id joined by "|"
  // ("NoLoginPin" and "NoLoginSid" while nobody is logged in). Returns at
  // once; failures are not reported. Safe inside a signal handler, and it
  // needs no data centre object.
  static void LaunchCrashReporter(const wchar_t* dumpPath);

  // The account and session id of the crash reports, set at login; null or
  // empty texts bring the placeholders back. Longer texts are cut at 255
  // characters.
  static void SetCrashReportAccount(const wchar_t* pin, const wchar_t* sid);

  // ==== stored notices, reply settings, history sync and discussion groups
  // ==== (owned by "dcparts": declarations of DataCenterStored.cpp and
  // ==== DataCenterGroups.cpp go between these lines) ====
  // Session requests (NetRequest.cpp). Texts are converted to UTF-8.
  // Copies of the own account and session id (dataLock).
  std::wstring OwnPin();
  std::wstring OwnSessionId();
  // An empty targetWaiterPin transfers the customer to the group.
  void TransferCustomer(const std::wstring& reason, int targetGroupId, const std::wstring& customerPin,
                        const std::wstring& sid, int pid, const std::wstring& targetWaiterPin);
  bool RequestServiceSettings();
  bool SyncHistoryMsg(const std::string& request, int kind, int count);
  void ModifyBlackList(const std::wstring& customerPin, bool add);
  // With a session id a customer message, without one a colleague message.
  bool SendChatMessage(const std::wstring& peerPin, const std::wstring& sid, const std::wstring& text, int value,
                       int messageType);
  // The record cut into send pieces, each sent to the record's peer; the
  // result of the last send, false when nothing was sent.
  bool SendChatMessageList(const CChatMsgRecord& record, const std::wstring& sid, int value, int messageType);
  // True with the cached card; otherwise asks the server and answers false.
  bool GetUserInfo(const std::wstring& pin, CUserCardRecord& card);
  // 1 with the cached text; otherwise asks the server and answers 0.
  int GetPluginUserInfo(std::wstring& out, const std::wstring& key, const std::wstring& value, int kind);

  // Stored notices, reply settings and history sync (DataCenterStored.cpp);
  // called by the dispatch on the network thread.
  void SaveQuickReplys(const CQuickReplyModel& replies);
  void SaveNoticeMsg(const class CNoticeMsg& notice);
  void SaveOrderMsg(const class COrderMsg& order);
  void OnUnifiedNotice(const class CUniformNotice& notice);
  void OnMsgManagerSessionList(const class CMsgManagerList& list);
  void SaveSyncedHistoryMsg(const class CMsgManagerMsg& page);
  // UI thread: the recent status (0, 1, 2) of a customer session.
  void UpdateRecentReferStatus(const std::wstring& pin, int flag, const std::wstring& sid);
  // The status-line log, opened on first use; its name is fixed for the run.
  class CLineLogFile& OpenRunLog();
  // The pin's nickname in the organisation tables and the nickname cache.
  void StoreUserNickName(const std::string& pin, const std::string& nickname, int userType);
  void LoadWelcomeSetting();
  // Copies of the reply state the windows read (dataLock).
  std::wstring GetWelcomeText(bool& enabled);
  std::wstring GetAutoReplyText(bool& enabled);

  // Discussion groups (DataCenterGroups.cpp), on the receive worker.
  void OnGroupChatMessage(CGroupChatMsg& message);
  bool SaveGroupFileMessage(const CGroupChatFileMsg& message);
  void OnGroupSet(const CDiscussGroupInfo& group);
  void OnGroupList(const CDiscussDroupInfoList& list);
  void OnGroupRoster(const CGroupRosterList& roster);
  void OnGroupMemberGone(const std::string& gid, const std::string& uid, bool kicked, bool ownAccount);
  // Posts to the gid's window only while it is visible.
  void PostToVisibleGroupWindow(const std::string& gid, WPARAM code);
  // The record sent with WM_GROUP_CHANGED, valid during the call.
  struct GroupChange {
    std::string gid;
    std::wstring name;
  };
  // ==== end of the "dcparts" block ====

  // ---- fields -------------------------------------------------------------------
  std::atomic<HWND> mainWindow{nullptr};
  std::map<int, HWND> windowMap;  // under lock
  std::wstring welcomeText;
  bool welcomeFlag = false;
  std::wstring autoReplyText;
  bool autoReplyFlag = false;
  std::map<std::string, COrgUserEntry> userMap;  // under dataLock
  std::map<int, COrgGroupEntry> orgMap;          // under dataLock
  std::map<std::string, HWND> chatWindows;       // under lock; lower-case UTF-8 pin
  std::map<std::string, HWND> keyedWindows;      // under lock
  std::map<std::wstring, CCustomerSessionRecord> customerSessions;  // under dataLock
  int receptionLimit = 5;                        // under dataLock
  int acceptLeaveMessage = 0;                    // under dataLock
  bool IsUseSSL = false;
  CQelWelcomeGetAndSet welcomeSettings;          // under dataLock
  int pendingBlackListAdd = 0;                   // under dataLock
  int pendingBlackListRemove = 0;                // under dataLock
  std::vector<CBlackUser> blackList;             // under dataLock
  std::vector<CBlackUser> blackListAdded;        // under dataLock
  std::vector<CBlackUser> blackListRemoved;      // under dataLock
  std::wstring latestPanelText;                  // under dataLock
  CUserCardRecord ownCard;                       // under dataLock
  CDiscussGroupInfo groupInfo;
  std::map<std::wstring, CUserCardRecord> cardMap;  // under dataLock
  std::wstring cardRequestedPin;                 // under lock
  HWND cardRequester = nullptr;                  // under lock
  std::atomic<bool> closing{false};
  CRITICAL_SECTION lock;
  std::map<int, DWORD> groupRequestTimes;        // under dataLock
  std::map<int, CPluginPackage> pluginDownloads;  // under pluginDownloadLock
  std::atomic<bool> quickRepliesReceived{false};
  std::mutex dataLock;
  std::mutex pluginDownloadLock;
  // The own presence as the windows show it: 0 offline, 1 online, 3 busy, 4 away.
  std::atomic<int> ownStatus{0};

 protected:
  // Notice handlers of the dispatch; NoticeRoutes maps each kind to its
  // handler.
  struct NoticeRoutes;
  void OnLoginResult(const CLoginBackInfo& answer);
  void OnConnectStatus(const CErrData& status);
  void OnBlackListNotice(int kind, const std::vector<CBlackUser>& users);
  void OnWaiterPresence(CWaiter_Presence& presence);
  void OnCustomerMessage(CChat_Msg& message);
  // Stores a received customer message as the workbench would, as an unread
  // line of its sender's kind, and marks it stored.
  void StoreCustomerMessage(CChat_Msg& message);
  void OnColleagueMessage(CMessageInfo& message);
  void OnCustomerPanel(CUserPanelMsg& panel);
  void OnServerMessage(CServer_Msg& message);
  void OnPersonalCard(const CKwUserMsg& card);
  // Compares the new full black list with the previous one on a thread of its own.
  void BlackListDiffThreadProc(std::vector<CBlackUser> received);

  // Directory halves; they append the rows to store and collect the posts
  // to make once dataLock is released.
  struct OrgPost {
    bool toMainHandle;  // DCN_OWN_PROFILE to the main handle, else DCN_ORG_CHANGED to WID_MAIN
    LPARAM value;
  };
  void FillWaiterOrgz(const std::vector<CInit_Data>& groups, std::vector<COrgGroupRecord>& groupRows,
                      std::vector<COrgUserRecord>& userRows, std::vector<OrgPost>& posts);
  void FillStaffOrgz(const std::vector<CInit_Data>& groups, bool root, std::vector<COrgGroupRecord>& groupRows,
                     std::vector<COrgUserRecord>& userRows, std::vector<OrgPost>& posts);

 private:
  std::atomic<int> runningDiffThreads{0};
};
