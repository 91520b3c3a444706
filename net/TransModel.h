// A transport wraps one connected chat-server socket: it sends lines, sends
// the verification line that identifies the client, and cuts the received
// byte stream into lines for its observer. Every message is one line: an
// envelope's JSON text ended by "\n" (group envelopes after a "#").
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include <winsock2.h>

#include "model/LoginMessages.h"
#include "net/DataObserver.h"

class CTransModel {
 public:
  CTransModel(IDataObserver* observer, SOCKET socket);
  // Waits for the receive thread; the socket belongs to the connection.
  virtual ~CTransModel();
  CTransModel(const CTransModel&) = delete;
  CTransModel& operator=(const CTransModel&) = delete;

  // Writes the whole line; the byte count, or 0 or less on failure.
  virtual int Send(const std::string& line) = 0;
  // First connect: the group "auth" envelope; reconnect: the "reconnect"
  // envelope of the server family.
  virtual bool VerifyConnection(CLoginSuccessInfo& login, bool reconnect);
  virtual bool VerifyOperationConnection(CLoginSuccessInfo& login, bool reconnect);
  // Runs on the receive thread until a time-out, an error or a close flag.
  virtual void ReceiveLoop() = 0;

  void EndReceive();
  void SetReceiveThread(HANDLE thread) { receiveThread_ = thread; }
  // Set before the socket is closed on purpose: the loop ends silently.
  void SetClosing() { closing_ = true; }
  // Ends the loop once, silently (the server demanded a new login).
  void SetStopOnce() { stopOnce_ = true; }
  bool Received() const { return received_; }
  SOCKET Socket() const { return socket_; }
  // Closes the socket once no send is using it; later sends fail. Called by
  // the receive thread at its end when the connection gave the socket up.
  virtual void CloseSocket();

 protected:
  struct LoopTexts {
    const char* timeoutBefore;
    const char* failBefore;
    const char* timeoutAfter;
    const char* waitFailAfter;
    const char* readFailAfter;
  };
  // The loop shared by every transport; they differ in the read call, the
  // read size, the two waits and the log texts.
  void RunReceiveLoop(int readSize, long firstWaitSeconds, long laterWaitSeconds, const LoopTexts& texts);
  // The loop's wait for the socket: the select result.
  int WaitReadable(long seconds);
  // Cuts the read bytes into lines for the observer; `pending` holds the
  // start of a line still without its end. True when a line was passed on.
  bool PassLines(const char* begin, const char* end, std::string& pending);
  // Bytes read, 0 when the peer closed, below 0 on failure, or kReadAgain
  // when the wait woke for bytes that did not complete anything yet.
  static constexpr int kReadAgain = -0x7FFF;
  // `noWait`: the previous read filled the buffer, so more bytes are likely
  // there and the read is tried before waiting (kReadAgain when empty).
  virtual int Read(char* buffer, int size, bool noWait);
  // Bytes already received below the socket (decrypted TLS records).
  virtual bool Buffered() { return false; }
  // Joins the receive thread; subclasses call it before freeing what the
  // loop uses.
  void JoinReceiveThread();

  IDataObserver* observer_;
  std::atomic<SOCKET> socket_;
  // A send and the close of the socket never overlap.
  std::mutex sendLock_;

 private:
  // Set by the connect thread, joined by whichever thread deletes.
  std::atomic<HANDLE> receiveThread_{nullptr};
  std::atomic<bool> received_{false};
  std::atomic<bool> closing_{false};
  std::atomic<bool> stopOnce_{false};
};
