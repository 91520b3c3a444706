// 200,000 server-family lines of realistic sizes pushed by the chat-server
// role (127.0.0.14) over loopback: through the plain transport and the
// receive line queue to a counting target, against a plain socket reader
// that only splits lines. Each round times both, in alternating order so
// that a change of machine load hits both alike.
//
// Counters (medians over the rounds, so one disturbed round moves nothing):
//   reader_lines_per_s, transport_lines_per_s
//   ratio          transport time over reader time, wall clock (goal below 2)
//   cpu_ratio      the same with the CPU time this process spent
//   best_ratio     the fastest transport round against the fastest reader
//                  round: what is left when the machine's load is not
//   reader_busy    reader CPU over reader wall time: well below 1 means the
//                  reader waited for the peer, which then sets the pace
// Memory, from the end of the first round to the end of the last:
//   rss_growth_MiB, heap_growth_MiB (bytes the program holds from malloc),
//   quiet_rss_growth_MiB (after a quiet second and a half, when the queue
//   has given back what a burst made it take), trimmed_rss_growth_MiB (then
//   after malloc_trim: growth the allocator kept without need disappears
//   there). Each round is also printed on stderr.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <wininet.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <thread>

#include "ChatPeer.h"
#include "net/LineQueue.h"
#include "net/NetworkMgmt.h"

namespace {

const std::string kServer = "127.0.0.14";
constexpr int kLines = 200000;
constexpr int kRounds = 9;

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration elapsed) { return std::chrono::duration<double>(elapsed).count(); }

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double RssMiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return double(std::stol(line.substr(6))) / 1024.0;
  return 0;
}

double HeapMiB() {
  struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

struct Timing {
  double wall = 0;
  double cpu = 0;
};

// Times `run` from the start of the push until `done` returns; `done` waits.
template <typename Done>
Timing TimePush(Done done) {
  Timing timing;
  double cpu = CpuSeconds();
  auto start = Clock::now();
  std::thread pusher([] { nettest::Control(kServer, R"({"cmd":"bulk","count":200000})"); });
  bool ok = done();
  timing.wall = Seconds(Clock::now() - start);
  timing.cpu = CpuSeconds() - cpu;
  pusher.join();
  if (!ok) timing.wall = 0;
  return timing;
}

// Connects, sends a verification line, waits for the answer, then counts
// the pushed lines.
Timing PlainReader() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(nettest::kPlainPort);
  inet_pton(AF_INET, kServer.c_str(), &to.sin_addr);
  timeval limit{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof(limit));
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof(to)) != 0) {
    ::close(fd);
    return {};
  }
  std::string hello = "{\"type\":\"reconnect\"}\n";
  ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
  char buffer[3072];
  std::string pending;
  long lines = 0;
  while (lines < 1) {
    ssize_t count = recv(fd, buffer, sizeof(buffer), 0);
    if (count <= 0) break;
    lines += std::count(buffer, buffer + count, '\n');
  }
  Timing timing = TimePush([&] {
    while (lines < kLines + 1) {
      ssize_t count = recv(fd, buffer, sizeof(buffer), 0);
      if (count <= 0) return false;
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
    return true;
  });
  ::close(fd);
  return timing;
}

// The receive path of the client: transport, session, receive queue.
class QueueingObserver : public nettest::Recorder {
 public:
  explicit QueueingObserver(CLineQueue* queue) : queue_(queue) {}
  void PushRecvLine(const std::string& line) override { queue_->PushQuietly(line); }
  void FlushRecvLines() override { queue_->WakeWorker(); }

 private:
  CLineQueue* queue_;
};

// Counts lines and wakes the timing thread once `target` have arrived.
class Counter {
 public:
  void Reset() {
    std::lock_guard<std::mutex> guard(lock_);
    lines_ = 0;
    target_ = -1;
  }
  void Add() {
    if (++lines_ == target_) {
      std::lock_guard<std::mutex> guard(lock_);
      cv_.notify_all();
    }
  }
  bool WaitFor(long target, std::chrono::seconds timeout) {
    std::unique_lock<std::mutex> guard(lock_);
    target_ = target;
    return cv_.wait_for(guard, timeout, [&] { return lines_.load() >= target; });
  }

 private:
  std::atomic<long> lines_{0};
  std::atomic<long> target_{-1};
  std::mutex lock_;
  std::condition_variable cv_;
};

// Like the client's receive queue, one queue serves every connection.
struct Receiver {
  Counter counter;
  CLineQueue queue{[this](const std::string& line) {
    benchmark::DoNotOptimize(line.data());
    counter.Add();
  }};
};

Timing Transport(Receiver& receiver) {
  Counter& counter = receiver.counter;
  counter.Reset();
  QueueingObserver observer(&receiver.queue);
  CNetworkMgmt session(&observer);
  session.Connection()->SetHostList({kServer});
  CLoginSuccessInfo login;
  login.pin = "waiter001";
  session.Connection()->StartConnect(login);
  if (!counter.WaitFor(1, std::chrono::seconds(20))) return {};
  return TimePush([&] { return counter.WaitFor(kLines + 1, std::chrono::seconds(120)); });
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void BM_ReceiveLines(benchmark::State& state) {
  testsupport::ChildProcess server;
  if (!nettest::StartChatServer(server, kServer, nullptr)) {
    state.SkipWithError("chat-server role did not start");
    return;
  }
  platform::SetConnectedStateOverride(1);
  Receiver receiver;
  receiver.queue.Start();
  std::vector<double> readerRate, transportRate, ratio, cpuRatio, busy;
  double rss0 = 0, heap0 = 0, rss = 0, heap = 0;
  int round = 0;
  for (auto _ : state) {
    Timing reader, transport;
    if (round % 2 == 0) {
      reader = PlainReader();
      transport = Transport(receiver);
    } else {
      transport = Transport(receiver);
      reader = PlainReader();
    }
    if (reader.wall <= 0 || transport.wall <= 0) {
      state.SkipWithError("a round did not receive every line");
      return;
    }
    readerRate.push_back(kLines / reader.wall);
    transportRate.push_back(kLines / transport.wall);
    ratio.push_back(transport.wall / reader.wall);
    cpuRatio.push_back(transport.cpu / reader.cpu);
    busy.push_back(reader.cpu / reader.wall);
    rss = RssMiB();
    heap = HeapMiB();
    if (round == 0) rss0 = rss, heap0 = heap;
    std::fprintf(stderr,
                 "round %d: reader %.0fk/s, transport %.0fk/s, ratio %.2f, cpu ratio %.2f, "
                 "RSS %.1f MiB, heap %.1f MiB\n",
                 round + 1, readerRate.back() / 1e3, transportRate.back() / 1e3, ratio.back(), cpuRatio.back(),
                 rss, heap);
    ++round;
  }
  // What a burst left in the queue goes back once it has been quiet.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  double quiet = RssMiB();
  malloc_trim(0);
  double trimmed = RssMiB();
  state.counters["reader_lines_per_s"] = Median(readerRate);
  state.counters["transport_lines_per_s"] = Median(transportRate);
  state.counters["ratio"] = Median(ratio);
  state.counters["best_ratio"] = *std::max_element(readerRate.begin(), readerRate.end()) /
                                 *std::max_element(transportRate.begin(), transportRate.end());
  state.counters["cpu_ratio"] = Median(cpuRatio);
  state.counters["reader_busy"] = Median(busy);
  state.counters["rss_growth_MiB"] = rss - rss0;
  state.counters["heap_growth_MiB"] = heap - heap0;
  state.counters["quiet_rss_growth_MiB"] = quiet - rss0;
  state.counters["trimmed_rss_growth_MiB"] = trimmed - rss0;
}
BENCHMARK(BM_ReceiveLines)->Iterations(kRounds)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
