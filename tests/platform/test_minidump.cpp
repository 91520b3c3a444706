// Structured exception guards over signals, and the dump writer.
#include <windows.h>
#include <dbghelp.h>

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace {

// The filters get nothing but the exception pointers, so they report through these globals, which
// SetUp clears before each Guard test.
DWORD seenCode = 0;
ULONG_PTR seenFault = 0;
int filterCalls = 0;

LONG WINAPI Take(EXCEPTION_POINTERS* pointers) {
  ++filterCalls;
  seenCode = pointers->ExceptionRecord->ExceptionCode;
  // For an access violation the second parameter is the address that was touched; an exception
  // with fewer parameters is recorded as 0.
  seenFault = pointers->ExceptionRecord->NumberParameters >= 2 ? pointers->ExceptionRecord->ExceptionInformation[1] : 0;
  return EXCEPTION_EXECUTE_HANDLER;
}

LONG WINAPI PassOn(EXCEPTION_POINTERS*) {
  ++filterCalls;
  return EXCEPTION_CONTINUE_SEARCH;
}

// Read at run time, so the compiler sees no constant bad address.
volatile uintptr_t firstPage = 32;

void ReadFirstPage(void*) {
  // The volatile pointee keeps the read from being optimised away. Reading address 32 faults, and
  // the filter should report that same 32.
  volatile int* nowhere = reinterpret_cast<volatile int*>(firstPage);
  (void)*nowhere;
}

void Throw(void*) { throw std::runtime_error("thrown"); }

// The inner call does not return here, since its filter passes the fault on and control goes to
// the outer guard. If it did return, this body would finish and the outer TryExcept would give
// true.
void Nested(void*) { EXPECT_FALSE(platform::TryExcept(ReadFirstPage, nullptr, PassOn)); }

class Guard : public ::testing::Test {
 protected:
  void SetUp() override { seenCode = 0, seenFault = 0, filterCalls = 0; }
};

TEST_F(Guard, AFaultInTheBodyEndsTheBodyAndTheProgramGoesOn) {
  EXPECT_FALSE(platform::TryExcept(ReadFirstPage, nullptr, Take));
  EXPECT_EQ(seenCode, EXCEPTION_ACCESS_VIOLATION);
  EXPECT_EQ(seenFault, 32u);
  // Again: the signal is not left blocked after the jump out of its handler.
  EXPECT_FALSE(platform::TryExcept(ReadFirstPage, nullptr, Take));
  EXPECT_EQ(filterCalls, 2);
  // A body that ends normally gives true. The counter only lends its storage for the bool, so it
  // is no longer a count afterwards.
  EXPECT_TRUE(platform::TryExcept([](void* hit) { *static_cast<bool*>(hit) = true; }, &filterCalls, Take));
}

TEST_F(Guard, AFilterThatPassesOnLeavesTheFaultToTheOuterGuard) {
  EXPECT_FALSE(platform::TryExcept(Nested, nullptr, Take));
  EXPECT_EQ(filterCalls, 2);  // inner passed on, outer took it
  EXPECT_EQ(seenCode, EXCEPTION_ACCESS_VIOLATION);
}

TEST_F(Guard, CxxExceptionsLeavingTheBodyGoToTheFilter) {
  EXPECT_FALSE(platform::TryExcept(Throw, nullptr, Take));
  EXPECT_EQ(seenCode, EXCEPTION_CPLUSPLUS);
  // When the filter passes on, the C++ exception carries on to the caller with its own type.
  EXPECT_THROW(platform::TryExcept(Throw, nullptr, PassOn), std::runtime_error);
}

TEST(MiniDump, WritesTheExceptionTheRegistersAndTheModules) {
  testsupport::TempDir dir;
  std::string path = dir.file("x.dmp");
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  EXCEPTION_RECORD record = {};
  record.ExceptionCode = EXCEPTION_INT_DIVIDE_BY_ZERO;
  record.ExceptionAddress = reinterpret_cast<PVOID>(uintptr_t(0x1234));
  CONTEXT registers = {};
  // The registers are made up and not captured, so the dump's text can be compared exactly.
  registers.Rip = 0x1234;
  registers.R15 = 0xABCDEF;
  EXCEPTION_POINTERS pointers = {&record, &registers};
  MINIDUMP_EXCEPTION_INFORMATION info = {777, &pointers, TRUE};
  ASSERT_TRUE(MiniDumpWriteDump(GetCurrentProcess(), getpid(), platform::DescriptorHandle(fd), MiniDumpWithDataSegs,
                                &info, nullptr, nullptr));
  // The test opened the descriptor and closes it itself; the handle only lends it to the writer.
  close(fd);
  std::string dump = testsupport::ReadFile(path);
  // The divide-by-zero code is written both as signal 8 and as its own value, and addresses are
  // padded to 16 hex digits.
  std::string head = "VANTREL-DUMP 1\ntype: 0x00000001\nprocess: " + std::to_string(getpid()) +
                     "\nthread: 777\nsignal: 8 SIGFPE\ncode: 0xc0000094\naddress: 0x0000000000001234\nregisters:\n"
                     "rip 0x0000000000001234\n";
  EXPECT_EQ(dump.substr(0, head.size()), head);
  EXPECT_NE(dump.find("\nr15 0x0000000000abcdef\n"), std::string::npos);
  // Frame addresses change from run to run, so only the start of the first frame is matched.
  EXPECT_NE(dump.find("\nbacktrace:\n#0 0x"), std::string::npos);
  EXPECT_NE(dump.find("/test_platform\n"), std::string::npos);  // the module map
  // The closing line shows that the writer got through all its sections.
  EXPECT_EQ(dump.substr(dump.size() - 5), "\nend\n");
}

TEST(MiniDump, OnlyThisProcessAndADescriptorHandle) {
  // The descriptor is a valid one, so the refusal can only come from the process id, which is not
  // our own.
  EXPECT_FALSE(MiniDumpWriteDump(GetCurrentProcess(), getpid() + 1, platform::DescriptorHandle(1), MiniDumpNormal,
                                 nullptr, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED));
  EXPECT_FALSE(MiniDumpWriteDump(GetCurrentProcess(), getpid(), INVALID_HANDLE_VALUE, MiniDumpNormal, nullptr,
                                 nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
