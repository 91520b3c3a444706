/*
 * Runs a program clock that can be scaled and shifted against the machine's monotonic clock. One
 * locked state holds the scale, the anchors and the offset. Tick counts and the performance
 * counter read program time from it, while sleeps and deadlines divide by the same scale to get
 * real waiting time. Local and system time come straight from the real-time clock and follow
 * neither scale nor offset.
 */
#include "SyncInternal.h"

#include <sched.h>
#include <time.h>

#include <cstdlib>
#include <thread>

namespace {

int64_t RealNowNs() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

double ScaleFromEnvironment() {
  const char* text = std::getenv("VANTREL_TIME_SCALE");
  if (!text) return 1.0;
  char* end = nullptr;
  double scale = std::strtod(text, &end);
  // Text without a leading number, zero, a negative value and NaN fall back to 1.0; "2x" is read
  // as 2.
  return (end != text && scale > 0) ? scale : 1.0;
}

// Program time = anchorTick + (real - anchorReal) * scale: re-anchored when
// the scale changes, so the tick count never jumps.
struct ClockState {
  std::mutex lock;
  double scale = ScaleFromEnvironment();
  // Members are initialised in this order and anchorTick needs anchorReal, so program time starts
  // out equal to real time.
  int64_t anchorReal = RealNowNs();
  double anchorTick = double(anchorReal);
  int64_t offsetMs = 0;

  // With both anchors at 100 s and a scale of 10, a real time of 102 s gives 120 s.
  double ProgramNs(int64_t real) const { return anchorTick + double(real - anchorReal) * scale; }
};

ClockState& State() {
  static ClockState* state = new ClockState;  // leaked: threads read it during exit
  return *state;
}

// Nanoseconds of program time, offset included.
int64_t ProgramNowNs() {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return int64_t(state.ProgramNs(RealNowNs())) + state.offsetMs * 1000000;
}


}  // namespace

namespace platform::detail {

void FillSystemTime(const tm& parts, long nanoseconds, SYSTEMTIME* time) {
  time->wYear = WORD(parts.tm_year + 1900);
  time->wMonth = WORD(parts.tm_mon + 1);
  time->wDayOfWeek = WORD(parts.tm_wday);
  time->wDay = WORD(parts.tm_mday);
  time->wHour = WORD(parts.tm_hour);
  time->wMinute = WORD(parts.tm_min);
  time->wSecond = WORD(parts.tm_sec);
  time->wMilliseconds = WORD(nanoseconds / 1000000);
}

}  // namespace platform::detail

namespace platform {

void SetTimeScale(double scale) {
  // Written as a negation so that NaN also becomes 1.0.
  if (!(scale > 0)) scale = 1.0;
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  int64_t real = RealNowNs();
  // Needs the old scale and the old anchorReal, so it must run before both are replaced.
  state.anchorTick = state.ProgramNs(real);
  state.anchorReal = real;
  state.scale = scale;
}

double TimeScale() {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.scale;
}

void SetTickOffset(LONGLONG milliseconds) {
  ClockState& state = State();
  std::lock_guard<std::mutex> guard(state.lock);
  state.offsetMs = milliseconds;
}

namespace detail {

std::chrono::nanoseconds RealDuration(DWORD milliseconds) {
  // At scale 10, 1000 ms become 100 ms of real waiting. TimeScale takes the state's lock, so a
  // caller must not hold it.
  return std::chrono::nanoseconds(int64_t(double(milliseconds) * 1e6 / TimeScale()));
}

SteadyClock::time_point DeadlineAfter(DWORD milliseconds) {
  // Without this case INFINITE would be scaled like a number, to about 49.7 days at scale 1.
  if (milliseconds == INFINITE) return SteadyClock::time_point::max();
  return SteadyClock::now() + RealDuration(milliseconds);
}

}  // namespace detail
}  // namespace platform

ULONGLONG WINAPI GetTickCount64() { return ULONGLONG(ProgramNowNs() / 1000000); }

// Keeps the low 32 bits, so it wraps to 0 after about 49.7 days of program time.
DWORD WINAPI GetTickCount() { return DWORD(GetTickCount64()); }

void WINAPI Sleep(DWORD milliseconds) {
  if (milliseconds == 0) {
    sched_yield();
    return;
  }
  if (milliseconds == INFINITE) {
    for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
  }
  std::this_thread::sleep_for(platform::detail::RealDuration(milliseconds));
}

void WINAPI GetLocalTime(LPSYSTEMTIME time) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tzset();  // localtime_r alone keeps the zone it saw first
  tm parts;
  localtime_r(&now.tv_sec, &parts);
  platform::detail::FillSystemTime(parts, now.tv_nsec, time);
}

void WINAPI GetSystemTime(LPSYSTEMTIME time) {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  tm parts;
  gmtime_r(&now.tv_sec, &parts);
  platform::detail::FillSystemTime(parts, now.tv_nsec, time);
}

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER* count) {
  count->QuadPart = ProgramNowNs();
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  frequency->QuadPart = 1000000000;
  return TRUE;
}
