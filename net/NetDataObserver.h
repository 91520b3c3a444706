// What the connection session reports to the network interface.
#pragma once

#include <string>

class INetDataObserver {
 public:
  virtual void OnRecvData(const std::string& line) = 0;
  virtual void NotifyConnectionStatus(bool success, int error, bool reconnect) = 0;
  virtual void OnStatusRefresh() = 0;
  virtual void OnDisConnect() = 0;
  virtual void PushRecvLine(const std::string& line) = 0;

 protected:
  ~INetDataObserver() = default;
};
