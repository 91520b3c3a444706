// No acknowledged customer message is lost: a receiving client is killed
// (SIGKILL) at a random point of a burst, twenty times; after each kill every
// message the server saw acknowledged is in the store exactly once.
#include <signal.h>

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <random>
#include <thread>

#include "ChatPeer.h"
#include "HttpPeer.h"
#include "LocalDbTestSupport.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "localdb/ChatRecord.h"
#include "model/ChatMsgRecord.h"

namespace {

// A round starts a receiver process, waits until it takes messages, sends it a burst and kills it,
// then compares two records: the confirms the server holds and the rows read here from the
// receiver's store. Both peers outlive the rounds, so message ids, customer names and texts carry
// the round number to keep the rounds apart.
const std::string kAddress = "127.0.0.37";
const char kAccount[] = "waiter001";
const char kPassword[] = "kill pass";

class KillRounds : public localdbtest::UserDbTest {
 protected:
  // The texts stored for the round's customer, and how often each.
  static std::map<std::string, int> Stored(int round) {
    std::vector<CChatMsgRecord> records;
    // An ASSERT cannot stand here because the function returns a value; a failed read is reported
    // and the comparison goes on.
    EXPECT_EQ(LocalDAL::CChatRecord::GetNoReadMessage("buyer" + std::to_string(round), &records), 0);
    std::map<std::string, int> texts;
    for (CChatMsgRecord& record : records) {
      // A record without elements counts under the empty text, so it is neither skipped nor
      // dereferenced.
      ++texts[record.elements.empty() ? "" : record.elements[0]->content];
      // The elements are plain pointers and are released by hand, after the text was copied into
      // the map.
      DeleteElements(record);
    }
    return texts;
  }
};

TEST_F(KillRounds, AcknowledgedMessagesSurviveAKill) {
  testsupport::TempDir dir;
  nettest::PointSettingsAt(dir, kAddress, kAddress, "127.0.0.39");
  testsupport::ChildProcess chat, http;
  ASSERT_TRUE(testsupport::StartPeer(chat, "chat_server", kAddress, nettest::kPlainPort,
                                     {"--control-port", std::to_string(nettest::kControlPort), "--lifetime", "280",
                                      "--account", std::string(kAccount) + ":" + kPassword}));
  ASSERT_TRUE(nettest::StartHttpRole(http, kAddress, {"--hosts", "127.0.0.39"}));
  // The receiver stores under its account's folder once logged in; this
  // process reads the same.
  SetUserFolderName(Utf8ToWide(kAccount));
  const std::map<std::string, std::string> env = {{"VANTREL_SETTINGS", dir.file("Vantrel.settings")},
                                                  {"XDG_RUNTIME_DIR", dir.path()}};
  // The fixed seed repeats the same delays on every run; where a kill lands in the burst still
  // depends on scheduling.
  std::mt19937 random(45);
  const auto start = std::chrono::steady_clock::now();
  int acknowledgedInAll = 0;
  for (int round = 0; round < 20; ++round) {
    const std::string ready = dir.file("ready");
    // The killed receiver of the previous round left its file behind; without the removal the wait
    // below would end before the new receiver is ready.
    std::remove(ready.c_str());
    testsupport::ChildProcess receiver;
    ASSERT_TRUE(receiver.Start({testsupport::BinDir() + "/datacenter_helper_receiver", kAccount, kPassword, kAccount,
                                ready},
                               env, dir.file("receiver.out")));
    ASSERT_TRUE(nettest::WaitUntil([&] { return testsupport::ReadFile(ready) == "ready"; }, std::chrono::seconds(30)))
        << "round " << round;
    // The session takes messages once a first one came back acknowledged.
    const std::string probe = "p" + std::to_string(round);
    // The probe has its own sender and id, such as p3, so it stays out of the texts and confirms
    // checked for round 3.
    nettest::Control(kAddress, R"({"cmd":"customer","msg_id":")" + probe + R"(","from":"probe","text":"probe"})");
    ASSERT_TRUE(nettest::WaitUntil(
        [&] {
          return nettest::Control(kAddress, R"({"cmd":"state","lines":false})")["confirms"][probe].asInt() == 1;
        },
        std::chrono::seconds(30)))
        << "round " << round;
    const std::string id = "r" + std::to_string(round);
    // A second thread makes the request, so this one can kill the receiver without waiting for it
    // to return. In round 3, message 17 is confirmed as r3-17 and stored as "kill 3-17".
    std::thread burst([&] {
      nettest::Control(kAddress, R"({"cmd":"customer","msg_id":")" + id + R"(","count":300,"rate":1000,)" +
                                     R"("from":"buyer)" + std::to_string(round) + R"(","text":"kill )" +
                                     std::to_string(round) + R"(-{n}"})");
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(0, 300)(random)));
    // SIGKILL cannot be caught, so the receiver gets no chance to flush or close its store.
    kill(receiver.pid(), SIGKILL);
    receiver.Wait(std::chrono::seconds(10));
    // The thread uses id and round by reference and must end before they go; joining first also
    // puts the whole request before the reading of the confirms.
    burst.join();

    const Json::Value confirms = nettest::Control(kAddress, R"({"cmd":"state","lines":false})")["confirms"];
    const std::map<std::string, int> stored = Stored(round);
    // Duplicates count as errors for unacknowledged messages too.
    for (const auto& [text, count] : stored) EXPECT_EQ(count, 1) << "stored twice: " << text;
    for (int n = 0; n < 300; ++n) {
      const std::string message = id + "-" + std::to_string(n);
      // An unacknowledged message may be stored or not. A missing confirm reads as null and so as
      // 0.
      if (confirms[message].asInt() == 0) continue;
      ++acknowledgedInAll;
      EXPECT_EQ(stored.count("kill " + std::to_string(round) + "-" + std::to_string(n)), 1u)
          << "acknowledged but lost: " << message;
    }
  }
  std::cout << acknowledgedInAll << " messages acknowledged over 20 kills in "
            << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start).count()
            << " s\n";
  // A kill after 0 ms may leave a round with nothing acknowledged, so only the sum is required to
  // be positive; with a sum of zero the loss check would have tested nothing.
  EXPECT_GT(acknowledgedInAll, 0);
}

}  // namespace
