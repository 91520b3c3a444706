// Plain TCP transport through a proxy tunnel opened by the connect thread;
// it sends as the plain transport does and differs in its receive waits.
#pragma once

#include "net/NormalSocket.h"

class CProxySocket : public CNormalSocket {
 public:
  using CNormalSocket::CNormalSocket;
  // The receive loop runs this class's code: it must end before the object
  // stops being a CProxySocket.
  ~CProxySocket() override { JoinReceiveThread(); }
  void ReceiveLoop() override;
};
