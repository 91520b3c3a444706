/*
 * Holds the process's single network interface and the HTTP calls around the chat connection:
 * login route, version check, server list, login token, feedback, plugins and sub-accounts. Proxy
 * settings are read from the ini file and handed to the HTTP client, the web-service clients and,
 * on request, a connection. Server hosts travel from an HTTP answer into the ini file and back out
 * as a list, with a built-in list standing in when none arrived. The network-check thread claims a
 * named mutex, then alternates test runs with refreshes of that list. Separate locks guard
 * identity, host list and connection pointer.
 */
#include "net/NetLayerInterface.h"

#include <stdexcept>

#include "app/BuildSettings.h"
#include "app/HttpClient.h"
#include "app/IniConfig.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "model/JsonAdapter.h"
#include "model/LoginMessages.h"
#include "model/NoticeMessages.h"
#include "model/ProtocolConstTable.h"
#include "model/ReplyMessages.h"
#include "net/LineQueueSet.h"
#include "net/NetStateChecker.h"
#include "net/NetworkMgmt.h"
#include <wininet.h>

namespace {

// What the default settings hold where the user configured no credentials.
const char kNoCredential[] = "xxx";

// Only the exact placeholder becomes empty; other text passes through unchanged, including text
// that is already empty.
std::string Credential(const std::string& text) { return text == kNoCredential ? std::string() : text; }

// What the web-service clients get: their HTTP proxy sends whatever user and
// password it holds, so the placeholder must not reach them.
CProxyParam WithoutPlaceholders(CProxyParam settings) {
  settings.httpUser = Credential(settings.httpUser);
  settings.httpPassword = Credential(settings.httpPassword);
  settings.socks5User = Credential(settings.socks5User);
  settings.socks5Password = Credential(settings.socks5Password);
  return settings;
}

std::string ReadBaseString(const wchar_t* key, const wchar_t* defaultValue) {
  std::wstring value;
  GetBaseConfigString(key, value, defaultValue);
  return WideStringToUtf8(value);
}

// A value equal to the default is written back, which also covers a missing key: without a stored
// port, 81 is read and 81 then stands in the ini file for the user to edit.
int ReadBaseInt(const wchar_t* key, int defaultValue) {
  int value = static_cast<int>(
      GetPrivateProfileIntW(L"BaseConfig", key, defaultValue, GetCommonConfigIniPath().c_str()));
  if (value == defaultValue) SetBaseConfigInt(key, value);
  return value;
}

// Stored passwords are encrypted; the placeholder is not.
std::string ReadBasePassword(const wchar_t* key) {
  std::wstring stored;
  GetBaseConfigString(key, stored, L"xxx");
  // Returns the placeholder rather than an empty text, so an unset password looks like an unset
  // user name and Credential handles both alike.
  if (stored == L"xxx") return kNoCredential;
  std::wstring clear;
  DecryptProxyPassword(stored, clear);
  return WideStringToUtf8(clear);
}

// The second pass encodes the percent signs of the first: "%" becomes "%25" and then "%2525", so
// the text is still encoded after one decoding.
std::string DoubleEncode(const std::string& utf8) { return UrlEncode(UrlEncode(utf8)); }

std::string ClientVersion() { return GetClientVersion(); }

// An endpoint's way of saying it has nothing.
bool NoAnswer(const std::string& answer) { return answer.empty() || answer == "null"; }

const char kClientType[] = "QEL";
const char kServerListFailed[] = "查询服务器列表接口调用失败！";
const char kServerListUnreadable[] = "查询服务器列表接口调用返回的数据无法解析！";

std::string ServerListUrl(bool withVersion) {
  std::string url = "http://" + BuildSettings::DefaultChatHost() + "/domainList.action?token=" +
                    BuildSettings::ServerListToken();
  if (withVersion) url += "&clientVer=" + ClientVersion() + "&clientType=" + kClientType;
  return url;
}

// The host names of a server-list answer. False when it is empty or
// unreadable (logged); any JSON that is not an array gives no host.
bool ReadServerList(const std::string& answer, std::vector<std::string>& hosts) {
  if (answer.empty()) {
    RUNLOG(LOG_CRITICAL, kServerListFailed);
    return false;
  }
  Json::Value value;
  try {
    if (JsonRule::Parse(answer, value)) {
      if (value.isArray()) {
        for (const Json::Value& element : value) hosts.push_back(JsonRule::Text(element));
      }
      return true;
    }
  } catch (const std::exception&) {
    // A host that is not text makes the whole answer unreadable.
  }
  // Drops the hosts collected before the bad element, so a failed read does not leave half a list
  // behind.
  hosts.clear();
  RUNLOG(LOG_CRITICAL, kServerListUnreadable);
  return false;
}

// URL-decodes and parses an answer that must be a JSON object.
bool ReadObjectAnswer(const std::string& answer, Json::Value& object) {
  // The type is tested only after a successful parse. An array or a bare value counts as a
  // failure, so callers can look up members by name.
  return JsonRule::Parse(UrlDecode(answer), object) && object.isObject();
}

}  // namespace

// ---- instance and state ---------------------------------------------------------

CNetLayerInterface& CNetLayerInterface::Object() {
  // Touches no queue, because the queues ask for this object while they are being built; going
  // through Instance there would enter their initialisation a second time.
  static CNetLayerInterface instance;
  return instance;
}

CNetLayerInterface& CNetLayerInterface::Instance() {
  // The interface is built before the queues. Statics are destroyed in reverse order, so the queue
  // workers have stopped before the object they call goes away.
  CNetLayerInterface& instance = Object();
  CLineQueue::Instance();
  return instance;
}

// The critical sections must exist before a queue worker or a session can call in, so they are set
// up here and not on first use.
CNetLayerInterface::CNetLayerInterface() {
  InitializeCriticalSection(&seenIdLock);
  InitializeCriticalSection(&socketLock);
  InitializeCriticalSection(&loggedOutLock);
  InitializeCriticalSection(&connectingLock);
}

CNetLayerInterface::~CNetLayerInterface() {
  if (netCheckMutex) CloseHandle(netCheckMutex);
  // Has to come before the locks are deleted, since it enters socketLock and ends the last session
  // while the other locks still exist.
  ReplaceConnection(nullptr);
  DeleteCriticalSection(&connectingLock);
  DeleteCriticalSection(&loggedOutLock);
  DeleteCriticalSection(&socketLock);
  DeleteCriticalSection(&seenIdLock);
}

void CNetLayerInterface::PushRecvLine(const std::string& line) {
  // Does not wake the worker by itself: the line waits for FlushRecvLines, for a normal push or
  // until many lines have gathered, so one read costs few wake-ups.
  CLineQueue::Instance().recvQueue->PushQuietly(line);
}

void CNetLayerInterface::FlushRecvLines() { CLineQueue::Instance().recvQueue->WakeWorker(); }

// Takes ownership of the session; null just ends the current one. The pointer is swapped and the
// old session marked as closing under socketLock, so users of that lock see either the old session
// unmarked or the new one.
void CNetLayerInterface::ReplaceConnection(CNetworkMgmt* session) {
  EnterCriticalSection(&socketLock);
  CNetworkMgmt* old = connection;
  connection = session;
  if (old) {
    // From here on nothing the old session still reports is acted on.
    old->Connection()->SetClosing();
    if (CTransModel* transport = old->Transport()) transport->SetClosing();
  }
  LeaveCriticalSection(&socketLock);
  // Deleted after the lock is released, so that the teardown does not run under socketLock.
  // Deleting null does nothing.
  delete old;
}

// Hands out a copy, so the caller can go on using the text while a login on another thread
// replaces it.
std::string CNetLayerInterface::GetPin() {
  std::lock_guard<std::mutex> guard(identityLock);
  return pin;
}

std::string CNetLayerInterface::GetSid() {
  std::lock_guard<std::mutex> guard(identityLock);
  return sid;
}

void CNetLayerInterface::SetPin(const std::string& value) {
  std::lock_guard<std::mutex> guard(identityLock);
  pin = value;
}

void CNetLayerInterface::SetSid(const std::string& value) {
  std::lock_guard<std::mutex> guard(identityLock);
  sid = value;
}

// Returns a copy that can be walked without the lock while QueryServerList swaps the list.
std::vector<std::string> CNetLayerInterface::GetServerHosts() {
  std::lock_guard<std::mutex> guard(serverHostsLock);
  return serverHosts;
}

// ---- proxy settings ----------------------------------------------------------------

void CNetLayerInterface::LoadProxySettings() {
  CProxyParam settings;
  // Only the exact text "true" switches a proxy on; "1" or "True" counts as off.
  const bool httpOn = ReadBaseString(L"NetHttpProxyEnable", L"false") == "true";
  settings.httpHost = ReadBaseString(L"NetHttpProxyHost", L"127.0.0.1");
  settings.httpPort = ReadBaseInt(L"NetHttpProxyPort", 81);
  settings.httpUser = ReadBaseString(L"NetHttpProxyUsername", L"xxx");
  settings.httpPassword = ReadBasePassword(L"NetHttpProxyPassword");
  settings.httpVersion = ReadBaseString(L"NetHttpProxyVersion", L"1.0");
  const bool socks5On = ReadBaseString(L"NetSocks5ProxyEnable", L"false") == "true";
  settings.socks5Host = ReadBaseString(L"NetSocks5ProxyHost", L"127.0.0.1");
  settings.socks5Port = ReadBaseInt(L"NetSocks5ProxyPort", 8888);
  settings.socks5User = ReadBaseString(L"NetSocks5ProxyUsername", L"xxx");
  settings.socks5Password = ReadBasePassword(L"NetSocks5ProxyPassword");
  settings.enabled = httpOn || socks5On;
  // HTTP wins when both proxies are switched on. With both off the kind reads SOCKS5, which has no
  // effect because ApplyProxy tests `enabled` first.
  settings.kind = httpOn ? PROXY_PARAM_HTTP : PROXY_PARAM_SOCKS5;

  if (httpOn) {
    // Starts from the settings in force, so fields not assigned below keep their values.
    HttpProxySettings http = GetHttpProxySettings();
    http.enabled = true;
    http.proxy = Utf8ToWide(settings.httpHost) + L":" + std::to_wstring(settings.httpPort);
    // A user switched from a proxy with credentials to one without keeps none.
    http.userName = Utf8ToWide(Credential(settings.httpUser));
    // A password without a user name is dropped, so a leftover one is not passed on.
    http.password = http.userName.empty() ? std::wstring() : Utf8ToWide(Credential(settings.httpPassword));
    SetHttpProxySettings(http);
  }

  // This copy keeps the placeholders, and ApplyProxy removes them when it configures a connection.
  // The two service clients below get theirs already cleaned, as they send what they are given.
  proxy = settings;
  profileSync.proxySettings = WithoutPlaceholders(settings);
  loginService.proxySettings = WithoutPlaceholders(settings);
}

// Clears the target's proxy when none is enabled, so a connection used before does not keep an old
// one. The last argument of SetProxy is true only for an HTTP proxy whose version is exactly
// "1.1".
void CNetLayerInterface::ApplyProxy(const CProxyParam& settings, CNetworkConnection& target) {
  if (!settings.enabled) {
    target.ClearProxy();
  } else if (settings.kind == PROXY_PARAM_SOCKS5) {
    target.SetProxy(CNetworkConnection::PROXY_SOCKS5, settings.socks5Host, settings.socks5Port, Credential(settings.socks5User),
                    Credential(settings.socks5Password), false);
  } else {
    target.SetProxy(CNetworkConnection::PROXY_HTTP, settings.httpHost, settings.httpPort, Credential(settings.httpUser),
                    Credential(settings.httpPassword), settings.httpVersion == "1.1");
  }
}

// ---- HTTP endpoints ----------------------------------------------------------------

bool CNetLayerInterface::QueryLoginRoute(const std::string& account, std::string& host, std::string& port) {
  const std::string url = "http://" + BuildSettings::DefaultChatHost() + "/clientRoute.action?pin=" +
                          DoubleEncode(account) + "&clientVer=" + ClientVersion() + "&clientType=" + kClientType;
  const std::string answer = HttpPostA(url);
  // The answer should be a short "host:port" text. Anything of 20 characters or more, such as an
  // error page, is treated as a failed call; 19 still pass.
  if (answer.empty() || answer.size() >= 20) {
    RUNLOG(LOG_CRITICAL, "查询登录服务器和端口接口调用失败！");
    return false;
  }
  const size_t colon = answer.find(':');
  if (colon == std::string::npos) {
    RUNLOG(LOG_CRITICAL, "查询登录服务器和端口接口调用返回的数据格式错误！");
    return false;
  }
  host = answer.substr(0, colon);
  port = answer.substr(colon + 1);
  // Host and port have been assigned by now even if the port is zero or not a number, so the
  // caller may use them only when this returns true.
  return StringToInt(port) > 0;
}

void CNetLayerInterface::CheckVersion(const std::string& account, const std::string& version,
                                      CVersionChkResult& result) {
  const std::string url = "http://" + currentHost + "/clientApi/checkVersion.action?pin=" + DoubleEncode(account) +
                          "&version=" + version + "&clientType=" + kClientType;
  const std::string answer = HttpPostA(url);
  // Reset before the first early return, so a failed call cannot leave the offer of an earlier
  // check in place.
  result = CVersionChkResult();
  // No answer at all puts the current host in doubt, so the login route no longer counts as
  // resolved. An unreadable answer does not change that flag.
  if (answer.empty()) routeResolved = false;
  Json::Value value;
  if (!JsonRule::Parse(answer, value)) return;
  try {
    // The text after the last dot decides below: a url ending in ".html" gives "html". Without a
    // dot, rfind returns npos, adding 1 wraps to 0, and the whole text is compared.
    const std::string updateUrl = JsonRule::Text(value, "url");
    result.FromJson(value);
    // A page rather than a package: nothing to install.
    if (updateUrl.substr(updateUrl.rfind('.') + 1) == "html") result.code = 401;
  } catch (const std::exception&) {
    // Members of the wrong type: read as no offer, so the login goes on.
    result = CVersionChkResult();
  }
}

// After a failure the hosts in memory stay as they were, while the ini file gets the built-in list
// because `hosts` is empty. An answer that is readable but names no host empties the list in
// memory too.
void CNetLayerInterface::QueryServerList() {
  std::vector<std::string> hosts;
  if (ReadServerList(HttpPostA(ServerListUrl(true)), hosts)) {
    std::lock_guard<std::mutex> guard(serverHostsLock);
    serverHosts = hosts;
  }
  SaveServerHostList(hosts);
}

// Unlike QueryServerList this leaves the list in memory alone and only rewrites the ini file. True
// means that the answer was readable, not that it named a host. An empty version leaves version
// and client type out of the request.
bool CNetLayerInterface::RefreshServerList(const std::string& version) {
  std::vector<std::string> hosts;
  const bool ok = ReadServerList(HttpPostA(ServerListUrl(!version.empty())), hosts);
  SaveServerHostList(hosts);
  return ok;
}

void CNetLayerInterface::SaveServerHostList(const std::vector<std::string>& hosts) {
  std::string joined;
  // The separator goes in front of every host but the first: "a" and "b" give "a|b".
  for (size_t i = 0; i < hosts.size(); ++i) joined += (i ? "|" : "") + hosts[i];
  // The file is never left with an empty list, so a later start still has hosts to try.
  if (hosts.empty()) joined = BuildSettings::DefaultServerHostList();
  WritePrivateProfileStringW(L"ServerInfo", L"ServerHostList", AnsiToWide(joined).c_str(),
                             GetCommonConfigIniPath().c_str());
}

void CNetLayerInterface::LoadServerHostList(std::vector<std::string>& hosts) {
  const std::wstring builtIn = Utf8ToWide(BuildSettings::DefaultServerHostList());
  std::wstring value;
  GetCommonConfigString(L"ServerInfo", value, L"ServerHostList", builtIn.c_str());
  const std::string text = WideStringToUtf8(value);
  // For "a|b" the loop finds the bar at 1, adds "a" and moves on to 2; the rest, "b", is added
  // after the loop. Text without a bar gives one entry, and an empty text one empty entry. Entries
  // are appended, so the caller passes an empty vector.
  size_t begin = 0;
  for (size_t bar; (bar = text.find('|', begin)) != std::string::npos; begin = bar + 1) {
    hosts.push_back(text.substr(begin, bar - begin));
  }
  hosts.push_back(text.substr(begin));
}

// The ticket may be used only when this returns true: no answer clears it, whereas other failures
// leave it as the caller passed it.
bool CNetLayerInterface::GetLoginToken(const std::wstring& sid, const std::wstring& pin, std::wstring& ticket) {
  // Encoded once: the server decodes the form body once.
  const std::string body =
      "clientsid=" + UrlEncode(WideStringToUtf8(sid)) + "&clientPin=" + UrlEncode(WideStringToUtf8(pin));
  const std::string answer = HttpPostW("http://" + BuildSettings::ShopWebHost() + "/token/getLoginToken.action", body);
  if (NoAnswer(answer)) {
    ticket.clear();
    return false;
  }
  Json::Value value;
  if (!ReadObjectAnswer(answer, value)) return false;
  try {
    // The word is compared without regard to case, so "SUCCESS" passes as well.
    if (ToLowerString(JsonRule::Text(value, "loginToken")) != "success") return false;
    ticket = Utf8ToWide(JsonRule::Text(value, "token"));
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void CNetLayerInterface::SubmitAdvice(CSuggestMsg& advice, std::wstring& result) {
  // Filled in on the caller's object, so the account sent is the one logged in now, whatever the
  // field held before.
  advice.advicePin = GetPin();
  Json::Value object;
  advice.ToJson(object);
  const std::string body =
      "token=" + BuildSettings::FeedbackToken() + "&adviceClient=" + DoubleEncode(JsonRule::Write(object));
  const std::string answer =
      HttpPostW("http://" + BuildSettings::ShopWebHost() + "/client_advice/clientAdvice.action", body);
  // The failure text is set first, so the early return below needs no text of its own; only a
  // readable answer replaces it.
  result = L"提交建议失败！";
  Json::Value value;
  if (NoAnswer(answer) || !ReadObjectAnswer(answer, value)) return;
  try {
    result = Utf8ToWide(JsonRule::Text(value, "info"));
  } catch (const std::exception&) {
    result = L"提交建议失败！";
  }
}

void CNetLayerInterface::RequestPluginList() {
  const std::string account = GetPin(), session = GetSid();
  // Without a waiter type, an account or a session id nothing is asked, so a call before the login
  // is harmless and raises no notice.
  if (waiterType == 0 || account.empty() || session.empty()) return;
  const std::string url = "http://" + BuildSettings::ShopWebHost() + "/plugins/list.action?clientPin=" +
                          DoubleEncode(account) + "&clientsid=" + DoubleEncode(session);
  const std::string answer = HttpPostA(url);
  if (NoAnswer(answer)) {
    RUNLOG(LOG_CRITICAL, "查询插件信息失败！");
    return;
  }
  Json::Value value;
  if (!JsonRule::Parse(answer, value)) return;
  CPluginInfos plugins;
  try {
    ParsePluginList(plugins, value);
  } catch (const std::exception&) {
    return;
  }
  if (listener) {
    // The notice points at a local object. The listener runs on this thread and has to copy what
    // it keeps before OnData returns.
    CNetNotice notice{DT_PLUGIN_LIST_MSG, &plugins, L"获取插件信息！"};
    listener->OnData(notice);
  }
}

// Both requests carry the same three values but name the session differently, "clientsid" when
// adding and "sid" when removing.
void CNetLayerInterface::SubAccountRequest(const std::wstring& newPin, std::wstring& result, bool add) {
  const std::string session = GetSid();
  const std::string clientPin = WideToAnsiString(Utf8ToWide(GetPin()));
  const std::string encodedPin = DoubleUrlEncode(newPin);
  const std::string host = "http://" + BuildSettings::SupportWebHost();
  const std::string url =
      add ? host + "/storeAccount/imAdd.action?clientsid=" + session + "&clientPin=" + clientPin + "&newPin=" +
                encodedPin
          : host + "/storeAccount/cancleAuthorize.action?sid=" + session + "&newPin=" + encodedPin +
                "&clientPin=" + clientPin;
  const std::string answer = HttpPostA(url);
  if (NoAnswer(answer)) {
    result = add ? L"添加失败！" : L"取消客服权限失败！";
    return;
  }
  // The server's own text is the result for success and refusal alike, so the caller cannot tell
  // them apart by type; only a missing answer gives one of the local texts above.
  result = Utf8ToWide(UrlDecode(answer));
}

// ---- network check ----------------------------------------------------------------

std::string CNetLayerInterface::BuildConnectStats(const std::string& pin, const CNetCheckResult& stored) {
  Json::Value stats(Json::objectValue);
  stats["pin"] = UrlEscape(UrlEscape(pin));
  for (size_t i = 0; i < stored.hosts.size(); ++i) {
    // A file with fewer counts than hosts: the missing ones count as zero.
    const int attempts = i < stored.attempts.size() ? stored.attempts[i] : 0;
    const int successes = i < stored.successes.size() ? stored.successes[i] : 0;
    // The three arrays grow together, so equal positions describe the same host: 10 attempts with
    // 7 successes add 3 to "failNum" and 7 to "sucesssNum". Without hosts the arrays do not appear
    // at all.
    stats["failNum"].append(attempts - successes);
    stats["serverChat"].append(stored.hosts[i]);
    stats["sucesssNum"].append(successes);
  }
  return JsonRule::Write(stats);
}

void CNetLayerInterface::SubmitNetDiagnosis(const std::string& stats) {
  // Encoded once: the tracker decodes its query once.
  const std::string url = "http://" + BuildSettings::TrackerHost() + "/tracker/addTrackerInfo.action?token=" +
                          BuildSettings::TrackerToken() + "&trakcerInfo=" + UrlEncode(stats);
  // A failed submission is only logged; nothing is returned, and the caller goes on as after a
  // success.
  if (NoAnswer(HttpPostA(url))) RUNLOG(LOG_CRITICAL, "提交网络诊断结果失败！");
}

bool CNetLayerInterface::StartNetCheck(CNetStateChecker& checker) {
  // Comes before the guards, so the plugins are requested even when another client already runs
  // the check.
  RequestPluginList();
  HANDLE mutex = CreateMutexW(nullptr, FALSE, L"Vantrel_NetCheck_Thread");
  // CreateMutexW returns a valid handle even when the name exists already, and only GetLastError
  // tells the two cases apart. That handle must be closed, or the name would outlive the client
  // that runs the check.
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  // The exchange sets the flag and returns its former value, so one caller in this process gets
  // through. It is skipped when there is no mutex, which leaves the flag clear for a later
  // attempt.
  if (!mutex || netCheckStarted.exchange(true)) {
    if (mutex) CloseHandle(mutex);
    return false;
  }
  // Held until the process ends, so that no other client runs the check.
  netCheckMutex = mutex;

  // The line is set before the first run and stays the same for the checker's whole life.
  checker.SetTestLine(BuildNetCheckLine(GetCurrentTimeStr()));
  CNetCheckResult stored;
  stored.Load();
  if (stored.IsSend == "false") {
    // Unsent counts from an earlier day are submitted now, and the checker starts from nothing.
    // Counts from today, or without a date, go back into the checker, so that a restart continues
    // the day's figures.
    if (!stored.UpdateTime.empty() && stored.UpdateTime != GetTodayString()) {
      SubmitNetDiagnosis(BuildConnectStats(GetPin(), stored));
    } else {
      checker.Restore(stored);
    }
  }
  return true;
}

void CNetLayerInterface::RunNetCheck(CNetStateChecker& checker) {
  // Without a network connection both the run and the save are skipped, so being offline does not
  // count against the hosts.
  if (!InternetGetConnectedState(nullptr, 0)) return;
  checker.RunCheck();
  checker.SaveResult();
}

// The new list takes the way through the ini file: the refresh writes it and the load reads it
// back. A readable answer without hosts therefore merges the built-in list, while a failed one
// merges nothing.
void CNetLayerInterface::RefreshAndMergeServerList() {
  if (!RefreshServerList(ClientVersion())) return;
  std::vector<std::string> hosts;
  LoadServerHostList(hosts);
  if (!hosts.empty()) UpdateHostList(hosts);
}

DWORD WINAPI CNetLayerInterface::NetCheckThreadProc(LPVOID self) {
  CNetLayerInterface& layer = *static_cast<CNetLayerInterface*>(self);
  // One checker serves the whole thread, so its counts carry over from pass to pass.
  CNetStateChecker checker;
  if (!layer.StartNetCheck(checker)) return 0;
  for (;;) {
    layer.RunNetCheck(checker);
    // 1800000 ms are 30 minutes. The first check runs at once, and the list is refreshed after the
    // wait, so that the next pass works with recent hosts. The loop has no exit: the thread ends
    // with the process.
    Sleep(1800000);
    layer.RefreshAndMergeServerList();
  }
}
