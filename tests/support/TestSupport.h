// Shared pieces of the test programs: temporary folders, child processes
// (the local peers of tests/peers, second clients), and waiting for ports.
#pragma once

#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testsupport {

// The source and build trees, from the environment ctest sets.
std::string SourceDir();
std::string BinaryDir();
// The folder holding the built programs and shared libraries.
std::string BinDir();

// Debian's interpreter: the first python3 on PATH may be another one.
std::string Python();

// A fresh folder below $TMPDIR, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A process group that dies with this program however it ends (see
// ChildProcess); forgotten again before its leader is reaped.
void WatchChildGroup(pid_t group);
void ForgetChildGroup(pid_t group);

// A child process in a process group of its own, killed (SIGTERM, then
// SIGKILL) and reaped on destruction, and ended by a watchdog when this
// program dies first.
class ChildProcess {
 public:
  ChildProcess() = default;
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Starts argv[0] (searched on PATH when it has no slash). `env` adds to or
  // replaces variables of this process's environment. Output goes to
  // `logFile` when given, else is inherited.
  bool Start(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
             const std::string& logFile = "");
  // Waits for the child to end; returns its exit status (as from waitpid), or
  // -1 when it is still running after `timeout`.
  int Wait(std::chrono::milliseconds timeout);
  void Stop();
  bool Running();
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
};

// Starts a role of the local peers (tests/peers) and waits until it accepts
// connections on addr:port. Extra arguments are passed to the role.
bool StartPeer(ChildProcess& child, const std::string& role, const std::string& addr, int port,
               const std::vector<std::string>& extra = {}, const std::string& logFile = "");

// Starts tinyproxy on addr:port with Basic credentials, its configuration and
// log in dir, and waits until it accepts connections. extraConfig lines (each
// ended by "\n") are added as they stand, e.g. "ConnectPort 6180\n".
bool StartTinyproxy(ChildProcess& child, const TempDir& dir, const std::string& addr, int port,
                    const std::string& user, const std::string& password, const std::string& extraConfig = "");

// Polls until a TCP connect to addr:port succeeds or the timeout passes.
bool WaitForPort(const std::string& addr, int port, std::chrono::milliseconds timeout);

// Runs a command (argv form, no shell) and returns its exit status and
// standard output.
int RunCommand(const std::vector<std::string>& argv, std::string* output = nullptr,
               const std::string& input = "");

// How long a started child's secret argument stayed readable by every local
// user: /proc/<pid>/cmdline read back to back, counting only reads that show
// `program` (before its exec the child still shows this program's line),
// until the secret is gone and has stayed gone for `settle`, or `limit`.
struct ArgumentExposure {
  int reads = 0;            // reads that showed the program
  bool seen = false;        // some read showed the secret
  bool gone = false;        // a later read no longer did
  bool reappeared = false;  // it came back after that
  double shownMs = -1;      // from `started` to the first read showing the program
  double windowMs = -1;     // from `started` to the first read without it
};
ArgumentExposure WatchArgument(pid_t pid, const std::string& program, const std::string& secret,
                               std::chrono::steady_clock::time_point started, std::chrono::milliseconds limit,
                               std::chrono::milliseconds settle = std::chrono::milliseconds(300));

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& contents);

}  // namespace testsupport
