/*
 * Gives tests a virtual X display through an Xvfb child process. UseDesktopXvfb starts one server
 * per program run and exports DISPLAY; Start launches it in its own process group and reads the
 * display number it chose from a pipe, and Stop ends and reaps it. A positive pid_ marks a running
 * child, so a second Stop does nothing.
 */
#include "DesktopXvfb.h"

#include "TestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {
namespace {

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  // The <= lets the last entry end the loop: with "/usr/bin:/bin" start goes 0, 9, 14, and 14 is
  // past the length of 13.
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

DesktopXvfb::~DesktopXvfb() { Stop(); }

bool DesktopXvfb::Start(std::string* reason, int width, int height) {
  std::string program = FindProgram("Xvfb");
  if (program.empty()) {
    *reason = "Xvfb is not installed (scripts/setup installs xvfb)";
    return false;
  }
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *reason = "no pipe for Xvfb";
    return false;
  }
  std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  std::string fd = std::to_string(fds[1]);
  std::vector<std::string> args = {program, "-displayfd", fd, "-screen", "0", screen, "-nolisten", "tcp", "-noreset"};
  pid_ = fork();
  if (pid_ == 0) {
    fcntl(fds[1], F_SETFD, 0);  // the one descriptor Xvfb writes its display number to
    int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    setpgid(0, 0);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  // With the parent's write end closed, read returns 0 once Xvfb exits, so a failed start ends the
  // wait early.
  close(fds[1]);
  if (pid_ > 0) {
    // Parent and child both set the group, so it exists whichever runs first.
    setpgid(pid_, pid_);
    testsupport::WatchChildGroup(pid_);
  }
  if (pid_ < 0) {
    close(fds[0]);
    *reason = "cannot start Xvfb";
    return false;
  }
  std::string number;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  // The number may arrive in pieces, and only the newline marks it complete. The 200 ms poll keeps
  // the deadline checked while nothing arrives.
  while (number.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd p = {fds[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    char buffer[32];
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, size_t(n));
  }
  close(fds[0]);
  if (number.find('\n') == std::string::npos) {
    Stop();
    *reason = "Xvfb did not report its display";
    return false;
  }
  display_ = ":" + number.substr(0, number.find('\n'));
  return true;
}

void DesktopXvfb::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // Before the reap: the id is not reused while the watchdog still knows it.
  testsupport::ForgetChildGroup(pid_);
  // Allows 200 waits of 10 ms, about two seconds, before SIGKILL.
  for (int i = 0; i < 200; ++i) {
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
  pid_ = -1;
}

bool UseDesktopXvfb(std::string* reason) {
  static std::string failure;
  // Initialised once, so a failed start is not tried again; later calls return the same stored
  // reason.
  static DesktopXvfb* server = [] {
    auto* started = new DesktopXvfb;  // left running until the program ends: the layer keeps its connection
    if (!started->Start(&failure)) {
      delete started;
      return static_cast<DesktopXvfb*>(nullptr);
    }
    setenv("DISPLAY", started->display().c_str(), 1);
    unsetenv("VANTREL_HEADLESS");
    std::atexit([] {
      if (server) server->Stop();
    });
    return started;
  }();
  if (!server) *reason = failure;
  return server != nullptr;
}

}  // namespace testsupport
