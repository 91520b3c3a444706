// An HTTP server on loopback for the fuzz targets of HTTP clients: it reads
// each request (head and a Content-Length body), answers with the bytes the
// target set and closes the connection, so every reply ends with the bytes.
#pragma once

#include <winsock2.h>

#include <cstring>
#include <mutex>
#include <string>
#include <thread>

class ReplyServer {
 public:
  // Listens on address:port (0 picks a free port); false when it cannot.
  bool Start(const char* address, unsigned short port) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (listener_ == INVALID_SOCKET) return false;
    int on = 1;
    setsockopt(int(listener_), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = inet_addr(address);
    socklen_t length = sizeof where;
    if (bind(int(listener_), reinterpret_cast<sockaddr*>(&where), sizeof where) != 0 ||
        listen(int(listener_), 16) != 0 ||
        getsockname(int(listener_), reinterpret_cast<sockaddr*>(&where), &length) != 0) {
      closesocket(listener_);
      listener_ = INVALID_SOCKET;
      return false;
    }
    port_ = ntohs(where.sin_port);
    std::thread([this] { Serve(); }).detach();
    return true;
  }
  unsigned short Port() const { return port_; }
  void SetReply(std::string reply) {
    std::lock_guard<std::mutex> guard(lock_);
    reply_ = std::move(reply);
  }

 private:
  void Serve() {
    for (;;) {
      SOCKET client = accept(int(listener_), nullptr, nullptr);
      if (client == INVALID_SOCKET) continue;
      ReadRequest(client);
      std::string reply;
      {
        std::lock_guard<std::mutex> guard(lock_);
        reply = reply_;
      }
      for (size_t sent = 0; sent < reply.size();) {
        const ssize_t n = send(int(client), reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += size_t(n);
      }
      // The whole request was read, so the close ends the reply cleanly.
      shutdown(int(client), SD_SEND);
      closesocket(client);
    }
  }

  static void ReadRequest(SOCKET client) {
    timeval limit{2, 0};
    setsockopt(int(client), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    std::string request;
    char buffer[4096];
    size_t headEnd = std::string::npos;
    while (headEnd == std::string::npos) {
      const ssize_t n = recv(int(client), buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, size_t(n));
      headEnd = request.find("\r\n\r\n");
    }
    size_t body = 0;
    const char* header = strcasestr(request.c_str(), "\r\nContent-Length:");
    if (header && size_t(header - request.c_str()) < headEnd) body = strtoul(header + 17, nullptr, 10);
    while (request.size() < headEnd + 4 + body) {
      const ssize_t n = recv(int(client), buffer, sizeof buffer, 0);
      if (n <= 0) return;
      request.append(buffer, size_t(n));
    }
  }

  SOCKET listener_ = INVALID_SOCKET;
  unsigned short port_ = 0;
  std::mutex lock_;
  std::string reply_;
};
