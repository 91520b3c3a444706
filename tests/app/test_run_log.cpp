/*
 * Drives the run log through its macros and reads the file back, checking the line head, the level
 * threshold, wrapping, rotation and writes from several threads. The fixture gives each test a log
 * of its own in a temporary folder, while the trace test has to open the process-wide instance.
 * TextOf strips the changing head from a line so that tests can compare the message alone. A
 * smaller test covers the plain line log, which writes ANSI text with CR LF ends.
 */
#include <unistd.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/LineLogFile.h"
#include "app/RunLog.h"
#include "app/StringConvert.h"
#include "app/TraceScope.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::ReadFile;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The text after the line head "date time pid|tid LEVEL   file.cpp:line ".
std::string TextOf(const std::string& line) {
  int date[7];
  // The time stamp, such as "2024-03-05 12:34:56.789", takes 23 characters, so the blank after it
  // sits at index 23 and the rest of the head starts at 24.
  const bool timed = sscanf(line.c_str(), "%4d-%2d-%2d %2d:%2d:%2d.%3d", &date[0], &date[1], &date[2], &date[3],
                            &date[4], &date[5], &date[6]) == 7 && line.size() > 24 && line[23] == ' ';
  const size_t source = line.find(".cpp:", 24);
  // If no source name was found, this search starts at npos and gives npos too, so both can be
  // tested together below.
  const size_t end = line.find(' ', source);
  if (!timed || source == std::string::npos || end == std::string::npos) return "<no head: " + line + ">";
  return line.substr(end + 1);
}

class RunLogTest : public ::testing::Test {
 protected:
  // Open takes the folder with its closing slash.
  void OpenLog() { log.Open((dir.path() + "/").c_str()); }
  std::string Contents() { return ReadFile(log.GetLogFilePath()); }

  testsupport::TempDir dir;
  CRunLog log;
};

TEST(RunLogName, DayOfMonthBlocks) {
  struct {
    int day;
    const char* block;
  } cases[] = {{1, "2024-03[0]"}, {5, "2024-03[0]"}, {6, "2024-03[0]"}, {7, "2024-03[1]"}, {13, "2024-03[1]"},
               {14, "2024-03[2]"}, {21, "2024-03[3]"}, {27, "2024-03[3]"}, {28, "2024-03[4]"}, {31, "2024-03[4]"}};
  // The expected block is the day divided by 7 in whole numbers: 6 gives 0, 7 gives 1, 27 gives 3
  // and 31 gives 4. The first block therefore has six days, not seven.
  for (const auto& c : cases) EXPECT_EQ(FormatDateBlock(2024, 3, c.day), c.block) << c.day;
}

TEST_F(RunLogTest, HeadAndThreshold) {
  EXPECT_EQ(log.GetLevel(), 4);
  RUNLOG_AT(&log, LOG_CRITICAL, "before open");  // no file yet: dropped
  OpenLog();
  // Opening moves the level from 4 to 1, which still keeps warning and debug lines out but lets
  // error and critical lines through.
  EXPECT_EQ(log.GetLevel(), 1);
  EXPECT_NE(log.GetLogFilePath().find("/debug"), std::string::npos);
  RUNLOG_AT(&log, LOG_WARNING, "warning");
  RUNLOG_AT(&log, LOG_DEBUG, "debug");
  // Narrow, wide and numeric pieces go into one line; the wide one arrives as UTF-8.
  RUNLOG_AT(&log, LOG_ERROR, "code: ", 42, ", host: ", std::string("h"), L" \u4E2D");
  RUNLOG_AT(&log, LOG_CRITICAL, "critical");
  // The head, the text and the line end are separate calls, so the lock is held across them to
  // keep the line whole.
  log.Lock();
  log.WriteHead("src\\net\\Module.cpp", 7, 12).WriteText("odd level").EndLine();
  log.Unlock();

  const auto lines = Lines(Contents());
  // Six lines were tried; the one before Open, the warning and the debug line are missing.
  ASSERT_EQ(lines.size(), 3u);
  const std::string pid = std::to_string(getpid());
  EXPECT_EQ(lines[0].substr(23, pid.size() + 2), " " + pid + "|") << lines[0];
  EXPECT_NE(lines[0].find(" ERROR   test_run_log.cpp:"), std::string::npos) << lines[0];
  EXPECT_EQ(TextOf(lines[0]), "code: 42, host: h \xE4\xB8\xAD");
  EXPECT_NE(lines[1].find(" CRITICAL test_run_log.cpp:"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("|"), std::string::npos);
  EXPECT_NE(lines[2].find("        Module.cpp:12 odd level"), std::string::npos) << lines[2];  // empty 7-wide level
}

TEST_F(RunLogTest, WrapsEveryEightyCharacters) {
  OpenLog();
  const std::string eighty(80, 'a');
  RUNLOG_AT(&log, LOG_ERROR, eighty.c_str());
  RUNLOG_AT(&log, LOG_ERROR, (eighty + "b").c_str());
  RUNLOG_AT(&log, LOG_ERROR, (eighty + eighty + "c").c_str());
  RUNLOG_AT(&log, LOG_ERROR, "x", (eighty + "d").c_str());  // the count starts again with every piece
  RUNLOG_AT(&log, LOG_ERROR, eighty + "e");                  // strings are never wrapped
  const auto lines = Lines(Contents());
  // The five messages take 1 + 2 + 3 + 2 + 1 lines. Exactly 80 characters stay on one line; the
  // 81st starts a new one, which has two tabs in place of the head.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(TextOf(lines[0]), eighty);
  EXPECT_EQ(TextOf(lines[1]), eighty);
  EXPECT_EQ(lines[2], "\t\tb");
  EXPECT_EQ(lines[4], "\t\t" + eighty);
  EXPECT_EQ(lines[5], "\t\tc");
  EXPECT_EQ(TextOf(lines[6]), "x" + eighty);
  EXPECT_EQ(lines[7], "\t\td");
  EXPECT_EQ(TextOf(lines[8]), eighty + "e");
}

TEST_F(RunLogTest, RotatesOnlyAboveTenMebibytes) {
  OpenLog();
  const std::string path = log.GetLogFilePath();
  // Extends the file with zero bytes to exactly the limit of 10 * 1024 * 1024, without writing
  // that much text.
  ASSERT_EQ(truncate(path.c_str(), 10485760), 0);
  RUNLOG_AT(&log, LOG_ERROR, "first");
  EXPECT_FALSE(access((path + "1").c_str(), F_OK) == 0) << "rotated at exactly the limit";
  // A file already under the rotated name must give way to the newer one.
  testsupport::WriteFile(path + "1", "older rotation");
  RUNLOG_AT(&log, LOG_ERROR, "second");
  const std::string moved = ReadFile(path + "1");
  // The first message took the file over the limit, so the second found it too large, moved it
  // away and began a new file.
  EXPECT_GT(moved.size(), 10485760u);
  EXPECT_NE(moved.find("first"), std::string::npos);
  const auto lines = Lines(Contents());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(TextOf(lines[0]), "second");
}

TEST_F(RunLogTest, ConcurrentLinesNeverInterleave) {
  OpenLog();
  constexpr int kThreads = 8;
  constexpr int kLines = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([this, t] {
      // Each thread fills its lines with its own letter, thread 0 with 'a' and thread 1 with 'b',
      // so a mixed line cannot match.
      for (int i = 0; i < kLines; ++i) RUNLOG_AT(&log, LOG_ERROR, "thread ", t, " line ", i, " ", std::string(40, 'a' + t));
    });
  for (auto& thread : threads) thread.join();
  const auto lines = Lines(Contents());
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  std::vector<int> next(kThreads, 0);
  for (const auto& line : lines) {
    int t = -1;
    int i = -1;
    char fill[64] = {};
    ASSERT_EQ(sscanf(TextOf(line).c_str(), "thread %d line %d %63s", &t, &i, fill), 3) << line;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    // Threads may alternate freely, but the lines of one thread must keep their order.
    EXPECT_EQ(i, next[t]++);
    EXPECT_EQ(fill, std::string(40, 'a' + t)) << line;
  }
}

TEST(TraceScope, SilentAtTheStartUpThreshold) {
  testsupport::TempDir dir;
  CRunLog::Instance().Open((dir.path() + "/").c_str());
  { TRACE_SCOPE("CClass::Method"); }
  RUNLOG(LOG_ERROR, "marker");
  const auto lines = Lines(ReadFile(CRunLog::Instance().GetLogFilePath()));
  // The scope has been entered and left by now, yet only the marker is in the file.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(TextOf(lines[0]), "marker");
}

TEST(LineLogFile, AnsiLinesWithCrLf) {
  testsupport::TempDir dir;
  CLineLogFile file;
  // No file is open yet, so this line must not turn up later.
  file.WriteLine(L"dropped");
  const std::wstring path = Utf8ToWide(dir.path()) + L"\\RunLog_\u4E2D.log";
  file.Open(path);
  file.WriteLine(L"pin:\u4E2D,  flag:1,  sid:s");
  file.Open(path);  // reopening appends
  file.WriteLine(L"two");
  // The character U+4E2D is written as the two GBK bytes D6 D0, while the file name on disk is
  // UTF-8.
  EXPECT_EQ(ReadFile(dir.path() + "/RunLog_\xE4\xB8\xAD.log"), "pin:\xD6\xD0,  flag:1,  sid:s\r\ntwo\r\n");
}

}  // namespace
