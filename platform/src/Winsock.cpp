// Winsock over BSD sockets: errors as Winsock codes, select over poll.
#include "winsock2.h"
#include "wininet.h"

#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

// Failures of this layer leave their Winsock code here and a marker in errno;
// failures of the BSD calls leave errno itself. Whichever came last wins.
thread_local int lastError = 0;
constexpr int kLayerErrno = 0x7FFE;
std::atomic<int> connectedOverride{-1};

int WinsockCode(int error) {
  switch (error) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case EACCES: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    case EINPROGRESS: return WSAEWOULDBLOCK;  // a non-blocking connect under way
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case EPIPE: return WSAECONNRESET;
    case ENOBUFS: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return error;
  }
}

// A socket whose connect failed is "not writable" but failed, as on the
// platform; established sockets report 0 here.
int PendingSocketError(int fd) {
  int error = 0;
  socklen_t size = sizeof(error);
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) return errno;
  return error;
}

}  // namespace

static int Fail(int code) {
  lastError = code;
  errno = kLayerErrno;
  return SOCKET_ERROR;
}

int WSAStartup(WORD versionRequested, LPWSADATA data) {
  signal(SIGPIPE, SIG_IGN);
  if (data) {
    *data = WSADATA{};
    data->wVersion = versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    data->iMaxSockets = 0xFFFF;
  }
  return 0;
}

int WSACleanup() { return 0; }

int WSAGetLastError() {
  // The BSD calls of the same names leave their error in errno; calls of this
  // layer leave it in lastError. The more recent failure wins.
  if (errno == kLayerErrno) return lastError;
  return WinsockCode(errno);
}

void WSASetLastError(int error) {
  lastError = error;
  errno = kLayerErrno;
}

int closesocket(SOCKET s) {
  if (::close(int(s)) != 0) {
    return Fail(WinsockCode(errno));
  }
  return 0;
}

int ioctlsocket(SOCKET s, long command, u_long* argument) {
  if (command != long(FIONBIO) || !argument) {
    return Fail(WSAEINVAL);
  }
  int flags = fcntl(int(s), F_GETFL, 0);
  if (flags < 0) {
    return Fail(WinsockCode(errno));
  }
  flags = *argument ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (fcntl(int(s), F_SETFL, flags) != 0) {
    return Fail(WinsockCode(errno));
  }
  return 0;
}

int __WSAFDIsSet(SOCKET s, WinFdSet* set) {
  for (u_int i = 0; i < set->fd_count; ++i)
    if (set->fd_array[i] == s) return 1;
  return 0;
}

namespace {

// One poll entry per socket of the three sets.
std::vector<pollfd> PollSet(WinFdSet* readable, WinFdSet* writable, WinFdSet* failed) {
  std::vector<pollfd> polls;
  auto add = [&polls](WinFdSet* set, short events) {
    if (!set) return;
    for (u_int i = 0; i < set->fd_count; ++i) {
      int fd = int(set->fd_array[i]);
      bool found = false;
      for (pollfd& p : polls) {
        if (p.fd == fd) {
          p.events |= events;
          found = true;
        }
      }
      if (!found) polls.push_back(pollfd{fd, events, 0});
    }
  };
  add(readable, POLLIN);
  add(writable, POLLOUT);
  add(failed, POLLPRI);
  return polls;
}

// The sets select hands back, from what poll found.
struct SelectResult {
  WinFdSet read{}, write{}, failed{};
  int count = 0;
  int connectError = 0;  // of a connect that failed
  bool notSocket = false;
};

SelectResult SortPolled(const std::vector<pollfd>& polls, WinFdSet* failed) {
  SelectResult r;
  for (const pollfd& p : polls) {
    SOCKET s = SOCKET(p.fd);
    if (p.revents & POLLNVAL) {
      r.notSocket = true;
      return r;
    }
    bool broken = p.revents & (POLLERR | POLLHUP);
    if ((p.events & POLLIN) && (p.revents & (POLLIN | POLLHUP | POLLERR))) {
      r.read.fd_array[r.read.fd_count++] = s;
      ++r.count;
    }
    if ((p.events & POLLOUT) && (p.revents & (POLLOUT | POLLERR | POLLHUP))) {
      int error = PendingSocketError(p.fd);
      if (error == 0 && !(broken && !(p.revents & POLLOUT))) {
        r.write.fd_array[r.write.fd_count++] = s;
        ++r.count;
      } else {
        r.connectError = WinsockCode(error ? error : ECONNREFUSED);
        if (failed && __WSAFDIsSet(s, failed)) {
          r.failed.fd_array[r.failed.fd_count++] = s;
          ++r.count;
        }
      }
    }
    if ((p.events & POLLPRI) && (p.revents & POLLPRI) && !__WSAFDIsSet(s, &r.failed)) {
      r.failed.fd_array[r.failed.fd_count++] = s;
      ++r.count;
    }
  }
  return r;
}

}  // namespace

int WinSelect(int, WinFdSet* readable, WinFdSet* writable, WinFdSet* failed, const TIMEVAL* timeout) {
  std::vector<pollfd> polls = PollSet(readable, writable, failed);
  if (polls.empty()) {
    return Fail(WSAEINVAL);
  }

  int wait = -1;
  if (timeout) {
    double ms = (double(timeout->tv_sec) * 1000.0 + double(timeout->tv_usec) / 1000.0) / platform::TimeScale();
    wait = ms > 2e9 ? 2000000000 : int(ms + 0.999);
  }
  int ready;
  do {
    ready = ::poll(polls.data(), polls.size(), wait);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) {
    return Fail(WinsockCode(errno));
  }

  SelectResult result = SortPolled(polls, failed);
  if (result.notSocket) return Fail(WSAENOTSOCK);
  // A connect that failed while nothing else is ready ends the wait as an
  // error instead of letting the caller wait out its time-out.
  if (result.count == 0 && result.connectError) {
    return Fail(result.connectError);
  }
  if (readable) *readable = result.read;
  if (writable) *writable = result.write;
  if (failed) *failed = result.failed;
  return result.count;
}

namespace platform {
void SetConnectedStateOverride(int state) { connectedOverride = state; }
}  // namespace platform

BOOL InternetGetConnectedState(LPDWORD flags, DWORD) {
  int state = connectedOverride.load();
  if (state < 0) {
    const char* assume = std::getenv("VANTREL_ASSUME_ONLINE");
    if (assume && *assume && *assume != '0') state = 1;
  }
  if (state < 0) {
    state = 0;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) == 0) {
      for (ifaddrs* it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || !(it->ifa_flags & IFF_UP) || (it->ifa_flags & IFF_LOOPBACK)) continue;
        int family = it->ifa_addr->sa_family;
        if (family == AF_INET || family == AF_INET6) {
          state = 1;
          break;
        }
      }
      freeifaddrs(list);
    }
  }
  if (flags) *flags = state ? INTERNET_CONNECTION_LAN : INTERNET_CONNECTION_OFFLINE;
  return state ? TRUE : FALSE;
}
