// The network layer's one process-wide object: the session state shared by
// login, reconnect, the receive dispatch and sending, the proxy settings,
// and the chat servers' HTTP endpoints. The connection session reports to it
// through INetDataObserver.
//
// Locks (outermost first): a line queue's lock, then connectingLock, then
// socketLock. loggedOutLock and seenIdLock are never held with another lock,
// and no code takes a queue lock while it holds socketLock.
#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

#include "datacenter/DataLisener.h"
#include "model/ChatMessages.h"
#include "model/JsonSerializable.h"
#include "model/LoginMessages.h"
#include "net/NetDataObserver.h"
#include "net/ProfileSyncClient.h"
#include "net/ProxyParam.h"

class CNetCheckResult;
class CNetStateChecker;
class CNetworkConnection;
class CNetworkMgmt;
class CReplyProfileRequest;
class CSuggestMsg;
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

  // INetDataObserver. The login and receive work lands with the session
  // code; until then a report is logged and dropped.
  void OnRecvData(const std::string& line) override;
  void NotifyConnectionStatus(bool success, int error, bool reconnect) override;
  void OnStatusRefresh() override;
  void OnDisConnect() override;
  // Hands the line to the receive queue (called on the transport's thread).
  void PushRecvLine(const std::string& line) override;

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
  CReplyProfileRequest* pendingReplyRequest = nullptr;  // owned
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
  std::mutex serverHostsLock;
};
