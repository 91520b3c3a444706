// The command line: the automatic-login form (a password encrypted by the
// other program, here by the openssl command), the setup events received by
// the statistics role of tests/peers on 127.0.21.1, and everything else.
#include <cstdlib>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <json/json.h>

#include "app/BuildSettings.h"
#include "app/StringConvert.h"
#include "client/Startup.h"
#include "tests/client/ClientInstall.h"
#include "tests/support/TestSupport.h"

namespace {

constexpr char kAddress[] = "127.0.21.1";

class CommandLine : public ::testing::Test {
 protected:
  // The variables must be set before Reload, which then picks up the settings file naming the
  // statistics host. Environment and settings belong to the whole process, so this runs once for
  // the suite.
  static void SetUpTestSuite() {
    dir = new testsupport::TempDir;
    testsupport::WriteFile(dir->file("Vantrel.settings"), std::string("StatisticsHost=") + kAddress + "\n");
    setenv("VANTREL_SETTINGS", dir->file("Vantrel.settings").c_str(), 1);
    setenv("VANTREL_DOCUMENTS", dir->path().c_str(), 1);
    BuildSettings::Reload();
  }
  static void TearDownTestSuite() {
    delete dir;
    dir = nullptr;
  }

  struct Parsed {
    bool handled;
    std::wstring account, password;
  };
  // ParseCommandLine takes the password before the account, both as outputs; naming them in Parsed
  // keeps the tests from swapping them.
  static Parsed Parse(const std::string& line) {
    Parsed parsed{};
    parsed.handled = ParseCommandLine(parsed.password, line.c_str(), parsed.account);
    return parsed;
  }

  static testsupport::TempDir* dir;
};
testsupport::TempDir* CommandLine::dir = nullptr;

TEST_F(CommandLine, TheLoginFormFillsTheWindowAndEverythingElseStartsPlainly) {
  // The plain text holds a space and an '&' on purpose. Base64 has neither, so the '&' after the
  // account remains the only separator in the line.
  const std::string secret = clienttest::EncryptAsTheOtherProgram("Secret-1 &x");
  std::string gbkAccount;
  WideToAnsi(L"客服一号", gbkAccount);
  // The form must begin at the first character, in lower case, and have the '&': without it even
  // the account stays empty. An empty account or an empty password is accepted by itself. The
  // point lines here carry kinds that match no setup event, "Install" differing only in its
  // capital.
  struct Case {
    std::string line;
    std::wstring account, password;
  } cases[] = {
      {"login?param=waiter01&" + secret, L"waiter01", L"Secret-1 &x"},
      {"login?param=" + gbkAccount + "&" + secret, L"客服一号", L"Secret-1 &x"},
      {"login?param=waiter01&", L"waiter01", L""},
      {"login?param=&" + secret, L"", L"Secret-1 &x"},
      {"login?param=waiter01", L"", L""},
      {" login?param=waiter01&" + secret, L"", L""},
      {"start login?param=waiter01&" + secret, L"", L""},
      {"LOGIN?PARAM=waiter01&" + secret, L"", L""},
      {"point?param=", L"", L""},
      {"point?param=installer", L"", L""},
      {"point?param=Install", L"", L""},
      {"", L"", L""},
      {"\xff\xfe\x01&&login?param=", L"", L""},
  };
  for (const Case& c : cases) {
    const Parsed parsed = Parse(c.line);
    EXPECT_FALSE(parsed.handled) << c.line;
    EXPECT_EQ(parsed.account, c.account) << c.line;
    EXPECT_EQ(parsed.password, c.password) << c.line;
  }
}

// The tails fail at different stages: "!!!!" is outside the Base64 alphabet, "QUJD" decodes to the
// three bytes "ABC", less than a cipher block, and the last one decodes to a full 16-byte block
// that was never encrypted with the key. The resulting password is left open, except that it may
// hold no null character.
TEST_F(CommandLine, APasswordThatDoesNotDecryptStillStartsWithTheAccount) {
  for (const char* tail : {"!!!!", "QUJD", "not base64 at all", "AAAAAAAAAAAAAAAAAAAAAA=="}) {
    const Parsed parsed = Parse(std::string("login?param=waiter01&") + tail);
    EXPECT_FALSE(parsed.handled);
    EXPECT_EQ(parsed.account, L"waiter01");
    EXPECT_EQ(parsed.password.find(L'\0'), std::wstring::npos) << tail;
  }
}

TEST_F(CommandLine, SetupEventsReachTheStatisticsServiceAndEndTheProgram) {
  testsupport::ChildProcess peer;
  const std::string record = dir->file("statistics.jsonl");
  ASSERT_TRUE(testsupport::StartPeer(peer, "statistics", kAddress, 80, {"--record", record, "--lifetime", "120"}));
  // True means the line was a setup event and the program should end instead of showing the login.
  for (const char* kind : {"install", "unstall", "update"}) EXPECT_TRUE(Parse(std::string("point?param=") + kind).handled);
  EXPECT_FALSE(Parse("point?param=remove").handled);

  // Read without waiting, so the test relies on each event being recorded by the time Parse
  // returns.
  std::istringstream lines(testsupport::ReadFile(record));
  std::string line, types;
  int count = 0;
  while (std::getline(lines, line)) {
    Json::Value entry;
    std::istringstream in(line);
    Json::CharReaderBuilder builder;
    std::string errors;
    ASSERT_TRUE(Json::parseFromStream(builder, in, &entry, &errors)) << line;
    EXPECT_TRUE(entry["ok"].asBool()) << line;
    // A missing member reads as null in jsoncpp, so a malformed record fails the comparisons
    // below.
    const Json::Value& setup = entry["client"]["installmsg"][0];
    EXPECT_EQ(setup["ver"].asString(), "4.5.13240");
    EXPECT_EQ(setup["dn"].asString(), "pc");
    types += setup["type"].asString() + " ";
    ++count;
  }
  // Three records for four calls: "remove" sent nothing. The joined types also prove the order,
  // install, unstall, update.
  EXPECT_EQ(count, 3);
  EXPECT_EQ(types, "in un up ");
}

}  // namespace
