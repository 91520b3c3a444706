// The crash-dump filter in a real crashing process: the dump under the
// temporary folder and the crash reporter started beside the executable (a
// stand-in "Mireth" that records its arguments).
#include <gtest/gtest.h>

#include "TestSupport.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Crash {
  int status = -1;
  std::string output;
  std::vector<std::string> dumps;  // names in the dump folder
  std::string reporterArguments;  // "<none>" when the reporter did not run
  pid_t pid = -1;
};

// Runs a copy of the crashing helper from a folder of its own, with the
// stand-in reporter beside it and TMPDIR pointing into that folder.
class CrashDump : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(testsupport::BinDir() + "/app_helper_crash", dir_.file("Vantrel"));
    fs::copy_file(testsupport::BinDir() + "/platform_helper_argv", dir_.file("Mireth"));
    fs::create_directory(dir_.file("tmp"));
  }

  // `reporterWait` bounds the wait for a reporter that may never start.
  Crash Run(const std::string& mode, std::chrono::seconds reporterWait = std::chrono::seconds(10)) {
    Crash crash;
    testsupport::ChildProcess child;
    std::map<std::string, std::string> env = {{"TMPDIR", dir_.file("tmp")},
                                              {"VANTREL_ARGV_FILE", dir_.file("reporter-argv")},
                                              // The sanitizer must leave the faults to the program's own filter.
                                              {"ASAN_OPTIONS", "handle_segv=0:handle_abort=0:allow_user_segv_handler=1"},
                                              {"UBSAN_OPTIONS", "handle_segv=0:handle_abort=0"}};
    EXPECT_TRUE(child.Start({dir_.file("Vantrel"), mode}, env, dir_.file("output")));
    crash.pid = child.pid();
    crash.status = child.Wait(std::chrono::seconds(30));
    crash.output = testsupport::ReadFile(dir_.file("output"));
    auto deadline = std::chrono::steady_clock::now() + reporterWait;
    crash.reporterArguments = "<none>";
    while (std::chrono::steady_clock::now() < deadline) {
      if (fs::exists(dir_.file("reporter-argv"))) {
        crash.reporterArguments = testsupport::ReadFile(dir_.file("reporter-argv"));
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (fs::exists(dir_.file("tmp/Vantrel")))
      for (const auto& entry : fs::directory_iterator(dir_.file("tmp/Vantrel")))
        crash.dumps.push_back(entry.path().filename().string());
    return crash;
  }

  // The path the reporter is handed: the layer's backslash form.
  std::string ReportedPath(const std::string& name) {
    std::string path = dir_.file("tmp/Vantrel/" + name);
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }

  testsupport::TempDir dir_;
};

// "4.5.13240-YYYYMMDD-HHMMSS-<pid>-<tid>.dmp" of this process; returns the
// thread id, -1 for any other name.
long ThreadOfDump(const std::string& name, pid_t pid) {
  const std::string version = "4.5.13240-";
  const std::string suffix = ".dmp";
  if (name.rfind(version, 0) != 0 || name.size() < version.size() + suffix.size() ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return -1;
  std::string fields = name.substr(version.size(), name.size() - version.size() - suffix.size());
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t dash; (dash = fields.find('-', start)) != std::string::npos; start = dash + 1)
    parts.push_back(fields.substr(start, dash - start));
  parts.push_back(fields.substr(start));
  auto digits = [](const std::string& s, size_t n) {
    return (n == 0 ? !s.empty() : s.size() == n) && s.find_first_not_of("0123456789") == std::string::npos;
  };
  if (parts.size() != 4 || !digits(parts[0], 8) || !digits(parts[1], 6) || !digits(parts[2], 0) ||
      !digits(parts[3], 0) || std::stol(parts[2]) != pid)
    return -1;
  return std::stol(parts[3]);
}

TEST_F(CrashDump, AFaultWritesTheDumpAndStartsTheReporterBeforeLogin) {
  Crash crash = Run("segv");
  ASSERT_TRUE(WIFSIGNALED(crash.status)) << crash.status;
  EXPECT_EQ(WTERMSIG(crash.status), SIGSEGV);
  ASSERT_EQ(crash.dumps.size(), 1u);
  const std::string& name = crash.dumps[0];
  EXPECT_EQ(ThreadOfDump(name, crash.pid), crash.pid);  // the main thread
  EXPECT_EQ(crash.reporterArguments, ReportedPath(name) + "|NoLoginPin|NoLoginSid" + '\0');

  std::string dump = testsupport::ReadFile(dir_.file("tmp/Vantrel/" + name));
  for (const std::string& line :
       {std::string("VANTREL-DUMP 1\ntype: 0x00000001\n"), "\nprocess: " + std::to_string(crash.pid) + "\n",
        "\nthread: " + std::to_string(crash.pid) + "\n", std::string("\nsignal: 11 SIGSEGV\ncode: 0xc0000005\n"),
        std::string("\nfault: write 0x0000000000000010\n"), std::string("\nregisters:\nrip 0x"),
        std::string("\nbacktrace:\n#0 0x"), std::string("/Vantrel\n"), std::string("\nend\n")})
    EXPECT_NE(dump.find(line), std::string::npos) << line << "\n" << dump.substr(0, 2000);
}

// The temporary folder is shared with other users: a dump folder they made,
// or may write to, gets no dump and starts no reporter.
TEST_F(CrashDump, ADumpFolderOthersControlIsNotUsed) {
  const std::string folder = dir_.file("tmp/Vantrel");
  struct Case {
    const char* what;
    mode_t mode;
    uid_t owner;
  } cases[] = {{"writable by others", 0777, getuid()}, {"another user's", 0700, 65534}};
  for (const Case& test : cases) {
    if (test.owner != getuid() && getuid() != 0) continue;  // handing a folder over needs root
    fs::remove_all(folder);
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    ASSERT_EQ(0, chmod(folder.c_str(), test.mode));
    ASSERT_EQ(0, chown(folder.c_str(), test.owner, getgid()));
    Crash crash = Run("segv", std::chrono::seconds(2));
    EXPECT_TRUE(WIFSIGNALED(crash.status)) << test.what << ": " << crash.status;
    EXPECT_TRUE(crash.dumps.empty()) << test.what;
    EXPECT_EQ("<none>", crash.reporterArguments) << test.what;
  }

  // A folder the filter makes itself is private, as is the dump, whatever
  // the umask.
  fs::remove_all(folder);
  const mode_t before = umask(0);
  Crash crash = Run("segv");
  umask(before);
  ASSERT_EQ(1u, crash.dumps.size());
  struct stat info;
  ASSERT_EQ(0, stat(folder.c_str(), &info));
  EXPECT_EQ(0700u, info.st_mode & 07777);
  ASSERT_EQ(0, stat((folder + "/" + crash.dumps[0]).c_str(), &info));
  EXPECT_EQ(0600u, info.st_mode & 07777);
}

TEST_F(CrashDump, AnUncaughtExceptionOnASecondThreadNamesThatThread) {
  Crash crash = Run("thread");
  ASSERT_TRUE(WIFSIGNALED(crash.status)) << crash.status;
  EXPECT_EQ(WTERMSIG(crash.status), SIGABRT);
  ASSERT_EQ(crash.dumps.size(), 1u);
  long thread = ThreadOfDump(crash.dumps[0], crash.pid);
  EXPECT_GT(thread, 0);
  EXPECT_NE(thread, crash.pid);
  std::string dump = testsupport::ReadFile(dir_.file("tmp/Vantrel/" + crash.dumps[0]));
  EXPECT_NE(dump.find("\nthread: " + std::to_string(thread) + "\nsignal: 6 SIGABRT\ncode: 0xe06d7363\n"),
            std::string::npos);
  EXPECT_EQ(crash.reporterArguments, ReportedPath(crash.dumps[0]) + "|NoLoginPin|NoLoginSid" + '\0');
}

TEST_F(CrashDump, AStackOverflowOnAThreadOfTheLayerIsReported) {
  Crash crash = Run("overflow");
  ASSERT_TRUE(WIFSIGNALED(crash.status)) << crash.status;
  EXPECT_EQ(WTERMSIG(crash.status), SIGSEGV);
  ASSERT_EQ(crash.dumps.size(), 1u);
  EXPECT_NE(ThreadOfDump(crash.dumps[0], crash.pid), crash.pid);
  EXPECT_EQ(crash.reporterArguments, ReportedPath(crash.dumps[0]) + "|NoLoginPin|NoLoginSid" + '\0');
}

TEST_F(CrashDump, AfterLoginTheReporterGetsTheAccountAndSession) {
  Crash crash = Run("login");
  ASSERT_EQ(crash.dumps.size(), 1u);
  EXPECT_EQ(crash.reporterArguments, ReportedPath(crash.dumps[0]) + "|shop-waiter@\xE4\xB8\xAD|sid 42" + '\0');
}

TEST_F(CrashDump, TheGuardAroundTheBodyEndsItAndTheProgramGoesOn) {
  Crash crash = Run("guard");
  ASSERT_TRUE(WIFEXITED(crash.status)) << crash.status;
  EXPECT_EQ(WEXITSTATUS(crash.status), 0);
  EXPECT_EQ(crash.output, "after guard\n");
  ASSERT_EQ(crash.dumps.size(), 1u);
  EXPECT_EQ(crash.reporterArguments, ReportedPath(crash.dumps[0]) + "|NoLoginPin|NoLoginSid" + '\0');
}

}  // namespace
