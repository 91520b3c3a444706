// 200,000 server-family lines of realistic sizes pushed by the chat-server
// role (127.0.0.14) over loopback: through the plain transport and the
// receive line queue to a counting target, against a plain socket reader
// that only splits lines, in the same iteration. Counters: lines per second
// of each, the transport's time over the reader's ("ratio", goal below 2)
// and the growth of the resident memory after the first round, at its peak
// and at the end ("peak_rss_growth_MiB", "rss_growth_MiB").
#include <benchmark/benchmark.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "ChatPeer.h"
#include "net/LineQueue.h"
#include "net/NetworkMgmt.h"

namespace {

const std::string kServer = "127.0.0.14";
constexpr int kLines = 200000;

long StatusKiB(const char* key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0) return std::stol(line.substr(std::strlen(key)));
  return 0;
}

void Bulk() { nettest::Control(kServer, R"({"cmd":"bulk","count":200000})"); }

// Connects, sends a verification line, then counts lines until `kLines`
// pushed ones and the answer have arrived.
double PlainReader() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(nettest::kPlainPort);
  inet_pton(AF_INET, kServer.c_str(), &to.sin_addr);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) return 0;
  std::string hello = "{\"type\":\"reconnect\"}\n";
  ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
  char buffer[3072];
  std::string pending;
  long lines = 0;
  // Wait for the answer before timing, as the transport's run does.
  while (lines < 1) {
    ssize_t count = recv(fd, buffer, sizeof(buffer), 0);
    if (count <= 0) break;
    lines += std::count(buffer, buffer + count, '\n');
  }
  auto start = std::chrono::steady_clock::now();
  std::thread pusher(Bulk);
  while (lines < kLines + 1) {
    ssize_t count = recv(fd, buffer, sizeof(buffer), 0);
    if (count <= 0) break;
    const char* begin = buffer;
    const char* end = buffer + count;
    while (const char* newline = static_cast<const char*>(memchr(begin, '\n', size_t(end - begin)))) {
      pending.append(begin, newline);
      benchmark::DoNotOptimize(pending.data());
      pending.clear();
      ++lines;
      begin = newline + 1;
    }
    pending.append(begin, end);
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  pusher.join();
  ::close(fd);
  return seconds;
}

// The receive path of the client: transport, session, receive queue.
class QueueingObserver : public nettest::Recorder {
 public:
  explicit QueueingObserver(CLineQueue* queue) : queue_(queue) {}
  void PushRecvLine(const std::string& line) override { queue_->Push(line); }

 private:
  CLineQueue* queue_;
};

double Transport() {
  std::atomic<long> lines{0};
  CLineQueue queue([&lines](const std::string& line) {
    benchmark::DoNotOptimize(line.data());
    lines.fetch_add(1, std::memory_order_relaxed);
  });
  queue.Start();
  QueueingObserver observer(&queue);
  CNetworkMgmt session(&observer);
  session.Connection()->SetHostList({kServer});
  CLoginSuccessInfo login;
  login.pin = "waiter001";
  session.Connection()->StartConnect(login);
  if (!nettest::WaitUntil([&] { return lines.load() >= 1; })) return 0;
  auto start = std::chrono::steady_clock::now();
  std::thread pusher(Bulk);
  nettest::WaitUntil([&] { return lines.load() >= kLines + 1; }, std::chrono::seconds(120));
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  pusher.join();
  return seconds;
}

void BM_ReceiveLines(benchmark::State& state) {
  testsupport::ChildProcess server;
  if (!nettest::StartChatServer(server, kServer, nullptr)) {
    state.SkipWithError("chat-server role did not start");
    return;
  }
  platform::SetConnectedStateOverride(1);
  long peakBefore = 0, rssBefore = 0;
  double reader = 0, transport = 0;
  for (auto _ : state) {
    reader += PlainReader();
    transport += Transport();
    if (rssBefore == 0) {  // after the first warm round
      peakBefore = StatusKiB("VmHWM:");
      rssBefore = StatusKiB("VmRSS:");
    }
  }
  double rounds = double(state.iterations());
  state.counters["reader_lines_per_s"] = kLines * rounds / reader;
  state.counters["transport_lines_per_s"] = kLines * rounds / transport;
  state.counters["ratio"] = transport / reader;
  state.counters["peak_rss_growth_MiB"] = double(StatusKiB("VmHWM:") - peakBefore) / 1024.0;
  state.counters["rss_growth_MiB"] = double(StatusKiB("VmRSS:") - rssBefore) / 1024.0;
}
BENCHMARK(BM_ReceiveLines)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
