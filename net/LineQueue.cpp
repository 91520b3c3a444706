#include "net/LineQueue.h"

#include "win/sysinfo.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>

namespace {
constexpr size_t kBlockBytes = 128 * 1024;
// Emptied blocks wait for reuse while lines flow: freeing and allocating
// again in the middle of a stream costs page faults and TLB shoot-downs.
// Once the queue has been quiet for a while, all but a few go back.
constexpr int kSpareBlocks = 4;
constexpr DWORD kQuietMs = 1000;
// The worker's copy of a line keeps its capacity only up to this.
constexpr size_t kKeptLineBytes = 64 * 1024;
// Lines queued quietly that wake the worker anyway, so that it works on a
// long stream while the rest is still read.
constexpr size_t kWakeLines = 256;
}  // namespace

// A region of whole pages holding length-prefixed lines after this header.
struct CLineQueue::Block {
  Block* next;
  size_t size;  // of the whole region
  size_t used;  // bytes of lines

  char* Data() { return reinterpret_cast<char*>(this + 1); }
  size_t Free() const { return size - sizeof(Block) - used; }

  static Block* Map(size_t lineBytes) {
    static const size_t page = [] {
      SYSTEM_INFO info;
      GetSystemInfo(&info);
      return size_t(info.dwPageSize);
    }();
    size_t size = std::max(kBlockBytes, (sizeof(Block) + lineBytes + page - 1) / page * page);
    void* memory = VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!memory) throw std::bad_alloc();
    return new (memory) Block{nullptr, size, 0};
  }
  static void UnmapChain(Block* block) {
    while (block) {
      Block* next = block->next;
      VirtualFree(block, 0, MEM_RELEASE);
      block = next;
    }
  }
};

CLineQueue::CLineQueue(Target target) : target_(std::move(target)) {}

CLineQueue::~CLineQueue() {
  if (started_) {
    {
      std::lock_guard<std::mutex> guard(lock_);
      stop_ = true;
    }
    wake_.notify_one();
    WaitForSingleObject(worker_, INFINITE);
    CloseHandle(worker_);
  }
  Block::UnmapChain(head_);
  Block::UnmapChain(spare_);
}

void CLineQueue::Start() {
  if (started_) return;
  started_ = true;
  worker_ = CreateThread(nullptr, 0, Worker, this, 0, nullptr);
}

CLineQueue::Block* CLineQueue::Room(size_t bytes) {
  if (tail_ && tail_->Free() >= bytes) return tail_;
  Block* block;
  if (spare_ && spare_->Free() >= bytes) {
    block = spare_;
    spare_ = block->next;
    --spareCount_;
    block->next = nullptr;
  } else {
    block = Block::Map(bytes);
  }
  (tail_ ? tail_->next : head_) = block;
  tail_ = block;
  return block;
}

void CLineQueue::Append(const std::string& line, bool wake) {
  const size_t length = line.size();
  {
    std::lock_guard<std::mutex> guard(lock_);
    Block* block = Room(sizeof(length) + length);
    char* at = block->Data() + block->used;
    memcpy(at, &length, sizeof(length));
    memcpy(at + sizeof(length), line.data(), length);
    block->used += sizeof(length) + length;
    // A busy worker takes the line with its next batch without a wake-up.
    wake = idle_ && (wake || ++quiet_ >= kWakeLines);
    if (wake) idle_ = false, quiet_ = 0;
  }
  if (wake) wake_.notify_one();
}

void CLineQueue::Push(const std::string& line) { Append(line, true); }

void CLineQueue::PushQuietly(const std::string& line) { Append(line, false); }

void CLineQueue::WakeWorker() {
  bool wake;
  {
    std::lock_guard<std::mutex> guard(lock_);
    wake = idle_ && head_;
    if (wake) idle_ = false, quiet_ = 0;
  }
  if (wake) wake_.notify_one();
}

CLineQueue::Block* CLineQueue::RecycleLocked(Block* blocks) {
  Block* oversized = nullptr;
  while (blocks) {
    Block* next = blocks->next;
    if (blocks->size == kBlockBytes) {
      blocks->used = 0;
      blocks->next = spare_;
      spare_ = blocks;
      ++spareCount_;
    } else {
      blocks->next = oversized;
      oversized = blocks;
    }
    blocks = next;
  }
  return oversized;
}

void CLineQueue::TrimSpare() {
  Block* surplus = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    while (spareCount_ > kSpareBlocks) {
      Block* block = spare_;
      spare_ = block->next;
      --spareCount_;
      block->next = surplus;
      surplus = block;
    }
  }
  Block::UnmapChain(surplus);
}

CLineQueue::Block* CLineQueue::TakeBatch(Block* done) {
  Block* oversized;
  Block* batch = nullptr;
  {
    std::lock_guard<std::mutex> guard(lock_);
    oversized = RecycleLocked(done);
    if (!stop_) {
      batch = head_;
      head_ = tail_ = nullptr;
    }
    if (!batch) idle_ = true, quiet_ = 0;
  }
  Block::UnmapChain(oversized);
  return batch;
}

// Waits for lines or the stop; after a burst, once the queue has been quiet
// for a while, gives back the blocks it no longer needs. False at the stop.
bool CLineQueue::WaitForLines() {
  std::unique_lock<std::mutex> guard(lock_);
  auto ready = [this] { return stop_ || head_; };
  if (spareCount_ > kSpareBlocks && !wake_.wait_for(guard, std::chrono::milliseconds(kQuietMs), ready)) {
    guard.unlock();
    TrimSpare();
    guard.lock();
  }
  wake_.wait(guard, ready);
  return !stop_;
}

DWORD WINAPI CLineQueue::Worker(LPVOID self) {
  CLineQueue* queue = static_cast<CLineQueue*>(self);
  std::string line;
  while (queue->WaitForLines()) {
    // The batch is taken out under the lock and handled outside it, so
    // producers (the socket's receive thread) never wait for a dispatch, and
    // no lock of the interface is ever taken under a queue lock. A stop
    // during a batch ends the worker after that batch.
    Block* done = nullptr;
    while (Block* batch = queue->TakeBatch(done)) {
      for (Block* block = batch; block; block = block->next) {
        const char* at = block->Data();
        const char* end = at + block->used;
        while (at < end) {
          size_t length;
          memcpy(&length, at, sizeof(length));
          at += sizeof(length);
          line.assign(at, length);
          queue->target_(line);
          at += length;
        }
      }
      done = batch;
      if (line.capacity() > kKeptLineBytes) std::string().swap(line);
    }
  }
  return 0;
}
