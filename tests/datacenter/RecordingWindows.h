// Windows on a UI thread of their own that record what the data centre
// tells them, as the client's windows receive it, and the server notices the
// tests feed it, built from protocol lines as the receive path builds them.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>

#include "net/DataLisener.h"
#include "model/NoticeFactory.h"

class RecordingWindows {
 public:
  struct Entry {
    std::string window;  // the name the test gave it
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::string detail;  // what the describer read from the payload during the call
  };
  // Called on the UI thread while the message is handled; the payload is
  // valid only then.
  using Describer = std::function<std::string(const Entry&)>;
  // Called on the UI thread after recording: may act as the window would.
  using Reaction = std::function<void(const Entry&)>;

  explicit RecordingWindows(const std::vector<std::string>& names);
  ~RecordingWindows();

  HWND operator[](const std::string& name) const { return handles_.at(name); }
  void SetDescriber(Describer describer);
  void SetReaction(Reaction reaction);
  std::vector<Entry> Entries();
  // "window:message-name:wParam:lParam[:detail]" per entry, in order.
  std::vector<std::string> Lines();
  void Clear();
  // Drain, then the lines so far, which are forgotten.
  std::vector<std::string> Take();
  // Waits (bounded) until at least `count` entries are recorded.
  bool WaitFor(size_t count, int milliseconds = 5000);
  // Lets posted messages arrive: posts a marker and waits (bounded) until
  // the UI thread has handled it, after everything posted before it.
  void Drain();

 private:
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  void Record(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<Entry> entries_;
  long drained_ = 0;
  long drainRequests_ = 0;
  Describer describer_;
  Reaction reaction_;
  std::map<std::string, HWND> handles_;
  std::map<HWND, std::string> names_;
  std::thread thread_;
};

// A server notice from one protocol line of the old family; the payload is
// owned by the result.
struct OwnedNotice {
  CNetNotice notice;
  std::unique_ptr<CSubData> payload;
  bool valid = false;
};
OwnedNotice NoticeFromLine(const std::string& line);
// Hands the notice of one protocol line to the listener; false when the line
// makes no notice.
bool FeedLine(IDataLisener& listener, const std::string& line);
// A notice with a payload the test made.
OwnedNotice MakeNotice(int kind, CSubData* payload, const std::wstring& label = L"");
