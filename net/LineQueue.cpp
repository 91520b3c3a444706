#include "net/LineQueue.h"

#include <thread>

#include "win/sysinfo.h"

#include <algorithm>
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
constexpr size_t kSmallBatchBytes = 8 * 1024;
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
    SetEvent(waitHandles_[0]);
    WaitForSingleObject(worker_, INFINITE);
    CloseHandle(worker_);
    CloseHandle(waitHandles_[0]);
    CloseHandle(waitHandles_[1]);
  }
  Block::UnmapChain(head_);
  Block::UnmapChain(spare_);
}

void CLineQueue::Start() {
  if (started_) return;
  waitHandles_[1] = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  waitHandles_[0] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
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

void CLineQueue::SpinLock::Enter() {
  for (int spins = 0; held_.exchange(true, std::memory_order_acquire); ++spins) {
    while (held_.load(std::memory_order_relaxed)) {
      if (spins < 64) {
        __builtin_ia32_pause();
        ++spins;
      } else {
        std::this_thread::yield();
      }
    }
  }
}

void CLineQueue::Push(const std::string& line) {
  const size_t length = line.size();
  lock_.Enter();
  Block* block = Room(sizeof(length) + length);
  char* at = block->Data() + block->used;
  memcpy(at, &length, sizeof(length));
  memcpy(at + sizeof(length), line.data(), length);
  block->used += sizeof(length) + length;
  bool wake = idle_;
  idle_ = false;
  lock_.Leave();
  // A busy worker takes the line with its next batch without a wake-up.
  if (wake) ReleaseSemaphore(waitHandles_[1], 1, nullptr);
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

void CLineQueue::Recycle(Block* blocks) {
  lock_.Enter();
  Block* oversized = RecycleLocked(blocks);
  lock_.Leave();
  Block::UnmapChain(oversized);
}

void CLineQueue::TrimSpare() {
  Block* surplus = nullptr;
  lock_.Enter();
  while (spareCount_ > kSpareBlocks) {
    Block* block = spare_;
    spare_ = block->next;
    --spareCount_;
    block->next = surplus;
    surplus = block;
  }
  lock_.Leave();
  Block::UnmapChain(surplus);
}

DWORD WINAPI CLineQueue::Worker(LPVOID self) {
  CLineQueue* queue = static_cast<CLineQueue*>(self);
  std::string line;
  for (;;) {
    queue->lock_.Enter();
    DWORD wait = queue->spareCount_ > kSpareBlocks ? kQuietMs : INFINITE;
    queue->lock_.Leave();
    DWORD result = WaitForMultipleObjects(2, queue->waitHandles_, FALSE, wait);
    if (result == WAIT_OBJECT_0) return 0;
    if (result == WAIT_TIMEOUT) queue->TrimSpare();
    if (result != WAIT_OBJECT_0 + 1) continue;
    // Lets a producer in the middle of a burst add the rest of its read.
    SwitchToThread();
    // The batch is taken out under the lock and handled outside it, so
    // producers (the socket's receive thread) never wait for a dispatch, and
    // no lock of the interface is ever taken under a queue lock.
    // The blocks of the last batch go back in the same turn of the lock that
    // takes the next one: the producer contends for the lock once per batch.
    Block* done = nullptr;
    for (;;) {
      queue->lock_.Enter();
      Block* oversized = queue->RecycleLocked(done);
      Block* batch = queue->head_;
      queue->head_ = queue->tail_ = nullptr;
      if (!batch) queue->idle_ = true;
      queue->lock_.Leave();
      Block::UnmapChain(oversized);
      if (!batch) break;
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
      // A worker that keeps up would otherwise take the lines one by one and
      // meet the producer at the lock on every push.
      if (!batch->next && batch->used < kSmallBatchBytes) SwitchToThread();
      if (WaitForSingleObject(queue->waitHandles_[0], 0) == WAIT_OBJECT_0) {
        queue->Recycle(done);
        return 0;
      }
    }
  }
}
