/*
 * Appends wide text as single lines to one file, with opening, writing and closing serialised by
 * the same lock.
 */
#include "app/LineLogFile.h"

#include "app/StringConvert.h"
#include "win/file.h"

CLineLogFile& CLineLogFile::Instance() {
  static CLineLogFile* log = new CLineLogFile();
  return *log;
}

CLineLogFile::~CLineLogFile() {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_) platform::FClose(file_);
  file_ = nullptr;
}

void CLineLogFile::Open(const std::wstring& path) {
  std::lock_guard<std::mutex> guard(lock_);
  if (file_) platform::FClose(file_);
  file_ = platform::FOpen(std::wstring_view(path), "ab");
  opened_ = true;
}

void CLineLogFile::WriteLine(const std::wstring& text) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!file_) return;
  const std::string ansi = WideToAnsiString(text);
  fprintf(file_, "%s\r\n", ansi.c_str());
  // Flushed at once, so a line already written survives a crash of the process.
  fflush(file_);
}
