// Head pictures of the 1,000 people with a cached picture in a list of 2,000,
// looked up in an Avatar folder of 2,000 files: the cache's lookups against
// one directory search per row, the way the lists would find them without it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/LocalFileManage.h"
#include "ui/main/AvatarCache.h"

namespace {

constexpr int kPeople = 2000;

std::wstring Pin(int i) { return L"waiter" + std::to_wstring(10000 + i); }

// A Documents folder of its own with the pictures of every other person.
struct Folder {
  Folder() {
    root = std::filesystem::temp_directory_path() / ("vantrel-bench-avatar-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(root);
    setenv("VANTREL_DOCUMENTS", root.c_str(), 1);
    SetUserFolderName(L"bench");
    avatar = GetAvatarFolder();
    native.assign(avatar.begin(), avatar.end());
    for (char& c : native)
      if (c == '\\') c = '/';
    // Every other person has a picture; the rest left only an old copy.
    for (int i = 0; i < kPeople; i += 2) {
      std::ofstream(native + "/waiter" + std::to_string(10000 + i) + ".png") << "picture";
      std::ofstream(native + "/waiter" + std::to_string(10001 + i) + "_old.jpg") << "picture";
    }
  }
  ~Folder() { std::filesystem::remove_all(root); }
  // The folder as a session finds it: last changed a while ago.
  void Settle() {
    std::filesystem::last_write_time(native, std::filesystem::file_time_type::clock::now() - std::chrono::seconds(10));
  }
  std::filesystem::path root;
  std::wstring avatar;
  std::string native;
};

Folder& TheFolder() {
  static Folder folder;
  return folder;
}

void BM_DirectorySearchPerRow(benchmark::State& state) {
  const std::wstring folder = TheFolder().avatar;
  for (auto _ : state) {
    int found = 0;
    for (int i = 0; i < kPeople; i += 2) {
      WIN32_FIND_DATAW data;
      HANDLE search = FindFirstFileW((folder + L"\\" + Pin(i) + L".*").c_str(), &data);
      if (search != INVALID_HANDLE_VALUE) {
        ++found;
        FindClose(search);
      }
    }
    benchmark::DoNotOptimize(found);
  }
  state.counters["rows"] = kPeople / 2;
}
BENCHMARK(BM_DirectorySearchPerRow)->Unit(benchmark::kMillisecond);

void BM_GetHeadImagePath(benchmark::State& state) {
  TheFolder().Settle();
  for (auto _ : state) {
    int found = 0;
    std::wstring path;
    for (int i = 0; i < kPeople; i += 2) found += GetHeadImagePath(Pin(i), path, false);
    benchmark::DoNotOptimize(found);
  }
  state.counters["rows"] = kPeople / 2;
}
BENCHMARK(BM_GetHeadImagePath)->Unit(benchmark::kMillisecond);

// Right after a picture arrived: the first lookup reads the folder again.
void BM_GetHeadImagePathAfterADownload(benchmark::State& state) {
  Folder& folder = TheFolder();
  int arrivals = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(folder.native + "/new" + std::to_string(arrivals++) + ".png") << "picture";
    state.ResumeTiming();
    int found = 0;
    std::wstring path;
    for (int i = 0; i < kPeople; i += 2) found += GetHeadImagePath(Pin(i), path, false);
    benchmark::DoNotOptimize(found);
  }
  state.counters["rows"] = kPeople / 2;
}
BENCHMARK(BM_GetHeadImagePathAfterADownload)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
