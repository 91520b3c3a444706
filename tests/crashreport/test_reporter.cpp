// The real Mireth program against the storage and defect peers.
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "ReporterPeers.h"

namespace {

class Reporter : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(peers.Start("127.0.0.140", "127.0.0.141")); }

  // Exit status 0 whatever happened.
  void Run(const std::string& argument) {
    const int status = peers.RunReporter(argument.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << argument << ": status " << status;
  }

  ReporterPeers peers;
};

TEST_F(Reporter, TheDumpIsStoredAndReportedWithItsLink) {
  struct Case {
    std::string name, pin, sid;
    std::string argument() const { return "|" + pin + "|" + sid; }
  } cases[] = {
      {"4.5.13240-20261218-061502-4242-4243.dmp", "alice", "s1"},
      {"4.5.13240-20261218-235959-7-1234567.dmp", "店小二 1", "sid 42"},
  };
  size_t reports = 0;
  for (const Case& test : cases) {
    peers.storage.Reset();
    const std::string bytes = std::string("VANTREL-DUMP 1\n\0\x01\xff", 19) + test.name;
    const std::string dump = peers.WriteDump(bytes, test.name);
    Run(dump + test.argument());
    ASSERT_TRUE(peers.WaitForReports(++reports)) << test.name;
    const std::string link = peers.StoredLink();
    ASSERT_FALSE(link.empty()) << test.name;
    EXPECT_EQ(peers.storage.Objects()[0].rfind("zeru%5Fzodu/", 0), 0u) << peers.storage.Objects()[0];
    EXPECT_EQ(peers.Download(link), bytes) << test.name;
    const std::string record = peers.Reports().back();
    EXPECT_EQ(ErrorsOf(record), "[]") << record;
    EXPECT_EQ(Arg0Of(record), ReporterPeers::ExpectedReport(link, test.pin, test.sid));
  }
  EXPECT_EQ(peers.Reports().size(), reports);
}

TEST_F(Reporter, WithoutADumpNothingIsSent) {
  const std::string dump = peers.WriteDump("dump");
  const std::string gone = peers.DumpFolder() + "/4.5.13240-20261218-061502-1-2.dmp";
  for (const std::string& argument : {gone + "|alice|s1", dump, std::string()}) {
    Run(argument);
    EXPECT_TRUE(peers.storage.Log().empty()) << argument;
  }
  const int status = peers.RunReporter(nullptr);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(peers.storage.Log().empty());
  EXPECT_TRUE(peers.Reports().empty());
}

// Every failure of the upload comes back from the storage SDK as a text,
// which becomes the link; a failing defect service changes nothing.
TEST_F(Reporter, StorageAndServiceFailures) {
  const std::string dump = peers.WriteDump("dump");

  peers.storage.Rule("upload", R"("action":"status","status":403,"body":"111")");
  Run(dump + "|alice|s1");
  ASSERT_TRUE(peers.WaitForReports(1));
  const std::string refused = Arg0Of(peers.Reports()[0]);
  EXPECT_EQ(refused.find(R"("fileLink":"http)"), std::string::npos) << refused;
  EXPECT_NE(refused.find(R"("pin":"alice","sid":"s1"})"), std::string::npos) << refused;
  EXPECT_EQ(ErrorsOf(peers.Reports()[0]), "[]");

  // A transport failure is the storage SDK's error text too, and reported.
  peers.storage.Reset();
  peers.storage.Rule("upload", R"("action":"drop","after_bytes":0)");
  Run(dump + "|alice|s1");
  ASSERT_TRUE(peers.WaitForReports(2));
  EXPECT_NE(Arg0Of(peers.Reports()[1]).find(R"("fileLink":"http err,code:12030")"), std::string::npos);

  peers.storage.Reset();
  peers.DefectMode("fault");
  Run(dump + "|alice|s1");
  ASSERT_TRUE(peers.WaitForReports(3));
  EXPECT_EQ(ErrorsOf(peers.Reports()[2]), "[]");

  // A service that never answers: the reporter gives up after its time-out.
  peers.DefectMode("stall");
  const auto start = std::chrono::steady_clock::now();
  Run(dump + "|alice|s1");
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(25));
  EXPECT_EQ(peers.Reports().size(), 4u);
}

// Whatever path the command line names, only a dump the client wrote into
// its own dump folder is read: a secret file, a link, a look-alike elsewhere
// or a pipe (which would hang a reader) sends nothing and ends at once.
TEST_F(Reporter, OnlyTheClientsOwnDumpsAreSent) {
  namespace fs = std::filesystem;
  const std::string folder = peers.DumpFolder(), name = ReporterPeers::kDumpName;
  fs::create_directory(peers.dir.file("elsewhere"));
  testsupport::WriteFile(peers.dir.file("elsewhere/" + name), "dump");
  testsupport::WriteFile(folder + "/crash.dmp", "dump");
  fs::create_symlink("/etc/passwd", folder + "/4.5.13240-20261218-061502-1-1.dmp");
  fs::create_directory(folder + "/4.5.13240-20261218-061502-2-2.dmp");
  ASSERT_EQ(mkfifo((folder + "/4.5.13240-20261218-061502-3-3.dmp").c_str(), 0600), 0);
  const std::string cases[] = {
      "/etc/passwd",
      peers.dir.file("elsewhere/" + name),
      folder + "/crash.dmp",
      folder + "/4.5.13240-20261218-061502-1-1.dmp",
      folder + "/4.5.13240-20261218-061502-2-2.dmp",
      folder + "/../elsewhere/" + name,
      folder + "/4.5.13240-20261218-061502-3-3.dmp",
  };
  for (const std::string& path : cases) {
    const auto start = std::chrono::steady_clock::now();
    Run(path + "|alice|s1");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << path;
    EXPECT_TRUE(peers.storage.Log().empty()) << path;
  }
  // The right dump, but in a folder others may enter, is no longer the client's.
  const std::string dump = peers.WriteDump("dump");
  fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  Run(dump + "|alice|s1");
  EXPECT_TRUE(peers.storage.Log().empty());
  EXPECT_TRUE(peers.Reports().empty());
  fs::permissions(folder, fs::perms::owner_all);
  Run(dump + "|alice|s1");
  EXPECT_TRUE(peers.WaitForReports(1));
}

}  // namespace
