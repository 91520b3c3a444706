// A streamed PUT through the WinHTTP layer (1024-byte WinHttpWriteData
// calls, as the storage SDK uploads) against the same PUT made with libcurl
// directly, both to the recording peer on 127.0.0.2:8090. Counters: the
// layer's time over libcurl's ("ratio", measured in the same iteration) and
// the growth of the process's peak resident memory ("peak_rss_growth_MiB"),
// which must not follow the body size.
#include <windows.h>
#include <winhttp.h>

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "TestSupport.h"

#include <chrono>
#include <fstream>
#include <string>

namespace {

constexpr INTERNET_PORT kPort = 8090;
const std::string kBlock(1024, 'v');

// VmHWM is the process's high-water mark and never falls, so the difference of two readings shows
// only growth past the earlier peak. stol skips the blanks after the label and stops at the unit;
// without such a line the result is 0.
long PeakRssKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return 0;
}

// Returns the seconds taken, or -1 once any step fails. Opening and closing the three handles
// counts in the time, as the easy handle's setup and cleanup do in CurlPut.
double LayerPut(size_t total) {
  auto start = std::chrono::steady_clock::now();
  HINTERNET session = WinHttpOpen(L"bench", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, nullptr, nullptr, 0);
  HINTERNET connection = WinHttpConnect(session, L"127.0.0.2", kPort, 0);
  HINTERNET request = WinHttpOpenRequest(connection, L"PUT", L"/bench", nullptr, nullptr, nullptr, 0);
  // The body's length is announced here, before any of it is written; 256 MiB is 268435456, well
  // within a DWORD.
  bool ok = WinHttpSendRequest(request, nullptr, 0, nullptr, 0, static_cast<DWORD>(total), 0);
  // Whole blocks only: `total` must be a multiple of 1024, or the last write would pass the
  // announced length. 16 MiB makes 16384 writes.
  for (size_t sent = 0; ok && sent < total; sent += kBlock.size())
    ok = WinHttpWriteData(request, kBlock.data(), static_cast<DWORD>(kBlock.size()), nullptr);
  ok = ok && WinHttpReceiveResponse(request, nullptr);
  char sink[256];
  DWORD read = 0;
  // Drains the answer, so the time runs to its end; a read of 0 bytes marks it.
  while (ok && WinHttpReadData(request, sink, sizeof sink, &read) && read) {
  }
  WinHttpCloseHandle(request);
  WinHttpCloseHandle(connection);
  WinHttpCloseHandle(session);
  return ok ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1;
}

struct CurlBody {
  size_t left;
};

// libcurl at its best: every read fills the whole upload buffer.
size_t ReadBlock(char* buffer, size_t size, size_t count, void* user) {
  auto* body = static_cast<CurlBody*>(user);
  // Once nothing is left this gives 0, which libcurl takes as the end of the body.
  size_t n = std::min(size * count, body->left);
  memset(buffer, 'v', n);
  body->left -= n;
  return n;
}

// Claims every byte as handled: a smaller count would make libcurl abort the transfer.
size_t Discard(char*, size_t size, size_t count, void*) { return size * count; }

double CurlPut(size_t total) {
  auto start = std::chrono::steady_clock::now();
  CURL* easy = curl_easy_init();
  CurlBody body{total};
  // An empty value removes the Expect header, so libcurl doesn't hold the body back waiting for a
  // 100 Continue.
  curl_slist* headers = curl_slist_append(nullptr, "Expect:");
  curl_easy_setopt(easy, CURLOPT_URL, "http://127.0.0.2:8090/bench");
  curl_easy_setopt(easy, CURLOPT_PROXY, "");
  curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(total));
  curl_easy_setopt(easy, CURLOPT_READFUNCTION, ReadBlock);
  curl_easy_setopt(easy, CURLOPT_READDATA, &body);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Discard);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  bool ok = curl_easy_perform(easy) == CURLE_OK;
  curl_easy_cleanup(easy);
  // libcurl doesn't copy the list, so it must outlive the transfer.
  curl_slist_free_all(headers);
  return ok ? std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() : -1;
}

void BM_StreamedPut(benchmark::State& state) {
  testsupport::TempDir dir;
  testsupport::ChildProcess peer;
  if (!testsupport::StartPeer(peer, "http_echo", "127.0.0.2", kPort, {"--record", dir.file("r"), "--lifetime", "600"})) {
    state.SkipWithError("peer did not start");
    return;
  }
  size_t total = static_cast<size_t>(state.range(0)) << 20;
  // Both sides' transfers fall between the two readings, so libcurl's own growth counts too.
  long peakBefore = PeakRssKiB();
  double layerSeconds = 0, curlSeconds = 0;
  for (auto _ : state) {
    double curl = CurlPut(total);
    double layer = LayerPut(total);
    if (curl < 0 || layer < 0) {
      state.SkipWithError("transfer failed");
      return;
    }
    curlSeconds += curl;
    layerSeconds += layer;
    // Only the layer's time is reported as the benchmark's; libcurl's shows up in the ratio alone.
    state.SetIterationTime(layer);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * total));
  // A ratio of sums, so slower iterations weigh more: layer 2 s and 4 s against 1 s and 4 s gives
  // 1.2, not 1.5.
  state.counters["ratio"] = layerSeconds / curlSeconds;
  state.counters["peak_rss_growth_MiB"] = (PeakRssKiB() - peakBefore) / 1024.0;
}
BENCHMARK(BM_StreamedPut)->Arg(16)->Arg(256)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
