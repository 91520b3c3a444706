// The network layer's one process-wide object: the session state shared by
// login, reconnect, the receive dispatch and sending, the proxy settings,
// and the chat servers' HTTP endpoints. The connection session reports to it
// through INetDataObserver.
//
// Session life cycle (threads in brackets; NetLogin.cpp drives it):
//
//            Login [UI]
//   idle ------------------> resolving [login thread: route, version, servers]
//    ^  ^                      |  version update offered --> idle
//    |  |                      v  ConnectServer: connecting = true, new session
//    |  |                   connecting [connect thread walks the host list]
//    |  |  every host failed   |  socket verified: group "auth" sent
//    |  +--- (status -1) ------+
//    |  |                      v
//    |  +--- (status -1) --- authenticating [receive worker waits for "auth"]
//    |  |  refused, or no      |  answer code 1 (OnGroupLoginResult)
//    |  |  answer on any host  v
//    |  +--- (status -1) --- logging in: "login_new" sent, connecting = false,
//    |     not sent            |  background threads started once
//    |                         v
//    +----- LoginOut, kick -- online <--------------------------------+
//    |      (loggingOut)       |  receive loop ends (OnDisConnect)    |
//    |                         v                                      |
//    |                       lost: loggedOut = true, presence 0       |
//    |                         |  ReConnect [UI], unless connecting   |
//    |                         v                                      |
//    +----- (status -2) --- reconnecting [reconnect thread] ---------+
//           refused, failed         server's "reconnect" answer
//
// Locks (outermost first): a line queue's lock, then connectingLock, then
// socketLock; loggedOutLock, seenIdLock, identityLock, replyLock and
// serverHostsLock are leaves, never held while taking another lock. They keep:
//   1. `connection` changes, and is tested for null, only under socketLock;
//      a session cut off from it is marked closing under socketLock and
//      destroyed after the lock is released (its receive thread may be
//      waiting for socketLock, and destroying it joins that thread).
//   2. At most one connect or reconnect walk runs: `connecting` is read and
//      written under connectingLock, and ReConnect starts a walk only while
//      holding connectingLock with `connecting` false.
//   3. No notice is raised while connectingLock or socketLock is held: the
//      data centre may SendMessageW the UI thread, which takes those locks
//      in ReConnect and LoginOut.
//   4. No code takes a line queue's lock while holding socketLock (the
//      receive worker holds its queue's lock for a whole batch, then sends).
//   5. `loggedOut` and `groupAuthenticated` are read and written under
//      loggedOutLock only (a successful group login sets both at once).
//   6. Texts shared across threads (pin, sid, server hosts, the reply
//      request) are copied out under their own mutex; flags shared across
//      threads (status, loggingOut, routeResolved, waiterType) are atomics.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

#include "net/DataLisener.h"
#include "model/ChatMessages.h"
#include "model/JsonSerializable.h"
#include "model/LoginMessages.h"
#include "model/ReplyMessages.h"
#include "net/NetDataObserver.h"
#include "net/ProfileSyncClient.h"
#include "net/ProxyParam.h"

class CInteractiveData;
class CNetCheckResult;
struct CGroupNetNotice;
struct CNetNotice;
class CNetStateChecker;
class CNetworkConnection;
class CNetworkMgmt;
class CSearchStaff;
class CSearchWaiter;
class CSuggestMsg;
class CTransferUserInfo;
class CVersionChkResult;

// The codes of the status notices the network layer raises itself.
enum EConnectStatus {
  CONNECT_STATUS_OK = 0,           // connected or reconnected
  CONNECT_STATUS_FAILED = -1,      // first connect or login failed, or a new login demanded
  CONNECT_STATUS_AUTH_LOST = -2,   // a reconnect was refused: log in again
};

// The payload of those notices; never written as JSON.
class CErrData : public CSubData {
 public:
  CErrData() = default;
  CErrData(const std::wstring& text, int code) : text(text), code(code) {}

  std::wstring text;
  int code = CONNECT_STATUS_OK;
};

class CNetLayerInterface : public INetDataObserver {
 public:
  // Built on first use; the line queues and their workers run from then on.
  static CNetLayerInterface& Instance();
  // The same object without touching the line queues: the queue set's own
  // lookup, made while the queues are being built.
  static CNetLayerInterface& Object();

  CNetLayerInterface();
  virtual ~CNetLayerInterface();
  CNetLayerInterface(const CNetLayerInterface&) = delete;
  CNetLayerInterface& operator=(const CNetLayerInterface&) = delete;

  // INetDataObserver: lines go through the receive queue to OnRecvData
  // (NetReceive.cpp); connection events drive the session (NetLogin.cpp).
  void OnRecvData(const std::string& line) override;
  void NotifyConnectionStatus(bool success, int error, bool reconnect) override;
  void OnStatusRefresh() override;
  void OnDisConnect() override;
  // Hands the line to the receive queue (called on the transport's thread).
  void PushRecvLine(const std::string& line) override;
  void FlushRecvLines() override;

  // Reads the proxy keys of BaseConfig into `proxy` and the web-service
  // clients; an enabled HTTP proxy also goes to the HTTP client.
  void LoadProxySettings();
  // Hands the proxy record to a connection: SOCKS5 for kind 2, HTTP CONNECT
  // otherwise, none when disabled. The placeholder "xxx" means no credentials.
  static void ApplyProxy(const CProxyParam& settings, CNetworkConnection& target);

  // Installs a new connection session (null: none). The old one is cut off
  // under socketLock but destroyed after it is released: its receive thread
  // may be waiting for that lock, and destroying waits for the thread.
  void ReplaceConnection(CNetworkMgmt* session);

  // Session identity, read by background threads while login and receive
  // write it.
  std::string GetPin();
  std::string GetSid();
  void SetPin(const std::string& value);
  void SetSid(const std::string& value);
  std::vector<std::string> GetServerHosts();

  // ---- HTTP endpoints of the chat servers ----------------------------------
  // Host and port ("host:port" answer) of the login server for an account.
  bool QueryLoginRoute(const std::string& account, std::string& host, std::string& port);
  // Asks currentHost whether this version must be updated.
  void CheckVersion(const std::string& account, const std::string& version, CVersionChkResult& result);
  // Fills serverHosts and the cached list.
  void QueryServerList();
  // Refreshes only the cached list; an empty version asks without it.
  bool RefreshServerList(const std::string& version);
  static void SaveServerHostList(const std::vector<std::string>& hosts);
  static void LoadServerHostList(std::vector<std::string>& hosts);
  // A one-time ticket for opening the shop's pages signed in.
  static bool GetLoginToken(const std::wstring& sid, const std::wstring& pin, std::wstring& ticket);
  // Sends user feedback; `result` is the text shown to the user.
  void SubmitAdvice(CSuggestMsg& advice, std::wstring& result);
  // Delivers the web plug-in list to the listener (waiter accounts only).
  void RequestPluginList();
  // Grants (add) or withdraws the customer-service right of a sub-account.
  void SubAccountRequest(const std::wstring& newPin, std::wstring& result, bool add);

  // ---- login sequence and connection status --------------------------------
  // state -1 keeps `status`. Starts the login thread and returns its handle.
  uintptr_t Login(const std::string& pin, const std::string& password, int state, const std::string& version,
                  bool checkVersion, bool connectFlag);
  static unsigned __stdcall LoginThreadProc(void* self);
  bool ResolveLoginRoute(CUserLoginInfo& record);
  bool ConnectServer(const CLoginSuccessInfo& info, bool tls);
  // The discussion-group answer to "auth" (code 1) or its failure.
  void OnGroupLoginResult(const CLoginBackInfo& answer);
  bool SendLoginNew(const CLoginBackInfo& answer);
  void ReConnect();
  bool LoginOut();
  void CloseConnection();
  void SetLoginState(bool loggedIn);
  void UpdateHostList(const std::vector<std::string>& hosts);
  // The two session flags, each under its own lock.
  void SetConnecting(bool value);
  void SetLoggedOut(bool value);
  // Marks the connection and its transport as closing and closes the socket:
  // the receive loop then ends without a report.
  void CloseSocketLocked();
  // Starts the network-check, heartbeat, pruning and presence threads, once
  // per process.
  void StartBackgroundThreads();
  // Runs one pass of a background thread; false, without running it, once the
  // process has begun to exit (the thread must then return). Static: by then
  // the interface itself may be gone.
  static bool RunBackgroundPass(const std::function<void()>& pass);

  // ---- receive dispatch -------------------------------------------------------
  void DispatchServerMessage(CNetNotice* notice, const CInteractiveData& envelope);
  void OnServerMsg(CNetNotice* notice);
  void OnWebCustomerMsg(const CInteractiveData& envelope, CNetNotice* notice);
  void OnReconnectMsg();
  void OnSwitchHost(CNetNotice* notice);
  void ConfirmMessage(const std::string& msgId);
  // A discussion-group notice for the listener (presence becomes kind 16).
  void RelayGroupNotice(CGroupNetNotice* notice);
  // Raises a notice of the layer's own to the listener, when one is registered.
  void RaiseNotice(int kind, CSubData* payload, const std::wstring& label);
  // A received line as the trace log may show it: secrets and message texts
  // masked, of an unreadable line only its size.
  static std::string MaskReceivedLine(const std::string& line);

  // ---- send path and request builders -----------------------------------------
  bool SendData(const CInteractiveData& envelope);
  bool SendLine(const std::string& line);
  bool SendRequest(int code);
  bool SendWebMessage(const std::string& sid, const std::string& text, const std::string& to, int pid, int type);
  bool SendStsMessage(const std::string& to, const std::string& text);
  bool RequestUserInfo(const std::string& sid, const std::string& pin, int kind, const std::string& waiterTypeText);
  void RequestTransfer(CTransferUserInfo& record, bool toGroup, int target);
  void RequestTransferUser(int mode, const std::wstring& sid, const std::wstring& pin);
  bool SendSettingValue(int code, int value);
  bool SetBlackList(const std::string& customerPin, int listKind, bool add);
  bool RequestWaiterPersonalInfo(const std::vector<std::string>& pins);
  bool SendHeartbeatNow();
  bool RequestGroupMembers(const std::string& groupType, const std::string& groupname, int groupid);
  bool SearchGroup(const std::string& groupType, const std::string& groupname, int groupid);
  bool RequestActiveSessionList(const std::string& cid, const std::string& pin);
  bool SearchUser(const std::string& text);
  bool RequestStaffAndWaiters(const std::vector<CSearchWaiter>& waiters, const std::vector<CSearchStaff>& staffs);
  void SetChatFont(const std::string& size, int colour, const std::string& fontName);
  // The data centre's commit: fills the pending reply-settings request with
  // `fill` under replyLock and starts the commit thread. False, with nothing
  // filled or started, while an earlier commit has not finished.
  bool StartReplyCommit(const std::function<void(CReplyProfileBuilder&)>& fill);
  // Thread routine of one reply-settings commit (argument: the interface).
  static unsigned __stdcall SyncQuickReplysByWebService(void* self);
  void ApplyNetConfig(const std::string& host, const std::string& locatePath, const std::string& loginPath,
                      const std::string& logoutPath, const std::string& settingPath);

  // ---- business card and message history ----------------------------------------
  void SetBusinessCard(const std::string& nickName, const std::string& name, const std::string& account,
                       const std::string& phone, const std::string& email, const std::string& picture,
                       const std::string& mobile);
  void RequestMsgManagerSync(const std::string& peer, int kind, int selector);

  // ---- background threads -------------------------------------------------------
  static unsigned __stdcall HeartbeatThreadProc(void* self);
  static unsigned __stdcall PruneThreadProc(void* self);

  // ---- network check -------------------------------------------------------
  // Thread routine: one per process and one per machine; never returns once
  // it runs its loop.
  static DWORD WINAPI NetCheckThreadProc(LPVOID self);
  // The start of that thread up to its loop: false when another process (or
  // thread) runs the check. `checker` then holds the hosts and counts to go on with.
  bool StartNetCheck(CNetStateChecker& checker);
  // The loop's two steps around its 30-minute sleep: a check pass when the
  // machine is online; a fresh server list merged into the live connection.
  void RunNetCheck(CNetStateChecker& checker);
  void RefreshAndMergeServerList();
  static std::string BuildConnectStats(const std::string& pin, const CNetCheckResult& stored);
  static void SubmitNetDiagnosis(const std::string& stats);

  // ---- members --------------------------------------------------------------
  // Filled on the UI thread, taken by the commit thread: both under replyLock.
  std::unique_ptr<CReplyProfileRequest> pendingReplyRequest;
  CProfileSyncClient profileSync;
  CWebServiceConfig webServiceConfig;
  CLoginServiceClient loginService;
  CRITICAL_SECTION seenIdLock;
  CMessageJson chatFont;
  std::string currentHost;
  std::atomic<bool> routeResolved{false};
  std::vector<std::string> serverHosts;  // under serverHostsLock
  CProxyParam proxy;
  CUserLoginInfo loginInfo{"", "", 0, "", false, false};
  bool groupAuthenticated = false;  // under loggedOutLock
  std::atomic<int> waiterType{-1};
  IDataLisener* listener = nullptr;  // not owned
  std::string sid;                   // under identityLock
  std::string pin;                   // under identityLock
  std::list<std::string> seenMsgIds;  // under seenIdLock
  std::atomic<int> status{0};
  CNetworkMgmt* connection = nullptr;  // owned; under socketLock, the null test too
  std::atomic<bool> loggingOut{false};
  CRITICAL_SECTION socketLock;
  std::atomic<bool> netCheckStarted{false};
  HANDLE netCheckMutex = nullptr;
  bool loggedOut = false;  // under loggedOutLock
  CRITICAL_SECTION loggedOutLock;
  CRITICAL_SECTION connectingLock;
  bool connecting = false;  // under connectingLock

  std::mutex identityLock;
  std::mutex replyLock;
  bool replyCommitRunning = false;  // under replyLock
  std::mutex serverHostsLock;
};
