// The reporter's command line and its report text, in-process.
#include <gtest/gtest.h>

#include <iostream>

#include "ReporterPeers.h"
#include "TestSupport.h"
#include "app/StringConvert.h"
#include "crashreport/CrashReporter.h"

namespace {

// The layer's backslash form of a path.
std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

TEST(CrashArguments, TheCommandLineIsCutAtEachBar) {
  testsupport::TempDir dir;
  const std::string plain = dir.file("crash.dmp");
  const std::string blanksAndChinese = dir.file("崩溃 dump 文件.dmp");
  testsupport::WriteFile(plain, "dump");
  testsupport::WriteFile(blanksAndChinese, "dump");
  struct Case {
    std::string line;
    ECrashCommand command;
    std::string dump, pin, sid;
  } cases[] = {
      {plain + "|alice|s1", CRASH_DUMP, plain, "alice", "s1"},
      {plain + "|alice", CRASH_DUMP, plain, "", "alice"},  // one bar: the rest is the sid
      {plain + "|", CRASH_DUMP, plain, "", ""},
      {plain + "|alice|s1|extra", CRASH_DUMP, plain, "alice", "s1"},
      {plain + "||s1", CRASH_DUMP, plain, "", "s1"},
      {blanksAndChinese + "|店小二 1|sid 42", CRASH_DUMP, blanksAndChinese, "店小二 1", "sid 42"},
      {Backslashed(plain) + "|NoLoginPin|NoLoginSid", CRASH_DUMP, Backslashed(plain), "NoLoginPin", "NoLoginSid"},
      {dir.path() + "|alice|s1", CRASH_DUMP, dir.path(), "alice", "s1"},  // a folder exists too
      {dir.file("gone.dmp") + "|alice|s1", CRASH_MISSING_DUMP, "", "", ""},
      {"|alice|s1", CRASH_MISSING_DUMP, "", "", ""},
      {plain, CRASH_NO_DUMP, "", "", plain},
      {"", CRASH_NO_DUMP, "", "", ""},
  };
  for (const Case& test : cases) {
    CCrashReportArgs args;
    std::string dump = "stale";
    EXPECT_EQ(ParseCrashCommandLine(Utf8ToWide(test.line), args, dump), test.command) << test.line;
    EXPECT_EQ(dump, test.dump) << test.line;
    if (test.command == CRASH_MISSING_DUMP) continue;
    EXPECT_EQ(args.pin, test.pin) << test.line;
    EXPECT_EQ(args.sid, test.sid) << test.line;
  }
}

TEST(CrashArguments, TheReportIsOneCompactLineInKeyOrder) {
  CCrashReportArgs args;
  args.pin = "店小二";
  args.sid = "s \"1\"";
  args.errorMessage = args.developMessage = "vantrel crash a error!";
  args.fileLink = "http://storage/outLinkServicePoint/zeru_zodu/a.dmp";
  EXPECT_EQ(WriteCrashReport(args),
            "{\"developMessage\":\"vantrel crash a error!\",\"errorMessage\":\"vantrel crash a error!\","
            "\"fileLink\":\"http://storage/outLinkServicePoint/zeru_zodu/a.dmp\",\"pin\":\"店小二\","
            "\"sid\":\"s \\\"1\\\"\"}\n");
}

}  // namespace

namespace {

// The reporter's command line holds the account and its session id, which
// every local user reads in /proc: both leave it first thing, while the
// report (held up here by the defect service) still goes out with them.
TEST(CrashArguments, TheSessionLeavesTheVisibleCommandLineAtOnce) {
  ReporterPeers peers;
  ASSERT_TRUE(peers.Start("127.0.0.144", "127.0.0.145"));
  peers.DefectMode("stall");
  const std::string dump = peers.dir.file("crash.dmp");
  testsupport::WriteFile(dump, "dump");
  const std::string program = testsupport::BinDir() + "/Mireth";
  testsupport::ChildProcess reporter;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(reporter.Start({program, dump + "|alice|SESSION-7f3a"}, peers.Environment(),
                             peers.dir.file("reporter-output")));
  const testsupport::ArgumentExposure exposure = testsupport::WatchArgument(
      reporter.pid(), program, "SESSION-7f3a", started, std::chrono::seconds(20), std::chrono::milliseconds(500));
  const std::string line = testsupport::ReadFile("/proc/" + std::to_string(reporter.pid()) + "/cmdline");
  ASSERT_TRUE(peers.WaitForReports(1));
  reporter.Stop();
  std::cout << "session id visible for " << exposure.windowMs << " ms after the start, shown from " << exposure.shownMs << " ms ("
            << exposure.reads
            << " reads, seen: " << exposure.seen << ")\n";
  ASSERT_TRUE(exposure.gone) << "the session id stayed on the command line";
  EXPECT_FALSE(exposure.reappeared);
  EXPECT_EQ(line.find("alice"), std::string::npos);
  EXPECT_NE(line.find(dump + "|"), std::string::npos);
  EXPECT_NE(Arg0Of(peers.Reports()[0]).find("\"sid\":\"SESSION-7f3a\""), std::string::npos);
  EXPECT_LT(exposure.windowMs, 5000.0);
}

}  // namespace
