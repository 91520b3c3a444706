/*
 * Starts the storage peer as a child process and talks to it over plain sockets, one connection
 * per request. Control, Get and the listing helpers all go through Exchange, which sends a
 * finished request text and splits the reply into status and body. Log and Objects cut a reply
 * into lines, and Count searches the log's text. Two free functions supply test data and folder
 * listings.
 */
#include "StoragePeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <dirent.h>
#include <unistd.h>

#include <gtest/gtest.h>

bool StoragePeer::Start(const std::string& addr) {
  addr_ = addr;
  bool up = testsupport::StartPeer(process_, "storage", addr, 80,
                                   {"--key", std::string(kAccessKey) + ":" + kSecretKey, "--lifetime", "600"});
  EXPECT_TRUE(up) << "storage peer did not start on " << addr;
  return up;
}

std::string StoragePeer::Exchange(const std::string& request, int* status) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  // Limits each single receive to ten seconds, so a silent peer ends the read loop instead of
  // hanging the test.
  timeval timeout{10, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(80);
  inet_pton(AF_INET, addr_.c_str(), &sa.sin_addr);
  std::string reply;
  // Reading goes on until the peer closes, which is why the callers send "Connection: close". If
  // connecting or sending fails, the reply stays empty.
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
      send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
    char buffer[65536];
    ssize_t n;
    while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) reply.append(buffer, n);
  }
  close(fd);
  // In "HTTP/1.1 200 OK" the code starts at offset 9. A reply too short to hold one gives status
  // 0.
  if (status) *status = reply.size() > 12 ? std::atoi(reply.c_str() + 9) : 0;
  size_t body = reply.find("\r\n\r\n");
  return body == std::string::npos ? "" : reply.substr(body + 4);
}

void StoragePeer::Control(const std::string& json) {
  int status = 0;
  Exchange("POST /_control HTTP/1.1\r\nHost: peer\r\nConnection: close\r\nContent-Length: " +
               std::to_string(json.size()) + "\r\n\r\n" + json,
           &status);
  EXPECT_EQ(status, 200) << json;
}

std::string StoragePeer::Get(const std::string& path, int* status) {
  return Exchange("GET " + path + " HTTP/1.1\r\nHost: peer\r\nConnection: close\r\n\r\n", status);
}

std::vector<std::string> StoragePeer::Log() { return Lines("/_log"); }

std::vector<std::string> StoragePeer::Objects() { return Lines("/_objects"); }

size_t StoragePeer::Count(const std::string& kind) {
  size_t count = 0;
  // Compares raw text, so it depends on the log having exactly one space after the colon.
  for (const std::string& entry : Log()) count += entry.find("\"kind\": \"" + kind + "\"") != std::string::npos;
  return count;
}

std::vector<std::string> StoragePeer::Lines(const std::string& path) {
  std::string text = Get(path);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line without a newline is still kept; pos then passes the end and the loop stops.
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return lines;
}

std::string Pattern(size_t size, char seed) {
  std::string data(size, '\0');
  // The offset is (i * 7) % 26, so seed 'a' gives a, h, o, v, c and the pattern repeats after 26
  // bytes.
  for (size_t i = 0; i < size; ++i) data[i] = char(seed + i * 7 % 26);
  return data;
}

std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(d);
  }
  return names;
}
