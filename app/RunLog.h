// The process-wide run log: one file per seven-day block of the month in the
// "log" folder beside the executable, one line per event with a fixed head
// (time, process and thread, level, source position), moved aside above
// 10 MiB.
//
// Write lines through RUNLOG, which tests the threshold before any text is
// built and writes the line under the log's lock:
//   RUNLOG(LOG_ERROR, "connect failed, code: ", code, ", host: ", host);
// Pieces: C strings are wrapped every 80 characters, std::string pieces are
// written unchanged, integers in decimal, wide strings as UTF-8.
#pragma once

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <type_traits>

enum RunLogLevel { LOG_CRITICAL = 0, LOG_ERROR = 1, LOG_WARNING = 2, LOG_DEBUG = 3, LOG_TRACE = 4 };

// "%04d-%02d[%d]": year, month and day of the month divided by 7.
std::string FormatDateBlock(int year, int month, int day);

class CRunLog {
 public:
  // The process's log; never destroyed, so threads still running at exit can
  // keep writing.
  static CRunLog& Instance();

  // A log of its own (plug-ins, tests); Instance() is the process's.
  CRunLog();
  ~CRunLog();
  CRunLog(const CRunLog&) = delete;
  CRunLog& operator=(const CRunLog&) = delete;

  // Opens "debug<date block>.log" in `folder` (UTF-8, ending with a
  // separator) and lowers the threshold to 1.
  void Open(const char* folder);

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

  // The calling order of one line: Lock, WriteHead, Write*, EndLine, Unlock.
  // Nothing is written while no file is open.
  CRunLog& WriteHead(const char* sourceFile, int level, int line);
  CRunLog& WriteText(const char* text);
  CRunLog& WriteString(const std::string& text);
  CRunLog& WriteInt(int value);
  CRunLog& EndLine();

  int GetLevel() const { return threshold_.load(std::memory_order_relaxed); }
  bool Enabled(int level) const { return level == LOG_CRITICAL || GetLevel() >= level; }
  // Path of the open file (UTF-8), empty before Open.
  std::string GetLogFilePath();

  // One whole line under the lock; exceptions while writing are swallowed.
  template <typename... Pieces>
  void WriteLine(const char* sourceFile, int line, int level, const Pieces&... pieces) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    try {
      WriteHead(sourceFile, level, line);
      (Put(pieces), ...);
      EndLine();
    } catch (...) {
    }
  }

 private:
  void Put(const char* text) { WriteText(text); }
  void Put(const std::string& text) { WriteString(text); }
  void Put(const std::wstring& text);
  void Put(const wchar_t* text) { Put(std::wstring(text ? text : L"")); }
  template <typename Number, typename = std::enable_if_t<std::is_integral_v<Number>>>
  void Put(Number value) { WriteString(std::to_string(value)); }
  void Put(double value);
  void RotateIfFull();

  std::string path_;
  FILE* file_ = nullptr;
  int limitMegabytes_ = 10;
  int processId_ = 0;
  std::atomic<int> threshold_{4};
  std::recursive_mutex lock_;
};

#define RUNLOG_AT(log, level, ...)                                           \
  do {                                                                       \
    CRunLog* runLog_ = (log);                                                \
    if (runLog_->Enabled(level)) runLog_->WriteLine(__FILE__, __LINE__, level, __VA_ARGS__); \
  } while (0)

#define RUNLOG(level, ...) RUNLOG_AT(&CRunLog::Instance(), level, __VA_ARGS__)
