/*
 * Exercises named mutexes behind the Windows calls on a POSIX system, within one process and
 * between processes. The fixture points the runtime folder at a temporary one before a test makes
 * a named object, and child processes inherit it, so both sides meet under the same name. The
 * second process is a helper program whose output goes to a log; a test polls that log to know how
 * far the helper has got before it goes on. The later tests check which folder the names are kept
 * in, with the environment changed for the length of a test.
 */
#include <windows.h>
#include "win/utf8.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <future>
#include <optional>
#include <thread>

#include "TestSupport.h"

namespace {

using testsupport::ChildProcess;
using testsupport::TempDir;

// Every named object of this program and its helpers lives in a private
// runtime folder of its own, removed at exit.
TempDir& Runtime() {
  static TempDir folder;
  // This initializer runs once and after the folder exists, so the variable is set a single time
  // however often Runtime() is called.
  static const bool set = setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1) == 0;
  (void)set;
  return folder;
}

// The tick count makes each call's result depend on the moment, so a test must call this once and
// keep the string for all its creates, opens and helpers.
std::wstring UniqueName(const char* base) {
  return platform::Utf8ToWide(std::string(base) + "_" + std::to_string(getpid()) + "_" +
                              std::to_string(GetTickCount64()));
}

std::string Narrow(const std::wstring& text) { return platform::WideToUtf8(text); }

// Owns one handle and closes it at scope end. Construction makes no API call, so GetLastError()
// read right after it still reports the create or open that supplied the handle.
struct Handle {
  HANDLE h;
  explicit Handle(HANDLE h) : h(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() {
    if (h) CloseHandle(h);
  }
  operator HANDLE() const { return h; }
};

// Waits on another thread, which gives the mutex back before it ends.
DWORD WaitElsewhere(HANDLE mutex, DWORD milliseconds) {
  // A mutex is recursive for its owning thread, so only another thread can tell whether it is
  // held. The async policy forces a real thread, and get() blocks until it is done, which keeps
  // the captured references valid.
  return std::async(std::launch::async, [&] {
           DWORD result = WaitForSingleObject(mutex, milliseconds);
           // An abandoned mutex is owned by the waiter just like a signalled one, so both results
           // need a release. It must happen on this thread, because ending while owning would
           // abandon the mutex.
           if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED_0) ReleaseMutex(mutex);
           return result;
         }).get();
}

class NamedMutexTest : public ::testing::Test {
 protected:
  // Must come before the first named object or helper, as both take the folder from the
  // environment.
  void SetUp() override { Runtime(); }

  // Starts the helper and waits until its output holds `line`.
  bool StartHelper(ChildProcess& child, const std::vector<std::string>& arguments, const std::string& line) {
    // Counts across all tests of the process, so no helper gets the log of an earlier one and a
    // stale line cannot satisfy the wait.
    static int helpers = 0;
    log_ = Runtime().file("helper" + std::to_string(++helpers) + ".log");
    std::vector<std::string> argv{testsupport::BinDir() + "/platform_helper_mutex"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    if (!child.Start(argv, {}, log_)) return false;
    return WaitForOutput(line);
  }
  bool WaitForOutput(const std::string& line) {
    // 10000 rounds of 1000 microseconds give the helper at least ten seconds. The whole log is
    // read again in each round, and a match anywhere in it counts.
    for (int i = 0; i < 10000; ++i) {
      if (Output().find(line) != std::string::npos) return true;
      usleep(1000);
    }
    return false;
  }
  std::string Output() { return testsupport::ReadFile(log_); }

  // Log of the helper started last. Starting another one redirects Output() to the new log.
  std::string log_;
};

TEST_F(NamedMutexTest, ASecondCreateInTheSameProcessFindsTheSameMutex) {
  std::wstring name = UniqueName("Vantrel_same");
  Handle first(CreateMutexW(nullptr, FALSE, name.c_str()));
  ASSERT_NE(first.h, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
  // TRUE asks for initial ownership, which only a create that really makes the mutex may grant.
  // The wait from another thread below would time out if this call had taken it.
  Handle second(CreateMutexW(nullptr, TRUE, name.c_str()));
  ASSERT_NE(second.h, nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitElsewhere(first, 0), WAIT_OBJECT_0) << "an existing mutex is not owned by a create asking for it";

  // Two waits on one thread bring the hold count to 2. The first release leaves 1, so other
  // threads still time out; the second leaves 0, and a third has nothing to give back.
  ASSERT_EQ(WaitForSingleObject(first, 0), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0) << "recursive through either handle";
  EXPECT_EQ(WaitElsewhere(second, 0), WAIT_TIMEOUT);
  ReleaseMutex(second);
  EXPECT_EQ(WaitElsewhere(second, 0), WAIT_TIMEOUT) << "still held once";
  ReleaseMutex(first);
  EXPECT_FALSE(ReleaseMutex(first));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_OWNER));
}

TEST_F(NamedMutexTest, ClosingTheLastHandleFreesTheName) {
  std::wstring name = UniqueName("Vantrel_account");
  EXPECT_EQ(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  // Kept as a raw handle because the test closes it by hand at a chosen moment, while the opened
  // one still lives.
  HANDLE first = CreateMutexW(nullptr, FALSE, name.c_str());
  Handle opened(OpenMutexW(SYNCHRONIZE, FALSE, name.c_str()));
  ASSERT_NE(opened.h, nullptr);
  CloseHandle(first);
  // The error checked next is the one the create left, so a successful CloseHandle must not
  // overwrite it.
  CloseHandle(CreateMutexW(nullptr, FALSE, name.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS)) << "the opened handle keeps it";
  CloseHandle(opened.h);
  // Keeps the destructor from closing the same handle a second time.
  opened.h = nullptr;
  Handle again(CreateMutexW(nullptr, FALSE, name.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS)) << "a failed login can try the same account at once";
}

TEST_F(NamedMutexTest, AnotherProcessSeesTheNameAndWaitsForTheOwner) {
  std::wstring name = UniqueName("QStatisDataMutex");
  // Path of a file that does not exist yet. Writing it is the signal for the helper to let go.
  std::string release = Runtime().file("release1");
  ChildProcess holder;
  ASSERT_TRUE(StartHelper(holder, {"hold", Narrow(name), release}, "held=0")) << Output();
  EXPECT_NE(Output().find("exists=0"), std::string::npos);

  Handle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  // The helper has already reported that it holds the mutex, so this short wait has to run out.
  EXPECT_EQ(WaitForSingleObject(mutex, 30), WAIT_TIMEOUT);
  testsupport::WriteFile(release, "");
  // WAIT_OBJECT_0 rather than WAIT_ABANDONED_0 shows that the helper released the mutex instead of
  // merely exiting. This thread owns it from here until the release further down.
  EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_OBJECT_0);
  EXPECT_EQ(holder.Wait(std::chrono::seconds(10)), 0);

  ChildProcess tryer;
  ASSERT_TRUE(StartHelper(tryer, {"try", Narrow(name)}, "wait="));
  EXPECT_NE(Output().find("exists=1"), std::string::npos);
  // 258 is the decimal value of WAIT_TIMEOUT.
  EXPECT_NE(Output().find("wait=258"), std::string::npos) << "we still own it";
  ReleaseMutex(mutex);
  ChildProcess second;
  ASSERT_TRUE(StartHelper(second, {"try", Narrow(name)}, "wait="));
  EXPECT_NE(Output().find("wait=0"), std::string::npos) << Output();
}

TEST_F(NamedMutexTest, AKilledHolderAbandonsTheMutexToTheNextWaiter) {
  std::wstring name = UniqueName("QStatisDataMutex");
  Handle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
  ChildProcess holder;
  ASSERT_TRUE(StartHelper(holder, {"hold", Narrow(name), Runtime().file("never")}, "held=0"));
  // The delay lets the main thread block in its wait first, so the death of the owner has to wake
  // a waiter that is already there.
  std::thread killer([&] {
    usleep(30000);
    kill(holder.pid(), SIGKILL);
  });
  // An EXPECT, not an ASSERT: returning from the test with the thread still joinable would end the
  // whole program.
  EXPECT_EQ(WaitForSingleObject(mutex, 10000), WAIT_ABANDONED_0);
  killer.join();
  // WAIT_ABANDONED_0 also hands over ownership, so the release succeeds. The abandoned state is
  // reported once, and the next wait sees an ordinary mutex.
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(WaitElsewhere(mutex, 0), WAIT_OBJECT_0) << "the next owner gets it cleanly";
}

TEST_F(NamedMutexTest, ANameWhoseOnlyHolderCrashedStartsAfresh) {
  std::wstring name = UniqueName("Vantrel_Updater");
  ChildProcess holder;
  ASSERT_TRUE(StartHelper(holder, {"hold", Narrow(name), Runtime().file("never")}, "held=0"));
  kill(holder.pid(), SIGKILL);
  // The helper must be gone before the create below, or its handle could still keep the name
  // alive. Unlike in the previous test, no handle of this process does so.
  holder.Wait(std::chrono::seconds(10));
  Handle mutex(CreateMutexW(nullptr, FALSE, name.c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS)) << "the crashed process's handle died with it";
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  ReleaseMutex(mutex);
}

TEST_F(NamedMutexTest, AnyNameStaysInsideThePrivateFolder) {
  std::string folder = platform::NamedObjectFolder();
  ASSERT_FALSE(folder.empty());
  struct stat info;
  ASSERT_EQ(stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  // rfind with start position 0 can match only at the front, which makes this a prefix test.
  EXPECT_EQ(folder.rfind(Runtime().path(), 0), 0u);

  // Covers a step to the parent, both separators, non-ASCII text and a leading dot. The last two
  // names share their first 300 characters, so plainly cutting long names to a file name's length
  // would make them collide.
  std::wstring names[] = {L"../escape", L"a/b\\c", L"Vantrel_用户", L".hidden", std::wstring(300, L'x'),
                          std::wstring(300, L'x') + L"y"};
  // All handles stay open until the loop is over; closing them earlier would free each name and
  // hide a collision.
  std::vector<HANDLE> handles;
  for (const std::wstring& name : names) {
    handles.push_back(CreateMutexW(nullptr, FALSE, name.c_str()));
    EXPECT_NE(handles.back(), nullptr) << Narrow(name);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS)) << "names do not collide: " << Narrow(name);
  }
  for (HANDLE handle : handles) CloseHandle(handle);
  EXPECT_NE(stat((Runtime().path() + "/escape.name").c_str(), &info), 0);
  EXPECT_NE(stat((Runtime().path() + "/escape.lock").c_str(), &info), 0);
}

// Sets or clears variables for one scope.
class ScopedEnv {
 public:
  void Set(const char* name, const char* value) {
    const char* old = getenv(name);
    // The old value is copied because a later setenv may invalidate the pointer from getenv.
    // nullopt marks a variable that was not set, as opposed to one set to nothing.
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() {
    // Undone in reverse, so a variable set twice ends with its oldest value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
      it->second ? setenv(it->first.c_str(), it->second->c_str(), 1) : unsetenv(it->first.c_str());
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(NamedMutexTest, AFolderOthersCouldWriteIsNotUsed) {
  TempDir loose, temporary;
  std::string own = loose.path() + "/vantrel";
  ASSERT_EQ(mkdir(own.c_str(), 0777), 0);
  // mkdir's mode is reduced by the umask, for example 0777 to 0755 under 022; chmod makes the
  // folder writable by others whatever the umask is.
  chmod(own.c_str(), 0777);
  // Declared after the temporary folders and so destroyed before them: the environment is back
  // before they go away.
  ScopedEnv env;
  env.Set("XDG_RUNTIME_DIR", loose.path().c_str());
  env.Set("TMPDIR", temporary.path().c_str());
  std::string chosen = platform::NamedObjectFolder();
  EXPECT_NE(chosen, own);
}

// The folder has to be chosen from the environment as it is at the call, since the fixture has
// already set the runtime variable in this process.
TEST_F(NamedMutexTest, WithoutARuntimeFolderAPrivateOneUnderTmpdirIsUsed) {
  TempDir temporary;
  ScopedEnv env;
  env.Set("XDG_RUNTIME_DIR", nullptr);
  env.Set("TMPDIR", temporary.path().c_str());
  const std::string expected = temporary.path() + "/vantrel-" + std::to_string(getuid());
  for (mode_t mask : {mode_t(0), mode_t(022)}) {
    // Restored right after the call, before a failing assertion could leave the test and let the
    // mask leak into later ones.
    const mode_t before = umask(mask);
    const std::string chosen = platform::NamedObjectFolder();
    umask(before);
    EXPECT_EQ(expected, chosen) << "umask " << mask;
    struct stat info;
    ASSERT_EQ(0, stat(expected.c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 07777) << "umask " << mask;
    // Removed so that the second round has to create the folder under its own mask instead of
    // finding the first one.
    rmdir(expected.c_str());
  }

  // Someone else's folder of that name is never taken.
  if (getuid() != 0) GTEST_SKIP() << "giving a folder to another user needs root";
  ASSERT_EQ(0, mkdir(expected.c_str(), 0700));
  // The folder keeps the private mode 0700, so its owner alone is the reason to refuse it. Without
  // a folder, the create has to fail and return null.
  ASSERT_EQ(0, chown(expected.c_str(), 65534, 65534));
  EXPECT_EQ("", platform::NamedObjectFolder());
  EXPECT_EQ(nullptr, CreateMutexW(nullptr, FALSE, UniqueName("foreign").c_str()));
}

TEST_F(NamedMutexTest, ChildProcessesReadTheTimeScaleAtStartUp) {
  ChildProcess child;
  std::vector<std::string> argv{testsupport::BinDir() + "/platform_helper_mutex", "scale"};
  // Set by hand because StartHelper passes no extra environment. Waiting for the exit ensures that
  // the output is complete before it is searched.
  log_ = Runtime().file("scale.log");
  ASSERT_TRUE(child.Start(argv, {{"VANTREL_TIME_SCALE", "25"}}, log_));
  EXPECT_EQ(child.Wait(std::chrono::seconds(10)), 0);
  EXPECT_NE(Output().find("scale=25"), std::string::npos) << Output();
}

}  // namespace
