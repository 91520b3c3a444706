/*
 * Computes the MD5 digest of a text as 32 lowercase hex digits, with a padding of its own for
 * texts of 56 to 63 bytes. Init must come before each text, since the digest starts from whatever
 * state_ holds. DigestText then points block_ at one 64-byte block after another, Transform mixes
 * each into state_, and ToHexText writes the result to digest_.
 */
#include "localdb/MD5.h"

#include <cstring>
#include <new>

#include <windows.h>

namespace {

const char* const kErrorTexts[] = {"The Memory is not enough !", "Have something wrong with MD5!"};

const uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
const int kShift[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 5, 9,  14, 20, 5, 9,
                        14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                        4, 11, 16, 23, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// bits must be 1 to 31, as a shift by 32 is undefined for a 32-bit value; kShift stays within 4 to
// 23.
uint32_t RotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

void PutLittleEndian(unsigned char* out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
}

}  // namespace

CMD5::~CMD5() {
  if (file_) fclose(file_);
  delete[] buffer_;
}

// May be called again on the same object: the old buffer is freed first and digest_ is emptied.
// ok_ turns true only when the new buffer was obtained.
bool CMD5::Init() {
  delete[] buffer_;
  buffer_ = new (std::nothrow) unsigned char[64];
  if (!buffer_) SetError(ERROR_NO_MEMORY);
  block_ = buffer_;
  bitCount_ = 0;
  digest_[0] = '\0';
  state_[0] = 0x67452301;
  state_[1] = 0xefcdab89;
  state_[2] = 0x98badcfe;
  state_[3] = 0x10325476;
  if (buffer_) ok_ = true;
  return true;
}

// Keeps the text of the first error only; later ones still clear ok_, which makes DigestText do
// nothing.
void CMD5::SetError(int errorIndex) {
  if (error_[0] == '\0' && errorIndex >= 0 && errorIndex <= ERROR_DIGEST) {
    std::strncpy(error_, kErrorTexts[errorIndex], sizeof error_ - 1);
  }
  ok_ = false;
}

void CMD5::Transform() {
  // Window messages of this thread keep flowing during a long derivation.
  MSG msg;
  // Handlers run here before the block is read, so they must not touch this object or the text
  // being digested.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  uint32_t words[16];
  for (int i = 0; i < 16; ++i) {
    // Assembled byte by byte, lowest first, so 01 02 03 04 gives 0x04030201 whatever the
    // processor's byte order or the alignment of block_.
    words[i] = static_cast<uint32_t>(block_[4 * i]) | static_cast<uint32_t>(block_[4 * i + 1]) << 8 |
               static_cast<uint32_t>(block_[4 * i + 2]) << 16 | static_cast<uint32_t>(block_[4 * i + 3]) << 24;
  }
  uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
  for (int i = 0; i < 64; ++i) {
    uint32_t f;
    int g;
    // Each group of 16 steps has its own mixing function and its own order g of the words: step 17
    // takes word (5 * 17 + 1) % 16 = 6, step 32 takes word 5 and step 48 word 0.
    if (i < 16) {
      f = (b & c) | (~b & d);
      g = i;
    } else if (i < 32) {
      f = (d & b) | (~d & c);
      g = (5 * i + 1) % 16;
    } else if (i < 48) {
      f = b ^ c ^ d;
      g = (3 * i + 5) % 16;
    } else {
      f = c ^ (b | ~d);
      g = (7 * i) % 16;
    }
    // The order matters: next saves d before it is overwritten, c takes b before b changes, and a
    // is replaced last because the sum still needs its old value.
    uint32_t next = d;
    d = c;
    c = b;
    b = b + RotateLeft(a + f + kSine[i] + words[g], kShift[i]);
    a = next;
  }
  // Adding to the old state, modulo 2^32, chains the blocks: each result depends on all blocks
  // before it.
  state_[0] += a;
  state_[1] += b;
  state_[2] += c;
  state_[3] += d;
}

void CMD5::ToHexText() {
  static const char kHex[] = "0123456789abcdef";
  char* out = digest_;
  for (uint32_t word : state_) {
    for (int byte = 0; byte < 4; ++byte) {
      // Lowest byte first, so the word 0x67452301 is written as "01234567".
      unsigned value = (word >> (8 * byte)) & 0xff;
      *out++ = kHex[value >> 4];
      *out++ = kHex[value & 0xf];
    }
  }
  *out = '\0';
}

// Standard MD5 of `length` bytes: whole blocks, then the padded tail.
void CMD5::DigestBlocks(const unsigned char* data, size_t length) {
  size_t whole = length - length % 64;
  for (size_t offset = 0; offset < whole; offset += 64) {
    block_ = data + offset;
    Transform();
  }
  size_t tail = length - whole;
  std::memset(buffer_, 0, 64);
  std::memcpy(buffer_, data + whole, tail);
  buffer_[tail] = 0x80;
  block_ = buffer_;
  // The marker and the 8-byte length no longer fit after 56 or more bytes. A text of 124 bytes
  // leaves a tail of 60: this block goes out with the marker at byte 60, and a zeroed one follows
  // with the bit length 992.
  if (tail >= 56) {
    Transform();
    std::memset(buffer_, 0, 64);
  }
  bitCount_ = static_cast<uint64_t>(length) * 8;
  PutLittleEndian(buffer_ + 56, bitCount_, 8);
  Transform();
}

bool CMD5::DigestText(const char* text) {
  // Without a buffer or after an error digest_ keeps what it held, which is the empty text right
  // after Init.
  if (!buffer_ || !ok_) return true;
  const unsigned char* data = reinterpret_cast<const unsigned char*>(text ? text : "");
  size_t length = std::strlen(reinterpret_cast<const char*>(data));
  if (length >= 56 && length < 64) {
    // Keys of stored files were made with this single block: 56 text bytes,
    // a 32-bit bit length and no 0x80 marker.
    std::memset(buffer_, 0, 64);
    std::memcpy(buffer_, data, 56);
    bitCount_ = static_cast<uint64_t>(length) * 8;
    // For 60 bytes the bit length is 480, stored as E0 01 00 00 in bytes 56 to 59, and the last
    // four bytes stay zero. Changing this layout would change the digests that existing keys rest
    // on.
    PutLittleEndian(buffer_ + 56, bitCount_ & 0xffffffffu, 4);
    block_ = buffer_;
    Transform();
  } else {
    DigestBlocks(data, length);
  }
  block_ = buffer_;
  ToHexText();
  return true;
}
