// A queue of text lines drained by a worker thread of its own. Producers
// append under the queue's lock and release a semaphore of maximum 1, so
// several pushes before the worker wakes collapse into one batch; the worker
// takes the whole batch and hands its lines to the target in push order.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <windows.h>

class CLineQueue {
 public:
  using Target = std::function<void(const std::string& line)>;

  explicit CLineQueue(Target target);
  // Stops the worker after its current batch; lines still queued are dropped.
  ~CLineQueue();
  CLineQueue(const CLineQueue&) = delete;
  CLineQueue& operator=(const CLineQueue&) = delete;

  // Does nothing when already started.
  void Start();
  void Push(const std::string& line);

 private:
  static DWORD WINAPI Worker(LPVOID self);

  // Waiting lines as one text and the end offset of each line: pushing and
  // handing over a batch allocate nothing once the buffers have grown.
  std::string text_;
  std::vector<size_t> ends_;
  HANDLE waitHandles_[2] = {nullptr, nullptr};  // stop event, semaphore
  HANDLE worker_ = nullptr;
  CRITICAL_SECTION lock_;
  bool started_ = false;
  // The worker is (about to be) waiting: only then does a push wake it, so a
  // burst of lines costs one wake-up per batch, not one per line.
  bool idle_ = true;
  Target target_;
};
