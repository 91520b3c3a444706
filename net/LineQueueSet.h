// The process's two line queues and the network interface they serve. The
// receive queue carries the lines a transport received to the receive
// worker, which dispatches them on the interface; the send queue carries
// lines that the dispatch wants sent, so that it never writes to the socket
// itself.
#pragma once

#include "net/LineQueue.h"

class CNetLayerInterface;

struct LineQueueSet {
  CLineQueue* sendQueue;
  CLineQueue* recvQueue;
  CNetLayerInterface* netLayer;
};
