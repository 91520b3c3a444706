/*
 * Starts, watches and ends the processes a test needs, and gives it folders, files and ports.
 * ChildProcess puts a child in a group of its own, names that group to the watchdog, and takes it
 * off the list on seeing that the child has ended, before reaping it. StartPeer and StartTinyproxy
 * build on that and then poll the port; a child that never listened is left to its owner to stop.
 * RunCommand stands apart: it blocks until the command ends and makes no group for it.
 */
#include "TestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace testsupport {

namespace {

std::string EnvOr(const char* name, const std::string& fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// Goes through a map so that an entry of extra replaces the inherited one instead of standing
// beside it. The split is at the first '=', so A=b=c keeps the value b=c.
std::vector<std::string> MergedEnvironment(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> all;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    auto eq = entry.find('=');
    if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& kv : extra) all[kv.first] = kv.second;
  std::vector<std::string> out;
  for (const auto& kv : all) out.push_back(kv.first + "=" + kv.second);
  return out;
}

// The pointers lead into the given strings, which must stay alive and unchanged until the spawn
// call returns. The closing null ends the list for exec.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (auto& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

// The children of this test program die with it, however it ends (a crash,
// a sanitizer's halt, ctest's time-out kill): a watchdog (bash, in a session
// of its own) keeps the process groups the program started and ends them
// once the program's end of their socket closes, which only its death does.
// A group leaves the watchdog's list before its leader is reaped, so a
// reused process id is never hit.
constexpr char kWatchdog[] = R"(groups=' '
while read -r op id; do
  case $op in
    +) groups="$groups$id " ;;
    -) case $groups in *" $id "*) groups="${groups%%" $id "*} ${groups#*" $id "}" ;; esac ;;
  esac
done
[ "$groups" = ' ' ] && exit 0
for id in $groups; do kill -TERM -- "-$id" 2>/dev/null; done
sleep 1
for id in $groups; do kill -KILL -- "-$id" 2>/dev/null; done
)";

int StartWatchdog() {
  int fds[2];
  // Close-on-exec keeps the program's end out of other children; a copy held by one would keep the
  // socket open after the program died, and the watchdog would go on waiting. The watchdog's own
  // end survives as the duplicate on descriptor 0.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  char* argv[] = {const_cast<char*>("bash"), const_cast<char*>("-c"), const_cast<char*>(kWatchdog), nullptr};
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, "/bin/bash", &actions, &attr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  close(fds[1]);
  if (rc != 0) {
    close(fds[0]);
    return -1;
  }
  return fds[0];
}

// Sends one line such as "+ 4711". The first call starts the watchdog; if that fails, this and
// later calls do nothing. A group of 0 is not sent, so it serves to start the watchdog alone.
void TellWatchdog(char op, pid_t group) {
  static const int watchdog = [] {
    const int fd = StartWatchdog();
    // Programs that this one started itself share its group when it leads one.
    if (fd >= 0 && getpgrp() == getpid()) {
      const std::string line = "+ " + std::to_string(getpid()) + "\n";
      send(fd, line.data(), line.size(), MSG_NOSIGNAL);
    }
    return fd;
  }();
  if (watchdog < 0 || group <= 0) return;
  const std::string line = std::string(1, op) + " " + std::to_string(group) + "\n";
  // MSG_NOSIGNAL turns a watchdog that is gone into a failed send; otherwise SIGPIPE would end the
  // test program.
  send(watchdog, line.data(), line.size(), MSG_NOSIGNAL);
}

// Under ctest (no terminal on stdin) the test program leads a process group
// of its own from the start, so that what the code under test starts itself
// (a client, an updater, a crash reporter) also dies with it. By hand at a
// terminal it stays in the shell's group, where Ctrl-C reaches it.
const bool ownGroup = [] {
  if (isatty(STDIN_FILENO) || setpgid(0, 0) != 0) return false;
  // Follows setpgid because the watchdog's setup lists this program's group only if the program
  // already leads one.
  TellWatchdog('+', 0);
  return true;
}();

}  // namespace

void WatchChildGroup(pid_t group) { TellWatchdog('+', group); }
void ForgetChildGroup(pid_t group) { TellWatchdog('-', group); }

std::string SourceDir() { return EnvOr("VANTREL_SOURCE_DIR", VANTREL_DEFAULT_SOURCE_DIR); }
std::string BinaryDir() { return EnvOr("VANTREL_BINARY_DIR", VANTREL_DEFAULT_BINARY_DIR); }
std::string BinDir() { return BinaryDir() + "/bin"; }

std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3"; }

TempDir::TempDir() {
  std::string base = EnvOr("TMPDIR", "/tmp");
  std::string pattern = base + "/vantrel-test-XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
  path_ = buffer.data();
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const std::string& logFile) {
  std::vector<std::string> args = argv;
  std::vector<std::string> envs = MergedEnvironment(env);
  auto argp = Pointers(args);
  auto envp = Pointers(envs);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!logFile.empty()) {
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  }
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  // Its own process group, so Stop() reaches whatever the child starts.
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
  // 0 makes the child's own id the group id, which is why pid_ can stand for the group in
  // WatchChildGroup and, negated, in kill.
  posix_spawnattr_setpgroup(&attr, 0);
  int rc = posix_spawnp(&pid_, argp[0], &actions, &attr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  if (rc == 0) WatchChildGroup(pid_);
  if (rc != 0) {
    pid_ = -1;
    return false;
  }
  status_ = -1;
  return true;
}

// Polls every 10 ms, at least once even with a zero timeout. The result is the raw wait status:
// exit code 3 comes back as 768 (3 * 256). Once the child is reaped its id is dropped, and further
// calls return the stored status.
int ChildProcess::Wait(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return status_;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    // Out of the watchdog's list while the id still cannot be reused.
    siginfo_t info{};
    // WNOWAIT looks without reaping, so the id stays taken while the group is forgotten. With
    // WNOHANG the call also returns 0 when nothing has ended; si_pid, zeroed beforehand, tells the
    // two apart.
    if (waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid_)
      ForgetChildGroup(pid_);
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      status_ = status;
      return status;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool ChildProcess::Running() { return pid_ > 0 && Wait(std::chrono::milliseconds(0)) == -1; }

void ChildProcess::Stop() {
  // Has to come first: with pid_ at -1, kill(pid_) would signal every process this user is allowed
  // to signal.
  if (pid_ <= 0) return;
  kill(-pid_, SIGTERM);
  kill(pid_, SIGTERM);
  if (Wait(std::chrono::seconds(3)) == -1) {
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    Wait(std::chrono::seconds(3));
  }
}

bool WaitForPort(const std::string& addr, int port, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  // Takes numeric IPv4 addresses only; a name such as localhost fails at once.
  if (inet_pton(AF_INET, addr.c_str(), &sa.sin_addr) != 1) return false;
  while (std::chrono::steady_clock::now() < deadline) {
    // A fresh socket for each try, as the state of one after a failed connect is unspecified. The
    // peer sees the successful try as a connection closed right away.
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0) {
      bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
      close(fd);
      if (ok) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool StartPeer(ChildProcess& child, const std::string& role, const std::string& addr, int port,
               const std::vector<std::string>& extra, const std::string& logFile) {
  std::vector<std::string> argv = {Python(), "-m", "peers", role, "--addr", addr, "--port", std::to_string(port)};
  argv.insert(argv.end(), extra.begin(), extra.end());
  std::map<std::string, std::string> env = {{"PYTHONPATH", SourceDir() + "/tests"},
                                            {"PYTHONDONTWRITEBYTECODE", "1"}};
  if (!child.Start(argv, env, logFile)) return false;
  return WaitForPort(addr, port, std::chrono::seconds(10));
}

bool StartTinyproxy(ChildProcess& child, const TempDir& dir, const std::string& addr, int port,
                    const std::string& user, const std::string& password, const std::string& extraConfig) {
  std::string config = dir.file("tinyproxy.conf");
  WriteFile(config, "Port " + std::to_string(port) + "\nListen " + addr + "\nTimeout 60\nMaxClients 20\n" +
                        "Allow 127.0.0.0/8\nLogLevel Error\nDisableViaHeader Yes\n" + "BasicAuth " + user + " " +
                        password + "\n" + "LogFile \"" + dir.file("tinyproxy.log") + "\"\n" + extraConfig);
  // -d keeps tinyproxy in the foreground, so the id held by child is the proxy's own. dir has to
  // outlive it, as configuration and log lie there.
  if (!child.Start({"tinyproxy", "-d", "-c", config})) return false;
  return WaitForPort(addr, port, std::chrono::seconds(10));
}

// Returns -1 when the pipes or the spawn fail, the exit code on a normal end, and 128 plus the
// signal otherwise: 137 for SIGKILL (9). stderr is inherited.
int RunCommand(const std::vector<std::string>& argv, std::string* output, const std::string& input) {
  int out[2], in[2];
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) return -1;
  std::vector<std::string> args = argv;
  auto argp = Pointers(args);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in[0]);
  // While this program held the writing end, the read loop below would never see the end of the
  // output.
  close(out[1]);
  if (rc != 0) {
    close(in[1]);
    close(out[0]);
    return -1;
  }
  // Feed input from a thread so a child that writes before reading cannot
  // block both sides.
  std::thread feeder([&] {
    size_t done = 0;
    while (done < input.size()) {
      ssize_t n = write(in[1], input.data() + done, input.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(in[1]);
  });
  // Reading to the end comes before waitpid: a child blocked on a full pipe would never exit.
  std::string collected;
  char buffer[4096];
  ssize_t n;
  while ((n = read(out[0], buffer, sizeof buffer)) > 0) collected.append(buffer, static_cast<size_t>(n));
  close(out[0]);
  feeder.join();
  int status = 0;
  waitpid(pid, &status, 0);
  if (output) *output = collected;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file that cannot be opened gives an empty string, as an empty file does.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& contents) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << contents;
}

}  // namespace testsupport

namespace testsupport {

ArgumentExposure WatchArgument(pid_t pid, const std::string& program, const std::string& secret,
                               std::chrono::steady_clock::time_point started, std::chrono::milliseconds limit,
                               std::chrono::milliseconds settle) {
  using Clock = std::chrono::steady_clock;
  ArgumentExposure exposure;
  const std::string path = "/proc/" + std::to_string(pid) + "/cmdline";
  Clock::time_point goneAt;
  for (const auto end = Clock::now() + limit; Clock::now() < end;) {
    if (exposure.gone && Clock::now() - goneAt > settle) break;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) break;  // the child ended
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    close(fd);
    // An empty line, as from a child that has ended but is not yet reaped, is not counted; the
    // loop tries again until limit.
    if (n <= 0) continue;
    const std::string line(buffer, static_cast<size_t>(n));
    // The terminating zero is compared too, so program must be the whole first argument: "tool"
    // does not match "tool-helper".
    if (line.compare(0, program.size() + 1, program + std::string(1, '\0')) != 0) continue;
    if (++exposure.reads == 1)
      exposure.shownMs = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    const bool shows = line.find(secret) != std::string::npos;
    exposure.seen = exposure.seen || shows;
    if (shows && exposure.gone) exposure.reappeared = true;
    // When the first counted read already lacks the secret, gone is set while seen stays false,
    // and windowMs lies close to shownMs.
    if (!shows && !exposure.gone) {
      exposure.gone = true;
      goneAt = Clock::now();
      exposure.windowMs = std::chrono::duration<double, std::milli>(goneAt - started).count();
    }
  }
  return exposure;
}

}  // namespace testsupport
