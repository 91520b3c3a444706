/*
 * Connects to a host from a list on a background thread, directly or through an HTTP or SOCKS5
 * proxy, and reports the result to the owner. Hosts, proxy and TLS settings go in first; a start
 * call then launches the attempt thread. Once connected, a receive thread runs the transport's
 * loop on the socket, and a socket still being read is released after that loop has ended.
 * Separate locks guard the host list, the thread count and the table of readers. Destruction
 * raises the closing flag, closes the socket and waits for the attempt threads.
 */
#include "net/NetworkConnection.h"

#include <wininet.h>

#include <algorithm>
#include <cstring>

#include "app/Cipher.h"
#include "app/RunLog.h"
#include "app/TraceScope.h"
#include "net/TransModel.h"

namespace {

// Set for the length of an attempt, so WaitForAttempts can tell that it runs inside one, for
// example when called from the owner's OnConnect.
thread_local const CNetworkConnection* attemptOwner = nullptr;

void SetBlocking(SOCKET socket, bool blocking) {
  u_long nonBlocking = blocking ? 0 : 1;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
}

// Bounds the proxy handshakes, whose reads would otherwise wait forever on a
// silent proxy.
void SetIoTimeout(SOCKET socket, long seconds) {
  long ms = long(double(seconds) * 1000.0 / platform::TimeScale());
  timeval limit{ms / 1000, (ms % 1000) * 1000};
  setsockopt(int(socket), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  setsockopt(int(socket), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof(limit));
}

// The first IPv4 address of a host. getaddrinfo, since several threads
// (connects, the network check) resolve at once and gethostbyname shares
// one result buffer per process.
bool ResolveIPv4(const std::string& host, in_addr* address) {
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* result = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) {
    // An error is set here because RunAttempts reads WSAGetLastError for its failure report.
    WSASetLastError(WSAHOST_NOT_FOUND);
    return false;
  }
  *address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr;
  freeaddrinfo(result);
  return true;
}

int ReceiveOnce(SOCKET socket, unsigned char* buffer, int size) {
  return int(recv(int(socket), reinterpret_cast<char*>(buffer), size_t(size), 0));
}

int SendBytes(SOCKET socket, const void* bytes, size_t size) {
  return int(send(int(socket), bytes, size, 0));
}

}  // namespace

CNetworkConnection::CNetworkConnection(IConnectServerObserver* owner) : owner_(owner) {
  WSADATA data;
  WSAStartup(MAKEWORD(2, 0), &data);
}

CNetworkConnection::~CNetworkConnection() {
  // Set before the rest: it silences Report and ends the waiting loops, so the attempt threads can
  // finish. They use this object, so it must outlive them.
  closing_ = true;
  CloseSocket();
  WaitForAttempts();
  WSACleanup();
}

void CNetworkConnection::WaitForAttempts() {
  std::unique_lock<std::mutex> guard(threadLock_);
  // An attempt thread cannot wait for its own end, so it allows one running thread, itself. Other
  // callers wait for zero.
  int own = attemptOwner == this ? 1 : 0;
  threadsDone_.wait(guard, [this, own] { return runningThreads_ <= own; });
}

void CNetworkConnection::CloseSocket() {
  // The exchange hands the socket to one caller, so two threads closing at once cannot both
  // release it.
  SOCKET socket = socket_.exchange(INVALID_SOCKET);
  if (socket == INVALID_SOCKET) return;
  // Wakes a receive that is blocked on the socket, so its loop can end.
  shutdown(int(socket), SD_BOTH);
  std::lock_guard<std::mutex> guard(readerLock_);
  auto reader = readers_.find(socket);
  if (reader == readers_.end()) {
    closesocket(socket);
  } else if (reader->second.reading) {
    // The receive loop still uses the handle. Closing now would let the system give the same
    // number to a new socket while the old loop reads on, so ReceiveEnded closes it instead.
    reader->second.closeAtEnd = true;
  } else {
    reader->second.transport->CloseSocket();
    readers_.erase(reader);
  }
}

// ---- host list ----------------------------------------------------------------

void CNetworkConnection::SetHostList(const std::vector<std::string>& hosts) {
  std::lock_guard<std::mutex> guard(hostLock_);
  hosts_.insert(hosts_.end(), hosts.begin(), hosts.end());
  index_ = 0;
}

void CNetworkConnection::SetLoginState(bool loggedIn) {
  std::lock_guard<std::mutex> guard(hostLock_);
  // Moves the host that worked to the front so the next connect tries it first: {a, b, c} with
  // index 2 becomes {c, a, b}. Without a login the order stays and just the index restarts.
  if (loggedIn && index_ < hosts_.size()) std::rotate(hosts_.begin(), hosts_.begin() + index_, hosts_.end());
  index_ = 0;
}

void CNetworkConnection::OnSwitchHost(const std::string& destination) {
  std::lock_guard<std::mutex> guard(hostLock_);
  std::string current = index_ < hosts_.size() ? hosts_[index_] : std::string();
  RUNLOG(LOG_CRITICAL, "服务端通知域名切换,source:[", current, "]dest:[", destination, "]");
  // The current host stays first and the destination comes next: {a, b, c} at index 1 with
  // destination d becomes {b, d, a, c}.
  std::vector<std::string> hosts{current, destination};
  for (const std::string& host : hosts_)
    if (host != current && host != destination) hosts.push_back(host);
  hosts_.swap(hosts);
  index_ = 0;
}

void CNetworkConnection::MergeHostList(const std::vector<std::string>& newHosts) {
  std::lock_guard<std::mutex> guard(hostLock_);
  std::string current = index_ < hosts_.size() ? hosts_[index_] : std::string();
  std::vector<std::string> hosts{current};
  for (const std::string& host : newHosts)
    if (host != current) hosts.push_back(host);
  hosts_.swap(hosts);
}

std::vector<std::string> CNetworkConnection::Hosts() {
  std::lock_guard<std::mutex> guard(hostLock_);
  return hosts_;
}

unsigned int CNetworkConnection::Index() {
  std::lock_guard<std::mutex> guard(hostLock_);
  return index_;
}

void CNetworkConnection::AdvanceIndex() {
  std::lock_guard<std::mutex> guard(hostLock_);
  ++index_;
}

std::string CNetworkConnection::CurrentHost() {
  std::lock_guard<std::mutex> guard(hostLock_);
  return index_ < hosts_.size() ? hosts_[index_] : std::string();
}

void CNetworkConnection::SetTls(bool tls, int tlsPort) {
  tls_ = tls;
  tlsPort_ = tlsPort;
}

void CNetworkConnection::SetProxy(ProxyKind kind, const std::string& host, int port, const std::string& user,
                                  const std::string& password, bool http11) {
  // Like the TLS values, these are read by the attempt thread without a lock, so they have to be
  // set before a start call.
  proxyInUse_ = true;
  proxyKind_ = kind;
  proxyHost_ = host;
  proxyPort_ = port;
  proxyUser_ = user;
  proxyPassword_ = password;
  http11_ = http11;
}

// ---- threads ------------------------------------------------------------------

void CNetworkConnection::StartThread(LPTHREAD_START_ROUTINE routine) {
  {
    std::lock_guard<std::mutex> guard(threadLock_);
    // Counted before the thread exists, so WaitForAttempts cannot miss one that is about to run.
    ++runningThreads_;
  }
  HANDLE thread = CreateThread(nullptr, 0, routine, this, 0, nullptr);
  if (thread) {
    CloseHandle(thread);
    return;
  }
  std::lock_guard<std::mutex> guard(threadLock_);
  --runningThreads_;
  threadsDone_.notify_all();
}

void CNetworkConnection::StartConnect(const CLoginSuccessInfo& login) {
  // With all hosts used up, the failure is reported at once on the calling thread. The index stays
  // past the end until SetHostList, SetLoginState or OnSwitchHost resets it.
  if (Index() >= Hosts().size()) {
    Report(false, WSAGetLastError(), false);
    return;
  }
  CloseSocket();
  login_ = login;
  reconnect_ = false;
  StartThread(DoConnectThreadProc);
}

void CNetworkConnection::StartReConnect() {
  if (Index() >= Hosts().size()) {
    Report(false, WSAGetLastError(), true);
    return;
  }
  CloseSocket();
  reconnect_ = true;
  StartThread(DoReConnectThreadProc);
}

namespace {
struct ReceiveStart {
  CNetworkConnection* connection;
  CTransModel* transport;
  SOCKET socket;
};
}  // namespace

HANDLE CNetworkConnection::StartReceiveThread(CTransModel* transport) {
  const SOCKET socket = transport->Socket();
  {
    std::lock_guard<std::mutex> guard(readerLock_);
    // Entered before the thread starts, so a CloseSocket that comes in between already defers the
    // close to the reader.
    readers_[socket] = Reader{transport, true, false};
  }
  auto* start = new ReceiveStart{this, transport, socket};
  HANDLE thread = CreateThread(nullptr, 0, ReceiveThreadProc, start, 0, nullptr);
  if (!thread) {
    delete start;
    ReceiveEnded(transport, socket);
  }
  return thread;
}

DWORD WINAPI CNetworkConnection::ReceiveThreadProc(LPVOID argument) {
  const ReceiveStart start = *static_cast<ReceiveStart*>(argument);
  delete static_cast<ReceiveStart*>(argument);
  start.transport->ReceiveLoop();
  start.connection->ReceiveEnded(start.transport, start.socket);
  return 0;
}

void CNetworkConnection::ReceiveEnded(CTransModel* transport, SOCKET socket) {
  std::lock_guard<std::mutex> guard(readerLock_);
  auto reader = readers_.find(socket);
  // ForgetTransport may have removed the entry; the socket is then no longer closed from here.
  if (reader == readers_.end()) return;
  reader->second.reading = false;
  // Without a pending close the entry stays, so a later CloseSocket finds it idle and closes
  // through its transport.
  if (!reader->second.closeAtEnd) return;
  // Through the transport: a send on the socket may be under way.
  transport->CloseSocket();
  readers_.erase(reader);
}

std::vector<SOCKET> CNetworkConnection::ForgetTransport(CTransModel* transport) {
  std::vector<SOCKET> givenUp;
  std::lock_guard<std::mutex> guard(readerLock_);
  for (auto reader = readers_.begin(); reader != readers_.end();) {
    if (reader->second.transport != transport) {
      ++reader;
      continue;
    }
    // A deferred close can no longer happen once the entry is gone, so the socket is handed back
    // for the caller to deal with.
    if (reader->second.closeAtEnd) givenUp.push_back(reader->first);
    reader = readers_.erase(reader);
  }
  return givenUp;
}

DWORD WINAPI CNetworkConnection::DoConnectThreadProc(LPVOID self) {
  TRACE_SCOPE("CNetworkConnection::DoConnectThreadProc");
  static_cast<CNetworkConnection*>(self)->RunAttempts(false);
  return 0;
}

DWORD WINAPI CNetworkConnection::DoReConnectThreadProc(LPVOID self) {
  TRACE_SCOPE("CNetworkConnection::DoReConnectThreadProc");
  static_cast<CNetworkConnection*>(self)->RunAttempts(true);
  return 0;
}

void CNetworkConnection::Report(bool success, int error, bool reconnect) {
  if (closing_) return;
  owner_->OnConnect(success, success ? socket_.load() : INVALID_SOCKET, error, reconnect);
}

CNetworkConnection::ConnectResult CNetworkConnection::ConnectSocket(const std::string& host, int port,
                                                                    long waitSeconds) {
  CloseSocket();
  SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (socket == INVALID_SOCKET) return ConnectResult::Failed;
  socket_ = socket;
  SetBlocking(socket, false);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(u_short(port));
  if (!ResolveIPv4(host, &address.sin_addr)) return ConnectResult::Unresolved;
  connect(int(socket), reinterpret_cast<sockaddr*>(&address), sizeof(address));
  // Waits in one-second steps so that closing the connection ends the attempt.
  for (long left = waitSeconds; left > 0; --left) {
    if (closing_) return ConnectResult::Failed;
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(socket, &writable);
    TIMEVAL step{1, 0};
    int result = select(0, nullptr, &writable, nullptr, &step);
    if (result != 0) return result > 0 ? ConnectResult::Connected : ConnectResult::Failed;
  }
  // Gives the failure report an error code, as a select timeout sets none.
  WSASetLastError(WSAETIMEDOUT);
  return ConnectResult::TimedOut;
}

void CNetworkConnection::RunAttempts(bool reconnect) {
  attemptOwner = this;
  // The limit holds per host: three silent hosts take about 60 s on a first connect and 30 s on a
  // reconnect, plus name lookup, before failure is reported.
  const long wait = reconnect ? 10 : 20;
  if (reconnect) WaitForNetwork();
  bool done = false;
  if (!closing_) done = proxyInUse_ ? ConnectThroughProxy(reconnect, wait) : ConnectDirect(reconnect, wait);
  if (!done) Report(false, WSAGetLastError(), reconnect);

  attemptOwner = nullptr;
  // Last use of the object: a waiting destructor may go on once the count drops and the lock is
  // free, so the notify stays under the lock.
  std::lock_guard<std::mutex> guard(threadLock_);
  --runningThreads_;
  threadsDone_.notify_all();
}

void CNetworkConnection::WaitForNetwork() {
  while (!closing_ && !InternetGetConnectedState(nullptr, 0)) {
    RUNLOG(LOG_CRITICAL, "本地网络断开！");
    for (int step = 0; step < 8 && !closing_; ++step) Sleep(1000);
  }
}

bool CNetworkConnection::ConnectThroughProxy(bool reconnect, long wait) {
  if (ConnectSocket(proxyHost_, proxyPort_, wait) != ConnectResult::Connected) return false;
  if (!reconnect) RUNLOG(LOG_CRITICAL, "连接代理服务器成功！");
  SetBlocking(socket_, true);
  SetIoTimeout(socket_, wait);
  const bool tunnelled = ProxyHandshake(tls_);
  // Lifted again, since the socket now lives on as the working connection, where a receive may
  // wait longer than the limit.
  SetIoTimeout(socket_, 0);
  // A failure is left to RunAttempts, so the owner gets one report per attempt.
  if (tunnelled) Report(true, 0, reconnect);
  return tunnelled;
}

bool CNetworkConnection::ConnectDirect(bool reconnect, long wait) {
  const char* prefix = reconnect ? "重连服务器[" : "连接服务器[";
  // The index is left on the host that worked, which SetLoginState then moves to the front. A
  // failure of any kind steps on to the next host.
  for (std::string host = CurrentHost(); !closing_ && Index() < Hosts().size(); host = CurrentHost()) {
    const ConnectResult result = ConnectSocket(host, TargetPort(tls_), wait);
    if (result == ConnectResult::Unresolved) {
      if (reconnect) RUNLOG(LOG_CRITICAL, "gethostbyname失败！");
    } else if (result == ConnectResult::Connected) {
      RUNLOG(LOG_CRITICAL, prefix, host, "]成功！");
      SetBlocking(socket_, true);
      Report(true, 0, reconnect);
      return true;
    } else if (!closing_) {
      RUNLOG(LOG_ERROR, prefix, host, result == ConnectResult::TimedOut ? "]超时！错误码：[" : "]失败！错误码：[",
             WSAGetLastError(), "] ");
    }
    AdvanceIndex();
  }
  return false;
}

bool CNetworkConnection::ProxyHandshake(bool tls) {
  if (proxyKind_ == PROXY_HTTP) return HttpProxyConnect(tls);
  if (proxyKind_ == PROXY_SOCKS5) return Socks5Connect(tls);
  return false;
}

// ---- proxy handshakes -----------------------------------------------------------

bool CNetworkConnection::HttpProxyConnect(bool tls) {
  const std::string target = CurrentHost() + ":" + std::to_string(TargetPort(tls));
  const char* version = http11_ ? "HTTP/1.1" : "HTTP/1.0";
  std::string request = "CONNECT " + target + " " + version + "\r\n";
  if (!proxyUser_.empty() && !proxyPassword_.empty()) {
    std::string credentials;
    EncodeBase64(credentials, proxyUser_ + ":" + proxyPassword_);
    request += "Proxy-Connection:Keep-Alive\r\nProxy-Authorization:Basic " + credentials +
               "\r\nConnection: Keep-Alive\r\n\r\n";
  } else {
    request += "Connection: Keep-Alive\r\nProxy-Connection:Keep-Alive\r\n\r\n";
  }
  SOCKET socket = socket_;
  if (SendBytes(socket, request.data(), request.size()) <= 0) {
    RUNLOG(LOG_ERROR, "向代理服务器发送http connect失败！错误码：[", WSAGetLastError(), "]");
    return false;
  }
  unsigned char reply[1025] = {};
  int count = ReceiveOnce(socket, reply, 1024);
  if (count <= 0) {
    RUNLOG(LOG_ERROR, "从代理服务器接受http connect后的返回数据失败！错误码：[", WSAGetLastError(), "]");
    return false;
  }
  // One read is judged by its first 12 characters, so HTTP/1.1 200 passes and HTTP/1.1 407 fails,
  // as does a reply shorter than 12 bytes.
  return count >= 12 && (_strnicmp(reinterpret_cast<char*>(reply), "HTTP/1.0 200", 12) == 0 ||
                         _strnicmp(reinterpret_cast<char*>(reply), "HTTP/1.1 200", 12) == 0);
}

bool CNetworkConnection::Socks5Connect(bool tls) {
  SOCKET socket = socket_;
  return Socks5Greet(socket) && Socks5Target(socket, tls);
}

bool CNetworkConnection::Socks5Greet(SOCKET socket) {
  unsigned char reply[1024];
  if (proxyUser_.empty() || proxyPassword_.empty()) {
    const unsigned char greeting[] = {0x05, 0x01, 0x00};
    if (SendBytes(socket, greeting, sizeof(greeting)) <= 0) {
      RUNLOG(LOG_ERROR, "向代理服务器发送sock5 connect失败！错误码：[", WSAGetLastError(), "]");
      return false;
    }
    if (ReceiveOnce(socket, reply, 2) <= 0) {
      RUNLOG(LOG_ERROR, "向代理服务器接受sock5 connect的返回数据失败！错误码：[", WSAGetLastError(), "]");
      return false;
    }
    return reply[0] == 0x05 && reply[1] == 0x00;
  }
  // One length byte each: longer credentials cannot be sent.
  if (proxyUser_.size() > 255 || proxyPassword_.size() > 255) return false;
  // Offers two methods, 0 without and 2 with user name and password, and leaves the choice to the
  // proxy.
  const unsigned char greeting[] = {0x05, 0x02, 0x00, 0x02};
  SendBytes(socket, greeting, sizeof(greeting));
  if (ReceiveOnce(socket, reply, sizeof(reply)) < 2 || reply[0] != 0x05) return false;
  // A proxy that picks method 0 needs no login, so the greeting is already complete; other
  // answers, such as 0xFF for no acceptable method, fail.
  if (reply[1] != 0x02) return reply[1] == 0x00;
  // Version 1 of the login step, then each value behind its length: user ab and password xyz give
  // 01 02 a b 03 x y z.
  std::string login(1, '\x01');
  login += char(proxyUser_.size());
  login += proxyUser_;
  login += char(proxyPassword_.size());
  login += proxyPassword_;
  SendBytes(socket, login.data(), login.size());
  return ReceiveOnce(socket, reply, sizeof(reply)) >= 2 && reply[1] == 0x00;
}

bool CNetworkConnection::Socks5Target(SOCKET socket, bool tls) {
  in_addr address;
  // The host is resolved here and not by the proxy, since the request below carries an IPv4
  // address.
  if (!ResolveIPv4(CurrentHost(), &address) || address.s_addr == INADDR_NONE) return false;
  // Version 5, command 1 for connect, a reserved zero and address type 1 for IPv4. The address
  // goes to bytes 4 to 7 and the port to bytes 8 and 9, both in network byte order, so port 443
  // becomes 01 BB.
  unsigned char request[10] = {0x05, 0x01, 0x00, 0x01};
  memcpy(request + 4, &address.s_addr, 4);
  u_short port = htons(u_short(TargetPort(tls)));
  memcpy(request + 8, &port, 2);
  if (SendBytes(socket, request, sizeof(request)) <= 0) {
    RUNLOG(LOG_ERROR, "向代理服务器发送目的服务器地址和端口失败！错误码：[", WSAGetLastError(), "]");
    return false;
  }
  unsigned char reply[1024];
  int count = ReceiveOnce(socket, reply, sizeof(reply));
  if (count < 1) {
    RUNLOG(LOG_ERROR, "向代理服务器接受发送目的服务器地址和端口后返回数据失败！错误码：[", WSAGetLastError(), "]");
    return false;
  }
  return count >= 2 && reply[0] == 0x05 && reply[1] == 0x00;
}
