// The main window with a full day's data in the stores: a 2,000-person
// organisation (20 departments of 100) in the organisation tables and the
// data centre's directory, and 300 recent customer sessions in the chat
// store.
//
// BM_BareWindowShown (baseline) and BM_MainFrameShown: from the window
// object's creation to the window shown and its first paint handled, on a UI
// thread of its own; their ratio is the main window's own cost.
// BM_MainFrameIdle: resident memory after the window is shown, after an
// idle stretch and after five minutes of the client's clock, and the
// process's CPU time over the idle stretch against a thread sleeping as long
// (baseline in the same run).
//
// Headless unless DISPLAY is set (run it under xvfb-run for the display's
// share).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include <windows.h>
#include <win/utf8.h>

#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "datacenter/DataCenter.h"
#include "localdb/ChatRecord.h"
#include "localdb/DBChecker.h"
#include "localdb/Organization.h"
#include "net/NetLayerInterface.h"
#include "ui/main/MainFrame.h"

namespace {

constexpr int kDepartments = 20;
constexpr int kPerDepartment = 100;
constexpr int kRecentSessions = 300;
constexpr auto kIdle = std::chrono::seconds(10);

double ProcessCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double ResidentMb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return double(std::stol(line.substr(6))) / 1024.0;
  return 0;
}

class QuietListener : public IDataLisener {
 public:
  void OnData(CNetNotice&) override {}
  void OnGroupData(CNetNotice&) override {}
};

// A folder of its own, the account, the stores filled once.
void PrepareOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  static std::string folder = std::filesystem::temp_directory_path().string() + "/bench_main_frame_" +
                              std::to_string(getpid());
  std::filesystem::create_directories(folder);
  setenv("VANTREL_DOCUMENTS", folder.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
  // The skins of the source tree: VANTREL_SOURCE_DIR, or the tree holding
  // the build folder (<root>/build/<tree>/bin/<program>).
  std::filesystem::path root = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "../../..";
  if (const char* source = getenv("VANTREL_SOURCE_DIR")) root = source;
  Trostel::CPaintManagerUI::SetInstancePath(
      platform::Utf8ToWide(std::filesystem::weakly_canonical(root).string() + "/").c_str());

  SetUserFolderName(L"waiter001");
  CDataCenter& center = CDataCenter::Instance();
  {
    std::lock_guard<std::mutex> guard(center.dataLock);
    center.accountPin = L"waiter001";
    center.accountType = 1;
  }
  static QuietListener quiet;
  CNetLayerInterface::Instance().listener = &quiet;
  // No question and no exit confirmation get in the way of the runs.
  SetUserConfigInt(L"SysSetting", L"ExitConfirm", 0);

  LocalDAL::CDBChecker::checkBaseDB();
  LocalDAL::CDBChecker::checkMesssageDB();
  std::vector<COrgGroupRecord> groups;
  std::vector<COrgUserRecord> users;
  std::map<std::string, COrgUserEntry> directory;
  for (int d = 0; d < kDepartments; ++d) {
    COrgGroupRecord group;
    group.id = 100 + d;
    group.GroupName = L"客服部" + std::to_wstring(d + 1);
    group.FatherGroup = -1;
    group.GroupType = "dept";
    groups.push_back(group);
    for (int u = 0; u < kPerDepartment; ++u) {
      COrgUserRecord user;
      user.GroupID = group.id;
      user.pin = L"colleague" + std::to_wstring(d * kPerDepartment + u);
      user.nickname = L"同事" + std::to_wstring(d * kPerDepartment + u);
      user.state = u % 4;
      user.userType = "waiter";
      users.push_back(user);
      COrgUserEntry entry;
      static_cast<COrgUserRecord&>(entry) = user;
      directory[platform::WideToUtf8(user.pin)] = entry;
    }
  }
  LocalDAL::COrganization::AddOrganization2(groups, true, -1, users);
  LocalDAL::COrganization::UpdateOrgUser(users);
  center.SetUserMap(directory);

  for (int s = 0; s < kRecentSessions; ++s) {
    CChatMsgRecord message;
    message.ownsElements = true;
    message.sid = "sid" + std::to_string(s);
    message.pin = "buyer" + std::to_string(s);
    char stamp[32];
    snprintf(stamp, sizeof stamp, "2026-12-17 %02d:%02d:%02d", 8 + s / 60 % 10, s % 60, s % 60);
    message.stamp = stamp;
    auto* text = new TextEle;
    text->content = "您好，请问这件商品什么时候发货？";
    message.elements.push_back(text);
    LocalDAL::CChatRecord::AddMessage(message);
  }
}

// A UI thread running one window at a time.
class UiThread {
 public:
  UiThread() {
    m_thread = std::thread([this] {
      m_id = GetCurrentThreadId();
      MSG msg;
      PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
      m_ready = true;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.message == WM_APP && msg.hwnd == nullptr) {
          (*reinterpret_cast<std::function<void()>*>(msg.lParam))();
          continue;
        }
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
    });
    while (!m_ready) std::this_thread::yield();
  }
  ~UiThread() {
    PostThreadMessageW(m_id, WM_QUIT, 0, 0);
    m_thread.join();
  }
  // Runs `fn` on the UI thread, then lets it handle what is queued.
  void Run(std::function<void()> fn) {
    std::mutex lock;
    std::condition_variable done;
    bool finished = false;
    std::function<void()> call = [&] {
      fn();
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        // The main window's exit sequence ends "the" loop: not this one.
        if (msg.message == WM_QUIT) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }
      std::lock_guard<std::mutex> guard(lock);
      finished = true;
      done.notify_one();
    };
    PostThreadMessageW(m_id, WM_APP, 0, reinterpret_cast<LPARAM>(&call));
    std::unique_lock<std::mutex> guard(lock);
    done.wait(guard, [&] { return finished; });
  }

 private:
  std::thread m_thread;
  std::atomic<DWORD> m_id{0};
  std::atomic<bool> m_ready{false};
};

class BareWindow : public Trostel::WindowImplBase {
 public:
  LPCTSTR GetWindowClassName() const override { return L"BareWindow"; }
  Trostel::CDuiString GetSkinFolder() override { return L""; }
  Trostel::CDuiString GetSkinFile() override {
    return L"<Window size=\"290,696\"><VerticalLayout bkcolor=\"#FFFFFFFF\"><Label text=\"Kwellan在线客服\" /></VerticalLayout></Window>";
  }
};

template <class Window>
HWND Show(Window*& window, const wchar_t* caption) {
  window = new Window;
  window->Create(nullptr, caption, WS_POPUP, 0, 0, 0, 0, 0);
  window->CenterWindow();
  window->ShowWindow();
  UpdateWindow(window->GetHWND());
  return window->GetHWND();
}

// The destruction runs the exit sequence, whose logouts wait a second each:
// off the clock and on a fast one.
void Destroy(UiThread& ui, HWND hwnd) {
  platform::SetTimeScale(1000);
  ui.Run([hwnd] { DestroyWindow(hwnd); });
  platform::SetTimeScale(1);
  CDataCenter::Instance().closing = false;
}

// Creates and shows the window once per iteration; only that is timed.
template <class Window>
void ShowRepeatedly(benchmark::State& state, const wchar_t* caption) {
  PrepareOnce();
  UiThread ui;
  for (auto _ : state) {
    HWND hwnd = nullptr;
    ui.Run([&] {
      Window* window = nullptr;
      hwnd = Show(window, caption);
    });
    state.PauseTiming();
    Destroy(ui, hwnd);
    state.ResumeTiming();
  }
}

void BM_BareWindowShown(benchmark::State& state) { ShowRepeatedly<BareWindow>(state, L"baseline"); }
BENCHMARK(BM_BareWindowShown)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MainFrameShown(benchmark::State& state) { ShowRepeatedly<MainFrame>(state, L"Kwellan在线客服"); }
BENCHMARK(BM_MainFrameShown)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_MainFrameIdle(benchmark::State& state) {
  PrepareOnce();
  double shownMb = 0, idleMb = 0, fiveMinutesMb = 0, idleCpu = 0, baselineCpu = 0, beforeMb = 0;
  for (auto _ : state) {
    // Baseline: a thread sleeping as long.
    {
      std::mutex lock;
      std::condition_variable never;
      const double before = ProcessCpuMs();
      std::thread sleeper([&] {
        std::unique_lock<std::mutex> guard(lock);
        never.wait_for(guard, kIdle);
      });
      sleeper.join();
      baselineCpu = ProcessCpuMs() - before;
    }
    UiThread ui;
    beforeMb = ResidentMb();
    HWND hwnd = nullptr;
    ui.Run([&] {
      MainFrame* window = nullptr;
      hwnd = Show(window, L"Kwellan在线客服");
    });
    shownMb = ResidentMb();
    const double before = ProcessCpuMs();
    std::this_thread::sleep_for(kIdle);
    idleCpu = ProcessCpuMs() - before;
    idleMb = ResidentMb();
    // Five minutes of the client's clock (its timers) in ten seconds.
    platform::SetTimeScale(30);
    std::this_thread::sleep_for(kIdle);
    platform::SetTimeScale(1);
    fiveMinutesMb = ResidentMb();
    Destroy(ui, hwnd);
  }
  state.counters["rss_mb_before"] = beforeMb;
  state.counters["rss_mb_shown"] = shownMb;
  state.counters["rss_mb_after_idle"] = idleMb;
  state.counters["rss_mb_after_5_min"] = fiveMinutesMb;
  state.counters["idle_cpu_ms"] = idleCpu;
  state.counters["baseline_cpu_ms"] = baselineCpu;
  state.counters["extra_cpu_ms_per_s"] = (idleCpu - baselineCpu) / std::chrono::duration<double>(kIdle).count();
}
BENCHMARK(BM_MainFrameIdle)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
