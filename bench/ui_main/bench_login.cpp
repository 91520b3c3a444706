// From the login click to the main window shown and to the main window
// painted, with a 2,000-person organisation and 300 recent sessions in the
// stores, against the local chat peer on 127.0.37.83. Baseline: the same
// login through the data centre alone, with no window, measured in the same
// run; the ratios are the counters "vs_bare_login" (shown) and
// "painted_vs_bare_login"; "paint_after_shown_ms" is how long the main window
// stayed unpainted once shown (the login window fades out meanwhile).
//
// Headless unless DISPLAY is set: under a display "painted" means the main
// window's pixels on the X server are no longer black, as a person sees it.
// "--frames <folder>" logs in once on the display and keeps the middle of
// the screen every 10 ms from the click, for 0.8 s and at least 150 ms
// after the main window was painted (frame_<ms>.png, and
// sheets of eight of them side by side at half size).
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

#include <algorithm>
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
#include <win/gdi.h>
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

// Last: Xlib's macros reach nothing above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kAddress[] = "127.0.37.83";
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

HWND MainWindow() {
  for (Trostel::CPaintManagerUI* manager : Trostel::CPaintManagerUI::GetWindowManagers()) {
    wchar_t name[64] = {};
    HWND window = manager->GetPaintWindow();
    if (GetClassNameW(window, name, 64) > 0 && wcscmp(name, L"KWGuiWindow") == 0) return window;
  }
  return nullptr;
}

std::string g_frames;  // "--frames" folder, empty without

// Watches the main window from a thread of its own: when it is first shown,
// and when first painted (headless: its update region emptied; on a
// display: the top of it on the server no longer black). With a frames
// folder it also keeps the middle of the screen every 10 ms.
class MainWindowWatch {
 public:
  MainWindowWatch() : display_(getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr) {
    framesDone_ = g_frames.empty() || !display_;
    start_ = Clock::now();
    thread_ = std::thread([this] { Run(); });
  }
  ~MainWindowWatch() {
    stop_ = true;
    thread_.join();
    WriteFrames();
    if (display_) XCloseDisplay(display_);
  }
  bool Done() const { return painted_ && framesDone_; }
  double ShownMs() const { return Millis(shownAt_ - start_); }
  double PaintedMs() const { return Millis(paintedAt_ - start_); }

 private:
  struct Frame {
    double ms;
    platform::ImageFrame image;
  };

  void Run() {
    while (!stop_ && !Done()) {
      HWND main = MainWindow();
      const Clock::time_point now = Clock::now();
      if (!shown_ && main && IsWindowVisible(main)) {
        shownAt_ = now;
        shown_ = true;
      }
      if (shown_ && !painted_ && Painted(main)) {
        paintedAt_ = Clock::now();
        painted_ = true;
      }
      if (!framesDone_) KeepFrame(now);
      std::this_thread::sleep_for(std::chrono::microseconds(g_frames.empty() ? 200 : 2000));
    }
  }

  // A picture of the screen, or nullptr.
  XImage* Grab(int x, int y, int width, int height) {
    const int sw = DisplayWidth(display_, 0), sh = DisplayHeight(display_, 0);
    x = std::clamp(x, 0, sw - 1);
    y = std::clamp(y, 0, sh - 1);
    width = std::min(width, sw - x);
    height = std::min(height, sh - y);
    if (width <= 0 || height <= 0) return nullptr;
    return XGetImage(display_, DefaultRootWindow(display_), x, y, unsigned(width), unsigned(height), AllPlanes,
                     ZPixmap);
  }

  bool Painted(HWND main) {
    if (!display_) return GetUpdateRect(main, nullptr, FALSE) == FALSE;
    RECT rc{};
    if (!GetWindowRect(main, &rc)) return false;
    // The top of the window: the login window never covers it.
    XImage* image = Grab(rc.left, rc.top, rc.right - rc.left, 60);
    if (!image) return false;
    long black = 0, all = 0;
    for (int y = 0; y < image->height; y += 2) {
      for (int x = 0; x < image->width; x += 2, ++all) black += (XGetPixel(image, x, y) & 0xFFFFFF) == 0;
    }
    XDestroyImage(image);
    return all > 0 && black * 2 < all;
  }

  void KeepFrame(Clock::time_point now) {
    const double ms = Millis(now - start_);
    // Until a while after the main window was painted, or 1.5 s.
    const double end = painted_ ? std::max(800.0, Millis(paintedAt_ - start_) + 150) : 1500;
    if (ms >= std::min(end, 1500.0)) {
      framesDone_ = true;
      return;
    }
    if (!frames_.empty() && ms - frames_.back().ms < 10) return;
    const int sw = DisplayWidth(display_, 0), sh = DisplayHeight(display_, 0);
    const int width = std::min(sw, 480), height = std::min(sh, 760);
    XImage* image = Grab((sw - width) / 2, (sh - height) / 2, width, height);
    if (!image) return;
    Frame frame{ms, {}};
    frame.image.width = image->width;
    frame.image.height = image->height;
    frame.image.pixels.reserve(size_t(image->width) * size_t(image->height));
    const bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst;
    for (int y = 0; y < image->height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(image->data + size_t(y) * size_t(image->bytes_per_line));
      for (int x = 0; x < image->width; ++x)
        frame.image.pixels.push_back(0xFF000000u | uint32_t((direct ? row[x] : XGetPixel(image, x, y)) & 0xFFFFFF));
    }
    XDestroyImage(image);
    frames_.push_back(std::move(frame));
  }

  // Each frame as frame_<ms>.png, and sheets of eight frames at half size,
  // side by side (sheet_<n>.png).
  void WriteFrames() const {
    constexpr size_t kPerSheet = 8;
    for (size_t first = 0; first < frames_.size(); first += kPerSheet) {
      const size_t count = std::min(kPerSheet, frames_.size() - first);
      const platform::ImageFrame& one = frames_[first].image;
      platform::ImageFrame sheet;
      sheet.width = int(count) * (one.width / 2 + 4);
      sheet.height = one.height / 2;
      sheet.pixels.assign(size_t(sheet.width) * size_t(sheet.height), 0xFFFFFFFFu);
      for (size_t i = 0; i < count; ++i) {
        const Frame& frame = frames_[first + i];
        char name[64];
        snprintf(name, sizeof name, "/frame_%04d.png", int(frame.ms));
        platform::SaveImageFile(Utf8ToWide(g_frames + name), frame.image);
        for (int y = 0; y < sheet.height; ++y) {
          for (int x = 0; x < frame.image.width / 2; ++x)
            sheet.pixels[size_t(y) * size_t(sheet.width) + i * size_t(one.width / 2 + 4) + size_t(x)] =
                frame.image.pixels[size_t(2 * y) * size_t(frame.image.width) + size_t(2 * x)];
        }
      }
      char name[64];
      snprintf(name, sizeof name, "/sheet_%02d_from_%04dms.png", int(first / kPerSheet), int(frames_[first].ms));
      platform::SaveImageFile(Utf8ToWide(g_frames + name), sheet);
    }
  }

  Display* display_;
  Clock::time_point start_, shownAt_, paintedAt_;
  std::atomic<bool> stop_{false}, shown_{false}, painted_{false}, framesDone_{true};
  std::vector<Frame> frames_;
  std::thread thread_;
};

double BareLogin(CDataCenter& dc) {
  auto* window = new AnswerWindow;
  window->Create(nullptr, L"", WS_POPUP, 0);
  const auto start = Clock::now();
  uintptr_t thread = dc.Login(L"4.5.13240", window->GetHWND(), Utf8ToWide(kAccount), Utf8ToWide(kPassword), true, 1);
  if (thread) CloseHandle(reinterpret_cast<HANDLE>(thread));
  if (Pump([&] { return window->answered.load(); }) && window->code == 0) return Millis(Clock::now() - start);
  return -1;
}

// The login window filled in and its button clicked; prints the times the
// main window was shown and painted after the click.
bool WindowLogin() {
  auto* dialog = new CDlgLogin;
  dialog->Create(nullptr, L"Kwellan在线客服", WS_VISIBLE | WS_OVERLAPPEDWINDOW, 0x60008, 0, 0, 350, 306);
  dialog->CenterWindow();
  dialog->ShowWindow(true);
  Trostel::CPaintManagerUI& pm = dialog->GetPaintManager();
  if (!Pump([&] { return pm.IsFirstLayoutDone(); })) return false;
  for (auto [tip, edit, text] : {std::tuple{L"username_tip", L"username", kAccount},
                                 std::tuple{L"password_tip", L"password", kPassword}}) {
    pm.FindControl(tip)->SetVisible(false);
    pm.FindControl(edit)->SetVisible(true);
    pm.FindControl(edit)->SetText(Utf8ToWide(text).c_str());
  }
  Pump([] { return true; });
  const RECT button = pm.FindControl(L"logoin")->GetPos();
  const LPARAM at = MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
  MainWindowWatch watch;
  PostMessageW(dialog->GetHWND(), WM_LBUTTONDOWN, MK_LBUTTON, at);
  PostMessageW(dialog->GetHWND(), WM_LBUTTONUP, 0, at);
  if (!Pump([&] { return watch.Done(); })) return false;
  printf("%.3f %.3f\n", watch.ShownMs(), watch.PaintedMs());
  return true;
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
  bool ok = true;
  if (kind == "bare") {
    const double elapsed = BareLogin(dc);
    printf("%.3f %.3f\n", elapsed, elapsed);
    ok = elapsed >= 0;
  } else {
    ok = WindowLogin();
  }
  fflush(stdout);
  // The layer's threads run on; nothing to tear down for one measurement.
  _exit(ok ? 0 : 1);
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
    if (!getenv("DISPLAY")) setenv("VANTREL_HEADLESS", "1", 1);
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

// One child's times in milliseconds (main window shown, painted; the bare
// login gives its one time twice), or negative values.
std::pair<double, double> Measure(const std::string& kind, const std::string& frames = std::string()) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {-1, -1};
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {-1, -1};
  self[n] = '\0';
  std::vector<std::string> argv{self, "--child", kind};
  if (!frames.empty()) argv.insert(argv.end(), {"--frames", frames});
  pid_t pid = Spawn(argv, pipeFds[1]);
  close(pipeFds[1]);
  std::string out;
  char buffer[256];
  ssize_t got;
  while ((got = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, got);
  close(pipeFds[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  double shown = -1, painted = -1;
  if (pid <= 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
      sscanf(out.c_str(), "%lf %lf", &shown, &painted) != 2)
    return {-1, -1};
  return {shown, painted};
}

// The bare login and the login through the windows, one after the other,
// the first side alternating between iterations so both meet the same load.
void BM_LoginClickToMainWindowPainted(benchmark::State& state) {
  if (!TheSetup()->ok) {
    state.SkipWithError("peers or stores not ready");
    return;
  }
  double bare = 0, shown = 0, painted = 0;
  bool bareFirst = true;
  for (auto _ : state) {
    std::pair<double, double> sides[2];
    for (int i = 0; i < 2; ++i) sides[i] = Measure((i == 0) == bareFirst ? "bare" : "window");
    const auto& window = bareFirst ? sides[1] : sides[0];
    const double bareMs = (bareFirst ? sides[0] : sides[1]).first;
    if (bareMs < 0 || window.first < 0) {
      state.SkipWithError("a login failed");
      return;
    }
    bare += bareMs;
    shown += window.first;
    painted += window.second;
    state.SetIterationTime(window.second / 1000);
    bareFirst = !bareFirst;
  }
  const double runs = double(state.iterations());
  state.counters["bare_login_ms"] = bare / runs;
  state.counters["shown_ms"] = shown / runs;
  state.counters["painted_ms"] = painted / runs;
  state.counters["paint_after_shown_ms"] = (painted - shown) / runs;
  state.counters["vs_bare_login"] = shown / bare;
  state.counters["painted_vs_bare_login"] = painted / bare;
}
BENCHMARK(BM_LoginClickToMainWindowPainted)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[3]) == "--frames") g_frames = argv[4];
  if (argc >= 3 && std::string(argv[1]) == "--child") return RunChild(argv[2]);
  if (argc == 3 && std::string(argv[1]) == "--frames") {
    if (!TheSetup()->ok) return 1;
    const auto times = Measure("window", argv[2]);
    printf("shown %.1f ms, painted %.1f ms after the click\n", times.first, times.second);
    delete TheSetup();
    return times.first < 0 ? 1 : 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  delete TheSetup();
  benchmark::Shutdown();
  return 0;
}
