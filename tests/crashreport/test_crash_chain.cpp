// The whole road of a crash: the client's crash filter writes the dump and
// starts the real Mireth beside it, which stores the dump and files the
// report.
#include <gtest/gtest.h>

#include <filesystem>

#include "ReporterPeers.h"

namespace fs = std::filesystem;

namespace {

TEST(CrashChain, ACrashingClientsDumpReachesStorageAndTheDefectService) {
  ReporterPeers peers;
  ASSERT_TRUE(peers.Start("127.0.0.142", "127.0.0.143"));
  fs::create_directory(peers.dir.file("tmp"));
  std::map<std::string, std::string> env = peers.Environment();
  env["TMPDIR"] = peers.dir.file("tmp");
  // The sanitizer must leave the fault to the program's own filter.
  env["ASAN_OPTIONS"] = "handle_segv=0:handle_abort=0:allow_user_segv_handler=1";
  env["UBSAN_OPTIONS"] = "handle_segv=0:handle_abort=0";
  testsupport::ChildProcess client;
  ASSERT_TRUE(client.Start({testsupport::BinDir() + "/app_helper_crash", "login"}, env, peers.dir.file("client")));
  client.Wait(std::chrono::seconds(30));

  ASSERT_TRUE(peers.WaitForReports(1)) << testsupport::ReadFile(peers.dir.file("client"));
  std::vector<fs::path> dumps;
  for (const auto& entry : fs::directory_iterator(peers.dir.file("tmp/Vantrel"))) dumps.push_back(entry.path());
  ASSERT_EQ(dumps.size(), 1u);
  const std::string link = peers.StoredLink();
  ASSERT_FALSE(link.empty());
  EXPECT_EQ(peers.Download(link), testsupport::ReadFile(dumps[0].string()));
  const std::string record = peers.Reports()[0];
  EXPECT_EQ(ErrorsOf(record), "[]");
  EXPECT_EQ(Arg0Of(record), ReporterPeers::ExpectedReport(link, "shop-waiter@中", "sid 42"));
}

}  // namespace
