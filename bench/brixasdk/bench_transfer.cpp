// Uploads and downloads through the SDK's exports against the storage peer on
// 127.0.0.6, timed against libcurl in this process making the same signed PUTs
// and the same GETs in the same run. Counters: sdk_s and curl_s (seconds),
// ratio = sdk / curl,
// and the SDK's growth of peak resident memory. Where the time goes besides
// the bytes: msgs, the progress messages a task sent (each a cross-thread
// SendMessageW that the transfer waits for); msgs_s, what as many
// bare SendMessageW round trips to the same window take in the same run;
// first_ms, from queueing the task to its first message (only the last file
// of an upload task reports, so there it is late).
#include <benchmark/benchmark.h>

#include <curl/curl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <initializer_list>

#include <condition_variable>
#include <map>
#include <mutex>

#include <unistd.h>
#include <windows.h>

#include "BrixaSDK.h"
#include "ProgressWindow.h"
#include "TestSupport.h"

namespace {

const char kAddr[] = "127.0.0.6";
const char kAccess[] = "0123456789abcdef0123456789abcdef01234567";
const char kSecret[] = "89abcdef0123456789abcdef0123456789abcdef";

// The progress window of the tests, as a chat window receives the SDK's
// progress. The bench keeps per task only the count, the last value, the time
// of the first message and whether the task has ended, so handling a message
// costs the same whether it is the first of the run or the hundred-thousandth.
class ProgressSink {
 public:
  ProgressSink() : window_(false) {
    window_.SetHook([this](const ProgressWindow::Message& message) { Record(message); });
  }

  int handle() const { return window_.handle(); }

  struct Task {
    long last = 0;
    long count = 0;
    bool ended = false;
    std::chrono::steady_clock::time_point first;  // of the first message
  };

  // Waits (at most `seconds`) for the task's 100, -1 or -2.
  Task WaitForTask(int taskId, int seconds) {
    std::unique_lock<std::mutex> guard(lock_);
    ended_.wait_for(guard, std::chrono::seconds(seconds), [&] { return tasks_[taskId].ended; });
    return tasks_[taskId];
  }

 private:
  void Record(const ProgressWindow::Message& message) {
    bool ended = message.value == 100 || message.value == -1 || message.value == -2;
    {
      std::lock_guard<std::mutex> guard(lock_);
      Task& task = tasks_[message.taskId];
      task.last = message.value;
      if (task.count++ == 0) task.first = std::chrono::steady_clock::now();
      task.ended = task.ended || ended;
    }
    if (ended) ended_.notify_all();
  }

  ProgressWindow window_;
  std::mutex lock_;
  std::condition_variable ended_;
  std::map<int, Task> tasks_;
};

struct Fixture {
  testsupport::ChildProcess peer;
  testsupport::TempDir dir;
  ProgressSink* window = nullptr;
  std::vector<std::string> small;  // 100 files of 1 MB
  std::string large;               // one of 200 MB
  int run = 0;

  Fixture() {
    if (!testsupport::StartPeer(peer, "storage", kAddr, 80, {"--key", std::string(kAccess) + ":" + kSecret}))
      throw std::runtime_error("storage peer did not start");
    window = new ProgressSink();
    std::string endpoint = std::string("http://") + kAddr + "/", access = kAccess, secret = kSecret,
                files = "files", images = "img";
    InitBrixa(&endpoint, &access, &secret, &files, &images);
    std::string block(1 << 20, 'x');
    for (int i = 0; i < 100; ++i) {
      small.push_back(dir.file("small" + std::to_string(i) + ".bin"));
      std::ofstream(small.back(), std::ios::binary).write(block.data(), block.size());
    }
    large = dir.file("large.bin");
    std::ofstream out(large, std::ios::binary);
    for (int i = 0; i < 200; ++i) out.write(block.data(), block.size());
  }
};

// Destroyed at exit, which stops the peer and removes the files; the window
// and its UI thread are left to the end of the process.
Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string Signature(const std::string& text) {
  unsigned char digest[20];
  unsigned length = 0;
  HMAC(EVP_sha1(), kSecret, sizeof kSecret - 1, reinterpret_cast<const unsigned char*>(text.data()), text.size(),
       digest, &length);
  char encoded[64];
  EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded), digest, length);
  return encoded;
}

// libcurl in this process as the baseline, one easy handle kept across the
// requests of a run (as one curl command line keeps its connection): no
// process start, no configuration file.
class Curl {
 public:
  Curl() : handle_(curl_easy_init()) {
    if (!handle_) throw std::runtime_error("curl_easy_init failed");
  }
  ~Curl() { curl_easy_cleanup(handle_); }
  Curl(const Curl&) = delete;
  Curl& operator=(const Curl&) = delete;

  // A signed PUT of a file's bytes, read as curl's own upload reads them.
  void PutFile(const std::string& url, const std::string& path, const std::string& token) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) throw std::runtime_error("cannot read " + path);
    std::fseek(in, 0, SEEK_END);
    const long size = std::ftell(in);
    std::fseek(in, 0, SEEK_SET);
    curl_slist* headers = Headers({"Content-Type: application/octet-stream", "Expect:", token});
    Reset(url, headers);
    curl_easy_setopt(handle_, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(handle_, CURLOPT_READDATA, in);
    curl_easy_setopt(handle_, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(size));
    const CURLcode rc = curl_easy_perform(handle_);
    curl_slist_free_all(headers);
    std::fclose(in);
    Check(rc, url);
  }

  // A PUT without a body.
  void Put(const std::string& url, const std::string& token) {
    curl_slist* headers = Headers({token});
    Reset(url, headers);
    curl_easy_setopt(handle_, CURLOPT_CUSTOMREQUEST, "PUT");
    const CURLcode rc = curl_easy_perform(handle_);
    curl_slist_free_all(headers);
    Check(rc, url);
  }

  // A GET saved to a file.
  void Get(const std::string& url, const std::string& path) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) throw std::runtime_error("cannot write " + path);
    Reset(url, nullptr);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, nullptr);  // fwrite into WRITEDATA
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, out);
    const CURLcode rc = curl_easy_perform(handle_);
    std::fclose(out);
    Check(rc, url);
  }

 private:
  static size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

  static curl_slist* Headers(std::initializer_list<std::string> lines) {
    curl_slist* list = nullptr;
    for (const std::string& line : lines) list = curl_slist_append(list, line.c_str());
    return list;
  }

  // Options back to defaults on the kept handle; connections stay cached.
  void Reset(const std::string& url, curl_slist* headers) {
    curl_easy_reset(handle_);
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle_, CURLOPT_PROXY, "");
    curl_easy_setopt(handle_, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, Discard);
    if (headers) curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers);
  }

  static void Check(CURLcode rc, const std::string& url) {
    if (rc != CURLE_OK) throw std::runtime_error(url + ": " + curl_easy_strerror(rc));
  }

  CURL* handle_;
};

// For every file the signed upload PUT and the public-link PUT, as the SDK
// does them; returns the object URLs.
std::vector<std::string> CurlUpload(const std::vector<std::string>& files, const std::string& tag, double* seconds) {
  Curl curl;
  std::vector<std::string> urls;
  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < files.size(); ++i) {
    std::string name = "curl" + tag + "x" + std::to_string(i) + "%2Ebin";
    std::string put = "/platform/files/" + name, link = "/outLinkServicePoint/files/" + name;
    curl.PutFile("http://" + std::string(kAddr) + put, files[i],
                 "Token: kwellan " + std::string(kAccess) + ":" + Signature("PUT\n\napplication/octet-stream\nnull\n" + put));
    curl.Put("http://" + std::string(kAddr) + link,
             "Token:kwellan " + std::string(kAccess) + ":" + Signature("PUT\n\n\nnull\n" + link));
    urls.push_back("http://" + std::string(kAddr) + link);
  }
  *seconds = Seconds(std::chrono::steady_clock::now() - start);
  return urls;
}

double CurlDownload(const std::vector<std::string>& urls, const testsupport::TempDir& out, const std::string& tag) {
  Curl curl;
  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < urls.size(); ++i) curl.Get(urls[i], out.file("curl-" + tag + std::to_string(i)));
  return Seconds(std::chrono::steady_clock::now() - start);
}

struct SdkRun {
  double seconds = 0;
  long messages = 0;
  double untilFirst = 0;  // seconds from queueing to the first message
};

SdkRun Measured(std::chrono::steady_clock::time_point start, const ProgressSink::Task& task) {
  return {Seconds(std::chrono::steady_clock::now() - start), task.count, Seconds(task.first - start)};
}

std::vector<std::string> SdkUpload(const std::vector<std::string>& files, SdkRun* run) {
  Fixture& f = Shared();
  auto start = std::chrono::steady_clock::now();
  int id = UploadFiles(&files, f.window->handle());
  *run = Measured(start, f.window->WaitForTask(id, 600));
  const std::vector<std::string>* links = GetTaskResult(id);
  std::vector<std::string> out = links ? *links : std::vector<std::string>{};
  DelTaskResult(id);
  if (out.size() != files.size()) throw std::runtime_error("SDK upload failed");
  return out;
}

SdkRun SdkDownload(const std::vector<std::string>& links, const testsupport::TempDir& out, const std::string& tag) {
  Fixture& f = Shared();
  std::vector<std::string> saves;
  for (size_t i = 0; i < links.size(); ++i) saves.push_back(out.file("sdk-" + tag + std::to_string(i)));
  auto start = std::chrono::steady_clock::now();
  int id = DownLoadFiles(&links, f.window->handle(), &saves);
  ProgressSink::Task task = f.window->WaitForTask(id, 600);
  if (task.last != 100) throw std::runtime_error("SDK download failed");
  return Measured(start, task);
}

// As many bare round trips to the progress window as the task sent messages.
double MessageSeconds(long count) {
  HWND window = reinterpret_cast<HWND>(static_cast<intptr_t>(Shared().window->handle()));
  auto start = std::chrono::steady_clock::now();
  for (long i = 0; i < count; ++i) SendMessageW(window, WM_APP + 1, 0, 0);
  return Seconds(std::chrono::steady_clock::now() - start);
}

long KiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

// Every iteration starts with an empty store on the peer and no files of the
// last one on disk: gigabytes piling up across iterations would throttle
// both sides on write-back, more and more as the run goes on.
void ClearStore() {
  std::string url = std::string("http://") + kAddr + "/_control";
  if (testsupport::RunCommand({"curl", "-s", "-f", "-o", "/dev/null", "-X", "POST", "-d", R"({"op":"reset"})", url}) != 0)
    throw std::runtime_error("storage peer did not reset");
}

// Resets the peak resident size to the current one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Sums over the iterations, reported once as means and one ratio.
struct Totals {
  double sdk = 0, curl = 0, peak = 0, messageSeconds = 0, untilFirst = 0;
  long messages = 0;
  int runs = 0;
  void Add(benchmark::State& state, const SdkRun& run, double curlSeconds, double peakMiB) {
    state.SetIterationTime(run.seconds);
    sdk += run.seconds;
    curl += curlSeconds;
    peak = std::max(peak, peakMiB);
    messages += run.messages;
    messageSeconds += MessageSeconds(run.messages);
    untilFirst += run.untilFirst;
    ++runs;
  }
  void Report(benchmark::State& state) const {
    state.counters["sdk_s"] = sdk / runs;
    state.counters["curl_s"] = curl / runs;
    state.counters["ratio"] = sdk / curl;
    state.counters["peak_growth_MiB"] = peak;
    state.counters["msgs"] = double(messages) / runs;
    state.counters["msgs_s"] = messageSeconds / runs;
    state.counters["first_ms"] = untilFirst / runs * 1000;
  }
};

void BM_Upload(benchmark::State& state, bool large) {
  Fixture& f = Shared();
  std::vector<std::string> files = large ? std::vector<std::string>{f.large} : f.small;
  Totals totals;
  for (auto _ : state) {
    ClearStore();
    std::string tag = std::to_string(++f.run);
    double curl = 0;
    // Each side starts with no dirty pages of the other's files to write
    // back, and the two take turns going first.
    const bool curlFirst = f.run % 2 == 0;
    sync();
    if (curlFirst) CurlUpload(files, tag, &curl), sync();
    ResetPeak();
    long before = KiB("VmRSS:");
    SdkRun sdk;
    SdkUpload(files, &sdk);
    if (!curlFirst) sync(), CurlUpload(files, tag + "b", &curl);
    totals.Add(state, sdk, curl, double(KiB("VmHWM:") - before) / 1024);
  }
  totals.Report(state);
}

void BM_Download(benchmark::State& state, bool large) {
  Fixture& f = Shared();
  std::vector<std::string> files = large ? std::vector<std::string>{f.large} : f.small;
  Totals totals;
  for (auto _ : state) {
    ClearStore();
    testsupport::TempDir out;
    std::string tag = std::to_string(++f.run);
    double ignored = 0;
    std::vector<std::string> urls = CurlUpload(files, tag, &ignored);
    const bool curlFirst = f.run % 2 == 0;
    double curl = 0;
    sync();
    if (curlFirst) curl = CurlDownload(urls, out, tag), sync();
    ResetPeak();
    long before = KiB("VmRSS:");
    SdkRun sdk = SdkDownload(urls, out, tag);
    if (!curlFirst) sync(), curl = CurlDownload(urls, out, tag + "b");
    totals.Add(state, sdk, curl, double(KiB("VmHWM:") - before) / 1024);
  }
  totals.Report(state);
}

BENCHMARK_CAPTURE(BM_Upload, files_100x1MB, false)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Upload, file_200MB, true)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Download, files_100x1MB, false)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Download, file_200MB, true)->UseManualTime()->Iterations(8)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
