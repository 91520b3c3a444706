/*
 * Carries the chat lines over a TLS session on a socket that is already connected. The constructor
 * runs the whole handshake; if it fails the session is freed, so ssl_ stays null and Send returns
 * 0, which VerifyConnection takes as a failure. Afterwards senders and the receive loop share the
 * session under tlsLock_, and a call that cannot proceed gives the lock up before anyone waits for
 * the socket.
 */
#include "net/SslSocket.h"

#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "app/RunLog.h"

namespace {

// Bounds the handshake and a blocked send: the socket has no time-out of its own.
constexpr long kHandshakeSeconds = 15;
constexpr long kSendSeconds = 30;

bool WaitFor(SOCKET socket, bool forWrite, long seconds) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(socket, &set);
  TIMEVAL wait{seconds, 0};
  return select(0, forWrite ? nullptr : &set, forWrite ? &set : nullptr, nullptr, &wait) > 0;
}

bool IsAddress(const std::string& host) {
  in6_addr address;
  return inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

}  // namespace

CSslSocket::CSslSocket(IDataObserver* observer, SOCKET socket, const std::string& host)
    : CTransModel(observer, socket) {
  if (!InitTls(socket, host)) {
    const char* reason = ERR_reason_error_string(ERR_peek_last_error());
    RUNLOG(LOG_ERROR, "TLS handshake with ", host, " failed: ", reason ? reason : "");
    FreeTls();
  }
  ERR_clear_error();
}

CSslSocket::~CSslSocket() {
  JoinReceiveThread();
  FreeTls();
}

// Runs twice after a failed handshake, from the constructor and the destructor; the null pointers
// make the second run do nothing.
void CSslSocket::FreeTls() {
  if (ssl_) {
    // By now the connection has closed the socket, and its number may belong
    // to a newer connection: the session ends without writing to it.
    SSL_set_quiet_shutdown(ssl_, 1);
    SSL_shutdown(ssl_);
    SSL_free(ssl_);
    ssl_ = nullptr;
  }
  if (context_) {
    SSL_CTX_free(context_);
    context_ = nullptr;
  }
}

// A false return may leave context_ and ssl_ set; the constructor then frees them.
bool CSslSocket::InitTls(SOCKET socket, const std::string& host) {
  // The library seeds its own generator from the system; no global set-up
  // or clean-up here, since the client reconnects for the life of the process.
  method_ = TLS_client_method();
  if (!method_) return false;
  context_ = SSL_CTX_new(method_);
  if (!context_) return false;
  SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION);
  if (SSL_CTX_set_default_verify_paths(context_) != 1) return false;
  SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);

  ssl_ = SSL_new(context_);
  if (!ssl_) return false;
  X509_VERIFY_PARAM* param = SSL_get0_param(ssl_);
  if (IsAddress(host)) {
    // An address must match an address entry of the certificate, and no server name is sent, since
    // that extension carries only host names.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1) return false;
  } else {
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(ssl_, host.c_str()) != 1) return false;
    SSL_set_tlsext_host_name(ssl_, host.c_str());
  }
  if (SSL_set_fd(ssl_, int(socket)) != 1) return false;

  // Must precede SSL_connect: on a blocking socket it would wait inside the call, where the limit
  // of WaitFor does not apply.
  u_long nonBlocking = 1;
  ioctlsocket(socket, FIONBIO, &nonBlocking);
  for (;;) {
    int result = SSL_connect(ssl_);
    if (result == 1) return true;
    int error = SSL_get_error(ssl_, result);
    if (error == SSL_ERROR_WANT_READ) {
      if (!WaitFor(socket, false, kHandshakeSeconds)) return false;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      if (!WaitFor(socket, true, kHandshakeSeconds)) return false;
    } else {
      return false;
    }
  }
}

void CSslSocket::CloseSocket() {
  // SSL_write runs under the TLS lock.
  std::lock_guard<std::mutex> guard(tlsLock_);
  CTransModel::CloseSocket();
}

int CSslSocket::Send(const std::string& line) {
  if (!ssl_ || line.empty()) return 0;
  std::unique_lock<std::mutex> guard(tlsLock_);
  for (;;) {
    // Without partial writes enabled, a positive result means the whole line was taken. After a
    // wait the loop repeats the same buffer and length, as OpenSSL demands.
    int result = SSL_write(ssl_, line.data(), int(line.size()));
    if (result > 0) return result;
    int error = SSL_get_error(ssl_, result);
    if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
      ERR_clear_error();
      return result;
    }
    guard.unlock();
    bool ready = WaitFor(socket_.load(), error == SSL_ERROR_WANT_WRITE, kSendSeconds);
    guard.lock();
    if (!ready || !ssl_) return 0;
  }
}

int CSslSocket::Read(char* buffer, int size, bool) {
  std::lock_guard<std::mutex> guard(tlsLock_);
  if (!ssl_) return 0;
  int result = SSL_read(ssl_, buffer, size);
  if (result > 0) return result;
  int error = SSL_get_error(ssl_, result);
  // Part of a record may have made the socket readable without yielding any data yet.
  if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return kReadAgain;
  ERR_clear_error();
  return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

// Decrypted bytes left in the session do not make the socket readable. Of a 1500-byte record a
// 1024-byte read leaves 476, which select could leave lying for up to 50 seconds.
bool CSslSocket::Buffered() {
  std::lock_guard<std::mutex> guard(tlsLock_);
  return ssl_ && SSL_pending(ssl_) > 0;
}

void CSslSocket::ReceiveLoop() {
  static const LoopTexts texts = {
      "安全socket发送连接或者重连消息后接受消息超时！错误码：[",
      "安全socket发送连接或者重连消息后接受消息失败！错误码：[",
      "安全socket接受消息超时！错误码：[",
      "安全scoket接受消息失败！错误码：[",
      "安全socket接受消息失败！错误码：[",
  };
  RunReceiveLoop(1024, 15, 50, texts);
}
