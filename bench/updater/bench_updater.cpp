// The updater's download of a signed installer (the file written and hashed
// as it arrives, then checked against its signed manifest) against libcurl
// fetching the same file into a file, both from the installer peer on
// 127.0.37.170. The two sides take turns at going first, so neither always
// meets a cold or a warm machine.
// Counters: the updater's time over libcurl's as the median of the
// iterations' ratios ("ratio", goal at most 1.15) and as the ratio of the
// sums ("ratio_of_sums"), and the growth of the process's peak resident
// memory during the downloads ("peak_rss_growth_MiB"), which must not follow
// the installer's size.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "InstallerPeer.h"
#include "app/StringConvert.h"
#include "updater/Download.h"

namespace {

InstallerPeer* peer = nullptr;
testsupport::TempDir* downloads = nullptr;

long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// The installer of `mebibytes`, placed and signed once.
std::string Installer(int mebibytes) {
  const std::string name = "setup" + std::to_string(mebibytes) + ".exe";
  static std::map<std::string, bool> placed;
  if (!placed[name]) {
    // Written a block at a time: the bench's own peak memory stays small.
    const std::string block = InstallerBytes(1 << 20);
    std::ofstream file(peer->ServedPath(name), std::ios::binary);
    for (int i = 0; i < mebibytes; ++i) file.write(block.data(), std::streamsize(block.size()));
    file.close();
    peer->Sign(name);
    placed[name] = true;
  }
  return name;
}

double UpdaterDownload(const std::string& url) {
  const auto start = std::chrono::steady_clock::now();
  const int code = DownloadInstaller(Utf8ToWide(url), L"", Utf8ToWide(downloads->path() + "/"), L"updater.exe",
                                     nullptr, nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return code == UPDATE_OK ? seconds : -1;
}

double CurlDownload(const std::string& url) {
  const auto start = std::chrono::steady_clock::now();
  FILE* file = fopen(downloads->file("curl.exe").c_str(), "wb");
  CURL* easy = curl_easy_init();
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
  const bool ok = curl_easy_perform(easy) == CURLE_OK;
  curl_easy_cleanup(easy);
  fclose(file);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return ok ? seconds : -1;
}

void BM_UpdaterDownload(benchmark::State& state) {
  const std::string url = peer->Url("plain", Installer(int(state.range(0))));
  CurlDownload(url);  // warm the page cache and the peer
  const long before = PeakRssKiB();
  double updater = 0, curl = 0;
  bool oursFirst = true;
  std::vector<double> ratios;  // per iteration, both sides under one load
  for (auto _ : state) {
    double ours = -1, theirs = -1;
    if (oursFirst) {
      ours = UpdaterDownload(url);
      theirs = CurlDownload(url);
    } else {
      theirs = CurlDownload(url);
      ours = UpdaterDownload(url);
    }
    oursFirst = !oursFirst;
    if (ours < 0 || theirs < 0) {
      state.SkipWithError("a download failed");
      return;
    }
    updater += ours;
    curl += theirs;
    ratios.push_back(ours / theirs);
    state.SetIterationTime(ours);
  }
  std::sort(ratios.begin(), ratios.end());
  state.counters["ratio"] = ratios[ratios.size() / 2];
  state.counters["ratio_of_sums"] = updater / curl;
  state.counters["curl_s"] = curl / double(state.iterations());
  state.counters["peak_rss_growth_MiB"] = double(PeakRssKiB() - before) / 1024;
  state.SetBytesProcessed(int64_t(state.iterations()) * (state.range(0) << 20));
}
BENCHMARK(BM_UpdaterDownload)->Args({20})->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpdaterDownload)->Args({200})->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  peer = new InstallerPeer;
  if (!peer->Start("127.0.37.170")) return 1;
  downloads = new testsupport::TempDir;
  // The tests' settings cap installers at 2 MiB; these are up to 200 MiB.
  std::ofstream(peer->SettingsFile(), std::ios::app) << "InstallerMaxBytes = 536870912\n";
  setenv("VANTREL_SETTINGS", peer->SettingsFile().c_str(), 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete downloads;
  delete peer;
  return 0;
}
