// The login sequence (route, version check, server list, connect), the
// two-stage login on the socket ("auth", then "login_new"), the connection
// status reports of the connection session, reconnect and logout.
#include <process.h>

#include <atomic>
#include <cstdlib>

#include "app/BuildSettings.h"
#include "app/LocalFileManage.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "app/TraceScope.h"
#include "app/UsageStatistics.h"
#include "model/InteractiveData.h"
#include "model/JsonAdapter.h"
#include "model/NoticeFactory.h"
#include "model/ProtocolConstTable.h"
#include "net/GroupSession.h"
#include "net/LineQueueSet.h"
#include "net/NetLayerInterface.h"
#include "net/NetworkMgmt.h"

namespace {

const wchar_t kLoginTimeout[] = L"登录超时，登录服务器失败，请稍候再试！";
const wchar_t kLoginNewFailed[] = L"登录失败服务器失败，稍后重试！";
const wchar_t kAuthLost[] = L"登陆认证失效，请重新登录！";
const wchar_t kConnected[] = L"TCP连接服务器成功！";
const wchar_t kUnusableAccount[] = L"登录失败,服务器返回的账号无法用作本地文件夹名！";

// Starts a thread that nobody joins. Closing the handle straight away only gives up the reference;
// the thread runs on. A start that fails yields 0 and is passed over silently.
void StartRuntimeThread(unsigned(__stdcall* routine)(void*), void* argument) {
  uintptr_t thread = _beginthreadex(nullptr, 0, routine, argument, 0, nullptr);
  if (thread) CloseHandle(reinterpret_cast<HANDLE>(thread));
}

}  // namespace

// Stores the arguments in loginInfo and leaves the rest to LoginThreadProc, so the caller does not
// wait for the network. The return value is the thread handle, which is not closed here, or 0 if
// the thread did not start. Account and proxy settings are set before the thread begins, because
// it reads them.
uintptr_t CNetLayerInterface::Login(const std::string& pinText, const std::string& password, int state,
                                    const std::string& version, bool checkVersion, bool connectFlag) {
  // A state of -1 keeps the current status; whichever value results also goes into the login
  // record.
  if (state != -1) status = state;
  loginInfo = CUserLoginInfo(pinText, password, status, version, checkVersion, connectFlag);
  LoadProxySettings();
  return _beginthreadex(nullptr, 0, LoginThreadProc, this, 0, nullptr);
}

// Runs the steps in a fixed order: route, version offer, host list, connection. The thread's exit
// code is 0 in each case; the outcome reaches the listener as notices.
unsigned __stdcall CNetLayerInterface::LoginThreadProc(void* self) {
  CNetLayerInterface& layer = *static_cast<CNetLayerInterface*>(self);
  // A copy, because ResolveLoginRoute may switch on connectFlag for this attempt alone; loginInfo
  // keeps what the caller asked for.
  CUserLoginInfo record(layer.loginInfo);
  SetClientVersion(record.version);

  layer.routeResolved = layer.ResolveLoginRoute(record);
  if (layer.routeResolved && record.checkVersion) {
    CVersionChkResult offer;
    layer.CheckVersion(record.pin, record.version, offer);
    // An offer with a URL ends the login before a socket is opened, unless its code is 401. Codes
    // 403 and 404 make the update compulsory: 403 gives forceUpdate 1, 200 would give 0. The
    // listener recognises the offer by result code -2.
    if (!offer.url.empty() && offer.code != 401) {
      CLoginBackInfo update;
      update.code = -2;
      update.info = offer.url;
      update.newVersion = offer.version;
      update.forceUpdate = offer.code == 403 || offer.code == 404 ? 1 : 0;
      layer.RaiseNotice(DT_LOGIN_RESULT, &update, L"版本更新！");
      return 0;
    }
  }

  layer.QueryServerList();
  // Must come before the connection starts: SendData and SendLine refuse every line while
  // loggedOut is set, as it is after a lost connection.
  layer.SetLoggedOut(false);

  CLoginSuccessInfo info;
  info.pin = record.pin;
  info.version = record.version;
  info.state = record.state;
  info.password = record.pwd;
  info.loginFlag = 0;
  layer.ConnectServer(info, record.connectFlag);
  return 0;
}

// Asks for a route only while currentHost is still the default host. A false result leaves both
// currentHost and the record as they were, and makes LoginThreadProc skip the version check. Port
// "6280" turns on connectFlag, which ConnectServer receives as its tls argument.
bool CNetLayerInterface::ResolveLoginRoute(CUserLoginInfo& record) {
  if (currentHost != BuildSettings::DefaultChatHost()) return false;
  std::string host, port;
  if (!QueryLoginRoute(record.pin, host, port)) return false;
  currentHost = host;
  if (port == "6280") record.connectFlag = true;
  return true;
}

bool CNetLayerInterface::ConnectServer(const CLoginSuccessInfo& info, bool tls) {
  // CloseConnection and LoginOut leave this flag set. Left standing, it would make OnDisConnect
  // ignore the loss of the new connection and ReConnect give up.
  loggingOut = false;
  // While this is set, a lost connection counts as a failed login in OnStatusRefresh, and
  // ReConnect keeps away.
  SetConnecting(true);
  TRACE_SCOPE("CNetLayerInterface::ConnectServer");

  // The new session is set up before anyone else can reach it; the old one
  // goes through ReplaceConnection, which never waits under socketLock.
  auto* session = new CNetworkMgmt(this);
  CNetworkConnection& target = *session->Connection();
  // The current host leads and is not repeated: with current host A and the list B, A, C the
  // session gets A, B, C.
  std::vector<std::string> hosts{currentHost};
  for (const std::string& host : GetServerHosts())
    if (host != currentHost) hosts.push_back(host);
  target.SetHostList(hosts);
  // One copy serves both the proxy set-up and the mode below, so the two cannot disagree if the
  // settings change meanwhile.
  const CProxyParam settings = proxy;
  if (settings.enabled) ApplyProxy(settings, target);
  if (tls) target.SetTls(true, 6280);
  session->SetMode(settings.enabled ? (tls ? TRANSPORT_PROXY_TLS : TRANSPORT_PROXY)
                                    : (tls ? TRANSPORT_TLS : TRANSPORT_PLAIN));
  ReplaceConnection(session);

  EnterCriticalSection(&socketLock);
  // A second login may already have replaced it again.
  if (connection == session) target.StartConnect(info);
  LeaveCriticalSection(&socketLock);
  return true;
}

// Handles the answer to the first login stage. A refusal or an unusable account closes the
// connection and reports failure; otherwise the identity is stored first and the second stage sent
// afterwards, since later requests read the pin and sid from here.
void CNetLayerInterface::OnGroupLoginResult(const CLoginBackInfo& answer) {
  if (answer.code != 1) {
    const std::wstring text = L"登录失败," + Utf8ToWide(answer.info);
    // Closing sets loggingOut first, so the drop it causes is not reported a second time by
    // OnDisConnect.
    CloseConnection();
    CErrData failure(text, CONNECT_STATUS_FAILED);
    RaiseNotice(DT_CONNECT_STATUS, &failure, text);
    SetLoginState(false);
    return;
  }

  // The account names the user's folder below Documents: one that is no
  // single folder name would put the user's files somewhere else.
  if (!IsFolderEntryName(Utf8ToWide(answer.data.pin))) {
    RUNLOG(LOG_ERROR, "login refused, the server named an account unusable as a folder: [", answer.data.pin, "]");
    CloseConnection();
    CErrData failure(kUnusableAccount, CONNECT_STATUS_FAILED);
    RaiseNotice(DT_CONNECT_STATUS, &failure, kUnusableAccount);
    SetLoginState(false);
    return;
  }

  const CWaiterInfo& identity = answer.data;
  SetPin(identity.pin);
  SetSid(identity.sid);
  waiterType = identity.serviceType;
  SetNoticeSessionIdentity(identity.pin, identity.sid);
  {
    std::lock_guard<std::mutex> guard(replyLock);
    // Rebuilt at each accepted login, because ResolveLoginRoute may have moved currentHost.
    profileSync.endpoint = "http://" + currentHost + "/services/profileSyncService";
  }
  EnterCriticalSection(&socketLock);
  if (connection) {
    // What a reconnect identifies itself with.
    CLoginSuccessInfo& kept = connection->Connection()->LoginInfo();
    kept.pin = identity.pin;
    kept.sid = identity.sid;
  }
  LeaveCriticalSection(&socketLock);

  CLoginBackInfo copy(answer);
  RaiseNotice(DT_LOGIN_RESULT, &copy, L"登录webservice验证成功！");
  // loggedOut has to be cleared before SendLoginNew, whose SendLine would otherwise return false
  // without sending.
  EnterCriticalSection(&loggedOutLock);
  groupAuthenticated = true;
  loggedOut = false;
  LeaveCriticalSection(&loggedOutLock);

  if (SendLoginNew(answer)) {
    NotifyConnectionStatus(true, 0, false);
  } else {
    CErrData failure(kLoginNewFailed, CONNECT_STATUS_FAILED);
    RaiseNotice(DT_CONNECT_STATUS, &failure, kLoginNewFailed);
    SetLoginState(false);
  }
}

// Sends the second stage with the pin and sid the first one returned. The login record becomes the
// data member of the envelope, and the whole goes out as one line. True means the line was sent,
// not that the server accepted it.
bool CNetLayerInterface::SendLoginNew(const CLoginBackInfo& answer) {
  const CProtocolConstTable& table = GetProtocolConstTable();
  CLoginSuccessInfo record;
  record.pin = answer.data.pin;
  record.sid = answer.data.sid;
  record.version = GetClientVersion();
  record.state = status;

  CInteractiveData envelope;
  envelope.type = table.loginNew;
  envelope.from = answer.data.pin;
  envelope.sid = answer.data.sid;
  envelope.to = table.serverDomain;
  envelope.datetime = GetCurrentTimeStr();
  record.ToJson(envelope.data);
  Json::Value object;
  envelope.ToJson(object);
  return SendLine(JsonRule::Write(object));
}

// ---- connection status ---------------------------------------------------------

namespace {

// The background threads are started once per process and never joined. At
// exit they must stop touching the interface before its static destructor
// runs: the gate is taken around every pass, and the exit handler (registered
// after the interface was built, so it runs before its destructor) closes it.
std::atomic<bool> backgroundStopping{false};
std::mutex& BackgroundGate() {
  static std::mutex* gate = new std::mutex;  // outlives every static destructor
  return *gate;
}

// Waits for a pass in progress, which holds the gate until it ends; each later pass then finds the
// flag and does nothing.
void StopBackgroundThreads() {
  std::lock_guard<std::mutex> guard(BackgroundGate());
  backgroundStopping = true;
}

}  // namespace

// Passes of different threads run one at a time, since they share the gate. A pass must not call
// this method again: the mutex is not recursive and the thread would block itself. False means the
// pass was not run because the process is exiting.
bool CNetLayerInterface::RunBackgroundPass(const std::function<void()>& pass) {
  std::lock_guard<std::mutex> guard(BackgroundGate());
  if (backgroundStopping) return false;
  pass();
  return true;
}

void CNetLayerInterface::StartBackgroundThreads() {
  static std::atomic<bool> started{false};
  // The exchange lets only the first caller through, so a second login in the same process starts
  // no second set of threads.
  if (started.exchange(true)) return;
  RUNLOG(LOG_CRITICAL, "登录账户：[", GetPin(), "]！");
  std::atexit(StopBackgroundThreads);
  if (HANDLE check = CreateThread(nullptr, 0, NetCheckThreadProc, this, 0, nullptr)) CloseHandle(check);
  StartRuntimeThread(HeartbeatThreadProc, this);
  StartRuntimeThread(PruneThreadProc, this);
  StartRuntimeThread(UploadStatistics, CUsageStatistics::GetInstance());
  CLineQueue::Instance();
  StartRuntimeThread(CGroupSession::PresenceThreadProc, &CGroupSession::Instance());
}

// Reports how a login or reconnect attempt ended. A successful reconnect raises nothing here,
// because OnReconnectMsg restores the state once the server answers; a failed one is reported as
// lost authentication.
void CNetLayerInterface::NotifyConnectionStatus(bool success, int, bool reconnect) {
  TRACE_SCOPE("CNetLayerInterface::NotifyConnectionStatus");
  SetConnecting(false);

  if (reconnect) {
    if (success) return;  // the server's "reconnect" answer completes it
    SetLoginState(false);
    CErrData lost(kAuthLost, CONNECT_STATUS_AUTH_LOST);
    RaiseNotice(DT_AUTH_LOST, &lost, kAuthLost);
    return;
  }
  if (success) {
    CErrData connected(kConnected, CONNECT_STATUS_OK);
    RaiseNotice(DT_CONNECT_STATUS, &connected, kConnected);
    StartBackgroundThreads();
    SetLoginState(true);
  } else {
    CErrData failure(kLoginTimeout, CONNECT_STATUS_FAILED);
    RaiseNotice(DT_CONNECT_STATUS, &failure, kLoginTimeout);
    SetLoginState(false);
  }
}

void CNetLayerInterface::OnStatusRefresh() {
  SetLoggedOut(true);
  // The listener is called after leaving connectingLock: it may wait for the
  // UI thread, which takes that lock in ReConnect.
  EnterCriticalSection(&connectingLock);
  // Read and cleared in one locked step, so two reports of the same loss cannot both end the
  // login.
  const bool duringConnect = connecting;
  connecting = false;
  LeaveCriticalSection(&connectingLock);
  if (duringConnect) {
    // Lost before the login was answered (the answer may have been cut
    // short): the login ends here, or its window would wait for ever.
    CErrData failure(kLoginTimeout, CONNECT_STATUS_FAILED);
    RaiseNotice(DT_CONNECT_STATUS, &failure, kLoginTimeout);
    SetLoginState(false);
    return;
  }
  // Only the listener is told of state 0. The status member keeps its value, from which
  // OnReconnectMsg later announces the presence again.
  CWaiter_Presence offline;
  offline.pin = GetPin();
  offline.state = 0;
  RaiseNotice(DT_PRESENCE_WAITER_USER_MSG, &offline, L"客服状态");
}

void CNetLayerInterface::OnDisConnect() {
  TRACE_SCOPE("CNetLayerInterface::OnDisConnect");
  if (!loggingOut) OnStatusRefresh();
}

// Stops the senders first; they stay stopped until OnReconnectMsg clears loggedOut. Here
// socketLock is taken inside connectingLock, so code holding socketLock must not wait for
// connectingLock, or the two threads could block each other.
void CNetLayerInterface::ReConnect() {
  TRACE_SCOPE("CNetLayerInterface::ReConnect");
  SetLoggedOut(true);
  if (loggingOut) return;
  EnterCriticalSection(&connectingLock);
  if (!connecting) {
    EnterCriticalSection(&socketLock);
    if (connection) connection->Connection()->StartReConnect();
    LeaveCriticalSection(&socketLock);
  }
  LeaveCriticalSection(&connectingLock);
}

// Blocks its caller for a second: request 7, the logout, needs the socket still open, and the
// pause gives it time to leave. loggingOut is set beforehand so that the closing is not taken for
// a loss.
bool CNetLayerInterface::LoginOut() {
  TRACE_SCOPE("CNetLayerInterface::LoginOut");
  loggingOut = true;
  SendRequest(7);
  Sleep(1000);
  CloseSocketLocked();
  return true;
}

void CNetLayerInterface::CloseConnection() {
  loggingOut = true;
  CloseSocketLocked();
}

// Takes socketLock itself. Both closing marks are set before the socket is closed, so they already
// stand when the closing takes effect. The transport may be null, and without a connection nothing
// happens.
void CNetLayerInterface::CloseSocketLocked() {
  EnterCriticalSection(&socketLock);
  if (connection) {
    connection->Connection()->SetClosing();
    if (CTransModel* transport = connection->Transport()) transport->SetClosing();
    connection->Connection()->CloseSocket();
  }
  LeaveCriticalSection(&socketLock);
}

void CNetLayerInterface::SetConnecting(bool value) {
  EnterCriticalSection(&connectingLock);
  connecting = value;
  LeaveCriticalSection(&connectingLock);
}

void CNetLayerInterface::SetLoggedOut(bool value) {
  EnterCriticalSection(&loggedOutLock);
  loggedOut = value;
  LeaveCriticalSection(&loggedOutLock);
}

// Without a connection the value is dropped, not kept for the next one.
void CNetLayerInterface::SetLoginState(bool loggedIn) {
  EnterCriticalSection(&socketLock);
  if (connection) connection->Connection()->SetLoginState(loggedIn);
  LeaveCriticalSection(&socketLock);
}

void CNetLayerInterface::UpdateHostList(const std::vector<std::string>& hosts) {
  EnterCriticalSection(&socketLock);
  if (connection) connection->Connection()->MergeHostList(hosts);
  LeaveCriticalSection(&socketLock);
}
