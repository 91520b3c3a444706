// The two interfaces through which the socket side reports to a connection
// session: finished connect attempts, and what a transport receives.
#pragma once

#include <string>

#include <winsock2.h>

class IConnectServerObserver {
 public:
  // A connect or reconnect attempt ended; `socket` is the connected socket
  // (still owned by the connection) when `success` is set.
  virtual void OnConnect(bool success, SOCKET socket, int error, bool reconnect) = 0;

 protected:
  ~IConnectServerObserver() = default;
};

class IDataObserver {
 public:
  // One complete line without its "\n".
  virtual void OnRecvLine(const std::string& line) = 0;
  // The lines passed on are all there is for now: the transport is about to
  // wait for more or to end. Observers that hold lines back hand them on now.
  virtual void OnReadsDone() {}
  virtual void OnStatusRefresh() = 0;
  // The receive loop ended after data had arrived.
  virtual void OnDisConnect(int error, const std::string& text) = 0;
  // The receive loop ended before any data arrived (`ok` is false then).
  virtual void OnVerifyResult(bool ok, const std::string& text) = 0;

 protected:
  ~IDataObserver() = default;
};
