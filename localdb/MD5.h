// The MD5 digest that derives the keys of the per-user database files. Stored
// files depend on its exact output, including the one-block form it gives
// texts of 56 to 63 bytes.
#pragma once

#include <cstdint>
#include <cstdio>

class CMD5 {
 public:
  CMD5() = default;
  CMD5(const CMD5&) = delete;
  CMD5& operator=(const CMD5&) = delete;
  virtual ~CMD5();

  bool Init();
  // Digest of the text up to its terminating zero; the result is in DigestHex().
  bool DigestText(const char* text);
  bool Ok() const { return ok_; }
  const char* DigestHex() const { return digest_; }
  const char* ErrorText() const { return error_; }

  enum { ERROR_NO_MEMORY = 0, ERROR_DIGEST = 1 };
  void SetError(int errorIndex);

 private:
  // Dispatches the thread's pending window messages, then compresses the
  // 64-byte block at block_ into the state.
  void Transform();
  void ToHexText();
  void DigestBlocks(const unsigned char* data, size_t length);

  unsigned char* buffer_ = nullptr;
  const unsigned char* block_ = nullptr;
  uint32_t state_[4] = {0, 0, 0, 0};
  uint64_t bitCount_ = 0;
  bool ok_ = false;
  char error_[51] = {0};
  char digest_[33] = {0};
  FILE* file_ = nullptr;  // file digests are not used by the client
};
