/*
 * These tests drive the Win32 clock calls through two settings, an offset added to the tick count
 * and a scale that makes program time run faster than real time. Ticks, sleeps and waits are
 * expected to follow both settings together. The settings outlive the call that makes them, so the
 * fixture puts them back to real time after each test. The last test leaves them alone and
 * compares local time with UTC under a time zone it sets itself.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

class ClockTest : public ::testing::Test {
 protected:
  // Runs after a failed assertion too, so a test that stops early does not leave its scale or
  // offset to the next one.
  void TearDown() override {
    platform::SetTimeScale(1.0);
    platform::SetTickOffset(0);
  }
};

TEST_F(ClockTest, TickCountWrapsAt32BitsWhileDifferencesStayRight) {
  // The offset is cleared first so that `now` is the plain count.
  platform::SetTickOffset(0);
  DWORD now = GetTickCount();
  // Moves the count to 0xFFFFFFE1, which is 31 ms before it wraps to 0. The subtraction is done in
  // 64 bits because the difference need not fit in 32.
  platform::SetTickOffset(LONGLONG(0xFFFFFFFFu - 30u) - LONGLONG(now));
  DWORD before = GetTickCount();
  EXPECT_GT(before, 0xFFFFFF00u);
  ULONGLONG before64 = GetTickCount64();
  // 80 ms is well past the 31 left, so the count goes through 0 and ends near 49.
  Sleep(80);
  DWORD after = GetTickCount();
  EXPECT_LT(after, 0x1000u) << "the 32-bit count wrapped";
  // Unsigned subtraction undoes the wrap: 49 - 0xFFFFFFE1 is 80 modulo 2^32.
  EXPECT_GE(DWORD(after - before), 80u);
  EXPECT_LT(DWORD(after - before), 5000u);
  EXPECT_GT(GetTickCount64(), before64) << "the 64-bit count does not wrap";
}

TEST_F(ClockTest, ScaledTimeShortensSleepsAndWaitsButTicksRunFaster) {
  platform::SetTimeScale(50);
  DWORD ticks = GetTickCount();
  auto start = Clock::now();
  // At scale 50 this takes about 100 ms of real time, and so does the wait below.
  Sleep(5000);
  // Nothing signals the event, so the wait has to run to its timeout.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 5000), WAIT_TIMEOUT);
  CloseHandle(event);
  auto real = Clock::now() - start;
  EXPECT_LT(real, std::chrono::seconds(3)) << "10 s of program time at scale 50";
  EXPECT_GE(GetTickCount() - ticks, 10000u);
  LARGE_INTEGER frequency, counter;
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&counter);
  EXPECT_GT(frequency.QuadPart, 0);
  EXPECT_GT(counter.QuadPart, 0);
}

TEST_F(ClockTest, ChangingTheScaleNeverMovesTheTickCountBack) {
  // The two values that are not above 0 come after 100, so the 1.0 read at the end cannot be left
  // over from the earlier real-time step.
  for (double scale : {10.0, 1.0, 100.0, 0.0, -3.0}) {
    ULONGLONG before = GetTickCount64();
    platform::SetTimeScale(scale);
    EXPECT_GE(GetTickCount64(), before) << scale;
  }
  EXPECT_EQ(platform::TimeScale(), 1.0) << "values not above 0 mean real time";
}

TEST_F(ClockTest, LocalTimeFollowsTheZoneAndSystemTimeIsUtc) {
  const char* saved = std::getenv("TZ");
  // Copied because setenv may change the storage that getenv points into. Afterwards `saved` only
  // tells an unset variable from an empty one.
  std::string savedZone = saved ? saved : "";
  // The sign in a POSIX zone string is reversed: -8 means eight hours ahead of UTC.
  setenv("TZ", "CST-8", 1);  // UTC+8 without daylight time, no zone files needed
  SYSTEMTIME local, utc;
  for (int attempt = 0; attempt < 3; ++attempt) {
    GetLocalTime(&local);
    GetSystemTime(&utc);
    if (local.wMinute == utc.wMinute) break;  // a minute turned between the calls
  }
  // Adding 24 keeps the difference positive when the local day is already the next one: hour 3
  // against hour 19 gives (3 + 24 - 19) % 24 = 8.
  EXPECT_EQ((local.wHour + 24 - utc.wHour) % 24, 8);
  EXPECT_EQ(local.wMinute, utc.wMinute);
  time_t now = time(nullptr);
  tm parts;
  gmtime_r(&now, &parts);
  EXPECT_EQ(utc.wYear, parts.tm_year + 1900);
  EXPECT_LE(utc.wDayOfWeek, 6);
  EXPECT_LT(utc.wMilliseconds, 1000);
  if (saved) {
    setenv("TZ", savedZone.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

}  // namespace
