// A window on a UI thread of its own that records the SDK's progress
// messages, as a chat window of the client receives them.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <windows.h>

class ProgressWindow {
 public:
  struct Message {
    unsigned message;
    int taskId;
    long value;
  };
  // Called on the UI thread for each progress message, after it is recorded.
  using Hook = std::function<void(const Message&)>;

  // A window that does not keep its messages only calls the hook (for long
  // runs, where the record would grow with every value).
  explicit ProgressWindow(bool keepMessages = true);
  ~ProgressWindow();

  int handle() const { return handle_; }
  void SetHook(Hook hook);
  // Waits (at most `seconds`) until the task sent one of `finals`; returns
  // the values the task sent, in order.
  std::vector<long> WaitForTask(int taskId, std::initializer_list<long> finals = {100, -1, -2}, int seconds = 60);
  // The values a task sent so far.
  std::vector<long> ValuesOf(int taskId);

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Record(const Message& message);

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Message> messages_;
  Hook hook_;
  const bool keepMessages_;
  int handle_ = 0;
  std::thread thread_;
};
