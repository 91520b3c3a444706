// Winsock 2 over BSD sockets. The BSD calls with the same names (socket,
// connect, send, recv, shutdown, gethostbyname, inet_addr, ...) are the
// system's own; this header adds the Windows types and the calls that differ.
// `select` and `fd_set` are the platform's: a counted array of sockets,
// served by poll(), so descriptors above 1024 are safe, and a socket with a
// pending non-blocking connect counts as writable only when the connect
// succeeded (judged by SO_ERROR). Time-outs follow the layer's time scale.
#pragma once

#include "windows.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

typedef UINT_PTR SOCKET;
typedef unsigned long u_long;
typedef unsigned short u_short;
typedef unsigned int u_int;
typedef struct sockaddr SOCKADDR;
typedef struct sockaddr_in SOCKADDR_IN;
typedef struct hostent HOSTENT;
typedef struct timeval TIMEVAL;

#define INVALID_SOCKET (~(SOCKET)0)
#define SOCKET_ERROR (-1)
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEMSGSIZE 10040
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTUNREACH 10065
#define WSANOTINITIALISED 10093
#define WSAHOST_NOT_FOUND 11001

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128
typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
} WSADATA, *LPWSADATA;

#ifndef MAKEWORD
#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | ((WORD)((BYTE)(high))) << 8))
#endif

// Also ignores SIGPIPE for the process: a send to a closed peer fails with
// WSAECONNRESET instead of ending the program.
int WSAStartup(WORD versionRequested, LPWSADATA data);
int WSACleanup();
// The Winsock code of the calling thread's last socket error.
int WSAGetLastError();
void WSASetLastError(int error);

int closesocket(SOCKET s);
// FIONBIO only: a non-zero argument makes the socket non-blocking.
int ioctlsocket(SOCKET s, long command, u_long* argument);

// ---- select over counted socket arrays ------------------------------------
#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ISSET
#undef FD_ZERO
#define FD_SETSIZE 64
struct WinFdSet {
  u_int fd_count;
  SOCKET fd_array[FD_SETSIZE];
};
#define fd_set WinFdSet
#define select WinSelect
int WinSelect(int ignored, WinFdSet* readable, WinFdSet* writable, WinFdSet* failed, const TIMEVAL* timeout);
int __WSAFDIsSet(SOCKET s, WinFdSet* set);

#define FD_ZERO(set) (((WinFdSet*)(set))->fd_count = 0)
#define FD_ISSET(s, set) __WSAFDIsSet((SOCKET)(s), (WinFdSet*)(set))
#define FD_SET(s, set)                                                            \
  do {                                                                            \
    WinFdSet* set_ = (WinFdSet*)(set);                                            \
    u_int i_ = 0;                                                                 \
    while (i_ < set_->fd_count && set_->fd_array[i_] != (SOCKET)(s)) ++i_;        \
    if (i_ == set_->fd_count && set_->fd_count < FD_SETSIZE)                      \
      set_->fd_array[set_->fd_count++] = (SOCKET)(s);                             \
  } while (0)
#define FD_CLR(s, set)                                                            \
  do {                                                                            \
    WinFdSet* set_ = (WinFdSet*)(set);                                            \
    for (u_int i_ = 0; i_ < set_->fd_count; ++i_) {                               \
      if (set_->fd_array[i_] == (SOCKET)(s)) {                                    \
        set_->fd_array[i_] = set_->fd_array[--set_->fd_count];                    \
        break;                                                                    \
      }                                                                           \
    }                                                                             \
  } while (0)
