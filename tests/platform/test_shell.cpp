// ShellExecuteW starts our programs and opens web pages, never through a shell.
#include <windows.h>
#include <shellapi.h>
#include "win/utf8.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// The arguments the stand-in program received, each ended by a zero byte;
// "<none>" when it did not run within the time-out.
std::string ArgumentsWritten(const std::string& file) {
  // The program is started without a handle to wait on, so its output file is polled every 10 ms.
  // The steady clock keeps the 10 second limit unaffected by changes to the system time.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (access(file.c_str(), F_OK) == 0) return testsupport::ReadFile(file);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "<none>";
}

// The HINSTANCE that ShellExecuteW returns is really a number: above 32 means started, 32 or less
// is an error code. Casting it lets the tests compare it directly.
INT_PTR Shell(const wchar_t* verb, const std::wstring& file, const wchar_t* parameters) {
  return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, verb, file.c_str(), parameters, nullptr, SW_SHOWNORMAL));
}

struct Children {
  int ended = 0;    // ended and not reaped: zombies
  int running = 0;
};

// Walks /proc and sorts this process's helper children by state. If /proc cannot be opened, both
// counts stay zero.
Children ChildrenOfThisProcess() {
  Children children;
  DIR* proc = opendir("/proc");
  if (!proc) return children;
  while (dirent* entry = readdir(proc)) {
    std::string stat = testsupport::ReadFile(std::string("/proc/") + entry->d_name + "/stat");
    // The program name stands in parentheses and may itself contain spaces or ')', so the fields
    // after it are found from the last ')'. Text without one is not a process's stat line and is
    // skipped.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int parent = 0;
    // Only the helper this test starts: the test support's watchdog is a
    // child too.
    if (stat.find("(platform_helpe") == std::string::npos) continue;
    // For "12 (platform_helper) Z 34 ..." this reads state Z and parent 34. Linux cuts the name to
    // 15 characters, which is why the filter above looks for a prefix.
    if (sscanf(stat.c_str() + close + 1, " %c %d", &state, &parent) == 2 && parent == getpid())
      ++(state == 'Z' ? children.ended : children.running);
  }
  closedir(proc);
  return children;
}

// Takes a fresh count each round. The parameter is a plain function pointer, so a lambda passed
// here must capture nothing.
bool Eventually(bool (*condition)(const Children&)) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition(ChildrenOfThisProcess())) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class ShellRun : public ::testing::Test {
 protected:
  // Set before a start because the child inherits the environment and learns from it where to
  // write.
  void SetUp() override { setenv("VANTREL_ARGV_FILE", argvFile_.c_str(), 1); }
  void TearDown() override { unsetenv("VANTREL_ARGV_FILE"); }
  // Removes the file after reading, so the next call waits for the next program instead of
  // returning old arguments. Call it once after each successful start.
  std::string Received() {
    std::string text = ArgumentsWritten(argvFile_);
    unlink(argvFile_.c_str());
    return text;
  }
  testsupport::TempDir dir_;
  // Initialised from dir_, so it has to be declared after it.
  std::string argvFile_ = dir_.file("argv");
};

TEST_F(ShellRun, TheParameterStringArrivesAsOneArgument) {
  // The backslash form the layer hands out for the executable's folder.
  std::wstring program = platform::WindowsPath(testsupport::BinDir() + "/platform_helper_argv.exe");
  // Separators, quotes, shell operators, a tab and non-ASCII text: splitting or expanding any of
  // them would change the bytes or add a second zero.
  const wchar_t* cases[] = {
      L"\\tmp\\Vantrel\\4.5.13240-20260101-120000-1-2.dmp|NoLoginPin|NoLoginSid",
      L"a b  c|'single' \"double\"; rm -rf / && echo $HOME `id` > x",
      L"\u4e2d\u6587 pin|sid\twith tab",
  };
  for (const wchar_t* parameters : cases) {
    EXPECT_GT(Shell(L"open", program, parameters), 32);
    EXPECT_EQ(Received(), platform::WideToUtf8(parameters) + '\0');
  }
  EXPECT_GT(Shell(nullptr, program, L""), 32);
  EXPECT_EQ(Received(), "");  // no parameters, no argument
}

TEST_F(ShellRun, EndedProgramsDoNotLingerAsZombies) {
  std::wstring program = platform::WindowsPath(testsupport::BinDir() + "/platform_helper_argv.exe");
  // Round 0 leaves one zombie. Round 1 must reap it while starting its own program, so the count
  // is again 1; without reaping it would be 2.
  for (int round = 0; round < 3; ++round) {
    // A program writes its arguments before it exits: wait until every earlier
    // one has really ended, so the next start finds them all reapable.
    ASSERT_TRUE(Eventually([](const Children& c) { return c.running == 0; })) << "round " << round;
    ASSERT_GT(Shell(L"open", program, L"x"), 32);
    EXPECT_EQ(Received(), std::string("x") + '\0');
    // Only the one just started is left, until the next start reaps it.
    EXPECT_TRUE(Eventually([](const Children& c) { return c.running == 0 && c.ended == 1; }))
        << "round " << round << ": " << ChildrenOfThisProcess().ended << " ended";
  }
}

// No folder is given and the extension is in upper case, yet the helper in the test's own folder
// has to be found.
TEST_F(ShellRun, ABareProgramNameLiesBesideTheExecutable) {
  EXPECT_GT(Shell(L"open", L"platform_helper_argv.EXE", L"x"), 32);
  EXPECT_EQ(Received(), std::string("x") + '\0');
}

TEST_F(ShellRun, EverythingElseIsRefused) {
  // Only a missing .exe gives "file not found"; another verb, extension, scheme or an empty name
  // gives "no association". Both codes are below 32 and are also left as the last error.
  struct Case {
    const wchar_t* verb;
    const wchar_t* file;
    INT_PTR code;
  } cases[] = {
      {L"open", L"no_such_program.exe", SE_ERR_FNF},
      {L"print", L"platform_helper_argv.exe", SE_ERR_NOASSOC},
      {L"open", L"platform_helper_argv", SE_ERR_NOASSOC},
      {L"open", L"C:\\run.bat", SE_ERR_NOASSOC},
      {L"open", L"file:///etc/passwd", SE_ERR_NOASSOC},
      {L"open", L"javascript:alert(1)", SE_ERR_NOASSOC},
      {L"open", L"", SE_ERR_NOASSOC},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Shell(c.verb, c.file, L"x"), c.code) << platform::WideToUtf8(c.file);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.code));
  }
}

TEST_F(ShellRun, WebPagesOpenThroughXdgOpenOnly) {
  // Copied into a string because setenv may invalidate what getenv returned.
  std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
  std::string tools = dir_.file("tools");
  std::filesystem::create_directory(tools);
  // PATH now names one empty folder, so a real xdg-open on the machine cannot be found and the
  // first call must fail.
  setenv("PATH", tools.c_str(), 1);
  EXPECT_EQ(Shell(L"open", L"https://help.example/page?a=1&b=2", nullptr), SE_ERR_NOASSOC);

  // The argument recorder takes the place of xdg-open, which shows exactly what the browser
  // launcher would receive.
  std::filesystem::copy_file(testsupport::BinDir() + "/platform_helper_argv", tools + "/xdg-open");
  const wchar_t* urls[] = {L"https://help.example/page?a=1&b=2;x|y", L"HTTP://Help.Example/"};
  for (const wchar_t* url : urls) {
    // The recorded text is the address alone, with its case kept, so the parameter string was
    // dropped.
    EXPECT_GT(Shell(L"open", url, L"ignored"), 32);
    EXPECT_EQ(Received(), platform::WideToUtf8(url) + '\0');
  }
  setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(ShellRun, FoldersOpenInTheFileManagerAndCalcStartsTheDesktopsCalculator) {
  std::string savedPath = getenv("PATH") ? getenv("PATH") : "";
  std::string tools = dir_.file("tools");
  std::filesystem::create_directory(tools);
  setenv("PATH", tools.c_str(), 1);
  EXPECT_EQ(Shell(L"open", L"calc", nullptr), SE_ERR_NOASSOC);
  EXPECT_EQ(Shell(L"open", platform::Utf8ToWide(dir_.path()), nullptr), SE_ERR_NOASSOC);

  std::filesystem::copy_file(testsupport::BinDir() + "/platform_helper_argv", tools + "/xdg-open");
  std::filesystem::copy_file(testsupport::BinDir() + "/platform_helper_argv", tools + "/kcalc");
  // A non-ASCII name also checks the conversion from UTF-8 to wide characters and back.
  const std::string folder = dir_.file("接收的文件");
  std::filesystem::create_directory(folder);
  testsupport::WriteFile(folder + "/a.txt", "x");
  EXPECT_GT(Shell(L"open", platform::Utf8ToWide(folder), nullptr), 32);
  EXPECT_EQ(Received(), folder + '\0');
  // A file is never opened, only the folder holding it is.
  EXPECT_EQ(Shell(L"open", platform::Utf8ToWide(folder + "/a.txt"), nullptr), SE_ERR_NOASSOC);
  // The name matches without regard to case and leads to the kcalc copy, which gets no arguments
  // and so records an empty file.
  EXPECT_GT(Shell(L"open", L"CALC", nullptr), 32);
  EXPECT_EQ(Received(), std::string(""));
  // PATH belongs to the whole process, so later tests need the old value back.
  setenv("PATH", savedPath.c_str(), 1);
}

}  // namespace
