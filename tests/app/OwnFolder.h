// Runs a test in a copy of its test program placed in a fresh folder, so that
// the executable's folder (CommonConfig.ini, the "log" folder, updater.exe)
// belongs to that test alone.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestSupport.h"

namespace owntest {

// Inside the copy: the copy's folder, with a trailing "/".
inline std::string OwnFolder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path().string() + "/";
}

// True inside the copy: the test body goes on there. In the original, runs
// the current test in a fresh copy with `env` added, expects it to exit with
// `expectedStatus` and returns false.
inline bool InOwnFolder(const std::map<std::string, std::string>& env = {}, int expectedStatus = 0) {
  if (getenv("VANTREL_TEST_COPY")) return true;
  namespace fs = std::filesystem;
  testsupport::TempDir dir;
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const fs::path copy = fs::path(dir.path()) / self.filename();
  fs::copy_file(self, copy);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::map<std::string, std::string> childEnv = env;
  childEnv["VANTREL_TEST_COPY"] = "1";
  // Whatever the copy leaves in the temporary folder, even written by its
  // threads after its own clean-up, goes with its folder (unless the test
  // names a temporary folder of its own).
  childEnv.emplace("TMPDIR", dir.path());
  testsupport::ChildProcess child;
  EXPECT_TRUE(child.Start(
      {copy.string(), std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name()}, childEnv));
  const int status = child.Wait(std::chrono::seconds(60));
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == expectedStatus) << "status " << status;
  return false;
}

}  // namespace owntest
