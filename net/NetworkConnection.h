// Everything needed to reach a chat server: the host list and the index of
// the host in use, the ports, the proxy settings, a copy of the login record
// and the socket. Runs the connect thread (after a login) and the reconnect
// thread (after a lost connection); both end in the owner's OnConnect.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <map>
#include <string>
#include <vector>

#include <winsock2.h>

#include "model/LoginMessages.h"
#include "net/DataObserver.h"

class CTransModel;

class CNetworkConnection {
 public:
  static constexpr unsigned int kNoHost = ~0u;

  explicit CNetworkConnection(IConnectServerObserver* owner);
  // Ends a running attempt first: the attempt's thread sees the closing flag
  // within a second of waiting and reports nothing.
  ~CNetworkConnection();
  CNetworkConnection(const CNetworkConnection&) = delete;
  CNetworkConnection& operator=(const CNetworkConnection&) = delete;

  // Host list; the interface calls these under its socket lock, and the
  // threads read the list under the connection's own lock.
  void SetHostList(const std::vector<std::string>& hosts);
  void SetLoginState(bool loggedIn);
  void OnSwitchHost(const std::string& destination);
  void MergeHostList(const std::vector<std::string>& newHosts);
  std::vector<std::string> Hosts();
  unsigned int Index();
  void AdvanceIndex();
  // The host in use, empty when the index is past the end.
  std::string CurrentHost();

  void SetTls(bool tls, int tlsPort = 6280);
  void SetPlainPort(int port) { plainPort_ = port; }
  // The codes of the connection's proxy kind (the settings' CProxyParam
  // counts differently: PROXY_PARAM_HTTP, PROXY_PARAM_SOCKS5).
  enum ProxyKind { PROXY_SOCKS5 = 0, PROXY_HTTP = 1 };
  void SetProxy(ProxyKind kind, const std::string& host, int port, const std::string& user, const std::string& password,
                bool http11);
  void ClearProxy() { proxyInUse_ = false; }
  bool ProxyInUse() const { return proxyInUse_; }
  bool Tls() const { return tls_; }

  void StartConnect(const CLoginSuccessInfo& login);
  void StartReConnect();
  // Starts the receive thread of a transport on this connection's socket.
  // From then on the socket is closed through the transport, so that no
  // send of it runs on a closed descriptor or on its number reused by a
  // newer socket; while the thread runs, closing only shuts the socket down
  // (which wakes the thread) and the thread closes it when it ends.
  HANDLE StartReceiveThread(CTransModel* transport);
  // The transport is about to be deleted: its sockets are no longer closed
  // through it. Returns those given up while its thread ran, for the caller
  // to close once the deletion has joined the thread.
  std::vector<SOCKET> ForgetTransport(CTransModel* transport);

  CLoginSuccessInfo& LoginInfo() { return login_; }
  bool Reconnecting() const { return reconnect_; }
  void SetClosing() { closing_ = true; }
  bool Closing() const { return closing_; }
  // Shuts the socket down (both directions) and closes it, or leaves the
  // close to its receive thread while one runs.
  void CloseSocket();
  // Waits until no connect or reconnect attempt of this object runs (other
  // than the calling thread's own); call after SetClosing.
  void WaitForAttempts();

  bool HttpProxyConnect(bool tls);
  bool Socks5Connect(bool tls);

 private:
  static DWORD WINAPI ReceiveThreadProc(LPVOID start);
  void ReceiveEnded(CTransModel* transport, SOCKET socket);
  static DWORD WINAPI DoConnectThreadProc(LPVOID self);
  static DWORD WINAPI DoReConnectThreadProc(LPVOID self);
  void StartThread(LPTHREAD_START_ROUTINE routine);
  void RunAttempts(bool reconnect);
  // Steps of an attempt; each true when the connection stands.
  void WaitForNetwork();
  bool ConnectThroughProxy(bool reconnect, long wait);
  bool ConnectDirect(bool reconnect, long wait);
  // Steps of the SOCKS5 handshake: the greeting with its login, the target.
  bool Socks5Greet(SOCKET socket);
  bool Socks5Target(SOCKET socket, bool tls);
  enum class ConnectResult { Connected, TimedOut, Failed, Unresolved };
  // Connects a fresh non-blocking socket to host:port and waits until it is
  // writable (or the wait ends, or the connection is closed meanwhile).
  ConnectResult ConnectSocket(const std::string& host, int port, long waitSeconds);
  bool ProxyHandshake(bool tls);
  void Report(bool success, int error, bool reconnect);
  int TargetPort(bool tls) const { return tls ? tlsPort_ : plainPort_; }

  std::mutex hostLock_;
  std::vector<std::string> hosts_;
  unsigned int index_ = kNoHost;
  IConnectServerObserver* owner_;
  std::atomic<SOCKET> socket_{INVALID_SOCKET};
  CLoginSuccessInfo login_;
  std::atomic<bool> reconnect_{false};
  bool tls_ = false;
  int tlsPort_ = 6280;
  int plainPort_ = 6180;
  bool proxyInUse_ = false;
  std::string proxyHost_;
  int proxyPort_ = 0;
  std::string proxyUser_;
  std::string proxyPassword_;
  ProxyKind proxyKind_ = PROXY_HTTP;
  bool http11_ = false;
  std::atomic<bool> closing_{false};

  struct Reader {
    CTransModel* transport;
    bool reading;     // its receive thread runs
    bool closeAtEnd;  // given up while the thread ran
  };
  std::mutex readerLock_;
  std::map<SOCKET, Reader> readers_;

  std::mutex threadLock_;
  std::condition_variable threadsDone_;
  int runningThreads_ = 0;
};
