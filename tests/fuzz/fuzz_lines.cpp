// libFuzzer target: the receive loop's cutting of the byte stream into lines,
// fed in reads of sizes the input chooses. Lines never hold a line break or a
// zero byte and never add up to more than was received.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/TransModel.h"

namespace {

class Lines : public IDataObserver {
 public:
  void OnRecvLine(const std::string& line) override {
    if (line.find('\n') != std::string::npos || line.find('\0') != std::string::npos) std::abort();
    bytes += line.size() + 1;
  }
  void OnStatusRefresh() override {}
  void OnDisConnect(int, const std::string&) override { ++ends; }
  void OnVerifyResult(bool, const std::string&) override { ++ends; }

  size_t bytes = 0;
  int ends = 0;
};

// Reads come from memory; the loop never waits on a socket.
class MemoryTransport : public CTransModel {
 public:
  MemoryTransport(IDataObserver* observer, const uint8_t* data, size_t size)
      : CTransModel(observer, INVALID_SOCKET), data_(data), size_(size) {}
  int Send(const std::string&) override { return -1; }
  void ReceiveLoop() override { RunReceiveLoop(kReadSize, 1, 1, kTexts); }

 protected:
  int Read(char* buffer, int size, bool) override {
    if (at_ >= size_) return 0;
    // The byte at each read's start picks its length (1 to the buffer size).
    size_t length = 1 + (data_[at_++] * 37u) % unsigned(size);
    if (length > size_ - at_) length = size_ - at_;
    if (length == 0) return 0;
    std::copy(data_ + at_, data_ + at_ + length, buffer);
    at_ += length;
    return int(length);
  }
  bool Buffered() override { return true; }

 private:
  static constexpr int kReadSize = 1024;
  static constexpr LoopTexts kTexts{"", "", "", "", ""};
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Lines lines;
  {
    MemoryTransport transport(&lines, data, size);
    transport.ReceiveLoop();
  }
  if (lines.ends != 1 || lines.bytes > size) std::abort();
  return 0;
}
