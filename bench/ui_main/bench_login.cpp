// From the login click to the main window shown, with a 2,000-person
// organisation and 300 recent sessions in the stores, against the local chat
// peer on 127.0.0.83. Baseline: the
// same login through the data centre alone, with no window, measured in the
// same run; the ratio is the counter "vs_bare_login".
//
// Every iteration is a fresh process of this program (the network layer is a
// process-wide singleton): "--child window" or "--child bare" logs in once,
// prints the milliseconds it took and ends.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <trostel/UIlib.h>
#include <win/utf8.h>

#include "app/BuildSettings.h"
#include "app/IniConfig.h"
#include "app/LocalFileManage.h"
#include "app/StringConvert.h"
#include "datacenter/DataCenter.h"
#include "datacenter/DataCenterMessages.h"
#include "localdb/ChatRecord.h"
#include "localdb/Organization.h"
#include "model/ChatMsgRecord.h"
#include "net/NetLayerInterface.h"
#include "ui/main/DlgLogin.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kAddress[] = "127.0.0.83";
constexpr char kAccount[] = "Waiter001";
constexpr char kPassword[] = "s3cret pass";
constexpr int kColleagues = 2000;
constexpr int kRecentSessions = 300;

// VANTREL_SOURCE_DIR, else the tree the program was built in (build/<kind>/bin).
fs::path SourceRoot() {
  if (const char* dir = getenv("VANTREL_SOURCE_DIR")) return dir;
  return fs::canonical("/proc/self/exe").parent_path().parent_path().parent_path().parent_path();
}

double Millis(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// ---- the child: one login ---------------------------------------------------

// Receives the data centre's answer in the bare login.
class AnswerWindow : public Trostel::CWindowWnd {
 public:
  LPCTSTR GetWindowClassName() const override { return L"BenchLoginAnswer"; }
  LRESULT HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam) override {
    if (uMsg == WM_DATACENTER_NOTIFY && wParam == DCN_SERVER_TEXT) {
      code = static_cast<int>(lParam);
      answered = true;
      return 0;
    }
    return CWindowWnd::HandleMessage(uMsg, wParam, lParam);
  }
  std::atomic<bool> answered{false};
  int code = -1;
};

// Runs the UI thread's messages until `done` holds or 20 s pass.
bool Pump(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  MSG msg;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
    Sleep(1);
  }
  return true;
}

bool MainWindowShown() {
  for (Trostel::CPaintManagerUI* manager : Trostel::CPaintManagerUI::GetWindowManagers()) {
    wchar_t name[64] = {};
    HWND window = manager->GetPaintWindow();
    if (IsWindowVisible(window) && GetClassNameW(window, name, 64) > 0 && wcscmp(name, L"KWGuiWindow") == 0)
      return true;
  }
  return false;
}

int RunChild(const std::string& kind) {
  Trostel::CPaintManagerUI::SetInstancePath(platform::WindowsPath(SourceRoot().string() + "/").c_str());
  CDataCenter& dc = CDataCenter::Instance();
  // As the start-up does: the chat host from CommonConfig.ini, so the login
  // asks the route and the version check as a real one does.
  std::string host, locate, loginPath, logout, setting;
  int port = 0;
  ReadNetLayerConfig(host, port, locate, loginPath, logout, setting);
  CNetLayerInterface::Instance().ApplyNetConfig(host, locate, loginPath, logout, setting);
  double elapsed = -1;
  if (kind == "bare") {
    auto* window = new AnswerWindow;
    window->Create(nullptr, L"", WS_POPUP, 0);
    const auto start = Clock::now();
    uintptr_t thread = dc.Login(L"4.5.13240", window->GetHWND(), Utf8ToWide(kAccount), Utf8ToWide(kPassword), true, 1);
    if (thread) CloseHandle(reinterpret_cast<HANDLE>(thread));
    if (Pump([&] { return window->answered.load(); }) && window->code == 0) elapsed = Millis(Clock::now() - start);
  } else {
    auto* dialog = new CDlgLogin;
    dialog->Create(nullptr, L"Kwellan在线客服", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0x60008, 0, 0, 350, 306);
    dialog->CenterWindow();
    dialog->ShowWindow(true);
    Trostel::CPaintManagerUI& pm = dialog->GetPaintManager();
    if (!Pump([&] { return pm.IsFirstLayoutDone(); })) return 2;
    for (auto [tip, edit, text] : {std::tuple{L"username_tip", L"username", kAccount},
                                   std::tuple{L"password_tip", L"password", kPassword}}) {
      pm.FindControl(tip)->SetVisible(false);
      pm.FindControl(edit)->SetVisible(true);
      pm.FindControl(edit)->SetText(Utf8ToWide(text).c_str());
    }
    // The main window counts as shown the moment it is visible, before the
    // login window's fade-out ends.
    std::atomic<bool> shown{false};
    std::atomic<bool> stop{false};
    Clock::time_point shownAt;
    std::thread watch([&] {
      while (!stop) {
        if (MainWindowShown()) {
          shownAt = Clock::now();
          shown = true;
          return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    const RECT button = pm.FindControl(L"logoin")->GetPos();
    const LPARAM at = MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    const auto start = Clock::now();
    PostMessageW(dialog->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(dialog->GetHWND(), WM_LBUTTONUP, 0, at);
    const bool ok = Pump([&] { return shown.load(); });
    stop = true;
    watch.join();
    if (ok) elapsed = Millis(shownAt - start);
  }
  printf("%.3f\n", elapsed);
  fflush(stdout);
  // The layer's threads run on; nothing to tear down for one measurement.
  _exit(elapsed < 0 ? 1 : 0);
}

// ---- the parent: peers, stores, iterations ------------------------------------

pid_t Spawn(const std::vector<std::string>& argv, int outFd = -1) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (outFd >= 0) posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  pid_t pid = -1;
  if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool WaitForPort(const char* address, int port) {
  for (int i = 0; i < 200; ++i) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    inet_pton(AF_INET, address, &to.sin_addr);
    const bool up = connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    close(fd);
    if (up) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

struct Setup {
  std::string folder;
  std::vector<pid_t> peers;
  bool ok = false;

  Setup() {
    char pattern[] = "/tmp/vantrel-bench-login-XXXXXX";
    folder = mkdtemp(pattern);
    setenv("VANTREL_DOCUMENTS", folder.c_str(), 1);
    setenv("VANTREL_PROTECT_KEY_FILE", (folder + "/protect.key").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    setenv("VANTREL_HEADLESS", "1", 1);
    const std::string settings = folder + "/Vantrel.settings";
    std::ofstream(settings) << "DefaultChatHost=" << kAddress << "\nShopWebHost=" << kAddress
                            << "\nSupportWebHost=" << kAddress << "\nTrackerHost=" << kAddress
                            << "\nStatisticsHost=" << kAddress << "\nDefaultServerHostList=" << kAddress << "\n";
    setenv("VANTREL_SETTINGS", settings.c_str(), 1);
    setenv("PYTHONPATH", (SourceRoot() / "tests").c_str(), 1);
    setenv("PYTHONDONTWRITEBYTECODE", "1", 1);
    BuildSettings::Reload();
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    peers.push_back(Spawn({python, "-m", "peers", "chat_server", "--addr", kAddress, "--port", "6180", "--control-port",
                           "6190", "--lifetime", "600", "--account", std::string(kAccount) + ":" + kPassword}));
    peers.push_back(Spawn({python, "-m", "peers", "chat_http", "--addr", kAddress, "--port", "80", "--lifetime", "600",
                           "--hosts", kAddress}));
    ok = peers[0] > 0 && peers[1] > 0 && WaitForPort(kAddress, 6180) && WaitForPort(kAddress, 80) && FillStores();
  }
  ~Setup() {
    for (pid_t pid : peers) {
      if (pid <= 0) continue;
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
  }

  // The account's own stores, as a long-serving waiter has them.
  static bool FillStores() {
    if (!SetUserFolderName(Utf8ToWide(kAccount))) return false;
    std::vector<COrgGroupRecord> groups;
    for (int g = 0; g < 40; ++g) {
      COrgGroupRecord group;
      group.id = 100 + g;
      group.GroupName = L"客服" + std::to_wstring(g) + L"组";
      group.FatherGroup = g < 4 ? -1 : 100 + g % 4;
      group.GroupType = "dept";
      groups.push_back(group);
    }
    std::vector<COrgUserRecord> users;
    for (int i = 0; i < kColleagues; ++i) {
      COrgUserRecord user;
      user.GroupID = 100 + i % 40;
      user.pin = L"colleague" + std::to_wstring(i);
      user.nickname = L"同事" + std::to_wstring(i);
      user.bMale = i % 2 == 0;
      user.userType = "waiter";
      users.push_back(user);
    }
    if (LocalDAL::COrganization::AddOrganization2(groups, true, -1, users) != 0) return false;
    if (LocalDAL::COrganization::UpdateOrgUser(users) != 0) return false;
    for (int i = 0; i < kRecentSessions; ++i) {
      CChatMsgRecord message;
      message.ownsElements = true;
      message.sid = "sid-" + std::to_string(i);
      message.pin = "customer" + std::to_string(i);
      char stamp[32];
      snprintf(stamp, sizeof stamp, "2026-12-17 %02d:%02d:%02d", 8 + i / 60 % 10, i % 60, i % 60);
      message.stamp = stamp;
      auto* text = new TextEle;
      text->content = "您好，我想问一下订单" + std::to_string(i) + "什么时候发货？";
      message.elements.push_back(text);
      if (LocalDAL::CChatRecord::AddMessage(message) != 0) return false;
    }
    return true;
  }
};

Setup* TheSetup() {
  static Setup* setup = new Setup;
  return setup;
}

// One child's measurement in milliseconds, or a negative value.
double Measure(const std::string& kind) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return -1;
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return -1;
  self[n] = '\0';
  pid_t pid = Spawn({self, "--child", kind}, pipeFds[1]);
  close(pipeFds[1]);
  std::string out;
  char buffer[256];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, got);
  close(pipeFds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  if (pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return atof(out.c_str());
}

// Runs the state's iterations of one kind of child; the mean in ms, or a
// negative value after a failed iteration.
double RunChildren(benchmark::State& state, const std::string& kind) {
  if (!TheSetup()->ok) {
    state.SkipWithError("peers or stores not ready");
    return -1;
  }
  double total = 0;
  for (auto _ : state) {
    const double ms = Measure(kind);
    if (ms < 0) {
      state.SkipWithError(("the " + kind + " login failed").c_str());
      return -1;
    }
    total += ms;
    state.SetIterationTime(ms / 1000);
  }
  return total / state.iterations();
}

double bareMean = 0;

void BM_BareLoginThroughTheDataCentre(benchmark::State& state) { bareMean = RunChildren(state, "bare"); }
BENCHMARK(BM_BareLoginThroughTheDataCentre)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_LoginClickToMainWindowShown(benchmark::State& state) {
  const double mean = RunChildren(state, "window");
  state.counters["goal_ms"] = 1000;
  if (mean > 0 && bareMean > 0) state.counters["vs_bare_login"] = mean / bareMean;
}
BENCHMARK(BM_LoginClickToMainWindowShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--child") return RunChild(argv[2]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  delete TheSetup();
  benchmark::Shutdown();
  return 0;
}
