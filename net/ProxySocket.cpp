/*
 * Runs the shared receive loop with 1024-byte reads, waiting 15 seconds for the first data and 80
 * later.
 */
#include "net/ProxySocket.h"

void CProxySocket::ReceiveLoop() {
  static const LoopTexts texts = {
      "代理socket发送连接或者重连消息后接受消息超时！错误码：[",
      "代理socket发送连接或者重连消息后接受消息失败！错误码：[",
      "代理socket接受消息超时！错误码：[",
      "代理socket接受消息失败！错误码：[",
      "代理socket接受消息失败！错误码：[",
  };
  RunReceiveLoop(1024, 15, 80, texts);
}
