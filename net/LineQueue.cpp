#include "net/LineQueue.h"

CLineQueue::CLineQueue(Target target) : target_(std::move(target)) { InitializeCriticalSection(&lock_); }

CLineQueue::~CLineQueue() {
  if (started_) {
    SetEvent(waitHandles_[0]);
    WaitForSingleObject(worker_, INFINITE);
    CloseHandle(worker_);
    CloseHandle(waitHandles_[0]);
    CloseHandle(waitHandles_[1]);
  }
  DeleteCriticalSection(&lock_);
}

void CLineQueue::Start() {
  if (started_) return;
  waitHandles_[1] = CreateSemaphoreW(nullptr, 0, 1, nullptr);
  waitHandles_[0] = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  started_ = true;
  worker_ = CreateThread(nullptr, 0, Worker, this, 0, nullptr);
}

void CLineQueue::Push(const std::string& line) {
  EnterCriticalSection(&lock_);
  text_ += line;
  ends_.push_back(text_.size());
  bool wake = idle_;
  idle_ = false;
  LeaveCriticalSection(&lock_);
  // A busy worker takes the line with its next batch without a wake-up.
  if (wake) ReleaseSemaphore(waitHandles_[1], 1, nullptr);
}

namespace {
constexpr size_t kKeptBytes = 256 * 1024;
}  // namespace

DWORD WINAPI CLineQueue::Worker(LPVOID self) {
  CLineQueue* queue = static_cast<CLineQueue*>(self);
  std::string text, line;
  std::vector<size_t> ends;
  for (;;) {
    DWORD result = WaitForMultipleObjects(2, queue->waitHandles_, FALSE, INFINITE);
    if (result == WAIT_OBJECT_0) return 0;
    if (result != WAIT_OBJECT_0 + 1) continue;
    // Lets a producer in the middle of a burst add the rest of its read.
    SwitchToThread();
    // The batch is taken out under the lock and handled outside it, so
    // producers (the socket's receive thread) never wait for a dispatch, and
    // no lock of the interface is ever taken under a queue lock.
    for (;;) {
      EnterCriticalSection(&queue->lock_);
      if (queue->ends_.empty()) {
        queue->idle_ = true;
        LeaveCriticalSection(&queue->lock_);
        break;
      }
      text.swap(queue->text_);
      ends.swap(queue->ends_);
      LeaveCriticalSection(&queue->lock_);
      size_t begin = 0;
      for (size_t end : ends) {
        line.assign(text, begin, end - begin);
        queue->target_(line);
        begin = end;
      }
      text.clear();
      ends.clear();
      // A burst must not leave its buffers behind for the life of the process.
      if (text.capacity() > kKeptBytes) std::string().swap(text);
      if (ends.capacity() > kKeptBytes / sizeof(size_t)) std::vector<size_t>().swap(ends);
      if (WaitForSingleObject(queue->waitHandles_[0], 0) == WAIT_OBJECT_0) return 0;
    }
  }
}
