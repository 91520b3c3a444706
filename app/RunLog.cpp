/*
 * Formats log lines straight into one open file and renames that file once it passes the size
 * limit. A line is made of several calls, first the head, then the pieces, then the end, and the
 * caller holds the lock across them, because the write methods do not lock for themselves. The
 * size is looked at only when a head is written, so a line is not split over two files. Without an
 * open file the writers do nothing.
 */
#include "app/RunLog.h"

#include <cstdio>
#include <cstring>

#include "windows.h"
#include "win/file.h"
#include "win/utf8.h"

namespace {

const char* LevelName(int level) {
  static const char* const names[] = {"CRITICAL", "ERROR", "WARNING", "DEBUG", "TRACE"};
  return level >= 0 && level < 5 ? names[level] : "";
}

// After the last separator of either kind: sources are named with "/" here.
const char* BaseName(const char* path) {
  const char* name = path ? path : "";
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  return name;
}

SYSTEMTIME LocalNow() {
  SYSTEMTIME now = {};
  GetLocalTime(&now);
  return now;
}

}  // namespace

std::string FormatDateBlock(int year, int month, int day) {
  char text[32];
  // Day 15 of March 2024 gives "2024-03[2]"; days 1 to 6 fall in block 0 and days 28 to 31 in
  // block 4.
  snprintf(text, sizeof(text), "%04d-%02d[%d]", year, month, day / 7);
  return text;
}

CRunLog& CRunLog::Instance() {
  static CRunLog* log = new CRunLog();
  return *log;
}

CRunLog::CRunLog() = default;

CRunLog::~CRunLog() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (file_) platform::FClose(file_);
  file_ = nullptr;
}

void CRunLog::Open(const char* folder) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  processId_ = static_cast<int>(GetCurrentProcessId());
  threshold_ = LOG_ERROR;
  limitMegabytes_ = 10;
  if (file_) {
    platform::FClose(file_);
    file_ = nullptr;
  }
  const SYSTEMTIME today = LocalNow();
  // The name is fixed here, so a process that runs into the next date block goes on with the same
  // file until Open is called again.
  path_ = std::string(folder ? folder : "") + "debug" + FormatDateBlock(today.wYear, today.wMonth, today.wDay) + ".log";
  file_ = platform::FOpen(std::string_view(path_), "a+");
}

std::string CRunLog::GetLogFilePath() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return path_;
}

void CRunLog::RotateIfFull() {
  // Appends go to the end whatever the position, so the end is the size, also
  // when a second client writes the file. A size that cannot be read does not rotate.
  if (fseek(file_, 0, SEEK_END) != 0) return;
  const long size = ftell(file_);
  // 10 * 1048576 is 10485760 bytes; a file of exactly that size still takes the next line.
  if (size < 0 || size <= static_cast<long>(limitMegabytes_) * 1048576) return;
  platform::FClose(file_);
  const std::string native = platform::NativePath(path_);
  const bool moved = ::rename(native.c_str(), (native + "1").c_str()) == 0;
  // Appending when the move worked keeps what a second client may have
  // started meanwhile; a failed move still starts the name afresh.
  file_ = platform::FOpen(std::string_view(path_), moved ? "a+" : "w+");
}

CRunLog& CRunLog::WriteHead(const char* sourceFile, int level, int line) {
  if (!file_) return *this;
  RotateIfFull();
  // Rotation closes the file and may fail to open it again.
  if (!file_) return *this;
  const SYSTEMTIME now = LocalNow();
  fprintf(file_, "%04d-%02d-%02d %02d:%02d:%02d.%03d %d|%d %-7s %s:%d ", now.wYear, now.wMonth, now.wDay, now.wHour,
          now.wMinute, now.wSecond, now.wMilliseconds, processId_, static_cast<int>(GetCurrentThreadId()),
          LevelName(level), BaseName(sourceFile), line);
  return *this;
}

CRunLog& CRunLog::WriteText(const char* text) {
  if (!file_ || !text) return *this;
  const size_t length = strlen(text);
  // 200 bytes come out as 80, 80 and 40, with a line break and two tabs before the second and the
  // third.
  for (size_t start = 0; start < length; start += 80) {
    if (start > 0) fputs("\n\t\t", file_);
    fwrite(text + start, 1, length - start < 80 ? length - start : 80, file_);
  }
  return *this;
}

CRunLog& CRunLog::WriteString(const std::string& text) {
  if (file_) fwrite(text.data(), 1, text.size(), file_);
  return *this;
}

CRunLog& CRunLog::WriteInt(int value) {
  if (file_) fprintf(file_, "%d", value);
  return *this;
}

CRunLog& CRunLog::EndLine() {
  if (file_) {
    fputc('\n', file_);
    // Flushing hands the finished line to the system, so it outlives a crash of the process.
    fflush(file_);
  }
  return *this;
}

void CRunLog::Put(const std::wstring& text) { WriteString(platform::WideToUtf8(text)); }

void CRunLog::Put(double value) {
  char text[32];
  snprintf(text, sizeof(text), "%g", value);
  WriteString(text);
}
