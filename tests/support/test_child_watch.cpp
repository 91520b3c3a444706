// A test program that dies (killed, halted by a sanitizer, timed out by
// ctest) takes the children it started with it.
#include <signal.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "TestSupport.h"

namespace {

// Gone, or a zombie nobody reaps yet: either way no longer running.
bool Ended(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

TEST(ChildWatch, AKilledTestProgramTakesItsChildrenWithIt) {
  testsupport::TempDir dir;
  const std::string output = dir.file("output");
  testsupport::ChildProcess program;
  ASSERT_TRUE(program.Start({testsupport::BinDir() + "/support_helper_child_watch"}, {}, output));
  int child = 0;
  ASSERT_TRUE(WaitUntil([&] { return (child = std::atoi(testsupport::ReadFile(output).c_str())) > 0; },
                        std::chrono::seconds(30)));
  EXPECT_FALSE(Ended(child));
  kill(program.pid(), SIGKILL);
  program.Wait(std::chrono::seconds(10));
  EXPECT_TRUE(WaitUntil([&] { return Ended(child); }, std::chrono::seconds(15))) << "child " << child << " outlived it";
  if (!Ended(child)) kill(child, SIGKILL);
}

}  // namespace
