// The soak run of scripts/soak-net: one logged-in session against the
// chat-server and chat_http roles on 127.0.0.30, heartbeats at their real
// period, customer messages pushed at a steady rate. At the end every message
// must have reached the listener exactly once and been acknowledged exactly
// once, and the resident memory must have stayed flat once warmed up.
//
// helper_soak [seconds] [messages per second]; prints the RSS samples and a
// verdict, exits 0 when the run passed.
#include <unistd.h>
#include <wininet.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ChatPeer.h"
#include "HttpPeer.h"
#include "app/BuildSettings.h"
#include "net/DataLisener.h"
#include "model/ChatMessages.h"
#include "model/NoticeFactory.h"
#include "net/NetLayerInterface.h"

namespace {

const std::string kAddress = "127.0.0.30";
const char kAccount[] = "waiter001";
const char kPassword[] = "soak pass";
const char kPrefix[] = "soak message ";

class Counter : public IDataLisener {
 public:
  void OnData(CNetNotice& notice) override {
    if (notice.kind == DT_CONNECT_STATUS) {
      if (auto* status = dynamic_cast<CErrData*>(notice.payload)) connectCode = status->code, connected = true;
      return;
    }
    if (notice.kind == DT_PRESENCE_WAITER_USER_MSG) ++presenceNotices;
    auto* chat = dynamic_cast<CChat_Msg*>(notice.payload);
    if (notice.kind != DT_SEND_WEB_MSG || !chat) return;
    const std::string& text = chat->json.D;
    if (text.compare(0, sizeof(kPrefix) - 1, kPrefix) != 0) return;
    // "<second>-<n>"
    const char* number = text.c_str() + sizeof(kPrefix) - 1;
    const char* dash = std::strchr(number, '-');
    if (!dash) return;
    const size_t index = size_t(std::atoi(number)) * size_t(rate) + size_t(std::atoi(dash + 1));
    std::lock_guard<std::mutex> guard(lock);
    if (index >= seen.size()) return;
    if (seen[index]++ == 0) ++delivered;
  }
  void OnGroupData(CNetNotice&) override {}

  std::mutex lock;
  // Deliveries per message, sized before the run so that the count itself
  // takes no memory while RSS is measured.
  std::vector<int> seen;
  int rate = 1;
  std::atomic<size_t> delivered{0};
  std::atomic<bool> connected{false};
  std::atomic<int> connectCode{1};
  std::atomic<int> presenceNotices{0};
};

long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.compare(0, 6, "VmRSS:") == 0) return std::atol(line.c_str() + 6);
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 180;
  const int rate = argc > 2 ? std::atoi(argv[2]) : 50;
  const int total = seconds * rate;

  testsupport::TempDir dir;
  nettest::PointSettingsAt(dir, kAddress, kAddress, "127.0.0.31");
  testsupport::WriteFile(dir.file("Vantrel.settings"),
                         testsupport::ReadFile(dir.file("Vantrel.settings")) + "StatisticsHost=" + kAddress + "\n");
  BuildSettings::Reload();
  setenv("VANTREL_DOCUMENTS", dir.path().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);  // the network check's mutex stays ours
  testsupport::ChildProcess chat, http;
  if (!testsupport::StartPeer(chat, "chat_server", kAddress, nettest::kPlainPort,
                              {"--control-port", std::to_string(nettest::kControlPort), "--lifetime",
                               std::to_string(seconds + 300), "--account", std::string(kAccount) + ":" + kPassword}) ||
      !testsupport::StartPeer(http, "chat_http", kAddress, 80, {"--lifetime", std::to_string(seconds + 300),
                                                               "--hosts", "127.0.0.31"})) {
    std::fprintf(stderr, "could not start the roles on %s\n", kAddress.c_str());
    return 2;
  }
  platform::SetConnectedStateOverride(1);

  static Counter& counter = *new Counter;  // the layer calls it until exit
  counter.seen.assign(size_t(total), 0);
  counter.rate = rate;
  CNetLayerInterface& layer = CNetLayerInterface::Instance();
  layer.listener = &counter;
  layer.currentHost = BuildSettings::DefaultChatHost();
  CloseHandle(reinterpret_cast<HANDLE>(layer.Login(kAccount, kPassword, 1, "4.5.13240", true, false)));
  if (!nettest::WaitUntil([&] { return counter.connected.load(); }, std::chrono::seconds(30)) ||
      counter.connectCode != 0) {
    std::fprintf(stderr, "login failed\n");
    return 1;
  }

  std::printf("soak: %d s, %d customer messages a second, %d in all\n", seconds, rate, total);
  std::fflush(stdout);
  // One batch a second, each paced by the role over that second.
  const auto start = std::chrono::steady_clock::now();
  std::vector<long> samples;
  for (int second = 0; second < seconds; ++second) {
    nettest::Control(kAddress, R"({"cmd":"customer","msg_id":"s)" + std::to_string(second) + R"(","count":)" +
                                   std::to_string(rate) + R"(,"rate":)" + std::to_string(rate * 1.05) +
                                   R"(,"text":"soak message )" + std::to_string(second) + R"(-{n}"})");
    std::this_thread::sleep_until(start + std::chrono::seconds(second + 1));
    if ((second + 1) % 10 == 0) {
      samples.push_back(ResidentKiB());
      std::printf("t=%4ds rss=%6ld KiB delivered=%zu\n", second + 1, samples.back(), counter.delivered.load());
      std::fflush(stdout);
    }
  }
  nettest::WaitUntil([&] { return counter.delivered >= size_t(total); }, std::chrono::seconds(60));

  int missing = 0, duplicated = 0;
  {
    std::lock_guard<std::mutex> guard(counter.lock);
    for (int count : counter.seen) {
      missing += count == 0;
      duplicated += count > 1;
    }
  }
  const Json::Value state = nettest::Control(kAddress, R"({"cmd":"state","lines":false})");
  int unconfirmed = 0, confirmedTwice = 0;
  for (const std::string& id : state["confirms"].getMemberNames()) {
    const int count = state["confirms"][id].asInt();
    unconfirmed += count == 0;
    confirmedTwice += count > 1;
  }
  const int heartbeats = state["counts"]["client_heartbeat"].asInt();
  const int presences = state["counts"]["presence"].asInt();

  // Flat: after warming up (the first third), at most 1 MiB or 3 % more.
  const long warm = samples.empty() ? 0 : samples[samples.size() / 3];
  const long last = samples.empty() ? 0 : samples.back();
  const long allowed = std::max(1024L, warm * 3 / 100);
  const bool flat = last - warm <= allowed;
  std::printf("delivered %d of %d: missing %d, duplicated %d; acknowledged: %d never, %d more than once\n",
              total - missing, total, missing, duplicated, unconfirmed, confirmedTwice);
  std::printf("heartbeats %d, presence %d; server checks: %u; own presence reported lost: %d times\n",
              heartbeats, presences, state["checks"].size(), counter.presenceNotices.load());
  std::printf("rss after warm-up %ld KiB, at the end %ld KiB (%+ld KiB, allowed %ld): %s\n", warm, last,
              last - warm, allowed, flat ? "flat" : "GROWING");
  const bool passed = missing == 0 && duplicated == 0 && unconfirmed == 0 && confirmedTwice == 0 &&
                      state["checks"].size() == 0 && counter.presenceNotices == 0 &&
                      heartbeats >= seconds / 30 - 1 && flat;
  std::printf("%s\n", passed ? "PASSED" : "FAILED");
  std::fflush(stdout);
  chat.Stop();
  http.Stop();
  // The session's threads never end: leave without running static
  // destructors, and so without the folder's own clean-up.
  std::error_code ignored;
  std::filesystem::remove_all(dir.path(), ignored);
  _exit(passed ? 0 : 1);
}
