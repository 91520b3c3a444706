// The automatic-login password travels on the command line, which every
// local user reads in /proc: the client takes it out of sight first thing.
#include <chrono>
#include <iostream>

#include <gtest/gtest.h>

#include "tests/client/ClientInstall.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(SecretArguments, TheLoginPasswordLeavesTheVisibleCommandLineAtOnce) {
  clienttest::ClientInstall install("127.0.21.8");
  ASSERT_TRUE(install.ok());
  const std::string secret = clienttest::EncryptAsTheOtherProgram("Pass-Word 9");
  ASSERT_FALSE(secret.empty());
  testsupport::ChildProcess client;
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(install.Start(client, {"login?param=waiter01&" + secret}, {{"VANTREL_HEADLESS", "1"}}));
  const testsupport::ArgumentExposure exposure = testsupport::WatchArgument(
      client.pid(), install.file("Vantrel"), secret, started, std::chrono::seconds(clienttest::kStartSeconds),
      std::chrono::seconds(1));
  const std::string line = testsupport::ReadFile("/proc/" + std::to_string(client.pid()) + "/cmdline");
  client.Stop();
  std::cout << "password visible for " << exposure.windowMs << " ms after the start, shown from " << exposure.shownMs << " ms ("
            << exposure.reads
            << " reads, seen: " << exposure.seen << ")\n";
  ASSERT_TRUE(exposure.gone) << "the password stayed on the command line";
  EXPECT_FALSE(exposure.reappeared);
  // What stays readable: the account, not the password.
  EXPECT_EQ(line.find(secret), std::string::npos);
  EXPECT_NE(line.find("login?param=waiter01&"), std::string::npos);
  EXPECT_LT(exposure.windowMs, 5000.0);
}

}  // namespace
