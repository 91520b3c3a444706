// A small append-only text log with its own lock: lines in the ANSI code
// page, each ended by "\r\n" and flushed. The data centre keeps its status
// lines in one.
#pragma once

#include <cstdio>
#include <mutex>
#include <string>

class CLineLogFile {
 public:
  // The process's instance; never destroyed.
  static CLineLogFile& Instance();

  CLineLogFile() = default;
  ~CLineLogFile();
  CLineLogFile(const CLineLogFile&) = delete;
  CLineLogFile& operator=(const CLineLogFile&) = delete;

  // Closes a file already open and opens `path` for appending ("ab").
  void Open(const std::wstring& path);
  // Nothing is written before Open.
  void WriteLine(const std::wstring& text);
  bool IsOpened() const { return opened_; }

 private:
  std::mutex lock_;
  FILE* file_ = nullptr;
  bool opened_ = false;
};
