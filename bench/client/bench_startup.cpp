// Process start to the first window shown (mapped on the X server), for
// Vantrel's login window and for a bare window of the platform layer, on a
// private Xvfb, in one run. Each start is closed as a window manager closes
// it, and waited for.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

// Each benchmark round spawns a program on a private X server, waits on the shared display
// connection for that process's window to be mapped, records the elapsed time by hand, then closes
// and reaps the process. The server must be up, and the root window's events selected, before the
// first spawn, so main prepares the folder and server before it runs the benchmarks. Children find
// the server through DISPLAY, which is set in this process and copied into each child's
// environment. Both benchmarks share one timing loop and leave their means in globals for the
// closing ratio.
extern char** environ;

namespace fs = std::filesystem;

namespace {

std::string g_bin;      // folder of the built programs
std::string g_install;  // Vantrel's folder of its own
Display* g_display = nullptr;
pid_t g_xvfb = -1;

// Returns the child's pid, or -1 when the spawn fails. The program is args[0] taken as a path,
// with no PATH search, and its output and errors go to /dev/null.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), extraEnv.begin(), extraEnv.end());
  std::vector<char*> args, envp;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // Pointers are taken only once env is complete, since a growing vector may move its strings and
  // leave them dangling.
  for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

bool StartXvfb() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", nullptr};
  if (posix_spawnp(&g_xvfb, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write end so that the read below ends with 0 if Xvfb exits without
  // reporting a number, instead of blocking forever.
  close(fds[1]);
  // The last byte stays zero, so atoi gets a terminated text: "99\n" becomes display ":99".
  char number[16] = {};
  ssize_t n = read(fds[0], number, sizeof number - 1);
  close(fds[0]);
  if (n <= 0) {
    std::fprintf(stderr, "Xvfb did not start\n");
    waitpid(g_xvfb, nullptr, 0);
    return false;
  }
  const std::string display = ":" + std::to_string(atoi(number));
  setenv("DISPLAY", display.c_str(), 1);
  // Up to 50 tries with 0.1 s between them, so about 5 s before giving up.
  for (int i = 0; i < 50 && !g_display; ++i) {
    g_display = XOpenDisplay(display.c_str());
    if (!g_display) usleep(100000);
  }
  if (!g_display) {
    std::fprintf(stderr, "Xvfb on %s does not accept clients\n", display.c_str());
    kill(g_xvfb, SIGTERM);
    waitpid(g_xvfb, nullptr, 0);
    return false;
  }
  // Selected on the root, this reports the mapping of its direct children, which are the top-level
  // windows, whichever client made them.
  XSelectInput(g_display, DefaultRootWindow(g_display), SubstructureNotifyMask);
  return true;
}

// Gives 0 when the window carries no such property. Xlib hands back format 32 items as longs,
// hence the read through unsigned long even where a long has 64 bits.
unsigned long PidOf(Window window) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  unsigned long pid = 0;
  if (XGetWindowProperty(g_display, window, XInternAtom(g_display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                         &type, &format, &count, &after, &data) == Success && data && count == 1)
    pid = *reinterpret_cast<unsigned long*>(data);
  if (data) XFree(data);
  return pid;
}

// Waits for the process's first mapped 350 x 306 top-level window; 0 on
// time-out.
Window WaitForMap(pid_t pid, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    // The queue is drained before select, because Xlib may already have read events off the socket
    // and select would not wake for those.
    while (XPending(g_display)) {
      XEvent event;
      XNextEvent(g_display, &event);
      if (event.type != MapNotify) continue;
      XWindowAttributes attributes;
      if (PidOf(event.xmap.window) == static_cast<unsigned long>(pid) &&
          XGetWindowAttributes(g_display, event.xmap.window, &attributes) && attributes.width == 350 &&
          attributes.height == 306)
        return event.xmap.window;
    }
    fd_set read;
    FD_ZERO(&read);
    FD_SET(ConnectionNumber(g_display), &read);
    // Set anew each turn, as Linux select changes it; 20 ms also bounds how late the deadline is
    // noticed.
    timeval wait{0, 20000};
    select(ConnectionNumber(g_display) + 1, &read, nullptr, nullptr, &wait);
  }
  return 0;
}

// With window 0 no close request is sent. Either way the process gets about 5 s (500 waits of 10
// ms) to exit before SIGKILL, and it is reaped on both paths.
void CloseAndReap(pid_t pid, Window window) {
  if (window) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(g_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(g_display, "WM_DELETE_WINDOW", False));
    XSendEvent(g_display, window, False, NoEventMask, &event);
    XFlush(g_display);
  }
  for (int i = 0; i < 500; ++i) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) return;
    usleep(10000);
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

// Mean seconds to the window per benchmark, for the ratio printed at the end.
double g_bareSeconds = 0, g_vantrelSeconds = 0;

// Closing lies outside the measured time. meanSeconds keeps its old value if no start succeeded;
// starts of 0.2 s and 0.3 s give 0.25.
void StartToWindow(benchmark::State& state, const std::vector<std::string>& argv, const std::vector<std::string>& env,
                   double* meanSeconds) {
  double total = 0;
  int count = 0;
  for (auto _ : state) {
    XSync(g_display, True);  // nothing old in the queue
    // Taken before Spawn, so creating the process and loading the program count too.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(argv, env);
    const Window window = pid > 0 ? WaitForMap(pid, 30) : 0;
    const auto shown = std::chrono::steady_clock::now();
    if (!window) {
      state.SkipWithError("no window within 30 s");
      if (pid > 0) CloseAndReap(pid, 0);
      break;
    }
    const double seconds = std::chrono::duration<double>(shown - start).count();
    state.SetIterationTime(seconds);
    total += seconds;
    ++count;
    CloseAndReap(pid, window);
  }
  if (count) *meanSeconds = total / count;
}

void BM_BareWindow(benchmark::State& state) { StartToWindow(state, {g_bin + "/bench_client_bare_window"}, {}, &g_bareSeconds); }

void BM_VantrelLoginWindow(benchmark::State& state) {
  StartToWindow(state, {g_install + "/Vantrel"},
                {"LD_LIBRARY_PATH=" + g_bin, "VANTREL_SETTINGS=" + g_install + "/Vantrel.settings",
                 "VANTREL_DOCUMENTS=" + g_install + "/docs", "XDG_RUNTIME_DIR=" + g_install + "/run",
                 "TMPDIR=" + g_install + "/tmp", "VANTREL_HEADLESS=0"},
                &g_vantrelSeconds);
}

// Registration runs before main has filled g_bin and g_install, so the paths are built inside the
// benchmark functions. Manual time makes the library report what SetIterationTime was given.
BENCHMARK(BM_BareWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_VantrelLoginWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
  g_bin = fs::read_symlink("/proc/self/exe").parent_path().string();
  // A writable array, since mkdtemp replaces the X characters in place.
  char folder[] = "/tmp/vantrel-bench-XXXXXX";
  if (!mkdtemp(folder)) return 1;
  g_install = folder;
  fs::copy_file(g_bin + "/Vantrel", g_install + "/Vantrel");
  // The skins the build put beside its programs.
  fs::create_directory_symlink(fs::canonical(g_bin + "/skin"), g_install + "/skin");
  for (const char* sub : {"docs", "run", "tmp"}) fs::create_directory(g_install + "/" + sub);
  // The XDG base directory rules want the runtime folder open to its owner alone.
  fs::permissions(g_install + "/run", fs::perms::owner_all);
  // The temporary stream closes at the end of this statement, so the settings are on file before
  // any start.
  std::ofstream(g_install + "/Vantrel.settings") << "DefaultChatHost=127.0.0.1\nStatisticsHost=127.0.0.1\n";
  // Another program may take the display number Xvfb picked first.
  bool started = false;
  for (int attempt = 0; attempt < 3 && !started; ++attempt) started = StartXvfb();
  if (!started) {
    std::fprintf(stderr, "no Xvfb\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // A mean stays 0 when its benchmark was filtered out or failed, so this also guards the
  // division. Means of 0.05 s and 0.2 s print as 200 ms and 4.00 times.
  if (g_bareSeconds > 0 && g_vantrelSeconds > 0)
    std::printf("start to login window: %.0f ms, %.2f times the bare window's %.0f ms (goal: under 300 ms)\n",
                g_vantrelSeconds * 1000, g_vantrelSeconds / g_bareSeconds, g_bareSeconds * 1000);
  // Closed while the server still runs, because Xlib ends the process by default when its
  // connection breaks.
  XCloseDisplay(g_display);
  kill(g_xvfb, SIGTERM);
  waitpid(g_xvfb, nullptr, 0);
  fs::remove_all(g_install);
  return 0;
}
