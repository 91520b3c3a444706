/*
 * Turns a connected socket into a running transport and decides what follows a failure. The
 * connection's threads report to OnConnect, which replaces the old transport, sends the login or
 * reconnect message and starts the receive thread. That thread's lines and results come back
 * through the other callbacks and go on to the owner. A login whose message fails moves to the
 * next host, while a reconnect just starts again.
 */
#include "net/NetworkMgmt.h"

#include "app/TraceScope.h"
#include "net/NormalSocket.h"
#include "net/ProxySocket.h"
#include "net/SslSocket.h"

CNetworkMgmt::CNetworkMgmt(INetDataObserver* owner) : owner_(owner), connection_(std::make_unique<CNetworkConnection>(this)) {}

CNetworkMgmt::~CNetworkMgmt() {
  connection_->SetClosing();
  connection_->CloseSocket();
  // An attempt still inside OnConnect may be creating the transport and its
  // receive thread: let it finish before the transport is taken down.
  connection_->WaitForAttempts();
  // The attempt just waited for may have opened a new socket after the first close.
  connection_->CloseSocket();
  // With this flag set the receive loop returns without reporting a disconnect, and
  // DeleteTransport can join it.
  if (transport_) transport_->SetClosing();
  DeleteTransport();
  connection_.reset();
}

void CNetworkMgmt::OnConnect(bool success, SOCKET socket, int, bool reconnect) {
  TRACE_SCOPE("CNetworkMgmt::OnConnect");
  if (!success) {
    owner_->NotifyConnectionStatus(false, WSAGetLastError(), reconnect);
    return;
  }
  if (connection_->Closing()) {
    connection_->CloseSocket();
    return;
  }
  DeleteTransport();
  switch (mode_) {
    case TRANSPORT_PROXY:
      transport_ = std::make_unique<CProxySocket>(this, socket);
      break;
    case TRANSPORT_TLS:
    case TRANSPORT_PROXY_TLS:
      transport_ = std::make_unique<CSslSocket>(this, socket, connection_->CurrentHost());
      break;
    default:
      transport_ = std::make_unique<CNormalSocket>(this, socket);
      break;
  }
  // True means only that the message went out; the server's answer arrives on the thread started
  // here.
  if (transport_->VerifyConnection(connection_->LoginInfo(), reconnect)) {
    transport_->SetReceiveThread(connection_->StartReceiveThread(transport_.get()));
  } else if (reconnect) {
    connection_->StartReConnect();
  } else {
    connection_->AdvanceIndex();
    connection_->StartConnect(connection_->LoginInfo());
  }
}

void CNetworkMgmt::DeleteTransport() {
  if (!transport_) return;
  const std::vector<SOCKET> givenUp = connection_->ForgetTransport(transport_.get());
  transport_.reset();  // joins its receive thread
  for (SOCKET socket : givenUp) closesocket(socket);
}

void CNetworkMgmt::OnRecvLine(const std::string& line) {
  if (owner_) owner_->PushRecvLine(line);
}

void CNetworkMgmt::OnReadsDone() {
  if (owner_) owner_->FlushRecvLines();
}

void CNetworkMgmt::OnStatusRefresh() { owner_->OnStatusRefresh(); }

void CNetworkMgmt::OnDisConnect(int, const std::string&) { owner_->OnDisConnect(); }

// EndReceive calls this on the receive thread, so a retry goes to a new attempt thread: deleting
// the transport here would make the thread join itself.
void CNetworkMgmt::OnVerifyResult(bool ok, const std::string&) {
  if (connection_->Closing()) return;
  bool reconnect = connection_->Reconnecting();
  if (ok) {
    owner_->NotifyConnectionStatus(true, 0, reconnect);
  } else if (connection_->ProxyInUse()) {
    owner_->NotifyConnectionStatus(false, WSAGetLastError(), reconnect);
  } else if (reconnect) {
    connection_->StartReConnect();
  } else {
    connection_->AdvanceIndex();
    CLoginSuccessInfo login = connection_->LoginInfo();
    connection_->StartConnect(login);
  }
}
