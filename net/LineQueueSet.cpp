#include "net/LineQueueSet.h"

#include "net/NetLayerInterface.h"

namespace {

// Destroyed after main returns, before the interface (built first). The
// receive queue stops first, since its dispatch feeds the send queue; lines
// still queued are dropped.
struct OwnedQueues {
  CLineQueue send;
  CLineQueue recv;
  LineQueueSet set;

  explicit OwnedQueues(CNetLayerInterface* layer)
      // A line that cannot be sent now is dropped with its batch.
      : send([layer](const std::string& line) { layer->SendLine(line); }),
        recv([layer](const std::string& line) { layer->OnRecvData(line); }),
        set{&send, &recv, layer} {
    send.Start();
    recv.Start();
  }
};

}  // namespace

LineQueueSet& CLineQueue::Instance() {
  // The interface is handed in, not looked up through its Instance, which
  // is what calls this during the interface's first use.
  static OwnedQueues queues(&CNetLayerInterface::Object());
  return queues.set;
}
