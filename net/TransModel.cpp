/*
 * Holds what the transports share: the first message after connecting and the loop that turns
 * received bytes into lines. VerifyConnection clears received_ and sends the login or reconnect
 * message; RunReceiveLoop then waits, reads through the virtual Read and passes whole lines to the
 * observer. The first data sets received_, which switches to the later wait and makes a failure
 * count as a lost connection instead of a failed verification.
 */
#include "net/TransModel.h"

#include <cerrno>
#include <cstring>
#include <vector>

#include "app/RunLog.h"
#include "app/TraceScope.h"
#include "app/StringConvert.h"
#include "model/GroupMessages.h"
#include "model/InteractiveData.h"
#include "model/JsonAdapter.h"
#include "model/ProtocolConstTable.h"
#include "model/SInteractiveData.h"

namespace {
constexpr size_t kKeptLineBytes = 64 * 1024;
}  // namespace

CTransModel::CTransModel(IDataObserver* observer, SOCKET socket) : observer_(observer), socket_(socket) {}

CTransModel::~CTransModel() {
  socket_ = INVALID_SOCKET;
  JoinReceiveThread();
}

// The exchange hands the handle to one caller, so a derived destructor and then this class's can
// both call it. The wait has no limit: the loop must already have been told to end.
void CTransModel::JoinReceiveThread() {
  HANDLE thread = receiveThread_.exchange(nullptr);
  if (!thread) return;
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
}

void CTransModel::CloseSocket() {
  std::lock_guard<std::mutex> guard(sendLock_);
  // Done under sendLock_, so no plain send is still using the descriptor when it closes; a second
  // call finds INVALID_SOCKET.
  const SOCKET socket = socket_.exchange(INVALID_SOCKET);
  if (socket != INVALID_SOCKET) closesocket(socket);
}

bool CTransModel::VerifyConnection(CLoginSuccessInfo& login, bool reconnect) {
  TRACE_SCOPE("CTransModel::VerifyConnection");
  received_ = false;
  if (!reconnect) return VerifyOperationConnection(login, false);

  const CProtocolConstTable& table = GetProtocolConstTable();
  CInteractiveData envelope;
  envelope.type = table.reconnect;
  envelope.from = login.pin;
  envelope.to = table.server;
  envelope.sid = login.sid;
  envelope.datetime = GetCurrentTimeStr();
  Json::Value object;
  envelope.ToJson(object);
  if (Send(JsonRule::Write(object)) > 0) {
    RUNLOG(LOG_CRITICAL, "发送重连消息成功！");
    return true;
  }
  RUNLOG(LOG_ERROR, "发送重连消息失败！错误码：[", WSAGetLastError(), "] ");
  return false;
}

bool CTransModel::VerifyOperationConnection(CLoginSuccessInfo& login, bool) {
  TRACE_SCOPE("CTransModel::VerifyOperationConnection");
  received_ = false;
  const CGroupProtocolConstTable& table = GetGroupProtocolConstTable();
  CAuthMessage auth;
  auth.token = login.password;
  auth.clientVersion = GetGroupClientVersion();
  auth.clientType = table.clientType;
  auth.clientKind = table.clientKind;
  auth.presence = login.state == 3 ? "dnd" : "chat";

  CSInteractiveData envelope;
  envelope.from = login.pin;
  envelope.to = table.serverDomain;
  envelope.type = table.auth;
  envelope.version = auth.clientVersion;
  auth.ToJson(envelope.body);
  Json::Value object;
  envelope.ToJson(object);
  if (Send("#" + JsonRule::Write(object)) > 0) {
    RUNLOG(LOG_CRITICAL, "运营协议:发送登录消息成功！");
    return true;
  }
  RUNLOG(LOG_ERROR, "运营协议:发送登录消息失败！错误码：[", WSAGetLastError(), "] ");
  return false;
}

// Before the first data the observer hears a failed verification, which lets a direct login try
// the next host; after it, a disconnect.
void CTransModel::EndReceive() {
  if (received_)
    observer_->OnDisConnect(WSAGetLastError(), std::string());
  else
    observer_->OnVerifyResult(false, std::string());
}

// noWait is for a blocking socket that may be empty: kReadAgain then means no data yet, while 0
// still means the peer closed.
int CTransModel::Read(char* buffer, int size, bool noWait) {
  int count = int(recv(int(socket_.load()), buffer, size_t(size), noWait ? MSG_DONTWAIT : 0));
  return noWait && count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? kReadAgain : count;
}

int CTransModel::WaitReadable(long seconds) {
  fd_set readable;
  FD_ZERO(&readable);
  FD_SET(socket_.load(), &readable);
  TIMEVAL wait{seconds, 0};
  return select(0, &readable, nullptr, nullptr, &wait);
}

// Cuts the bytes at each newline and keeps the rest in pending for the next read: "ab\ncd" passes
// "ab" and keeps "cd", and a following "ef\n" passes "cdef".
bool CTransModel::PassLines(const char* begin, const char* end, std::string& pending) {
  const char* const start = begin;
  bool passed = false;
  while (const char* newline = static_cast<const char*>(memchr(begin, '\n', size_t(end - begin)))) {
    pending.append(begin, newline);
    // A zero byte spoils the line that holds it, and only that line.
    if (pending.find('\0') == std::string::npos) {
      observer_->OnRecvLine(pending);
      passed = true;
    } else {
      RUNLOG(LOG_ERROR, "line with a zero byte dropped, bytes: ", static_cast<int>(pending.size()));
    }
    pending.clear();
    begin = newline + 1;
  }
  // One long line must not leave its buffer behind for the connection's life.
  if (begin != start && pending.capacity() > kKeptLineBytes) std::string().swap(pending);
  pending.append(begin, end);
  return passed;
}

void CTransModel::RunReceiveLoop(int readSize, long firstWaitSeconds, long laterWaitSeconds,
                                 const LoopTexts& texts) {
  std::string pending;
  std::vector<char> buffer(size_t(readSize) + 1);
  bool full = false;
  // Lines passed on since the observer last heard that they are all there
  // is for now. It hears it whenever the loop is about to wait or to end, so
  // the lines of several reads in a row go on with one wake-up.
  bool held = false;
  auto handOn = [&] {
    if (held) observer_->OnReadsDone();
    held = false;
  };
  for (;;) {
    int ready = 1;
    if (!full && !Buffered()) {
      handOn();
      ready = WaitReadable(received_ ? laterWaitSeconds : firstWaitSeconds);
    }
    // Checked after the wait, so that a socket shut down to wake the thread ends it without a
    // report.
    if (closing_ || stopOnce_) {
      handOn();
      if (!closing_) stopOnce_ = false;  // the stop-once flag ends this loop only
      return;
    }
    if (ready <= 0) {
      const char* text = ready == 0 ? (received_ ? texts.timeoutAfter : texts.timeoutBefore)
                                    : (received_ ? texts.waitFailAfter : texts.failBefore);
      RUNLOG(LOG_ERROR, text, WSAGetLastError(), "] ");
      EndReceive();
      return;
    }
    int count = Read(buffer.data(), readSize, full);
    // A read that fills the buffer suggests more, so the next one skips the wait: 2048 queued
    // bytes with 1024-byte reads give two full reads and then kReadAgain, which clears full and
    // returns the loop to waiting.
    full = count == readSize;
    if (count == kReadAgain) continue;
    if (count <= 0) {
      handOn();
      if (closing_) return;
      RUNLOG(LOG_ERROR, received_ ? texts.readFailAfter : texts.failBefore, WSAGetLastError(), "] ");
      EndReceive();
      return;
    }
    received_ = true;
    // PassLines stands first: with held in front, || would skip the call and lose the bytes just
    // read.
    held = PassLines(buffer.data(), buffer.data() + count, pending) || held;
  }
}
