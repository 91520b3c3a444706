/*
 * Sends a line with one send call under the send lock and receives through the shared loop, in
 * reads of up to 3072 bytes.
 */
#include "net/NormalSocket.h"

int CNormalSocket::Send(const std::string& line) {
  std::lock_guard<std::mutex> guard(sendLock_);
  const SOCKET socket = socket_.load();
  if (socket == INVALID_SOCKET) return -1;
  return int(send(int(socket), line.data(), line.size(), 0));
}

void CNormalSocket::ReceiveLoop() {
  static const LoopTexts texts = {
      "普通socket发送连接或者重连消息后接受消息超时！错误码：[",
      "普通socket发送连接或者重连消息后接受消息失败！错误码：[",
      "普通socket接受消息超时！错误码：[",
      "普通scoket接受消息失败！错误码：[",
      "普通socket接受消息失败！错误码：[",
  };
  // Waits 20 seconds for the first data, 80 once some has come.
  RunReceiveLoop(3072, 20, 80, texts);
}
