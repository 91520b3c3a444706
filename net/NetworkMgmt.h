// One connection session: owns the connection (connect and reconnect
// threads) and the current transport, and turns their reports into calls on
// the network interface.
#pragma once

#include <memory>
#include <string>

#include "net/DataObserver.h"
#include "net/NetDataObserver.h"
#include "net/NetworkConnection.h"
#include "net/TransModel.h"

enum ETransportMode { TRANSPORT_PLAIN = 1, TRANSPORT_TLS = 2, TRANSPORT_PROXY = 3, TRANSPORT_PROXY_TLS = 4 };

class CNetworkMgmt final : public IConnectServerObserver, public IDataObserver {
 public:
  explicit CNetworkMgmt(INetDataObserver* owner);
  // Ends the receive thread without notifications: closing flags, socket
  // shut down, transport deleted (joins its thread), then the connection.
  ~CNetworkMgmt();
  CNetworkMgmt(const CNetworkMgmt&) = delete;
  CNetworkMgmt& operator=(const CNetworkMgmt&) = delete;

  void OnConnect(bool success, SOCKET socket, int error, bool reconnect) override;
  void OnRecvLine(const std::string& line) override;
  void OnReadsDone() override;
  void OnStatusRefresh() override;
  void OnDisConnect(int error, const std::string& text) override;
  void OnVerifyResult(bool ok, const std::string& text) override;

  void SetMode(ETransportMode mode) { mode_ = mode; }
  CNetworkConnection* Connection() { return connection_.get(); }
  // The current transport; callers hold the interface's socket lock.
  CTransModel* Transport() { return transport_.get(); }

 private:
  void DeleteTransport();

  INetDataObserver* owner_;
  ETransportMode mode_ = TRANSPORT_PLAIN;
  std::unique_ptr<CNetworkConnection> connection_;
  std::unique_ptr<CTransModel> transport_;
};
