// The reporter's command line and its report text, in-process.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "ReporterPeers.h"
#include "TestSupport.h"
#include "app/StringConvert.h"
#include "crashreport/CrashReporter.h"

namespace {

// TMPDIR names `folder` while this lives.
class TemporaryFolder {
 public:
  TemporaryFolder(const char* name, const std::string& folder) : name_(name) {
    // The old value is copied before setenv, which may invalidate the pointer getenv returned.
    if (const char* old = getenv(name)) before_ = old, had_ = true;
    setenv(name, folder.c_str(), 1);
  }
  // A variable that was unset before is removed again, not left empty. Only the name's pointer is
  // kept, so the name must outlive this object; the tests pass literals.
  ~TemporaryFolder() { had_ ? setenv(name_, before_.c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::string before_;
  bool had_ = false;
};

// The layer's backslash form of a path.
std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

TEST(CrashArguments, TheCommandLineIsCutAtEachBar) {
  // The dump folder lies in the temporary folder, whose path may hold blanks
  // and Chinese.
  testsupport::TempDir dir;
  const std::string temp = dir.file("临时 文件");
  // Declared after dir, so TMPDIR is put back before the directory object is destroyed.
  const TemporaryFolder tmpdir("TMPDIR", temp);
  std::filesystem::create_directories(temp + "/Vantrel");
  std::filesystem::permissions(temp, std::filesystem::perms::owner_all);
  // The rights are set explicitly because create_directories leaves them to the umask, and the
  // reporter takes no dump from a folder open to others.
  std::filesystem::permissions(temp + "/Vantrel", std::filesystem::perms::owner_all);
  const std::string plain = temp + "/Vantrel/4.5.13240-20261218-061502-4242-4243.dmp";
  testsupport::WriteFile(plain, "dump");
  // With two bars or more, the second field is the pin and the third the sid, and the rest is
  // dropped: alice|s1|extra gives alice and s1. A line without a bar names no dump and becomes the
  // sid as a whole.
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
      {plain + "|店小二 1|sid 42", CRASH_DUMP, plain, "店小二 1", "sid 42"},
      {Backslashed(plain) + "|NoLoginPin|NoLoginSid", CRASH_DUMP, Backslashed(plain), "NoLoginPin", "NoLoginSid"},
      {temp + "/Vantrel|alice|s1", CRASH_MISSING_DUMP, "", "", ""},  // a folder is no dump
      {temp + "/Vantrel/4.5.13240-20261218-061502-1-2.dmp|alice|s1", CRASH_MISSING_DUMP, "", "", ""},
      {"|alice|s1", CRASH_MISSING_DUMP, "", "", ""},
      {plain, CRASH_NO_DUMP, "", "", plain},
      {"", CRASH_NO_DUMP, "", "", ""},
  };
  for (const Case& test : cases) {
    CCrashReportArgs args;
    // A leftover value shows whether the parser clears dump on the lines that yield none.
    std::string dump = "stale";
    EXPECT_EQ(ParseCrashCommandLine(Utf8ToWide(test.line), args, dump), test.command) << test.line;
    EXPECT_EQ(dump, test.dump) << test.line;
    // For a missing dump the blank pin and sid in the table are placeholders, not expectations.
    if (test.command == CRASH_MISSING_DUMP) continue;
    EXPECT_EQ(args.pin, test.pin) << test.line;
    EXPECT_EQ(args.sid, test.sid) << test.line;
  }
}

TEST(CrashArguments, TheReportIsOneCompactLineInKeyOrder) {
  CCrashReportArgs args;
  args.pin = "店小二";
  // The quotes must come out escaped, while the Chinese pin stays plain UTF-8 and is not turned
  // into escapes.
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
  // Set before the reporter starts, so that its request is held and the process is still there
  // when its command line is read.
  peers.DefectMode("stall");
  const std::string dump = peers.WriteDump("dump");
  const std::string program = testsupport::BinDir() + "/Mireth";
  testsupport::ChildProcess reporter;
  // Taken before the launch, so the measured window includes the start-up.
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(reporter.Start({program, dump + "|alice|SESSION-7f3a"}, peers.Environment(),
                             peers.dir.file("reporter-output")));
  const testsupport::ArgumentExposure exposure = testsupport::WatchArgument(
      reporter.pid(), program, "SESSION-7f3a", started, std::chrono::seconds(20), std::chrono::milliseconds(500));
  // Read before Stop, because the /proc entry goes away with the process.
  const std::string line = testsupport::ReadFile("/proc/" + std::to_string(reporter.pid()) + "/cmdline");
  ASSERT_TRUE(peers.WaitForReports(1));
  reporter.Stop();
  std::cout << "session id visible for " << exposure.windowMs << " ms after the start, shown from " << exposure.shownMs << " ms ("
            << exposure.reads
            << " reads, seen: " << exposure.seen << ")\n";
  ASSERT_TRUE(exposure.gone) << "the session id stayed on the command line";
  EXPECT_FALSE(exposure.reappeared);
  // The watch looked only for the session id, so the account is checked here.
  EXPECT_EQ(line.find("alice"), std::string::npos);
  // The dump path and its bar stay. This also proves that the text read was not empty, which would
  // have passed the check above.
  EXPECT_NE(line.find(dump + "|"), std::string::npos);
  EXPECT_NE(Arg0Of(peers.Reports()[0]).find("\"sid\":\"SESSION-7f3a\""), std::string::npos);
  EXPECT_LT(exposure.windowMs, 5000.0);
}

}  // namespace

namespace {

// Only the client's own naming of a dump passes.
TEST(CrashArguments, OnlyTheDumpNameFormIsADump) {
  testsupport::TempDir dir;
  const TemporaryFolder tmpdir("TMPDIR", dir.path());
  std::filesystem::create_directory(dir.file("Vantrel"));
  std::filesystem::permissions(dir.file("Vantrel"), std::filesystem::perms::owner_all);
  // A good name is a dotted version, an eight-digit date, a six-digit time and two numbers, with
  // .dmp at the very end. The version may be a single number such as 10. Among the bad ones,
  // 2026121 has seven digits, 61502 has five, and 4..5 has an empty part.
  const struct {
    const char* name;
    bool dump;
  } cases[] = {
      {"4.5.13240-20261218-061502-4242-4243.dmp", true}, {"10-20261218-061502-1-1.dmp", true},
      {"4.5.13240-2026121-061502-1-1.dmp", false},       {"4.5.13240-20261218-61502-1-1.dmp", false},
      {"4.5.13240-20261218-061502-1.dmp", false},        {"4.5.13240-20261218-061502-1-1.dmp.txt", false},
      {"4..5-20261218-061502-1-1.dmp", false},           {"-20261218-061502-1-1.dmp", false},
      {"4.5.13240-20261218-061502-1-x.dmp", false},      {"passwd", false},
  };
  for (const auto& c : cases) {
    const std::string path = dir.file(std::string("Vantrel/") + c.name);
    // Each file exists with the same content in the same private folder, so a refusal can only
    // come from its name.
    testsupport::WriteFile(path, "dump");
    CCrashReportArgs args;
    std::string dump;
    EXPECT_EQ(ParseCrashCommandLine(Utf8ToWide(path + "|a|b"), args, dump), c.dump ? CRASH_DUMP : CRASH_MISSING_DUMP)
        << c.name;
  }
}

}  // namespace
