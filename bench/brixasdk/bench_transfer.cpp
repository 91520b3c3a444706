// Uploads and downloads through the SDK's exports against the storage peer on
// 127.0.0.6, timed against curl making the same signed PUTs and the same GETs
// in the same run. Counters: sdk_s and curl_s (seconds), ratio = sdk / curl,
// and for the single large file the SDK's growth of peak resident memory.
#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>

#include "BrixaSDK.h"
#include "ProgressWindow.h"
#include "TestSupport.h"

namespace {

const char kAddr[] = "127.0.0.6";
const char kAccess[] = "0123456789abcdef0123456789abcdef01234567";
const char kSecret[] = "89abcdef0123456789abcdef0123456789abcdef";

struct Fixture {
  testsupport::ChildProcess peer;
  testsupport::TempDir dir;
  ProgressWindow* window = nullptr;
  std::vector<std::string> small;  // 100 files of 1 MB
  std::string large;               // one of 200 MB
  int run = 0;

  Fixture() {
    if (!testsupport::StartPeer(peer, "storage", kAddr, 80, {"--key", std::string(kAccess) + ":" + kSecret}))
      throw std::runtime_error("storage peer did not start");
    window = new ProgressWindow();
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

// One curl process doing, for every file, the signed upload PUT and the
// public-link PUT, as the SDK does; returns the object URLs.
std::vector<std::string> CurlUpload(const std::vector<std::string>& files, const std::string& tag, double* seconds) {
  Fixture& f = Shared();
  std::string config;
  std::vector<std::string> urls;
  for (size_t i = 0; i < files.size(); ++i) {
    std::string name = "curl" + tag + "x" + std::to_string(i) + "%2Ebin";
    std::string put = "/platform/files/" + name, link = "/outLinkServicePoint/files/" + name;
    config += std::string(i ? "next\n" : "") + "url = \"http://" + kAddr + put + "\"\nupload-file = \"" + files[i] +
              "\"\nheader = \"Content-Type: application/octet-stream\"\nheader = \"Expect:\"\n"
              "header = \"Token: kwellan " + kAccess + ":" +
              Signature("PUT\n\napplication/octet-stream\nnull\n" + put) + "\"\noutput = /dev/null\nnext\n";
    config += "url = \"http://" + std::string(kAddr) + link + "\"\nrequest = PUT\nheader = \"Token:kwellan " + kAccess +
              ":" + Signature("PUT\n\n\nnull\n" + link) + "\"\noutput = /dev/null\n";
    urls.push_back("http://" + std::string(kAddr) + link);
  }
  std::string configPath = f.dir.file("curl-" + tag + ".cfg");
  testsupport::WriteFile(configPath, config);
  auto start = std::chrono::steady_clock::now();
  if (testsupport::RunCommand({"curl", "-s", "-f", "-K", configPath}) != 0) throw std::runtime_error("curl upload failed");
  *seconds = Seconds(std::chrono::steady_clock::now() - start);
  return urls;
}

double CurlDownload(const std::vector<std::string>& urls, const std::string& tag) {
  Fixture& f = Shared();
  std::string config;
  for (size_t i = 0; i < urls.size(); ++i)
    config += std::string(i ? "next\n" : "") + "url = \"" + urls[i] + "\"\noutput = \"" +
              f.dir.file("curl-" + tag + std::to_string(i)) + "\"\n";
  std::string configPath = f.dir.file("curl-get-" + tag + ".cfg");
  testsupport::WriteFile(configPath, config);
  auto start = std::chrono::steady_clock::now();
  if (testsupport::RunCommand({"curl", "-s", "-f", "-K", configPath}) != 0) throw std::runtime_error("curl download failed");
  return Seconds(std::chrono::steady_clock::now() - start);
}

std::vector<std::string> SdkUpload(const std::vector<std::string>& files, double* seconds) {
  Fixture& f = Shared();
  auto start = std::chrono::steady_clock::now();
  int id = UploadFiles(&files, f.window->handle());
  f.window->WaitForTask(id, {100, -1, -2}, 600);
  *seconds = Seconds(std::chrono::steady_clock::now() - start);
  const std::vector<std::string>* links = GetTaskResult(id);
  std::vector<std::string> out = links ? *links : std::vector<std::string>{};
  DelTaskResult(id);
  if (out.size() != files.size()) throw std::runtime_error("SDK upload failed");
  return out;
}

double SdkDownload(const std::vector<std::string>& links, const std::string& tag) {
  Fixture& f = Shared();
  std::vector<std::string> saves;
  for (size_t i = 0; i < links.size(); ++i) saves.push_back(f.dir.file("sdk-" + tag + std::to_string(i)));
  auto start = std::chrono::steady_clock::now();
  int id = DownLoadFiles(&links, f.window->handle(), &saves);
  std::vector<long> values = f.window->WaitForTask(id, {100, -1, -2}, 600);
  if (values.empty() || values.back() != 100) throw std::runtime_error("SDK download failed");
  return Seconds(std::chrono::steady_clock::now() - start);
}

long KiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

// Resets the peak resident size to the current one.
void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Sums over the iterations, reported once as means and one ratio.
struct Totals {
  double sdk = 0, curl = 0, peak = 0;
  int runs = 0;
  void Add(benchmark::State& state, double sdkSeconds, double curlSeconds, double peakMiB) {
    state.SetIterationTime(sdkSeconds);
    sdk += sdkSeconds;
    curl += curlSeconds;
    peak = std::max(peak, peakMiB);
    ++runs;
  }
  void Report(benchmark::State& state) const {
    state.counters["sdk_s"] = sdk / runs;
    state.counters["curl_s"] = curl / runs;
    state.counters["ratio"] = sdk / curl;
    state.counters["peak_growth_MiB"] = peak;
  }
};

void BM_Upload(benchmark::State& state, bool large) {
  Fixture& f = Shared();
  std::vector<std::string> files = large ? std::vector<std::string>{f.large} : f.small;
  Totals totals;
  for (auto _ : state) {
    std::string tag = std::to_string(++f.run);
    double curl = 0, sdk = 0;
    CurlUpload(files, tag, &curl);
    ResetPeak();
    long before = KiB("VmRSS:");
    SdkUpload(files, &sdk);
    totals.Add(state, sdk, curl, double(KiB("VmHWM:") - before) / 1024);
  }
  totals.Report(state);
}

void BM_Download(benchmark::State& state, bool large) {
  Fixture& f = Shared();
  std::vector<std::string> files = large ? std::vector<std::string>{f.large} : f.small;
  Totals totals;
  for (auto _ : state) {
    std::string tag = std::to_string(++f.run);
    double ignored = 0;
    std::vector<std::string> urls = CurlUpload(files, tag, &ignored);
    double curl = CurlDownload(urls, tag);
    ResetPeak();
    long before = KiB("VmRSS:");
    double sdk = SdkDownload(urls, tag);
    totals.Add(state, sdk, curl, double(KiB("VmHWM:") - before) / 1024);
  }
  totals.Report(state);
}

BENCHMARK_CAPTURE(BM_Upload, files_100x1MB, false)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Upload, file_200MB, true)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Download, files_100x1MB, false)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Download, file_200MB, true)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
