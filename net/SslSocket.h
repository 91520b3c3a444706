// TLS transport, directly or through a proxy tunnel. The handshake runs in
// the constructor and checks the chain against the trusted roots and the
// chat host's name; a transport whose set-up failed fails every Send.
#pragma once

#include <openssl/ssl.h>

#include <mutex>

#include "net/TransModel.h"

class CSslSocket : public CTransModel {
 public:
  CSslSocket(IDataObserver* observer, SOCKET socket, const std::string& host);
  ~CSslSocket() override;
  int Send(const std::string& line) override;
  void CloseSocket() override;
  void ReceiveLoop() override;
  bool Ready() const { return ssl_ != nullptr; }

 private:
  bool InitTls(SOCKET socket, const std::string& host);
  int Read(char* buffer, int size, bool noWait) override;
  bool Buffered() override;
  void FreeTls();

  // One TLS session is not safe for a reader and a writer at once: both take
  // this lock, and the socket is non-blocking after the handshake so that
  // neither holds it while waiting.
  std::mutex tlsLock_;
  SSL* ssl_ = nullptr;
  SSL_CTX* context_ = nullptr;
  const SSL_METHOD* method_ = nullptr;
};
