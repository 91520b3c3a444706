// Plain TCP transport through a proxy tunnel opened by the connect thread;
// it sends as the plain transport does and differs in its receive waits.
#pragma once

#include "net/NormalSocket.h"

class CProxySocket : public CNormalSocket {
 public:
  using CNormalSocket::CNormalSocket;
  void ReceiveLoop() override;
};
