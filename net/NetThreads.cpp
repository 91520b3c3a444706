// The session's own endless threads: the server-family heartbeat and the
// pruning of the seen customer-message ids. Both start once, at the first
// successful login (NetLogin.cpp), and stop only with the process.
#include "net/NetLayerInterface.h"

namespace {

constexpr DWORD kHeartbeatInterval = 30000;
constexpr DWORD kPruneInterval = 5000;
// Customer-message ids kept for de-duplication before the list starts over.
constexpr size_t kSeenIdLimit = 100;

}  // namespace

unsigned __stdcall CNetLayerInterface::HeartbeatThreadProc(void* self) {
  CNetLayerInterface& layer = *static_cast<CNetLayerInterface*>(self);
  for (;;) {
    Sleep(kHeartbeatInterval);
    // Refused by the send path while no session exists.
    if (!RunBackgroundPass([&] {
          if (!layer.loggingOut) layer.SendHeartbeatNow();
        }))
      return 0;
  }
}

unsigned __stdcall CNetLayerInterface::PruneThreadProc(void* self) {
  CNetLayerInterface& layer = *static_cast<CNetLayerInterface*>(self);
  for (;;) {
    if (!RunBackgroundPass([&] {
          EnterCriticalSection(&layer.seenIdLock);
          if (layer.seenMsgIds.size() > kSeenIdLimit) layer.seenMsgIds.clear();
          LeaveCriticalSection(&layer.seenIdLock);
        }))
      return 0;
    Sleep(kPruneInterval);
  }
}
