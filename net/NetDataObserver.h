// What the connection session reports to the network interface.
#pragma once

#include <string>

class INetDataObserver {
 public:
  virtual void OnRecvData(const std::string& line) = 0;
  virtual void NotifyConnectionStatus(bool success, int error, bool reconnect) = 0;
  virtual void OnStatusRefresh() = 0;
  virtual void OnDisConnect() = 0;
  // Queues the line; it may wait for FlushRecvLines (net/LineQueue.h).
  virtual void PushRecvLine(const std::string& line) = 0;
  // The lines pushed so far are all there is for now.
  virtual void FlushRecvLines() {}

 protected:
  ~INetDataObserver() = default;
};
