// The Winsock layer: select beyond descriptor 1024, connects judged by their
// outcome, and the connected-state override.
#include <gtest/gtest.h>
#include <winsock2.h>
#include <wininet.h>

#include <sys/resource.h>

#include <vector>

namespace {

const char* kAddress = "127.0.0.15";

SOCKET Listener(int* port) {
  SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  sockaddr_in at{};
  at.sin_family = AF_INET;
  inet_pton(AF_INET, kAddress, &at.sin_addr);
  bind(int(s), reinterpret_cast<sockaddr*>(&at), sizeof(at));
  listen(int(s), 4);
  socklen_t size = sizeof(at);
  getsockname(int(s), reinterpret_cast<sockaddr*>(&at), &size);
  *port = ntohs(at.sin_port);
  return s;
}

// Starts a non-blocking connect and waits for it as the connect threads do.
int WaitForConnect(SOCKET s, int port, long seconds) {
  u_long nonBlocking = 1;
  EXPECT_EQ(0, ioctlsocket(s, FIONBIO, &nonBlocking));
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(u_short(port));
  inet_pton(AF_INET, kAddress, &to.sin_addr);
  EXPECT_EQ(SOCKET_ERROR, connect(int(s), reinterpret_cast<sockaddr*>(&to), sizeof(to)));
  EXPECT_EQ(WSAEWOULDBLOCK, WSAGetLastError());
  fd_set writable;
  FD_ZERO(&writable);
  FD_SET(s, &writable);
  TIMEVAL wait{seconds, 0};
  return select(0, nullptr, &writable, nullptr, &wait);
}

TEST(Winsock, ConnectsAreJudgedByTheirOutcomeAboveDescriptor1024) {
  WSADATA data;
  ASSERT_EQ(0, WSAStartup(MAKEWORD(2, 0), &data));
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_max < 1200) GTEST_SKIP() << "descriptor limit too low";
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  // Push the next descriptors past the classic fd_set bitmap.
  std::vector<int> filler;
  while (filler.empty() || filler.back() < 1100) filler.push_back(dup(0));

  int port = 0;
  SOCKET listener = Listener(&port);
  SOCKET client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  ASSERT_GT(client, SOCKET(1024));
  EXPECT_EQ(1, WaitForConnect(client, port, 5));

  // Refused: fails at once with the Winsock code instead of counting as writable.
  closesocket(listener);
  SOCKET refused = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  EXPECT_EQ(SOCKET_ERROR, WaitForConnect(refused, port, 5));
  EXPECT_EQ(WSAECONNREFUSED, WSAGetLastError());

  // A reader blocked in select wakes when the socket is shut down.
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(client, &readable);
  shutdown(int(client), SD_BOTH);
  TIMEVAL wait{5, 0};
  EXPECT_EQ(1, select(0, &readable, nullptr, nullptr, &wait));
  EXPECT_TRUE(FD_ISSET(client, &readable));

  closesocket(client);
  closesocket(refused);
  for (int fd : filler) close(fd);
  WSACleanup();
}

TEST(Winsock, ConnectedStateOverride) {
  DWORD flags = 0;
  platform::SetConnectedStateOverride(0);
  EXPECT_FALSE(InternetGetConnectedState(&flags, 0));
  EXPECT_EQ(DWORD(INTERNET_CONNECTION_OFFLINE), flags);
  platform::SetConnectedStateOverride(1);
  EXPECT_TRUE(InternetGetConnectedState(&flags, 0));
  EXPECT_EQ(DWORD(INTERNET_CONNECTION_LAN), flags);
  platform::SetConnectedStateOverride(-1);
}

}  // namespace
